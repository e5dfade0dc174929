/*
 * Writes the sheets of an applied layout as SVG or DXF files made from the drawing's own placed
 * shapes. writeSheetFiles first settles which sheets get a file; for each of them inCutOrder sorts
 * the shapes, and the outline and labels are added before the document text is written. The SVG
 * and DXF passes share the lambdas that look up a sheet's position, size, shape and labels.
 * Millimetres and document units are both in use, so a value is divided by f, or left alone,
 * according to what takes it.
 */
#include "cli/SheetOutput.h"

#include "bindings/dxfdoc/DxfWriter.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/SafeFile.h"
#include "cli/VectorOutput.h"
#include "geometry/CutOrder.h"
#include "i18n/uNestI18n.h"
#include "nesting/uNestApply.h"
#include "output/uNestExport.h"
#include "output/uNestLabels.h"
#include "output/uNestSheetGroups.h"

#include <cmath>
#include <ostream>

namespace lumbrava::cli {

namespace {

// Whether a shape is filled; one whose fill cannot be read counts as filled.
bool isPainted(const platform::ComPtr<vgcore::IVGShape> &shape) {
    // Reading the fill may throw; answering true then keeps the shape in its drawing order within
    // its part, so that it cannot end up covered by a shape it should cover.
    try {
        return shape->fill()->type() != vgcore::kFillNone;
    } catch (const Error &) {
        return true;
    }
}

// The shapes of a sheet whose lower-left corner is (left, 0) in cut order: a shape standing
// in another's hole before it, then the nearest next by the lower-left corners of their
// boxes, starting from the sheet's. With `painted`, the filled shapes of one part (`parts`,
// one for each shape; without it every shape is a part of its own) keep their list order.
std::vector<platform::ComPtr<vgcore::IVGShape>>
inCutOrder(const std::vector<platform::ComPtr<vgcore::IVGShape>> &shapes,
           const std::vector<std::size_t> *parts, double left, bool painted) {
    // A part list of another length is ignored as a whole, which keeps the index (*parts)[k] below
    // in range.
    const bool grouped = parts && parts->size() == shapes.size();
    std::vector<geometry::TCutItem> items;
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        const auto &s = shapes[k];
        geometry::TCutItem item;
        item.Group = grouped ? (*parts)[k] : k;
        item.Painted = painted && isPainted(s);
        // The y axis points up: with topY 30 and height 20 the bottom is 10. A throw halfway
        // leaves some bounds already set, so the handler overwrites all four.
        try {
            item.Left = s->leftX();
            item.Right = item.Left + s->width();
            item.Top = s->topY();
            item.Bottom = item.Top - s->height();
        } catch (const Error &) {
            // No bounds: the shape keeps its place after the others.
            item.Left = item.Right = item.Top = item.Bottom = std::nan("");
        }
        // Start and end are the same corner, so the way from one shape to the next is measured
        // between box corners and not between the real ends of the cuts.
        item.StartX = item.EndX = item.Left;
        item.StartY = item.EndY = item.Bottom;
        items.push_back(item);
    }
    std::vector<platform::ComPtr<vgcore::IVGShape>> ordered;
    // CutOrder gives indices into items. They serve for shapes too because the loop above adds
    // exactly one item for each shape, even for one without bounds.
    for (std::size_t i : geometry::CutOrder(items, left, 0))
        ordered.push_back(shapes[i]);
    return ordered;
}

} // namespace

