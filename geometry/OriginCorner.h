#pragma once
// The corner the filling starts from, as the run's origin mode codes it.

namespace lumbrava::geometry {

struct OriginCorner {
    bool top = false;   // the filling starts at the sheet's top edge (y up: its far edge)
    bool right = false; // the filling starts at the sheet's right edge
};

// Origin mode 0 bottom-left, 1 top-left, 2 bottom-right, 3 top-right; any other reads as 0.
constexpr int originMode(int mode) noexcept { return mode >= 0 && mode <= 3 ? mode : 0; }

constexpr OriginCorner originCorner(int mode) noexcept {
    const int m = originMode(mode);
    return {m == 1 || m == 3, m == 2 || m == 3};
}

} // namespace lumbrava::geometry
