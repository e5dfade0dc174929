#pragma once
// The squeeze stage of the search: a one-sheet layout is shortened by overlap minimisation on
// a finer raster (Squeezer, several side by side), and a squeezed layout is mended and checked
// exactly before it is built again as exact placements. Its stages and time shares are here;
// its steps are members of the search (detail::Search::squeeze and mend, uNestSqueezeStage.cpp).
// Internal to the search.

#include "nesting/uNestRun.h"
#include "nesting/uNestSqueeze.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace lumbrava::nesting::detail {

// Of the time limit, the share the genetic search has when squeezing follows it; the squeezers
// that work side by side (fixed, so that the layout does not depend on the threads); and their
// raster cell as a share of the search's. The squeezers keep every pair of parts a cell apart
// (masks sample outlines at cell centres), so they want a finer cell than the run's.
inline constexpr double kGeneticShare = 0.2;
inline constexpr std::size_t kSqueezers = 12;
inline constexpr double kSqueezeCellShare = 0.5;
// Squeezing a start ends, for the next start, once this many rounds and this share of the time
// limit have passed without a shorter layout.
inline constexpr std::int64_t kGiveUpRounds = 20;
inline constexpr double kGiveUpShare = 0.2;
// The last share of the time, or of the squeezing rounds, goes to squeezing the best squeezed
// layout again on a raster of half that cell: pairs keep half as far apart there, so parts the
// coarser raster held a cell apart can close up.
inline constexpr double kFineShare = 0.15;

// The run's placements of the head of a pending order (TResultadoEncaixe::Head).
using Head = std::vector<TColocacaoGrade>;

struct SqueezeStage {
    double cellShare; // the raster's cell, as a share of the search's
    double until;     // the share of the time limit and of the squeezing rounds it ends at
    bool givesUp;     // it ends once it stalls, and the caller goes on to another start
};

// What mending a squeezed layout works in: the placements of a squeezed layout as the run's
// head, the raster's cell (mm), the origin edge and the grid, and the length (rows) a move
// may not pass.
struct MendFrame {
    std::function<Head(const std::vector<SqueezePart> &)> headOf;
    double cell;
    bool top;
    std::int32_t cols, rows, length;
};

} // namespace lumbrava::nesting::detail
