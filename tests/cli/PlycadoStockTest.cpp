// plycado nest --stock: sheets of several sizes with counts and prices, the stock list's
// refusals, the stock used in the figures and the report, files of each sheet's own size,
// and the same layout for every thread count.

#include "tests/cli/CliRun.h"
#include "tests/output/PdfReaders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

using lumbrava::testing::CliResult;
namespace fs = std::filesystem;

// All inputs and outputs of a test live in dir_, made before the test and removed after it. File
// names are fixed, so a second nest() call replaces stock.txt and a second squares() call replaces
// squares.svg; a path kept from an earlier call then names the newer content.
class PlycadoStock : public ::testing::Test {
protected:
    void SetUp() override { dir_ = lumbrava::testing::freshTestFolder("plycado-stock"); }
    void TearDown() override { fs::remove_all(dir_); }

    std::string file(const std::string &name) const { return (dir_ / name).string(); }
    // The stream is a temporary, so the text is written out and the file closed at the end of that
    // statement, before a command reads the path. Binary mode keeps the line ends exactly as
    // given.
    std::string write(const std::string &name, const std::string &text) const {
        std::ofstream(file(name), std::ios::binary) << text;
        return file(name);
    }
    // `count` squares of `side` mm, filled, in a row.
    std::string squares(int count, int side) const {
        // One viewBox unit is 1 mm. Squares start side + 5 mm apart, so they never touch: seven of
        // 130 mm start at x = 0, 135, up to 810, well past the 100 mm page. The ids run from q1,
        // and the tests look for them in the messages.
        std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" "
                          "height=\"100mm\" viewBox=\"0 0 100 100\">\n";
        for (int i = 0; i < count; ++i)
            svg += "<rect id=\"q" + std::to_string(i + 1) + "\" x=\"" +
                   std::to_string(i * (side + 5)) + "\" y=\"0\" width=\"" + std::to_string(side) +
                   "\" height=\"" + std::to_string(side) + "\" fill=\"#3366cc\"/>\n";
        return write("squares.svg", svg + "</svg>\n");
    }
    // Fixed spacing, margin and rotation let a reader work out by hand how many squares a sheet
    // holds; changing them changes the expected sheets of nearly every test here. `more` goes
    // last, so a test can give an option again after its default.
    CliResult nest(const std::string &drawing, const std::string &stock,
                   std::vector<std::string> more = {}) {
        std::vector<std::string> args{drawing,     "--stock",    write("stock.txt", stock),
                                      "--spacing", "10",         "--margin",
                                      "5",         "--rotation", "0",
                                      "--lang",    "en"};
        args.insert(args.end(), more.begin(), more.end());
        return lumbrava::testing::runNest(args, dir_);
    }
    // The block of the stock used, up to the blank line after it.
    static std::string stockBlock(const std::string &out) {
        // The + 1 keeps the line feed of the block's last line and drops the blank line after it,
        // which is why the expected blocks end in one line feed. Without the heading the result is
        // empty.
        const auto at = out.find("Stock sheets used:");
        return at == std::string::npos ? "" : out.substr(at, out.find("\n\n", at) - at + 1);
    }
    // Gives one entry for each sheet laid out, in the order printed, so a size used twice appears
    // twice. The prefix is 13 characters long, the same 13 that substr cuts off; its colon keeps
    // the "Stock sheets used:" heading from matching.
    static std::vector<std::string> stockSheets(const std::string &out) {
        std::vector<std::string> sheets;
        for (const std::string &line : lumbrava::testing::lines(out))
            if (line.rfind("Stock sheet: ", 0) == 0)
                sheets.push_back(line.substr(13));
        return sheets;
    }

    fs::path dir_;
};

