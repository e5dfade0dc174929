#include "bindings/svgdoc/GlyphOutlines.h"

#include "bindings/platform/Errors.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace lumbrava::svgdoc {
namespace {

// DejaVu Sans, from its glyph table: 2048 units per em; "I" spans x 201..403, y 0..1493
// (one rectangle) and advances 604.
constexpr double kUnitsPerEm = 2048;

// The defaults give an upright face of normal weight at size 100, where one font unit is 100 /
// 2048 = 0.048828125.
FontSpec font(const std::string &family, double size = 100, int weight = 400, bool italic = false) {
    FontSpec f;
    f.family = family;
    f.size = size;
    f.weight = weight;
    f.italic = italic;
    return f;
}

// Lists points in drawing order, control points included. A contour whose last segment returns to
// its start has that point twice, at the front and at the back.
std::vector<Point> pointsOf(const SubPath &sub) {
    std::vector<Point> points{sub.start};
    for (const PathSegment &seg : sub.segments) {
        if (seg.cubic) {
            points.push_back(seg.c1);
            points.push_back(seg.c2);
        }
        points.push_back(seg.end);
    }
    return points;
}

// Bounds of all points, control points included.
Rect hull(const PathData &path) {
    // Starting from reversed infinities lets the first point set all four sides. A path without
    // points keeps them, so callers should be sure there is an outline before they use the result.
    constexpr double inf = std::numeric_limits<double>::infinity();
    Rect r{inf, inf, -inf, -inf};
    for (const SubPath &sub : path)
        for (const Point &p : pointsOf(sub)) {
            r.left = std::min(r.left, p.x);
            r.top = std::min(r.top, p.y);
            r.right = std::max(r.right, p.x);
            r.bottom = std::max(r.bottom, p.y);
        }
    return r;
}

// Shoelace area of the control polygon: its sign is the contour's orientation.
double signedArea(const SubPath &sub) {
    const std::vector<Point> pts = pointsOf(sub);
    double area = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Point &a = pts[i];
        // The modulo joins the last point to the first. For (0,0), (2,0), (2,1) the terms are 0, 2
        // and 0, which gives an area of 1; the reverse order gives -1. A repeated start point adds
        // a term of zero.
        const Point &b = pts[(i + 1) % pts.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return area / 2;
}

// Expects actual to be expected moved right by dx, with equal y, point by point in the same order.
// The size checks are fatal to protect the indexing, but a failure there leaves only this helper
// and the calling test goes on.
void expectSameShape(const PathData &actual, const PathData &expected, double dx) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const std::vector<Point> a = pointsOf(actual[i]);
        const std::vector<Point> e = pointsOf(expected[i]);
        ASSERT_EQ(a.size(), e.size()) << "contour " << i;
        EXPECT_EQ(actual[i].closed, expected[i].closed);
        for (std::size_t k = 0; k < a.size(); ++k) {
            EXPECT_NEAR(a[k].x, e[k].x + dx, 1e-9) << "contour " << i << " point " << k;
            EXPECT_NEAR(a[k].y, e[k].y, 1e-9) << "contour " << i << " point " << k;
        }
    }
}

TEST(GlyphOutlines, CapitalIIsTheFontsRectangleScaledAndFlipped) {
    // At this scale the left edge is 10 + 9.814453125 = 19.814453125 and the top is 200 -
    // 72.900390625 = 127.099609375.
    const double scale = 100 / kUnitsPerEm;
    const PathData path = textLineOutline("I", font("DejaVu Sans"), 10, 200);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_TRUE(path[0].closed);
    for (const PathSegment &seg : path[0].segments)
        EXPECT_FALSE(seg.cubic);
    const Rect r = hull(path);
    EXPECT_NEAR(r.left, 10 + 201 * scale, 1e-9);
    EXPECT_NEAR(r.right, 10 + 403 * scale, 1e-9);
    EXPECT_NEAR(r.top, 200 - 1493 * scale, 1e-9); // cap height above the baseline
    EXPECT_NEAR(r.bottom, 200, 1e-9);             // sits on the baseline
    EXPECT_NEAR(textLineAdvance("I", font("DejaVu Sans")), 604 * scale, 1e-9);
    // Every point is a corner of that rectangle.
    for (const Point &p : pointsOf(path[0])) {
        EXPECT_TRUE(std::abs(p.x - r.left) < 1e-9 || std::abs(p.x - r.right) < 1e-9);
        EXPECT_TRUE(std::abs(p.y - r.top) < 1e-9 || std::abs(p.y - r.bottom) < 1e-9);
    }
}

