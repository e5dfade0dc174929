#pragma once
// Filler parts: after a layout is made, copies of the pieces marked as filler
// (TRegrasPeca::Enchimento) go into what is left of its sheets, as many as fit. Filler never
// opens a sheet of its own, but for a job of filler alone, which gets one.

#include "geometry/NestRecords.h"
#include "nesting/uNestRun.h"

#include <memory>
#include <vector>

namespace lumbrava::nesting {

// Fills the sheets of `resultado` (laid out from `pecas` under `parametros`, each sheet at its
// own size and shape when it has them, as a stock's do) with the filler pieces of `pecas`: each filler piece, by priority and then largest first, goes on the first
// sheet with room, and copies of it follow (new pieces appended to `pecas`, Copia counting on
// from its shape's copies) on that sheet and the next ones until none fits. With colour
// division a filler goes only on sheets of its colour. Every position passes the run's exact
// check against the parts on the sheet. A filler piece that finds no room stays unplaced
// (MotivoNaoEncaixe as the run gives it). Sheet figures (area, use, occupied box) are brought
// up to date. Returns the number of pieces placed. Passes on the errors of mask building and
// of the collision check; honours controle.Stop between copies.
std::size_t EncherSobras(std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas,
                         const TParametrosEncaixe &parametros, const TControleEncaixe &controle,
                         TResultadoEncaixe &resultado);

} // namespace lumbrava::nesting
