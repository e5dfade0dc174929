// DXF drawings read into the editor's document: entity kinds, blocks, units, layers, colours,
// chaining, and the refusals of broken files.

#include "bindings/dxfdoc/DxfDocument.h"
#include "bindings/dxfdoc/DxfOutlines.h"
#include "bindings/platform/Errors.h"
#include "geometry/uNestSelection.h"
#include "i18n/uNestI18n.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace lumbrava;
using platform::ComPtr;

std::string fixture(const std::string &name) {
    return std::string(LUMBRAVA_TEST_DATA) + "/" + name;
}

struct ShapeRow {
    std::string id;
    int type;
    int subPaths;
    double left, top, width, height;
};

struct ReadCase {
    std::string name;
    std::string file;
    int unit;
    std::vector<ShapeRow> shapes; // what a select-all picks, in order
};

int subPathCount(const ComPtr<vgcore::IVGShape> &s) {
    if (s->type() != vgcore::kShapeGroup)
        return s->displayCurve()->subPaths()->count();
    int n = 0;
    for (int i = 1; i <= s->shapes()->count(); ++i)
        n += subPathCount(s->shapes()->item(i));
    return n;
}

class DxfRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DxfRead, ShapesAsAPersonSeesTheParts) {
    const ReadCase &c = GetParam();
    auto doc = dxfdoc::openDxf(fixture(c.file));
    EXPECT_EQ(doc->unit(), c.unit);
    auto range = doc->topLevelShapes();
    ASSERT_EQ(range->count(), static_cast<int>(c.shapes.size()));
    for (int i = 1; i <= range->count(); ++i) {
        const ShapeRow &row = c.shapes[static_cast<std::size_t>(i - 1)];
        auto s = range->item(i);
        SCOPED_TRACE(row.id);
        EXPECT_EQ(s->name(), row.id);
        EXPECT_EQ(s->type(), row.type);
        if (row.subPaths >= 0) { // -1: glyph outlines, counted by the font
            EXPECT_EQ(subPathCount(s), row.subPaths);
        }
        // Curves are kept as curves: the bounds are the curves' own, not a polygon's.
        EXPECT_NEAR(s->leftX(), row.left, 1e-3);
        EXPECT_NEAR(s->topY(), row.top, 1e-3);
        EXPECT_NEAR(s->width(), row.width, 1e-3);
        EXPECT_NEAR(s->height(), row.height, 1e-3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DxfRead,
    ::testing::Values(
        // Loose lines and an arc, with gaps of 0.01 and 0.02, around a circle: one part.
        ReadCase{"LinesArcsChained",
                 "lines_arcs.dxf",
                 vgcore::kUnitMillimetre,
                 {{"A1", 3, 2, 0, 50, 125, 50}}},
        // Bulges make the slot's round ends; the open polyline stays an open shape.
        ReadCase{"PolylineBulges",
                 "lwpolyline_bulge.dxf",
                 vgcore::kUnitMillimetre,
                 {{"C1", 3, 1, -10, 20, 80, 20}, {"C2", 3, 1, 0, 60, 30, 20}}},
        // The old POLYLINE with VERTEX entities and a bulge, as R12 files have it.
        ReadCase{"OldPolylineWithVertices",
                 "polyline_r12.dxf",
                 vgcore::kUnitMillimetre,
                 {{"2D", 3, 1, 0, 20, 50, 20}}},
        // A spline outline with a spline hole and an island in the hole: one part.
        ReadCase{"SplineWithHoleAndIsland",
                 "spline_holes.dxf",
                 vgcore::kUnitMillimetre,
                 {{"D1", 3, 3, -5.405, 109.160, 115.405, 116.660}}},
        ReadCase{"Ellipses",
                 "ellipse.dxf",
                 vgcore::kUnitMillimetre,
                 {{"E1", 3, 1, 30, 60, 40, 20}, {"E2", 3, 1, 140, 70, 10, 40}}},
        // A plate inserted plainly, scaled 2 and turned 90, mirrored, and twice through a
        // nested block.
        ReadCase{"Blocks",
                 "blocks.dxf",
                 vgcore::kUnitMillimetre,
                 {{"F1", 7, 2, 90, 105, 20, 10},
                  {"F2", 7, 2, 190, 120, 20, 40},
                  {"F3", 7, 2, 290, 105, 20, 10},
                  {"F4", 7, 4, 400, 110, 50, 10}}},
        ReadCase{"Inches", "units_in.dxf", vgcore::kUnitInch, {{"51", 3, 1, 0, 1, 2, 1}}},
        ReadCase{
            "Centimetres", "units_cm.dxf", vgcore::kUnitCentimetre, {{"51", 3, 1, 0, 1, 2, 1}}},
        ReadCase{"UnitlessAsMillimetres",
                 "units_none.dxf",
                 vgcore::kUnitMillimetre,
                 {{"51", 3, 1, 0, 1, 2, 1}}},
        // An engraved circle on another layer and a text inside a cut outline join its part;
        // texts outside stay texts.
        ReadCase{"TextAndEngravingInsideAPart",
                 "text_label.dxf",
                 vgcore::kUnitMillimetre,
                 {{"1A", 7, -1, 0, 40, 100, 40},
                  {"1C", 6, -1, 140.014, 17.819, 10.180, 16.628},
                  {"1D", 6, -1, 199.980, 39.993, 15.615, 13.423}}},
        // Open lines inside a part (one on its own layer) belong to it.
        ReadCase{"OpenLinesInsideAPart",
                 "score_lines.dxf",
                 vgcore::kUnitMillimetre,
                 {{"3B", 7, 3, 0, 40, 100, 40}}},
        // Hinge slits ending on the outline belong to it too.
        ReadCase{"SlitsEndingOnTheOutline",
                 "hinge_edge.dxf",
                 vgcore::kUnitMillimetre,
                 {{"4B", 3, 4, 0, 40, 100, 40}}},
        // A frame on a frozen layer takes no part with it.
        ReadCase{"FrameOnAFrozenLayer",
                 "frame_frozen.dxf",
                 vgcore::kUnitMillimetre,
                 {{"5B", 3, 1, 30, 70, 40, 40}, {"5C", 3, 1, 130, 70, 40, 40}}},
        // Frozen and off layers are left out.
        ReadCase{"Layers",
                 "layers.dxf",
                 vgcore::kUnitMillimetre,
                 {{"41", 3, 1, 5, 15, 10, 10},
                  {"42", 3, 1, 25, 15, 10, 10},
                  {"45", 3, 1, 85, 15, 10, 10}}}),
    [](const auto &info) { return info.param.name; });

TEST(DxfRead, ColoursComeFromTheLayerTheIndexOrTheTrueColour) {
    auto doc = dxfdoc::openDxf(fixture("layers.dxf"));
    auto range = doc->topLevelShapes();
    const auto rgb = [&](int i) {
        auto c = range->item(i)->outline()->color();
        return std::array{c->red(), c->green(), c->blue()};
    };
    EXPECT_EQ(rgb(1), (std::array{255, 0, 0}));        // by layer: CUT is 1, red
    EXPECT_EQ(rgb(2), (std::array{0x12, 0x34, 0x56})); // true colour
    EXPECT_EQ(rgb(3), (std::array{0, 255, 0}));        // index 3, green
    EXPECT_EQ(range->item(1)->layer()->name(), "CUT");
}

TEST(DxfRead, PartsLoadAsPiecesWithTheirHoles) {
    auto app = platform::makeCom<svgdoc::SvgApplication>();
    auto doc = dxfdoc::openDxf(fixture("lines_arcs.dxf"));
    app->setActiveDocument(doc);
    doc->selectAll();
    geometry::SelectionLoad load;
    geometry::CarregarSelecao(app, load);
    ASSERT_EQ(load.pecas.size(), 1u);
    // 100 x 50 with a half disc of radius 25, less the hole of radius 10.
    const double area = 5000 + std::numbers::pi * 625 / 2 - std::numbers::pi * 100;
    EXPECT_NEAR(load.pecas[0]->AreaMm, area, area * 0.02);
    EXPECT_NEAR(load.pecas[0]->LarguraMm, 125, 1e-3);

    // A part with score lines inside loads as one piece: the lines ride with it.
    auto scored = dxfdoc::openDxf(fixture("score_lines.dxf"));
    app->setActiveDocument(scored);
    scored->selectAll();
    geometry::SelectionLoad second;
    geometry::CarregarSelecao(app, second);
    ASSERT_EQ(second.pecas.size(), 1u);
    EXPECT_NEAR(second.pecas[0]->AreaMm, 4000, 80);
}

struct BrokenCase {
    std::string name;
    std::string file;
    std::string message; // after the file name
};

class DxfBroken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(DxfBroken, OneLineNamingTheFileAndTheFault) {
    const BrokenCase &c = GetParam();
    const std::string path = fixture(c.file);
    // The English texts; the Portuguese ones are tested with the command line's.
    i18n::UseLanguage(i18n::kLanguageEn);
    try {
        dxfdoc::openDxf(path);
        FAIL() << "no error";
    } catch (const FileError &e) {
        EXPECT_EQ(std::string(e.what()), path + c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DxfBroken,
    ::testing::Values(
        BrokenCase{"Binary", "broken_binary.dxf",
                   ": a binary DXF file; save the drawing as a text (ASCII) DXF"},
        BrokenCase{"Truncated", "broken_truncated.dxf",
                   ":13: the file ends inside a group (cut short?)"},
        BrokenCase{"BadNumber", "broken_number.dxf", ":22: '1.5x' is not a finite number"},
        BrokenCase{"NotDxf", "broken_text.dxf",
                   ":1: not a DXF file ('<svg xmlns='http://www.w3.org/2000/svg'/' is no "
                   "group code)"},
        BrokenCase{"SelfInsert", "broken_self_insert.dxf", ": the block 'LOOP' inserts itself"},
        // Seven blocks, each inserting the one before as a 100 x 100 array.
        BrokenCase{"BlocksMultiplyingPastAnyDrawing", "broken_block_bomb.dxf",
                   ": more than 500,000 entities once its blocks are inserted"},
        BrokenCase{"Missing", "no_such.dxf", ": file not found"}),
    [](const auto &info) { return info.param.name; });

TEST(DxfChain, PiecesMeetWithinTheToleranceOnly) {
    // Three sides of a square and a fourth that misses its corner by `gap`.
    struct Row {
        double gap;
        std::size_t parts;
        bool open;
    };
    for (const Row row : {Row{0.0, 1, false}, Row{0.04, 1, false}, Row{0.5, 1, true}}) {
        SCOPED_TRACE(row.gap);
        std::vector<dxfdoc::Piece> pieces(4);
        const dxfdoc::Pt corners[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        for (int i = 0; i < 4; ++i) {
            pieces[static_cast<std::size_t>(i)].start = corners[i];
            pieces[static_cast<std::size_t>(i)].segs.push_back(
                {false, {}, {}, corners[(i + 1) % 4]});
        }
        pieces[3].segs[0].end.y = row.gap;
        // The second piece reversed: chaining turns it round.
        pieces[1].reverse();
        const auto parts = dxfdoc::assembleParts(pieces, 0.05);
        ASSERT_EQ(parts.size(), row.parts);
        EXPECT_EQ(parts[0].open, row.open);
        EXPECT_EQ(parts[0].outlines[0].segs.size(), 4u);
    }
}

} // namespace

namespace {

dxfdoc::Piece segment(dxfdoc::Pt a, dxfdoc::Pt b) {
    dxfdoc::Piece p;
    p.start = a;
    p.segs.push_back({false, {}, {}, b});
    return p;
}

// An edge drawn twice is merged where it leaves a chain open; a line drawn twice inside a part
// (which did not refuse the drawing before) stays as it was read.
TEST(DxfChain, AnEdgeDrawnTwiceIsMergedOnlyWhereItLeavesAChainOpen) {
    const dxfdoc::Pt c[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    std::vector<dxfdoc::Piece> square;
    for (int i = 0; i < 4; ++i)
        square.push_back(segment(c[i], c[(i + 1) % 4]));

    std::vector<dxfdoc::Piece> doubled = square;
    doubled.insert(doubled.begin(), segment(c[1], c[2]));
    auto parts = dxfdoc::assembleParts(doubled, 0.05);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_FALSE(parts[0].open);
    EXPECT_EQ(parts[0].outlines.size(), 1u);
    EXPECT_EQ(parts[0].outlines[0].segs.size(), 4u);

    std::vector<dxfdoc::Piece> scored = square;
    scored.push_back(segment({2, 5}, {8, 5}));
    scored.push_back(segment({2, 5}, {8, 5}));
    // The two lines chain into one there and back, inside the square, as before.
    parts = dxfdoc::assembleParts(scored, 0.05);
    ASSERT_EQ(parts.size(), 1u);
    ASSERT_EQ(parts[0].outlines.size(), 2u);
    EXPECT_EQ(parts[0].outlines[1].segs.size(), 2u);
}

} // namespace
