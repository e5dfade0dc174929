#pragma once
// Layout quality: the figures that rank the layouts a search builds (pieces placed, sheets,
// the last sheet's used length and area, pieces off a right angle), measured from a run's
// result, and the order that decides which of two layouts is better.

#include "nesting/uNestRun.h"

namespace lumbrava::nesting {

// How good a layout is, in the order that decides: more pieces placed, fewer sheets, a
// shorter used length on the last sheet (measured from the origin corner's horizontal edge,
// in mm, from the pieces' boxes), then fewer pieces turned off a multiple of 90 degrees, then
// a smaller used area (length x width from the origin corner) on the last sheet.
struct LayoutQuality {
    int placed = 0;
    int sheets = 0;
    double lastLengthMm = 0;
    double lastAreaMm2 = 0;
    int offRightAngles = 0;      // placed pieces whose rotation is not a multiple of 90 degrees
};

// Two last-sheet lengths closer than this count as a tie, which tidier angles then break.
inline constexpr double kLengthTieMm = 1.0;

// The figures of the layout in `result`, laid out under `params`.
LayoutQuality measureLayout(const TResultadoEncaixe &result, const TParametrosEncaixe &params);

// True when `a` is better than `b`: more placed, else fewer sheets, else a last-sheet length
// shorter by more than kLengthTieMm, else fewer pieces off a right angle, else a shorter
// length, else a smaller area. Equal layouts are not better than each other.
bool betterLayout(const LayoutQuality &a, const LayoutQuality &b);

// True when `angle` (degrees) is not a multiple of 90 degrees, within 1e-6.
bool offRightAngle(double angle);

} // namespace lumbrava::nesting
