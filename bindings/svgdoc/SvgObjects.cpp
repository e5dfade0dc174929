/*
 * Implements the automation objects of a drawing as handles over the document's Model, which owns
 * the XML tree, the selection and the coordinate conversions. A shape, fill, outline or text
 * object keeps a document pointer and a ShapeRef, and looks its XML node up again when called, so
 * no node pointer outlives a call. Geometry passes through here in document coordinates with y up,
 * and is converted by an inverse matrix just before it is written into an element. A new element
 * gets its attributes first, then assignKeys, and only then refOf and makeShape. Code that removes
 * elements also has to drop their refs from the model's selection.
 */
#include "bindings/svgdoc/SvgObjects.h"

#include "bindings/platform/Errors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumbrava::svgdoc::detail {

using platform::makeCom;

// Indexes count from 1, so the callers subtract 1 after this check. With a count of 0 no index
// passes.
void checkIndex(int index, int count) {
    if (index < 1 || index > count)
        throw HostError("Index " + std::to_string(index) + " is out of range (1 to " +
                        std::to_string(count) + ").");
}

SvgShape &svgShape(const ComPtr<IVGShape> &shape) {
    // dynamic_cast turns a null pointer into null, so the one test below covers both a missing
    // shape and a foreign one.
    auto *s = dynamic_cast<SvgShape *>(shape.get());
    if (!s)
        throw HostError("The shape does not belong to a drawing of this application.");
    return *s;
}

// Each call makes a new object, so two handles to one shape differ as pointers. Compare them with
// isSame.
ComPtr<IVGShape> makeShape(SvgDocument *document, ShapeRef ref) {
    return makeCom<SvgShape>(ComPtr<SvgDocument>(document), std::move(ref));
}

namespace {

std::vector<ComPtr<IVGShape>> shapesOf(SvgDocument *document, const std::vector<ShapeRef> &refs) {
    std::vector<ComPtr<IVGShape>> out;
    for (const ShapeRef &r : refs)
        out.push_back(makeShape(document, r));
    return out;
}

// The first shape of a group that is not a group, whose look a combination takes.
ShapeRef firstLeaf(const Model &m, ShapeRef ref) {
    while (m.typeOf(m.node(ref)) == 7) {
        const auto members = m.children(ref);
        // An empty group has nothing to descend into and is itself returned, so the result can
        // still be a group.
        if (members.empty())
            break;
        ref = members.front();
    }
    return ref;
}

// The square root of the area factor gives one length factor even for uneven scaling: scales of 2
// and 8 have determinant 16 and give 4. The absolute value keeps a mirrored matrix, whose
// determinant is negative, from yielding NaN.
double matrixScale(const Affine &m) {
    return std::sqrt(std::abs(m.determinant()));
}

} // namespace

// ---------------------------------------------------------------- shape

int SvgShape::type() {
    return model().typeOf(model().node(ref_));
}

std::string SvgShape::name() {
    return model().node(ref_).attribute("id").value();
}

std::string SvgShape::label() {
    const pugi::xml_node n = model().node(ref_);
    // An attribute that is present but empty does not count as a label; the search goes on to the
    // first direct title child.
    if (const pugi::xml_attribute a = n.attribute("inkscape:label"); a && *a.value())
        return a.value();
    for (const pugi::xml_node c : n.children())
        if (c.type() == pugi::node_element && detail::localName(c) == "title")
            return c.child_value();
    return {};
}

// A null or foreign shape is simply not the same, so this answers false where svgShape would
// throw.
bool SvgShape::isSame(const ComPtr<IVGShape> &other) {
    auto *o = dynamic_cast<SvgShape *>(other.get());
    return o && o->document_ == document_ && o->ref_ == ref_;
}

ComPtr<IVGShapes> SvgShape::shapes() {
    return makeCom<SvgShapeList>(shapesOf(document(), model().children(ref_)));
}

