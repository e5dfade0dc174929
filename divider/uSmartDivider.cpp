#include "divider/uSmartDivider.h"

#include "bindings/platform/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <optional>
#include <vector>

namespace lumbrava::divider {

namespace {

using platform::ComPtr;
using namespace lumbrava::vgcore;

constexpr double kClassifyTolerance = 1e-12;
// With kOffsetFraction this asks for the point a hundredth of the way along a segment. Its
// distance from the start node is the probe radius, before the cap: a straight segment 50 long
// gives 0.5, cut to 1e-5, while one 0.0005 long gives 5e-6 and keeps it.
constexpr double kProbeOffset = 0.01;
constexpr int kProbeOffsetType = kOffsetFraction;
constexpr double kMinProbeRadius = 1e-9;
// The probes stay this close to the node (document units: 10 nm in millimetres, 10 um in
// metres), so that on a long edge they still fall within the thinnest wall a cutter makes.
constexpr double kMaxProbeRadius = 1e-5;
// Count and step belong together: 72 probes of 5 degrees make one full turn around the node.
constexpr int kProbeDirections = 72;
constexpr double kProbeStep = 0.08726646259971647; // 5 degrees in radians
constexpr int kMaxGroupDepth = 64;
constexpr const char *kCommandName = "Plycado Pro - Smart Divider";

// Applied to the selected shapes themselves, not to the members of a group; those are tested by
// whether they convert to curves.
bool acceptedType(int type) {
    switch (type) {
    case kShapeRectangle:
    case kShapeEllipse:
    case kShapeCurve:
    case kShapePolygon:
    case kShapeText:
    case kShapeGroup:
        return true;
    default:
        return false;
    }
}

// The state of one command.
struct Divisao {
    ComPtr<IVGApplication> application;
    ComPtr<IVGDocument> document;
    ComPtr<IVGShapeRange> curvas;
    ComPtr<IVGShapeRange> criadas;
    // Tells the failure path whether a command group still has to be closed.
    bool grupoAberto = false;
    // Tells the failure path whether there is anything to undo. It is set before each changing
    // call, so that a call failing half way is undone too.
    bool documentoAlterado = false;

