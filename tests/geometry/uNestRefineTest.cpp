/*
 * Exercises the turning of a path into a region, with holes either kept or filled, and the check
 * that turns a graphics status into an exception. Results are judged by area and by single points,
 * so a region of the right size in the wrong place still fails. Small paths have areas worked out
 * by hand; paths of hundreds of figures are compared with a reference region built figure by
 * figure. Failures are compared by exact message text, whose last part is the status number.
 */
#include "geometry/uNestRefine.h"

#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Region.h"
#include "bindings/platform/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace lumbrava::geometry {
namespace {

using gdiplus::FillMode;
using gdiplus::GraphicsPath;
using gdiplus::RectF;
using gdiplus::Status;

// A ring as contour extraction builds it: alternate fill, outer figure then the hole.
GraphicsPath ring() {
    GraphicsPath path(FillMode::Alternate);
    path.AddRectangle(RectF(0, 0, 10, 10));
    path.AddRectangle(RectF(3, 3, 4, 4));
    return path;
}

TEST(CheckGdipStatus, RaisesWithTheStatusNumber) {
    EXPECT_NO_THROW(CheckGdipStatus(Status::Ok));
    // The first entry spells out std::pair so that the loop can deduce its element type; the bare
    // brace pairs after it convert to that type.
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
    // 10 x 10 less the 4 x 4 hole is 84; the point (5, 5) lies in the hole, which spans 3 to 7.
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
    // The squares share 5 x 10 = 50: alternate fill drops it from both, 200 - 2 * 50 = 100, while
    // the union counts it once, 200 - 50 = 150.
    EXPECT_DOUBLE_EQ(RegionFromPath(path, true)->GetArea(), 100.0);
    EXPECT_DOUBLE_EQ(RegionFromPath(path, false)->GetArea(), 150.0);
    EXPECT_TRUE(RegionFromPath(GraphicsPath(), false)->IsEmpty());
}

// The union of a path of many figures is built in one pass; it must fill what uniting the
// figures one at a time fills.
TEST(RegionFromPath, ManyFiguresInOnePassFillWhatOneAtATimeFills) {
    const auto star = [](GraphicsPath &path, float cx, float cy) {
        // Drawn in one stroke: under even-odd its centre is empty.
        std::vector<gdiplus::PointF> p;
        for (int i = 0; i < 5; ++i) {
            // Each step turns 144 degrees, so the stroke joins every second corner of a pentagon
            // and crosses itself.
            const double a = -std::numbers::pi / 2 + i * 4.0 * std::numbers::pi / 5;
            p.emplace_back(static_cast<float>(cx + 4 * std::cos(a)),
                           static_cast<float>(cy + 4 * std::sin(a)));
        }
        path.AddPolygon(p);
    };
    struct Row {
        const char *name;
        GraphicsPath path;
    };
    std::vector<Row> rows;
    rows.push_back({"300 rings side by side", GraphicsPath(FillMode::Alternate)});
    for (int i = 0; i < 300; ++i) {
        // Twenty rings to a row, 12 apart and 10 wide, leave a gap of 2, so no ring touches
        // another.
        rows.back().path.AddRectangle(
            RectF(static_cast<float>(i % 20) * 12.0f, static_cast<float>(i / 20) * 12.0f, 10, 10));
        rows.back().path.AddRectangle(RectF(static_cast<float>(i % 20) * 12.0f + 3,
                                            static_cast<float>(i / 20) * 12.0f + 3, 4, 4));
    }
    rows.push_back({"300 overlapping squares, turned", GraphicsPath(FillMode::Alternate)});
    for (int i = 0; i < 300; ++i) {
        std::vector<gdiplus::PointF> q;
        for (int k = 0; k < 4; ++k) {
            // The centre moves by (0.7, 0.3) and the square turns 0.01 radian each time, so
            // neighbours cross at slanted, ever-changing angles.
            const double a = 0.01 * i + k * std::numbers::pi / 2;
            q.emplace_back(static_cast<float>(i * 0.7 + 6 * std::cos(a)),
                           static_cast<float>(i * 0.3 + 6 * std::sin(a)));
        }
        rows.back().path.AddPolygon(q);
    }
    rows.push_back({"300 crossing stars", GraphicsPath(FillMode::Winding)});
    // Stars reach about 3.8 to each side but stand 5 apart, so neighbours in a row cross; rows 9
    // apart do not meet.
    for (int i = 0; i < 300; ++i)
        star(rows.back().path, static_cast<float>(i % 30) * 5.0f,
             static_cast<float>(i / 30) * 9.0f);
    rows.push_back({"300 copies of one ring", GraphicsPath(FillMode::Alternate)});
    // Each append brings two figures, outer and hole, so 150 rounds make 300.
    for (int i = 0; i < 150; ++i)
        rows.back().path.AddPath(ring(), false);

    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        gdiplus::Region reference;
        gdiplus::GraphicsPathIterator iterator(&row.path);
        GraphicsPath figure(FillMode::Alternate);
        bool closed = false;
        int figures = 0;
        while (iterator.NextSubpath(&figure, &closed) >= 1) {
            ASSERT_EQ(reference.Union(figure), Status::Ok);
            ++figures;
        }
        ASSERT_GT(figures, 256);
        // Each step of the reference rounds its crossings onto the 0.1 µm grid again.
        const auto fast = RegionFromPath(row.path, false);
        EXPECT_NEAR(fast->GetArea(), reference.GetArea(), reference.GetArea() * 1e-6);
        // Equal areas could still hide different shapes; the exclusive-or leaves just what one
        // region covers and the other does not.
        gdiplus::Region apart(*fast);
        ASSERT_EQ(apart.Xor(reference), Status::Ok);
        EXPECT_LT(apart.GetArea(), reference.GetArea() * 1e-6);
    }
}

TEST(RegionFromPath, RefusedPathRaisesTheGeometryError) {
    GraphicsPath path = ring();
    path.AddLine(0, 0, std::numeric_limits<float>::quiet_NaN(), 1);
    path.CloseFigure();
    // The same NaN figure is tried in a short path and in one with 300 more figures, so both sizes
    // must raise the same error.
    GraphicsPath many = path;
    for (int i = 0; i < 150; ++i)
        many.AddPath(ring(), false);
    for (bool keepHoles : {true, false}) {
        try {
            RegionFromPath(many, keepHoles);
            FAIL() << keepHoles;
        } catch (const Error &e) {
            EXPECT_STREQ(e.what(), "Erro GDI+ na geometria: 2");
        }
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
