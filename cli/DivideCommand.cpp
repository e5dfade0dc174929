// plycado divide: splits the selected shapes into one shape per filled contour and saves
// the result.

#include "cli/DivideCommand.h"

#include "bindings/dxfdoc/DxfWriter.h"

#include "cli/Drawing.h"
#include "cli/HostLibrary.h"
#include "divider/uSmartDivider.h"

#include <cstdio>
#include <ostream>
#include <string_view>

namespace lumbrava::cli {

DivideOptions parseDivideOptions(const Arguments &args) {
    DivideOptions o = parseDrawingOptions(args);
    if (o.output.empty())
        throw UsageError("missing -o OUT.svg");
    return o;
}

std::int32_t divideDrawing(const DivideOptions &options, const Divider &divide) {
    const OpenDrawing drawing = openDrawing(options.drawing, options.selectIds);
    const platform::ComPtr<vgcore::IVGApplication> application = drawing.application;
    const std::int32_t count = divide ? divide(application) : divider::DividirSelecao(application);
    // The output was named on purpose, even when it is the input itself.
    dxfdoc::saveDrawing(*drawing.document, options.output, true);
    return count;
}

std::string divideResultText(std::int32_t count) {
    char text[96];
    std::snprintf(text, sizeof text, "Smart Divider: %d objeto(s) criados e selecionados.",
                  static_cast<int>(count));
    return text;
}

int runDivide(const Arguments &args, std::ostream &out, std::ostream &err) {
    for (const std::string &a : args) {
        if (a != "-h" && a != "--help")
            continue;
        for (const Command &c : commands()) {
            if (std::string_view(c.name) != "divide")
                continue;
            out << "Usage: plycado " << c.synopsis << "\n\nTurns the selected shapes into "
                << "curves and splits every curve into one shape per filled contour, each with "
                << "the holes inside it and the fill and outline of its curve, then saves the "
                << "drawing to OUT.svg.\n\nOptions:\n";
            printOptions(out, c);
        }
        return kExitOk;
    }
    // With a desktop session (or --gui) the library's own command runs, with its boxes.
    bool gui = displayPresent();
    Arguments rest;
    for (const std::string &a : args) {
        if (a == "--gui" || a == "--headless")
            gui = a == "--gui";
        else
            rest.push_back(a);
    }
    const DivideOptions options = parseDivideOptions(rest);
    if (gui)
        return divideThroughLibrary(options, out, err);
    out << divideResultText(divideDrawing(options)) << '\n';
    return kExitOk;
}

} // namespace lumbrava::cli
