#include "bindings/dxfdoc/DxfOutlines.h"

#include "geometry/Polygon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_map>

namespace lumbrava::dxfdoc {

namespace {

double dist(Pt a, Pt b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Appends the curve's points after p0, which the caller must already have in `out`; the last one
// added is exactly p3.
void flattenCubic(Pt p0, Pt p1, Pt p2, Pt p3, double flatness, int depth, std::vector<Pt> &out) {
    // Flat enough when the control points lie close to the chord.
    const double dx = p3.x - p0.x, dy = p3.y - p0.y;
    const double len = std::hypot(dx, dy);
    // The distance from the chord is a cross product divided by its length. A curve that returns
    // to its start has no chord, so the plain distance from p0 is used instead of dividing by
    // zero.
    const auto off = [&](Pt p) {
        return len > 0 ? std::abs((p.x - p0.x) * dy - (p.y - p0.y) * dx) / len : dist(p, p0);
    };
    // The depth limit bounds one curve to 65,536 points even if the flatness is never reached.
    if (depth >= 16 || std::max(off(p1), off(p2)) <= flatness) {
        out.push_back(p3);
        return;
    }
    const auto mid = [](Pt a, Pt b) { return Pt{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    // Splitting at the middle by repeated halving: m lies on the curve, and the two halves are
    // again exact cubics that share it.
    const Pt a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
    const Pt ab = mid(a, b), bc = mid(b, c), m = mid(ab, bc);
    flattenCubic(p0, a, ab, m, flatness, depth + 1, out);
    flattenCubic(m, bc, c, p3, flatness, depth + 1, out);
}

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool holds(const Box &o) const { return o.x0 >= x0 && o.y0 >= y0 && o.x1 <= x1 && o.y1 <= y1; }
};

// Needs at least one point, because the box starts from poly[0].
Box boxOf(const std::vector<Pt> &poly) {
    Box b{poly[0].x, poly[0].y, poly[0].x, poly[0].y};
    for (const Pt &p : poly) {
        b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
    }
    return b;
}

} // namespace

void Piece::transform(const Xform &m) {
    start = m.apply(start);
    for (Seg &s : segs) {
        s.c1 = m.apply(s.c1), s.c2 = m.apply(s.c2), s.end = m.apply(s.end);
    }
}

std::vector<Pt> flatten(const Piece &piece, double flatness) {
    // Within a ten-millionth of the piece's size at the finest, so that a curve kilometres
    // long comes out in a few thousand points, not in millions.
    Box box{piece.start.x, piece.start.y, piece.start.x, piece.start.y};
    const auto grow = [&](Pt p) {
        box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x),
               std::max(box.y1, p.y)};
    };
    for (const Seg &s : piece.segs) {
        grow(s.end);
        if (s.curve)
            grow(s.c1), grow(s.c2);
    }
    flatness = std::max(flatness, std::max(box.x1 - box.x0, box.y1 - box.y0) * 1e-7);
    std::vector<Pt> out{piece.start};
    Pt at = piece.start;
    for (const Seg &s : piece.segs) {
        if (s.curve)
            flattenCubic(at, s.c1, s.c2, s.end, flatness, 0, out);
        else
            out.push_back(s.end);
        at = s.end;
    }
    return out;
}

Pt arcSegments(Pt centre, double radius, double a0, double a1, std::vector<Seg> &segs) {
    // More than a turn draws the circle once.
    const double sweep = std::clamp(a1 - a0, -2 * std::numbers::pi, 2 * std::numbers::pi);
    const int n =
        std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    const double step = sweep / n;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    const auto at = [&](double a) {
        return Pt{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
    };
    for (int i = 0; i < n; ++i) {
        const double t0 = a0 + step * i, t1 = t0 + step;
        const Pt p0 = at(t0), p3 = at(t1);
        const Pt c1{p0.x - k * radius * std::sin(t0), p0.y + k * radius * std::cos(t0)};
        const Pt c2{p3.x + k * radius * std::sin(t1), p3.y - k * radius * std::cos(t1)};
        segs.push_back({true, c1, c2, p3});
    }
    return at(a0);
}

namespace {

// The outlines' boxes on a grid of about as many cells as outlines, so that the outlines whose
// box can hold a given box (those that meet its lower-left corner) are found without looking
// at all of them. Boxes of more than a few cells are kept in one list looked at every time.
class BoxGrid {
public:
    // `order`: the outlines by position in the search order, which visitDown goes down.
    BoxGrid(const std::vector<Box> &boxes, const std::vector<std::size_t> &order) {
        if (boxes.empty())
            return;
        Box all = boxes[0];
        for (const Box &b : boxes)
            all = {std::min(all.x0, b.x0), std::min(all.y0, b.y0), std::max(all.x1, b.x1),
                   std::max(all.y1, b.y1)};
        x0_ = all.x0, y0_ = all.y0;
        const double side = std::max(all.x1 - all.x0, all.y1 - all.y0);
        const double perSide = std::ceil(std::sqrt(static_cast<double>(boxes.size())));
        cell_ = side / perSide;
        if (!(cell_ > 0) || !std::isfinite(cell_)) {
            cell_ = 0; // one cell: every box in the list of large ones
        } else {
            cols_ = cellOf(all.x1, x0_) + 1, rows_ = cellOf(all.y1, y0_) + 1;
            cells_.resize(cols_ * rows_);
        }
        for (std::size_t k = 0; k < order.size(); ++k) {
            const Box &b = boxes[order[k]];
            if (cell_ == 0) {
                large_.push_back(k);
                continue;
            }
            const std::size_t cx0 = cellOf(b.x0, x0_), cx1 = cellOf(b.x1, x0_);
            const std::size_t cy0 = cellOf(b.y0, y0_), cy1 = cellOf(b.y1, y0_);
            if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMaxCells) {
                large_.push_back(k);
                continue;
            }
            for (std::size_t y = cy0; y <= cy1; ++y)
                for (std::size_t x = cx0; x <= cx1; ++x)
                    cells_[y * cols_ + x].push_back(k);
        }
    }

    // Calls `visit` with the positions below `below` of the outlines whose box meets the
    // lower-left corner of `b`, from the highest down, until it returns true.
    template <class Visit> void visitDown(const Box &b, std::size_t below, Visit visit) const {
        static const std::vector<std::size_t> kNone;
        const std::vector<std::size_t> &cell =
            cell_ == 0 ? kNone : cells_[cellOf(b.y0, y0_) * cols_ + cellOf(b.x0, x0_)];
        auto c = std::lower_bound(cell.begin(), cell.end(), below);
        auto l = std::lower_bound(large_.begin(), large_.end(), below);
        while (c != cell.begin() || l != large_.begin()) {
            const bool fromCell =
                l == large_.begin() || (c != cell.begin() && *std::prev(c) > *std::prev(l));
            const std::size_t k = fromCell ? *--c : *--l;
            if (visit(k))
                return;
        }
    }

private:
    static constexpr std::size_t kMaxCells = 16;

    std::size_t cellOf(double v, double origin) const {
        const double q = std::floor((v - origin) / cell_);
        return static_cast<std::size_t>(std::clamp(q, 0.0, 1e6));
    }

    double x0_ = 0, y0_ = 0, cell_ = 0;
    std::size_t cols_ = 0, rows_ = 0;
    std::vector<std::vector<std::size_t>> cells_;
    std::vector<std::size_t> large_;
};

struct Line {
    Pt a, b;
};

// Where p lies along the line a-b (0 at a, 1 at b), when it lies within `tol` of the line.
bool along(const Line &l, Pt p, double tol, double &t) {
    const double dx = l.b.x - l.a.x, dy = l.b.y - l.a.y, len2 = dx * dx + dy * dy;
    if (!(len2 > 0))
        return false;
    const double len = std::sqrt(len2);
    if (std::abs(dx * (p.y - l.a.y) - dy * (p.x - l.a.x)) / len > tol)
        return false;
    t = (dx * (p.x - l.a.x) + dy * (p.y - l.a.y)) / len2;
    return true;
}

bool isLine(const Piece &p) {
    return !p.closed && p.segs.size() == 1 && !p.segs[0].curve;
}

// Beyond this many straight segments duplicates are not looked for (the search compares pairs).
constexpr std::size_t kMaxMergedLines = 20'000;

// Drops every loose line that lies on a straight segment of another piece of its layer (drawn
// twice, or over part of another), and joins loose lines of one layer that overlap along one
// line into one. Returns whether anything changed.
bool mergeDuplicates(std::vector<Piece> &pieces, double tolerance) {
    struct Carrier {
        Line line;
        std::size_t piece;
    };
    std::vector<Carrier> carriers;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Pt at = pieces[i].start;
        for (const Seg &s : pieces[i].segs) {
            if (!s.curve)
                carriers.push_back({{at, s.end}, i});
            at = s.end;
        }
    }
    if (carriers.size() > kMaxMergedLines)
        return false;
    bool changed = false;
    const auto lineOf = [&](std::size_t i) { return Line{pieces[i].start, pieces[i].segs[0].end}; };
    // Overlapping loose lines first, so that their union can cover others.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!isLine(pieces[i]))
            continue;
        for (std::size_t j = i + 1; j < pieces.size(); ++j) {
            if (!isLine(pieces[j]) || pieces[j].layer != pieces[i].layer)
                continue;
            const Line li = lineOf(i), lj = lineOf(j);
            double t0 = 0, t1 = 0;
            if (!along(li, lj.a, tolerance, t0) || !along(li, lj.b, tolerance, t1))
                continue;
            const double len = dist(li.a, li.b);
            const double lo = std::min(t0, t1), hi = std::max(t0, t1);
            if ((std::min(hi, 1.0) - std::max(lo, 0.0)) * len <= tolerance)
                continue; // apart, or meeting end to end
            if (lo < 0)
                pieces[i].start = t0 < t1 ? lj.a : lj.b;
            if (hi > 1)
                pieces[i].segs[0].end = t0 < t1 ? lj.b : lj.a;
            pieces[j].segs.clear();
            changed = true;
        }
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!isLine(pieces[i]))
            continue;
        const Line li = lineOf(i);
        for (const Carrier &c : carriers) {
            if (c.piece == i || pieces[c.piece].segs.empty() ||
                pieces[c.piece].layer != pieces[i].layer)
                continue;
            const double reach = tolerance / std::max(dist(c.line.a, c.line.b), 1e-300);
            double t0 = 0, t1 = 0;
            if (along(c.line, li.a, tolerance, t0) && along(c.line, li.b, tolerance, t1) &&
                std::min(t0, t1) >= -reach && std::max(t0, t1) <= 1 + reach) {
                pieces[i].segs.clear();
                changed = true;
                break;
            }
        }
    }
    return changed;
}

