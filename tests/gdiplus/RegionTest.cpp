/*
 * Checks region arithmetic by building paths from squares, rings and polygons, turning them into
 * regions and comparing area, bounds, hit tests and scan rectangles with values worked out by
 * hand. Area is the common measure: the helpers below build the shapes, and the scan rectangles
 * are summed so that their total can be held against the region's own area. The later tests
 * combine and transform regions in place, so a check often depends on the steps before it in the
 * same test. Failures are read from the returned or last status, and a refused operation must
 * leave its region as it was.
 */
#include "bindings/gdiplus/Region.h"
#include "bindings/gdiplus/Bitmap.h"
#include "bindings/gdiplus/Graphics.h"
#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace lumbrava::gdiplus {
namespace {

// Adds a closed axis-aligned square, counter-clockwise on screen when `reversed`.
void addSquare(GraphicsPath &path, float x, float y, float side, bool reversed = false) {
    std::vector<PointF> p{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    // Swapping the second and fourth corners turns the direction round but keeps the start point:
    // (0,0), (10,0), (10,10), (0,10) becomes (0,0), (0,10), (10,10), (10,0).
    if (reversed) {
        std::swap(p[1], p[3]);
    }
    path.AddPolygon(p);
}

// A 10 x 10 square around a 4 x 4 one, so the area is 100 - 16 = 84 when the inner square is a
// hole and 100 when it is filled.
GraphicsPath ring(FillMode mode, bool holeReversed) {
    GraphicsPath path(mode);
    addSquare(path, 0, 0, 10);
    addSquare(path, 3, 3, 4, holeReversed);
    return path;
}

// A regular polygon approximating a circle.
GraphicsPath polygon(int n, float cx, float cy, float r, float phase = 0.0f) {
    std::vector<PointF> p;
    for (int i = 0; i < n; ++i) {
        // The angle stays in double and only the finished point is rounded to float. Equal
        // arguments give identical points, which the test of coincident copies relies on.
        const double a = phase + 2.0 * std::numbers::pi * i / n;
        p.emplace_back(static_cast<float>(cx + r * std::cos(a)),
                       static_cast<float>(cy + r * std::sin(a)));
    }
    GraphicsPath path;
    path.AddPolygon(p);
    return path;
}

// Asks for the count first to size the buffer, so both calls must get the same matrix. The sum
// matches the region's area only if the rectangles neither overlap nor leave gaps.
double scansArea(const Region &region, const Matrix *matrix) {
    const unsigned n = region.GetRegionScansCount(matrix);
    std::vector<RectF> rects(n);
    // Starts at a value no real count can have, so a call that leaves it unset fails the
    // comparison below.
    int count = -1;
    EXPECT_EQ(region.GetRegionScans(matrix, rects.data(), &count), Status::Ok);
    EXPECT_EQ(count, static_cast<int>(n));
    double sum = 0.0;
    for (const RectF &r : rects) {
        EXPECT_GT(r.Width, 0.0f);
        EXPECT_GT(r.Height, 0.0f);
        sum += static_cast<double>(r.Width) * r.Height;
    }
    return sum;
}

TEST(Region, RingAreaUnderEachFillMode) {
    // Even-odd ignores direction: a point in the inner square lies inside two outlines either way,
    // so it stays unfilled.
    EXPECT_DOUBLE_EQ(Region(ring(FillMode::Alternate, false)).GetArea(), 84.0);
    EXPECT_DOUBLE_EQ(Region(ring(FillMode::Alternate, true)).GetArea(), 84.0);
    // Two nested squares of the same direction: non-zero fills the inner one too.
    EXPECT_DOUBLE_EQ(Region(ring(FillMode::Winding, false)).GetArea(), 100.0);
    // The reversed inner square brings the winding number there to 1 - 1 = 0, which makes it a
    // hole.
    EXPECT_DOUBLE_EQ(Region(ring(FillMode::Winding, true)).GetArea(), 84.0);

    const Region r(ring(FillMode::Alternate, false));
    EXPECT_TRUE(r.IsVisible(1, 1));
    EXPECT_FALSE(r.IsVisible(5, 5));
    EXPECT_TRUE(r.IsVisible(3, 5)); // the hole's edge belongs to the region
    EXPECT_EQ(r.GetBounds(), RectF(0, 0, 10, 10));
}

// Exact copies of a figure are reduced before the union; what they fill must not change.
TEST(Region, CopiesOfAFigureFillWhatTheyFillTogether) {
    struct Square {
        float x, y, side;
        bool reversed;
        int copies;
    };
    struct Row {
        const char *name;
        FillMode mode;
        std::vector<Square> squares;
        double area;
    };
    // Under even-odd only the parity of the copies counts: three fill like one, four like none,
    // and a pair around a single small square leaves just the small one, 4 x 4 = 16. Under
    // non-zero the directions add up: in the hole, two copies and one reversed give 2 - 1 = 1,
    // still filled, while two reversed give 2 - 2 = 0 and leave 84.
    const Row rows[] = {
        {"three copies, even-odd", FillMode::Alternate, {{0, 0, 10, false, 3}}, 100.0},
        {"four copies cancel, even-odd", FillMode::Alternate, {{0, 0, 10, false, 4}}, 0.0},
        {"a pair cancels around a square, even-odd",
         FillMode::Alternate,
         {{0, 0, 10, false, 2}, {3, 3, 4, false, 1}},
         16.0},
        {"a pair of holes cancels, even-odd",
         FillMode::Alternate,
         {{0, 0, 10, false, 1}, {3, 3, 4, true, 2}},
         100.0},
        {"five copies, non-zero", FillMode::Winding, {{0, 0, 10, false, 5}}, 100.0},
        {"two copies over one reversed hole, non-zero",
         FillMode::Winding,
         {{0, 0, 10, false, 2}, {3, 3, 4, true, 1}},
         100.0},
        {"two copies under two reversed holes, non-zero",
         FillMode::Winding,
         {{0, 0, 10, false, 2}, {3, 3, 4, true, 2}},
         84.0},
        {"a copy and its reverse, non-zero",
         FillMode::Winding,
         {{0, 0, 10, false, 1}, {0, 0, 10, true, 1}},
         0.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        GraphicsPath path(row.mode);
        for (const Square &q : row.squares) {
            for (int i = 0; i < q.copies; ++i) {
                addSquare(path, q.x, q.y, q.side, q.reversed);
            }
        }
        const Region region(path);
        // Figures that cancel to nothing are a valid empty region, not an error.
        EXPECT_EQ(region.GetLastStatus(), Status::Ok);
        EXPECT_DOUBLE_EQ(region.GetArea(), row.area);
        EXPECT_EQ(region.IsEmpty(), row.area == 0.0);
    }
}

// Thousands of copies on one spot and a region taken from itself, each once quadratic in
// Clipper's joining of coincident edges (ctest's time limit is the guard).
TEST(Region, CoincidentCopiesAndARegionLessItself) {
    for (const FillMode mode : {FillMode::Alternate, FillMode::Winding}) {
        GraphicsPath path(mode);
        // The count must be odd: under even-odd an even number of copies would cancel to an empty
        // region instead of one polygon.
        for (int i = 0; i < 20001; ++i) {
            path.AddPath(polygon(64, 50, 50, 10), false);
        }
        const Region region(path);
        EXPECT_NEAR(region.GetArea(), Region(polygon(64, 50, 50, 10)).GetArea(), 1e-9);
    }
    // A staircase of 100000 steps of 0.01 up to (1000, 1000), closed through (1000, -1). Both
    // regions come from the same path, so all their edges coincide.
    std::vector<PointF> stairs{{0, 0}};
    for (int i = 0; i < 100000; ++i) {
        stairs.emplace_back(static_cast<float>(i + 1) * 0.01f, static_cast<float>(i) * 0.01f);
        stairs.emplace_back(static_cast<float>(i + 1) * 0.01f, static_cast<float>(i + 1) * 0.01f);
    }
    stairs.emplace_back(1000.0f, -1.0f);
    GraphicsPath path(FillMode::Winding);
    path.AddPolygon(stairs);
    Region region(path);
    const Region same(path);
    // Without this, the checks for emptiness below would also pass on a region that never held
    // anything.
    ASSERT_FALSE(region.IsEmpty());
    Region less(region);
    EXPECT_EQ(less.Exclude(same), Status::Ok);
    EXPECT_TRUE(less.IsEmpty());
    EXPECT_EQ(region.Xor(same), Status::Ok);
    EXPECT_TRUE(region.IsEmpty());
}

TEST(Region, SelfOverlappingStarUnderEachFillMode) {
    // A five-pointed star drawn in one stroke: its centre is wound twice.
    std::vector<PointF> star;
    for (int i = 0; i < 5; ++i) {
        // Each step is 144 degrees, so the stroke skips every other tip and goes round twice in
        // five steps. It starts at -90 degrees, which is the top because y grows downward.
        const double a = -std::numbers::pi / 2 + i * 4.0 * std::numbers::pi / 5;
        star.emplace_back(static_cast<float>(50 + 40 * std::cos(a)),
                          static_cast<float>(50 + 40 * std::sin(a)));
    }
    for (FillMode mode : {FillMode::Alternate, FillMode::Winding}) {
        GraphicsPath path(mode);
        path.AddPolygon(star);
        const Region region(path);
        EXPECT_EQ(region.IsVisible(50, 50), mode == FillMode::Winding);
        EXPECT_TRUE(region.IsVisible(50, 15)); // inside the top point
        EXPECT_FALSE(region.IsVisible(20, 85));
    }
}

TEST(Region, TouchingSquaresDoNotOverlapAndOverlapHasItsArea) {
    GraphicsPath a;
    addSquare(a, 0, 0, 10);
    GraphicsPath touching;
    addSquare(touching, 10, 0, 10);
    GraphicsPath overlapping;
    addSquare(overlapping, 6, 3, 10);

    Bitmap bitmap(1, 1);
    Graphics graphics(bitmap);

    // The squares share only the edge x = 10. An edge counts as visible in a hit test, but an
    // intersection without area is empty.
    Region r(a);
    ASSERT_EQ(r.Intersect(Region(touching)), Status::Ok);
    EXPECT_TRUE(r.IsEmpty(graphics));

    // The overlap runs from x = 6 to 10 and from y = 3 to 10, hence 4 x 7 = 28.
    Region q(a);
    ASSERT_EQ(q.Intersect(Region(overlapping)), Status::Ok);
    EXPECT_FALSE(q.IsEmpty(graphics));
    EXPECT_DOUBLE_EQ(q.GetArea(), 4.0 * 7.0);
    EXPECT_EQ(q.GetLastStatus(), Status::Ok);

    Region u(a);
    ASSERT_EQ(u.Union(overlapping), Status::Ok);
    EXPECT_DOUBLE_EQ(u.GetArea(), 200.0 - 28.0);
    // Works on the union from the step above: 172 less the first square's 100 leaves 72, the part
    // of the second square outside the first.
    ASSERT_EQ(u.Exclude(Region(a)), Status::Ok);
    EXPECT_DOUBLE_EQ(u.GetArea(), 100.0 - 28.0);

    // A gap far below a micrometre is still a gap.
    GraphicsPath near;
    addSquare(near, 10.001f, 0, 10);
    Region n(a);
    n.Intersect(Region(near));
    EXPECT_TRUE(n.IsEmpty());
}

TEST(Region, ScansAddUpToTheArea) {
    const Region r(ring(FillMode::Alternate, false));
    std::vector<RectF> rects;
    ASSERT_EQ(r.GetRegionScans(nullptr, &rects), Status::Ok);
    // Bands 0-3, 3-7 (two pieces) and 7-10.
    ASSERT_EQ(rects.size(), 4u);
    // The order is fixed too: top to bottom, then left to right within a band. The areas 30 + 12 +
    // 12 + 30 give 84.
    EXPECT_EQ(rects[0], RectF(0, 0, 10, 3));
    EXPECT_EQ(rects[1], RectF(0, 3, 3, 4));
    EXPECT_EQ(rects[2], RectF(7, 3, 3, 4));
    EXPECT_EQ(rects[3], RectF(0, 7, 10, 3));

    GraphicsPath box;
    box.AddRectangle(RectF(0, 0, 100, 50));
    EXPECT_EQ(Region(box).GetRegionScansCount(nullptr), 1u);
    EXPECT_DOUBLE_EQ(scansArea(Region(box), nullptr), 5000.0);

    Matrix turn;
    turn.RotateAt(30, {5, 5});
    // Turning keeps the area, but upright rectangles can only approximate slanted edges, so a
    // tolerance is needed.
    EXPECT_NEAR(scansArea(r, &turn), 84.0, 1e-3);
    const Matrix stretch(2, 0, 0, 3, 1, 1);
    // The area grows by 2 x 3 = 6; the shift by (1, 1) has no effect on it.
    EXPECT_NEAR(scansArea(r, &stretch), 84.0 * 6, 1e-3);

    const Region disc(polygon(200, 0, 0, 50));
    EXPECT_NEAR(scansArea(disc, nullptr), disc.GetArea(), 1e-2);
    EXPECT_NEAR(scansArea(disc, &turn), disc.GetArea(), 1e-2);
    // A default-constructed region yields no scans here, whereas in GDI+ itself it is infinite.
    EXPECT_EQ(Region().GetRegionScansCount(nullptr), 0u);
}

TEST(Region, ScansOfARowOfFiguresGrowWithTheEdgesNotTheBands) {
    // Lettering: many small figures side by side, each at its own height, so that the
    // bands of one cut through all the others.
    GraphicsPath row;
    int edges = 0;
    for (int i = 0; i < 200; ++i) {
        // Centres 12 apart with radius 5 leave gaps between the figures, and the small rise gives
        // each its own vertex heights. Cutting every figure at every height would give hundreds of
        // thousands of rectangles, against a limit of 200 x 24 = 4800.
        const GraphicsPath letter = polygon(24, 12.0f * i, 50.0f + 0.0137f * i, 5.0f);
        row.AddPath(letter, false);
        edges += 24;
    }
    const Region region(row);
    EXPECT_LE(region.GetRegionScansCount(nullptr), static_cast<unsigned>(edges));
    EXPECT_NEAR(scansArea(region, nullptr), region.GetArea(), 1e-2);
}

TEST(Region, TransformTranslateAndClone) {
    Region r(ring(FillMode::Alternate, false));
    auto copy = r.Clone();
    ASSERT_EQ(r.Translate(5, -2), Status::Ok);
    EXPECT_EQ(r.GetBounds(), RectF(5, -2, 10, 10));
    EXPECT_EQ(copy->GetBounds(), RectF(0, 0, 10, 10));

    const Matrix mirror(-1, 0, 0, 1, 0, 0);
    // The mirror moves the hole to x from -7 to -3 and reverses the outlines' direction, which
    // must not turn the area negative or fill the hole.
    ASSERT_EQ(copy->Transform(mirror), Status::Ok);
    EXPECT_DOUBLE_EQ(copy->GetArea(), 84.0);
    EXPECT_FALSE(copy->IsVisible(-5, 5));
    EXPECT_TRUE(copy->IsVisible(-1, 1));

    Matrix turn;
    turn.Rotate(45);
    ASSERT_EQ(copy->Transform(turn), Status::Ok);
    // Each turned vertex is rounded to the 1e-4 grid.
    EXPECT_NEAR(copy->GetArea(), 84.0, 5e-3);

    copy->MakeEmpty();
    EXPECT_TRUE(copy->IsEmpty());
    EXPECT_EQ(copy->GetBounds(), RectF());
}

TEST(Region, RefusesNonFiniteAndOutOfRangePoints) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The last value is finite but too large, so testing for NaN and infinity alone would not be
    // enough.
    for (float bad : {nan, inf, 2e7f}) {
        GraphicsPath path;
        const PointF p[] = {{0, 0}, {bad, 0}, {0, 10}};
        path.AddPolygon(p);
        const Region r(path);
        // A constructor cannot return a status, so it is kept for this call. Reading it also
        // resets it, which is why the second read gives Ok.
        EXPECT_EQ(r.GetLastStatus(), Status::InvalidParameter);
        EXPECT_EQ(r.GetLastStatus(), Status::Ok);
        EXPECT_TRUE(r.IsEmpty());

        Region u(ring(FillMode::Alternate, false));
        EXPECT_EQ(u.Union(path), Status::InvalidParameter);
        EXPECT_DOUBLE_EQ(u.GetArea(), 84.0); // unchanged
    }
    Region r(RectF(0, 0, 1, 1));
    // Floats are 1 apart at this size, so the literal rounds to 1e7 and the rectangle would end at
    // 1e7 + 1. Both the shift and the rectangle are acceptable alone; the moved result is what
    // gets refused.
    EXPECT_EQ(r.Translate(9.9999999e6f, 0), Status::InvalidParameter);
    EXPECT_EQ(r.GetBounds(), RectF(0, 0, 1, 1));
}

} // namespace
} // namespace lumbrava::gdiplus
