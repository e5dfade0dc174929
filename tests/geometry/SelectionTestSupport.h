/*
 * Lets a test open a drawing, pick shapes by id, select them and hand the application to the code
 * under test. To inject a failure, a test derives from DelegatingShape, overrides single calls and
 * passes the result directly or through ListApplication, whose selection is a ListRange over the
 * given shapes. Everything not overridden still reaches the real drawing, so document and shape
 * identity keep working. LogCapture has to exist before the code under test writes its log, since
 * it redirects the folder through an environment variable.
 */
#pragma once
// Helpers of the contour and selection tests: the fixtures as drawings of the stand-in
// editor, a shape wrapper whose calls tests can make fail, and the diagnostic log of a test.

#include "bindings/platform/Com.h"
#include "bindings/platform/Errors.h"
#include "bindings/svgdoc/SvgDocument.h"
#include "bindings/vgcore/VGCore.h"
#include "platform/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumbrava::geometry::test {

using platform::ComObject;
using platform::ComPtr;
using platform::makeCom;
using namespace lumbrava::vgcore;

inline std::string fixture(const std::string &name) {
    // The explicit std::string makes the following + a string concatenation; two plain character
    // pointers could not be added.
    return std::string(LUMBRAVA_TEST_DATA) + "/" + name;
}

// An application whose active document is the fixture.
inline ComPtr<svgdoc::SvgApplication> openApp(const std::string &name) {
    auto app = makeCom<svgdoc::SvgApplication>();
    app->openDocument(fixture(name));
    return app;
}

inline ComPtr<IVGShape> shapeOf(const ComPtr<svgdoc::SvgApplication> &app, const std::string &id) {
    ComPtr<IVGShape> s = app->document()->shapeById(id);
    // A mistyped id ends the test with the id in the message, instead of a null shape travelling
    // on into the code under test.
    if (!s)
        throw std::runtime_error("no shape " + id);
    return s;
}

// Selects the shapes with these ids, in this order.
inline void select(const ComPtr<svgdoc::SvgApplication> &app, const std::vector<std::string> &ids) {
    // The range is filled completely before it becomes the selection, so an unknown id throws from
    // shapeOf and leaves the previous selection in place. An empty list selects an empty range.
    ComPtr<IVGShapeRange> range = app->createShapeRange();
    for (const std::string &id : ids)
        range->add(shapeOf(app, id));
    app->document()->setSelection(range);
}

inline std::vector<std::string> selectedIds(const ComPtr<svgdoc::SvgApplication> &app) {
    std::vector<std::string> ids;
    ComPtr<IVGShapeRange> range = app->activeSelectionRange();
    // Host ranges count from 1 to count() inclusive. The names are read back in range order, so
    // the result can be compared directly with the ids given to select().
    for (int i = 1; i <= range->count(); ++i)
        ids.push_back(range->item(i)->name());
    return ids;
}

// Passes every call to a real shape; tests override the calls that should behave otherwise.
class DelegatingShape : public ComObject<IVGShape> {
public:
    // The inner shape is used without a null check, so it must be a real shape.
    explicit DelegatingShape(ComPtr<IVGShape> inner) : inner_(std::move(inner)) {}

