#include "cli/VectorOutput.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "cli/OutputFolder.h"
#include "i18n/uNestI18n.h"
#include "output/uNestExport.h"

#include <algorithm>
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

void checkVectorOutputs(const VectorOutputs &outputs, const std::string &inputPath) {
    const auto check = [&](const std::optional<std::string> &path, output::VectorFormat format) {
        if (!path)
            return;
        checkOutputPath(output::VectorSheetFileName(*path, 0, 1, format), inputPath);
        // The sheet count is known only after the calculation: refuse now any count that
        // would write over the input.
        if (const int k = output::SheetNumberOf(*path, format, inputPath); k > 0)
            throw FileError("cannot write '" +
                            output::VectorSheetFileName(*path, k - 1, std::max(k, 2), format) +
                            "': it is the input drawing '" + inputPath +
                            "', which only --apply may write over");
    };
    check(outputs.svgPath, output::VectorFormat::Svg);
    check(outputs.dxfPath, output::VectorFormat::Dxf);
    check(outputs.sheetsSvgPath, output::VectorFormat::Svg);
    check(outputs.sheetsDxfPath, output::VectorFormat::Dxf);
}

void writeVectorOutputs(const VectorOutputs &outputs,
                        const std::vector<std::unique_ptr<geometry::TChapaResultado>> &sheets,
                        double sheetWidthMm, double sheetHeightMm, std::ostream &out,
                        std::ostream &err) {
    if (!outputs.svgPath && !outputs.dxfPath)
        return;
    if (sheets.empty())
        throw Error("nothing to export: no part fits on a sheet");
    const auto write = [&](const std::string &path, output::VectorFormat format) {
        const int written = output::WriteVectorSheets(sheets, path, format, sheetWidthMm,
                                                      sheetHeightMm, outputs.sheetOutline);
        out << platform::formatText(i18n::Translate("exported"), written) << '\n';
        // A shop may cut what it finds in the folder: say which older sheets are still there.
        const std::vector<std::string> older = output::OlderSheetFiles(path, written, format);
        if (!older.empty()) {
            err << "plycado nest: " << older.size()
                << (older.size() == 1 ? " sheet file of an earlier export remains"
                                      : " sheet files of an earlier export remain")
                << " beside the " << written << " written:";
            for (const std::string &name : older)
                err << ' ' << name;
            err << '\n';
        }
    };
    if (outputs.svgPath)
        write(*outputs.svgPath, output::VectorFormat::Svg);
    if (outputs.dxfPath)
        write(*outputs.dxfPath, output::VectorFormat::Dxf);
}

} // namespace lumbrava::cli
