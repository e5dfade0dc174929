// Reading a DXF file with dxflib into parts, and the parts into the SVG form the editor holds.

#include "bindings/dxfdoc/DxfColours.h"
#include "bindings/dxfdoc/DxfDocument.h"
#include "bindings/dxfdoc/DxfOutlines.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "bindings/platform/SafeFile.h"
#include "geometry/Polygon.h"
#include "i18n/uNestI18n.h"

#include <dl_creationadapter.h>
#include <dl_dxf.h>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>

namespace lumbrava::dxfdoc {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kMaxInsertDepth = 64;
// Blocks inserting blocks many times over multiply; past this many entities (every copy of
// an entity or of an insert, empty ones too) or this many copied outline segments the drawing
// is refused before it is expanded, rather than filling the memory or running for ever.
constexpr std::size_t kMaxPieces = 500'000;
constexpr std::size_t kMaxSegments = 2'000'000;
// Points and sizes past this are refused, so that products of two stay finite.
constexpr double kMaxCoordinate = 1e150;

// An entity's properties as read, not yet resolved: what "by layer" or "by block" means is known
// only when Expander::resolve sees the layer table and the surrounding insert.
struct Style {
    std::string layer;
    int aci = 256;   // 256 by layer, 0 by block
    int true24 = -1; // -1: none
    std::string handle;
};

// A text line or paragraph: its lines in its own frame (x along the text, y up, the
// insertion point at the origin) and where that frame lies.
struct TextEntity {
    std::vector<std::string> lines;
    Xform frame;
    double height = 1;    // of capitals
    int anchor = 0;       // 0 start, 1 middle, 2 end
    double firstLine = 0; // the first baseline's y in the frame (y up)
    double lineStep = 0;  // between baselines
};

// A text with its colour settled and an id for the SVG form. In expand() the id is the entity's
// handle at first; dxfToSvg replaces it with one derived from the insert.
struct PlacedText {
    TextEntity text;
    Rgb8 colour;
    std::string id;
    std::string layer; // when it differs from its shape's
};

// Holds either an outline piece or a text; when `text` is set, the piece stays empty.
struct Entity {
    Piece piece;
    std::optional<TextEntity> text;
    Style style;
};

struct Insert {
    std::string block;
    Xform placement; // one copy; `offsets` adds the array's others
    // One offset per copy, with (0, 0) for the first, so a plain insert has exactly one entry and
    // the loops over offsets need no special case.
    std::vector<Pt> offsets;
    Style style;
};

// Keeps inserts and entities in one list so that their drawing order survives; isInsert says which
// of the two members is filled.
struct Item {
    bool isInsert = false;
    Entity entity;
    Insert insert;
};

// `base` is the point of the block that lands on the insertion point; expand() subtracts it before
// placing the items.
struct Block {
    Pt base;
    std::vector<Item> items;
};

struct Layer {
    std::string name;
    Rgb8 colour;
    bool hidden = false;
};

struct Drawing {
    int insUnits = 0;
    std::vector<Layer> layers;
    std::vector<Item> model;
    std::map<std::string, Block> blocks;
};

std::string hexHandle(int handle) {
    // dxflib gives 0 for an entity without a handle (and for one it cannot read).
    if (handle <= 0)
        return {};
    // DXF writes handles as upper-case hexadecimal, so 255 becomes "FF" again.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, handle, 16);
    std::string s(buf, r.ptr);
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return char(std::toupper(c)); });
    return s;
}

