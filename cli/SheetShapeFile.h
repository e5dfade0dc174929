#pragma once
// --sheet-shape and --leftover: a sheet outline read from a drawing, and what remains of a
// sheet written as a drawing that can be read back as one.

#include "cli/Drawing.h"
#include "geometry/SheetShape.h"

#include <string>

namespace lumbrava::cli {

// The sheet drawn in `path` (SVG or DXF, read as `openDrawing` reads it): every shape's closed
// outlines read together even-odd make the sheet, those on a layer named "defects" (in any
// case) are defects; texts and open lines are passed over. In millimetres, its box's
// lower-left corner at (0, 0). Throws FileError naming the file when no shape gives a closed
// outline, when they make several separate outlines, and when the outline's box is larger
// than the 10000 mm a sheet may be; and what the reader throws.
geometry::SheetShape readSheetShape(const std::string &path, const DrawingReading &reading);

// FileError when `path` does not end in .svg or .dxf, or checkOutputPath refuses it.
void checkLeftoverOutput(const std::string &path, const std::string &inputPath);

// The text of `shape` (millimetres, sheet frame) as an SVG or DXF drawing, by the extension of
// `path`, in the unit of `unitCode` (a vgcore kUnit code; SVG takes millimetres for metres):
// the page or extents the sheet's box, the outline and its holes as one closed path.
std::string sheetShapeText(const std::string &path, const geometry::SheetShape &shape,
                           int unitCode);

} // namespace lumbrava::cli
