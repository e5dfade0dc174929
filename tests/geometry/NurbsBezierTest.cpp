/*
 * Checks the conversion of NURBS curves into cubic Bezier and straight segments. Simple cases are
 * compared by control point or segment end, a rational arc by sampling it. A segment holds no
 * start of its own, so whoever walks the result begins at the piece's start and carries each
 * segment's end on to the next.
 */
#include "geometry/NurbsBezier.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumbrava::geometry {
namespace {

// The four Bernstein weights sum to 1. At t = 1 the first three vanish, so the result is exactly
// s.end.
ChainPoint cubicAt(ChainPoint p0, const ChainSegment &s, double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * s.c1.x + c * s.c2.x + d * s.end.x,
            a * p0.y + b * s.c1.y + c * s.c2.y + d * s.end.y};
}

TEST(NurbsBezier, ARationalQuarterCircleStaysOnTheCircle) {
    // The middle weight of a quadratic arc is the cosine of half its sweep, here cos 45°. A weight
    // of 1 would give a parabola.
    const double w = std::sqrt(0.5);
    ChainPiece out;
    nurbsToBezier(2, {0, 0, 0, 1, 1, 1}, {{1, 0, 1}, {1, 1, w}, {0, 1, 1}}, true, out);
    ASSERT_EQ(out.segs.size(), 8u);
    EXPECT_DOUBLE_EQ(out.start.x, 1);
    EXPECT_DOUBLE_EQ(out.start.y, 0);
    ChainPoint from = out.start;
    for (const ChainSegment &s : out.segs) {
        ASSERT_TRUE(s.curve);
        for (const double t : {0.25, 0.5, 0.75, 1.0}) {
            const ChainPoint q = cubicAt(from, s, t);
            // Ends on the circle; between them a fit within 20 millionths of the radius.
            EXPECT_NEAR(std::hypot(q.x, q.y), 1, t == 1.0 ? 1e-12 : 2e-5) << "t " << t;
        }
        from = s.end;
    }
    EXPECT_NEAR(from.x, 0, 1e-12);
    EXPECT_NEAR(from.y, 1, 1e-12);
}

TEST(NurbsBezier, APolynomialCubicSpanIsOneBezierWithItsControlPoints) {
    ChainPiece out;
    nurbsToBezier(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 2}, {3, 2}, {4, 0}}, false, out);
    ASSERT_EQ(out.segs.size(), 1u);
    EXPECT_NEAR(out.segs[0].c1.x, 1, 1e-12);
    EXPECT_NEAR(out.segs[0].c1.y, 2, 1e-12);
    EXPECT_NEAR(out.segs[0].c2.x, 3, 1e-12);
    EXPECT_NEAR(out.segs[0].c2.y, 2, 1e-12);
    EXPECT_NEAR(out.segs[0].end.x, 4, 1e-12);
}

TEST(NurbsBezier, DegreeOneAndImpossibleDegreesGiveStraightSegments) {
    struct Row {
        const char *name;
        int degree;
        std::vector<double> knots;
    };
    // Degree 1 over three points needs 3 + 1 + 1 = 5 knots. A cubic needs at least four points, so
    // degree 3 here falls back to the two lines between the points.
    const Row rows[] = {{"degree 1", 1, {0, 0, 1, 2, 2}},
                        {"degree as high as the points", 3, {}},
                        {"degree 0", 0, {}}};
    for (const Row &row : rows) {
        ChainPiece out;
        nurbsToBezier(row.degree, row.knots, {{0, 0}, {1, 0}, {1, 1}}, false, out);
        ASSERT_EQ(out.segs.size(), 2u) << row.name;
        EXPECT_FALSE(out.segs[0].curve || out.segs[1].curve) << row.name;
        EXPECT_DOUBLE_EQ(out.segs[1].end.y, 1) << row.name;
    }
    ChainPiece none;
    nurbsToBezier(3, {}, {{0, 0}}, false, none);
    EXPECT_TRUE(none.segs.empty());
}

TEST(NurbsBezier, AWrongKnotVectorIsReplacedByAClampedUniformOne) {
    ChainPiece wrong, clamped;
    // Four points of degree 2 need 4 + 2 + 1 = 7 knots, so two cannot serve. The clamped vector
    // repeats each end value three times and has one inner knot.
    nurbsToBezier(2, {0, 1}, {{0, 0}, {1, 1}, {2, 0}, {3, 1}}, false, wrong);
    nurbsToBezier(2, {0, 0, 0, 1, 2, 2, 2}, {{0, 0}, {1, 1}, {2, 0}, {3, 1}}, false, clamped);
    ASSERT_EQ(wrong.segs.size(), clamped.segs.size());
    for (std::size_t i = 0; i < wrong.segs.size(); ++i)
        EXPECT_DOUBLE_EQ(wrong.segs[i].end.x, clamped.segs[i].end.x) << i;
}

} // namespace
} // namespace lumbrava::geometry
