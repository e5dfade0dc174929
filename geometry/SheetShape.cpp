/*
 * Turns drawn outlines, holes and defects into one normalised sheet shape, then works out where
 * parts may lie on it and what remains once they are cut. Millimetre rings are rounded to integer
 * Clipper paths, combined or offset there, and scaled back on the way out; SpansAt works on the
 * millimetre rings directly. The functions share no state. What links them is ring direction:
 * Clipper returns outer rings counter-clockwise and holes clockwise, and the area sums and offsets
 * depend on that.
 */
#include "geometry/SheetShape.h"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumbrava::geometry {
namespace {

using ClipperLib::Path;
using ClipperLib::Paths;

// Integer steps per millimetre, as the regions keep them.
constexpr double kScale = 1e4;
// Largest distance of a round join's chord from its arc, mm.
constexpr double kArcToleranceMm = 0.002;
// Points closer than this are merged when an outline is cleaned, mm.
constexpr double kCleanMm = 0.01;

// Rounds to the nearest 0.0001 mm after adding the shift: 12.34567 mm becomes 123457 and reads
// back as 12.3457. Point order, and with it the ring's direction, is kept.
Path toPath(const RingMm &ring, double dx = 0, double dy = 0) {
    Path path;
    path.reserve(ring.size());
    for (const PointMm &p : ring)
        path.push_back({static_cast<ClipperLib::cInt>(std::llround((p.x + dx) * kScale)),
                        static_cast<ClipperLib::cInt>(std::llround((p.y + dy) * kScale))});
    return path;
}

// Rings of fewer than three points enclose nothing and are dropped, so positions in the result
// need not match those in `rings`.
Paths toPaths(const std::vector<RingMm> &rings, double dx = 0, double dy = 0) {
    Paths paths;
    for (const RingMm &ring : rings)
        if (ring.size() >= 3)
            paths.push_back(toPath(ring, dx, dy));
    return paths;
}

RingMm toRing(const Path &path) {
    RingMm ring;
    ring.reserve(path.size());
    for (const ClipperLib::IntPoint &p : path)
        ring.push_back({static_cast<double>(p.X) / kScale, static_cast<double>(p.Y) / kScale});
    return ring;
}

std::vector<RingMm> toRings(const Paths &paths) {
    std::vector<RingMm> rings;
    for (const Path &path : paths)
        rings.push_back(toRing(path));
    return rings;
}

// With the non-zero default a lone ring is filled whichever way it winds, and overlapping rings of
// the same direction merge instead of cancelling out as they would even-odd.
Paths boolean(ClipperLib::ClipType type, const Paths &subject, const Paths &clip,
              ClipperLib::PolyFillType subjectFill = ClipperLib::pftNonZero,
              ClipperLib::PolyFillType clipFill = ClipperLib::pftNonZero) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(subject, ClipperLib::ptSubject, true);
    clipper.AddPaths(clip, ClipperLib::ptClip, true);
    Paths out;
    clipper.Execute(type, out, subjectFill, clipFill);
    return out;
}

// Clean polygons grown (positive) or shrunk (negative) by `deltaMm`.
Paths offset(const Paths &paths, double deltaMm, ClipperLib::JoinType join) {
    // The miter limit of 2.0 matters only to jtMiter joins. The arc tolerance is given in integer
    // steps: 0.002 mm is 20.
    ClipperLib::ClipperOffset offsetter(2.0, kArcToleranceMm * kScale);
    offsetter.AddPaths(paths, join, ClipperLib::etClosedPolygon);
    Paths out;
    offsetter.Execute(out, deltaMm * kScale);
    return out;
}

// Clipper's areas are signed, so clockwise holes subtract themselves from the sum. A 10 mm square
// is 1e10 square steps, and dividing by 1e8 gives 100 mm².
double area(const Paths &paths) {
    double sum = 0;
    for (const Path &path : paths)
        sum += ClipperLib::Area(path);
    return sum / (kScale * kScale);
}

