/*
 * Checks the path-data parser and formatter, the transform-list parser, matrices and the tight
 * bounding box by feeding them short strings and comparing the points that come out. Expected
 * paths are mostly written as path text too and read by the same parser, so those tables lean on
 * the first test, which compares its result with literal points. Where a curve matters more than
 * its control points, it is sampled and the samples are held against the exact circle or ellipse.
 * Tests on random input put their seed into the failure trace, so that a failing run can be
 * repeated.
 */
#include "bindings/svgdoc/SvgPathData.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace lumbrava::svgdoc {
namespace {

// Compares two paths subpath by subpath and segment by segment. The ASSERT checks on the sizes
// guard the indexing that follows them. When one fails it leaves this helper but not the calling
// test, so a caller must not rely on the paths matching in later statements.
void expectNear(const PathData &actual, const PathData &expected, double tolerance) {
    ASSERT_EQ(actual.size(), expected.size()) << formatPathData(actual);
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const SubPath &a = actual[i];
        const SubPath &e = expected[i];
        EXPECT_EQ(a.closed, e.closed) << "subpath " << i;
        EXPECT_NEAR(a.start.x, e.start.x, tolerance) << "subpath " << i;
        EXPECT_NEAR(a.start.y, e.start.y, tolerance) << "subpath " << i;
        ASSERT_EQ(a.segments.size(), e.segments.size()) << formatPathData(actual);
        for (std::size_t j = 0; j < a.segments.size(); ++j) {
            const PathSegment &sa = a.segments[j];
            const PathSegment &se = e.segments[j];
            const std::string where =
                "subpath " + std::to_string(i) + " segment " + std::to_string(j);
            EXPECT_EQ(sa.cubic, se.cubic) << where;
            // The end point is compared for lines and cubics alike. Control points join the list
            // only when the expected segment is a cubic, so whatever a line segment holds in c1
            // and c2 has no influence on the result.
            std::vector<std::pair<Point, Point>> points{{sa.end, se.end}};
            if (se.cubic)
                points.insert(points.end(), {{sa.c1, se.c1}, {sa.c2, se.c2}});
            for (const auto &[p, q] : points) {
                EXPECT_NEAR(p.x, q.x, tolerance) << where;
                EXPECT_NEAR(p.y, q.y, tolerance) << where;
            }
        }
    }
}

TEST(SvgPathData, AbsoluteCommandsGiveTheirSegments) {
    // Starting from a text that is not empty shows that a successful parse clears the error,
    // rather than leaving the argument untouched.
    std::string error = "unset";
    const PathData path = parsePathData("M 1 2 L 3 4 C 5 6 7 8 9 10 Z M 20 20 L 30 20", &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[0].start, (Point{1, 2}));
    EXPECT_TRUE(path[0].closed);
    // Z sets the closed flag and adds no segment: L and C make two, although the subpath also has
    // a closing side.
    ASSERT_EQ(path[0].segments.size(), 2u);
    EXPECT_FALSE(path[0].segments[0].cubic);
    EXPECT_EQ(path[0].segments[0].end, (Point{3, 4}));
    EXPECT_TRUE(path[0].segments[1].cubic);
    EXPECT_EQ(path[0].segments[1].c1, (Point{5, 6}));
    EXPECT_EQ(path[0].segments[1].c2, (Point{7, 8}));
    EXPECT_EQ(path[0].segments[1].end, (Point{9, 10}));
    EXPECT_FALSE(path[1].closed);
    EXPECT_EQ(path[1].start, (Point{20, 20}));
    ASSERT_EQ(path[1].segments.size(), 1u);
    EXPECT_EQ(path[1].segments[0].end, (Point{30, 20}));
}

// Each input must read as the hand-written absolute path beside it.
struct EquivalentCase {
    const char *name;
    const char *input;
    const char *absolute;
};

// The fixture carries no state; it ties the parameter type to the suite name that TEST_P and the
// instantiation below share.
class SvgPathEquivalence : public testing::TestWithParam<EquivalentCase> {};

TEST_P(SvgPathEquivalence, ReadsAsTheAbsolutePath) {
    std::string error;
    const PathData actual = parsePathData(GetParam().input, &error);
    EXPECT_EQ(error, "");
    // The tolerance covers rounding where the two texts reach a point by different sums, such as a
    // reflected control point or a quadratic turned into a cubic.
    expectNear(actual, parsePathData(GetParam().absolute), 1e-9);
}

