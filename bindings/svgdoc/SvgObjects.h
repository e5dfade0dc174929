#pragma once
// The automation objects of the drawing: shapes, ranges, layers, curves and their parts,
// fills, outlines, colours, texts and the window. Private to this folder.

#include "bindings/svgdoc/SvgDocument.h"
#include "bindings/svgdoc/SvgModel.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumbrava::svgdoc::detail {

using platform::ComObject;
using platform::ComPtr;
using namespace lumbrava::vgcore;

// Throws HostError unless 1 <= index <= count.
void checkIndex(int index, int count);

class SvgShape : public ComObject<IVGShape> {
public:
    SvgShape(ComPtr<SvgDocument> document, ShapeRef ref)
        : document_(std::move(document)), ref_(std::move(ref)) {}
    SvgDocument *document() const { return document_.get(); }
    const ShapeRef &ref() const { return ref_; }
    Model &model() const { return document_->model(); }

    int type() override;
    std::string name() override;
    std::string label() override;
    bool isSame(const ComPtr<IVGShape> &other) override;
    ComPtr<IVGShapes> shapes() override;
    ComPtr<IVGShapeRange> breakApart() override;
    double width() override;
    double height() override;
    double leftX() override;
    double topY() override;
    double rotationAngle() override;
    void setRotationAngle(double degrees) override;
    void mirror(int axes) override;
    void setPosition(double x, double y) override;
    ComPtr<IVGShape> duplicate(double offsetX, double offsetY) override;
    void convertToCurves() override;
    void deleteShape() override;
    ComPtr<IVGCurve> curve() override;
    ComPtr<IVGCurve> displayCurve() override;
    ComPtr<IVGFill> fill() override;
    ComPtr<IVGOutline> outline() override;
    ComPtr<IVGText> text() override;
    ComPtr<IVGLayer> layer() override;
    void orderFrontOf(const ComPtr<IVGShape> &other) override;
    void orderBackOf(const ComPtr<IVGShape> &other) override;
    void newRectangleCall() override;

private:
    Rect box();

    ComPtr<SvgDocument> document_;
    ShapeRef ref_;
};

// Our own shape behind an interface pointer; HostError for a foreign or null one.
SvgShape &svgShape(const ComPtr<IVGShape> &shape);
ComPtr<IVGShape> makeShape(SvgDocument *document, ShapeRef ref);

class SvgShapeList : public ComObject<IVGShapes> {
public:
    explicit SvgShapeList(std::vector<ComPtr<IVGShape>> shapes) : shapes_(std::move(shapes)) {}
    int count() override { return static_cast<int>(shapes_.size()); }
    ComPtr<IVGShape> item(int index) override;

private:
    std::vector<ComPtr<IVGShape>> shapes_;
};

class SvgShapeRange : public ComObject<IVGShapeRange> {
public:
    // `document`, when given, is the drawing whose selection an empty range clears.
    explicit SvgShapeRange(ComPtr<SvgDocument> document = {},
                           std::vector<ComPtr<IVGShape>> shapes = {})
        : document_(std::move(document)), shapes_(std::move(shapes)) {}
    int count() override { return static_cast<int>(shapes_.size()); }
    ComPtr<IVGShape> item(int index) override;
    void add(const ComPtr<IVGShape> &shape) override;
    ComPtr<IVGShape> combine() override;
    void createSelection() override;
    const std::vector<ComPtr<IVGShape>> &shapes() const { return shapes_; }

private:
    ComPtr<SvgDocument> document_;
    std::vector<ComPtr<IVGShape>> shapes_;
};

class SvgLayer : public ComObject<IVGLayer> {
public:
    SvgLayer(ComPtr<SvgDocument> document, Key key) : document_(std::move(document)), key_(key) {}
    std::string name() override;
    ComPtr<IVGShape> createRectangle(double x, double y, double width, double height,
                                     double radius1, double radius2, double radius3,
                                     double radius4) override;
    ComPtr<IVGShape> createCurve(const ComPtr<IVGCurve> &curve) override;
    ComPtr<IVGShape> createPolygons(const std::vector<std::vector<VGPoint>> &figures) override;

private:
    ComPtr<SvgDocument> document_;
    Key key_;
};

class SvgColor : public ComObject<IVGColor> {
public:
    explicit SvgColor(Rgb rgb) : rgb_(rgb) {}
    // A colour bound to the "fill" or "stroke" of a shape.
    SvgColor(ComPtr<SvgDocument> document, ShapeRef ref, std::string property)
        : document_(std::move(document)), ref_(std::move(ref)), property_(std::move(property)) {}
    ComPtr<IVGColor> copy() override;
    void convertToRGB() override {}
    int red() override { return current().r; }
    int green() override { return current().g; }
    int blue() override { return current().b; }
    void setRGB(int red, int green, int blue) override;

private:
    Rgb current();

