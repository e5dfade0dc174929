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

int countOf(const std::string &text, const std::string &part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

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
// them as open lines where the part goes, inside its outline; so does the outline file.
TEST_F(PlycadoInner, HingeSlitsEndingOnTheEdgeRideInTheSheetFiles) {
    const CliResult r = nest("hinge_edge.svg",
                             {"--sheet", "300x300", "--spacing", "3", "--sheets-svg", file("s.svg"),
                              "--sheets-dxf", file("s.dxf"), "--svg", file("o.svg")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(totalOf(r.out), "Total: 1 of 1") << r.out;
    // In cut order: the slits, nearest next from the part's lower-left corner, then the outline.
    EXPECT_NE(
        slurp(file("s.svg")).find("d=\"M40,25 V60 M30,10 V45 M50,10 V45 M10,10 H110 V60 H10 Z"),
        std::string::npos);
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
    EXPECT_EQ(read.out, "LWPOLYLINE 0 2 True\n"
                        "LWPOLYLINE 0 2 True\n"
                        "LWPOLYLINE 0 2 True\n"
                        "LWPOLYLINE 1 4 True\n");
    // The outline file draws them after the closed outline, in the part's one path.
    const std::string outline = slurp(file("o.svg"));
    EXPECT_EQ(outline.find("<path "), outline.rfind("<path "));
    EXPECT_EQ(countOf(outline, " M"), 3) << outline;
    EXPECT_EQ(countOf(outline, "Z "), 1) << outline;
}

// The slits of a hinge drawn as lines of their own (ending on the edge and inside the panel)
// ride with it as inner shapes do: one part, turned by the layout, the slits drawn with it in
// the sheet files and in the outline files, inside its outline; the apply check passes.
TEST_F(PlycadoInner, SlitsDrawnAsShapesOfTheirOwnRideWithThePanel) {
    const CliResult r =
        nest("hinge_lines.svg",
             {"--select", "panel,slit1,slit2,slit3", "--sheet", "60x300", "--margin", "0",
              "--spacing", "0", "--rotation", "90", "--sheets-svg", file("s.svg"), "--svg",
              file("o.svg"), "--dxf", file("o.dxf"), "--apply", file("a.svg")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(totalOf(r.out), "Total: 1 of 1") << r.out;
    EXPECT_EQ(r.err, "");
    // The panel had to turn to fit the sheet, and every slit took its move.
    const std::string sheet = slurp(file("s.svg"));
    std::vector<std::string> moves;
    for (const char *id : {"id=\"panel\"", "id=\"slit1\"", "id=\"slit2\"", "id=\"slit3\""}) {
        const auto at = sheet.find(id);
        ASSERT_NE(at, std::string::npos) << id << sheet;
        const auto t = sheet.find("transform=\"", at);
        moves.push_back(sheet.substr(t, sheet.find('"', t + 11) - t));
    }
    EXPECT_EQ(moves[0], "transform=\"matrix(0,1,-1,0,60,-31.5)");
    for (std::size_t i = 1; i < moves.size(); ++i)
        EXPECT_EQ(moves[i], moves[0]) << i;
    const std::string outline = slurp(file("o.svg"));
    EXPECT_EQ(countOf(outline, " M"), 3) << outline;
    EXPECT_EQ(countOf(outline, "Z "), 1) << outline;
    if (haveRsvg()) {
        EXPECT_EQ(rsvgFailure(file("o.svg")), "");
    }
    if (!haveEzdxf())
        GTEST_SKIP() << "ezdxf is not installed";
    // Per polyline of the parts' layer: closed flag, vertex count, and whether every vertex
    // lies inside the closed outline or on it.
    const ShellResult read = shell(
        "/usr/bin/python3 -c \"import ezdxf,sys\n"
        "from ezdxf.math import Vec2,is_point_in_polygon_2d as inside\n"
        "es=[e for e in ezdxf.readfile(sys.argv[1]).modelspace() if e.dxf.layer=='Plycado Pro']\n"
        "ps=[[Vec2(v.dxf.location) for v in e.vertices] for e in es]\n"
        "outline=[p for e,p in zip(es,ps) if e.is_closed][0]\n"
        "for e,p in zip(es,ps):\n"
        " print(e.dxftype(),int(e.is_closed),len(p),all(inside(q,outline,abs_tol=1e-3)>=0 "
        "for q in p))\" '" +
        file("o.dxf") + "' 2>&1");
    ASSERT_EQ(read.status, 0) << read.out;
    EXPECT_EQ(read.out, "POLYLINE 0 3 True\n"
                        "POLYLINE 0 2 True\n"
                        "POLYLINE 0 2 True\n"
                        "POLYLINE 1 5 True\n");
}

// A line of its own that runs out of every part is still refused, as is one inside a part
// whose inner shapes are nested apart.
TEST_F(PlycadoInner, ALineOfItsOwnRidesOnlyInsideAPartWithItsInnerShapes) {
    const std::string refusal = "an open subpath, or one without segments";
    struct Row {
        const char *name;
        std::vector<std::string> args;
        int code;
        const char *total;
        const char *refused; // the shape the refusal names
    };
    const Row rows[] = {
        {"out of the panel", {"--select", "panel,slit1,stray"}, 1, "", "(stray"},
        {"out of the panel, left out", {"--select", "panel,slit1,stray", "--skip-refused"}, 0,
         "Total: 1 of 1", "skipped Part 3 (stray"},
        {"inner shapes apart", {"--select", "panel,slit1", "--no-keep-inner"}, 1, "", "(slit1"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CliResult r = nest("hinge_lines.svg", row.args);
        EXPECT_EQ(r.code, row.code) << r.err;
        EXPECT_EQ(totalOf(r.out), row.total) << r.out;
        EXPECT_NE(r.err.find(row.refused), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(refusal), std::string::npos) << r.err;
    }
}

} // namespace
