/*
 * Reads a sheet outline from a drawing, and writes a sheet shape back as SVG or DXF text.
 * readSheetShape walks the selected shapes, sorts their rings into outlines and defects by layer,
 * and lets MakeSheetShape join them before the result is checked. In the other direction
 * checkLeftoverOutput vets the path and sheetShapeText builds the text, returning it without
 * touching the disk. Shapes are held in millimetres with y pointing up, and units come in only at
 * the edges.
 */
#include "cli/SheetShapeFile.h"

#include "bindings/dxfdoc/DxfDocument.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "cli/OutputFolder.h"
#include "geometry/uNestContour.h"
#include "geometry/uNestSelection.h"
#include "geometry/uNestUnits.h"
#include "i18n/uNestI18n.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>

namespace lumbrava::cli {
namespace {

// The largest side a sheet may have, mm (the run's limit).
constexpr double kLargestSheetMm = 10000;

// A member read from a DXF part that lay on another layer than its part names it.
bool isDefectsLayer(const svgdoc::SvgDocument &document,
                    const platform::ComPtr<vgcore::IVGShape> &shape) {
    // The data-layer attribute goes first because it can name a layer other than the one the shape
    // now sits on; the layer itself is asked only when the attribute is empty.
    std::string name = document.attributeOf(shape, "data-layer");
    if (name.empty()) {
        const platform::ComPtr<vgcore::IVGLayer> layer = shape->layer();
        if (!layer)
            return false;
        name = layer->name();
    }
    // The cast to unsigned char matters: tolower is undefined for negative values, which bytes of
    // accented names can give.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name == "defects";
}

std::vector<geometry::RingMm> ringsOf(const gdiplus::GraphicsPath &path) {
    std::vector<geometry::RingMm> rings;
    for (const auto &figure : geometry::FigurasDoPath(path)) {
        geometry::RingMm &ring = rings.emplace_back();
        for (const gdiplus::PointF &p : figure)
            ring.push_back({p.X, p.Y});
    }
    return rings;
}

bool endsWith(const std::string &text, std::string_view tail) {
    if (text.size() < tail.size())
        return false;
    // Only the text is lowered, so `tail` must be given in lower case: ".SVG" matches ".svg", but
    // a tail of ".SVG" would match nothing.
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

std::string number(double v) {
    // Anything that would round to zero at four decimals is made zero first, so that no "-0" is
    // written.
    if (std::fabs(v) < 5e-5)
        v = 0;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    std::string s(buf, r.ptr);
    // Zeros are cut only as far as the decimal point, which then goes too: "12.5000" gives "12.5",
    // "100.0000" gives "100" and "0.0000" gives "0".
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

// A DXF file is a run of pairs, the group code on one line and its value on the next.
void group(std::string &text, const char *code, const std::string &value) {
    text += code;
    text += '\n';
    text += value;
    text += '\n';
}

} // namespace

geometry::SheetShape readSheetShape(const std::string &path, const DrawingReading &reading) {
    OpenDrawing drawing = openDrawing(path, {}, reading);
    const double f = geometry::FatorUnidadeDocumento(drawing.application);
    std::vector<geometry::RingMm> figures;
    std::vector<geometry::RingMm> defects;
    const platform::ComPtr<vgcore::IVGShapeRange> shapes =
        drawing.application->activeSelectionRange();
    // The shapes come from the selection present after openDrawing; with no range the count is
    // zero and no figure is read.
    const int count = shapes ? shapes->count() : 0;
    // Groups are read member by member: a DXF part holds its defects among its members.
    const std::function<void(const platform::ComPtr<vgcore::IVGShape> &, int)> read =
        [&](const platform::ComPtr<vgcore::IVGShape> &shape, int depth) {
            // The depth limit bounds the recursion: a group 64 levels down is no longer opened but
            // read as a single shape. Members are numbered from 1.
            if (shape->type() == vgcore::kShapeGroup && depth < 64) {
                const platform::ComPtr<vgcore::IVGShapes> members = shape->shapes();
                for (int k = 1; k <= members->count(); ++k)
                    read(members->item(k), depth + 1);
                return;
            }
            if (shape->type() == vgcore::kShapeText)
                return; // a note on the drawing (the offcut's number), not an outline
            std::unique_ptr<gdiplus::GraphicsPath> outline;
            try {
                outline = geometry::ContornoDaParte({shape}, f, drawing.application, {});
            } catch (const Error &) {
                return; // a shape without a closed outline draws no part of the sheet
            }
            auto rings = ringsOf(*outline);
            auto &into = isDefectsLayer(*drawing.document, shape) ? defects : figures;
            into.insert(into.end(), rings.begin(), rings.end());
        };
    for (int i = 1; i <= count; ++i)
        read(shapes->item(i), 0);
    // All rings are judged together, after the whole drawing is read, because a hole and the
    // outline around it may be separate shapes.
    geometry::SheetShapeReading made = geometry::MakeSheetShape(figures, defects);
    // No outline at all has to be ruled out first; a shape still missing after that is reported as
    // several outlines, with their number in the message.
    if (made.outlines == 0)
        throw FileError(platform::formatText(i18n::Translate("cli_sheet_shape_none"), path));
    if (!made.shape)
        throw FileError(platform::formatText(i18n::Translate("cli_sheet_shape_several"), path,
                                             made.outlines));
    const geometry::SheetShape &shape = *made.shape;
    if (shape.widthMm > kLargestSheetMm || shape.heightMm > kLargestSheetMm)
        throw FileError(platform::formatText(i18n::Translate("cli_sheet_shape_large"), path,
                                             platform::formatFixed(shape.widthMm, 1),
                                             platform::formatFixed(shape.heightMm, 1)));
    return shape;
}

void checkLeftoverOutput(const std::string &path, const std::string &inputPath) {
    // sheetShapeText takes every path that does not end in .dxf for SVG, so other extensions must
    // be refused here.
    if (!endsWith(path, ".svg") && !endsWith(path, ".dxf"))
        throw FileError(platform::formatText(i18n::Translate("cli_leftover_extension"), path));
    checkOutputPath(path, inputPath);
}

std::string sheetShapeText(const std::string &path, const geometry::SheetShape &shape,
                           int unitCode) {
    std::vector<const geometry::RingMm *> rings{&shape.outline};
    for (const auto &hole : shape.holes)
        rings.push_back(&hole);
    for (const auto &defect : shape.defects)
        rings.push_back(&defect);
    if (endsWith(path, ".dxf")) {
        // Lengths are divided by f, and insunits tells the reader which unit that gives: 4
        // millimetres, 1 inches, 5 centimetres, 6 metres. In inches a 1220 mm side is written as
        // 48.0315.
        double f = 1;
        int insunits = 4;
        switch (unitCode) {
        case vgcore::kUnitInch: f = 25.4; insunits = 1; break;
        case vgcore::kUnitCentimetre: f = 10; insunits = 5; break;
        case vgcore::kUnitMetre: f = 1000; insunits = 6; break;
        default: break;
        }
        std::string text;
        group(text, "0", "SECTION");
        group(text, "2", "HEADER");
        group(text, "9", "$INSUNITS");
        group(text, "70", std::to_string(insunits));
        group(text, "0", "ENDSEC");
        group(text, "0", "SECTION");
        group(text, "2", "ENTITIES");
        // Each ring is a POLYLINE with code 66 announcing its vertices and 70 set to 1 for closed,
        // so the first point is not repeated. Outline, holes and defects all go on layer 0.
        for (const geometry::RingMm *ring : rings) {
            group(text, "0", "POLYLINE");
            group(text, "8", "0");
            group(text, "66", "1");
            group(text, "70", "1");
            for (const geometry::PointMm &p : *ring) {
                group(text, "0", "VERTEX");
                group(text, "8", "0");
                group(text, "10", number(p.x / f));
                group(text, "20", number(p.y / f));
            }
            group(text, "0", "SEQEND");
            group(text, "8", "0");
        }
        group(text, "0", "ENDSEC");
        group(text, "0", "EOF");
        return text;
    }
    double f = 1;
    std::string unit = "mm";
    if (unitCode == vgcore::kUnitInch) {
        f = 25.4;
        unit = "in";
    } else if (unitCode == vgcore::kUnitCentimetre) {
        f = 10;
        unit = "cm";
    }
    // Page size and viewBox carry the same numbers, so one user unit is one unit of the file. The
    // stroke is scaled too: 0.25 mm becomes 0.025 in centimetres.
    const std::string w = number(shape.widthMm / f);
    const std::string h = number(shape.heightMm / f);
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                       w + unit + "\" height=\"" + h + unit + "\" viewBox=\"0 0 " + w + " " + h +
                       "\">\n<path id=\"sheet\" fill=\"none\" stroke=\"black\" stroke-width=\"" +
                       number(0.25 / f) + "\" d=\"";
    // SVG counts y downwards, so each y is taken from the sheet height before it is scaled.
    for (const geometry::RingMm *ring : rings) {
        for (std::size_t i = 0; i < ring->size(); ++i) {
            text += i == 0 ? 'M' : 'L';
            text += number((*ring)[i].x / f) + " " + number((shape.heightMm - (*ring)[i].y) / f) + " ";
        }
        text += "Z ";
    }
    text += "\"/>\n</svg>\n";
    return text;
}

} // namespace lumbrava::cli
