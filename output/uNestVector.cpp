/*
 * Turns the placed pieces of one sheet into SVG or DXF text and saves it. Both formats take the
 * same path: each outline is flattened to line segments, split into figures, relieved of the
 * stretches that common lines cut, and put in cut order by `cutPlan`. They differ in the function
 * that splits the figures and in the y axis, which points down in SVG and up in DXF. Text is built
 * with bare line feeds and gets its CR LF only when written. Coordinates go through
 * `FormatNestNumber`, so both formats round alike.
 */
#include "output/uNestVector.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/SafeFile.h"
#include "geometry/CutOrder.h"
#include "output/uNestLabels.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace lumbrava::output {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kLayerPecas = "Plycado Pro";
constexpr std::string_view kLayerChapa = "Plycado Pro - Chapa";
// Defects of a shaped sheet, under the name --sheet-shape reads them from.
constexpr std::string_view kLayerDefeitos = "defects";
constexpr std::string_view kLayerCommonLines = "Common lines";
constexpr int kMaxSignificantDigits = 18;
constexpr int kDecimals = 4;

std::string toChars(double value, std::chars_format format, int precision) {
    // Wide enough for any double in fixed notation with a handful of decimals.
    std::array<char, 400> buffer;
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision);
    // `to_chars` writes no terminating zero, so the length comes from `result.ptr`. It also
    // ignores the locale: the separator is a '.' everywhere, which the digit handling below relies
    // on.
    return std::string(buffer.data(), result.ptr);
}

// Adds one unit in the last digit of a run of decimal digits (a '.' is stepped over).
void incrementLastDigit(std::string &digits) {
    for (auto i = digits.size(); i-- > 0;) {
        if (digits[i] == '.')
            continue;
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    // Reached only when every digit was a 9 and has become 0: "9.99" is "0.00" here and leaves as
    // "10.00". "12.39" stops earlier, as "12.40".
    digits.insert(digits.begin(), '1');
}

bool isFlatStart(std::uint8_t type) {
    // The mask drops flags such as the close flag, which share the byte with the point type.
    return (type & gdiplus::PathPointType::TypeMask) == gdiplus::PathPointType::Start;
}

bool closesFigure(std::uint8_t type) {
    return (type & gdiplus::PathPointType::CloseSubpath) != 0;
}

// Text lines go out with CR LF, the last one included, as a saved string list writes them.
std::string withCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 2);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Drops a CR already there, so text that has CR LF does not end up with two CRs.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out += line;
        out += "\r\n";
        // Steps past the line feed, so a final one adds no blank line: "a\nb" and "a\nb\n" both
        // give two lines. Empty text stays empty.
        start = end + 1;
    }
    return out;
}

void addVertex(std::string &text, double x, double y, std::string_view layer = kLayerPecas) {
    AddDxfGroup(text, "0", "VERTEX");
    AddDxfGroup(text, "8", layer);
    AddDxfGroup(text, "10", FormatNestNumber(x));
    AddDxfGroup(text, "20", FormatNestNumber(y));
    AddDxfGroup(text, "30", "0");
}

// Opens a polyline that the caller must complete with its vertices and a SEQEND. A closed one gets
// its last side from the flag, so callers do not repeat the first point.
void beginPolyline(std::string &text, std::string_view layer, bool closed = true) {
    AddDxfGroup(text, "0", "POLYLINE");
    AddDxfGroup(text, "8", layer);
    AddDxfGroup(text, "66", "1");
    AddDxfGroup(text, "70", closed ? "1" : "0");
}

} // namespace

