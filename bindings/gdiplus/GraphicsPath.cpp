/*
 * Stores figures as two parallel arrays, points and type bytes, with a flag telling whether the
 * next point opens a new figure. The line and polygon builders feed points through appendPoint,
 * while AddPath splices whole arrays. Widen and Outline convert the figures to integer polygons,
 * let Clipper compute the result and write it back as closed figures. The iterator finds figure
 * boundaries from the start markers in the type bytes, so both arrays must keep equal length and
 * the first byte must be a start.
 */
#include "bindings/gdiplus/GraphicsPath.h"

#include "bindings/gdiplus/ClipperBridge.h"
#include "bindings/gdiplus/Matrix.h"
#include "bindings/gdiplus/Pen.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace lumbrava::gdiplus {

namespace {

bool isClosedType(std::uint8_t t) {
    return (t & PathPointType::CloseSubpath) != 0;
}
bool isStartType(std::uint8_t t) {
    // Masking matters for a closed figure of one point: its byte is 0x80, and 0x80 & 0x07 is still
    // Start.
    return (t & PathPointType::TypeMask) == PathPointType::Start;
}

ClipperLib::JoinType joinType(LineJoin join) {
    switch (join) {
    case LineJoin::Round:
        return ClipperLib::jtRound;
    case LineJoin::Bevel:
        return ClipperLib::jtSquare;
    // Both miter styles give the same join, and so does a value outside the enumeration.
    case LineJoin::Miter:
    case LineJoin::MiterClipped:
        break;
    }
    return ClipperLib::jtMiter;
}

} // namespace

GraphicsPath::GraphicsPath(FillMode fillMode) : fillMode_(fillMode) {}

GraphicsPath::GraphicsPath(std::span<const PointF> points, std::span<const std::uint8_t> types,
                           FillMode fillMode)
    : fillMode_(fillMode) {
    // Arrays of different length leave the path without points, with InvalidParameter as its last
    // status.
    if (points.size() != types.size()) {
        setStatus(Status::InvalidParameter);
        return;
    }
    points_.assign(points.begin(), points.end());
    types_.assign(types.begin(), types.end());
    if (!types_.empty()) {
        // The first point must open a figure, whatever the caller passed. Only the kind bits are
        // cleared, so a close flag survives: 0x81 becomes 0x80.
        types_.front() = static_cast<std::uint8_t>(types_.front() & ~PathPointType::TypeMask);
        newFigure_ = isClosedType(types_.back());
    }
}

std::unique_ptr<GraphicsPath> GraphicsPath::Clone() const {
    auto copy = std::make_unique<GraphicsPath>(*this);
    // A clone starts with no recorded failure, even when the source still has one waiting to be
    // read.
    copy->lastStatus_ = Status::Ok;
    return copy;
}

Status GraphicsPath::Reset() {
    points_.clear();
    types_.clear();
    // The fill mode returns to Alternate too, so code that only wants to drop the points has to
    // save it first, as replaceWithOutlines does.
    fillMode_ = FillMode::Alternate;
    newFigure_ = true;
    return Status::Ok;
}

Status GraphicsPath::SetFillMode(FillMode mode) {
    if (mode != FillMode::Alternate && mode != FillMode::Winding) {
        return setStatus(Status::InvalidParameter);
    }
    fillMode_ = mode;
    return Status::Ok;
}

Status GraphicsPath::StartFigure() {
    newFigure_ = true;
    return Status::Ok;
}

Status GraphicsPath::CloseFigure() {
    // After StartFigure (or a close) the current figure is empty: the previous one stays
    // as it is.
    if (!newFigure_ && !types_.empty()) {
        types_.back() |= PathPointType::CloseSubpath;
    }
    newFigure_ = true;
    return Status::Ok;
}

Status GraphicsPath::CloseAllFigures() {
    for (std::size_t i = 0; i < types_.size(); ++i) {
        // A figure ends at the last point of the path or just before a start marker. Types 0, 1,
        // 1, 0, 1 become 0, 1, 0x81, 0, 0x81.
        if (i + 1 == types_.size() || isStartType(types_[i + 1])) {
            types_[i] |= PathPointType::CloseSubpath;
        }
    }
    newFigure_ = true;
    return Status::Ok;
}

