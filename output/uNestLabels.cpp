/*
 * Finds a place for each part's label and writes the labels as SVG, DXF or PDF. PosicionarEtiqueta
 * looks for the largest text box that fits in the part's material and turns to placeBeside when
 * the text would be too small. EtiquetasDasChapas runs this for a whole job and can add glyph
 * outlines, which need the finished position and height. A label holds its centre, angle and size
 * in sheet millimetres with y up; each writer converts from there to its own axes and baseline.
 */
#include "output/uNestLabels.h"

#include "bindings/platform/Errors.h"
#include "bindings/svgdoc/GlyphOutlines.h"
#include "geometry/Polygon.h"
#include "geometry/SheetShape.h"
#include "output/uNestPdf.h"
#include "output/uNestVector.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <queue>

namespace lumbrava::output {

namespace {

struct Vec {
    double x = 0;
    double y = 0;
};

struct Segment {
    Vec a;
    Vec b;
};

// Half the height of the box a label must keep clear, in font sizes: capitals, descenders
// and accents fit in it.
constexpr double kHalfBox = 0.6;
// Room kept between a label's box and the outline, mm.
constexpr double kClearanceMm = 0.3;
// Gap between a part's box and a label placed beside it, mm.
constexpr double kBesideGapMm = 1;
// The search stops refining cells that cannot improve the best by more than this, mm, or by
// more than this share of the best: a large part's label needs no finer centre.
constexpr double kPrecisionMm = 0.02;
constexpr double kPrecisionShare = 0.02;
// Bounds the work on intricate outlines: once this many cells exist, the queue is still emptied
// but no cell is split further.
constexpr int kMaxCells = 20000;

// Positive angles turn counter-clockwise with y up: (1, 0) turned by pi / 2 gives (0, 1).
Vec rotate(Vec v, double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// The figures of the placed outline in sheet mm, y up, as closed segments.
std::vector<Segment> outlineSegments(const geometry::TPecaNesting &peca) {
    std::vector<Segment> segments;
    if (!peca.PathFinal)
        return segments;
    std::vector<gdiplus::PointF> points;
    std::vector<std::uint8_t> types;
    GetFlatOutline(*peca.PathFinal, points, types);
    // The path's y runs down from the top of the part's box: with PosYMm 100, a height of 50 and Y
    // 10, the point lies at 140.
    const auto at = [&](std::size_t i) {
        return Vec{peca.PosXMm + points[i].X, peca.PosYMm + peca.AlturaRotacionadaMm - points[i].Y};
    };
    for (std::size_t s = 0; s < points.size();) {
        std::size_t e = s;
        // A figure ends at a point that carries the close flag or just before the next start
        // point.
        while (e + 1 < points.size() && (types[e] & gdiplus::PathPointType::CloseSubpath) == 0 &&
               (types[e + 1] & gdiplus::PathPointType::TypeMask) != gdiplus::PathPointType::Start)
            ++e;
        // Fewer than three points enclose no area and are dropped. The last point is joined to the
        // first even without a close flag, because the even-odd test needs closed rings.
        if (e - s >= 2)
            for (std::size_t i = s; i <= e; ++i)
                segments.push_back({at(i), at(i == e ? s : i + 1)});
        s = e + 1;
    }
    return segments;
}

// Even-odd: inside the material of the outline.
bool insideMaterial(const std::vector<Segment> &segments, Vec p) {
    bool inside = false;
    // The sign of a crossing is not used, so the direction in which a hole is drawn does not
    // matter: a ray from inside the hole crosses an even number of times and the point counts as
    // outside.
    for (const Segment &s : segments)
        if (geometry::rayCrossing(s.a, s.b, p) != 0)
            inside = !inside;
    return inside;
}

// The smallest max(|dx|, |dy|) from `p` to a point of the segment: the half side of the
// largest square centred on `p` that the segment does not enter.
double chebyshevDistance(const Segment &s, Vec p) {
    const double ax = s.a.x - p.x, ay = s.a.y - p.y;
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const auto value = [&](double t) {
        return std::max(std::fabs(ax + t * dx), std::fabs(ay + t * dy));
    };
    // Seen from `p`, max(|x|, |y|) along the segment is made of straight stretches, so its minimum
    // lies at an end or at a kink. From (4, 0) to (0, 4) with `p` at the origin, both ends give 4
    // and the kink at t = 0.5 gives 2.
    double best = std::min(value(0), value(1));
    // The kinks where |x(t)| = |y(t)|, and where either crosses zero.
    const double candidates[4][2] = {
        {dx - dy, ay - ax}, {dx + dy, -(ax + ay)}, {dx, -ax}, {dy, -ay}};
    // A zero denominator means that this kink does not exist, as for a level, upright or 45 degree
    // segment.
    for (const auto &[den, num] : candidates)
        if (den != 0) {
            const double t = num / den;
            if (t > 0 && t < 1)
                best = std::min(best, value(t));
        }
    return best;
}

// Signed: positive inside the material.
double signedDistance(const std::vector<Segment> &segments, Vec p) {
    // Without segments the result is minus infinity, since no point is inside then.
    double d = HUGE_VAL;
    for (const Segment &s : segments)
        d = std::min(d, chebyshevDistance(s, p));
    return insideMaterial(segments, p) ? d : -d;
}

struct Cell {
    Vec c;
    double h = 0; // half side
    double d = 0; // signed distance of the centre
    // No point of the cell is more than h from its centre in this measure, and a move of h changes
    // the distance by at most h. So nothing in the cell can beat this value, which makes it a
    // sound reason to drop the cell.
    double bound() const { return d + h; }
};

// The point of the material farthest (Chebyshev) from every segment, by cells refined from a
// grid; its distance is negative when there is no material. Every centre looked at is added
// to `seen`.
Cell farthestPoint(const std::vector<Segment> &segments, std::vector<Cell> &seen) {
    Cell best{{0, 0}, 0, -HUGE_VAL};
    if (segments.empty())
        return best;
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    // The starts alone give the whole box: the figures are closed, so each end is also the start
    // of a segment.
    for (const Segment &s : segments) {
        minX = std::min(minX, s.a.x);
        maxX = std::max(maxX, s.a.x);
        minY = std::min(minY, s.a.y);
        maxY = std::max(maxY, s.a.y);
    }
    const double w = maxX - minX, h = maxY - minY;
    // Written as a negation so that a NaN size returns here too. `seen` is still empty then and
    // the distance is minus infinity.
    if (!(w > 0 && h > 0))
        return best;
    double size = std::min(w, h);
    // Cells as wide as the short side number about long side / short side. A ratio of 12000 is
    // above the limit of 5000, so the side doubles once and the estimate falls to 3000.
    while ((w / size) * (h / size) > kMaxCells / 4)
        size *= 2;
    // Returns a copy, so growth of `seen` cannot leave the caller with a dangling reference.
    const auto make = [&](Vec c, double half) {
        seen.push_back(Cell{c, half, signedDistance(segments, c)});
        return seen.back();
    };
    const auto lower = [](const Cell &a, const Cell &b) { return a.bound() < b.bound(); };
    std::priority_queue<Cell, std::vector<Cell>, decltype(lower)> queue(lower);
    for (double x = minX; x < maxX; x += size)
        for (double y = minY; y < maxY; y += size)
            queue.push(make({x + size / 2, y + size / 2}, size / 2));
    // The middle of the box is a first best that lets poor cells be dropped early. It has no
    // extent, so it is not queued for splitting.
    best = make({minX + w / 2, minY + h / 2}, 0);
    int cells = static_cast<int>(queue.size());
    while (!queue.empty()) {
        const Cell cell = queue.top();
        queue.pop();
        if (cell.d > best.d)
            best = cell;
        // Cells come off the queue with the highest bound first. One whose bound gains no more
        // than the tolerance is not split: with a best of 10 the tolerance is 0.2, with a best of
        // 0.5 it is 0.02.
        if (cell.bound() - best.d <= std::max(kPrecisionMm, kPrecisionShare * best.d) ||
            cells >= kMaxCells)
            continue;
        const double q = cell.h / 2;
        // The four quarters cover the cell completely, so no spot is lost by the split.
        for (const Vec o : {Vec{-q, -q}, Vec{q, -q}, Vec{-q, q}, Vec{q, q}})
            queue.push(make({cell.c.x + o.x, cell.c.y + o.y}, q));
        cells += 4;
    }
    return best;
}

// The comparisons are strict, so boxes that merely touch do not overlap.
bool overlaps(Vec c, Vec half, double left, double bottom, double right, double top) {
    return c.x + half.x > left && c.x - half.x < right && c.y + half.y > bottom &&
           c.y - half.y < top;
}

// Whether the box of centre `c` and half size `half` lies on a shaped sheet's material: inside
// its outline, off its holes and defects. No corner of theirs lies in the box, and the box's
// bottom, middle and top lines each run inside one stretch of the sheet.
bool onMaterial(const geometry::SheetShape &shape, Vec c, Vec half) {
    std::vector<geometry::RingMm> rings{shape.outline};
    rings.insert(rings.end(), shape.holes.begin(), shape.holes.end());
    rings.insert(rings.end(), shape.defects.begin(), shape.defects.end());
    const double x0 = c.x - half.x, x1 = c.x + half.x, y0 = c.y - half.y, y1 = c.y + half.y;
    // The two tests complement each other: corners reveal a small hole lying between the three
    // lines, while the lines reveal a box that is off the sheet or wholly inside a hole, where no
    // corner falls in the box.
    for (const geometry::RingMm &ring : rings)
        for (const geometry::PointMm &p : ring)
            if (p.x > x0 && p.x < x1 && p.y > y0 && p.y < y1)
                return false;
    for (const double y : {y0, c.y, y1}) {
        const auto spans = geometry::SpansAt(rings, y);
        if (std::none_of(spans.begin(), spans.end(),
                         [&](const auto &s) { return s.first <= x0 && s.second >= x1; }))
            return false;
    }
    return true;
}

// Level text of the smallest height beside the part's box: below, above, right or left,
// the first that stays on the sheet (on a shaped one, on its material) clear of the other
// parts' boxes.
void placeBeside(TNestLabel &label, const geometry::TPecaNesting &peca,
                 const geometry::TChapaResultado &chapa, double larguraMm, double alturaMm,
                 double advance) {
    const double s = kLabelMinHeightMm;
    label.Height = s;
    label.Width = advance * s;
    label.Angle = 0;
    label.Inside = false;
    const Vec half{label.Width / 2, kHalfBox * s};
    const double left = peca.PosXMm, bottom = peca.PosYMm;
    const double right = left + peca.LarguraRotacionadaMm;
    const double top = bottom + peca.AlturaRotacionadaMm;
    const double cx = (left + right) / 2, cy = (bottom + top) / 2;
    // The order is the order of preference. Each centre keeps the gap plus half the text's box
    // away from the part's box.
    const Vec candidates[] = {{cx, bottom - kBesideGapMm - half.y},
                              {cx, top + kBesideGapMm + half.y},
                              {right + kBesideGapMm + half.x, cy},
                              {left - kBesideGapMm - half.x, cy}};
    const auto onSheet = [&](Vec c) {
        return c.x - half.x >= 0 && c.x + half.x <= larguraMm && c.y - half.y >= 0 &&
               c.y + half.y <= alturaMm && (!chapa.Forma || onMaterial(*chapa.Forma, c, half));
    };
    // The neighbours' boxes are tested and not their outlines, so a spot in the hollow of a
    // neighbour is turned down as well.
    const auto clear = [&](Vec c) {
        for (const geometry::TPecaNesting *other : chapa.Pecas)
            if (other != nullptr && other != &peca &&
                overlaps(c, half, other->PosXMm, other->PosYMm,
                         other->PosXMm + other->LarguraRotacionadaMm,
                         other->PosYMm + other->AlturaRotacionadaMm))
                return false;
        return true;
    };
    const Vec *chosen = nullptr;
    for (const Vec &c : candidates)
        if (onSheet(c) && clear(c)) {
            chosen = &c;
            break;
        }
    // No spot is both on the sheet and clear, so the first one on the sheet is taken even though
    // it covers another part's box.
    for (const Vec &c : candidates)
        if (chosen == nullptr && onSheet(c))
            chosen = &c;
    Vec c = chosen ? *chosen : candidates[0];
    if (!chosen) {
        // The last resort is the spot below, pushed into the sheet's rectangle whatever the
        // sheet's shape. Taking the middle into both bounds keeps the lower from passing the
        // upper, as std::clamp requires: on a 100 mm width a half width of 60 makes both 50, which
        // centres the text.
        c.x = std::clamp(c.x, std::min(half.x, larguraMm / 2),
                         std::max(larguraMm - half.x, larguraMm / 2));
        c.y = std::clamp(c.y, std::min(half.y, alturaMm / 2),
                         std::max(alturaMm - half.y, alturaMm / 2));
    }
    label.X = c.x;
    label.Y = c.y;
}

std::string escapeXml(const std::string &text) {
    std::string out;
    // Going byte by byte is enough: the escaped characters are ASCII and do not occur inside a
    // multi-byte UTF-8 character.
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// UTF-8 to code points; a byte that is not valid UTF-8 reads as '?'.
std::u32string decodeUtf8(const std::string &text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // How many bytes follow, read from the top bits of the lead byte; -1 for a byte that
        // cannot start a character.
        const int extra = c < 0x80         ? 0
                          : (c >> 5) == 6  ? 1
                          : (c >> 4) == 14 ? 2
                          : (c >> 3) == 30 ? 3
                                           : -1;
        // A sequence that would run past the end costs one byte, and reading goes on with the
        // next.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
            out += U'?';
            ++i;
            continue;
        }
        // The mask keeps the value bits of the lead byte. C3 A9 gives 3, then 3 * 64 + 41 = 233,
        // which is U+00E9.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char n =
                static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            ok = ok && (n & 0xC0) == 0x80;
            cp = (cp << 6) | (n & 0x3F);
        }
        out += ok ? cp : U'?';
        // After a bad sequence just its first byte is skipped, so a valid character behind it is
        // not swallowed.
        i += ok ? static_cast<std::size_t>(extra) + 1 : 1;
    }
    return out;
}

std::string dxfText(const std::string &text) {
    std::string out;
    for (const char32_t cp : decodeUtf8(text)) {
        // Control characters are escaped as well, because a DXF value has to stay on one line.
        // U+00E9 is written as \U+00E9.
        if (cp >= 0x20 && cp < 0x7F) {
            out += static_cast<char>(cp);
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\U+%04X", static_cast<unsigned>(cp));
            out += buf;
        }
    }
    return out;
}

} // namespace

