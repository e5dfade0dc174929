/*
 * Checks the flattening of cubic curves into points against a separate double-precision evaluation
 * of the same curve. Cubic supplies the reference point, expectOnCurve compares a flattened point
 * with it, and distanceToSegment measures how far the polyline strays from the curve. The expected
 * point counts follow from the subdivision depth: a tolerance of zero forces the full depth, while
 * a larger one lets a curve be accepted earlier. A table of bad arguments then fixes which message
 * is raised, also where two inputs of one call are bad.
 */
#include "geometry/NestGeometry.h"

#include "bindings/platform/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace lumbrava::geometry {
namespace {

struct Cubic {
    TNestPoint p0, p1, p2, p3;

    // The curve point at parameter t, in double precision.
    std::pair<double, double> at(double t) const {
        const double u = 1.0 - t;
        // Bernstein weights, which sum to 1. On kCurve at t = 0.25 they are 0.421875, 0.421875,
        // 0.140625 and 0.015625, which gives the point (13.90625, 22.5).
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        return {a * p0.X + b * p1.X + c * p2.X + d * p3.X,
                a * p0.Y + b * p1.Y + c * p2.Y + d * p3.Y};
    }
};

const Cubic kCurve{NestPoint(0, 0), NestPoint(10, 40), NestPoint(60, 40), NestPoint(80, 0)};

void expectOnCurve(const TNestPoint &p, const Cubic &c, double t) {
    const auto [x, y] = c.at(t);
    // The reference is narrowed because the points are compared as floats; EXPECT_FLOAT_EQ then
    // allows 4 units in the last place.
    EXPECT_FLOAT_EQ(p.X, static_cast<float>(x)) << "t=" << t;
    EXPECT_FLOAT_EQ(p.Y, static_cast<float>(y)) << "t=" << t;
    EXPECT_EQ(p.Radius, 0.0f);
    EXPECT_EQ(p.BaseAngle, 0.0f);
}

TEST(NestPoint, ZeroesRadiusAndBaseAngle) {
    const TNestPoint p = NestPoint(1.5f, -2.0f);
    EXPECT_EQ(p.X, 1.5f);
    EXPECT_EQ(p.Y, -2.0f);
    EXPECT_EQ(p.Radius, 0.0f);
    EXPECT_EQ(p.BaseAngle, 0.0f);
}

TEST(FlattenCubic, ControlPointsOnTheEndsGiveTheTwoEnds) {
    // Both control points coincide with their ends, so no interior point is added. A straight
    // segment whose control points lie apart from the ends gets two.
    const TNestPoints pts =
        FlattenCubic(NestPoint(1, 2), NestPoint(1, 2), NestPoint(7, 9), NestPoint(7, 9), 0.01, 10);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0].X, 1.0f);
    EXPECT_EQ(pts[1].Y, 9.0f);
}

TEST(FlattenCubic, DepthZeroGivesQuarterPoints) {
    const TNestPoints pts = FlattenCubic(kCurve.p0, kCurve.p1, kCurve.p2, kCurve.p3, 0.01, 0);
    ASSERT_EQ(pts.size(), 4u);
    expectOnCurve(pts[0], kCurve, 0.0);
    expectOnCurve(pts[1], kCurve, 0.25);
    expectOnCurve(pts[2], kCurve, 0.75);
    expectOnCurve(pts[3], kCurve, 1.0);
}

TEST(FlattenCubic, ToleranceZeroSubdividesToFullDepth) {
    for (int depth : {1, 3, 10}) {
        const TNestPoints pts =
            FlattenCubic(kCurve.p0, kCurve.p1, kCurve.p2, kCurve.p3, 0.0, depth);
        // One more level doubles the interior points: depth 1 gives 4, depth 10 gives 2048, and
        // the two ends come on top. The loop's step of interior / 4 + 1 keeps it to at most four
        // samples per depth; at depth 1 it visits i = 1 and 3, that is t = 1/8 and 5/8.
        const std::size_t interior = std::size_t{1} << (depth + 1);
        ASSERT_EQ(pts.size(), interior + 2) << "depth " << depth;
        // Curve order: point i is the curve point at (2i - 1) / 2^(depth + 2).
        for (std::size_t i = 1; i <= interior; i += interior / 4 + 1) {
            expectOnCurve(pts[i], kCurve, (2.0 * i - 1) / (2.0 * interior));
        }
    }
}

TEST(FlattenCubic, StraightSegmentAsACurveIsAcceptedAtLevelOne) {
    // Evenly spaced control points make the curve linear in t, so t = 0.25 lies at (0.75, 1.5).
    const Cubic line{NestPoint(0, 0), NestPoint(1, 2), NestPoint(2, 4), NestPoint(3, 6)};
    const TNestPoints pts = FlattenCubic(line.p0, line.p1, line.p2, line.p3, 0.01, 10);
    ASSERT_EQ(pts.size(), 4u);
    expectOnCurve(pts[1], line, 0.25);
    expectOnCurve(pts[2], line, 0.75);
}