// 130 mm squares with 10 mm apart and a 5 mm margin: four on a 300 x 300 sheet, one on a
// 200 x 200 sheet, eight on a 600 x 300 sheet.
TEST_F(PlycadoStock, CountsRunOutAndTheRestIsUnplacedForWantOfRoom) {
    // Sheets hold 4 + 1 + 1 = 6 of the seven squares. On 300 mm the margins leave 290, and 130 +
    // 10 + 130 = 270 fits; on 200 mm they leave 190, room for one.
    const CliResult r = nest(squares(7, 130), "# what the shop has\n300x300 1\n200x200 2\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(stockSheets(r.out),
              (std::vector<std::string>{"300 x 300 mm", "200 x 200 mm", "200 x 200 mm"}));
    EXPECT_EQ(stockBlock(r.out), "Stock sheets used:\n"
                                 "  300 x 300 mm: 1 of 1\n"
                                 "  200 x 200 mm: 2 of 2\n");
    const auto unplaced = r.out.find("Not placed: 1 of 7 parts\n  q");
    ASSERT_NE(unplaced, std::string::npos) << r.out;
    // Which square is left over is not fixed by the test. The text searched for is 28 characters
    // long and ends in "q", so the rest starts with the one-digit number and the reason must
    // follow at index 1.
    EXPECT_EQ(r.out.substr(unplaced + 28).find(": no room left on any sheet of its colour\n"), 1u);
    // No line of this list has a price, so no total may be printed.
    EXPECT_EQ(r.out.find("Total cost"), std::string::npos);

    // Parts too large for every sheet keep their reason.
    const CliResult big = nest(squares(1, 400), "300x300 1\n");
    // A part that cannot be placed does not fail the run: the code stays 0 and the reason is in
    // the output. Here 400 mm is more than the 290 usable, so the reason is size, not lack of
    // room.
    ASSERT_EQ(big.code, 0) << big.err;
    EXPECT_NE(big.out.find("q1: larger than the usable sheet at every angle tried"),
              std::string::npos)
        << big.out;
    // No sheet in stock at all: nothing is placed, for want of room.
    const CliResult none = nest(squares(2, 130), "300x300 0\n");
    // A count of 0 is a valid line, unlike a list with no sizes at all, which is refused with code
    // 1.
    ASSERT_EQ(none.code, 0) << none.err;
    EXPECT_NE(none.out.find("Not placed: 2 of 2 parts"), std::string::npos) << none.out;
    EXPECT_NE(none.out.find("q1: no room left"), std::string::npos) << none.out;
}