// Lines of text, with line numbers, split at LF (CR LF and CR accepted).
struct LineReader {
    std::string_view text;
    std::size_t pos = 0;
    int line = 0;
    // Returns false once the text is used up; a line break at the very end yields no extra empty
    // line. `line` is then the number of the line just returned, counting from 1.
    bool next(std::string_view &out) {
        if (pos >= text.size())
            return false;
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        out = text.substr(pos, end - pos);
        pos = end;
        // CR and LF are skipped one after the other, so a CR LF pair counts as one line end and a
        // lone CR or LF does too.
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;
        ++line;
        return true;
    }
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Group codes whose value is a floating-point number in the DXF format; checkGroups parses those
// values and leaves the others alone.
bool isRealCode(int code) {
    return (code >= 10 && code <= 59) || (code >= 110 && code <= 149) ||
           (code >= 210 && code <= 239) || (code >= 460 && code <= 469) ||
           (code >= 1010 && code <= 1059);
}

// Group codes of 16-bit and 32-bit integers. Counts and flags (70 to 79) are read as 32-bit
// ones, as some programs write counts past 32,767 there.
bool isShortCode(int code) {
    return (code >= 60 && code <= 69) || (code >= 170 && code <= 179) ||
           (code >= 270 && code <= 289) || (code >= 370 && code <= 389) ||
           (code >= 400 && code <= 409) || (code >= 1060 && code <= 1070);
}
bool isLongCode(int code) {
    return (code >= 70 && code <= 79) || (code >= 90 && code <= 99) ||
           (code >= 420 && code <= 429) || (code >= 440 && code <= 459) || code == 1071;
}

// dxflib reads a line into 1,024 bytes and never gets past a longer one.
constexpr std::size_t kMaxLineLength = 1023;

struct Group {
    int code = 0;
    std::string_view value; // trimmed
    int line = 0;           // of the value
    std::string rewritten;  // a count brought down to what the entity holds
};

// A count group of an entity and the group that repeats once per counted item.
struct CountRule {
    std::string_view entity;
    int countCode;
    int itemCode;
};
constexpr std::array<CountRule, 5> kCounts{{{"LWPOLYLINE", 90, 10},
                                            {"SPLINE", 72, 40},
                                            {"SPLINE", 73, 10},
                                            {"SPLINE", 74, 11},
                                            {"LEADER", 76, 10}}};

// Checks the group structure before dxflib reads it, and gives the text dxflib is to read.
// dxflib takes what it can and says nothing about the rest, so that a broken file would load
// as a part of its drawing; it allocates what a count says before it sees the items; and it
// reads lines by LF alone. So every line goes to it trimmed and ended by LF (CR LF and CR
// read alike), up to the EOF marker, with every count no larger than its entity's items.
std::string checkGroups(std::string_view text, const std::string &name) {
    if (text.starts_with("AutoCAD Binary DXF"))
        throw FileError(platform::formatText(i18n::Translate("dxf_binary"), name));
    if (text.find('\0') != std::string_view::npos)
        throw FileError(platform::formatText(i18n::Translate("dxf_binary_data"), name));
    const auto at = [&](int line) { return name + ":" + std::to_string(line) + ": "; };
    LineReader r{text};
    std::string_view codeLine, value;
    bool sawSection = false, sawEof = false;
    std::vector<Group> groups;
    while (r.next(codeLine)) {
        const std::string_view c = trim(codeLine);
        if (c.empty() && r.pos >= text.size())
            break;
        int code = -1;
        const auto res = std::from_chars(c.data(), c.data() + c.size(), code);
        if (res.ec != std::errc() || res.ptr != c.data() + c.size() || code < 0 || code > 1071)
            throw FileError(at(r.line) + platform::formatText(i18n::Translate("dxf_no_group_code"),
                                                              c.substr(0, 40)));
        const int codeLineNo = r.line;
        if (!r.next(value))
            throw FileError(at(codeLineNo) + i18n::Translate("dxf_ends_in_group"));
        const std::string_view v = trim(value);
        if (v.size() > kMaxLineLength)
            throw FileError(at(r.line) + platform::formatText(i18n::Translate("dxf_long_line"),
                                                              std::to_string(v.size()),
                                                              std::to_string(kMaxLineLength)));
        groups.push_back({code, v, r.line, {}});
        if (code == 0 && v == "SECTION")
            sawSection = true;
        if (code == 0 && v == "EOF") {
            sawEof = true;
            break;
        }
        if (isRealCode(code)) {
            std::string_view n = v;
            if (!n.empty() && n.front() == '+')
                n.remove_prefix(1);
            double d = 0;
            const auto rr = std::from_chars(n.data(), n.data() + n.size(), d);
            if (rr.ec != std::errc() || rr.ptr != n.data() + n.size() || !std::isfinite(d))
                throw FileError(at(r.line) + platform::formatText(i18n::Translate("dxf_not_finite"),
                                                                  n.substr(0, 40)));
            if (code <= 40 && std::abs(d) > kMaxCoordinate)
                throw FileError(at(r.line) +
                                platform::formatText(i18n::Translate("dxf_coordinate_range"),
                                                     n.substr(0, 40), std::to_string(code)));
        } else if (isShortCode(code) || isLongCode(code)) {
            // A whole number that its type cannot hold; other text is read as dxflib reads it.
            std::string_view n = v;
            if (!n.empty() && n.front() == '+')
                n.remove_prefix(1);
            long long k = 0;
            const auto rr = std::from_chars(n.data(), n.data() + n.size(), k);
            const long long limit = isShortCode(code) ? 32767 : 2147483647;
            if (rr.ptr == n.data() + n.size() && !n.empty() &&
                (rr.ec == std::errc::result_out_of_range ||
                 (rr.ec == std::errc() && (k > limit || k < -limit - 1))))
                throw FileError(at(r.line) +
                                platform::formatText(i18n::Translate("dxf_number_range"),
                                                     v.substr(0, 40), std::to_string(code)));
        }
    }
    if (!sawSection)
        throw FileError(platform::formatText(i18n::Translate("dxf_no_section"), name));
    if (!sawEof)
        throw FileError(at(r.line) + i18n::Translate("dxf_no_eof"));

    // Counts against the items that follow them in their entity.
    for (std::size_t begin = 0; begin < groups.size();) {
        std::size_t end = begin + 1;
        while (end < groups.size() && groups[end].code != 0)
            ++end;
        for (const CountRule &rule : kCounts) {
            if (groups[begin].value != rule.entity)
                continue;
            long long items = 0;
            for (std::size_t k = begin + 1; k < end; ++k)
                items += groups[k].code == rule.itemCode;
            for (std::size_t k = begin + 1; k < end; ++k) {
                if (groups[k].code != rule.countCode)
                    continue;
                long long declared = 0;
                const auto rr =
                    std::from_chars(groups[k].value.data(),
                                    groups[k].value.data() + groups[k].value.size(), declared);
                if (rr.ec == std::errc() && declared > items)
                    groups[k].rewritten = std::to_string(items);
            }
        }
        begin = end;
    }
    std::string out;
    out.reserve(text.size());
    for (const Group &g : groups) {
        out += std::to_string(g.code);
        out += '\n';
        out += g.rewritten.empty() ? g.value : std::string_view(g.rewritten);
        out += '\n';
    }
    return out;
}

// B-spline to cubic Bezier pieces, in homogeneous coordinates so that weights count.
struct H {
    // While a curve is evaluated, x and y are already multiplied by w; the real point is (x / w, y
    // / w).
    double x = 0, y = 0, w = 1;
};

// Evaluates a spline of degree p at t by repeated blending of the control points k - p to k. The
// caller must pass the knot span k that contains t, with p <= k < P.size().
H deBoor(int p, const std::vector<double> &U, const std::vector<H> &P, int k, double t) {
    std::vector<H> d(static_cast<std::size_t>(p + 1));
    for (int j = 0; j <= p; ++j)
        d[static_cast<std::size_t>(j)] = P[static_cast<std::size_t>(j + k - p)];
    // j runs downwards because d[j] needs the previous round's d[j - 1]; running upwards would
    // read values already overwritten.
    for (int r = 1; r <= p; ++r)
        for (int j = p; j >= r; --j) {
            const double lo = U[static_cast<std::size_t>(j + k - p)];
            const double hi = U[static_cast<std::size_t>(j + 1 + k - r)];
            // Repeated knots give an interval of zero width, where the weight is set to 0 instead
            // of dividing by zero.
            const double a = hi > lo ? (t - lo) / (hi - lo) : 0;
            H &dj = d[static_cast<std::size_t>(j)];
            const H &dm = d[static_cast<std::size_t>(j - 1)];
            dj = {(1 - a) * dm.x + a * dj.x, (1 - a) * dm.y + a * dj.y, (1 - a) * dm.w + a * dj.w};
        }
    return d[static_cast<std::size_t>(p)];
}

// Converts one spline into segments of `out`. With fewer than two points `out` stays empty, and
// flush() then drops the piece.
void splineSegments(int p, std::vector<double> U, std::vector<H> P, bool rational, Piece &out) {
    const int n = static_cast<int>(P.size());
    if (n < 2)
        return;
    if (p < 1 || p >= n || p > 25) {
        // No curve of that degree over these points: the control polygon stands in.
        out.start = {P[0].x, P[0].y};
        for (int i = 1; i < n; ++i)
            out.segs.push_back(
                {false,
                 {},
                 {},
                 {P[static_cast<std::size_t>(i)].x, P[static_cast<std::size_t>(i)].y}});
        return;
    }
    if (static_cast<int>(U.size()) != n + p + 1) {
        // A uniform clamped knot vector stands in for a missing or wrong one.
        U.clear();
        // For 5 points of degree 3 this gives the nine knots 0 0 0 0 1 2 2 2 2; the repeated end
        // values make the curve start and finish on its outer control points.
        for (int i = 0; i < n + p + 1; ++i)
            U.push_back(std::clamp(i - p, 0, n - p));
    }
    // This comes after the control polygon branch, which reads plain coordinates. From here on the
    // points are weighted.
    for (H &h : P)
        h = {h.x * h.w, h.y * h.w, h.w};
    // The derivative curve: degree p - 1 on U[1 .. m-1].
    std::vector<H> Q;
    for (int i = 0; i + 1 < n; ++i) {
        // A derivative control point is p times the difference of two neighbours over their knot
        // span; an empty span gives zero instead of a division by zero.
        const double span =
            U[static_cast<std::size_t>(i + p + 1)] - U[static_cast<std::size_t>(i + 1)];
        const double s = span > 0 ? p / span : 0;
        const H &a = P[static_cast<std::size_t>(i)], &b = P[static_cast<std::size_t>(i + 1)];
        Q.push_back({s * (b.x - a.x), s * (b.y - a.y), s * (b.w - a.w)});
    }
    const std::vector<double> U1(U.begin() + 1, U.end() - 1);
    // Gives the point and its derivative by the quotient rule, (A' - w' C) / w. The derivative
    // curve has lost its first knot, so the same span carries the index k - 1 there.
    const auto point = [&](int k, double t, Pt &c, Pt &dc) {
        const H a = deBoor(p, U, P, k, t);
        const H da = p > 1 ? deBoor(p - 1, U1, Q, k - 1, t) : Q[static_cast<std::size_t>(k - 1)];
        c = {a.x / a.w, a.y / a.w};
        dc = {(da.x - da.w * c.x) / a.w, (da.y - da.w * c.y) / a.w};
    };
    bool first = true;
    for (int k = p; k < n; ++k) {
        // Spans between repeated knots have no length and would add degenerate segments, so they
        // are passed over.
        const double t0 = U[static_cast<std::size_t>(k)], t1 = U[static_cast<std::size_t>(k + 1)];
        if (!(t1 > t0))
            continue;
        if (p == 1) {
            // Straight spans.
            if (first) {
                const H &a = P[static_cast<std::size_t>(k - 1)];
                out.start = {a.x / a.w, a.y / a.w};
                first = false;
            }
            const H &b = P[static_cast<std::size_t>(k)];
            out.segs.push_back({false, {}, {}, {b.x / b.w, b.y / b.w}});
            continue;
        }
        // A polynomial cubic span is one Bezier exactly; anything else is fitted by pieces.
        const int parts = (!rational && p <= 3) ? 1 : 8;
        // Neighbouring pieces evaluate the same parameter at their common border and use the
        // derivative there, so a fitted span stays smooth across its eight pieces.
        for (int s = 0; s < parts; ++s) {
            const double a = t0 + (t1 - t0) * s / parts, b = t0 + (t1 - t0) * (s + 1) / parts;
            Pt c0, d0, c3, d3;
            point(k, a, c0, d0);
            point(k, b, c3, d3);
            if (first) {
                out.start = c0;
                first = false;
            }
            // A Bezier's control point lies a third of the interval along the tangent: with t from
            // 0 to 3, h is 1 and the first one is c0 + d0.
            const double h = (b - a) / 3;
            out.segs.push_back(
                {true, {c0.x + d0.x * h, c0.y + d0.y * h}, {c3.x - d3.x * h, c3.y - d3.y * h}, c3});
        }
    }
}

// An angle of thousands of turns within a turn, so that walking it to the other end of an
// arc takes a few steps; smaller ones stay as they are.
double withinTurns(double angle, double turn) {
    return std::abs(angle) < 1000 * turn ? angle : std::fmod(angle, turn);
}

class Reader : public DL_CreationAdapter {
public:
    Drawing drawing;

