/*
 * Checks that the object-model interfaces can be reached from one another through QueryInterface
 * and that their ids do not collide. Two small fakes stand in for the application and its window;
 * the tests query them through base pointers and look at the fakes' public fields to see which
 * object was reached.
 */
#include "bindings/vgcore/VGCore.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace lumbrava::vgcore {
namespace {

using platform::ComObject;
using platform::makeCom;
using platform::queryInterface;

class FakeWindow : public ComObject<IVGWindow> {
public:
    void refresh() override { ++refreshes; }
    int refreshes = 0;
};

// Returns empty pointers for whatever the tests do not use. The switches are plain fields, so a
// call made through an interface pointer can be observed on the object itself.
class FakeApplication : public ComObject<IVGApplication> {
public:
    ComPtr<IVGDocument> activeDocument() override { return {}; }
    ComPtr<IVGWindow> activeWindow() override { return window; }
    ComPtr<IVGShapeRange> activeSelectionRange() override { return {}; }
    ComPtr<IVGShapeRange> createShapeRange() override { return {}; }
    bool switchA() override { return a; }
    void setSwitchA(bool on) override { a = on; }
    bool switchB() override { return b; }
    void setSwitchB(bool on) override { b = on; }
    void closingCall() override {}
    ComPtr<IVGWindow> window = makeCom<FakeWindow>();
    bool a = false;
    bool b = true;
};

TEST(VGCore, ApplicationQueryFromDispatchSucceeds) {
    ComPtr<FakeApplication> app = makeCom<FakeApplication>();
    IDispatch *dispatch = app.get();
    ComPtr<IVGApplication> asApp = queryInterface<IVGApplication>(dispatch);
    ASSERT_TRUE(asApp);
    // The query must lead back to the same object, not to a copy or wrapper.
    EXPECT_EQ(asApp.get(), static_cast<IVGApplication *>(app.get()));
    asApp->setSwitchA(true);
    EXPECT_TRUE(app->a);
}

TEST(VGCore, ApplicationQueryFailsOnOtherObjects) {
    ComPtr<FakeApplication> app = makeCom<FakeApplication>();
    ComPtr<IVGWindow> window = app->activeWindow();
    EXPECT_FALSE(queryInterface<IVGApplication>(window.get()));
    EXPECT_FALSE(queryInterface<IVGDocument>(app.get()));
    EXPECT_FALSE(queryInterface<IVGApplication>(nullptr));
    // Starts as a non-null value, so the last check proves that a failed query clears the output,
    // as COM requires.
    void *out = &out;
    EXPECT_EQ(window->QueryInterface(IVGApplication::iid, &out), platform::E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

TEST(VGCore, InterfaceIdsAreDistinct) {
    const IID ids[] = {
        IVGApplication::iid, IVGDocument::iid, IVGShapes::iid,  IVGShape::iid,
        IVGShapeRange::iid,  IVGSubPaths::iid, IVGSubPath::iid, IVGSegments::iid,
        IVGSegment::iid,     IVGNode::iid,     IVGFill::iid,    IVGOutline::iid,
        IVGWindow::iid,      IVGLayer::iid,    IVGCurve::iid,   IVGText::iid,
        IVGTextRange::iid,   IVGColor::iid,    IDispatch::iid,  platform::IUnknown::iid};
    std::set<std::tuple<std::uint32_t, std::uint16_t, std::uint16_t, std::uint8_t>> seen;
    // Only the first three fields and the last byte are compared, so ids that differ elsewhere
    // alone would be reported as equal.
    for (const IID &id : ids)
        EXPECT_TRUE(seen.insert({id.data1, id.data2, id.data3, id.data4[7]}).second);
}

} // namespace
} // namespace lumbrava::vgcore
