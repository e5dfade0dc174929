/*
 * Turns the text of SVG presentation values and style sheets into colours, paints, lengths, number
 * lists and declarations. Parsers return an empty optional for text they do not accept, which
 * leaves the choice of a default to the caller. A StyleSheet is filled by one or more calls of
 * add, which store declaration blocks and index the rules by id, class or element name. match then
 * gathers the rules that fit an element and returns their declarations from weakest to strongest.
 * Inline style attributes go through the same declaration splitter as the sheet's blocks.
 */
#include "bindings/svgdoc/SvgStyle.h"

#include "bindings/svgdoc/SvgPathData.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumbrava::svgdoc {

namespace {

using detail::scanNumber;
using detail::skipSpace;

// One row of the table below. The names are views of string literals, so they stay valid for the
// life of the program.
struct NamedColor {
    std::string_view name;
    Rgb rgb;
};

// The SVG and CSS colour keywords (with CSS 4's rebeccapurple), sorted by name.
constexpr auto kNamedColors = std::to_array<NamedColor>({
    {"aliceblue", {240, 248, 255}},
    {"antiquewhite", {250, 235, 215}},
    {"aqua", {0, 255, 255}},
    {"aquamarine", {127, 255, 212}},
    {"azure", {240, 255, 255}},
    {"beige", {245, 245, 220}},
    {"bisque", {255, 228, 196}},
    {"black", {0, 0, 0}},
    {"blanchedalmond", {255, 235, 205}},
    {"blue", {0, 0, 255}},
    {"blueviolet", {138, 43, 226}},
    {"brown", {165, 42, 42}},
    {"burlywood", {222, 184, 135}},
    {"cadetblue", {95, 158, 160}},
    {"chartreuse", {127, 255, 0}},
    {"chocolate", {210, 105, 30}},
    {"coral", {255, 127, 80}},
    {"cornflowerblue", {100, 149, 237}},
    {"cornsilk", {255, 248, 220}},
    {"crimson", {220, 20, 60}},
    {"cyan", {0, 255, 255}},
    {"darkblue", {0, 0, 139}},
    {"darkcyan", {0, 139, 139}},
    {"darkgoldenrod", {184, 134, 11}},
    {"darkgray", {169, 169, 169}},
    {"darkgreen", {0, 100, 0}},
    {"darkgrey", {169, 169, 169}},
    {"darkkhaki", {189, 183, 107}},
    {"darkmagenta", {139, 0, 139}},
    {"darkolivegreen", {85, 107, 47}},
    {"darkorange", {255, 140, 0}},
    {"darkorchid", {153, 50, 204}},
    {"darkred", {139, 0, 0}},
    {"darksalmon", {233, 150, 122}},
    {"darkseagreen", {143, 188, 143}},
    {"darkslateblue", {72, 61, 139}},
    {"darkslategray", {47, 79, 79}},
    {"darkslategrey", {47, 79, 79}},
    {"darkturquoise", {0, 206, 209}},
    {"darkviolet", {148, 0, 211}},
    {"deeppink", {255, 20, 147}},
    {"deepskyblue", {0, 191, 255}},
    {"dimgray", {105, 105, 105}},
    {"dimgrey", {105, 105, 105}},
    {"dodgerblue", {30, 144, 255}},
    {"firebrick", {178, 34, 34}},
    {"floralwhite", {255, 250, 240}},
    {"forestgreen", {34, 139, 34}},
    {"fuchsia", {255, 0, 255}},
    {"gainsboro", {220, 220, 220}},
    {"ghostwhite", {248, 248, 255}},
    {"gold", {255, 215, 0}},
    {"goldenrod", {218, 165, 32}},
    {"gray", {128, 128, 128}},
    {"green", {0, 128, 0}},
    {"greenyellow", {173, 255, 47}},
    {"grey", {128, 128, 128}},
    {"honeydew", {240, 255, 240}},
    {"hotpink", {255, 105, 180}},
    {"indianred", {205, 92, 92}},
    {"indigo", {75, 0, 130}},
    {"ivory", {255, 255, 240}},
    {"khaki", {240, 230, 140}},
    {"lavender", {230, 230, 250}},
    {"lavenderblush", {255, 240, 245}},
    {"lawngreen", {124, 252, 0}},
    {"lemonchiffon", {255, 250, 205}},
    {"lightblue", {173, 216, 230}},
    {"lightcoral", {240, 128, 128}},
    {"lightcyan", {224, 255, 255}},
    {"lightgoldenrodyellow", {250, 250, 210}},
    {"lightgray", {211, 211, 211}},
    {"lightgreen", {144, 238, 144}},
    {"lightgrey", {211, 211, 211}},
    {"lightpink", {255, 182, 193}},
    {"lightsalmon", {255, 160, 122}},
    {"lightseagreen", {32, 178, 170}},
    {"lightskyblue", {135, 206, 250}},
    {"lightslategray", {119, 136, 153}},
    {"lightslategrey", {119, 136, 153}},
    {"lightsteelblue", {176, 196, 222}},
    {"lightyellow", {255, 255, 224}},
    {"lime", {0, 255, 0}},
    {"limegreen", {50, 205, 50}},
    {"linen", {250, 240, 230}},
    {"magenta", {255, 0, 255}},
    {"maroon", {128, 0, 0}},
    {"mediumaquamarine", {102, 205, 170}},
    {"mediumblue", {0, 0, 205}},
    {"mediumorchid", {186, 85, 211}},
    {"mediumpurple", {147, 112, 219}},
    {"mediumseagreen", {60, 179, 113}},
    {"mediumslateblue", {123, 104, 238}},
    {"mediumspringgreen", {0, 250, 154}},
    {"mediumturquoise", {72, 209, 204}},
    {"mediumvioletred", {199, 21, 133}},
    {"midnightblue", {25, 25, 112}},
    {"mintcream", {245, 255, 250}},
    {"mistyrose", {255, 228, 225}},
    {"moccasin", {255, 228, 181}},
    {"navajowhite", {255, 222, 173}},
    {"navy", {0, 0, 128}},
    {"oldlace", {253, 245, 230}},
    {"olive", {128, 128, 0}},
    {"olivedrab", {107, 142, 35}},
    {"orange", {255, 165, 0}},
    {"orangered", {255, 69, 0}},
    {"orchid", {218, 112, 214}},
    {"palegoldenrod", {238, 232, 170}},
    {"palegreen", {152, 251, 152}},
    {"paleturquoise", {175, 238, 238}},
    {"palevioletred", {219, 112, 147}},
    {"papayawhip", {255, 239, 213}},
    {"peachpuff", {255, 218, 185}},
    {"peru", {205, 133, 63}},
    {"pink", {255, 192, 203}},
    {"plum", {221, 160, 221}},
    {"powderblue", {176, 224, 230}},
    {"purple", {128, 0, 128}},
    {"rebeccapurple", {102, 51, 153}},
    {"red", {255, 0, 0}},
    {"rosybrown", {188, 143, 143}},
    {"royalblue", {65, 105, 225}},
    {"saddlebrown", {139, 69, 19}},
    {"salmon", {250, 128, 114}},
    {"sandybrown", {244, 164, 96}},
    {"seagreen", {46, 139, 87}},
    {"seashell", {255, 245, 238}},
    {"sienna", {160, 82, 45}},
    {"silver", {192, 192, 192}},
    {"skyblue", {135, 206, 235}},
    {"slateblue", {106, 90, 205}},
    {"slategray", {112, 128, 144}},
    {"slategrey", {112, 128, 144}},
    {"snow", {255, 250, 250}},
    {"springgreen", {0, 255, 127}},
    {"steelblue", {70, 130, 180}},
    {"tan", {210, 180, 140}},
    {"teal", {0, 128, 128}},
    {"thistle", {216, 191, 216}},
    {"tomato", {255, 99, 71}},
    {"turquoise", {64, 224, 208}},
    {"violet", {238, 130, 238}},
    {"wheat", {245, 222, 179}},
    {"white", {255, 255, 255}},
    {"whitesmoke", {245, 245, 245}},
    {"yellow", {255, 255, 0}},
    {"yellowgreen", {154, 205, 50}},
});

// The strict comparison rejects a repeated name as well as one out of order. It runs at compile
// time, so a new colour put in the wrong place stops the build instead of making the lookup miss.
constexpr bool namesSorted() {
    for (std::size_t i = 1; i < kNamedColors.size(); ++i)
        if (!(kNamedColors[i - 1].name < kNamedColors[i].name))
            return false;
    return true;
}
static_assert(namesSorted(), "colour names must stay sorted for the binary search");

// Changes ASCII letters only and ignores the locale, unlike std::tolower. Bytes of UTF-8 text
// beyond ASCII pass through unchanged.
char lower(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// The length test comes first, so a text shorter than the prefix gives false without being
// compared.
bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

bool isSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f';
}

// The result is a view into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Returns 0 to 15, or -1 for a character that is no hex digit, which parseHex takes as the sign to
// give up.
int hexValue(char ch) {
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    ch = lower(ch);
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

std::optional<Rgb> parseHex(std::string_view digits) {
    std::array<int, 8> v{};
    // The length test must come before the loop, because `v` has room for eight digits only.
    // Lengths such as 5 or 7 are not colours.
    if (digits.size() != 3 && digits.size() != 4 && digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    // Alpha digits have to be valid too, although they are dropped afterwards: "f00z" is refused.
    for (std::size_t i = 0; i < digits.size(); ++i)
        if ((v[i] = hexValue(digits[i])) < 0)
            return std::nullopt;
    // A fourth or eighth digit pair is alpha, which a cut outline does not use.
    const auto byte = [](int value) { return static_cast<std::uint8_t>(value); };
    // A short digit stands for itself doubled, and d * 17 equals d * 16 + d: 'f' gives 255 and '8'
    // gives 136, the same as "88". In the long form "ff8000" gives 255, 128 and 0.
    if (digits.size() <= 4)
        return Rgb{byte(v[0] * 17), byte(v[1] * 17), byte(v[2] * 17)};
    return Rgb{byte(v[0] * 16 + v[1]), byte(v[2] * 16 + v[3]), byte(v[4] * 16 + v[5])};
}

// rgb(r, g, b), rgb(r g b), rgba(...) with numbers 0-255 or percentages; alpha is ignored.
std::optional<Rgb> parseRgbFunction(std::string_view text) {
    // `pos` ends up just behind the opening parenthesis. The longer prefix differs from "rgb(" in
    // its fourth character, so the two tests cannot both match.
    std::size_t pos = 0;
    if (startsWithIgnoreCase(text, "rgba("))
        pos = 5;
    else if (startsWithIgnoreCase(text, "rgb("))
        pos = 4;
    else
        return std::nullopt;
    // The text is known to be non-empty here, since one of the prefixes matched. The closing
    // parenthesis is then cut off, so that the end of `body` means the end of the arguments.
    if (text.back() != ')')
        return std::nullopt;
    const std::string_view body = text.substr(0, text.size() - 1);
    std::array<std::uint8_t, 3> channels{};
    // Three channels and an optional fourth value for alpha. Separators may be blanks, a comma or
    // a slash, so "255, 0, 0" and "255 0 0 / 50%" both pass. Whether alpha is present does not
    // depend on the function being called rgb or rgba.
    for (std::size_t i = 0; i < 4; ++i) {
        skipSpace(body, pos);
        if (i > 0 && pos < body.size() && (body[pos] == ',' || body[pos] == '/')) {
            ++pos;
            skipSpace(body, pos);
        }
        if (i == 3 && pos >= body.size())
            break;
        double value = 0;
        if (!scanNumber(body, pos, value))
            return std::nullopt;
        const bool percent = pos < body.size() && body[pos] == '%';
        if (percent)
            ++pos;
        // Out-of-range values are clamped before the conversion, so the narrowing cast cannot
        // wrap: 300 becomes 255 and -5 becomes 0. A percentage is scaled and rounded, so 50% is
        // 127.5 and gives 128. Alpha is read to check its syntax but not stored.
        if (i < 3) {
            const double scaled = percent ? std::clamp(value, 0.0, 100.0) * 255.0 / 100.0
                                          : std::clamp(value, 0.0, 255.0);
            channels[i] = static_cast<std::uint8_t>(std::lround(scaled));
        }
    }
    skipSpace(body, pos);
    // Something left over, such as a fifth value, makes the whole colour invalid.
    if (pos != body.size())
        return std::nullopt;
    return Rgb{channels[0], channels[1], channels[2]};
}

std::optional<Rgb> parseNamedColor(std::string_view text) {
    // The longest name in the table has 20 letters, so a text beyond 32 cannot match and is
    // refused before it is copied.
    if (text.empty() || text.size() > 32)
        return std::nullopt;
    const std::string name = lowered(text);
    const auto it =
        std::lower_bound(kNamedColors.begin(), kNamedColors.end(), name,
                         [](const NamedColor &c, const std::string &n) { return c.name < n; });
    // lower_bound gives the first name not below the one sought, which may be a different name or
    // the end of the table, hence both tests.
    if (it == kNamedColors.end() || it->name != name)
        return std::nullopt;
    return it->rgb;
}

// A colour optionally followed by an ICC colour, which sRGB rendering ignores.
std::optional<Rgb> parseColorWithIcc(std::string_view text) {
    // "#ff0000 icc-color(p, 1, 0)" is cut down to "#ff0000". The condition icc > 0 asks for
    // something in front of the ICC part; without it the text goes to parseColor as it stands and
    // is refused there.
    text = trimmed(text);
    if (const auto icc = text.find("icc-color(");
        icc != std::string_view::npos && icc > 0 && text.back() == ')')
        text = trimmed(text.substr(0, icc));
    return parseColor(text);
}

// Removes /* ... */ comments; an unterminated comment runs to the end.
std::string withoutComments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find("/*", pos);
        if (open == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, open - pos));
        out += ' ';
        const std::size_t close = text.find("*/", open + 2);
        if (close == std::string_view::npos)
            break;
        pos = close + 2;
    }
    return out;
}

