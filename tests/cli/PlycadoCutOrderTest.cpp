// plycado nest writes every sheet file in cut order: a part's holes before its outline, a
// part standing in another's hole before that hole; and --common-lines.

#include "CliRun.h"
#include "tests/output/VectorReaders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace lumbrava::testing;
namespace fs = std::filesystem;

class PlycadoCutOrder : public ::testing::Test {
protected:
    void SetUp() override { home_ = freshTestFolder("plycado-cutorder"); }
    void TearDown() override { fs::remove_all(home_); }
    std::string file(const std::string &name) const { return (home_ / name).string(); }
    CliResult nest(const std::string &drawing, std::vector<std::string> args) {
        args.insert(args.begin(), {"nest", LUMBRAVA_TEST_DATA "/" + drawing, "--lang", "en"});
        return runPlycado(args, "LC_ALL=C LOCALAPPDATA='" + home_.string() + "' APPDATA='" +
                                    home_.string() + "'");
    }

    fs::path home_;
};

// Per entity off the sheet outline's layer: its layer and the width of its box.
std::string dxfWidths(const std::string &path) {
    const ShellResult read =
        shell("/usr/bin/python3 -c \"import ezdxf,sys\n"
              "for e in ezdxf.readfile(sys.argv[1]).modelspace():\n"
              " if e.dxf.layer.startswith(('Sheet','Plycado Pro - ')): continue\n"
              " xs=[v.dxf.location[0] for v in e.vertices] if e.dxftype()=='POLYLINE' else "
              "[p[0] for p in e.get_points()]\n"
              " print(e.dxf.layer, round(max(xs)-min(xs),3))\" '" +
              path + "' 2>&1");
    EXPECT_EQ(read.status, 0) << read.out;
    return read.out;
}

