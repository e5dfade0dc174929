// plycado window: the save decision after the window closes, and the refusals that come
// before any window opens. No test here opens a window.

#include "bindings/platform/Errors.h"
#include "bindings/svgdoc/SvgDocument.h"
#include "cli/WindowSave.h"
#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using lumbrava::cli::WindowSaveOutcome;
using lumbrava::testing::runPlycado;
using lumbrava::testing::slurp;

// The page is 100 mm wide with a viewBox 100 units wide, so one user unit is one millimetre. The
// rectangle spans x 10 to 30 and, measured down from the top, y 10 to 40.
constexpr const char *kDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">)"
    R"(<rect id="a" x="10" y="10" width="20" height="30"/></svg>)";

class WindowSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = lumbrava::testing::freshTestFolder("plycado-window");
        input_ = dir_ / "in.svg";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test opens it. Binary mode keeps the bytes exactly as written, so
        // later comparisons are byte for byte.
        std::ofstream(input_, std::ios::binary) << kDrawing;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    fs::path input_;
};

struct SaveCase {
    const char *name;
    bool change;        // what apply would do: the drawing differs afterwards
    const char *output; // "" no -o; "=" the input itself; else a name in the folder
    WindowSaveOutcome outcome;
};

// GoogleTest finds this overload by argument lookup and prints the case name in a failure instead
// of the raw bytes of the struct.
void PrintTo(const SaveCase &c, std::ostream *os) {
    *os << c.name;
}

class WindowSaveDecision : public WindowSaveTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(WindowSaveDecision, WritesOnlyAChangedDrawingToTheNamedOutput) {
    const SaveCase &c = GetParam();
    const std::string original = slurp(input_);
    auto document = lumbrava::svgdoc::SvgDocument::open(input_.string());
    // The baseline has to be taken before the shape moves: saveAfterWindow gets this text beside
    // the document, and the two differ only in the cases that set change.
    const std::string before = document->text();
    if (c.change)
        document->shapeById("a")->setPosition(50, 60);

    // The output mark becomes a path here: "=" gives the input's own path, an empty string stays
    // empty, and "out.svg" lands in the test folder. Wrapping c.output in std::string compares
    // characters, not pointers.
    const std::string out = std::string(c.output) == "=" ? input_.string()
                            : *c.output == '\0'          ? std::string()
                                                         : (dir_ / c.output).string();
    EXPECT_EQ(lumbrava::cli::saveAfterWindow(*document, before, out), c.outcome);

