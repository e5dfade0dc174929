#pragma once
// One sheet of a layout as an SVG or a minimal DXF file for cutting machines and drawing
// programs. Lengths are millimetres, written unscaled with four decimals and a full stop.

#include "geometry/SheetShape.h"
#include "bindings/gdiplus/GraphicsPath.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrava::output {

// A stretch of a piece's outline that a common line cuts instead: its ends on one straight
// edge of the outline, in the outline's frame (mm, box from the origin, y down).
struct TNestStretch {
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

// A common line: mm from the sheet's lower-left corner, y up.
struct TNestLine {
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

// One piece on the sheet.
struct TNestVectorEntry {
    // The piece's final outline (mm, box from the origin, y down); borrowed, never changed.
    // Null: the entry is skipped.
    const gdiplus::GraphicsPath *Path = nullptr;
    double X = 0;      // left edge of the piece's box from the sheet's left edge, mm
    double Y = 0;      // bottom edge of the box from the sheet's bottom edge, mm (y up)
    double Height = 0; // height of the box, mm
    // The piece's open lines (slits, score lines) in Path's frame, one open figure each;
    // borrowed; null when it has none.
    const gdiplus::GraphicsPath *Lines = nullptr;
    // Stretches of the outline left out (a common line cuts them); borrowed; null for none. A
    // figure holding one is written as the open lines that remain of it.
    const std::vector<TNestStretch> *Omitted = nullptr;
};

using TNestVectorEntries = std::vector<TNestVectorEntry>;

struct TNestLabel;

// Writes the sheet of W x H mm as SVG (UTF-8 with BOM, CR LF lines, y down from the top-left
// corner): one path per piece, its open lines (M and L, no Z) and its figures in cut order.
// Cut order, in both writers: a piece's open lines first, then its figures, each after those
// whose boxes lie inside its box (holes before their outline), and a piece after the pieces
// standing inside its box (in its holes); among those that may come next, the nearest to
// where the head stands, from the sheet's lower-left corner.
// The file is replaced whole or left as it was; FileError when it cannot be written.
// `CommonLines` (may be null) come last, in a path of their own ("common-lines", in red),
// then the group of `Labels` when given.
void WriteNestSvg(const std::string &FileName, double W, double H,
                  const TNestVectorEntries &Entries, bool IncludeSheetOutline,
                  const std::vector<TNestLine> *CommonLines = nullptr,
                  const std::vector<TNestLabel> *Labels = nullptr,
                  const geometry::SheetShape *Shape = nullptr);

// The same sheet as DXF entities (ASCII, CR LF lines, y up from the bottom-left corner), in
// cut order: one closed polyline per figure of three points or more, one open polyline
// (flag 0) per open line of two points or more.
// `CommonLines` (may be null) come last, as open polylines on the layer "Common lines", then
// the entities of `Labels` when given.
void WriteNestDxf(const std::string &FileName, double W, double H,
                  const TNestVectorEntries &Entries, bool IncludeSheetOutline,
                  const std::vector<TNestLine> *CommonLines = nullptr,
                  const std::vector<TNestLabel> *Labels = nullptr,
                  const geometry::SheetShape *Shape = nullptr);

// With `Shape`, the sheet outline is the shape's outline and holes instead of the rectangle,
// and its defects follow it (SVG: paths "sheet" and "defects"; DXF: on the sheet's layer and
// on "defects").
// The file text of both writers, without the byte-order mark and with LF line ends.
std::string NestSvgText(double W, double H, const TNestVectorEntries &Entries,
                        bool IncludeSheetOutline,
                        const std::vector<TNestLine> *CommonLines = nullptr,
                        const std::vector<TNestLabel> *Labels = nullptr,
                  const geometry::SheetShape *Shape = nullptr);
std::string NestDxfText(double W, double H, const TNestVectorEntries &Entries,
                        bool IncludeSheetOutline,
                        const std::vector<TNestLine> *CommonLines = nullptr,
                        const std::vector<TNestLabel> *Labels = nullptr,
                  const geometry::SheetShape *Shape = nullptr);

// Fixed point with four decimals and a full stop, whatever the locale: 12.34567 gives
// "12.3457", -3.25 gives "-3.2500". At most 18 significant digits; halves round away from
// zero; a value that rounds to zero has no sign.
std::string FormatNestNumber(double Value);

// Appends one DXF group (its code line, then its value line, each ended by LF) to `text`.
void AddDxfGroup(std::string &text, std::string_view code, std::string_view value);

// The outline of `Path` flattened to straight segments (flatness 0.1 mm): its points and
// their type bytes (low three bits 0 start, else line; 0x80 closes a figure). Both arrays are
// cleared first; `Path` is not changed.
void GetFlatOutline(const gdiplus::GraphicsPath &Path, std::vector<gdiplus::PointF> &Points,
                    std::vector<std::uint8_t> &Types);

} // namespace lumbrava::output
