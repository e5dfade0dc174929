#pragma once
// Pens (outline strokes) and solid brushes (fills). Widths are in the units of the world
// transform of the Graphics that draws with them.

#include "bindings/gdiplus/GdiPlusTypes.h"

namespace lumbrava::gdiplus {

class Pen {
public:
    explicit Pen(const Color &color, float width = 1.0f) : color_(color), width_(width) {}

    Color GetColor() const { return color_; }
    Status SetColor(const Color &color) {
        color_ = color;
        return Status::Ok;
    }
    float GetWidth() const { return width_; }
    Status SetWidth(float width) {
        width_ = width;
        return Status::Ok;
    }
    // Miter by default, as the host library's pens.
    LineJoin GetLineJoin() const { return lineJoin_; }
    Status SetLineJoin(LineJoin join) {
        lineJoin_ = join;
        return Status::Ok;
    }
    // Ratio of miter length to half the width beyond which a miter is bevelled.
    float GetMiterLimit() const { return miterLimit_; }
    Status SetMiterLimit(float limit) {
        miterLimit_ = limit;
        return Status::Ok;
    }
    DashStyle GetDashStyle() const { return dashStyle_; }
    Status SetDashStyle(DashStyle style) {
        dashStyle_ = style;
        return Status::Ok;
    }

private:
    Color color_;
    float width_ = 1.0f;
    LineJoin lineJoin_ = LineJoin::Miter;
    float miterLimit_ = 10.0f;
    DashStyle dashStyle_ = DashStyle::Solid;
};

class SolidBrush {
public:
    explicit SolidBrush(const Color &color) : color_(color) {}
    Color GetColor() const { return color_; }
    Status SetColor(const Color &color) {
        color_ = color;
        return Status::Ok;
    }

private:
    Color color_;
};

} // namespace lumbrava::gdiplus
