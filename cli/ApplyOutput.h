#pragma once
// plycado nest --apply OUT.svg: the computed layout written into the drawing, as the window's
// apply button does, and the drawing saved.

#include "cli/Drawing.h"
#include "geometry/NestRecords.h"
#include "geometry/SheetDefaults.h"
#include "geometry/uNestContour.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace lumbrava::cli {

struct ApplyRequest {
    std::string outPath;
    double sheetWidthMm = geometry::kPadraoLarguraMm;
    double sheetHeightMm = geometry::kPadraoAlturaMm;
    bool sheetOutline = true; // a red rectangle marks each sheet
    bool holes = true;        // holes stay open in the final overlap check
    geometry::TOpcoesContorno contour; // how the final check reads the moved outlines
    std::vector<const geometry::TPecaNesting *> stay; // placed where they stand (--fixed)
    std::shared_ptr<const geometry::SheetShape> sheetShape; // --sheet-shape; null: rectangle
    double marginMm = 0; // the final check's margin on a shaped sheet
};

// Throws FileError, before anything is computed, for an output path checkOutputPath refuses;
// the input drawing `inputPath` itself may be named.
void checkApplyOutput(const std::string &outPath, const std::string &inputPath);

// Applies `sheets` to the drawing's document (loaded from `sourceDocument`) and grows the
// page to hold the sheets. Throws lumbrava::Error with the apply's message (the document is
// then as before), or "nothing to apply: no part fits on a sheet" when there are no sheets.
// Returns the shapes that now stand on each sheet (copies and riding shapes included); with
// `parts`, fills it with the part (its position on the sheet) of each of those shapes.
std::vector<std::vector<platform::ComPtr<vgcore::IVGShape>>>
applyLayout(const OpenDrawing &drawing, const platform::ComPtr<vgcore::IVGDocument> &sourceDocument,
            const std::vector<std::unique_ptr<geometry::TChapaResultado>> &sheets,
            const ApplyRequest &request, std::vector<std::vector<std::size_t>> *parts = nullptr);

// Saves the applied drawing to `outPath` in the format its extension names (DXF for .dxf,
// else SVG), written whole or not at all; the input file is written over only when outPath
// names it. Throws the save's FileError.
void saveApplied(const OpenDrawing &drawing, const std::string &outPath);

} // namespace lumbrava::cli
