#pragma once
// Regions: areas of the plane kept as exact polygons on a fixed integer grid.
//
// Coordinates are stored as integers at kRegionScale steps per path unit (1e4: 0.1 µm when
// the unit is a millimetre). Points must be finite with |x|, |y| <= kRegionMaxCoordinate
// (1e7 units, 10 km in mm); anything else is refused with InvalidParameter and leaves the
// region unchanged. Results of booleans are clean (non-overlapping outer outlines and holes),
// so a region never depends on fill rules once built. Sets of zero area (e.g. the shared
// edge of two touching squares) are empty.

#include "bindings/gdiplus/GdiPlusTypes.h"

#include <memory>
#include <vector>

namespace lumbrava::gdiplus {

class GraphicsPath;
class Graphics;
class Matrix;

inline constexpr double kRegionScale = 1e4;
inline constexpr double kRegionMaxCoordinate = 1e7;

class Region {
public:
    // An empty region (the host library's default region is infinite; callers here always
    // start from an empty one).
    Region();
    explicit Region(const RectF &rect);
    // The area the path covers under its own fill mode; every figure counts as closed.
    explicit Region(const GraphicsPath &path);
    Region(const Region &other);
    Region &operator=(const Region &other);
    Region(Region &&other) noexcept;
    Region &operator=(Region &&other) noexcept;
    ~Region();

    std::unique_ptr<Region> Clone() const;

    // Makes the region the union of the areas every figure of the path covers on its own
    // under even-odd (so holes are filled), in one pass over all figures: the area of
    // uniting the figures one at a time, which costs figures times points. InvalidParameter,
    // leaving the region unchanged, as for a path.
    Status MakeUnionOfFigures(const GraphicsPath &path);

    Status MakeEmpty();
    Status SetEmpty() { return MakeEmpty(); }

    Status Union(const GraphicsPath &path);
    Status Union(const Region &region);
    Status Union(const RectF &rect);
    Status Intersect(const GraphicsPath &path);
    Status Intersect(const Region &region);
    Status Intersect(const RectF &rect);
    Status Exclude(const GraphicsPath &path);
    Status Exclude(const Region &region);
    Status Xor(const Region &region);

    Status Translate(float dx, float dy);
    Status Transform(const Matrix &matrix);

    // Emptiness as seen on the graphics' device (an invertible world transform does not
    // change it). False when the region is not empty.
    bool IsEmpty(const Graphics &graphics) const;
    bool IsEmpty() const;
    // True when the point lies inside (points on the boundary count as inside).
    bool IsVisible(float x, float y) const;

    // Tight box of the region; (0, 0, 0, 0) when empty.
    Status GetBounds(RectF *rect, const Graphics &graphics) const;
    RectF GetBounds() const;

    // Scans of the region after `matrix` (identity when null): the region is cut into
    // horizontal bands at every vertex height; each band holds trapezoids, and the
    // trapezoids between the same two edges in consecutive bands are joined into one. Each
    // is returned as the rectangle spanning its height and its width at mid-height, so the
    // rectangles' areas add up exactly to the region's area (within float rounding), and
    // their number grows with the number of edges, not with bands times figures. Where a
    // trapezoid's sides slant, its rectangle may reach past it. GetRegionScans writes at
    // most GetRegionScansCount(matrix) rectangles to `rects` (when not null) and their
    // number to *count.
    unsigned GetRegionScansCount(const Matrix *matrix) const;
    Status GetRegionScans(const Matrix *matrix, RectF *rects, int *count) const;
    Status GetRegionScans(const Matrix *matrix, std::vector<RectF> *rects) const;

    // The exact area (sum of the signed areas of the outlines, holes negative), in square
    // path units.
    double GetArea() const;

    // The region's outlines in path units: outer outlines counter-clockwise in a y-up frame
    // (positive area), holes the other way.
    std::vector<std::vector<PointF>> GetOutlines() const;

    // The last failure of an operation on this region; reading it resets it to Ok.
    Status GetLastStatus() const;

    struct Impl;
    // Internal: the polygons, for the raster fill of this layer.
    const Impl &impl() const { return *impl_; }

private:
    Status setStatus(Status s) const;
    Status combine(int clipType, const Impl &other);

    std::unique_ptr<Impl> impl_;
    mutable Status lastStatus_ = Status::Ok;
};

} // namespace lumbrava::gdiplus