// The position of the first `stop` (or `otherStop`) at `pos` or after that is outside quotes
// and parentheses, or npos.
std::size_t findOutside(std::string_view text, std::size_t pos, char stop, char otherStop = 0) {
    // Inside quotes only the matching quote character ends the string, and a backslash hides the
    // character after it. That keeps the semicolon in url("a;b") from ending a declaration. A
    // closing parenthesis without an opening one does not take the depth below zero.
    char quote = 0;
    int depth = 0;
    for (; pos < text.size(); ++pos) {
        const char ch = text[pos];
        if (quote) {
            if (ch == '\\')
                ++pos;
            else if (ch == quote)
                quote = 0;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == '(') {
            ++depth;
        } else if (ch == ')' && depth > 0) {
            --depth;
        } else if ((ch == stop || (otherStop && ch == otherStop)) && depth == 0) {
            return pos;
        }
    }
    return std::string_view::npos;
}

// Letters, digits, hyphen and underscore of ASCII only. Selectors and property names are both held
// to this set, so a name with an escape or a character beyond ASCII is not recognised.
bool isNameChar(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           ch == '-' || ch == '_';
}

bool isName(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isNameChar);
}

// Splits declarations ("name: value; ...") into normal and "!important" ones.
void parseDeclarations(std::string_view text, Declarations &normal, Declarations *important) {
    const std::string clean = withoutComments(text);
    const std::string_view all = clean;
    std::size_t pos = 0;
    // The condition lets `pos` equal the size, which gives one last empty item after a trailing
    // semicolon; having no colon, it is skipped. The step to end + 1 then passes the size and ends
    // the loop.
    while (pos <= all.size()) {
        std::size_t end = findOutside(all, pos, ';');
        if (end == std::string_view::npos)
            end = all.size();
        const std::string_view item = all.substr(pos, end - pos);
        pos = end + 1;
        // The first colon divides name from value, so further colons stay in the value.
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = trimmed(item.substr(0, colon));
        std::string_view value = trimmed(item.substr(colon + 1));
        bool isImportant = false;
        // The last '!' is looked up and the word after it trimmed, so "red ! important" is
        // recognised as well. With any other word after the mark, the value is kept whole.
        if (const std::size_t bang = value.rfind('!');
            bang != std::string_view::npos &&
            equalsIgnoreCase(trimmed(value.substr(bang + 1)), "important")) {
            value = trimmed(value.substr(0, bang));
            isImportant = true;
        }
        // A malformed declaration is dropped by itself and the ones after it are still read.
        if (!isName(name) || value.empty())
            continue;
        // A null `important` sends both kinds to `normal` in source order, as parseStyleAttribute
        // does. Names are lowered for later lookup, while values keep their case because ids in
        // url(#...) depend on it.
        Declarations &target = isImportant && important ? *important : normal;
        target.emplace_back(lowered(name), std::string(value));
    }
}

} // namespace

