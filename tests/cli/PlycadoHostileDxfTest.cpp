// Hostile DXF drawings: each ends in one line naming the file (and line) and what is wrong,
// or reads as what it holds, and never hangs, fills the memory or writes garbage. The ctest
// TIMEOUT of these tests is the guard against hangs.

#include "CliRun.h"
#include "tests/output/VectorReaders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace lumbrava::testing;
namespace fs = std::filesystem;

std::string dxf(const std::string &entities, const std::string &blocks = {},
                const std::string &header = {}) {
    std::string s = "0\nSECTION\n2\nHEADER\n" + header + "0\nENDSEC\n";
    if (!blocks.empty())
        s += "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n";
    return s + "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

// A closed LWPOLYLINE, its count group 90 saying `count`; `extra` goes before the count.
std::string square(const std::string &count = "4", const std::string &layer = "0",
                   const std::string &extra = {}, double size = 10) {
    // std::to_string writes six fixed decimals and no exponent, so a size of 1e60 reaches the file
    // as 60 digits, a point and six zeros.
    const std::string n = std::to_string(size);
    return "0\nLWPOLYLINE\n5\nA1\n8\n" + layer + "\n" + extra + "90\n" + count +
           "\n70\n1\n10\n0\n20\n0\n10\n" + n + "\n20\n0\n10\n" + n + "\n20\n" + n +
           "\n10\n0\n20\n" + n + "\n";
}

std::string line(const std::string &handle, double x1, double y1, double x2, double y2) {
    // The handle becomes the id in listings and refusals. A coordinate of 1e140 takes about 140
    // digits here, still far below the 1,023 characters a line may have.
    return "0\nLINE\n5\n" + handle + "\n8\n0\n10\n" + std::to_string(x1) + "\n20\n" +
           std::to_string(y1) + "\n11\n" + std::to_string(x2) + "\n21\n" + std::to_string(y2) +
           "\n";
}

// `levels` blocks, each inserting the one before as an n x n array `spacing` apart; the first
// holds `content`; the model space inserts the last once.
std::string nestedArrays(int levels, int n, const std::string &content, double spacing = 1) {
    // Groups 70 and 71 are the column and row counts of an INSERT, 44 and 45 the distances between
    // columns and rows.
    const std::string array = "70\n" + std::to_string(n) + "\n71\n" + std::to_string(n) + "\n44\n" +
                              std::to_string(spacing) + "\n45\n" + std::to_string(spacing) + "\n";
    std::string blocks = "0\nBLOCK\n8\n0\n2\nB0\n70\n0\n10\n0\n20\n0\n" + content + "0\nENDBLK\n";
    for (int i = 1; i < levels; ++i)
        blocks += "0\nBLOCK\n8\n0\n2\nB" + std::to_string(i) +
                  "\n70\n0\n10\n0\n20\n0\n0\nINSERT\n8\n0\n2\nB" + std::to_string(i - 1) +
                  "\n10\n0\n20\n0\n" + array + "0\nENDBLK\n";
    // This INSERT carries the array too, so every level multiplies by n x n: three levels of 100
    // ask for 10,000 x 10,000 x 10,000 = 1e12 copies of the content. With one level the loop above
    // does not run, and the model space alone makes the n x n copies of B0.
    return dxf("0\nINSERT\n5\nI1\n8\n0\n2\nB" + std::to_string(levels - 1) + "\n10\n0\n20\n0\n" +
                   array,
               blocks);
}

// With CR alone as the ending, a reader that splits only at LF would see the whole drawing as one
// line.
std::string withEndings(std::string text, const std::string &ending) {
    std::string out;
    for (char c : text)
        out += c == '\n' ? ending : std::string(1, c);
    return out;
}

class PlycadoHostileDxf : public ::testing::Test {
protected:
    void SetUp() override { home_ = freshTestFolder("plycado-hostile"); }
    void TearDown() override { fs::remove_all(home_); }

    std::string write(const std::string &text, const std::string &file = "h.dxf") {
        const fs::path path = home_ / file;
        // Binary mode keeps CR and LF as given. The temporary stream closes at the end of the
        // statement, so the file is complete before the program opens it. A second call with the
        // same name replaces the drawing, as the row loops do.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // info's listing in English, its headings set as the columns below are: the language
    // stored as the user's setting (info has no --lang).
    void storeEnglish() {
        // Must come before run(), which passes home_ as both settings folders. Without it, and
        // without --lang, the messages are the Portuguese ones that the refusal rows expect.
        fs::create_directories(home_ / "PlycadoPro");
        std::ofstream(home_ / "PlycadoPro" / "settings.ini") << "[General]\nLanguage=en\n";
    }
    CliResult run(std::vector<std::string> args) {
        return runPlycado(args, "LC_ALL=C LOCALAPPDATA='" + home_.string() + "' APPDATA='" +
                                    home_.string() + "'");
    }

    // Holds the drawings, the outputs and the program's settings; set by SetUp before each test
    // and deleted with its contents after it.
    fs::path home_;
};

TEST_F(PlycadoHostileDxf, RefusedWithOneLineNamingTheFileAndLine) {
    struct Row {
        const char *name;
        std::string dxf;
        std::string line; // after "plycado info: PATH"
    };
    // Closed by flag 70, so 3,000 vertices give 3,000 segments. The 40 x 40 array makes 1,600 x
    // 3,000 = 4,800,000 of them, past the limit of 2,000,000, while 1,600 copies stay far below
    // the limit of 500,000 entities.
    const std::string bigPolyline = [] {
        std::string s = "0\nLWPOLYLINE\n8\n0\n90\n3000\n70\n1\n";
        // The heights run 0, 7, 1, 8, 2 and so on, so neighbouring vertices differ and the points
        // do not form one straight line.
        for (int i = 0; i < 3000; ++i)
            s += "10\n" + std::to_string(i) + "\n20\n" + std::to_string(i * 7 % 13) + "\n";
        return s;
    }();
    // A value out of range is refused with its line. Limits on results give no line: 1e148 passes
    // as a value, but $INSUNITS 3 means miles, and 1e148 x 1,609,344 mm is about 1.6e154, past
    // 1e150. In the same way 1e100 in a block scaled by 1e100 gives 1e200. These messages name a
    // handle instead, for the block that of the INSERT, as its LINE has none.
    const Row rows[] = {
        {"a vertex count past 32 bits", dxf(square("99999999999")),
         ":18: '99999999999' está fora do intervalo do código de grupo 90"},
        {"a colour index of -2^31", dxf(square("4", "0", "62\n-2147483648\n")),
         ":18: '-2147483648' está fora do intervalo do código de grupo 62"},
        {"a layer name of 1,024 characters", dxf(square("4", std::string(1024, 'L'))),
         ":16: uma linha de 1024 caracteres (são lidos no máximo 1023)"},
        {"a text of 5,000 characters",
         dxf("0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n1\n1\n" + std::string(5000, 'x') + "\n"),
         ":22: uma linha de 5000 caracteres (são lidos no máximo 1023)"},
        {"empty blocks in three levels of 100 x 100", nestedArrays(3, 100, ""),
         ": mais de 500.000 entidades depois de inseridos os blocos"},
        {"point-only blocks in three levels of 100 x 100",
         nestedArrays(3, 100, "0\nPOINT\n8\n0\n10\n0\n20\n0\n"),
         ": mais de 500.000 entidades depois de inseridos os blocos"},
        {"text blocks in three levels of 100 x 100",
         nestedArrays(3, 100, "0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n1\n1\nX\n"),
         ": mais de 500.000 entidades depois de inseridos os blocos"},
        {"a 40 x 40 array of a long polyline, spacing 0", nestedArrays(1, 40, bigPolyline, 0),
         ": mais de 2.000.000 segmentos de contorno depois de inseridos os blocos"},
        {"a coordinate of -1e308", dxf("0\nLINE\n5\nC1\n8\n0\n10\n-1e308\n20\n0\n11\n1\n21\n0\n"),
         ":18: '-1e308' está fora do intervalo do código de grupo 10 (no máximo 1e150)"},
        {"a coordinate of 1e148 miles",
         dxf(line("C1", 0, 0, 1, 0) + "0\nLINE\n5\nC2\n8\n0\n10\n"
                                      "0\n20\n0\n11\n1e148\n21\n0\n",
             {}, "9\n$INSUNITS\n70\n3\n"),
         ": as coordenadas de 'C2' passam de 1e150 depois de posicionadas e escaladas"},
        {"a block of 1e100 inserted at a scale of 1e100",
         dxf("0\nINSERT\n5\nD1\n8\n0\n2\nB\n10\n0\n20\n0\n41\n1e100\n42\n1e100\n",
             "0\nBLOCK\n8\n0\n2\nB\n70\n0\n10\n0\n20\n0\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n"
             "1e100\n21\n0\n0\nENDBLK\n"),
         ": as coordenadas de 'D1' passam de 1e150 depois de posicionadas e escaladas"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = write(row.dxf);
        const CliResult r = run({"info", path});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        // Compares all of stderr, so a second line or a stray warning fails the row too.
        EXPECT_EQ(r.err, "plycado info: " + path + row.line + "\n");
    }
}

// Drawings that hung, ran out of memory or read as nothing before read as what they hold.
TEST_F(PlycadoHostileDxf, ReadAsWhatTheyHold) {
    storeEnglish();
    struct Row {
        const char *name;
        std::string dxf;
        std::string shape; // the start of the square's line in `info`, or of another shape's
    };
    // Id, type code and kind, then left, top, width and height in mm. With y counted upwards, the
    // square from (0, 0) to (10, 10) has its top at 10.
    const std::string squareLine = "A1     3  curve  0.000  10.000  10.000  10.000";
    // The circles have no handle, and the row below expects the first as n1. Centres 3e9 apart
    // with a radius of 1e9 keep them from touching; the first spans -1e9 to 1e9, hence its left
    // bound.
    std::string hugeCircles;
    for (int i = 0; i < 500; ++i)
        hugeCircles += "0\nCIRCLE\n8\n0\n10\n" + std::to_string(i * 3e9) + "\n20\n0\n40\n1e9\n";
    // Rows with false counts expect the points really there: the spline holds five control points
    // and, for degree 1, 5 + 1 + 1 = 7 knots, which trace the square. The layer name of 1,023
    // characters is the longest line accepted. Equal arc angles give the whole circle, its box
    // 0.002 wider than the true 10. Rows ending after the type code leave the bounds open. Those
    // going on to the last cell check the number of subpaths: 1 for a joined outline, 2 when the
    // line stays beside the square.
    const Row rows[] = {
        {"a vertex count of 2^31 - 1", dxf(square("2147483647")), squareLine},
        {"a vertex count of 100,000,000", dxf(square("100000000")), squareLine},
        {"a layer name of 1,023 characters", dxf(square("4", std::string(1023, 'L'))), squareLine},
        {"CR line endings", withEndings(dxf(square()), "\r"), squareLine},
        {"CR LF line endings", withEndings(dxf(square()), "\r\n"), squareLine},
        {"spline counts of 2^31 - 1",
         dxf("0\nSPLINE\n5\nA1\n8\n0\n70\n8\n71\n1\n72\n2147483647\n73\n2147483647\n"
             "74\n2147483647\n"
             "10\n0\n20\n0\n10\n10\n20\n0\n10\n10\n20\n10\n10\n0\n20\n10\n10\n0\n20\n0\n"
             "40\n0\n40\n0\n40\n1\n40\n2\n40\n3\n40\n4\n40\n4\n"),
         "A1     3  curve  0.000  10.000  10.000  10.000"},
        {"a leader count of 2^31 - 1",
         dxf("0\nLEADER\n8\n0\n76\n2147483647\n10\n0\n20\n0\n10\n5\n20\n5\n" + square()),
         squareLine},
        {"an arc of angles 1e15",
         dxf("0\nARC\n5\nA1\n8\n0\n10\n5\n20\n5\n40\n5\n50\n1e15\n51\n1e15\n"),
         "A1     3  curve  -0.001  10.001  10.002  10.002"},
        {"an arc of angles 1e308 and -1e308",
         dxf("0\nARC\n5\nA1\n8\n0\n10\n5\n20\n5\n40\n5\n50\n1e308\n51\n-1e308\n"), "A1     3"},
        {"an ellipse of parameters 1e308",
         dxf("0\nELLIPSE\n5\nA1\n8\n0\n10\n5\n20\n5\n11\n5\n21\n0\n40\n1\n41\n1e308\n42\n-1e300\n"),
         "A1     3"},
        {"500 circles of 1,000 km", dxf(hugeCircles), "n1       3  curve    -1000000000.000"},
        {"coordinates of 1e140",
         dxf(line("C1", -1e140, 0, 1e140, 0) + line("C2", 1e140, 0, 1e140, 1e140)),
         "C1     3  curve"},
        // An outline with an edge drawn twice, drawn first or last, or split in two that
        // overlap: one closed outline.
        {"a LINE drawn twice",
         dxf(line("A1", 0, 0, 10, 0) + line("B", 10, 0, 10, 10) + line("C", 10, 10, 0, 10) +
             line("D", 0, 10, 0, 0) + line("E", 0, 0, 10, 0)),
         squareLine + "  none  #000000         1\n"},
        {"a LINE drawn twice, the copy first",
         dxf(line("A1", 10, 0, 10, 10) + line("A", 0, 0, 10, 0) + line("B", 10, 0, 10, 10) +
             line("C", 10, 10, 0, 10) + line("D", 0, 10, 0, 0)),
         squareLine + "  none  #000000         1\n"},
        {"an edge of two overlapping LINEs",
         dxf(line("A1", 0, 0, 6, 0) + line("A", 4, 0, 10, 0) + line("B", 10, 0, 10, 10) +
             line("C", 10, 10, 0, 10) + line("D", 0, 10, 0, 0)),
         squareLine + "  none  #000000         1\n"},
        // Read before as the square with the line riding on it, and so still.
        {"a LINE over part of a polyline's edge", dxf(square() + line("E", 2, 0, 7, 0)),
         squareLine + "  none  #000000         2\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CliResult r = run({"info", write(row.dxf)});
        EXPECT_EQ(r.code, 0) << r.err;
        // Other notes on stderr are allowed, but none that names the drawing.
        EXPECT_EQ(r.err.find("h.dxf"), std::string::npos) << r.err;
        // The leading newline ties the match to the start of a row.
        EXPECT_NE(r.out.find("\n" + row.shape), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find('\0'), std::string::npos);
    }
}

// An edge drawn twice no longer refuses the drawing: nest places the one part.
TEST_F(PlycadoHostileDxf, AnEdgeDrawnTwiceNestsAsOnePart) {
    const std::string path =
        write(dxf(line("A", 0, 0, 10, 0) + line("B", 10, 0, 10, 10) + line("C", 10, 10, 0, 10) +
                  line("D", 0, 10, 0, 0) + line("E", 0, 0, 10, 0)));
    const CliResult r = run({"nest", path, "--sheet", "100x100", "--lang", "en"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("On this sheet: 1 parts"), std::string::npos) << r.out;
}

// Values of 1e57 and more are printed in full, in `info`, in refusals and in the DXF that
// `divide` writes, which ezdxf reads.
TEST_F(PlycadoHostileDxf, HugeValuesAreWrittenInFull) {
    // 1e60 as a double, every digit.
    const std::string e60 = "999999999999999949387135297074018866963645011013410073083904";
    // Top, width and height are all 1e60 here, so each of these cells must show the 60 digits.
    const std::string dxfPath = write(dxf(square("4", "0", {}, 1e60)), "huge.dxf");
    storeEnglish();
    const CliResult info = run({"info", dxfPath});
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("A1     3  curve  0.000  " + e60 + ".000  " + e60 + ".000"),
              std::string::npos)
        << info.out;

    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300mm\" height=\"200mm\" "
        "viewBox=\"0 0 300 200\">\n<path id=\"p\" d=\"M 1e60,0 L 2e60,0 L 2e60,10\"/>\n"
        "<path id=\"q\" d=\"M 1e60,0 L 1e60,10 L 10,10 Z\"/></svg>";
    const fs::path svgPath = home_ / "huge.svg";
    std::ofstream(svgPath, std::ios::binary) << svg;
    // With --close-gaps 0 the open path p is refused. One unit is one millimetre on a page 200 mm
    // high, so the SVG height 0 becomes 200.0 when y is counted up from the bottom.
    const CliResult nest = run({"nest", svgPath.string(), "--lang", "en", "--close-gaps", "0"});
    EXPECT_EQ(nest.code, 1);
    EXPECT_EQ(nest.err.find('\0'), std::string::npos);
    EXPECT_NE(nest.err.find("(p, at " + e60 + ".0, 200.0 mm)"), std::string::npos) << nest.err;

    const fs::path out = home_ / "divided.dxf";
    const CliResult divide = run({"divide", svgPath.string(), "--headless", "-o", out.string()});
    ASSERT_EQ(divide.code, 0) << divide.err;
    // Skips only the reading back: the checks above have already run.
    if (!haveEzdxf())
        GTEST_SKIP() << "ezdxf is not installed";
    // Prints the largest absolute x of the polylines. A Python error goes to `out` through 2>&1,
    // so the comparison below shows it.
    const ShellResult read =
        shell("/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
              "print(max(max(abs(p[0]) for p in e.get_points()) for e in "
              "d.modelspace().query('LWPOLYLINE')))\" '" +
              out.string() + "' 2>&1");
    // The far end of p must come back as the same double, which Python prints in this form.
    EXPECT_EQ(read.out, "2e+60\n");
}

// A text holding control characters reaches the applied SVG without them, as XML.
TEST_F(PlycadoHostileDxf, ControlCharactersOfATextStayOutOfTheAppliedDrawing) {
    // The literal is split after each escape because a hexadecimal escape takes in every hex digit
    // that follows: the B and the C would become part of it. The text stands at (1, 1), inside the
    // square of 50.
    const std::string path = write(dxf("0\nTEXT\n5\nT1\n8\n0\n10\n1\n20\n1\n40\n2\n1\nA\x01"
                                       "B\x1f"
                                       "C\n" +
                                       square("4", "0", {}, 50)));
    const fs::path out = home_ / "applied.svg";
    const CliResult r = run({"nest", path, "--sheet", "200x200", "--apply", out.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string applied = slurpFile(out);
    EXPECT_NE(applied.find(">ABC<"), std::string::npos) << applied;
    // XML 1.0 allows neither of the two control characters, so the parser would fail if one were
    // left.
    EXPECT_EQ(shell("/usr/bin/python3 -c \"import sys, xml.dom.minidom as m; m.parse(sys.argv[1]); "
                    "print('ok')\" '" +
                    out.string() + "' 2>&1")
                  .out,
              "ok\n");
}

} // namespace