// Some cases traced. In "1.5.5-1-2" a second dot or a sign ends a number, giving 1.5, 0.5, -1 and
// -2, and the second pair is an implicit lineto. Arc flags are single characters, so "00.5.5" is
// flag 0, flag 0, then 0.5 and 0.5. After a close the current point is the subpath's start, and a
// drawing command without a moveto opens a new subpath there: "M5 5 L10 5 Z L 5 10" goes on from
// (5,5).
INSTANTIATE_TEST_SUITE_P(
    Cases, SvgPathEquivalence,
    testing::Values(
        EquivalentCase{"Relative", "m10 10 l5 0 c1 1 2 2 3 3 z m1 1 l1 0",
                       "M10 10 L15 10 C16 11 17 12 18 13 Z M11 11 L12 11"},
        EquivalentCase{"RelativeMovetoFirst", "m10 20 l1 1", "M10 20 L11 21"},
        EquivalentCase{"ImplicitLinetoAfterMoveto", "M0 0 1 1 2 2 m1 1 2 2",
                       "M0 0 L1 1 L2 2 M3 3 L5 5"},
        EquivalentCase{"ImplicitRepeats",
                       "M0 0 L1 1 2 2 l1 0 1 0 h1 1 v2 2 c1 0 1 0 1 0 1 1 1 1 1 1",
                       "M0 0 L1 1 L2 2 L3 2 L4 2 L5 2 L6 2 L6 4 L6 6 C7 6 7 6 7 6 C8 7 8 7 8 7"},
        EquivalentCase{"HorizontalVertical", "M10 10 h 5 v 5 H 0 V 0 z",
                       "M10 10 L15 10 L15 15 L0 15 L0 0 Z"},
        EquivalentCase{"LinetoAfterClose", "M5 5 L10 5 Z L 5 10 z l1 1",
                       "M5 5 L10 5 Z M5 5 L5 10 Z M5 5 L6 6"},
        EquivalentCase{"CompactNumbers", "M1.5.5-1-2L1e-3 2E+1 +3,-.5",
                       "M1.5 0.5 L-1 -2 L0.001 20 L3 -0.5"},
        EquivalentCase{"SeparatorsAndWhitespace", "\tM 1,2\r\nL3 , 4,5,6\fz", "M1 2 L3 4 L5 6 Z"},
        // S reflects the previous cubic's second control point about the current point.
        EquivalentCase{"SmoothCubicAfterCubic", "M0 0 C 0 10 10 10 10 0 S 20 -10 20 0 s 10 10 10 0",
                       "M0 0 C0 10 10 10 10 0 C10 -10 20 -10 20 0 C20 10 30 10 30 0"},
        EquivalentCase{"SmoothCubicAfterLine", "M0 0 L5 0 S 10 10 20 0",
                       "M0 0 L5 0 C5 0 10 10 20 0"},
        EquivalentCase{"SmoothCubicAfterQuadratic", "M0 0 Q 3 3 6 0 S 9 3 12 0",
                       "M0 0 C2 2 4 2 6 0 C6 0 9 3 12 0"},
        // Quadratic control q becomes cubic controls p0 + 2/3 (q - p0) and p + 2/3 (q - p).
        EquivalentCase{"Quadratic", "M0 0 Q 3 6 6 0 q 3 -6 6 0",
                       "M0 0 C2 4 4 4 6 0 C8 -4 10 -4 12 0"},
        EquivalentCase{"SmoothQuadraticReflects", "M0 0 Q 3 6 6 0 T 12 0 t 6 0",
                       "M0 0 C2 4 4 4 6 0 C8 -4 10 -4 12 0 C14 4 16 4 18 0"},
        EquivalentCase{"SmoothQuadraticAfterLine", "M0 0 L3 0 T 6 0", "M0 0 L3 0 C3 0 4 0 6 0"},
        EquivalentCase{"SmoothQuadraticAfterCubic", "M0 0 C 1 1 2 1 3 0 T 6 0",
                       "M0 0 C1 1 2 1 3 0 C3 0 4 0 6 0"},
        EquivalentCase{"ZeroRadiusArcIsALine", "M0 0 A 0 5 0 0 1 10 0 a 5 0 0 1 1 0 10",
                       "M0 0 L10 0 L10 10"},
        EquivalentCase{"ArcToItsStartIsOmitted", "M0 0 A 5 5 0 0 1 0 0 L1 1", "M0 0 L1 1"},
        // Radii too small for the chord are scaled up until the arc is a half ellipse.
        EquivalentCase{"TooSmallRadii", "M0 0 A 1 1 0 0 1 20 0", "M0 0 A 10 10 0 0 1 20 0"},
        EquivalentCase{"NegativeRadii", "M0 0 A -10 -10 0 0 1 20 0", "M0 0 A 10 10 0 0 1 20 0"},
        EquivalentCase{"ArcRotationSwapsRadii", "M0 0 A 20 10 90 0 1 15 12",
                       "M0 0 A 10 20 0 0 1 15 12"},
        EquivalentCase{"RelativeArc", "M5 5 a 10 10 0 0 1 20 0", "M5 5 A 10 10 0 0 1 25 5"},
        EquivalentCase{"ArcFlagsWithoutSeparators", "M0 0a1 1 0 00.5.5",
                       "M0 0 A1 1 0 0 0 0.5 0.5"}),
    [](const testing::TestParamInfo<EquivalentCase> &info) {
        // The row's name becomes the last part of the test's name. GoogleTest wants these unique
        // within the suite and made of letters, digits and underscores, so a new row must not have
        // blanks or hyphens in its name.
        return std::string(info.param.name);
    });