std::vector<Part> chainAndGroup(std::vector<Piece> pieces, double tolerance);

// Whether a part would stand alone as a shape no one could cut: an open chain that no closed
// outline holds, or an outline without area.
bool anyCannotStand(const std::vector<Part> &parts, double tolerance) {
    std::vector<std::vector<Pt>> rings;
    std::vector<Box> boxes;
    for (const Part &p : parts) {
        if (p.open)
            continue;
        rings.push_back(flatten(p.outlines[0], tolerance));
        if (std::abs(geometry::signedArea(rings.back())) <= tolerance * tolerance)
            return true;
        boxes.push_back(boxOf(rings.back()));
    }
    for (const Part &p : parts) {
        if (!p.open)
            continue;
        const std::vector<Pt> line = flatten(p.outlines[0], tolerance);
        const Box box = boxOf(line);
        bool held = false;
        for (std::size_t k = 0; k < rings.size() && !held; ++k)
            held = boxes[k].holds(box) &&
                   std::all_of(line.begin(), line.end(),
                               [&](Pt q) { return geometry::insideEvenOdd(rings[k], q); });
        if (!held)
            return true;
    }
    return false;
}

} // namespace

std::vector<Part> assembleParts(std::vector<Piece> pieces, double tolerance) {
    std::vector<Part> parts = chainAndGroup(pieces, tolerance);
    // An edge drawn twice (two identical LINEs, or overlapping ones) leaves a line over
    // and an open chain or a closed outline without area; such a drawing chains again with
    // the duplicates merged.
    if (!anyCannotStand(parts, tolerance))
        return parts;
    if (!mergeDuplicates(pieces, tolerance))
        return parts;
    return chainAndGroup(std::move(pieces), tolerance);
}

