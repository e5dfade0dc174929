#pragma once
// The stand-in editor: an SVG drawing that implements the automation interfaces, and an
// application object whose active document it is.

#include "bindings/svgdoc/SvgReadOptions.h"
#include "bindings/vgcore/VGCore.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrava::svgdoc {

namespace detail {
struct Model;
}

// An SVG drawing held in memory. Geometry is presented in document units with y up (the
// origin at the page's lower-left corner), every transform and clip path applied. Shapes
// are the drawing's elements; content shown through <use> is a group of one member that
// cannot be changed until the clone is broken apart. Moves, rotations and mirrors compose
// into the element's `transform`. A command group snapshots the whole drawing so that one
// undo restores it exactly. Nothing the drawing names outside itself is ever opened.
class SvgDocument : public platform::ComObject<vgcore::IVGDocument> {
public:
    // Reads a drawing. Throws FileError ("PATH:LINE: reason") for a missing file, text
    // that is not XML, a root that is not <svg> or a geometry number that is not finite.
    static platform::ComPtr<SvgDocument> open(const std::string &path,
                                              const SvgReadOptions &options = {});
    // The same from text; `name` stands for the file in messages.
    static platform::ComPtr<SvgDocument> fromText(std::string_view text,
                                                  const std::string &name = "drawing.svg",
                                                  const SvgReadOptions &options = {});

    // An empty drawing; use open or fromText.
    SvgDocument();
    ~SvgDocument() override;

    // The file it was read from ("" for text).
    const std::string &path() const;
    // Writes the drawing to `path` through a temporary file renamed into place, so a failure
    // leaves no half-written file. Refuses (FileError) to write over the file it was read
    // from unless `overwriteInput`.
    void save(const std::string &path, bool overwriteInput = false) const;
    // The drawing as it would be saved.
    std::string text() const;
    // The file the drawing stands for when it was read from another format (its saves then
    // refuse to write over that file, as over an SVG read with open).
    void setPath(const std::string &path);

    // Grows the page (width, height, viewBox) to hold the box given in document units as
    // well as what it held, without moving anything on it. The page's lower-left corner
    // stays the origin of document units unless the box reaches below or left of it.
    void growPage(double left, double bottom, double right, double top);
    // The box of every shape inside the layers (or the root), hidden ones included, in
    // document units: {left, bottom, right, top}; empty when nothing shows.
    std::optional<std::array<double, 4>> contentBounds();
    // The drawing cut down to `shapes` (which must be top-level shapes of this drawing) on a
    // page that is the rectangle (left, bottom, width, height) in document units, the rest of
    // the drawing (definitions, styles, layers) kept; with `outline`, a red rectangle marks
    // the page's edge. With `cutOrder`, the shapes stand in the order of `shapes` wherever
    // they are siblings, and each path's subpaths in cut order (open and inner ones before
    // those around them, then the nearest next). `overlayMm`, when not empty, is SVG markup in
    // the page's millimetres (y down from its top-left corner) drawn last, in a group of its
    // own.
    std::string pageText(const std::vector<platform::ComPtr<vgcore::IVGShape>> &shapes, double left,
                         double bottom, double width, double height, bool outline,
                         bool cutOrder = false, const std::string &overlayMm = {}) const;

    // The value of an attribute of the shape's element ("" when it has none).
    std::string attributeOf(const platform::ComPtr<vgcore::IVGShape> &shape,
                            const char *name) const;

    // The layers (name and whether hidden), in stacking order; empty when it has none.
    struct LayerInfo {
        std::string name;
        bool hidden = false;
    };
    std::vector<LayerInfo> layers() const;
    // Every shape directly inside the layers (or the root), hidden and locked ones included.
    platform::ComPtr<vgcore::IVGShapeRange> everyShape();

    // What a select-all selects: the shapes directly inside the visible, unlocked layers and
    // those at the root beside them, in stacking order from the bottom; hidden and locked
    // layers and shapes, and shapes that show nothing (an empty text, group or path, a clone
    // of nothing, a shape of no size), are left out and counted in `leftOut` (may be null).
    platform::ComPtr<vgcore::IVGShapeRange> topLevelShapes(vgcore::LeftOutShapes *leftOut = nullptr);
    // The shape whose element has this id anywhere in the drawing; empty when none.
    platform::ComPtr<vgcore::IVGShape> shapeById(const std::string &id);
    // The current selection (a new range) and setting it.
    platform::ComPtr<vgcore::IVGShapeRange> selection();
    // Selects what topLevelShapes gives; returns what it left out.
    vgcore::LeftOutShapes selectAll();
    void setSelection(const platform::ComPtr<vgcore::IVGShapeRange> &range);

    platform::ComPtr<vgcore::IVGWindow> window();
    // Millimetres per document unit.
    double millimetresPerUnit() const;
    // The page size in document units.
    double pageWidth() const;
    double pageHeight() const;

    // For tests: open command groups, undo steps available, new-rectangle calls received,
    // window refreshes.
    int commandGroupDepth() const;
    int undoSteps() const;
    int newRectangleCalls() const;
    int refreshCount() const;

    // IVGDocument
    int unit() override;
    int referencePoint() override;
    void setReferencePoint(int referencePoint) override;
    void beginCommandGroup(const std::string &name) override;
    void endCommandGroup() override;
    void undo(int levels) override;
    platform::ComPtr<vgcore::IVGLayer> activeLayer() override;

    detail::Model &model() { return *model_; }

private:
    std::unique_ptr<detail::Model> model_;
};

// The application object: one active document (or none), the two switches and the
// closing call.
class SvgApplication : public platform::ComObject<vgcore::IVGApplication> {
public:
    SvgApplication() = default;

    // Opens a drawing and makes it the active document (errors as SvgDocument::open).
    platform::ComPtr<SvgDocument> openDocument(const std::string &path,
                                               const SvgReadOptions &options = {});
    // Makes `document` the active one; empty means no document is open.
    void setActiveDocument(platform::ComPtr<SvgDocument> document);
    platform::ComPtr<SvgDocument> document() const { return document_; }
    // For tests: how often the closing call was made.
    int closingCalls() const { return closingCalls_; }

    // IVGApplication
    platform::ComPtr<vgcore::IVGDocument> activeDocument() override;
    platform::ComPtr<vgcore::IVGWindow> activeWindow() override;
    platform::ComPtr<vgcore::IVGShapeRange> activeSelectionRange() override;
    platform::ComPtr<vgcore::IVGShapeRange> createShapeRange() override;
    bool switchA() override { return switchA_; }
    void setSwitchA(bool on) override { switchA_ = on; }
    bool switchB() override { return switchB_; }
    void setSwitchB(bool on) override { switchB_ = on; }
    void closingCall() override { ++closingCalls_; }

private:
    platform::ComPtr<SvgDocument> document_;
    bool switchA_ = false;
    bool switchB_ = true;
    int closingCalls_ = 0;
};

} // namespace lumbrava::svgdoc