    // Entries are counted after the save, so a leftover of any name shows up in the total, not
    // just one the test thought to look for.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(dir_))
        ++files;
    if (c.outcome == WindowSaveOutcome::Saved) {
        EXPECT_EQ(slurp(out), document->text());
        // Guards against a save that merely copies the old drawing. When the output is the input
        // itself, this is also the proof that the file was replaced.
        EXPECT_NE(slurp(out), original);
    }
    // The input may change in one case only, a save onto itself. An unchanged drawing, or a
    // changed one without an output, must leave it byte for byte as it was.
    if (out != input_.string() || c.outcome != WindowSaveOutcome::Saved) {
        EXPECT_EQ(slurp(input_), original) << "the input was written over";
    }
    // Nothing but the input and a saved output: no temporary left behind.
    EXPECT_EQ(files, c.outcome == WindowSaveOutcome::Saved && out != input_.string() ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowSaveDecision,
    ::testing::Values(
        SaveCase{"UnchangedWithoutOutput", false, "", WindowSaveOutcome::Unchanged},
        SaveCase{"UnchangedWithOutput", false, "out.svg", WindowSaveOutcome::Unchanged},
        SaveCase{"ChangedWithoutOutput", true, "", WindowSaveOutcome::ChangedNotSaved},
        SaveCase{"ChangedWithOutput", true, "out.svg", WindowSaveOutcome::Saved},
        SaveCase{"ChangedWithTheInputAsOutput", true, "=", WindowSaveOutcome::Saved}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WindowSaveTest, TheSavedPageHoldsWhatApplyMovedPastItAndADxfNameWritesDxf) {
    auto document = lumbrava::svgdoc::SvgDocument::open(input_.string());
    const std::string before = document->text();
    // Where apply puts a second sheet: past the page's right edge and above its top.
    document->setReferencePoint(lumbrava::vgcore::kReferenceBottomLeft);
    // The reference point must be set first, since it decides which corner goes to (300, 150).
    // With the bottom left corner there, the 20 by 30 rectangle reaches x 320 and y 180 measured
    // upward. In the file y runs down from the old top at 100, so the new top is 100 - 180 = -80.
    document->shapeById("a")->setPosition(300, 150);
    const std::string svgOut = (dir_ / "out.svg").string();
    ASSERT_EQ(lumbrava::cli::saveAfterWindow(*document, before, svgOut), WindowSaveOutcome::Saved);
    // Nothing moved: the page grew to the right and upward (y down in the file).
    EXPECT_NE(slurp(svgOut).find(R"(width="320mm" height="180mm" viewBox="0 -80 320 180")"),
              std::string::npos)
        << slurp(svgOut);
    // Reading the file back shows that the larger viewBox did not shift the shape's own
    // coordinates.
    auto reread = lumbrava::svgdoc::SvgDocument::open(svgOut);
    EXPECT_NEAR(reread->shapeById("a")->leftX(), 300, 1e-9);

    const std::string dxfOut = (dir_ / "out.dxf").string();
    // The same document and baseline serve a second save, so the first save must not have altered
    // what is compared. Only the file name's ending differs.
    ASSERT_EQ(lumbrava::cli::saveAfterWindow(*document, before, dxfOut), WindowSaveOutcome::Saved);
    EXPECT_EQ(slurp(dxfOut).substr(0, 18), "0\nSECTION\n2\nHEADER");
}

TEST_F(WindowSaveTest, RefusesAnOutputItCouldNotWriteBeforeTheWindowOpens) {
    EXPECT_NO_THROW(lumbrava::cli::checkWindowOutput(""));
    EXPECT_NO_THROW(lumbrava::cli::checkWindowOutput((dir_ / "new.svg").string()));
    // The parent folder does not exist here, and below the path is itself a folder. Both are
    // refused, while an empty name (no output) and a new file in an existing folder pass.
    EXPECT_THROW(lumbrava::cli::checkWindowOutput((dir_ / "missing" / "out.svg").string()),
                 lumbrava::FileError);
    EXPECT_THROW(lumbrava::cli::checkWindowOutput(dir_.string()), lumbrava::FileError);
}

// No desktop session and no platform named: one line, exit 1, nothing written.
TEST_F(WindowSaveTest, WithoutADisplayTheCommandsSayWhyAndWriteNothing) {
    // All three variables are emptied so that the result does not depend on the desktop session of
    // the machine running the tests.
    const std::string noDisplay = "DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM=";
    const std::string out = (dir_ / "out.svg").string();
    for (const auto &args :
         {std::vector<std::string>{"window", input_.string(), "-o", out},
          std::vector<std::string>{"divide", input_.string(), "-o", out, "--gui"}}) {
        const auto r = runPlycado(args, noDisplay);
        EXPECT_EQ(r.code, 1) << args[0];
        EXPECT_NE(r.err.find("nenhuma tela"), std::string::npos) << r.err;
        EXPECT_EQ(lumbrava::testing::lines(r.err).size(), 1u) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST(PlycadoWindow, BadUsageIsRefused) {
    EXPECT_EQ(runPlycado({"window"}).code, 2);
    // No test creates a.svg or b.svg, so code 2 has to come from the arguments alone. A command
    // that is well formed but cannot run gives 1 instead, as in the test without a display.
    EXPECT_EQ(runPlycado({"window", "a.svg", "--bogus"}).code, 2);
    EXPECT_EQ(runPlycado({"window", "a.svg", "b.svg"}).code, 2);
    const auto help = runPlycado({"window", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Usage: plycado window DRAWING.svg"), std::string::npos) << help.out;
}

} // namespace
