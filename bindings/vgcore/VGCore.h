#pragma once
// The editor's automation interfaces as abstract classes. Every failing call throws
// lumbrava::HostError carrying the editor's text. Lengths are in document units with y
// growing upward; collection items count from 1 (an index out of range throws HostError).

#include "bindings/platform/Com.h"
#include "bindings/platform/Errors.h"

#include <string>
#include <vector>

namespace lumbrava::vgcore {

using platform::ComPtr;
using platform::IDispatch;
using platform::IID;

// Shape type codes.
inline constexpr int kShapeNone = 0;
inline constexpr int kShapeRectangle = 1;
inline constexpr int kShapeEllipse = 2;
inline constexpr int kShapeCurve = 3;
inline constexpr int kShapePolygon = 4;
inline constexpr int kShapeImage = 5;
inline constexpr int kShapeText = 6;
inline constexpr int kShapeGroup = 7;

// Document unit codes.
inline constexpr int kUnitInch = 1;
inline constexpr int kUnitMillimetre = 3;
inline constexpr int kUnitCentimetre = 4;
inline constexpr int kUnitMetre = 7;

// Reference points: the point of a shape's bounds that setPosition places.
inline constexpr int kReferenceTopRight = 1;
inline constexpr int kReferenceTopMiddle = 2;
inline constexpr int kReferenceTopLeft = 3;
inline constexpr int kReferenceMiddleLeft = 4;
inline constexpr int kReferenceBottomLeft = 5;
inline constexpr int kReferenceBottomMiddle = 6;
inline constexpr int kReferenceBottomRight = 7;
inline constexpr int kReferenceMiddleRight = 8;
inline constexpr int kReferenceCentre = 9;

// Fill type codes; gradients and patterns are neither none nor uniform.
inline constexpr int kFillNone = 0;
inline constexpr int kFillUniform = 1;
inline constexpr int kFillGradient = 2;
inline constexpr int kFillPattern = 3;

// Outline type codes.
inline constexpr int kOutlineNone = 0;
inline constexpr int kOutlineSolid = 1;

// Segment type codes.
inline constexpr int kSegmentLine = 0;
inline constexpr int kSegmentCurve = 1;

// Point classification against a curve or subpath.
inline constexpr int kPointOutside = 0;
inline constexpr int kPointOnEdge = 1;
inline constexpr int kPointInside = 2;

// How IVGSegment::pointAt reads its offset.
inline constexpr int kOffsetLength = 0;    // distance along the segment, document units
inline constexpr int kOffsetFraction = 1;  // fraction of the segment's length, 0 to 1
inline constexpr int kOffsetParameter = 2; // the curve parameter t, 0 to 1

// Mirror axes.
inline constexpr int kMirrorLeftRight = 1; // about the vertical line through the box centre
inline constexpr int kMirrorTopBottom = 2; // about the horizontal line through the box centre

struct VGPoint {
    double x = 0;
    double y = 0;
};

// The shapes a select-all passed over, by reason. A hidden or locked layer counts every
// shape inside it; a document that picks its shapes fills this as it walks them.
struct LeftOutShapes {
    int hidden = 0; // hidden themselves or in a hidden layer
    int locked = 0; // locked themselves or in a locked layer
    int empty = 0;  // show nothing: no geometry, or bounds of no size

