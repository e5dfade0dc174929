#pragma once
// Compaction: after a search, the pieces of a sheet are slid together off the raster, each
// move under the run's exact collision check (GeometriaCabeEm), so that parts the raster left
// up to a cell apart close to within the spacing and the layout stays legal.

#include "nesting/uNestRun.h"

#include <cstddef>
#include <functional>
#include <unordered_set>

namespace lumbrava::nesting {

// Slides every piece of sheet `index` but the `fixed` ones towards the origin corner off the
// raster, along the sheet's height and then across, nearest the origin edge first, each as far
// as the exact check lets it (the raster leaves up to a cell between neighbours), so that
// pieces that push against each other end within the spacing. Only positions the exact check
// accepts are taken, inside the margin, so the layout stays legal. Ends early, before a piece,
// once `cut` says so (the time limit), and then sets `ended`. The moves are kept unless the layout comes out
// worse (the pieces only move towards the origin, so it cannot), else every piece goes back;
// true when kept.
bool compactSheet(TResultadoEncaixe &result, std::size_t index, const TParametrosEncaixe &params,
                  double cellMm,
                  const std::unordered_set<const geometry::TPecaNesting *> &fixed,
                  const std::function<bool()> &cut, bool &ended);

} // namespace lumbrava::nesting
