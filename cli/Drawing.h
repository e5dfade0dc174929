#pragma once
// Opening a drawing for a subcommand: a stand-in application with the drawing as its
// active document and the shapes to work on selected.

#include "bindings/svgdoc/SvgDocument.h"
#include "cli/Commands.h"

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrava::cli {

struct OpenDrawing {
    platform::ComPtr<svgdoc::SvgApplication> application;
    platform::ComPtr<svgdoc::SvgDocument> document;
    vgcore::LeftOutShapes leftOut; // what the select-all passed over (nothing with ids)
    std::map<std::string, int> dxfLeftOut; // DXF entities not read, by kind
};

// How a command reads its drawing: --px-per-inch, and where the reading's notes go (one
// line each, "plycado COMMAND: ...", in the current language; none when `notes` is null).
struct DrawingReading {
    std::optional<double> pxPerInch;
    std::ostream *notes = nullptr;
    std::string command;
};

// Opens `path`, a DXF drawing when its name ends in .dxf, else an SVG one (FileError as
// dxfdoc::openDxf or SvgDocument::open) and selects what a select-all picks, or the
// shapes with the given ids in that order (FileError "PATH: no shape with id 'x'" for an id
// the drawing lacks).
OpenDrawing openDrawing(const std::string &path, const std::vector<std::string> &selectIds = {},
                        const DrawingReading &reading = {});

// The arguments of a command on one drawing: the drawing, `-o/--output OUT.svg` (empty when
// not given) and `--select ID,...` (empty: what a select-all picks).
struct DrawingOptions {
    std::string drawing;
    std::string output;
    std::vector<std::string> selectIds;
    DrawingReading reading; // --px-per-inch
};

class OptionSet;

// Declares --px-per-inch N into `pxPerInch`.
void declarePxPerInch(OptionSet &set, std::optional<double> &pxPerInch);

// Declares --select ID,... into `ids` ("help" says what the ids pick).
void declareSelect(OptionSet &set, std::vector<std::string> &ids, const std::string &help);

// Declares the drawing, -o/--output, --select and --px-per-inch, with these help texts. A
// second or empty output is a UsageError.
void declareDrawingOptions(OptionSet &set, DrawingOptions &options, const std::string &outputHelp,
                           const std::string &selectHelp);

// UsageError "missing DRAWING.svg" when no drawing was given.
void requireDrawing(const std::string &drawing);

// One line on `err` per reason a select-all left shapes out ("plycado CMD: 2 shapes left
// out: hidden"); when nothing was picked and nothing left out, that the drawing has none.
void reportLeftOut(std::ostream &err, const char *command, const OpenDrawing &drawing);

// "a,b,c" as ids; UsageError for an empty list, an empty id or an id listed twice.
std::vector<std::string> parseIdList(std::string_view text);

} // namespace lumbrava::cli
