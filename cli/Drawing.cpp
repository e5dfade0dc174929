/*
 * Opens a drawing for a command, selects the shapes to work on, and saves the document afterwards.
 * The end of a file's name picks a row of the format table, and that row supplies the reader or
 * the writer. openDrawing() creates the application, lets the reader fill in the document and then
 * makes the selection, which is how the chosen shapes reach the rest of the command. The option
 * helpers fill the structures that openDrawing() later takes, and throw UsageError for values that
 * cannot be used.
 */
#include "cli/Drawing.h"

#include "bindings/dxfdoc/DxfDocument.h"
#include "bindings/dxfdoc/DxfWriter.h"
#include "bindings/platform/Errors.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "i18n/uNestI18n.h"
#include "bindings/platform/NumberFormat.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <ostream>

namespace lumbrava::cli {

// The callback holds `ids` by reference, so the vector must still exist when the arguments are
// parsed. Each call replaces the list instead of adding to it.
void declareSelect(OptionSet &set, std::vector<std::string> &ids, const std::string &help) {
    set.value(
        "--select", "ID,...", help, [&ids](const std::string &v) { ids = parseIdList(v); },
        "all top-level shapes");
}

void declarePxPerInch(OptionSet &set, std::optional<double> &pxPerInch) {
    set.value(
        "--px-per-inch", "N",
        "px per inch of an SVG drawing's px and unitless lengths",
        [&pxPerInch](const std::string &v) {
            // from_chars ignores the locale and reads a decimal point, so "96,5" stops at the
            // comma and fails the `ptr != end` test, as "96px" does.
            double n = 0;
            const char *end = v.data() + v.size();
            const auto [ptr, ec] = std::from_chars(v.data(), end, n);
            // Written as !(n >= 1) so that "nan", which from_chars accepts, is refused too; "inf"
            // fails the upper bound. Both 1 and 10000 are allowed.
            if (ec != std::errc() || ptr != end || !(n >= 1) || n > 10000)
                throw UsageError(platform::formatText(i18n::Translate("cli_px_per_inch"), v));
            pxPerInch = n;
        },
        "96, 90 from Inkscape before 0.92");
}

void declareDrawingOptions(OptionSet &set, DrawingOptions &options, const std::string &outputHelp,
                           const std::string &selectHelp) {
    set.drawing(options.drawing);
    set.value("-o,--output", "OUT.svg", outputHelp, [&options](const std::string &v) {
        if (!options.output.empty())
            throw UsageError(i18n::Translate("cli_one_output"));
        // An empty output stands for "not given" in the check above and in the commands, so an
        // empty name cannot be stored.
        if (v.empty())
            throw UsageError(i18n::Translate("cli_output_name"));
        options.output = v;
    });
    declareSelect(set, options.selectIds, selectHelp);
    declarePxPerInch(set, options.reading.pxPerInch);
}

void requireDrawing(const std::string &drawing) {
    if (drawing.empty())
        throw UsageError(i18n::Translate("cli_missing_drawing"));
}

namespace {

std::string shortest(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The note's line, without the command's prefix.
std::string noteText(const std::string &path, const svgdoc::ReadingNote &note) {
    switch (note.kind) {
    case svgdoc::ReadingNote::Kind::LegacyPxPerInch:
        return platform::formatText(i18n::Translate("note_legacy_px_per_inch"), path,
                                    note.subject, shortest(note.value));
    case svgdoc::ReadingNote::Kind::FontStandIn:
        return platform::formatText(i18n::Translate("note_font_stand_in"), path, note.subject,
                                    note.detail);
    }
    // A kind without a case gives an empty text; openSvg() would then print only its prefix.
    return {};
}

void openSvg(const std::string &path, const DrawingReading &reading, OpenDrawing &d) {
    svgdoc::SvgReadOptions options;
    options.pxPerInch = reading.pxPerInch;
    // Without a stream no callback is set. The prefix and path are copied into the callback, but
    // the stream is held by pointer and must outlive it.
    if (reading.notes)
        options.notes = [out = reading.notes, prefix = "plycado " + reading.command + ": ",
                         path](const svgdoc::ReadingNote &note) {
            *out << prefix << noteText(path, note) << '\n';
        };
    d.document = d.application->openDocument(path, options);
}

void saveSvg(svgdoc::SvgDocument &document, const std::string &path, bool overwriteInput) {
    document.save(path, overwriteInput);
}

// The reading options are not used here, so --px-per-inch has no effect on a DXF.
void openDxf(const std::string &path, const DrawingReading &, OpenDrawing &d) {
    dxfdoc::DxfLeftOut leftOut;
    d.document = dxfdoc::openDxf(path, &leftOut);
    d.leftOutEntities = std::move(leftOut.kinds);
    // openSvg() opens its document through the application; this one was read apart from it and
    // has to be made active by hand.
    d.application->setActiveDocument(d.document);
}

// The first row is the format of a name no other row's extension matches.
constexpr std::array kDrawingFormats = {
    DrawingFormat{".svg", true, false, openSvg, saveSvg},
    DrawingFormat{".dxf", false, true, openDxf, dxfdoc::saveAsDxf},
};

bool endsWithInAnyCase(const std::string &name, std::string_view suffix) {
    // Without this check `tail` would point before the start of a short name.
    if (name.size() < suffix.size())
        return false;
    const auto tail = name.end() - static_cast<std::ptrdiff_t>(suffix.size());
    return std::equal(suffix.begin(), suffix.end(), tail, [](char a, char b) {
        // The casts matter: std::tolower is undefined for negative values, which a plain char in a
        // UTF-8 name can have.
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

} // namespace

// Only the name decides; the file's contents are not looked at.
const DrawingFormat &drawingFormatOf(const std::string &path) {
    for (const DrawingFormat &f : kDrawingFormats)
        if (endsWithInAnyCase(path, f.extension))
            return f;
    return kDrawingFormats.front();
}

// The format comes from the output's name, not from the file that was read, so a drawing opened
// from SVG and saved as "out.dxf" is written as DXF.
void saveDrawing(svgdoc::SvgDocument &document, const std::string &path, bool overwriteInput) {
    drawingFormatOf(path).save(document, path, overwriteInput);
}

OpenDrawing openDrawing(const std::string &path, const std::vector<std::string> &selectIds,
                        const DrawingReading &reading) {
    OpenDrawing d;
    // The application must exist before the row's reader runs, since both readers use it.
    d.application = platform::makeCom<svgdoc::SvgApplication>();
    drawingFormatOf(path).open(path, reading, d);
    if (selectIds.empty()) {
        d.leftOut = d.document->selectAll();
        return d;
    }
    auto range = d.application->createShapeRange();
    // Every id is looked up before the selection is made, so an unknown one throws before anything
    // is selected.
    for (const std::string &id : selectIds) {
        auto shape = d.document->shapeById(id);
        if (!shape)
            throw FileError(platform::formatText(i18n::Translate("cli_no_shape_id"), path, id));
        range->add(shape);
    }
    range->createSelection();
    return d;
}

void reportLeftOut(std::ostream &err, const char *command, const OpenDrawing &drawing) {
    const vgcore::LeftOutShapes &n = drawing.leftOut;
    const std::pair<int, const char *> reasons[] = {
        {n.hidden, "cli_hidden"}, {n.locked, "cli_locked"}, {n.empty, "cli_shows_nothing"}};
    // Reasons with a zero count print nothing: 2 hidden, 0 locked and 1 empty give two lines, the
    // second with the singular text.
    for (const auto &[count, reason] : reasons)
        if (count > 0)
            err << "plycado " << command << ": "
                << platform::formatText(
                       i18n::Translate(count == 1 ? "cli_left_out_shape" : "cli_left_out_shapes"),
                       count, i18n::Translate(reason))
                << '\n';
    for (const auto &[kind, count] : drawing.leftOutEntities)
        err << "plycado " << command << ": "
            << platform::formatText(
                   i18n::Translate(count == 1 ? "cli_left_out_entity" : "cli_left_out_entities"),
                   count, kind)
            << '\n';
    const auto selected = drawing.application->activeSelectionRange();
    // When the select-all passed shapes over, the lines above already explain an empty selection.
    // Entities the reader left out do not count here, so their lines can be followed by this one.
    if (n.total() == 0 && (!selected || selected->count() == 0))
        err << "plycado " << command << ": " << i18n::Translate("cli_no_shapes") << '\n';
}

std::vector<std::string> parseIdList(std::string_view text) {
    std::vector<std::string> ids;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view id = text.substr(0, comma);
        // This catches an empty text, ",a", "a,,b" and also "a,", where the text left after the
        // comma is empty. Spaces are kept: "a, b" gives "a" and " b".
        if (id.empty())
            throw UsageError(i18n::Translate("cli_empty_id"));
        // A selection holds each shape once; twice would nest it twice.
        if (std::find(ids.begin(), ids.end(), id) != ids.end())
            throw UsageError(platform::formatText(i18n::Translate("cli_id_twice"), id));
        ids.emplace_back(id);
        // No comma was found, so `id` was the whole remaining text and the list is complete.
        if (comma == std::string_view::npos)
            return ids;
        text.remove_prefix(comma + 1);
    }
}

} // namespace lumbrava::cli
