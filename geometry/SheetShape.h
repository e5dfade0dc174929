#pragma once
// A sheet that is not a plain rectangle (a leftover, an irregular board): its outline, its
// holes and its defects, and the figures worked out from them.

#include <optional>
#include <utility>
#include <vector>

namespace lumbrava::geometry {

struct PointMm {
    double x = 0;
    double y = 0;
};
// A closed polygon; the last point joins the first.
using RingMm = std::vector<PointMm>;

// Millimetres, sheet frame (y up), the outline's box from (0, 0) to (widthMm, heightMm).
// Holes and defects are the areas no part may cover.
struct SheetShape {
    RingMm outline;
    std::vector<RingMm> holes;
    std::vector<RingMm> defects; // on the sheet, clipped to the outline
    double widthMm = 0;
    double heightMm = 0;
};

// What the figures of a sheet drawing make: the shape, or why there is none.
struct SheetShapeReading {
    std::optional<SheetShape> shape;
    int outlines = 0; // outer outlines found (the shape needs exactly one)
};

// The sheet drawn by `figures` (read together even-odd: a figure inside another is a hole)
// and `defects` (each filled), in millimetres with y up anywhere: moved so that the
// outline's box starts at (0, 0). No shape when the figures enclose no area or several
// separate areas (`outlines` says how many).
SheetShapeReading MakeSheetShape(const std::vector<RingMm> &figures,
                                 const std::vector<RingMm> &defects);

// The rectangle of a plain sheet.
SheetShape RectangleSheet(double widthMm, double heightMm);

// Area of the outline less its holes and defects, mm².
double SheetShapeArea(const SheetShape &shape);

// Where a part may lie: inside the outline at least `marginMm` from it, and at least
// `marginMm` from every hole and defect. Clean polygons (outer rings counter-clockwise,
// holes clockwise), read even-odd; empty when nothing is left.
std::vector<RingMm> UsableArea(const SheetShape &shape, double marginMm);

// `rings` (as UsableArea gives them) shrunk by `distanceMm` on every side.
std::vector<RingMm> ShrinkRings(const std::vector<RingMm> &rings, double distanceMm);

// The stretches of the horizontal line at `y` that lie inside `rings` (even-odd), in
// increasing x, each from its start to its end.
std::vector<std::pair<double, double>> SpansAt(const std::vector<RingMm> &rings, double y);

// What remains of `sheet` once `parts` (closed figures in the sheet frame, each filled) are
// cut out with `spacingMm` round each: the largest remaining piece, with stretches narrower
// than `sliverMm` dropped and its outline cleaned, in the sheet frame (not moved). Empty
// when nothing of use remains.
std::optional<SheetShape> LeftoverOf(const SheetShape &sheet, const std::vector<RingMm> &parts,
                                     double spacingMm, double sliverMm);

} // namespace lumbrava::geometry
