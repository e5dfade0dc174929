// GCC 12 reports short std::string assignments as overlapping copies (a false alarm).
#pragma GCC diagnostic ignored "-Wrestrict"

#include "bindings/dxfdoc/DxfColours.h"
#include "bindings/dxfdoc/DxfDocument.h"
#include "bindings/dxfdoc/DxfWriter.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/SafeFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>

namespace lumbrava::dxfdoc {

namespace {

using platform::ComPtr;
using namespace lumbrava::vgcore;

// Gives the $INSUNITS code for a document unit: 1 inches, 5 centimetres, 6 metres, 4 millimetres.
// A unit with no case of its own is declared as millimetres. The code is only a label and scales
// no coordinate.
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
    // Minus zero compares equal to zero, so this drops its sign before formatting.
    if (v == 0)
        v = 0;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    std::string s(buf, r.ptr);
    // Trailing zeros say nothing.
    while (s.size() > 1 && s.back() == '0')
        s.pop_back();
    // The zero-stripping loop stops at the point, which protects the zeros of whole numbers: 100
    // is formatted as "100.000000", cut to "100." and ends as "100".
    if (s.back() == '.')
        s.pop_back();
    // A tiny negative value rounds to zero but keeps its sign: -0.0000001 becomes "-0.000000",
    // then "-0", and is written as "0".
    return s == "-0" ? "0" : s;
}

// Gathers the DXF text as pairs of lines, a group code and then its value. Handles come from one
// counter, so each object must take its own through handle() as it is written.
class Out {
public:
    void group(int code, const std::string &value) {
        text_ += std::to_string(code);
        text_ += '\n';
        text_ += value;
        text_ += '\n';
    }
    void group(int code, int value) { group(code, std::to_string(value)); }
    // Real values have to go through here: a double passed to group() would convert to int and
    // lose its fraction.
    void real(int code, double value) { group(code, number(value)); }
    std::string handle() {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%X", next_++);
        return buf;
    }
    int nextHandle() const { return next_; }
    std::string &text() { return text_; }

private:
    std::string text_;
    // Starts above the handles 2, 5 and 14 (hexadecimal) that shapesToDxf writes by hand for the
    // tables and the line type, so that counted handles cannot meet them.
    int next_ = 0x100;
};

// A colour that may be missing. While `known` is false, writeEntity leaves out the colour codes
// and the entity takes its layer's colour.
struct Colour {
    Rgb8 rgb;
    bool known = false;
};

// Layer name for a colour, such as "RGB-FF0000" for pure red. shapesToDxf recognises this form by
// its prefix and its length of 10 to colour the layer, so the two must change together.
std::string colourLayer(Rgb8 c) {
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "RGB-%02X%02X%02X", c.r & 255, c.g & 255, c.b & 255);
    return std::string(buf, static_cast<std::size_t>(std::clamp(n, 0, 15)));
}

// A failed read of the outline falls through to the fill; if that fails too, or the fill is not
// uniform, the colour stays unknown.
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

// One subpath, ready to write. With n segments, a spline holds 3n + 1 points (the start, then two
// controls and an end per segment), an open polyline n + 1 and a closed polyline n.
struct Entity {
    std::string layer;
    Colour colour;
    std::vector<std::pair<double, double>> points; // LWPOLYLINE vertices or SPLINE controls
    bool spline = false;
    bool closed = false;
};

// Flattens shapes into entities, descending into groups, and records layer names in order of first
// use. It keeps a reference to the options, which must outlive it.
class Collector {
public:
    Collector(const DxfWriteOptions &o) : o_(o) {}
    std::vector<Entity> entities;
    std::vector<std::string> layerOrder;

