/*
 * Tests the readers that turn SVG presentation text into values: colours, paints, style
 * attributes, style sheets, lengths, number lists, transforms and path data. Most tests run a
 * table of inputs against expected results, and refused input shows up as an empty optional or a
 * missing declaration. A randomised test then feeds the same arbitrary text to the sheet, style,
 * colour, length and list readers and checks only properties that must hold for whatever they
 * accept. The last test runs the readers together over the example drawings, taking attributes and
 * sheets from the parsed XML.
 */
#include "bindings/svgdoc/SvgStyle.h"

#include "bindings/svgdoc/SvgPathData.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>

namespace lumbrava::svgdoc {
namespace {

struct ColorCase {
    const char *text;
    Rgb expected;
};

TEST(SvgColor, ReadsEveryNotation) {
    // Short hex digits are doubled, so f becomes ff, or 255. Percentages scale to 255 and round:
    // 50% is 127.5 and gives 128, 20% gives 51. Out-of-range channels are clamped, not refused, so
    // 300 becomes 255 and -5 becomes 0.
    const ColorCase rows[] = {
        {"#f00", {255, 0, 0}},
        {"#FF8000", {255, 128, 0}},
        {"  #a1B2c3 ", {0xa1, 0xb2, 0xc3}},
        {"#f008", {255, 0, 0}},      // alpha digit ignored
        {"#10203040", {16, 32, 48}}, // alpha pair ignored
        {"rgb(255,128,0)", {255, 128, 0}},
        {"RGB( 10 , 20 , 30 )", {10, 20, 30}},
        {"rgb(10 20 30)", {10, 20, 30}},
        {"rgb(100%, 50%, 0%)", {255, 128, 0}},
        {"rgb(300,-5,12.6)", {255, 0, 13}}, // clamped and rounded
        {"rgb(150%, -1%, 20%)", {255, 0, 51}},
        {"rgba(1,2,3,0.5)", {1, 2, 3}},
        {"rgb(1 2 3 / 50%)", {1, 2, 3}},
        {"red", {255, 0, 0}},
        {"ReD", {255, 0, 0}},
        {"LightGoldenRodYellow", {250, 250, 210}},
        {"aliceblue", {240, 248, 255}},
        {"yellowgreen", {154, 205, 50}},
        {"grey", {128, 128, 128}},
        {"darkslategrey", {47, 79, 79}},
        {"green", {0, 128, 0}}, // not the X11 value
        {"rebeccapurple", {102, 51, 153}},
    };
    for (const ColorCase &row : rows) {
        const auto rgb = parseColor(row.text);
        // ASSERT leaves the test on an empty result, so the dereference below never touches an
        // empty optional; the rows after a failing one are then not checked.
        ASSERT_TRUE(rgb.has_value()) << row.text;
        EXPECT_EQ(*rgb, row.expected) << row.text;
    }
}

TEST(SvgColor, RefusesWhatIsNotAColour) {
    // Hex colours need 3, 4, 6 or 8 digits, so 2, 5 and 7 are refused. The words none and
    // currentColor and the url form are paints, which parsePaint reads and parseColor must leave
    // alone. The last two texts show that a colour name has to match whole, neither longer nor
    // shorter.
    for (const char *text : {"",           " ",
                             "#",          "#ff",
                             "#12345",     "#ggg",
                             "#1234567",   "rgb(1,2)",
                             "rgb(1,2,3",  "rgb(1,2,3,4,5)",
                             "rgb(a,b,c)", "rgb()",
                             "notacolor",  "red blue",
                             "none",       "currentColor",
                             "url(#a)",    "hsl(0,100%,50%)",
                             "redd",       "re"})
        EXPECT_FALSE(parseColor(text).has_value()) << text;
}

TEST(SvgColor, FormatsAsLowerCaseHex) {
    EXPECT_EQ(formatColor({255, 0, 171}), "#ff00ab");
    // 9 needs its leading zero: without padding the result would be #0910 and would no longer read
    // as six digits.
    EXPECT_EQ(formatColor({0, 9, 16}), "#000910");
}

TEST(SvgPaint, ReadsEveryKind) {
    auto p = parsePaint(" none ");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->kind, PaintKind::None);
    EXPECT_EQ(parsePaint("transparent")->kind, PaintKind::None);
    EXPECT_EQ(parsePaint("currentcolor")->kind, PaintKind::CurrentColor);