std::string FormatNestNumber(double Value) {
    // NaN and infinities are answered first, since the digit counting and rounding below need a
    // finite number.
    if (std::isnan(Value))
        return "NAN";
    if (std::isinf(Value))
        return Value < 0 ? "-INF" : "INF";

    const double magnitude = std::fabs(Value);
    // Below 1e14 all four decimals fit in the 18 digits: only larger values need their
    // integer digits counted, which costs a second conversion per number.
    const int integerDigits =
        magnitude < 1e14
            ? 1
            : static_cast<int>(toChars(std::floor(magnitude), std::chars_format::fixed, 0).size());
    // Too many integer digits for fixed notation: 1e18 has 19, so it goes out as one digit, 17
    // decimals and "E+18". `Value` is passed with its sign here, unlike the fixed branch, which
    // works on the magnitude.
    if (integerDigits > kMaxSignificantDigits) {
        std::string text = toChars(Value, std::chars_format::scientific, kMaxSignificantDigits - 1);
        text[text.find('e')] = 'E';
        return text;
    }

    // Large numbers give up decimals to stay within 18 digits: 1e14 has 15 integer digits and
    // keeps 3.
    const int decimals = std::min(kDecimals, kMaxSignificantDigits - integerDigits);
    // An exact half at the last kept decimal means magnitude * 2^(decimals + 1) is an odd
    // integer; to_chars would round it to even, the file format rounds it away from zero.
    const double scaled = std::ldexp(magnitude, decimals + 1);
    std::string text;
    // With four decimals `scaled` is the magnitude times 32. For 0.03125 that is exactly 1, an odd
    // integer, so it is a tie; for 0.0625 it is 2, which four decimals hold exactly.
    if (scaled == std::floor(scaled) && std::fmod(scaled, 2.0) == 1.0) {
        // One more decimal shows a tie exactly, ending in 5. Dropping that 5 and adding one to the
        // digit before it rounds up: "0.03125" becomes "0.0312", then "0.0313".
        text = toChars(magnitude, std::chars_format::fixed, decimals + 1);
        text.pop_back();
        incrementLastDigit(text);
        if (text.back() == '.')
            text.pop_back();
    } else {
        text = toChars(magnitude, std::chars_format::fixed, decimals);
    }
    // Pads with zeros the decimals given up above, so fixed notation has four places after the
    // point whatever the size of the number.
    if (decimals < kDecimals) {
        if (decimals == 0)
            text += '.';
        text.append(static_cast<std::size_t>(kDecimals - decimals), '0');
    }
    // The sign goes on after rounding, and only if a digit other than 0 is left: -0.00001 gives
    // "0.0000", not "-0.0000".
    if (Value < 0 && text.find_first_not_of("0.") != std::string::npos)
        text.insert(text.begin(), '-');
    return text;
}

// Puts code and value on a line each. A value must not contain a line break, because readers take
// the lines in pairs and every later pair would shift.
void AddDxfGroup(std::string &text, std::string_view code, std::string_view value) {
    text += code;
    text += '\n';
    text += value;
    text += '\n';
}

void GetFlatOutline(const gdiplus::GraphicsPath &Path, std::vector<gdiplus::PointF> &Points,
                    std::vector<std::uint8_t> &Types) {
    Points.clear();
    Types.clear();
    // Flattening changes a path in place, so it is done on a clone and the caller's path keeps its
    // curves. The 0.1 is the largest distance allowed between a curve and its segments, in the
    // path's own units.
    const std::unique_ptr<gdiplus::GraphicsPath> clone = Path.Clone();
    if (!clone || clone->Flatten(nullptr, 0.1f) != gdiplus::Status::Ok)
        throw Error("Falha ao preparar contorno para exportacao.");
    const int count = clone->GetPointCount();
    Points.resize(static_cast<std::size_t>(count));
    Types.resize(static_cast<std::size_t>(count));
    // A path without points is not an error: both lists stay empty and the reads are skipped.
    if (count == 0)
        return;
    if (clone->GetPathPoints(Points.data(), count) != gdiplus::Status::Ok)
        throw Error("Falha ao ler pontos do contorno.");
    if (clone->GetPathTypes(Types.data(), count) != gdiplus::Status::Ok)
        throw Error("Falha ao ler tipos do contorno.");
}

