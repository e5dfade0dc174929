#pragma once
// plycado nest --sheets-svg FILE / --sheets-dxf FILE: every sheet as a file holding the
// drawing's own shapes (fills, strokes, colours, text, open lines, groups) where the applied
// layout put them, the sheet's lower-left corner at the file's origin.

#include "cli/Drawing.h"
#include "cli/VectorOutput.h"
#include "geometry/NestRecords.h"

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace lumbrava::cli {

// The sheet files of the shapes that applyLayout placed on each sheet (`placed`), for sheets
// of W x H mm laid out as apply lays them out. Names as --svg and
// --dxf name theirs (with outputs.groupSheets, one file per group of identical `sheets`, named
// by sheetFileNames); prints each format's exportedFilesLine on `out`. An SVG file keeps the
// drawing's definitions, styles and layers; a DXF file declares its unit and puts each shape
// on the layer of its source layer (a DXF drawing) or of its colour (an SVG drawing). With
// `labels`, each sheet's labels are drawn last (SVG group "Labels", DXF layer "Labels").
// Shapes go in cut order; in an SVG file the filled shapes of one part (`parts`: the part of
// each placed shape, as applyLayout gives it) keep their drawing order among themselves.
void writeSheetFiles(const VectorOutputs &outputs, const OpenDrawing &drawing,
                     const std::vector<std::vector<platform::ComPtr<vgcore::IVGShape>>> &placed,
                     double sheetWidthMm, double sheetHeightMm, std::ostream &out,
                     const std::vector<std::unique_ptr<geometry::TChapaResultado>> &sheets,
                     const output::TNestSheetLabels *labels = nullptr,
                     const std::vector<std::vector<std::size_t>> *parts = nullptr);

} // namespace lumbrava::cli