    p = parsePaint("#00F");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->kind, PaintKind::Color);
    EXPECT_EQ(p->rgb, (Rgb{0, 0, 255}));
    // An ICC colour after the plain one is accepted and the plain one is kept, whereas other
    // trailing text, as in "rgb(1,2,3) x", makes the value unreadable.
    p = parsePaint("#ff0000 icc-color(acmecmyk, 0, 1, 1, 0)");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->rgb, (Rgb{255, 0, 0}));

    p = parsePaint("url(#linearGradient1)");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->kind, PaintKind::Url);
    EXPECT_EQ(p->url, "linearGradient1");
    EXPECT_FALSE(p->hasFallback);

    p = parsePaint("url( '#g' ) Olive");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->kind, PaintKind::Url);
    EXPECT_EQ(p->url, "g");
    EXPECT_TRUE(p->hasFallback);
    EXPECT_EQ(p->rgb, (Rgb{128, 128, 0}));

    // A fallback of none reports the same hasFallback as no fallback at all, so callers need not
    // tell the two apart.
    p = parsePaint("url(#g) none");
    ASSERT_TRUE(p.has_value());
    EXPECT_FALSE(p->hasFallback);
    // A reference outside the drawing cannot be resolved and keeps only its fallback.
    p = parsePaint("url(other.svg#g) #123456");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->url, "");
    EXPECT_TRUE(p->hasFallback);
}

TEST(SvgPaint, UnreadableValuesAreNotGiven) {
    // The word inherit comes back empty just like a broken value. A bad fallback spoils the whole
    // paint: "url(#g) bogus" is refused, not read as a bare reference.
    for (const char *text : {"", "inherit", "url(#g", "url(#g) bogus", "#12", "rgb(1,2,3) x"})
        EXPECT_FALSE(parsePaint(text).has_value()) << text;
}

TEST(SvgStyleAttribute, SplitsTrimsAndLowerCasesNames) {
    const Declarations expected{{"fill", "#fff"},
                                {"stroke", "Red"},
                                {"font-family", "'DejaVu Sans;Book', sans-serif"},
                                {"stroke-width", "2"},
                                {"fill-rule", "evenodd"}};
    // Only names are lower-cased; the value Red keeps its case. A semicolon inside quotes does not
    // split, and the one inside the comment vanishes with it. Pieces lacking a colon, a name or a
    // value are dropped without harming their neighbours, and the important mark is stripped from
    // the value.
    EXPECT_EQ(parseStyleAttribute("fill:#fff; STROKE : Red ;; ; bad ; :x; empty: ;"
                                  "font-family:'DejaVu Sans;Book', sans-serif;"
                                  "stroke-width: 2 ! important;/* fill:blue; */fill-rule:evenodd"),
              expected);
    EXPECT_TRUE(parseStyleAttribute("").empty());
    // An unclosed comment runs to the end of the text, so nothing after it is read.
    EXPECT_TRUE(parseStyleAttribute("/* unterminated fill:red").empty());
    EXPECT_EQ(parseStyleAttribute("fill:url(\"#a;b\")"), (Declarations{{"fill", "url(\"#a;b\")"}}));
}

