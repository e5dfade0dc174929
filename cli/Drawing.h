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
    std::map<std::string, int> leftOutEntities; // entities the format's reader left out, by kind
};

// How a command reads its drawing: --px-per-inch, and where the reading's notes go (one
// line each, "plycado COMMAND: ...", in the current language; none when `notes` is null).
struct DrawingReading {
    std::optional<double> pxPerInch;
    std::ostream *notes = nullptr;
    std::string command;
};

// A drawing format plycado opens and saves: every choice made by a file's format goes
// through its row of the table.
struct DrawingFormat {
    const char *extension; // ".svg", ".dxf"; a name matches it in any case
    // The drawing has a page, which a save after the window grows to hold what it shows (a
    // DXF has none, and its coordinates stay those of the page's corner).
    bool hasPage;
    // Sheet files of the drawing keep its own layers (rather than a layer per colour).
    bool ownLayers;
    // Reads `path` into `drawing`'s application as its active document, with what the
    // reading left out. Throws the reader's FileError.
    void (*open)(const std::string &path, const DrawingReading &reading, OpenDrawing &drawing);
    // Saves the document to `path`, written whole or not at all; refuses (FileError) to write
    // over the file it was read from unless `overwriteInput`.
    void (*save)(svgdoc::SvgDocument &document, const std::string &path, bool overwriteInput);
};

// The format a file name's extension names: DXF for .dxf, SVG for any other name.
const DrawingFormat &drawingFormatOf(const std::string &path);

// Saves the document in the format `path` names (DrawingFormat::save).
void saveDrawing(svgdoc::SvgDocument &document, const std::string &path, bool overwriteInput);

// Opens `path` in the format its name gives (FileError as dxfdoc::openDxf or
// SvgDocument::open) and selects what a select-all picks, or the shapes with the given ids
// in that order (FileError "PATH: no shape with id 'x'" for an id the drawing lacks).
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
