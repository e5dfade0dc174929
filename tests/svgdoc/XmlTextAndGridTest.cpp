// What XML cannot hold is left out of what is written; classification through the edge
// grid of a curve of many edges gives what the plain scan of every edge gives.

#include "bindings/svgdoc/SvgObjects.h"
#include "bindings/svgdoc/XmlText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace lumbrava::svgdoc;
using namespace lumbrava::svgdoc::detail;
using lumbrava::platform::ComPtr;
using lumbrava::platform::makeCom;

TEST(XmlText, WhatXmlCannotHoldIsLeftOut) {
    struct Row {
        const char *name;
        std::string text;
        std::string safe; // "" for unchanged
    };
    // Some literals are split because a hex escape takes in the hex digits that follow: \x01
    // directly before b would read as one escape. Bytes that are no valid UTF-8 become U+FFFD
    // instead of vanishing, one for each byte of the encoded surrogate. DEL (0x7f) stays, since
    // XML 1.0 allows it.
    const Row rows[] = {
        {"plain text", "Plaque 1 \xc3\xa9t\xc3\xa9 \xf0\x9f\x99\x82\t\n\r", ""},
        {"control characters", "a\x01" "b\x1b" "c\x7f", "abc\x7f"},
        {"U+FFFE and U+FFFF", "a\xef\xbf\xbe" "b\xef\xbf\xbf" "c\xef\xbf\xbd", "abc\xef\xbf\xbd"},
        {"a broken sequence", "a\xe9t\xc3", "a\xef\xbf\xbdt\xef\xbf\xbd"},
        {"an encoded surrogate", "a\xed\xa0\x80" "b",
         "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" "b"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto safe = xmlSafe(row.text);
        if (row.safe.empty())
            EXPECT_FALSE(safe);
        else
            EXPECT_EQ(safe.value_or("unchanged"), row.safe);
    }
}

// The plain scan, as the reference: every edge of every polyline, closing edge included.
struct Reference {
    // Projects p on the line through a and b and clamps t, so past an end the distance is to that
    // end. With a (0, 0), b (4, 0) and p (5, 3), t is 20 / 16, clamped to 1, which gives hypot(1,
    // 3). Equal end points take t = 0 to avoid dividing by zero.
    static double toSegment(Point p, Point a, Point b) {
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        const double t = len2 == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
        return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
    }
    // The modulo makes the last point's edge run back to the first. An open polyline stops before
    // it: with three points, edges 0 and 1 are tested. A lone point keeps its edge to itself, so
    // it is compared as a point.
    static bool onEdge(const std::vector<Point> &poly, Point p, double tolerance, bool closed) {
        for (std::size_t i = 0; i < poly.size(); ++i) {
            if (i + 1 == poly.size() && !(closed || poly.size() == 1))
                break;
            if (toSegment(p, poly[i], poly[(i + 1) % poly.size()]) <= tolerance)
                return true;
        }
        return false;
    }
    // Adds 1 for an upward edge with p on its left and takes 1 off for a downward edge with p on
    // its right. One end of the y test is inclusive and the other strict, so a node level with p
    // is not counted twice. The square (0, 0), (2, 0), (2, 2), (0, 2) gives 1 at (1, 1), and -1
    // when reversed.
    static int winding(const std::vector<Point> &poly, Point p) {
        int n = 0;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const Point a = poly[i], b = poly[(i + 1) % poly.size()];
            const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
            if (a.y <= p.y) {
                if (b.y > p.y && side > 0)
                    ++n;
            } else if (b.y <= p.y && side < 0) {
                --n;
            }
        }
        return n;
    }
};