double LarguraEtiqueta(const std::string &text) {
    svgdoc::FontSpec font;
    font.family = kLabelFont;
    // Measured at size 1, so that a caller gets the width at a given height by multiplying.
    font.size = 1;
    try {
        return svgdoc::textLineAdvance(text, font);
    } catch (const Error &) {
        // No font at all: a typical width per character.
        return 0.63 * static_cast<double>(decodeUtf8(text).size());
    }
}

std::string NomeForma(const geometry::TPecaNesting &peca) {
    // A part without a shape and an Error while reading the name both end in an empty text;
    // TextoEtiqueta then falls back to the number.
    try {
        if (peca.ShapeRef)
            return peca.ShapeRef->name();
    } catch (const Error &) {
    }
    return {};
}

int CopiasDaForma(const std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas,
                  const geometry::TPecaNesting &peca) {
    if (!peca.ShapeRef)
        return 1;
    int n = 0;
    // Copies are parts that share one shape object; shapes that look alike but are separate
    // objects count apart.
    for (const auto &p : pecas)
        if (p && p->ShapeRef.get() == peca.ShapeRef.get())
            ++n;
    // At least 1, even when `peca` itself is not in the list.
    return n > 0 ? n : 1;
}

std::string TextoEtiqueta(const geometry::TPecaNesting &peca, int number, int copies) {
    std::string name;
    try {
        if (peca.ShapeRef) {
            name = peca.ShapeRef->label();
            // Blanks at both ends are removed; those inside turn into spaces one for one, so the
            // label stays on a single line.
            const auto blank = [](char c) {
                return c == ' ' || c == '\t' || c == '\r' || c == '\n';
            };
            while (!name.empty() && blank(name.back()))
                name.pop_back();
            name.erase(name.begin(), std::find_if_not(name.begin(), name.end(), blank));
            std::replace_if(name.begin(), name.end(), blank, ' ');
        }
    } catch (const Error &) {
    }
    // The label is preferred, then the shape's name, then the number. An Error from label() also
    // arrives here with an empty name.
    if (name.empty())
        name = NomeForma(peca);
    if (name.empty())
        name = std::to_string(number);
    // Copia counts from 0: with Copia 1 of 3 copies the text ends in " 2/3".
    if (copies > 1)
        name += " " + std::to_string(peca.Copia + 1) + "/" + std::to_string(copies);
    return name;
}

