// plycado nest --cut-list and --group-sheets: the CSV as Python's csv module reads it, the
// report's tables as pdftotext reads them, and identical sheets shown and written once.

#include "tests/cli/CliRun.h"
#include "tests/output/PdfReaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using lumbrava::testing::CliResult;
using lumbrava::testing::runPlycado;
using lumbrava::testing::slurp;
namespace fs = std::filesystem;

// A 100.5 x 60 mm panel and a 30 x 20 mm tag whose id holds a comma and quotes; on a
// 250 x 100 mm sheet two panels fill a sheet.
const std::string kPanels = std::string(LUMBRAVA_TEST_DATA) + "/panels.svg";

class PlycadoCutList : public ::testing::Test {
protected:
    void SetUp() override { dir_ = lumbrava::testing::freshTestFolder("plycado-cutlist"); }
    void TearDown() override { fs::remove_all(dir_); }
    std::string file(const std::string &name) const { return (dir_ / name).string(); }

    // Nests the panels (N copies of the panel) on 250 x 100 mm sheets.
    CliResult nest(int panels, std::vector<std::string> more, const std::string &env = {}) {
        std::vector<std::string> args{
            "nest", kPanels,     "--sheet", "250x100",  "--margin",
            "5",    "--spacing", "5",       "--copies", "panel=" + std::to_string(panels)};
        args.insert(args.end(), more.begin(), more.end());
        return runPlycado(args, env);
    }

    fs::path dir_;
};

// The CSV goes through Python's csv module: its rows, one per part, every column read back
// as written, numbers with a full stop under a locale that writes a comma.
TEST_F(PlycadoCutList, CsvReadsBackWithPythonsCsvModule) {
    const CliResult r = runPlycado({"nest", kPanels, "--unit", "cm", "--sheet", "25x10", "--margin",
                                    "0,5", "--spacing", "0,5", "--copies", "panel=5", "--lang",
                                    "ru", "--cut-list", file("list.csv")},
                                   "LC_ALL=pt_BR.UTF-8");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string script = "import csv,sys\n"
                               "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                               "    rows = list(csv.reader(f, strict=True))\n"
                               "for row in rows: print('|'.join(row))\n";
    std::ofstream(file("read.py")) << script;
    const auto read = lumbrava::testing::runProgram(
        "/usr/bin/python3 " + lumbrava::testing::quoted(file("read.py")) + " " +
        lumbrava::testing::quoted(file("list.csv")));
    ASSERT_EQ(read.code, 0) << read.out;
    const std::vector<std::string> rows = lumbrava::testing::lines(read.out);
    ASSERT_EQ(rows.size(), 7u) << read.out;
    EXPECT_EQ(rows[0],
              "sheet|label|shape_id|width|height|unit|rotation|mirrored|copies|placed|sheets");
    int panels = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].find("|panel|") == std::string::npos)
            continue;
        ++panels;
        EXPECT_NE(rows[i].find("|panel|10.05|6|cm|0|no|5|5|1 2 3"), std::string::npos) << rows[i];
        EXPECT_NE(rows[i].find("|panel "), std::string::npos) << rows[i];
    }
    EXPECT_EQ(panels, 5);
    EXPECT_EQ(rows[6], "3|tag, \"big\"|tag, \"big\"|3|2|cm|0|no|1|1|3");
    // Copies numbered k/5, each once.
    const std::string all = read.out;
    for (int k = 1; k <= 5; ++k)
        EXPECT_NE(all.find("panel " + std::to_string(k) + "/5|"), std::string::npos) << k;
}

// A part left unplaced has a row without a sheet, and says so in the summary columns.
TEST_F(PlycadoCutList, UnplacedPartHasARowWithoutASheet) {
    const CliResult r = runPlycado({"nest", kPanels, "--sheet", "50x50", "--margin", "5",
                                    "--spacing", "5", "--cut-list", file("list.csv")});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string csv = slurp(file("list.csv"));
    EXPECT_EQ(csv,
              "sheet,label,shape_id,width,height,unit,rotation,mirrored,copies,placed,sheets\r\n"
              "1,\"tag, \"\"big\"\"\",\"tag, \"\"big\"\"\",30,20,mm,0,no,1,1,1\r\n"
              ",panel,panel,100.5,60,mm,,,1,0,\r\n");
}

