#pragma once
// How an SVG drawing is read, and the notes its reading leaves for the user.

#include <functional>
#include <optional>
#include <string>

namespace lumbrava::svgdoc {

// Something the reading did that changes what the user gets, for one line of notice.
struct ReadingNote {
    enum class Kind {
        // A drawing from Inkscape before 0.92 read at `value` px per inch; `subject` is the
        // version it names.
        LegacyPxPerInch,
        // `subject`, the font a text names, is not on this machine; `detail` stands in.
        FontStandIn,
    };
    Kind kind = Kind::LegacyPxPerInch;
    std::string subject;
    std::string detail;
    double value = 0;
};

struct SvgReadOptions {
    // Pixels per inch of px and unitless lengths (and of the user unit of a drawing without a
    // viewBox). Unset: 96, or 90 for a drawing from Inkscape before 0.92 that Inkscape itself
    // converts (sized in px or without a unit, or in another unit without a viewBox).
    std::optional<double> pxPerInch;
    // Told of each note as it arises (may be empty); a font's note comes once per document.
    std::function<void(const ReadingNote &)> notes;
};

} // namespace lumbrava::svgdoc