    Rgb rgb_;
    ComPtr<SvgDocument> document_;
    ShapeRef ref_;
    std::string property_;
};

class SvgFill : public ComObject<IVGFill> {
public:
    SvgFill(ComPtr<SvgDocument> document, ShapeRef ref)
        : document_(std::move(document)), ref_(std::move(ref)) {}
    int type() override;
    ComPtr<IVGColor> uniformColor() override;
    void remove() override;
    void copyFrom(const ComPtr<IVGFill> &other) override;

private:
    ComPtr<SvgDocument> document_;
    ShapeRef ref_;
};

class SvgOutline : public ComObject<IVGOutline> {
public:
    SvgOutline(ComPtr<SvgDocument> document, ShapeRef ref)
        : document_(std::move(document)), ref_(std::move(ref)) {}
    int type() override;
    ComPtr<IVGColor> color() override;
    double width() override;
    void setWidth(double width) override;
    void copyFrom(const ComPtr<IVGOutline> &other) override;

private:
    ComPtr<SvgDocument> document_;
    ShapeRef ref_;
};

class SvgTextRange : public ComObject<IVGTextRange> {
public:
    SvgTextRange(ComPtr<SvgDocument> document, ShapeRef ref)
        : document_(std::move(document)), ref_(std::move(ref)) {}
    ComPtr<IVGFill> fill() override;
    ComPtr<IVGOutline> outline() override;

private:
    ComPtr<SvgDocument> document_;
    ShapeRef ref_;
};

class SvgText : public ComObject<IVGText> {
public:
    SvgText(ComPtr<SvgDocument> document, ShapeRef ref)
        : document_(std::move(document)), ref_(std::move(ref)) {}
    ComPtr<IVGTextRange> range() override;

private:
    ComPtr<SvgDocument> document_;
    ShapeRef ref_;
};

class SvgWindow : public ComObject<IVGWindow> {
public:
    explicit SvgWindow(ComPtr<SvgDocument> document) : document_(std::move(document)) {}
    void refresh() override { ++document_->model().refreshes; }

private:
    ComPtr<SvgDocument> document_;
};

class EdgeGrid;

// A curve: a snapshot of geometry in document units, y up. Closed subpaths carry their
// closing segment explicitly. `source` is the shape it was read from, whose style a new
// shape made from it copies.
class SvgCurve : public ComObject<IVGCurve> {
public:
    // `evenOdd` false: the filled area follows the non-zero winding rule.
    SvgCurve(PathData paths, ComPtr<SvgDocument> document, std::optional<ShapeRef> source,
             bool evenOdd = true);
    ComPtr<IVGSubPaths> subPaths() override;
    int classifyPoint(double x, double y, double tolerance) override;
    bool windingFill() override { return !evenOdd_; }

    const PathData &paths() const { return paths_; }
    // The subpath as a fine polyline, made once: classification asks many times.
    const std::vector<Point> &polyline(std::size_t index);
    // Whether p lies within `tolerance` of the subpath's box (else it is outside it).
    bool near(std::size_t index, Point p, double tolerance);
    // The subpath's classification of p (kPoint codes) as a closed polyline.
    int classifySubPath(std::size_t index, Point p, double tolerance);
    SvgDocument *document() const { return document_.get(); }
    const std::optional<ShapeRef> &source() const { return source_; }

private:
    // The answer of classifyPoint, or of the subpath's (when `only` is given), from the edge
    // grid; nullopt when there is none for this tolerance (not yet, too few edges, or a
    // tolerance wider than the grid's).
    std::optional<int> classifyByGrid(Point p, double tolerance,
                                      std::optional<std::size_t> only = std::nullopt);

    PathData paths_;
    std::vector<std::vector<Point>> polylines_; // filled on first use
    std::vector<Rect> boxes_;                   // the polylines' boxes
    std::shared_ptr<EdgeGrid> grid_; // of a curve of many edges, once it was asked often
    bool gridTried_ = false;
    int plainQueries_ = 0; // classifications before the grid was tried
    ComPtr<SvgDocument> document_;
    std::optional<ShapeRef> source_;
    bool evenOdd_ = true;
};

// Curve geometry in document units.
// Point classification against a closed polyline: kPointInside, kPointOutside or
// kPointOnEdge.
int classifyPolyline(const std::vector<Point> &polyline, Point p, double tolerance);
// The subpath as a polyline closed back to its start, flat within `relativeTolerance` of its
// size.
std::vector<Point> flattenSubPath(const SubPath &path, double relativeTolerance = 1e-6);
// Signed area, counter-clockwise positive (y up); open subpaths read as closed.
double signedArea(const SubPath &path);
// The point at `offset` along the segment starting at `start` (kOffset codes).
Point segmentPointAt(Point start, const PathSegment &segment, double offset, int offsetType);
// Adds the straight closing segment of every closed subpath that needs one.
PathData withClosingSegments(PathData paths);

} // namespace lumbrava::svgdoc::detail