double distance(Point p, Point q) {
    return std::hypot(p.x - q.x, p.y - q.y);
}

// Weighs the four control points with the cubic Bernstein polynomials, whose sum is 1. A segment
// does not store where it starts, so the caller passes the end of the segment before it, or the
// subpath's start, as p0. It reads c1 and c2 and so makes sense for a cubic segment only.
Point cubicAt(Point p0, const PathSegment &s, double t) {
    const double mt = 1 - t;
    const double w0 = mt * mt * mt, w1 = 3 * mt * mt * t, w2 = 3 * mt * t * t, w3 = t * t * t;
    return {w0 * p0.x + w1 * s.c1.x + w2 * s.c2.x + w3 * s.end.x,
            w0 * p0.y + w1 * s.c1.y + w2 * s.c2.y + w3 * s.end.y};
}

// Every node and sampled point of the path lies on the circle, within the cubic's error.
void expectOnCircle(const SubPath &sub, Point centre, double radius) {
    Point from = sub.start;
    for (const PathSegment &seg : sub.segments) {
        ASSERT_TRUE(seg.cubic);
        // Steps of 0.125 are exact in binary, so the loop does reach t = 1 and takes nine samples
        // per segment. A cubic for a quarter circle strays from it by about 2.7e-4 of the radius,
        // just within the tolerance: 0.003 for a radius of 10.
        for (double t = 0; t <= 1.0; t += 0.125)
            EXPECT_NEAR(distance(cubicAt(from, seg, t), centre), radius, 3e-4 * radius);
        from = seg.end;
    }
}

TEST(SvgPathData, HalfCircleArcPassesItsMidPointAndEndsExactly) {
    // From (0,0) to (20,0) about (10,0); sweep 1 runs through negative y (y down: clockwise).
    const PathData sweep = parsePathData("M0 0 A 10 10 0 0 1 20 0");
    ASSERT_EQ(sweep.size(), 1u);
    ASSERT_EQ(sweep[0].segments.size(), 2u); // 180 degrees, at most 90 per cubic
    EXPECT_NEAR(sweep[0].segments[0].end.x, 10, 1e-12);
    EXPECT_NEAR(sweep[0].segments[0].end.y, -10, 1e-12);
    // The end is compared without tolerance: the last cubic has to end on the coordinates from the
    // text and not on a point computed from angles, or the commands after an arc would start
    // slightly off.
    EXPECT_EQ(sweep[0].segments[1].end, (Point{20, 0}));
    // The standard quarter-circle handle length 4/3 tan(22.5 deg) r = 5.5228 r/10.
    EXPECT_NEAR(sweep[0].segments[0].c1.y, -5.522847498, 1e-9);
    expectOnCircle(sweep[0], {10, 0}, 10);

    // Only the sweep flag differs from the path above, so the half circle goes through (10,10)
    // instead of (10,-10).
    const PathData other = parsePathData("M0 0 A 10 10 0 0 0 20 0");
    ASSERT_EQ(other[0].segments.size(), 2u);
    EXPECT_NEAR(other[0].segments[0].end.y, 10, 1e-12);
}

TEST(SvgPathData, LargeArcTakesTheLongWayInQuarterSteps) {
    // (10,0) to (0,10) on the circle of radius 10 about the origin: 270 degrees the long way.
    const PathData path = parsePathData("M10 0 A 10 10 0 1 0 0 10");
    ASSERT_EQ(path.size(), 1u);
    // 270 degrees in steps of at most 90 give three cubics.
    EXPECT_EQ(path[0].segments.size(), 3u);
    expectOnCircle(path[0], {0, 0}, 10);
    EXPECT_EQ(path[0].segments.back().end, (Point{0, 10}));
    // The same two points with both flags swapped take the remaining 90 degrees of the same
    // circle, which fits into one cubic.
    EXPECT_EQ(parsePathData("M10 0 A 10 10 0 0 1 0 10")[0].segments.size(), 1u);
}