TEST(GlyphOutlines, LetterOHasAnOuterContourAndACounterOfOppositeTurn) {
    const PathData path = textLineOutline("O", font("DejaVu Sans"), 0, 0);
    ASSERT_EQ(path.size(), 2u);
    for (const SubPath &sub : path) {
        EXPECT_TRUE(sub.closed);
        ASSERT_FALSE(sub.segments.empty());
        // Closed on itself: the last segment returns to the start.
        EXPECT_NEAR(sub.segments.back().end.x, sub.start.x, 1e-9);
        EXPECT_NEAR(sub.segments.back().end.y, sub.start.y, 1e-9);
    }
    const double a0 = signedArea(path[0]);
    const double a1 = signedArea(path[1]);
    // A negative product means the two contours turn opposite ways, whichever way the outer one
    // goes; that is what keeps the counter open under a non-zero fill.
    EXPECT_LT(a0 * a1, 0);
    // Chosen by size, so the test does not depend on which contour the font lists first.
    const SubPath &outer = std::abs(a0) > std::abs(a1) ? path[0] : path[1];
    const SubPath &inner = std::abs(a0) > std::abs(a1) ? path[1] : path[0];
    const Rect ro = hull({outer});
    const Rect ri = hull({inner});
    EXPECT_LT(ro.left, ri.left);
    EXPECT_GT(ro.right, ri.right);
    EXPECT_LT(ro.top, ri.top);
    EXPECT_GT(ro.bottom, ri.bottom);
    // 29 font units are about 1.42 at size 100, and y is positive because the baseline is at 0.
    EXPECT_NEAR(ro.bottom, 29 * 100 / kUnitsPerEm, 0.5); // overshoot below the baseline
}

TEST(GlyphOutlines, EmptyTextHasNoOutlineAndNoAdvance) {
    EXPECT_TRUE(textLineOutline("", font("DejaVu Sans"), 5, 5).empty());
    EXPECT_EQ(textLineAdvance("", font("DejaVu Sans")), 0);
}

TEST(GlyphOutlines, BlanksAdvanceWithoutContours) {
    const FontSpec f = font("DejaVu Sans");
    // Blanks add no empty contours, so the indices into "I I" below count visible letters only.
    EXPECT_TRUE(textLineOutline("  ", f, 0, 0).empty());
    EXPECT_GT(textLineAdvance("  ", f), 0);
    const PathData spaced = textLineOutline("I I", f, 0, 0);
    ASSERT_EQ(spaced.size(), 2u);
    // The pen position of the second "I" equals the advance of everything before it, the blank
    // included.
    const double gap = textLineAdvance("I ", f);
    expectSameShape({spaced[1]}, textLineOutline("I", f, 0, 0), gap);
}

TEST(GlyphOutlines, KerningPullsVUnderA) {
    const FontSpec f = font("DejaVu Sans");
    const double av = textLineAdvance("AV", f);
    // Both letters are 1401 units wide and the kerning pair takes back 131, so the pair measures
    // 2671 units or 130.419921875.
    EXPECT_NEAR(av, (1401 + 1401 - 131) * 100 / kUnitsPerEm, 1e-9);
    EXPECT_LT(av, textLineAdvance("A", f) + textLineAdvance("V", f));
    // The V of "AV" is the lone V moved by the kerned pen position.
    const PathData pair = textLineOutline("AV", f, 0, 0);
    // Two contours belong to the A, its outline and its counter, and the third is the V.
    ASSERT_EQ(pair.size(), 3u);
    // The shift is (1401 - 131) units, about 62.01: the kerning moves the V and leaves the width
    // of the V itself alone.
    expectSameShape({pair[2]}, textLineOutline("V", f, 0, 0), av - textLineAdvance("V", f));
}

