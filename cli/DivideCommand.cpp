// plycado divide: splits the selected shapes into one shape per filled contour and saves
// the result.

#include "cli/DivideCommand.h"

#include "bindings/platform/NumberFormat.h"
#include "cli/CommandLine.h"
#include "cli/Drawing.h"
#include "cli/HostLibrary.h"
#include "divider/uSmartDivider.h"
#include "i18n/uNestI18n.h"

#include <cstdio>
#include <ostream>

namespace lumbrava::cli {

std::int32_t divideDrawing(const DivideOptions &options, const Divider &divide) {
    const OpenDrawing drawing = openDrawing(options.drawing, options.selectIds, options.reading);
    const platform::ComPtr<vgcore::IVGApplication> application = drawing.application;
    const std::int32_t count = divide ? divide(application) : divider::DividirSelecao(application);
    // The output was named on purpose, even when it is the input itself.
    saveDrawing(*drawing.document, options.output, true);
    return count;
}

std::string divideResultText(std::int32_t count) {
    return platform::formatText(i18n::Translate("smart_divider_done"), count);
}

namespace {

void declareDivideOptions(OptionSet &set, DivideOptions &o) {
    declareDrawingOptions(set, o, "where the divided drawing is saved (required)",
                          "shapes to divide");
    // With a desktop session the library's own command runs, with its boxes.
    o.gui = displayPresent();
    set.flag("--gui,!--headless", o.gui,
             "--gui runs the library's command with its message boxes, --headless divides "
             "without boxes and prints the count",
             "--gui when DISPLAY or WAYLAND_DISPLAY is set");
}

int runDivide(DivideOptions &o, std::ostream &out, std::ostream &err) {
    requireDrawing(o.drawing);
    if (o.output.empty())
        throw UsageError(i18n::Translate("cli_missing_output"));
    o.reading.notes = &err;
    o.reading.command = "divide";
    if (o.gui)
        return divideThroughLibrary(o, out, err);
    out << divideResultText(divideDrawing(o)) << '\n';
    return kExitOk;
}

} // namespace

CommandRun declareDivide(CLI::App &app) {
    return bindOptions<DivideOptions>(app, declareDivideOptions, runDivide);
}

} // namespace lumbrava::cli
