#pragma once
// plycado window: the nesting window through libLumbrava.so.

#include "cli/Commands.h"

namespace lumbrava::cli {

// plycado window DRAWING.svg [-o OUT.svg] [--select ID,...]: the nesting window through
// libLumbrava.so; a drawing its apply changed is saved to OUT.svg.
CommandRun declareWindow(CLI::App &app);

} // namespace lumbrava::cli