ComPtr<IVGShapeRange> SvgShape::breakApart() {
    // The range is given the document so that createSelection can clear the selection even if the
    // range is empty.
    return makeCom<SvgShapeRange>(document_, shapesOf(document(), model().breakApart(ref_)));
}

// A shape without bounds reads as an empty box, so its sizes and positions come out as 0. The
// bounds are asked anew on each call, as edits move them.
Rect SvgShape::box() {
    return model().bounds(ref_).value_or(Rect{});
}

double SvgShape::width() {
    return box().width();
}
double SvgShape::height() {
    return box().height();
}
double SvgShape::leftX() {
    return box().left;
}
// With y up the highest y is held in the box's `bottom`, so this is the upper edge.
double SvgShape::topY() {
    return box().bottom;
}

// Direction of the shape's own x axis in document space, counted in degrees from 0 up to but not
// including 360. With a = 0 and b = -1, atan2 gives -90, which becomes 270.
double SvgShape::rotationAngle() {
    const Affine m = model().ctm(ref_);
    double a = std::atan2(m.b, m.a) * 180 / std::numbers::pi;
    if (a < 0)
        a += 360;
    // A tiny negative angle such as -1e-14 rounds to exactly 360 when 360 is added. Rounding noise
    // just below a full turn is folded to 0 as well, so an unrotated shape does not read as almost
    // 360.
    if (a >= 360 || std::abs(a - 360) < 1e-10)
        a = 0;
    return a;
}

void SvgShape::setRotationAngle(double degrees) {
    if (!std::isfinite(degrees))
        throw HostError("The rotation angle is not a finite number.");
    model().requireOwned(ref_);
    // The remainder picks the shorter way round: from 10 to 350 degrees the difference of 340
    // becomes -20. Asking for 370 at 10 gives 0 and leaves the element untouched.
    double delta = std::remainder(degrees - rotationAngle(), 360.0);
    if (delta == 0)
        return;
    // Turning about the centre of the box, in document space, adds `delta` to the current angle
    // whatever transforms the shape's parents have.
    const Rect b = box();
    model().applyDocumentTransform(
        ref_, Affine::rotate(delta, (b.left + b.right) / 2, (b.top + b.bottom) / 2));
}

// `axes` is a set of bits, so both directions can be asked for in one call; each set bit flips the
// sign of one scale factor.
void SvgShape::mirror(int axes) {
    if (axes < 1 || axes > 3)
        throw HostError("Unknown mirror axes " + std::to_string(axes) + ".");
    model().requireOwned(ref_);
    const Rect b = box();
    const double cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    const double sx = (axes & kMirrorLeftRight) ? -1 : 1, sy = (axes & kMirrorTopBottom) ? -1 : 1;
    // The rightmost matrix acts first: the centre goes to the origin, the axes flip, and the
    // centre goes back, so the box stays where it was. With cx = 30 a point at x = 10 goes to -20,
    // then 20, then 50.
    model().applyDocumentTransform(ref_, Affine::translate(cx, cy) * Affine::scale(sx, sy) *
                                             Affine::translate(-cx, -cy));
}

// Moves the shape so that its current reference point lands on (x, y). The choice of that point is
// kept in the model, not in the shape, so the same call moves a shape differently after the
// setting changes.
void SvgShape::setPosition(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y))
        throw HostError("The position is not a finite number.");
    model().requireOwned(ref_);
    const Rect b = box();
    // Bounds with y up: b.top is the lowest y, b.bottom the highest.
    const double left = b.left, right = b.right, low = b.top, high = b.bottom;
    const double midX = (left + right) / 2, midY = (low + high) / 2;
    double px = left, py = low;
    // For a box from 10 to 30 across and 0 to 20 up, the top left reference is (10, 20), and a
    // move to (0, 0) shifts the shape by (-10, -20). A value without a case of its own means the
    // centre.
    switch (model().referencePoint) {
    case kReferenceTopRight:
        px = right, py = high;
        break;
    case kReferenceTopMiddle:
        px = midX, py = high;
        break;
    case kReferenceTopLeft:
        px = left, py = high;
        break;
    case kReferenceMiddleLeft:
        px = left, py = midY;
        break;
    case kReferenceBottomLeft:
        px = left, py = low;
        break;
    case kReferenceBottomMiddle:
        px = midX, py = low;
        break;
    case kReferenceBottomRight:
        px = right, py = low;
        break;
    case kReferenceMiddleRight:
        px = right, py = midY;
        break;
    default:
        px = midX, py = midY;
        break;
    }
    // An exact hit returns before a transform that changes nothing is applied.
    if (x == px && y == py)
        return;
    model().applyDocumentTransform(ref_, Affine::translate(x - px, y - py));
}