double distanceToSegment(double px, double py, const TNestPoint &a, const TNestPoint &b) {
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double len2 = dx * dx + dy * dy;
    // Clamping the projection to 0..1 measures to the nearer end when the foot of the
    // perpendicular falls outside the segment. A segment of no length counts as its start point,
    // which avoids dividing by zero.
    const double t =
        len2 == 0 ? 0 : std::clamp(((px - a.X) * dx + (py - a.Y) * dy) / len2, 0.0, 1.0);
    return std::hypot(px - (a.X + t * dx), py - (a.Y + t * dy));
}

TEST(FlattenCubic, PolylineKeepsWithinTheToleranceOfTheCurve) {
    // A quarter circle of radius 100 as the contour extraction flattens it.
    const double k = 100 * 0.5522847498;
    const Cubic arc{NestPoint(100, 0), NestPoint(100, static_cast<float>(k)),
                    NestPoint(static_cast<float>(k), 100), NestPoint(0, 100)};
    const TNestPoints pts = FlattenCubic(arc.p0, arc.p1, arc.p2, arc.p3, 0.01, 10);
    ASSERT_GT(pts.size(), 3u);
    // 2050 points is the full count for depth 10, the most the subdivision can give here.
    EXPECT_LE(pts.size(), (std::size_t{1} << 11) + 2);
    for (std::size_t i = 1; i < pts.size(); ++i) {
        EXPECT_GT(pts[i].Y, pts[i - 1].Y); // in curve order
        EXPECT_LT(pts[i].X, pts[i - 1].X);
    }
    double worst = 0;
    for (int s = 0; s <= 2000; ++s) {
        const auto [x, y] = arc.at(s / 2000.0);
        // The nearest segment decides the distance of one curve sample, and the largest such
        // distance over 2001 samples is the deviation. It is held to 0.1, ten times the tolerance
        // passed in.
        double best = INFINITY;
        for (std::size_t i = 1; i < pts.size(); ++i) {
            best = std::min(best, distanceToSegment(x, y, pts[i - 1], pts[i]));
        }
        worst = std::max(worst, best);
    }
    EXPECT_LE(worst, 0.1);
}

// One refused call. The test fixes P2 and P3 at (5, 5), so a row varies the first two points and
// the limits.
struct BadCase {
    const char *name;
    TNestPoint p0, p1;
    double tolerance;
    std::int32_t depth;
    const char *message;
};

class FlattenCubicErrors : public testing::TestWithParam<BadCase> {};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr const char *kFinite = "A geometria exige valores finitos.";
constexpr const char *kLimits = "Tolerancia >= 0; profundidade entre 0 e 16.";

TEST_P(FlattenCubicErrors, RaisesArgumentError) {
    const BadCase &c = GetParam();
    // P2 = P3 and, in most rows, P0 = P1: a straight segment, which is still checked.
    try {
        FlattenCubic(c.p0, c.p1, NestPoint(5, 5), NestPoint(5, 5), c.tolerance, c.depth);
        FAIL() << "no error";
    } catch (const ArgumentError &e) {
        EXPECT_STREQ(e.what(), c.message);
        EXPECT_STREQ(e.className(), "ArgumentError");
    }
}

// The row names become test name suffixes, so they must be unique and free of spaces and
// punctuation. A NaN or infinite tolerance gets the finite-value message, not the limits message.
INSTANTIATE_TEST_SUITE_P(
    Table, FlattenCubicErrors,
    testing::Values(
        BadCase{"NaNStartX", NestPoint(kNaN, 0), NestPoint(kNaN, 0), 0.01, 10, kFinite},
        BadCase{"InfiniteControlY", NestPoint(0, 0), NestPoint(1, -kInf), 0.01, 10, kFinite},
        BadCase{"NaNTolerance", NestPoint(0, 0), NestPoint(0, 0), std::nan(""), 10, kFinite},
        BadCase{"InfiniteTolerance", NestPoint(0, 0), NestPoint(0, 0), INFINITY, 10, kFinite},
        BadCase{"NegativeTolerance", NestPoint(0, 0), NestPoint(0, 0), -0.01, 10, kLimits},
        BadCase{"Depth17", NestPoint(0, 0), NestPoint(0, 0), 0.01, 17, kLimits},
        BadCase{"DepthMinus1", NestPoint(0, 0), NestPoint(0, 0), 0.01, -1, kLimits},
        // Limits are checked before the points.
        BadCase{"DepthBeforePoints", NestPoint(kNaN, 0), NestPoint(0, 0), 0.01, 17, kLimits}),
    [](const testing::TestParamInfo<BadCase> &info) { return std::string(info.param.name); });

TEST(FlattenCubic, DepthSixteenIsAccepted) {
    // Sixteen is the last depth accepted; the table above has 17 refused.
    EXPECT_EQ(FlattenCubic(kCurve.p0, kCurve.p1, kCurve.p2, kCurve.p3, 0.01, 16).front().X, 0.0f);
}

TEST(CheckFinite, PassesFiniteValues) {
    EXPECT_NO_THROW(CheckFinite(0.0));
    // Far beyond the float range, yet accepted: the value is judged as a double.
    EXPECT_NO_THROW(CheckFinite(-1e308));
    EXPECT_THROW(CheckFinite(-INFINITY), ArgumentError);
}

} // namespace
} // namespace lumbrava::geometry
