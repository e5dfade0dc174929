// GCC 12 reports short std::string assignments as overlapping copies (a false alarm).
#pragma GCC diagnostic ignored "-Wrestrict"

#include "bindings/dxfdoc/DxfColours.h"
#include "bindings/dxfdoc/DxfDocument.h"
#include "bindings/dxfdoc/DxfWriter.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "bindings/platform/SafeFile.h"
#include "geometry/CutOrder.h"
#include "i18n/uNestI18n.h"

#include <array>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <optional>
#include <tuple>

namespace lumbrava::dxfdoc {

namespace {

using platform::ComPtr;
using namespace lumbrava::vgcore;

// The codes are those of the DXF header variable $INSUNITS: 1 inch, 4 millimetre, 5 centimetre, 6
// metre. A unit not listed is declared as millimetres. This only labels the coordinates; the
// conversion itself comes from unitScale, so the two must agree.
int insUnitsOf(int unitCode) {
    switch (unitCode) {
    case kUnitInch:
        return 1;
    case kUnitCentimetre:
        return 5;
    case kUnitMetre:
        return 6;
    default:
        return 4;
    }
}

std::string number(double v) {
    return platform::formatFixedShort(v, 6);
}

// Text for a file before version 2007, in its code page ANSI_1252: Latin-1 letters as
// their byte, every other character as \U+XXXX.
std::string dxfText(const std::string &utf8) {
    // Latin-1 example: "é" is C3 A9, and (3 << 6) | 0x29 gives the single byte E9. U+0080 to
    // U+009F must not take that path, because code page 1252 has other characters there; they are
    // written as \U+XXXX.
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // U+00A0 to U+00FF: the same byte in both code pages.
        if (i + 1 < utf8.size() &&
            ((c == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) >= 0xA0) || c == 0xC3)) {
            out += static_cast<char>(((c & 0x03) << 6) |
                                     (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
            i += 2;
            continue;
        }
        // The number of continuation bytes, read from the lead byte. The euro sign E2 82 AC has n
        // = 2 and starts with code 2; the loop makes it 0x82, then 0x20AC, written as \U+20AC.
        const std::size_t n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        unsigned code = n == 3 ? c & 0x07u : n == 2 ? c & 0x0Fu : c & 0x1Fu;
        for (std::size_t k = 1; k <= n && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        // This may step past the end when the text stops inside a character; the loop condition
        // above and the bound on i + k keep such a tail from being read.
        i += n + 1;
        char buf[16];
        // The escape has room for four hex digits, so a character above U+FFFF becomes the
        // replacement character U+FFFD.
        std::snprintf(buf, sizeof buf, "\\U+%04X", code > 0xFFFF ? 0xFFFDu : code);
        out += buf;
    }
    return out;
}

// Builds the file as one string of DXF groups and hands out the entity handles. Groups are only
// appended, so the order of calls is the order in the file.
class Out {
public:
    // A group is two lines, the code and then its value. A value must therefore hold no line
    // break, or every following pair would be read out of step.
    void group(int code, const std::string &value) {
        text_ += std::to_string(code);
        text_ += '\n';
        text_ += value;
        text_ += '\n';
    }
    void group(int code, int value) { group(code, std::to_string(value)); }
    void real(int code, double value) { group(code, number(value)); }
    // Handles must be unique within the file. Counting starts at 0x100, above the fixed handles 2,
    // 5 and 14 (hex) that shapesToDxf gives the tables and the line type.
    std::string handle() {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%X", next_++);
        return buf;
    }
    int nextHandle() const { return next_; }
    std::string &text() { return text_; }

private:
    std::string text_;
    int next_ = 0x100;
};

// When `known` is false, writeEntity leaves out both colour groups and the entity takes the colour
// of its layer.
struct Colour {
    Rgb8 rgb;
    bool known = false;
};

// Produces "RGB-" and six hex digits, ten characters in all: 255, 140, 0 gives "RGB-FF8C00".
// shapesToDxf recognises this prefix and length to colour the layer, so change both together.
std::string colourLayer(Rgb8 c) {
    char buf[16];
    const int n =
        std::snprintf(buf, sizeof buf, "RGB-%02X%02X%02X", c.r & 255, c.g & 255, c.b & 255);
    return std::string(buf, static_cast<std::size_t>(std::clamp(n, 0, 15)));
}

Colour shapeColour(const ComPtr<IVGShape> &s) {
    // The outline's colour marks the tool path; a fill's colour where there is no outline.
    try {
        auto o = s->outline();
        if (o && o->type() != kOutlineNone) {
            auto c = o->color();
            return {{c->red(), c->green(), c->blue()}, true};
        }
    } catch (const Error &) {
    }
    // Also reached when reading the outline threw, so a shape without a usable outline can still
    // get its fill's colour. A fill that is not uniform has no single colour and leaves it
    // unknown.
    try {
        auto f = s->fill();
        if (f && f->type() == kFillUniform) {
            auto c = f->uniformColor();
            return {{c->red(), c->green(), c->blue()}, true};
        }
    } catch (const Error &) {
    }
    return {};
}

// One DXF entity in output units. With n segments, a spline has 3n + 1 points, an open polyline n
// + 1 and a closed one n; a circle has just its centre. cutItemOf and writeEntity rely on these
// counts.
struct Entity {
    std::string layer;
    Colour colour;
    std::vector<std::pair<double, double>> points; // LWPOLYLINE vertices or SPLINE controls
    // Entry i belongs to the segment that leaves points[i]; on a closed polyline the last entry is
    // for the segment back to points[0].
    std::vector<double> bulges;                    // per LWPOLYLINE vertex (empty: none)
    bool spline = false;
    bool closed = false;
    bool circle = false; // a CIRCLE about points[0] with radius `radius`
    double radius = 0;
};

// A cubic that is a circular arc as drawing programs draw one (handles of 4/3 tan(sweep/4)
// times the radius along the tangents, its middle on the circle): its signed sweep
// (counter-clockwise positive, y up), centre and radius. Empty for any other cubic.
struct Arc {
    double sweep = 0;
    VGPoint centre;
    double radius = 0;
};

// Derives the one arc that fits the end tangents and the chord, then checks the cubic against it.
// Example: (10,0), (10,5.523), (5.523,10), (0,10) turns by pi/2 over a chord of 14.142, so the
// radius is 10, the expected handle 5.523 and the centre (0,0).
std::optional<Arc> arcOf(VGPoint p0, VGPoint p1, VGPoint p2, VGPoint p3) {
    const double tx0 = p1.x - p0.x, ty0 = p1.y - p0.y, tx1 = p3.x - p2.x, ty1 = p3.y - p2.y;
    const double h0 = std::hypot(tx0, ty0), h1 = std::hypot(tx1, ty1);
    const double chord = std::hypot(p3.x - p0.x, p3.y - p0.y);
    // A zero handle gives no tangent direction, and a zero chord would be divided by below.
    if (h0 == 0 || h1 == 0 || chord == 0)
        return std::nullopt;
    // The angle from the first tangent to the last, from their cross and dot products; its sign is
    // the direction of the turn.
    const double sweep = std::atan2(tx0 * ty1 - ty0 * tx1, tx0 * tx1 + ty0 * ty1);
    // Near zero the radius grows without bound, and near half a turn the sign of the cross product
    // hangs on rounding. So a half circle drawn as one cubic is not taken as an arc and makes its
    // subpath a spline.
    if (std::abs(sweep) < 1e-6 || std::abs(sweep) > std::numbers::pi * 0.99)
        return std::nullopt;
    // Follows from chord = 2 r sin(sweep / 2).
    const double r = chord / (2 * std::sin(std::abs(sweep) / 2));
    // In document units, since arcOf runs before map() scales. It grows with the radius: 0.00011
    // at a radius of 100.
    const double tol = 1e-5 + 1e-6 * r;
    const double h = 4.0 / 3.0 * std::tan(std::abs(sweep) / 4) * r;
    if (std::abs(h0 - h) > tol || std::abs(h1 - h) > tol)
        return std::nullopt;
    // The centre: from the chord's middle, towards the inside of the turn.
    const double mx = (p0.x + p3.x) / 2, my = (p0.y + p3.y) / 2;
    const double nx = -(p3.y - p0.y) / chord, ny = (p3.x - p0.x) / chord; // left of the chord
    // The cosine is positive for the sweeps let through, so the last factor alone picks the side:
    // left of the chord for a counter-clockwise turn, right for a clockwise one.
    const double d = r * std::cos(sweep / 2) * (sweep > 0 ? 1 : -1);
    const VGPoint c{mx + nx * d, my + ny * d};
    // The cubic's point at t = 1/2. Turning both handles by the same angle changes neither the
    // sweep nor the handle lengths, so only this point shows that the tangents fit the chord.
    const VGPoint mid{(p0.x + 3 * p1.x + 3 * p2.x + p3.x) / 8,
                      (p0.y + 3 * p1.y + 3 * p2.y + p3.y) / 8};
    if (std::abs(std::hypot(mid.x - c.x, mid.y - c.y) - r) > tol ||
        std::abs(std::hypot(p0.x - c.x, p0.y - c.y) - r) > tol)
        return std::nullopt;
    return Arc{sweep, c, r};
}

// Flattens shapes into entities in drawing order and notes each layer at its first use. It keeps a
// reference to the options, which must outlive it.
class Collector {
public:
    Collector(const DxfWriteOptions &o) : o_(o) {}
    std::vector<Entity> entities;
    std::vector<std::string> layerOrder;

    // The layer is settled in this order: the shape's own "data-layer", the layer handed down by
    // its group, then the layer the shape lies on. A group passes its result to its members, so a
    // member's own layer counts only if the group's name came out empty.
    void shape(const ComPtr<IVGShape> &s, const std::string &inheritedLayer) {
        std::string layer = inheritedLayer;
        if (o_.document) {
            const std::string own = o_.document->attributeOf(s, "data-layer");
            if (!own.empty())
                layer = own;
        }
        if (layer.empty()) {
            try {
                if (auto l = s->layer())
                    layer = l->name();
            } catch (const Error &) {
            }
        }
        if (s->type() == kShapeGroup) {
            auto members = s->shapes();
            for (int i = 1; i <= members->count(); ++i)
                shape(members->item(i), layer);
            return;
        }
        ComPtr<IVGCurve> curve;
        try {
            curve = s->displayCurve();
        } catch (const Error &) {
            return; // an image has no outline to cut
        }
        if (!curve)
            return;
        const Colour colour = shapeColour(s);
        std::string entityLayer = layer;
        // Replaces whatever layer was found above, "data-layer" included. Shapes of unknown colour
        // are gathered on "RGB-000000".
        if (o_.layersByColour)
            entityLayer = colourLayer(colour.known ? colour.rgb : Rgb8{0, 0, 0});
        if (entityLayer.empty())
            entityLayer = "0";
        // A linear search rather than a set, because the layer table lists these names in order of
        // first use.
        if (std::find(layerOrder.begin(), layerOrder.end(), entityLayer) == layerOrder.end())
            layerOrder.push_back(entityLayer);
        auto paths = curve->subPaths();
        for (int i = 1; i <= paths->count(); ++i) {
            auto sp = paths->item(i);
            auto segs = sp->segments();
            const int n = segs->count();
            if (n == 0)
                continue;
            Entity e;
            e.layer = entityLayer;
            e.colour = colour;
            e.closed = sp->closed();
            // Lines and circular arcs make a polyline with bulges (a full circle a CIRCLE);
            // any other curve makes the subpath a spline.
            std::vector<std::optional<Arc>> arcs;
            // The first pass over the segments only classifies them. It has to finish first,
            // because one curve that is no arc turns the whole subpath, its lines included, into a
            // spline.
            bool allArcs = true;
            for (int k = 1; k <= n; ++k) {
                auto seg = segs->item(k);
                if (seg->type() == kSegmentLine) {
                    // The empty entry keeps arcs[k - 1] in step with segment k.
                    arcs.emplace_back();
                    allArcs = false;
                    continue;
                }
                auto a = seg->startNode(), b = seg->endNode();
                arcs.push_back(arcOf({a->x(), a->y()}, seg->startControlPoint(),
                                     seg->endControlPoint(), {b->x(), b->y()}));
                if (!arcs.back())
                    e.spline = true, allArcs = false;
            }
            // allArcs guarantees that every entry holds a value, so the arcs can be dereferenced
            // here. All must share centre and radius and their signed sweeps must add up to one
            // full turn: four quarters of pi/2 do, while arcs running back and forth cancel out.
            if (!e.spline && allArcs && e.closed && n >= 2) {
                double total = 0;
                bool one = true;
                for (const auto &arc : arcs) {
                    total += arc->sweep;
                    const double tol = 1e-5 + 1e-6 * arc->radius;
                    one = one && std::abs(arc->radius - arcs[0]->radius) <= tol &&
                          std::hypot(arc->centre.x - arcs[0]->centre.x,
                                     arc->centre.y - arcs[0]->centre.y) <= tol;
                }
                if (one && std::abs(std::abs(total) - 2 * std::numbers::pi) < 1e-6) {
                    e.circle = true;
                    e.points = {map(arcs[0]->centre)};
                    e.radius = arcs[0]->radius * o_.unitScale;
                    entities.push_back(std::move(e));
                    continue;
                }
            }
            for (int k = 1; k <= n; ++k) {
                auto seg = segs->item(k);
                auto a = seg->startNode(), b = seg->endNode();
                const VGPoint p0{a->x(), a->y()}, p3{b->x(), b->y()};
                if (k == 1)
                    e.points.push_back(map(p0));
                if (e.spline) {
                    VGPoint c1 = seg->startControlPoint(), c2 = seg->endControlPoint();
                    if (seg->type() == kSegmentLine) {
                        // Control points at the thirds keep the line straight and evenly paced:
                        // from (0,0) to (9,0) they are (3,0) and (6,0).
                        c1 = {p0.x + (p3.x - p0.x) / 3, p0.y + (p3.y - p0.y) / 3};
                        c2 = {p0.x + (p3.x - p0.x) * 2 / 3, p0.y + (p3.y - p0.y) * 2 / 3};
                    }
                    // Three points per segment after the single first one; writeEntity works out
                    // the number of pieces from this.
                    e.points.push_back(map(c1));
                    e.points.push_back(map(c2));
                    e.points.push_back(map(p3));
                } else {
                    const auto &arc = arcs[static_cast<std::size_t>(k - 1)];
                    // A DXF bulge is tan(sweep / 4), positive counter-clockwise: 0.4142 for a
                    // quarter turn, 0 for a line. Being a ratio, it needs no unit scale.
                    e.bulges.push_back(arc ? std::tan(arc->sweep / 4) : 0);
                    // A closed polyline does not repeat its first vertex.
                    if (!(e.closed && k == n))
                        e.points.push_back(map(p3));
                }
            }
            if (std::all_of(e.bulges.begin(), e.bulges.end(), [](double b) { return b == 0; }))
                e.bulges.clear();
            entities.push_back(std::move(e));
        }
    }

private:
    // The offset is taken off before scaling, so it is in document units: x = 35 with offset 10
    // and scale 0.1 gives 2.5. Radii take the scale alone.
    std::pair<double, double> map(VGPoint p) const {
        return {(p.x - o_.offsetX) * o_.unitScale, (p.y - o_.offsetY) * o_.unitScale};
    }
    const DxfWriteOptions &o_;
};

// An entity's box (an arc of a polyline by its ends and its middle) and where cutting it
// begins and ends.
geometry::TCutItem cutItemOf(const Entity &e) {
    geometry::TCutItem item;
    item.Open = !e.closed && !e.circle;
    if (e.points.empty())
        return item;
    // A copy, because the box needs extra points that must not reach the file.
    std::vector<std::pair<double, double>> points = e.points;
    if (e.circle) {
        const auto [x, y] = e.points[0];
        // The only stored point is the centre, so two opposite corners of the box stand in for it.
        points = {{x - e.radius, y - e.radius}, {x + e.radius, y + e.radius}};
    } else if (!e.spline) {
        const std::size_t n = e.points.size();
        for (std::size_t i = 0; i < e.bulges.size() && i < n; ++i) {
            if (e.bulges[i] == 0 || (i + 1 == n && !e.closed))
                continue;
            const auto [x0, y0] = e.points[i];
            const auto [x1, y1] = e.points[(i + 1) % n];
            // The arc's middle lies bulge × chord / 2 to the right of the chord. From (10,0) to
            // (0,10) with bulge 0.4142 it is (7.071, 7.071), on the circle of radius 10.
            points.emplace_back((x0 + x1) / 2 + (y1 - y0) * e.bulges[i] / 2,
                                (y0 + y1) / 2 - (x1 - x0) * e.bulges[i] / 2);
        }
    }
    // For a spline the control points count too. The curve stays within their hull, so the box may
    // be larger than the curve but not smaller.
    item.Left = item.Right = points[0].first;
    item.Bottom = item.Top = points[0].second;
    for (const auto &[x, y] : points) {
        item.Left = std::min(item.Left, x);
        item.Right = std::max(item.Right, x);
        item.Bottom = std::min(item.Bottom, y);
        item.Top = std::max(item.Top, y);
    }
    const auto start =
        e.circle ? std::pair{e.points[0].first + e.radius, e.points[0].second} : e.points.front();
    std::tie(item.StartX, item.StartY) = start;
    std::tie(item.EndX, item.EndY) = item.Open ? e.points.back() : start;
    return item;
}

// Puts entities [first, end) in cut order: open lines and inner contours before the contours
// around them, the nearest next from where the previous one ended.
void putInCutOrder(std::vector<Entity> &entities, std::size_t first, double &headX, double &headY) {
    if (entities.size() - first < 2)
        return;
    // Items must be built before any entity is moved, since cutItemOf reads the points. Item i
    // stands for entities[first + i].
    std::vector<geometry::TCutItem> items;
    for (std::size_t i = first; i < entities.size(); ++i)
        items.push_back(cutItemOf(entities[i]));
    std::vector<Entity> ordered;
    const std::vector<std::size_t> order = geometry::CutOrder(items, headX, headY);
    // Entities are moved out by index, so the order must name every item exactly once; a repeated
    // index would give an emptied entity and a missing one would lose a contour.
    for (std::size_t i : order)
        ordered.push_back(std::move(entities[first + i]));
    std::move(ordered.begin(), ordered.end(),
              entities.begin() + static_cast<std::ptrdiff_t>(first));
    // Passed back by reference, so the next shape's order starts from where this one ended.
    headX = items[order.back()].EndX;
    headY = items[order.back()].EndY;
}

void writeEntity(Out &out, const Entity &e) {
    out.group(0, e.circle ? "CIRCLE" : e.spline ? "SPLINE" : "LWPOLYLINE");
    out.group(5, out.handle());
    out.group(100, "AcDbEntity");
    out.group(8, dxfText(e.layer));
    if (e.colour.known) {
        // Zero means that no index matches; 7 is then written, and group 420 still carries the
        // exact colour.
        const int aci = aciIndexOf(e.colour.rgb);
        out.group(62, aci ? aci : 7);
        out.group(420, trueColourValue(e.colour.rgb));
    }
    if (e.circle) {
        out.group(100, "AcDbCircle");
        out.real(10, e.points[0].first);
        out.real(20, e.points[0].second);
        out.real(30, 0);
        out.real(40, e.radius);
        return;
    }
    if (!e.spline) {
        out.group(100, "AcDbPolyline");
        // The count must equal the number of vertices that follow. Each bulge comes right after
        // its own vertex, as a reader applies it to the last vertex read.
        out.group(90, static_cast<int>(e.points.size()));
        out.group(70, e.closed ? 1 : 0);
        for (std::size_t i = 0; i < e.points.size(); ++i) {
            out.real(10, e.points[i].first);
            out.real(20, e.points[i].second);
            if (!e.bulges.empty() && i < e.bulges.size() && e.bulges[i] != 0)
                out.real(42, e.bulges[i]);
        }
        return;
    }
    // Cubic Bezier pieces as one clamped B-spline: every inner knot three times.
    const int pieces = static_cast<int>((e.points.size() - 1) / 3);
    out.group(100, "AcDbSpline");
    out.real(210, 0);
    out.real(220, 0);
    out.real(230, 1);
    out.group(70, 8 | (e.closed ? 1 : 0));
    out.group(71, 3);
    // Knots are control points plus degree plus one: 3 × pieces + 1 + 4. Two pieces have 7 control
    // points and 11 knots: 0 0 0 0, 1 1 1, 2 2 2 2. The three loops below must write exactly this
    // many.
    out.group(72, 3 * pieces + 5);
    out.group(73, static_cast<int>(e.points.size()));
    out.group(74, 0);
    out.real(42, 1e-10);
    out.real(43, 1e-10);
    for (int k = 0; k < 4; ++k)
        out.real(40, 0);
    for (int i = 1; i < pieces; ++i)
        for (int k = 0; k < 3; ++k)
            out.real(40, i);
    for (int k = 0; k < 4; ++k)
        out.real(40, pieces);
    for (const auto &[x, y] : e.points) {
        out.real(10, x);
        out.real(20, y);
        out.real(30, 0);
    }
}

} // namespace

std::string shapesToDxf(const std::vector<ComPtr<IVGShape>> &shapes,
                        const std::vector<svgdoc::SvgDocument::LayerInfo> &layers,
                        const DxfWriteOptions &options) {
    Collector collector(options);
    double headX = 0, headY = 0;
    for (const auto &s : shapes) {
        // Marks where this shape's entities begin, so that sorting stays within the shape and
        // never mixes it with earlier ones.
        const std::size_t first = collector.entities.size();
        collector.shape(s, "");
        if (options.cutOrder)
            putInCutOrder(collector.entities, first, headX, headY);
    }
    const std::string sheetLayer = "Sheet";
    // The layer table: the source's layers, then those the entities add.
    std::vector<std::pair<std::string, bool>> table{{"0", false}};
    // Each name gets one row, and hidden wins: a layer hidden in the source stays hidden when
    // entities on it add the name again.
    const auto add = [&](const std::string &name, bool hidden) {
        for (auto &t : table)
            if (t.first == name) {
                t.second = t.second || hidden;
                return;
            }
        table.push_back({name, hidden});
    };
    for (const auto &l : layers)
        add(l.name.empty() ? "0" : l.name, l.hidden);
    for (const auto &l : collector.layerOrder)
        add(l, false);
    if (options.sheet)
        add(sheetLayer, false);
    const std::string defectLayer = "defects";
    if (options.sheet && !options.defectFigures.empty())
        add(defectLayer, false);
    const std::string labelLayer = "Labels";
    if (!options.labels.empty())
        add(labelLayer, false);

    Out out;
    out.group(0, "SECTION");
    out.group(2, "HEADER");
    out.group(9, "$ACADVER");
    out.group(1, "AC1015");
    // Must match the encoding dxfText produces, or accented letters would be read as others.
    out.group(9, "$DWGCODEPAGE");
    out.group(3, "ANSI_1252");
    out.group(9, "$INSUNITS");
    out.group(70, insUnitsOf(options.unitCode));
    out.group(9, "$MEASUREMENT");
    // 0 selects imperial and 1 metric defaults in the reading program.
    out.group(70, options.unitCode == kUnitInch ? 0 : 1);
    out.group(0, "ENDSEC");

    out.group(0, "SECTION");
    out.group(2, "TABLES");
    out.group(0, "TABLE");
    out.group(2, "LTYPE");
    out.group(5, "5");
    out.group(100, "AcDbSymbolTable");
    out.group(70, 1);
    out.group(0, "LTYPE");
    out.group(5, "14");
    out.group(100, "AcDbSymbolTableRecord");
    out.group(100, "AcDbLinetypeTableRecord");
    // Every layer record names this line type in group 6, so it has to be defined before the layer
    // table.
    out.group(2, "CONTINUOUS");
    out.group(70, 0);
    out.group(3, "Solid line");
    out.group(72, 65);
    out.group(73, 0);
    out.real(40, 0);
    out.group(0, "ENDTAB");
    out.group(0, "TABLE");
    out.group(2, "LAYER");
    out.group(5, "2");
    out.group(100, "AcDbSymbolTable");
    out.group(70, static_cast<int>(table.size()));
    for (const auto &[name, hidden] : table) {
        out.group(0, "LAYER");
        out.group(5, out.handle());
        out.group(100, "AcDbSymbolTableRecord");
        out.group(100, "AcDbLayerTableRecord");
        out.group(2, dxfText(name));
        // Hidden layers are written frozen and off.
        out.group(70, hidden ? 1 : 0);
        int colour = 7;
        if (name.starts_with("RGB-") && name.size() == 10) {
            const int v = std::stoi(name.substr(4), nullptr, 16);
            const int aci = aciIndexOf(trueColour(v));
            colour = aci ? aci : 7;
        }
        // Red, as the sheet's entities below, so the layer and its contents agree.
        if (name == sheetLayer)
            colour = 1;
        if (name == labelLayer && !options.labels.empty())
            colour = 6;
        // A negative colour number is how DXF marks a layer as off.
        out.group(62, hidden ? -colour : colour);
        out.group(6, "CONTINUOUS");
    }
    out.group(0, "ENDTAB");
    out.group(0, "ENDSEC");

    out.group(0, "SECTION");
    out.group(2, "ENTITIES");
    if (options.sheet) {
        Entity e;
        e.layer = sheetLayer;
        e.colour = {{255, 0, 0}, true};
        e.closed = true;
        // Scaled but not shifted by the offsets: the sheet's corner is the origin, and offsetX and
        // offsetY bring the shapes to it.
        const double w = options.sheet->first * options.unitScale;
        const double h = options.sheet->second * options.unitScale;
        e.points = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        if (options.sheetFigures.empty())
            writeEntity(out, e);
        // Shared by sheet and defect figures, which differ only in layer and colour. Both are
        // written before the shapes.
        const auto figures = [&](const auto &list, const std::string &layer,
                                 std::array<std::uint8_t, 3> rgb) {
            for (const auto &figure : list) {
                Entity f;
                f.layer = layer;
                f.colour = {{rgb[0], rgb[1], rgb[2]}, true};
                f.closed = true;
                for (const auto &[x, y] : figure)
                    f.points.push_back({x * options.unitScale, y * options.unitScale});
                writeEntity(out, f);
            }
        };
        figures(options.sheetFigures, sheetLayer, {255, 0, 0});
        figures(options.defectFigures, defectLayer, {255, 140, 0});
    }
    for (const Entity &e : collector.entities)
        writeEntity(out, e);
    for (const DxfLabel &label : options.labels) {
        const double s = options.unitScale;
        // Glyph outlines replace the text altogether; the TEXT entity below is for labels without
        // them.
        if (!label.outline.empty()) {
            for (const auto &figure : label.outline) {
                Entity e;
                e.layer = labelLayer;
                e.colour = {{255, 0, 255}, true};
                e.closed = true;
                for (const auto &[x, y] : figure)
                    e.points.push_back({x * s, y * s});
                writeEntity(out, e);
            }
            continue;
        }
        out.group(0, "TEXT");
        out.group(5, out.handle());
        out.group(100, "AcDbEntity");
        out.group(8, labelLayer);
        out.group(62, 6);
        out.group(100, "AcDbText");
        out.real(10, label.x * s);
        out.real(20, label.y * s);
        out.real(30, 0);
        out.real(40, label.height * s);
        out.group(1, dxfText(label.text));
        if (label.angle != 0)
            out.real(50, label.angle);
        // Centred here and set to middle by group 73 below. With such an alignment the text is
        // placed by the point in groups 11 and 21, so the label's position is written there as
        // well as in 10 and 20.
        out.group(72, 1);
        out.real(11, label.x * s);
        out.real(21, label.y * s);
        out.real(31, 0);
        out.group(100, "AcDbText");
        out.group(73, 2);
    }
    out.group(0, "ENDSEC");
    out.group(0, "EOF");
    // text() returns a reference, so without the move the whole file would be copied.
    return std::move(out.text());
}

void saveAsDxf(svgdoc::SvgDocument &document, const std::string &path, bool overwriteInput) {
    if (!overwriteInput && !document.path().empty()) {
        // With an error code, a target that does not exist yet compares as not equivalent instead
        // of throwing. The comparison is of the files themselves, so another spelling of the same
        // path is caught too.
        std::error_code ec;
        if (std::filesystem::equivalent(path, document.path(), ec))
            throw FileError(platform::formatText(i18n::Translate("file_is_input"), path));
    }
    auto range = document.everyShape();
    std::vector<ComPtr<IVGShape>> shapes;
    for (int i = 1; i <= range->count(); ++i)
        shapes.push_back(range->item(i));
    // unitScale stays 1 and the document's own unit is declared, so coordinates are written
    // unconverted.
    DxfWriteOptions options;
    options.unitCode = document.unit();
    options.document = &document;
    // The text is complete before writing starts, so an error while building it leaves an existing
    // file untouched.
    platform::writeFileAtomically(path, shapesToDxf(shapes, document.layers(), options));
}

} // namespace lumbrava::dxfdoc