std::string TextoEtiqueta(const geometry::TPecaNesting &peca,
                          const std::vector<std::unique_ptr<geometry::TPecaNesting>> &pieces) {
    // A part missing from `pieces` keeps number 0, and one without a shape keeps total 0, which
    // like 1 adds no copy number.
    int number = 0, total = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const geometry::TPecaNesting &p = *pieces[i];
        if (&p == &peca && number == 0)
            number = static_cast<int>(i) + 1;
        if (p.ShapeRef && peca.ShapeRef && p.ShapeRef.get() == peca.ShapeRef.get())
            ++total;
    }
    return TextoEtiqueta(peca, number, total);
}

TNestLabel PosicionarEtiqueta(const geometry::TPecaNesting &peca, const std::string &text,
                              const geometry::TChapaResultado &chapa, double larguraMm,
                              double alturaMm) {
    TNestLabel label;
    label.Text = text;
    // The floor keeps the squeeze below finite when the text is empty and has no width.
    const double advance = std::max(LarguraEtiqueta(text), 0.1);
    // The text follows the part's turn but is kept above -90 and up to 90 degrees, so it is not
    // upside down: a rotation of 135 gives 45, and 270 gives -90 and then 90.
    double angle = std::fmod(-peca.AnguloRotacao, 180.0);
    if (angle <= -90)
        angle += 180;
    else if (angle > 90)
        angle -= 180;
    // An exact 0 lets the SVG and DXF writers leave out the rotation.
    if (std::fabs(angle) < 1e-9)
        angle = 0;
    const double radians = angle * std::numbers::pi / 180;
    // In the text's frame, x squeezed so that the text's box is a square: the farthest point
    // from the outline in Chebyshev distance then centres the largest box.
    const double squeeze = 2 * kHalfBox / advance;
    const Vec centre{peca.PosXMm + peca.LarguraRotacionadaMm / 2,
                     peca.PosYMm + peca.AlturaRotacionadaMm / 2};
    std::vector<Segment> segments = outlineSegments(peca);
    // Puts the origin in the middle of the part's box, turns the text level and then squeezes, in
    // that order; the way back below has to undo the steps in reverse.
    const auto toFrame = [&](Vec p) {
        const Vec u = rotate({p.x - centre.x, p.y - centre.y}, -radians);
        return Vec{u.x * squeeze, u.y};
    };
    for (Segment &s : segments)
        s = {toFrame(s.a), toFrame(s.b)};
    std::vector<Cell> seen;
    Cell best = farthestPoint(segments, seen);
    // Of the centres as good as the best (or where the label fits at full size), the one
    // nearest the middle of the part's box: a label sits where a person looks for it.
    const double good = std::min(best.d - std::max(kPrecisionMm, kPrecisionShare * best.d),
                                 kHalfBox * kLabelHeightMm + kClearanceMm);
    // Dividing by the squeeze makes this a distance in millimetres again.
    const auto offCentre = [&](const Cell &c) { return std::hypot(c.c.x / squeeze, c.c.y); };
    for (const Cell &c : seen)
        if (c.d >= good && offCentre(c) < offCentre(best))
            best = c;
    // A distance of 6.3 allows (6.3 - 0.3) / 0.6 = 10 before the cap at the full height.
    const double size = std::min(kLabelHeightMm, (best.d - kClearanceMm) / kHalfBox);
    // A part without material has a distance of minus infinity and ends up here too; as a negation
    // the test also covers NaN.
    if (!(size >= kLabelMinHeightMm)) {
        placeBeside(label, peca, chapa, larguraMm, alturaMm, advance);
        return label;
    }
    // The squeeze is undone before the turn, because it applies along the text and not along the
    // sheet's x.
    const Vec p = rotate({best.c.x / squeeze, best.c.y}, radians);
    label.X = centre.x + p.x;
    label.Y = centre.y + p.y;
    label.Height = size;
    label.Width = advance * size;
    label.Angle = angle;
    label.Inside = true;
    return label;
}

