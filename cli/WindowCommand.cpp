// plycado window, and plycado divide with a display: the drawing handed to the library's own
// entry points, as the editor's macro does.

#include "cli/WindowCommand.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Drawing.h"
#include "cli/HostLibrary.h"
#include "cli/WindowSave.h"
#include "i18n/uNestI18n.h"

#include <ostream>

namespace lumbrava::cli {

namespace {

void declareWindowOptions(OptionSet &set, DrawingOptions &o) {
    declareDrawingOptions(set, o,
                          "where the drawing is saved when apply changed it (without it nothing "
                          "is saved)",
                          "shapes to select");
}

// Checks run from cheapest to costliest: the drawing argument, the display, the output path, the
// library, and only then is the drawing opened. A failure in any of them throws before the window
// appears.
int runWindow(DrawingOptions &options, std::ostream &out, std::ostream &err) {
    requireDrawing(options.drawing);
    // Both fields must be set before openDrawing, which receives options.reading; notes then go to
    // the error stream and stay out of the normal output.
    options.reading.notes = &err;
    options.reading.command = "window";
    // Without -o a changed drawing is not saved.
    if (!windowPlatformAvailable())
        throw Error(i18n::Translate("cli_no_display_window"));
    checkWindowOutput(options.output);
    const HostLibrary &library = hostLibrary();
    const OpenDrawing drawing = openDrawing(options.drawing, options.selectIds, options.reading);
    // Taken before the library gets the application, because saveAfterWindow detects a change only
    // by comparing this text with the document's text afterwards.
    const std::string before = drawing.document->text();

    platform::ComPtr<platform::IDispatch> dispatch = drawing.application;
    library.MostrarJanelaNesting(dispatch.get());

    // A changed but unsaved drawing is reported on err, the other two outcomes on out. All three
    // still end with kExitOk.
    const WindowSaveOutcome outcome = saveAfterWindow(*drawing.document, before, options.output);
    (outcome == WindowSaveOutcome::ChangedNotSaved ? err : out)
        << windowSaveText(outcome, options.output) << '\n';
    return kExitOk;
}

} // namespace

CommandRun declareWindow(CLI::App &app) {
    return bindOptions<DrawingOptions>(app, declareWindowOptions, runWindow);
}

// Works like runWindow, but here an unchanged drawing is an error and the output is always written
// on success. The options are const, so options.reading is used just as the caller filled it.
int divideThroughLibrary(const DivideOptions &options, std::ostream &out, std::ostream &) {
    if (!windowPlatformAvailable())
        throw Error(i18n::Translate("cli_no_display_divider"));
    checkWindowOutput(options.output);
    const HostLibrary &library = hostLibrary();
    const OpenDrawing drawing = openDrawing(options.drawing, options.selectIds, options.reading);
    // Nothing is taken back from ExecutarSmartDivider, so this snapshot is what tells a division
    // from none.
    const std::string before = drawing.document->text();

    platform::ComPtr<platform::IDispatch> dispatch = drawing.application;
    library.ExecutarSmartDivider(dispatch.get());

    // A successful division always replaces the selected shapes; a failed one is undone.
    if (drawing.document->text() == before)
        throw Error(platform::formatText(i18n::Translate("cli_divider_nothing"), options.output));
    saveDrawing(*drawing.document, options.output, true);
    out << platform::formatText(i18n::Translate("cli_divided_saved"), options.output) << '\n';
    return kExitOk;
}

} // namespace lumbrava::cli
