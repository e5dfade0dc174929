// plycado nest --labels: every placed part's label in the sheet files and the report.

#include "CliRun.h"
#include "tests/output/PdfReaders.h"
#include "tests/output/VectorReaders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>

namespace {

using namespace lumbrava::testing;
namespace fs = std::filesystem;

// Runs the nesting command on one small drawing and checks how part labels appear in the SVG, DXF
// and PDF files it writes. Each test builds its command line from the same base arguments, so the
// layout settings stay equal and just the label and output options differ. The written files are
// then judged by outside readers (a Python script using ezdxf, an SVG renderer, PDF tools) or by
// plain text search. Tests that need those readers skip themselves when one is missing, while the
// comparison of labelled and plain runs needs none of them.
const std::string kDrawing = LUMBRAVA_SOURCE_DIR "/tests/cli/data/labels.svg";

// Each TEXT of layer Labels: its text, whether its centre (and the middle of its top and
// bottom edges) lies in the material of the parts' closed polylines (even-odd over all of
// them), one line each, sorted.
constexpr const char *kTexts = R"(
import sys, ezdxf
from ezdxf import path
d = ezdxf.readfile(sys.argv[1])
figures = [[(v.x, v.y) for v in path.make_path(e).flattening(0.1)] for e in d.modelspace()
           if e.dxftype() in ('POLYLINE', 'LWPOLYLINE') and e.dxf.layer == sys.argv[2]]
def inside(x, y):
    n = 0
    for f in figures:
        for i in range(len(f)):
            (ax, ay), (bx, by) = f[i], f[(i + 1) % len(f)]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                n += 1
    return n % 2 == 1
out = []
for e in d.modelspace().query('TEXT'):
    x, y = e.dxf.align_point[0], e.dxf.align_point[1]
    h = e.dxf.height
    where = all(inside(x, y + k * h) for k in (-0.8, 0, 0.8))
    out.append('%s|%s|%s' % (e.dxf.text, e.dxf.layer, 'in' if where else 'out'))
print('\n'.join(sorted(out)))
print('layer', 'Labels' in d.layers)
)";

// Puts the script into the test's own folder, so it goes away with that folder at the end of the
// test. The script takes two arguments: the DXF file, then the layer whose polylines count as the
// parts' material.
std::string writeScript(const fs::path &dir) {
    const std::string script = (dir / "texts.py").string();
    std::FILE *f = std::fopen(script.c_str(), "w");
    std::fputs(kTexts, f);
    std::fclose(f);
    return script;
}

