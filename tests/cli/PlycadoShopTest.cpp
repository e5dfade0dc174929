// plycado nest on a shop drawing: near-closed and slit outlines, what a select-all leaves
// out, refusals by name, parts not placed, inner shapes, copies, and the strict reading.

#include "tests/cli/CliRun.h"
#include "tests/output/PdfReaders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using lumbrava::testing::CliResult;
using lumbrava::testing::lines;
namespace fs = std::filesystem;

const std::string kShop = std::string(LUMBRAVA_TEST_DATA) + "/shop.svg";
const std::string kLeftOut = "plycado nest: 1 shape left out: hidden\n"
                             "plycado nest: 1 shape left out: locked\n"
                             "plycado nest: 1 shape left out: shows nothing\n";
const std::string kRefusal = "Cannot read the real outline of a curve: an open subpath, or one "
                             "without segments. Convert it to closed curves and calculate "
                             "again; no bounding box is used in its place.";

class PlycadoShop : public ::testing::Test {
protected:
    void SetUp() override { home_ = lumbrava::testing::freshTestFolder("plycado-shop"); }
    void TearDown() override { fs::remove_all(home_); }

    CliResult run(std::vector<std::string> args) {
        return lumbrava::testing::runPlycado(args, "LC_ALL=C LOCALAPPDATA='" + home_.string() +
                                                       "' APPDATA='" + home_.string() + "'");
    }
    CliResult nest(std::vector<std::string> args) {
        args.insert(args.begin(), {"nest", kShop, "--sheet", "300x300", "--lang", "en"});
        return run(args);
    }

    fs::path home_;
};

// The part counts and the closing list of the parts not placed.
std::string unplacedOf(const std::string &out) {
    const auto at = out.find("Not placed:");
    return at == std::string::npos ? "" : out.substr(at, out.find("\n\n", at) - at + 1);
}

TEST_F(PlycadoShop, DrawingsLoadAsAPersonSeesThem) {
    struct Row {
        const char *name;
        std::vector<std::string> args;
        int code;
        std::string err;
        std::string unplaced; // "" when every part is placed
    };
    const std::string big = "  big: larger than the usable sheet at every angle tried\n";
    // The drawing has filled shapes: the hole drawn over the plate is a part of its own.
    const std::string apart = kLeftOut + "plycado nest: 1 shape(s) inside other shapes nested "
                                         "as parts of their own (the drawing has filled "
                                         "shapes); --keep-inner makes them travel with the "
                                         "part holding them.\n";
    const Row rows[] = {
        // The near-closed hole and the hinge slits load; the root panel is picked.
        {"defaults", {}, 0, apart, "Not placed: 1 of 6 parts\n" + big},
        {"fail unplaced", {"--fail-unplaced"}, 3, apart, "Not placed: 1 of 6 parts\n" + big},
        {"inner shapes", {"--keep-inner"}, 0, kLeftOut, "Not placed: 1 of 5 parts\n" + big},
        {"inner shapes apart", {"--keep-inner", "--no-keep-inner"}, 0, kLeftOut,
         "Not placed: 1 of 6 parts\n" + big},
        {"copies",
         {"--copies", "big=2,hinge=3"},
         0,
         apart,
         "Not placed: 2 of 9 parts\n" + big +
             "  big (copy 2): larger than the usable sheet at every angle tried\n"},
        // The strict reading refuses the first open outline and names it.
        {"strict",
         {"--close-gaps", "0"},
         1,
         kLeftOut + "plycado nest: Part 2 (p-1, at 120.0, 360.0 mm): " + kRefusal + "\n",
         ""},
        {"strict, skipping",
         {"--close-gaps", "0", "--skip-refused"},
         0,
         kLeftOut + "plycado nest: skipped Part 2 (p-1, at 120.0, 360.0 mm): " + kRefusal +
             "\nplycado nest: skipped Part 3 (hinge, at 10.0, 390.0 mm): " + kRefusal + "\n" +
             apart.substr(kLeftOut.size()),
         "Not placed: 1 of 4 parts\n" + big},
        {"unknown part to copy",
         {"--copies", "hole=2", "--keep-inner"},
         1,
         kLeftOut + "plycado nest: no part named 'hole'\n",
         ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CliResult r = nest(row.args);
        EXPECT_EQ(r.code, row.code) << r.err;
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(unplacedOf(r.out), row.unplaced) << r.out;
    }
}

TEST_F(PlycadoShop, BadNewOptionsAreUsageErrors) {
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--close-gaps", "-1"}, {"--close-gaps", "x"},
          {"--copies", "0"}, {"--copies", "2.5"}, {"--copies", "a=1,a=2"}, {"--copies", "=2"}}) {
        const CliResult r = nest(args);
        EXPECT_EQ(r.code, 2) << args[1] << ": " << r.err;
    }
}