std::optional<Rgb> parseColor(std::string_view text) {
    text = trimmed(text);
    if (text.empty())
        return std::nullopt;
    if (text.front() == '#')
        return parseHex(text.substr(1));
    // A malformed rgb() falls through to the name lookup and fails there, since no name in the
    // table contains a parenthesis. Keywords such as none and currentColor are no colours here;
    // parsePaint deals with them first.
    if (auto rgb = parseRgbFunction(text))
        return rgb;
    return parseNamedColor(text);
}

std::optional<Paint> parsePaint(std::string_view text) {
    text = trimmed(text);
    // The keywords none and transparent both return this default Paint unchanged.
    Paint paint;
    if (equalsIgnoreCase(text, "none") || equalsIgnoreCase(text, "transparent"))
        return paint;
    if (equalsIgnoreCase(text, "currentColor")) {
        paint.kind = PaintKind::CurrentColor;
        return paint;
    }
    if (startsWithIgnoreCase(text, "url(")) {
        // The reference ends at the first closing parenthesis, and what follows is the fallback.
        // For url("#g") red this gives the url "g" with the hash and quotes removed, and red in
        // `rgb` with hasFallback set.
        const std::size_t close = text.find(')');
        if (close == std::string_view::npos)
            return std::nullopt;
        std::string_view ref = trimmed(text.substr(4, close - 4));
        if (ref.size() >= 2 && (ref.front() == '"' || ref.front() == '\'') &&
            ref.back() == ref.front())
            ref = trimmed(ref.substr(1, ref.size() - 2));
        paint.kind = PaintKind::Url;
        // Only references into this drawing can be resolved; others fall back.
        if (!ref.empty() && ref.front() == '#')
            paint.url = std::string(ref.substr(1));
        // A fallback of none or currentColor is accepted but not recorded: hasFallback is set for
        // an actual colour only. A fallback that cannot be read makes the whole paint invalid,
        // including its url.
        const std::string_view fallback = trimmed(text.substr(close + 1));
        if (fallback.empty() || equalsIgnoreCase(fallback, "none") ||
            equalsIgnoreCase(fallback, "currentColor"))
            return paint;
        const auto rgb = parseColorWithIcc(fallback);
        if (!rgb)
            return std::nullopt;
        paint.rgb = *rgb;
        paint.hasFallback = true;
        return paint;
    }
    const auto rgb = parseColorWithIcc(text);
    if (!rgb)
        return std::nullopt;
    paint.kind = PaintKind::Color;
    paint.rgb = *rgb;
    return paint;
}

