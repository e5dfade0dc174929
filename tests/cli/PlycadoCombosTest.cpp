// plycado nest with the job features together: a shaped sheet, fixed parts, rules per part,
// filler, the search, common lines, colour division, the apply, grouped sheets, labels, the
// report and the leftover. Every layout is measured on its own from the written DXF (ezdxf):
// parts on the board with the margin, apart by the spacing, the usage the figures print, the
// rules' angles and mirroring; the leftover is read back as the next job's sheet.

#include "CliRun.h"
#include "tests/output/VectorReaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace lumbrava::testing;
namespace fs = std::filesystem;

const std::string kData = LUMBRAVA_TEST_DATA;
const std::string kDrawing = kData + "/combos.svg";
const std::string kBoard = kData + "/sheet_hole_defect.dxf";
// 500 x 400 mm less its 100 mm square hole and its knot of 30 mm radius.
const double kBoardArea = 500.0 * 400 - 100 * 100 - std::numbers::pi * 30 * 30;
constexpr double kMargin = 10;
constexpr double kSpacing = 5;

// What tests/cli/data/sheet_clearance.py measures of a sheet file.
struct Measure {
    int figures = -1;
    int outside = -1;
    double clearance = -1;
    double gap = -1;
    double area = -1;
};

// Without `sheet`, against the sheet outline the file itself draws.
Measure measure(const std::string &parts, const std::string &sheet = {}, bool inPlace = false) {
    const ShellResult r =
        shell("/usr/bin/python3 '" + kData + "/sheet_clearance.py' '" + parts + "' " +
              (sheet.empty() ? "" : "'" + sheet + "'") + (inPlace ? " --in-place" : "") + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    Measure m;
    std::istringstream in(r.out);
    // "gap inf" with fewer than two parts: std::stod reads it, a stream does not.
    std::string key, value;
    while (in >> key >> value) {
        if (key == "parts")
            m.figures = std::stoi(value);
        else if (key == "outside")
            m.outside = std::stoi(value);
        else if (key == "clearance")
            m.clearance = std::stod(value);
        else if (key == "gap")
            m.gap = std::stod(value);
        else if (key == "area")
            m.area = std::stod(value);
    }
    return m;
}

// The numbers after each `key` in `text`, in order.
std::vector<double> numbersAfter(const std::string &text, const std::string &key) {
    std::vector<double> out;
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
        out.push_back(std::stod(text.substr(at + key.size())));
    return out;
}

// The sheet files FOLDER/PREFIX*.dxf in name order.
std::vector<std::string> sheetFiles(const fs::path &folder, const std::string &prefix) {
    std::vector<std::string> out;
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".dxf")
            out.push_back(entry.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct Combo {
    const char *name;
    std::vector<std::string> args; // besides the drawing, margin, spacing and the outputs
    bool onBoard;                  // --sheet-shape the board, else --sheet 500x400
    int placed;                    // "Total: placed of selected"; -1: all, of any count
    int selected;
    int sheets;                 // sheet files written (groups with --group-sheets)
    bool anchorFixed;           // 'anchor' stands where it is drawn on the first sheet
    const char *grain;          // parts whose id starts so stay at 0 or 180 degrees
    const char *neverMirrored;  // parts whose shape id starts so are never mirrored
    bool commonLines;           // parts brought to the kerf: no spacing, no area check
    const char *allPlaced = ""; // parts whose id starts so are none of them left unplaced
};

class PlycadoCombos : public ::testing::TestWithParam<Combo> {
protected:
    void SetUp() override { home_ = freshTestFolder("plycado-combos"); }
    void TearDown() override { fs::remove_all(home_); }
    std::string file(const std::string &name) const { return (home_ / name).string(); }
    CliResult nest(std::vector<std::string> args) {
        args.insert(args.begin(), {kDrawing, "--lang", "en", "--margin", "10", "--spacing", "5"});
        return runNest(args, home_);
    }

    fs::path home_;
};

const std::string kAll = "anchor,across,oak1,oak2,oak3,pvc1,pvc2,pvc3,dot";

TEST_P(PlycadoCombos, TheLayoutHoldsOnTheSheetAndItsLeftoverCarriesTheNextJob) {
    if (!haveEzdxf())
        GTEST_SKIP() << "ezdxf is not installed";
    const Combo &c = GetParam();
    std::vector<std::string> args{"--dxf",      file("s.dxf"),    "--svg",      file("s.svg"),
                                  "--leftover", file("left.dxf"), "--cut-list", file("cut.csv"),
                                  "--pdf",      file("r.pdf")};
    if (c.onBoard)
        args.insert(args.end(), {"--sheet-shape", kBoard});
    else
        args.insert(args.end(), {"--sheet", "500x400"});
    if (std::find(c.args.begin(), c.args.end(), "--select") == c.args.end())
        args.insert(args.end(), {"--select", kAll});
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (args.back() == "--apply")
        args.push_back(file("applied.svg"));
    const CliResult r = nest(args);
    ASSERT_EQ(r.code, 0) << r.err;
    if (c.placed < 0) {
        // A time-limited search: every part placed, as many filler copies as its layout takes.
        EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(Total: (\d+) of \1\n)"))) << r.out;
    } else {
        EXPECT_NE(
            r.out.find("Total: " + std::to_string(c.placed) + " of " + std::to_string(c.selected)),
            std::string::npos)
            << r.out;
    }

    // Every sheet: the parts on the board's usable area, the spacing apart, and the usage
    // printed for it the parts' area over the sheet's.
    const std::string sheet = c.onBoard ? kBoard : std::string();
    const std::vector<std::string> dxfs = sheetFiles(home_, "s");
    ASSERT_EQ(static_cast<int>(dxfs.size()), c.sheets) << r.out;
    const std::vector<double> usage = numbersAfter(r.out, "Material usage: ");
    ASSERT_EQ(usage.size(), dxfs.size()) << r.out;
    // The report: a PDF qpdf accepts, the board and the leftover named on its summary, and
    // every sheet's usage as the figures give it.
    const ShellResult check = shell("qpdf --check '" + file("r.pdf") + "' 2>&1");
    if (check.out.find("not found") == std::string::npos) {
        EXPECT_EQ(check.status, 0) << check.out;
    }
    const ShellResult report = shell("pdftotext '" + file("r.pdf") + "' - 2>&1");
    if (report.status == 0) {
        EXPECT_NE(report.out.find("Leftover of the last sheet: left.dxf"), std::string::npos)
            << report.out;
        if (c.onBoard) {
            EXPECT_NE(report.out.find("Sheet outline from sheet_hole_defect.dxf"),
                      std::string::npos)
                << report.out;
        }
        // The summary's line of each sheet, then each sheet's page.
        const std::vector<double> reported = numbersAfter(report.out, "| Usage: ");
        ASSERT_EQ(reported.size(), 2 * usage.size()) << report.out;
        for (std::size_t k = 0; k < reported.size(); ++k) {
            EXPECT_NEAR(reported[k], usage[k % usage.size()], 0.051) << k;
        }
    }
    for (std::size_t k = 0; k < dxfs.size(); ++k) {
        SCOPED_TRACE(dxfs[k]);
        const Measure m = measure(dxfs[k], sheet);
        EXPECT_EQ(m.outside, 0);
        EXPECT_GE(m.clearance, kMargin - 0.05);
        if (!c.commonLines) {
            EXPECT_GE(m.gap, kSpacing - 0.05);
            const double area = c.onBoard ? kBoardArea : 500.0 * 400;
            EXPECT_NEAR(usage[k], m.area / area * 100, 0.06);
        }
    }
    // The sheet files draw the board, not a rectangle, and the labels asked for.
    const auto given = [&](const char *option) {
        return std::find(c.args.begin(), c.args.end(), option) != c.args.end();
    };
    for (const auto &entry : fs::directory_iterator(home_)) {
        if (entry.path().extension() != ".svg" || entry.path().filename().string()[0] != 's')
            continue;
        SCOPED_TRACE(entry.path().string());
        const std::string svg = slurp(entry.path());
        if (c.onBoard) {
            EXPECT_NE(svg.find("<path id=\"sheet\""), std::string::npos);
            EXPECT_NE(svg.find("<path id=\"defects\""), std::string::npos);
            EXPECT_EQ(svg.find("<rect"), std::string::npos);
        }
        EXPECT_EQ(svg.find("<g id=\"Labels\"") != std::string::npos, given("--labels"));
        if (haveRsvg()) {
            EXPECT_EQ(rsvgFailure(entry.path()), "");
        }
    }
    // The applied drawing keeps the fixed shape where it was drawn.
    if (given("--apply") && c.anchorFixed) {
        const CliResult before = runPlycado({"info", kDrawing, "--select", "anchor"});
        const CliResult after = runPlycado({"info", file("applied.svg"), "--select", "anchor"});
        ASSERT_EQ(after.code, 0) << after.err;
        EXPECT_EQ(lines(after.out).back(), lines(before.out).back());
    }
    if (c.anchorFixed) {
        EXPECT_NE(r.out.find("Part 1 (anchor): 0.00 degrees"), std::string::npos) << r.out;
        // Its drawn corners, 30, 30 to 130, 90 mm from the page's lower-left corner.
        const ShellResult there =
            shell("/usr/bin/python3 -c \"import ezdxf,sys\n"
                  "for e in ezdxf.readfile(sys.argv[1]).modelspace():\n"
                  " if e.dxftype()!='POLYLINE' or e.dxf.layer!='Plycado Pro': continue\n"
                  " ps=[v.dxf.location for v in e.vertices]\n"
                  " b=(min(p[0] for p in ps),min(p[1] for p in ps),max(p[0] for p in ps),"
                  "max(p[1] for p in ps))\n"
                  " if all(abs(u-v)<0.01 for u,v in zip(b,(30,30,130,90))): print('there')\" '" +
                  dxfs.front() + "' 2>&1");
        EXPECT_EQ(there.out, "there\n") << "the fixed part moved";
    }
    if (*c.allPlaced) {
        const auto unplaced = r.out.find("Not placed: ");
        ASSERT_NE(unplaced, std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(std::string("  ") + c.allPlaced, unplaced), std::string::npos)
            << r.out;
    }
    if (*c.grain) {
        const std::regex part(std::string("\\(") + c.grain + "[^)]*\\)+: ([0-9.]+) degrees");
        int seen = 0;
        for (std::sregex_iterator it(r.out.begin(), r.out.end(), part), end; it != end; ++it) {
            const double angle = std::stod((*it)[1]);
            EXPECT_TRUE(angle == 0 || angle == 180) << (*it)[0];
            ++seen;
        }
        EXPECT_GT(seen, 0);
    }
    if (*c.neverMirrored) {
        // sheet,label,shape_id,width,height,unit,rotation,mirrored,...
        int seen = 0;
        for (const std::string &line : lines(slurp(file("cut.csv")))) {
            std::vector<std::string> cells;
            std::istringstream in(line);
            for (std::string cell; std::getline(in, cell, ',');)
                cells.push_back(cell);
            if (cells.size() > 7 && cells[2].rfind(c.neverMirrored, 0) == 0) {
                EXPECT_EQ(cells[7], "no") << line;
                ++seen;
            }
        }
        EXPECT_GT(seen, 0);
    }

    // The leftover lies clear of the last sheet's parts by the spacing, and carries a job.
    ASSERT_NE(r.out.find("Leftover: " + file("left.dxf") + ", "), std::string::npos) << r.out;
    const Measure off = measure(dxfs.back(), file("left.dxf"), true);
    EXPECT_EQ(off.outside, off.figures);
    if (!c.commonLines) {
        EXPECT_GE(off.clearance, kSpacing - 0.05);
    }
    const CliResult next = runNest({kDrawing, "--lang", "en", "--sheet-shape", file("left.dxf"),
                                    "--margin", "5", "--spacing", "5", "--select", "oak2,pvc3,chip",
                                    "--copies", "2", "--dxf", file("next.dxf")},
                                   home_);
    ASSERT_EQ(next.code, 0) << next.err;
    for (const std::string &dxf : sheetFiles(home_, "next")) {
        SCOPED_TRACE(dxf);
        const Measure m = measure(dxf, file("left.dxf"));
        EXPECT_GT(m.figures, 0);
        EXPECT_EQ(m.outside, 0);
        EXPECT_GE(m.clearance, 5 - 0.05);
    }
}

void PrintTo(const Combo &c, std::ostream *os) {
    *os << c.name;
}

const std::vector<std::string> kFixed{"--fixed", "anchor"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, PlycadoCombos,
    ::testing::Values(
        // A priority part on the one sheet allowed, round a fixed part, the grain kept.
        Combo{"fixed_priority_max_sheets",
              with(kFixed, {"--copies", "3", "--max-sheets", "1", "--rule", "pvc3:priority=5",
                            "--rule", "color=#8b4513:180", "--origin", "top-right"}),
              true, 22, 27, 1, true, "oak", "", false, "pvc3"},
        Combo{"fixed_filler", with(kFixed, {"--rule", "layer=scraps:filler"}), true, 85, 85, 1,
              true, "", "", false},
        Combo{"fixed_rounds_grain",
              with(kFixed, {"--copies", "2", "--rounds", "5", "--rule", "color=#8b4513:180",
                            "--mirror", "--rule", "pvc3:no-mirror"}),
              true, 18, 18, 1, true, "oak", "pvc3", false},
        Combo{
            "fixed_optimize_filler",
            with(kFixed, {"--optimize", "1", "--rule", "dot:filler", "--rule", "oak1:priority=2"}),
            true, -1, -1, 1, true, "", "", false},
        Combo{"fixed_common_lines",
              with(kFixed, {"--copies", "3", "--rotation", "0", "--common-lines"}), true, 27, 27, 2,
              true, "", "", true},
        // A fixed part that a rule makes filler stays, and its copies fill what is left; one
        // that a rule turns stays as drawn, its copies turning as the rule says.
        Combo{"fixed_part_made_filler", with(kFixed, {"--rule", "anchor:filler"}), true, 19, 19, 1,
              true, "", "", false},
        Combo{"fixed_part_with_a_rotation",
              with(kFixed, {"--rule", "anchor:180,mirror", "--copies", "2", "--mirror", "--rule",
                            "color=#0000ff:no-mirror"}),
              true, 18, 18, 1, true, "anchor", "pvc", false},
        Combo{"by_color_rules_filler",
              {"--by-color", "--copies", "2", "--rule", "color=#8b4513:180", "--rule",
               "pvc3:priority=3", "--rule", "layer=scraps:filler", "--rule", "dot:priority=1"},
              true,
              16,
              18,
              3,
              false,
              "oak",
              "",
              false},
        Combo{"by_color_rounds",
              {"--by-color", "--copies", "2", "--rule", "color=#8b4513:180", "--rounds", "4",
               "--mirror", "--rule", "pvc3:no-mirror"},
              true,
              18,
              18,
              4,
              false,
              "oak",
              "pvc3",
              false},
        Combo{"apply_grouped_labelled",
              with(kFixed, {"--copies", "3", "--group-sheets", "--labels", "--apply"}), true, 27,
              27, 2, true, "", "", false},
        Combo{"filler_alone",
              {"--select", "dot", "--rule", "dot:filler"},
              true,
              125,
              125,
              1,
              false,
              "",
              "",
              false},
        // On a plain sheet: rules with the search, mirroring and copies.
        Combo{"plain_rules_search",
              with(kFixed, {"--rule", "oak1:copies=4,mirror", "--mirror", "--rule",
                            "color=#0000ff:no-mirror,180", "--rounds", "3", "--rule",
                            "layer=scraps:filler"}),
              false, 101, 101, 1, true, "pvc", "pvc", false}),
    [](const ::testing::TestParamInfo<Combo> &info) { return std::string(info.param.name); });

// A fixed part on the board that covers its hole or its knot, or lies in the margin along its
// edge, is refused with one line naming it, and nothing is written.
TEST(PlycadoCombosFixed, AFixedPartOffTheBoardsUsableAreaIsRefused) {
    const fs::path home = freshTestFolder("plycado-combos-fixed");
    const fs::path out = home / "out";
    fs::create_directories(out);
    for (const char *id : {"across", "knot", "edge"}) {
        SCOPED_TRACE(id);
        const CliResult r =
            runNest({kDrawing, "--lang", "en", "--sheet-shape", kBoard, "--margin", "10", "--fixed",
                     std::string("anchor,") + id, "--svg", (out / "s.svg").string(), "--leftover",
                     (out / "left.dxf").string()},
                    home);
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_EQ(r.err, "plycado nest: " + kDrawing + ": the fixed part '" + id +
                             "' does not lie inside the sheet's usable area: it leaves the "
                             "outline, covers a hole or a defect, or comes within the margin of "
                             "one (the outline's lower-left corner is the page's)\n");
        EXPECT_TRUE(fs::is_empty(out));
    }
    fs::remove_all(home);
}

// A label too large for its part goes beside it, on the board: not over the hole above a
// strip whose other side a part takes.
TEST(PlycadoCombosLabels, ALabelBesideAPartStaysOnTheBoard) {
    if (!haveEzdxf())
        GTEST_SKIP() << "ezdxf is not installed";
    const fs::path home = freshTestFolder("plycado-combos-labels");
    const std::string dxf = (home / "s.dxf").string();
    const CliResult r = runNest({kDrawing, "--lang", "en", "--sheet-shape", kBoard, "--margin", "0",
                                 "--spacing", "1", "--select", "strip,block", "--fixed",
                                 "strip,block", "--labels", "--dxf", dxf},
                                home);
    ASSERT_EQ(r.code, 0) << r.err;
    // The label's middle-centre point; its box reaches 1.2 mm above and below it.
    const ShellResult label = shell("/usr/bin/python3 -c \"import ezdxf,sys\n"
                                    "for e in ezdxf.readfile(sys.argv[1]).modelspace():\n"
                                    " if e.dxftype()=='TEXT' and e.dxf.text=='strip':"
                                    " print(e.dxf.align_point[0], e.dxf.align_point[1])\" '" +
                                    dxf + "' 2>&1");
    ASSERT_EQ(label.status, 0) << label.out;
    std::istringstream in(label.out);
    double x = -1, y = -1;
    ASSERT_TRUE(in >> x >> y) << label.out;
    // The hole is the square from 150, 150 to 250, 250.
    EXPECT_FALSE(x > 150 && x < 250 && y > 150 - 1.2 && y < 250 + 1.2) << x << ", " << y;
    fs::remove_all(home);
}

} // namespace