// The sheet's area as clean polygons: the outline less its holes and defects.
Paths sheetArea(const SheetShape &shape) {
    const Paths outline{toPath(shape.outline)};
    Paths noGo = toPaths(shape.holes);
    const Paths defects = toPaths(shape.defects);
    noGo.insert(noGo.end(), defects.begin(), defects.end());
    return boolean(ClipperLib::ctDifference, outline, noGo);
}

} // namespace

SheetShapeReading MakeSheetShape(const std::vector<RingMm> &figures,
                                 const std::vector<RingMm> &defects) {
    SheetShapeReading reading;
    ClipperLib::Clipper clipper;
    clipper.AddPaths(toPaths(figures), ClipperLib::ptSubject, true);
    ClipperLib::PolyTree tree;
    clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    const ClipperLib::PolyNode *outer = nullptr;
    // The walk reaches nodes at every depth, so an island inside a hole counts as a second outline
    // and leaves the reading without a shape.
    for (const ClipperLib::PolyNode *node = tree.GetFirst(); node != nullptr;
         node = node->GetNext())
        if (!node->IsHole()) {
            ++reading.outlines;
            outer = node;
        }
    if (reading.outlines != 1 || outer == nullptr)
        return reading;

    SheetShape shape;
    shape.outline = toRing(outer->Contour);
    Paths holes;
    for (const ClipperLib::PolyNode *child : outer->Childs)
        holes.push_back(child->Contour);
    // The outline alone sets the box, since its holes lie within it. A box from (100, 50) to (400,
    // 250) gives a 300 by 200 sheet, and (100, 50) moves to (0, 0).
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (const PointMm &p : shape.outline) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // Defects count where they lie on the sheet.
    const Paths onSheet =
        boolean(ClipperLib::ctIntersection, toPaths(defects), Paths{outer->Contour});
    // Applied only after the defects have been clipped, because the clipping needs both sides
    // still in the drawing's frame.
    const auto moved = [&](const Path &path) {
        RingMm ring = toRing(path);
        for (PointMm &p : ring) {
            p.x -= minX;
            p.y -= minY;
        }
        return ring;
    };
    shape.outline = moved(outer->Contour);
    for (const Path &hole : holes)
        shape.holes.push_back(moved(hole));
    for (const Path &defect : onSheet)
        if (ClipperLib::Orientation(defect))
            shape.defects.push_back(moved(defect));
    for (const Path &defect : onSheet)
        if (!ClipperLib::Orientation(defect))
            shape.defects.push_back(moved(defect)); // a defect's own hole, kept even-odd
    shape.widthMm = maxX - minX;
    shape.heightMm = maxY - minY;
    reading.shape = std::move(shape);
    return reading;
}

SheetShape RectangleSheet(double widthMm, double heightMm) {
    SheetShape shape;
    shape.outline = {{0, 0}, {widthMm, 0}, {widthMm, heightMm}, {0, heightMm}};
    shape.widthMm = widthMm;
    shape.heightMm = heightMm;
    return shape;
}

double SheetShapeArea(const SheetShape &shape) { return area(sheetArea(shape)); }

std::vector<RingMm> UsableArea(const SheetShape &shape, double marginMm) {
    const Paths inner = offset(Paths{toPath(shape.outline)}, -marginMm, ClipperLib::jtRound);
    Paths noGo = toPaths(shape.holes);
    const Paths defects = toPaths(shape.defects);
    noGo.insert(noGo.end(), defects.begin(), defects.end());
    // The union gives the no-go rings consistent directions. Stored holes are clockwise, and
    // offsetting them mixed with counter-clockwise defects would shrink some rings instead of
    // growing them.
    noGo = boolean(ClipperLib::ctUnion, noGo, {});
    const Paths grown = marginMm > 0 ? offset(noGo, marginMm, ClipperLib::jtRound) : noGo;
    return toRings(boolean(ClipperLib::ctDifference, inner, grown));
}

