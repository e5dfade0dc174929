#include "bindings/svgdoc/SvgObjects.h"

#include "bindings/platform/Errors.h"
#include "geometry/Polygon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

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

// The ray crossings of the closed polyline that a fill rule counts: their number (even-odd)
// or their sum (non-zero).
int crossingsFor(bool evenOdd, const std::vector<Point> &poly, Point p) {
    const geometry::RayCrossings c = geometry::rayCrossings(poly, p);
    return evenOdd ? c.count : c.winding;
}


} // namespace

// The polylines' edges and boxes by the cells of a grid over them, so that a
// classification looks at the boxes and edges in the point's cell, and at the edges along
// its ray to the right as far as the boxes that hold it reach. An edge is entered, in each
// column of cells it passes, in the rows its stretch there spans, both widened by
// `margin`: every edge within `margin` of a point is in the point's cell, and every edge
// the ray from it crosses is in a cell of its row at its column or right of it. Edges run
// from point i to i + 1 of a polyline, the last one back to its start (`closing`); a
// polyline of one point is one edge of no length.
class EdgeGrid {
public:
    struct Edge {
        Point a, b;
        std::uint32_t path = 0;
        bool closing = false;
    };
    // Where an edge starts: its polyline and its first point there.
    struct EdgeRef {
        std::uint32_t path = 0;
        std::uint32_t point = 0;
    };

    // Null when the edges and boxes would fill too many cells for the grid to pay.
    static std::shared_ptr<EdgeGrid> make(const std::vector<std::vector<Point>> &polylines,
                                          const std::vector<Rect> &boxes, double margin) {
        auto grid = std::make_shared<EdgeGrid>();
        grid->polylines_ = &polylines;
        grid->margin_ = margin;
        grid->boxes_ = boxes;
        for (std::size_t i = 0; i < polylines.size(); ++i)
            for (std::size_t k = 0; k < polylines[i].size(); ++k)
                grid->edges_.push_back(
                    {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(k)});
        if (grid->edges_.empty())
            return nullptr;
        Rect box = boxes.front();
        for (const Rect &b : boxes) {
            box.left = std::min(box.left, b.left), box.right = std::max(box.right, b.right);
            box.top = std::min(box.top, b.top), box.bottom = std::max(box.bottom, b.bottom);
        }
        grid->box_ = box;
        for (double cells = static_cast<double>(grid->edges_.size()) / 4; cells >= 1; cells /= 4)
            if (grid->fill(cells))
                return grid;
        return nullptr;
    }

    double margin() const { return margin_; }

    // Calls `visit` for every subpath whose box, widened by the margin, may hold p.
    template <class Visit> void boxesAt(Point p, Visit &&visit) const {
        if (const auto cell = cellOf(p))
            for (std::uint32_t k = boxStarts_[*cell]; k < boxStarts_[*cell + 1]; ++k)
                visit(boxEntries_[k]);
    }

    // Whether `test` holds for an edge in p's cell.
    template <class Test> bool anyNear(Point p, Test &&test) const {
        const auto cell = cellOf(p);
        if (!cell)
            return false;
        for (std::uint32_t k = starts_[*cell]; k < starts_[*cell + 1]; ++k)
            if (test(edge(edges_[entries_[k]])))
                return true;
        return false;
    }

    // Calls `visit` once for every edge in p's row from p's column to that of `reach`.
    template <class Visit> void alongRay(Point p, double reach, Visit &&visit) const {
        if (p.y < box_.top - margin_ || p.y > box_.bottom + margin_ || p.x > box_.right + margin_)
            return;
        const int row = index(p.y, box_.top, height_, rows_);
        ++stamp_;
        if (seen_.size() != edges_.size())
            seen_.assign(edges_.size(), 0);
        const int last = index(reach + margin_, box_.left, width_, columns_);
        for (int column = index(p.x, box_.left, width_, columns_); column <= last; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row) * columns_ + column;
            for (std::uint32_t k = starts_[cell]; k < starts_[cell + 1]; ++k) {
                const std::uint32_t e = entries_[k];
                if (seen_[e] == stamp_)
                    continue;
                seen_[e] = stamp_;
                visit(edge(edges_[e]));
            }
        }
    }

    Edge edge(EdgeRef r) const {
        const std::vector<Point> &poly = (*polylines_)[r.path];
        const std::size_t next = (r.point + 1) % poly.size();
        return {poly[r.point], poly[next], r.path, poly.size() > 1 && next == 0};
    }

