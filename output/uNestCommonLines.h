#pragma once
// Common-line cutting: straight edges of neighbouring parts that face each other at the
// spacing are brought to the kerf apart, so that one cut separates both parts; the two
// outlines leave that stretch out and the sheet files write it once, on a layer of its own.

#include "geometry/NestRecords.h"
#include "output/uNestVector.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace lumbrava::output {

struct TCommonLinesParams {
    double SpacingMm = 0;
    double MarginMm = 0;
    double SheetWidthMm = 0;
    double SheetHeightMm = 0;
    double KerfMm = 0.2;
    double MinLengthMm = 5; // shorter shared stretches are left alone
    // How far beyond the spacing a pair may stand: the placement's raster cell, since parts
    // land on its cells and so stand up to a cell further apart than the spacing.
    double ToleranceMm = 3.5;
    // Parts that never move (placed by hand): of a pair with one of them, the other moves.
    std::vector<const geometry::TPecaNesting *> Stay;
};

using TCommonStretch = TNestStretch; // in the part's PathFinal frame
using TCommonLine = TNestLine;       // in the sheet frame

struct TCommonLinesSheet {
    std::vector<TCommonLine> Lines;
    // Per piece of the sheet (Pecas order), the stretches its outline leaves out.
    std::vector<std::vector<TCommonStretch>> Omitted;
};

struct TCommonLinesResult {
    std::vector<TCommonLinesSheet> Sheets; // per sheet of the layout
    double SavedMm = 0;                    // cut length saved: the length of every common line
};

// Finds the pairs of straight edges (at least MinLengthMm long, overlapping by as much) of two
// parts of a sheet that run parallel within the spacing plus the tolerance, longest first, and
// moves one part of each pair (a part moves once at most, and a part that already shares a
// line stays) perpendicular to the edges until they are KerfMm apart; the move is made only
// when the part then keeps at least the kerf from every other part (their outlines flattened
// finely) and stays inside the margin; otherwise the pair is left. Curved edges are never
// joined. Moves PosXMm / PosYMm of the parts that move, nothing else.
TCommonLinesResult
JoinCommonLines(const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
                const TCommonLinesParams &params);

} // namespace lumbrava::output