    // Adds to `curvas` the curves that `shape` comes down to, taking groups apart recursively. The
    // depth limit bounds the recursion; passing it throws, and the whole command is undone.
    void ColetarCurvas(const ComPtr<IVGShape> &shape, int depth) {
        if (depth > kMaxGroupDepth)
            throw Error("Grupo com aninhamento excessivo.");
        if (shape->type() == kShapeGroup) {
            documentoAlterado = true;
            const ComPtr<IVGShapeRange> members = shape->breakApart();
            const int n = members->count();
            for (int i = 1; i <= n; ++i)
                ColetarCurvas(members->item(i), depth + 1);
            return;
        }
        if (shape->type() != kShapeCurve) {
            documentoAlterado = true;
            shape->convertToCurves();
            // A conversion may yield a group instead of a curve. It is taken apart like a selected
            // one, one level deeper so that the limit still holds.
            if (shape->type() == kShapeGroup) {
                ColetarCurvas(shape, depth + 1);
                return;
            }
        }
        if (shape->type() != kShapeCurve)
            throw Error("Um objeto não pôde ser convertido em curvas.");
        curvas->add(shape);
    }
};

// Writes back both switches, then makes the closing call; a failing step does not stop the
// later ones. Rethrows the first failure unless `propagating` (an error is already on its way
// out and takes precedence).
void restoreSwitches(IVGApplication &application, bool savedA, bool savedB, bool propagating) {
    std::exception_ptr first;
    const auto step = [&](auto &&action) {
        try {
            action();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    };
    step([&] { application.setSwitchA(savedA); });
    step([&] { application.setSwitchB(savedB); });
    step([&] { application.closingCall(); });
    if (first && !propagating)
        std::rethrow_exception(first);
}

struct Box {
    double left = 0, bottom = 0, right = 0, top = 0;
    void add(double x, double y) {
        left = std::min(left, x), right = std::max(right, x);
        bottom = std::min(bottom, y), top = std::max(top, y);
    }
    bool meets(const Box &o) const {
        return left <= o.right && o.left <= right && bottom <= o.top && o.bottom <= top;
    }
};

// The box of the subpath's nodes, and with `controls` of its control points too, which
// holds the whole curve.
Box boxOf(IVGSubPath &path, bool controls) {
    Box box;
    const int n = path.nodeCount();
    for (int i = 1; i <= n; ++i) {
        const ComPtr<IVGNode> node = path.node(i);
        if (i == 1)
            box = {node->x(), node->y(), node->x(), node->y()};
        box.add(node->x(), node->y());
    }
    if (!controls)
        return box;
    const ComPtr<IVGSegments> segments = path.segments();
    const int count = segments->count();
    for (int s = 1; s <= count; ++s) {
        const ComPtr<IVGSegment> segment = segments->item(s);
        for (const VGPoint p : {segment->startControlPoint(), segment->endControlPoint()})
            box.add(p.x, p.y);
    }
    return box;
}

// A new curve shape on `layer` holding only `path`.
ComPtr<IVGShape> shapeOfSubPath(const ComPtr<IVGLayer> &layer, const ComPtr<IVGSubPath> &path) {
    return layer->createCurve(path->copyAsCurve());
}

} // namespace

// Walks the start nodes and probes a small circle around each until a point inside `path` tells
// whether the curve is filled there. For a square with a square hole, a probe inside the hole's
// contour lies outside the curve, so the hole gives false; one just inside the outer contour gives
// true.
bool SubcaminhoPreenchido(const ComPtr<IVGSubPath> &path, const ComPtr<IVGCurve> &curve) {
    if (!path->closed())
        return true;
    const ComPtr<IVGSegments> segments = path->segments();
    const int n = segments->count();
    for (int s = 1; s <= n; ++s) {
        const ComPtr<IVGSegment> segment = segments->item(s);
        const ComPtr<IVGNode> start = segment->startNode();
        const double x0 = start->x(), y0 = start->y();
        const VGPoint near = segment->pointAt(kProbeOffset, kProbeOffsetType);
        const double r = std::min(std::hypot(near.x - x0, near.y - y0), kMaxProbeRadius);
        if (r < kMinProbeRadius)
            continue;
        // Whether the area just inside the subpath is filled: under non-zero winding a
        // contour inside another that turns the same way has filled area on both sides, so a
        // filled probe outside it does not make it a hole.
        for (int j = 0; j < kProbeDirections; ++j) {
            const double a = j * kProbeStep;
            const double px = x0 + r * std::cos(a), py = y0 + r * std::sin(a);
            // A probe outside the subpath or on its edge says nothing about its inner side, so the
            // next direction is tried. A probe on an edge of the whole curve is likewise passed
            // over below.
            if (path->classifyPoint(px, py, kClassifyTolerance) != kPointInside)
                continue;
            const int area = curve->classifyPoint(px, py, kClassifyTolerance);
            if (area == kPointInside)
                return true;
            if (area == kPointOutside)
                return false;
        }
    }
    return true;
}

// One node strictly inside is enough, so a hole that touches the contour at some nodes still
// belongs to it. A hole whose nodes all lie on or outside the contour does not.
bool VazadoPertence(const ComPtr<IVGSubPath> &outer, const ComPtr<IVGSubPath> &hole) {
    const int n = hole->nodeCount();
    for (int i = 1; i <= n; ++i) {
        const ComPtr<IVGNode> node = hole->node(i);
        if (outer->classifyPoint(node->x(), node->y(), kClassifyTolerance) == kPointInside)
            return true;
    }
    return false;
}

std::int32_t DividirCurva(const ComPtr<IVGApplication> &application, const ComPtr<IVGShape> &shape,
                          const ComPtr<IVGShapeRange> &created) {
    const ComPtr<IVGCurve> curve = shape->curve();
    const ComPtr<IVGSubPaths> subPaths = curve->subPaths();
    const int n = subPaths->count();
    if (n <= 0)
        return 0;

    std::vector<TPart> parts;
    parts.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        TPart part;
        part.Path = subPaths->item(i);
        part.Area = std::abs(part.Path->area());
        part.Filled = SubcaminhoPreenchido(part.Path, curve);
        parts.push_back(std::move(part));
    }
    // Smallest area first, equal areas in their order: a stable insertion sort's order, which
    // a merge sort gives in n log n. An area that is not a number has no place in an order,
    // so there the insertion sort itself decides.
    if (std::none_of(parts.begin(), parts.end(), [](const TPart &p) { return std::isnan(p.Area); })) {
        std::stable_sort(parts.begin(), parts.end(),
                         [](const TPart &a, const TPart &b) { return a.Area < b.Area; });
    } else {
        for (std::size_t i = 1; i < parts.size(); ++i) {
            TPart moving = std::move(parts[i]);
            std::size_t j = i;
            while (j > 0 && parts[j - 1].Area > moving.Area) {
                parts[j] = std::move(parts[j - 1]);
                --j;
            }
            parts[j] = std::move(moving);
        }
    }
    // The holes not yet taken, in sorted order. A hole none of whose nodes lies in a
    // contour's box (of its control points, which holds the curve) is not inside it, so the
    // boxes spare most tests of hole against contour.
    std::vector<std::size_t> holes;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!parts[i].Filled)
            holes.push_back(i);
    std::vector<std::optional<Box>> boxes(holes.empty() ? 0 : parts.size());
    const auto boxAt = [&](std::size_t i) -> const Box & {
        if (!boxes[i])
            boxes[i] = boxOf(*parts[i].Path, parts[i].Filled);
        return *boxes[i];
    };

