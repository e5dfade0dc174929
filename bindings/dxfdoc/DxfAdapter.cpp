/*
 * Collects the callbacks dxflib makes while it parses a DXF text and turns them into the plain
 * records of Drawing. Lines, arcs, circles, ellipses, inserts and texts become an Item in one
 * call. Polylines and splines come as a header followed by separate calls for their points, so
 * they wait in poly_ or spline_ until flush() builds the outline. Callbacks that start something
 * new therefore flush first, and readDrawing calls finish() after parsing for an entity still
 * waiting. Colours, layers and inserts are recorded as read, not resolved or expanded.
 */
#include "bindings/dxfdoc/DxfAdapter.h"

#include "bindings/dxfdoc/DxfColours.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "geometry/NurbsBezier.h"
#include "i18n/uNestI18n.h"

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <sstream>

namespace lumbrava::dxfdoc::detail {

namespace {

constexpr double kPi = std::numbers::pi;

std::string hexHandle(int handle) {
    // dxflib gives 0 for an entity without a handle (and for one it cannot read).
    if (handle <= 0)
        return {};
    char buf[32];
    // to_chars writes lower-case digits and no terminating zero, so the string is cut at r.ptr and
    // raised to upper case: 43 becomes "2B".
    const auto r = std::to_chars(buf, buf + sizeof buf, handle, 16);
    std::string s(buf, r.ptr);
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return char(std::toupper(c)); });
    return s;
}

// An angle of thousands of turns within a turn, so that walking it to the other end of an
// arc takes a few steps; smaller ones stay as they are.
double withinTurns(double angle, double turn) {
    // With a turn of 360, 720090 degrees is over the limit and comes back as 90. fmod keeps the
    // sign, so a negative angle stays negative.
    return std::abs(angle) < 1000 * turn ? angle : std::fmod(angle, turn);
}

