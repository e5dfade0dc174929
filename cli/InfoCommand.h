#pragma once
// plycado info: the shapes a select-all would pick, one line each.

#include "cli/Commands.h"

namespace lumbrava::cli {

// plycado info DRAWING.svg [--select ID,...]: the selected shapes as a table.
CommandRun declareInfo(CLI::App &app);

} // namespace lumbrava::cli
