// plycado window, and plycado divide with a display: the drawing handed to the library's own
// entry points, as the editor's macro does.

#include "bindings/dxfdoc/DxfWriter.h"
#include "bindings/platform/Errors.h"
#include "cli/Commands.h"
#include "cli/Drawing.h"
#include "cli/HostLibrary.h"
#include "cli/WindowSave.h"

#include <ostream>
#include <string_view>

namespace lumbrava::cli {

namespace {

void printHelp(std::ostream &out) {
    for (const Command &c : commands()) {
        if (std::string_view(c.name) != "window")
            continue;
        out << "Usage: plycado " << c.synopsis
            << "\n\nOpens the nesting window on the drawing's shapes, as the editor's macro "
               "does. When the window's apply changed the drawing, it is saved to OUT.svg; "
               "without -o nothing is saved.\n\nOptions:\n";
        printOptions(out, c);
    }
}

} // namespace

int runWindow(const Arguments &args, std::ostream &out, std::ostream &err) {
    for (const std::string &a : args)
        if (a == "-h" || a == "--help") {
            printHelp(out);
            return kExitOk;
        }
    // Without -o a changed drawing is not saved.
    const DrawingOptions options = parseDrawingOptions(args);
    if (!windowPlatformAvailable())
        throw Error("no display for the window (set DISPLAY or WAYLAND_DISPLAY, or "
                    "QT_QPA_PLATFORM)");
    checkWindowOutput(options.output);
    const HostLibrary &library = hostLibrary();
    const OpenDrawing drawing = openDrawing(options.drawing, options.selectIds);
    const std::string before = drawing.document->text();

    platform::ComPtr<platform::IDispatch> dispatch = drawing.application;
    library.MostrarJanelaNesting(dispatch.get());

    const WindowSaveOutcome outcome = saveAfterWindow(*drawing.document, before, options.output);
    (outcome == WindowSaveOutcome::ChangedNotSaved ? err : out)
        << windowSaveText(outcome, options.output) << '\n';
    return kExitOk;
}

int divideThroughLibrary(const DivideOptions &options, std::ostream &out, std::ostream &) {
    if (!windowPlatformAvailable())
        throw Error("no display for the Smart Divider's boxes (set DISPLAY or WAYLAND_DISPLAY, "
                    "or QT_QPA_PLATFORM)");
    checkWindowOutput(options.output);
    const HostLibrary &library = hostLibrary();
    const OpenDrawing drawing = openDrawing(options.drawing, options.selectIds);
    const std::string before = drawing.document->text();

    platform::ComPtr<platform::IDispatch> dispatch = drawing.application;
    library.ExecutarSmartDivider(dispatch.get());

    // A successful division always replaces the selected shapes; a failed one is undone.
    if (drawing.document->text() == before)
        throw Error("the Smart Divider changed nothing; " + options.output + " not written");
    dxfdoc::saveDrawing(*drawing.document, options.output, true);
    out << "Saved the divided drawing to " << options.output << '\n';
    return kExitOk;
}

} // namespace lumbrava::cli
