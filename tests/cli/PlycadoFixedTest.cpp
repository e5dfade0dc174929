// plycado nest --fixed: shapes placed by hand keep their place on the first sheet, whose
// lower-left corner is the page's, and the rest nest round them at the spacing; on a stock,
// the first sheet is the first entry that holds them.

#include "CliRun.h"
#include "tests/output/VectorReaders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace lumbrava::testing;
namespace fs = std::filesystem;

const std::string kFixed = LUMBRAVA_TEST_DATA "/fixed.svg";

class PlycadoFixed : public ::testing::Test {
protected:
    void SetUp() override { home_ = freshTestFolder("plycado-fixed"); }
    void TearDown() override { fs::remove_all(home_); }
    std::string file(const std::string &name) const { return (home_ / name).string(); }
    CliResult nest(std::vector<std::string> args) {
        args.insert(args.begin(), {kFixed, "--lang", "en", "--sheet", "400x300", "--spacing", "10",
                                   "--margin", "10"});
        return runNest(args, home_);
    }

    fs::path home_;
};

// From the sheet DXF, read by ezdxf: the fixed part's box (the part whose corners are the
// drawing's 151.3, 31.7 to 241.3, 91.7 mm, y up from the page's lower-left corner), how
// many other parts there are, and the least and greatest gap from the fixed part's box to
// theirs (every part is an upright rectangle). "none" when no part stands there.
std::string gapsFromFixed(const std::string &dxf) {
    const ShellResult r = shell(
        "/usr/bin/python3 -c \"import ezdxf,sys\n"
        "boxes=[]\n"
        "for e in ezdxf.readfile(sys.argv[1]).modelspace():\n"
        " if e.dxf.layer.startswith('Plycado Pro - '): continue\n"
        " ps=[v.dxf.location for v in e.vertices]\n"
        " boxes.append((min(p[0] for p in ps),min(p[1] for p in ps),max(p[0] for p in ps),"
        "max(p[1] for p in ps)))\n"
        "f=[b for b in boxes if all(abs(u-v)<0.01 for u,v in zip(b,(151.3,31.7,241.3,91.7)))]\n"
        "if len(f)!=1: print('none'); sys.exit()\n"
        "def gap(a,b):\n"
        " dx=max(b[0]-a[2],a[0]-b[2],0); dy=max(b[1]-a[3],a[1]-b[3],0)\n"
        " return (dx*dx+dy*dy)**0.5\n"
        "g=[gap(f[0],b) for b in boxes if b is not f[0]]\n"
        "print(len(g), round(min(g),2)>=9.98, min(g)<20)\" '" +
        dxf + "' 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
}

// The fixed part stays, every other part is placed at the spacing from it or farther, and some
// close by (the rest nests round it); the same with the search, whose slide leaves it too.
// Common-line cutting brings parts to the kerf from it, and leaves it where it is.
TEST_F(PlycadoFixed, AFixedPartNestedRound) {
    const std::vector<std::string> cases[] = {
        {}, {"--rounds", "4", "--seed", "2"}, {"--common-lines"}};
    for (const auto &extra : cases) {
        SCOPED_TRACE(extra.empty() ? "plain run" : extra[0]);
        std::vector<std::string> args{
            "--fixed",     "fixed",       "--rotation",
            "90",          "--select",    "fixed,p1,p2,p3,p4,p5,p6,p7,p8,p9,p10,over",
            "--dxf",       file("s.dxf"), "--svg",
            file("s.svg"), "--apply",     file("applied.svg")};
        args.insert(args.end(), extra.begin(), extra.end());
        const CliResult r = nest(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("Part 1 (fixed): 0.00 degrees"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Total: 12 of 12"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Sheet 2"), std::string::npos) << r.out;
        // The applied drawing keeps the fixed shape where it was drawn.
        const CliResult before = runPlycado({"info", kFixed, "--select", "fixed"});
        const CliResult after = runPlycado({"info", file("applied.svg"), "--select", "fixed"});
        ASSERT_EQ(after.code, 0) << after.err;
        EXPECT_EQ(lines(after.out).back(), lines(before.out).back());
        if (haveRsvg()) {
            EXPECT_EQ(rsvgFailure(file("s.svg")), "");
        }
        if (haveEzdxf() && extra != cases[2]) {
            EXPECT_EQ(gapsFromFixed(file("s.dxf")), "11 True True\n");
        }
    }
}

// On a stock the fixed part's sheet is the first entry in the list that holds it (not the
// 200 x 200 sheet, which it overhangs), counted in that entry's stock and left as filled: the
// smaller 300 x 300 sheet that would hold the job is not taken for it. The parts left over go
// on the other sheets, the search keeps the fixed part too, and a part that no entry holds
// is refused as on a single sheet.
TEST_F(PlycadoFixed, OnAStockTheFirstEntryThatHoldsTheFixedPartsTakesThem) {
    const std::string stock = file("stock.txt");
    std::ofstream(stock) << "200x200 *\n400x300 1\n300x300 *\n";
    const auto run = [&](std::vector<std::string> more) {
        std::vector<std::string> args{kFixed,      "--lang",   "en",       "--stock",
                                      stock,       "--spacing", "10",      "--margin",
                                      "10",        "--fixed",   "fixed",   "--rotation",
                                      "90",        "--dxf",     file("s.dxf"), "--apply",
                                      file("applied.svg")};
        args.insert(args.end(), more.begin(), more.end());
        return runNest(args, home_);
    };
    const std::vector<std::string> cases[] = {{}, {"--rounds", "4", "--seed", "2"}};
    for (const auto &extra : cases) {
        SCOPED_TRACE(extra.empty() ? "plain run" : extra[0]);
        const CliResult few = run({"--select", "fixed,p1,p2", "--svg", file("few.svg")});
        ASSERT_EQ(few.code, 0) << few.err;
        EXPECT_NE(few.out.find("Stock sheet: 400 x 300 mm\n"), std::string::npos) << few.out;
        EXPECT_EQ(few.out.find("Sheet 2"), std::string::npos) << few.out;
        EXPECT_NE(few.out.find("  400 x 300 mm: 1 of 1\n"), std::string::npos) << few.out;

        std::vector<std::string> more{"--select", "fixed,p1,p2,p3,p4,p5,p6,p7,p8,p9,p10,over",
                                      "--copies", "2"};
        more.insert(more.end(), extra.begin(), extra.end());
        const CliResult r = run(more);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("Sheet 1 of 2 (All colors)\nStock sheet: 400 x 300 mm\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("  400 x 300 mm: 1 of 1\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Not placed"), std::string::npos) << r.out;
        const CliResult before = runPlycado({"info", kFixed, "--select", "fixed"});
        const CliResult after = runPlycado({"info", file("applied.svg"), "--select", "fixed"});
        ASSERT_EQ(after.code, 0) << after.err;
        EXPECT_EQ(lines(after.out).back(), lines(before.out).back());
        if (haveEzdxf()) {
            const std::string gaps = gapsFromFixed(file("s_Chapa01.dxf"));
            EXPECT_EQ(gaps.substr(gaps.find(' ')), " True True\n") << gaps;
        }
    }
    const CliResult edge = run({"--fixed", "edge"});
    EXPECT_EQ(edge.code, 1);
    ASSERT_FALSE(edge.err.empty());
    EXPECT_EQ(lines(edge.err).back() + "\n", "plycado nest: " + kFixed +
                            ": the fixed part 'edge' does not lie inside the sheet's margin "
                            "(the sheet's lower-left corner is the page's)\n");
}

// A fixed curve keeps its very place in the applied drawing, though its outline's box (the
// curve flattened) lies a hair inside the shape's: the apply leaves its shape alone.
TEST_F(PlycadoFixed, TheApplyLeavesAFixedCurveAlone) {
    const std::string inch = LUMBRAVA_TEST_DATA "/apply_inch.svg";
    const CliResult r = runNest({inch, "--fixed", "disc", "--sheet", "2000x2000", "--margin", "0",
                                 "--spacing", "1", "--apply", file("applied.svg")},
                                home_);
    ASSERT_EQ(r.code, 0) << r.err;
    const CliResult before = runPlycado({"info", inch, "--select", "disc"});
    const CliResult after = runPlycado({"info", file("applied.svg"), "--select", "disc"});
    ASSERT_EQ(after.code, 0) << after.err;
    EXPECT_EQ(lines(after.out).back(), lines(before.out).back());
}

// A fixed part that cannot stay is refused with a line naming it, and nothing is written.
TEST_F(PlycadoFixed, AFixedPartThatCannotStayIsRefused) {
    struct Row {
        const char *name;
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    const std::string d = kFixed;
    const Row rows[] = {
        {"off the sheet",
         {"--fixed", "edge"},
         1,
         "plycado nest: " + d +
             ": the fixed part 'edge' does not lie inside the sheet's margin "
             "(the sheet's lower-left corner is the page's)\n"},
        {"into the margin",
         {"--fixed", "p1", "--margin", "15"},
         1,
         "plycado nest: " + d +
             ": the fixed part 'p1' does not lie inside the sheet's margin "
             "(the sheet's lower-left corner is the page's)\n"},
        {"over another fixed part",
         {"--fixed", "fixed,over"},
         1,
         "plycado nest: " + d +
             ": the fixed part 'over' is nearer than the spacing to the "
             "fixed part 'fixed'\n"},
        {"nearer than the spacing",
         {"--fixed", "p1,p2", "--margin", "5", "--spacing", "12"},
         1,
         "plycado nest: " + d +
             ": the fixed part 'p2' is nearer than the spacing to the "
             "fixed part 'p1'\n"},
        {"not a part",
         {"--fixed", "fixed,nope"},
         1,
         "plycado nest: " + d + ": no selected part has the id 'nope' (--fixed)\n"},
        {"inside another part",
         {"--fixed", "inner", "--keep-inner"},
         1,
         "plycado nest: " + d +
             ": the shape 'inner' travels with the part 'p6', inside it (--fixed): fix that part, "
             "or use --no-keep-inner\n"},
        {"not selected",
         {"--fixed", "p1", "--select", "fixed"},
         1,
         "plycado nest: " + d + ": no selected part has the id 'p1' (--fixed)\n"},
        {"in the search",
         {"--fixed", "edge", "--rounds", "2"},
         1,
         "plycado nest: " + d +
             ": the fixed part 'edge' does not lie inside the sheet's margin "
             "(the sheet's lower-left corner is the page's)\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"--svg", file("s.svg")});
        fs::remove(file("s.svg"));
        const CliResult r = nest(args);
        EXPECT_EQ(r.code, row.code);
        // The last line: the shape inside p6 is named before it, as a part of its own.
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(lines(r.err).back() + "\n", row.err);
        EXPECT_FALSE(fs::exists(file("s.svg")));
    }
    const CliResult r = nest({"--fixed", "fixed", "--by-color"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(lines(r.err).front(), "plycado nest: --fixed cannot be combined with --by-color");
}

} // namespace
