#include "cli/VectorOutput.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "cli/OutputFolder.h"
#include "i18n/uNestI18n.h"
#include "output/uNestExport.h"

#include <filesystem>
#include <ostream>

namespace lumbrava::cli {

bool parseVectorOption(const Arguments &args, std::size_t &i, VectorOutputs &outputs) {
    const std::string &a = args[i];
    if (a == "--sheet-outline" || a == "--no-sheet-outline") {
        outputs.sheetOutline = a == "--sheet-outline";
        return true;
    }
    if (a != "--svg" && a != "--dxf" && a != "--sheets-svg" && a != "--sheets-dxf")
        return false;
    // A folder ("out/", ".") is no file name: its sheets would become hidden files there.
    const std::string name =
        i + 1 < args.size() ? std::filesystem::path(args[i + 1]).filename().string() : "";
    if (name.empty() || name == "." || name == "..")
        throw UsageError(a + " needs a file name");
    (a == "--svg"          ? outputs.svgPath
     : a == "--dxf"        ? outputs.dxfPath
     : a == "--sheets-svg" ? outputs.sheetsSvgPath
                           : outputs.sheetsDxfPath) = args[++i];
    return true;
}

void checkVectorOutputs(const VectorOutputs &outputs) {
    for (const auto &path :
         {outputs.svgPath, outputs.dxfPath, outputs.sheetsSvgPath, outputs.sheetsDxfPath}) {
        if (path)
            checkOutputFolder(*path);
    }
}

void writeVectorOutputs(const VectorOutputs &outputs,
                        const std::vector<std::unique_ptr<geometry::TChapaResultado>> &sheets,
                        double sheetWidthMm, double sheetHeightMm, std::ostream &out) {
    if (!outputs.svgPath && !outputs.dxfPath)
        return;
    if (sheets.empty())
        throw Error("nothing to export: no part fits on a sheet");
    const auto write = [&](const std::string &path, output::VectorFormat format) {
        const int written = output::WriteVectorSheets(sheets, path, format, sheetWidthMm,
                                                      sheetHeightMm, outputs.sheetOutline);
        out << platform::formatText(i18n::Translate("exported"), written) << '\n';
    };
    if (outputs.svgPath)
        write(*outputs.svgPath, output::VectorFormat::Svg);
    if (outputs.dxfPath)
        write(*outputs.dxfPath, output::VectorFormat::Dxf);
}

} // namespace lumbrava::cli
