#pragma once
// SVG path data and the geometry helpers the document needs: every path command is
// reduced to absolute straight lines and cubic Bezier segments.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrava::svgdoc {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point &, const Point &) = default;
};

struct Rect {
    double left = 0;
    double top = 0; // smallest y
    double right = 0;
    double bottom = 0; // largest y
    double width() const { return right - left; }
    double height() const { return bottom - top; }
};

// A 2x3 affine matrix, as SVG's matrix(a b c d e f): (x, y) -> (a x + c y + e, b x + d y + f).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // The matrix that applies `rhs` first, then this one.
    Affine operator*(const Affine &rhs) const {
        return {a * rhs.a + c * rhs.b,     b * rhs.a + d * rhs.b,     a * rhs.c + c * rhs.d,
                b * rhs.c + d * rhs.d,     a * rhs.e + c * rhs.f + e, b * rhs.e + d * rhs.f + f};
    }
    double determinant() const { return a * d - b * c; }
    // The inverse; identity when the matrix is singular.
    Affine inverted() const;
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }

    static Affine translate(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Rotation by `degrees` (positive turns +x towards +y) about (cx, cy).
    static Affine rotate(double degrees, double cx = 0, double cy = 0);
    static Affine skewX(double degrees);
    static Affine skewY(double degrees);
    friend bool operator==(const Affine &, const Affine &) = default;
};

// One segment from the previous end point: a straight line to `end`, or a cubic with
// control points c1, c2 when `cubic` is true.
struct PathSegment {
    bool cubic = false;
    Point c1;
    Point c2;
    Point end;
};

struct SubPath {
    Point start;
    std::vector<PathSegment> segments;
    bool closed = false;
};

using PathData = std::vector<SubPath>;

// Parses the `d` attribute: M L H V C S Q T A Z in absolute and relative form; quadratics
// are raised to cubics, arcs converted to cubics (at most 90 degrees each). As SVG asks,
// parsing stops at the first error and keeps what came before; `error`, when given,
// receives a description of it ("" when the data was read to its end). A lone moveto gives
// a subpath without segments; an arc ending at its own start point is left out.
PathData parsePathData(std::string_view d, std::string *error = nullptr);

// Path data text with absolute M, L, C and Z commands; numbers in the shortest exact form
// with a full stop, whatever the locale.
std::string formatPathData(const PathData &path);

// Parses a transform list: matrix, translate, scale, rotate (with optional centre), skewX,
// skewY, composed left to right as SVG does. nullopt when the text is not a valid list;
// an empty or blank text is the identity.
std::optional<Affine> parseTransform(std::string_view text);

// The list form of a matrix: "matrix(a,b,c,d,e,f)" with locale-free numbers.
std::string formatTransform(const Affine &m);

// Every point of the path mapped through `m`.
PathData transformed(const PathData &path, const Affine &m);

// The tight bounds (curve extrema, not control points); nullopt for a path with no points.
// Lone movetos count only when the path draws nothing else.
std::optional<Rect> tightBounds(const PathData &path);

// A locale-free number text: shortest exact form, full stop, no exponent for ordinary values.
// Non-finite values, which SVG cannot carry, are written as "0".
std::string formatNumber(double value);

namespace detail {
// Reads one SVG number (sign, digits, fraction, exponent; "1.5.5" is two numbers) starting
// exactly at `pos`; on success stores it, moves `pos` past it and returns true. Returns
// false, leaving `pos`, when there is no finite number there.
bool scanNumber(std::string_view text, std::size_t &pos, double &value);
// Skips SVG white space (space, tab, CR, LF, FF) from `pos`.
void skipSpace(std::string_view text, std::size_t &pos);
} // namespace detail

} // namespace lumbrava::svgdoc