namespace {

// One figure of a piece: points s..e of the piece's outline or of its open lines, or an open
// remnant of an outline figure that a common line partly cuts (its own points, outline frame).
struct TCutRun {
    bool Lines = false;
    // Both ends are included. They index the arrays of the piece chosen by `Lines`, and are
    // ignored when `Remnant` has points.
    std::size_t S = 0, E = 0;
    std::vector<gdiplus::PointF> Remnant;
};

// A piece's flattened outline and open lines, and its figures in cut order.
struct TCutPiece {
    // Not owned: it points into the entries given to `cutPlan`, which must outlive the plan.
    const TNestVectorEntry *Entry = nullptr;
    // Index 0 is the outline and 1 the open lines; `Points[k]` and `Types[k]` run in parallel.
    std::vector<gdiplus::PointF> Points[2];
    std::vector<std::uint8_t> Types[2];
    std::vector<TCutRun> Runs;
};

// A point of a piece in the sheet frame (mm, y up).
std::pair<double, double> sheetPoint(const TNestVectorEntry &entry, gdiplus::PointF p) {
    // Piece points have y down from the piece's top edge. With Y = 10 and Height = 50, a point at
    // y = 5 lies at 10 + 50 - 5 = 55 on the sheet.
    return {entry.X + static_cast<double>(p.X), entry.Y + entry.Height - static_cast<double>(p.Y)};
}

// A remnant counts as the outline it comes from: after what lies inside it.
geometry::TCutItem cutItemOf(const TCutPiece &piece, const TCutRun &run) {
    const bool remnant = !run.Remnant.empty();
    const std::vector<gdiplus::PointF> &points =
        remnant ? run.Remnant : piece.Points[run.Lines ? 1 : 0];
    const std::size_t s = remnant ? 0 : run.S, e = remnant ? points.size() - 1 : run.E;
    geometry::TCutItem item;
    item.Open = run.Lines;
    // Starting from infinities lets the first point set all four sides, wherever the piece lies.
    item.Left = item.Bottom = std::numeric_limits<double>::infinity();
    item.Right = item.Top = -std::numeric_limits<double>::infinity();
    for (std::size_t i = s; i <= e; ++i) {
        const auto [x, y] = sheetPoint(*piece.Entry, points[i]);
        item.Left = std::min(item.Left, x);
        item.Right = std::max(item.Right, x);
        item.Bottom = std::min(item.Bottom, y);
        item.Top = std::max(item.Top, y);
    }
    std::tie(item.StartX, item.StartY) = sheetPoint(*piece.Entry, points[s]);
    // A closed figure ends where it starts, while open lines and remnants end at their last point.
    // The next travel is measured from the right place only if this is kept.
    std::tie(item.EndX, item.EndY) = sheetPoint(*piece.Entry, points[run.Lines || remnant ? e : s]);
    return item;
}

// The open remnants of the closed figure at points s..e once the stretches a common line cuts
// are left out; empty when none of them lies on the figure.
std::vector<std::vector<gdiplus::PointF>> remnantsOf(const std::vector<gdiplus::PointF> &points,
                                                     std::size_t s, std::size_t e,
                                                     const std::vector<TNestStretch> &omitted) {
    std::vector<std::vector<gdiplus::PointF>> remnants;
    std::vector<gdiplus::PointF> figure(points.begin() + static_cast<std::ptrdiff_t>(s),
                                        points.begin() + static_cast<std::ptrdiff_t>(e) + 1);
    // A repeated closing point is dropped, since edges wrap round with `% m` and it would add an
    // edge of no length.
    if (figure.size() > 1 && figure.front() == figure.back())
        figure.pop_back();
    const std::size_t m = figure.size();
    if (m < 2)
        return remnants;
    // Per edge k (figure[k] to figure[k + 1]), the intervals of its parameter left out.
    std::vector<std::vector<std::pair<double, double>>> cuts(m);
    bool any = false;
    for (std::size_t k = 0; k < m; ++k) {
        const double ax = figure[k].X, ay = figure[k].Y;
        const double dx = figure[(k + 1) % m].X - ax, dy = figure[(k + 1) % m].Y - ay;
        const double l2 = dx * dx + dy * dy;
        // An edge of no length has no parameter, and the division by `l2` would fail; it keeps an
        // empty list of cuts.
        if (l2 == 0)
            continue;
        // Gives the place of a point along edge k as `t`, 0 at its start and 1 at its end, and
        // tells whether it lies on the edge. On the edge (0,0) to (10,0), the point (4,0) has t =
        // 0.4 and distance 0. The distance limit is in coordinate units, the limits on `t` are a
        // fraction of the edge.
        const auto param = [&](double x, double y, double &t) {
            t = ((x - ax) * dx + (y - ay) * dy) / l2;
            const double off = std::abs((x - ax) * dy - (y - ay) * dx) / std::sqrt(l2);
            return off < 1e-3 && t > -1e-6 && t < 1 + 1e-6;
        };
        for (const TNestStretch &stretch : omitted) {
            double t0 = 0, t1 = 0;
            // Both ends must lie on the same edge, so a stretch that runs past a corner cuts
            // nothing here. Taking the smaller and larger parameter lets a stretch run either way
            // along the edge.
            if (param(stretch.X0, stretch.Y0, t0) && param(stretch.X1, stretch.Y1, t1)) {
                cuts[k].emplace_back(std::clamp(std::min(t0, t1), 0.0, 1.0),
                                     std::clamp(std::max(t0, t1), 0.0, 1.0));
                any = true;
            }
        }
        // The walk below goes along each edge in its direction, so its cuts must come in ascending
        // order.
        std::sort(cuts[k].begin(), cuts[k].end());
    }
    if (!any)
        return remnants;
    const auto at = [&](std::size_t k, double t) {
        const gdiplus::PointF a = figure[k], b = figure[(k + 1) % m];
        return gdiplus::PointF(static_cast<float>(a.X + (b.X - a.X) * t),
                               static_cast<float>(a.Y + (b.Y - a.Y) * t));
    };
    std::size_t k0 = 0;
    // Needs no bound: `any` is set, so some edge has a cut.
    while (cuts[k0].empty())
        ++k0;
    // Starts just after a cut, not at the figure's first point, so a remnant that runs through
    // that point stays in one piece.
    std::vector<gdiplus::PointF> current{at(k0, cuts[k0].back().second)};
    const auto add = [&](gdiplus::PointF p) {
        if (current.empty() || !(current.back() == p))
            current.push_back(p);
    };
    const auto finish = [&](gdiplus::PointF end) {
        add(end);
        // Between two cuts that meet, only a single point is left, and it is dropped.
        if (current.size() >= 2 && !(current.size() == 2 && current[0] == current[1]))
            remnants.push_back(std::move(current));
        current.clear();
    };
    // Goes once round and ends on edge `k0` again, at the cuts before the start. For the square
    // (0,0), (10,0), (10,10), (0,10) with (2,0) to (6,0) left out, the walk starts at (6,0),
    // passes the three other corners and (0,0), and ends at (2,0): one remnant of six points.
    for (std::size_t step = 1; step <= m; ++step) {
        const std::size_t k = (k0 + step) % m;
        add(figure[k]);
        for (const auto &[t0, t1] : cuts[k]) {
            finish(at(k, t0));
            add(at(k, t1));
        }
    }
    return remnants;
}

// The pieces of a sheet in cut order, each with its figures in cut order: open lines and
// holes before the outline around them, a piece inside another's hole before that hole,
// then the nearest next piece from the sheet's lower-left corner. `runsOf` splits a path's
// points into the figures a writer writes (outline or open lines).
template <class RunsOf>
std::vector<TCutPiece> cutPlan(const TNestVectorEntries &entries, RunsOf runsOf) {
    std::vector<TCutPiece> pieces;
    for (const TNestVectorEntry &entry : entries) {
        // An entry without an outline is skipped whole, its open lines included.
        if (entry.Path == nullptr)
            continue;
        TCutPiece &piece = pieces.emplace_back();
        piece.Entry = &entry;
        for (int k = 0; k < 2; ++k) {
            const gdiplus::GraphicsPath *path = k == 0 ? entry.Path : entry.Lines;
            if (path == nullptr)
                continue;
            GetFlatOutline(*path, piece.Points[k], piece.Types[k]);
            for (const auto &[s, e] : runsOf(piece.Types[k], k == 1)) {
                // Only outlines lose stretches; open lines (k == 1) are queued as they are. The
                // stretches must be in the outline's own frame, because they are compared with
                // points not yet moved to the sheet.
                if (k == 0 && entry.Omitted != nullptr && !entry.Omitted->empty()) {
                    auto remnants = remnantsOf(piece.Points[0], s, e, *entry.Omitted);
                    for (auto &remnant : remnants)
                        piece.Runs.push_back({false, 0, 0, std::move(remnant)});
                    if (!remnants.empty())
                        continue;
                }
                piece.Runs.push_back({k == 1, s, e, {}});
            }
        }
    }
    // Kept in step with `pieces`, one item per piece, because the order found for `parts` is used
    // to index `pieces`.
    std::vector<geometry::TCutItem> parts;
    for (TCutPiece &piece : pieces) {
        std::vector<geometry::TCutItem> items;
        for (const TCutRun &run : piece.Runs)
            items.push_back(cutItemOf(piece, run));
        geometry::TCutItem part;
        part.Left = part.Bottom = std::numeric_limits<double>::infinity();
        part.Right = part.Top = -std::numeric_limits<double>::infinity();
        for (const geometry::TCutItem &item : items) {
            part.Left = std::min(part.Left, item.Left);
            part.Right = std::max(part.Right, item.Right);
            part.Bottom = std::min(part.Bottom, item.Bottom);
            part.Top = std::max(part.Top, item.Top);
        }
        if (!items.empty()) {
            // Figures are ordered inside the piece first, from its lower-left corner. The pieces
            // can be ordered only afterwards, as the start and end of each depend on its first and
            // last figure.
            const std::vector<std::size_t> order =
                geometry::CutOrder(items, part.Left, part.Bottom);
            std::vector<TCutRun> runs;
            for (std::size_t i : order)
                runs.push_back(piece.Runs[i]);
            piece.Runs = std::move(runs);
            part.StartX = items[order.front()].StartX;
            part.StartY = items[order.front()].StartY;
            part.EndX = items[order.back()].EndX;
            part.EndY = items[order.back()].EndY;
        } else {
            // A piece without figures still holds its place in `parts`; zeros replace the
            // infinities, which would otherwise reach the ordering.
            part.Left = part.Right = part.Bottom = part.Top = 0;
        }
        parts.push_back(part);
    }
    std::vector<TCutPiece> ordered;
    ordered.reserve(pieces.size());
    for (std::size_t i : geometry::CutOrder(parts))
        ordered.push_back(std::move(pieces[i]));
    return ordered;
}

using TRunBounds = std::vector<std::pair<std::size_t, std::size_t>>;

// The SVG's figures: from each start to the point before the next.
TRunBounds svgRuns(const std::vector<std::uint8_t> &types, bool) {
    // Every point falls in some run, even a figure of one point. Types start, line, line, start,
    // line give (0, 2) and (3, 4). The unnamed flag is there so that `cutPlan` can call this and
    // `dxfRuns` alike.
    TRunBounds runs;
    for (std::size_t s = 0; s < types.size();) {
        std::size_t e = s;
        while (e + 1 < types.size() && !isFlatStart(types[e + 1]))
            ++e;
        runs.emplace_back(s, e);
        s = e + 1;
    }
    return runs;
}

// The DXF's polylines: an outline's runs up to a close or the next start, of three points or
// more (fewer enclose nothing); an open line's runs up to the next start, of two or more.
TRunBounds dxfRuns(const std::vector<std::uint8_t> &types, bool lines) {
    TRunBounds runs;
    const std::size_t count = types.size();
    for (std::size_t s = 0; s < count;) {
        std::size_t e = s;
        while (e + 1 < count && (lines || !closesFigure(types[e])) && !isFlatStart(types[e + 1]))
            ++e;
        // Both ends count, so a difference of 2 means three points. If an outline closes at index
        // 2 and two stray points follow with no new start, (0, 2) is kept and (3, 4) is dropped.
        if (e - s >= (lines ? 1u : 2u))
            runs.emplace_back(s, e);
        s = e + 1;
    }
    return runs;
}

} // namespace

