#pragma once
// 32-bit ARGB bitmaps: rows top to bottom, each pixel the bytes B, G, R, A (alpha not
// premultiplied), as the host library's 32bppARGB format.

#include "bindings/gdiplus/GdiPlusTypes.h"

#include <cstdint>
#include <vector>

namespace lumbrava::gdiplus {

// A locked area of a bitmap: Scan0 is its top-left pixel, rows are Stride bytes apart.
struct BitmapData {
    unsigned Width = 0;
    unsigned Height = 0;
    int Stride = 0;
    PixelFormat Format = PixelFormat::Format32bppARGB;
    void *Scan0 = nullptr;
};

class Bitmap {
public:
    // Pixels start as 0 (transparent black). A size of 0 or below, another format, or more
    // than kMaxPixels pixels leaves a 0 x 0 bitmap with InvalidParameter (OutOfMemory when
    // the memory cannot be had) as its last status.
    Bitmap(int width, int height, PixelFormat format = PixelFormat::Format32bppARGB);

    static constexpr long long kMaxPixels = 1LL << 28;

    unsigned GetWidth() const { return static_cast<unsigned>(width_); }
    unsigned GetHeight() const { return static_cast<unsigned>(height_); }
    PixelFormat GetPixelFormat() const { return PixelFormat::Format32bppARGB; }

    // Locks `rect` (the whole bitmap when null) in 32bppARGB. One lock at a time
    // (WrongState otherwise); writes through a write lock change the bitmap directly.
    Status LockBits(const Rect *rect, ImageLockMode flags, PixelFormat format, BitmapData *data);
    Status UnlockBits(BitmapData *data);
    bool isLocked() const { return locked_; }

    Status GetPixel(int x, int y, Color *color) const;
    Status SetPixel(int x, int y, const Color &color);

    // Raw rows for this layer's rasteriser: width × 4 bytes per row.
    std::uint8_t *row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * stride(); }
    const std::uint8_t *row(int y) const {
        return pixels_.data() + static_cast<std::size_t>(y) * stride();
    }
    int stride() const { return width_ * 4; }

    // The last failure of an operation on this bitmap; reading it resets it to Ok.
    Status GetLastStatus() const;

private:
    Status setStatus(Status s) const;

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
    bool locked_ = false;
    mutable Status lastStatus_ = Status::Ok;
};

} // namespace lumbrava::gdiplus
