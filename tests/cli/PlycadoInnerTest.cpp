// plycado nest on shapes lying inside others and on open lines ending on their outline: which
// shapes make one part, the note on stderr, the apply check of a joined part, and the sheet
// files of a part with riding lines.

#include "CliRun.h"
#include "tests/output/VectorReaders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace lumbrava::testing;
namespace fs = std::filesystem;

const std::string kData = LUMBRAVA_TEST_DATA "/";

class PlycadoInner : public ::testing::Test {
protected:
    void SetUp() override { home_ = freshTestFolder("plycado-inner"); }
    void TearDown() override { fs::remove_all(home_); }

    CliResult nest(const std::string &drawing, std::vector<std::string> args) {
        args.insert(args.begin(), {"nest", kData + drawing, "--lang", "en"});
        return runPlycado(args, "LC_ALL=C LOCALAPPDATA='" + home_.string() + "' APPDATA='" +
                                    home_.string() + "'");
    }
    std::string file(const std::string &name) const { return (home_ / name).string(); }

    fs::path home_;
};

std::string totalOf(const std::string &out) {
    const auto at = out.find("Total: ");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

TEST_F(PlycadoInner, ShapesInsideOthersMakeOnePartInALineDrawingOnly) {
    const std::string apart = "plycado nest: 2 shape(s) inside other shapes nested as parts of "
                              "their own (the drawing has filled shapes); --keep-inner makes "
                              "them travel with the part holding them.\n";
    struct Row {
        const char *name;
        const char *drawing;
        std::vector<std::string> args;
        const char *total;
        std::string err;
    };
    const Row rows[] = {
        // Tag outline, ring hole and engraved name: one part.
        {"a line drawing", "keychain.svg", {}, "Total: 1 of 1", ""},
        {"a line drawing, apart", "keychain.svg", {"--no-keep-inner"}, "Total: 3 of 3", ""},
        // Filled letters on a filled panel stay parts of their own, and stderr says so.
        {"filled shapes", "sign_letters.svg", {}, "Total: 3 of 3", apart},
        {"filled shapes, kept", "sign_letters.svg", {"--keep-inner"}, "Total: 1 of 1", ""},
        {"the last of the two holds", "sign_letters.svg", {"--keep-inner", "--no-keep-inner"},
         "Total: 3 of 3", ""},
        {"the last of the two holds", "keychain.svg", {"--no-keep-inner", "--keep-inner"},
         "Total: 1 of 1", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.drawing);
        const CliResult r = nest(row.drawing, row.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(totalOf(r.out), row.total) << r.out;
        EXPECT_EQ(r.err, row.err);
    }
}

TEST_F(PlycadoInner, TheJoinedKeychainMovesAsOneInTheSheetFiles) {
    const CliResult r = nest(
        "keychain.svg", {"--sheet", "200x200", "--rotation", "90", "--sheets-svg", file("s.svg")});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string sheet = slurp(file("s.svg"));
    // The three shapes took the same move.
    std::vector<std::string> moves;
    for (const char *id : {"id=\"tag\"", "id=\"ring\"", "id=\"name\""}) {
        const auto at = sheet.find(id);
        ASSERT_NE(at, std::string::npos) << id << sheet;
        const auto t = sheet.find("transform=\"", at);
        moves.push_back(sheet.substr(t, sheet.find('"', t + 11) - t));
    }
    EXPECT_EQ(moves[1], moves[0]);
    EXPECT_EQ(moves[2], moves[0]);
    if (haveRsvg()) {
        EXPECT_EQ(rsvgFailure(file("s.svg")), "");
    }
}

// Parts that fit on the sheet only in the hole a riding shape makes: filled squares riding
// on a filled panel (with --keep-inner), a coaster's opening cut as a shape of its own (a line
// drawing, by default). The apply check and the sheet files read the part as the run does, so
// the layout the run made is applied.
TEST_F(PlycadoInner, ALayoutWithPartsInARiderHolePassesItsApplyCheck) {
    struct Row {
        const char *drawing;
        std::vector<std::string> args;
        const char *total;
    };
    const Row rows[] = {
        {"inner_filled.svg", {"--keep-inner", "--sheet", "260x260"}, "Total: 3 of 3"},
        {"coaster.svg", {"--sheet", "210x210"}, "Total: 4 of 4"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.drawing);
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"--spacing", "2", "--margin", "2", "--apply", file("out.svg"),
                                 "--sheets-svg", file("s.svg"), "--sheets-dxf", file("s.dxf")});
        const CliResult r = nest(row.drawing, args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(totalOf(r.out), row.total) << r.out;
        EXPECT_NE(r.out.find("Sheet 1 of 1 "), std::string::npos) << r.out;
        EXPECT_TRUE(fs::exists(file("out.svg")));
        EXPECT_TRUE(fs::exists(file("s.dxf")));
        fs::remove(file("out.svg"));
        fs::remove(file("s.dxf"));
    }
}

// Slits from the top and bottom edge of a hinge panel ride with it: the sheet files draw
// them as open lines where the part goes, inside its outline; the outline file does not.
TEST_F(PlycadoInner, HingeSlitsEndingOnTheEdgeRideInTheSheetFiles) {
    const CliResult r = nest("hinge_edge.svg",
                             {"--sheet", "300x300", "--spacing", "3", "--sheets-svg", file("s.svg"),
                              "--sheets-dxf", file("s.dxf"), "--svg", file("o.svg")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(totalOf(r.out), "Total: 1 of 1") << r.out;
    EXPECT_NE(slurp(file("s.svg")).find("M30,10 V45 M40,25 V60 M50,10 V45"), std::string::npos);
    if (haveRsvg()) {
        EXPECT_EQ(rsvgFailure(file("s.svg")), "");
    }
    if (!haveEzdxf())
        GTEST_SKIP() << "ezdxf is not installed";
    // Per polyline off the sheet's layer: closed flag, then whether both ends lie within
    // the closed outline's box.
    const ShellResult read = shell(
        "/usr/bin/python3 -c \"import ezdxf,sys\n"
        "es=[e for e in ezdxf.readfile(sys.argv[1]).modelspace() if e.dxf.layer!='Sheet']\n"
        "box=[p[:2] for e in es if e.closed for p in e.get_points()]\n"
        "x0,x1=min(p[0] for p in box),max(p[0] for p in box)\n"
        "y0,y1=min(p[1] for p in box),max(p[1] for p in box)\n"
        "for e in es:\n"
        " ps=[p[:2] for p in e.get_points()]\n"
        " print(e.dxftype(),int(e.closed),len(ps),all(x0-1e-3<=x<=x1+1e-3 and y0-1e-3<=y<=y1+1e-3 "
        "for x,y in ps))\" '" +
        file("s.dxf") + "' 2>&1");
    ASSERT_EQ(read.status, 0) << read.out;
    EXPECT_EQ(read.out, "LWPOLYLINE 1 4 True\n"
                        "LWPOLYLINE 0 2 True\n"
                        "LWPOLYLINE 0 2 True\n"
                        "LWPOLYLINE 0 2 True\n");
    // The outline file draws the closed outline only.
    const std::string outline = slurp(file("o.svg"));
    EXPECT_EQ(outline.find("<path "), outline.rfind("<path "));
}

} // namespace