TNestSheetLabels
EtiquetasDasChapas(const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
                   const std::vector<std::unique_ptr<geometry::TPecaNesting>> &pieces,
                   double larguraMm, double alturaMm, bool asOutlines) {
    // Each piece's number and its shape's count, read once for every label.
    std::map<const geometry::TPecaNesting *, int> numbers;
    std::map<const void *, int> totals;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        numbers.emplace(pieces[i].get(), static_cast<int>(i) + 1);
        if (pieces[i]->ShapeRef)
            ++totals[pieces[i]->ShapeRef.get()];
    }
    TNestSheetLabels sheets;
    sheets.reserve(chapas.size());
    for (const auto &chapa : chapas) {
        // A sheet without labels still gets its empty list, since callers pick a sheet's labels by
        // its index.
        std::vector<TNestLabel> &labels = sheets.emplace_back();
        for (const geometry::TPecaNesting *peca : chapa->Pecas) {
            // Skipped parts leave no gap, so a position in `labels` need not match the one in
            // Pecas.
            if (peca == nullptr || !peca->PathFinal)
                continue;
            const auto number = numbers.find(peca);
            const auto total = peca->ShapeRef ? totals.find(peca->ShapeRef.get()) : totals.end();
            const std::string text =
                TextoEtiqueta(*peca, number == numbers.end() ? 0 : number->second,
                              total == totals.end() ? 0 : total->second);
            labels.push_back(PosicionarEtiqueta(*peca, text, *chapa,
                                                geometry::LarguraDaChapa(*chapa, larguraMm),
                                                geometry::AlturaDaChapa(*chapa, alturaMm)));
            if (asOutlines)
                labels.back().Outline = ContornoEtiqueta(labels.back());
        }
    }
    return sheets;
}

