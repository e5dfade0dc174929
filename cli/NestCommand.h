#pragma once
// plycado nest: the nesting window's calculation without the window, and the files it writes.

#include "cli/Commands.h"

namespace lumbrava::cli {

// plycado nest DRAWING.svg [options]: the nesting calculation; per-sheet figures and the time.
CommandRun declareNest(CLI::App &app);

} // namespace lumbrava::cli