// The report's tables, read by pdftotext: a table after each sheet's drawing and the summary
// of every part, in English and in Russian (set in the embedded font).
TEST_F(PlycadoCutList, ReportTablesReadBackWithPdftotext) {
    REQUIRE_PDF_READERS();
    struct Case {
        const char *lang;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"en",
         {"Cut list: Sheet 1", "Cut list: Sheet 3", "Label", "Shape id", "Size (mm)", "Rotation",
          "Mirrored", "Copies", "100.5 x 60", "tag, \"big\"", "30 x 20", "Cut list: all parts",
          "Placed", "Sheets", "1-3"}},
        {"ru",
         {"Список раскроя: Лист 1", "Метка", "Id фигуры", "Размер (mm)", "Поворот", "Зеркально",
          "Копии", "нет", "Список раскроя: все детали", "Размещено", "Листы", "1-3"}},
    };
    for (const Case &c : cases) {
        const std::string pdf = file(std::string("report-") + c.lang + ".pdf");
        const CliResult r =
            nest(5, {"--lang", c.lang, "--pdf", pdf, "--cut-list", file("list.csv")});
        ASSERT_EQ(r.code, 0) << r.err;
        // Summary, then per sheet its drawing and its table, then the summary table.
        const std::string text = lumbrava::testing::readPdfWithReaders(pdf, 1 + 3 * 2 + 1);
        for (const std::string &e : c.expected)
            EXPECT_NE(text.find(e), std::string::npos) << c.lang << ": " << e << "\n" << text;
        for (int k = 1; k <= 5; ++k)
            EXPECT_NE(text.find("panel " + std::to_string(k) + "/5"), std::string::npos) << k;
    }
}

// Copies of one panel fill four sheets alike: the figures, the report and the sheet files
// give them once as "Sheet 1 (x4)"; the fifth sheet, holding the tag, stands alone.
TEST_F(PlycadoCutList, IdenticalSheetsAreShownAndWrittenOnce) {
    fs::create_directories(dir_ / "plain");
    fs::create_directories(dir_ / "grouped");
    const CliResult one = nest(8, {"--lang", "en", "--svg", file("plain/s.svg"), "--dxf",
                                   file("plain/s.dxf"), "--sheets-svg", file("plain/a.svg")});
    ASSERT_EQ(one.code, 0) << one.err;
    const CliResult r =
        nest(8, {"--lang", "en", "--group-sheets", "--svg", file("grouped/s.svg"), "--dxf",
                 file("grouped/s.dxf"), "--sheets-svg", file("grouped/a.svg"), "--pdf",
                 file("grouped/r.pdf"), "--cut-list", file("grouped/list.csv")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Sheet 1 (x4) of 5 (All colors)\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nSheet 5 of 5 (All colors)\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Sheet 2 of 5"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 file(s) exported: " + file("grouped/s_Chapa01_x4.svg") + ", " +
                         file("grouped/s_Chapa05.svg") + "\n"),
              std::string::npos)
        << r.out;

    std::vector<std::string> written;
    for (const auto &e : fs::directory_iterator(dir_ / "grouped"))
        written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"a_Chapa01_x4.svg", "a_Chapa05.svg", "list.csv",
                                                 "r.pdf", "s_Chapa01_x4.dxf", "s_Chapa01_x4.svg",
                                                 "s_Chapa05.dxf", "s_Chapa05.svg"}));
    // The file of the group is the first sheet's file, byte for byte.
    for (const auto &[g, p] : {std::pair{"s_Chapa01_x4.svg", "s_Chapa01.svg"},
                               std::pair{"s_Chapa01_x4.dxf", "s_Chapa01.dxf"},
                               std::pair{"a_Chapa01_x4.svg", "a_Chapa01.svg"},
                               std::pair{"s_Chapa05.svg", "s_Chapa05.svg"}})
        EXPECT_EQ(slurp(dir_ / "grouped" / g), slurp(dir_ / "plain" / p)) << g;
    EXPECT_TRUE(fs::exists(dir_ / "plain" / "s_Chapa04.svg"));
    // The cut list still counts every sheet cut.
    EXPECT_NE(slurp(file("grouped/list.csv")).find("\r\n4,panel "), std::string::npos);

    if (lumbrava::testing::havePdfReaders()) {
        const std::string text =
            lumbrava::testing::readPdfWithReaders(file("grouped/r.pdf"), 1 + 2 * 2 + 1);
        for (const char *e : {"Sheet 1 (x4) | Parts: 2", "Sheet 5 | Parts: 1", "Sheet 1 (x4)\n",
                              "Cut list: Sheet 1 (x4)", "Cut list: Sheet 5"})
            EXPECT_NE(text.find(e), std::string::npos) << e << "\n" << text;
        EXPECT_EQ(text.find("Sheet 2"), std::string::npos) << text;
    }
}

// Grouped figures in every language.
TEST_F(PlycadoCutList, GroupedSheetLabelInEveryLanguage) {
    const std::pair<const char *, const char *> cases[] = {
        {"pt", "Chapa 1 (x4) de 5 (Geral)\n"},
        {"es", "Plancha 1 (x4) de 5 (Todos los colores)\n"},
        {"en", "Sheet 1 (x4) of 5 (All colors)\n"},
        {"ru", "Лист 1 (x4) из 5 (Все цвета)\n"},
    };
    for (const auto &[lang, label] : cases) {
        const CliResult r = nest(8, {"--lang", lang, "--group-sheets"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out.rfind(label, 0), 0u) << lang << "\n" << r.out;
    }
}

// The cut list's path is checked before the calculation, as every output's.
TEST_F(PlycadoCutList, CutListIntoAMissingFolderIsRefusedFirst) {
    const CliResult r = nest(1, {"--cut-list", file("none/list.csv")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("none"), std::string::npos) << r.err;
    EXPECT_EQ(lumbrava::testing::lines(r.err).size(), 1u) << r.err;
}

} // namespace
