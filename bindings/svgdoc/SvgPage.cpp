// The page of a drawing: growing it, and pages cut out of it.

#include "bindings/platform/Errors.h"
#include "bindings/svgdoc/SvgDocument.h"
#include "bindings/svgdoc/SvgModel.h"
#include "bindings/svgdoc/SvgObjects.h"
#include "bindings/svgdoc/SvgPathData.h"
#include "geometry/CutOrder.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <set>

namespace lumbrava::svgdoc {

using detail::Key;
using detail::Model;
using detail::ShapeRef;

namespace {

// Twelve significant digits: the page's numbers come out of a matrix inversion, whose last
// bits say nothing.
std::string number(double v) {
    // Negative zero compares equal to 0, so this turns it into plain 0, where to_chars would write
    // "-0".
    if (v == 0)
        v = 0;
    char buf[64];
    // to_chars takes no notice of the locale, so the decimal mark stays a full stop. The general
    // format drops trailing zeros and changes to an exponent for very large or very small values:
    // 25.4 / 96 is written 0.264583333333. Twelve digits with sign and exponent stay far below 64
    // characters, so the call cannot run out of room.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 12);
    return std::string(buf, r.ptr);
}

// A code other than the three tested is written as millimetres. setPage puts the suffix right
// behind the number, so it holds no space.
const char *unitSuffix(int unitCode) {
    switch (unitCode) {
    case vgcore::kUnitInch:
        return "in";
    case vgcore::kUnitCentimetre:
        return "cm";
    case vgcore::kUnitMetre:
        return "m";
    default:
        return "mm";
    }
}

// The user-space box of a document-unit box (y up) under the root's matrix.
Rect userBox(const Model &m, double left, double bottom, double right, double top) {
    // The root matrix leads from user space to document units, hence the inverse. The y axis may
    // flip on the way, so the corners are sorted again: under (x, y) -> (x, 100 - y) the box 0, 0
    // to 50, 20 gives the points (0, 100) and (50, 80), thus top 80 and bottom 100. Two opposite
    // corners are enough as long as the matrix only scales, mirrors and moves.
    const Affine inv = m.rootMatrix.inverted();
    const Point a = inv.apply({left, bottom}), b = inv.apply({right, top});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// `pxSize`: the size is written in px (with the suffix given, "" or "px") at `pxMm`
// millimetres each instead of in the document unit.
void setPage(pugi::xml_node svg, int unitCode, double widthDoc, double heightDoc,
             const Rect &view, const std::optional<std::string> &pxSize = {}, double pxMm = 1,
             double unitMm = 1) {
    // An existing attribute is overwritten in place, so setting a page twice leaves no duplicates.
    // set_value copies the text, which lets the callers pass temporary strings.
    const auto set = [&](const char *name, const std::string &value) {
        pugi::xml_attribute a = svg.attribute(name);
        if (!a)
            a = svg.append_attribute(name);
        a.set_value(value.c_str());
    };
    // With `pxSize` the length goes from document units to millimetres and then to px: 50 units at
    // unitMm 1 and pxMm 0.25 become 200. The viewBox below is the same in both cases. pxMm must
    // not be zero.
    const auto size = [&](double v) {
        return pxSize ? number(v * unitMm / pxMm) + *pxSize : number(v) + unitSuffix(unitCode);
    };
    set("width", size(widthDoc));
    set("height", size(heightDoc));
    set("viewBox", number(view.left) + " " + number(view.top) + " " + number(view.width()) + " " +
                       number(view.height()));
}

// Where the first number after position `i` of `d` ends (`d.size()` when there is none).
std::size_t afterNumber(std::string_view d, std::size_t i) {
    while (i < d.size() && (std::isspace(static_cast<unsigned char>(d[i])) || d[i] == ','))
        ++i;
    if (i < d.size() && (d[i] == '+' || d[i] == '-'))
        ++i;
    // A second dot ends the number, so "1.5.5" stops after "1.5" and leaves ".5" as the next one,
    // just as scanNumber splits it.
    bool dot = false;
    while (i < d.size() &&
           (std::isdigit(static_cast<unsigned char>(d[i])) || (d[i] == '.' && !dot))) {
        dot = dot || d[i] == '.';
        ++i;
    }
    // An exponent counts only when a digit follows it: "1e-3" is passed over whole, while for "1e"
    // the result stays in front of the 'e'.
    if (i < d.size() && (d[i] == 'e' || d[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < d.size() && (d[j] == '+' || d[j] == '-'))
            ++j;
        if (j < d.size() && std::isdigit(static_cast<unsigned char>(d[j]))) {
            i = j;
            while (i < d.size() && std::isdigit(static_cast<unsigned char>(d[i])))
                ++i;
        }
    }
    return i;
}

// Path data with its subpaths in cut order (open ones and inner ones before those around
// them, then the nearest next), each written as it stands but for a relative moveto, which
// becomes absolute. Empty when the order stays or the text does not split into its subpaths
// one to one (a subpath begun without a moveto, a parse error).
std::string dInCutOrder(std::string_view d) {
    // The parsed path serves only to measure and order the subpaths. The output is cut from the
    // text itself, so arcs and quadratics keep their written form instead of becoming the cubics
    // that parsePathData makes of them.
    std::string error;
    const PathData path = parsePathData(d, &error);
    if (!error.empty() || path.size() < 2)
        return {};
    std::vector<std::string_view> chunks;
    // No other path command contains the letter m, so each hit begins a new subpath. Anything but
    // blanks and commas before the first one belongs to no chunk, and the data is then left alone.
    const std::size_t first = d.find_first_of("Mm");
    if (first == std::string_view::npos ||
        d.substr(0, first).find_first_not_of(" \t\r\n,") != std::string_view::npos)
        return {};
    // "M0 0h5M9 9h5" is split into "M0 0h5" and "M9 9h5"; blanks before a moveto stay with the
    // chunk in front of it.
    for (std::size_t i = first; i < d.size();) {
        const std::size_t next = d.find_first_of("Mm", i + 1);
        chunks.push_back(
            d.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i));
        i = next == std::string_view::npos ? d.size() : next;
    }
    // Below, chunk i and path[i] are taken to be the same subpath, which can hold only when the
    // counts agree.
    if (chunks.size() != path.size())
        return {};
    std::vector<geometry::TCutItem> items;
    double left = 0, bottom = 0;
    for (const SubPath &sub : path) {
        // The box is grown over control points as well as end points. A cubic lies within the hull
        // of its four points, so the box may be larger than the curve but cannot cut into it.
        geometry::TCutItem item;
        item.Open = !sub.closed;
        item.Left = item.Right = sub.start.x;
        item.Bottom = item.Top = sub.start.y;
        const auto grow = [&](Point p) {
            item.Left = std::min(item.Left, p.x);
            item.Right = std::max(item.Right, p.x);
            item.Bottom = std::min(item.Bottom, p.y);
            item.Top = std::max(item.Top, p.y);
        };
        for (const PathSegment &seg : sub.segments) {
            if (seg.cubic) {
                grow(seg.c1);
                grow(seg.c2);
            }
            grow(seg.end);
        }
        item.StartX = sub.start.x;
        item.StartY = sub.start.y;
        // A closed subpath leaves the tool where it began; an open one ends at its last segment,
        // and a lone moveto at its own start.
        const Point end = sub.closed || sub.segments.empty() ? sub.start : sub.segments.back().end;
        item.EndX = end.x;
        item.EndY = end.y;
        // The common corner starts from the first box. Starting from 0, 0 would pull it to the
        // origin for a path that lies elsewhere.
        if (items.empty())
            left = item.Left, bottom = item.Top;
        left = std::min(left, item.Left);
        bottom = std::max(bottom, item.Top); // y down: the lower-left corner has the largest y
        items.push_back(item);
    }
    const std::vector<std::size_t> order = geometry::CutOrder(items, left, bottom);
    // `order` holds indices into `items`, so ascending indices mean that nothing moves; the empty
    // result tells putInCutOrder to keep the attribute as it is.
    if (std::is_sorted(order.begin(), order.end()))
        return {};
    std::string out;
    for (std::size_t i : order) {
        std::string_view chunk = chunks[i];
        if (!out.empty() && !std::isspace(static_cast<unsigned char>(out.back())))
            out += ' ';
        // A relative moveto counts from the end of the subpath before it, and that may now be
        // another one. In "M0 0h10m5 5h3" the second subpath starts at (15, 5), so its chunk is
        // written "M15 5h3". Relative commands further on count from points of their own subpath
        // and need no change.
        if (chunk[0] == 'm') {
            // The inner call steps over x, the outer one over y. With "m5 5 3 0" the rest is " 3
            // 0", which needs an explicit "l": behind the new uppercase M the pair would be read
            // as an absolute lineto.
            const std::size_t pairEnd = afterNumber(chunk, afterNumber(chunk, 1));
            out += "M" + number(path[i].start.x) + " " + number(path[i].start.y);
            std::string_view rest = chunk.substr(pairEnd);
            const std::size_t more = rest.find_first_not_of(" \t\r\n,");
            // Further pairs after a relative moveto are relative linetos.
            if (more != std::string_view::npos &&
                !std::isalpha(static_cast<unsigned char>(rest[more])))
                out += " l";
            out += rest;
        } else {
            out += chunk;
        }
    }
    return out;
}

} // namespace

void SvgDocument::setPath(const std::string &path) {
    model_->path = path;
}

void SvgDocument::growPage(double left, double bottom, double right, double top) {
    Model &m = *model_;
    // The page runs from 0, 0 at its lower left to pageWidth, pageHeight, and these limits let it
    // grow but not shrink. A page of 100 by 50 asked to take in -10, 0, 80, 60 gets l = -10, r =
    // 100 and t = 60, thus a size of 110 by 60. A box already inside the page leaves the drawing
    // untouched.
    const double l = std::min(0.0, left), b = std::min(0.0, bottom);
    const double r = std::max(m.pageWidth, right), t = std::max(m.pageHeight, top);
    if (l == 0 && b == 0 && r == m.pageWidth && t == m.pageHeight)
        return;
    // Worked out with the root matrix of the page as it stands, so it has to come before the
    // root's attributes are rewritten.
    const Rect view = userBox(m, l, b, r, t);
    // A drawing read at other than 96 px per inch keeps its size in px, so that a reader that
    // knows the drawing's resolution (Inkscape, for its older drawings) reads it as before.
    setPage(m.root(), m.unitCode, r - l, t - b, view, m.pxSize, m.pxMm, m.unitMm);
    // This method does not set pageWidth or pageHeight itself, so the model must read the page
    // again once the new attributes are in place.
    m.readPage();
}

// The array holds smallest x, smallest y, largest x and largest y. It is nullopt when no shape
// yields a box, as for an empty drawing.
std::optional<std::array<double, 4>> SvgDocument::contentBounds() {
    std::optional<std::array<double, 4>> box;
    auto range = everyShape();
    // The range counts its items from 1.
    for (int i = 1; i <= range->count(); ++i) {
        const auto &ref = detail::svgShape(range->item(i)).ref();
        std::optional<Rect> b;
        try {
            b = model_->bounds(ref);
        } catch (const Error &) {
            // A shape whose bounds cannot be worked out is left out, so that one such shape does
            // not cost the caller the box of the others.
            continue;
        }
        if (!b)
            continue;
        // Sorting the edges makes the result independent of which way up the Rect is.
        const double x0 = std::min(b->left, b->right), x1 = std::max(b->left, b->right);
        const double y0 = std::min(b->top, b->bottom), y1 = std::max(b->top, b->bottom);
        if (!box)
            box = std::array<double, 4>{x0, y0, x1, y1};
        else
            *box = {std::min((*box)[0], x0), std::min((*box)[1], y0), std::max((*box)[2], x1),
                    std::max((*box)[3], y1)};
    }
    return box;
}

namespace {

// The kept shapes of `copy` in the order of `shapes` wherever they are siblings, and every
// path's subpaths in cut order.
void putInCutOrder(pugi::xml_document &copy,
                   const std::vector<platform::ComPtr<vgcore::IVGShape>> &shapes) {
    // The key attribute is copied along with the tree, which is how a shape of the model is found
    // again in the copy. pageText looks for the same name, so the two must change together.
    const char *keyName = "plycado-key";
    std::set<Key> keys;
    for (const auto &s : shapes)
        keys.insert(detail::svgShape(s).ref().key);
    std::map<Key, pugi::xml_node> byKey;
    std::vector<pugi::xml_node> paths; // those the kept shapes draw
    // `inKept` is handed down, so a path deep inside a kept group is collected too, although only
    // the group has its key in `keys`.
    const auto collect = [&](auto &&self, pugi::xml_node n, bool inKept) -> void {
        const Key key = n.attribute(keyName).as_ullong();
        const bool kept = inKept || keys.count(key);
        if (keys.count(key))
            byKey.emplace(key, n);
        if (kept && detail::localName(n) == "path")
            paths.push_back(n);
        for (pugi::xml_node c : n.children())
            if (c.type() == pugi::node_element)
                self(self, c, kept);
    };
    collect(collect, copy.document_element(), false);
    // Each parent's kept children: the places they hold, and who takes them in turn.
    std::map<pugi::xml_node, std::vector<pugi::xml_node>> wanted;
    // A shape listed twice takes one place only; a second entry would ask for more places than the
    // parent has slots.
    std::set<Key> seen;
    for (const auto &s : shapes) {
        const Key key = detail::svgShape(s).ref().key;
        const auto it = byKey.find(key);
        if (it != byKey.end() && seen.insert(key).second)
            wanted[it->second.parent()].push_back(it->second);
    }
    for (auto &[key, nodes] : wanted) {
        pugi::xml_node parent = key;
        if (nodes.size() < 2)
            continue;
        std::set<pugi::xml_node> mine(nodes.begin(), nodes.end());
        // Markers hold the places of the kept children while these move, so other siblings stay
        // where they are. With children A x B C and the wanted order C A B, markers go before A, B
        // and C; C, A and B then move behind them in turn, and the result is C x A B.
        std::vector<pugi::xml_node> slots;
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
            if (mine.count(c))
                slots.push_back(parent.insert_child_before(pugi::node_pi, c));
        for (std::size_t i = 0; i < nodes.size(); ++i)
            parent.insert_move_after(nodes[i], slots[i]);
        for (pugi::xml_node slot : slots)
            parent.remove_child(slot);
    }
    for (pugi::xml_node p : paths)
        if (const std::string d = dInCutOrder(p.attribute("d").value()); !d.empty())
            p.attribute("d").set_value(d.c_str());
}

} // namespace

// The steps build on each other: copy the tree, find what the kept shapes refer to, prune the
// rest, sort, set the page, and append outline and overlay last so that they are painted over the
// drawing.
std::string SvgDocument::pageText(const std::vector<platform::ComPtr<vgcore::IVGShape>> &shapes,
                                  double left, double bottom, double width, double height,
                                  bool outline, bool cutOrder, const std::string &overlayMm) const {
    const Model &m = *model_;
    std::set<Key> keep;
    for (const auto &s : shapes)
        keep.insert(detail::svgShape(s).ref().key);
    pugi::xml_document copy;
    // reset makes a deep copy, so pruning and sorting leave the model's own tree as it was.
    copy.reset(m.dom);
    const char *keyName = "plycado-key";
    // Elements a kept clone (<use>) shows must stay, where nothing draws them but the clone.
    std::set<std::string> referenced;
    const auto collect = [&](auto &&self, pugi::xml_node n, bool inKept) -> void {
        const bool kept = inKept || keep.count(n.attribute(keyName).as_ullong());
        if (kept)
            for (const char *a : {"href", "xlink:href"}) {
                // Both the plain and the prefixed spelling of the link are read. Only a "#id"
                // reference counts; a lone "#" names nothing.
                const std::string_view v = n.attribute(a).value();
                if (v.size() > 1 && v[0] == '#')
                    referenced.emplace(v.substr(1));
            }
        for (pugi::xml_node c : n.children())
            if (c.type() == pugi::node_element)
                self(self, c, kept);
    };
    collect(collect, copy.document_element(), false);
    std::vector<pugi::xml_node> toDefs;
    // Drops every drawable element that is not kept and holds nothing kept; definitions,
    // styles and other non-shapes stay.
    const auto walk = [&](auto &&self, pugi::xml_node n) -> bool {
        // Becomes true when a kept element lies somewhere below `n`. The caller then spares `n`
        // itself, so a group around a kept shape survives along with its attributes, such as a
        // transform.
        bool holds = false;
        for (pugi::xml_node c = n.first_child(); c;) {
            // Fetched before `c` may be removed, since a removed node has no next sibling to go on
            // to.
            pugi::xml_node next = c.next_sibling();
            if (c.type() == pugi::node_element) {
                const std::string_view name = detail::localName(c);
                if (keep.count(c.attribute(keyName).as_ullong())) {
                    // The walk does not go into a kept element, so its contents stay whole.
                    holds = true;
                } else if (name == "defs" || name == "symbol" || name == "clipPath" ||
                           name == "mask" || name == "marker" || name == "pattern" ||
                           name == "linearGradient" || name == "radialGradient" ||
                           name == "filter" || name == "style") {
                } else if (m.typeOf(c) == 0 && name != "g") {
                } else if (self(self, c)) {
                    holds = true;
                } else if (referenced.count(c.attribute("id").value())) {
                    toDefs.push_back(c);
                } else {
                    n.remove_child(c);
                }
            }
            c = next;
        }
        return holds;
    };
    pugi::xml_node svg = copy.document_element();
    walk(walk, svg);
    if (cutOrder)
        putInCutOrder(copy, shapes);
    if (!toDefs.empty()) {
        pugi::xml_node defs = svg.prepend_child("defs");
        for (pugi::xml_node n : toDefs)
            defs.append_move(n);
    }
    // The requested box becomes the viewBox, so the shapes keep their coordinates and only the
    // window onto them changes. No pxSize is passed, hence the size is written in the document
    // unit.
    const Rect view = userBox(m, left, bottom, left + width, bottom + height);
    setPage(svg, m.unitCode, width, height, view);
    svg.remove_attribute("preserveAspectRatio");
    if (outline) {
        // 0.5 mm wide, as the sheet outline of the plain sheet files.
        const double userPerMm = view.width() / (width * m.unitMm);
        pugi::xml_node r = svg.append_child("rect");
        r.append_attribute("x") = number(view.left).c_str();
        r.append_attribute("y") = number(view.top).c_str();
        r.append_attribute("width") = number(view.width()).c_str();
        r.append_attribute("height") = number(view.height()).c_str();
        r.append_attribute("fill") = "none";
        r.append_attribute("stroke") = "red";
        // A page 100 mm wide that shows 200 user units has 2 units per millimetre, which makes the
        // stroke 1 unit wide. `width` must not be zero, as it divides here.
        r.append_attribute("stroke-width") = number(0.5 * userPerMm).c_str();
    }
    if (!overlayMm.empty()) {
        const bool prefixedRoot = std::string_view(svg.name()).starts_with("svg:");
        const double userPerMm = view.width() / (width * m.unitMm);
        pugi::xml_node g = svg.append_child(prefixedRoot ? "svg:g" : "g");
        // A drawing of prefixed elements has no default namespace: the markup gets SVG's.
        if (prefixedRoot)
            g.append_attribute("xmlns") = "http://www.w3.org/2000/svg";
        // The overlay is drawn in millimetres with its origin at the page's upper left corner and
        // y pointing down: (0, 0) lands on the view's left and top.
        g.append_attribute("transform") =
            ("matrix(" + number(userPerMm) + " 0 0 " + number(userPerMm) + " " + number(view.left) +
             " " + number(view.top) + ")")
                .c_str();
        g.append_buffer(overlayMm.data(), overlayMm.size());
    }
    return Model::serialise(copy);
}

std::string SvgDocument::attributeOf(const platform::ComPtr<vgcore::IVGShape> &shape,
                                     const char *name) const {
    // This is the attribute as written on the element itself; style declarations and inherited
    // values are not consulted. A missing attribute gives an empty string.
    return model_->node(detail::svgShape(shape).ref()).attribute(name).value();
}

std::vector<SvgDocument::LayerInfo> SvgDocument::layers() const {
    std::vector<LayerInfo> out;
    const Model &m = *model_;
    // Only layers are entered, so a layer inside an ordinary group is not listed. Parents come
    // before their children, and a layer inside a hidden one is reported hidden whatever its own
    // state.
    const auto walk = [&](auto &&self, pugi::xml_node container, bool hidden) -> void {
        for (pugi::xml_node c : container.children())
            if (c.type() == pugi::node_element && m.isLayer(c)) {
                const bool h = hidden || m.isHidden(c);
                const pugi::xml_attribute label = c.attribute("inkscape:label");
                out.push_back({label ? label.value() : c.attribute("id").value(), h});
                self(self, c, h);
            }
    };
    walk(walk, m.root(), false);
    return out;
}

platform::ComPtr<vgcore::IVGShapeRange> SvgDocument::everyShape() {
    const Model &m = *model_;
    std::vector<platform::ComPtr<vgcore::IVGShape>> shapes;
    // Layers are opened and not listed themselves, while a group that is no layer is one shape and
    // its members are not added separately. Elements of type 0 are passed over, and so are
    // symbols, whatever their type.
    const auto walk = [&](auto &&self, pugi::xml_node container) -> void {
        for (pugi::xml_node c : container.children()) {
            if (c.type() != pugi::node_element)
                continue;
            if (m.isLayer(c))
                self(self, c);
            else if (m.typeOf(c) && detail::localName(c) != "symbol")
                shapes.push_back(detail::makeShape(this, m.refOf(c)));
        }
    };
    walk(walk, m.root());
    return platform::makeCom<detail::SvgShapeRange>(platform::ComPtr<SvgDocument>(this),
                                                    std::move(shapes));
}

} // namespace lumbrava::svgdoc