TEST(GlyphOutlines, AnchorShiftsByHalfOrAllOfTheAdvance) {
    const FontSpec f = font("DejaVu Sans", 40);
    const std::string text = "Hello";
    const double advance = textLineAdvance(text, f);
    const PathData start = textLineOutline(text, f, 50, 20, TextAnchor::Start);
    struct Row {
        TextAnchor anchor;
        double shift;
    };
    // The anchor moves the finished line as a whole, so the shape must match the Start version
    // except for the x offset.
    for (const Row &row : {Row{TextAnchor::Middle, -advance / 2}, Row{TextAnchor::End, -advance}}) {
        SCOPED_TRACE(static_cast<int>(row.anchor));
        expectSameShape(textLineOutline(text, f, 50, 20, row.anchor), start, row.shift);
    }
    // In font units the stem's middle is (201 + 403) / 2 = 302, which is half of the advance of
    // 604.
    const Rect r = hull(textLineOutline("I", f, 0, 0, TextAnchor::Middle));
    EXPECT_NEAR((r.left + r.right) / 2, 0, 1e-9); // "I" is centred in its advance
}

TEST(GlyphOutlines, LetterAndWordSpacingWidenTheGapsOnly) {
    const FontSpec plain = font("DejaVu Sans");
    FontSpec spaced = plain;
    spaced.letterSpacing = 7;
    spaced.wordSpacing = 11;
    // Three gaps between four characters, one blank: no spacing after the last character.
    EXPECT_NEAR(textLineAdvance("I II", spaced), textLineAdvance("I II", plain) + 3 * 7 + 11,
                1e-9);
    const PathData wide = textLineOutline("I II", spaced, 0, 0);
    const PathData narrow = textLineOutline("I II", plain, 0, 0);
    ASSERT_EQ(wide.size(), 3u);
    ASSERT_EQ(narrow.size(), 3u);
    expectSameShape({wide[0]}, {narrow[0]}, 0);
    // Two gaps and the blank come before this letter: 7 + 7 + 11 = 25. The last letter has one
    // more gap in front of it, which makes 32.
    expectSameShape({wide[1]}, {narrow[1]}, 2 * 7 + 11);
    expectSameShape({wide[2]}, {narrow[2]}, 3 * 7 + 11);
}

TEST(GlyphOutlines, BoldIsWiderThanRegular) {
    struct Row {
        const char *family;
        int light;
        int heavy;
    };
    // DejaVu Sans has a bold face; DejaVu Sans Light has none, so bold is synthesised.
    for (const Row &row : {Row{"DejaVu Sans", 400, 700}, Row{"DejaVu Sans Light", 200, 700}}) {
        SCOPED_TRACE(row.family);
        const double regular = textLineAdvance("Plycado", font(row.family, 100, row.light));
        const double bold = textLineAdvance("Plycado", font(row.family, 100, row.heavy));
        EXPECT_GT(bold, regular);
        const Rect r = hull(textLineOutline("l", font(row.family, 100, row.light), 0, 0));
        const Rect b = hull(textLineOutline("l", font(row.family, 100, row.heavy), 0, 0));
        // Compares the stem alone, because a wider advance could also come from looser spacing
        // around unchanged letters.
        EXPECT_GT(b.width(), r.width() * 1.2); // a thicker stem
    }
}

TEST(GlyphOutlines, ItalicSlantsTheStem) {
    const PathData upright = textLineOutline("l", font("DejaVu Sans", 100, 400, false), 0, 0);
    const PathData italic = textLineOutline("l", font("DejaVu Sans", 100, 400, true), 0, 0);
    // A family without a matching slanted face must still give an outline; the hull below would
    // otherwise keep its infinite start values.
    ASSERT_FALSE(italic.empty());
    // The upright stem's corners share two x values; a slanted one spreads further.
    EXPECT_GT(hull(italic).width(), hull(upright).width() * 1.3);
}

