#pragma once
// plycado nest --pdf FILE: the production report of the computed layout, written by the
// window's own report code.

#include "geometry/NestRecords.h"
#include "output/uNestLabels.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumbrava::cli {

struct ReportRequest {
    std::string outPath;
    int unit = 0;              // display unit index of the sheet texts
    std::optional<int> preset; // --preset: its entry names the material, otherwise "custom"
    std::array<std::string, 2> sheetTexts{"1220", "2440"}; // width and height as given
    bool cutList = false;     // --cut-list: the cut-list tables after the sheets' drawings
    bool groupSheets = false; // --group-sheets
    std::vector<std::string> stockLines{}; // --stock: the stock used, for the summary
    std::vector<std::string> summaryNotes; // lines added to the summary (sheet outline, leftover)
};

// Throws FileError, before anything is computed, for an output path checkOutputPath refuses
// (the input drawing `inputPath` among them).
void checkReportOutput(const std::string &outPath, const std::string &inputPath);

// Writes the report of `sheets` (made of `pieces`, whose unplaced ones it lists) to
// request.outPath, whole or not at all. Throws ConvertError for a sheet text that is not a
// number and FileError when the file cannot be written. With `labels`, every sheet page
// carries its part labels.
void writeReport(const ReportRequest &request,
                 const std::vector<std::unique_ptr<geometry::TChapaResultado>> &sheets,
                 const std::vector<std::unique_ptr<geometry::TPecaNesting>> &pieces,
                 const output::TNestSheetLabels *labels = nullptr);

} // namespace lumbrava::cli
