/*
 * Evaluates, flattens and measures paths made of lines and cubics, and presents them through the
 * curve interfaces. The SvgCurve constructor first turns the implied closing edge of closed
 * subpaths into a real segment, and the code below relies on that when it counts nodes and
 * segments. The collection and subpath objects hold the curve and a zero-based index and read its
 * paths on demand, while callers pass indices that start at 1. Point tests use polylines and boxes
 * that the curve builds on first need: box first, then edge, then inside or outside.
 */
#include "bindings/svgdoc/SvgObjects.h"

#include "bindings/platform/Errors.h"

#include <algorithm>
#include <cmath>

namespace lumbrava::svgdoc::detail {

namespace {

Point lerp(Point a, Point b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

Point cubicAt(Point p0, Point p1, Point p2, Point p3, double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// The derivative with respect to t, not scaled to unit length; signedArea needs its full size as
// part of the integrand.
Point cubicDerivative(Point p0, Point p1, Point p2, Point p3, double t) {
    const double u = 1 - t;
    const double a = 3 * u * u, b = 6 * u * t, c = 3 * t * t;
    return {a * (p1.x - p0.x) + b * (p2.x - p1.x) + c * (p3.x - p2.x),
            a * (p1.y - p0.y) + b * (p2.y - p1.y) + c * (p3.y - p2.y)};
}

// Distance to the endless line through a and b, as a cross product over the length. For the line
// (0,0) to (4,0) and the point (2,3) it is |2*0 - 3*4| / 4 = 3. When a and b coincide there is no
// line, and the distance to that point is used.
double distanceToLine(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0)
        return std::hypot(p.x - a.x, p.y - a.y);
    return std::abs((p.x - a.x) * dy - (p.y - a.y) * dx) / std::sqrt(len2);
}

double distanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // t is the projection of p on the segment, 0 at a and 1 at b. A zero-length segment takes t =
    // 0, which avoids the division; clamping makes a point beyond an end measure to that end.
    double t = len2 == 0 ? 0 : ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Appends the points after p0 up to and including p3, so the caller must already have put p0 in
// out. A cubic stays within the hull of its four points, so control points near the chord's line
// keep the curve near it too. The depth limit caps one cubic at 2^16 pieces even if the tolerance
// is never met.
void flattenCubic(Point p0, Point p1, Point p2, Point p3, double tolerance, int depth,
                  std::vector<Point> &out) {
    if (depth >= 16 ||
        std::max(distanceToLine(p1, p0, p3), distanceToLine(p2, p0, p3)) <= tolerance) {
        out.push_back(p3);
        return;
    }
    // De Casteljau halving: m is the curve's point at t = 0.5, and p0, a, d, m and m, e, c, p3 are
    // the control points of the two halves. The first half must go first so that the points come
    // out in path order.
    const Point a = lerp(p0, p1, 0.5), b = lerp(p1, p2, 0.5), c = lerp(p2, p3, 0.5);
    const Point d = lerp(a, b, 0.5), e = lerp(b, c, 0.5), m = lerp(d, e, 0.5);
    flattenCubic(p0, a, d, m, tolerance, depth + 1, out);
    flattenCubic(m, e, c, p3, tolerance, depth + 1, out);
}

} // namespace

// Flat within a small fraction of the size, so that classification near a node follows the
// real curve.
std::vector<Point> flattenSubPath(const SubPath &path, double relativeTolerance) {
    // The box covers control points as well as ends, so it may be larger than the drawn curve. A
    // line segment repeats its end in place of control points, whose stored values mean nothing
    // for it.
    double minX = path.start.x, maxX = minX, minY = path.start.y, maxY = minY;
    for (const PathSegment &s : path.segments)
        for (Point p : {s.cubic ? s.c1 : s.end, s.cubic ? s.c2 : s.end, s.end}) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
    // The tolerance scales with the box's diagonal: a 30 by 40 box has the diagonal 50, giving 50
    // * relativeTolerance. The floor keeps it above zero when all points coincide.
    const double tolerance =
        std::max(1e-12, relativeTolerance * std::hypot(maxX - minX, maxY - minY));
    std::vector<Point> out{path.start};
    Point cur = path.start;
    for (const PathSegment &s : path.segments) {
        if (s.cubic)
            flattenCubic(cur, s.c1, s.c2, s.end, tolerance, 0, out);
        else
            out.push_back(s.end);
        cur = s.end;
    }
    return out;
}

namespace {

bool onPolyline(const std::vector<Point> &poly, Point p, double tolerance, bool closed = true) {
    // A single point has no edges for the loop below, so it is tested as a segment of no length.
    if (poly.size() == 1)
        return distanceToSegment(p, poly[0], poly[0]) <= tolerance;
    for (std::size_t i = 0; i + 1 < poly.size(); ++i)
        if (distanceToSegment(p, poly[i], poly[i + 1]) <= tolerance)
            return true;
    // The edge from the last point back to the first exists only for a closed path.
    return closed && poly.size() > 1 &&
           distanceToSegment(p, poly.back(), poly.front()) <= tolerance;
}

// The winding number of the closed polyline around p.
int winding(const std::vector<Point> &poly, Point p) {
    int n = 0;
    const std::size_t count = poly.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Point a = poly[i], b = poly[(i + 1) % count];
        const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        // An edge counts when it includes its lower end but not its upper one, so a vertex level
        // with p is not counted twice and horizontal edges drop out. For the square (0,0), (4,0),
        // (4,4), (0,4) and p = (2,2), the edge at x = 4 has side = 8 and adds 1, while the edge at
        // x = 0 fails side < 0, leaving 1.
        if (a.y <= p.y) {
            if (b.y > p.y && side > 0)
                ++n;
        } else if (b.y <= p.y && side < 0) {
            --n;
        }
    }
    return n;
}

// Counts the edges met by a ray from p towards growing x; an odd count means inside under the
// even-odd rule.
int crossings(const std::vector<Point> &poly, Point p) {
    int n = 0;
    const std::size_t count = poly.size();
    for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
        const Point a = poly[i], b = poly[j];
        // Only edges whose ends lie on different sides of p.y pass, so b.y - a.y below cannot be
        // zero.
        if ((a.y > p.y) != (b.y > p.y)) {
            const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (p.x < x)
                ++n;
        }
    }
    return n;
}

// A cubic's length is the sum of 64 chords at equal steps of t, hence an approximation.
// segmentPointAt walks the same 64 steps, so its target and its running sum are on the same scale.
double segmentLength(Point start, const PathSegment &s) {
    if (!s.cubic)
        return std::hypot(s.end.x - start.x, s.end.y - start.y);
    double len = 0;
    Point prev = start;
    for (int i = 1; i <= 64; ++i) {
        const Point q = cubicAt(start, s.c1, s.c2, s.end, i / 64.0);
        len += std::hypot(q.x - prev.x, q.y - prev.y);
        prev = q;
    }
    return len;
}

} // namespace