ComPtr<IVGShape> SvgShape::duplicate(double offsetX, double offsetY) {
    if (!std::isfinite(offsetX) || !std::isfinite(offsetY))
        throw HostError("The offset is not a finite number.");
    const ShapeRef copy = model().duplicate(ref_);
    // The offset goes to the copy alone, in document units, and a zero offset adds no transform.
    if (offsetX != 0 || offsetY != 0)
        model().applyDocumentTransform(copy, Affine::translate(offsetX, offsetY));
    return makeShape(document(), copy);
}

void SvgShape::convertToCurves() {
    model().convertToCurves(ref_);
}

void SvgShape::deleteShape() {
    Model &m = model();
    m.requireOwned(ref_);
    pugi::xml_node n = m.node(ref_);
    // What leaves the selection with it: the shapes of its elements and what clones among
    // them show. Looked up among the keys it takes, not in the whole drawing, as the
    // divider deletes curve after curve of a large selection.
    std::vector<Key> gone;
    // Visits n and all its descendants in document order without recursion. For a group g holding
    // a (with child b) and d the order is g, a, b, d. The keys have to be gathered here, while the
    // nodes still exist.
    for (pugi::xml_node c = n; c;) {
        if (c.type() == pugi::node_element)
            gone.push_back(m.keyOf(c));
        if (c.first_child()) {
            c = c.first_child();
            continue;
        }
        // Climbs until some ancestor has a next sibling, but never above n. Reaching n ends the
        // walk, so n's own siblings are not taken for parts of the deleted shape.
        while (c != n && !c.next_sibling())
            c = c.parent();
        c = c == n ? pugi::xml_node() : c.next_sibling();
    }
    // binary_search below relies on this order.
    std::sort(gone.begin(), gone.end());
    const auto isGone = [&](Key k) {
        return gone.size() == 1 ? k == gone[0] : std::binary_search(gone.begin(), gone.end(), k);
    };
    m.removeElement(n);
    // An entry goes if its own element was removed or if one of the uses it is shown through was.
    std::erase_if(m.selection, [&](const ShapeRef &r) {
        return isGone(r.key) || std::any_of(r.uses.begin(), r.uses.end(), isGone);
    });
}

// Accepts only real curve shapes, while displayCurve serves anything but a group.
ComPtr<IVGCurve> SvgShape::curve() {
    if (type() != kShapeCurve)
        throw HostError("The shape is not a curve.");
    return displayCurve();
}

// The curve is a snapshot: geometry and fill rule are read now and do not follow later edits. The
// ref goes along as the source, from which SvgLayer::createCurve can copy the style.
ComPtr<IVGCurve> SvgShape::displayCurve() {
    if (type() == kShapeGroup)
        throw HostError("A group has no curve of its own.");
    const bool evenOdd = model().computed(ref_, "fill-rule") == "evenodd";
    return makeCom<SvgCurve>(model().documentGeometry(ref_), ComPtr<SvgDocument>(document()), ref_,
                             evenOdd);
}

ComPtr<IVGFill> SvgShape::fill() {
    model().node(ref_);
    return makeCom<SvgFill>(ComPtr<SvgDocument>(document()), ref_);
}

ComPtr<IVGOutline> SvgShape::outline() {
    model().node(ref_);
    return makeCom<SvgOutline>(ComPtr<SvgDocument>(document()), ref_);
}