void writeSheetFiles(const VectorOutputs &outputs, const OpenDrawing &drawing,
                     const std::vector<std::vector<platform::ComPtr<vgcore::IVGShape>>> &placed,
                     double sheetWidthMm, double sheetHeightMm, std::ostream &out,
                     const std::vector<std::unique_ptr<geometry::TChapaResultado>> &sheets,
                     const output::TNestSheetLabels *labels,
                     const std::vector<std::vector<std::size_t>> *parts) {
    if (!outputs.wantsSheetFiles())
        return;
    // Tested only after the early return, so an empty layout is an error just when sheet files
    // were asked for.
    if (placed.empty())
        throw Error(i18n::Translate("cli_nothing_to_export"));
    svgdoc::SvgDocument &document = *drawing.document;
    // Millimetres divided by f give document units: in an inch drawing f is 25.4, and a 2540 mm
    // side becomes 100 units.
    const double f = document.millimetresPerUnit();
    const int count = static_cast<int>(placed.size());
    // Where apply put sheet k, and its size in document units.
    const auto leftOf = [&](int k) {
        return nesting::EsquerdaChapa(sheets, static_cast<std::size_t>(k), sheetWidthMm, f);
    };
    // The two sizes are in millimetres and are divided by f where they are used. A sheet without
    // an entry in `sheets` takes the common size given by the caller.
    const auto widthMmOf = [&](int k) {
        return static_cast<std::size_t>(k) < sheets.size()
                   ? geometry::LarguraDaChapa(*sheets[static_cast<std::size_t>(k)], sheetWidthMm)
                   : sheetWidthMm;
    };
    const auto heightMmOf = [&](int k) {
        return static_cast<std::size_t>(k) < sheets.size()
                   ? geometry::AlturaDaChapa(*sheets[static_cast<std::size_t>(k)], sheetHeightMm)
                   : sheetHeightMm;
    };
    // The sheets written: every one, or the first of each group of identical sheets.
    const bool grouped = outputs.groupSheets && sheets.size() == placed.size();
    std::vector<int> written;
    // The groups are formed from `sheets` but their first index is used on `placed`, so grouping
    // needs both lists to be of one length; otherwise every placed sheet gets its own file.
    if (grouped) {
        for (const output::TGrupoChapas &g : output::AgruparChapas(sheets))
            written.push_back(static_cast<int>(g.primeira()));
    } else {
        for (int k = 0; k < count; ++k)
            written.push_back(k);
    }
    // Null means no labels for this sheet, either because none were asked for or because the list
    // is shorter; callers test it before use.
    const auto labelsOf = [&](int k) -> const std::vector<output::TNestLabel> * {
        return labels && static_cast<std::size_t>(k) < labels->size()
                   ? &(*labels)[static_cast<std::size_t>(k)]
                   : nullptr;
    };
    // A shaped sheet's outline, holes and defects, when the sheet outline is drawn.
    const auto shapeOf = [&](int k) -> const geometry::SheetShape * {
        const auto i = static_cast<std::size_t>(k);
        // Null also for a sheet without a shape of its own, which is then drawn by its width and
        // height. The pointer belongs to `sheets`.
        return outputs.sheetOutline && i < sheets.size() ? sheets[i]->Forma.get() : nullptr;
    };
    // The parameter hides the function's own sheetHeightMm: the flip below needs the height of
    // this very sheet, which may differ from the common one.
    const auto shapeMarkup = [&](const geometry::SheetShape *shape, double sheetHeightMm) {
        const auto rings = [&](std::vector<const geometry::RingMm *> list) {
            std::string d;
            for (const geometry::RingMm *ring : list) {
                // Ring points count y upwards from the lower edge while SVG counts downwards: on a
                // 2440 mm sheet a point at y 100 is written as 2340. The first point moves, the
                // rest draw lines, and Z closes the ring.
                for (std::size_t i = 0; i < ring->size(); ++i)
                    d += (i == 0 ? "M" : "L") + output::FormatNestNumber((*ring)[i].x) + " " +
                         output::FormatNestNumber(sheetHeightMm - (*ring)[i].y) + " ";
                d += "Z ";
            }
            return d;
        };
        // Outline and holes become subpaths of a single path, so the sheet stays one object in the
        // file.
        std::vector<const geometry::RingMm *> outline{&shape->outline};
        for (const auto &hole : shape->holes)
            outline.push_back(&hole);
        std::string markup = "<path id=\"sheet\" fill=\"none\" fill-rule=\"evenodd\" "
                             "stroke=\"red\" stroke-width=\"0.5\" d=\"" +
                             rings(outline) + "\"/>";
        // Defects get a path, id and colour of their own to stay distinct from the cut outline;
        // without defects no empty path is written.
        if (!shape->defects.empty()) {
            std::vector<const geometry::RingMm *> defects;
            for (const auto &defect : shape->defects)
                defects.push_back(&defect);
            markup += "<path id=\"defects\" fill=\"none\" stroke=\"#ff8c00\" "
                      "stroke-width=\"0.5\" d=\"" +
                      rings(defects) + "\"/>";
        }
        return markup;
    };
    // Only the SVG files show paint: there the filled shapes of a part keep their order.
    const auto shapesOf = [&](int k, bool painted) {
        // The part list may cover fewer sheets than `placed`; a sheet beyond its end is ordered
        // with every shape as a part of its own.
        const auto i = static_cast<std::size_t>(k);
        return inCutOrder(placed[i], parts && i < parts->size() ? &(*parts)[i] : nullptr, leftOf(k),
                          painted);
    };
    if (outputs.sheetsSvgPath) {
        // Filled only when grouping. The names run parallel to `written`, since both follow the
        // order of AgruparChapas, so they are indexed by i and not by sheet number: with written
        // {0, 3}, names[1] belongs to sheet 3.
        const std::vector<std::string> names =
            grouped
                ? sheetFileNames(outputs, *outputs.sheetsSvgPath, sheets, output::VectorFormat::Svg)
                : std::vector<std::string>{};
        std::vector<std::string> done;
        for (std::size_t i = 0; i < written.size(); ++i) {
            const int k = written[i];
            const geometry::SheetShape *shape = shapeOf(k);
            done.push_back(grouped ? names[i]
                                   : output::VectorSheetFileName(*outputs.sheetsSvgPath, k, count,
                                                                 output::VectorFormat::Svg));
            // The outline flag is set only for a sheet without a shape, since a shaped one brings
            // its outline in the extra markup. Labels follow that outline in the markup.
            platform::writeFileAtomically(
                done.back(),
                document.pageText(shapesOf(k, true), leftOf(k), 0, widthMmOf(k) / f,
                                  heightMmOf(k) / f, outputs.sheetOutline && !shape, true,
                                  (shape ? shapeMarkup(shape, heightMmOf(k)) : std::string()) +
                                      (labelsOf(k)
                                           ? output::SvgEtiquetas(*labelsOf(k), heightMmOf(k))
                                           : std::string())));
        }
        // Reached only when every file has been written; if one write throws, the line is not
        // printed and the files before it stay.
        out << exportedFilesLine(done) << '\n';
    }
    if (outputs.sheetsDxfPath) {
        // The two ways to choose layers exclude each other: a drawing format with its own layers
        // passes them on to the writer, any other has layers made by colour.
        const bool ownLayers = drawingFormatOf(document.path()).ownLayers;
        const std::vector<std::string> names =
            grouped
                ? sheetFileNames(outputs, *outputs.sheetsDxfPath, sheets, output::VectorFormat::Dxf)
                : std::vector<std::string>{};
        std::vector<std::string> done;
        for (std::size_t i = 0; i < written.size(); ++i) {
            const int k = written[i];
            const geometry::SheetShape *shape = shapeOf(k);
            dxfdoc::DxfWriteOptions options;
            options.unitCode = document.unit();
            options.offsetX = leftOf(k);
            options.layersByColour = !ownLayers;
            options.document = &document;
            options.cutOrder = true;
            if (outputs.sheetOutline)
                options.sheet = {widthMmOf(k) / f, heightMmOf(k) / f};
            // A shape is present only with the sheet outline switched on, so options.sheet has
            // been set whenever figures are added here.
            if (shape) {
                // Only the scale changes for DXF: y already points up, so there is no flip as in
                // the SVG markup.
                const auto inUnits = [&](const geometry::RingMm &ring) {
                    std::vector<std::pair<double, double>> figure;
                    for (const geometry::PointMm &p : ring)
                        figure.emplace_back(p.x / f, p.y / f);
                    return figure;
                };
                options.sheetFigures.push_back(inUnits(shape->outline));
                for (const auto &hole : shape->holes)
                    options.sheetFigures.push_back(inUnits(hole));
                for (const auto &defect : shape->defects)
                    options.defectFigures.push_back(inUnits(defect));
            }
            if (labelsOf(k))
                for (const output::TNestLabel &label : *labelsOf(k)) {
                    // The reference stays valid because no other label is added until this one is
                    // filled. Position, height and glyph outline are all brought from millimetres
                    // to document units, while the angle is taken as it is.
                    dxfdoc::DxfLabel &l = options.labels.emplace_back();
                    l.text = label.Text;
                    l.x = label.X / f;
                    l.y = label.Y / f;
                    l.height = label.Height * 2 * output::kLabelBaseline / f;
                    l.angle = label.Angle;
                    for (const auto &figure : label.Outline) {
                        auto &points = l.outline.emplace_back();
                        for (const gdiplus::PointF &p : figure)
                            points.push_back({p.X / f, p.Y / f});
                    }
                }
            done.push_back(grouped ? names[i]
                                   : output::VectorSheetFileName(*outputs.sheetsDxfPath, k, count,
                                                                 output::VectorFormat::Dxf));
            platform::writeFileAtomically(
                done.back(),
                dxfdoc::shapesToDxf(shapesOf(k, false),
                                    ownLayers ? document.layers()
                                            : std::vector<svgdoc::SvgDocument::LayerInfo>{},
                                    options));
        }
        out << exportedFilesLine(done) << '\n';
    }
}

} // namespace lumbrava::cli
