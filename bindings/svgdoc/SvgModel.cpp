/*
 * Reads SVG text into an XML tree, answers questions about its shapes (style, placement, outline,
 * bounds) and edits the tree in place. load() parses and checks the text, reads the page and style
 * sheets, then gives each element a key; later calls find elements by key, so a ShapeRef survives
 * an undo that replaces the tree. Outlines go from userGeometry(), in the element's own units,
 * through ctm() into document units with y up, and are then cut by the clip paths. Edits must keep
 * the key index, the id caches and the transforms in step with the tree.
 */
#include "bindings/svgdoc/SvgModel.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "bindings/svgdoc/SvgObjects.h"
#include "bindings/svgdoc/XmlText.h"
#include "i18n/uNestI18n.h"

#include <clipper.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <set>
#include <sstream>

namespace lumbrava::svgdoc::detail {

namespace {

// The key is stored on the element itself, so a copy of the whole tree, as an undo snapshot is,
// carries the keys along and rebuildIndex() can read them back. serialise() strips the attribute,
// so it does not reach a saved drawing.
constexpr const char *kKeyAttribute = "plycado-key";
// Inkscape before 0.92 counted 90 px to the inch in the drawings it saved.
constexpr double kLegacyPxPerInch = 90;
// Limits that keep the recursive readers within the stack: element levels below the root,
// and clones shown through clones.
constexpr int kMaxNesting = 256;
// children() compares this with the number of clones already passed: a clone reached through eight
// others shows nothing.
constexpr std::size_t kMaxCloneChain = 8;
// Elements a drawing may show through clones, a clone of a clone counted in full: a few
// levels of clones of groups of clones would otherwise multiply into billions of shapes.
constexpr std::uint64_t kMaxClonedElements = 100'000;
// Characters one text may hold: each becomes a glyph outline of its own.
constexpr std::size_t kMaxTextCharacters = 10'000;
constexpr double kKappa = 0.5522847498307936; // cubic control distance of a quarter circle

// Inherited presentation properties: what a child takes from its parent when it does not
// set them itself.
constexpr std::array<std::string_view, 24> kInherited = {"fill",
                                                         "fill-rule",
                                                         "fill-opacity",
                                                         "stroke",
                                                         "stroke-width",
                                                         "stroke-opacity",
                                                         "stroke-linejoin",
                                                         "stroke-linecap",
                                                         "stroke-dasharray",
                                                         "stroke-dashoffset",
                                                         "stroke-miterlimit",
                                                         "color",
                                                         "font-family",
                                                         "font-size",
                                                         "font-weight",
                                                         "font-style",
                                                         "font-variant",
                                                         "font-stretch",
                                                         "text-anchor",
                                                         "visibility",
                                                         "letter-spacing",
                                                         "word-spacing",
                                                         "clip-rule",
                                                         "paint-order"};

bool isInherited(std::string_view property) {
    return std::find(kInherited.begin(), kInherited.end(), property) != kInherited.end();
}

// A property without an entry here gives an empty string. copiedStyle() builds on that: a
// stroke-linejoin that no element sets computes to the empty string, equals its initial value and
// is left out of the copied style.
std::string_view initialValue(std::string_view property) {
    if (property == "fill" || property == "color")
        return "#000000";
    if (property == "stroke")
        return "none";
    if (property == "stroke-width")
        return "1";
    if (property == "fill-rule" || property == "clip-rule")
        return "nonzero";
    if (property == "font-family")
        return "sans-serif";
    if (property == "font-size")
        return "medium";
    if (property == "font-weight" || property == "font-style")
        return "normal";
    if (property == "text-anchor")
        return "start";
    if (property == "display")
        return "inline";
    if (property == "visibility")
        return "visible";
    if (property == "fill-opacity" || property == "stroke-opacity" || property == "opacity")
        return "1";
    return "";
}

std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// Only ASCII letters change. The bytes of longer UTF-8 characters, as a font name may hold, pass
// through untouched, and the result does not depend on the locale.
std::string lower(std::string_view s) {
    std::string r(s);
    for (char &c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

int lineOf(std::string_view text, std::ptrdiff_t offset) {
    if (offset < 0)
        return 1;
    const auto end = std::min<std::size_t>(static_cast<std::size_t>(offset), text.size());
    return 1 +
           static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(end), '\n'));
}

// The offset of the first byte that breaks UTF-8 (overlong forms, surrogates and code
// points above U+10FFFF included), or nullopt when there is none or the text is in an
// encoding the parser converts itself (UTF-16, UTF-32, Latin-1).
std::optional<std::size_t> invalidUtf8(std::string_view text) {
    const auto starts = [&](std::string_view p) { return text.substr(0, p.size()) == p; };
    // A byte order mark or a zero among the first two bytes points to 16-bit or 32-bit units: the
    // character < is 00 3C in big-endian UTF-16 and 3C 00 in little-endian. Checked as UTF-8, such
    // text would be refused although the parser can read it.
    if (starts("\xFE\xFF") || starts("\xFF\xFE") || starts(std::string_view("\0\0", 2)) ||
        (text.size() >= 2 && (text[0] == '\0' || text[1] == '\0')))
        return std::nullopt; // UTF-16 or UTF-32
    if (starts("<?xml")) {
        // The declaration is put in lower case first, so ISO-8859-1 and iso-8859-1 are both
        // recognised. A declaration that names no encoding leaves the bytes to be checked as
        // UTF-8.
        const std::string declaration = lower(text.substr(0, text.find("?>")));
        const auto at = declaration.find("encoding");
        if (at != std::string::npos) {
            const auto quote = declaration.find_first_of("\"'", at);
            const std::string encoding =
                quote == std::string::npos
                    ? std::string()
                    : declaration.substr(quote + 1,
                                         declaration.find(declaration[quote], quote + 1) - quote - 1);
            // The parser converts Latin-1 itself; any other name it reads as UTF-8.
            if (encoding == "iso-8859-1" || encoding == "latin1")
                return std::nullopt;
        }
    }
    const auto *b = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0, least = 0;
        // The lead byte gives the sequence length, its own share of the bits and the smallest code
        // point that needs that length. E2 82 AC runs through 2 and 0x82 to 0x20AC, which is above
        // 0x800 and accepted; C0 80 comes to 0, below 0x80, and is refused as overlong. A stray
        // continuation byte fits no pattern and is reported where it stands.
        if ((c & 0xE0) == 0xC0)
            length = 2, code = c & 0x1F, least = 0x80;
        else if ((c & 0xF0) == 0xE0)
            length = 3, code = c & 0x0F, least = 0x800;
        else if ((c & 0xF8) == 0xF0)
            length = 4, code = c & 0x07, least = 0x10000;
        else
            return i;
        // A sequence cut off by the end of the text is reported at its lead byte, before the loop
        // below could read past the buffer.
        if (i + length > n)
            return i;
        for (std::size_t k = 1; k < length; ++k) {
            if ((b[i + k] & 0xC0) != 0x80)
                return i;
            code = (code << 6) | (b[i + k] & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return i;
        i += length;
    }
    return std::nullopt;
}

// The whole text must be one finite number. For 12px from_chars() stops before the end and the
// result is empty; inf and nan are accepted by from_chars() and refused by isfinite().
std::optional<double> number(std::string_view text) {
    const std::string t = trim(text);
    double v = 0;
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// load() searches the text of these attributes for nan and inf before anything is computed from
// them. Several hold whole lists (points, d, transform, viewBox), which is why the test is a
// search in the text and not the parse of one number.
constexpr std::array<const char *, 21> kNumericAttributes = {
    "x",  "y",  "width", "height",    "rx",      "ry",           "cx",
    "cy", "r",  "x1",    "y1",        "x2",      "y2",           "points",
    "d",  "dx", "dy",    "transform", "viewBox", "stroke-width", "font-size"};

void appendSubPaths(PathData &to, const PathData &from) {
    to.insert(to.end(), from.begin(), from.end());
}

// A closed subpath of straight sides through the points.
SubPath polygon(const std::vector<Point> &points, bool closed) {
    SubPath s;
    if (points.empty())
        return s;
    s.start = points.front();
    for (std::size_t i = 1; i < points.size(); ++i)
        s.segments.push_back({false, {}, {}, points[i]});
    // The side back to the start is not stored as a segment; the closed flag stands for it.
    // toClipper() therefore runs withClosingSegments() before it takes the points.
    s.closed = closed;
    return s;
}

// An ellipse as four cubics, starting at angle 0 and turning towards +y.
SubPath ellipsePath(double cx, double cy, double rx, double ry) {
    SubPath s;
    s.start = {cx + rx, cy};
    // The control points lie kKappa of a radius along the tangents. With both radii 10 around the
    // origin, the first quarter leaves (10, 0) towards (10, 5.52) and arrives at (0, 10) from
    // (5.52, 10).
    const double kx = rx * kKappa, ky = ry * kKappa;
    s.segments.push_back({true, {cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry}});
    s.segments.push_back({true, {cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy}});
    s.segments.push_back({true, {cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry}});
    s.segments.push_back({true, {cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy}});
    s.closed = true;
    return s;
}

// A zero radius on either axis means square corners, for which four straight sides are enough.
// Otherwise the outline starts rx to the right of (x, y) and alternates a side with a quarter
// ellipse. At the largest radii userGeometry() passes, half the width and half the height, the
// straight sides shrink to zero length but are still stored.
SubPath roundedRect(double x, double y, double w, double h, double rx, double ry) {
    if (rx <= 0 || ry <= 0)
        return polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, true);
    const double kx = rx * kKappa, ky = ry * kKappa;
    SubPath s;
    s.start = {x + rx, y};
    auto line = [&](double px, double py) { s.segments.push_back({false, {}, {}, {px, py}}); };
    auto cubic = [&](Point a, Point b, Point e) { s.segments.push_back({true, a, b, e}); };
    line(x + w - rx, y);
    cubic({x + w - rx + kx, y}, {x + w, y + ry - ky}, {x + w, y + ry});
    line(x + w, y + h - ry);
    cubic({x + w, y + h - ry + ky}, {x + w - rx + kx, y + h}, {x + w - rx, y + h});
    line(x + rx, y + h);
    cubic({x + rx - kx, y + h}, {x, y + h - ry + ky}, {x, y + h - ry});
    line(x, y + ry);
    cubic({x, y + ry - ky}, {x + rx - kx, y}, {x + rx, y});
    s.closed = true;
    return s;
}

// Goes down into child elements, so the text of nested spans is joined in document order. Comments
// and processing instructions add nothing. The recursion is bounded because load() refuses
// drawings nested deeper than kMaxNesting.
std::string collectText(pugi::xml_node node) {
    std::string out;
    for (pugi::xml_node c : node.children()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out += c.value();
        else if (c.type() == pugi::node_element)
            out += collectText(c);
    }
    return out;
}

// SVG's default white-space handling: newlines removed, tabs as spaces, runs collapsed.
std::string normaliseSpace(std::string_view text, bool preserve) {
    // A blank is compared with the last character written, not the last one read, so blanks on
    // both sides of a removed newline still collapse into one. At most one blank stays at either
    // end of the result; it is left for the caller, because between two runs of text it separates
    // words.
    std::string out;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            if (preserve)
                out += ' ';
            continue;
        }
        if (c == '\t')
            c = ' ';
        if (!preserve && c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out += c;
    }
    return out;
}

// Relative weights move by 300 and stop at the ends of the range: bolder makes 700 out of 400, and
// 900 out of 700. A plain number is cut to a whole one and held between 1 and 1000; a word that is
// not known counts as 400.
int fontWeight(std::string_view text, int parentWeight) {
    const std::string t = lower(trim(text));
    if (t == "bold")
        return 700;
    if (t == "normal")
        return 400;
    if (t == "bolder")
        return std::min(900, parentWeight + 300);
    if (t == "lighter")
        return std::max(100, parentWeight - 300);
    if (auto v = number(t))
        return std::clamp(static_cast<int>(*v), 1, 1000);
    return 400;
}

// Internal general entities of the document type declaration ("<!ENTITY st0 'fill:red'>", as
// exported drawings use for namespaces and styles), expanded in the text after it before the
// XML parser sees it (the parser knows only the five predefined ones). External entities are
// never read: their references stay as they are. nullopt when there is nothing to expand.
constexpr std::size_t kMaxEntityGrowth = 16u << 20;
// Entity values may refer to further entities down to this depth. Going past it is reported with
// the same message as an entity that contains itself.
constexpr int kMaxEntityDepth = 16;

// Bytes from 0x80 up count as name characters, so a name with non-ASCII letters is taken whole
// without being decoded.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == ':' || c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// Where a comment, character data section or processing instruction starting at `i` ends;
// `i` when none starts there.
std::size_t unparsedEnd(std::string_view s, std::size_t i) {
    constexpr std::pair<std::string_view, std::string_view> kSpans[] = {
        {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    for (const auto &[open, close] : kSpans)
        if (s.substr(i).starts_with(open)) {
            // A span that is opened and not closed reaches to the end of the text: the caller then
            // copies the rest unchanged and leaves it to the XML parser to judge.
            const std::size_t e = s.find(close, i + open.size());
            return e == std::string_view::npos ? s.size() : e + close.size();
        }
    return i;
}

std::optional<std::string> expandEntities(std::string_view text, const std::string &fileName) {
    // A UTF-8 byte order mark takes three bytes and would otherwise hide the start of the
    // prologue.
    std::size_t pos = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    auto skipSpace = [&](std::size_t p) {
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\r' ||
                                   text[p] == '\n'))
            ++p;
        return p;
    };
    // The prologue: declaration, comments and processing instructions up to the DOCTYPE.
    for (;;) {
        pos = skipSpace(pos);
        const std::string_view rest = text.substr(pos);
        std::size_t end = std::string_view::npos;
        if (rest.starts_with("<?"))
            end = rest.find("?>");
        else if (rest.starts_with("<!--"))
            end = rest.find("-->");
        else
            break;
        if (end == std::string_view::npos)
            return std::nullopt;
        pos += end + 2;
    }
    if (!text.substr(pos).starts_with("<!DOCTYPE"))
        return std::nullopt;
    std::size_t p = pos + 9;
    std::size_t subset = std::string_view::npos;
    // The internal subset opens at the first square bracket outside quotes; a > that comes first
    // means the DOCTYPE has no subset and declares nothing here. Quotes are tracked because an
    // identifier may itself hold either character.
    char quote = 0;
    for (; p < text.size(); ++p) {
        const char c = text[p];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            subset = ++p;
            break;
        } else if (c == '>') {
            return std::nullopt;
        }
    }
    if (subset == std::string_view::npos)
        return std::nullopt;