ComPtr<IVGText> SvgShape::text() {
    if (type() != kShapeText)
        throw HostError("The shape is not a text.");
    return makeCom<SvgText>(ComPtr<SvgDocument>(document()), ref_);
}

ComPtr<IVGLayer> SvgShape::layer() {
    return makeCom<SvgLayer>(ComPtr<SvgDocument>(document()), model().keyOf(model().layerOf(ref_)));
}

void SvgShape::orderFrontOf(const ComPtr<IVGShape> &other) {
    SvgShape &o = svgShape(other);
    // A ref has meaning only within its own document, so restacking against a shape of another one
    // is refused.
    if (o.document_ != document_)
        throw HostError("The shapes belong to different documents.");
    model().restack(ref_, o.ref_, true);
}

void SvgShape::orderBackOf(const ComPtr<IVGShape> &other) {
    SvgShape &o = svgShape(other);
    if (o.document_ != document_)
        throw HostError("The shapes belong to different documents.");
    model().restack(ref_, o.ref_, false);
}

void SvgShape::newRectangleCall() {
    model().node(ref_);
    ++model().newRectangleCalls;
}

// ---------------------------------------------------------------- collections

ComPtr<IVGShape> SvgShapeList::item(int index) {
    checkIndex(index, count());
    return shapes_[static_cast<std::size_t>(index - 1)];
}

ComPtr<IVGShape> SvgShapeRange::item(int index) {
    checkIndex(index, count());
    return shapes_[static_cast<std::size_t>(index - 1)];
}

// Order matters: combine takes place, id and style from the first shape. Only null is refused
// here; a foreign shape is found when combine or createSelection calls svgShape.
void SvgShapeRange::add(const ComPtr<IVGShape> &shape) {
    if (!shape)
        throw HostError("No shape to add.");
    shapes_.push_back(shape);
}

// Replaces the shapes by one path. The first loop does the checks and gathers the geometry before
// anything is changed, so a shape refused there leaves the drawing as it was.
ComPtr<IVGShape> SvgShapeRange::combine() {
    if (shapes_.empty())
        throw HostError("There is nothing to combine.");
    SvgShape &first = svgShape(shapes_.front());
    SvgDocument *document = first.document();
    Model &m = first.model();
    PathData all;
    for (const ComPtr<IVGShape> &s : shapes_) {
        SvgShape &shape = svgShape(s);
        if (shape.document() != document)
            throw HostError("The shapes belong to different documents.");
        m.requireOwned(shape.ref());
        if (m.typeOf(m.node(shape.ref())) == kShapeImage)
            throw HostError("An image cannot be combined.");
        // Document coordinates let shapes under differently transformed parents share one path.
        const PathData g = m.documentGeometry(shape.ref());
        all.insert(all.end(), g.begin(), g.end());
    }
    pugi::xml_node at = m.node(first.ref());
    // The parent matrix, style and id have to be read before the loop that removes the shapes,
    // since the first shape goes with them.
    const Affine parent = m.parentMatrix(first.ref());
    const ShapeRef leaf = firstLeaf(m, first.ref());
    // The ratio keeps the outline's width in the document. With a scale of 4 at the leaf and 2 at
    // the new parent, a stored width of 3 shows as 12 and has to be stored as 6.
    std::string style = m.copiedStyle(leaf, m.widthScale(leaf) / matrixScale(parent));
    // Appended last because a later declaration overrides an earlier one, here any fill-rule in
    // the copied style. Under this rule an area covered by two of the shapes becomes a hole.
    style += ";fill-rule:evenodd";
    const std::string id = at.attribute("id").value();

    // The tag takes the prefix its neighbour uses, so that it lands in the same XML namespace.
    const bool prefixed = std::string_view(at.name()).starts_with("svg:");
    // Inserted next to the first shape, the path inherits its place in the stacking order. This
    // has to happen while `at` is still in the tree.
    pugi::xml_node path = at.parent().insert_child_before(prefixed ? "svg:path" : "path", at);
    path.append_attribute("d").set_value(
        formatPathData(transformed(all, parent.inverted())).c_str());
    path.append_attribute("style").set_value(style.c_str());
    for (const ComPtr<IVGShape> &s : shapes_) {
        const ShapeRef &r = svgShape(s).ref();
        // A shape listed twice, or lying inside a listed group, may already have been removed by
        // an earlier turn of the loop.
        if (m.exists(r))
            m.removeElement(m.node(r));
    }
    // The combination takes the first shape's id, free again now that it is gone.
    const bool reuse = !id.empty() && !m.findById(id);
    // A fresh id is made when the first shape had none or when another element still carries the
    // same one.
    path.prepend_attribute("id").set_value(reuse ? id.c_str() : m.uniqueId("path").c_str());
    m.assignKeys(path);
    // Selected shapes that were combined drop out of the selection; the new path is not selected
    // in their place.
    std::erase_if(m.selection, [&](const ShapeRef &r) { return !m.exists(r); });
    return makeShape(document, m.refOf(path));
}