    int total() const { return hidden + locked + empty; }
    friend bool operator==(const LeftOutShapes &, const LeftOutShapes &) = default;
};

class IVGApplication;
class IVGDocument;
class IVGWindow;
class IVGLayer;
class IVGShapes;
class IVGShapeRange;
class IVGShape;
class IVGCurve;
class IVGSubPaths;
class IVGSubPath;
class IVGSegments;
class IVGSegment;
class IVGNode;
class IVGFill;
class IVGOutline;
class IVGColor;
class IVGText;
class IVGTextRange;

// A colour. The colour of a fill or outline is live: setRGB changes the shape; a copy is not.
class IVGColor : public IDispatch {
public:
    static constexpr IID iid{
        0x5b7e1c01, 0x2d4a, 0x4f3e, {0x91, 0x0c, 0x6a, 0x52, 0x11, 0x7d, 0x00, 0x01}};
    // A detached copy.
    virtual ComPtr<IVGColor> copy() = 0;
    virtual void convertToRGB() = 0;
    // Components 0 to 255.
    virtual int red() = 0;
    virtual int green() = 0;
    virtual int blue() = 0;
    // Components outside 0..255 throw HostError.
    virtual void setRGB(int red, int green, int blue) = 0;
};

class IVGFill : public IDispatch {
public:
    static constexpr IID iid{
        0x5b7e1c01, 0x2d4a, 0x4f3e, {0x91, 0x0c, 0x6a, 0x52, 0x11, 0x7d, 0x00, 0x02}};
    // kFillNone, kFillUniform, kFillGradient or kFillPattern.
    virtual int type() = 0;
    // The colour of a uniform fill (HostError for other types).
    virtual ComPtr<IVGColor> uniformColor() = 0;
    // Leaves the shape without fill.
    virtual void remove() = 0;
    virtual void copyFrom(const ComPtr<IVGFill> &other) = 0;
};

class IVGOutline : public IDispatch {
public:
    static constexpr IID iid{
        0x5b7e1c01, 0x2d4a, 0x4f3e, {0x91, 0x0c, 0x6a, 0x52, 0x11, 0x7d, 0x00, 0x03}};
    // kOutlineNone or kOutlineSolid.
    virtual int type() = 0;
    virtual ComPtr<IVGColor> color() = 0;
    // Width in document units.
    virtual double width() = 0;
    // Sets the width in document units; gives a shape without outline a black one.
    virtual void setWidth(double width) = 0;
    virtual void copyFrom(const ComPtr<IVGOutline> &other) = 0;
};

class IVGTextRange : public IDispatch {
public:
    static constexpr IID iid{
        0x5b7e1c01, 0x2d4a, 0x4f3e, {0x91, 0x0c, 0x6a, 0x52, 0x11, 0x7d, 0x00, 0x04}};
    // Fill and outline of the characters.
    virtual ComPtr<IVGFill> fill() = 0;
    virtual ComPtr<IVGOutline> outline() = 0;
};

class IVGText : public IDispatch {
public:
    static constexpr IID iid{
        0x5b7e1c01, 0x2d4a, 0x4f3e, {0x91, 0x0c, 0x6a, 0x52, 0x11, 0x7d, 0x00, 0x05}};
    // All characters of the text.
    virtual ComPtr<IVGTextRange> range() = 0;
};

class IVGNode : public IDispatch {
public:
    static constexpr IID iid{
        0x5b7e1c01, 0x2d4a, 0x4f3e, {0x91, 0x0c, 0x6a, 0x52, 0x11, 0x7d, 0x00, 0x06}};
    virtual double x() = 0;
    virtual double y() = 0;
};

class IVGSegment : public IDispatch {
public:
    static constexpr IID iid{
        0x5b7e1c01, 0x2d4a, 0x4f3e, {0x91, 0x0c, 0x6a, 0x52, 0x11, 0x7d, 0x00, 0x07}};
    // kSegmentLine or kSegmentCurve (a cubic Bezier).
    virtual int type() = 0;
    virtual ComPtr<IVGNode> startNode() = 0;
    virtual ComPtr<IVGNode> endNode() = 0;
    // Control points; for a straight segment they are its end points.
    virtual VGPoint startControlPoint() = 0;
    virtual VGPoint endControlPoint() = 0;
    // The point at `offset` along the segment, read as kOffsetLength, kOffsetFraction or
    // kOffsetParameter; offsets beyond the segment are clamped to its ends.
    virtual VGPoint pointAt(double offset, int offsetType) = 0;
};

class IVGSegments : public IDispatch {
public:
    static constexpr IID iid{
        0x5b7e1c01, 0x2d4a, 0x4f3e, {0x91, 0x0c, 0x6a, 0x52, 0x11, 0x7d, 0x00, 0x08}};
    virtual int count() = 0;
    virtual ComPtr<IVGSegment> item(int index) = 0;
};

class IVGSubPath : public IDispatch {
public:
    static constexpr IID iid{
        0x5b7e1c01, 0x2d4a, 0x4f3e, {0x91, 0x0c, 0x6a, 0x52, 0x11, 0x7d, 0x00, 0x09}};
    virtual bool closed() = 0;
    // A closed subpath includes its closing segment.
    virtual ComPtr<IVGSegments> segments() = 0;
    // Nodes: the start and the end of every segment (a closed subpath has as many nodes
    // as segments).
    virtual int nodeCount() = 0;
    virtual ComPtr<IVGNode> node(int index) = 0;
    // Signed area, positive for a counter-clockwise subpath (y up); an open one is read
    // as if closed by a straight line.
    virtual double area() = 0;
    // kPointInside, kPointOutside or kPointOnEdge (within `tolerance` of the outline).
    virtual int classifyPoint(double x, double y, double tolerance) = 0;
    // A new curve holding only this subpath.
    virtual ComPtr<IVGCurve> copyAsCurve() = 0;
};

class IVGSubPaths : public IDispatch {
public:
    static constexpr IID iid{
        0x5b7e1c01, 0x2d4a, 0x4f3e, {0x91, 0x0c, 0x6a, 0x52, 0x11, 0x7d, 0x00, 0x0a}};
    virtual int count() = 0;
    virtual ComPtr<IVGSubPath> item(int index) = 0;
};

// The geometry of a curve: a snapshot of the shape when it was read.
class IVGCurve : public IDispatch {
public:
    static constexpr IID iid{
        0x5b7e1c01, 0x2d4a, 0x4f3e, {0x91, 0x0c, 0x6a, 0x52, 0x11, 0x7d, 0x00, 0x0b}};
    virtual ComPtr<IVGSubPaths> subPaths() = 0;
    // Against the curve's filled area (its shape's fill rule; even-odd for curves made by
    // copying): kPointInside, kPointOutside or kPointOnEdge (within `tolerance` of any
    // subpath).
    virtual int classifyPoint(double x, double y, double tolerance) = 0;
    // Whether that fill rule is non-zero winding (false: even-odd).
    virtual bool windingFill() = 0;
};

class IVGShapes : public IDispatch {
public:
    static constexpr IID iid{
        0x5b7e1c01, 0x2d4a, 0x4f3e, {0x91, 0x0c, 0x6a, 0x52, 0x11, 0x7d, 0x00, 0x0c}};
    virtual int count() = 0;
    virtual ComPtr<IVGShape> item(int index) = 0;
};

class IVGShapeRange : public IDispatch {
public:
    static constexpr IID iid{
        0x5b7e1c01, 0x2d4a, 0x4f3e, {0x91, 0x0c, 0x6a, 0x52, 0x11, 0x7d, 0x00, 0x0d}};
    virtual int count() = 0;
    virtual ComPtr<IVGShape> item(int index) = 0;
    virtual void add(const ComPtr<IVGShape> &shape) = 0;
    // Combines every shape of the range into one curve (even-odd, so inner subpaths are
    // holes) standing where the first one stood, with its style; the others are deleted.
    virtual ComPtr<IVGShape> combine() = 0;
    // Makes these shapes the document's selection.
    virtual void createSelection() = 0;
};

class IVGShape : public IDispatch {
public:
    static constexpr IID iid{
        0x5b7e1c01, 0x2d4a, 0x4f3e, {0x91, 0x0c, 0x6a, 0x52, 0x11, 0x7d, 0x00, 0x0e}};
    // One of the kShape codes.
    virtual int type() = 0;
    // The shape's name as the drawing gives it (an SVG element's id, a DXF entity's
    // handle); may be empty. Messages name a shape by it, with leftX() and topY().
    virtual std::string name() = 0;
    // The name a person gave the shape (an SVG element's inkscape:label or <title>); empty
    // when it has none.
    virtual std::string label() { return {}; }
    // Whether both refer to the same shape of the same document.
    virtual bool isSame(const ComPtr<IVGShape> &other) = 0;
    // The members of a group (empty for other shapes).
    virtual ComPtr<IVGShapes> shapes() = 0;
    // Breaks a group up: the members take its place; returns them.
    virtual ComPtr<IVGShapeRange> breakApart() = 0;
    // Bounds of the geometry (curve extrema, outline width not included).
    virtual double width() = 0;
    virtual double height() = 0;
    virtual double leftX() = 0;
    virtual double topY() = 0; // the largest y of the bounds
    // Degrees, counter-clockwise positive, in [0, 360).
    virtual double rotationAngle() = 0;
    // Turns the shape about its bounds' centre until rotationAngle() reads `degrees`.
    virtual void setRotationAngle(double degrees) = 0;
    // kMirrorLeftRight or kMirrorTopBottom, about the bounds' centre.
    virtual void mirror(int axes) = 0;
    // Moves the shape so that the document's reference point of its bounds lies at (x, y).
    virtual void setPosition(double x, double y) = 0;
    // A copy standing just above the original, moved by the offsets.
    virtual ComPtr<IVGShape> duplicate(double offsetX, double offsetY) = 0;
    // Rectangles, ellipses, polygons and texts become curves (a text with several lines a
    // group of curves); curves stay as they are; groups convert their members.
    virtual void convertToCurves() = 0;
    virtual void deleteShape() = 0;
    // The curve of a curve shape (HostError for other types).
    virtual ComPtr<IVGCurve> curve() = 0;
    // The curve form of any shape but a group.
    virtual ComPtr<IVGCurve> displayCurve() = 0;
    virtual ComPtr<IVGFill> fill() = 0;
    virtual ComPtr<IVGOutline> outline() = 0;
    // The text object of a text shape (HostError for other types).
    virtual ComPtr<IVGText> text() = 0;
    virtual ComPtr<IVGLayer> layer() = 0;
    // Places this shape directly above (in front of) `other` in the stacking order.
    virtual void orderFrontOf(const ComPtr<IVGShape> &other) = 0;
    // Places this shape directly below `other`.
    virtual void orderBackOf(const ComPtr<IVGShape> &other) = 0;
    // The argument-less call made on a new sheet rectangle.
    virtual void newRectangleCall() = 0;
};

class IVGLayer : public IDispatch {
public:
    static constexpr IID iid{
        0x5b7e1c01, 0x2d4a, 0x4f3e, {0x91, 0x0c, 0x6a, 0x52, 0x11, 0x7d, 0x00, 0x0f}};
    virtual std::string name() = 0;
    // A rectangle whose lower-left corner is (x, y), with corner radii (0 for square).
    virtual ComPtr<IVGShape> createRectangle(double x, double y, double width, double height,
                                             double radius1, double radius2, double radius3,
                                             double radius4) = 0;
    // A new curve shape on top of the layer.
    virtual ComPtr<IVGShape> createCurve(const ComPtr<IVGCurve> &curve) = 0;
    // A new curve shape on top of the layer of closed straight-edged figures, read even-odd,
    // with no fill and a thin black outline. Throws HostError where the host has no such call.
    virtual ComPtr<IVGShape> createPolygons(const std::vector<std::vector<VGPoint>> &figures);
};

inline ComPtr<IVGShape> IVGLayer::createPolygons(const std::vector<std::vector<VGPoint>> &) {
    throw HostError("This host cannot draw polygons.");
}

class IVGWindow : public IDispatch {
public:
    static constexpr IID iid{
        0x5b7e1c01, 0x2d4a, 0x4f3e, {0x91, 0x0c, 0x6a, 0x52, 0x11, 0x7d, 0x00, 0x10}};
    virtual void refresh() = 0;
};

class IVGDocument : public IDispatch {
public:
    static constexpr IID iid{
        0x5b7e1c01, 0x2d4a, 0x4f3e, {0x91, 0x0c, 0x6a, 0x52, 0x11, 0x7d, 0x00, 0x11}};
    // One of the kUnit codes.
    virtual int unit() = 0;
    // One of the kReference codes.
    virtual int referencePoint() = 0;
    virtual void setReferencePoint(int referencePoint) = 0;
    // Command groups nest; the outermost one becomes one undo step.
    virtual void beginCommandGroup(const std::string &name) = 0;
    virtual void endCommandGroup() = 0;
    // Undoes `levels` command groups (an open group is ended first).
    virtual void undo(int levels) = 0;
    virtual ComPtr<IVGLayer> activeLayer() = 0;
};

class IVGApplication : public IDispatch {
public:
    static constexpr IID iid{
        0x5b7e1c01, 0x2d4a, 0x4f3e, {0x91, 0x0c, 0x6a, 0x52, 0x11, 0x7d, 0x00, 0x12}};
    // Empty when no document is open.
    virtual ComPtr<IVGDocument> activeDocument() = 0;
    // Empty when no document is open.
    virtual ComPtr<IVGWindow> activeWindow() = 0;
    // The selected shapes of the active document as a new range (empty when there is no
    // document or nothing is selected).
    virtual ComPtr<IVGShapeRange> activeSelectionRange() = 0;
    virtual ComPtr<IVGShapeRange> createShapeRange() = 0;
    virtual bool switchA() = 0;
    virtual void setSwitchA(bool on) = 0;
    virtual bool switchB() = 0;
    virtual void setSwitchB(bool on) = 0;
    // The argument-less call that ends a command working on the selection.
    virtual void closingCall() = 0;
};

} // namespace lumbrava::vgcore