TEST(SvgPathData, RotatedEllipticalArcStaysOnItsEllipse) {
    // Ellipse rx 20, ry 10 turned 30 degrees about (0,0); the arc runs between two of its points.
    const double phi = 30 * std::acos(-1.0) / 180;
    // Gives the point for parameter t: first on the ellipse along the axes, scaled by the two
    // radii, then turned by phi. The parameter is not the polar angle of the point, because the
    // radii differ.
    const auto onEllipse = [&](double t) {
        const double x = 20 * std::cos(t), y = 10 * std::sin(t);
        return Point{x * std::cos(phi) - y * std::sin(phi), x * std::sin(phi) + y * std::cos(phi)};
    };
    const Point from = onEllipse(0.3), to = onEllipse(2.5);
    // formatNumber writes digits that read back to the same double, so the arc's ends stay on the
    // ellipse. std::to_string would cut them to six decimals.
    const std::string d = "M" + formatNumber(from.x) + " " + formatNumber(from.y) +
                          " A20 10 30 0 1 " + formatNumber(to.x) + " " + formatNumber(to.y);
    const PathData path = parsePathData(d);
    ASSERT_EQ(path.size(), 1u);
    // From 0.3 to 2.5 is about 126 degrees, more than one cubic may span.
    EXPECT_EQ(path[0].segments.size(), 2u); // 2.2 rad of parameter span
    Point start = path[0].start;
    for (const PathSegment &seg : path[0].segments) {
        for (double t = 0; t <= 1.0; t += 0.25) {
            const Point p = cubicAt(start, seg, t);
            // Turns the sample back by phi into the ellipse's own axes, where a point of the curve
            // satisfies u²/20² + v²/10² = 1. The divisors 400 and 100 below are those squares.
            const double u = p.x * std::cos(phi) + p.y * std::sin(phi);
            const double v = -p.x * std::sin(phi) + p.y * std::cos(phi);
            EXPECT_NEAR(u * u / 400 + v * v / 100, 1.0, 1e-3);
        }
        start = seg.end;
    }
}

// One text with an error in it, and the path that has to survive. The parser gives back the
// segments completed before the error, so a drawing with a damaged path still shows its beginning.
struct MalformedCase {
    const char *name;
    const char *input;
    const char *keptAbsolute; // what is kept, "" for nothing
};

class SvgPathMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(SvgPathMalformed, KeepsWhatCameBeforeTheError) {
    std::string error;
    const PathData actual = parsePathData(GetParam().input, &error);
    EXPECT_NE(error, "");
    // With a tolerance of 0 the points must be equal. Both texts hold the same numbers for the
    // part that is kept, so there is no rounding to allow for.
    expectNear(actual, parsePathData(GetParam().keptAbsolute), 0);
}

// What is kept ends with the last complete set of arguments. In "L10 10 20" the first pair makes a
// line and the lone 20 is the error. A flag other than 0 or 1 spoils its whole arc, but not the
// line before it. Z takes no arguments and so cannot repeat implicitly, which makes a number after
// it an error, while the subpath stays closed. A moveto whose next command fails remains as a
// start without segments.
INSTANTIATE_TEST_SUITE_P(
    Cases, SvgPathMalformed,
    testing::Values(MalformedCase{"NoMoveto", "L10 10", ""},
                    MalformedCase{"LeadingGarbage", "x M0 0 L1 1", ""},
                    MalformedCase{"MovetoWithoutY", "M 10", ""},
                    MalformedCase{"CommandWithoutArguments", "M10 10 L", "M10 10"},
                    MalformedCase{"HalfAPair", "M0 0 L10 10 20", "M0 0 L10 10"},
                    MalformedCase{"UnknownCommand", "M0 0 L1 1 X 2 2", "M0 0 L1 1"},
                    MalformedCase{"BadFlag", "M0 0 L1 1 A 1 1 0 2 0 5 5", "M0 0 L1 1"},
                    MalformedCase{"TruncatedArc", "M0 0 L1 1 A1 1 0 0", "M0 0 L1 1"},
                    MalformedCase{"NumberAfterClose", "M0 0 L1 0 z 5 5", "M0 0 L1 0 Z"},
                    MalformedCase{"Overflow", "M0 0 L 1e999 0", "M0 0"},
                    MalformedCase{"NotANumber", "M0 0 L nan 5", "M0 0"},
                    MalformedCase{"LoneSign", "M0 0 L - 5", "M0 0"},
                    MalformedCase{"LoneDot", "M0 0 L . 5", "M0 0"},
                    MalformedCase{"DoubleComma", "M0 0 L1,,1", "M0 0"},
                    MalformedCase{"StrayParenthesis", "M0 0 L10 10 )", "M0 0 L10 10"}),
    [](const testing::TestParamInfo<MalformedCase> &info) { return std::string(info.param.name); });