TEST_F(PlycadoStock, TheJobTakesTheSheetsThatCostLeast) {
    struct Row {
        const char *name;
        int parts;
        std::string stock;
        std::vector<std::string> sheets;
        std::string used;
    };
    // A 300 x 300 sheet holds 4 squares and a 600 x 300 sheet 8. Six squares take two small sheets
    // at 20 or one large at 19, and raising the large price to 21.5 turns the choice round. Eleven
    // need two sheets at least: 8 on a large one and 3 on a small one use 270000 square mm,
    // against 360000 for two large ones.
    const Row rows[] = {
        // Two small sheets (20) cost more than one large one (19): the two first filled are
        // laid out again as one.
        {"bigger sheet over two small ones",
         6,
         "300x300 * 10\n600x300 * 19\n",
         {"600 x 300 mm"},
         "  300 x 300 mm: 0 of unlimited, cost 0.00\n"
         "  600 x 300 mm: 1 of unlimited, cost 19.00\nTotal cost: 19.00\n"},
        {"two small ones when cheaper",
         6,
         "300x300 * 10\n600x300 * 21.5\n",
         {"300 x 300 mm", "300 x 300 mm"},
         "  300 x 300 mm: 2 of unlimited, cost 20.00\n"
         "  600 x 300 mm: 0 of unlimited, cost 0.00\nTotal cost: 20.00\n"},
        // No prices: fewest sheets (the large one), then the least area (the last sheet on
        // the smaller size that holds its parts).
        {"no prices, fewest sheets", 6, "300x300\n600x300\n", {"600 x 300 mm"}, ""},
        {"no prices, least area", 11, "300x300\n600x300\n", {"600 x 300 mm", "300 x 300 mm"}, ""},
        // The large size is out of stock after one sheet.
        {"counted large sheets",
         11,
         "300x300 *\n600x300 1\n",
         {"600 x 300 mm", "300 x 300 mm"},
         ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CliResult r = nest(squares(row.parts, 130), row.stock);
        ASSERT_EQ(r.code, 0) << r.err;
        // The sizes are compared in layout order, so for eleven squares the large sheet has to
        // come first.
        EXPECT_EQ(stockSheets(r.out), row.sheets) << r.out;
        // A cheap layout counts only if it holds every part; leaving some out would also lower the
        // cost.
        EXPECT_EQ(r.out.find("Not placed"), std::string::npos) << r.out;
        // An empty `used` means the row does not check the block, as in the rows without prices.
        if (!row.used.empty()) {
            EXPECT_EQ(stockBlock(r.out), "Stock sheets used:\n" + row.used);
        }
    }
}

// With a sheet per colour, the last sheet of every colour, not only the layout's last one,
// goes to the smaller size that holds it.
TEST_F(PlycadoStock, EveryColourEndsOnTheSmallestSheetThatHoldsIt) {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" "
                      "height=\"100mm\" viewBox=\"0 0 100 100\">\n";
    // Odd and even squares alternate in colour, giving three of each. Three fit on a 300 x 300
    // sheet, so both colours should end on the small size. Mixed together, the six would go on a
    // single 600 x 300 sheet, as in the unpriced row above.
    for (int i = 0; i < 6; ++i)
        svg += "<rect id=\"c" + std::to_string(i) + "\" x=\"" + std::to_string(i * 135) +
               "\" y=\"0\" width=\"130\" height=\"130\" fill=\"" + (i % 2 ? "#cc3333" : "#3333cc") +
               "\"/>\n";
    const CliResult r =
        nest(write("colours.svg", svg + "</svg>\n"), "300x300\n600x300\n", {"--by-color"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(stockSheets(r.out), (std::vector<std::string>{"300 x 300 mm", "300 x 300 mm"}));
    EXPECT_EQ(r.out.find("Not placed"), std::string::npos) << r.out;
}

TEST_F(PlycadoStock, BadStockListsAreRefusedNamingFileAndLine) {
    struct Row {
        std::string text;
        std::string err; // after "plycado nest: STOCK:"
    };
    const Row rows[] = {
        {"600x400 2\n600x\n", "2: '600x' is not a sheet size WIDTHxHEIGHT"},
        {"# a sheet outline\nleftover.svg 1\n",
         "2: 'leftover.svg' is not a sheet size WIDTHxHEIGHT"},
        {"600x400 two\n", "1: the count must be a whole number from 0 to 1000000 or *, not 'two'"},
        {"600x400 -1\n", "1: the count must be a whole number from 0 to 1000000 or *, not '-1'"},
        {"600x400 2 cheap\n", "1: the price must be a number of 0 or more, not 'cheap'"},
        {"600x400 2 1 more\n", "1: too many fields (WIDTHxHEIGHT [COUNT|*] [PRICE])"},
        {"0x400\n", "1: sheet '0x400' has no width or height"},
        {"600x20000 *\n", "1: sheet '600x20000' is larger than 10000 mm"},
        {"600x400 2 3.5\n\n300x300 2\n",
         "3: only some lines have a price: give every line a price, or none"},
        {"# nothing but comments\n\n", " no sheet size in the list"},
    };
    const std::string drawing = squares(1, 50);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        const CliResult r = nest(drawing, row.text);
        EXPECT_EQ(r.code, 1);
        // The whole error text is compared, so a second message, or a wrong path or line number,
        // fails the row.
        EXPECT_EQ(r.err, "plycado nest: " + file("stock.txt") + ":" + row.err + "\n");
        EXPECT_EQ(r.out, "");
    }
    // runNest is called directly because nest() would always write a stock list. Nothing creates
    // none.txt, and the message names the path without a line number.
    const CliResult missing =
        lumbrava::testing::runNest({drawing, "--stock", file("none.txt"), "--lang", "en"}, dir_);
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "plycado nest: " + file("none.txt") + ": the file cannot be read\n");
    // Options that contradict each other are usage errors with code 2, while a stock list that
    // cannot be used gives code 1.
    const CliResult both = nest(drawing, "600x400\n", {"--sheet", "600x400"});
    EXPECT_EQ(both.code, 2);
    EXPECT_NE(both.err.find("--stock excludes --sheet and --preset"), std::string::npos)
        << both.err;
    // A stock's counts are its sheet limit; fixed parts and filler copies take one sheet size.
    const std::vector<std::vector<std::string>> excluded{
        {"--max-sheets", "1"}, {"--fixed", "q1"}, {"--rule", "q1:filler"}};
    for (const auto &more : excluded) {
        SCOPED_TRACE(more[0]);
        const CliResult r = nest(drawing, "600x400\n", more);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("--stock cannot be combined with "), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(PlycadoStock, LengthsAreInTheUnitAndEitherDecimalMark) {
    // In centimetres, spacing 1 and margin 0.5 equal the 10 mm and 5 mm defaults. The price has a
    // decimal comma and the margin a point, yet the cost is printed as 2.50. The comment after the
    // price must not count as a fourth field.
    const CliResult r = nest(squares(1, 130), "30x30 1 2,5  # cm\n",
                             {"--unit", "cm", "--spacing", "1", "--margin", "0.5"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(stockSheets(r.out), std::vector<std::string>{"30 x 30 cm"});
    EXPECT_EQ(stockBlock(r.out), "Stock sheets used:\n  30 x 30 cm: 1 of 1, cost 2.50\n"
                                 "Total cost: 2.50\n");
}

TEST_F(PlycadoStock, FilesApplyAndReportTakeEachSheetsSize) {
    // The one large sheet takes 8 squares at 18 and a small one the other 3 at 10, 28 in all.
    // Three small sheets would hold them too, but at 30.
    const CliResult r = nest(squares(11, 130), "300x300 * 10\n600x300 1 18\n",
                             {"--svg", file("s.svg"), "--dxf", file("s.dxf"), "--pdf",
                              file("r.pdf"), "--apply", file("applied.svg")});
    ASSERT_EQ(r.code, 0) << r.err;
    // This must hold before going on, since the checks below take file 01 as the large sheet and
    // file 02 as the small one.
    ASSERT_EQ(stockSheets(r.out), (std::vector<std::string>{"600 x 300 mm", "300 x 300 mm"}));
    const std::string first = lumbrava::testing::slurp(file("s_Chapa01.svg"));
    const std::string second = lumbrava::testing::slurp(file("s_Chapa02.svg"));
    EXPECT_NE(first.find("width=\"600.0000mm\" height=\"300.0000mm\""), std::string::npos);
    EXPECT_NE(second.find("width=\"300.0000mm\" height=\"300.0000mm\""), std::string::npos);
    // At 25.4 dots per inch one pixel is 1 mm, so the picture's size is the sheet's size. The
    // script reads width and height from the PNG header, two big-endian 32-bit numbers at bytes 16
    // to 23.
    if (lumbrava::testing::haveProgram("rsvg-convert")) {
        const auto size = lumbrava::testing::runProgram(
            "rsvg-convert --dpi-x 25.4 --dpi-y 25.4 " +
            lumbrava::testing::quoted(file("s_Chapa02.svg")) +
            " | /usr/bin/python3 -c \"import sys,struct;d=sys.stdin.buffer.read();"
            "print(*struct.unpack('>II',d[16:24]))\"");
        EXPECT_EQ(size.out, "300 300\n");
    }
    // The applied drawing holds both sheets side by side, 200 mm apart.
    const std::string applied = lumbrava::testing::slurp(file("applied.svg"));
    // 600 + 200 + 300 = 1100 mm wide, and as high as the sheets.
    EXPECT_NE(applied.find("width=\"1100mm\" height=\"300mm\""), std::string::npos)
        << applied.substr(0, 300);
    if (lumbrava::testing::haveProgram("rsvg-convert")) {
        EXPECT_EQ(lumbrava::testing::runProgram("rsvg-convert " +
                                                lumbrava::testing::quoted(file("applied.svg")) +
                                                " >/dev/null")
                      .code,
                  0);
    }
    // The script prints the width and height of each polyline on the sheet layer, so the single
    // line expected below also proves there is just one outline. The layer name is quoted three
    // deep: C++, then the shell, then Python.
    const auto dxf = lumbrava::testing::runProgram(
        "/usr/bin/python3 -c \"import ezdxf,sys\n"
        "d=ezdxf.readfile(sys.argv[1])\n"
        "for e in d.modelspace().query('POLYLINE[layer==\\\"Plycado Pro - Chapa\\\"]'):\n"
        "  ps=[v.dxf.location for v in e.vertices];xs=[p[0] for p in ps];ys=[p[1] for p in ps]\n"
        "  print(round(max(xs)-min(xs)),round(max(ys)-min(ys)))\" " +
        lumbrava::testing::quoted(file("s_Chapa02.dxf")));
    // Without ezdxf, Python's import error shows up in the output and the DXF check is passed
    // over.
    if (dxf.out.find("No module named") == std::string::npos) {
        EXPECT_EQ(dxf.code, 0) << dxf.out;
        EXPECT_EQ(dxf.out, "300 300\n");
    }

    REQUIRE_PDF_READERS();
    const std::string text = lumbrava::testing::readPdfWithReaders(file("r.pdf"), 3);
    EXPECT_NE(text.find("Stock sheets used:"), std::string::npos) << text;
    EXPECT_NE(text.find("300 x 300 mm: 1 of unlimited, cost 10.00"), std::string::npos) << text;
    EXPECT_NE(text.find("600 x 300 mm: 1 of 1, cost 18.00"), std::string::npos) << text;
    EXPECT_NE(text.find("Total cost: 28.00"), std::string::npos) << text;
    // With a stock there is no single sheet size to report; the block of sheets used gives the
    // sizes instead.
    EXPECT_EQ(text.find("Sheet size:"), std::string::npos) << text;
}

// Everything but the calculation time.
// The figures without the times they took (the search's line gives its seconds too).
std::string withoutTime(const std::string &out) {
    // Everything from "Calculation time" on is cut off. In what remains, " layouts in 1.2 s;"
    // becomes " layouts;", so the number of layouts tried is still compared.
    return std::regex_replace(out.substr(0, out.find("Calculation time")),
                              std::regex(R"( layouts in \d+\.\d s;)"), " layouts;");
}

TEST_F(PlycadoStock, TheLayoutIsTheSameForEveryThreadCount) {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000mm\" "
                      "height=\"1000mm\" viewBox=\"0 0 1000 1000\">\n";
    for (int i = 0; i < 14; ++i) {
        // The remainders by 5 and by 4 repeat together only after 20 steps, so all 14 parts differ
        // in size. The first has w = 60 and h = 40, with corners (0,0), (60,0), (40,40) and
        // (10,27), since integer division rounds toward zero.
        const int w = 60 + 17 * (i % 5), h = 40 + 23 * (i % 4);
        svg += "<path id=\"p" + std::to_string(i) + "\" fill=\"#996633\" d=\"M " +
               std::to_string(70 * i % 900) + " " + std::to_string(100 * (i / 7)) + " l " +
               std::to_string(w) + " 0 l " + std::to_string(-w / 3) + " " + std::to_string(h) +
               " l " + std::to_string(-w / 2) + " " + std::to_string(-h / 3) + " z\"/>\n";
    }
    const std::string drawing = write("mixed.svg", svg + "</svg>\n");
    const std::string stock = "250x250 2 4\n400x300 * 9\n300x200 * 3.2\n";
    for (const std::vector<std::string> &search :
         {std::vector<std::string>{}, std::vector<std::string>{"--rounds", "2"}}) {
        std::string outs[2];
        std::string files[2];
        const char *threads[] = {"1", "6"};
        for (int t = 0; t < 2; ++t) {
            // The two runs differ in thread count and in export name, t0 or t1, so the files of
            // the first are still there to compare with those of the second.
            std::vector<std::string> more{"--rotation", "auto",
                                          "--threads",  threads[t],
                                          "--svg",      file("t" + std::to_string(t) + ".svg")};
            more.insert(more.end(), search.begin(), search.end());
            const CliResult r = nest(drawing, stock, more);
            ASSERT_EQ(r.code, 0) << r.err;
            outs[t] = withoutTime(r.out);
            for (const auto &entry : fs::directory_iterator(dir_))
                if (entry.path().filename().string().rfind("t" + std::to_string(t) + "_", 0) == 0 ||
                    entry.path().filename() == "t" + std::to_string(t) + ".svg")
                    files[t] += lumbrava::testing::slurp(entry.path());
        }
        // Two empty texts would also be equal, so this and the check on files[0] make sure there
        // is something to compare.
        EXPECT_NE(stockBlock(outs[0]), "");
        EXPECT_EQ(outs[0], outs[1]);
        EXPECT_FALSE(files[0].empty());
        EXPECT_EQ(files[0], files[1]);
    }
}

} // namespace