    std::unordered_map<std::string, std::string> entities;
    std::size_t subsetEnd = std::string_view::npos;
    while (p < text.size()) {
        const std::string_view rest = text.substr(p);
        if (rest.starts_with("]")) {
            subsetEnd = p;
            break;
        }
        if (rest.starts_with("<!--")) {
            const std::size_t e = rest.find("-->");
            if (e == std::string_view::npos)
                return std::nullopt;
            p += e + 3;
            continue;
        }
        if (rest.starts_with("<!") || rest.starts_with("<?")) {
            // One declaration; quoted text may hold '>'.
            const bool entity = rest.starts_with("<!ENTITY");
            std::size_t q = p + 2;
            std::string name, value;
            bool literal = false, external = false;
            // Only general entities get a name and a value. A percent sign marks a parameter
            // entity, which keeps an empty name and is passed over. A name followed by anything
            // but a quote, such as SYSTEM, is an external entity and does not enter the table.
            if (entity) {
                q = skipSpace(p + 8);
                if (q < text.size() && text[q] != '%') {
                    const std::size_t b = q;
                    while (q < text.size() && isNameChar(text[q]))
                        ++q;
                    name = std::string(text.substr(b, q - b));
                    q = skipSpace(q);
                    if (q < text.size() && (text[q] == '"' || text[q] == '\'')) {
                        const std::size_t e = text.find(text[q], q + 1);
                        if (e == std::string_view::npos)
                            return std::nullopt;
                        value = std::string(text.substr(q + 1, e - q - 1));
                        literal = true;
                        q = e + 1;
                    } else {
                        external = true;
                    }
                }
            }
            char inQuote = 0;
            for (; q < text.size(); ++q) {
                const char c = text[q];
                if (inQuote) {
                    if (c == inQuote)
                        inQuote = 0;
                } else if (c == '"' || c == '\'') {
                    inQuote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (q >= text.size())
                return std::nullopt;
            // The first declaration of a name is the one that counts; the predefined five
            // are the parser's.
            static constexpr std::string_view kPredefined[] = {"amp", "lt", "gt", "quot",
                                                               "apos"};
            if (std::find(std::begin(kPredefined), std::end(kPredefined), name) !=
                std::end(kPredefined))
                literal = false;
            if (literal && !external && !name.empty())
                entities.emplace(name, std::move(value));
            p = q + 1;
            continue;
        }
        ++p;
    }
    // With nothing to replace, the caller goes on with the original text and needs no copy.
    if (subsetEnd == std::string_view::npos || entities.empty())
        return std::nullopt;
    const std::size_t bodyStart = text.find('>', subsetEnd);
    if (bodyStart == std::string_view::npos)
        return std::nullopt;

    // The DOCTYPE is copied with its declarations, so they are still there in a saved drawing,
    // although the references in the body have been replaced by then.
    std::string out(text.substr(0, bodyStart + 1));
    // Growth is measured from the size of the input. Nested entities multiply: ten levels of ten
    // references each would make ten thousand million copies. The size checks in expand() stop
    // this once the output has grown by 16 MiB.
    const std::size_t limit = text.size() + kMaxEntityGrowth;
    // Errors name the line of the declarations.
    auto fail = [&](const std::string &reason) {
        return FileError(fileName + ":" +
                         std::to_string(lineOf(text, static_cast<std::ptrdiff_t>(pos))) + ": " +
                         reason);
    };
    auto tooLarge = [&] {
        return fail(platform::formatText(i18n::Translate("svg_entity_growth"),
                                         std::to_string(kMaxEntityGrowth >> 20)));
    };
    // Copies `s` with the references to internal entities replaced; `active` guards
    // against an entity that refers to itself.
    std::vector<std::string_view> active;
    // The lambda is handed to itself as self so that it can recurse into an entity's value. markup
    // is true for the document body alone, where comments and similar spans have to stay as
    // written; entity values are walked with it off.
    auto expand = [&](auto &&self, std::string_view s, bool markup) -> void {
        // A value without markup may stand inside an attribute: its quotes must not end it.
        const bool plain = !markup && s.find('<') == std::string_view::npos;
        for (std::size_t i = 0; i < s.size();) {
            if (markup) {
                // Comments, character data sections and processing instructions are copied.
                const std::size_t stop = unparsedEnd(s, i);
                if (stop != i) {
                    out.append(s.substr(i, stop - i));
                    i = stop;
                    continue;
                }
            }
            if (s[i] == '&') {
                std::size_t e = i + 1;
                while (e < s.size() && isNameChar(s[e]))
                    ++e;
                // A reference needs at least one name character and a semicolon. A numeric one
                // such as &#38; stops at the # sign, and an unknown or predefined name is not in
                // the table, so these are copied as they stand for the parser to handle.
                if (e < s.size() && s[e] == ';' && e > i + 1) {
                    const std::string key(s.substr(i + 1, e - i - 1));
                    const auto it = entities.find(key);
                    if (it != entities.end()) {
                        if (std::find(active.begin(), active.end(), it->first) != active.end() ||
                            active.size() >= static_cast<std::size_t>(kMaxEntityDepth))
                            throw fail(
                                platform::formatText(i18n::Translate("svg_entity_loop"), key));
                        // active lists the entities being expanded at this moment. If a refers to
                        // b and b to a, the list holds a and b when a comes up again, and the
                        // check above throws. The entries are views of the table's keys, which
                        // stay put because the table no longer changes.
                        active.push_back(it->first);
                        self(self, it->second, false);
                        active.pop_back();
                        i = e + 1;
                        continue;
                    }
                }
            }
            // If st0 holds font-family:'Sans', then style='&st0;' turns into
            // font-family:&apos;Sans&apos; inside the quotes. The parser finds the end of the
            // attribute first and only then turns the references back into quote characters.
            if (plain && s[i] == '"')
                out += "&quot;";
            else if (plain && s[i] == '\'')
                out += "&apos;";
            else
                out += s[i];
            ++i;
            if (out.size() > limit)
                throw tooLarge();
        }
        if (out.size() > limit)
            throw tooLarge();
    };
    expand(expand, text.substr(bodyStart + 1), true);
    return out;
}

// The elements the drawing shows through clones (<use>), each clone counting everything its
// original shows, clones in it included; counting stops just past `limit`. A clone that
// reaches itself again counts nothing there, as it shows nothing. Content of <defs> and
// <symbol> counts only where a clone shows it.
std::uint64_t elementsShownThroughClones(pugi::xml_node root, std::uint64_t limit) {
    std::unordered_map<std::string_view, pugi::xml_node> byId;
    std::uint64_t direct = 0;
    // The first pass notes which element each id means and counts the elements drawn without any
    // clone. The flag beside each node says whether it is counted; below defs and symbol it is
    // off, while their ids are still noted, since clones mostly point there.
    std::vector<std::pair<pugi::xml_node, bool>> walk{{root, true}};
    while (!walk.empty()) {
        const auto [n, counted] = walk.back();
        walk.pop_back();
        if (const pugi::xml_attribute id = n.attribute("id"))
            byId.emplace(id.value(), n); // the first of an id, as a reference finds it
        direct += counted ? 1 : 0;
        const bool holds = counted && localName(n) != "defs" && localName(n) != "symbol";
        // Children go on the stack last to first, so they come off in document order. That order
        // decides which element an id means when several carry it.
        for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling())
            if (c.type() == pugi::node_element)
                walk.emplace_back(c, holds);
    }
    // The reference is resolved from byId and not through referenced(), because load() calls this
    // function before assignKeys() has filled the key index that findById() works from.
    const auto target = [&](pugi::xml_node use) -> pugi::xml_node {
        pugi::xml_attribute href = use.attribute("xlink:href");
        if (!href)
            href = use.attribute("href");
        std::string_view t = href.value();
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' ||
                              t.front() == '\r'))
            t.remove_prefix(1);
        while (!t.empty() &&
               (t.back() == ' ' || t.back() == '\t' || t.back() == '\n' || t.back() == '\r'))
            t.remove_suffix(1);
        if (t.size() < 2 || t[0] != '#')
            return {};
        const auto it = byId.find(t.substr(1));
        return it == byId.end() ? pugi::xml_node() : it->second;
    };
    // The elements each element shows, itself included, worked out after what it shows.
    constexpr std::uint64_t kBusy = ~std::uint64_t{0};
    // Totals stop at this cap, so the additions cannot overflow and a drawing over the limit still
    // ends above it. With a limit of 100000 and 50 direct elements the cap is 100051, and 100051
    // less 50 is 100001, just past the limit.
    const std::uint64_t cap = limit + direct + 1;
    std::unordered_map<pugi::xml_node_struct *, std::uint64_t> shown;
    const auto parts = [&](pugi::xml_node n, auto &&each) {
        if (localName(n) == "use") {
            if (const pugi::xml_node t = target(n))
                each(t);
            return;
        }
        if (n != root && (localName(n) == "defs" || localName(n) == "symbol"))
            return;
        for (pugi::xml_node c : n.children())
            if (c.type() == pugi::node_element)
                each(c);
    };
    // An element is handled in two visits: the first marks it busy and queues what it shows, the
    // second adds up the finished totals. A part still busy at the second visit lies further up
    // the same chain, so the clone would show itself, and it adds 0. The explicit stack keeps long
    // clone chains off the call stack.
    std::vector<std::pair<pugi::xml_node, bool>> stack{{root, false}};
    while (!stack.empty()) {
        const auto [n, ready] = stack.back();
        stack.pop_back();
        if (ready) {
            std::uint64_t total = 1;
            parts(n, [&](pugi::xml_node p) {
                const std::uint64_t v = shown[p.internal_object()];
                total = std::min(cap, total + (v == kBusy ? 0 : v));
            });
            shown[n.internal_object()] = total;
            continue;
        }
        // Several clones may queue the same original before it is first visited. Later entries are
        // dropped here, so its total is worked out once and then reused for each clone.
        if (shown.count(n.internal_object()))
            continue;
        shown[n.internal_object()] = kBusy;
        stack.emplace_back(n, true);
        parts(n, [&](pugi::xml_node p) {
            if (!shown.count(p.internal_object()))
                stack.emplace_back(p, false);
        });
    }
    // The root's total also holds the elements drawn without a clone. They are taken off, because
    // the limit is about what clones add.
    const std::uint64_t all = shown[root.internal_object()];
    return all > direct ? all - direct : 0;
}

} // namespace

// The result is a view of the node's own name, so it must not be kept across a set_name() or the
// removal of the node. Only the svg: prefix is dropped; an element with another prefix keeps it
// and so matches none of the names tested in this code.
std::string_view localName(pugi::xml_node node) {
    std::string_view n = node.name();
    if (n.starts_with("svg:"))
        n.remove_prefix(4);
    return n;
}

// Searching for the letters catches NaN, -inf and Infinity anywhere in a list, in any case. SVG's
// transform names (matrix, translate, scale, rotate, skewX, skewY) contain neither sequence, so a
// valid transform is not refused.
bool containsNonFinite(std::string_view text) {
    const std::string t = lower(text);
    return t.find("nan") != std::string::npos || t.find("inf") != std::string::npos;
}

std::string formatStyle(const Declarations &declarations) {
    std::string out;
    for (const auto &[name, value] : declarations) {
        if (!out.empty())
            out += ';';
        out += name;
        out += ':';
        out += value;
    }
    return out;
}

// ---------------------------------------------------------------- reading and writing

namespace {

// The version an Inkscape before 0.92 wrote on the root ("0.48.4 r9939"), when it is one
// whose sizes Inkscape itself converts from 90 px per inch on opening: a width or height in
// px or without a unit, or in another unit without a viewBox. Empty for any other drawing.
std::string legacyInkscape(pugi::xml_node svg) {
    std::string attribute = "inkscape:version";
    // The version attribute carries whatever prefix the drawing binds to Inkscape's namespace: a
    // root with xmlns:i bound to it is searched for i:version. Without such a binding the usual
    // prefix is tried.
    for (pugi::xml_attribute a : svg.attributes()) {
        const std::string_view n = a.name();
        if (n.starts_with("xmlns:") &&
            std::string_view(a.value()) == "http://www.inkscape.org/namespaces/inkscape")
            attribute = std::string(n.substr(6)) + ":version";
    }
    const std::string version = trim(svg.attribute(attribute.c_str()).value());
    // 0.48.4 r9939 gives major 0 and minor 48 and counts as legacy; 0.92.1 and 1.2 do not. The
    // text must open with a number and a dot, so a root without the attribute gives an empty
    // result.
    int major = 0, minor = 0;
    const char *end = version.data() + version.size();
    const auto [afterMajor, e1] = std::from_chars(version.data(), end, major);
    if (e1 != std::errc() || afterMajor == end || *afterMajor != '.')
        return {};
    const auto [afterMinor, e2] = std::from_chars(afterMajor + 1, end, minor);
    if (e2 != std::errc() || major != 0 || minor >= 92)
        return {};
    bool userUnits = false, absolute = false;
    for (const char *attr : {"width", "height"}) {
        const pugi::xml_attribute a = svg.attribute(attr);
        const auto l = a ? parseLength(trim(a.value())) : std::nullopt;
        if (!l)
            continue;
        if (l->unit.empty() || l->unit == "px")
            userUnits = true;
        else if (l->unit != "%" && l->unit != "em" && l->unit != "ex")
            absolute = true;
    }
    // With a size in millimetres and a viewBox, the scale follows from those two alone and the px
    // per inch do not enter, so such a drawing is not treated as legacy.
    const bool viewBox = svg.attribute("viewBox");
    return userUnits || (absolute && !viewBox) ? version.substr(0, version.find(' '))
                                               : std::string();
}

} // namespace

