/*
 * Holds an area as closed integer outlines on a grid of kRegionScale steps per unit and does set
 * operations on it through Clipper. Rectangles and paths are rounded to that grid, and path
 * figures are then merged into clean outlines: non-overlapping, outers with positive and holes
 * with negative orientation. The combining, hit-testing, measuring and scan code relies on that
 * form, so whatever stores new polygons has to keep it. Operations on a path or rectangle first
 * build a temporary region and then combine the two. Scans go the other way: outlines become
 * double-precision polygons, are grouped by overlapping boxes and are cut into rectangles.
 * Failures are returned and also kept until GetLastStatus reads them.
 */
#include "bindings/gdiplus/Region.h"

#include "bindings/gdiplus/ClipperBridge.h"
#include "bindings/gdiplus/Graphics.h"
#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Matrix.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_map>
#include <utility>

namespace lumbrava::gdiplus {

namespace {

using ClipperLib::Paths;

// Runs a Clipper operation, turning its failures into a status.
template <class F> Status guarded(F &&f) {
    // Only these two exception types become a status; others pass through. A caller that builds
    // its result in a local and assigns it to impl_->polygons last keeps its old area when `f`
    // throws.
    try {
        return f();
    } catch (const std::bad_alloc &) {
        return Status::OutOfMemory;
    } catch (const ClipperLib::clipperException &) {
        return Status::GenericError;
    }
}

// Depends on the start point and direction as well as the shape, just as the == in withoutCopies
// does. Different figures may share a hash, so a match still needs that comparison.
std::size_t figureHash(const ClipperLib::Path &figure) {
    std::size_t h = figure.size();
    for (const ClipperLib::IntPoint &p : figure) {
        h = h * 1000003u ^ std::hash<ClipperLib::cInt>{}(p.X);
        h = h * 1000003u ^ std::hash<ClipperLib::cInt>{}(p.Y);
    }
    return h;
}

// The figures with exact copies (same points from the same start) reduced to what they fill
// together: under even-odd a pair of copies cancels out; under non-zero, figures that are all
// copies of one fill what one of them fills. Clipper joins coincident edges one pair at a
// time, each join walking the outline, so thousands of copies on one spot cost the square of
// their points; the area they cover is the same either way. Null when nothing reduces.
std::unique_ptr<Paths> withoutCopies(const Paths &in, ClipperLib::PolyFillType fill) {
    // Holds only the first figure of each set of copies, so a figure is compared with distinct
    // ones of the same hash and not with every earlier copy.
    std::unordered_map<std::size_t, std::vector<std::size_t>> byHash;
    std::vector<std::size_t> copies(in.size(), 0); // of the first figure, on that figure
    // -1 marks a figure that is itself the first of its kind; otherwise the index of that first
    // figure.
    std::vector<std::ptrdiff_t> firstOf(in.size(), -1);
    bool any = false;
    for (std::size_t i = 0; i < in.size(); ++i) {
        std::vector<std::size_t> &same = byHash[figureHash(in[i])];
        for (const std::size_t j : same) {
            if (in[j] == in[i]) {
                firstOf[i] = static_cast<std::ptrdiff_t>(j);
                break;
            }
        }
        if (firstOf[i] < 0) {
            same.push_back(i);
            copies[i] = 1;
        } else {
            ++copies[static_cast<std::size_t>(firstOf[i])];
            any = true;
        }
    }
    if (!any) {
        return nullptr;
    }
    auto out = std::make_unique<Paths>();
    // Only the parity of the copies matters here: three copies leave one figure, two leave none.
    // The result can therefore be empty, which differs from null.
    if (fill == ClipperLib::pftEvenOdd) {
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (firstOf[i] < 0 && copies[i] % 2 == 1) {
                out->push_back(in[i]);
            }
        }
        return out;
    }
    // Figure 0 is the first of its kind, so this holds only when all figures are copies of it.
    // They run the same way, so their windings add up and never cancel.
    if (copies[0] == in.size()) {
        out->push_back(in[0]);
        return out;
    }
    // Copies among other figures must stay under non-zero, since their count matters: two copies
    // of an outer and one reversed inner figure give 2 - 1 = 1 inside the inner one, which is
    // filled. With one copy dropped it would be 0, a hole.
    return nullptr;
}

// Unites the figures with themselves under `fill`, which resolves overlaps and self-crossings into
// outers and holes whose winding is one inside and zero outside. The result reads the same under
// even-odd and non-zero.
Paths clean(const Paths &in, ClipperLib::PolyFillType fill) {
    Paths out;
    if (in.empty()) {
        return out;
    }
    if (const std::unique_ptr<Paths> reduced = withoutCopies(in, fill)) {
        // Recurses once at most: the reduced set has no copies left, so withoutCopies returns null
        // for it.
        return reduced->empty() ? out : clean(*reduced, fill);
    }
    ClipperLib::Clipper c;
    c.AddPaths(in, ClipperLib::ptSubject, true);
    c.Execute(ClipperLib::ctUnion, out, fill, fill);
    return out;
}

// A rectangle whose width or height is zero or negative after rounding to the grid gives no
// polygon and still returns Ok. `out` is emptied first, so a failure leaves it empty too.
Status rectPolygons(const RectF &rect, Paths &out) {
    out.clear();
    ClipperLib::cInt x0 = 0;
    ClipperLib::cInt y0 = 0;
    ClipperLib::cInt x1 = 0;
    ClipperLib::cInt y1 = 0;
    // The far edges are added in double and then rounded as positions, so the sum doesn't suffer
    // from single-precision rounding first.
    if (!detail::toGrid(rect.X, x0) || !detail::toGrid(rect.Y, y0) ||
        !detail::toGrid(static_cast<double>(rect.X) + rect.Width, x1) ||
        !detail::toGrid(static_cast<double>(rect.Y) + rect.Height, y1)) {
        return Status::InvalidParameter;
    }
    if (x1 > x0 && y1 > y0) {
        out.push_back({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
        // No clean follows for a rectangle, so the positive orientation that outers have elsewhere
        // is ensured here; GetArea needs it for its sign.
        if (!ClipperLib::Orientation(out.back())) {
            ClipperLib::ReversePath(out.back());
        }
    }
    return Status::Ok;
}

// A polygon edge that isn't horizontal, with yTop < yBottom whichever way it ran. The winding
// keeps the direction: 1 for downwards, -1 for upwards.
struct Edge {
    double yTop;
    double yBottom;
    double xTop;
    double slope; // dx/dy
    int winding;
};

// Band decomposition of clean polygons (see Region::GetRegionScans), appended to `out`.
void bandScans(const std::vector<const detail::DPolygon *> &polygons, std::vector<RectF> &out) {
    // Cuts the plane at each distinct vertex height. Between two neighbouring heights no edge
    // starts or ends and clean outlines don't cross, so the left-to-right order of the edges is
    // fixed and each filled span is a trapezoid.
    std::vector<Edge> edges;
    std::vector<double> ys;
    for (const detail::DPolygon *polygon : polygons) {
        const detail::DPolygon &poly = *polygon;
        const std::size_t n = poly.size();
        for (std::size_t i = 0; i < n; ++i) {
            const detail::DPoint &a = poly[i];
            const detail::DPoint &b = poly[(i + 1) % n];
            // Added before the horizontal test, though each vertex is also the end of some other
            // edge; duplicates are dropped below.
            ys.push_back(a.y);
            if (a.y == b.y) {
                continue;
            }
            const bool down = b.y > a.y;
            const detail::DPoint &t = down ? a : b;
            const detail::DPoint &d = down ? b : a;
            edges.push_back({t.y, d.y, t.x, (d.x - t.x) / (d.y - t.y), down ? 1 : -1});
        }
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    // `edges` must not be reordered or grow after this: the active list, the spans and the
    // trapezoids hold pointers into it, and openByLeft is indexed by position in it.
    std::sort(edges.begin(), edges.end(),
              [](const Edge &l, const Edge &r) { return l.yTop < r.yTop; });

    struct Span {
        double x;
        const Edge *edge;
    };
    // A trapezoid between one left and one right edge stays one rectangle for as long as
    // consecutive bands keep that pair: its width is linear in y, so the width at the
    // middle of its whole height still gives its exact area. This keeps the count near the
    // number of edges instead of bands times spans.
    struct Trapezoid {
        // An index into `out` and not a pointer, as `out` grows and may already hold the
        // rectangles of earlier clusters.
        std::size_t rect;
        double yTop;
        const Edge *right;
        // The last band this trapezoid covers; it can be extended only by the band right after it.
        std::size_t band;
    };
    std::vector<Trapezoid> trapezoids;
    // For each edge, the latest trapezoid that has it as its left side, or -1.
    std::vector<std::ptrdiff_t> openByLeft(edges.size(), -1);
    std::vector<const Edge *> active;
    std::vector<Span> spans;
    const auto xAt = [](const Edge *e, double y) { return e->xTop + (y - e->yTop) * e->slope; };
    std::size_t nextEdge = 0;
    for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
        const double ya = ys[k];
        const double yb = ys[k + 1];
        // An edge ending exactly at the top of the band has no part in it, so it leaves before the
        // edges starting there come in.
        std::erase_if(active, [ya](const Edge *e) { return e->yBottom <= ya; });
        while (nextEdge < edges.size() && edges[nextEdge].yTop <= ya) {
            if (edges[nextEdge].yBottom > ya) {
                active.push_back(&edges[nextEdge]);
            }
            ++nextEdge;
        }
        // Edges may meet at a shared vertex on the band's top or bottom, where their x would tie.
        // At the middle they are apart, and the width there is the mean width, so width times
        // height is the trapezoid's exact area.
        const double ym = (ya + yb) / 2.0;
        spans.clear();
        for (const Edge *e : active) {
            spans.push_back({xAt(e, ym), e});
        }
        std::sort(spans.begin(), spans.end(),
                  [](const Span &l, const Span &r) { return l.x < r.x; });
        int winding = 0;
        const Span *start = nullptr;
        for (const Span &s : spans) {
            const bool wasInside = winding != 0;
            winding += s.edge->winding;
            // Only a change between zero and non-zero winding bounds a span. Testing for non-zero
            // also accepts outlines turned round by a mirroring matrix.
            if ((winding != 0) == wasInside) {
                continue;
            }
            if (!wasInside) {
                start = &s;
                continue;
            }
            const auto left = static_cast<std::size_t>(start->edge - edges.data());
            // Extends the rectangle only if the previous band ended with this same left and right
            // edge; a gap or a new neighbour starts a new one.
            if (const std::ptrdiff_t t = openByLeft[left];
                t >= 0 && k > 0 && trapezoids[static_cast<std::size_t>(t)].band == k - 1 &&
                trapezoids[static_cast<std::size_t>(t)].right == s.edge) {
                Trapezoid &z = trapezoids[static_cast<std::size_t>(t)];
                // The middle of the whole height, not of this band. For a left edge x = 0 and a
                // right edge x = y from 0 to 10, cut at y = 4, the first band gives 2 by 4.
                // Extending it takes the width at y = 5 and gives 5 by 10, the triangle's area of
                // 50.
                const double mid = (z.yTop + yb) / 2.0;
                const double x0 = xAt(start->edge, mid);
                out[z.rect] = RectF(static_cast<float>(x0), static_cast<float>(z.yTop),
                                    static_cast<float>(xAt(s.edge, mid) - x0),
                                    static_cast<float>(yb - z.yTop));
                z.band = k;
                continue;
            }
            out.push_back(RectF(static_cast<float>(start->x), static_cast<float>(ya),
                                static_cast<float>(s.x - start->x), static_cast<float>(yb - ya)));
            openByLeft[left] = static_cast<std::ptrdiff_t>(trapezoids.size());
            trapezoids.push_back({out.size() - 1, ya, s.edge, k});
        }
    }
}

// Scans of clean polygons, decomposed separately for each cluster of polygons whose boxes
// overlap (an outline with its holes and islands is one cluster), so that figures side by
// side do not cut each other into bands.
void computeScans(const std::vector<detail::DPolygon> &polygons, std::vector<RectF> &out) {
    // Cleared once here, because bandScans appends for each cluster.
    out.clear();
    const std::size_t n = polygons.size();
    struct Box {
        double x0, y0, x1, y1;
    };
    std::vector<Box> boxes(n);
    for (std::size_t i = 0; i < n; ++i) {
        Box b{INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (const detail::DPoint &p : polygons[i]) {
            b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x),
                 std::max(b.y1, p.y)};
        }
        boxes[i] = b;
    }
    // A disjoint-set forest: polygons with the same root belong to one cluster.
    std::vector<std::size_t> parent(n);
    for (std::size_t i = 0; i < n; ++i) {
        parent[i] = i;
    }
    const auto root = [&parent](std::size_t i) {
        while (parent[i] != i) {
            // Points each visited node at its grandparent on the way up, which keeps later walks
            // short.
            i = parent[i] = parent[parent[i]];
        }
        return i;
    };
    std::vector<std::size_t> byLeft(n);
    for (std::size_t i = 0; i < n; ++i) {
        byLeft[i] = i;
    }
    // Going by left side means a polygon that ends left of the current one can't reach any later
    // one either, so it can be dropped from `open` for good.
    std::sort(byLeft.begin(), byLeft.end(),
              [&boxes](std::size_t a, std::size_t b) { return boxes[a].x0 < boxes[b].x0; });
    std::vector<std::size_t> open;
    for (const std::size_t i : byLeft) {
        std::erase_if(open, [&](std::size_t j) { return boxes[j].x1 < boxes[i].x0; });
        for (const std::size_t j : open) {
            // Boxes that merely touch count as overlapping. A hole's box lies within its outer's,
            // so the two always share a cluster; apart, the hole would be scanned as a filled
            // area.
            if (boxes[j].y0 <= boxes[i].y1 && boxes[i].y0 <= boxes[j].y1) {
                parent[root(i)] = root(j);
            }
        }
        open.push_back(i);
    }
    std::vector<std::vector<const detail::DPolygon *>> clusters;
    std::vector<std::ptrdiff_t> clusterOf(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t r = root(i);
        // Clusters are numbered by their first polygon, so the scans come out in an order that
        // follows the stored outlines. They point into `polygons` and copy nothing.
        if (clusterOf[r] < 0) {
            clusterOf[r] = static_cast<std::ptrdiff_t>(clusters.size());
            clusters.emplace_back();
        }
        clusters[static_cast<std::size_t>(clusterOf[r])].push_back(&polygons[i]);
    }
    for (const auto &cluster : clusters) {
        bandScans(cluster, out);
    }
}

} // namespace

Region::Region() : impl_(std::make_unique<Impl>()) {}

// If a coordinate doesn't fit the grid the region is empty, and the reason is left for
// GetLastStatus.
Region::Region(const RectF &rect) : Region() {
    setStatus(guarded([&] { return rectPolygons(rect, impl_->polygons); }));
}

// The path's fill mode decides what is inside here; afterwards the outlines no longer depend on
// it. On failure the region stays empty.
Region::Region(const GraphicsPath &path) : Region() {
    setStatus(guarded([&] {
        Paths figures;
        if (const Status s = detail::pathToPolygons(path, nullptr, figures); s != Status::Ok) {
            return s;
        }
        impl_->polygons = clean(figures, detail::fillType(path.GetFillMode()));
        return Status::Ok;
    }));
}

// Unlike the path constructor, this ignores the path's fill mode between figures: a 10 by 10
// square with a 4 by 4 one inside covers 100, where Alternate would give 84. On failure the region
// keeps its former area.
Status Region::MakeUnionOfFigures(const GraphicsPath &path) {
    return setStatus(guarded([&] {
        Paths figures;
        if (const Status s = detail::pathToPolygons(path, nullptr, figures); s != Status::Ok) {
            return s;
        }
        // Each figure's clean area has winding one inside and none outside (outers positive,
        // holes negative), so under non-zero the sum covers exactly the union.
        Paths all;
        for (const ClipperLib::Path &figure : figures) {
            for (ClipperLib::Path &poly : clean({figure}, ClipperLib::pftEvenOdd)) {
                all.push_back(std::move(poly));
            }
        }
        impl_->polygons = clean(all, ClipperLib::pftNonZero);
        return Status::Ok;
    }));
}

// Copies the outlines but not a pending failure of `other`.
Region::Region(const Region &other) : impl_(std::make_unique<Impl>(*other.impl_)) {}

Region &Region::operator=(const Region &other) {
    if (this != &other) {
        *impl_ = *other.impl_;
        lastStatus_ = Status::Ok;
    }
    return *this;
}

// Leaves `other` with a new, empty Impl rather than null, as the other methods use impl_ without
// checking it.
Region::Region(Region &&other) noexcept
    : impl_(std::exchange(other.impl_, std::make_unique<Impl>())) {}

// Swaps, so `other` ends up holding this region's former area and isn't emptied; both keep a
// non-null impl_.
Region &Region::operator=(Region &&other) noexcept {
    std::swap(impl_, other.impl_);
    lastStatus_ = Status::Ok;
    return *this;
}

Region::~Region() = default;

std::unique_ptr<Region> Region::Clone() const {
    return std::make_unique<Region>(*this);
}

Status Region::MakeEmpty() {
    impl_->polygons.clear();
    return Status::Ok;
}

// `clipType` carries a ClipperLib::ClipType value, with this region as subject and `other` as
// clip. `other` may be this region's own Impl, since the outlines are replaced only after Clipper
// has finished.
Status Region::combine(int clipType, const Impl &other) {
    // Clipper joins every pair of coincident edges one by one, each join walking the whole
    // outline: a region taken from itself would cost the square of its points.
    if ((clipType == ClipperLib::ctXor || clipType == ClipperLib::ctDifference) &&
        impl_->polygons == other.polygons) {
        impl_->polygons.clear();
        return Status::Ok;
    }
    return setStatus(guarded([&] {
        Paths result;
        ClipperLib::Clipper c;
        c.AddPaths(impl_->polygons, ClipperLib::ptSubject, true);
        c.AddPaths(other.polygons, ClipperLib::ptClip, true);
        c.Execute(static_cast<ClipperLib::ClipType>(clipType), result, ClipperLib::pftNonZero,
                  ClipperLib::pftNonZero);
        impl_->polygons = std::move(result);
        return Status::Ok;
    }));
}

// The path is first resolved under its own fill mode in a temporary region. If that fails, the
// status is taken over and this area stays as it was.
Status Region::Union(const GraphicsPath &path) {
    const Region other(path);
    if (const Status s = other.GetLastStatus(); s != Status::Ok) {
        return setStatus(s);
    }
    return combine(ClipperLib::ctUnion, *other.impl_);
}

Status Region::Union(const Region &region) {
    return combine(ClipperLib::ctUnion, *region.impl_);
}

Status Region::Union(const RectF &rect) {
    const Region other(rect);
    if (const Status s = other.GetLastStatus(); s != Status::Ok) {
        return setStatus(s);
    }
    return combine(ClipperLib::ctUnion, *other.impl_);
}

Status Region::Intersect(const GraphicsPath &path) {
    const Region other(path);
    // A failed temporary is empty, so going on would wipe this region instead of reporting the
    // failure.
    if (const Status s = other.GetLastStatus(); s != Status::Ok) {
        return setStatus(s);
    }
    return combine(ClipperLib::ctIntersection, *other.impl_);
}

Status Region::Intersect(const Region &region) {
    return combine(ClipperLib::ctIntersection, *region.impl_);
}

// A rectangle without area is no failure: it makes an empty region, and the intersection is then
// empty.
Status Region::Intersect(const RectF &rect) {
    const Region other(rect);
    if (const Status s = other.GetLastStatus(); s != Status::Ok) {
        return setStatus(s);
    }
    return combine(ClipperLib::ctIntersection, *other.impl_);
}

Status Region::Exclude(const GraphicsPath &path) {
    const Region other(path);
    // Without this check a failed path would count as empty, and the call would return Ok with
    // nothing removed.
    if (const Status s = other.GetLastStatus(); s != Status::Ok) {
        return setStatus(s);
    }
    return combine(ClipperLib::ctDifference, *other.impl_);
}

Status Region::Exclude(const Region &region) {
    return combine(ClipperLib::ctDifference, *region.impl_);
}

// The area covered by exactly one of the two; with an equal region it becomes empty through the
// shortcut in combine.
Status Region::Xor(const Region &region) {
    return combine(ClipperLib::ctXor, *region.impl_);
}

// Rounds the shift to the grid once and adds it to each point as integers, so shapes keep their
// exact form and need no new clean.
Status Region::Translate(float dx, float dy) {
    ClipperLib::cInt gx = 0;
    ClipperLib::cInt gy = 0;
    if (!detail::toGrid(dx, gx) || !detail::toGrid(dy, gy)) {
        return setStatus(Status::InvalidParameter);
    }
    const auto limit = static_cast<ClipperLib::cInt>(kRegionMaxCoordinate * kRegionScale);
    // Works on a copy because a point out of range may turn up halfway; the region is then left
    // unmoved.
    Paths moved = impl_->polygons;
    for (ClipperLib::Path &poly : moved) {
        for (ClipperLib::IntPoint &p : poly) {
            p.X += gx;
            p.Y += gy;
            if (p.X > limit || p.X < -limit || p.Y > limit || p.Y < -limit) {
                return setStatus(Status::InvalidParameter);
            }
        }
    }
    impl_->polygons = std::move(moved);
    return Status::Ok;
}

// Maps the points in double and rounds them back to the grid; one that doesn't fit fails the call
// and leaves the region as it was. A mirroring matrix turns windings to -1 in the area and 0 in
// holes, which non-zero still reads correctly, and the clean restores positive outers.
Status Region::Transform(const Matrix &matrix) {
    return setStatus(guarded([&] {
        Paths moved;
        for (const detail::DPolygon &poly : detail::toDouble(impl_->polygons, &matrix)) {
            ClipperLib::Path grid;
            grid.reserve(poly.size());
            for (const detail::DPoint &p : poly) {
                ClipperLib::IntPoint q;
                if (!detail::toGrid(p.x, q.X) || !detail::toGrid(p.y, q.Y)) {
                    return Status::InvalidParameter;
                }
                grid.push_back(q);
            }
            moved.push_back(std::move(grid));
        }
        // Rounding may fold edges of a turned outline; the union makes it clean again.
        impl_->polygons = clean(moved, ClipperLib::pftNonZero);
        return Status::Ok;
    }));
}

bool Region::IsEmpty(const Graphics &graphics) const {
    (void)graphics;
    return IsEmpty();
}

// Enough as a test because areas without extent leave no polygon behind.
bool Region::IsEmpty() const {
    return impl_->polygons.empty();
}

// Tests the point after rounding it to the grid. A point that doesn't fit the grid is outside.
bool Region::IsVisible(float x, float y) const {
    ClipperLib::IntPoint p;
    if (!detail::toGrid(x, p.X) || !detail::toGrid(y, p.Y)) {
        return false;
    }
    int containing = 0;
    for (const ClipperLib::Path &poly : impl_->polygons) {
        // Clipper returns 0 outside, 1 inside and -1 on the outline. A point on any outline, a
        // hole's included, counts as visible.
        const int r = ClipperLib::PointInPolygon(p, poly);
        if (r < 0) {
            return true;
        }
        containing += r;
    }
    // Nesting alternates between outer and hole: inside an outer gives 1, in its hole 2 and not
    // visible, on an island in that hole 3 and visible again.
    return (containing % 2) != 0;
}

Status Region::GetBounds(RectF *rect, const Graphics &graphics) const {
    (void)graphics;
    if (rect == nullptr) {
        return setStatus(Status::InvalidParameter);
    }
    *rect = GetBounds();
    return Status::Ok;
}

RectF Region::GetBounds() const {
    const Paths &polys = impl_->polygons;
    if (polys.empty()) {
        return RectF();
    }
    ClipperLib::IntRect r{0, 0, 0, 0};
    bool first = true;
    for (const ClipperLib::Path &poly : polys) {
        for (const ClipperLib::IntPoint &p : poly) {
            // The first point seeds the box; starting from zeros would stretch it to the origin.
            if (first) {
                r = {p.X, p.Y, p.X, p.Y};
                first = false;
            }
            r.left = std::min(r.left, p.X);
            r.top = std::min(r.top, p.Y);
            r.right = std::max(r.right, p.X);
            r.bottom = std::max(r.bottom, p.Y);
        }
    }
    const double s = kRegionScale;
    // Width and height are subtracted on the integer grid, before the narrowing to float, so large
    // positions don't spoil small sizes.
    return RectF(static_cast<float>(r.left / s), static_cast<float>(r.top / s),
                 static_cast<float>((r.right - r.left) / s),
                 static_cast<float>((r.bottom - r.top) / s));
}

// Runs the full decomposition just to count. 0 stands for an empty region as well as a failure;
// GetLastStatus tells them apart.
unsigned Region::GetRegionScansCount(const Matrix *matrix) const {
    std::vector<RectF> rects;
    if (GetRegionScans(matrix, &rects) != Status::Ok) {
        return 0;
    }
    return static_cast<unsigned>(rects.size());
}

// With null `rects` only the count is given, so a caller can size its array first. The array must
// have room for all rectangles, as the incoming value of *count isn't read.
Status Region::GetRegionScans(const Matrix *matrix, RectF *rects, int *count) const {
    if (count == nullptr) {
        return setStatus(Status::InvalidParameter);
    }
    std::vector<RectF> all;
    if (const Status s = GetRegionScans(matrix, &all); s != Status::Ok) {
        *count = 0;
        return s;
    }
    *count = static_cast<int>(all.size());
    if (rects != nullptr) {
        std::copy(all.begin(), all.end(), rects);
    }
    return Status::Ok;
}

Status Region::GetRegionScans(const Matrix *matrix, std::vector<RectF> *rects) const {
    if (rects == nullptr) {
        return setStatus(Status::InvalidParameter);
    }
    return setStatus(guarded([&] {
        // The matrix is applied before the cutting, so the rectangles are upright in the target
        // space even under a rotation. The mapped points stay in double and aren't rounded to the
        // grid.
        computeScans(detail::toDouble(impl_->polygons, matrix), *rects);
        return Status::Ok;
    }));
}

double Region::GetArea() const {
    double area = 0.0;
    for (const ClipperLib::Path &poly : impl_->polygons) {
        // The area is signed, so holes subtract themselves: a 10 by 10 outer with a 4 by 4 hole
        // gives 100 - 16 = 84 after scaling.
        area += ClipperLib::Area(poly);
    }
    // Areas are in squared grid steps, hence the scale is divided out twice.
    return area / (kRegionScale * kRegionScale);
}

// Gives outers and holes alike, in stored order; each outline closes from its last point back to
// its first.
std::vector<std::vector<PointF>> Region::GetOutlines() const {
    std::vector<std::vector<PointF>> out;
    for (const detail::DPolygon &poly : detail::toDouble(impl_->polygons, nullptr)) {
        std::vector<PointF> outline;
        outline.reserve(poly.size());
        for (const detail::DPoint &p : poly) {
            outline.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
        }
        out.push_back(std::move(outline));
    }
    return out;
}

// Reading clears the failure even on a const region, so a second call returns Ok unless something
// failed in between.
Status Region::GetLastStatus() const {
    const Status s = lastStatus_;
    lastStatus_ = Status::Ok;
    return s;
}

Status Region::setStatus(Status s) const {
    if (s != Status::Ok) {
        // A later success doesn't clear an earlier failure; it stays until it is read, or until an
        // assignment resets it.
        lastStatus_ = s;
    }
    return s;
}

} // namespace lumbrava::gdiplus