std::vector<std::vector<gdiplus::PointF>> ContornoEtiqueta(const TNestLabel &label) {
    svgdoc::FontSpec font;
    font.family = kLabelFont;
    font.size = label.Height;
    const svgdoc::PathData glyphs =
        svgdoc::textLineOutline(label.Text, font, 0, 0, svgdoc::TextAnchor::Middle);
    const double radians = label.Angle * std::numbers::pi / 180;
    // Glyphs are laid out y down from the baseline; the label's frame is y up from its centre.
    const auto map = [&](svgdoc::Point g) {
        // Negating y turns the axis up, and the baseline then drops by its share of the height so
        // that the label's centre lies at the origin. Turning before that step would swing the
        // text about its baseline instead.
        const Vec p = rotate({g.x, -g.y - kLabelBaseline * label.Height}, radians);
        return gdiplus::PointF{static_cast<float>(label.X + p.x),
                               static_cast<float>(label.Y + p.y)};
    };
    std::vector<std::vector<gdiplus::PointF>> figures;
    for (const svgdoc::SubPath &sub : glyphs) {
        std::vector<gdiplus::PointF> &figure = figures.emplace_back();
        figure.push_back(map(sub.start));
        svgdoc::Point from = sub.start;
        for (const svgdoc::PathSegment &seg : sub.segments) {
            if (seg.cubic) {
                constexpr int kSteps = 8;
                // The start point is in the figure already, so k begins at 1; at k = 8 the point
                // is the curve's end. At t = 0.5 the four weights are 1/8, 3/8, 3/8 and 1/8.
                for (int k = 1; k <= kSteps; ++k) {
                    const double t = static_cast<double>(k) / kSteps, u = 1 - t;
                    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                    figure.push_back(
                        map({a * from.x + b * seg.c1.x + c * seg.c2.x + d * seg.end.x,
                             a * from.y + b * seg.c1.y + c * seg.c2.y + d * seg.end.y}));
                }
            } else {
                figure.push_back(map(seg.end));
            }
            // Straight pieces move the start on as well, since a curve that follows begins where
            // they end.
            from = seg.end;
        }
        // Fewer than three points enclose no area. The SVG and DXF writers close the figures that
        // stay.
        if (figure.size() < 3)
            figures.pop_back();
    }
    return figures;
}