// Makes each closed subpath that has segments end exactly at its start. An end within rounding
// distance is moved onto the start, so no tiny extra segment appears; otherwise a line is added.
// The limit grows with the start's coordinates: 1e-10 for a start at (100, 50). Running it again
// adds nothing.
PathData withClosingSegments(PathData paths) {
    for (SubPath &s : paths) {
        if (!s.closed || s.segments.empty())
            continue;
        const Point end = s.segments.back().end;
        const double scale = std::max({1.0, std::abs(s.start.x), std::abs(s.start.y)});
        if (std::hypot(end.x - s.start.x, end.y - s.start.y) <= 1e-12 * scale)
            s.segments.back().end = s.start;
        else
            s.segments.push_back({false, {}, {}, s.start});
    }
    return paths;
}

// The edge test must come first, since the crossing count is unreliable for points on the outline.
// The polyline is treated as closed and judged by the even-odd rule.
int classifyPolyline(const std::vector<Point> &poly, Point p, double tolerance) {
    if (onPolyline(poly, p, tolerance))
        return kPointOnEdge;
    return crossings(poly, p) % 2 ? kPointInside : kPointOutside;
}

// The sign gives the direction: positive is counter-clockwise with y up. The triangle (0,0),
// (4,0), (4,3) adds 0, 12 and 0 to twice, giving an area of 6.
double signedArea(const SubPath &path) {
    // Green's theorem; three-point Gauss-Legendre is exact for the quintic integrand of a cubic.
    static constexpr double kNodes[3] = {0.1127016653792583, 0.5, 0.8872983346207417};
    static constexpr double kWeights[3] = {5.0 / 18, 8.0 / 18, 5.0 / 18};
    double twice = 0;
    Point cur = path.start;
    for (const PathSegment &s : path.segments) {
        if (s.cubic) {
            for (int i = 0; i < 3; ++i) {
                const Point q = cubicAt(cur, s.c1, s.c2, s.end, kNodes[i]);
                const Point d = cubicDerivative(cur, s.c1, s.c2, s.end, kNodes[i]);
                twice += kWeights[i] * (q.x * d.y - q.y * d.x);
            }
        } else {
            twice += cur.x * s.end.y - s.end.x * cur.y;
        }
        cur = s.end;
    }
    // Closes an open path with a straight edge; the term is zero when the path already ends at its
    // start.
    twice += cur.x * path.start.y - path.start.x * cur.y;
    return twice / 2;
}