    void setVariableInt(const std::string &key, int value, int) override {
        if (key == "$INSUNITS")
            drawing.insUnits = value;
    }
    void addLayer(const DL_LayerData &data) override {
        flush();
        const DL_Attributes &a = attributes;
        Layer l;
        l.name = data.name;
        // A negative colour marks a layer that is off, so its absolute value is the real index.
        // Zero falls back to 7.
        const int aci = std::abs(a.getColor());
        l.colour = a.getColor24() >= 0 ? trueColour(a.getColor24()) : aciColour(aci ? aci : 7);
        // Frozen (flag 1) or off (a negative colour).
        l.hidden = (data.flags & 1) != 0 || data.off || a.getColor() < 0;
        drawing.layers.push_back(std::move(l));
    }
    void addBlock(const DL_BlockData &data) override {
        flush();
        Block b;
        b.base = {data.bpx, data.bpy};
        // A block defined again under the same name replaces the earlier one. The pointer stays
        // valid while more blocks are added, because std::map does not move its elements.
        current_ = &drawing.blocks[data.name];
        *current_ = std::move(b);
    }
    void endBlock() override {
        // Flushing before current_ is cleared matters: a polyline that ends the block would
        // otherwise land in the model space.
        flush();
        current_ = nullptr;
    }
    // dxflib calls endSection at more places than a section's end (within POLYLINE's
    // vertices too), so a pending polyline waits for its SEQEND or the next entity.
    void endSequence() override { flush(); }

    void addLine(const DL_LineData &d) override {
        flush();
        Piece p;
        p.start = {d.x1, d.y1};
        p.segs.push_back({false, {}, {}, {d.x2, d.y2}});
        add(std::move(p), false);
    }
    void addArc(const DL_ArcData &d) override {
        flush();
        double a0 = withinTurns(d.angle1, 360) * kPi / 180;
        double a1 = withinTurns(d.angle2, 360) * kPi / 180;
        while (a1 <= a0)
            a1 += 2 * kPi;
        Piece p;
        p.start = arcSegments({d.cx, d.cy}, d.radius, a0, a1, p.segs);
        add(std::move(p), true);
    }
    void addCircle(const DL_CircleData &d) override {
        flush();
        Piece p;
        p.start = arcSegments({d.cx, d.cy}, d.radius, 0, 2 * kPi, p.segs);
        p.closed = true;
        add(std::move(p), true);
    }
    void addEllipse(const DL_EllipseData &d) override {
        flush();
        double t0 = withinTurns(d.angle1, 2 * kPi), t1 = withinTurns(d.angle2, 2 * kPi);
        while (t1 <= t0)
            t1 += 2 * kPi;
        const bool full = std::abs(t1 - t0 - 2 * kPi) < 1e-9;
        if (full)
            t0 = 0, t1 = 2 * kPi;
        // The unit circle mapped onto the ellipse; the minor axis is N x major.
        const double nz = extrusionZ();
        Piece p;
        p.start = arcSegments({0, 0}, 1, t0, t1, p.segs);
        const Xform m{d.mx, d.my, -d.my * d.ratio * nz, d.mx * d.ratio * nz, d.cx, d.cy};
        p.transform(m);
        p.closed = full;
        add(std::move(p), false);
    }
    void addPolyline(const DL_PolylineData &d) override {
        flush();
        // 3D polylines and meshes have no outline in the plane.
        if (d.flags & (8 | 16 | 64)) {
            skip(d.flags & 8 ? "POLYLINE (3D)" : "POLYLINE (mesh)");
            return;
        }
        poly_ = PendingPoly{};
        poly_->closed = (d.flags & 1) != 0;
        poly_->style = style();
        poly_->nz = extrusionZ();
    }
    void addVertex(const DL_VertexData &d) override {
        if (poly_)
            poly_->vertices.push_back({d.x, d.y, d.bulge});
    }
    void addSpline(const DL_SplineData &d) override {
        flush();
        spline_ = PendingSpline{};
        spline_->degree = static_cast<int>(d.degree);
        spline_->closed = (d.flags & 1) != 0;
        spline_->rational = (d.flags & 4) != 0;
        spline_->style = style();
    }
    void addKnot(const DL_KnotData &d) override {
        if (spline_)
            spline_->knots.push_back(d.k);
    }
    void addControlPoint(const DL_ControlPointData &d) override {
        if (spline_)
            spline_->control.push_back({d.x, d.y, d.w > 0 ? d.w : 1});
    }
    void addFitPoint(const DL_FitPointData &d) override {
        if (spline_)
            spline_->fit.push_back({d.x, d.y});
    }
    void addInsert(const DL_InsertData &d) override {
        flush();
        Item item;
        item.isInsert = true;
        Insert &ins = item.insert;
        ins.block = d.name;
        ins.style = style();
        const double a = d.angle * kPi / 180;
        const double sx = d.sx == 0 ? 1 : d.sx, sy = d.sy == 0 ? 1 : d.sy;
        const double ca = std::cos(a), sa = std::sin(a);
        ins.placement = Xform{ca * sx, sa * sx, -sa * sy, ca * sy, d.ipx, d.ipy};
        const int cols = std::clamp(d.cols, 1, 100), rows = std::clamp(d.rows, 1, 100);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const double ox = c * d.colSp, oy = r * d.rowSp;
                ins.offsets.push_back({ca * ox - sa * oy, sa * ox + ca * oy});
            }
        // A negative extrusion mirrors the insert's object coordinates, array offsets too.
        if (extrusionZ() < 0) {
            ins.placement = Xform{-1, 0, 0, 1, 0, 0} * ins.placement;
            for (Pt &o : ins.offsets)
                o.x = -o.x;
        }
        items().push_back(std::move(item));
    }
    void addText(const DL_TextData &d) override {
        flush();
        TextEntity t;
        t.lines = {d.text};
        t.height = d.height > 0 ? d.height : 1;
        // Justified text hangs on its alignment point.
        const bool aligned = d.hJustification != 0 || d.vJustification != 0;
        const double x = aligned ? d.apx : d.ipx, y = aligned ? d.apy : d.ipy;
        t.anchor = d.hJustification == 1 || d.hJustification == 4 ? 1
                   : d.hJustification == 2                        ? 2
                                                                  : 0;
        switch (d.vJustification) {
        case 1:
            t.firstLine = 0.3 * t.height;
            break; // bottom: the descenders on the point
        case 2:
            t.firstLine = -0.5 * t.height;
            break; // middle
        case 3:
            t.firstLine = -t.height;
            break; // top
        default:
            t.firstLine = d.hJustification == 4 ? -0.5 * t.height : 0;
            break;
        }
        // dxflib hands text angles over in radians.
        addText(std::move(t), x, y, d.angle * 180 / kPi, d.xScaleFactor > 0 ? d.xScaleFactor : 1);
    }
    void addMText(const DL_MTextData &d) override {
        flush();
        TextEntity t;
        t.lines = mtextLines(d.text);
        t.height = d.height > 0 ? d.height : 1;
        const int ap = std::clamp(d.attachmentPoint, 1, 9);
        t.anchor = (ap - 1) % 3;
        t.lineStep = t.height * 5 / 3 * (d.lineSpacingFactor > 0 ? d.lineSpacingFactor : 1);
        const double block = t.height + t.lineStep * static_cast<double>(t.lines.size() - 1);
        const int row = (ap - 1) / 3;
        t.firstLine = row == 0 ? -t.height : row == 1 ? block / 2 - t.height : block - t.height;
        double angle = d.angle * 180 / kPi;
        if (d.dirx != 0 || d.diry != 0)
            angle = std::atan2(d.diry, d.dirx) * 180 / kPi;
        addText(std::move(t), d.ipx, d.ipy, angle, 1);
    }
    void addHatch(const DL_HatchData &) override { skip("HATCH"); }
    void addPoint(const DL_PointData &) override { skip("POINT"); }
    void addSolid(const DL_SolidData &) override { skip("SOLID"); }
    void addTrace(const DL_TraceData &) override { skip("TRACE"); }
    void add3dFace(const DL_3dFaceData &) override { skip("3DFACE"); }
    void addImage(const DL_ImageData &) override { skip("IMAGE"); }
    void addLeader(const DL_LeaderData &) override { skip("LEADER"); }
    void addXLine(const DL_XLineData &) override { skip("XLINE"); }
    void addRay(const DL_RayData &) override { skip("RAY"); }
    void addDimAlign(const DL_DimensionData &, const DL_DimAlignedData &) override {
        skip("DIMENSION");
    }
    void addDimLinear(const DL_DimensionData &, const DL_DimLinearData &) override {
        skip("DIMENSION");
    }
    void addDimRadial(const DL_DimensionData &, const DL_DimRadialData &) override {
        skip("DIMENSION");
    }
    void addDimDiametric(const DL_DimensionData &, const DL_DimDiametricData &) override {
        skip("DIMENSION");
    }
    void addDimAngular(const DL_DimensionData &, const DL_DimAngular2LData &) override {
        skip("DIMENSION");
    }
    void addDimAngular3P(const DL_DimensionData &, const DL_DimAngular3PData &) override {
        skip("DIMENSION");
    }
    void addDimOrdinate(const DL_DimensionData &, const DL_DimOrdinateData &) override {
        skip("DIMENSION");
    }