// Adds one point, opening a figure if none is in progress. With `connect`, a point equal to the
// current end is dropped, so the lines (0,0)-(1,0) and (1,0)-(1,1) store three points, not four.
// Without it, duplicates are kept.
void GraphicsPath::appendPoint(const PointF &p, bool connect) {
    if (newFigure_ || points_.empty()) {
        points_.push_back(p);
        types_.push_back(PathPointType::Start);
        newFigure_ = false;
        return;
    }
    if (connect && points_.back() == p) {
        return;
    }
    points_.push_back(p);
    types_.push_back(PathPointType::Line);
}

Status GraphicsPath::AddLine(const PointF &a, const PointF &b) {
    appendPoint(a, true);
    // Not merged, so a line of zero length still stores both of its ends.
    appendPoint(b, false);
    return Status::Ok;
}

Status GraphicsPath::AddLine(float x1, float y1, float x2, float y2) {
    return AddLine(PointF(x1, y1), PointF(x2, y2));
}

Status GraphicsPath::AddLines(std::span<const PointF> points) {
    if (points.empty()) {
        return setStatus(Status::InvalidParameter);
    }
    appendPoint(points.front(), true);
    for (std::size_t i = 1; i < points.size(); ++i) {
        appendPoint(points[i], false);
    }
    return Status::Ok;
}

Status GraphicsPath::AddLines(const PointF *points, int count) {
    // Tested before the cast below, where a negative count would turn into a huge size.
    if (points == nullptr || count < 1) {
        return setStatus(Status::InvalidParameter);
    }
    return AddLines(std::span<const PointF>(points, static_cast<std::size_t>(count)));
}

Status GraphicsPath::AddRectangle(const RectF &rect) {
    // Corners are stored as given, with no check for a zero or negative size.
    const PointF corners[4] = {{rect.X, rect.Y},
                               {rect.X + rect.Width, rect.Y},
                               {rect.X + rect.Width, rect.Y + rect.Height},
                               {rect.X, rect.Y + rect.Height}};
    return AddPolygon(corners);
}

Status GraphicsPath::AddPolygon(std::span<const PointF> points) {
    if (points.size() < 3) {
        return setStatus(Status::InvalidParameter);
    }
    // Starts a separate figure without closing the one in progress, which stays open.
    newFigure_ = true;
    appendPoint(points.front(), false);
    for (std::size_t i = 1; i < points.size(); ++i) {
        appendPoint(points[i], false);
    }
    return CloseFigure();
}

Status GraphicsPath::AddPath(const GraphicsPath &other, bool connect) {
    if (other.points_.empty()) {
        return Status::Ok;
    }
    // Joining needs an open figure to continue; otherwise the first added figure stays separate
    // even when `connect` is true.
    const bool join = connect && !newFigure_ && !points_.empty();
    const std::size_t first = points_.size();
    points_.insert(points_.end(), other.points_.begin(), other.points_.end());
    types_.insert(types_.end(), other.types_.begin(), other.types_.end());
    if (join) {
        // Turning the start marker into a line makes the first added figure a continuation of the
        // open one. The close bit is kept. Unlike AddLine, an equal point at the seam is not
        // dropped.
        types_[first] = static_cast<std::uint8_t>((types_[first] & ~PathPointType::TypeMask) |
                                                  PathPointType::Line);
    }
    // If the last added figure is open, later points extend it.
    newFigure_ = isClosedType(types_.back());
    return Status::Ok;
}

Status GraphicsPath::GetPathPoints(PointF *points, int count) const {
    // The size is tested before the pointer, so an empty path accepts a null buffer with count 0.
    if (count < GetPointCount()) {
        return setStatus(Status::InsufficientBuffer);
    }
    if (points == nullptr && !points_.empty()) {
        return setStatus(Status::InvalidParameter);
    }
    std::copy(points_.begin(), points_.end(), points);
    return Status::Ok;
}

Status GraphicsPath::GetPathTypes(std::uint8_t *types, int count) const {
    if (count < GetPointCount()) {
        return setStatus(Status::InsufficientBuffer);
    }
    if (types == nullptr && !types_.empty()) {
        return setStatus(Status::InvalidParameter);
    }
    std::copy(types_.begin(), types_.end(), types);
    return Status::Ok;
}

Status GraphicsPath::GetLastPoint(PointF *point) const {
    if (point == nullptr) {
        return setStatus(Status::InvalidParameter);
    }
    if (points_.empty()) {
        return setStatus(Status::GenericError);
    }
    *point = points_.back();
    return Status::Ok;
}

int GraphicsPath::figureCount() const {
    return static_cast<int>(std::count_if(types_.begin(), types_.end(), isStartType));
}