std::string SvgEtiquetas(const std::vector<TNestLabel> &labels, double alturaMm) {
    if (labels.empty())
        return {};
    std::string text = "<g id=\"" + std::string(kLabelLayer) + "\">\n";
    for (const TNestLabel &label : labels) {
        // SVG's y runs down from the top: on a sheet 1000 high a label at Y 200 is drawn at 800.
        // `alturaMm` must therefore be the height used for the rest of the drawing.
        const double x = label.X, y = alturaMm - label.Y;
        if (!label.Outline.empty()) {
            text += "<path fill=\"none\" stroke=\"" + std::string(kLabelColour) +
                    "\" stroke-width=\"0.1\" d=\"";
            for (const auto &figure : label.Outline) {
                for (std::size_t i = 0; i < figure.size(); ++i) {
                    text += i == 0 ? 'M' : 'L';
                    text += FormatNestNumber(figure[i].X) + " " +
                            FormatNestNumber(alturaMm - static_cast<double>(figure[i].Y)) + " ";
                }
                text += "Z ";
            }
            // The title keeps the label's wording in the file, as the path holds nothing but
            // shapes.
            text += "\"><title>" + escapeXml(label.Text) + "</title></path>\n";
            continue;
        }
        // The y given is the baseline, a little below the centre. textLength holds the drawn width
        // to the measured one even when the viewer substitutes another font.
        text += "<text x=\"" + FormatNestNumber(x) + "\" y=\"" +
                FormatNestNumber(y + kLabelBaseline * label.Height) + "\" font-family=\"" +
                kLabelFont + "\" font-size=\"" + FormatNestNumber(label.Height) +
                "\" text-anchor=\"middle\" textLength=\"" + FormatNestNumber(label.Width) +
                "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" + kLabelColour + "\"";
        // The sign changes because y runs down here, and the turn is about the label's centre, not
        // the baseline point.
        if (label.Angle != 0)
            text += " transform=\"rotate(" + FormatNestNumber(-label.Angle) + " " +
                    FormatNestNumber(x) + " " + FormatNestNumber(y) + ")\"";
        text += ">" + escapeXml(label.Text) + "</text>\n";
    }
    text += "</g>\n";
    return text;
}