std::string formatColor(Rgb rgb) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string out = "#";
    // Each channel gives two lowercase digits, high half first, so 255, 128, 0 becomes "#ff8000".
    // The result can be read back by parseColor.
    for (const std::uint8_t channel : {rgb.r, rgb.g, rgb.b}) {
        out += kDigits[channel >> 4];
        out += kDigits[channel & 0xF];
    }
    return out;
}

Declarations parseStyleAttribute(std::string_view text) {
    Declarations out;
    // With no separate list to fill, declarations marked important join the others and lose their
    // mark.
    parseDeclarations(text, out, nullptr);
    return out;
}

// May be called once for each style element: blocks and rules are appended, and the order numbers
// run on, so a later sheet wins over an earlier one of equal specificity.
void StyleSheet::add(std::string_view cssText) {
    const std::string clean = withoutComments(cssText);
    const std::string_view css = clean;
    std::size_t pos = 0;
    while (pos < css.size()) {
        skipSpace(css, pos);
        // The HTML comment marks that may wrap a style element's text are skipped as marks only;
        // the rules between them are read. These tests may run at the very end of the text, where
        // substr gives an empty view.
        if (css.substr(pos, 4) == "<!--") {
            pos += 4;
            continue;
        }
        if (css.substr(pos, 3) == "-->") {
            pos += 3;
            continue;
        }
        if (pos >= css.size())
            break;
        // A stray closing brace or semicolon between rules is passed over. Without this step it
        // would become part of the next selector and cost that rule.
        if (css[pos] == '}' || css[pos] == ';') {
            ++pos;
            continue;
        }
        // An at-rule ends at its ';' or after its block, whichever comes first. Each search
        // stops at what it looks for, so the sheet is read in one pass.
        const std::size_t brace = findOutside(css, pos, '{', css[pos] == '@' ? ';' : '{');
        if (brace == std::string_view::npos)
            break;
        // An at-rule without a block, such as @import, ends here and is ignored.
        if (css[brace] == ';') {
            pos = brace + 1;
            continue;
        }
        // The block ends at the matching brace (blocks of at-rules may nest).
        std::size_t end = brace + 1;
        // The opening brace at `brace` is already counted, so the depth reaches 0 at its partner.
        // Braces inside quoted strings do not count.
        int depth = 1;
        char quote = 0;
        for (; end < css.size(); ++end) {
            const char ch = css[end];
            if (quote) {
                if (ch == '\\')
                    ++end;
                else if (ch == quote)
                    quote = 0;
            } else if (ch == '"' || ch == '\'') {
                quote = ch;
            } else if (ch == '{') {
                ++depth;
            } else if (ch == '}' && --depth == 0) {
                break;
            }
        }
        const std::string_view prelude = trimmed(css.substr(pos, brace - pos));
        // An unterminated block runs to the end of the sheet. `end` may then lie one past the
        // size, when a backslash was the last character, hence the min.
        const std::string_view block = css.substr(brace + 1, std::min(end, css.size()) - brace - 1);
        pos = end + 1;
        // At-rules with a block are skipped along with their contents, so rules inside @media do
        // not take effect.
        if (prelude.empty() || prelude.front() == '@')
            continue;

        Block declared;
        parseDeclarations(block, declared.declarations, &declared.importantDeclarations);
        if (declared.declarations.empty() && declared.importantDeclarations.empty())
            continue;
        Rule base;
        // The index the block will get when it is pushed below. It stays right only as long as
        // nothing else is added to `blocks_` in between. The selectors of one list all share this
        // block.
        base.block = blocks_.size();
        // An empty item makes the selector list invalid, and CSS then drops the whole rule.
        std::vector<Rule> parsed;
        bool valid = true;
        std::size_t from = 0;
        while (valid && from <= prelude.size()) {
            std::size_t comma = prelude.find(',', from);
            if (comma == std::string_view::npos)
                comma = prelude.size();
            const std::string_view selector = trimmed(prelude.substr(from, comma - from));
            from = comma + 1;
            if (selector.empty()) {
                valid = false;
                break;
            }
            // element, *, .class, #id and their combination; anything else is skipped.
            Rule rule = base;
            // The element name comes first and may be missing. A '*' is stored as an empty name,
            // so "*.cut" and ".cut" become the same rule.
            std::size_t i = 0;
            if (i < selector.size() && selector[i] == '*')
                ++i;
            else
                while (i < selector.size() && isNameChar(selector[i]))
                    ++i;
            rule.element = std::string(selector.substr(0, i) == "*" ? "" : selector.substr(0, i));
            bool supported = true;
            // Each turn reads one ".name" or "#name". A blank, '>', ':' or '[' is neither, so
            // descendant, pseudo-class and attribute selectors are refused, as is a second class,
            // since each rule has a single slot for it. In "path.cut#a" the parts are path, cut
            // and a.
            while (supported && i < selector.size()) {
                const char kind = selector[i++];
                const std::size_t nameStart = i;
                while (i < selector.size() && isNameChar(selector[i]))
                    ++i;
                const std::string name(selector.substr(nameStart, i - nameStart));
                std::string &slot = kind == '.' ? rule.cls : rule.id;
                if ((kind != '.' && kind != '#') || name.empty() || !slot.empty())
                    supported = false;
                else
                    slot = name;
            }
            // Only this selector is dropped; the others of the list still apply. That differs from
            // an empty item, which discards the rule as a whole.
            if (!supported)
                continue;
            // Each part occurs at most once, so the decimal places cannot carry into one another:
            // "path.cut" has 11 and "#a" has 100. The highest value is 111.
            rule.specificity = (rule.id.empty() ? 0 : 100) + (rule.cls.empty() ? 0 : 10) +
                               (rule.element.empty() ? 0 : 1);
            parsed.push_back(std::move(rule));
        }
        if (!valid || parsed.empty())
            continue;
        // Pushed only once a usable selector is certain, so that no block is stored without a rule
        // pointing to it.
        blocks_.push_back(std::move(declared));
        for (Rule &rule : parsed) {
            const std::size_t index = rules_.size();
            rule.order = static_cast<int>(index);
            // Each rule is filed in exactly one list, under its most telling part. "path.cut#a" is
            // found through its id alone, and match has to test the remaining parts itself.
            if (!rule.id.empty())
                byId_[rule.id].push_back(index);
            else if (!rule.cls.empty())
                byClass_[rule.cls].push_back(index);
            else if (!rule.element.empty())
                byElement_[rule.element].push_back(index);
            else
                universal_.push_back(index);
            rules_.push_back(std::move(rule));
        }
    }
}

