#pragma once
// Glyph outlines of text from a real font (fontconfig chooses the face, FreeType reads it).

#include "bindings/svgdoc/SvgPathData.h"

#include <optional>
#include <string>

namespace lumbrava::svgdoc {

enum class TextAnchor { Start, Middle, End };

struct FontSpec {
    std::string family = "sans-serif"; // a CSS family list; the first family fontconfig matches wins
    double size = 16;                  // em size in user units
    int weight = 400;                  // CSS weight 100..900 ("bold" = 700)
    bool italic = false;
    double letterSpacing = 0; // user units added between characters (CSS letter-spacing)
    double wordSpacing = 0;   // user units added after each space (CSS word-spacing)
};

// The outlines of one line of UTF-8 text laid out from the baseline point (x, y), in user
// units with y growing downward (the SVG frame), placed according to `anchor`. Each glyph
// contour is one closed subpath whose last segment ends at its start (lines and cubics
// only); kerning from the font is applied. Throws lumbrava::HostError when no font can be
// found at all, lumbrava::ArgumentError for a non-finite size or position; a size of 0 or
// less gives an empty outline.
PathData textLineOutline(const std::string &utf8, const FontSpec &font, double x, double y,
                         TextAnchor anchor = TextAnchor::Start);

// The advance width of the line in user units (what `anchor` positions by).
double textLineAdvance(const std::string &utf8, const FontSpec &font);

// When the first family of `font`'s list names a font this machine lacks (not a generic
// family such as sans-serif): that family and the family of the face used in its place.
// Empty when the named font is there. Throws as textLineOutline when no font is found.
struct FontStandIn {
    std::string named;
    std::string used;
};
std::optional<FontStandIn> fontStandIn(const FontSpec &font);

} // namespace lumbrava::svgdoc