// Relies on the incoming ring directions: outer rings move inwards while clockwise holes grow. An
// area 1190 mm wide shrunk by 10 becomes 1170 mm wide.
std::vector<RingMm> ShrinkRings(const std::vector<RingMm> &rings, double distanceMm) {
    return toRings(offset(toPaths(rings), -distanceMm, ClipperLib::jtRound));
}

std::vector<std::pair<double, double>> SpansAt(const std::vector<RingMm> &rings, double y) {
    std::vector<double> xs;
    for (const RingMm &ring : rings)
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const PointMm &a = ring[i];
            const PointMm &b = ring[(i + 1) % ring.size()];
            // The half-open test counts a vertex lying on the line once where the ring passes
            // through it, and skips horizontal edges, so the division never meets a zero height.
            if ((a.y > y) != (b.y > y))
                xs.push_back(a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x));
        }
    std::sort(xs.begin(), xs.end());
    std::vector<std::pair<double, double>> spans;
    // A closed ring crosses the line an even number of times, so sorted crossings pair up. A
    // square from 0 to 100 with a hole from 40 to 60 gives 0, 40, 60, 100, hence (0, 40) and (60,
    // 100).
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
        spans.emplace_back(xs[i], xs[i + 1]);
    return spans;
}

std::optional<SheetShape> LeftoverOf(const SheetShape &sheet, const std::vector<RingMm> &parts,
                                     double spacingMm, double sliverMm) {
    const Paths region = sheetArea(sheet);
    Paths cut = boolean(ClipperLib::ctUnion, toPaths(parts), {});
    if (spacingMm > 0)
        cut = offset(cut, spacingMm, ClipperLib::jtRound);
    Paths rest = boolean(ClipperLib::ctDifference, region, cut);
    // Shrinking and regrowing by half the sliver width removes narrow stretches: with 20 mm, an 18
    // mm strip vanishes, while a 30 mm strip shrinks to 10 and returns to 30.
    if (sliverMm > 0) {
        // Opened with square corners kept, and never beyond what was there.
        rest = offset(offset(rest, -sliverMm / 2, ClipperLib::jtMiter), sliverMm / 2,
                      ClipperLib::jtMiter);
        rest = boolean(ClipperLib::ctIntersection, rest, region);
    }
    ClipperLib::CleanPolygons(rest, kCleanMm * kScale);

    ClipperLib::Clipper clipper;
    clipper.AddPaths(rest, ClipperLib::ptSubject, true);
    // The flat path list does not say which hole belongs to which piece; the tree restores that
    // nesting.
    ClipperLib::PolyTree tree;
    clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    const ClipperLib::PolyNode *best = nullptr;
    double bestArea = 0;
    for (const ClipperLib::PolyNode *node = tree.GetFirst(); node != nullptr;
         node = node->GetNext()) {
        if (node->IsHole() || node->Contour.size() < 3)
            continue;
        Paths piece{node->Contour};
        for (const ClipperLib::PolyNode *child : node->Childs)
            piece.push_back(child->Contour);
        const double a = area(piece);
        if (a > bestArea) {
            bestArea = a;
            best = node;
        }
    }
    // A piece must reach the area of a square with the sliver width as its side: at 50 mm,
    // anything below 2500 mm² is refused.
    if (best == nullptr || bestArea < sliverMm * sliverMm)
        return std::nullopt;
    // `defects` stays empty because the sheet's defects were already subtracted from the region
    // and now show as holes or notches.
    SheetShape leftover;
    leftover.outline = toRing(best->Contour);
    for (const ClipperLib::PolyNode *child : best->Childs)
        if (child->Contour.size() >= 3)
            leftover.holes.push_back(toRing(child->Contour));
    leftover.widthMm = sheet.widthMm;
    leftover.heightMm = sheet.heightMm;
    return leftover;
}

} // namespace lumbrava::geometry