std::string DxfEtiquetas(const std::vector<TNestLabel> &labels) {
    std::string text;
    const std::string aci = std::to_string(kLabelAci);
    for (const TNestLabel &label : labels) {
        if (!label.Outline.empty()) {
            for (const auto &figure : label.Outline) {
                AddDxfGroup(text, "0", "POLYLINE");
                AddDxfGroup(text, "8", kLabelLayer);
                AddDxfGroup(text, "62", aci);
                // 66 announces the vertices that follow up to SEQEND, and 70 with 1 closes the
                // figure, so its first point need not be repeated.
                AddDxfGroup(text, "66", "1");
                AddDxfGroup(text, "70", "1");
                for (const gdiplus::PointF &p : figure) {
                    AddDxfGroup(text, "0", "VERTEX");
                    AddDxfGroup(text, "8", kLabelLayer);
                    AddDxfGroup(text, "10", FormatNestNumber(p.X));
                    AddDxfGroup(text, "20", FormatNestNumber(p.Y));
                    AddDxfGroup(text, "30", "0");
                }
                AddDxfGroup(text, "0", "SEQEND");
            }
            continue;
        }
        const std::string x = FormatNestNumber(label.X), y = FormatNestNumber(label.Y);
        AddDxfGroup(text, "0", "TEXT");
        AddDxfGroup(text, "8", kLabelLayer);
        AddDxfGroup(text, "62", aci);
        AddDxfGroup(text, "10", x);
        AddDxfGroup(text, "20", y);
        AddDxfGroup(text, "30", "0");
        // DXF heights are capital heights.
        AddDxfGroup(text, "40", FormatNestNumber(label.Height * 2 * kLabelBaseline));
        AddDxfGroup(text, "1", dxfText(label.Text));
        // DXF angles are counter-clockwise degrees with y up, as in the label, so neither sign nor
        // position needs converting.
        if (label.Angle != 0)
            AddDxfGroup(text, "50", FormatNestNumber(label.Angle));
        // 72 with 1 and 73 with 2 centre the text both ways on the point in 11 and 21, so the
        // label's centre is written without a baseline offset.
        AddDxfGroup(text, "72", "1");
        AddDxfGroup(text, "11", x);
        AddDxfGroup(text, "21", y);
        AddDxfGroup(text, "31", "0");
        AddDxfGroup(text, "73", "2");
    }
    return text;
}

