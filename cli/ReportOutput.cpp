/*
 * Checks the report path, and turns a ReportRequest with its sheets and pieces into the
 * ReportInput that EscreverRelatorio writes out. checkReportOutput is for use before the layout is
 * computed, so that a refused path costs no work; writeReport comes afterwards and does not repeat
 * the check.
 */
#include "cli/ReportOutput.h"

#include "bindings/platform/Errors.h"
#include "cli/OutputFolder.h"
#include "geometry/uNestUnits.h"
#include "i18n/uNestI18n.h"
#include "output/uNestReport.h"

#include <filesystem>
#include <system_error>

namespace lumbrava::cli {

void checkReportOutput(const std::string &outPath, const std::string &inputPath) {
    checkOutputPath(outPath, inputPath);
}

void writeReport(const ReportRequest &request,
                 const std::vector<std::unique_ptr<geometry::TChapaResultado>> &sheets,
                 const std::vector<std::unique_ptr<geometry::TPecaNesting>> &pieces,
                 const output::TNestSheetLabels *labels) {
    output::ReportInput input{.sheets = sheets};
    input.preAssemblyDone = true;
    input.loadedPieces = pieces.size();
    // Pieces and labels go in as pointers to the caller's objects, so both must live until the
    // writer returns; labels may be null.
    input.pieces = &pieces;
    input.labels = labels;
    input.approximatedContours = 0; // an unreadable outline is refused, never approximated
    input.material =
        request.preset ? geometry::TextoPreset(*request.preset) : i18n::Translate("custom");
    input.widthText = request.sheetTexts[0];
    input.heightText = request.sheetTexts[1];
    input.unitFactor = geometry::FatorUnidade(request.unit);
    input.unitSymbol = geometry::SiglaUnidade(request.unit);
    input.cutList = request.cutList;
    input.groupSheets = request.groupSheets;
    input.stockLines = request.stockLines;
    input.summaryNotes = request.summaryNotes;
    output::EscreverRelatorio(request.outPath, input);
}

} // namespace lumbrava::cli