// No data is a valid path without subpaths, unlike malformed data: the result is empty in both
// cases, and the error text is what tells them apart.
TEST(SvgPathData, EmptyAndBlankDataAreNoPathWithoutError) {
    for (const char *d : {"", "  \n\t"}) {
        std::string error = "unset";
        EXPECT_TRUE(parsePathData(d, &error).empty());
        EXPECT_EQ(error, "");
    }
}

// Control points count only for cubics, as in expectNear; a line is judged by its end point alone.
bool allFinite(const PathData &path) {
    const auto ok = [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    for (const SubPath &sub : path) {
        if (!ok(sub.start))
            return false;
        for (const PathSegment &seg : sub.segments)
            if (!ok(seg.end) || (seg.cubic && (!ok(seg.c1) || !ok(seg.c2))))
                return false;
    }
    return true;
}

TEST(SvgPathData, EveryTruncationParsesCleanly) {
    const std::string d = "M10,10 l20-5.5e1 H40 v.5 C1 2 3 4 5 6 s7 8 9 10 Q1 1 2 2 t3 3 "
                          "A5 5 30 1 0 50 50 a2,3 0 01-4-4 Z m1 1 L2 2z";
    const PathData full = parsePathData(d);
    ASSERT_EQ(full.size(), 2u);
    // Seven segments come from l, H, v, C, s, Q and t. The two arcs add two cubics each, since
    // their radii are too small for their chords and get scaled up to half ellipses: 7 + 4 = 11.
    ASSERT_EQ(full[0].segments.size(), 11u); // both arcs are half ellipses of scaled radii
    // Parsed from a copy of exactly n bytes, so a read past the end shows under a sanitizer.
    for (std::size_t n = 0; n < d.size(); ++n) {
        const std::vector<char> bytes(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(n));
        // The view has no terminating zero behind it, and for n = 0 its data pointer may be null.
        // The error is not looked at, because some cuts fall between two commands and leave a path
        // that is valid as it stands.
        const PathData part = parsePathData(std::string_view(bytes.data(), bytes.size()));
        ASSERT_LE(part.size(), full.size()) << n;
        ASSERT_TRUE(allFinite(part)) << n;
    }
}

// These values break a straightforward centre calculation: 1e308 squared overflows to infinity,
// 1e-308 squared underflows to 0, and from -1e308 to 1e308 even the difference of the ends
// overflows. An infinity or a zero divisor would then turn into NaN control points. The parser
// must still give at least one segment with finite points.
TEST(SvgPathData, ExtremeArcsStayFinite) {
    for (const char *d :
         {"M0 0 A 1e308 1e308 0 0 1 1e308 1e308", "M-1e308 0 A 1e300 1 45 1 1 1e308 0",
          "M0 0 a 1e-308 1e-308 0 1 1 1e-308 0", "M0 0 A 1 1e-300 0 1 0 1e300 1",
          "M0 0 A 1.75e308 1 0 0 1 1.75e308 0"}) {
        const PathData path = parsePathData(d);
        ASSERT_EQ(path.size(), 1u) << d;
        EXPECT_FALSE(path[0].segments.empty()) << d;
        EXPECT_TRUE(allFinite(path)) << d;
    }
}

TEST(SvgPathData, RandomTextNeverYieldsNonFinitePoints) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Mostly command letters, digits and separators, so that a fair share of the texts gets past
    // the first command. Some digits appear again, along with "e99", to make long numbers and huge
    // exponents likelier.
    const std::string alphabet = "MmLlHhVvCcSsQqTtAaZz0123456789.-+eE, \t\n01019e99x";
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 59. One round in ten takes arbitrary bytes instead of the
        // alphabet, zero bytes and bytes above 127 included.
        std::string d(rng() % 60, ' ');
        for (char &ch : d)
            ch = round % 10 == 0 ? static_cast<char>(rng() % 256)
                                 : alphabet[rng() % alphabet.size()];
        // No error is expected or checked: a random text may be good or bad. What counts is that
        // the points which are kept are finite and that the bounds can be computed from them, so
        // the box itself is thrown away.
        const PathData path = parsePathData(d);
        ASSERT_TRUE(allFinite(path)) << d;
        (void)tightBounds(path);
    }
}

