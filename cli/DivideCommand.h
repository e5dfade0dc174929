#pragma once
// plycado divide: the Smart Divider on a drawing, saved to another file.

#include "bindings/vgcore/VGCore.h"
#include "cli/Commands.h"
#include "cli/Drawing.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lumbrava::cli {

struct DivideOptions : DrawingOptions {
    bool gui = false; // --gui / --headless: through the library's command and its boxes
};

// What divides the selection of an application and returns how many shapes it made.
using Divider = std::function<std::int32_t(const platform::ComPtr<vgcore::IVGApplication> &)>;

// Opens the drawing, selects its shapes, runs `divide` (the Smart Divider by default) and
// saves the drawing to the output, written whole or not at all; the input is overwritten
// only when the output names it. Returns the count; on an error nothing is written.
std::int32_t divideDrawing(const DivideOptions &options, const Divider &divide = {});

// The line the command prints: "Smart Divider: N objeto(s) criados e selecionados."
std::string divideResultText(std::int32_t count);

// plycado divide DRAWING.svg -o OUT.svg [--select ID,...]: the Smart Divider; prints the count.
CommandRun declareDivide(CLI::App &app);

} // namespace lumbrava::cli
