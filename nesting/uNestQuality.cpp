// Measuring a layout from the run's result, and the order of two layouts' figures.

#include "nesting/uNestQuality.h"

#include "geometry/OriginCorner.h"

#include <algorithm>
#include <cmath>

namespace lumbrava::nesting {

using geometry::TPecaNesting;

// Folds the angle into [0, 90) and takes the distance to the nearer end, so 89.9999999 and -90
// both count as right angles while 45 does not.
bool offRightAngle(double angle) {
    const double r = std::fmod(std::fabs(angle), 90.0);
    return std::min(r, 90.0 - r) > 1e-6;
}

LayoutQuality measureLayout(const TResultadoEncaixe &result, const TParametrosEncaixe &params) {
    LayoutQuality q;
    q.sheets = static_cast<int>(result.Chapas.size());
    for (const auto &sheet : result.Chapas) {
        q.placed += static_cast<int>(sheet->Pecas.size());
        for (const TPecaNesting *p : sheet->Pecas) {
            if (offRightAngle(p->AnguloRotacao))
                ++q.offRightAngles;
        }
    }
    if (result.Chapas.empty())
        return q;
    const auto [top, right] = geometry::originCorner(params.ModoOrigem);
    double length = 0;
    double width = 0;
    for (const TPecaNesting *p : result.Chapas.back()->Pecas) {
        // From a top origin the length runs down to the piece's lower edge: on a 1000 mm sheet,
        // PosYMm 700 gives 300. From a bottom origin it runs up to the piece's upper edge.
        length = std::max(length,
                          top ? params.ChapaAMm - p->PosYMm : p->PosYMm + p->AlturaRotacionadaMm);
        width = std::max(width,
                         right ? params.ChapaLMm - p->PosXMm : p->PosXMm + p->LarguraRotacionadaMm);
    }
    q.lastLengthMm = length;
    q.lastAreaMm2 = length * width;
    return q;
}

bool betterLayout(const LayoutQuality &a, const LayoutQuality &b) {
    if (a.placed != b.placed)
        return a.placed > b.placed;
    if (a.sheets != b.sheets)
        return a.sheets < b.sheets;
    // Lengths of 500 and 500.6 tie here, so the second layout wins if it has fewer pieces off a
    // right angle; 500 against 502 is decided at once.
    if (std::fabs(a.lastLengthMm - b.lastLengthMm) > kLengthTieMm)
        return a.lastLengthMm < b.lastLengthMm;
    if (a.offRightAngles != b.offRightAngles)
        return a.offRightAngles < b.offRightAngles;
    if (a.lastLengthMm != b.lastLengthMm)
        return a.lastLengthMm < b.lastLengthMm;
    return a.lastAreaMm2 < b.lastAreaMm2;
}

} // namespace lumbrava::nesting
