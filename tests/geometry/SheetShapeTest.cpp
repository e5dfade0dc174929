// Sheet shapes: what a drawing's figures make of a sheet, its area and usable area, and what
// remains of it once parts are cut out.

#include "geometry/SheetShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace lumbrava::geometry {
namespace {

RingMm box(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

RingMm circle(double cx, double cy, double r, int n = 360) {
    RingMm ring;
    for (int i = 0; i < n; ++i)
        ring.push_back({cx + r * std::cos(2 * std::numbers::pi * i / n),
                        cy + r * std::sin(2 * std::numbers::pi * i / n)});
    return ring;
}

struct MakeCase {
    const char *name;
    std::vector<RingMm> figures;
    std::vector<RingMm> defects;
    int outlines;
    std::size_t holes;
    double width, height, area; // of the shape, when there is one
};

TEST(SheetShape, WhatTheFiguresMake) {
    const std::vector<MakeCase> rows = {
        {"offcut_anywhere", {box(100, 50, 400, 250)}, {}, 1, 0, 300, 200, 60000},
        {"hole_even_odd", {box(0, 0, 300, 200), box(100, 50, 150, 100)}, {}, 1, 1, 300, 200,
         60000 - 2500},
        {"defect_clipped_to_the_sheet", {box(0, 0, 300, 200)}, {box(280, 0, 320, 40)}, 1, 0, 300,
         200, 60000 - 800},
        {"two_boards", {box(0, 0, 100, 100), box(200, 0, 300, 100)}, {}, 2, 0, 0, 0, 0},
        {"island_in_a_hole", {box(0, 0, 300, 300), box(50, 50, 250, 250), box(100, 100, 200, 200)},
         {}, 2, 0, 0, 0, 0},
        {"no_area", {{{0, 0}, {100, 0}}}, {}, 0, 0, 0, 0, 0},
        {"only_defects", {}, {box(0, 0, 10, 10)}, 0, 0, 0, 0, 0},
    };
    for (const MakeCase &row : rows) {
        SCOPED_TRACE(row.name);
        const SheetShapeReading made = MakeSheetShape(row.figures, row.defects);
        EXPECT_EQ(made.outlines, row.outlines);
        ASSERT_EQ(made.shape.has_value(), row.outlines == 1);
        if (!made.shape)
            continue;
        EXPECT_EQ(made.shape->holes.size(), row.holes);
        EXPECT_NEAR(made.shape->widthMm, row.width, 1e-6);
        EXPECT_NEAR(made.shape->heightMm, row.height, 1e-6);
        EXPECT_NEAR(SheetShapeArea(*made.shape), row.area, 1e-3);
        for (const PointMm &p : made.shape->outline) {
            EXPECT_GE(p.x, -1e-9);
            EXPECT_GE(p.y, -1e-9);
        }
    }
}

double ringsArea(const std::vector<RingMm> &rings) {
    double sum = 0;
    for (const RingMm &r : rings)
        for (std::size_t i = 0; i < r.size(); ++i) {
            const PointMm &a = r[i], &b = r[(i + 1) % r.size()];
            sum += (a.x * b.y - b.x * a.y) / 2;
        }
    return sum;
}

TEST(SheetShape, UsableAreaKeepsTheMarginRoundHolesAndDefects) {
    const SheetShape plain = RectangleSheet(300, 200);
    EXPECT_NEAR(ringsArea(UsableArea(plain, 10)), 280.0 * 180, 1e-3);
    // A knot of 20 mm radius grows by the margin to 30 mm (its arcs within 0.002 mm).
    const SheetShape knotted = *MakeSheetShape({box(0, 0, 300, 200)}, {circle(150, 100, 20)}).shape;
    EXPECT_NEAR(ringsArea(UsableArea(knotted, 10)), 280.0 * 180 - std::numbers::pi * 900, 2);
    // The line through the knot's centre is free up to 30 mm either side of it.
    const auto spans = SpansAt(UsableArea(knotted, 10), 100);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_NEAR(spans[0].first, 10, 1e-3);
    EXPECT_NEAR(spans[0].second, 120, 0.01);
    EXPECT_NEAR(spans[1].first, 180, 0.01);
    EXPECT_NEAR(spans[1].second, 290, 1e-3);
}

TEST(SheetShape, WhatRemainsOfASheet) {
    const SheetShape sheet = RectangleSheet(400, 300);
    // Nothing cut: the whole sheet.
    const auto whole = LeftoverOf(sheet, {}, 10, 20);
    ASSERT_TRUE(whole);
    EXPECT_NEAR(SheetShapeArea(*whole), 120000, 1e-3);
    // A part on the left 200 mm with a 10 mm gap: the right 190 mm remain, square corners.
    const auto half = LeftoverOf(sheet, {box(0, 0, 200, 300)}, 10, 20);
    ASSERT_TRUE(half);
    EXPECT_NEAR(SheetShapeArea(*half), 190.0 * 300, 1e-2);
    EXPECT_EQ(half->outline.size(), 4u);
    // A 5 mm strip left above a part is a sliver, dropped with the 20 mm the part leaves
    // nowhere else; an L of parts leaves the corner.
    const auto sliver = LeftoverOf(sheet, {box(0, 0, 400, 285)}, 10, 20);
    EXPECT_FALSE(sliver);
    const auto corner = LeftoverOf(sheet, {box(0, 0, 400, 100), box(0, 0, 150, 300)}, 10, 20);
    ASSERT_TRUE(corner);
    EXPECT_NEAR(SheetShapeArea(*corner), 240.0 * 190, 1e-2);
    // Of two pieces left, the larger one.
    const auto split = LeftoverOf(sheet, {box(100, 0, 140, 300)}, 0, 20);
    ASSERT_TRUE(split);
    EXPECT_NEAR(SheetShapeArea(*split), 260.0 * 300, 1e-2);
    // A sheet's hole stays a hole of what remains.
    const SheetShape holed = *MakeSheetShape({box(0, 0, 400, 300), box(250, 100, 300, 150)}, {}).shape;
    const auto kept = LeftoverOf(holed, {box(0, 0, 150, 300)}, 10, 20);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->holes.size(), 1u);
    EXPECT_NEAR(SheetShapeArea(*kept), 240.0 * 300 - 2500, 1e-2);
}

} // namespace
} // namespace lumbrava::geometry
