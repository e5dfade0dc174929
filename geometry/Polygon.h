#pragma once
// The polygon kernel every layer shares: signed area and the ray-crossing inside tests, on any
// point type with members x and y, or X and Y (gdiplus::PointF). Coordinates are read as
// double. A polygon is its vertices in order, closed from the last back to the first.

#include <cstddef>
#include <vector>

namespace lumbrava::geometry {

namespace detail {
template <class P> double xOf(const P &p) {
    if constexpr (requires { p.x; })
        return static_cast<double>(p.x);
    else
        return static_cast<double>(p.X);
}
template <class P> double yOf(const P &p) {
    if constexpr (requires { p.y; })
        return static_cast<double>(p.y);
    else
        return static_cast<double>(p.Y);
}
} // namespace detail

// How the edge a -> b crosses the ray from `p` towards +x: 1 going up (y increasing), -1
// going down, 0 when it misses it. An edge's lower end counts, its upper end does not, so
// a ray through a vertex crosses the outline once or twice, never by one edge alone.
template <class P, class Q> int rayCrossing(const P &a, const P &b, const Q &p) {
    using detail::xOf, detail::yOf;
    const double ay = yOf(a), by = yOf(b), py = yOf(p);
    if ((ay > py) == (by > py))
        return 0;
    const double ax = xOf(a);
    const double x = ax + (py - ay) * (xOf(b) - ax) / (by - ay);
    if (!(xOf(p) < x))
        return 0;
    return by > ay ? 1 : -1;
}

// The crossings of the ray from `p` towards +x with a closed polygon: their count (odd:
// inside by the even-odd rule) and their sum (the winding number; non-zero: inside by the
// non-zero rule).
struct RayCrossings {
    int count = 0;
    int winding = 0;
};

template <class Polygon, class Q> RayCrossings rayCrossings(const Polygon &polygon, const Q &p) {
    RayCrossings r;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int c = rayCrossing(polygon[i], polygon[i + 1 == n ? 0 : i + 1], p);
        r.count += c != 0 ? 1 : 0;
        r.winding += c;
    }
    return r;
}

// Whether `p` lies inside the closed polygon by the even-odd rule (a point on an edge may
// read either way).
template <class Polygon, class Q> bool insideEvenOdd(const Polygon &polygon, const Q &p) {
    return rayCrossings(polygon, p).count % 2 != 0;
}

// Signed area, counter-clockwise positive (y up); 0 below three vertices.
template <class Polygon> double signedArea(const Polygon &polygon) {
    using detail::xOf, detail::yOf;
    double s = 0;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto &p = polygon[i];
        const auto &q = polygon[i + 1 == n ? 0 : i + 1];
        s += xOf(p) * yOf(q) - xOf(q) * yOf(p);
    }
    return s / 2;
}

} // namespace lumbrava::geometry
