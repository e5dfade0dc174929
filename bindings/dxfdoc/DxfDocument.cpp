// Reading a DXF file: the group scanner, dxflib, block expansion, the pieces chained into
// parts, and the parts written as the SVG form the editor holds.

#include "bindings/dxfdoc/DxfDocument.h"

#include "bindings/dxfdoc/DxfAdapter.h"
#include "bindings/dxfdoc/DxfBlocks.h"
#include "bindings/dxfdoc/DxfGroups.h"
#include "bindings/dxfdoc/DxfOutlines.h"
#include "bindings/dxfdoc/DxfSvg.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "bindings/platform/SafeFile.h"
#include "geometry/Polygon.h"
#include "i18n/uNestI18n.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>

namespace lumbrava::dxfdoc {

using namespace detail;

namespace {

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
    DxfReading reading = readDrawing(checkGroups(text, name), name);
    if (leftOut)
        leftOut->kinds = reading.skipped;
    const Drawing &d = reading.drawing;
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

    return svgForm(layers, shapes, unit.svgUnit, width, height, strokeWidth);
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