private:
    static int index(double v, double from, double size, int cells) {
        if (!(size > 0))
            return 0;
        return static_cast<int>(std::clamp(std::floor((v - from) / size), 0.0, cells - 1.0));
    }

    std::optional<std::size_t> cellOf(Point p) const {
        if (p.x < box_.left - margin_ || p.x > box_.right + margin_ ||
            p.y < box_.top - margin_ || p.y > box_.bottom + margin_)
            return std::nullopt;
        return static_cast<std::size_t>(index(p.y, box_.top, height_, rows_)) * columns_ +
               index(p.x, box_.left, width_, columns_);
    }

    // Calls `enter(cell)` for the cells the edge is entered in.
    template <class Enter> void cellsOf(EdgeRef r, Enter &&enter) const {
        const Edge e = edge(r);
        const double x0 = std::min(e.a.x, e.b.x) - margin_, x1 = std::max(e.a.x, e.b.x) + margin_;
        const int c0 = index(x0, box_.left, width_, columns_);
        const int c1 = index(x1, box_.left, width_, columns_);
        const double dx = e.b.x - e.a.x;
        for (int c = c0; c <= c1; ++c) {
            // The edge's stretch over the column, widened by the margin on both sides.
            double lo = std::min(e.a.y, e.b.y), hi = std::max(e.a.y, e.b.y);
            if (dx != 0 && columns_ > 1) {
                // Half a cell more either way keeps the rounding of the cell index inside.
                const double pad = std::max(margin_, 0.5 * width_);
                const double sx0 = std::max(x0, box_.left + c * width_ - pad);
                const double sx1 = std::min(x1, box_.left + (c + 1) * width_ + pad);
                const double t0 = std::clamp((sx0 - e.a.x) / dx, 0.0, 1.0);
                const double t1 = std::clamp((sx1 - e.a.x) / dx, 0.0, 1.0);
                const double y0 = e.a.y + (e.b.y - e.a.y) * t0;
                const double y1 = e.a.y + (e.b.y - e.a.y) * t1;
                // And a cell up and down, for an edge that is nearly upright.
                lo = std::max(lo, std::min(y0, y1) - height_);
                hi = std::min(hi, std::max(y0, y1) + height_);
            }
            const int r0 = index(lo - margin_, box_.top, height_, rows_);
            const int r1 = index(hi + margin_, box_.top, height_, rows_);
            for (int r = r0; r <= r1; ++r)
                enter(static_cast<std::size_t>(r) * columns_ + c);
        }
    }

    template <class Enter> void cellsOf(const Rect &b, Enter &&enter) const {
        const int c0 = index(b.left - margin_, box_.left, width_, columns_);
        const int c1 = index(b.right + margin_, box_.left, width_, columns_);
        const int r0 = index(b.top - margin_, box_.top, height_, rows_);
        const int r1 = index(b.bottom + margin_, box_.top, height_, rows_);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                enter(static_cast<std::size_t>(r) * columns_ + c);
    }

    // Lists of the items by cell, as starts (one more than the cells) and entries; false
    // when they pass the budget of entries.
    template <class Items>
    bool enter(const Items &items, std::size_t budget, std::vector<std::uint32_t> &starts,
               std::vector<std::uint32_t> &entries) const {
        const std::size_t cells = static_cast<std::size_t>(columns_) * rows_;
        std::vector<std::uint32_t> counts(cells, 0);
        std::size_t total = 0;
        for (const auto &item : items) {
            cellsOf(item, [&](std::size_t cell) { ++counts[cell], ++total; });
            if (total > budget)
                return false;
        }
        starts.assign(cells + 1, 0);
        for (std::size_t c = 0; c < cells; ++c)
            starts[c + 1] = starts[c] + counts[c];
        entries.assign(total, 0);
        std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
        for (std::size_t i = 0; i < items.size(); ++i)
            cellsOf(items[i], [&](std::size_t cell) {
                entries[next[cell]++] = static_cast<std::uint32_t>(i);
            });
        return true;
    }

    // Enters edges and boxes on a grid of about `cells` cells, square where the box allows
    // (one row or column along a side of no length); false when that takes more than a few
    // entries per edge.
    bool fill(double cells) {
        const double w = box_.right - box_.left, h = box_.bottom - box_.top;
        constexpr double kMaxSide = 4096;
        double across = 1, down = 1;
        if (w > 0 && h > 0) {
            const double side = std::sqrt(w * h / cells);
            across = std::clamp(std::round(w / side), 1.0, kMaxSide);
            down = std::clamp(std::round(h / side), 1.0, kMaxSide);
        } else if (w > 0) {
            across = std::clamp(std::round(cells), 1.0, kMaxSide);
        } else if (h > 0) {
            down = std::clamp(std::round(cells), 1.0, kMaxSide);
        }
        columns_ = static_cast<int>(across);
        rows_ = static_cast<int>(down);
        width_ = w > 0 ? w / columns_ : 0;
        height_ = h > 0 ? h / rows_ : 0;
        const std::size_t budget = 16 * edges_.size() + 4096;
        return enter(edges_, budget, starts_, entries_) &&
               enter(boxes_, budget, boxStarts_, boxEntries_);
    }

    const std::vector<std::vector<Point>> *polylines_ = nullptr; // the curve's, which owns this
    std::vector<EdgeRef> edges_;
    std::vector<Rect> boxes_; // of the polylines
    Rect box_;
    double margin_ = 0;
    int columns_ = 1, rows_ = 1;
    double width_ = 0, height_ = 0;
    std::vector<std::uint32_t> starts_, entries_;       // edges by cell
    std::vector<std::uint32_t> boxStarts_, boxEntries_; // boxes by cell
    // Which edges a walk along a ray has met: the walk's stamp.
    mutable std::vector<std::uint32_t> seen_;
    mutable std::uint32_t stamp_ = 0;
};