// Replaces the selection rather than adding to it. An empty range clears it, but only if the range
// was given a document.
void SvgShapeRange::createSelection() {
    if (shapes_.empty()) {
        if (document_)
            document_->model().selection.clear();
        return;
    }
    SvgShape &first = svgShape(shapes_.front());
    std::vector<ShapeRef> refs;
    for (const ComPtr<IVGShape> &s : shapes_) {
        SvgShape &shape = svgShape(s);
        if (shape.document() != first.document())
            throw HostError("The shapes belong to different documents.");
        shape.model().node(shape.ref());
        refs.push_back(shape.ref());
    }
    // Assigned only after every shape has passed the checks, so an error leaves the old selection
    // in place.
    first.model().selection = std::move(refs);
}

// ---------------------------------------------------------------- layer

std::string SvgLayer::name() {
    Model &m = document_->model();
    pugi::xml_node n = m.node({key_, {}});
    // Unlike SvgShape::label, a label that is present but empty is returned as it stands.
    if (const pugi::xml_attribute label = n.attribute("inkscape:label"))
        return label.value();
    return n.attribute("id").value();
}

// Takes document coordinates and accepts negative sizes: x = 10 with width -4 is stored as x = 6
// and width 4.
ComPtr<IVGShape> SvgLayer::createRectangle(double x, double y, double width, double height,
                                           double radius1, double radius2, double radius3,
                                           double radius4) {
    for (double v : {x, y, width, height, radius1, radius2, radius3, radius4})
        if (!std::isfinite(v))
            throw HostError("The rectangle's values must be finite numbers.");
    Model &m = document_->model();
    const ShapeRef layerRef{key_, {}};
    pugi::xml_node layer = m.node(layerRef);
    const Affine toUser = m.childBase(layerRef).inverted();
    const double scale = matrixScale(toUser);
    const bool prefixed = std::string_view(layer.name()).starts_with("svg:");
    pugi::xml_node rect = layer.append_child(prefixed ? "svg:rect" : "rect");
    rect.append_attribute("id").set_value(m.uniqueId("rect").c_str());
    // An SVG rect has one radius for all its corners, so the largest of the four is used. The 0.0
    // in the list keeps negative radii out.
    double rx = std::max({radius1, radius2, radius3, radius4, 0.0});
    auto set = [&](const char *name, double v) {
        rect.append_attribute(name).set_value(formatNumber(v).c_str());
    };
    // Without rotation or skew the rectangle stays a rectangle in the layer's units and can be
    // written directly. Otherwise it is written in document coordinates, with the inverse of the
    // layer's matrix as its transform to cancel the layer's.
    if (toUser.b == 0 && toUser.c == 0) {
        // A flipped axis swaps the corners, hence the minimum and the absolute differences. If y
        // maps to 100 - y, a rectangle from 10 to 30 has corners at 90 and 70 and is stored as y =
        // 70, height 20.
        const Point a = toUser.apply({x, y}), b = toUser.apply({x + width, y + height});
        set("x", std::min(a.x, b.x));
        set("y", std::min(a.y, b.y));
        set("width", std::abs(b.x - a.x));
        set("height", std::abs(b.y - a.y));
        rx *= std::abs(toUser.a);
    } else {
        set("x", std::min(x, x + width));
        set("y", std::min(y, y + height));
        set("width", std::abs(width));
        set("height", std::abs(height));
        rect.append_attribute("transform").set_value(formatTransform(toUser).c_str());
    }
    // In SVG a rect with only rx uses the same value for ry.
    if (rx > 0)
        set("rx", rx);
    // A new rectangle has no fill and a thin black outline (0.2 mm).
    const double outline = rect.attribute("transform") ? 0.2 / m.unitMm : 0.2 / m.unitMm * scale;
    // With a transform of its own the rect is measured in document units, so the width needs no
    // scaling. Without one it is in layer units: at 1 mm per unit and a scale of 4, 0.2 mm becomes
    // 0.8.
    rect.append_attribute("style").set_value(
        ("fill:none;stroke:#000000;stroke-width:" + formatNumber(outline)).c_str());
    m.assignKeys(rect);
    return makeShape(document_.get(), m.refOf(rect));
}