    // Has to be called after dxflib has finished, since a polyline or spline at the end of the
    // input may still be waiting.
    void finish() { flush(); }
    // Entities not read, by kind (only those of the model space and of blocks count).
    std::map<std::string, int> skipped;

private:
    // The bulge describes the segment from this vertex to the next one; on a closed polyline the
    // last vertex's bulge shapes the closing segment.
    struct Vertex {
        double x, y, bulge;
    };
    struct PendingPoly {
        std::vector<Vertex> vertices;
        bool closed = false;
        double nz = 1;
        Style style;
    };
    struct PendingSpline {
        int degree = 3;
        bool closed = false, rational = false;
        std::vector<double> knots;
        std::vector<H> control;
        std::vector<Pt> fit;
        Style style;
    };

    // MTEXT's formatting codes dropped, its paragraphs as lines.
    static std::vector<std::string> mtextLines(const std::string &raw) {
        // Starts with one empty line, so the result is never empty; addMText and dxfToSvg rely on
        // that.
        std::vector<std::string> lines(1);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c == '{' || c == '}')
                continue;
            // A backslash at the very end has no code after it and is kept as text.
            if (c != '\\' || i + 1 >= raw.size()) {
                lines.back() += c;
                continue;
            }
            const char code = raw[++i];
            if (code == 'P')
                lines.emplace_back();
            else if (code == '~')
                lines.back() += ' ';
            else if (code == '\\' || code == '{' || code == '}')
                lines.back() += code;
            else if (std::string_view("fFHCcAQTWpS").find(code) != std::string_view::npos) {
                // These codes carry a value up to a semicolon, which is skipped with them:
                // "\H2.5;AB\PCD" gives the lines "AB" and "CD". Without a semicolon the rest of
                // the text is dropped.
                const std::size_t end = raw.find(';', i);
                i = end == std::string::npos ? raw.size() : end;
            }
            // \L \l \O \o \K \k (under-, over-, strike-through) show no text.
        }
        return lines;
    }
    void addText(TextEntity t, double x, double y, double degrees, double widthFactor) {
        const double a = degrees * kPi / 180, ca = std::cos(a), sa = std::sin(a);
        // The width factor stretches just the axis along the text; the height is left to the font
        // size.
        t.frame = Xform{ca * widthFactor, sa * widthFactor, -sa, ca, x, y};
        if (extrusionZ() < 0)
            t.frame = Xform{-1, 0, 0, 1, 0, 0} * t.frame;
        Item item;
        item.entity.text = std::move(t);
        item.entity.style = style();
        items().push_back(std::move(item));
    }
    void skip(const char *kind) {
        flush();
        // A block's content counts whatever its paper-space mark says, while paper layout entities
        // outside blocks do not.
        if (current_ || !attributes.isInPaperSpace())
            ++skipped[kind];
    }
    double extrusionZ() {
        const double *dir = getExtrusion() ? getExtrusion()->getDirection() : nullptr;
        // Only the sign of z is used: the result is -1 for an entity seen from behind and 1
        // otherwise, also when no direction is given.
        return dir && dir[2] < 0 ? -1 : 1;
    }
    // Reads dxflib's current attributes, so it is right only inside the callback of the entity
    // itself.
    Style style() const {
        Style s;
        s.layer = attributes.getLayer();
        s.aci = attributes.getColor();
        s.true24 = attributes.getColor24();
        s.handle = hexHandle(attributes.getHandle());
        return s;
    }
    // Entities of a paper layout (title blocks, viewports) are not part of the drawing.
    std::vector<Item> &items() {
        // Paper items go to a list of their own that is not read again, so callers can store an
        // item without checking where it belongs.
        if (!current_ && attributes.isInPaperSpace())
            return paper_;
        return current_ ? current_->items : drawing.model;
    }
    // `ocs`: the entity's points are in its object coordinate system, which a negative
    // extrusion mirrors.
    void add(Piece p, bool ocs, std::optional<Style> s = std::nullopt) {
        if (ocs && extrusionZ() < 0)
            p.transform(Xform{-1, 0, 0, 1, 0, 0});
        Item item;
        item.entity.piece = std::move(p);
        // Waiting entities pass the style saved with them; for the others the current attributes
        // are still theirs.
        item.entity.style = s ? *s : style();
        items().push_back(std::move(item));
    }
    // Turns a waiting polyline or spline into a piece and stores it. It does nothing when none
    // waits, so it may be called freely.
    void flush() {
        if (poly_) {
            PendingPoly poly = std::move(*poly_);
            poly_.reset();
            const std::size_t n = poly.vertices.size();
            if (n >= 2) {
                Piece p;
                p.start = {poly.vertices[0].x, poly.vertices[0].y};
                // A closed polyline has one segment more than an open one, from the last vertex
                // back to the first; the modulo below makes that step.
                const std::size_t last = poly.closed ? n : n - 1;
                for (std::size_t i = 0; i < last; ++i) {
                    const Vertex &a = poly.vertices[i], &b = poly.vertices[(i + 1) % n];
                    if (std::abs(a.bulge) < 1e-12) {
                        p.segs.push_back({false, {}, {}, {b.x, b.y}});
                        continue;
                    }
                    // A bulge is tan(sweep / 4), positive counter-clockwise.
                    const double sweep = 4 * std::atan(a.bulge);
                    const double chord = std::hypot(b.x - a.x, b.y - a.y);
                    // Two equal vertices define no arc, and the direction of the chord would be a
                    // division by zero.
                    if (chord == 0)
                        continue;
                    // With bulge 1 and a chord of 10 the sweep is pi, r is 5 and h is 0, so the
                    // centre is the chord's middle. Beyond a half turn the cosine turns negative
                    // and moves the centre to the other side.
                    const double r = chord / (2 * std::sin(std::abs(sweep) / 2));
                    const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
                    const double h = r * std::cos(sweep / 2); // centre's distance from the chord
                    const double ux = -(b.y - a.y) / chord, uy = (b.x - a.x) / chord;
                    const double sgn = sweep > 0 ? 1 : -1;
                    const Pt c{mx + sgn * ux * h, my + sgn * uy * h};
                    const double a0 = std::atan2(a.y - c.y, a.x - c.x);
                    std::vector<Seg> arc;
                    arcSegments(c, r, a0, a0 + sweep, arc);
                    // The computed end differs from the vertex by rounding; setting it exactly
                    // keeps neighbouring segments joined.
                    arc.back().end = {b.x, b.y};
                    p.segs.insert(p.segs.end(), arc.begin(), arc.end());
                }
                p.closed = poly.closed;
                // The mirroring uses the saved nz and add() is told `false`, because the current
                // extrusion may already be that of the next entity.
                if (poly.nz < 0)
                    p.transform(Xform{-1, 0, 0, 1, 0, 0});
                if (!p.segs.empty())
                    add(std::move(p), false, poly.style);
            }
        }
        if (spline_) {
            PendingSpline sp = std::move(*spline_);
            spline_.reset();
            Piece p;
            // Control points define the curve exactly, so fit points count just when there are
            // fewer than two control points.
            if (sp.control.size() >= 2) {
                splineSegments(sp.degree, sp.knots, sp.control, sp.rational, p);
            } else if (sp.fit.size() >= 2) {
                // Fit points only: a smooth cubic through them (Catmull-Rom tangents, which
                // wrap round on a closed one).
                const std::vector<Pt> &f = sp.fit;
                const std::size_t n = f.size();
                // A closed fit curve repeats its first point as its last.
                const bool ring =
                    n > 3 && std::hypot(f[0].x - f[n - 1].x, f[0].y - f[n - 1].y) < 1e-9;
                // Neighbour lookup that tolerates indices past the ends. On a ring of five points
                // index -1 wraps to 3, as point 4 equals point 0; on an open curve it stays at the
                // end point.
                const auto at = [&](std::ptrdiff_t i) {
                    if (ring) {
                        const auto m = static_cast<std::ptrdiff_t>(n - 1);
                        return f[static_cast<std::size_t>(((i % m) + m) % m)];
                    }
                    return f[static_cast<std::size_t>(
                        std::clamp<std::ptrdiff_t>(i, 0, static_cast<std::ptrdiff_t>(n) - 1))];
                };
                p.start = f[0];
                for (std::size_t i = 0; i + 1 < n; ++i) {
                    const auto k = static_cast<std::ptrdiff_t>(i);
                    const Pt a = at(k - 1), b = f[i], c = f[i + 1], d = at(k + 2);
                    // The tangent at a point is half the way between its two neighbours, and a
                    // Bezier arm is a third of the tangent, hence the division by 6.
                    p.segs.push_back({true,
                                      {b.x + (c.x - a.x) / 6, b.y + (c.y - a.y) / 6},
                                      {c.x - (d.x - b.x) / 6, c.y - (d.y - b.y) / 6},
                                      c});
                }
            }
            // The closed flag alone is not enough: if the curve does not return to its start,
            // closing it would add a straight edge.
            p.closed = sp.closed &&
                       std::hypot(p.start.x - p.endPoint().x, p.start.y - p.endPoint().y) < 1e-6;
            if (!p.segs.empty())
                add(std::move(p), false, sp.style);
        }
    }

    Block *current_ = nullptr;
    std::vector<Item> paper_;
    std::optional<PendingPoly> poly_;
    std::optional<PendingSpline> spline_;
};