// Turns an offset into a point on the segment, clamped to its ends. A parameter offset is used as
// t directly; length and fraction are measured along the segment, so a fraction of 0.25 on the
// line (0,0) to (8,0) has target 2 and gives (2,0).
Point segmentPointAt(Point start, const PathSegment &s, double offset, int offsetType) {
    double t = 0;
    if (offsetType == kOffsetParameter) {
        t = std::clamp(offset, 0.0, 1.0);
    } else if (offsetType == kOffsetLength || offsetType == kOffsetFraction) {
        const double total = segmentLength(start, s);
        // Also keeps the division by total below from being a division by zero.
        if (total <= 0)
            return start;
        const double target =
            std::clamp(offsetType == kOffsetFraction ? offset * total : offset, 0.0, total);
        if (!s.cubic)
            return lerp(start, s.end, target / total);
        double len = 0;
        Point prev = start;
        for (int i = 1; i <= 64; ++i) {
            const Point q = cubicAt(start, s.c1, s.c2, s.end, i / 64.0);
            const double step = std::hypot(q.x - prev.x, q.y - prev.y);
            // The target falls within this step, and t is interpolated linearly inside it: halfway
            // through the third step gives (2 + 0.5) / 64.
            if (len + step >= target) {
                t = (i - 1 + (step > 0 ? (target - len) / step : 0)) / 64.0;
                break;
            }
            len += step;
            prev = q;
            // Leaves t at the segment's end if rounding keeps the sum from reaching the target.
            t = 1;
        }
    } else {
        throw HostError("Unknown offset type " + std::to_string(offsetType) + ".");
    }
    return s.cubic ? cubicAt(start, s.c1, s.c2, s.end, t) : lerp(start, s.end, t);
}

namespace {

class SvgNode : public ComObject<IVGNode> {
public:
    explicit SvgNode(Point p) : p_(p) {}
    double x() override { return p_.x; }
    double y() override { return p_.y; }

private:
    Point p_;
};

// Keeps its own copy of the start point, because a PathSegment stores only its control points and
// end.
class SvgSegment : public ComObject<IVGSegment> {
public:
    SvgSegment(ComPtr<SvgCurve> curve, Point start, PathSegment segment)
        : curve_(std::move(curve)), start_(start), segment_(segment) {}
    int type() override { return segment_.cubic ? kSegmentCurve : kSegmentLine; }
    ComPtr<IVGNode> startNode() override { return platform::makeCom<SvgNode>(start_); }
    ComPtr<IVGNode> endNode() override { return platform::makeCom<SvgNode>(segment_.end); }
    VGPoint startControlPoint() override {
        // A line reports its own ends as its control points.
        const Point p = segment_.cubic ? segment_.c1 : start_;
        return {p.x, p.y};
    }
    VGPoint endControlPoint() override {
        const Point p = segment_.cubic ? segment_.c2 : segment_.end;
        return {p.x, p.y};
    }
    VGPoint pointAt(double offset, int offsetType) override {
        const Point p = segmentPointAt(start_, segment_, offset, offsetType);
        return {p.x, p.y};
    }

private:
    ComPtr<SvgCurve> curve_;
    Point start_;
    PathSegment segment_;
};

class SvgSegments : public ComObject<IVGSegments> {
public:
    SvgSegments(ComPtr<SvgCurve> curve, std::size_t index)
        : curve_(std::move(curve)), index_(index) {}
    int count() override { return static_cast<int>(path().segments.size()); }
    ComPtr<IVGSegment> item(int index) override {
        checkIndex(index, count());
        const auto i = static_cast<std::size_t>(index - 1);
        // A segment starts where the one before it ends; the first starts at the subpath's start.
        const Point start = i == 0 ? path().start : path().segments[i - 1].end;
        return platform::makeCom<SvgSegment>(curve_, start, path().segments[i]);
    }

private:
    const SubPath &path() const { return curve_->paths()[index_]; }
    ComPtr<SvgCurve> curve_;
    std::size_t index_;
};

class SvgSubPath : public ComObject<IVGSubPath> {
public:
    SvgSubPath(ComPtr<SvgCurve> curve, std::size_t index)
        : curve_(std::move(curve)), index_(index) {}
    bool closed() override { return path().closed; }
    ComPtr<IVGSegments> segments() override {
        return platform::makeCom<SvgSegments>(curve_, index_);
    }
    int nodeCount() override {
        const int n = static_cast<int>(path().segments.size());
        // The last segment of a closed subpath returns to the start node, so three segments have 3
        // nodes when closed and 4 when open. A closed subpath without segments still has its start
        // node.
        return path().closed ? std::max(n, 1) : n + 1;
    }
    ComPtr<IVGNode> node(int index) override {
        checkIndex(index, nodeCount());
        const auto i = static_cast<std::size_t>(index - 1);
        return platform::makeCom<SvgNode>(i == 0 ? path().start : path().segments[i - 1].end);
    }
    double area() override { return signedArea(path()); }
    // Treats an open subpath as closed and uses even-odd whatever the curve's fill rule, unlike
    // SvgCurve::classifyPoint.
    int classifyPoint(double x, double y, double tolerance) override {
        if (!curve_->near(index_, {x, y}, tolerance))
            return kPointOutside;
        return classifyPolyline(curve_->polyline(index_), {x, y}, tolerance);
    }
    ComPtr<IVGCurve> copyAsCurve() override {
        return platform::makeCom<SvgCurve>(
            PathData{path()}, ComPtr<SvgDocument>(curve_->document()), curve_->source());
    }

private:
    const SubPath &path() const { return curve_->paths()[index_]; }
    ComPtr<SvgCurve> curve_;
    std::size_t index_;
};

class SvgSubPaths : public ComObject<IVGSubPaths> {
public:
    explicit SvgSubPaths(ComPtr<SvgCurve> curve) : curve_(std::move(curve)) {}
    int count() override { return static_cast<int>(curve_->paths().size()); }
    ComPtr<IVGSubPath> item(int index) override {
        checkIndex(index, count());
        return platform::makeCom<SvgSubPath>(curve_, static_cast<std::size_t>(index - 1));
    }

private:
    ComPtr<SvgCurve> curve_;
};

} // namespace

