/*
 * Draws into a Bitmap that the object points to but does not own. Fills end in
 * detail::fillPolygons, which wants polygons in device pixels, so the world transform is applied
 * while paths and regions are converted. Rectangles become paths, and strokes become widened paths
 * that go through FillPath. Drawing calls return ObjectBusy while the bitmap is locked, and
 * failures are kept in one status slot until it is read.
 */
#include "bindings/gdiplus/Graphics.h"

#include "bindings/gdiplus/Bitmap.h"
#include "bindings/gdiplus/ClipperBridge.h"
#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Pen.h"
#include "bindings/gdiplus/Region.h"

#include <cmath>
#include <new>

namespace lumbrava::gdiplus {

Graphics::Graphics(Bitmap &bitmap) : bitmap_(&bitmap) {}

std::unique_ptr<Graphics> Graphics::FromImage(Bitmap &bitmap) {
    return std::make_unique<Graphics>(bitmap);
}

// Works on raw rows, so the world transform plays no part and alpha is overwritten, not blended.
Status Graphics::Clear(const Color &color) {
    if (bitmap_->isLocked()) {
        return setStatus(Status::ObjectBusy);
    }
    const int w = width();
    for (int y = 0; y < height(); ++y) {
        std::uint8_t *line = bitmap_->row(y);
        for (int x = 0; x < w; ++x) {
            line[x * 4 + 0] = color.GetB();
            line[x * 4 + 1] = color.GetG();
            line[x * 4 + 2] = color.GetR();
            line[x * 4 + 3] = color.GetA();
        }
    }
    return Status::Ok;
}

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
    // An enum can carry any cast integer, so values outside the named range are refused as well as
    // Invalid.
    if (mode == SmoothingMode::Invalid || static_cast<int>(mode) < -1 ||
        static_cast<int>(mode) > static_cast<int>(SmoothingMode::AntiAlias8x8)) {
        return setStatus(Status::InvalidParameter);
    }
    smoothing_ = mode;
    return Status::Ok;
}

// The matrix is not checked here. A degenerate one shows its effect at drawing time: DrawPath
// paints nothing, and FillPath reports InvalidParameter if a transformed point is not finite.
Status Graphics::SetTransform(const Matrix &matrix) {
    transform_ = matrix;
    return Status::Ok;
}

Status Graphics::GetTransform(Matrix *matrix) const {
    if (matrix == nullptr) {
        return setStatus(Status::InvalidParameter);
    }
    *matrix = transform_;
    return Status::Ok;
}

Status Graphics::ResetTransform() {
    return transform_.Reset();
}

Status Graphics::MultiplyTransform(const Matrix &matrix, MatrixOrder order) {
    // A failure inside the matrix is also recorded on this object, so GetLastStatus reports it.
    return setStatus(transform_.Multiply(matrix, order));
}

Status Graphics::TranslateTransform(float dx, float dy, MatrixOrder order) {
    return setStatus(transform_.Translate(dx, dy, order));
}

Status Graphics::ScaleTransform(float sx, float sy, MatrixOrder order) {
    return setStatus(transform_.Scale(sx, sy, order));
}

Status Graphics::RotateTransform(float angle, MatrixOrder order) {
    return setStatus(transform_.Rotate(angle, order));
}

Status Graphics::FillPath(const SolidBrush &brush, const GraphicsPath &path) {
    if (bitmap_->isLocked()) {
        return setStatus(Status::ObjectBusy);
    }
    try {
        std::vector<detail::DPolygon> polygons;
        if (!detail::pathToDouble(path, transform_, polygons)) {
            return setStatus(Status::InvalidParameter);
        }
        detail::fillPolygons(*bitmap_, polygons, path.GetFillMode() == FillMode::Alternate,
                             brush.GetColor());
    } catch (const std::bad_alloc &) {
        return setStatus(Status::OutOfMemory);
    }
    return Status::Ok;
}

Status Graphics::FillRegion(const SolidBrush &brush, const Region &region) {
    if (bitmap_->isLocked()) {
        return setStatus(Status::ObjectBusy);
    }
    try {
        // Region polygons do not overlap and their holes wind against the outers, so the non-zero
        // rule gives 1 - 1 = 0 inside a hole. A mirroring transform flips both signs and the sum
        // stays 0.
        detail::fillPolygons(*bitmap_, detail::toDouble(region.impl().polygons, &transform_), false,
                             brush.GetColor());
    } catch (const std::bad_alloc &) {
        return setStatus(Status::OutOfMemory);
    }
    return Status::Ok;
}

Status Graphics::FillRectangle(const SolidBrush &brush, const RectF &rect) {
    GraphicsPath path(FillMode::Winding);
    path.AddRectangle(rect);
    return FillPath(brush, path);
}

Status Graphics::FillRectangle(const SolidBrush &brush, float x, float y, float width,
                               float height) {
    return FillRectangle(brush, RectF(x, y, width, height));
}

Status Graphics::DrawPath(const Pen &pen, const GraphicsPath &path) {
    if (bitmap_->isLocked()) {
        return setStatus(Status::ObjectBusy);
    }
    // Widen in world units, with arcs within kDrawPathFlatnessPixels of a device pixel.
    const auto m = transform_.GetElements();
    // Square root of the determinant, the mean enlargement of the transform. Scaling by 2 and 8
    // gives sqrt(16) = 4, so the flatness passed to Widen is 0.02 / 4 = 0.005 world units.
    const double scale =
        std::sqrt(std::fabs(static_cast<double>(m[0]) * m[3] - static_cast<double>(m[1]) * m[2]));
    // A transform that collapses the plane leaves nothing to paint, and the division below needs a
    // non-zero scale.
    if (scale == 0.0 || !std::isfinite(scale)) {
        return Status::Ok;
    }
    // Widen replaces the path it is called on, so it runs on a copy. No matrix is passed to it:
    // FillPath applies the transform afterwards, which scales the pen width along with the shape.
    GraphicsPath stroke = path;
    stroke.SetFillMode(FillMode::Winding);
    if (const Status s = stroke.Widen(pen, nullptr, static_cast<float>(kDrawPathFlatnessPixels / scale));
        s != Status::Ok) {
        return setStatus(s);
    }
    return FillPath(SolidBrush(pen.GetColor()), stroke);
}

Status Graphics::DrawRectangle(const Pen &pen, const RectF &rect) {
    GraphicsPath path;
    path.AddRectangle(rect);
    return DrawPath(pen, path);
}

int Graphics::width() const {
    return static_cast<int>(bitmap_->GetWidth());
}

int Graphics::height() const {
    return static_cast<int>(bitmap_->GetHeight());
}

Status Graphics::GetLastStatus() const {
    const Status s = lastStatus_;
    lastStatus_ = Status::Ok;
    return s;
}

Status Graphics::setStatus(Status s) const {
    if (s != Status::Ok) {
        // Ok does not erase an earlier failure, so a caller can make several calls and check once
        // at the end.
        lastStatus_ = s;
    }
    return s;
}

} // namespace lumbrava::gdiplus