    int type() override { return inner_->type(); }
    std::string name() override { return inner_->name(); }
    // The comparison is made by the inner shape, so a wrapped shape still matches the drawing's
    // own shape when that one is passed as `other`.
    bool isSame(const ComPtr<IVGShape> &other) override { return inner_->isSame(other); }
    ComPtr<IVGShapes> shapes() override { return inner_->shapes(); }
    ComPtr<IVGShapeRange> breakApart() override { return inner_->breakApart(); }
    double width() override { return inner_->width(); }
    double height() override { return inner_->height(); }
    double leftX() override { return inner_->leftX(); }
    double topY() override { return inner_->topY(); }
    double rotationAngle() override { return inner_->rotationAngle(); }
    void setRotationAngle(double degrees) override { inner_->setRotationAngle(degrees); }
    void mirror(int axes) override { inner_->mirror(axes); }
    void setPosition(double x, double y) override { inner_->setPosition(x, y); }
    // The copy comes back as the inner shape made it, without the wrapper. Overrides therefore do
    // not carry over to copies; a test that needs them there must override this call and wrap the
    // copy itself.
    ComPtr<IVGShape> duplicate(double dx, double dy) override { return inner_->duplicate(dx, dy); }
    void convertToCurves() override { inner_->convertToCurves(); }
    void deleteShape() override { inner_->deleteShape(); }
    ComPtr<IVGCurve> curve() override { return inner_->curve(); }
    ComPtr<IVGCurve> displayCurve() override { return inner_->displayCurve(); }
    ComPtr<IVGFill> fill() override { return inner_->fill(); }
    ComPtr<IVGOutline> outline() override { return inner_->outline(); }
    ComPtr<IVGText> text() override { return inner_->text(); }
    ComPtr<IVGLayer> layer() override { return inner_->layer(); }
    void orderFrontOf(const ComPtr<IVGShape> &other) override { inner_->orderFrontOf(other); }
    void orderBackOf(const ComPtr<IVGShape> &other) override { inner_->orderBackOf(other); }
    void newRectangleCall() override { inner_->newRectangleCall(); }

protected:
    // Protected, so that an override can still call the real shape before or after its own
    // behaviour.
    ComPtr<IVGShape> inner_;
};

// A range of given shapes.
class ListRange : public ComObject<IVGShapeRange> {
public:
    explicit ListRange(std::vector<ComPtr<IVGShape>> shapes) : shapes_(std::move(shapes)) {}
    int count() override { return static_cast<int>(shapes_.size()); }
    ComPtr<IVGShape> item(int index) override {
        // Indices run from 1 to count(); 0 and count() + 1 raise the host's kind of error instead
        // of reading outside the vector.
        if (index < 1 || index > count())
            throw HostError("index out of range");
        return shapes_[static_cast<std::size_t>(index - 1)];
    }
    // Extends this range alone; the list it was built from is a separate vector.
    void add(const ComPtr<IVGShape> &shape) override { shapes_.push_back(shape); }
    // Code under test that combines or selects through this range gets a HostError, so such a
    // dependency shows up in the test.
    ComPtr<IVGShape> combine() override { throw HostError("not supported"); }
    void createSelection() override { throw HostError("not supported"); }

private:
    std::vector<ComPtr<IVGShape>> shapes_;
};

// The stand-in application, but its selection is the given list of shapes.
class ListApplication : public ComObject<IVGApplication> {
public:
    ListApplication(ComPtr<svgdoc::SvgApplication> inner, std::vector<ComPtr<IVGShape>> shapes)
        : inner_(std::move(inner)), shapes_(std::move(shapes)) {}
    ComPtr<IVGDocument> activeDocument() override { return inner_->activeDocument(); }
    ComPtr<IVGWindow> activeWindow() override { return inner_->activeWindow(); }
    // Builds a new range per call, so shapes added to a returned range do not show up in the next
    // one. The shapes themselves are shared, not duplicated.
    ComPtr<IVGShapeRange> activeSelectionRange() override { return makeCom<ListRange>(shapes_); }
    ComPtr<IVGShapeRange> createShapeRange() override { return inner_->createShapeRange(); }
    bool switchA() override { return inner_->switchA(); }
    void setSwitchA(bool on) override { inner_->setSwitchA(on); }
    bool switchB() override { return inner_->switchB(); }
    void setSwitchB(bool on) override { inner_->setSwitchB(on); }
    void closingCall() override { inner_->closingCall(); }

private:
    ComPtr<svgdoc::SvgApplication> inner_;
    std::vector<ComPtr<IVGShape>> shapes_;
};

// Points the diagnostic log at a temporary folder for the test's duration.
class LogCapture {
public:
    // Set in the constructor, so a fixture that holds this as a member has the redirection in
    // place before its test body runs.
    LogCapture() { env_.set("LOCALAPPDATA", tmp_.file("Local")); }
    std::string text() const {
        // Reads the file anew at each call, so the text holds what has been logged up to that
        // moment.
        return lumbrava::testing::readBytes(tmp_.file("Local/LumbravaData/diagnostico.log"));
    }

private:
    // Declared before env_ and so destroyed after it: the folder object outlives the environment
    // override that points into it.
    lumbrava::testing::TempDir tmp_;
    lumbrava::testing::ScopedEnv env_;
};

} // namespace lumbrava::geometry::test