namespace {

std::vector<Part> chainAndGroup(std::vector<Piece> pieces, double tolerance) {
    // 1. Chain the open pieces.
    std::vector<Piece> closed;
    std::vector<std::size_t> closedOrder; // drawing order of each closed outline
    std::vector<Piece> open;
    std::vector<std::size_t> openOrder;
    std::vector<std::size_t> loose;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Piece &p = pieces[i];
        if (p.segs.empty())
            continue;
        if (!p.closed && dist(p.start, p.endPoint()) <= tolerance && p.segs.size() > 1)
            p.closed = true;
        if (p.closed) {
            p.segs.back().end = p.start;
            closed.push_back(std::move(p));
            closedOrder.push_back(i);
        } else {
            loose.push_back(i);
        }
    }
    std::vector<const geometry::ChainPiece *> loosePieces;
    for (std::size_t i : loose)
        loosePieces.push_back(&pieces[i]);
    const auto sameLayer = [&](std::size_t first, std::size_t k) {
        return pieces[loose[k]].layer == pieces[loose[first]].layer;
    };
    for (geometry::Chain &c : geometry::chainPieces(loosePieces, tolerance, sameLayer)) {
        const std::size_t i = loose[c.first];
        Piece chain = pieces[i];
        static_cast<geometry::ChainPiece &>(chain) = std::move(c.piece);
        if (c.closed) {
            chain.closed = true;
            closed.push_back(std::move(chain));
            closedOrder.push_back(i);
        } else {
            open.push_back(std::move(chain));
            openOrder.push_back(i);
        }
    }

