#pragma once
// Graphics paths: figures of single-precision points with start/line/close types and a fill
// mode, and an iterator over a path's figures. Paths hold straight lines only; curves are
// flattened by their producers before they are added.

#include "bindings/gdiplus/GdiPlusTypes.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace lumbrava::gdiplus {

class Matrix;
class Pen;
namespace detail {
struct DPoint;
}

// The arc tolerance Widen gives its offsetter for `flatness` (path units), in region grid
// units (kRegionScale per path unit; at least a quarter unit). A stroke worked out beside
// Widen uses it, with the same scale, to draw the same arcs.
double WidenArcTolerance(float flatness);

class GraphicsPath {
public:
    explicit GraphicsPath(FillMode fillMode = FillMode::Alternate);
    // A path from point and type arrays of equal length (types as PathPointType); on a
    // mismatch the path stays empty and records InvalidParameter.
    GraphicsPath(std::span<const PointF> points, std::span<const std::uint8_t> types,
                 FillMode fillMode = FillMode::Alternate);

    std::unique_ptr<GraphicsPath> Clone() const;

    // Removes every point; the fill mode becomes Alternate.
    Status Reset();
    FillMode GetFillMode() const { return fillMode_; }
    Status SetFillMode(FillMode mode);

    // The next point added starts a new figure; the current one stays open.
    Status StartFigure();
    // Closes the current figure (its last point gets CloseSubpath) and starts a new one.
    // Does nothing on an empty figure.
    Status CloseFigure();
    Status CloseAllFigures();

    // Lines join the current figure: the first point connects to the figure's last point,
    // and is dropped when it equals that point.
    Status AddLine(const PointF &a, const PointF &b);
    Status AddLine(float x1, float y1, float x2, float y2);
    // A polyline through the points (at least one).
    Status AddLines(std::span<const PointF> points);
    Status AddLines(const PointF *points, int count);
    // Closed figures of their own.
    Status AddRectangle(const RectF &rect);
    Status AddPolygon(std::span<const PointF> points);
    // Appends the figures of `other`; with `connect`, its first figure joins the current one.
    Status AddPath(const GraphicsPath &other, bool connect);

    int GetPointCount() const { return static_cast<int>(points_.size()); }
    // Copy all points / types into arrays of at least GetPointCount() elements
    // (InsufficientBuffer otherwise).
    Status GetPathPoints(PointF *points, int count) const;
    Status GetPathTypes(std::uint8_t *types, int count) const;
    Status GetLastPoint(PointF *point) const;
    const std::vector<PointF> &points() const { return points_; }
    const std::vector<std::uint8_t> &types() const { return types_; }
    // Number of figures (each start point begins one).
    int figureCount() const;

    // Tight box of the points, after `matrix` when given; (0, 0, 0, 0) for an empty path.
    Status GetBounds(RectF *bounds, const Matrix *matrix = nullptr) const;
    RectF GetBounds() const;

    // Maps every point by the matrix (nothing when null).
    Status Transform(const Matrix *matrix);
    Status Transform(const Matrix &matrix) { return Transform(&matrix); }
    // Applies `matrix` and turns curves into lines within `flatness`; as a path holds lines
    // only, this checks the flatness and applies the matrix.
    Status Flatten(const Matrix *matrix = nullptr, float flatness = kFlatnessDefault);
    // Replaces the path by the outline of its stroke with `pen` (after `matrix`): closed
    // figures become the band of width pen width along each edge (outer and inner outline,
    // so a closed square becomes a square ring), open figures a band with flat ends. Joins
    // follow the pen (round joins are arcs within `flatness` of the true circle). The
    // result is a set of closed, non-overlapping figures that fill the same under either
    // fill mode; the fill mode is kept. A pen width of 0 or below leaves an empty path.
    Status Widen(const Pen &pen, const Matrix *matrix = nullptr, float flatness = kFlatnessDefault);
    // Replaces the path by the outline of the area it fills under its fill mode (after
    // `matrix`): closed, non-overlapping outer figures and holes on the region grid, which
    // fill the same under either fill mode; the fill mode is kept. Open figures are read
    // as closed.
    Status Outline(const Matrix *matrix = nullptr, float flatness = kFlatnessDefault);

    // The last failure of an operation on this path; reading it resets it to Ok.
    Status GetLastStatus() const;

private:
    Status setStatus(Status s) const;
    void appendPoint(const PointF &p, bool connect);
    // Makes the path the given closed outlines, keeping its fill mode.
    void replaceWithOutlines(const std::vector<std::vector<detail::DPoint>> &outlines);

    std::vector<PointF> points_;
    std::vector<std::uint8_t> types_;
    FillMode fillMode_ = FillMode::Alternate;
    bool newFigure_ = true;
    mutable Status lastStatus_ = Status::Ok;
};

// Walks the figures of a path in order. The path must outlive the iterator and stay
// unchanged while it is used.
class GraphicsPathIterator {
public:
    explicit GraphicsPathIterator(const GraphicsPath *path);

    // Copies the next figure into `path` (replacing its points; its fill mode is kept) and
    // returns its point count; 0 when no figure is left (then `path` is emptied).
    // *isClosed tells whether the figure is closed.
    int NextSubpath(GraphicsPath *path, bool *isClosed);
    // The next figure's index range [*startIndex, *endIndex]; returns its count, 0 at the end.
    int NextSubpath(int *startIndex, int *endIndex, bool *isClosed);
    void Rewind() { next_ = 0; }
    int GetSubpathCount() const;
    int GetCount() const;
    Status GetLastStatus() const;

private:
    const GraphicsPath *path_;
    std::size_t next_ = 0;
    mutable Status lastStatus_ = Status::Ok;
};

} // namespace lumbrava::gdiplus