// Whether XML can hold the character: not the control characters other than tab, LF and CR,
// nor U+FFFE and U+FFFF.
bool xmlCharacter(unsigned code) {
    return code >= 0x20 ? code != 0xFFFE && code != 0xFFFF
                        : code == 0x09 || code == 0x0A || code == 0x0D;
}

// Text read from a file before version 2007 is in the drawing's code page; the common case
// is Latin-1/Windows-1252, which is taken when the text is not UTF-8 already. Characters that
// XML cannot hold are dropped, so that the document stays well-formed.
std::string toUtf8(const std::string &s) {
    std::string out;
    out.reserve(s.size());
    bool utf8 = true;
    for (std::size_t i = 0; i < s.size() && utf8;) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80                 ? 0
                              : c >= 0xC2 && c <= 0xDF ? 1
                              : c >= 0xE0 && c <= 0xEF ? 2
                              : c >= 0xF0 && c <= 0xF4 ? 3
                                                       : 4;
        unsigned code = n == 0 ? c : n == 1 ? c & 0x1Fu : n == 2 ? c & 0x0Fu : c & 0x07u;
        utf8 = n < 4 && i + n < s.size();
        for (std::size_t k = 1; utf8 && k <= n; ++k) {
            const unsigned char b = static_cast<unsigned char>(s[i + k]);
            utf8 = (b & 0xC0) == 0x80;
            code = (code << 6) | (b & 0x3Fu);
        }
        // No overlong forms, surrogates or code points past U+10FFFF.
        const unsigned least[] = {0, 0x80, 0x800, 0x10000};
        utf8 = utf8 && code >= least[n] && (code < 0xD800 || code > 0xDFFF) && code <= 0x10FFFF;
        if (utf8 && xmlCharacter(code))
            out.append(s, i, n + 1);
        i += n + 1;
    }
    if (utf8)
        return out;
    out.clear();
    for (unsigned char c : s) {
        if (c < 0x80) {
            if (xmlCharacter(c))
                out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A shape of the SVG form: a part or an insert, on one layer.
struct OutShape {
    std::string layer;
    std::string id;
    bool group = false;            // an insert, or a text
    std::vector<Part> parts;       // one for a part, the insert's parts for a group
    std::vector<PlacedText> texts; // a text, or the insert's texts
};

// Layer and colour after inheritance; for an insert this is the context its block's content
// inherits from.
struct Resolved {
    std::string layer;
    Rgb8 colour;
};

class Expander {
public:
    Expander(const Drawing &d, const std::string &name) : d_(d), name_(name) {
        for (const Layer &l : d.layers)
            layers_[l.name] = &l;
    }

    Rgb8 layerColour(const std::string &layer) const {
        const auto it = layers_.find(layer);
        // A layer missing from the table counts as black.
        return it != layers_.end() ? it->second->colour : Rgb8{0, 0, 0};
    }

    Resolved resolve(const Style &s, const Resolved *block) const {
        Resolved r;
        // Content drawn on layer "0" of a block moves to the layer of the insert; content on
        // another layer stays there.
        r.layer = (block && s.layer == "0") ? block->layer : s.layer;
        // A true colour outranks the index. "By block" outside a block has nothing to inherit from
        // and is treated like "by layer".
        if (s.true24 >= 0)
            r.colour = trueColour(s.true24);
        else if (s.aci == 0 && block)
            r.colour = block->colour;
        else if (s.aci == 256 || s.aci == 0)
            r.colour = layerColour(r.layer);
        else
            r.colour = aciColour(std::abs(s.aci));
        return r;
    }

    // Counts the copies that expanding `insert` makes against the drawing's caps, before it
    // is expanded; throws when they pass them or when a block inserts itself.
    void reserve(const Insert &insert) {
        std::vector<std::string> chain;
        const Cost c = costOf(insert, 0, chain);
        entities_ = std::min(entities_ + c.entities, kSaturated);
        segments_ = std::min(segments_ + c.segments, kSaturated);
        if (entities_ > kMaxPieces)
            throw FileError(platform::formatText(i18n::Translate("dxf_too_many_entities"), name_));
        if (segments_ > kMaxSegments)
            throw FileError(platform::formatText(i18n::Translate("dxf_too_many_segments"), name_));
    }

    // Every piece of the block, placed by `m`, with the insert's layer and colour.
    void expand(const std::string &blockName, const Xform &m, const Resolved &ctx, int depth,
                std::vector<std::string> &chain, std::vector<Piece> &out,
                std::vector<PlacedText> &texts) const {
        if (std::find(chain.begin(), chain.end(), blockName) != chain.end() ||
            depth > kMaxInsertDepth)
            throw FileError(
                platform::formatText(i18n::Translate("dxf_block_itself"), name_, blockName));
        const auto it = d_.blocks.find(blockName);
        if (it == d_.blocks.end())
            return; // an insert of a block the file does not define shows nothing
        chain.push_back(blockName);
        const Block &b = it->second;
        const Xform local = m * Xform{1, 0, 0, 1, -b.base.x, -b.base.y};
        for (const Item &item : b.items) {
            if (item.isInsert) {
                const Resolved r = resolve(item.insert.style, &ctx);
                for (const Pt &o : item.insert.offsets)
                    expand(item.insert.block,
                           local * Xform{1, 0, 0, 1, o.x, o.y} * item.insert.placement, r,
                           depth + 1, chain, out, texts);
            } else if (item.entity.text) {
                PlacedText t{*item.entity.text,
                             resolve(item.entity.style, &ctx).colour,
                             item.entity.style.handle,
                             {}};
                t.text.frame = local * t.text.frame;
                texts.push_back(std::move(t));
            } else {
                Piece p = item.entity.piece;
                p.transform(local);
                p.colour = resolve(item.entity.style, &ctx).colour;
                p.handle = item.entity.style.handle;
                out.push_back(std::move(p));
            }
        }
        chain.pop_back();
    }

private:
    // Copies made by one insert: the insert's copies and the entities in them, and their
    // outline segments; both saturate past the caps.
    struct Cost {
        std::size_t entities = 0, segments = 0;
    };
    static constexpr std::size_t kSaturated = std::size_t(1) << 40;

    static std::size_t times(std::size_t n, std::size_t each) {
        return each != 0 && n > kSaturated / each ? kSaturated : std::min(n * each, kSaturated);
    }

    Cost costOf(const Insert &insert, int depth, std::vector<std::string> &chain) const {
        const Cost inside = blockCost(insert.block, depth, chain);
        const std::size_t copies = insert.offsets.size();
        return {times(copies, std::min(inside.entities + 1, kSaturated)),
                times(copies, inside.segments)};
    }

    Cost blockCost(const std::string &blockName, int depth, std::vector<std::string> &chain) const {
        if (std::find(chain.begin(), chain.end(), blockName) != chain.end() ||
            depth > kMaxInsertDepth)
            throw FileError(
                platform::formatText(i18n::Translate("dxf_block_itself"), name_, blockName));
        if (const auto known = costs_.find(blockName); known != costs_.end())
            return known->second;
        const auto it = d_.blocks.find(blockName);
        Cost c;
        if (it != d_.blocks.end()) {
            chain.push_back(blockName);
            for (const Item &item : it->second.items) {
                const Cost add =
                    item.isInsert ? costOf(item.insert, depth + 1, chain)
                                  : Cost{1, item.entity.text ? 0 : item.entity.piece.segs.size()};
                c.entities = std::min(c.entities + add.entities, kSaturated);
                c.segments = std::min(c.segments + add.segments, kSaturated);
            }
            chain.pop_back();
        }
        costs_[blockName] = c;
        return c;
    }

    const Drawing &d_;
    const std::string &name_;
    std::map<std::string, const Layer *> layers_;
    // Each block's cost, once worked out (a block inserted many times is counted once).
    mutable std::map<std::string, Cost> costs_;
    std::size_t entities_ = 0, segments_ = 0;
};

// Six decimals: a micrometre in a millimetre drawing, trailing zeros dropped.
std::string number(double v) {
    return platform::formatFixedShort(v, 6);
}

std::string colourText(Rgb8 c) {
    char buf[8];
    // The masks keep each component to two digits, so the text and its terminator fill the eight
    // bytes exactly.
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r & 255, c.g & 255, c.b & 255);
    return buf;
}

// Path data in the SVG form's user space: (x, -y).
std::string pathData(const std::vector<const Piece *> &pieces) {
    std::string d;
    // A line from (0, 0) to (10, 5) comes out as "M0 0 L10 -5". All pieces go into one path, so
    // the even-odd rule can treat the inner ones as holes.
    const auto pt = [&](Pt p) { d += number(p.x) + ' ' + number(-p.y); };
    for (const Piece *p : pieces) {
        if (!d.empty())
            d += ' ';
        d += 'M';
        pt(p->start);
        for (const Seg &s : p->segs) {
            if (s.curve) {
                d += " C";
                pt(s.c1);
                d += ' ';
                pt(s.c2);
                d += ' ';
            } else {
                d += " L";
            }
            pt(s.end);
        }
        if (p->closed)
            d += " Z";
    }
    return d;
}

struct UnitChoice {
    std::string svgUnit; // of the page
    double scale = 1;    // drawing units to the page's unit
};

// Units that SVG knows keep their numbers and a scale of 1. The others are converted to
// millimetres: 2 feet become 609.6.
UnitChoice unitOf(int insUnits) {
    switch (insUnits) {
    case 1:
        return {"in", 1};
    case 2:
        return {"mm", 304.8}; // feet
    case 3:
        return {"mm", 1609344}; // miles
    case 5:
        return {"cm", 1};
    case 6:
        return {"m", 1};
    case 7:
        return {"mm", 1e6}; // kilometres
    case 8:
        return {"mm", 25.4e-6}; // microinches
    case 9:
        return {"mm", 0.0254}; // mils
    case 10:
        return {"mm", 914.4}; // yards
    case 11:
        return {"mm", 1e-7}; // angstroms
    case 12:
        return {"mm", 1e-6}; // nanometres
    case 13:
        return {"mm", 1e-3}; // microns
    case 14:
        return {"mm", 100}; // decimetres
    default:
        return {"mm", 1}; // millimetres, unitless and the rest
    }
}

double unitMillimetres(const std::string &unit) {
    return unit == "in" ? 25.4 : unit == "cm" ? 10 : unit == "m" ? 1000 : 1;
}

// `layer` is the layer of the shape's SVG layer; members on another DXF layer say theirs.
void addPartPaths(pugi::xml_node parent, const Part &part, const std::string &id,
                  double strokeWidth, const std::string &layer) {
    // One path per layer and colour, so that cut and engrave stay apart; several make a group.
    std::vector<std::pair<std::string, Rgb8>> kinds;
    // The kinds keep the order of first appearance, so the outer outline's layer and colour come
    // first.
    for (const Piece &p : part.outlines)
        if (std::find(kinds.begin(), kinds.end(), std::pair{p.layer, p.colour}) == kinds.end())
            kinds.push_back({p.layer, p.colour});
    pugi::xml_node into = parent;
    if (kinds.size() > 1) {
        into = parent.append_child("g");
        into.append_attribute("id") = id.c_str();
    }
    int n = 0;
    for (const auto &[pieceLayer, c] : kinds) {
        std::vector<const Piece *> pieces;
        for (const Piece &p : part.outlines)
            if (p.colour == c && p.layer == pieceLayer)
                pieces.push_back(&p);
        pugi::xml_node path = into.append_child("path");
        // A single path takes the part's id itself. With two kinds the group gets "1F" and the
        // paths "1F-1" and "1F-2".
        const std::string pid = kinds.size() > 1 ? id + "-" + std::to_string(++n) : id;
        path.append_attribute("id") = pid.c_str();
        if (pieceLayer != layer)
            path.append_attribute("data-layer") = toUtf8(pieceLayer).c_str();
        path.append_attribute("d") = pathData(pieces).c_str();
        const std::string style = "fill:none;fill-rule:evenodd;stroke:" + colourText(c) +
                                  ";stroke-width:" + number(strokeWidth);
        path.append_attribute("style") = style.c_str();
    }
}

// A text element in the SVG form: drawn in its own frame (y down there), which the
// transform maps through the DXF frame (y up) into user space.
void addText(pugi::xml_node parent, const PlacedText &t) {
    const Xform f{1, 0, 0, -1, 0, 0};
    // Flipping y on both sides moves the frame into the y-down space without mirroring the
    // letters; one flip alone would draw them upside down.
    const Xform m = f * t.text.frame * f;
    pugi::xml_node e = parent.append_child("text");
    e.append_attribute("id") = t.id.c_str();
    if (!t.layer.empty())
        e.append_attribute("data-layer") = toUtf8(t.layer).c_str();
    e.append_attribute("transform") =
        ("matrix(" + number(m.a) + " " + number(m.b) + " " + number(m.c) + " " + number(m.d) + " " +
         number(m.e) + " " + number(m.f) + ")")
            .c_str();
    // DejaVu Sans capitals are 0.73 em high.
    const char *anchors[] = {"start", "middle", "end"};
    // The DXF height is that of the capitals, so a height of 7.3 needs a font size of 10.
    const std::string style = "font-family:DejaVu Sans;font-size:" + number(t.text.height / 0.73) +
                              ";fill:" + colourText(t.colour) + ";stroke:none;text-anchor:" +
                              anchors[std::clamp(t.text.anchor, 0, 2)];
    e.append_attribute("style") = style.c_str();
    // Baselines are counted upwards in the text entity and downwards here, so the sign turns and
    // the line step is added.
    double y = -t.text.firstLine;
    for (const std::string &line : t.text.lines) {
        pugi::xml_node span = e.append_child("tspan");
        // Every line starts again at x = 0; without it a line would continue where the last one
        // ended.
        span.append_attribute("x") = "0";
        span.append_attribute("y") = number(y).c_str();
        span.append_child(pugi::node_pcdata).set_value(toUtf8(line).c_str());
        y += t.text.lineStep;
    }
}

// Refuses a shape whose points pass kMaxCoordinate once placed and scaled to the page (blocks
// scaled up many times, a unit of miles).
void checkInRange(const std::vector<double> &values, const std::string &id,
                  const std::string &name) {
    for (const double v : values)
        if (!(std::abs(v) <= kMaxCoordinate))
            throw FileError(platform::formatText(i18n::Translate("dxf_placed_range"), name, id));
}
void checkInRange(const Piece &p, double scale, const std::string &id, const std::string &name) {
    std::vector<double> values{p.start.x * scale, p.start.y * scale};
    for (const Seg &s : p.segs)
        values.insert(values.end(), {s.c1.x * scale, s.c1.y * scale, s.c2.x * scale, s.c2.y * scale,
                                     s.end.x * scale, s.end.y * scale});
    checkInRange(values, id, name);
}
void checkInRange(const Xform &m, double scale, const std::string &id, const std::string &name) {
    checkInRange({m.a * scale, m.b * scale, m.c * scale, m.d * scale, m.e * scale, m.f * scale}, id,
                 name);
}

} // namespace