// A style sheet as drawing programs write it, with rules they do not use mixed in.
constexpr const char *kSheet = R"css(
/* generated */
@charset "utf-8";
@import url(fonts.css);
#logo{fill:#00f}
@media print { .cls-1 { fill: black } }
.cls-1{fill:#f00;}
.cls-2,.cls-3{fill:none;stroke:#000;stroke-width:2px;}
path{fill:blue;opacity:.5}
path.cls-2{stroke:green}
g > path {fill:yellow}
.a:hover, .cls-3 .x {fill:pink}
*{stroke-linejoin:round}
)css";

// match takes just an element name, an id and a class list, so selectors that depend on a parent
// or a state, such as "g > path" or ".a:hover", add nothing. The rule inside @media is left out
// too.
TEST(SvgStyleSheet, OrdersBySpecificityThenSourceOrder) {
    StyleSheet sheet;
    EXPECT_TRUE(sheet.empty());
    sheet.add(kSheet);
    EXPECT_FALSE(sheet.empty());
    // Later entries win: element rules, then class rules in source order, then element.class,
    // then the id rule although it came first.
    const Declarations expected{{"stroke-linejoin", "round"},
                                {"fill", "blue"},
                                {"opacity", ".5"},
                                {"fill", "#f00"},
                                {"fill", "none"},
                                {"stroke", "#000"},
                                {"stroke-width", "2px"},
                                {"stroke", "green"},
                                {"fill", "#00f"}};
    // The order of words in the class attribute does not matter: cls-2 is named first here, yet
    // the cls-1 fill comes first because its rule stands earlier in the sheet. The universal rule
    // is last in the sheet but has the lowest specificity, so it leads the list.
    EXPECT_EQ(sheet.match("path", "logo", " cls-2\tcls-1 "), expected);

    EXPECT_EQ(sheet.match("rect", "", "cls-3"), (Declarations{{"stroke-linejoin", "round"},
                                                              {"fill", "none"},
                                                              {"stroke", "#000"},
                                                              {"stroke-width", "2px"}}));
    // Classes match whole words, elements and ids exactly.
    EXPECT_EQ(sheet.match("rect", "logo2", "cls-10 x"),
              (Declarations{{"stroke-linejoin", "round"}}));
    // The capital P keeps the path rules from matching, which leaves the single declaration of the
    // universal rule.
    EXPECT_EQ(sheet.match("Path", "", "").size(), 1u);
}

TEST(SvgStyleSheet, ImportantDeclarationsComeLast) {
    StyleSheet sheet;
    // The id rule outranks the class rule, so its fill and stroke follow the class stroke. The
    // important red fill still moves behind them all, and since later entries win, the path ends
    // up red with a blue stroke.
    sheet.add(".a{fill:red !important; stroke:red} #b{fill:blue; stroke:blue}");
    EXPECT_EQ(
        sheet.match("path", "b", "a"),
        (Declarations{{"stroke", "red"}, {"fill", "blue"}, {"stroke", "blue"}, {"fill", "red"}}));
}

TEST(SvgStyleSheet, SheetsAddUpInOrder) {
    StyleSheet sheet;
    sheet.add(".a{fill:red}");
    // The HTML comment marks are skipped but the rule between them counts. A second add appends to
    // the first, so green follows red at equal specificity.
    sheet.add("<!-- .a{fill:green} -->");
    EXPECT_EQ(sheet.match("circle", "", "a"), (Declarations{{"fill", "red"}, {"fill", "green"}}));
}

TEST(SvgStyleSheet, MalformedSheetsKeepTheReadableRules) {
    struct Row {
        const char *css;
        std::size_t matched; // declarations matching <path class="a">
    };
    // Each row shows how far damage spreads. An unclosed block still yields its declarations,
    // while an unclosed @media takes everything up to the end. Extra closing braces between rules
    // are passed over, so both rules in the third row count. In the row with ".a .b", the comma
    // after the first block leaves the second rule with an empty selector, which drops it as well.
    const Row rows[] = {
        {".a{fill:red", 1},     // a block left open ends with the text
        {"}{ .a{fill:red}", 0}, // the stray brace swallows the next rule, as CSS does
        {".a{fill:red}}} .a{stroke:blue}", 2},
        {"@media screen { .a{fill:red}", 0},
        {"@import 'x.css'", 0},
        {"{{{{", 0},
        {".a{fill:red} .a{", 1},
        {".a .b{fill:red}, .a{stroke:blue}", 0},
        {".a,{fill:red}", 0}, // an empty selector drops the whole rule
        {".{fill:red} .a{fill:red}", 1},
        {".a{;;fill;:red;fill:blue}", 1},
        {"/* .a{fill:red} */ .a{fill:blue} /*", 1},
        {"", 0},
    };
    for (const Row &row : rows) {
        // A fresh sheet per row, because add accumulates and the counts would otherwise include
        // earlier rows.
        StyleSheet sheet;
        sheet.add(row.css);
        EXPECT_EQ(sheet.match("path", "", "a").size(), row.matched) << row.css;
    }
}

// What the readers promise of any declaration list: names lower-cased and without the
// separators, values trimmed.
void expectWellFormed(const Declarations &declarations, const std::string &css) {
    for (const auto &[name, value] : declarations) {
        EXPECT_FALSE(name.empty()) << css;
        EXPECT_EQ(name.find_first_of(":;{} \t\n"), std::string::npos) << name << " in " << css;
        // The plain A to Z comparison does not depend on the locale and lets non-ASCII bytes from
        // the random text through.
        for (const char ch : name)
            EXPECT_FALSE(ch >= 'A' && ch <= 'Z') << name << " in " << css;
        // front and back are undefined on an empty string, so the trim checks need this guard.
        if (!value.empty()) {
            EXPECT_NE(value.front(), ' ') << value << " in " << css;
            EXPECT_NE(value.back(), ' ') << value << " in " << css;
        }
    }
}

TEST(SvgStyleSheet, RandomTextNeverBreaksTheReaders) {
    // Each run draws a new seed; to replay a failure, put the printed number here in place of the
    // random device.
    const unsigned seed = std::random_device{}();
    // Printed first: a crash or a hang shows it too.
    std::printf("seed %u\n", seed);
    // Buffered output could be lost in a crash, so the seed is flushed before any reader runs.
    std::fflush(stdout);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Mostly CSS punctuation, so short random strings often form blocks, comments, quotes and
    // escapes. The letters and the underscore allow selectors such as .a, #a or ._ that the match
    // call below can hit.
    const std::string alphabet = ".#{}:;,@*/ \"'()!aB-_0\\<>";
    // The full set of units a parsed length may carry, with the empty string for a bare number.
    const std::string units[] = {"", "px", "mm", "cm", "in", "pt", "pc", "m", "%", "em", "ex"};
    for (int round = 0; round < 3000; ++round) {
        std::string css(rng() % 50, ' ');
        // Every tenth round, 300 of the 3000, draws from all 256 byte values, so zero bytes and
        // invalid UTF-8 are tried too; the other rounds stay within the alphabet.
        for (char &ch : css)
            ch = round % 10 == 0 ? static_cast<char>(rng() % 256)
                                 : alphabet[rng() % alphabet.size()];
        StyleSheet sheet;
        sheet.add(css);
        expectWellFormed(sheet.match("path", "a", "a _"), css);
        expectWellFormed(parseStyleAttribute(css), css);
        if (const auto paint = parsePaint(css); paint && paint->kind == PaintKind::Color) {
            // Formatting and reading back must give the same colour. The optional is compared
            // directly with the colour, so a failed re-read counts as unequal and needs no
            // dereference.
            EXPECT_EQ(parseColor(formatColor(paint->rgb)), paint->rgb) << css;
        }
        if (const auto rgb = parseColor(css)) {
            EXPECT_EQ(parseColor(formatColor(*rgb)), *rgb) << css;
        }
        if (const auto length = parseLength(css)) {
            EXPECT_TRUE(std::isfinite(length->value)) << css;
            EXPECT_NE(std::find(std::begin(units), std::end(units), length->unit), std::end(units))
                << css;
        }
        if (const auto numbers = parseNumberList(css)) {
            for (const double v : *numbers)
                EXPECT_TRUE(std::isfinite(v)) << css;
        }
    }
}

TEST(SvgLength, ReadsNumbersWithUnits) {
    struct Row {
        const char *text;
        double value;
        const char *unit;
    };
    // An e counts as an exponent only when digits follow: 1e2px is 100 px, while 2em and 1ex keep
    // their units. Units come back in lower case, so -1.5MM gives mm.
    const Row rows[] = {{"210mm", 210, "mm"}, {" 2.5cm ", 2.5, "cm"}, {"1in", 1, "in"},
                        {"12pt", 12, "pt"},   {"1pc", 1, "pc"},       {"3m", 3, "m"},
                        {"96px", 96, "px"},   {"100", 100, ""},       {"-1.5MM", -1.5, "mm"},
                        {"1e2px", 100, "px"}, {".5e-1", 0.05, ""},    {"50%", 50, "%"},
                        {"2em", 2, "em"},     {"1ex", 1, "ex"},       {"+4", 4, ""}};
    for (const Row &row : rows) {
        const auto length = parseLength(row.text);
        ASSERT_TRUE(length.has_value()) << row.text;
        EXPECT_DOUBLE_EQ(length->value, row.value) << row.text;
        EXPECT_EQ(length->unit, row.unit) << row.text;
    }
    // Refused are a missing number, a gap before the unit, an unknown unit, text left over after
    // the unit, and a number too large for a double, such as 1e999.
    for (const char *text : {"", "mm", "10 mm", "10km", "1e999mm", "abc", "10mm5", "1.2.3", "nan"})
        EXPECT_FALSE(parseLength(text).has_value()) << text;
}

TEST(SvgLength, MillimetresPerAbsoluteUnit) {
    // An inch is 25.4 mm and holds 96 px, 72 pt or 6 pc, so one pc is about 4.233 mm. A bare
    // number counts as px.
    const std::pair<const char *, double> rows[] = {
        {"", 25.4 / 96}, {"px", 25.4 / 96}, {"mm", 1},        {"cm", 10},
        {"in", 25.4},    {"pt", 25.4 / 72}, {"pc", 25.4 / 6}, {"m", 1000}};
    for (const auto &[unit, mm] : rows) {
        const auto factor = millimetresPerUnit(unit);
        ASSERT_TRUE(factor.has_value()) << unit;
        EXPECT_DOUBLE_EQ(*factor, mm) << unit;
    }
    // parseLength accepts %, em and ex, but their size depends on context, so no fixed factor
    // exists and callers have to handle the empty result.
    for (const char *unit : {"%", "em", "ex", "km"})
        EXPECT_FALSE(millimetresPerUnit(unit).has_value()) << unit;
}

TEST(SvgNumberList, ReadsBlankAndCommaSeparatedNumbers) {
    using List = std::vector<double>;
    EXPECT_EQ(parseNumberList("0 0 210 297"), (List{0, 0, 210, 297}));
    EXPECT_EQ(parseNumberList(" 10, 20 30 ,40\n"), (List{10, 20, 30, 40}));
    // A sign or a second decimal point starts a new number without any separator, so this text
    // splits into 1, -2.5 and .5.
    EXPECT_EQ(parseNumberList("1-2.5.5"), (List{1, -2.5, 0.5}));
    // An empty text is a valid empty list, unlike an empty length, which is refused.
    EXPECT_EQ(parseNumberList(""), List{});
    // One comma at most may stand between two numbers, and none at either end. A single bad item
    // refuses the whole list; the numbers before it are not returned.
    for (const char *text : {"1,,2", "1,", ",1", "a", "1 2 x", "1e999"})
        EXPECT_FALSE(parseNumberList(text).has_value()) << text;
}

// The example drawings are sized in millimetres and every presentation value, path and
// transform in them reads cleanly, with each path inside the page.
TEST(SvgExamples, EveryValueReadsCleanly) {
    for (const char *name : {"gaskets.svg", "signs.svg", "oversize.svg", "brackets.svg"}) {
        SCOPED_TRACE(name);
        pugi::xml_document doc;
        ASSERT_TRUE(
            doc.load_file((std::string(LUMBRAVA_SOURCE_DIR) + "/examples/" + name).c_str()));
        const pugi::xml_node svg = doc.child("svg");
        EXPECT_EQ(parseLength(svg.attribute("width").value())->unit, "mm");
        EXPECT_EQ(parseLength(svg.attribute("height").value())->unit, "mm");
        const auto viewBox = parseNumberList(svg.attribute("viewBox").value());
        ASSERT_TRUE(viewBox.has_value());
        // The size has to be settled before elements 2 and 3 are indexed, here and in the page
        // check further down.
        ASSERT_EQ(viewBox->size(), 4u);
        // The viewBox width equals the width in millimetres, so one user unit is one millimetre
        // across the page.
        EXPECT_EQ((*viewBox)[2], parseLength(svg.attribute("width").value())->value);

        std::size_t paths = 0;
        // Selects elements at any depth, so paths and styles nested in groups or definitions are
        // checked as well.
        for (const pugi::xpath_node &item : doc.select_nodes("//*")) {
            const pugi::xml_node node = item.node();
            if (const auto transform = node.attribute("transform")) {
                EXPECT_TRUE(parseTransform(transform.value()).has_value()) << transform.value();
            }
            if (const auto fill = node.attribute("fill")) {
                EXPECT_TRUE(parsePaint(fill.value()).has_value()) << fill.value();
            }
            // pugixml returns an empty string for a missing attribute, which parses to no
            // declarations, so elements without a style need no test of their own.
            for (const auto &[property, value] :
                 parseStyleAttribute(node.attribute("style").value())) {
                if (property == "fill" || property == "stroke") {
                    EXPECT_TRUE(parsePaint(value).has_value()) << value;
                }
            }
            // The string_view makes this compare the text; two plain char pointers would compare
            // addresses.
            if (std::string_view(node.name()) == "style") {
                StyleSheet sheet;
                sheet.add(node.text().get());
                EXPECT_FALSE(sheet.empty());
            }
            if (std::string_view(node.name()) == "path") {
                ++paths;
                std::string error;
                // The error text must stay empty, which catches path data that was read only in
                // part even though a path came back.
                const PathData path = parsePathData(node.attribute("d").value(), &error);
                EXPECT_EQ(error, "") << node.attribute("id").value();
                const auto box = tightBounds(path);
                ASSERT_TRUE(box.has_value());
                // The box is in the path's own coordinates, so a path with its own transform
                // cannot be held against the page edges and is skipped.
                if (!node.attribute("transform")) {
                    EXPECT_GE(box->left, 0);
                    EXPECT_GE(box->top, 0);
                    EXPECT_LE(box->right, (*viewBox)[2]);
                    EXPECT_LE(box->bottom, (*viewBox)[3]);
                }
            }
        }
        // Without this, a drawing with no path elements would pass with none of the path checks
        // having run.
        EXPECT_GT(paths, 0u);
    }
}

} // namespace
} // namespace lumbrava::svgdoc