    const ComPtr<IVGLayer> layer = shape->layer();
    std::int32_t count = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (parts[k].Used || !parts[k].Filled)
            continue;
        const ComPtr<IVGShapeRange> range = application->createShapeRange();
        range->add(shapeOfSubPath(layer, parts[k].Path));
        parts[k].Used = true;
        std::size_t kept = 0, h = 0;
        for (; h < holes.size() && holes[h] < k; ++h) {
            const std::size_t i = holes[h];
            if (boxAt(k).meets(boxAt(i)) && VazadoPertence(parts[k].Path, parts[i].Path)) {
                range->add(shapeOfSubPath(layer, parts[i].Path));
                parts[i].Used = true;
                continue;
            }
            holes[kept++] = i;
        }
        if (kept < h)
            holes.erase(holes.begin() + static_cast<std::ptrdiff_t>(kept),
                        holes.begin() + static_cast<std::ptrdiff_t>(h));
        const ComPtr<IVGShape> piece = range->count() < 2 ? range->item(1) : range->combine();
        piece->fill()->copyFrom(shape->fill());
        piece->outline()->copyFrom(shape->outline());
        piece->orderBackOf(shape);
        created->add(piece);
        ++count;
    }
    for (const TPart &part : parts)
        if (!part.Used && !part.Filled)
            throw Error("Um vazado não pôde ser associado ao seu contorno.");
    return count;
}

std::int32_t DividirSelecao(const ComPtr<IVGApplication> &application) {
    if (!application)
        throw Error("CorelDRAW não está disponível.");
    Divisao d;
    d.application = application;
    d.document = application->activeDocument();
    if (!d.document)
        throw Error("Abra um documento no CorelDRAW.");
    const ComPtr<IVGShapeRange> selection = application->activeSelectionRange();
    if (!selection || selection->count() == 0)
        throw Error("Selecione os objetos que deseja dividir.");
    const int selected = selection->count();
    std::vector<ComPtr<IVGShape>> shapes;
    shapes.reserve(static_cast<std::size_t>(selected));
    // All types are checked before the group opens, so an unsupported shape ends the command with
    // the drawing and the switches untouched.
    for (int i = 1; i <= selected; ++i) {
        ComPtr<IVGShape> s = selection->item(i);
        if (!acceptedType(s->type()))
            throw Error("A seleção contém um tipo de objeto não suportado.");
        shapes.push_back(std::move(s));
    }

    // Read outside the try block, so that the handler has the values to write back.
    const bool savedA = application->switchA();
    const bool savedB = application->switchB();
    std::int32_t total = 0;
    try {
        d.document->beginCommandGroup(kCommandName);
        // Set only once the group has opened; if opening it throws, there is none to close.
        d.grupoAberto = true;
        application->setSwitchA(true);
        application->setSwitchB(false);
        d.curvas = application->createShapeRange();
        d.criadas = application->createShapeRange();
        for (const ComPtr<IVGShape> &s : shapes)
            d.ColetarCurvas(s, 0);
        const int curves = d.curvas->count();
        for (int i = 1; i <= curves; ++i) {
            d.documentoAlterado = true;
            total += DividirCurva(application, d.curvas->item(i), d.criadas);
        }
        // Each source supplies the fill, outline and stacking position of its pieces, so it has to
        // outlive its division.
        for (int i = 1; i <= curves; ++i)
            d.curvas->item(i)->deleteShape();
        if (d.criadas->count() > 0)
            d.criadas->createSelection();
        d.document->endCommandGroup();
        d.grupoAberto = false;
    } catch (...) {
        // Put the document back as it was; a failure while doing so must not hide the
        // error that ended the command.
        try {
            if (d.grupoAberto) {
                d.grupoAberto = false;
                d.document->endCommandGroup();
                // The group must be closed for undo(1) to take it back as a single step. Without a
                // change of ours, the undo could take back the user's previous step instead.
                if (d.documentoAlterado)
                    d.document->undo(1);
            }
        } catch (...) {
        }
        restoreSwitches(*application, savedA, savedB, true);
        throw;
    }
    restoreSwitches(*application, savedA, savedB, false);
    return total;
}

} // namespace lumbrava::divider
