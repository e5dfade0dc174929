#include "bindings/dxfdoc/DxfOutlines.h"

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

void flattenCubic(Pt p0, Pt p1, Pt p2, Pt p3, double flatness, int depth, std::vector<Pt> &out) {
    // Flat enough when the control points lie close to the chord.
    const double dx = p3.x - p0.x, dy = p3.y - p0.y;
    const double len = std::hypot(dx, dy);
    const auto off = [&](Pt p) {
        return len > 0 ? std::abs((p.x - p0.x) * dy - (p.y - p0.y) * dx) / len : dist(p, p0);
    };
    if (depth >= 16 || std::max(off(p1), off(p2)) <= flatness) {
        out.push_back(p3);
        return;
    }
    const auto mid = [](Pt a, Pt b) { return Pt{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    const Pt a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
    const Pt ab = mid(a, b), bc = mid(b, c), m = mid(ab, bc);
    flattenCubic(p0, a, ab, m, flatness, depth + 1, out);
    flattenCubic(m, bc, c, p3, flatness, depth + 1, out);
}

double signedArea(const std::vector<Pt> &poly) {
    double s = 0;
    for (std::size_t i = 0, n = poly.size(); i < n; ++i) {
        const Pt &p = poly[i], &q = poly[(i + 1) % n];
        s += p.x * q.y - q.x * p.y;
    }
    return s / 2;
}

bool inside(const std::vector<Pt> &poly, Pt p) {
    bool in = false;
    for (std::size_t i = 0, n = poly.size(), j = n - 1; i < n; j = i++) {
        const Pt &a = poly[i], &b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool holds(const Box &o) const { return o.x0 >= x0 && o.y0 >= y0 && o.x1 <= x1 && o.y1 <= y1; }
};

Box boxOf(const std::vector<Pt> &poly) {
    Box b{poly[0].x, poly[0].y, poly[0].x, poly[0].y};
    for (const Pt &p : poly) {
        b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
    }
    return b;
}

} // namespace

double polygonArea(const std::vector<Pt> &polygon) {
    return signedArea(polygon);
}

bool insidePolygon(const std::vector<Pt> &polygon, Pt p) {
    return inside(polygon, p);
}

void Piece::transform(const Xform &m) {
    start = m.apply(start);
    for (Seg &s : segs) {
        s.c1 = m.apply(s.c1), s.c2 = m.apply(s.c2), s.end = m.apply(s.end);
    }
}

std::vector<Pt> flatten(const Piece &piece, double flatness) {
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
    const double sweep = a1 - a0;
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

std::vector<Part> assembleParts(std::vector<Piece> pieces, double tolerance) {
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
        areas[i] = std::abs(signedArea(polys[i]));
        boxes[i] = boxOf(polys[i]);
    }
    std::vector<std::size_t> bySize(n);
    for (std::size_t i = 0; i < n; ++i)
        bySize[i] = i;
    std::stable_sort(bySize.begin(), bySize.end(),
                     [&](std::size_t a, std::size_t b) { return areas[a] > areas[b]; });
    std::vector<std::size_t> root(n);
    for (std::size_t si = 0; si < n; ++si) {
        const std::size_t i = bySize[si];
        root[i] = i;
        // The nearest larger outline that holds it, searched from the smallest larger one.
        for (std::size_t sj = si; sj-- > 0;) {
            const std::size_t j = bySize[sj];
            if (!boxes[j].holds(boxes[i]) || areas[j] <= areas[i])
                continue;
            // A vertex of the child that is not on the parent's outline decides.
            if (inside(polys[j], polys[i][polys[i].size() / 2]) || inside(polys[j], polys[i][0])) {
                root[i] = root[j];
                break;
            }
        }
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

} // namespace lumbrava::dxfdoc