namespace {

// Appends a path of `paths` (page coordinates) to layer `key`, styled by `style`, which is given
// the layer's transform.
ComPtr<IVGShape> appendPath(const ComPtr<SvgDocument> &document, Key key, const PathData &paths,
                            const std::function<std::string(Model &, const Affine &)> &style) {
    Model &m = document->model();
    const ShapeRef layerRef{key, {}};
    pugi::xml_node layer = m.node(layerRef);
    const Affine base = m.childBase(layerRef);
    const bool prefixed = std::string_view(layer.name()).starts_with("svg:");
    // Appended as the last child, the path is drawn above what the layer already holds.
    pugi::xml_node path = layer.append_child(prefixed ? "svg:path" : "path");
    path.append_attribute("id").set_value(m.uniqueId("path").c_str());
    path.append_attribute("d").set_value(
        formatPathData(transformed(paths, base.inverted())).c_str());
    path.append_attribute("style").set_value(style(m, base).c_str());
    m.assignKeys(path);
    return makeShape(document.get(), m.refOf(path));
}

} // namespace

// Makes one path of all figures, each a closed subpath. Figures of fewer than two points are
// skipped.
ComPtr<IVGShape> SvgLayer::createPolygons(const std::vector<std::vector<VGPoint>> &figures) {
    PathData paths;
    for (const auto &figure : figures) {
        if (figure.size() < 2)
            continue;
        for (const VGPoint &p : figure)
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                throw HostError("The polygon's points must be finite numbers.");
        SubPath &sub = paths.emplace_back();
        sub.start = {figure[0].x, figure[0].y};
        for (std::size_t i = 1; i < figure.size(); ++i)
            sub.segments.push_back({false, {}, {}, {figure[i].x, figure[i].y}});
        // Closed subpaths carry their closing segment explicitly, as SvgCurve expects, so a
        // triangle has three segments, the last one ending at its start.
        sub.segments.push_back({false, {}, {}, sub.start});
        sub.closed = true;
    }
    return appendPath(document_, key_, paths, [](Model &m, const Affine &base) {
        // 0.2 mm is turned into document units, then into layer units: at 0.1 mm per unit and a
        // layer scale of 4 it is 2, then 0.5.
        return "fill:none;stroke:#000000;stroke-width:" +
               formatNumber(0.2 / m.unitMm / matrixScale(base)) + ";fill-rule:evenodd";
    });
}

