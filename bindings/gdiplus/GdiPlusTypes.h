#pragma once
// Value types and enumerations of the 2-D graphics layer: status codes, fill modes, points,
// rectangles, colours and the flags of paths, pens, bitmaps and matrices.

#include <cstdint>

namespace lumbrava::gdiplus {

// Outcome of an operation, numbered as the host graphics library numbers it (the geometry
// kernel reports the number in its error text).
enum class Status : int {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
};

// Alternate: even-odd rule (a figure inside another is a hole). Winding: non-zero rule.
enum class FillMode : int { Alternate = 0, Winding = 1 };

// Prepend: the new operation is applied to points before the existing ones.
// Append: after them.
enum class MatrixOrder : int { Prepend = 0, Append = 1 };

// Rasterisation quality of a Graphics. Fills into bitmaps are aliased in every mode.
enum class SmoothingMode : int {
    Invalid = -1,
    Default = 0,
    HighSpeed = 1,
    HighQuality = 2,
    None = 3,
    AntiAlias = 4,
    AntiAlias8x8 = 5,
};

enum class LineJoin : int { Miter = 0, Bevel = 1, Round = 2, MiterClipped = 3 };

// Recorded on a pen; strokes into bitmaps are always drawn solid.
enum class DashStyle : int {
    Solid = 0,
    Dash = 1,
    Dot = 2,
    DashDot = 3,
    DashDotDot = 4,
    Custom = 5
};

// The one pixel format of this layer: 32 bits per pixel, bytes B, G, R, A in memory,
// alpha not premultiplied.
enum class PixelFormat : int { Format32bppARGB = 0x0026200A };

enum class ImageLockMode : int { Read = 1, Write = 2, ReadWrite = 3 };

// Point type bytes of a path: the low three bits are the kind (0 start, 1 line); bit 0x80
// marks the last point of a closed figure.
namespace PathPointType {
inline constexpr std::uint8_t Start = 0x00;
inline constexpr std::uint8_t Line = 0x01;
inline constexpr std::uint8_t Bezier = 0x03;
inline constexpr std::uint8_t TypeMask = 0x07;
inline constexpr std::uint8_t CloseSubpath = 0x80;
} // namespace PathPointType

// Default flatness (maximum distance of a flattened arc from the true one), path units.
inline constexpr float kFlatnessDefault = 0.25f;

struct PointF {
    float X = 0.0f;
    float Y = 0.0f;

    constexpr PointF() = default;
    constexpr PointF(float x, float y) : X(x), Y(y) {}
    friend constexpr bool operator==(const PointF &, const PointF &) = default;
};

// Axis-aligned rectangle: (X, Y) is the corner with the smallest coordinates.
struct RectF {
    float X = 0.0f;
    float Y = 0.0f;
    float Width = 0.0f;
    float Height = 0.0f;

    constexpr RectF() = default;
    constexpr RectF(float x, float y, float width, float height)
        : X(x), Y(y), Width(width), Height(height) {}
    constexpr float GetLeft() const { return X; }
    constexpr float GetTop() const { return Y; }
    constexpr float GetRight() const { return X + Width; }
    constexpr float GetBottom() const { return Y + Height; }
    // True when the rectangle covers no area.
    constexpr bool IsEmptyArea() const { return Width <= 0.0f || Height <= 0.0f; }
    friend constexpr bool operator==(const RectF &, const RectF &) = default;
};

// Integer rectangle in pixels (bitmap locks).
struct Rect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;

    constexpr Rect() = default;
    constexpr Rect(int x, int y, int width, int height)
        : X(x), Y(y), Width(width), Height(height) {}
    friend constexpr bool operator==(const Rect &, const Rect &) = default;
};

// A 32-bit ARGB colour: alpha in the top byte, then red, green, blue.
class Color {
public:
    using ARGB = std::uint32_t;

    constexpr Color() = default;
    constexpr explicit Color(ARGB argb) : argb_(argb) {}
    constexpr Color(std::uint8_t r, std::uint8_t g, std::uint8_t b) : Color(255, r, g, b) {}
    constexpr Color(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b)
        : argb_(MakeARGB(a, r, g, b)) {}

    static constexpr ARGB MakeARGB(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return (ARGB{a} << 24) | (ARGB{r} << 16) | (ARGB{g} << 8) | ARGB{b};
    }
    constexpr ARGB GetValue() const { return argb_; }
    constexpr std::uint8_t GetA() const { return static_cast<std::uint8_t>(argb_ >> 24); }
    constexpr std::uint8_t GetR() const { return static_cast<std::uint8_t>(argb_ >> 16); }
    constexpr std::uint8_t GetG() const { return static_cast<std::uint8_t>(argb_ >> 8); }
    constexpr std::uint8_t GetB() const { return static_cast<std::uint8_t>(argb_); }
    friend constexpr bool operator==(const Color &, const Color &) = default;

private:
    ARGB argb_ = 0xFF000000u; // opaque black
};

} // namespace lumbrava::gdiplus
