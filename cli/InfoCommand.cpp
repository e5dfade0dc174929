// plycado info: the shapes a select-all would pick, one line each.

#include "cli/InfoCommand.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "bindings/svgdoc/SvgDocument.h"
#include "bindings/svgdoc/SvgStyle.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Drawing.h"
#include "i18n/uNestI18n.h"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <set>
#include <string_view>

namespace lumbrava::cli {

namespace {

using platform::ComPtr;
using namespace lumbrava::vgcore;

std::string fixed(double v) {
    // Minus zero compares equal to 0, so the assignment replaces it with plain zero.
    if (v == 0)
        v = 0; // no "-0.000"
    return platform::formatFixed(v, 3);
}

const char *kindName(int type) {
    switch (type) {
    case kShapeRectangle:
        return "rectangle";
    case kShapeEllipse:
        return "ellipse";
    case kShapeCurve:
        return "curve";
    case kShapePolygon:
        return "polygon";
    case kShapeImage:
        return "image";
    case kShapeText:
        return "text";
    case kShapeGroup:
        return "group";
    // The listing prints the numeric type code beside this word, so types without a name can still
    // be told apart.
    default:
        return "other";
    }
}

// Gives two results: the symbol through the pointer, which must not be null, and the name.
// runInfo() appends the name to "cli_unit_" to look up its translation, so a changed name needs a
// matching key.
const char *unitName(int unit, const char **symbol) {
    switch (unit) {
    case kUnitInch:
        *symbol = "in";
        return "inch";
    case kUnitCentimetre:
        *symbol = "cm";
        return "centimetre";
    case kUnitMetre:
        *symbol = "m";
        return "metre";
    default:
        *symbol = "mm";
        return "millimetre";
    }
}

std::string colourText(const ComPtr<IVGColor> &c) {
    return svgdoc::formatColor({static_cast<std::uint8_t>(c->red()),
                                static_cast<std::uint8_t>(c->green()),
                                static_cast<std::uint8_t>(c->blue())});
}

std::string fillText(const ComPtr<IVGFill> &fill) {
    switch (fill->type()) {
    case kFillNone:
        // paintOf() drops this exact word when members differ, so the fill and outline readers
        // must both spell it this way.
        return "none";
    case kFillUniform:
        return colourText(fill->uniformColor());
    case kFillGradient:
        return "gradient";
    default:
        return "pattern";
    }
}

std::string outlineText(const ComPtr<IVGOutline> &outline) {
    return outline->type() == kOutlineNone ? "none" : colourText(outline->color());
}

// A group shows its members' common value, "mixed" when they differ.
template <class Read> std::string paintOf(const ComPtr<IVGShape> &s, Read read) {
    // Only shapes that are not groups reach `read`; nested groups are resolved by recursion, and a
    // "mixed" from an inner group carries through to the outer one.
    if (s->type() != kShapeGroup)
        return read(s);
    std::set<std::string> seen;
    auto members = s->shapes();
    // The shape collections count from 1, so the last index is count() itself.
    for (int i = 1; i <= members->count(); ++i)
        seen.insert(paintOf(members->item(i), read));
    // Unpainted members do not make a group mixed: "none" and "gradient" give "gradient", while
    // "none", "gradient" and "pattern" still leave two values and give "mixed".
    if (seen.size() > 1)
        seen.erase("none");
    // Only a group without members gets here with nothing seen.
    if (seen.empty())
        return "none";
    return seen.size() == 1 ? *seen.begin() : "mixed";
}

// A group's count is the sum over its members at every depth: members with 1, 2 and 1 subpaths
// give 4, and an empty group gives 0.
int subPathCount(const ComPtr<IVGShape> &s) {
    if (s->type() != kShapeGroup)
        return s->displayCurve()->subPaths()->count();
    int n = 0;
    auto members = s->shapes();
    for (int i = 1; i <= members->count(); ++i)
        n += subPathCount(members->item(i));
    return n;
}

// Characters a UTF-8 text shows (its bytes that start a character).
std::size_t shownLength(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // UTF-8 continuation bytes have 10 as their top bits. "ã" is C3 A3: C3 masks to C0 and
        // counts, A3 masks to 80 and does not, so the result is 1 where size() would say 2.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// One cell; a value the drawing cannot give shows as "?" without stopping the listing.
template <class F> std::string cell(F f) {
    // The value is computed inside the callable, so its Error is caught here and costs one cell,
    // not the row. Exceptions of other types still pass through.
    try {
        return f();
    } catch (const Error &) {
        return "?";
    }
}

struct InfoOptions {
    std::string drawing;
    std::vector<std::string> selectIds; // --select; empty: what a select-all picks
    DrawingReading reading;             // --px-per-inch
};

void declareInfoOptions(OptionSet &set, InfoOptions &o) {
    set.drawing(o.drawing);
    declareSelect(set, o.selectIds, "shapes to list");
    declarePxPerInch(set, o.reading.pxPerInch);
}

int runInfo(InfoOptions &o, std::ostream &out, std::ostream &err) {
    requireDrawing(o.drawing);
    const std::string &path = o.drawing;
    // The stream is known only now, after parsing, and must be set before openDrawing() for the
    // reading's notes to appear.
    o.reading.notes = &err;
    o.reading.command = "info";
    const OpenDrawing drawing = openDrawing(path, o.selectIds, o.reading);
    // Notes and left-out shapes go to `err`, so `out` carries only the listing.
    reportLeftOut(err, "info", drawing);
    const auto &doc = drawing.document;
    auto range = drawing.application->activeSelectionRange();

    const char *symbol = "mm";
    const char *unit = unitName(doc->unit(), &symbol);
    out << platform::formatText(i18n::Translate("cli_info_drawing"), path) << '\n';
    out << platform::formatText(i18n::Translate("cli_info_unit"),
                                i18n::Translate(std::string("cli_unit_") + unit), doc->unit(),
                                symbol, range->count())
        << '\n';

    std::vector<std::vector<std::string>> rows;
    // The column headings, "|" between them.
    std::vector<std::string> headings;
    // `rest` and its pieces are views into this string, so it has to outlive the loop.
    const std::string columns = i18n::Translate("cli_info_columns");
    for (std::string_view rest = columns; !rest.empty();) {
        const std::size_t bar = rest.find('|');
        headings.emplace_back(rest.substr(0, bar));
        // "a|b" gives "a", then "b" with no bar left, which empties `rest` and ends the loop. A
        // bar at the very end adds no empty heading.
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    rows.push_back(std::move(headings));
    for (int i = 1; i <= range->count(); ++i) {
        auto s = range->item(i);
        const int type = s->type();
        const std::string id = s->name();
        // The order of these ten cells must agree with the translated headings and with the
        // `right` flags below.
        rows.push_back(
            {id.empty() ? "-" : id, std::to_string(type), kindName(type),
             cell([&] { return fixed(s->leftX()); }), cell([&] { return fixed(s->topY()); }),
             cell([&] { return fixed(s->width()); }), cell([&] { return fixed(s->height()); }),
             cell([&] {
                 return paintOf(s, [](const ComPtr<IVGShape> &x) { return fillText(x->fill()); });
             }),
             cell([&] {
                 return paintOf(
                     s, [](const ComPtr<IVGShape> &x) { return outlineText(x->outline()); });
             }),
             cell([&] { return std::to_string(subPathCount(s)); })});
    }
    // Sized from the heading row and then indexed by every row's cells, so the translated text has
    // to supply one heading for each of the ten cells.
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto &row : rows)
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], shownLength(row[c]));
    // Text columns to the left, numbers to the right.
    const std::vector<bool> right = {false, true, false, true,  true,
                                     true,  true, false, false, true};
    for (const auto &row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Each width is the maximum over all rows, this one included, so the unsigned
            // subtraction cannot wrap. A width of 5 and the cell "12" give three spaces.
            const std::string pad(widths[c] - shownLength(row[c]), ' ');
            if (c)
                line += "  ";
            // Padding goes before a number and after a text; a text in the last column would get
            // none, to avoid trailing spaces.
            line += right[c] ? pad + row[c] : row[c] + (c + 1 < row.size() ? pad : "");
        }
        out << line << '\n';
    }
    // An empty listing or cells showing "?" still count as success.
    return kExitOk;
}

} // namespace

// declareInfoOptions() fills the InfoOptions during the parse, and runInfo() receives it when the
// returned runner is called.
CommandRun declareInfo(CLI::App &app) {
    return bindOptions<InfoOptions>(app, declareInfoOptions, runInfo);
}

} // namespace lumbrava::cli
