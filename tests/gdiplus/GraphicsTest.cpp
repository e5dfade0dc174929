/*
 * Draws on small in-memory bitmaps and compares the pixels that come out with expected pictures,
 * counts or bytes. The drawing tests paint through a Graphics bound to a Bitmap, then mostly read
 * it back with picture(), which locks the bitmap, turns alpha into text rows and unlocks it again.
 * A bitmap accepts one lock at a time and refuses drawing while locked, so a test must release its
 * own lock before it draws or calls picture() or painted(). Path filling is also checked against
 * Region, so both have to agree on which points are inside.
 */
#include "bindings/gdiplus/Graphics.h"
#include "bindings/gdiplus/Bitmap.h"
#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Matrix.h"
#include "bindings/gdiplus/Pen.h"
#include "bindings/gdiplus/Region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace lumbrava::gdiplus {
namespace {

// Has to be opaque: picture() looks at alpha alone, so a black with alpha 0 would count as
// unpainted.
const Color kBlack(0, 0, 0);

// The bitmap as text rows, '#' where alpha is not 0, read through a lock.
std::vector<std::string> picture(Bitmap &bitmap) {
    BitmapData data;
    EXPECT_EQ(bitmap.LockBits(nullptr, ImageLockMode::Read, PixelFormat::Format32bppARGB, &data),
              Status::Ok);
    std::vector<std::string> rows;
    for (unsigned y = 0; y < data.Height; ++y) {
        // Stride is the distance in bytes from one row to the next. Each pixel takes four bytes
        // with alpha last, so the alpha of pixel 2 is byte 2 * 4 + 3 = 11 of its row.
        const auto *line = static_cast<const std::uint8_t *>(data.Scan0) + y * data.Stride;
        std::string row;
        for (unsigned x = 0; x < data.Width; ++x) {
            row += line[x * 4 + 3] != 0 ? '#' : '.';
        }
        rows.push_back(row);
    }
    EXPECT_EQ(bitmap.UnlockBits(&data), Status::Ok);
    return rows;
}

// Takes and releases a lock of its own through picture(), so the bitmap must be unlocked when this
// is called.
int painted(Bitmap &bitmap) {
    int n = 0;
    for (const std::string &row : picture(bitmap)) {
        n += static_cast<int>(std::count(row.begin(), row.end(), '#'));
    }
    return n;
}

struct CentreCase {
    const char *name;
    RectF rect;
    const char *row0;
    const char *row1;
};

class PixelCentreTest : public testing::TestWithParam<CentreCase> {};

// Pixel (x, y) is painted when (x + 0.5, y + 0.5) is inside; a centre on a left or top edge
// is inside, on a right or bottom edge outside.
TEST_P(PixelCentreTest, FillsPixelsWhoseCentreIsInside) {
    const CentreCase &c = GetParam();
    Bitmap bitmap(4, 2);
    Graphics graphics(bitmap);
    // Antialiasing would give partly covered edge pixels some alpha, and picture() shows any alpha
    // above 0 as '#', which would hide the centre rule.
    graphics.SetSmoothingMode(SmoothingMode::None);
    ASSERT_EQ(graphics.FillRectangle(SolidBrush(kBlack), c.rect), Status::Ok);
    EXPECT_EQ(picture(bitmap), (std::vector<std::string>{c.row0, c.row1}));
}

// With x = 0.5 and width 2 the span is 0.5 to 2.5: centre 0.5 lies on the left edge and counts,
// 1.5 is inside, 2.5 lies on the right edge and does not, giving "##..". A start at 0.6 loses
// centre 0.5 and gains 2.5. The span 0.6 to 1.4 holds no centre, so nothing is painted although
// the rectangle has an area.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, PixelCentreTest,
    testing::Values(CentreCase{"CentresOnBothEdges", {0.5f, 0, 2, 1}, "##..", "...."},
                    CentreCase{"ShiftedPastCentres", {0.6f, 0, 2, 1}, ".##.", "...."},
                    CentreCase{"WholePixels", {1, 0, 2, 2}, ".##.", ".##."},
                    CentreCase{"NarrowOverACentre", {0.4f, 0.4f, 0.2f, 0.2f}, "#...", "...."},
                    CentreCase{"NarrowBetweenCentres", {0.6f, 0, 0.8f, 2}, "....", "...."},
                    CentreCase{"TopEdgeOnCentre", {0, 0.5f, 1, 1}, "#...", "...."},
                    CentreCase{"BeyondTheBitmap", {-5, -5, 7, 20}, "##..", "##.."}),
    [](const testing::TestParamInfo<CentreCase> &info) { return std::string(info.param.name); });