ComPtr<IVGShape> SvgLayer::createCurve(const ComPtr<IVGCurve> &curve) {
    auto *c = dynamic_cast<SvgCurve *>(curve.get());
    if (!c)
        throw HostError("The curve does not belong to a drawing of this application.");
    return appendPath(document_, key_, c->paths(), [&](Model &m, const Affine &base) {
        std::string style;
        // The source's style can be read only if the curve comes from this very document and the
        // shape still exists. Otherwise the path gets the thin black outline of a new shape.
        if (c->document() == document_.get() && c->source() && m.exists(*c->source())) {
            style = m.copiedStyle(*c->source(), m.widthScale(*c->source()) / matrixScale(base));
        } else {
            style = "fill:none;stroke:#000000;stroke-width:" +
                    formatNumber(0.2 / m.unitMm / matrixScale(base));
        }
        return style + ";fill-rule:evenodd";
    });
}

// ---------------------------------------------------------------- colours, fills, outlines

Rgb SvgColor::current() {
    if (!document_)
        return rgb_;
    const Paint p = document_->model().computedPaint(ref_, property_);
    if (p.kind == PaintKind::Color || (p.kind == PaintKind::Url && p.hasFallback))
        return p.rgb;
    return Rgb{};
}

// The copy is detached: changing it no longer touches the shape.
ComPtr<IVGColor> SvgColor::copy() {
    return makeCom<SvgColor>(current());
}

void SvgColor::setRGB(int red, int green, int blue) {
    // Checked before the narrowing casts below, which would turn 256 into 0.
    for (int v : {red, green, blue})
        if (v < 0 || v > 255)
            throw HostError("A colour component must lie between 0 and 255.");
    const Rgb rgb{static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                  static_cast<std::uint8_t>(blue)};
    if (!document_) {
        rgb_ = rgb;
        return;
    }
    Model &m = document_->model();
    m.requireOwned(ref_);
    m.setStyle(m.node(ref_), property_, formatColor(rgb));
}

int SvgFill::type() {
    Model &m = document_->model();
    if (m.typeOf(m.node(ref_)) == kShapeImage)
        return kFillNone; // an image shows its pixels, not a paint
    const Paint p = m.computedPaint(ref_, "fill");
    switch (p.kind) {
    case PaintKind::None:
        return kFillNone;
    case PaintKind::Color:
    case PaintKind::CurrentColor:
        return kFillUniform;
    case PaintKind::Url: {
        // A reference to a missing element counts as its fallback colour, or as no fill when it
        // has none.
        pugi::xml_node target = m.findById(p.url);
        if (!target)
            return p.hasFallback ? kFillUniform : kFillNone;
        const std::string_view l = localName(target);
        return l == "linearGradient" || l == "radialGradient" ? kFillGradient : kFillPattern;
    }
    }
    return kFillNone;
}

ComPtr<IVGColor> SvgFill::uniformColor() {
    if (type() != kFillUniform)
        throw HostError("The fill is not a uniform fill.");
    // The colour is bound to the shape, so setRGB on it repaints the fill.
    return makeCom<SvgColor>(document_, ref_, "fill");
}

void SvgFill::remove() {
    Model &m = document_->model();
    m.requireOwned(ref_);
    // An explicit "none" is needed: without the property the shape would show an inherited fill or
    // SVG's default black.
    m.setStyle(m.node(ref_), "fill", "none");
}

void SvgFill::copyFrom(const ComPtr<IVGFill> &other) {
    auto *o = dynamic_cast<SvgFill *>(other.get());
    if (!o)
        throw HostError("The fill does not belong to a drawing of this application.");
    Model &m = document_->model();
    m.requireOwned(ref_);
    const Model &src = o->document_->model();
    const Paint p = src.computedPaint(o->ref_, "fill");
    // A plain colour is written in this code's own format; other paints are carried over as their
    // computed text.
    const std::string value =
        p.kind == PaintKind::Color ? formatColor(p.rgb) : src.computed(o->ref_, "fill");
    const std::string opacity = src.computed(o->ref_, "fill-opacity");
    pugi::xml_node n = m.node(ref_);
    m.setStyle(n, "fill", value);
    m.setStyle(n, "fill-opacity", opacity);
}

