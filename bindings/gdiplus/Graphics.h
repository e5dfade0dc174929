#pragma once
// Drawing into a Bitmap: clear, fill paths, regions and rectangles, stroke paths and
// rectangles, all under a world transform (world units to pixels).
//
// Rasterisation is aliased in every smoothing mode: pixel (x, y) is painted when its centre
// (x + 0.5, y + 0.5) lies inside the shape under its fill rule. A centre exactly on an edge
// counts as inside on the left and top edges of the shape and outside on its right and bottom
// edges, so shapes that share an edge never both paint a pixel and a rectangle with
// whole-pixel sides paints exactly the pixels it covers. Paint is composed "source over".
// Strokes are the pen's widened outline (GraphicsPath::Widen) filled by the same rule.
// Screen drawing is not done here.

#include "bindings/gdiplus/GdiPlusTypes.h"
#include "bindings/gdiplus/Matrix.h"

#include <memory>

namespace lumbrava::gdiplus {

class Bitmap;
class GraphicsPath;
class Pen;
class Region;
class SolidBrush;

// DrawPath widens a pen's stroke with arcs within this many device pixels of the circle.
inline constexpr double kDrawPathFlatnessPixels = 0.02;

class Graphics {
public:
    // The bitmap must outlive the graphics.
    explicit Graphics(Bitmap &bitmap);
    static std::unique_ptr<Graphics> FromImage(Bitmap &bitmap);

    // Sets every pixel to `color` (no composition).
    Status Clear(const Color &color);

    Status SetSmoothingMode(SmoothingMode mode);
    SmoothingMode GetSmoothingMode() const { return smoothing_; }

    Status SetTransform(const Matrix &matrix);
    Status GetTransform(Matrix *matrix) const;
    Status ResetTransform();
    Status MultiplyTransform(const Matrix &matrix, MatrixOrder order = MatrixOrder::Prepend);
    Status TranslateTransform(float dx, float dy, MatrixOrder order = MatrixOrder::Prepend);
    Status ScaleTransform(float sx, float sy, MatrixOrder order = MatrixOrder::Prepend);
    Status RotateTransform(float angle, MatrixOrder order = MatrixOrder::Prepend);

    // Fills the path under its fill mode; every figure counts as closed.
    Status FillPath(const SolidBrush &brush, const GraphicsPath &path);
    Status FillRegion(const SolidBrush &brush, const Region &region);
    Status FillRectangle(const SolidBrush &brush, const RectF &rect);
    Status FillRectangle(const SolidBrush &brush, float x, float y, float width, float height);
    // Strokes every figure of the path with the pen (width in world units).
    Status DrawPath(const Pen &pen, const GraphicsPath &path);
    Status DrawRectangle(const Pen &pen, const RectF &rect);

    int width() const;
    int height() const;

    // The last failure of an operation on this graphics; reading it resets it to Ok.
    Status GetLastStatus() const;

private:
    Status setStatus(Status s) const;

    Bitmap *bitmap_;
    Matrix transform_;
    SmoothingMode smoothing_ = SmoothingMode::Default;
    mutable Status lastStatus_ = Status::Ok;
};

} // namespace lumbrava::gdiplus