std::string dxfToSvg(std::string_view text, const std::string &name, DxfLeftOut *leftOut) {
    const std::string dxflibText = checkGroups(text, name);
    Reader reader;
    {
        DL_Dxf dxf;
        std::istringstream in{dxflibText};
        if (!dxf.in(in, &reader))
            throw FileError(platform::formatText(i18n::Translate("dxf_unreadable"), name));
    }
    reader.finish();
    if (leftOut)
        leftOut->kinds = reader.skipped;
    Drawing &d = reader.drawing;
    const UnitChoice unit = unitOf(d.insUnits);
    const double toPage = unit.scale;
    const double mmPerUnit = unitMillimetres(unit.svgUnit);
    // Loose ends meet within 0.05 mm.
    const double tolerance = 0.05 / mmPerUnit / toPage;
    Expander expander(d, name);

    // Layers in table order; layers used but not in the table after them.
    std::vector<Layer> layers = d.layers;
    const auto hasLayer = [&](const std::string &l) {
        return std::any_of(layers.begin(), layers.end(),
                           [&](const Layer &x) { return x.name == l; });
    };
    for (const Item &item : d.model) {
        const std::string &l = item.isInsert ? item.insert.style.layer : item.entity.style.layer;
        if (!hasLayer(l))
            layers.push_back({l, {0, 0, 0}, false});
    }

    // Model space: pieces by layer, chained and grouped per layer; each insert its own group.
    std::vector<OutShape> shapes;
    std::vector<Piece> loose;
    // Ids are the entities' handles; a file without handles (or with one twice) gets
    // "n1", "n2", ... or "HANDLE-2", ... so that every shape has an id of its own.
    int anonymous = 0;
    std::set<std::string> usedIds;
    const auto idOr = [&](const std::string &handle) {
        std::string id = handle.empty() ? "n" + std::to_string(++anonymous) : handle;
        for (int k = 2; !usedIds.insert(id).second; ++k)
            id = (handle.empty() ? "n" + std::to_string(++anonymous)
                                 : handle + "-" + std::to_string(k));
        return id;
    };
    std::vector<OutShape> order; // the inserts and texts, in drawing order
    for (const Item &item : d.model) {
        if (item.isInsert) {
            expander.reserve(item.insert);
            const Resolved r = expander.resolve(item.insert.style, nullptr);
            std::vector<Piece> pieces;
            std::vector<PlacedText> texts;
            std::vector<std::string> chain;
            for (const Pt &o : item.insert.offsets)
                expander.expand(item.insert.block,
                                Xform{1, 0, 0, 1, o.x, o.y} * item.insert.placement, r, 0, chain,
                                pieces, texts);
            OutShape s;
            s.layer = r.layer;
            s.id = idOr(item.insert.style.handle);
            s.group = true;
            for (const Piece &p : pieces)
                checkInRange(p, toPage, s.id, name);
            for (const PlacedText &t : texts)
                checkInRange(t.text.frame, toPage, s.id, name);
            s.parts = assembleParts(std::move(pieces), tolerance);
            s.texts = std::move(texts);
            for (std::size_t k = 0; k < s.texts.size(); ++k)
                s.texts[k].id = s.id + ".t" + std::to_string(k + 1);
            order.push_back(std::move(s));
            continue;
        }
        if (item.entity.text) {
            const Resolved r = expander.resolve(item.entity.style, nullptr);
            OutShape s;
            s.layer = r.layer;
            s.id = idOr(item.entity.style.handle);
            s.group = true; // written by the insert's branch: a text alone stays one text
            checkInRange(item.entity.text->frame, toPage, s.id, name);
            s.texts.push_back({*item.entity.text, r.colour, s.id, {}});
            order.push_back(std::move(s));
            continue;
        }
        const Resolved r = expander.resolve(item.entity.style, nullptr);
        Piece p = item.entity.piece;
        p.colour = r.colour;
        p.layer = r.layer;
        p.handle = idOr(item.entity.style.handle);
        checkInRange(p, toPage, p.handle, name);
        loose.push_back(std::move(p));
    }
    // Loose pieces chain within their layer; the outlines inside a part join it whatever
    // their visible layer (an engraving inside a cut outline belongs to that part), and so
    // does a text that starts inside it. A hidden layer's pieces stay among themselves, so
    // that a frame on a layer turned off takes no part with it.
    std::set<std::string> hiddenLayers;
    for (const Layer &l : layers)
        if (l.hidden)
            hiddenLayers.insert(l.name);
    std::map<std::string, std::vector<Piece>> groupsOfPieces; // "" for the visible layers
    for (Piece &p : loose)
        groupsOfPieces[hiddenLayers.count(p.layer) ? "\x01" + p.layer : std::string()].push_back(
            std::move(p));
    std::vector<std::size_t> closedParts;
    for (auto &[group, pieces] : groupsOfPieces)
        for (Part &part : assembleParts(std::move(pieces), tolerance)) {
            OutShape s;
            s.layer = part.outlines.front().layer;
            s.id = part.outlines.front().handle;
            s.parts.push_back(std::move(part));
            if (!s.parts[0].open && group.empty())
                closedParts.push_back(shapes.size());
            shapes.push_back(std::move(s));
        }
    std::vector<std::vector<Pt>> outers;
    std::vector<std::array<double, 4>> outerBoxes; // x0 y0 x1 y1
    for (std::size_t k : closedParts) {
        outers.push_back(flatten(shapes[k].parts[0].outlines[0], 1e-3 / mmPerUnit));
        std::array<double, 4> b{outers.back()[0].x, outers.back()[0].y, outers.back()[0].x,
                                outers.back()[0].y};
        for (const Pt &q : outers.back())
            b = {std::min(b[0], q.x), std::min(b[1], q.y), std::max(b[2], q.x),
                 std::max(b[3], q.y)};
        outerBoxes.push_back(b);
    }
    // Whether `q` lies within `reach` of the outline.
    const auto onOutline = [](const std::vector<Pt> &outline, const Pt &q, double reach) {
        for (std::size_t i = 0; reach > 0 && i < outline.size(); ++i) {
            const Pt &a = outline[i];
            const Pt &b = outline[(i + 1) % outline.size()];
            const double vx = b.x - a.x, vy = b.y - a.y;
            const double l2 = vx * vx + vy * vy;
            const double t =
                l2 > 0 ? std::clamp(((q.x - a.x) * vx + (q.y - a.y) * vy) / l2, 0.0, 1.0) : 0.0;
            if (std::hypot(q.x - a.x - t * vx, q.y - a.y - t * vy) <= reach)
                return true;
        }
        return false;
    };
    // The smallest part whose outer outline holds every one of `points`, or has them on
    // itself within `reach` (the ends of a slit or a tick drawn to the edge).
    const auto holder = [&](const std::vector<Pt> &points, double reach = 0) {
        std::size_t best = SIZE_MAX;
        double bestArea = 0;
        for (std::size_t j = 0; j < closedParts.size(); ++j) {
            const auto &b = outerBoxes[j];
            if (!std::all_of(points.begin(), points.end(), [&](const Pt &q) {
                    return q.x >= b[0] - reach && q.x <= b[2] + reach && q.y >= b[1] - reach &&
                           q.y <= b[3] + reach;
                }))
                continue;
            if (!std::all_of(points.begin(), points.end(), [&](const Pt &q) {
                    return geometry::insideEvenOdd(outers[j], q) || onOutline(outers[j], q, reach);
                }))
                continue;
            const double a = std::abs(geometry::signedArea(outers[j]));
            if (best == SIZE_MAX || a < bestArea)
                best = j, bestArea = a;
        }
        return best;
    };
    // An open chain inside a part or on its outline (a score line, an engraved stroke, a
    // hinge slit ending on the edge) is part of it.
    {
        std::vector<std::size_t> joins(shapes.size(), SIZE_MAX); // the part it joins
        for (std::size_t k = 0; k < shapes.size(); ++k)
            if (shapes[k].parts[0].open && !hiddenLayers.count(shapes[k].layer)) {
                const std::size_t j =
                    holder(flatten(shapes[k].parts[0].outlines[0], 1e-3 / mmPerUnit), tolerance);
                if (j != SIZE_MAX)
                    joins[k] = closedParts[j];
            }
        for (std::size_t k = 0; k < shapes.size(); ++k)
            if (joins[k] != SIZE_MAX)
                shapes[joins[k]].parts[0].outlines.push_back(shapes[k].parts[0].outlines[0]);
        std::vector<OutShape> kept;
        std::vector<std::size_t> newIndex(shapes.size(), SIZE_MAX);
        for (std::size_t k = 0; k < shapes.size(); ++k)
            if (joins[k] == SIZE_MAX) {
                newIndex[k] = kept.size();
                kept.push_back(std::move(shapes[k]));
            }
        for (std::size_t &k : closedParts)
            k = newIndex[k];
        shapes = std::move(kept);
    }
    for (OutShape &s : order) {
        if (s.parts.empty() && s.texts.size() == 1 && !hiddenLayers.count(s.layer)) {
            const PlacedText &t = s.texts[0];
            // Where the first line's middle is.
            const double w = 0.3 * t.text.height * static_cast<double>(t.text.lines[0].size());
            const Pt mid = t.text.frame.apply({t.text.anchor == 0   ? w
                                               : t.text.anchor == 1 ? 0
                                                                    : -w,
                                               t.text.firstLine + t.text.height / 2});
            const std::size_t best = holder({mid});
            if (best != SIZE_MAX) {
                OutShape &part = shapes[closedParts[best]];
                PlacedText joined = t;
                joined.id = part.id + ".t" + std::to_string(part.texts.size() + 1);
                if (s.layer != part.layer)
                    joined.layer = s.layer;
                part.texts.push_back(std::move(joined));
                part.group = true;
                continue;
            }
        }
        shapes.push_back(std::move(s));
    }

    // The page: from the origin to the drawing's far corner.
    double maxX = 0, maxY = 0, minX = 0, minY = 0;
    bool any = false;
    for (OutShape &s : shapes)
        for (PlacedText &t : s.texts) {
            if (toPage != 1)
                t.text.frame = Xform{toPage, 0, 0, toPage, 0, 0} * t.text.frame;
            const Pt q = t.text.frame.apply({0, 0});
            if (!any)
                minX = maxX = q.x, minY = maxY = q.y, any = true;
            minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
        }
    for (OutShape &s : shapes)
        for (Part &part : s.parts)
            for (Piece &p : part.outlines) {
                if (toPage != 1)
                    p.transform(Xform{toPage, 0, 0, toPage, 0, 0});
                for (const Pt &q : flatten(p, 1e9)) {
                    if (!any)
                        minX = maxX = q.x, minY = maxY = q.y, any = true;
                    minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
                    minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
                }
            }
    const double width = maxX > 0 ? maxX : std::max(maxX - minX, 1.0);
    const double height = maxY > 0 ? maxY : std::max(maxY - minY, 1.0);
    const double strokeWidth = 0.1 / mmPerUnit;

    pugi::xml_document doc;
    pugi::xml_node svg = doc.append_child("svg");
    svg.append_attribute("xmlns") = "http://www.w3.org/2000/svg";
    svg.append_attribute("xmlns:inkscape") = "http://www.inkscape.org/namespaces/inkscape";
    svg.append_attribute("width") = (number(width) + unit.svgUnit).c_str();
    svg.append_attribute("height") = (number(height) + unit.svgUnit).c_str();
    svg.append_attribute("viewBox") =
        ("0 " + number(-height) + " " + number(width) + " " + number(height)).c_str();
    std::map<std::string, pugi::xml_node> groups;
    int layerNo = 0;
    for (const Layer &l : layers) {
        pugi::xml_node g = svg.append_child("g");
        g.append_attribute("id") = ("layer-" + std::to_string(++layerNo)).c_str();
        g.append_attribute("inkscape:groupmode") = "layer";
        g.append_attribute("inkscape:label") = toUtf8(l.name).c_str();
        if (l.hidden)
            g.append_attribute("style") = "display:none";
        groups[l.name] = g;
    }
    for (const OutShape &s : shapes) {
        pugi::xml_node layer = groups.count(s.layer) ? groups[s.layer] : svg;
        if (!s.group) {
            addPartPaths(layer, s.parts.front(), s.id, strokeWidth, s.layer);
            continue;
        }
        if (!s.parts.empty() || s.texts.size() > 1 ||
            (s.texts.size() == 1 && s.texts[0].id != s.id)) {
            pugi::xml_node g = layer.append_child("g");
            g.append_attribute("id") = s.id.c_str();
            int n = 0;
            for (const Part &part : s.parts)
                addPartPaths(g, part, s.id + "." + std::to_string(++n), strokeWidth, s.layer);
            for (const PlacedText &t : s.texts)
                addText(g, t);
        } else if (s.texts.size() == 1) {
            addText(layer, s.texts[0]);
        }
        // An insert of nothing shows nothing.
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default | pugi::format_no_declaration);
    return out.str();
}

platform::ComPtr<svgdoc::SvgDocument> dxfFromText(std::string_view text, const std::string &name,
                                                  DxfLeftOut *leftOut) {
    return svgdoc::SvgDocument::fromText(dxfToSvg(text, name, leftOut), name);
}

platform::ComPtr<svgdoc::SvgDocument> openDxf(const std::string &path, DxfLeftOut *leftOut) {
    int error = 0;
    const std::optional<std::string> bytes = platform::readFileBytes(path, &error);
    if (!bytes)
        throw FileError(
            path + ": " +
            (error == ENOENT ? i18n::Translate("file_not_found") : std::strerror(error)));
    auto document = dxfFromText(*bytes, path, leftOut);
    document->setPath(path);
    return document;
}

} // namespace lumbrava::dxfdoc
