#include "tests/cli/CliRun.h"

#include "bindings/gdiplus/Bitmap.h"
#include "bindings/gdiplus/Graphics.h"
#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Matrix.h"
#include "bindings/gdiplus/Region.h"
#include "bindings/platform/SafeFile.h"
#include "bindings/svgdoc/SvgDocument.h"
#include "geometry/uNestContour.h"
#include "geometry/uNestRefine.h"
#include "geometry/uNestSelection.h"
#include "nesting/uNestRun.h"
#include "platform/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using lumbrava::platform::ComPtr;
using lumbrava::testing::CliResult;
using lumbrava::testing::lines;
using lumbrava::testing::slurp;
namespace fs = std::filesystem;
namespace gdi = lumbrava::gdiplus;
namespace geo = lumbrava::geometry;
namespace svg = lumbrava::svgdoc;
namespace vg = lumbrava::vgcore;

std::string example(const std::string &name) {
    return std::string(LUMBRAVA_SOURCE_DIR) + "/examples/" + name;
}
std::string fixture(const std::string &name) {
    return std::string(LUMBRAVA_TEST_DATA) + "/" + name;
}

// A drawing, the options given to plycado, and the same options as run parameters.
struct ApplyCase {
    const char *name;
    std::string drawing;
    std::vector<std::string> options;
    lumbrava::nesting::TParametrosEncaixe run;
    bool sheetOutline = true;
};

void PrintTo(const ApplyCase &c, std::ostream *os) {
    *os << c.name;
}

lumbrava::nesting::TParametrosEncaixe params(double w, double h, bool mirror = false,
                                             bool holes = true, int rotation = 5) {
    lumbrava::nesting::TParametrosEncaixe p;
    p.ChapaLMm = w;
    p.ChapaAMm = h;
    p.PermitirEspelhar = mirror;
    p.PermitirVazados = holes;
    p.ModoAngulo = rotation;
    return p;
}

class PlycadoApply : public ::testing::TestWithParam<ApplyCase> {
protected:
    void SetUp() override {
        home_ = lumbrava::testing::freshTestFolder("plycado-apply");
        // The calculation made here logs too.
        env_.set("LOCALAPPDATA", home_.string());
        env_.set("APPDATA", home_.string());
    }
    void TearDown() override { fs::remove_all(home_); }

    CliResult nest(std::vector<std::string> args) {
        args.insert(args.begin(), "nest");
        return lumbrava::testing::runPlycado(args, "LC_ALL=C LOCALAPPDATA='" + home_.string() +
                                                       "' APPDATA='" + home_.string() + "'");
    }
    std::string out(const std::string &name) const { return (home_ / name).string(); }

    fs::path home_;
    lumbrava::testing::ScopedEnv env_;
};

// The outline of a shape of a saved drawing in absolute document millimetres, y up.
std::unique_ptr<gdi::GraphicsPath> absoluteOutline(const ComPtr<vg::IVGShape> &shape, double f) {
    auto path = geo::ExtrairContorno(shape, f, nullptr);
    const gdi::Matrix toDocument(1, 0, 0, -1, static_cast<float>(shape->leftX() * f),
                                 static_cast<float>(shape->topY() * f));
    EXPECT_EQ(path->Transform(toDocument), gdi::Status::Ok);
    return path;
}

