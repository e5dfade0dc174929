/*
 * Evaluates a spline and its derivative at the ends of parameter intervals and builds each cubic
 * from those two points and tangents. Control points are first multiplied by their weights, both
 * curves go through the same recurrence in that form, and the weight is divided out at the end.
 * Degree 1 skips the evaluation, since its spans end on the control points themselves.
 */
#include "geometry/NurbsBezier.h"

#include <algorithm>

namespace lumbrava::geometry {

namespace {

// The curve's point at t in span k (U[k] <= t < U[k + 1]), in homogeneous coordinates.
NurbsPoint deBoor(int p, const std::vector<double> &U, const std::vector<NurbsPoint> &P, int k,
                  double t) {
    std::vector<NurbsPoint> d(static_cast<std::size_t>(p + 1));
    for (int j = 0; j <= p; ++j)
        d[static_cast<std::size_t>(j)] = P[static_cast<std::size_t>(j + k - p)];
    // Each round blends neighbours in place. j runs downward so that d[j - 1] still holds the
    // previous round's value when d[j] is computed; running upward would mix rounds.
    for (int r = 1; r <= p; ++r)
        for (int j = p; j >= r; --j) {
            const double lo = U[static_cast<std::size_t>(j + k - p)];
            const double hi = U[static_cast<std::size_t>(j + 1 + k - r)];
            const double a = hi > lo ? (t - lo) / (hi - lo) : 0;
            NurbsPoint &dj = d[static_cast<std::size_t>(j)];
            const NurbsPoint &dm = d[static_cast<std::size_t>(j - 1)];
            dj = {(1 - a) * dm.x + a * dj.x, (1 - a) * dm.y + a * dj.y, (1 - a) * dm.w + a * dj.w};
        }
    return d[static_cast<std::size_t>(p)];
}

} // namespace

void nurbsToBezier(int p, std::vector<double> U, std::vector<NurbsPoint> P, bool rational,
                   ChainPiece &out) {
    const int n = static_cast<int>(P.size());
    if (n < 2)
        return;
    if (p < 1 || p >= n || p > 25) {
        // No curve of that degree over these points: the control polygon stands in.
        out.start = {P[0].x, P[0].y};
        for (int i = 1; i < n; ++i)
            out.segs.push_back(
                {false,
                 {},
                 {},
                 {P[static_cast<std::size_t>(i)].x, P[static_cast<std::size_t>(i)].y}});
        return;
    }
    if (static_cast<int>(U.size()) != n + p + 1) {
        // A uniform clamped knot vector stands in for a missing or wrong one.
        U.clear();
        // With n = 5 and p = 3 this gives 0 0 0 0 1 2 2 2 2; the end knots, repeated p + 1 times,
        // make the curve start and end on its outer control points.
        for (int i = 0; i < n + p + 1; ++i)
            U.push_back(std::clamp(i - p, 0, n - p));
    }
    for (NurbsPoint &h : P)
        h = {h.x * h.w, h.y * h.w, h.w};
    // The derivative curve: degree p - 1 on U[1 .. m-1].
    std::vector<NurbsPoint> Q;
    for (int i = 0; i + 1 < n; ++i) {
        const double span =
            U[static_cast<std::size_t>(i + p + 1)] - U[static_cast<std::size_t>(i + 1)];
        const double s = span > 0 ? p / span : 0;
        const NurbsPoint &a = P[static_cast<std::size_t>(i)],
                         &b = P[static_cast<std::size_t>(i + 1)];
        Q.push_back({s * (b.x - a.x), s * (b.y - a.y), s * (b.w - a.w)});
    }
    const std::vector<double> U1(U.begin() + 1, U.end() - 1);
    const auto point = [&](int k, double t, ChainPoint &c, ChainPoint &dc) {
        const NurbsPoint a = deBoor(p, U, P, k, t);
        // U1 lacks the first knot of U, so span k of U is span k - 1 of U1.
        const NurbsPoint da =
            p > 1 ? deBoor(p - 1, U1, Q, k - 1, t) : Q[static_cast<std::size_t>(k - 1)];
        c = {a.x / a.w, a.y / a.w};
        // Quotient rule: with X = x / w, the derivative is (x' - w' X) / w, so c must be computed
        // first.
        dc = {(da.x - da.w * c.x) / a.w, (da.y - da.w * c.y) / a.w};
    };
    bool first = true;
    for (int k = p; k < n; ++k) {
        const double t0 = U[static_cast<std::size_t>(k)], t1 = U[static_cast<std::size_t>(k + 1)];
        if (!(t1 > t0))
            continue;
        if (p == 1) {
            // Straight spans.
            if (first) {
                const NurbsPoint &a = P[static_cast<std::size_t>(k - 1)];
                out.start = {a.x / a.w, a.y / a.w};
                first = false;
            }
            const NurbsPoint &b = P[static_cast<std::size_t>(k)];
            out.segs.push_back({false, {}, {}, {b.x / b.w, b.y / b.w}});
            continue;
        }
        // A polynomial cubic span is one Bezier exactly; anything else is fitted by pieces.
        const int parts = (!rational && p <= 3) ? 1 : 8;
        for (int s = 0; s < parts; ++s) {
            const double a = t0 + (t1 - t0) * s / parts, b = t0 + (t1 - t0) * (s + 1) / parts;
            ChainPoint c0, d0, c3, d3;
            point(k, a, c0, d0);
            // The end is evaluated in span k even at t1, so where the tangent breaks at a knot the
            // piece keeps the tangent of its own side.
            point(k, b, c3, d3);
            if (first) {
                out.start = c0;
                first = false;
            }
            // A cubic Bezier's end tangent is three times the step to its control point, hence a
            // third of the interval. A span from 0 to 1 in 8 parts gives h = 0.125 / 3, about
            // 0.042.
            const double h = (b - a) / 3;
            out.segs.push_back(
                {true, {c0.x + d0.x * h, c0.y + d0.y * h}, {c3.x - d3.x * h, c3.y - d3.y * h}, c3});
        }
    }
}

} // namespace lumbrava::geometry
