#pragma once
// Internal to bindings/gdiplus (not for other folders): the integer polygons behind regions
// and widening, their conversion from paths, and the aliased polygon fill of bitmaps.

#include "bindings/gdiplus/Bitmap.h"
#include "bindings/gdiplus/GdiPlusTypes.h"
#include "bindings/gdiplus/Region.h"

#include <clipper.hpp>

#include <vector>

namespace lumbrava::gdiplus {

class GraphicsPath;
class Matrix;

struct Region::Impl {
    ClipperLib::Paths polygons; // clean: non-overlapping outers (positive area) and holes
};

namespace detail {

struct DPoint {
    double x = 0.0;
    double y = 0.0;
};
using DPolygon = std::vector<DPoint>;

// A coordinate in path units onto the integer grid; false when not finite or out of range.
bool toGrid(double value, ClipperLib::cInt &out);

// Each figure of the path, after `matrix` when given, as one integer polygon (consecutive
// duplicate points and a last point equal to the first removed). `closed` receives, per
// polygon, whether its figure was closed. InvalidParameter for a point off the grid.
Status pathToPolygons(const GraphicsPath &path, const Matrix *matrix, ClipperLib::Paths &out,
                      std::vector<bool> *closed = nullptr);

ClipperLib::PolyFillType fillType(FillMode mode);

// Integer polygons back to path units, after `matrix` when given.
std::vector<DPolygon> toDouble(const ClipperLib::Paths &polygons, const Matrix *matrix);

// Each figure of the path after `matrix`, in double precision; false when a point is not
// finite.
bool pathToDouble(const GraphicsPath &path, const Matrix &matrix, std::vector<DPolygon> &out);

// Paints every pixel whose centre lies inside the polygons (device pixels; edges closed
// implicitly) under the even-odd or non-zero rule, composing `color` source-over.
void fillPolygons(Bitmap &bitmap, const std::vector<DPolygon> &polygons, bool evenOdd,
                  const Color &color);

} // namespace detail
} // namespace lumbrava::gdiplus
