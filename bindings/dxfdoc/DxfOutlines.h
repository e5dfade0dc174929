#pragma once
// Outline pieces of a DXF drawing and how loose pieces become parts: pieces are chained into
// outlines by their end points, and every closed outline with the outlines inside it forms
// one part with its holes and islands.

#include "geometry/OutlineChains.h"

#include <cstddef>
#include <string>
#include <vector>

namespace lumbrava::dxfdoc {

using Pt = geometry::ChainPoint;
// A straight segment (c1, c2 unused) or a cubic Bezier to `end`.
using Seg = geometry::ChainSegment;

// A 2x3 affine map: x' = a x + c y + e, y' = b x + d y + f.
struct Xform {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Pt apply(Pt p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    Xform operator*(const Xform &r) const {
        return {a * r.a + c * r.b, b * r.a + d * r.b,     a * r.c + c * r.d,
                b * r.c + d * r.d, a * r.e + c * r.f + e, b * r.e + d * r.f + f};
    }
};

struct Rgb8 {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb8 &, const Rgb8 &) = default;
};

// One outline piece in drawing units, y up: a start point and its segments.
struct Piece : geometry::ChainPiece {
    bool closed = false;
    std::string handle; // of the entity it came from
    std::string layer;  // pieces chain only with pieces of their own layer
    Rgb8 colour;

    void transform(const Xform &m);
};

// A part: outline pieces that belong together; `open` for a chain that stayed open.
struct Part {
    std::vector<Piece> outlines; // the outer outline first
    bool open = false;
};

// Chains the open pieces of one layer whose end points meet within `tolerance` (the gap is
// closed by moving the later piece's end point), then groups the closed outlines by containment:
// each outline that lies inside no other starts a part, and every outline inside it (holes, and
// islands in the holes) joins that part. Closed pieces keep their own outline. Open chains
// each become an open part. Parts come in drawing order of their first piece.
std::vector<Part> assembleParts(std::vector<Piece> pieces, double tolerance);

// The piece as a polyline within about `flatness` of its curves, or a ten-millionth of the
// piece's size where that is more (start point included).
std::vector<Pt> flatten(const Piece &piece, double flatness);

// Cubic Bezier pieces of a circular arc about `centre` from angle a0 to a1 (radians,
// counter-clockwise when a1 > a0), appended to `segs`; returns the start point.
Pt arcSegments(Pt centre, double radius, double a0, double a1, std::vector<Seg> &segs);

} // namespace lumbrava::dxfdoc
