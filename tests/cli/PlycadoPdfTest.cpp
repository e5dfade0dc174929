/*
 * Runs "plycado nest" with --pdf and judges the report by the text that separate PDF readers get
 * out of it. The fixture gives each test a fresh folder, points the program's data variables at it
 * and builds report paths in its "out" subfolder. A test takes the sheet count from the run's
 * output, hands the page count that follows from it to the readers, and searches the returned
 * text. The last test needs no readers, since its runs are refused.
 */
#include "tests/cli/CliRun.h"
#include "tests/output/PdfReaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using lumbrava::testing::CliResult;
namespace fs = std::filesystem;

const std::string kExamples = std::string(LUMBRAVA_SOURCE_DIR) + "/examples/";

// Each run gets its own settings, log and output folder.
class PlycadoPdf : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = lumbrava::testing::freshTestFolder("plycado-pdf");
        // Must exist before a run, because a report in a missing folder is refused; nothingWritten
        // also needs a real folder to look into.
        fs::create_directories(home_ / "out");
    }
    void TearDown() override { fs::remove_all(home_); }

    // The list is taken by value, so the command name can go in front without changing the
    // caller's copy. LC_ALL outranks the other locale variables, so the host's own language
    // settings cannot change how numbers are written.
    CliResult nest(std::vector<std::string> args, const std::string &locale = "C") {
        args.insert(args.begin(), "nest");
        return lumbrava::testing::runPlycado(args, "LC_ALL=" + locale + " LOCALAPPDATA='" +
                                                       home_.string() + "' APPDATA='" +
                                                       home_.string() + "'");
    }
    fs::path out(const std::string &name) const { return home_ / "out" / name; }
    bool nothingWritten() const { return fs::is_empty(home_ / "out"); }

    fs::path home_;
};

// The number of sheets the run printed on its first line ("Chapa 1 de N (...)" in any
// language).
int sheetCount(const std::string &stdoutText) {
    std::smatch m;
    // Matches around the translated words: "Chapa 1 de 3 (" gives 3. Text without a match gives 0,
    // which the example test rejects before using the count.
    if (!std::regex_search(stdoutText, m, std::regex(R"(^\S+ 1 \S+ (\d+) \()")))
        return 0;
    return std::stoi(m[1]);
}

TEST_F(PlycadoPdf, EveryExampleGetsAReportThatRealReadersOpen) {
    REQUIRE_PDF_READERS();
    for (const char *example : {"brackets", "gaskets", "oversize", "signs"}) {
        SCOPED_TRACE(example);
        const fs::path pdf = out(std::string(example) + ".pdf");
        const CliResult r =
            nest({kExamples + example + ".svg", "--pdf", pdf.string(), "--lang", "pt"});
        ASSERT_EQ(r.code, 0) << r.err;
        const int sheets = sheetCount(r.out);
        ASSERT_GT(sheets, 0) << r.out;
        // The report has one page more than there are sheets: 2 sheets must give 3 pages, with
        // "Pagina 3 / 3" in the text.
        const std::string text = lumbrava::testing::readPdfWithReaders(pdf, sheets + 1);
        const std::string pages = std::to_string(sheets + 1);
        // The loop deduces the list's type from its entries, so each must already be a
        // std::string; a bare literal among them would not compile.
        for (const std::string &line :
             {std::string("RESUMO DE APROVEITAMENTO - Plycado Pro"),
              std::string("Material: Personalizado..."), std::string("Medidas: 1220 x 2440 mm"),
              "Chapas utilizadas: " + std::to_string(sheets), std::string("Chapa 1 | Peças: "),
              "Pagina " + pages + " / " + pages})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        EXPECT_TRUE(std::regex_search(
            text, std::regex(R"(Peças: \d+ encaixadas / \d+ selecionadas / \d+ não encaixadas)")))
            << text;
    }
}

TEST_F(PlycadoPdf, PresetNamesTheMaterialAndSizesFollowTheUnit) {
    REQUIRE_PDF_READERS();
    const fs::path pdf = out("preset.pdf");
    // The labels searched for below stay Portuguese although the run asks for Russian; only the
    // preset's name is in Russian.
    const CliResult r = nest({kExamples + "gaskets.svg", "--preset", "3", "--unit", "cm", "--lang",
                              "ru", "--pdf", pdf.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = lumbrava::testing::readPdfWithReaders(pdf, sheetCount(r.out) + 1);
    // The Russian entry's letters, beyond the standard font's code page, come back whole.
    EXPECT_NE(text.find("Material: Акрил 100 x 200"), std::string::npos) << text;
    EXPECT_NE(text.find("Medidas: 100 x 200 cm"), std::string::npos) << text;
}

TEST_F(PlycadoPdf, SheetTextsAsTypedWithADecimalComma) {
    REQUIRE_PDF_READERS();
    // grep exits with 0 only on a match. The optional hyphen and the ignored case accept both
    // de_DE.utf8 and de_DE.UTF-8.
    if (std::system("locale -a 2>/dev/null | grep -qi '^de_DE\\.utf-\\?8$'") != 0)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const fs::path pdf = out("comma.pdf");
    const CliResult r = nest({kExamples + "brackets.svg", "--sheet", "1220,5x2440", "--lang", "pt",
                              "--pdf", pdf.string()},
                             "de_DE.UTF-8");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = lumbrava::testing::readPdfWithReaders(pdf, sheetCount(r.out) + 1);
    EXPECT_NE(text.find("Medidas: 1220,5 x 2440 mm"), std::string::npos) << text;
    // The overall estimate follows the locale, as in "73,42%", while the figure after "pecas |"
    // keeps a point, as in "73.42%".
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(Aproveitamento geral estimado: \d+,\d\d%)")))
        << text;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(pecas \| Aproveitamento: \d+\.\d\d%)")))
        << text;
}

TEST_F(PlycadoPdf, AMissingFolderIsRefusedWithOneLine) {
    const CliResult r =
        nest({kExamples + "brackets.svg", "--pdf", out("missing/report.pdf").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("does not exist"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, ""); // refused before the calculation
    EXPECT_TRUE(nothingWritten());
    // An option without its value is a usage error, code 2, unlike the 1 for a folder that is not
    // there.
    EXPECT_EQ(nest({kExamples + "brackets.svg", "--pdf"}).code, 2);
}

} // namespace