namespace {

// Below this many edges the plain scan of every edge is as quick; before this many
// classifications of a curve its grid is not worth making.
constexpr std::size_t kGridEdges = 512;
constexpr int kPlainQueries = 32;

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

int classifyPolyline(const std::vector<Point> &poly, Point p, double tolerance) {
    if (onPolyline(poly, p, tolerance))
        return kPointOnEdge;
    return geometry::insideEvenOdd(poly, p) ? kPointInside : kPointOutside;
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
        return path().closed ? std::max(n, 1) : n + 1;
    }
    ComPtr<IVGNode> node(int index) override {
        checkIndex(index, nodeCount());
        const auto i = static_cast<std::size_t>(index - 1);
        return platform::makeCom<SvgNode>(i == 0 ? path().start : path().segments[i - 1].end);
    }
    double area() override { return signedArea(path()); }
    int classifyPoint(double x, double y, double tolerance) override {
        return curve_->classifySubPath(index_, {x, y}, tolerance);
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

std::optional<int> SvgCurve::classifyByGrid(Point p, double tolerance,
                                            std::optional<std::size_t> only) {
    // The grid pays once a curve is asked many times: most are asked a few times only.
    if (!gridTried_ && ++plainQueries_ > kPlainQueries) {
        gridTried_ = true;
        polyline(0);
        std::size_t edges = 0;
        for (const std::vector<Point> &poly : polylines_)
            edges += poly.size();
        if (edges > kGridEdges)
            grid_ = EdgeGrid::make(polylines_, boxes_, tolerance);
    }
    if (!grid_ || tolerance > grid_->margin())
        return std::nullopt;
    // Only the subpaths whose box is near p count, as in the plain scan.
    std::vector<std::uint32_t> counted;
    if (only)
        counted.push_back(static_cast<std::uint32_t>(*only));
    else
        grid_->boxesAt(p, [&](std::uint32_t i) {
            if (near(i, p, tolerance))
                counted.push_back(i);
        });
    std::sort(counted.begin(), counted.end());
    std::size_t edges = 0;
    double reach = p.x;
    for (const std::uint32_t i : counted) {
        edges += polylines_[i].size();
        reach = std::max(reach, boxes_[i].right);
    }
    const bool evenOdd = only || evenOdd_;
    if (edges <= kGridEdges) {
        // Few edges: the plain scan over the subpaths that count.
        int total = 0;
        for (const std::uint32_t i : counted) {
            const std::vector<Point> &poly = polylines_[i];
            if (onPolyline(poly, p, tolerance, only || paths_[i].closed))
                return kPointOnEdge;
            if (only || paths_[i].closed)
                total += crossingsFor(evenOdd, poly, p);
        }
        const bool inside = evenOdd ? total % 2 != 0 : total != 0;
        return inside ? kPointInside : kPointOutside;
    }
    const auto counts = [&](std::uint32_t path) {
        return std::binary_search(counted.begin(), counted.end(), path);
    };
    const bool onEdge = grid_->anyNear(p, [&](const EdgeGrid::Edge &e) {
        if (!counts(e.path) || (e.closing && !only && !paths_[e.path].closed))
            return false;
        return distanceToSegment(p, e.a, e.b) <= tolerance;
    });
    if (onEdge)
        return kPointOnEdge;
    int total = 0;
    grid_->alongRay(p, reach, [&](const EdgeGrid::Edge &e) {
        if (!counts(e.path) || (!only && !paths_[e.path].closed))
            return;
        const int c = geometry::rayCrossing(e.a, e.b, p);
        total += evenOdd ? (c != 0 ? 1 : 0) : c;
    });
    const bool inside = evenOdd ? total % 2 != 0 : total != 0;
    return inside ? kPointInside : kPointOutside;
}

int SvgCurve::classifySubPath(std::size_t index, Point p, double tolerance) {
    if (!near(index, p, tolerance))
        return kPointOutside;
    if (const auto byGrid = classifyByGrid(p, tolerance, index))
        return *byGrid;
    return classifyPolyline(polyline(index), p, tolerance);
}

int SvgCurve::classifyPoint(double x, double y, double tolerance) {
    if (const auto byGrid = classifyByGrid({x, y}, tolerance))
        return *byGrid;
    // The closed subpaths make the area; open ones count only for the edge. A closed
    // polyline whose box leaves the point outside neither touches nor winds around it.
    int total = 0;
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        if (!near(i, {x, y}, tolerance))
            continue;
        const std::vector<Point> &poly = polyline(i);
        if (onPolyline(poly, {x, y}, tolerance, paths_[i].closed))
            return kPointOnEdge;
        if (paths_[i].closed)
            total += crossingsFor(evenOdd_, poly, {x, y});
    }
    const bool inside = evenOdd_ ? total % 2 != 0 : total != 0;
    return inside ? kPointInside : kPointOutside;
}

} // namespace lumbrava::svgdoc::detail