std::string NestSvgText(double W, double H, const TNestVectorEntries &Entries,
                        bool IncludeSheetOutline, const std::vector<TNestLine> *CommonLines,
                        const std::vector<TNestLabel> *Labels, const geometry::SheetShape *Shape) {
    const std::string w = FormatNestNumber(W);
    const std::string h = FormatNestNumber(H);
    std::string text;
    // The viewBox has the same numbers as the size in mm, so one drawing unit is one millimetre
    // and coordinates need no scaling.
    text += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "mm\" height=\"" + h +
            "mm\" viewBox=\"0 0 " + w + " " + h + "\">\n";
    // `Shape` takes the place of the plain rectangle and is drawn only when the outline is asked
    // for.
    if (IncludeSheetOutline && Shape != nullptr) {
        const auto rings = [&](const std::vector<const geometry::RingMm *> &list) {
            std::string d;
            for (const geometry::RingMm *ring : list) {
                for (std::size_t i = 0; i < ring->size(); ++i)
                    d += (i == 0 ? "M" : "L") + FormatNestNumber((*ring)[i].x) + " " +
                         FormatNestNumber(H - (*ring)[i].y) + " ";
                d += "Z ";
            }
            return d;
        };
        // Outline and holes share one path, so the even-odd rule takes the inner rings as holes
        // whichever way they run.
        std::vector<const geometry::RingMm *> sheet{&Shape->outline};
        for (const auto &hole : Shape->holes)
            sheet.push_back(&hole);
        text += "<path id=\"sheet\" fill=\"none\" fill-rule=\"evenodd\" stroke=\"red\" "
                "stroke-width=\"0.5\" d=\"" +
                rings(sheet) + "\"/>\n";
        if (!Shape->defects.empty()) {
            std::vector<const geometry::RingMm *> defects;
            for (const auto &defect : Shape->defects)
                defects.push_back(&defect);
            text += "<path id=\"defects\" fill=\"none\" stroke=\"#ff8c00\" "
                    "stroke-width=\"0.5\" d=\"" +
                    rings(defects) + "\"/>\n";
        }
    } else if (IncludeSheetOutline) {
        text += "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h +
                "\" fill=\"none\" stroke=\"red\" stroke-width=\"0.5\"/>\n";
    }

    // Each piece is one path element, and the figures inside its data follow the cut order.
    for (const TCutPiece &piece : cutPlan(Entries, svgRuns)) {
        const TNestVectorEntry &entry = *piece.Entry;
        text += "<path fill=\"none\" stroke=\"#17458c\" stroke-width=\"0.3\" d=\"";
        for (const TCutRun &run : piece.Runs) {
            // A remnant carries no point types: its first point is a move, the rest are lines, and
            // no Z follows, which would draw the stretch left out.
            if (!run.Remnant.empty()) {
                for (std::size_t i = 0; i < run.Remnant.size(); ++i) {
                    text += i == 0 ? 'M' : 'L';
                    text += FormatNestNumber(entry.X + static_cast<double>(run.Remnant[i].X));
                    text += ' ';
                    text += FormatNestNumber(H - entry.Y - entry.Height +
                                             static_cast<double>(run.Remnant[i].Y));
                    text += ' ';
                }
                continue;
            }
            const std::vector<gdiplus::PointF> &points = piece.Points[run.Lines ? 1 : 0];
            const std::vector<std::uint8_t> &types = piece.Types[run.Lines ? 1 : 0];
            for (std::size_t i = run.S; i <= run.E; ++i) {
                const double x = entry.X + static_cast<double>(points[i].X);
                // Same place as `sheetPoint`, measured from the top: with H = 100, Y = 10, Height
                // = 50 and a point at y = 5 this gives 45, which is 100 - 55.
                const double y = H - entry.Y - entry.Height + static_cast<double>(points[i].Y);
                text += isFlatStart(types[i]) ? 'M' : 'L';
                text += FormatNestNumber(x);
                text += ' ';
                text += FormatNestNumber(y);
                text += ' ';
                // Closing follows the path's own flags here, whereas the DXF closes every whole
                // outline figure.
                if (closesFigure(types[i]))
                    text += "Z ";
            }
        }
        text += "\"/>\n";
    }
    if (CommonLines != nullptr && !CommonLines->empty()) {
        text += "<path id=\"common-lines\" fill=\"none\" stroke=\"#d0021b\" "
                "stroke-width=\"0.3\" d=\"";
        // Common lines are already in sheet coordinates with y up, so only the flip by H is
        // needed.
        for (const TNestLine &line : *CommonLines)
            text += "M" + FormatNestNumber(line.X0) + " " + FormatNestNumber(H - line.Y0) + " L" +
                    FormatNestNumber(line.X1) + " " + FormatNestNumber(H - line.Y1) + " ";
        text += "\"/>\n";
    }
    if (Labels)
        text += SvgEtiquetas(*Labels, H);
    text += "</svg>\n";
    return text;
}