// Both rectangles turn the same way, so the inner one is a hole under Alternate (100 - 16 = 84
// pixels) but is filled under Winding (100 pixels).
GraphicsPath ring(FillMode mode) {
    GraphicsPath path(mode);
    path.AddRectangle(RectF(0, 0, 10, 10));
    path.AddRectangle(RectF(3, 3, 4, 4));
    return path;
}

TEST(Graphics, FillPathFollowsTheFillMode) {
    Bitmap alternate(10, 10);
    Graphics(alternate).FillPath(SolidBrush(kBlack), ring(FillMode::Alternate));
    EXPECT_EQ(painted(alternate), 84);
    EXPECT_EQ(picture(alternate)[5], "###....###");

    Bitmap winding(10, 10);
    Graphics(winding).FillPath(SolidBrush(kBlack), ring(FillMode::Winding));
    EXPECT_EQ(painted(winding), 100);

    // The region takes over the fill mode of its path, so filling it must leave the same hole as
    // filling the path directly.
    Bitmap region(10, 10);
    Graphics(region).FillRegion(SolidBrush(kBlack), Region(ring(FillMode::Alternate)));
    EXPECT_EQ(picture(region), picture(alternate));
}

// Slanted and crossing edges: each pixel is painted exactly when the region of the same
// path contains its centre.
TEST(Graphics, FillPathAgreesWithRegionAtEveryPixelCentre) {
    std::vector<PointF> star;
    for (int i = 0; i < 5; ++i) {
        // Steps of 144 degrees visit every second corner of a pentagon, so the edges cross and the
        // middle is wound twice. The 0.3 radian start tilts the star.
        const double a = 0.3 + i * 4.0 * std::numbers::pi / 5;
        star.emplace_back(static_cast<float>(20 + 18 * std::cos(a)),
                          static_cast<float>(20 + 18 * std::sin(a)));
    }
    for (FillMode mode : {FillMode::Alternate, FillMode::Winding}) {
        GraphicsPath path(mode);
        path.AddPolygon(star);
        Bitmap bitmap(40, 40);
        Graphics(bitmap).FillPath(SolidBrush(kBlack), path);
        const Region region(path);
        const std::vector<std::string> rows = picture(bitmap);
        int mismatches = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                const bool inside = region.IsVisible(x + 0.5f, y + 0.5f);
                mismatches += (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] ==
                               '#') != inside;
            }
        }
        EXPECT_EQ(mismatches, 0);
        // Pixel (20, 20) has its centre at (20.5, 20.5), well within the inner pentagon: winding
        // number 2 is filled by Winding and, being even, left out by Alternate. This shows that
        // the two modes really differ in this picture.
        EXPECT_EQ(rows[20][20] == '#', mode == FillMode::Winding);
    }
}

TEST(Graphics, ClearAndPixelBytes) {
    Bitmap bitmap(3, 2);
    Graphics graphics(bitmap);
    // Alpha is 0 but the colour is white. Clear stores the colour as given, without blending, so
    // the colour bytes survive under zero alpha; the check of untouched[0] below relies on that.
    ASSERT_EQ(graphics.Clear(Color(0x00FFFFFFu)), Status::Ok);
    EXPECT_EQ(painted(bitmap), 0);
    graphics.FillRectangle(SolidBrush(Color(255, 1, 2, 3)), 1, 1, 1, 1);
    BitmapData data;
    ASSERT_EQ(bitmap.LockBits(nullptr, ImageLockMode::Read, PixelFormat::Format32bppARGB, &data),
              Status::Ok);
    EXPECT_EQ(data.Stride, 12);
    // Pixel (1, 1) starts one row and one pixel in: 12 + 4 = byte 16. The pointer is used only
    // while the lock is held.
    const auto *p = static_cast<const std::uint8_t *>(data.Scan0) + data.Stride + 4;
    EXPECT_EQ(p[0], 3); // blue
    EXPECT_EQ(p[1], 2); // green
    EXPECT_EQ(p[2], 1); // red
    EXPECT_EQ(p[3], 255);
    const auto *untouched = static_cast<const std::uint8_t *>(data.Scan0);
    EXPECT_EQ(untouched[0], 255);
    EXPECT_EQ(untouched[3], 0);

    // One lock at a time, and no drawing while locked.
    BitmapData second;
    EXPECT_EQ(bitmap.LockBits(nullptr, ImageLockMode::Read, PixelFormat::Format32bppARGB, &second),
              Status::WrongState);
    EXPECT_EQ(graphics.Clear(kBlack), Status::ObjectBusy);
    EXPECT_EQ(bitmap.UnlockBits(&data), Status::Ok);

    // Areas reaching outside the bitmap are refused, also when their end overflows an int.
    for (const Rect &outside : {Rect(1, 0, 3, 1), Rect(0, 1, 1, 2), Rect(1, 0, 0x7FFFFFFF, 1),
                                Rect(0, 1, 1, 0x7FFFFFFF), Rect(-1, 0, 1, 1)}) {
        // An end computed as 1 + 0x7FFFFFFF would wrap to a negative int and seem to fit. A
        // refused request must not leave the bitmap locked, or the valid lock that follows would
        // fail.
        EXPECT_EQ(
            bitmap.LockBits(&outside, ImageLockMode::Read, PixelFormat::Format32bppARGB, &second),
            Status::InvalidParameter);
    }
    const Rect inside(1, 1, 2, 1);
    ASSERT_EQ(bitmap.LockBits(&inside, ImageLockMode::Read, PixelFormat::Format32bppARGB, &second),
              Status::Ok);
    // Scan0 points at the first pixel of the locked area, not of the bitmap, so index 0 is the
    // blue byte of pixel (1, 1).
    EXPECT_EQ(static_cast<const std::uint8_t *>(second.Scan0)[0], 3);
    EXPECT_EQ(bitmap.UnlockBits(&second), Status::Ok);
}

