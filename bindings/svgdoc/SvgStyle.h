#pragma once
// Presentation values of SVG: colours and paints, the `style` attribute, simple style
// sheets of class, id and element rules, and lengths with units.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lumbrava::svgdoc {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb &, const Rgb &) = default;
};

enum class PaintKind { None, Color, CurrentColor, Url };

struct Paint {
    PaintKind kind = PaintKind::None;
    Rgb rgb;          // for Color; for Url the fallback colour when `hasFallback`
    std::string url;  // for Url: the referenced id without '#'
    bool hasFallback = false;
};

// A colour: #rgb, #rrggbb, rgb(r,g,b) with numbers or percentages, or a CSS colour name
// (case-insensitive). nullopt when it is none of these.
std::optional<Rgb> parseColor(std::string_view text);

// A paint value: "none", "currentColor", a colour, or url(#id) with an optional fallback.
// nullopt when unreadable (the property is then treated as not given).
std::optional<Paint> parsePaint(std::string_view text);

// "#rrggbb" in lower case.
std::string formatColor(Rgb rgb);

using Declarations = std::vector<std::pair<std::string, std::string>>;

// The declarations of a style attribute ("fill:#fff; stroke : red"), names lower-cased,
// values trimmed, in their order; malformed declarations are skipped; "!important" dropped.
Declarations parseStyleAttribute(std::string_view text);

// The simple style sheets drawing programs write into <style>: rules whose selectors are
// element names, .class, #id, element.class or comma lists of these. Other selectors and
// at-rules are skipped (a list with an empty item drops its whole rule, as CSS does).
// Comments are allowed; "!important" declarations are matched after all others.
class StyleSheet {
public:
    void add(std::string_view cssText);
    // The declarations that apply to an element, in cascade order (lower specificity first,
    // then source order), so that later entries win.
    Declarations match(std::string_view elementName, std::string_view id,
                       std::string_view classAttribute) const;
    bool empty() const { return rules_.empty(); }

private:
    struct Block {
        Declarations declarations;
        Declarations importantDeclarations; // "!important": applied after all others
    };
    struct Rule {
        std::string element; // "" for any
        std::string id;      // "" for none
        std::string cls;     // "" for none
        int specificity = 0;
        int order = 0;
        std::size_t block = 0; // in blocks_, shared by the selectors of one list
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Rule indexes by the most telling part of the selector (id, else class, else element),
    // so that matching looks only at the rules an element can meet.
    using Index = std::unordered_map<std::string, std::vector<std::size_t>, NameHash, std::equal_to<>>;
    std::vector<Rule> rules_;
    std::vector<Block> blocks_;
    Index byId_, byClass_, byElement_;
    std::vector<std::size_t> universal_;
};

// A length with its unit as written: "" (user units), "px", "mm", "cm", "in", "pt", "pc",
// "m", "%", "em", "ex".
struct Length {
    double value = 0;
    std::string unit;
};

// nullopt when the text is not a finite number with an optional known unit.
std::optional<Length> parseLength(std::string_view text);

// Millimetres per unit for absolute units at 96 px per inch ("" and "px" count as px);
// nullopt for %, em, ex and unknown units.
std::optional<double> millimetresPerUnit(std::string_view unit);

// A list of numbers separated by blanks and/or commas (viewBox, points). nullopt when any
// item is not a finite number.
std::optional<std::vector<double>> parseNumberList(std::string_view text);

} // namespace lumbrava::svgdoc
