#pragma once
// The entry points of libLumbrava.so for the program, loaded as the editor loads them. The
// library keeps its own copy of every folder's state, so the program hands it nothing but
// the application object.

#include "cli/DivideCommand.h"
#include "host/Lumbrava.h"

#include <iosfwd>

namespace lumbrava::cli {

struct HostLibrary {
    MostrarJanelaNestingFn MostrarJanelaNesting = nullptr;
    ExecutarSmartDividerFn ExecutarSmartDivider = nullptr;
};

// Loads libLumbrava.so from the program's own folder, else from the loader's search path,
// once. Throws FileError naming what failed.
const HostLibrary &hostLibrary();

// A desktop session is around: DISPLAY or WAYLAND_DISPLAY set and not empty.
bool displayPresent();

// The window library has somewhere to draw: a desktop session, or a platform named in
// QT_QPA_PLATFORM (such as "offscreen").
bool windowPlatformAvailable();

// plycado divide with a display: opens the drawing, runs the library's ExecutarSmartDivider
// on it (which shows its own boxes) and saves the drawing to the output when it changed.
// Throws lumbrava::Error when nothing changed (the divider's box said why); nothing is
// written then.
int divideThroughLibrary(const DivideOptions &options, std::ostream &out, std::ostream &err);

} // namespace lumbrava::cli