// The family fontconfig itself gives for a request of one family name (its configuration
// decides what an unknown name or a generic family turns into on this machine).
std::string fontconfigFamily(const std::string &name) {
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.c_str()));
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    std::string family;
    FcChar8 *value = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch)
        family = reinterpret_cast<const char *>(value);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return family;
}

TEST(GlyphOutlines, FamilyListsResolveLikeTheirFirstAvailableFamily) {
    struct Row {
        const char *list;
        const char *first; // the first family of the list this machine has, or fontconfig's
                           // stand-in for the list's one name
    };
    const Row rows[] = {
        {"No Such Family At All", "No Such Family At All"},
        {"Segoe UI", "Segoe UI"},
        {"", "sans-serif"},
        {"'No Such Family', serif", "serif"},
        {"  \"DejaVu   Sans Mono\" , serif", "DejaVu Sans Mono"},
        {"MONOSPACE", "monospace"},
        {"No Such, DejaVu   Serif", "DejaVu Serif"},
    };
    // The three families differ in advance for this text, so equal advances mean the same face.
    const std::string text = "Wim";
    ASSERT_NE(textLineAdvance(text, font("DejaVu Sans")),
              textLineAdvance(text, font("DejaVu Serif")));
    ASSERT_NE(textLineAdvance(text, font("DejaVu Sans")),
              textLineAdvance(text, font("DejaVu Sans Mono")));
    for (const Row &row : rows) {
        const std::string resolved = fontconfigFamily(row.first);
        SCOPED_TRACE(std::string(row.list) + " -> " + resolved);
        ASSERT_FALSE(resolved.empty());
        EXPECT_FALSE(textLineOutline(text, font(row.list), 0, 0).empty());
        EXPECT_DOUBLE_EQ(textLineAdvance(text, font(row.list)),
                         textLineAdvance(text, font("'" + resolved + "'")));
    }
}

TEST(GlyphOutlines, AFontTheMachineLacksIsNamedWithItsStandIn) {
    struct Row {
        const char *list;
        const char *named; // "" when no stand-in is told
    };
    const Row rows[] = {
        {"'No Such Script Font'", "No Such Script Font"},
        {"No Such Script Font, DejaVu Sans", "No Such Script Font"},
        {"dejavu  sans", ""}, // fontconfig's own spelling need not be matched
        {"DejaVu Serif", ""},
        {"sans-serif", ""},
        {"Sans", ""}, // fontconfig's name for the generic family, as older Inkscape writes it
        {"'Sans Serif'", ""},
        {"No Such, serif", "No Such"},
        {"", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.list);
        const auto standIn = fontStandIn(font(row.list));
        if (!*row.named) {
            EXPECT_FALSE(standIn.has_value());
            continue;
        }
        ASSERT_TRUE(standIn.has_value());
        EXPECT_EQ(standIn->named, row.named);
        // The stand-in is the face the text is drawn with.
        EXPECT_DOUBLE_EQ(textLineAdvance("Wim", font(row.list)),
                         textLineAdvance("Wim", font("'" + standIn->used + "'")));
    }
}

