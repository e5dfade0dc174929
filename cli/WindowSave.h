#pragma once
// plycado window: what happens to the drawing once the nesting window has closed.

#include "bindings/svgdoc/SvgDocument.h"

#include <string>

namespace lumbrava::cli {

enum class WindowSaveOutcome {
    Unchanged,       // the window left the drawing as it was; nothing written
    Saved,           // changed and written to the output
    ChangedNotSaved, // changed, but no output was named; nothing written
};

// Compares the drawing with `textBefore` (its text when the window opened) and, when it
// changed and `output` is not empty, saves it there, written whole or not at all. The
// input is written over only when `output` names it. An SVG's page first grows to hold every
// shape (the sheets apply placed beside the drawing); a .dxf output is written as DXF.
// Throws the save's FileError.
WindowSaveOutcome saveAfterWindow(svgdoc::SvgDocument &document,
                                  const std::string &textBefore, const std::string &output);

// The line the command prints for the outcome.
std::string windowSaveText(WindowSaveOutcome outcome, const std::string &output);

// Refuses (FileError) an output whose folder does not exist or that is a folder, so that
// the user learns it before working in the window rather than after.
void checkWindowOutput(const std::string &output);

} // namespace lumbrava::cli