TEST(SvgPathData, FormattedPathReadsBackExactly) {
    const PathData path =
        parsePathData("M0.1 -1e-7 A 7 3 17 1 1 123456.789 1e20 Q 1 2 3 4 Z m1 1 h 0.3");
    // The arc and the quadratic are already cubics in the path, and relative commands are already
    // absolute, so the text is compared with the parsed path and not with the input string. The
    // points below are compared with ==, which fails if formatting loses even the last bit of a
    // coordinate.
    const std::string text = formatPathData(path);
    EXPECT_EQ(text.find(','), std::string::npos);
    const PathData again = parsePathData(text);
    ASSERT_EQ(again.size(), path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        EXPECT_EQ(again[i].start, path[i].start);
        EXPECT_EQ(again[i].closed, path[i].closed);
        ASSERT_EQ(again[i].segments.size(), path[i].segments.size());
        for (std::size_t j = 0; j < path[i].segments.size(); ++j) {
            EXPECT_EQ(again[i].segments[j].cubic, path[i].segments[j].cubic);
            EXPECT_EQ(again[i].segments[j].end, path[i].segments[j].end);
            if (path[i].segments[j].cubic) {
                EXPECT_EQ(again[i].segments[j].c1, path[i].segments[j].c1);
                EXPECT_EQ(again[i].segments[j].c2, path[i].segments[j].c2);
            }
        }
    }
    // The written form is absolute, with a blank between numbers: l3 0 from (1,2) comes out as L4
    // 2.
    EXPECT_EQ(formatPathData(parsePathData("m1 2 l3 0 z")), "M1 2 L4 2 Z");
}

TEST(SvgPathData, NumbersAreShortestAndReadBackExactly) {
    // Negative zero loses its sign. NaN and infinity come out as 0, because the parser refuses a
    // path that contains them, and a single bad number would cost the rest of the path.
    const std::vector<std::pair<double, std::string>> rows{{0.1, "0.1"},
                                                           {-0.0, "0"},
                                                           {1.0 / 3, "0.3333333333333333"},
                                                           {1234567.5, "1234567.5"},
                                                           {-42, "-42"},
                                                           {1e-7, "1e-07"},
                                                           {1e20, "1e+20"},
                                                           {std::nan(""), "0"},
                                                           {HUGE_VAL, "0"}};
    for (const auto &[value, text] : rows)
        EXPECT_EQ(formatNumber(value), text) << value;

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> exponent(-12, 18);
    for (int i = 0; i < 2000; ++i) {
        // The shift leaves 53 random bits, a double's full precision, and ldexp brings them into
        // the range from 0 up to but not including 1. The power of ten spreads the values from
        // about 1e-12 to 1e18, and odd rounds are negative.
        const double value = std::ldexp(static_cast<double>(rng() >> 11), -53) *
                             std::pow(10.0, exponent(rng)) * (i % 2 ? -1 : 1);
        const std::string text = formatNumber(value);
        double back = 0;
        // from_chars rounds correctly and ignores the locale, so a mismatch points at formatNumber
        // and not at the way back.
        std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(back, value) << text;
    }
}

// The numbers must not follow a decimal-comma locale of the process.
TEST(SvgPathData, NumbersIgnoreTheProcessLocale) {
    // setlocale returns a pointer to storage that a later call may overwrite, hence the copy. The
    // value of LOCPATH is copied for the same reason, since setenv may invalidate it. Whether it
    // was set at all is remembered through the pointer, so that it can be removed again instead of
    // being left empty.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char *locpath = std::getenv("LOCPATH");
    const std::string previousLocpath = locpath ? locpath : "";
    // A locale built into the build tree by an earlier run is reused.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        // LOCPATH tells glibc where to look for locales, so it has to be set before setlocale is
        // tried again. If building the locale fails too, the process keeps its locale and the test
        // is skipped further down.
        const std::string dir = std::string(LUMBRAVA_BINARY_DIR) + "/test-locales";
        ::setenv("LOCPATH", dir.c_str(), 1);
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            const std::string build = "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" +
                                      dir + "/de_DE.UTF-8' >/dev/null 2>&1";
            if (std::system(build.c_str()) == 0)
                std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        }
    }
    // Looking at the decimal point in force covers the three ways of getting the locale at once,
    // and also a locale of that name which does not use a comma.
    const bool comma = *std::localeconv()->decimal_point == ',';
    const std::string number = formatNumber(2.5);
    const std::string matrix = formatTransform(Affine::scale(0.5, 1.25));
    const PathData path = parsePathData("M1.5 2.5");
    // Results are collected above and checked below. The skip and a failing ASSERT return from the
    // test, so the locale and LOCPATH must be put back first, or later tests in this process would
    // run with a decimal comma.
    std::setlocale(LC_NUMERIC, previous.c_str());
    if (locpath)
        ::setenv("LOCPATH", previousLocpath.c_str(), 1);
    else
        ::unsetenv("LOCPATH");
    if (!comma)
        GTEST_SKIP() << "no decimal-comma locale on this machine";
    EXPECT_EQ(number, "2.5");
    EXPECT_EQ(matrix, "matrix(0.5,0,0,1.25,0,0)");
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0].start, (Point{1.5, 2.5}));
}

