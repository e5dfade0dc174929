/*
 * Turns a cubic Bézier segment into a polyline by halving it until each part is flat enough or the
 * depth limit is reached. FlattenCubic checks the input, adds both end points itself and leaves
 * the points between them to CubicFlattener. The halving works in double, and points are narrowed
 * to float only when stored.
 */
#include "geometry/NestGeometry.h"

#include "bindings/platform/Errors.h"

#include <cmath>

namespace lumbrava::geometry {

namespace {

struct DPoint {
    double x;
    double y;
};

DPoint mid(const DPoint &a, const DPoint &b) {
    return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
}

// The subdivision of one flattening call: its output buffer and limits.
class CubicFlattener {
public:
    CubicFlattener(double tolerance, std::int32_t maxDepth)
        : tolerance_(tolerance), maxDepth_(maxDepth) {}

    void append(const DPoint &p) {
        if (points_.size() == points_.capacity()) {
            points_.reserve(points_.capacity() + 256);
        }
        points_.push_back(NestPoint(static_cast<float>(p.x), static_cast<float>(p.y)));
    }

    // Splits the curve at its middle (de Casteljau), where `m` lies on the curve, and adds `m`
    // when the part needs no further split. The left half goes first, which keeps the points in
    // curve order. Level 0 is always split, so a depth limit of 0 gives two inner points and a
    // limit of 16 at most 131072.
    void subdivide(const DPoint &a, const DPoint &b, const DPoint &c, const DPoint &d,
                   std::int32_t level) {
        constexpr double kEpsilon = 1e-20;
        const DPoint ab = mid(a, b);
        const DPoint bc = mid(b, c);
        const DPoint cd = mid(c, d);
        const DPoint abc = mid(ab, bc);
        const DPoint bcd = mid(bc, cd);
        const DPoint m = mid(abc, bcd);
        if (level > maxDepth_) {
            append(m);
            return;
        }
        if (level > 0) {
            const double dx = d.x - a.x;
            const double dy = d.y - a.y;
            const double k = dx * dx + dy * dy;
            // The cross product is a control point's distance from the chord times the chord's
            // length, so comparing squares against t * k needs no root or division. With a chord
            // of 10 and distances 0.3 and 0.2, d2 + d3 is 5, and the part is flat when t * 100 >=
            // 25, that is from t = 0.25.
            const double d2 = std::fabs((b.x - d.x) * dy - (b.y - d.y) * dx);
            const double d3 = std::fabs((c.x - d.x) * dy - (c.y - d.y) * dx);
            const double t = tolerance_;
            if (d2 > kEpsilon && d3 > kEpsilon) {
                if (t * k >= (d2 + d3) * (d2 + d3)) {
                    append(m);
                    return;
                }
            } else if (d2 > kEpsilon) {
                if (t * k >= d2 * d2) {
                    append(m);
                    return;
                }
            } else if (d3 > kEpsilon) {
                if (t * k >= d3 * d3) {
                    append(m);
                    return;
                }
            } else if (d2 < kEpsilon && d3 < kEpsilon) {
                // All four points on one line: deep levels add nothing.
                if (level > 5) {
                    return;
                }
                // Also reached when `a` and `d` coincide, since a chord of length zero makes both
                // products 0. The distance between the curve's middle and the chord's middle then
                // decides.
                const DPoint n = mid(a, d);
                const double ex = m.x - n.x;
                const double ey = m.y - n.y;
                if (t >= ex * ex + ey * ey) {
                    append(m);
                    return;
                }
            }
        }
        subdivide(a, ab, abc, m, level + 1);
        subdivide(m, bcd, cd, d, level + 1);
    }

    TNestPoints take() { return std::move(points_); }

private:
    double tolerance_;
    std::int32_t maxDepth_;
    TNestPoints points_;
};

DPoint widenChecked(const TNestPoint &p) {
    const double x = p.X;
    const double y = p.Y;
    CheckFinite(x);
    CheckFinite(y);
    return {x, y};
}

} // namespace

TNestPoint NestPoint(float X, float Y) {
    return TNestPoint{X, Y, 0.0f, 0.0f};
}

void CheckFinite(double Value) {
    if (!std::isfinite(Value)) {
        throw ArgumentError("A geometria exige valores finitos.");
    }
}

TNestPoints FlattenCubic(const TNestPoint &P0, const TNestPoint &P1, const TNestPoint &P2,
                         const TNestPoint &P3, double Tolerance, std::int32_t MaxDepth) {
    CheckFinite(Tolerance);
    if (Tolerance < 0.0 || MaxDepth < 0 || MaxDepth > 16) {
        throw ArgumentError("Tolerancia >= 0; profundidade entre 0 e 16.");
    }
    const DPoint p0 = widenChecked(P0);
    const DPoint p1 = widenChecked(P1);
    const DPoint p2 = widenChecked(P2);
    const DPoint p3 = widenChecked(P3);

    CubicFlattener flattener(Tolerance, MaxDepth);
    flattener.append(p0);
    // With each control point on its own end point the curve is the straight chord, so the two end
    // points suffice.
    const bool straight = p0.x == p1.x && p0.y == p1.y && p2.x == p3.x && p2.y == p3.y;
    if (!straight) {
        flattener.subdivide(p0, p1, p2, p3, 0);
    }
    flattener.append(p3);
    return flattener.take();
}

} // namespace lumbrava::geometry