std::string NestDxfText(double W, double H, const TNestVectorEntries &Entries,
                        bool IncludeSheetOutline, const std::vector<TNestLine> *CommonLines,
                        const std::vector<TNestLabel> *Labels, const geometry::SheetShape *Shape) {
    std::string text;
    AddDxfGroup(text, "0", "SECTION");
    AddDxfGroup(text, "2", "HEADER");
    AddDxfGroup(text, "0", "ENDSEC");
    AddDxfGroup(text, "0", "SECTION");
    AddDxfGroup(text, "2", "ENTITIES");
    if (IncludeSheetOutline && Shape != nullptr) {
        // Ring points are in the sheet frame with y up, as in the DXF, so they go out without a
        // flip.
        const auto ring = [&](const geometry::RingMm &points, std::string_view layer) {
            beginPolyline(text, layer);
            for (const geometry::PointMm &p : points)
                addVertex(text, p.x, p.y);
            AddDxfGroup(text, "0", "SEQEND");
        };
        ring(Shape->outline, kLayerChapa);
        for (const auto &hole : Shape->holes)
            ring(hole, kLayerChapa);
        for (const auto &defect : Shape->defects)
            ring(defect, kLayerDefeitos);
    } else if (IncludeSheetOutline) {
        beginPolyline(text, kLayerChapa);
        addVertex(text, 0, 0);
        addVertex(text, W, 0);
        addVertex(text, W, H);
        addVertex(text, 0, H);
        AddDxfGroup(text, "0", "SEQEND");
    }

    for (const TCutPiece &piece : cutPlan(Entries, dxfRuns)) {
        for (const TCutRun &run : piece.Runs) {
            const bool remnant = !run.Remnant.empty();
            const std::vector<gdiplus::PointF> &points =
                remnant ? run.Remnant : piece.Points[run.Lines ? 1 : 0];
            // Only a whole outline figure is closed. Closing a remnant would cut again the stretch
            // that the common line already covers.
            beginPolyline(text, kLayerPecas, !run.Lines && !remnant);
            for (std::size_t i = remnant ? 0 : run.S; i <= (remnant ? points.size() - 1 : run.E);
                 ++i) {
                const auto [x, y] = sheetPoint(*piece.Entry, points[i]);
                addVertex(text, x, y);
            }
            AddDxfGroup(text, "0", "SEQEND");
        }
    }
    // Written after the pieces, each as an open polyline of two vertices on its own layer, so they
    // can be told from the pieces' cuts.
    if (CommonLines != nullptr)
        for (const TNestLine &line : *CommonLines) {
            beginPolyline(text, kLayerCommonLines, false);
            addVertex(text, line.X0, line.Y0, kLayerCommonLines);
            addVertex(text, line.X1, line.Y1, kLayerCommonLines);
            AddDxfGroup(text, "0", "SEQEND");
        }
    // Labels are entities too, so they must come before the ENDSEC that ends the section.
    if (Labels)
        text += DxfEtiquetas(*Labels);
    AddDxfGroup(text, "0", "ENDSEC");
    AddDxfGroup(text, "0", "EOF");
    return text;
}