Declarations StyleSheet::match(std::string_view elementName, std::string_view id,
                               std::string_view classAttribute) const {
    // Compares whole words of the class attribute, so "cut" is not found in "cutout". Case
    // matters.
    const auto hasClass = [&](std::string_view cls) {
        std::size_t pos = 0;
        while (pos < classAttribute.size()) {
            skipSpace(classAttribute, pos);
            std::size_t end = pos;
            while (end < classAttribute.size() && !isSpace(classAttribute[end]))
                ++end;
            if (classAttribute.substr(pos, end - pos) == cls)
                return true;
            pos = end;
        }
        return false;
    };
    std::vector<const Rule *> matching;
    const auto consider = [&](const Index &index, std::string_view key) {
        const auto it = index.find(key);
        if (it == index.end())
            return;
        for (const std::size_t i : it->second) {
            const Rule &rule = rules_[i];
            // The element name is tested even when the rule was found through its id or class. The
            // class needs a test only for rules filed under an id, since a rule from the class
            // index has matched it by its key.
            if (!rule.element.empty() && rule.element != elementName)
                continue;
            if (!rule.id.empty() && !rule.cls.empty() && !hasClass(rule.cls))
                continue;
            matching.push_back(&rule);
        }
    };
    if (!id.empty())
        consider(byId_, id);
    // Looks up each word of the class attribute by itself, so the order of the words has no
    // influence on the result.
    for (std::size_t pos = 0; pos < classAttribute.size();) {
        skipSpace(classAttribute, pos);
        std::size_t end = pos;
        while (end < classAttribute.size() && !isSpace(classAttribute[end]))
            ++end;
        if (end > pos)
            consider(byClass_, classAttribute.substr(pos, end - pos));
        pos = end;
    }
    consider(byElement_, elementName);
    for (const std::size_t i : universal_)
        matching.push_back(&rules_[i]);
    // Lower specificity first, then source order; a class named twice matches once.
    std::sort(matching.begin(), matching.end(), [](const Rule *x, const Rule *y) {
        return x->specificity != y->specificity ? x->specificity < y->specificity
                                                : x->order < y->order;
    });
    // Two entries for the same rule have equal specificity and order, so sorting has made them
    // neighbours, which std::unique relies on. Different rules differ in their order number and
    // are both kept.
    matching.erase(std::unique(matching.begin(), matching.end()), matching.end());
    // Ordinary declarations of the matching rules come first and the important ones after them,
    // each group from weakest to strongest. A property may therefore occur several times, and the
    // entry nearest the end has the highest rank.
    Declarations out;
    for (const Rule *rule : matching) {
        const Declarations &d = blocks_[rule->block].declarations;
        out.insert(out.end(), d.begin(), d.end());
    }
    for (const Rule *rule : matching) {
        const Declarations &d = blocks_[rule->block].importantDeclarations;
        out.insert(out.end(), d.begin(), d.end());
    }
    return out;
}

