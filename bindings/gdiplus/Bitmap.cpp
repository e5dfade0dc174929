/*
 * Keeps pixels in one byte vector and gives access by single pixel or through a lock that exposes
 * the vector's own memory. Every refusal goes through setStatus, which returns the code and
 * remembers it until GetLastStatus reads it. A caller pairs LockBits with UnlockBits, since the
 * lock is one flag for the whole bitmap, whatever area was asked for.
 */
#include "bindings/gdiplus/Bitmap.h"

#include <new>

namespace lumbrava::gdiplus {

// The product is taken in 64 bits because two valid ints can overflow an int. The pixel limit also
// keeps stride() in range: a row of 2^28 pixels is 2^30 bytes.
Bitmap::Bitmap(int width, int height, PixelFormat format) {
    if (width <= 0 || height <= 0 || format != PixelFormat::Format32bppARGB ||
        static_cast<long long>(width) * height > kMaxPixels) {
        setStatus(Status::InvalidParameter);
        return;
    }
    try {
        pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    } catch (const std::bad_alloc &) {
        setStatus(Status::OutOfMemory);
        return;
    }
    // Set only after the allocation succeeded, so a failure leaves both at 0 and the bounds checks
    // refuse every pixel.
    width_ = width;
    height_ = height;
}

Status Bitmap::LockBits(const Rect *rect, ImageLockMode flags, PixelFormat format,
                        BitmapData *data) {
    if (data == nullptr || format != PixelFormat::Format32bppARGB ||
        (static_cast<int>(flags) & static_cast<int>(ImageLockMode::ReadWrite)) == 0) {
        return setStatus(Status::InvalidParameter);
    }
    if (locked_) {
        return setStatus(Status::WrongState);
    }
    // On a 0 x 0 bitmap the default area is empty, so a null rect is refused as well.
    const Rect area = rect != nullptr ? *rect : Rect(0, 0, width_, height_);
    if (area.X < 0 || area.Y < 0 || area.Width <= 0 || area.Height <= 0 ||
        static_cast<long long>(area.X) + area.Width > width_ ||
        static_cast<long long>(area.Y) + area.Height > height_) {
        return setStatus(Status::InvalidParameter);
    }
    data->Width = static_cast<unsigned>(area.Width);
    data->Height = static_cast<unsigned>(area.Height);
    data->Stride = stride();
    data->Format = PixelFormat::Format32bppARGB;
    // For area (2, 1) in a 10 pixel wide bitmap this is byte 1 * 40 + 2 * 4 = 48.
    data->Scan0 = row(area.Y) + static_cast<std::ptrdiff_t>(area.X) * 4;
    locked_ = true;
    return Status::Ok;
}

Status Bitmap::UnlockBits(BitmapData *data) {
    if (data == nullptr) {
        return setStatus(Status::InvalidParameter);
    }
    if (!locked_) {
        return setStatus(Status::WrongState);
    }
    locked_ = false;
    data->Scan0 = nullptr;
    return Status::Ok;
}

Status Bitmap::GetPixel(int x, int y, Color *color) const {
    if (color == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_) {
        return setStatus(Status::InvalidParameter);
    }
    const std::uint8_t *p = row(y) + static_cast<std::ptrdiff_t>(x) * 4;
    *color = Color(p[3], p[2], p[1], p[0]);
    return Status::Ok;
}

Status Bitmap::SetPixel(int x, int y, const Color &color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return setStatus(Status::InvalidParameter);
    }
    std::uint8_t *p = row(y) + static_cast<std::ptrdiff_t>(x) * 4;
    p[0] = color.GetB();
    p[1] = color.GetG();
    p[2] = color.GetR();
    p[3] = color.GetA();
    return Status::Ok;
}

Status Bitmap::GetLastStatus() const {
    const Status s = lastStatus_;
    lastStatus_ = Status::Ok;
    return s;
}

// Ok never overwrites a stored failure, so an error survives later successful calls.
Status Bitmap::setStatus(Status s) const {
    if (s != Status::Ok) {
        lastStatus_ = s;
    }
    return s;
}

} // namespace lumbrava::gdiplus