// The expected matrix is listed as a, b, c, d, e, f, which maps (x, y) to (ax + cy + e, bx + dy +
// f). Hence rotate(90) is {0, 1, -1, 0, 0, 0} and sends (1,0) to (0,1).
struct TransformCase {
    const char *name;
    const char *text;
    Affine expected;
};

class SvgTransformList : public testing::TestWithParam<TransformCase> {};

TEST_P(SvgTransformList, GivesItsMatrix) {
    const auto m = parseTransform(GetParam().text);
    ASSERT_TRUE(m.has_value());
    const Affine &e = GetParam().expected;
    // The tolerance is for the angles: the cosine of 90 degrees in radians comes out near 6e-17,
    // not 0.
    for (const auto &[got, want] :
         {std::pair{m->a, e.a}, {m->b, e.b}, {m->c, e.c}, {m->d, e.d}, {m->e, e.e}, {m->f, e.f}})
        EXPECT_NEAR(got, want, 1e-12) << formatTransform(*m);
}

// The order within a list matters. "scale(2),translate(10)" moves first and gives 2(x + 10) = 2x +
// 20, while the same two the other way round give 2x + 10. rotate(180 5 5) sends x to 10 - x, so
// its offsets are 10 and 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, SvgTransformList,
    testing::Values(TransformCase{"Empty", " ", {}},
                    TransformCase{"Matrix", "matrix(1,2,3,4,5,6)", {1, 2, 3, 4, 5, 6}},
                    TransformCase{"MatrixBlanks", "matrix(1 2 3 4 5 -6e0)", {1, 2, 3, 4, 5, -6}},
                    TransformCase{"TranslateX", "translate(10)", {1, 0, 0, 1, 10, 0}},
                    TransformCase{"Translate", "translate( 10 , -20 )", {1, 0, 0, 1, 10, -20}},
                    TransformCase{"ScaleUniform", "scale(2)", {2, 0, 0, 2, 0, 0}},
                    TransformCase{"Scale", "scale(2,-3)", {2, 0, 0, -3, 0, 0}},
                    TransformCase{"Rotate", "rotate(90)", {0, 1, -1, 0, 0, 0}},
                    TransformCase{"RotateNegative", "rotate(-270)", {0, 1, -1, 0, 0, 0}},
                    TransformCase{"RotateAboutCentre", "rotate(180 5 5)", {-1, 0, 0, -1, 10, 10}},
                    TransformCase{"SkewX", "skewX(45)", {1, 0, 1, 1, 0, 0}},
                    TransformCase{"SkewY", "skewY(45)", {1, 1, 0, 1, 0, 0}},
                    // translate applies last: (x, y) -> (2x + 10, 2y).
                    TransformCase{"ListBlank", "translate(10) scale(2)", {2, 0, 0, 2, 10, 0}},
                    TransformCase{"ListComma", "scale(2),translate(10)", {2, 0, 0, 2, 20, 0}},
                    TransformCase{
                        "ListCommaBlanks", " translate(1,2) , scale(3)\n", {3, 0, 0, 3, 1, 2}},
                    TransformCase{"ListNoSeparator", "scale(2)translate(1 1)", {2, 0, 0, 2, 2, 2}}),
    [](const testing::TestParamInfo<TransformCase> &info) { return std::string(info.param.name); });

TEST(SvgTransform, RotateAboutACentreMapsPointsAroundIt) {
    const auto m = parseTransform("rotate(90 10 10)");
    ASSERT_TRUE(m.has_value());
    // Seen from the centre, (20,10) is (10,0). A quarter turn makes that (0,10), which is (10,20)
    // on the page.
    EXPECT_EQ(m->apply({20, 10}), (Point{10, 20}));
    EXPECT_EQ(m->apply({10, 10}), (Point{10, 10}));
    // A list applies right to left: rotate first, then translate.
    const auto list = parseTransform("translate(5,0) rotate(90 10 10)");
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->apply({20, 10}), (Point{15, 20}));
}

// A list with an error is refused as a whole, unlike path data, which keeps its beginning. rotate
// takes one or three numbers, so two are wrong, and function names are case-sensitive. Two factors
// of 1e200 are fine alone, but their product is beyond a double, so the list fails too.
TEST(SvgTransform, MalformedListsAreRefused) {
    for (const char *text : {"rotate(", "scale()", "foo(1)", "translate(1 2 3)", "matrix(1 2 3)",
                             "translate(1)garbage", "translate(nan)", "rotate(1 2)", "skewX(1,2)",
                             "translate 1 2", "(1)", "scale(1e200) scale(1e200)", "Translate(1)",
                             "matrix(1,2,3,4,5,6,7)", "translate(1,,2)"})
        EXPECT_FALSE(parseTransform(text).has_value()) << text;
}