Status GraphicsPath::GetBounds(RectF *bounds, const Matrix *matrix) const {
    if (bounds == nullptr) {
        return setStatus(Status::InvalidParameter);
    }
    if (points_.empty()) {
        *bounds = RectF();
        return Status::Ok;
    }
    const Matrix identity;
    const Matrix &m = matrix != nullptr ? *matrix : identity;
    // Starting from infinities lets the first point set all four limits. Each point is transformed
    // before it is compared, so under rotation the box fits the points themselves and not a
    // rotated box. Points (1,2) and (4,6) give X 1, Y 2, width 3, height 4.
    double minX = INFINITY;
    double minY = INFINITY;
    double maxX = -INFINITY;
    double maxY = -INFINITY;
    for (const PointF &p : points_) {
        const PointF q = m.TransformPoint(p);
        minX = std::min<double>(minX, q.X);
        minY = std::min<double>(minY, q.Y);
        maxX = std::max<double>(maxX, q.X);
        maxY = std::max<double>(maxY, q.Y);
    }
    *bounds = RectF(static_cast<float>(minX), static_cast<float>(minY),
                    static_cast<float>(maxX - minX), static_cast<float>(maxY - minY));
    return Status::Ok;
}

RectF GraphicsPath::GetBounds() const {
    RectF r;
    GetBounds(&r, nullptr);
    return r;
}

// Moves the points only; figures, close flags and fill mode stay the same. Null means no change.
Status GraphicsPath::Transform(const Matrix *matrix) {
    if (matrix != nullptr && !matrix->IsIdentity()) {
        matrix->TransformPoints(points_);
    }
    return Status::Ok;
}

// The builders here add straight lines only, so flattening amounts to applying the matrix;
// flatness just has to be finite and not negative.
Status GraphicsPath::Flatten(const Matrix *matrix, float flatness) {
    if (!std::isfinite(flatness) || flatness < 0.0f) {
        return setStatus(Status::InvalidParameter);
    }
    return Transform(matrix);
}

// Replaces all figures with one closed figure per outline and keeps the fill mode across Reset. An
// empty outline adds nothing: newFigure_ is still true, so CloseFigure leaves the figure before it
// alone.
void GraphicsPath::replaceWithOutlines(const std::vector<detail::DPolygon> &outlines) {
    const FillMode mode = fillMode_;
    Reset();
    fillMode_ = mode;
    for (const detail::DPolygon &outline : outlines) {
        newFigure_ = true;
        for (const detail::DPoint &p : outline) {
            appendPoint(PointF(static_cast<float>(p.x), static_cast<float>(p.y)), false);
        }
        CloseFigure();
    }
}

// Converts flatness from path units to grid units. The floor of a quarter grid unit keeps a tiny
// or zero flatness from demanding arcs finer than the grid can show.
double WidenArcTolerance(float flatness) {
    return std::max(0.25, flatness * kRegionScale);
}

// Replaces the path with the outline of its stroke. The matrix acts on the points before widening,
// so it does not scale the pen width. The path is rewritten only in the last step, so a bad point
// or a Clipper error leaves it unchanged. A width of 0 or below yields an empty path and Ok.
Status GraphicsPath::Widen(const Pen &pen, const Matrix *matrix, float flatness) {
    const double width = pen.GetWidth();
    if (!std::isfinite(width) || !std::isfinite(flatness) || flatness < 0.0f) {
        return setStatus(Status::InvalidParameter);
    }
    try {
        ClipperLib::Paths polygons;
        std::vector<bool> closed;
        if (const Status s = detail::pathToPolygons(*this, matrix, polygons, &closed);
            s != Status::Ok) {
            return setStatus(s);
        }
        ClipperLib::Paths solution;
        if (width > 0.0) {
            ClipperLib::ClipperOffset offset(
                std::max(2.0, static_cast<double>(pen.GetMiterLimit())),
                WidenArcTolerance(flatness));
            const ClipperLib::JoinType join = joinType(pen.GetLineJoin());
            for (std::size_t i = 0; i < polygons.size(); ++i) {
                offset.AddPath(polygons[i], join,
                               closed[i] ? ClipperLib::etClosedLine : ClipperLib::etOpenButt);
            }
            // Clipper offsets to both sides of the line, so it takes half the width, in grid
            // units.
            offset.Execute(solution, width / 2.0 * kRegionScale);
        }
        replaceWithOutlines(detail::toDouble(solution, nullptr));
    } catch (const std::bad_alloc &) {
        return setStatus(Status::OutOfMemory);
    } catch (const ClipperLib::clipperException &) {
        return setStatus(Status::GenericError);
    }
    return Status::Ok;
}