void WriteNestSvg(const std::string &FileName, double W, double H,
                  const TNestVectorEntries &Entries, bool IncludeSheetOutline,
                  const std::vector<TNestLine> *CommonLines,
                  const std::vector<TNestLabel> *Labels, const geometry::SheetShape *Shape) {
    // The whole text is built before the file is touched, so an outline that cannot be read throws
    // without changing an existing file.
    const std::string text =
        NestSvgText(W, H, Entries, IncludeSheetOutline, CommonLines, Labels, Shape);
    // The byte order mark is put on after the line ends are converted, and is only in the saved
    // file, not in what `NestSvgText` returns.
    platform::writeFileAtomically(FileName, std::string(kUtf8Bom) + withCrLf(text));
}

void WriteNestDxf(const std::string &FileName, double W, double H,
                  const TNestVectorEntries &Entries, bool IncludeSheetOutline,
                  const std::vector<TNestLine> *CommonLines,
                  const std::vector<TNestLabel> *Labels, const geometry::SheetShape *Shape) {
    // Every text of the file is ASCII, so it reads the same in any ANSI code page.
    const std::string text =
        NestDxfText(W, H, Entries, IncludeSheetOutline, CommonLines, Labels, Shape);
    // No byte order mark here, unlike the SVG: the first line of a DXF has to be a group code.
    platform::writeFileAtomically(FileName, withCrLf(text));
}

} // namespace lumbrava::output