    // The layer is settled by the first that gives a name: the shape's own data-layer, the layer
    // handed down by its group, then the layer the shape lies on. A group passes its result on, so
    // a member without data-layer follows the group.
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
        // Grouping by colour replaces whatever layer was found above. A shape of unknown colour
        // goes with the black ones on "RGB-000000", though its entity still carries no colour.
        if (o_.layersByColour)
            entityLayer = colourLayer(colour.known ? colour.rgb : Rgb8{0, 0, 0});
        // DXF's default layer "0" takes shapes for which no name was found; shapesToDxf maps
        // unnamed source layers to it too.
        if (entityLayer.empty())
            entityLayer = "0";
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
            // The kind must be known before any point is stored, as one curved segment turns the
            // whole subpath into a spline and changes how its straight segments are stored.
            for (int k = 1; k <= n; ++k)
                if (segs->item(k)->type() != kSegmentLine)
                    e.spline = true;
            for (int k = 1; k <= n; ++k) {
                auto seg = segs->item(k);
                auto a = seg->startNode(), b = seg->endNode();
                const VGPoint p0{a->x(), a->y()}, p3{b->x(), b->y()};
                if (k == 1)
                    e.points.push_back(map(p0));
                if (e.spline) {
                    VGPoint c1 = seg->startControlPoint(), c2 = seg->endControlPoint();
                    // A straight segment becomes a cubic with its controls at one and two thirds
                    // of the way: from (0, 0) to (9, 0) they are (3, 0) and (6, 0). Each segment
                    // then adds three points, which the knot count in writeEntity relies on.
                    if (seg->type() == kSegmentLine) {
                        c1 = {p0.x + (p3.x - p0.x) / 3, p0.y + (p3.y - p0.y) / 3};
                        c2 = {p0.x + (p3.x - p0.x) * 2 / 3, p0.y + (p3.y - p0.y) * 2 / 3};
                    }
                    e.points.push_back(map(c1));
                    e.points.push_back(map(c2));
                    e.points.push_back(map(p3));
                } else if (!(e.closed && k == n)) {
                    // A closed polyline does not repeat its first vertex.
                    e.points.push_back(map(p3));
                }
            }
            entities.push_back(std::move(e));
        }
    }

private:
    // The offset is in document units, since it is taken off before scaling: with offset 10 and
    // scale 25.4, x = 12 becomes 50.8.
    std::pair<double, double> map(VGPoint p) const {
        return {(p.x - o_.offsetX) * o_.unitScale, (p.y - o_.offsetY) * o_.unitScale};
    }
    const DxfWriteOptions &o_;
};