SvgCurve::SvgCurve(PathData paths, ComPtr<SvgDocument> document, std::optional<ShapeRef> source,
                   bool evenOdd)
    : paths_(withClosingSegments(std::move(paths))), document_(std::move(document)),
      source_(std::move(source)), evenOdd_(evenOdd) {}

ComPtr<IVGSubPaths> SvgCurve::subPaths() {
    return platform::makeCom<SvgSubPaths>(ComPtr<SvgCurve>(this));
}

// The first call flattens every subpath, and later calls return the stored result. polylines_ and
// boxes_ are filled together and share the indices of paths_; nothing here rebuilds them, so
// paths_ must not change afterwards.
const std::vector<Point> &SvgCurve::polyline(std::size_t index) {
    if (polylines_.empty()) {
        polylines_.reserve(paths_.size());
        for (const SubPath &s : paths_) {
            polylines_.push_back(flattenSubPath(s));
            Rect box{s.start.x, s.start.y, s.start.x, s.start.y};
            for (const Point &p : polylines_.back()) {
                box.left = std::min(box.left, p.x), box.right = std::max(box.right, p.x);
                box.top = std::min(box.top, p.y), box.bottom = std::max(box.bottom, p.y);
            }
            boxes_.push_back(box);
        }
    }
    return polylines_[index];
}

bool SvgCurve::near(std::size_t index, Point p, double tolerance) {
    // Called only to make sure boxes_ is filled before it is read.
    polyline(index);
    const Rect &b = boxes_[index];
    return p.x >= b.left - tolerance && p.x <= b.right + tolerance && p.y >= b.top - tolerance &&
           p.y <= b.bottom + tolerance;
}

int SvgCurve::classifyPoint(double x, double y, double tolerance) {
    // The closed subpaths make the area; open ones count only for the edge. A closed
    // polyline whose box leaves the point outside neither touches nor winds around it.
    int total = 0;
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        if (!near(i, {x, y}, tolerance))
            continue;
        const std::vector<Point> &poly = polyline(i);
        // An edge hit on one subpath decides the result, even where another subpath covers the
        // point.
        if (onPolyline(poly, {x, y}, tolerance, paths_[i].closed))
            return kPointOnEdge;
        // Summing over subpaths is what makes holes. Inside two nested outlines, opposite
        // directions give 1 - 1 = 0, outside; equal directions give 2, which is inside by winding
        // but outside by even-odd.
        if (paths_[i].closed)
            total += evenOdd_ ? crossings(poly, {x, y}) : winding(poly, {x, y});
    }
    const bool inside = evenOdd_ ? total % 2 != 0 : total != 0;
    return inside ? kPointInside : kPointOutside;
}

} // namespace lumbrava::svgdoc::detail