int SvgOutline::type() {
    Model &m = document_->model();
    if (m.typeOf(m.node(ref_)) == kShapeImage)
        return kOutlineNone;
    // A stroke that has a paint but no width draws nothing, so it counts as no outline, and
    // width() then answers 0.
    if (m.computedPaint(ref_, "stroke").kind == PaintKind::None || m.strokeWidth(ref_) <= 0)
        return kOutlineNone;
    return kOutlineSolid;
}

ComPtr<IVGColor> SvgOutline::color() {
    return makeCom<SvgColor>(document_, ref_, "stroke");
}

double SvgOutline::width() {
    if (type() == kOutlineNone)
        return 0;
    Model &m = document_->model();
    // The stored width is in the shape's own units; the scale turns it into document units.
    // setWidth does the reverse.
    return m.strokeWidth(ref_) * m.widthScale(ref_);
}

void SvgOutline::setWidth(double width) {
    if (!std::isfinite(width) || width < 0)
        throw HostError("The outline width must be a finite number of at least 0.");
    Model &m = document_->model();
    m.requireOwned(ref_);
    pugi::xml_node n = m.node(ref_);
    const double scale = m.widthScale(ref_);
    // Guards the division below: a shape scaled to nothing has no stored width that could show as
    // the one asked for.
    if (scale <= 0)
        throw HostError("The shape is flattened to nothing; its outline width cannot be set.");
    // A width alone would show nothing on a shape without a stroke paint, so black is supplied.
    if (m.computedPaint(ref_, "stroke").kind == PaintKind::None)
        m.setStyle(n, "stroke", "#000000");
    // At a scale of 4 a requested width of 2 is stored as 0.5, which width() reads back as 2.
    m.setStyle(n, "stroke-width", formatNumber(width / scale));
}

void SvgOutline::copyFrom(const ComPtr<IVGOutline> &other) {
    auto *o = dynamic_cast<SvgOutline *>(other.get());
    if (!o)
        throw HostError("The outline does not belong to a drawing of this application.");
    Model &m = document_->model();
    m.requireOwned(ref_);
    const Model &src = o->document_->model();
    pugi::xml_node n = m.node(ref_);
    const Paint p = src.computedPaint(o->ref_, "stroke");
    m.setStyle(n, "stroke",
               p.kind == PaintKind::Color ? formatColor(p.rgb) : src.computed(o->ref_, "stroke"));
    const double scale = m.widthScale(ref_);
    // Keeps the width as seen in the document: 3 at a source scale of 2 is 6, stored as 1.5 at a
    // target scale of 4. A flattened target keeps its own width, where setWidth would throw.
    if (scale > 0)
        m.setStyle(n, "stroke-width",
                   formatNumber(src.strokeWidth(o->ref_) * src.widthScale(o->ref_) / scale));
    for (std::string_view prop : {"stroke-opacity", "stroke-linejoin", "stroke-linecap",
                                  "stroke-dasharray", "stroke-miterlimit"}) {
        const std::string v = src.computed(o->ref_, prop);
        // A property without a computed value at the source leaves the target's own setting alone.
        if (!v.empty())
            m.setStyle(n, prop, v);
    }
}

ComPtr<IVGFill> SvgTextRange::fill() {
    return makeCom<SvgFill>(document_, ref_);
}
ComPtr<IVGOutline> SvgTextRange::outline() {
    return makeCom<SvgOutline>(document_, ref_);
}
ComPtr<IVGTextRange> SvgText::range() {
    // The characters' look is that of the first line's own tspan, where there is one.
    Model &m = document_->model();
    const std::vector<TextLine> lines = m.textLines(ref_);
    // Edits then go to the tspan, since a style of its own would override one set on the text. The
    // uses are passed on so that the new ref is reached through the same clones.
    if (!lines.empty() && lines.front().source != m.node(ref_))
        return makeCom<SvgTextRange>(document_, m.refOf(lines.front().source, ref_.uses));
    return makeCom<SvgTextRange>(document_, ref_);
}

} // namespace lumbrava::svgdoc::detail