// Maps the viewBox onto a viewport. A viewBox of 0 0 100 100 on 200 by 100 gives factors 2 and 1:
// fitting takes 1 and, centred by default, shifts x by 50, slice takes 2 and shifts y by -50, and
// none keeps both factors. An unusable viewBox or a viewport without size leaves coordinates as
// they are.
Affine Model::viewBoxMatrix(pugi::xml_node n, double width, double height) const {
    const auto vb = parseNumberList(n.attribute("viewBox").value());
    if (!vb || vb->size() != 4 || (*vb)[2] <= 0 || (*vb)[3] <= 0 || width <= 0 || height <= 0)
        return {};
    const double vx = (*vb)[0], vy = (*vb)[1], vw = (*vb)[2], vh = (*vb)[3];
    double sx = width / vw, sy = height / vh, tx = 0, ty = 0;
    const std::string par = trim(n.attribute("preserveAspectRatio").value());
    if (par.rfind("none", 0) != 0) {
        const bool slice = par.find("slice") != std::string::npos;
        const double s = slice ? std::max(sx, sy) : std::min(sx, sy);
        const double ax = par.find("xMin") != std::string::npos   ? 0
                          : par.find("xMax") != std::string::npos ? 1
                                                                  : 0.5;
        const double ay = par.find("YMin") != std::string::npos   ? 0
                          : par.find("YMax") != std::string::npos ? 1
                                                                  : 0.5;
        tx = (width - vw * s) * ax;
        ty = (height - vh * s) * ay;
        sx = sy = s;
    }
    return Affine::translate(tx, ty) * Affine::scale(sx, sy) * Affine::translate(-vx, -vy);
}

// The steps depend on each other: entities are expanded before parsing, nesting is checked before
// anything recurses into the tree, pxMm is settled before readPage() converts sizes, and keys are
// given out once the checks have passed. Line numbers from the parser onwards count in the
// expanded text.
void Model::load(std::string_view original, const std::string &fileName,
                 const SvgReadOptions &reading) {
    name = fileName;
    notes = reading.notes;
    const std::optional<std::string> expanded = expandEntities(original, fileName);
    const std::string_view text = expanded ? std::string_view(*expanded) : original;
    // Blank text, comments, processing instructions, declaration and DOCTYPE are kept in the tree
    // so that a saved drawing still has them. The same options go to findIllFormed() below.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments |
                             pugi::parse_pi | pugi::parse_declaration | pugi::parse_doctype |
                             pugi::parse_fragment; // keeps text outside the root, to refuse it
    // load_buffer() works on a copy of its own, so neither the caller's text nor the expanded
    // string has to outlive this call.
    const pugi::xml_parse_result result = dom.load_buffer(text.data(), text.size(), options);
    if (!result)
        throw FileError(name + ":" + std::to_string(lineOf(text, result.offset)) + ": " +
                        platform::formatText(i18n::Translate("svg_not_xml"), result.description()));
    // What the parser lets through but no XML reader accepts, so that a drawing saved
    // again is as well-formed as it came.
    if (const auto bad = invalidUtf8(text))
        throw FileError(name + ":" +
                        std::to_string(lineOf(text, static_cast<std::ptrdiff_t>(*bad))) + ": " +
                        i18n::Translate("svg_bad_utf8"));
    if (const auto bad = findIllFormed(text, options))
        throw FileError(name + ":" + std::to_string(lineOf(text, bad->offset)) + ": " +
                        platform::formatText(i18n::Translate("svg_not_xml"), bad->what));
    for (pugi::xml_node n = dom.first_child(); n;) {
        // Taken before the body, because remove_child() ends the life of n.
        const pugi::xml_node next = n.next_sibling();
        const bool isText = n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
        if (isText) {
            const std::string_view value = n.value();
            const std::size_t first = value.find_first_not_of(" \t\r\n");
            if (first != std::string_view::npos)
                throw FileError(name + ":" +
                                std::to_string(lineOf(
                                    text, n.offset_debug() + static_cast<std::ptrdiff_t>(first))) +
                                ": " + i18n::Translate("svg_text_outside"));
            dom.remove_child(n); // blanks between the top-level nodes, as without a fragment
        } else if (n.type() == pugi::node_element && n != dom.document_element()) {
            throw FileError(name + ":" + std::to_string(lineOf(text, n.offset_debug())) + ": " +
                            i18n::Translate("svg_second_root"));
        }
        n = next;
    }
    // Holds the offset at which each line begins, the first being 0. describe() and readPage()
    // search it later to turn a node's offset into a line number, when the text itself is gone.
    lineStarts.assign(1, 0);
    for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1))
        lineStarts.push_back(i + 1);
    pugi::xml_node svg = root();
    if (!svg || localName(svg) != "svg")
        throw FileError(name + ":" + std::to_string(svg ? lineOf(text, svg.offset_debug()) : 1) +
                        ": " + i18n::Translate("svg_not_svg"));

    // Geometry numbers must be finite: a NaN would otherwise spread through every result.
    // Elements nested beyond any drawing's need are refused: the readers below recurse.
    int depth = 0;
    // The walk uses no recursion, since the depth is the very thing being tested. depth is 0 at
    // the root and rises by one on each step to a first child, so an element 256 levels below the
    // root passes and one at 257 is refused.
    for (pugi::xml_node n = svg; n;) {
        if (n.type() == pugi::node_element) {
            if (depth > kMaxNesting)
                throw FileError(name + ":" + std::to_string(lineOf(text, n.offset_debug())) + ": " +
                                platform::formatText(i18n::Translate("svg_nesting"),
                                                     std::to_string(kMaxNesting)));
            for (const char *attr : kNumericAttributes) {
                const pugi::xml_attribute a = n.attribute(attr);
                if (a && containsNonFinite(a.value()))
                    throw FileError(
                        name + ":" + std::to_string(lineOf(text, n.offset_debug())) + ": " +
                        platform::formatText(i18n::Translate("svg_attribute_not_finite"), attr,
                                             n.name()));
            }
        }
        if (n.first_child()) {
            n = n.first_child();
            ++depth;
            continue;
        }
        while (n && !n.next_sibling() && n != svg) {
            n = n.parent();
            --depth;
        }
        if (!n || n == svg)
            break;
        n = n.next_sibling();
    }

    if (elementsShownThroughClones(svg, kMaxClonedElements) > kMaxClonedElements)
        throw FileError(platform::formatText(i18n::Translate("svg_clone_limit"), name,
                                             std::to_string(kMaxClonedElements)));

    for (pugi::xml_node n = svg; n;) {
        const std::string_view l = n.type() == pugi::node_element ? localName(n) : "";
        // A text is measured as a whole, its spans included, and the outer walk does not enter it
        // again. The inner loop uses n as its boundary, so it climbs back to the text element and
        // stops there.
        if (l == "text" || l == "flowRoot") {
            std::size_t characters = 0;
            for (pugi::xml_node c = n.first_child(); c && c != n;) {
                // Bytes of the form 10xxxxxx continue a character and are not counted, so an é,
                // two bytes long in UTF-8, counts once.
                if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                    for (const char ch : std::string_view(c.value()))
                        characters += (static_cast<unsigned char>(ch) & 0xC0) != 0x80 ? 1 : 0;
                if (c.first_child()) {
                    c = c.first_child();
                    continue;
                }
                while (c != n && !c.next_sibling())
                    c = c.parent();
                if (c != n)
                    c = c.next_sibling();
            }
            if (characters > kMaxTextCharacters)
                throw FileError(platform::formatText(i18n::Translate("svg_text_limit"), name,
                                                     describe(n),
                                                     std::to_string(kMaxTextCharacters)));
        } else if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != svg && !n.next_sibling())
            n = n.parent();
        n = n == svg ? pugi::xml_node() : n.next_sibling();
    }

    // A resolution given in the options wins over what the drawing's version suggests. At 90 px to
    // the inch one px is 0.2822 mm, at 96 it is 0.2646 mm, so the choice changes the size of
    // everything measured in px by about 6.7 percent.
    const std::string legacy = legacyInkscape(svg);
    if (reading.pxPerInch)
        pxMm = 25.4 / *reading.pxPerInch;
    else if (!legacy.empty())
        pxMm = 25.4 / kLegacyPxPerInch;
    readPage();
    if (pxMm != 25.4 / 96)
        for (const char *attr : {"width", "height"})
            if (const auto l = parseLength(trim(svg.attribute(attr).value()));
                l && (l->unit.empty() || l->unit == "px")) {
                pxSize = l->unit;
                break;
            }
    rebuildStyleSheet();
    assignKeys(svg);
    // The note goes out only when the drawing's own version decided the scale. If the options set
    // it, the caller already knows.
    if (!reading.pxPerInch && !legacy.empty() && notes)
        notes({ReadingNote::Kind::LegacyPxPerInch, legacy, {}, kLegacyPxPerInch});
}

void Model::readPage() {
    pugi::xml_node svg = root();
    // Page size and the matrix from the root's user space to document units, y up.
    std::optional<std::vector<double>> viewBox;
    // A viewBox that is not four numbers, or has no positive width and height, counts as absent.
    // viewBoxMatrix() ignores it by the same test, so the page size and the matrix agree.
    if (const pugi::xml_attribute vb = svg.attribute("viewBox")) {
        viewBox = parseNumberList(vb.value());
        if (viewBox && (viewBox->size() != 4 || (*viewBox)[2] <= 0 || (*viewBox)[3] <= 0))
            viewBox.reset();
    }
    // A size the drawing states must be read as stated: guessing px would change its scale.
    auto sizeOf = [&](const char *attr) -> std::optional<Length> {
        // An empty result means the size is to be worked out below from the viewBox or the other
        // side. A size that is stated but cannot be used throws instead.
        const pugi::xml_attribute a = svg.attribute(attr);
        const std::string value = trim(a.value());
        if (value.empty())
            return std::nullopt;
        const auto l = parseLength(value);
        // The whole viewport, where a viewBox gives the size, as browsers show it.
        if (viewBox && (value == "auto" || (l && l->unit == "%" && l->value == 100)))
            return std::nullopt;
        const auto fail = [&](const std::string &what) {
            // The root's line in the text read (readPage also runs on a page changed since).
            const auto offset =
                static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, svg.offset_debug()));
            // upper_bound() finds the first line that starts after the offset, and its index is
            // the line number counted from 1. With lines starting at 0, 10 and 25, offset 12 gives
            // index 2.
            const auto line =
                std::upper_bound(lineStarts.begin(), lineStarts.end(), offset) - lineStarts.begin();
            return FileError(
                name + ":" + std::to_string(std::max<std::ptrdiff_t>(line, 1)) + ": " +
                platform::formatText(i18n::Translate("svg_root_size"), attr, value, what));
        };
        if (!l || !millimetresPerUnit(l->unit))
            throw fail(i18n::Translate("svg_unknown_unit"));
        if (l->value <= 0)
            throw fail(i18n::Translate("svg_not_positive"));
        return l;
    };
    const std::optional<Length> w = sizeOf("width");
    const std::optional<Length> h = sizeOf("height");
    // The width's unit decides what a document unit is, the height's only when no width is stated.
    // A page 8.5in wide is 8.5 units of 25.4 mm, while a page given in px, or in a unit without a
    // branch below, is presented in millimetres.
    const std::string sizeUnit = w ? w->unit : h ? h->unit : std::string();
    if (sizeUnit == "mm")
        unitCode = 3, unitMm = 1;
    else if (sizeUnit == "cm")
        unitCode = 4, unitMm = 10;
    else if (sizeUnit == "in")
        unitCode = 1, unitMm = 25.4;
    else if (sizeUnit == "m")
        unitCode = 7, unitMm = 1000;
    else
        unitCode = 3, unitMm = 1;
    auto mmOf = [this](const std::optional<Length> &l) {
        return l ? l->value * mmPerUnit(l->unit).value_or(pxMm) : 0.0;
    };
    // A side that is not stated follows from the viewBox. With viewBox 0 0 200 100 and only a
    // width of 100mm, the height becomes 100 * 100 / 200 = 50 mm. With neither side stated the
    // viewBox itself is taken as px, and without a viewBox a missing side is 0.
    double widthMm = w ? mmOf(w) : viewBox ? (*viewBox)[2] * pxMm : 0;
    double heightMm = h ? mmOf(h) : viewBox ? (*viewBox)[3] * pxMm : 0;
    Affine userToMm = Affine::scale(pxMm, pxMm);
    if (viewBox) {
        const double vw = (*viewBox)[2], vh = (*viewBox)[3];
        if (!w && h)
            widthMm = vw * heightMm / vh;
        if (!h && w)
            heightMm = vh * widthMm / vw;
        userToMm = viewBoxMatrix(svg, widthMm, heightMm);
        // viewWidth and viewHeight are the page in user units, the base that length() and
        // strokeWidth() use for percentages. Without a viewBox they are the page size counted in
        // px.
        viewWidth = vw;
        viewHeight = vh;
    } else {
        viewWidth = widthMm / pxMm;
        viewHeight = heightMm / pxMm;
    }
    pageWidth = widthMm / unitMm;
    pageHeight = heightMm / unitMm;
    // Divides millimetres by the document unit and turns y over. On a page 50 mm high, measured in
    // millimetres, y = 0 in the SVG comes out at 50 and y = 50 at 0, which puts the origin at the
    // lower-left corner.
    rootMatrix = Affine{1 / unitMm, 0, 0, -1 / unitMm, 0, heightMm / unitMm} * userToMm;
}

