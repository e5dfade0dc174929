/*
 * Checks how a graphics path becomes a region, and how a failing GDI+ status becomes an error. The
 * cases compare areas and single points with holes kept, where the path's alternate fill decides,
 * and with holes filled, where figures are united. A status other than Ok surfaces as an Error
 * whose text ends in the status number, also when it arises while a region is built.
 */
#include "geometry/uNestRefine.h"

#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Region.h"
#include "bindings/platform/Errors.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumbrava::geometry {
namespace {

using gdiplus::FillMode;
using gdiplus::GraphicsPath;
using gdiplus::RectF;
using gdiplus::Status;

// A ring as contour extraction builds it: alternate fill, outer figure then the hole.
GraphicsPath ring() {
    GraphicsPath path(FillMode::Alternate);
    // Under alternate fill a point inside both rectangles, such as (5, 5), is crossed twice and
    // counts as outside. The area is 100 - 16 = 84.
    path.AddRectangle(RectF(0, 0, 10, 10));
    path.AddRectangle(RectF(3, 3, 4, 4));
    return path;
}

TEST(CheckGdipStatus, RaisesWithTheStatusNumber) {
    EXPECT_NO_THROW(CheckGdipStatus(Status::Ok));
    // The first entry names std::pair because the list's element type is deduced from it; the bare
    // braces after it could not supply one.
    for (auto [status, text] : {std::pair{Status::InvalidParameter, "Erro GDI+ na geometria: 2"},
                                {Status::OutOfMemory, "Erro GDI+ na geometria: 3"},
                                {Status::PropertyNotSupported, "Erro GDI+ na geometria: 20"}}) {
        try {
            CheckGdipStatus(status);
            FAIL() << text;
        } catch (const Error &e) {
            EXPECT_STREQ(e.what(), text);
        }
    }
}

TEST(RegionFromPath, RingKeepsOrFillsItsHole) {
    const auto open = RegionFromPath(ring(), true);
    EXPECT_DOUBLE_EQ(open->GetArea(), 84.0);
    EXPECT_FALSE(open->IsVisible(5, 5));

    const auto filled = RegionFromPath(ring(), false);
    EXPECT_DOUBLE_EQ(filled->GetArea(), 100.0);
    EXPECT_TRUE(filled->IsVisible(5, 5));
}

TEST(RegionFromPath, FiguresOverlappingUnderAlternateFill) {
    // Two overlapping squares of a group: the overlap is empty under the path's own fill
    // and solid when every figure counts as solid.
    GraphicsPath path(FillMode::Alternate);
    path.AddRectangle(RectF(0, 0, 10, 10));
    path.AddRectangle(RectF(5, 0, 10, 10));
    // The overlap measures 5 x 10 = 50. Alternate fill drops it from both squares, 200 - 2 * 50 =
    // 100, while the union counts it once, 200 - 50 = 150.
    EXPECT_DOUBLE_EQ(RegionFromPath(path, true)->GetArea(), 100.0);
    EXPECT_DOUBLE_EQ(RegionFromPath(path, false)->GetArea(), 150.0);
    EXPECT_TRUE(RegionFromPath(GraphicsPath(), false)->IsEmpty());
}

TEST(RegionFromPath, RefusedPathRaisesTheGeometryError) {
    GraphicsPath path = ring();
    // The NaN is put in outside the try block: adding it must succeed, and the refusal is expected
    // when the region is built, in both hole modes.
    path.AddLine(0, 0, std::numeric_limits<float>::quiet_NaN(), 1);
    path.CloseFigure();
    for (bool keepHoles : {true, false}) {
        try {
            RegionFromPath(path, keepHoles);
            FAIL() << keepHoles;
        } catch (const Error &e) {
            EXPECT_STREQ(e.what(), "Erro GDI+ na geometria: 2");
        }
    }
}

} // namespace
} // namespace lumbrava::geometry
