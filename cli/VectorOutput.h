#pragma once
// plycado nest --svg FILE / --dxf FILE: every sheet of the computed layout written as the
// window's export buttons write it.

#include "cli/Commands.h"
#include "geometry/NestRecords.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumbrava::cli {

struct VectorOutputs {
    std::optional<std::string> svgPath; // --svg FILE
    std::optional<std::string> dxfPath; // --dxf FILE
    std::optional<std::string> sheetsSvgPath; // --sheets-svg FILE: the drawing's own shapes
    std::optional<std::string> sheetsDxfPath; // --sheets-dxf FILE
    bool sheetOutline = true;           // --sheet-outline / --no-sheet-outline

    bool wantsSheetFiles() const { return sheetsSvgPath || sheetsDxfPath; }
};

// Takes args[i] (and its value, advancing i) when it is one of the options above.
bool parseVectorOption(const Arguments &args, std::size_t &i, VectorOutputs &outputs);

// Throws FileError when a chosen file's folder does not exist, before anything is computed.
void checkVectorOutputs(const VectorOutputs &outputs);

// Writes the chosen files for sheets of W x H mm and prints the "exported" count of each
// format. Throws Error, writing nothing, when there is no sheet; a write failure's FileError
// propagates.
void writeVectorOutputs(const VectorOutputs &outputs,
                        const std::vector<std::unique_ptr<geometry::TChapaResultado>> &sheets,
                        double sheetWidthMm, double sheetHeightMm, std::ostream &out);

} // namespace lumbrava::cli