// The drawing written by --apply holds every placed shape where the calculation put it, on
// its sheet, clear of every other moved shape, with one outline rectangle per sheet; the
// input is left as it was and a real reader opens the result.
TEST_P(PlycadoApply, AppliedDrawingMatchesTheLayout) {
    const ApplyCase &c = GetParam();
    const std::string input = slurp(c.drawing);
    const std::string applied = out("applied.svg");
    std::vector<std::string> args{c.drawing, "--apply", applied};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliResult r = nest(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(slurp(c.drawing), input);
    EXPECT_EQ(std::system(("/usr/bin/rsvg-convert '" + applied + "' >/dev/null").c_str()), 0);

    // The same calculation in this process tells where every shape must be.
    auto app = lumbrava::platform::makeCom<svg::SvgApplication>();
    ComPtr<svg::SvgDocument> source = app->openDocument(c.drawing);
    source->selectAll();
    geo::SelectionLoad load;
    geo::CarregarSelecao(app, load);
    const auto layout = lumbrava::nesting::ExecutarEncaixe(load.pecas, c.run);
    ASSERT_FALSE(layout.Chapas.empty());

    ComPtr<svg::SvgDocument> result = svg::SvgDocument::open(applied);
    const double f = result->millimetresPerUnit();
    EXPECT_EQ(result->topLevelShapes()->count(),
              source->topLevelShapes()->count() +
                  (c.sheetOutline ? static_cast<int>(layout.Chapas.size()) : 0));

    gdi::Bitmap bitmap(1, 1);
    const auto graphics = gdi::Graphics::FromImage(bitmap);
    struct Moved {
        std::string id;
        std::unique_ptr<gdi::Region> region;
    };
    std::vector<Moved> moved;
    for (std::size_t i = 0; i < layout.Chapas.size(); ++i) {
        const double sheetX = static_cast<double>(i) * (c.run.ChapaLMm + 200);
        for (const geo::TPecaNesting *p : layout.Chapas[i]->Pecas) {
            const std::string id = p->ShapeRef->name();
            ASSERT_FALSE(id.empty());
            ComPtr<vg::IVGShape> shape = result->shapeById(id);
            ASSERT_TRUE(shape) << id;
            EXPECT_NEAR(shape->leftX() * f, sheetX + p->PosXMm, 1e-6) << id;
            EXPECT_NEAR((shape->topY() - shape->height()) * f, p->PosYMm, 1e-6) << id;

            auto outline = absoluteOutline(shape, f);
            const gdi::RectF box = outline->GetBounds();
            // Inside the sheet's margin, give or take the flattening of the curves.
            constexpr double kSlack = 0.2;
            EXPECT_GE(box.GetLeft(), sheetX + c.run.MargemMm - kSlack) << id;
            EXPECT_LE(box.GetRight(), sheetX + c.run.ChapaLMm - c.run.MargemMm + kSlack) << id;
            EXPECT_GE(box.GetTop(), c.run.MargemMm - kSlack) << id; // smallest y
            EXPECT_LE(box.GetBottom(), c.run.ChapaAMm - c.run.MargemMm + kSlack) << id;

            // The shape is the one the preview shows: its outline covers the placed outline of
            // the layout up to the flattening of its curves.
            auto shown = p->PathFinal->Clone();
            const gdi::Matrix toSheet(1, 0, 0, -1, static_cast<float>(sheetX + p->PosXMm),
                                      static_cast<float>(p->PosYMm + p->AlturaRotacionadaMm));
            ASSERT_EQ(shown->Transform(toSheet), gdi::Status::Ok);
            gdi::Region difference(*shown);
            ASSERT_EQ(difference.Xor(gdi::Region(*outline)), gdi::Status::Ok);
            const double area = gdi::Region(*shown).GetArea();
            EXPECT_LE(difference.GetArea(), 0.01 * area + 2) << id << " area " << area;

            auto region = geo::RegionFromPath(*outline, c.run.PermitirVazados);
            for (const Moved &m : moved) {
                gdi::Region common(*region);
                ASSERT_EQ(common.Intersect(*m.region), gdi::Status::Ok);
                EXPECT_TRUE(common.IsEmpty(*graphics)) << id << " overlaps " << m.id;
            }
            moved.push_back({id, std::move(region)});
        }
    }
    // Shapes that fit nowhere stay where they were.
    for (const auto &p : load.pecas) {
        if (p->Encaixou)
            continue;
        ComPtr<vg::IVGShape> shape = result->shapeById(p->ShapeRef->name());
        ASSERT_TRUE(shape);
        EXPECT_NEAR(shape->leftX(), p->OriginalLeft, 1e-9);
        EXPECT_NEAR(shape->topY(), p->OriginalTop, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, PlycadoApply,
    ::testing::Values(ApplyCase{"brackets", example("brackets.svg"), {}, params(1220, 2440)},
                      ApplyCase{"gaskets", example("gaskets.svg"), {}, params(1220, 2440)},
                      ApplyCase{"oversize", example("oversize.svg"), {}, params(1220, 2440)},
                      ApplyCase{"signs", example("signs.svg"), {}, params(1220, 2440)},
                      ApplyCase{"bracketsSmallSheetsMirrored",
                                example("brackets.svg"),
                                {"--sheet", "250x250", "--mirror"},
                                params(250, 250, true)},
                      ApplyCase{"gasketsNoHoles",
                                example("gaskets.svg"),
                                {"--sheet", "400x300", "--no-holes", "--rotation", "90"},
                                params(400, 300, false, false, 3)},
                      ApplyCase{"signsSmallSheets",
                                example("signs.svg"),
                                {"--sheet", "500x400", "--mirror"},
                                params(500, 400, true)},
                      ApplyCase{"signsNoSheetOutline",
                                example("signs.svg"),
                                {"--sheet", "500x400", "--no-sheet-outline"},
                                params(500, 400),
                                false},
                      ApplyCase{"inchDrawing",
                                fixture("apply_inch.svg"),
                                {"--unit", "in", "--sheet", "20x12"},
                                params(20 * 25.4, 12 * 25.4)}),
    [](const auto &info) { return std::string(info.param.name); });

class PlycadoApplyFiles : public PlycadoApply {};

// Written over the input only when the output path names it.
TEST_F(PlycadoApplyFiles, OverwritesTheInputOnlyWhenNamed) {
    const std::string copy = out("gaskets.svg");
    fs::copy_file(example("gaskets.svg"), copy);
    const std::string before = slurp(copy);
    const CliResult r = nest({copy, "--apply", (home_ / "." / "gaskets.svg").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(slurp(copy), before);
    ComPtr<svg::SvgDocument> again = svg::SvgDocument::open(copy);
    EXPECT_GT(again->topLevelShapes()->count(), 0);
}

// A failing apply writes nothing, leaves an existing output file as it was, and says why in
// one line.
TEST_F(PlycadoApplyFiles, NothingWrittenOnError) {
    const std::string applied = out("applied.svg");
    lumbrava::platform::writeFileAtomically(applied, "old");
    CliResult r =
        nest({example("oversize.svg"), "--select", "hoarding-1500x2600", "--apply", applied});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("nada a aplicar"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(applied), "old");

    const std::string missingFolder = out("no-such-folder/applied.svg");
    r = nest({example("gaskets.svg"), "--apply", missingFolder});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_FALSE(fs::exists(missingFolder));
}

// A write that fails after the applied drawing was saved (here the report, whose file name is
// a folder) leaves no output behind: the new files are gone and a drawing written over,
// even the input itself, holds what it held before.
TEST_F(PlycadoApplyFiles, LaterWriteFailureLeavesNoOutput) {
    const std::string folderAsFile = out("report.pdf");
    fs::create_directories(folderAsFile);

    const std::string applied = out("applied.svg");
    CliResult r = nest({example("gaskets.svg"), "--apply", applied, "--pdf", folderAsFile});
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_FALSE(fs::exists(applied));

    const std::string copy = out("gaskets.svg");
    fs::copy_file(example("gaskets.svg"), copy);
    const std::string before = slurp(copy);
    r = nest({copy, "--apply", copy, "--svg", out("sheets.svg"), "--pdf", folderAsFile});
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(slurp(copy), before);
    for (const auto &entry : fs::directory_iterator(home_))
        if (entry.path() != fs::path(copy)) {
            EXPECT_NE(entry.path().extension(), ".svg") << entry.path() << " left behind";
        }
}

// Two outputs that name one file would leave only the later: refused, nothing written.
TEST_F(PlycadoApplyFiles, TwoOutputsNamingOneFileAreRefused) {
    const std::string applied = out("applied.svg");
    const CliResult r = nest({example("gaskets.svg"), "--apply", applied, "--svg",
                              (home_ / "." / "applied.svg").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("mesmo arquivo"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(applied));
}

} // namespace
