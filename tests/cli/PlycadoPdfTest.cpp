/*
 * Runs plycado nest with --pdf and checks the report by reading its text back with separate PDF
 * readers. The expected page count comes from the run's own output: sheetCount takes the number of
 * sheets from the first printed line, and the report has one page more for the summary. On that
 * basis the tests check wording, language, material, units and decimal signs, and that a path in a
 * missing folder is refused with nothing written.
 */
#include "tests/cli/CliRun.h"
#include "tests/output/PdfReaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using lumbrava::testing::CliResult;
namespace fs = std::filesystem;

// Ends with a slash, so a file name can be added directly.
const std::string kExamples = std::string(LUMBRAVA_SOURCE_DIR) + "/examples/";

// Each run gets its own settings, log and output folder.
class PlycadoPdf : public ::testing::Test {
protected:
    // The reports have a subfolder of their own, so settings and logs in home_ do not disturb the
    // check that nothing was written.
    void SetUp() override {
        home_ = lumbrava::testing::freshTestFolder("plycado-pdf");
        fs::create_directories(home_ / "out");
    }
    void TearDown() override { fs::remove_all(home_); }

    // The locale is C unless a test asks for another, which keeps the decimal sign the same on
    // every machine.
    CliResult nest(std::vector<std::string> args, const std::string &locale = "C") {
        return lumbrava::testing::runNest(std::move(args), home_, locale);
    }
    fs::path out(const std::string &name) const { return home_ / "out" / name; }
    bool nothingWritten() const { return fs::is_empty(home_ / "out"); }

    fs::path home_;
};

// The number of sheets the run printed on its first line ("Chapa 1 de N (...)" in any
// language).
int sheetCount(const std::string &stdoutText) {
    // Looks only at the shape of the line: a word, the number 1, a word, the count and an opening
    // parenthesis. "Chapa 1 de 3 (" gives 3, and words in Russian letters fit as well. Without a
    // match the result is 0, which a caller must treat as a failure.
    std::smatch m;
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
        // With 0 sheets the page count below would be 1 and the failure would point at the PDF
        // instead of the printed text.
        ASSERT_GT(sheets, 0) << r.out;
        const std::string text = lumbrava::testing::readPdfWithReaders(pdf, sheets + 1);
        const std::string pages = std::to_string(sheets + 1);
        // The last entry is the footer of the last page: a run with two sheets must show "Pagina 3
        // / 3".
        for (const std::string &line :
             {std::string("RESUMO DE APROVEITAMENTO - Plycado Pro"),
              std::string("Material: Personalizado..."), std::string("Medidas: 1220 x 2440 mm"),
              "Chapas utilizadas: " + std::to_string(sheets), std::string("Chapa 1 | Peças: "),
              "Pagina " + pages + " / " + pages})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        // The part counts differ from example to example, so only the form of the line is checked.
        EXPECT_TRUE(std::regex_search(
            text, std::regex(R"(Peças: \d+ encaixadas / \d+ selecionadas / \d+ não encaixadas)")))
            << text;
    }
}

