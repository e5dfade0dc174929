// plycado nest --sheet-shape and --leftover: a job on an L-shaped offcut and a second job on
// what it leaves, a board with a hole and a knot, the search on a shaped sheet, the files that
// draw the sheet, and the refusals. The layouts are measured by ezdxf on the written DXF.

#include "CliRun.h"
#include "tests/output/VectorReaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace lumbrava::testing;
namespace fs = std::filesystem;

const std::string kGaskets = LUMBRAVA_SOURCE_DIR "/examples/gaskets.svg";
const std::string kData = LUMBRAVA_TEST_DATA;

// What tests/cli/data/sheet_clearance.py measures of a sheet file.
struct Measure {
    int figures = -1;
    int outside = -1;
    double clearance = -1;
};

Measure measure(const std::string &parts, const std::string &sheet = {}, bool inPlace = false) {
    const ShellResult r = shell("/usr/bin/python3 '" + kData + "/sheet_clearance.py' '" + parts +
                                "' " + (sheet.empty() ? "" : "'" + sheet + "'") +
                                (inPlace ? " --in-place" : "") + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    Measure m;
    std::istringstream in(r.out);
    std::string key;
    while (in >> key) {
        if (key == "parts")
            in >> m.figures;
        else if (key == "outside")
            in >> m.outside;
        else if (key == "clearance")
            in >> m.clearance;
    }
    return m;
}

class PlycadoSheetShape : public ::testing::Test {
protected:
    void SetUp() override { home_ = freshTestFolder("plycado-sheetshape"); }
    void TearDown() override { fs::remove_all(home_); }
    std::string file(const std::string &name) const { return (home_ / name).string(); }
    CliResult nest(std::vector<std::string> args) {
        args.insert(args.begin(), {kGaskets, "--lang", "en"});
        return runNest(args, home_);
    }

    fs::path home_;
};

// The offcut is an L: a strip along the bottom and a column up the left. The first job fills
// part of it; what remains is written as DXF and carries the second job, whose parts stay inside
// it with the margin, and clear of the first job's parts.
TEST_F(PlycadoSheetShape, AnLShapedLeftoverSheetCarriesTheNextJob) {
    if (!haveEzdxf())
        GTEST_SKIP() << "ezdxf is not installed";
    const CliResult first =
        nest({"--sheet-shape", kData + "/sheet_l.svg", "--margin", "10", "--spacing", "6",
              "--select", "flange-dn80,ring-100,oval-110,disc-60", "--dxf", file("one.dxf"),
              "--svg", file("one.svg"), "--leftover", file("left.dxf")});
    ASSERT_EQ(first.code, 0) << first.err;
    // The sheet is the L alone: the note written on it makes no hole.
    const std::string sheet = slurp(file("one.svg"));
    const auto path = sheet.find("<path id=\"sheet\"");
    ASSERT_NE(path, std::string::npos) << sheet;
    const std::string d = sheet.substr(path, sheet.find("/>", path) - path);
    EXPECT_EQ(std::count(d.begin(), d.end(), 'Z'), 1) << d;
    EXPECT_NE(first.out.find("Total: 4 of 4"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("Leftover: " + file("left.dxf") + ", "), std::string::npos)
        << first.out;
    const Measure one = measure(file("one.dxf"));
    EXPECT_EQ(one.outside, 0);
    EXPECT_GE(one.clearance, 10 - 0.05);
    // The first job's parts lie off the leftover, the spacing away from its edge.
    const Measure off = measure(file("one.dxf"), file("left.dxf"), true);
    EXPECT_EQ(off.outside, one.figures);
    EXPECT_GE(off.clearance, 6 - 0.05);

    const CliResult second =
        nest({"--sheet-shape", file("left.dxf"), "--margin", "10", "--spacing", "6",
              "--select", "ring-70,disc-56,ring-40,disc-36,oval-110", "--dxf", file("two.dxf"),
              "--leftover", file("left2.svg")});
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_NE(second.out.find("Total: 5 of 5"), std::string::npos) << second.out;
    const Measure two = measure(file("two.dxf"), file("left.dxf"));
    EXPECT_EQ(two.figures, 8);
    EXPECT_EQ(two.outside, 0);
    EXPECT_GE(two.clearance, 10 - 0.05);
    if (haveRsvg()) {
        EXPECT_EQ(rsvgFailure(file("left2.svg")), "");
    }
}

// A board with a square hole and a round knot on the "defects" layer: no part comes within
// the margin of the hole, the knot or the edge, on every sheet, the DXF measured against the
// board's own file.
TEST_F(PlycadoSheetShape, ASheetWithAHoleAndADefectKeepsTheMarginRoundBoth) {
    if (!haveEzdxf())
        GTEST_SKIP() << "ezdxf is not installed";
    const std::string board = kData + "/sheet_hole_defect.dxf";
    const CliResult r = nest({"--sheet-shape", board, "--margin", "8", "--spacing", "3",
                              "--copies", "3", "--dxf", file("s.dxf"), "--svg", file("s.svg")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Sheet 2 of"), std::string::npos) << r.out;
    for (const std::string name : {"s_Chapa01", "s_Chapa02"}) {
        SCOPED_TRACE(name);
        const Measure m = measure(file(name + ".dxf"), board);
        EXPECT_GE(m.figures, 8);
        EXPECT_EQ(m.outside, 0);
        EXPECT_GE(m.clearance, 8 - 0.05);
        const std::string svg = slurp(file(name + ".svg"));
        EXPECT_NE(svg.find("<path id=\"sheet\""), std::string::npos);
        EXPECT_NE(svg.find("<path id=\"defects\""), std::string::npos);
        EXPECT_EQ(svg.find("<rect"), std::string::npos);
        if (haveRsvg()) {
            EXPECT_EQ(rsvgFailure(file(name + ".svg")), "");
        }
    }
    // The sheet layer holds the board and its hole, the knot its own layer.
    const auto polylines = ezdxfPolylines(file("s_Chapa01.dxf"));
    ASSERT_TRUE(polylines);
    int sheet = 0, defects = 0;
    for (const auto &p : *polylines) {
        sheet += p.layer == "Plycado Pro - Chapa";
        defects += p.layer == "defects";
    }
    EXPECT_EQ(sheet, 2);
    EXPECT_EQ(defects, 1);
}

// The search slides and squeezes the parts on the same board, and the apply's own check and
// the drawing's sheet files accept the layout.
TEST_F(PlycadoSheetShape, TheSearchAndTheApplyHoldOnTheShape) {
    if (!haveEzdxf())
        GTEST_SKIP() << "ezdxf is not installed";
    const std::string board = kData + "/sheet_hole_defect.dxf";
    const CliResult r =
        nest({"--sheet-shape", board, "--margin", "5", "--spacing", "2", "--copies", "2",
              "--rounds", "4", "--threads", "2", "--dxf", file("s.dxf"), "--apply",
              file("applied.svg"), "--sheets-dxf", file("own.dxf"), "--pdf", file("r.pdf")});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string name : {"s_Chapa01.dxf", "s_Chapa02.dxf"}) {
        SCOPED_TRACE(name);
        const Measure m = measure(file(name), board);
        EXPECT_EQ(m.outside, 0);
        EXPECT_GE(m.clearance, 5 - 0.05);
    }
    const std::string applied = slurp(file("applied.svg"));
    EXPECT_NE(applied.find("fill-rule:evenodd"), std::string::npos);
    const ShellResult check = shell("qpdf --check '" + file("r.pdf") + "' 2>&1");
    if (check.out.find("not found") == std::string::npos) {
        EXPECT_EQ(check.status, 0) << check.out;
    }
    const ShellResult text = shell("pdftotext '" + file("r.pdf") + "' - 2>&1");
    if (text.status == 0) {
        EXPECT_NE(text.out.find("Sheet outline from sheet_hole_defect.dxf"), std::string::npos)
            << text.out;
    }
    const auto own = ezdxfPolylines(file("own_Chapa01.dxf"));
    if (own) {
        int defects = 0;
        for (const auto &p : *own)
            defects += p.layer == "defects";
        EXPECT_EQ(defects, 1);
    }
}

// The layout the search finds still knows its sheet: every sheet file draws the outline.
TEST_F(PlycadoSheetShape, TheSearchedLayoutKeepsTheSheetOutline) {
    const CliResult r = nest({"--sheet-shape", kData + "/sheet_l.svg", "--margin", "10",
                              "--spacing", "6", "--copies", "2", "--rounds", "3", "--svg",
                              file("s.svg")});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_NE(r.out.find("Sheet 1 of 2"), std::string::npos) << r.out;
    for (const std::string name : {"s_Chapa01.svg", "s_Chapa02.svg"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(slurp(file(name)).find("<path id=\"sheet\""), std::string::npos);
    }
}

// A plain sheet leaves its leftover too: a sheet of 400 x 300 with one 100 mm ring in the
// corner leaves an outline round the ring and the spacing; the PDF summary names it.
TEST_F(PlycadoSheetShape, APlainSheetLeavesItsLeftover) {
    const CliResult r = nest({"--sheet", "400x300", "--margin", "0", "--spacing", "10",
                              "--select", "ring-100", "--rotation", "0", "--leftover",
                              file("left.svg"), "--pdf", file("r.pdf")});
    ASSERT_EQ(r.code, 0) << r.err;
    // 400 x 300 less the ring grown by the spacing (a disc of 60 mm radius), clipped to the
    // sheet's corner where it stands.
    const auto at = r.out.find("Leftover: " + file("left.svg") + ", ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const double area = std::stod(r.out.substr(at + ("Leftover: " + file("left.svg") + ", ").size()));
    EXPECT_GT(area, 400.0 * 300 - 120.0 * 120);
    EXPECT_LT(area, 400.0 * 300 - 100.0 * 100);
    if (haveRsvg()) {
        EXPECT_EQ(rsvgFailure(file("left.svg")), "");
    }
    const ShellResult text = shell("pdftotext '" + file("r.pdf") + "' - 2>&1");
    if (text.status == 0) {
        EXPECT_NE(text.out.find("Leftover of the last sheet: left.svg"), std::string::npos)
            << text.out;
    }
    // Read back as a sheet, it takes a job.
    const CliResult again = nest({"--sheet-shape", file("left.svg"), "--margin", "5",
                                  "--select", "ring-100", "--svg", file("again.svg")});
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.out.find("Total: 1 of 1"), std::string::npos) << again.out;
}

struct Refusal {
    const char *name;
    std::vector<std::string> args;
    int code;
    const char *message;
};

TEST_F(PlycadoSheetShape, RefusesWhatCannotBeASheet) {
    const std::vector<Refusal> rows = {
        {"open_outline", {"--sheet-shape", kData + "/sheet_open.svg"}, 1,
         "sheet_open.svg: no closed outline to be the sheet"},
        {"two_outlines", {"--sheet-shape", kData + "/sheet_two.svg"}, 1,
         "sheet_two.svg: 2 separate outlines; the sheet must be one"},
        {"too_large", {"--sheet-shape", kData + "/sheet_huge.svg"}, 1,
         "sheet_huge.svg: the sheet outline is 12000.0 x 1000.0 mm, larger than the 10000 mm"},
        {"missing", {"--sheet-shape", kData + "/no_such_sheet.svg"}, 1, "no_such_sheet.svg"},
        {"with_sheet", {"--sheet-shape", kData + "/sheet_l.svg", "--sheet", "100x100"}, 2,
         "--sheet-shape cannot be given with --sheet or --preset"},
        {"leftover_kind", {"--leftover", "left.txt"}, 1,
         "left.txt: the leftover is written as .svg or .dxf"},
    };
    for (const Refusal &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"--svg", file("s.svg")});
        const CliResult r = nest(args);
        EXPECT_EQ(r.code, row.code) << r.out;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        if (row.code == 1) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        EXPECT_FALSE(fs::exists(file("s.svg")));
    }
}

} // namespace