TEST(GlyphOutlines, InvalidUtf8BecomesReplacementCharacters) {
    struct Row {
        const char *name;
        std::string bytes;
        std::string same; // the well-formed text it must lay out as
    };
    const std::string r = "\xEF\xBF\xBD"; // U+FFFD
    // A sequence cut short counts as one replacement as far as its bytes were valid, so E2 82
    // gives one. Where the second byte is already impossible after the first, each byte is
    // replaced by itself: ED A0 80 gives three. The first literal is split because "\x80b" would
    // be read as one longer hex escape.
    const Row rows[] = {
        {"stray continuation",
         "a\x80"
         "b",
         "a" + r + "b"},
        {"invalid byte", "\xFF", r},
        {"overlong", "\xC0\xAF", r + r},
        {"overlong three bytes", "\xE0\x80\xAF", r + r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"truncated at end", "I\xE2\x82", "I" + r},
        {"truncated before ASCII", "\xE2\x82I", r + "I"},
        {"valid multibyte", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
    };
    const FontSpec f = font("DejaVu Sans");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Checked apart from the advance, since two empty layouts would also agree in width.
        EXPECT_FALSE(textLineOutline(row.bytes, f, 0, 0).empty());
        EXPECT_DOUBLE_EQ(textLineAdvance(row.bytes, f), textLineAdvance(row.same, f));
    }
    EXPECT_GT(textLineAdvance(r, f), 0);
}

TEST(GlyphOutlines, MissingGlyphDrawsTheFontsBox) {
    const FontSpec f = font("DejaVu Sans");
    // A private-use code point the font does not carry.
    const std::string missing = "\xEE\x80\x80";
    // An unknown character must stay visible and take up room; dropping it silently would make the
    // text look complete.
    EXPECT_FALSE(textLineOutline(missing, f, 0, 0).empty());
    EXPECT_GT(textLineAdvance(missing, f), 0);
}

TEST(GlyphOutlines, SizeScalesExactlyAndRefusesNonFiniteValues) {
    const PathData small = textLineOutline("g", font("DejaVu Sans", 10), 0, 0);
    const PathData large = textLineOutline("g", font("DejaVu Sans", 1000), 0, 0);
    ASSERT_EQ(small.size(), large.size());
    const Rect s = hull(small);
    const Rect l = hull(large);
    // Exact scaling means that no coordinate is rounded to a pixel or hinted at size 10; any such
    // rounding would show up here multiplied by 100.
    EXPECT_NEAR(l.left, s.left * 100, 1e-9);
    EXPECT_NEAR(l.bottom, s.bottom * 100, 1e-9);
    EXPECT_GT(s.bottom, 0); // the descender hangs below the baseline (y down)

    // Size zero is a valid request with an empty result, unlike NaN, which is refused whether it
    // comes as the size or as a position.
    EXPECT_TRUE(textLineOutline("g", font("DejaVu Sans", 0), 0, 0).empty());
    EXPECT_EQ(textLineAdvance("g", font("DejaVu Sans", 0)), 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(textLineOutline("g", font("DejaVu Sans", nan), 0, 0), ArgumentError);
    EXPECT_THROW(textLineOutline("g", font("DejaVu Sans"), nan, 0), ArgumentError);
    EXPECT_THROW(textLineAdvance("g", font("DejaVu Sans", nan)), ArgumentError);
}

TEST(GlyphOutlines, NoFontAtAllIsAHostError) {
    // Swap in a fontconfig configuration without fonts for one request not seen before.
    FcConfig *saved = FcConfigReference(nullptr);
    ASSERT_NE(saved, nullptr);
    FcConfig *empty = FcConfigCreate();
    ASSERT_TRUE(FcConfigSetCurrent(empty));
    FcConfigDestroy(empty);
    try {
        // Weight 321 occurs in no other test here, so an earlier lookup of the same font cannot
        // answer in place of the empty configuration.
        textLineOutline("x", font("Nothing Here", 12, 321), 0, 0);
        // Records the failure and carries on. FAIL would return from the test and leave the
        // configuration without fonts in force for the tests that follow.
        ADD_FAILURE() << "no error";
    } catch (const HostError &e) {
        EXPECT_STREQ(e.what(), "Nenhuma fonte disponivel para o texto.");
    }
    FcConfigSetCurrent(saved);
    FcConfigDestroy(saved);
    // A failed request is not remembered: with fonts back it succeeds.
    EXPECT_FALSE(textLineOutline("x", font("Nothing Here", 12, 321), 0, 0).empty());
}

} // namespace
} // namespace lumbrava::svgdoc