void writeEntity(Out &out, const Entity &e) {
    out.group(0, e.spline ? "SPLINE" : "LWPOLYLINE");
    out.group(5, out.handle());
    out.group(100, "AcDbEntity");
    out.group(8, e.layer);
    if (e.colour.known) {
        const int aci = aciIndexOf(e.colour.rgb);
        // No index found is written as 7, because colour 0 in DXF means "by block".
        out.group(62, aci ? aci : 7);
        out.group(420, trueColourValue(e.colour.rgb));
    }
    if (!e.spline) {
        out.group(100, "AcDbPolyline");
        out.group(90, static_cast<int>(e.points.size()));
        out.group(70, e.closed ? 1 : 0);
        for (const auto &[x, y] : e.points) {
            out.real(10, x);
            out.real(20, y);
        }
        return;
    }
    // Cubic Bezier pieces as one clamped B-spline: every inner knot three times.
    const int pieces = static_cast<int>((e.points.size() - 1) / 3);
    out.group(100, "AcDbSpline");
    out.real(210, 0);
    out.real(220, 0);
    out.real(230, 1);
    // Bit 8 marks the spline as planar, which goes with the normal (0, 0, 1) above; bit 1 marks it
    // closed.
    out.group(70, 8 | (e.closed ? 1 : 0));
    out.group(71, 3);
    // Four knots at each end and three at each inner joint: 4 + 3(pieces - 1) + 4. Two pieces have
    // 7 control points and 11 knots, 0 0 0 0 1 1 1 2 2 2 2. The count must match the loops below.
    out.group(72, 3 * pieces + 5);
    out.group(73, static_cast<int>(e.points.size()));
    out.group(74, 0);
    out.real(42, 1e-10);
    out.real(43, 1e-10);
    for (int k = 0; k < 4; ++k)
        out.real(40, 0);
    // A knot repeated three times makes the cubic pass through the joint and lets it keep a corner
    // there.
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

// Entities are collected before anything is written, because the layer table stands ahead of them
// in the text and must name their layers.
std::string shapesToDxf(const std::vector<ComPtr<IVGShape>> &shapes,
                        const std::vector<svgdoc::SvgDocument::LayerInfo> &layers,
                        const DxfWriteOptions &options) {
    Collector collector(options);
    for (const auto &s : shapes)
        collector.shape(s, "");
    const std::string sheetLayer = "Sheet";
    // The layer table: the source's layers, then those the entities add.
    std::vector<std::pair<std::string, bool>> table{{"0", false}};
    const auto add = [&](const std::string &name, bool hidden) {
        for (auto &t : table)
            if (t.first == name) {
                // A name occurs once in the table, and hidden wins: adding an entity's layer later
                // with `false` does not show a source layer that is hidden.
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

    Out out;
    out.group(0, "SECTION");
    out.group(2, "HEADER");
    out.group(9, "$ACADVER");
    out.group(1, "AC1015");
    out.group(9, "$INSUNITS");
    // Declares the unit of coordinates that Collector::map has already scaled, so unitCode and
    // unitScale must be chosen together.
    out.group(70, insUnitsOf(options.unitCode));
    out.group(9, "$MEASUREMENT");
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
        out.group(2, name);
        // Hidden layers are written frozen and off.
        out.group(70, hidden ? 1 : 0);
        int colour = 7;
        if (name.starts_with("RGB-") && name.size() == 10) {
            const int v = std::stoi(name.substr(4), nullptr, 16);
            const int aci = aciIndexOf(trueColour(v));
            colour = aci ? aci : 7;
        }
        if (name == sheetLayer)
            colour = 1;
        // A negative colour number is how DXF marks a layer as off: a hidden layer of colour 7
        // gets -7.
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
        const double w = options.sheet->first * options.unitScale;
        const double h = options.sheet->second * options.unitScale;
        // The sheet starts at the origin and takes the scale but no offset, so shapes line up with
        // it only if offsetX and offsetY name the sheet's corner.
        e.points = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        writeEntity(out, e);
    }
    for (const Entity &e : collector.entities)
        writeEntity(out, e);
    out.group(0, "ENDSEC");
    out.group(0, "EOF");
    // text() returns a reference, so without the move the whole text would be copied.
    return std::move(out.text());
}

void saveAsDxf(svgdoc::SvgDocument &document, const std::string &path, bool overwriteInput) {
    if (!overwriteInput && !document.path().empty()) {
        std::error_code ec;
        // Compares the files themselves, so another spelling of the path or a link to the input is
        // caught as well. If the target does not exist yet, the call reports through `ec` and
        // returns false, and saving goes on.
        if (std::filesystem::equivalent(path, document.path(), ec))
            throw FileError(path + ": will not write over the drawing it was read from");
    }
    auto range = document.everyShape();
    std::vector<ComPtr<IVGShape>> shapes;
    for (int i = 1; i <= range->count(); ++i)
        shapes.push_back(range->item(i));
    DxfWriteOptions options;
    options.unitCode = document.unit();
    // Lets Collector look up data-layer; without the document that attribute is not consulted.
    options.document = &document;
    platform::writeFileAtomically(path, shapesToDxf(shapes, document.layers(), options));
}

} // namespace lumbrava::dxfdoc

namespace lumbrava::dxfdoc {

// The path alone picks the format. Either way overwriteInput is passed on; for DXF, leaving it
// false makes saving over the source drawing throw FileError before anything is written.
void saveDrawing(svgdoc::SvgDocument &document, const std::string &path, bool overwriteInput) {
    if (isDxfPath(path))
        saveAsDxf(document, path, overwriteInput);
    else
        document.save(path, overwriteInput);
}

} // namespace lumbrava::dxfdoc