// The frame (100 mm, a 60 mm hole) is drawn first and the tag (30 mm, a 10 mm hole) apart;
// on a 130 mm sheet the tag can only stand in the frame's hole.
TEST_F(PlycadoCutOrder, HolesFirstAndAPartInAHoleBeforeThatHole) {
    const CliResult r = runPlycado({"nest",         LUMBRAVA_TEST_DATA "/cut_order.svg",
                                    "--lang",       "en",
                                    "--sheet",      "130x130",
                                    "--spacing",    "5",
                                    "--margin",     "5",
                                    "--rotation",   "0",
                                    "--svg",        file("s.svg"),
                                    "--dxf",        file("s.dxf"),
                                    "--sheets-svg", file("a.svg"),
                                    "--sheets-dxf", file("a.dxf")},
                                   "LC_ALL=C LOCALAPPDATA='" + home_.string() + "' APPDATA='" +
                                       home_.string() + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_NE(r.out.find("Total: 2 of 2"), std::string::npos) << r.out;

    // The drawing's own shapes: the tag first, each path's hole first, the frame's relative
    // moveto made absolute.
    const std::string artwork = slurp(file("a.svg"));
    const auto tag =
        artwork.find("<path id=\"tag\" d=\"M160,10 h10 v10 h-10 z M150,0 h30 v30 h-30 z");
    const auto frame =
        artwork.find("<path id=\"frame\" d=\"M20 20 h60 v60 h-60 z M0,0 H100 V100 H0 Z");
    ASSERT_NE(tag, std::string::npos) << artwork;
    ASSERT_NE(frame, std::string::npos) << artwork;
    EXPECT_LT(tag, frame);

    // The plain sheet file: one path per part, in the same order.
    const std::string plain = slurp(file("s.svg"));
    const auto tagPath = plain.find("d=\"M45.5000 74.5000 L55.5000 74.5000 ");
    const auto framePath = plain.find("d=\"M27.5000 42.5000 L87.5000 42.5000 ");
    ASSERT_NE(tagPath, std::string::npos) << plain;
    ASSERT_NE(framePath, std::string::npos) << plain;
    EXPECT_LT(tagPath, framePath);
    EXPECT_LT(plain.find("M35.5000 64.5000 "), framePath) << "the tag's outline before the frame";
    if (haveRsvg()) {
        for (const char *name : {"a.svg", "s.svg"}) {
            EXPECT_EQ(rsvgFailure(file(name)), "") << name;
        }
    }

    if (!haveEzdxf())
        GTEST_SKIP() << "ezdxf is not installed";
    EXPECT_EQ(dxfWidths(file("a.dxf")), "RGB-C8102E 10.0\n"
                                        "RGB-C8102E 30.0\n"
                                        "RGB-2E8B57 60.0\n"
                                        "RGB-2E8B57 100.0\n");
    EXPECT_EQ(dxfWidths(file("s.dxf")), "Plycado Pro 10.0\n"
                                        "Plycado Pro 30.0\n"
                                        "Plycado Pro 60.0\n"
                                        "Plycado Pro 100.0\n");
}

// shop.svg's plate rides with a white circle drawn over it as its hole (--keep-inner): the
// artwork keeps the circle after the plate, so it still shows, while the DXF sheet cuts the
// circle first.
TEST_F(PlycadoCutOrder, AFilledShapeDrawnOverItsPartStaysOverIt) {
    const CliResult r = nest(
        "shop.svg", {"--keep-inner", "--sheets-svg", file("a.svg"), "--sheets-dxf", file("a.dxf")});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string artwork = slurp(file("a.svg"));
    const auto plate = artwork.find("<rect id=\"plate\"");
    const auto hole = artwork.find("<circle id=\"hole\"");
    ASSERT_NE(plate, std::string::npos) << artwork;
    ASSERT_NE(hole, std::string::npos) << artwork;
    EXPECT_LT(plate, hole);

    if (haveEzdxf()) {
        // Each entity's type and width, in file order.
        const ShellResult read =
            shell("/usr/bin/python3 -c \"import ezdxf,sys\nfrom ezdxf import bbox\n"
                  "for e in ezdxf.readfile(sys.argv[1]).modelspace():\n"
                  " print(e.dxftype(), round(bbox.extents([e]).size.x, 3))\" '" +
                  file("a.dxf") + "' 2>&1");
        ASSERT_EQ(read.status, 0) << read.out;
        const auto circle = read.out.find("CIRCLE 16.0\n");
        ASSERT_NE(circle, std::string::npos) << read.out;
        EXPECT_LT(circle, read.out.find("LWPOLYLINE 80.0\n")) << read.out;
    }

    if (!haveRsvg())
        GTEST_SKIP() << "rsvg-convert is not installed";
    // The circle's centre and a point of the plate beside it, in pixels of a 0.5 px/mm image.
    double x = 0, y = 0, viewLeft = 0, viewTop = 0;
    ASSERT_EQ(std::sscanf(artwork.c_str() + artwork.find("matrix(1,0,0,1,", hole),
                          "matrix(1,0,0,1,%lf,%lf)", &x, &y),
              2);
    ASSERT_EQ(std::sscanf(artwork.c_str() + artwork.find("viewBox=\""), "viewBox=\"%lf %lf",
                          &viewLeft, &viewTop),
              2);
    const auto pixel = [&](double ux, double uy) {
        return std::to_string(static_cast<int>((ux - viewLeft) / 2)) + "," +
               std::to_string(static_cast<int>((uy - viewTop) / 2));
    };
    const std::string png = file("a.png");
    ASSERT_EQ(shell("rsvg-convert -w 610 -o '" + png + "' '" + file("a.svg") + "'").status, 0);
    const ShellResult pixels =
        shell("/usr/bin/python3 '" LUMBRAVA_SOURCE_DIR "/tests/output/data/png_pixels.py' '" + png +
              "' " + pixel(x + 30, y + 170) + " " + pixel(x + 70, y + 210) + " 2>&1");
    EXPECT_EQ(pixels.out, "255 255 255 255\n"
                          "0 0 0 255\n");
}

// Two 100 x 50 mm panels side by side: with --common-lines the right one moves to the kerf
// from the left one, both outlines leave out the shared 50 mm edge, and one line on its own
// layer cuts it half way between them.
TEST_F(PlycadoCutOrder, CommonLinesJoinTwoPanelsAtTheKerf) {
    const std::vector<std::string> layout{"--sheet",  "300x300", "--spacing",  "5",
                                          "--margin", "5",       "--rotation", "0"};
    struct Row {
        std::vector<std::string> args;
        const char *line; // the figures' line, "" for none
        const char *entities;
    };
    const Row rows[] = {
        {{},
         "",
         "Plycado Pro 1 7.5 107.5\n"
         "Plycado Pro 1 116.0 216.0\n"},
        {{"--common-lines"},
         "Common lines: 1, saving 50.0 mm of cut\n",
         "Plycado Pro 0 7.5 107.5\n"
         "Plycado Pro 0 107.7 207.7\n"
         "Common lines 0 107.6 107.6\n"},
        {{"--common-lines", "--kerf", "0.5"},
         "Common lines: 1, saving 50.0 mm of cut\n",
         "Plycado Pro 0 7.5 107.5\n"
         "Plycado Pro 0 108.0 208.0\n"
         "Common lines 0 107.75 107.75\n"},
    };
    for (const Row &row : rows) {
        std::vector<std::string> args = layout;
        args.insert(args.end(), row.args.begin(), row.args.end());
        args.insert(args.end(), {"--svg", file("s.svg"), "--dxf", file("s.dxf")});
        const CliResult r = nest("two_panels.svg", args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out.find("Common lines:") == std::string::npos, *row.line == '\0') << r.out;
        if (*row.line) {
            EXPECT_NE(r.out.find(row.line), std::string::npos) << r.out;
        }
        EXPECT_EQ(slurp(file("s.svg")).find("common-lines") == std::string::npos,
                  *row.line == '\0');
        if (haveRsvg()) {
            EXPECT_EQ(rsvgFailure(file("s.svg")), "");
        }
        if (!haveEzdxf())
            continue;
        // Per polyline off the sheet outline's layer: its layer, closed flag and x extent.
        const ShellResult read =
            shell("/usr/bin/python3 -c \"import ezdxf,sys\n"
                  "for e in ezdxf.readfile(sys.argv[1]).modelspace():\n"
                  " if e.dxf.layer.startswith('Plycado Pro - '): continue\n"
                  " xs=[v.dxf.location.x for v in e.vertices]\n"
                  " print(e.dxf.layer, int(e.is_closed), round(min(xs),3), round(max(xs),3))\" '" +
                  file("s.dxf") + "' 2>&1");
        ASSERT_EQ(read.status, 0) << read.out;
        EXPECT_EQ(read.out, row.entities);
    }
}

TEST_F(PlycadoCutOrder, KerfNeedsCommonLinesAndAWidth) {
    const std::pair<std::vector<std::string>, const char *> rows[] = {
        {{"--kerf", "0.2"}, "--kerf needs --common-lines"},
        {{"--common-lines", "--kerf", "0"}, "--kerf must be more than 0 millimetres, not '0'"},
        {{"--common-lines", "--kerf", "wide"}, "--kerf: 'wide' is not a number"},
    };
    for (const auto &[args, message] : rows) {
        const CliResult r = nest("two_panels.svg", args);
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
