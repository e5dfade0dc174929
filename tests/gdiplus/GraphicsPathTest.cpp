#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Matrix.h"
#include "bindings/gdiplus/Pen.h"
#include "bindings/gdiplus/Region.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <vector>

namespace lumbrava::gdiplus {
namespace {

std::vector<std::uint8_t> typesOf(const GraphicsPath &path) {
    std::vector<std::uint8_t> types(static_cast<std::size_t>(path.GetPointCount()));
    EXPECT_EQ(path.GetPathTypes(types.data(), path.GetPointCount()), Status::Ok);
    return types;
}

GraphicsPath square(float x, float y, float side) {
    GraphicsPath path;
    path.AddRectangle(RectF(x, y, side, side));
    return path;
}

TEST(GraphicsPath, LinesJoinTheOpenFigureAndCloseSetsTheFlag) {
    GraphicsPath path;
    path.AddLine(0, 0, 10, 0);
    path.AddLine(10, 0, 10, 10); // shares its start with the previous end
    const PointF rest[] = {{5, 15}, {0, 10}};
    path.AddLines(rest);
    path.CloseFigure();
    path.AddLine(20, 20, 30, 20); // a new figure after the close
    path.StartFigure();
    path.AddLine(40, 40, 50, 40);

    // Closing an empty figure leaves the open one before it open.
    path.StartFigure();
    path.CloseFigure();

    ASSERT_EQ(path.GetPointCount(), 9);
    EXPECT_EQ(typesOf(path), (std::vector<std::uint8_t>{0, 1, 1, 1, 0x81, 0, 1, 0, 1}));
    EXPECT_EQ(path.points()[3], PointF(5, 15));
    EXPECT_EQ(path.figureCount(), 3);

    std::vector<PointF> small(2);
    EXPECT_EQ(path.GetPathPoints(small.data(), 2), Status::InsufficientBuffer);
    EXPECT_EQ(path.GetLastStatus(), Status::InsufficientBuffer);
    EXPECT_EQ(path.GetLastStatus(), Status::Ok);
}

TEST(GraphicsPath, IteratorWalksThreeFigures) {
    GraphicsPath path;
    path.AddRectangle(RectF(0, 0, 10, 10));
    const PointF open[] = {{20, 0}, {30, 0}, {30, 5}};
    path.AddLines(open);
    path.StartFigure();
    const PointF triangle[] = {{0, 20}, {5, 30}, {10, 20}};
    path.AddPolygon(triangle);

    GraphicsPathIterator it(&path);
    EXPECT_EQ(it.GetSubpathCount(), 3);
    EXPECT_EQ(it.GetCount(), 10);
    GraphicsPath figure(FillMode::Winding);
    bool closed = false;
    EXPECT_EQ(it.NextSubpath(&figure, &closed), 4);
    EXPECT_TRUE(closed);
    EXPECT_EQ(figure.GetFillMode(), FillMode::Winding);
    EXPECT_EQ(figure.points()[2], PointF(10, 10));
    EXPECT_EQ(it.NextSubpath(&figure, &closed), 3);
    EXPECT_FALSE(closed);
    EXPECT_EQ(typesOf(figure), (std::vector<std::uint8_t>{0, 1, 1}));
    EXPECT_EQ(it.NextSubpath(&figure, &closed), 3);
    EXPECT_TRUE(closed);
    EXPECT_EQ(figure.points()[1], PointF(5, 30));
    EXPECT_EQ(it.NextSubpath(&figure, &closed), 0);
    EXPECT_EQ(figure.GetPointCount(), 0);

    it.Rewind();
    int start = -1;
    int end = -1;
    EXPECT_EQ(it.NextSubpath(&start, &end, &closed), 4);
    EXPECT_EQ(it.NextSubpath(&start, &end, &closed), 3);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 6);
}

TEST(GraphicsPath, BoundsCloneAndTransform) {
    EXPECT_EQ(GraphicsPath().GetBounds(), RectF());

    GraphicsPath path = square(2, 3, 4);
    EXPECT_EQ(path.GetBounds(), RectF(2, 3, 4, 4));
    const Matrix scale(2, 0, 0, -1, 0, 0);
    RectF bounds;
    ASSERT_EQ(path.GetBounds(&bounds, &scale), Status::Ok);
    EXPECT_EQ(bounds, RectF(4, -7, 8, 4));

    auto clone = path.Clone();
    clone->Transform(scale);
    EXPECT_EQ(clone->GetBounds(), RectF(4, -7, 8, 4));
    EXPECT_EQ(path.GetBounds(), RectF(2, 3, 4, 4)); // the original is untouched
    EXPECT_EQ(clone->types(), path.types());

    EXPECT_EQ(path.Flatten(nullptr, 0.1f), Status::Ok);
    EXPECT_EQ(path.GetBounds(), RectF(2, 3, 4, 4));
    EXPECT_EQ(path.Flatten(&scale, 0.1f), Status::Ok);
    EXPECT_EQ(path.GetBounds(), RectF(4, -7, 8, 4));

    path.Reset();
    EXPECT_EQ(path.GetPointCount(), 0);
    EXPECT_EQ(path.GetFillMode(), FillMode::Alternate);
}

struct WidenCase {
    const char *name;
    LineJoin join;
    bool closed;
    double expectedArea;
    double tolerance;
};

class WidenTest : public testing::TestWithParam<WidenCase> {};

// A side-10 square (or its open three-sided outline) widened by a pen of width 2.
TEST_P(WidenTest, AreaOfTheBand) {
    const WidenCase &c = GetParam();
    GraphicsPath path;
    const PointF corners[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    path.AddLines(corners);
    if (c.closed) {
        path.CloseFigure();
    }
    Pen pen(Color(0, 0, 0), 2.0f);
    pen.SetLineJoin(c.join);
    ASSERT_EQ(path.Widen(pen, nullptr, 0.01f), Status::Ok);
    EXPECT_EQ(path.GetFillMode(), FillMode::Alternate);
    for (FillMode mode : {FillMode::Alternate, FillMode::Winding}) {
        path.SetFillMode(mode);
        EXPECT_NEAR(Region(path).GetArea(), c.expectedArea, c.tolerance);
    }
}

constexpr double kPi = std::numbers::pi;

INSTANTIATE_TEST_SUITE_P(
    Joins, WidenTest,
    testing::Values(
        // Outer square grown by 1 with quarter-circle corners, minus the inner 8 x 8 square.
        // The arcs are inscribed polygons within 0.01 of the circle: 4 quarter arcs of
        // length pi/2 lose at most 2 pi × 0.01.
        WidenCase{"RoundClosed", LineJoin::Round, true, 12.0 * 12.0 - (4 - kPi) - 64.0,
                  2 * kPi * 0.01},
        WidenCase{"MiterClosed", LineJoin::Miter, true, 144.0 - 64.0, 1e-6},
        // Three strokes of length 10 and width 2 with flat ends; the two outer corners add
        // round wedges of a quarter circle each and the inner corners overlap.
        WidenCase{"RoundOpen", LineJoin::Round, false, 3 * 20.0 - 2 * 1.0 + 2 * kPi / 4,
                  kPi * 0.01}),
    [](const testing::TestParamInfo<WidenCase> &info) { return std::string(info.param.name); });

TEST(GraphicsPath, WidenKeepsEmptyForZeroWidthAndRefusesNaN) {
    GraphicsPath path = square(0, 0, 10);
    EXPECT_EQ(path.Widen(Pen(Color(0, 0, 0), 0.0f)), Status::Ok);
    EXPECT_EQ(path.GetPointCount(), 0);

    GraphicsPath bad;
    bad.AddLine(0, 0, std::numeric_limits<float>::quiet_NaN(), 1);
    EXPECT_EQ(bad.Widen(Pen(Color(0, 0, 0), 1.0f)), Status::InvalidParameter);
}

// Two squares turning the same way, the second inside the first, and a third overlapping
// the first's corner: the outline keeps the area the fill mode fills, as figures that fill
// the same under either mode.
TEST(GraphicsPath, OutlineKeepsTheAreaItsFillModeFills) {
    struct Case {
        FillMode mode;
        int figures;
        double area;
    };
    // Even-odd: the first square without the inner one and the overlap, the part of the
    // inner one that the third covers, and the rest of the third.
    for (const Case c : {Case{FillMode::Winding, 1, 100.0 + 75.0},
                         Case{FillMode::Alternate, 3, (100.0 - 16 - 25 + 4) + 4 + 75}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        GraphicsPath path(c.mode);
        path.AddPath(square(0, 0, 10), false);
        path.AddPath(square(3, 3, 4), false);
        path.AddPath(square(5, 5, 10), false);
        ASSERT_EQ(path.Outline(), Status::Ok);
        EXPECT_EQ(path.GetFillMode(), c.mode);
        EXPECT_EQ(path.figureCount(), c.figures);
        for (FillMode read : {FillMode::Alternate, FillMode::Winding}) {
            path.SetFillMode(read);
            EXPECT_NEAR(Region(path).GetArea(), c.area, 1e-6);
        }
    }
}

} // namespace
} // namespace lumbrava::gdiplus