TEST_F(PlycadoShop, InfoSaysWhatWasLeftOutAndNothingLeftSaysWhy) {
    const CliResult info = run({"info", kShop});
    EXPECT_EQ(info.code, 0);
    EXPECT_EQ(info.err, "plycado info: 1 forma deixada de fora: oculta\n"
                        "plycado info: 1 forma deixada de fora: bloqueada\n"
                        "plycado info: 1 forma deixada de fora: não mostra nada\n");
    EXPECT_NE(info.out.find("\nroot-panel "), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("locked-panel"), std::string::npos);

    // Only a shape of no size: why nothing was selected comes before the window's text.
    const fs::path flat = home_ / "flat.svg";
    std::ofstream(flat) << "<svg xmlns='http://www.w3.org/2000/svg' width='10mm' height='10mm'>"
                           "<rect width='0' height='0'/></svg>";
    const CliResult none = run({"nest", flat.string(), "--lang", "en"});
    EXPECT_EQ(none.code, 1);
    const std::vector<std::string> err = lines(none.err);
    ASSERT_EQ(err.size(), 2u) << none.err;
    EXPECT_EQ(err[0], "plycado nest: 1 shape left out: shows nothing");
    EXPECT_EQ(err[1], "plycado nest: The drawing has no shapes to nest.");
}

// Copies with inner shapes applied: every copy is a new shape in the saved drawing, with the
// hole riding on its plate; the report lists the part not placed.
TEST_F(PlycadoShop, CopiesAreAppliedAndReported) {
    const fs::path out = home_ / "out.svg";
    const fs::path pdf = home_ / "report.pdf";
    const CliResult r = nest({"--keep-inner", "--copies", "plate=2", "--apply", out.string(),
                              "--pdf", pdf.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const CliResult info = run({"info", out.string(), "--select", "plate,plate-1,hole,hole-1"});
    ASSERT_EQ(info.code, 0) << info.err;
    // Each hole keeps its place on its plate: 20 mm in from the left, 20 mm down from the top.
    std::vector<std::vector<double>> boxes;
    for (const std::string &line : lines(info.out)) {
        std::istringstream in(line);
        std::string id, type, kind;
        double left = 0, top = 0;
        if (in >> id >> type >> kind >> left >> top && kind != "kind")
            boxes.push_back({left, top});
    }
    ASSERT_EQ(boxes.size(), 4u) << info.out;
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(boxes[2 + k][0] - boxes[k][0], 12, 1e-3) << info.out;
        EXPECT_NEAR(boxes[k][1] - boxes[2 + k][1], 12, 1e-3) << info.out;
    }
    if (!lumbrava::testing::havePdfReaders())
        GTEST_SKIP() << "qpdf, pdftotext or pdftoppm is not installed";
    const auto sheets = r.out.find("Sheet 1 of 1 ") != std::string::npos ? 1 : 2;
    const std::string text = lumbrava::testing::readPdfWithReaders(pdf, 1 + sheets);
    EXPECT_NE(text.find("Parts not placed: 1"), std::string::npos) << text;
    EXPECT_NE(text.find("big: larger than the usable sheet"), std::string::npos) << text;
}

} // namespace
