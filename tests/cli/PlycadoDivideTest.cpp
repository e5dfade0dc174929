/*
 * Runs the plycado divide command on a sample drawing and checks what a caller sees: exit code,
 * both output streams and the files left on disk. Successful runs are judged by reopening the
 * saved SVG through SvgDocument, while refused runs come from a table of cases fed to one
 * parameterized test. Each test works in its own temporary folder, so outputs can't mix and a
 * leftover file can be noticed.
 */
#include "tests/cli/CliRun.h"

#include "bindings/svgdoc/SvgDocument.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lumbrava::svgdoc::SvgDocument;
using lumbrava::testing::runPlycado;
using lumbrava::testing::slurp;
using Result = lumbrava::testing::CliResult;

const std::string kDrawing = std::string(LUMBRAVA_TEST_DATA) + "/divide.svg";

// A folder of this test alone, removed at its end.
class DivideTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = lumbrava::testing::freshTestFolder("plycado-divide");
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string file(const std::string &name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

TEST_F(DivideTest, SavesTheDividedDrawingAndPrintsTheCount) {
    const std::string before = slurp(kDrawing);
    const std::string out = file("out.svg");
    const Result r = runPlycado({"divide", kDrawing, "--select", "pair,frame", "-o", out});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Smart Divider: 3 objeto(s) criados e selecionados.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(slurp(kDrawing), before);

    auto doc = SvgDocument::open(out);
    EXPECT_FALSE(doc->shapeById("pair"));
    EXPECT_FALSE(doc->shapeById("frame"));
    EXPECT_TRUE(doc->shapeById("tangle"));
    auto all = doc->topLevelShapes();
    ASSERT_EQ(all->count(), 5); // two squares, the frame, tangle, photo
    std::vector<int> subpaths;
    // Items count from 1. The three new shapes come first, and the unselected tangle and photo
    // make up the total of five.
    for (int i = 1; i <= 3; ++i)
        subpaths.push_back(all->item(i)->curve()->subPaths()->count());
    // The pair became two shapes of one contour each, while the frame keeps its hole as a second
    // subpath of the same shape.
    EXPECT_EQ(subpaths, (std::vector<int>{1, 1, 2}));
    EXPECT_NEAR(std::abs(all->item(3)->curve()->subPaths()->item(2)->area()), 400, 1e-9);

    // A real reader opens the saved drawing.
    const std::string png = file("out.png");
    // The quotes keep each path a single shell word. A missing rsvg-convert gives a nonzero
    // status, so this test needs it installed.
    const std::string cmd = "rsvg-convert '" + out + "' -o '" + png + "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(fs::exists(png));
}

TEST_F(DivideTest, NothingCreatedStillSaves) {
    const std::string out = file("out.svg");
    const Result r = runPlycado({"divide", kDrawing, "--select", "empty", "-o", out});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Smart Divider: 0 objeto(s) criados e selecionados.\n");
    // The selected shape is gone from the output even though nothing replaced it.
    EXPECT_FALSE(SvgDocument::open(out)->shapeById("empty"));
}

TEST_F(DivideTest, WritesOverTheInputOnlyWhenTheOutputNamesIt) {
    const std::string copy = file("copy.svg");
    // Input and output are the same path here, so a copy keeps the shared test drawing intact for
    // the other tests.
    fs::copy_file(kDrawing, copy);
    const Result r = runPlycado({"divide", copy, "--select", "pair", "-o", copy});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(SvgDocument::open(copy)->shapeById("pair"));
}

struct Failure {
    const char *name;
    std::vector<std::string> args; // OUT stands for the output file
    // 1 when the work is refused, 2 when the command line itself is wrong.
    int code;
    std::string err; // the first line on stderr; DRAWING stands for the input
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Failure's namespace;
// failing cases are then reported by name.
void PrintTo(const Failure &f, std::ostream *os) {
    *os << f.name;
}

class DivideFails : public DivideTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(DivideFails, OneLineOnStderrAndNothingWritten) {
    const Failure &f = GetParam();
    const std::string out = file("out.svg");
    std::vector<std::string> args{"divide"};
    // Only a whole argument is replaced, so a placeholder inside a longer string would pass
    // through unchanged.
    for (const std::string &a : f.args)
        args.push_back(a == "OUT" ? out : a == "DRAWING" ? kDrawing : a);
    const Result r = runPlycado(args);
    EXPECT_EQ(r.code, f.code);
    EXPECT_EQ(r.out, "");
    std::string expected = f.err;
    // Only the first DRAWING is replaced, and 7 is its length; UnknownId's message thus carries
    // the real path before the missing id.
    if (const auto at = expected.find("DRAWING"); at != std::string::npos)
        expected.replace(at, 7, kDrawing);
    const std::vector<std::string> lines = lumbrava::testing::lines(r.err);
    // Must stop the test here, since lines[0] below would read past an empty vector.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], expected);
    // Command-line errors (code 2) may print more after the first line, so only code 1 is held to
    // exactly one.
    if (f.code == 1) {
        EXPECT_EQ(lines.size(), 1u) << r.err;
    }
    EXPECT_FALSE(fs::exists(out));
    // Checking the whole folder also catches partial output saved under another name.
    EXPECT_TRUE(fs::is_empty(dir_)) << "a temporary file was left behind";
}

// HoleWithoutContour selects the divisible pair along with tangle, so it also shows that one bad
// shape stops the whole save. The lambda turns each name into part of the test's name, so names
// must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, DivideFails,
    ::testing::Values(Failure{"RefusedType",
                              {"DRAWING", "-o", "OUT"},
                              1,
                              "plycado divide: A seleção contém um tipo de objeto não suportado."},
                      Failure{"HoleWithoutContour",
                              {"DRAWING", "--select", "pair,tangle", "-o", "OUT"},
                              1,
                              "plycado divide: Um vazado não pôde ser associado ao seu contorno."},
                      Failure{"UnknownId",
                              {"DRAWING", "--select", "pair,nope", "-o", "OUT"},
                              1,
                              "plycado divide: DRAWING: nenhuma forma com o id 'nope'"},
                      Failure{"MissingDrawing",
                              {"/nonexistent/drawing.svg", "-o", "OUT"},
                              1,
                              "plycado divide: /nonexistent/drawing.svg: arquivo não encontrado"},
                      Failure{"MissingOutput", {"DRAWING"}, 2, "plycado divide: falta -o OUT.svg"},
                      Failure{"UnknownOption",
                              {"DRAWING", "-o", "OUT", "--fast"},
                              2,
                              "plycado divide: opção desconhecida '--fast'"}),
    [](const auto &info) { return std::string(info.param.name); });

// Selecting tangle alone is refused, so the file already at the output path must keep its bytes.
TEST_F(DivideTest, AFailureLeavesAnExistingOutputAlone) {
    const std::string out = file("out.svg");
    fs::copy_file(kDrawing, out);
    const std::string before = slurp(out);
    const Result r = runPlycado({"divide", kDrawing, "--select", "tangle", "-o", out});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(slurp(out), before);
}

} // namespace
