/*
 * Declares the options for sheet files, checks their paths before the calculation, and writes the
 * plain vector files after it. Parsing fills a VectorOutputs, checkVectorOutputs tests its four
 * paths against the input drawing, and writeVectorOutputs serves --svg and --dxf. The two --sheets
 * options are only declared and checked here, while sheetFileNames and exportedFilesLine give
 * names and a closing line that other writers can share.
 */
#include "cli/VectorOutput.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "cli/CommandLine.h"
#include "cli/OutputFolder.h"
#include "i18n/uNestI18n.h"
#include "output/uNestExport.h"
#include "output/uNestSheetGroups.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>

namespace lumbrava::cli {

namespace {

// A sheet file's name as given; a folder ("out/", ".") is none: its sheets would become
// hidden files there.
std::function<void(const std::string &)> sheetFileName(std::string option,
                                                       std::optional<std::string> &target) {
    // The handler keeps a reference to `target`, so the VectorOutputs must outlive the parsing.
    // Only the spelling is judged: "out/" has an empty file name and is refused, "out/part.svg"
    // passes. A refused value leaves the target as it was.
    return [option = std::move(option), &target](const std::string &path) {
        const std::string name = std::filesystem::path(path).filename().string();
        if (name.empty() || name == "." || name == "..")
            throw UsageError(platform::formatText(i18n::Translate("cli_needs_file_name"), option));
        target = path;
    };
}

} // namespace

void declareVectorOptions(OptionSet &set, VectorOutputs &outputs) {
    set.value("--svg", "FILE",
              "each sheet as an SVG file: FILE for one sheet, FILE_Chapa01, _Chapa02, ... for "
              "more (extension forced)",
              sheetFileName("--svg", outputs.svgPath));
    set.value("--dxf", "FILE", "each sheet as a DXF file, named as --svg names them",
              sheetFileName("--dxf", outputs.dxfPath));
    set.value("--sheets-svg", "FILE",
              "each sheet with the drawing's own shapes (colours, text, open lines, layers), "
              "named as --svg names its files",
              sheetFileName("--sheets-svg", outputs.sheetsSvgPath));
    set.value("--sheets-dxf", "FILE", "the same as DXF files, named as --dxf names its files",
              sheetFileName("--sheets-dxf", outputs.sheetsDxfPath));
    set.flag("--sheet-outline,!--no-sheet-outline", outputs.sheetOutline,
             "include each sheet's outline in the sheet files and the applied drawing");
    set.flag("--labels", outputs.labels,
             "write each placed part's label (its name, \"2/5\" for copies) inside it on layer "
             "Labels, in magenta, in the sheet files and the report");
    set.flag("--labels-as-outlines", outputs.labelsAsOutlines,
             "write the labels as glyph outlines instead of text (implies --labels)");
}

void checkVectorOutputs(const VectorOutputs &outputs, const std::string &inputPath) {
    const auto check = [&](const std::optional<std::string> &path, output::VectorFormat format) {
        if (!path)
            return;
        // An index of 0 in a count of 1 gives the name used when the layout fills a single sheet.
        checkOutputPath(output::VectorSheetFileName(*path, 0, 1, format), inputPath);
        // The sheet count is known only after the calculation: refuse now any count that
        // would write over the input.
        if (const int k = output::SheetNumberOf(*path, format, inputPath); k > 0)
            throw FileError(platform::formatText(
                i18n::Translate("cli_input_drawing"),
                output::VectorSheetFileName(*path, k - 1, std::max(k, 2), format), inputPath));
    };
    check(outputs.svgPath, output::VectorFormat::Svg);
    check(outputs.dxfPath, output::VectorFormat::Dxf);
    check(outputs.sheetsSvgPath, output::VectorFormat::Svg);
    check(outputs.sheetsDxfPath, output::VectorFormat::Dxf);
}

std::vector<std::string>
sheetFileNames(const VectorOutputs &outputs, const std::string &path,
               const std::vector<std::unique_ptr<geometry::TChapaResultado>> &sheets,
               output::VectorFormat format) {
    // The total goes into every name, because a lone sheet is named without a number.
    const int count = static_cast<int>(sheets.size());
    std::vector<std::string> names;
    if (!outputs.groupSheets) {
        for (int k = 0; k < count; ++k)
            names.push_back(output::VectorSheetFileName(path, k, count, format));
        return names;
    }
    // One name for each group, in the order of AgruparChapas, built from the group's first sheet,
    // the total number of sheets and how often the sheet repeats. Callers that index the result
    // depend on this order.
    for (const output::TGrupoChapas &g : output::AgruparChapas(sheets))
        names.push_back(output::GroupSheetFileName(path, static_cast<int>(g.primeira()), count,
                                                   g.vezes(), format));
    return names;
}

std::string exportedFilesLine(const std::vector<std::string> &names) {
    std::string list;
    for (const std::string &name : names)
        list += (list.empty() ? "" : ", ") + name;
    return platform::formatText(i18n::Translate("exported_files"), names.size(), list);
}

void writeVectorOutputs(const VectorOutputs &outputs,
                        const std::vector<std::unique_ptr<geometry::TChapaResultado>> &sheets,
                        double sheetWidthMm, double sheetHeightMm, std::ostream &out,
                        std::ostream &err, const output::TCommonLinesResult *common,
                        const output::TNestSheetLabels *labels) {
    // Only the plain outputs count here; a run with just --sheets-svg or --sheets-dxf returns
    // without writing, even when there are no sheets.
    if (!outputs.svgPath && !outputs.dxfPath)
        return;
    if (sheets.empty())
        throw Error(i18n::Translate("cli_nothing_to_export"));
    const auto write = [&](const std::string &path, output::VectorFormat format) {
        // The number of sheets covered, which is not always the number of files: five sheets in
        // two groups give written 5 and two names.
        int written = 0;
        std::vector<std::string> names;
        if (outputs.groupSheets) {
            names = output::WriteGroupedVectorSheets(sheets, output::AgruparChapas(sheets), path,
                                                     format, sheetWidthMm, sheetHeightMm,
                                                     outputs.sheetOutline, common, labels);
            written = static_cast<int>(sheets.size());
        } else {
            // The names are rebuilt from the count the writer returns, with the same function that
            // checkVectorOutputs uses.
            written = output::WriteVectorSheets(sheets, path, format, sheetWidthMm, sheetHeightMm,
                                                outputs.sheetOutline, common, labels);
            for (int k = 0; k < written; ++k)
                names.push_back(output::VectorSheetFileName(path, k, written, format));
        }
        out << exportedFilesLine(names) << '\n';
        // A shop may cut what it finds in the folder: say which older sheets are still there.
        const std::vector<std::string> older = output::OlderSheetFiles(path, written, format);
        if (!older.empty()) {
            // The warning goes to `err`, apart from the list of files on `out`, and leaves the
            // older files in place. The message key depends on whether there is one or several.
            err << "plycado nest: "
                << platform::formatText(
                       i18n::Translate(older.size() == 1 ? "cli_older_sheet" : "cli_older_sheets"),
                       older.size(), names.size());
            for (const std::string &name : older)
                err << ' ' << name;
            err << '\n';
        }
    };
    // SVG goes first; if it throws, the DXF files are not begun.
    if (outputs.svgPath)
        write(*outputs.svgPath, output::VectorFormat::Svg);
    if (outputs.dxfPath)
        write(*outputs.dxfPath, output::VectorFormat::Dxf);
}

} // namespace lumbrava::cli