TEST(SvgTransform, FormattedMatrixReadsBackExactly) {
    const Affine m{0.1, -1.0 / 3, 1e-20, 123456.789, -7.25, 2e17};
    const std::string text = formatTransform(m);
    EXPECT_EQ(formatTransform(Affine::translate(10, -2.5)), "matrix(1,0,0,1,10,-2.5)");
    const auto back = parseTransform(text);
    ASSERT_TRUE(back.has_value()) << text;
    // Compared with ==, so each of the six numbers has to survive the text unchanged, from 1e-20
    // to 2e17.
    EXPECT_EQ(*back, m) << text;
}

TEST(SvgTransform, InverseUndoesTheMatrix) {
    const Affine m = *parseTransform("translate(3 -4) rotate(30) scale(2 0.5) skewX(10)");
    const Point p{7, -11};
    const Point q = m.inverted().apply(m.apply(p));
    EXPECT_NEAR(q.x, p.x, 1e-12);
    EXPECT_NEAR(q.y, p.y, 1e-12);
    // A matrix that flattens x to 0 has no inverse. inverted() then returns the identity, so a
    // caller gets no infinities but cannot tell from the result that the inversion failed.
    EXPECT_TRUE(Affine::scale(0, 1).inverted().isIdentity());
}

TEST(SvgBounds, CubicExtremaNotControlPoints) {
    // x(t) = 27 t (1-t)^2 has its maximum 4 at t = 1/3; the control point reaches 9.
    auto box = tightBounds(parsePathData("M0 0 C 9 0 0 9 0 9"));
    ASSERT_TRUE(box.has_value());
    EXPECT_NEAR(box->left, 0, 1e-12);
    EXPECT_NEAR(box->right, 4, 1e-12);
    EXPECT_NEAR(box->top, 0, 1e-12);
    // y(t) = 27t² - 18t³ rises steadily from 0 to 9, so in this direction the extremes are the end
    // points.
    EXPECT_NEAR(box->bottom, 9, 1e-12);

    // Bulging past its chord: y(t) = -90 t (1-t) peaks at -22.5 for t = 1/2.
    box = tightBounds(parsePathData("M0 0 C 0 -30 30 -30 30 0"));
    ASSERT_TRUE(box.has_value());
    // y points down here, so the top is the smaller value. The control points reach -30, which a
    // box around them would report.
    EXPECT_NEAR(box->top, -22.5, 1e-12);
    EXPECT_NEAR(box->bottom, 0, 1e-12);
    EXPECT_NEAR(box->width(), 30, 1e-12);
}

TEST(SvgBounds, CircleOfArcsAndItsTransform) {
    const PathData circle = parsePathData("M0 0 A10 10 0 0 1 20 0 A10 10 0 0 1 0 0 Z");
    auto box = tightBounds(circle);
    ASSERT_TRUE(box.has_value());
    EXPECT_NEAR(box->left, 0, 1e-9);
    EXPECT_NEAR(box->right, 20, 1e-9);
    EXPECT_NEAR(box->top, -10, 1e-9);
    EXPECT_NEAR(box->bottom, 10, 1e-9);

    // The scale applies first: x from 0 to 20 becomes 0 to 40 and then 100 to 140, while y from
    // -10 to 10 only moves to 40 to 60.
    box = tightBounds(transformed(circle, *parseTransform("translate(100 50) scale(2 1)")));
    ASSERT_TRUE(box.has_value());
    EXPECT_NEAR(box->left, 100, 1e-9);
    EXPECT_NEAR(box->right, 140, 1e-9);
    EXPECT_NEAR(box->top, 40, 1e-9);
    EXPECT_NEAR(box->bottom, 60, 1e-9);
}

TEST(SvgBounds, LoneMovetosAndEmptyPaths) {
    // No subpaths means no box at all. A path that consists of one moveto still has a place, and
    // its box is that single point.
    EXPECT_FALSE(tightBounds({}).has_value());
    auto box = tightBounds(parsePathData("M5 6"));
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->left, 5);
    EXPECT_EQ(box->bottom, 6);
    // A stray moveto adds nothing to a drawn path.
    box = tightBounds(parsePathData("M100 100 M0 0 L10 10 M-50 -50"));
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->left, 0);
    EXPECT_EQ(box->right, 10);
    EXPECT_EQ(box->top, 0);
}

} // namespace
} // namespace lumbrava::svgdoc