// Replaces the path with the boundary of the area it fills, with crossings and overlaps resolved
// by its own fill mode. Where two squares overlap, Winding merges them and Alternate leaves the
// overlap out. Open figures count as closed.
Status GraphicsPath::Outline(const Matrix *matrix, float flatness) {
    if (!std::isfinite(flatness) || flatness < 0.0f) {
        return setStatus(Status::InvalidParameter);
    }
    try {
        ClipperLib::Paths polygons;
        if (const Status s = detail::pathToPolygons(*this, matrix, polygons); s != Status::Ok) {
            return setStatus(s);
        }
        ClipperLib::Paths solution;
        if (!polygons.empty()) {
            ClipperLib::Clipper clipper;
            clipper.AddPaths(polygons, ClipperLib::ptSubject, true);
            const ClipperLib::PolyFillType fill = detail::fillType(fillMode_);
            // There are no clip polygons, so the second fill rule has no effect.
            clipper.Execute(ClipperLib::ctUnion, solution, fill, fill);
        }
        replaceWithOutlines(detail::toDouble(solution, nullptr));
    } catch (const std::bad_alloc &) {
        return setStatus(Status::OutOfMemory);
    } catch (const ClipperLib::clipperException &) {
        return setStatus(Status::GenericError);
    }
    return Status::Ok;
}

Status GraphicsPath::GetLastStatus() const {
    const Status s = lastStatus_;
    lastStatus_ = Status::Ok;
    return s;
}

Status GraphicsPath::setStatus(Status s) const {
    if (s != Status::Ok) {
        lastStatus_ = s;
    }
    return s;
}

GraphicsPathIterator::GraphicsPathIterator(const GraphicsPath *path) : path_(path) {}

// Reports the next figure as an inclusive index range and returns its point count. For types 0, 1,
// 0x81, 0, 1 the calls give 0 to 2 (closed, 3 points), then 3 to 4 (open, 2 points), then 0. At
// the end the two indices are left untouched, so callers must test the count first.
int GraphicsPathIterator::NextSubpath(int *startIndex, int *endIndex, bool *isClosed) {
    if (path_ == nullptr || startIndex == nullptr || endIndex == nullptr) {
        lastStatus_ = Status::InvalidParameter;
        return 0;
    }
    const auto &types = path_->types();
    if (next_ >= types.size()) {
        if (isClosed != nullptr) {
            *isClosed = false;
        }
        return 0;
    }
    std::size_t end = next_ + 1;
    while (end < types.size() && !isStartType(types[end])) {
        ++end;
    }
    *startIndex = static_cast<int>(next_);
    *endIndex = static_cast<int>(end - 1);
    if (isClosed != nullptr) {
        *isClosed = isClosedType(types[end - 1]);
    }
    const int count = static_cast<int>(end - next_);
    next_ = end;
    return count;
}

int GraphicsPathIterator::NextSubpath(GraphicsPath *path, bool *isClosed) {
    if (path == nullptr) {
        lastStatus_ = Status::InvalidParameter;
        return 0;
    }
    int start = 0;
    int end = 0;
    // Also returns 0 when the iterator has no path, so path_ is not dereferenced below in that
    // case.
    const int count = NextSubpath(&start, &end, isClosed);
    // The target keeps its own fill mode, not that of the iterated path; it must be read before
    // the assignments replace the object.
    const FillMode mode = path->GetFillMode();
    if (count == 0) {
        *path = GraphicsPath(mode);
        return 0;
    }
    const auto s = static_cast<std::size_t>(start);
    const auto n = static_cast<std::size_t>(count);
    *path = GraphicsPath(std::span<const PointF>(path_->points()).subspan(s, n),
                         std::span<const std::uint8_t>(path_->types()).subspan(s, n), mode);
    return count;
}

int GraphicsPathIterator::GetSubpathCount() const {
    // Counts the figures of the whole path, however far the iteration has advanced.
    return path_ != nullptr ? path_->figureCount() : 0;
}

int GraphicsPathIterator::GetCount() const {
    return path_ != nullptr ? path_->GetPointCount() : 0;
}

Status GraphicsPathIterator::GetLastStatus() const {
    const Status s = lastStatus_;
    lastStatus_ = Status::Ok;
    return s;
}

} // namespace lumbrava::gdiplus
