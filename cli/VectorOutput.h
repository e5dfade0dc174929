#pragma once
// plycado nest --svg FILE / --dxf FILE: every sheet of the computed layout written as the
// window's export buttons write it.

#include "cli/Commands.h"
#include "geometry/NestRecords.h"
#include "output/uNestCommonLines.h"
#include "output/uNestExport.h"
#include "output/uNestLabels.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumbrava::cli {

struct VectorOutputs {
    std::optional<std::string> svgPath;       // --svg FILE
    std::optional<std::string> dxfPath;       // --dxf FILE
    std::optional<std::string> sheetsSvgPath; // --sheets-svg FILE: the drawing's own shapes
    std::optional<std::string> sheetsDxfPath; // --sheets-dxf FILE
    bool sheetOutline = true;                 // --sheet-outline / --no-sheet-outline
    bool groupSheets = false;                 // --group-sheets: identical sheets written once
    bool labels = false;                      // --labels: every placed part's label in the files
    bool labelsAsOutlines = false;            // --labels-as-outlines: the labels as glyph outlines

    bool wantsSheetFiles() const { return sheetsSvgPath || sheetsDxfPath; }
};

class OptionSet;

// Declares the options above.
void declareVectorOptions(OptionSet &set, VectorOutputs &outputs);

// Throws FileError, before anything is computed, for a chosen file that checkOutputPath
// refuses under the name of a one-sheet export, or when the input drawing `inputPath` has
// the name of one of the sheets of a several-sheet export.
void checkVectorOutputs(const VectorOutputs &outputs, const std::string &inputPath);

// The files one kind of sheet output writes for `sheets`: VectorSheetFileName's, or with
// `groupSheets` one per group of identical sheets (GroupSheetFileName).
std::vector<std::string>
sheetFileNames(const VectorOutputs &outputs, const std::string &path,
               const std::vector<std::unique_ptr<geometry::TChapaResultado>> &sheets,
               output::VectorFormat format);

// The line that names the files one kind of output wrote ("exported_files").
std::string exportedFilesLine(const std::vector<std::string> &names);

// Writes the chosen files for sheets of W x H mm, with `labels` when given, and prints each
// format's exportedFilesLine on `out`; files of an earlier export of more sheets that remain
// beside them are named on `err`, and left as they are. Throws Error, writing nothing, when
// there is no sheet; a write failure's FileError propagates. `common`: the sheets' common
// lines.
void writeVectorOutputs(const VectorOutputs &outputs,
                        const std::vector<std::unique_ptr<geometry::TChapaResultado>> &sheets,
                        double sheetWidthMm, double sheetHeightMm, std::ostream &out,
                        std::ostream &err, const output::TCommonLinesResult *common = nullptr,
                        const output::TNestSheetLabels *labels = nullptr);

} // namespace lumbrava::cli