TEST(Graphics, WorldTransformMapsWorldUnitsToPixels) {
    Bitmap bitmap(4, 4);
    Graphics graphics(bitmap);
    Matrix m;
    m.Scale(0.5f, 0.5f);
    // Operations are prepended by default, so this shift acts on a point before the scale set
    // above. World x from 0 to 4 becomes 2 to 6, then 1 to 3; y from 0 to 2 becomes 0 to 1. In the
    // other order the fill would cover columns 2 and 3.
    m.Translate(2, 0); // world (2, 0) lands on pixel (2, 0) ... after the scale
    graphics.SetTransform(m);
    graphics.FillRectangle(SolidBrush(kBlack), 0, 0, 4, 2);
    EXPECT_EQ(picture(bitmap), (std::vector<std::string>{".##.", "....", "....", "...."}));
}

TEST(Graphics, DrawPathStrokesBothSidesOfEachEdge) {
    Bitmap bitmap(10, 10);
    Graphics graphics(bitmap);
    GraphicsPath square;
    square.AddRectangle(RectF(2, 2, 6, 6));
    Pen pen(kBlack, 2.0f);
    // The corner pixels stay painted with round joins: centre (1.5, 1.5) is about 0.71 from the
    // corner (2, 2), within the pen's half width of 1.
    pen.SetLineJoin(LineJoin::Round);
    ASSERT_EQ(graphics.DrawPath(pen, square), Status::Ok);
    // The band from 1 to 9 around the hole from 3 to 7.
    EXPECT_EQ(picture(bitmap),
              (std::vector<std::string>{"..........", ".########.", ".########.", ".##....##.",
                                        ".##....##.", ".##....##.", ".##....##.", ".########.",
                                        ".########.", ".........."}));
}

TEST(Graphics, SourceOverComposition) {
    Bitmap bitmap(1, 1);
    Graphics graphics(bitmap);
    graphics.Clear(Color(255, 0, 0, 255));
    // Red at alpha 128 over opaque blue gives red 255 * 128 / 255 = 128 and blue 255 * 127 / 255 =
    // 127, while alpha stays 255. The tolerance of 1 leaves room for rounding.
    graphics.FillRectangle(SolidBrush(Color(128, 255, 0, 0)), 0, 0, 1, 1);
    Color c;
    ASSERT_EQ(bitmap.GetPixel(0, 0, &c), Status::Ok);
    EXPECT_EQ(c.GetA(), 255);
    EXPECT_NEAR(c.GetR(), 128, 1);
    EXPECT_NEAR(c.GetB(), 127, 1);
}

TEST(Bitmap, RefusesBadSizes) {
    // In the last pair each side is a valid int, but 65536 * 65536 pixels is 2^32, which no longer
    // fits 32 bits. A refused bitmap reports width 0, even where the requested width was positive.
    for (auto [w, h] : {std::pair{0, 5}, {5, -1}, {1 << 16, 1 << 16}}) {
        Bitmap bitmap(w, h);
        EXPECT_EQ(bitmap.GetLastStatus(), Status::InvalidParameter);
        EXPECT_EQ(bitmap.GetWidth(), 0u);
    }
}

} // namespace
} // namespace lumbrava::gdiplus
