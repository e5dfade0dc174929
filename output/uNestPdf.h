#pragma once
// A small PDF 1.4 writer for the production report: A4 portrait pages in Helvetica with a
// header band and a footer on every page; pages of plain text lines first, then pages whose
// content the caller supplies ready-made. The file is assembled in memory, encoded as code
// page 1252 (text beyond it in an embedded Unicode font), and saved whole at the end.

#include "bindings/gdiplus/GraphicsPath.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumbrava::output {

// Lines per text page, and characters per line before a line is cut.
inline constexpr int kPdfLinesPerPage = 46;
inline constexpr int kPdfLineLength = 86;

// The document as bytes: `Lines` (UTF-8) cut into pieces of 86 characters and set 46 to a
// text page (at least one text page), then one page per entry of `DrawingPages` (each the
// page's own content-stream text, operators ended by line feeds, written unchanged but for
// its texts below). The header and footer are in the current language ("report_header",
// "report_page", "report_footer"). When the lines need a character that code page 1252
// lacks, the text pages set them in a subset of DejaVu Sans embedded with a ToUnicode map
// (objects after the pages); so does every page text ("/F1 n Tf ... (text) Tj") that needs
// one, the drawing pages' too; otherwise the document uses Helvetica alone. Throws
// lumbrava::Error when that font cannot be read.
std::string BuildNestPdf(const std::vector<std::string> &Lines,
                         const std::vector<std::string> &DrawingPages = {});

// Writes BuildNestPdf's document to `FileName`, replacing it; the file is written whole or
// not at all. Throws FileError with the system's reason when it cannot be written.
void WriteNestPdf(const std::string &FileName, const std::vector<std::string> &Lines,
                  const std::vector<std::string> &DrawingPages = {});

// PDF operators drawing `Path` (flattened to 0.1) filled and stroked with the current
// colours: page x = OriginX + px * Scale, page y = OriginY + (PathHeight - py) * Scale, so a
// path in y-down millimetres lands upright. Ends with "B*" for an even-odd path (holes stay
// open), "B" for a winding one. Empty for a null or empty path. Throws lumbrava::Error
// "Falha ao preparar contorno PDF." when the path cannot be flattened, "Falha nos pontos
// PDF." / "Falha nos tipos PDF." when its points or types cannot be read.
std::string PathToPdfOps(const gdiplus::GraphicsPath *Path, double OriginX, double OriginY,
                         double Scale, double PathHeight);

// PDF operators stroking the open lines of `Lines` with the current stroke colour, placed as
// PathToPdfOps places a path; ends with "S". Empty for a null or empty path; the same errors.
std::string LinesToPdfOps(const gdiplus::GraphicsPath *Lines, double OriginX, double OriginY,
                          double Scale, double PathHeight);

// `Text` with every backslash doubled and every parenthesis preceded by a backslash.
std::string EscapePdfText(std::string_view Text);

// Fixed point with four decimals and a full stop whatever the locale, at most 18 significant
// digits, exact halves rounded away from zero, "-" for negatives ("0.0000" for a value that
// rounds to zero): FormatNestNumber's format. Throws ArgumentError
// for a value that is not finite, which no PDF number can hold.
std::string FormatPdfNumber(double Value);

// `Text` (UTF-8) as code page 1252 bytes; a character the code page lacks, or a byte that is
// not valid UTF-8, becomes "?".
std::string ToCodePage1252(std::string_view Text);

} // namespace lumbrava::output
