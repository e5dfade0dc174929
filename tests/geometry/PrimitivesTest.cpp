/*
 * Checks small helpers: ray crossings and signed area of polygons, the random generator, bit
 * counting and the decoding of origin corners. The polygon tests share two constant rings and a
 * table of query points, read both as plain points and as GDI+ points. The generator, with a fixed
 * seed, also supplies words for the bit count, so each run sees the same values.
 */
#include "bindings/gdiplus/GdiPlusTypes.h"
#include "geometry/Bits.h"
#include "geometry/OriginCorner.h"
#include "geometry/Polygon.h"
#include "geometry/Random.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace lumbrava::geometry {
namespace {

struct Pt {
    double x, y;
};

// An L (concave, counter-clockwise) and a square wound twice: enough for the area's sign and
// both fill rules.
const std::vector<Pt> kL{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}};
const std::vector<Pt> kTwice{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}, {2, 0}, {2, 2}, {0, 2}};

// The ray runs to the right; `count` is the number of edges it meets, `winding` those going up
// less those going down. From (-1, 2) it meets x = 0 going down and x = 1 going up: count 2,
// winding 0.
struct InsideCase {
    const char *name;
    // Must point at one of the shared rings, since the GDI+ test picks its rows by comparing this
    // address.
    const std::vector<Pt> *polygon;
    Pt p;
    int count;
    int winding;
};

// An edge includes its lower end but not its upper one. At height 1 the side x = 4 ends and is
// left out, while the side x = 1 begins there and counts, so a vertex is not counted twice.
const InsideCase kInsideCases[] = {
    {"in the L's foot", &kL, {3, 0.5}, 1, 1},
    {"in the L's bend, outside it", &kL, {2, 2}, 0, 0},
    {"left of the L", &kL, {-1, 2}, 2, 0},
    {"right of everything", &kL, {5, 0.5}, 0, 0},
    // The ray runs through the vertex (1, 1): the edge going up from it counts, the level one not.
    {"level with a vertex", &kL, {0.5, 1}, 1, 1},
    {"level with the bottom edge", &kL, {2, 0}, 1, 1},
    {"inside a square wound twice", &kTwice, {1, 1}, 2, 2},
};

TEST(Polygon, RayCrossingsByCase) {
    for (const InsideCase &c : kInsideCases) {
        const RayCrossings r = rayCrossings(*c.polygon, c.p);
        EXPECT_EQ(r.count, c.count) << c.name;
        EXPECT_EQ(r.winding, c.winding) << c.name;
        // In the square wound twice the count is 2, so the even-odd rule puts its centre outside
        // although the winding is not zero.
        EXPECT_EQ(insideEvenOdd(*c.polygon, c.p), c.count % 2 != 0) << c.name;
        // Turned the other way round, the count stays and the winding changes sign.
        const std::vector<Pt> reversed(c.polygon->rbegin(), c.polygon->rend());
        EXPECT_EQ(rayCrossings(reversed, c.p).count, c.count) << c.name;
        EXPECT_EQ(rayCrossings(reversed, c.p).winding, -c.winding) << c.name;
    }
}

TEST(Polygon, SignedAreaIsPositiveCounterClockwise) {
    EXPECT_DOUBLE_EQ(signedArea(kL), 6);
    EXPECT_DOUBLE_EQ(signedArea(std::vector<Pt>(kL.rbegin(), kL.rend())), -6);
    // The square's area of 4 counts once for each turn.
    EXPECT_DOUBLE_EQ(signedArea(kTwice), 8);
    EXPECT_EQ(signedArea(std::vector<Pt>{{1, 1}, {2, 2}}), 0);
    EXPECT_EQ(signedArea(std::vector<Pt>{}), 0);
}

TEST(Polygon, GdiplusPointsReadTheSame) {
    // The L's coordinates are whole numbers that float holds exactly, so the area is still 6. The
    // query point stays a Pt, so ring and point may differ in type.
    std::vector<gdiplus::PointF> l;
    for (const Pt &p : kL)
        l.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    EXPECT_DOUBLE_EQ(signedArea(l), 6);
    for (const InsideCase &c : kInsideCases)
        if (c.polygon == &kL) {
            EXPECT_EQ(rayCrossings(l, c.p).count, c.count) << c.name;
        }
}

TEST(Random, IsSplitMix64) {
    // The published first outputs of splitmix64 from state 0: a seed gives the same layout
    // on every platform only while these hold.
    Random r(0);
    EXPECT_EQ(r.next(), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(r.next(), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(r.next(), 0x06C45D188009454Full);
}

TEST(Random, RangesHoldTheirBounds) {
    Random r(3);
    // Record whether each end of the range was drawn; the bounds checks alone would also pass for
    // a range that is too narrow.
    bool lo = false, hi = false;
    for (int i = 0; i < 1000; ++i) {
        const std::int32_t v = r.in(-2, 2);
        ASSERT_GE(v, -2);
        ASSERT_LE(v, 2);
        lo |= v == -2;
        hi |= v == 2;
        ASSERT_LT(r.below(5), 5u);
        const double u = r.unit();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
    EXPECT_TRUE(lo && hi) << "both ends of in(-2, 2) are drawn";
    EXPECT_EQ(r.in(7, 7), 7);
    EXPECT_FALSE(r.chance(0.0));
    EXPECT_TRUE(r.chance(1.0));
}

TEST(Bits, PopCountMatchesTheLibrary) {
    // Evaluated at compile time, so popCount must stay constexpr. The word 0 is covered only here.
    static_assert(popCount(0) == 0 && popCount(~std::uint64_t{0}) == 64);
    Random r(11);
    std::vector<std::uint64_t> words{1, std::uint64_t{1} << 63, 0x5555555555555555u,
                                     0xF0F0F0F0F0F0F0F0u};
    // A bit survives the AND of two draws about one time in four, so these words have some 16 bits
    // set instead of 32.
    for (int i = 0; i < 200; ++i)
        words.push_back(r.next() & r.next());
    for (const std::uint64_t w : words) {
        EXPECT_EQ(popCount<PopCountCode::Portable>(w), std::popcount(w)) << std::hex << w;
        EXPECT_EQ(popCount<PopCountCode::Instruction>(w), std::popcount(w)) << std::hex << w;
    }
}

TEST(OriginCorner, DecodesTheFourModesAndReadsOthersAsBottomLeft) {
    struct Row {
        int mode;
        bool top, right;
    };
    // Within 0 to 3, bit 0 means top and bit 1 means right. The row for -1, which has both bits
    // set, shows that masking the bits alone would not do.
    const Row rows[] = {{0, false, false}, {1, true, false}, {2, false, true},
                        {3, true, true},   {4, false, false}, {-1, false, false}};
    for (const Row &row : rows) {
        const OriginCorner c = originCorner(row.mode);
        EXPECT_EQ(c.top, row.top) << "mode " << row.mode;
        EXPECT_EQ(c.right, row.right) << "mode " << row.mode;
    }
}

} // namespace
} // namespace lumbrava::geometry