std::optional<Length> parseLength(std::string_view text) {
    text = trimmed(text);
    std::size_t pos = 0;
    Length length;
    if (!scanNumber(text, pos, length.value))
        return std::nullopt;
    // Whatever follows the number must be exactly a known unit: "10MM" is accepted and stored as
    // "mm", but "10 mm" is refused because the blank remains in the unit. A bare number has the
    // empty unit.
    length.unit = lowered(text.substr(pos));
    constexpr std::array<std::string_view, 11> kUnits{"",   "px", "mm", "cm", "in", "pt",
                                                      "pc", "m",  "%",  "em", "ex"};
    if (std::find(kUnits.begin(), kUnits.end(), length.unit) == kUnits.end())
        return std::nullopt;
    return length;
}

// Units relative to something else (%, em, ex) give nullopt although parseLength accepts them, so
// the caller must resolve those by other means. The value for px and unitless lengths is fixed at
// 96 per inch, about 0.2646 mm; SvgReadOptions::pxPerInch plays no part here.
std::optional<double> millimetresPerUnit(std::string_view unit) {
    const std::string u = lowered(unit);
    if (u.empty() || u == "px")
        return 25.4 / 96.0;
    if (u == "mm")
        return 1.0;
    if (u == "cm")
        return 10.0;
    if (u == "in")
        return 25.4;
    if (u == "pt")
        return 25.4 / 72.0;
    if (u == "pc")
        return 25.4 / 6.0;
    if (u == "m")
        return 1000.0;
    return std::nullopt;
}

// An empty or blank text is a valid list without numbers, which differs from the nullopt of a
// malformed one.
std::optional<std::vector<double>> parseNumberList(std::string_view text) {
    std::vector<double> out;
    std::size_t pos = 0;
    skipSpace(text, pos);
    while (pos < text.size()) {
        double value = 0;
        // One bad item refuses the whole list. This also catches a doubled comma: in "5,,3" the
        // scan after the first comma meets the second.
        if (!scanNumber(text, pos, value))
            return std::nullopt;
        out.push_back(value);
        skipSpace(text, pos);
        // The comma is optional, so "5 3" and "5, 3" give the same list. At most one is taken
        // between two numbers.
        if (pos < text.size() && text[pos] == ',') {
            ++pos;
            skipSpace(text, pos);
            if (pos >= text.size())
                return std::nullopt; // a trailing comma
        }
    }
    return out;
}

} // namespace lumbrava::svgdoc