// The layout without holes filled, so that the ring's hole stays empty.
std::vector<std::string> nestArgs(const fs::path &dir, std::vector<std::string> extra) {
    // Three copies of one part give the numbered labels "Tag 1/3" to "Tag 3/3". The plain pair
    // a.svg and a.dxf is written by every run that uses these arguments; the caller adds further
    // outputs and the label options.
    std::vector<std::string> args{"nest",
                                  kDrawing,
                                  "--sheet",
                                  "300x200",
                                  "--spacing",
                                  "5",
                                  "--margin",
                                  "5",
                                  "--copies",
                                  "tag=3",
                                  "--no-holes",
                                  "--lang",
                                  "en",
                                  "--svg",
                                  (dir / "a.svg").string(),
                                  "--dxf",
                                  (dir / "a.dxf").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The order is that of Python's sorted(), which compares code points, so the lower-case "strip"
// comes after "Tag". "Ring" being "in" also proves that its label is not in the hole: a point
// there crosses both contours and counts as outside under even-odd.
const std::string kExpected = "Ring|Labels|in\n"
                              "Tag 1/3|Labels|in\n"
                              "Tag 2/3|Labels|in\n"
                              "Tag 3/3|Labels|in\n"
                              "strip|Labels|out\n";

TEST(PlycadoLabels, EverySheetFileAndTheReportNameEachPartWhereItLies) {
    if (!haveEzdxf() || !haveRsvg() || !havePdfReaders())
        GTEST_SKIP() << "ezdxf, rsvg-convert or poppler missing";
    const fs::path dir = freshTestFolder("plycado-labels");
    const std::string script = writeScript(dir);
    const auto r = runPlycado(
        nestArgs(dir, {"--labels", "--sheets-svg", (dir / "s.svg").string(), "--sheets-dxf",
                       (dir / "s.dxf").string(), "--pdf", (dir / "r.pdf").string()}));
    ASSERT_EQ(r.code, 0) << r.err;
    // The ring's label lies in its band, the tags' are numbered, the strip's is beside it.
    EXPECT_EQ(
        shell("/usr/bin/python3 " + script + " " + (dir / "a.dxf").string() + " 'Plycado Pro'").out,
        kExpected + "layer False\n"); // the plain DXF has no layer table at all
    // In the sheets file the parts' outlines are looked up on layer RGB-000000 instead of 'Plycado
    // Pro'. The labels must read the same as in a.dxf, but here the layer table has to list Labels
    // too.
    EXPECT_EQ(
        shell("/usr/bin/python3 " + script + " " + (dir / "s.dxf").string() + " RGB-000000").out,
        kExpected + "layer True\n");
    for (const char *svg : {"a.svg", "s.svg"}) {
        EXPECT_EQ(rsvgFailure(dir / svg), "") << svg;
        const std::string text = slurpFile(dir / svg);
        // The closing tag is part of the search, so the label must be the end of a real text
        // element and not just a word in an id or a title.
        for (const char *label : {">Ring</text>", ">Tag 2/3</text>", ">strip</text>"})
            EXPECT_NE(text.find(label), std::string::npos) << svg << " " << label;
        EXPECT_NE(text.find("<g id=\"Labels\">"), std::string::npos) << svg;
    }
    const std::string report = readPdfWithReaders(dir / "r.pdf", 2);
    for (const char *label : {"Ring", "Tag 1/3", "Tag 2/3", "Tag 3/3", "strip"})
        EXPECT_NE(report.find(label), std::string::npos) << label << "\n" << report;
    fs::remove_all(dir);
}

// Guards the rule that labels are drawn on top of a finished layout: asking for them may add a
// group to the SVG, but must not move a part or alter the printed figures.
TEST(PlycadoLabels, LabelsChangeTheFilesNotTheLayout) {
    const fs::path dir = freshTestFolder("plycado-labels");
    const fs::path plain = dir / "plain", labelled = dir / "labelled";
    fs::create_directories(plain);
    fs::create_directories(labelled);
    const auto a = runPlycado(nestArgs(plain, {}));
    const auto b = runPlycado(nestArgs(labelled, {"--labels"}));
    ASSERT_EQ(a.code, 0) << a.err;
    ASSERT_EQ(b.code, 0) << b.err;
    // The two runs write to different folders, so the folder name is cut out of the printed paths
    // before comparing. For example, ".../plain/a.svg" and ".../labelled/a.svg" both become
    // ".../a.svg".
    EXPECT_EQ(std::regex_replace(a.out, std::regex("/plain/"), "/"),
              std::regex_replace(b.out, std::regex("/labelled/"), "/"));
    const std::string svg = slurpFile(labelled / "a.svg");
    const std::size_t group = svg.find("<g id=\"Labels\">");
    ASSERT_NE(group, std::string::npos);
    // The first closing tag after the group's start is taken as its end, so this works only while
    // the labels' group holds no nested group. The search text is six characters long with its CR
    // and LF, which is why six are skipped below.
    const std::size_t end = svg.find("</g>\r\n", group);
    ASSERT_NE(end, std::string::npos);
    // Without the labels' group the file is the plain one, byte for byte.
    EXPECT_EQ(svg.substr(0, group) + svg.substr(end + 6), slurpFile(plain / "a.svg"));
    EXPECT_EQ(slurpFile(plain / "a.svg").find("Labels"), std::string::npos);
    EXPECT_EQ(slurpFile(plain / "a.dxf").find("Labels"), std::string::npos);
    fs::remove_all(dir);
}

// Here --labels-as-outlines is given without --labels, so it must switch the labels on by itself.
// No text element may remain in the SVG; the label's wording survives as a title.
TEST(PlycadoLabels, AsOutlinesTheLabelsAreClosedFiguresOnTheirLayer) {
    if (!haveEzdxf() || !haveRsvg())
        GTEST_SKIP() << "ezdxf or rsvg-convert missing";
    const fs::path dir = freshTestFolder("plycado-labels");
    const auto r = runPlycado(
        nestArgs(dir, {"--labels-as-outlines", "--sheets-dxf", (dir / "s.dxf").string()}));
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string svg = slurpFile(dir / "a.svg");
    EXPECT_EQ(svg.find("<text"), std::string::npos);
    EXPECT_NE(svg.find("<title>Tag 2/3</title>"), std::string::npos);
    EXPECT_EQ(rsvgFailure(dir / "a.svg"), "");
    for (const char *dxf : {"a.dxf", "s.dxf"}) {
        // Prints three results: the number of TEXT entities, whether every entity on Labels is
        // closed, and whether there are more than 20 of them. The last is needed because all() is
        // true for an empty layer. Standard error is merged into the output, so a Python traceback
        // shows up in the failed comparison.
        const auto count = shell("/usr/bin/python3 -c \"import ezdxf, sys; "
                                 "m = ezdxf.readfile(sys.argv[1]).modelspace(); "
                                 "print(len(m.query('TEXT')), "
                                 "all(e.is_closed for e in m if e.dxf.layer == 'Labels'), "
                                 "len([e for e in m if e.dxf.layer == 'Labels']) > 20)\" " +
                                 (dir / dxf).string() + " 2>&1");
        EXPECT_EQ(count.out, "0 True True\n") << dxf;
    }
    fs::remove_all(dir);
}

} // namespace