// Holds the state between dxflib's callbacks: the block being filled, if there is one, and the
// polyline or spline still waiting for its points. The attributes and the extrusion come from the
// base class and describe the entity being reported, so whatever flush() needs later must be
// copied when the header arrives.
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
        // The sign only says whether the layer is on, so it is dropped for the colour: -3 is
        // colour 3 on a hidden layer. A 24-bit colour wins over the number, and 0 falls back to 7.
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
        // The pointer stays valid while other blocks are added, since a std::map does not move its
        // elements. A second block of the same name replaces the first one entirely.
        current_ = &drawing.blocks[data.name];
        *current_ = std::move(b);
    }
    void endBlock() override {
        // Flushed while current_ is still set, so that a polyline ending the block lands in the
        // block and not in the model space.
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
        // A segment holds a curve flag, two control points and its end. It begins where the
        // previous one ended, or at the piece's start, and a straight one leaves the control
        // points at zero.
        p.segs.push_back({false, {}, {}, {d.x2, d.y2}});
        // A line's points are world coordinates, unlike those of arcs and circles, so a negative
        // extrusion does not mirror them.
        add(std::move(p), false);
    }
    void addArc(const DL_ArcData &d) override {
        flush();
        double a0 = withinTurns(d.angle1, 360) * kPi / 180;
        double a1 = withinTurns(d.angle2, 360) * kPi / 180;
        // Arcs run counter-clockwise, so the end is raised until it lies past the start: 350 to 10
        // degrees is walked as 350 to 370. Equal angles give a full turn.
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
        // A full turn may start at any parameter and miss 2 pi by rounding. It is reset to exactly
        // 0 to 2 pi so that the outline starts at the end of the major axis, and it is marked
        // closed below.
        const bool full = std::abs(t1 - t0 - 2 * kPi) < 1e-9;
        if (full)
            t0 = 0, t1 = 2 * kPi;
        // The unit circle mapped onto the ellipse; the minor axis is N x major.
        const double nz = extrusionZ();
        Piece p;
        p.start = arcSegments({0, 0}, 1, t0, t1, p.segs);
        // The first pair is where (1, 0) goes, the second where (0, 1) goes, the last the centre.
        // With a major axis of (10, 0) and a ratio of 0.5, (0, 1) goes to (0, 5), or to (0, -5)
        // under a negative extrusion. The extrusion is thus already accounted for, and add() must
        // not mirror again.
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
            // poly_ is empty after the flush, so addVertex ignores the vertices that follow.
            return;
        }
        poly_ = PendingPoly{};
        poly_->closed = (d.flags & 1) != 0;
        // Style and extrusion are copied now because flush() may run only when the next entity has
        // replaced them.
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
        // A weight of zero or less counts as 1, the weight of an ordinary point.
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
        // A scale of 0 is read as 1, since it would flatten the block to nothing.
        const double sx = d.sx == 0 ? 1 : d.sx, sy = d.sy == 0 ? 1 : d.sy;
        const double ca = std::cos(a), sa = std::sin(a);
        // Scales first, then turns, then moves to the insertion point. At 90 degrees with sx 2,
        // the block's (1, 0) ends up 2 above that point.
        ins.placement = Xform{ca * sx, sa * sx, -sa * sy, ca * sy, d.ipx, d.ipy};
        // Counts below 1 still give one copy, and the upper bound keeps one insert to 10,000
        // copies.
        const int cols = std::clamp(d.cols, 1, 100), rows = std::clamp(d.rows, 1, 100);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // The spacing turns with the insert but is not scaled: at 90 degrees a column
                // spacing of 50 puts the second column at (0, 50). The first offset is (0, 0), so
                // even a plain insert has one entry, which the expansion relies on.
                const double ox = c * d.colSp, oy = r * d.rowSp;
                ins.offsets.push_back({ca * ox - sa * oy, sa * ox + ca * oy});
            }
        // A negative extrusion mirrors the insert's object coordinates, array offsets too.
        if (extrusionZ() < 0) {
            // The mirror is applied last, so it flips the insertion point as well as the block's
            // content. The offsets are added outside the placement and need their own flip.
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
        // firstLine is the baseline's height relative to the anchor point, y up. For a height of
        // 10 it is 3 for bottom, -5 for middle and -10 for top.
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
            // Horizontal code 4 centres the text both ways, so it lowers the baseline by half the
            // height even without a vertical code.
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
        // The nine attachment points form a grid read row by row from the top left. Point 6 is
        // column 2, anchored at the end, and row 1, the middle.
        const int ap = std::clamp(d.attachmentPoint, 1, 9);
        t.anchor = (ap - 1) % 3;
        t.lineStep = t.height * 5 / 3 * (d.lineSpacingFactor > 0 ? d.lineSpacingFactor : 1);
        // From the top of the first line's capitals to the last baseline. Three lines of height 3
        // at factor 1 are 5 apart, so the block is 13. The first baseline is then at -3 for the
        // top row, 3.5 for the middle and 10 for the bottom, where the last baseline falls on the
        // point.
        const double block = t.height + t.lineStep * static_cast<double>(t.lines.size() - 1);
        const int row = (ap - 1) / 3;
        t.firstLine = row == 0 ? -t.height : row == 1 ? block / 2 - t.height : block - t.height;
        double angle = d.angle * 180 / kPi;
        // A direction vector, when there is one, takes the place of the angle.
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
    // The dimension callbacks share one name, so skipped counts them together.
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

    // An entity that ends the input has no later callback to flush it. A second call does nothing.
    void finish() { flush(); }
    // Entities not read, by kind (only those of the model space and of blocks count).
    std::map<std::string, int> skipped;

private:
    struct Vertex {
        // The bulge belongs to the segment that starts at this vertex. On an open polyline the
        // last vertex's bulge is not used.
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
        std::vector<geometry::NurbsPoint> control;
        std::vector<Pt> fit;
        Style style;
    };

    // MTEXT's formatting codes dropped, its paragraphs as lines.
    static std::vector<std::string> mtextLines(const std::string &raw) {
        // Starts with one empty line, so the result is never empty; addMText subtracts 1 from its
        // size.
        std::vector<std::string> lines(1);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c == '{' || c == '}')
                continue;
            // Ordinary characters are kept, and so is a lone backslash at the very end.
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
                // These codes carry an argument up to a semicolon: "\H2.5;Text" leaves "Text".
                // Stacked text after \S goes with its code, and a missing semicolon drops the rest
                // of the string.
                const std::size_t end = raw.find(';', i);
                i = end == std::string::npos ? raw.size() : end;
            }
            // \L \l \O \o \K \k (under-, over-, strike-through) show no text.
        }
        return lines;
    }
    void addText(TextEntity t, double x, double y, double degrees, double widthFactor) {
        const double a = degrees * kPi / 180, ca = std::cos(a), sa = std::sin(a);
        // The width factor stretches only the direction along the text; the height stays as it is.
        t.frame = Xform{ca * widthFactor, sa * widthFactor, -sa, ca, x, y};
        if (extrusionZ() < 0)
            t.frame = Xform{-1, 0, 0, 1, 0, 0} * t.frame;
        Item item;
        // A set text is what tells a text from an outline later on, so the piece is left empty.
        item.entity.text = std::move(t);
        item.entity.style = style();
        items().push_back(std::move(item));
    }
    void skip(const char *kind) {
        flush();
        if (current_ || !attributes.isInPaperSpace())
            ++skipped[kind];
    }
    double extrusionZ() {
        // Only the sign of z counts: (0, 0, -1) gives -1, and a missing direction gives 1.
        const double *dir = getExtrusion() ? getExtrusion()->getDirection() : nullptr;
        return dir && dir[2] < 0 ? -1 : 1;
    }
    // Colour and layer are kept as codes, because by-layer and by-block can only be settled once
    // the insert that places the entity is known.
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
        // Inside a block the paper-space flag is ignored, since the block may be inserted in the
        // model space. Otherwise paper entities go to a list that readDrawing does not pass on.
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
        item.entity.style = s ? *s : style();
        items().push_back(std::move(item));
    }
    void flush() {
        if (poly_) {
            // Taken out and reset before building, so each pending entity is added once however
            // often flush() is called.
            PendingPoly poly = std::move(*poly_);
            poly_.reset();
            const std::size_t n = poly.vertices.size();
            if (n >= 2) {
                Piece p;
                p.start = {poly.vertices[0].x, poly.vertices[0].y};
                // A closed polyline has one more segment, from the last vertex back to the first:
                // four vertices give 4 segments when closed and 3 when open.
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
                    // Two vertices on the same spot have no chord direction, and the division
                    // below would fail.
                    if (chord == 0)
                        continue;
                    // From (0, 0) to (10, 0) with a bulge of 0.4142 the sweep is 90 degrees, r is
                    // 7.07 and h is 5, so the centre is (5, 5), left of the chord. A negative
                    // bulge puts it on the right. Beyond half a turn the cosine makes h negative,
                    // which moves the centre to the other side.
                    const double r = chord / (2 * std::sin(std::abs(sweep) / 2));
                    const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
                    const double h = r * std::cos(sweep / 2); // centre's distance from the chord
                    const double ux = -(b.y - a.y) / chord, uy = (b.x - a.x) / chord;
                    const double sgn = sweep > 0 ? 1 : -1;
                    const Pt c{mx + sgn * ux * h, my + sgn * uy * h};
                    const double a0 = std::atan2(a.y - c.y, a.x - c.x);
                    std::vector<Seg> arc;
                    arcSegments(c, r, a0, a0 + sweep, arc);
                    // The computed end is replaced by the vertex itself, so that rounding leaves
                    // no gap before the next segment.
                    arc.back().end = {b.x, b.y};
                    p.segs.insert(p.segs.end(), arc.begin(), arc.end());
                }
                p.closed = poly.closed;
                // Mirrored here by the extrusion saved with the header; add() is told not to, as
                // it would use the current entity's.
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
            // Control points define the curve when there are at least two; fit points are used
            // only without them.
            if (sp.control.size() >= 2) {
                geometry::nurbsToBezier(sp.degree, sp.knots, sp.control, sp.rational, p);
            } else if (sp.fit.size() >= 2) {
                // Fit points only: a smooth cubic through them (Catmull-Rom tangents, which
                // wrap round on a closed one).
                const std::vector<Pt> &f = sp.fit;
                const std::size_t n = f.size();
                // On a ring the last fit point repeats the first, so neighbours are counted modulo
                // n - 1. With five points, index -1 is f[3] and index 5 is f[1]. An open curve
                // repeats its end points instead.
                const bool ring =
                    n > 3 && std::hypot(f[0].x - f[n - 1].x, f[0].y - f[n - 1].y) < 1e-9;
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
                    // Each control point lies a sixth of the distance between the neighbours on
                    // either side away from its end. For evenly spaced x of 0, 6, 12 and 18 the
                    // piece from 6 to 12 gets controls at 8 and 10.
                    p.segs.push_back({true,
                                      {b.x + (c.x - a.x) / 6, b.y + (c.y - a.y) / 6},
                                      {c.x - (d.x - b.x) / 6, c.y - (d.y - b.y) / 6},
                                      c});
                }
            }
            // The closed flag counts only if the ends really meet; otherwise the curve stays open
            // and no closing line is added.
            p.closed = sp.closed &&
                       std::hypot(p.start.x - p.endPoint().x, p.start.y - p.endPoint().y) < 1e-6;
            if (!p.segs.empty())
                add(std::move(p), false, sp.style);
        }
    }

    // The block being filled, or null outside a block. It points into drawing.blocks.
    Block *current_ = nullptr;
    std::vector<Item> paper_;
    std::optional<PendingPoly> poly_;
    std::optional<PendingSpline> spline_;
};

} // namespace

DxfReading readDrawing(const std::string &dxflibText, const std::string &name) {
    Reader reader;
    {
        DL_Dxf dxf;
        std::istringstream in{dxflibText};
        if (!dxf.in(in, &reader))
            throw FileError(platform::formatText(i18n::Translate("dxf_unreadable"), name));
    }
    // Has to come before the drawing is moved out, or a last polyline or spline would be lost.
    reader.finish();
    return {std::move(reader.drawing), std::move(reader.skipped)};
}

} // namespace lumbrava::dxfdoc::detail