    // 2. Group the closed outlines by containment: a parent is the smallest outline that
    //    holds a point of the child.
    const std::size_t n = closed.size();
    std::vector<std::vector<Pt>> polys(n);
    std::vector<double> areas(n);
    std::vector<Box> boxes(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Box rough = boxOf(flatten(closed[i], 1e9));
        const double size = std::max(rough.x1 - rough.x0, rough.y1 - rough.y0);
        polys[i] = flatten(closed[i], std::max(size * 1e-4, 1e-9));
        areas[i] = std::abs(geometry::signedArea(polys[i]));
        if (std::isnan(areas[i]))
            areas[i] = 0; // coordinates so large that their products overflow
        boxes[i] = boxOf(polys[i]);
    }
    std::vector<std::size_t> bySize(n);
    for (std::size_t i = 0; i < n; ++i)
        bySize[i] = i;
    std::stable_sort(bySize.begin(), bySize.end(),
                     [&](std::size_t a, std::size_t b) { return areas[a] > areas[b]; });
    const BoxGrid grid(boxes, bySize);
    std::vector<std::size_t> root(n);
    std::size_t firstOfArea = 0; // the first in size order of the current area
    for (std::size_t si = 0; si < n; ++si) {
        const std::size_t i = bySize[si];
        root[i] = i;
        if (areas[bySize[firstOfArea]] != areas[i])
            firstOfArea = si;
        // The nearest larger outline that holds it, searched from the smallest larger one;
        // only those of a larger area whose box meets the box's corner can.
        grid.visitDown(boxes[i], firstOfArea, [&](std::size_t sj) {
            const std::size_t j = bySize[sj];
            if (!boxes[j].holds(boxes[i]) || areas[j] <= areas[i])
                return false;
            // A vertex of the child that is not on the parent's outline decides.
            if (geometry::insideEvenOdd(polys[j], polys[i][polys[i].size() / 2]) ||
                geometry::insideEvenOdd(polys[j], polys[i][0])) {
                root[i] = root[j];
                return true;
            }
            return false;
        });
    }

    // 3. Parts in drawing order of their first piece.
    struct Ordered {
        std::size_t order;
        Part part;
    };
    std::vector<Ordered> parts;
    std::vector<std::size_t> partOf(n, SIZE_MAX);
    for (std::size_t i = 0; i < n; ++i)
        if (root[i] == i) {
            partOf[i] = parts.size();
            parts.push_back({closedOrder[i], {}});
        }
    // The outer outline first, the rest in drawing order.
    for (std::size_t i = 0; i < n; ++i)
        if (root[i] == i)
            parts[partOf[i]].part.outlines.push_back(closed[i]);
    std::vector<std::size_t> rest;
    for (std::size_t i = 0; i < n; ++i)
        if (root[i] != i)
            rest.push_back(i);
    std::stable_sort(rest.begin(), rest.end(),
                     [&](std::size_t a, std::size_t b) { return closedOrder[a] < closedOrder[b]; });
    for (std::size_t i : rest)
        parts[partOf[root[i]]].part.outlines.push_back(closed[i]);
    for (std::size_t i = 0; i < open.size(); ++i)
        parts.push_back({openOrder[i], {{std::move(open[i])}, true}});
    std::stable_sort(parts.begin(), parts.end(),
                     [](const Ordered &a, const Ordered &b) { return a.order < b.order; });
    std::vector<Part> out;
    out.reserve(parts.size());
    for (Ordered &o : parts)
        out.push_back(std::move(o.part));
    return out;
}

} // namespace

} // namespace lumbrava::dxfdoc
