// plycado on a DXF drawing, from the drawing to the sheet files and the applied drawing.

#include "CliRun.h"
#include "tests/output/VectorReaders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>

namespace {

using namespace lumbrava::testing;
namespace fs = std::filesystem;

const std::string kFixtures = LUMBRAVA_SOURCE_DIR "/tests/dxfdoc/data/";

std::string shellOut(const std::string &command) {
    return lumbrava::testing::shell(command).out;
}

// The box of the DXF's entities outside the given layer, as ezdxf measures curves, with four
// decimals: "x0 y0 x1 y1 count".
constexpr const char *kBox = R"(
import sys, ezdxf
from ezdxf import bbox
d = ezdxf.readfile(sys.argv[1])
es = [e for e in d.modelspace() if e.dxf.layer != sys.argv[2]]
b = bbox.extents(es)
print('%s %.1f %.1f %.1f %.1f %d' % (d.dxfversion, b.extmin.x, b.extmin.y, b.extmax.x, b.extmax.y, len(es)))
)";

TEST(PlycadoDxf, SheetFilesHoldTheDrawingsShapesWhereTheLayoutPutsThem) {
    const fs::path dir = freshTestFolder("plycado-dxf");
    const std::string script = (dir / "box.py").string();
    std::FILE *f = std::fopen(script.c_str(), "w");
    std::fputs(kBox, f);
    std::fclose(f);
    const auto r = runPlycado({"nest", kFixtures + "blocks.dxf", "--sheet", "200x150", "--dxf",
                               (dir / "plain.dxf").string(), "--sheets-svg",
                               (dir / "own.svg").string(), "--sheets-dxf",
                               (dir / "own.dxf").string(), "--apply", (dir / "out.svg").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // The drawing's own shapes lie where the layout's outlines lie.
    const std::string plain = shellOut("/usr/bin/python3 " + script + " " +
                                       (dir / "plain.dxf").string() + " 'Plycado Pro - Chapa'");
    const std::string own =
        shellOut("/usr/bin/python3 " + script + " " + (dir / "own.dxf").string() + " Sheet");
    ASSERT_EQ(own.substr(0, 7), "AC1015 ") << own;
    const auto box = [](const std::string &line) {
        return line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1);
    };
    EXPECT_EQ(box(own), box(plain)) << own << plain;
    // Each plate is an outline and a hole: ten entities for the five plates.
    EXPECT_EQ(own.substr(own.rfind(' ') + 1), "10\n");
    const std::string render = shellOut("rsvg-convert -w 200 -o " + (dir / "own.png").string() +
                                        " " + (dir / "own.svg").string() + " 2>&1; echo $?");
    EXPECT_EQ(render, "0\n");
    // The applied drawing's page holds the sheet (200 x 150) as well as the drawing.
    const std::string applied = slurp(dir / "out.svg");
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(applied, m, std::regex(R"(width="([0-9.]+)mm" height="([0-9.]+)mm")")));
    EXPECT_GE(std::stod(m[1]), 450);
    EXPECT_GE(std::stod(m[2]), 150);
    fs::remove_all(dir);
}

TEST(PlycadoDxf, CopiesStandInTheSheetFilesWhereTheLayoutPutsThem) {
    const fs::path dir = freshTestFolder("plycado-dxf");
    const std::string script = (dir / "box.py").string();
    std::FILE *f = std::fopen(script.c_str(), "w");
    std::fputs(kBox, f);
    std::fclose(f);
    const auto r = runPlycado({"nest", kFixtures + "lines_arcs.dxf", "--copies", "3", "--sheet",
                               "400x300", "--dxf", (dir / "plain.dxf").string(), "--sheets-dxf",
                               (dir / "own.dxf").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string plain = shellOut("/usr/bin/python3 " + script + " " +
                                       (dir / "plain.dxf").string() + " 'Plycado Pro - Chapa'");
    const std::string own =
        shellOut("/usr/bin/python3 " + script + " " + (dir / "own.dxf").string() + " Sheet");
    // Three plates of an outline and a hole each, in the layout's three places.
    EXPECT_EQ(own.substr(own.find(' ') + 1), plain.substr(plain.find(' ') + 1)) << own << plain;
    EXPECT_EQ(own.substr(own.rfind(' ') + 1), "6\n");
    fs::remove_all(dir);
}

TEST(PlycadoDxf, ApplyToADxfNameWritesDxf) {
    const fs::path dir = freshTestFolder("plycado-dxf");
    const std::string out = (dir / "out.dxf").string();
    const auto r =
        runPlycado({"nest", kFixtures + "layers.dxf", "--sheet", "100x100", "--apply", out});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string listed =
        shellOut("/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
                 "print(d.dxfversion, sorted(set(e.dxf.layer for e in d.modelspace())))\" " +
                 out + " 2>&1");
    // The frozen and off layers' circles are kept where they were.
    EXPECT_EQ(listed, "AC1015 ['CUT', 'FROZEN', 'OFF']\n");
    fs::remove_all(dir);
}

TEST(PlycadoDxf, EntitiesWithoutAnOutlineAreCountedOnStderr) {
    const auto r = runPlycado({"info", kFixtures + "left_out.dxf"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "plycado info: 1 entidade HATCH deixada de fora: sem contorno a cortar\n"
                     "plycado info: 2 entidades POINT deixadas de fora: sem contorno a cortar\n");
    EXPECT_NE(r.out.find("4A "), std::string::npos) << r.out;
}

TEST(PlycadoDxf, ABrokenDrawingGetsOneLineAndExitCodeOne) {
    const auto r = runPlycado({"nest", kFixtures + "broken_truncated.dxf"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "plycado nest: " + kFixtures +
                  "broken_truncated.dxf:13: o arquivo termina no meio de um grupo (cortado?)\n");
}

} // namespace