// Only px and bare numbers depend on the drawing's resolution, so they are answered from pxMm. An
// empty result means an unknown unit; length() and strokeWidth() then count it as px, while
// fontSize() moves on to the parent.
std::optional<double> Model::mmPerUnit(std::string_view unit) const {
    if (unit.empty() || unit == "px")
        return pxMm;
    return millimetresPerUnit(unit);
}

std::string Model::serialise() const {
    // Writing strips the keys and changes text that XML cannot hold, so it works on a copy: the
    // live tree needs its keys for later lookups.
    pugi::xml_document copy;
    copy.reset(dom);
    return serialise(copy);
}

std::string Model::serialise(pugi::xml_document &copy) {
    for (pugi::xml_node n = copy.document_element(); n;) {
        n.remove_attribute(kKeyAttribute);
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && !n.next_sibling())
            n = n.parent();
        if (n)
            n = n.next_sibling();
    }
    // What the commands put in (a DXF text, a name) may hold what XML cannot.
    makeXmlSafe(copy);
    // The text is written as UTF-8 whatever the drawing was read in, so its declaration
    // must say so.
    for (pugi::xml_node n : copy.children())
        if (n.type() == pugi::node_declaration)
            if (pugi::xml_attribute encoding = n.attribute("encoding"))
                encoding.set_value("UTF-8");
    // The nodes around the root element each on a line of their own, as drawings have them.
    std::ostringstream out;
    for (pugi::xml_node n : copy.children()) {
        // Raw format adds no indentation. Line breaks or blanks put between the spans of a text
        // would become part of the text and move what follows.
        n.print(out, "", pugi::format_raw, pugi::encoding_utf8);
        out << '\n';
    }
    return out.str();
}

void Model::rebuildStyleSheet() {
    // Starts from an empty sheet, since this also runs after an undo. Children are stacked last to
    // first, so style elements are added in document order; in CSS the later of two equal rules
    // wins, and another order could change colours.
    sheet = StyleSheet();
    // Walk every element: style sheets may sit in <defs> or directly in the root.
    std::vector<pugi::xml_node> stack{root()};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        if (localName(n) == "style") {
            std::string css;
            for (pugi::xml_node c : n.children())
                if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                    css += c.value();
            sheet.add(css);
            continue;
        }
        for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling())
            if (c.type() == pugi::node_element)
                stack.push_back(c);
    }
}

// ---------------------------------------------------------------- keys

Key Model::keyOf(pugi::xml_node node) const {
    // A node without the attribute gives 0.
    return node.attribute(kKeyAttribute).as_ullong();
}

// Each element gets a new key even if it already has one. A copied subtree arrives with the keys
// of its original, and two elements under one key would make a ref to the original ambiguous.
// nextKey only goes up and undo() does not wind it back, so a key is not handed out twice.
void Model::assignKeys(pugi::xml_node subtree) {
    std::vector<pugi::xml_node> stack{subtree};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        if (n.type() != pugi::node_element)
            continue;
        const Key k = nextKey++;
        pugi::xml_attribute a = n.attribute(kKeyAttribute);
        if (!a)
            a = n.append_attribute(kKeyAttribute);
        a.set_value(std::to_string(k).c_str());
        nodes[k] = n;
        // The id index is kept in step only once it exists; before the first findById() there is
        // nothing to update. An id must therefore be in place before the keys are assigned, or the
        // index does not learn of it.
        if (idIndex)
            noteId(n, k);
        for (pugi::xml_node c : n.children())
            stack.push_back(c);
    }
}

// Must run while the subtree is still in the tree, since keys and ids are read from its nodes. An
// id entry is erased only if it names this very element, so another element with the same id can
// still be found.
void Model::unregister(pugi::xml_node subtree) {
    std::vector<pugi::xml_node> stack{subtree};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        if (n.type() != pugi::node_element)
            continue;
        const Key k = keyOf(n);
        if (idIndex)
            if (const auto it = idIndex->find(n.attribute("id").value());
                it != idIndex->end() && it->second == k)
                idIndex->erase(it);
        nodes.erase(k);
        for (pugi::xml_node c : n.children())
            stack.push_back(c);
    }
}

// Keeps one key per id, or 0 once several elements share it, which sends findById() to a walk of
// the tree. If elements 5 and 9 both carry the id a, the entry is first 5 and then 0. An entry
// whose element is gone, or has another id by now, is simply taken over.
void Model::noteId(pugi::xml_node n, Key k) const {
    const pugi::xml_attribute a = n.attribute("id");
    if (!a)
        return;
    const auto [it, fresh] = idIndex->emplace(a.value(), k);
    if (fresh || it->second == 0 || it->second == k)
        return;
    // Another element with the id, unless the one noted is gone.
    const auto other = nodes.find(it->second);
    const bool taken = other != nodes.end() && other->second != n &&
                       std::string_view(other->second.attribute("id").value()) == a.value();
    it->second = taken ? 0 : k;
}

// Needed once the tree has been replaced, because the old handles point to nodes that no longer
// exist. Keys are read back from the attributes and not given out anew, so a ref taken before an
// undo finds its element again.
void Model::rebuildIndex() {
    nodes.clear();
    std::vector<pugi::xml_node> stack{root()};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        if (n.type() != pugi::node_element)
            continue;
        nodes[keyOf(n)] = n;
        for (pugi::xml_node c : n.children())
            stack.push_back(c);
    }
}

// Each clone on the way must be there as well. Once a clone in the chain is deleted, what was seen
// through it is gone, even if the original still stands in the drawing.
bool Model::exists(const ShapeRef &ref) const {
    if (!nodes.count(ref.key))
        return false;
    for (Key u : ref.uses)
        if (!nodes.count(u))
            return false;
    return true;
}

pugi::xml_node Model::node(const ShapeRef &ref) const {
    const auto it = nodes.find(ref.key);
    if (it == nodes.end() || !exists(ref))
        throw HostError("The shape no longer exists in the document.");
    return it->second;
}

std::string Model::describe(pugi::xml_node node) const {
    std::string out = "<" + std::string(node.name());
    if (const pugi::xml_attribute id = node.attribute("id"))
        out += " id=\"" + std::string(id.value()) + "\"";
    out += ">";
    const std::ptrdiff_t offset = node.offset_debug();
    // A node without a place in the text that was read has a negative offset, and its description
    // then carries no line.
    if (offset >= 0 && !lineStarts.empty()) {
        const auto line = std::upper_bound(lineStarts.begin(), lineStarts.end(),
                                           static_cast<std::size_t>(offset)) -
                          lineStarts.begin();
        out += " on line " + std::to_string(line);
    }
    return out;
}

pugi::xml_node Model::findById(std::string_view id) const {
    if (id.empty())
        return {};
    // Built on the first lookup and dropped by undo(). The nodes are not met in drawing order
    // here, which is why a shared id is marked as such and not given to whichever element happens
    // to come first.
    if (!idIndex) {
        idIndex.emplace();
        for (const auto &[k, n] : nodes)
            noteId(n, k);
    }
    const auto it = idIndex->find(std::string(id));
    if (it == idIndex->end())
        return {};
    // The id is compared again, because the attribute may have changed since it was noted. A
    // changed or shared id falls through to the walk below.
    if (const auto n = nodes.find(it->second);
        n != nodes.end() && id == n->second.attribute("id").value())
        return n->second;
    // An id several elements carry: the first in the drawing's order.
    std::vector<pugi::xml_node> stack{root()};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        if (n.type() != pugi::node_element)
            continue;
        if (id == n.attribute("id").value())
            return n;
        for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling())
            stack.push_back(c);
    }
    return {};
}

pugi::xml_node Model::referenced(pugi::xml_node use) const {
    pugi::xml_attribute href = use.attribute("xlink:href");
    if (!href)
        href = use.attribute("href");
    const std::string target = trim(href.value());
    // Only references inside this drawing: nothing outside it is ever opened.
    if (target.size() < 2 || target[0] != '#')
        return {};
    return findById(std::string_view(target).substr(1));
}

// ---------------------------------------------------------------- structure

bool Model::isLayer(pugi::xml_node node) const {
    if (localName(node) != "g" ||
        std::string_view(node.attribute("inkscape:groupmode").value()) != "layer")
        return false;
    // A layer is a layer only where layers live: under the root or another layer.
    pugi::xml_node p = node.parent();
    // The test repeats upwards, so a group marked as a layer inside an ordinary group is not one.
    // It is then handled like any other member of that group.
    return p == root() || isLayer(p);
}

// Looks at the element alone; an ancestor with display none is not noticed here. children() and
// topLevel() come from above and stop at the hidden ancestor themselves.
bool Model::isHidden(pugi::xml_node node) const {
    const auto display = specified(node, "display");
    return display && trim(*display) == "none";
}

// The codes are 1 rectangle, 2 ellipse, 3 curve, 4 polygon, 5 image, 6 text and 7 group; 0 is not
// a shape. Lines and polylines count as curves, so convertToCurves() leaves them alone. An element
// with a prefix other than svg: gives 0, so an editor's own elements are not taken for shapes.
int Model::typeOf(pugi::xml_node node) const {
    if (node.type() != pugi::node_element || node.name()[0] == 0)
        return 0;
    const std::string_view n = node.name();
    if (n.find(':') != std::string_view::npos && !n.starts_with("svg:"))
        return 0;
    const std::string_view l = localName(node);
    if (l == "path" || l == "line" || l == "polyline")
        return 3;
    if (l == "rect")
        return 1;
    if (l == "circle" || l == "ellipse")
        return 2;
    if (l == "polygon")
        return 4;
    if (l == "image")
        return 5;
    if (l == "text" || l == "flowRoot")
        return 6;
    if (l == "g" || l == "use" || l == "a" || l == "switch" || l == "svg" || l == "symbol")
        return 7;
    return 0;
}

std::vector<ShapeRef> Model::children(const ShapeRef &ref) const {
    pugi::xml_node n = node(ref);
    std::vector<ShapeRef> out;
    if (typeOf(n) != 7)
        return out;
    if (localName(n) == "use") {
        // A clone shows its original as its one member; cycles and deep chains show nothing.
        if (ref.uses.size() >= kMaxCloneChain ||
            std::find(ref.uses.begin(), ref.uses.end(), ref.key) != ref.uses.end())
            return out;
        pugi::xml_node target = referenced(n);
        if (!target || !typeOf(target) || isHidden(target))
            return out;
        // An original that contains this clone would hold itself again without end, so such a
        // clone shows nothing.
        for (pugi::xml_node a = n; a; a = a.parent())
            if (a == target)
                return out;
        // The member keeps the original's own key while the chain grows by this clone. One element
        // seen through two clones therefore gives two different refs, each with its own placement
        // and inherited style.
        std::vector<Key> chain = ref.uses;
        chain.push_back(ref.key);
        out.push_back({keyOf(target), std::move(chain)});
        return out;
    }
    const bool chooses = localName(n) == "switch";
    for (pugi::xml_node c : n.children()) {
        // Symbols are left out because they are drawn only through a clone, and hidden members
        // because they are not drawn at all.
        if (c.type() != pugi::node_element || !typeOf(c) || localName(c) == "symbol" || isHidden(c))
            continue;
        // A switch shows its first child whose conditions hold; no extension is supported.
        if (chooses && (c.attribute("requiredExtensions") || c.attribute("requiredFeatures")))
            continue;
        out.push_back({keyOf(c), ref.uses});
        if (chooses)
            break;
    }
    return out;
}

std::optional<ShapeRef> Model::parent(const ShapeRef &ref) const {
    pugi::xml_node n = node(ref);
    // From the original of a clone the way up leads to the clone, not to the element's own parent,
    // so style and placement come from where it is shown. A deeper member goes up normally with
    // its chain unchanged until it reaches that original; only there is the last clone taken off
    // the chain.
    if (!ref.uses.empty()) {
        pugi::xml_node use = nodes.at(ref.uses.back());
        if (referenced(use) == n) {
            ShapeRef p{ref.uses.back(), ref.uses};
            p.uses.pop_back();
            return p;
        }
    }
    pugi::xml_node p = n.parent();
    // Above the root stands the document node, which is not an element, so the root has no parent
    // and walks upwards end there.
    if (!p || p.type() != pugi::node_element)
        return std::nullopt;
    return ShapeRef{keyOf(p), ref.uses};
}

std::vector<ShapeRef> Model::topLevel(vgcore::LeftOutShapes *leftOut) const {
    std::vector<ShapeRef> out;
    vgcore::LeftOutShapes skipped;
    const auto locked = [](pugi::xml_node c) {
        return std::string_view(c.attribute("sodipodi:insensitive").value()) == "true";
    };
    const auto isShape = [&](pugi::xml_node c) {
        return c.type() == pugi::node_element && typeOf(c) && localName(c) != "symbol";
    };
    // The shapes a hidden or locked layer keeps from a select-all, its sublayers' included.
    const auto count = [&](auto &&self, pugi::xml_node layer) -> int {
        // A sublayer is not counted itself, only the shapes in it, while an ordinary group counts
        // as one shape whatever it holds.
        int n = 0;
        for (pugi::xml_node c : layer.children())
            if (isShape(c))
                n += isLayer(c) ? self(self, c) : 1;
        return n;
    };
    // Depth-first through the layers, keeping the stacking order. As a select-all does,
    // hidden and locked layers and shapes are left out; shapes beside the layers are picked.
    auto walk = [&](auto &&self, pugi::xml_node container) -> void {
        for (pugi::xml_node c : container.children()) {
            if (!isShape(c))
                continue;
            // An element that is both hidden and locked is counted as hidden only. For a layer the
            // shapes inside it are counted, so the numbers stay numbers of shapes.
            const bool layer = isLayer(c);
            if (isHidden(c) || locked(c)) {
                (isHidden(c) ? skipped.hidden : skipped.locked) += layer ? count(count, c) : 1;
                continue;
            }
            if (layer) {
                self(self, c);
                continue;
            }
            // What shows nothing (an empty text, group or path, a clone of nothing) cannot
            // be picked on the page either.
            const ShapeRef ref{keyOf(c), {}};
            bool shows = true;
            // A shape whose outline cannot be worked out, for example because of an unreadable
            // length, stays in the list. Only a shape known to have no outline is left out and
            // counted as empty.
            try {
                shows = bounds(ref).has_value();
            } catch (const Error &) {
            }
            if (shows)
                out.push_back(ref);
            else
                ++skipped.empty;
        }
    };
    walk(walk, root());
    if (leftOut)
        *leftOut = skipped;
    return out;
}