// The report, its page texts and the unplaced parts' list follow --lang.
TEST_F(PlycadoPdf, TheReportIsInTheChosenLanguage) {
    REQUIRE_PDF_READERS();
    struct Row {
        const char *lang;
        std::vector<std::string> lines;
    };
    // One of the drawing's six parts measures 1500 by 2600 and cannot fit a sheet of 1220 by 2440,
    // so the lists expect 5 placed and 1 not placed, with the reason given in the English report.
    const Row rows[] = {
        {"en",
         {"PRODUCTION REPORT", "MATERIAL USAGE SUMMARY - Plycado Pro", "Material: Custom...",
          "Size: 1220 x 2440 mm", "Sheets used: 1", "Parts: 5 placed / 6 selected / 1 not placed",
          "Estimated overall usage: ", "Sheet 1 | Parts: 5 | Usage: ",
          "Shapes approximated by rectangles: 0.", "Parts not placed: 1",
          "hoarding-1500x2600: larger than the usable sheet at every angle tried", "Sheet 1\n",
          "5 parts | Usage: ", "Page 2 / 2", "Made by Plycado Pro - check before cutting"}},
        {"es",
         {"INFORME DE PRODUCCION", "RESUMEN DE APROVECHAMIENTO - Plycado Pro",
          "Planchas utilizadas: 1", "Piezas: 5 colocadas / 6 seleccionadas / 1 sin colocar",
          "Piezas sin colocar: 1", "Plancha 1\n", "Pagina 2 / 2"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.lang);
        const fs::path pdf = out(std::string("oversize-") + row.lang + ".pdf");
        const CliResult r = nest({kExamples + "oversize.svg", "--sheet", "1220x2440", "--lang",
                                  row.lang, "--pdf", pdf.string()});
        // A part that finds no place is reported but is no error: the run still ends with 0 and
        // writes the PDF.
        ASSERT_EQ(r.code, 0) << r.err;
        ASSERT_EQ(sheetCount(r.out), 1) << r.out;
        const std::string text = lumbrava::testing::readPdfWithReaders(pdf, 2);
        for (const std::string &line : row.lines)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        // Only the English report is searched for leftover Portuguese words, since Spanish shares
        // some of them, such as "Pagina".
        if (row.lang != std::string("en"))
            continue;
        for (const char *portuguese : {"Chapa", "Peças", "Aproveitamento", "Pagina 1", "pecas"})
            EXPECT_EQ(text.find(portuguese), std::string::npos) << portuguese << "\n" << text;
    }
}

TEST_F(PlycadoPdf, PresetNamesTheMaterialAndSizesFollowTheUnit) {
    REQUIRE_PDF_READERS();
    const fs::path pdf = out("preset.pdf");
    // The preset supplies both the material's name and the sheet size, and --unit cm makes the
    // report show that size as 100 x 200 cm.
    const CliResult r = nest({kExamples + "gaskets.svg", "--preset", "3", "--unit", "cm", "--lang",
                              "ru", "--pdf", pdf.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = lumbrava::testing::readPdfWithReaders(pdf, sheetCount(r.out) + 1);
    // The Russian letters, beyond the standard font's code page, come back whole, in the
    // summary and in the page texts (header, footer, a sheet page's title) alike.
    for (const char *line :
         {"Материал: Акрил 100 x 200", "Размеры: 100 x 200 cm", "ПРОИЗВОДСТВЕННЫЙ ОТЧЁТ",
          "Страница 2 / 2", "Создано в Plycado Pro - проверьте перед резкой", "Лист 1\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(PlycadoPdf, SheetTextsAsTypedWithADecimalComma) {
    REQUIRE_PDF_READERS();
    // The pipeline returns grep's status, which is not 0 when the locale is not listed. The test
    // is then skipped, because its expected decimal comma depends on that locale.
    if (std::system("locale -a 2>/dev/null | grep -qi '^de_DE\\.utf-\\?8$'") != 0)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const fs::path pdf = out("comma.pdf");
    const CliResult r = nest({kExamples + "brackets.svg", "--sheet", "1220,5x2440", "--lang", "pt",
                              "--pdf", pdf.string()},
                             "de_DE.UTF-8");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = lumbrava::testing::readPdfWithReaders(pdf, sheetCount(r.out) + 1);
    // The sheet size keeps the comma it was typed with.
    EXPECT_NE(text.find("Medidas: 1220,5 x 2440 mm"), std::string::npos) << text;
    // The two percentages are expected to differ: the summary's overall figure follows the locale
    // with a comma, while the line on the sheet page keeps a point.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(Aproveitamento geral estimado: \d+,\d\d%)")))
        << text;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(pecas \| Aproveitamento: \d+\.\d\d%)")))
        << text;
}

TEST_F(PlycadoPdf, AMissingFolderIsRefusedWithOneLine) {
    const CliResult r =
        nest({kExamples + "brackets.svg", "--pdf", out("missing/report.pdf").string()});
    EXPECT_EQ(r.code, 1);
    // Counting line breaks ensures that the refusal is a single line, without usage text after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("não existe"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, ""); // refused before the calculation
    // The missing folder must not have been created either, as it would show up here as an entry.
    EXPECT_TRUE(nothingWritten());
    // Leaving out the file name is a usage error and gives 2, unlike the 1 for a path that cannot
    // be used.
    EXPECT_EQ(nest({kExamples + "brackets.svg", "--pdf"}).code, 2);
}

} // namespace