std::string PdfEtiquetas(const std::vector<TNestLabel> &labels, double ox, double oy, double s) {
    if (labels.empty())
        return {};
    std::string ops = "0.85 0 0.85 rg\n";
    for (const TNestLabel &label : labels) {
        const double radians = label.Angle * std::numbers::pi / 180;
        const double c = std::cos(radians), n = std::sin(radians);
        // PDF shows text from the left end of its baseline, so that point is worked out from the
        // centre: half a width back and the baseline share down, both turned with the text.
        const Vec start = rotate({-label.Width / 2, -kLabelBaseline * label.Height}, radians);
        // Millimetres are scaled first and shifted after: a start at 100 mm with `s` 0.5 and `ox`
        // 42 lands at 92.
        const double x = ox + (label.X + start.x) * s, y = oy + (label.Y + start.y) * s;
        // Tm takes the turn and the start point in one matrix, which for a level label is 1 0 0 1
        // x y. The label is written as text here even when it has an Outline.
        ops += "BT /F1 " + FormatPdfNumber(label.Height * s) + " Tf " + FormatPdfNumber(c) + " " +
               FormatPdfNumber(n) + " " + FormatPdfNumber(-n) + " " + FormatPdfNumber(c) + " " +
               FormatPdfNumber(x) + " " + FormatPdfNumber(y) + " Tm 0 0 Td (" +
               EscapePdfText(label.Text) + ") Tj ET\n";
    }
    return ops;
}

} // namespace lumbrava::output