pugi::xml_node Model::layerOf(const ShapeRef &ref) const {
    pugi::xml_node n = node(ref);
    // What is seen through clones belongs to the layer of the outermost clone, the first in the
    // chain. The original may lie in another layer or in the definitions. Without a layer the root
    // stands in.
    if (!ref.uses.empty())
        n = nodes.at(ref.uses.front());
    for (n = n.parent(); n && n != root(); n = n.parent())
        if (isLayer(n))
            return n;
    return root();
}

pugi::xml_node Model::activeLayer() const {
    pugi::xml_node last;
    // Later elements are drawn over earlier ones, so the last visible layer directly under the
    // root is the topmost. Sublayers are not considered, and a drawing without a visible layer
    // gives the root.
    for (pugi::xml_node c : root().children())
        if (c.type() == pugi::node_element && isLayer(c) && !isHidden(c))
            last = c;
    return last ? last : root();
}

// ---------------------------------------------------------------- styles

namespace {

// One longhand of the `font` shorthand ("italic bold 12px/1.2 'DejaVu Sans'"); a part the
// shorthand leaves out takes its initial value. nullopt when the text has no size.
std::optional<std::string> fontPart(std::string_view font, std::string_view property) {
    // Style and weight words may come in either order before the size. The first word that is not
    // one of those known here is taken as the size, cut at the slash, and what follows is the
    // family. In the example above, 12px/1.2 gives 12px and the family comes back whole, quotes
    // included. A size with nothing after it is no valid shorthand.
    std::string style = "normal", weight = "normal";
    std::string rest = trim(font);
    while (!rest.empty()) {
        const auto end = rest.find_first_of(" \t");
        const std::string word = rest.substr(0, end);
        const std::string next = end == std::string::npos ? std::string() : trim(rest.substr(end));
        const std::string w = lower(word);
        if (w == "italic" || w == "oblique") {
            style = w;
        } else if (w == "bold" || w == "bolder" || w == "lighter" ||
                   (w.size() == 3 && w[1] == '0' && w[2] == '0' && w[0] >= '1' && w[0] <= '9')) {
            weight = w;
        } else if (w != "normal" && w != "small-caps") {
            const std::string size = word.substr(0, word.find('/'));
            if (next.empty())
                return std::nullopt;
            if (property == "font-family")
                return next;
            if (property == "font-size")
                return size;
            return property == "font-style" ? style : weight;
        }
        rest = next;
    }
    return std::nullopt;
}

bool isFontLonghand(std::string_view p) {
    return p == "font-family" || p == "font-size" || p == "font-weight" || p == "font-style";
}

// The last declaration that sets the property, the `font` shorthand included.
std::optional<std::string> lastDeclared(const Declarations &d, std::string_view property) {
    // Read from the end, because the last declaration wins: font: 12px serif; font-size: 14px
    // gives 14px, the other order gives 12px. A shorthand that cannot be read is passed over, and
    // an earlier declaration may still count.
    for (auto it = d.rbegin(); it != d.rend(); ++it) {
        if (it->first == property)
            return it->second;
        if (it->first == "font" && isFontLonghand(property))
            if (auto v = fontPart(it->second, property))
                return v;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> Model::specified(pugi::xml_node node, std::string_view property) const {
    // Precedence runs from the style attribute over the style sheet to the plain attribute, as CSS
    // ranks them. The result is what the element itself sets: an empty one means nothing is set
    // here, and the word inherit is handed on for the caller to resolve.
    if (const pugi::xml_attribute style = node.attribute("style"))
        if (auto v = lastDeclared(parseStyleAttribute(style.value()), property))
            return v;
    if (!sheet.empty()) {
        const Declarations d = sheet.match(localName(node), node.attribute("id").value(),
                                           node.attribute("class").value());
        if (auto v = lastDeclared(d, property))
            return v;
    }
    if (const pugi::xml_attribute a = node.attribute(std::string(property).c_str()))
        return trim(a.value());
    if (isFontLonghand(property))
        if (const pugi::xml_attribute a = node.attribute("font"))
            return fontPart(a.value(), property);
    return std::nullopt;
}

std::string Model::computed(const ShapeRef &ref, std::string_view property) const {
    // first permits one look at the element itself when the property is not inherited; the next
    // round then stops the loop. An explicit inherit sets it again and so permits exactly one
    // level more. With opacity: inherit the parent's opacity counts, and if the parent sets none,
    // the initial 1. Going up through parent() makes clone content inherit from its clone.
    const bool inherited = isInherited(property);
    std::optional<ShapeRef> r = ref;
    bool first = true;
    while (r) {
        if (!first && !inherited)
            break;
        const auto v = specified(node(*r), property);
        if (v && *v != "inherit")
            return *v;
        first = false;
        r = parent(*r);
        if (v && !inherited)
            first = true; // "inherit" on a property that is not inherited looks one level up
    }
    return std::string(initialValue(property));
}

Paint Model::computedPaint(const ShapeRef &ref, std::string_view property) const {
    std::optional<ShapeRef> r = ref;
    std::optional<Paint> paint;
    // The search goes on past values parsePaint() cannot read. If no ancestor gives a usable one,
    // the initial value stands in: black for fill, none for stroke.
    while (r && !paint) {
        const auto v = specified(node(*r), property);
        if (v && *v != "inherit") {
            paint = parsePaint(*v); // an unreadable value counts as not given
        }
        r = parent(*r);
    }
    if (!paint)
        paint = parsePaint(initialValue(property));
    // currentColor takes the color that holds at the shape asked about, not at the ancestor that
    // set the paint.
    if (paint->kind == PaintKind::CurrentColor) {
        paint->kind = PaintKind::Color;
        paint->rgb = parseColor(computed(ref, "color")).value_or(Rgb{});
    }
    return *paint;
}

// The result is in user units, the drawing's px. Relative sizes ask for the parent's size by
// recursion: 120% inside a text of 10 is 12, and 2em inside that is 24. Absolute ones are
// converted, so 12pt at 96 px to the inch is 16. A value that cannot be read is ignored and the
// next ancestor is tried; with none left the size is 16.
double Model::fontSize(const ShapeRef &ref) const {
    std::optional<ShapeRef> r = ref;
    while (r) {
        const auto v = specified(node(*r), "font-size");
        if (v && *v != "inherit") {
            const std::string t = lower(*v);
            static constexpr std::pair<std::string_view, double> kKeywords[] = {
                {"xx-small", 9}, {"x-small", 10}, {"small", 13},   {"medium", 16},
                {"large", 18},   {"x-large", 24}, {"xx-large", 32}};
            for (const auto &[k, px] : kKeywords)
                if (t == k)
                    return px;
            const std::optional<ShapeRef> p = parent(*r);
            const double parentSize = p ? fontSize(*p) : 16;
            if (t == "larger")
                return parentSize * 1.2;
            if (t == "smaller")
                return parentSize / 1.2;
            if (const auto l = parseLength(t)) {
                if (l->unit == "%")
                    return parentSize * l->value / 100;
                if (l->unit == "em")
                    return parentSize * l->value;
                if (l->unit == "ex")
                    return parentSize * l->value / 2;
                if (const auto mm = mmPerUnit(l->unit))
                    return l->value * *mm / pxMm;
            }
        }
        r = parent(*r);
    }
    return 16;
}

FontSpec Model::font(const ShapeRef &ref) const {
    FontSpec f;
    f.family = computed(ref, "font-family");
    f.size = fontSize(ref);
    f.weight = fontWeight(computed(ref, "font-weight"), 400);
    const std::string style = lower(computed(ref, "font-style"));
    f.italic = style == "italic" || style == "oblique";
    // "normal" or a length; em and ex count from this element's own font size.
    const auto spacing = [&](std::string_view property) {
        const auto l = parseLength(lower(computed(ref, property)));
        // What is not a length, the word normal included, adds no space, and neither does a
        // percentage.
        if (!l || l->unit == "%")
            return 0.0;
        if (l->unit == "em")
            return l->value * f.size;
        if (l->unit == "ex")
            return l->value * f.size / 2;
        const auto mm = mmPerUnit(l->unit);
        return mm && std::isfinite(l->value) ? l->value * *mm / pxMm : 0.0;
    };
    f.letterSpacing = spacing("letter-spacing");
    f.wordSpacing = spacing("word-spacing");
    return f;
}

// Writes to the style attribute because specified() reads it first; a plain attribute could be
// hidden by a style sheet rule. Older declarations of the property go away and the new one is put
// last, behind any font shorthand, which would otherwise win when lastDeclared() reads from the
// end.
void Model::setStyle(pugi::xml_node node, std::string_view property, std::string_view value) {
    pugi::xml_attribute style = node.attribute("style");
    Declarations d = style ? parseStyleAttribute(style.value()) : Declarations{};
    std::erase_if(d, [&](const auto &p) { return p.first == property; });
    d.emplace_back(std::string(property), std::string(value));
    if (!style)
        style = node.append_attribute("style");
    style.set_value(formatStyle(d).c_str());
}

// Writes onto target what ref now takes from its ancestors, so its look survives a move to another
// parent. It must run while ref still has its old ancestors. A value of inherit counts as not set,
// since after the move it would refer to the new parent.
void Model::freezeInherited(const ShapeRef &ref, pugi::xml_node target) {
    for (std::string_view p : kInherited) {
        if (const auto own = specified(target, p); own && *own != "inherit")
            continue;
        // Only what an ancestor sets: a value that is the initial one everywhere stays unset.
        bool inherited = false;
        for (std::optional<ShapeRef> r = parent(ref); r && !inherited; r = parent(*r))
            if (const auto v = specified(node(*r), p); v && *v != "inherit")
                inherited = true;
        if (inherited)
            setStyle(target, p, computed(ref, p));
    }
}

// Builds a style for a new element whose user units differ in size: a stroke width of 2 with a
// scale of 0.5 is written as 1. Solid colours are written resolved, currentColor included, while
// other paints keep their text.
std::string Model::copiedStyle(const ShapeRef &source, double scale) const {
    Declarations d;
    for (std::string_view p : {"fill", "stroke"}) {
        const std::string v = computed(source, p);
        const Paint paint = computedPaint(source, p);
        d.emplace_back(std::string(p), paint.kind == PaintKind::Color ? formatColor(paint.rgb) : v);
    }
    const ShapeRef &s = source;
    d.emplace_back("stroke-width", formatNumber(strokeWidth(s) * scale));
    for (std::string_view p : {"fill-opacity", "stroke-opacity", "stroke-linejoin",
                               "stroke-linecap", "stroke-dasharray", "stroke-miterlimit"}) {
        // Properties at their initial value are left out. The ones without an entry in
        // initialValue() compare with the empty string, so they are written whenever the shape or
        // an ancestor sets them.
        const std::string v = computed(s, p);
        if (v != initialValue(p))
            d.emplace_back(std::string(p), v);
    }
    // Opacity is not inherited, so only the shape's own value is copied.
    if (const auto o = specified(node(s), "opacity"))
        d.emplace_back("opacity", *o);
    return formatStyle(d);
}

// ---------------------------------------------------------------- transforms and geometry

Affine Model::localTransform(pugi::xml_node node) const {
    const pugi::xml_attribute t = node.attribute("transform");
    if (!t)
        return {};
    // An unreadable transform counts as none.
    return parseTransform(t.value()).value_or(Affine{});
}

// The matrix for what stands inside the element, where ctm() is the one for the element itself.
// They differ for a use, which adds its x and y, and for svg and symbol, which also map their
// viewBox; for an ordinary group they are the same.
Affine Model::childBase(const ShapeRef &ref) const {
    if (node(ref) == root())
        return rootMatrix;
    return childBase(ref, ctm(ref));
}

// m must be the element's own ctm. ctm() passes in the matrix it has just composed, so a deep
// chain is worked out in one pass and not again from the root at each level.
Affine Model::childBase(const ShapeRef &ref, const Affine &m) const {
    pugi::xml_node n = node(ref);
    if (n == root())
        return rootMatrix;
    const std::string_view l = localName(n);
    if (l == "use")
        return m * Affine::translate(length(n, "x", Axis::X), length(n, "y", Axis::Y));
    if (l == "svg")
        return m * Affine::translate(length(n, "x", Axis::X), length(n, "y", Axis::Y)) *
               viewBoxMatrix(n, length(n, "width", Axis::X, viewWidth),
                             length(n, "height", Axis::Y, viewHeight));
    if (l == "symbol" && !ref.uses.empty()) {
        // A symbol takes the size of the clone that shows it (the whole view by default).
        pugi::xml_node use = nodes.at(ref.uses.back());
        return m * viewBoxMatrix(n, length(use, "width", Axis::X, viewWidth),
                                 length(use, "height", Axis::Y, viewHeight));
    }
    return m;
}

Affine Model::parentMatrix(const ShapeRef &ref) const {
    const std::optional<ShapeRef> p = parent(ref);
    return p ? childBase(*p) : rootMatrix;
}

Affine Model::ctm(const ShapeRef &ref) const {
    // Up to the root first, then down composing: nesting and clone chains can be thousands of
    // levels deep, too deep to recurse through.
    std::vector<ShapeRef> chain;
    std::optional<ShapeRef> r = ref;
    while (r && node(*r) != root()) {
        chain.push_back(*r);
        r = parent(*r);
    }
    if (chain.empty())
        return rootMatrix;
    Affine m = rootMatrix;
    // chain[0] is the shape itself and the last entry the outermost element, so the loop runs
    // backwards. At the start of a round m is the matrix of chain[i + 1], at its end that of
    // chain[i].
    for (std::size_t i = chain.size(); i-- > 0;) {
        // The outermost element's parent is the root, or it has none: both give the root matrix.
        const Affine base = i + 1 < chain.size() ? childBase(chain[i + 1], m) : rootMatrix;
        m = base * localTransform(node(chain[i]));
    }
    return m;
}

double Model::length(pugi::xml_node node, const char *attribute, Axis axis, double fallback,
                     double em) const {
    if (!attribute)
        return fallback;
    const pugi::xml_attribute a = node.attribute(attribute);
    if (!a)
        return fallback;
    std::string text = a.value();
    // Lists (text x="1 2 3"): the first value.
    text = trim(text);
    const auto cut = text.find_first_of(" ,\t\n");
    if (cut != std::string::npos)
        text = text.substr(0, cut);
    if (text.empty() || text == "auto")
        return fallback;
    // A length that is present but unreadable throws and does not fall back, because the shape
    // would otherwise appear with a wrong size or place and no message.
    const auto l = parseLength(text);
    if (!l)
        throw HostError(platform::formatText(i18n::Translate("svg_not_length"), describe(node),
                                             attribute, text));
    // Percentages refer to the page in user units: its width for X, its height for Y, and
    // otherwise the diagonal divided by the root of two. A page of 300 by 400 gives 353.6 there,
    // so r=10% is 35.36.
    if (l->unit == "%") {
        const double ref = axis == Axis::X ? viewWidth
                           : axis == Axis::Y
                               ? viewHeight
                               : std::sqrt((viewWidth * viewWidth + viewHeight * viewHeight) / 2);
        return l->value / 100 * ref;
    }
    if (l->unit == "em")
        return l->value * em;
    if (l->unit == "ex")
        return l->value * em / 2;
    // Brings the length into user units by way of millimetres: 10mm at 96 px to the inch is 10 /
    // 0.2646 = 37.8. A bare number or px comes out unchanged.
    return l->value * mmPerUnit(l->unit).value_or(pxMm) / pxMm;
}

std::vector<TextLine> Model::flowedLines(const ShapeRef &ref) const {
    pugi::xml_node root = node(ref);
    std::optional<Rect> frame;
    // The first usable shape in a flow region is the frame; text and groups cannot be one. The
    // region's and the shape's transforms are applied, so the box is in the flowRoot's own user
    // space, where the lines are placed.
    for (pugi::xml_node region : root.children())
        if (localName(region) == "flowRegion")
            for (pugi::xml_node k : region.children())
                if (!frame && k.type() == pugi::node_element && typeOf(k) && typeOf(k) != 6 &&
                    typeOf(k) != 7)
                    frame = tightBounds(transformed(userGeometry({keyOf(k), ref.uses}),
                                                    localTransform(region) * localTransform(k)));
    const double left = frame ? frame->left : 0;
    // Without a frame the width is 0. That turns wrapping off in the loop below, and the text
    // starts at the origin.
    const double width = frame ? frame->width() : 0;
    double y = frame ? frame->top : 0;
    // Inkscape's line height: a factor of the font size ("normal" is 1.25) or a length.
    const auto lineStep = [&](pugi::xml_node para, double size) {
        // The nearest line height counts, searched from the paragraph up to the flowRoot itself.
        // Factors and percentages multiply the font size, so 150% of 16 is 24; a value that cannot
        // be read ends the search and gives the factor 1.25.
        for (pugi::xml_node a = para; a && a != root.parent(); a = a.parent()) {
            const auto v = specified(a, "line-height");
            if (!v || trim(*v) == "inherit")
                continue;
            const std::string text = lower(trim(*v));
            if (text == "normal")
                break;
            if (const auto l = parseLength(text)) {
                if (l->unit == "%")
                    return size * l->value / 100;
                if (l->unit.empty())
                    return size * l->value;
                if (l->unit == "em")
                    return size * l->value;
                if (l->unit == "ex")
                    return size * l->value / 2;
                if (const auto mm = mmPerUnit(l->unit))
                    return l->value * *mm / pxMm;
            }
            break;
        }
        return size * 1.25;
    };
    std::vector<pugi::xml_node> paragraphs;
    for (pugi::xml_node c : root.children()) {
        if (localName(c) == "flowPara")
            paragraphs.push_back(c);
        else if (localName(c) == "flowDiv")
            for (pugi::xml_node p : c.children())
                if (localName(p) == "flowPara")
                    paragraphs.push_back(p);
    }
    std::vector<TextLine> lines;
    bool first = true;
    for (pugi::xml_node para : paragraphs) {
        const ShapeRef src{keyOf(para), ref.uses};
        const FontSpec f = font(src);
        const double step = lineStep(para, f.size);
        const std::string text = trim(normaliseSpace(collectText(para), false));
        // Words go on the line while it stays within the frame; a longer word stands alone.
        std::vector<std::string> broken;
        std::string line;
        // end is the next blank or the end of the text, and at is set one past it, so the loop
        // ends after the last word. If the frame is 100 wide and the line with the next word would
        // measure 104, the line so far is closed and that word begins a new one.
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find(' ', at);
            if (end == std::string::npos)
                end = text.size();
            const std::string word = text.substr(at, end - at);
            at = end + 1;
            if (word.empty())
                continue;
            const std::string longer = line.empty() ? word : line + ' ' + word;
            if (!line.empty() && width > 0 && textLineAdvance(longer, f) > width) {
                broken.push_back(line);
                line = word;
            } else {
                line = longer;
            }
        }
        // A paragraph without words still gets one empty line. It yields no TextLine, but it moves
        // y down by a line, as a blank line does on the page.
        if (!line.empty() || broken.empty())
            broken.push_back(line);
        for (const std::string &l : broken) {
            // The first baseline one font size below the frame's top.
            y += first ? f.size : step;
            first = false;
            if (l.empty())
                continue;
            TextLine t;
            t.text = l;
            t.font = f;
            t.x = left;
            t.y = y;
            t.source = para;
            lines.push_back(std::move(t));
        }
    }
    return lines;
}

// Cuts a text into runs that each have one font and one start point. current is the open run:
// open() starts a line at a given point, openRun() carries the line on with another font or an
// offset, and close() stores what is open. Anchoring comes last, because the width of a line is
// known only when its runs are complete.
std::vector<TextLine> Model::textLines(const ShapeRef &ref) const {
    pugi::xml_node t = node(ref);
    if (localName(t) == "flowRoot")
        return flowedLines(ref);
    std::vector<TextLine> lines;
    // xml:space is inherited; the nearest one counts.
    bool preserve = false;
    // The search goes up through real parents and ignores clones, so the setting comes from where
    // the text is written.
    for (pugi::xml_node a = t; a && a.type() == pugi::node_element; a = a.parent())
        if (const pugi::xml_attribute space = a.attribute("xml:space")) {
            preserve = std::string_view(space.value()) == "preserve";
            break;
        }
    auto len = [&](pugi::xml_node n, const char *attr, Axis axis) {
        const std::string_view v = n.attribute(attr).value();
        // Only em and ex need the element's font size, which takes a walk up the tree to find. For
        // other units a stand-by value of 16 is passed that length() does not use.
        const bool relative = v.find("em") != v.npos || v.find("ex") != v.npos;
        return length(n, attr, axis, 0, relative ? fontSize({keyOf(n), ref.uses}) : 16);
    };
    double cx = len(t, "x", Axis::X) + len(t, "dx", Axis::X);
    double cy = len(t, "y", Axis::Y) + len(t, "dy", Axis::Y);
    std::optional<TextLine> current;
    auto close = [&] {
        if (current) {
            // A run inside a line keeps its blanks: they place what follows.
            if (!current->continues)
                current->text = trim(current->text);
            if (!trim(current->text).empty())
                lines.push_back(*current);
        }
        current.reset();
    };
    auto sameFont = [](const FontSpec &a, const FontSpec &b) {
        return a.family == b.family && a.size == b.size && a.weight == b.weight &&
               a.italic == b.italic && a.letterSpacing == b.letterSpacing &&
               a.wordSpacing == b.wordSpacing;
    };
    // Where the open run ends, from its start point, as the next character's start.
    auto runEnd = [&] {
        // The run is measured with the font of its own source, because the font field of a
        // TextLine is filled in only after the loop. Positions are worked out as if the line began
        // at its x; a middle or end anchor is applied to the whole line later.
        const FontSpec f = font({keyOf(current->source), ref.uses});
        std::string text = current->text;
        if (!current->continues)
            text.erase(0, text.find_first_not_of(' ')); // a line's leading blanks are dropped
        return current->x + textLineAdvance(text, f) + f.letterSpacing;
    };
    // A run of other geometry inside the line: it goes on where the open run ends.
    auto openRun = [&](pugi::xml_node source, double dx, double dy) {
        // The end of the open run has to be measured before close() empties current.
        const double x = runEnd() + dx;
        cy += dy;
        close();
        current.emplace();
        current->source = source;
        current->x = x;
        current->y = cy;
        current->continues = true;
    };
    bool afterSpan = false;
    auto open = [&](pugi::xml_node source, double x, double y) {
        close();
        current.emplace();
        current->source = source;
        current->x = x;
        current->y = y;
    };
    for (pugi::xml_node c : t.children()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            const std::string s = normaliseSpace(c.value(), preserve);
            if (trim(s).empty())
                continue;
            if (!current)
                open(t, cx, cy);
            else if (afterSpan || (current->source != t &&
                                   !sameFont(font(ref), font({keyOf(current->source), ref.uses}))))
                openRun(t, 0, 0); // the text after a span goes on in the text's own font
            afterSpan = false;
            current->text += s;
        } else if (c.type() == pugi::node_element) {
            const std::string s = normaliseSpace(collectText(c), preserve);
            const bool positioned = c.attribute("x") || c.attribute("y");
            // A span without x or y stays on the line. With the font of the open run and no dx or
            // dy its text is simply added to that run; otherwise it becomes a run of its own,
            // placed where the open one ends.
            const bool inlineSpan = localName(c) == "tspan" && !positioned && current;
            if (inlineSpan && (c.attribute("dx") || c.attribute("dy") ||
                               !sameFont(font({keyOf(c), ref.uses}),
                                         font({keyOf(current->source), ref.uses})))) {
                openRun(c, len(c, "dx", Axis::X), len(c, "dy", Axis::Y));
                current->text += s;
                afterSpan = true;
                continue;
            }
            afterSpan = false;
            // A span with x or y begins a new line. The coordinate it leaves out comes from cx or
            // cy, the point where the last line began: after a line at x = 10, a span with only
            // y=30 starts at (10, 30). The new start is then kept for the spans that follow.
            if (localName(c) == "tspan" && (positioned || !current)) {
                const double x =
                    (c.attribute("x") ? len(c, "x", Axis::X) : cx) + len(c, "dx", Axis::X);
                const double y =
                    (c.attribute("y") ? len(c, "y", Axis::Y) : cy) + len(c, "dy", Axis::Y);
                open(c, x, y);
                cx = x;
                cy = y;
            } else if (!current) {
                open(t, cx, cy);
            }
            current->text += s;
        }
    }
    close();
    for (TextLine &line : lines) {
        const ShapeRef src{keyOf(line.source), ref.uses};
        line.font = font(src);
        const std::string anchor = trim(computed(src, "text-anchor"));
        line.anchor = anchor == "middle" ? TextAnchor::Middle
                      : anchor == "end"  ? TextAnchor::End
                                         : TextAnchor::Start;
    }
    // A line made of runs is anchored as a whole, by its first run's anchor.
    for (std::size_t b = 0; b < lines.size();) {
        std::size_t e = b + 1;
        while (e < lines.size() && lines[e].continues)
            ++e;
        if (e - b > 1) {
            const TextLine &last = lines[e - 1];
            std::string text = last.text;
            // Trailing blanks do not show and must not count in the width. With three runs 40 wide
            // in all and a middle anchor, each run moves left by 20. The anchor is then set to
            // Start, so that lineOutline() does not shift the runs a second time.
            text.erase(text.find_last_not_of(' ') + 1);
            const double width = last.x + textLineAdvance(text, last.font) - lines[b].x;
            const double shift = lines[b].anchor == TextAnchor::Middle ? -width / 2
                                 : lines[b].anchor == TextAnchor::End  ? -width
                                                                       : 0;
            for (std::size_t i = b; i < e; ++i) {
                lines[i].x += shift;
                lines[i].anchor = TextAnchor::Start;
            }
        }
        b = e;
    }
    return lines;
}

// notedFonts holds lower-case names, so a replaced font is reported once per drawing, however many
// lines use it and however its name is cased. A line that draws nothing reports nothing.
PathData Model::lineOutline(const TextLine &line) const {
    PathData outline = textLineOutline(line.text, line.font, line.x, line.y, line.anchor);
    if (notes && !outline.empty())
        if (const auto standIn = fontStandIn(line.font);
            standIn && notedFonts.insert(lower(standIn->named)).second)
            notes({ReadingNote::Kind::FontStandIn, standIn->named, standIn->used, 0});
    return outline;
}

// Gives the outline in the element's own units, before its transform and clips. A group gives
// nothing here; its members are gathered by clippedGeometry() and unclippedGeometry().
PathData Model::userGeometry(const ShapeRef &ref) const {
    pugi::xml_node n = node(ref);
    const std::string_view l = localName(n);
    PathData out;
    if (l == "path") {
        out = parsePathData(n.attribute("d").value());
        // A moveto followed by another moveto draws nothing: no subpath of its own.
        std::erase_if(out, [](const SubPath &s) { return s.segments.empty(); });
    } else if (l == "rect" || l == "image") {
        const double x = length(n, "x", Axis::X), y = length(n, "y", Axis::Y);
        const double w = length(n, "width", Axis::X), h = length(n, "height", Axis::Y);
        if (w <= 0 || h <= 0)
            return out;
        // -1 stands for a radius that is not given. A missing one copies the other, and if both
        // are missing the clamp below brings them to 0. With rx=5 on a rectangle of 20 by 6, ry
        // becomes 5 as well and is then cut to 3, half the height.
        double rx = -1, ry = -1;
        if (l == "rect") {
            if (n.attribute("rx"))
                rx = length(n, "rx", Axis::X, -1);
            if (n.attribute("ry"))
                ry = length(n, "ry", Axis::Y, -1);
        }
        if (rx < 0)
            rx = ry;
        if (ry < 0)
            ry = rx;
        rx = std::clamp(rx, 0.0, w / 2);
        ry = std::clamp(ry, 0.0, h / 2);
        out.push_back(roundedRect(x, y, w, h, rx, ry));
    } else if (l == "circle") {
        const double r = length(n, "r", Axis::Other);
        if (r > 0)
            out.push_back(ellipsePath(length(n, "cx", Axis::X), length(n, "cy", Axis::Y), r, r));
    } else if (l == "ellipse") {
        const double rx = length(n, "rx", Axis::X), ry = length(n, "ry", Axis::Y);
        if (rx > 0 && ry > 0)
            out.push_back(ellipsePath(length(n, "cx", Axis::X), length(n, "cy", Axis::Y), rx, ry));
    } else if (l == "line") {
        out.push_back(polygon({{length(n, "x1", Axis::X), length(n, "y1", Axis::Y)},
                               {length(n, "x2", Axis::X), length(n, "y2", Axis::Y)}},
                              false));
    } else if (l == "polyline" || l == "polygon") {
        // Coordinates are taken in pairs, and an odd last number is ignored. Fewer than two points
        // draw nothing.
        const auto values = parseNumberList(n.attribute("points").value());
        std::vector<Point> points;
        if (values)
            for (std::size_t i = 0; i + 1 < values->size(); i += 2)
                points.push_back({(*values)[i], (*values)[i + 1]});
        if (points.size() >= 2)
            out.push_back(polygon(points, l == "polygon"));
    } else if (l == "text" || l == "flowRoot") {
        for (const TextLine &line : textLines(ref))
            appendSubPaths(out, lineOutline(line));
    }
    return out;
}

namespace {

// Clipper works on integers: document units at this many steps per unit.
constexpr double kClipScale = 1e5;

// Clipper works on filled areas, so open subpaths are skipped here and clippedGeometry() puts them
// back itself. A coordinate of 12.34567 becomes the integer 1234567; in a drawing measured in
// millimetres one step is a hundred-thousandth of a millimetre.
ClipperLib::Paths toClipper(const PathData &paths) {
    ClipperLib::Paths out;
    for (const SubPath &s : paths) {
        if (!s.closed)
            continue;
        ClipperLib::Path p;
        // A millionth of the size is far below any cut; finer only costs points.
        for (const Point &q : flattenSubPath(withClosingSegments({s}).front(), 1e-6))
            p.emplace_back(static_cast<ClipperLib::cInt>(std::llround(q.x * kClipScale)),
                           static_cast<ClipperLib::cInt>(std::llround(q.y * kClipScale)));
        out.push_back(std::move(p));
    }
    return out;
}

PathData fromClipper(const ClipperLib::Paths &paths) {
    PathData out;
    for (const ClipperLib::Path &p : paths) {
        // Fewer than three points enclose no area.
        if (p.size() < 3)
            continue;
        std::vector<Point> points;
        for (const ClipperLib::IntPoint &q : p)
            points.push_back({q.X / kClipScale, q.Y / kClipScale});
        out.push_back(polygon(points, true));
    }
    return out;
}

} // namespace

// Collects one region for each clip path set on the shape or on an ancestor, clones included; the
// shape is visible only inside all of them. The flag says whether the region fills by the even-odd
// rule. A clip path with nothing in it still gives an empty region, which hides the shape, while a
// reference that finds no clip path gives none.
std::vector<std::pair<PathData, bool>> Model::clipRegions(const ShapeRef &ref) const {
    std::vector<std::pair<PathData, bool>> regions;
    for (std::optional<ShapeRef> r = ref; r; r = parent(*r)) {
        pugi::xml_node n = node(*r);
        const auto value = specified(n, "clip-path");
        if (!value)
            continue;
        const auto paint = parsePaint(*value);
        if (!paint || paint->kind != PaintKind::Url)
            continue;
        pugi::xml_node clip = findById(paint->url);
        if (!clip || localName(clip) != "clipPath")
            continue;
        Affine m = ctm(*r) * localTransform(clip);
        // In this mode the clip's coordinates run from 0 to 1 across the element's box, so a clip
        // rectangle 0.5 wide covers its left half. The box must come from the unclipped outline:
        // clippedGeometry() calls this function, and asking it for the box would not end.
        if (std::string_view(clip.attribute("clipPathUnits").value()) == "objectBoundingBox") {
            // The box of what the element draws, in its own user space.
            const auto box = tightBounds(transformed(unclippedGeometry(*r), ctm(*r).inverted()));
            if (!box)
                continue;
            m = ctm(*r) * Affine::translate(box->left, box->top) *
                Affine::scale(box->width(), box->height()) * localTransform(clip);
        }
        PathData area;
        bool evenOdd = false;
        for (pugi::xml_node c : clip.children()) {
            if (c.type() != pugi::node_element || !typeOf(c) || isHidden(c))
                continue;
            pugi::xml_node shape = c;
            Affine cm = m * localTransform(c);
            // A clone inside the clip is followed for one step. Its placement is the clone's
            // transform, then its x and y, then the original's own transform. A clone of a group
            // is left out, as a group is.
            if (localName(c) == "use") {
                shape = referenced(c);
                if (!shape || !typeOf(shape) || typeOf(shape) == 7)
                    continue;
                cm = cm * Affine::translate(length(c, "x", Axis::X), length(c, "y", Axis::Y)) *
                     localTransform(shape);
            } else if (typeOf(c) == 7) {
                continue; // groups may not clip
            }
            const ShapeRef sr{keyOf(shape), r->uses};
            evenOdd = trim(computed(sr, "clip-rule")) == "evenodd";
            appendSubPaths(area, transformed(userGeometry(sr), cm));
        }
        regions.emplace_back(std::move(area), evenOdd);
    }
    return regions;
}

PathData Model::unclippedGeometry(const ShapeRef &ref) const {
    pugi::xml_node n = node(ref);
    if (typeOf(n) != 7)
        return transformed(userGeometry(ref), ctm(ref));
    PathData out;
    for (const ShapeRef &c : children(ref))
        appendSubPaths(out, unclippedGeometry(c));
    return out;
}

namespace {

bool allFinite(const PathData &paths) {
    auto finite = [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    for (const SubPath &s : paths) {
        bool ok = finite(s.start);
        for (const PathSegment &g : s.segments)
            ok = ok && finite(g.end) && (!g.cubic || (finite(g.c1) && finite(g.c2)));
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

// Finite input can still overflow on the way, for instance where very large scales are multiplied.
// The finished outline is therefore checked once more, so that callers are not handed infinities
// or NaN.
PathData Model::documentGeometry(const ShapeRef &ref) const {
    PathData g = clippedGeometry(ref);
    if (!allFinite(g))
        throw HostError(
            platform::formatText(i18n::Translate("svg_geometry_not_finite"), describe(node(ref))));
    return g;
}

PathData Model::clippedGeometry(const ShapeRef &ref) const {
    if (typeOf(node(ref)) == 7) {
        // The members' outlines in drawing order, walked with a stack of our own: groups can
        // nest thousands deep through clone chains.
        PathData out;
        std::vector<ShapeRef> pending{ref};
        while (!pending.empty()) {
            const ShapeRef r = std::move(pending.back());
            pending.pop_back();
            if (typeOf(node(r)) != 7) {
                appendSubPaths(out, clippedGeometry(r));
                continue;
            }
            // Members are pushed last to first, so the first is taken off next and the outlines
            // keep the drawing order.
            std::vector<ShapeRef> members = children(r);
            pending.insert(pending.end(), std::make_move_iterator(members.rbegin()),
                           std::make_move_iterator(members.rend()));
        }
        return out;
    }
    PathData g = transformed(userGeometry(ref), ctm(ref));
    // Without a clip the curves are returned as they are. Only a clipped shape is turned into
    // polygons, which costs points and is exact only within the flattening tolerance.
    const auto regions = clipRegions(ref);
    if (regions.empty())
        return g;
    // The visible area: the filled area cut by every clip region. Open subpaths (lines)
    // are not areas and stay as drawn.
    PathData open;
    for (const SubPath &s : g)
        if (!s.closed)
            open.push_back(s);
    ClipperLib::Paths subject = toClipper(g);
    ClipperLib::PolyFillType subjectFill = trim(computed(ref, "fill-rule")) == "evenodd"
                                               ? ClipperLib::pftEvenOdd
                                               : ClipperLib::pftNonZero;
    // Each round cuts what the previous one left, so the result lies inside all the regions. An
    // empty region leaves nothing, and the later rounds then have nothing to cut.
    for (const auto &[area, evenOdd] : regions) {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(subject, ClipperLib::ptSubject, true);
        clipper.AddPaths(toClipper(area), ClipperLib::ptClip, true);
        ClipperLib::Paths result;
        clipper.Execute(ClipperLib::ctIntersection, result, subjectFill,
                        evenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero);
        subject = std::move(result);
        // The shape's own fill rule matters for the first cut only. Clipper returns outer contours
        // and holes with opposite directions, which the non-zero rule reads correctly whatever
        // rule the shape had.
        subjectFill = ClipperLib::pftNonZero;
    }
    PathData out = fromClipper(subject);
    appendSubPaths(out, open);
    return out;
}

std::optional<Rect> Model::bounds(const ShapeRef &ref) const {
    const PathData g = documentGeometry(ref);
    auto b = tightBounds(g);
    if (b && !(std::isfinite(b->left) && std::isfinite(b->right) && std::isfinite(b->top) &&
               std::isfinite(b->bottom)))
        throw HostError(
            platform::formatText(i18n::Translate("svg_geometry_not_finite"), describe(node(ref))));
    return b;
}

// The width is in the shape's user units, before any transform. A value that is unreadable or
// negative counts as 1, the initial width.
double Model::strokeWidth(const ShapeRef &ref) const {
    const auto l = parseLength(computed(ref, "stroke-width"));
    if (!l || l->value < 0)
        return 1;
    if (l->unit == "%")
        return l->value / 100 * std::sqrt((viewWidth * viewWidth + viewHeight * viewHeight) / 2);
    if (l->unit == "em")
        return l->value * fontSize(ref);
    if (l->unit == "ex")
        return l->value * fontSize(ref) / 2;
    return l->value * mmPerUnit(l->unit).value_or(pxMm) / pxMm;
}

double Model::widthScale(const ShapeRef &ref) const {
    // The root of the determinant is the geometric mean of the scales in both directions: scales
    // of 2 and 8 give 4. The absolute value is needed because rootMatrix turns y over, which makes
    // the determinant negative for a drawing that is not mirrored.
    return std::sqrt(std::abs(ctm(ref).determinant()));
}

// ---------------------------------------------------------------- changes

void Model::requireOwned(const ShapeRef &ref) const {
    // Called for its check alone: it throws if the shape or a clone of its chain is gone. The test
    // below then keeps an edit made through one clone from changing the original and with it the
    // other clones.
    node(ref);
    if (!ref.uses.empty())
        throw HostError(
            "A shape shown through a clone cannot be changed; break the clone apart first.");
}

void Model::setLocalTransform(pugi::xml_node node, const Affine &m) {
    // The identity is written by removing the attribute, so a shape moved back to where it was
    // carries no leftover transform.
    if (m.isIdentity()) {
        node.remove_attribute("transform");
        return;
    }
    pugi::xml_attribute t = node.attribute("transform");
    if (!t)
        t = node.append_attribute("transform");
    t.set_value(formatTransform(m).c_str());
}

void Model::applyDocumentTransform(const ShapeRef &ref, const Affine &m) {
    requireOwned(ref);
    pugi::xml_node n = node(ref);
    const Affine p = parentMatrix(ref);
    // m is meant in document units, but the attribute works inside the parent, whose matrix is p.
    // Since p times the new transform equals m * p * local, the shape's whole matrix becomes m
    // applied to the old one. Moving up by 5 mm in a plain drawing at 96 px to the inch thus
    // becomes a shift of -18.9 in y.
    setLocalTransform(n, p.inverted() * m * p * localTransform(n));
}

// The set of ids is gathered once and after that only grows, so the id of a deleted element stays
// taken until undo() drops the set. idSuffixes remembers how far each base has been counted, so
// many copies of one shape do not start from 1 each time. With rect1 taken, the first call gives
// rect1-1 and the next rect1-2.
std::string Model::uniqueId(std::string_view base) {
    if (!ids) {
        ids.emplace();
        for (const auto &[k, n] : nodes)
            if (const pugi::xml_attribute a = n.attribute("id"))
                ids->insert(a.value());
    }
    std::string b(base.empty() ? "shape" : base);
    if (ids->count(b)) {
        int &i = idSuffixes.try_emplace(b, 1).first->second;
        for (;; ++i) {
            std::string c = b + "-" + std::to_string(i);
            if (!ids->count(c)) {
                b = std::move(c);
                break;
            }
        }
    }
    ids->insert(b);
    return b;
}

void Model::makeIdsUnique(pugi::xml_node subtree) {
    // The subtree is a fresh copy: each id it carries is already taken by its original.
    std::vector<pugi::xml_node> stack{subtree};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        if (n.type() != pugi::node_element)
            continue;
        if (pugi::xml_attribute a = n.attribute("id")) {
            // An empty id takes the element's name as its base, so a copied path gets a name made
            // from path.
            const std::string base = a.value();
            a.set_value(uniqueId(base.empty() ? std::string(localName(n)) : base).c_str());
        }
        for (pugi::xml_node c : n.children())
            stack.push_back(c);
    }
}

void Model::removeElement(pugi::xml_node node) {
    unregister(node);
    node.parent().remove_child(node);
}

ShapeRef Model::duplicate(const ShapeRef &ref) {
    pugi::xml_node n = node(ref);
    // The copy gets its ids before its keys, so that no lookup finds it under its
    // original's ids.
    if (ref.uses.empty()) {
        // The copy stands right after the original under the same parent, so its transform and
        // inherited style hold as they are. It still carries the original's keys until
        // assignKeys() replaces them.
        pugi::xml_node copy = n.parent().insert_copy_after(n, n);
        std::string base = n.attribute("id").value();
        if (pugi::xml_attribute a = copy.attribute("id"))
            a.set_value(uniqueId(base).c_str());
        for (pugi::xml_node c : copy.children())
            makeIdsUnique(c);
        assignKeys(copy);
        return refOf(copy);
    }
    // Content shown through a clone becomes a real element after the outermost clone,
    // carrying the placement and the look it has there.
    pugi::xml_node outer = nodes.at(ref.uses.front());
    pugi::xml_node copy = outer.parent().insert_copy_after(n, outer);
    // A symbol or svg turns into an ordinary group here. Its viewBox mapping would be lost with
    // that, so childBase(), which contains it, is used for the placement and the size attributes
    // are removed below.
    const bool viewport = localName(copy) == "symbol" || localName(copy) == "svg";
    if (pugi::xml_attribute a = copy.attribute("id"))
        a.set_value(uniqueId(a.value()).c_str());
    else
        copy.append_attribute("id").set_value(
            uniqueId(viewport ? std::string("g") : std::string(localName(copy))).c_str());
    for (pugi::xml_node c : copy.children())
        makeIdsUnique(c);
    assignKeys(copy);
    const ShapeRef outerRef = refOf(outer);
    // The new transform times the parent's matrix must give the matrix the content had through its
    // clones. The original's own transform is already part of ctm(), so the attribute is replaced
    // and not added to.
    setLocalTransform(copy,
                      parentMatrix(outerRef).inverted() * (viewport ? childBase(ref) : ctm(ref)));
    freezeInherited(ref, copy);
    if (viewport) {
        copy.set_name("g");
        for (const char *a : {"x", "y", "width", "height", "viewBox", "preserveAspectRatio"})
            copy.remove_attribute(a);
    }
    return refOf(copy);
}

pugi::xml_node Model::clipOf(pugi::xml_node node) const {
    const auto value = specified(node, "clip-path");
    if (!value)
        return {};
    const auto paint = parsePaint(*value);
    if (!paint || paint->kind != PaintKind::Url)
        return {};
    pugi::xml_node clip = findById(paint->url);
    return clip && localName(clip) == "clipPath" ? clip : pugi::xml_node();
}

// Called before the first change, so a refusal leaves the drawing as it was. A clip measured by
// the group's box would be measured by each member's box instead, and a member with a clip of its
// own cannot take a second one in the same property.
void Model::checkClipCanMove(pugi::xml_node owner,
                             const std::vector<pugi::xml_node> &members) const {
    pugi::xml_node clip = clipOf(owner);
    if (!clip)
        return;
    const bool byBox =
        std::string_view(clip.attribute("clipPathUnits").value()) == "objectBoundingBox";
    for (pugi::xml_node m : members)
        if (byBox || clipOf(m))
            throw HostError("A clipped group whose clip cannot pass to its members cannot be "
                            "broken apart; release the clip first.");
}

void Model::passClip(pugi::xml_node owner, const Affine &ownerSpace, pugi::xml_node member) {
    pugi::xml_node clip = clipOf(owner);
    if (!clip)
        return;
    // The member gets a copy of the clip, placed in the member's own user space.
    pugi::xml_node copy = clip.parent().insert_copy_after(clip, clip);
    copy.attribute("id").set_value(uniqueId(clip.attribute("id").value()).c_str());
    for (pugi::xml_node c : copy.children())
        makeIdsUnique(c);
    assignKeys(copy);
    // A clip is placed in the space of the shape that refers to it, which includes the shape's
    // transform, so that is cancelled first. For a group moved by 10 with a member at 13 after the
    // break, the copy gets -13 + 10 = -3 and lands at 10, where the group's clip was. The member's
    // final transform must therefore be set before this call.
    setLocalTransform(copy, localTransform(member).inverted() * ownerSpace * localTransform(clip));
    setStyle(member, "clip-path", "url(#" + std::string(copy.attribute("id").value()) + ")");
}

// Puts the members in place of the group and returns their refs. A clone's original is copied out,
// since it has to stay for other clones; the members of a real group are moved, keep their keys,
// and refs to them stay valid.
std::vector<ShapeRef> Model::breakApart(const ShapeRef &ref) {
    requireOwned(ref);
    pugi::xml_node g = node(ref);
    if (typeOf(g) != 7)
        throw HostError("Only a group can be broken apart.");
    std::vector<ShapeRef> out;
    if (localName(g) == "use") {
        const std::vector<ShapeRef> members = children(ref);
        std::vector<pugi::xml_node> memberNodes;
        for (const ShapeRef &m : members)
            memberNodes.push_back(node(m));
        checkClipCanMove(g, memberNodes);
        for (const ShapeRef &m : members) {
            out.push_back(duplicate(m));
            passClip(g, localTransform(g), node(out.back()));
        }
        // duplicate() placed the copies after the clone, the last one nearest; keep order.
        removeElement(g);
        return out;
    }
    // What the members see, relative to the group's parent.
    const Affine t = parentMatrix(ref).inverted() * childBase(ref);
    pugi::xml_node parentNode = g.parent();
    std::vector<pugi::xml_node> members;
    if (localName(g) == "switch") {
        // Only the alternative the switch shows is drawn; the others go with the switch.
        for (const ShapeRef &c : children(ref))
            members.push_back(node(c));
    } else {
        for (pugi::xml_node c : g.children())
            if (c.type() == pugi::node_element)
                members.push_back(c);
    }
    checkClipCanMove(g, members);
    // The group's clip is in the group's own user space, before a viewport's viewBox.
    const Affine clipSpace = localTransform(g);
    std::vector<pugi::xml_node> moved;
    for (pugi::xml_node c : members) {
        const ShapeRef cr{keyOf(c), {}};
        // Must come before the move, after which the group is no longer among the member's
        // ancestors and its style could not be read from there.
        freezeInherited(cr, c);
        const Affine ct = localTransform(c);
        // Each member lands directly before the group and so after those moved earlier, which
        // keeps their order and the group's place in the stack. The node itself is moved, so the
        // key index needs no change.
        pugi::xml_node m = parentNode.insert_move_before(c, g);
        // What is only referred to (clip paths, gradients, definitions) applies in the space of
        // the shape that refers to it: it moves as it is.
        if ((typeOf(m) && localName(m) != "symbol") || localName(m) == "foreignObject")
            setLocalTransform(m, t * ct);
        if (typeOf(m))
            passClip(g, clipSpace, m);
        moved.push_back(m);
    }
    // Takes along what is left inside, such as blanks and comments. The moved members are no
    // longer within, so their keys stay registered.
    removeElement(g);
    // Only visible shapes are returned; definitions and hidden members have been moved out as well
    // but are not reported.
    for (pugi::xml_node m : moved)
        if (typeOf(m) && !isHidden(m))
            out.push_back(refOf(m));
    return out;
}

// Rewrites the element in place: its key, id, transform and style stay, and only the name and the
// geometry change, so refs to it remain valid. A group passes the call on to its members and skips
// images and clones without a word, while an image asked for directly throws.
void Model::convertToCurves(const ShapeRef &ref) {
    pugi::xml_node n = node(ref);
    const int type = typeOf(n);
    if (type == 3)
        return;
    if (type == 7) {
        if (!ref.uses.empty() || localName(n) == "use")
            return;
        for (const ShapeRef &c : children(ref))
            if (typeOf(node(c)) != 5)
                convertToCurves(c);
        return;
    }
    requireOwned(ref);
    if (type == 5)
        throw HostError("An image cannot be converted to curves.");
    static constexpr const char *kGeometry[] = {"x",  "y",  "width",  "height",     "rx",
                                                "ry", "cx", "cy",     "r",          "points",
                                                "dx", "dy", "rotate", "textLength", "lengthAdjust"};
    if (type == 6 && n.find_node([](pugi::xml_node d) { return localName(d) == "textPath"; }))
        throw HostError("Text on a path cannot be converted to curves; convert it in the drawing "
                        "program first.");
    if (type == 6) {
        // Lines and outlines are taken before the characters are removed, because each line's
        // source points to a span that is deleted below.
        const std::vector<TextLine> lines = textLines(ref);
        // Each line keeps what its own tspan sets (attribute, style sheet or style), which
        // wins over the text's.
        std::vector<std::pair<PathData, Declarations>> parts;
        for (const TextLine &line : lines) {
            Declarations own;
            if (line.source != n)
                for (std::string_view p : kInherited)
                    if (const auto v = specified(line.source, p); v && *v != "inherit")
                        own.emplace_back(std::string(p), *v);
            parts.emplace_back(lineOutline(line), own);
        }
        // The characters give way to the outlines.
        for (pugi::xml_node c = n.first_child(); c;) {
            pugi::xml_node next = c.next_sibling();
            if (c.type() == pugi::node_element)
                unregister(c);
            n.remove_child(c);
            c = next;
        }
        for (const char *a : kGeometry)
            n.remove_attribute(a);
        n.remove_attribute("xml:space");
        if (parts.size() <= 1) {
            // One line, or none: a text without characters becomes an empty curve.
            n.set_name(std::string(n.name()).starts_with("svg:") ? "svg:path" : "path");
            n.append_attribute("d").set_value(
                parts.empty() ? "" : formatPathData(parts[0].first).c_str());
            if (!parts.empty())
                for (const auto &[name, value] : parts[0].second)
                    setStyle(n, name, value);
        } else {
            n.set_name(std::string(n.name()).starts_with("svg:") ? "svg:g" : "g");
            for (std::size_t i = 0; i < parts.size(); ++i) {
                pugi::xml_node p =
                    n.append_child(std::string(n.name()).starts_with("svg:") ? "svg:path" : "path");
                // The id is set before assignKeys(), which enters it in the id index if there is
                // one.
                p.append_attribute("id").set_value(
                    uniqueId(std::string(n.attribute("id").value()) + "-line").c_str());
                p.append_attribute("d").set_value(formatPathData(parts[i].first).c_str());
                if (!parts[i].second.empty())
                    p.append_attribute("style").set_value(formatStyle(parts[i].second).c_str());
                assignKeys(p);
            }
        }
        return;
    }
    // The outline has to be read before the attributes it is built from are removed. It is in the
    // element's own units, so the transform attribute keeps its meaning.
    const PathData g = userGeometry(ref);
    for (const char *a : kGeometry)
        n.remove_attribute(a);
    n.set_name(std::string(n.name()).starts_with("svg:") ? "svg:path" : "path");
    n.append_attribute("d").set_value(formatPathData(g).c_str());
}

void Model::restack(const ShapeRef &moved, const ShapeRef &anchor, bool after) {
    requireOwned(moved);
    pugi::xml_node m = node(moved);
    pugi::xml_node a = node(anchor);
    // A shape seen through a clone has no place of its own in the stack; the outermost clone
    // stands for it.
    if (!anchor.uses.empty())
        a = nodes.at(anchor.uses.front());
    if (m == a)
        return;
    // If the moved shape turns up among the anchor's ancestors, the move would put it inside
    // itself.
    for (pugi::xml_node p = a; p; p = p.parent())
        if (p == m)
            throw HostError("A shape cannot be placed next to its own member.");
    pugi::xml_node newParent = a.parent();
    // Under the same parent neither the placement nor the inherited style can change, so moving
    // the node is enough.
    if (newParent == m.parent()) {
        if (after)
            newParent.insert_move_after(m, a);
        else
            newParent.insert_move_before(m, a);
        return;
    }
    // Another parent: keep the placement and the inherited look.
    const Affine docMatrix = ctm(moved);
    freezeInherited(moved, m);
    pugi::xml_node placed =
        after ? newParent.insert_move_after(m, a) : newParent.insert_move_before(m, a);
    // With p the new parent's matrix, p * p.inverted() * docMatrix is docMatrix again, so the
    // shape does not move on the page.
    const Affine p = parentMatrix(refOf(placed));
    setLocalTransform(placed, p.inverted() * docMatrix);
}

// ---------------------------------------------------------------- command groups

void Model::beginGroup() {
    // Only the outermost group takes a snapshot, so nested groups come to a single undo step. The
    // snapshot is a full copy of the tree, keys included, together with the selection.
    if (groupDepth++ == 0) {
        pending = std::make_unique<Snapshot>();
        pending->dom.reset(dom);
        pending->selection = selection;
    }
}

void Model::endGroup() {
    if (groupDepth == 0)
        throw HostError("No command group is open.");
    // The step is stored when the outermost group closes, even if nothing changed in between.
    if (--groupDepth == 0)
        undoStack.push_back(std::move(pending));
}

void Model::undo(int levels) {
    // Open groups are closed first. The state from before the unfinished work then becomes the
    // newest step, and the first level of undo takes that work back.
    while (groupDepth > 0)
        endGroup();
    // More levels than there are steps is no error; undoing stops at the oldest. A step is used up
    // as it is restored.
    for (int i = 0; i < levels && !undoStack.empty(); ++i) {
        std::unique_ptr<Snapshot> s = std::move(undoStack.back());
        undoStack.pop_back();
        dom.reset(s->dom);
        selection = s->selection;
    }
    // What was derived from the old tree no longer fits: handles point to nodes that are gone, and
    // the id sets know elements that were taken back. The id caches are only dropped and built
    // again on their next use, while the key index and the style sheet are rebuilt at once,
    // because lookups and styles rely on them being there.
    ids.reset();
    idSuffixes.clear();
    idIndex.reset();
    rebuildIndex();
    rebuildStyleSheet();
}

} // namespace lumbrava::svgdoc::detail