TEST(EdgeGrid, ClassifiesAsThePlainScanOfEveryEdge) {
    const unsigned seed = 29;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    PathData paths;
    // Many small contours, some overlapping, one turned the other way.
    for (int i = 0; i < 300; ++i) {
        SubPath s;
        const double cx = 100 * unit(random), cy = 60 * unit(random), r = 0.5 + 3 * unit(random);
        const int corners = 3 + static_cast<int>(8 * unit(random));
        // Contours 0, 7, 14 and so on wind by -1. Where one overlaps a neighbour, the non-zero sum
        // is 1 - 1 = 0, outside, while two contours turning alike give 2, inside.
        const double turn = i % 7 == 0 ? -1 : 1;
        s.start = {cx + r, cy};
        for (int k = 1; k <= corners; ++k) {
            const double a = turn * 2 * std::numbers::pi * k / corners;
            const double rr = r * (0.6 + 0.4 * unit(random));
            s.segments.push_back({false, {}, {}, {cx + rr * std::cos(a), cy + rr * std::sin(a)}});
        }
        s.closed = true;
        paths.push_back(s);
    }
    // A long zigzag contour, a line drawn out and back, a curve and an open line.
    SubPath zig;
    zig.start = {0, 70};
    for (int k = 1; k <= 2000; ++k)
        zig.segments.push_back({false, {}, {}, {k * 0.05, 70 + (k % 2 ? 3.0 : 0.0)}});
    zig.segments.push_back({false, {}, {}, {100, 80}});
    zig.segments.push_back({false, {}, {}, {0, 80}});
    zig.closed = true;
    paths.push_back(zig);
    SubPath line;
    // Runs to (20, 90) in 1,000 steps, and the closing edge returns along the same line. It
    // encloses no area, so it can put a point on an edge but never inside.
    line.start = {10, 90};
    for (int k = 1; k <= 1000; ++k)
        line.segments.push_back({false, {}, {}, {10 + k * 0.01, 90}});
    line.closed = true;
    paths.push_back(line);
    SubPath bulge;
    bulge.start = {20, 20};
    bulge.segments.push_back({true, {20, 40}, {60, 40}, {60, 20}});
    bulge.closed = true;
    paths.push_back(bulge);
    SubPath open;
    open.start = {5, 5};
    open.segments.push_back({false, {}, {}, {95, 55}});
    open.segments.push_back({false, {}, {}, {5, 55}});
    paths.push_back(open);

    for (const bool evenOdd : {true, false}) {
        SCOPED_TRACE(evenOdd ? "even-odd" : "non-zero");
        const auto curve = makeCom<SvgCurve>(paths, ComPtr<SvgDocument>(), std::nullopt, evenOdd);
        const PathData &closed = curve->paths();
        std::vector<std::vector<Point>> polys;
        for (const SubPath &s : closed)
            polys.push_back(flattenSubPath(s));
        // Points anywhere, on and near the nodes (where the divider probes), on edges.
        std::vector<Point> points;
        for (int i = 0; i < 1500; ++i)
            points.push_back({-5 + 110 * unit(random), -5 + 100 * unit(random)});
        // The step keeps long contours to about 40 nodes: 2,000 points give 1 + 50 = 51. Around a
        // sampled node go 15 probes, 25 degrees apart, at a distance of 1e-5, far more than the
        // 1e-12 tolerance.
        for (const std::vector<Point> &poly : polys)
            for (std::size_t k = 0; k < poly.size(); k += 1 + poly.size() / 40) {
                points.push_back(poly[k]);
                const Point next = poly[(k + 1) % poly.size()];
                points.push_back({(poly[k].x + next.x) / 2, (poly[k].y + next.y) / 2});
                for (int j = 0; j < 72; j += 5)
                    points.push_back({poly[k].x + 1e-5 * std::cos(j * std::numbers::pi / 36),
                                      poly[k].y + 1e-5 * std::sin(j * std::numbers::pi / 36)});
            }
        const ComPtr<lumbrava::vgcore::IVGSubPaths> subPaths = curve->subPaths();
        int mismatches = 0;
        for (const Point p : points) {
            int expected = kPointOutside, total = 0;
            bool edge = false;
            // An edge hit ends the scan because it outranks inside and outside. Open contours can
            // give an edge hit but add nothing to the total. Comparing w % 2 with 0, not 1, also
            // catches odd negative windings.
            for (std::size_t i = 0; i < polys.size() && !edge; ++i) {
                edge = Reference::onEdge(polys[i], p, 1e-12, closed[i].closed);
                if (closed[i].closed) {
                    const int w = Reference::winding(polys[i], p);
                    total += evenOdd ? (w % 2 != 0) : w;
                }
            }
            if (edge)
                expected = kPointOnEdge;
            else if (evenOdd ? total % 2 != 0 : total != 0)
                expected = kPointInside;
            if (curve->classifyPoint(p.x, p.y, 1e-12) != expected)
                ++mismatches;
            // Indices 300 to 303 are the zigzag, the line out and back, the curve and the open
            // line, in the order they were pushed; 0 and 150 are small contours. item() counts
            // from 1.
            for (const int i : {0, 150, 300, 301, 302, 303}) {
                const int got = subPaths->item(i + 1)->classifyPoint(p.x, p.y, 1e-12);
                const int want = classifyPolyline(polys[static_cast<std::size_t>(i)], p, 1e-12);
                if (got != want)
                    ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0) << "of " << points.size() << " points";
    }
}

} // namespace
