/*
 * Exercises the squeezer on two levels. Its overlap count is compared with a slow cell-by-cell
 * count on random masks, and its attempts are run on a small strip of solid blocks whose result is
 * measured again by painting it. The strip owns the masks and shapes that its parts point to, so
 * it has to stay alive as long as a squeezer or layout built from it is used. Seeds are fixed
 * throughout, which makes the random cases and the searches repeatable.
 */
#include "nesting/uNestSqueeze.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace lumbrava::nesting {
namespace {

// A mask with each cell set with probability `fill`.
std::unique_ptr<TRasterBits> randomMask(std::mt19937 &rng, std::int32_t w, std::int32_t h,
                                        double fill) {
    // One draw is taken per cell, row by row, so a mask depends on the generator's state and on
    // every mask drawn before it.
    auto m = std::make_unique<TRasterBits>(w, h);
    std::bernoulli_distribution set(fill);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            if (set(rng))
                m->SetPixel(x, y);
    return m;
}

std::unique_ptr<TRasterBits> fullMask(std::int32_t w, std::int32_t h) {
    auto m = std::make_unique<TRasterBits>(w, h);
    // The run's end is inclusive: a width of 12 sets cells 0 to 11.
    for (std::int32_t y = 0; y < h; ++y)
        m->SetRun(0, w - 1, y);
    return m;
}

// Positions outside the mask read as empty, which lets the naive count probe around the edges
// without checks of its own.
bool cell(const TRasterBits &m, std::int32_t x, std::int32_t y) {
    return x >= 0 && y >= 0 && x < m.Width() && y < m.Height() && m.GetPixel(x, y);
}

// Shared cells counted one by one, `a` grown by `g` cells (Chebyshev) first.
std::int64_t naiveOverlap(const TRasterBits &a, std::int32_t ax, std::int32_t ay,
                          const TRasterBits &b, std::int32_t bx, std::int32_t by, int g) {
    std::int64_t n = 0;
    for (std::int32_t y = by; y < by + b.Height(); ++y)
        for (std::int32_t x = bx; x < bx + b.Width(); ++x) {
            // Only set cells of `b` can be counted, so the search around a cell is skipped for the
            // rest.
            if (!cell(b, x - bx, y - by))
                continue;
            bool near = false;
            for (std::int32_t dy = -g; dy <= g && !near; ++dy)
                for (std::int32_t dx = -g; dx <= g && !near; ++dx)
                    near = cell(a, x + dx - ax, y + dy - ay);
            // A cell of `b` counts once however many cells of `a` lie near it, so the order of the
            // arguments matters. With g = 1, a single cell against the middle of a row of three
            // gives 3, and the row against the single cell gives 1.
            n += near ? 1 : 0;
        }
    return n;
}

TEST(SqueezeTest, OverlapCountsTheSharedCellsOfGrownMasks) {
    std::mt19937 rng(7);
    // Widths across word boundaries, offsets on both sides, far apart and inside each other.
    const std::int32_t sizes[][2] = {{5, 4}, {63, 3}, {64, 2}, {65, 5}, {130, 4}, {1, 1}};
    int compared = 0, overlapping = 0;
    for (const auto &sa : sizes)
        for (const auto &sb : sizes) {
            const auto a = randomMask(rng, sa[0], sa[1], 0.5);
            const auto b = randomMask(rng, sb[0], sb[1], 0.5);
            const SqueezeShape shapeA(*a), shapeB(*b);
            // The offsets run from four empty columns on the left of `a` to four on its right, and
            // `dy` does the same for rows, so growth is also tried across small gaps.
            std::uniform_int_distribution<std::int32_t> dx(-sb[0] - 4, sa[0] + 4);
            std::uniform_int_distribution<std::int32_t> dy(-sb[1] - 4, sa[1] + 4);
            for (int t = 0; t < 12; ++t) {
                const SqueezePart pa{{&shapeA}, 0, 100, 50};
                const SqueezePart pb{{&shapeB}, 0, 100 + dx(rng), 50 + dy(rng)};
                for (int g = 0; g <= kSqueezeGrowth; ++g) {
                    const std::int64_t want = naiveOverlap(*a, pa.x, pa.y, *b, pb.x, pb.y, g);
                    ASSERT_EQ(Squeezer::overlap(pa, pb, g), want)
                        << sa[0] << "x" << sa[1] << " against " << sb[0] << "x" << sb[1]
                        << " at " << pb.x - pa.x << "," << pb.y - pa.y << " grown by " << g;
                    // A limit ends the count once reached, never above the true count.
                    const std::int64_t limit = want / 2 + 1;
                    // With a true count of 10 the limit is 6, so any answer from 6 to 10 passes.
                    // With a count of 0 the limit is 1 and the answer must be 0.
                    const std::int64_t capped = Squeezer::overlap(pa, pb, g, limit);
                    EXPECT_GE(capped, std::min(want, limit));
                    EXPECT_LE(capped, want);
                    ++compared;
                    overlapping += want > 0 ? 1 : 0;
                }
            }
        }
    EXPECT_GT(overlapping, compared / 4) << "the cases should overlap often";
    EXPECT_LT(overlapping, compared) << "and not always";
}

// A column of blocks stacked with gaps, in a grid a little wider than the widest.
struct Strip {
    // Masks and shapes are held by pointer so that their addresses stay put while the vectors
    // grow; the parts keep raw pointers to the shapes.
    std::vector<std::unique_ptr<TRasterBits>> masks;
    std::vector<std::unique_ptr<SqueezeShape>> shapes;
    std::vector<SqueezePart> parts;
    std::int32_t cols = 40, rows = 400;

    explicit Strip(bool top) {
        const std::int32_t dims[][2] = {{12, 8}, {20, 6}, {9, 9}, {16, 4}, {7, 14}, {18, 10}};
        std::int32_t y = 0;
        for (const auto &d : dims) {
            SqueezePart p;
            // Each block may also turn a quarter: its mask with width and height swapped.
            for (const bool turned : {false, true}) {
                masks.push_back(fullMask(turned ? d[1] : d[0], turned ? d[0] : d[1]));
                shapes.push_back(std::make_unique<SqueezeShape>(*masks.back()));
                // Index 0 is the block as listed and index 1 the turned one; a part's `shape`
                // picks between them.
                p.shapes.push_back(shapes.back().get());
            }
            p.x = 0;
            // From the top the column is mirrored: the first block, 8 high, takes rows 392 to 399
            // instead of 0 to 7. The next starts 11 rows further in, leaving three empty rows
            // between them.
            p.y = top ? rows - y - d[1] : y;
            y += d[1] + 3;
            parts.push_back(p);
        }
    }
};

// The rows the parts take from the origin edge, read off a strip they are painted on.
std::int32_t paintedLength(const std::vector<SqueezePart> &parts, std::int32_t cols,
                           std::int32_t rows, bool top) {
    TRasterBits strip(cols, rows);
    for (const SqueezePart &p : parts)
        strip.Place(p.shapes[p.shape]->mask, p.x, p.y);
    std::int32_t length = 0;
    // The row farthest from the origin edge decides. A block on rows 0 to 7 gives 8 from the
    // bottom, and one on rows 392 to 399 gives 8 from the top.
    for (std::int32_t y = 0; y < rows; ++y)
        if (strip.LastWord(y) >= 0)
            length = std::max(length, top ? rows - y : y + 1);
    return length;
}

TEST(SqueezeTest, AttemptsShortenTheStripAndKeepEveryPairACellApart) {
    for (const bool top : {false, true}) {
        SCOPED_TRACE(top ? "from the top" : "from the bottom");
        Strip strip(top);
        const std::int32_t start = paintedLength(strip.parts, strip.cols, strip.rows, top);
        Squeezer s(strip.parts, strip.cols, strip.rows, top, 11);
        ASSERT_EQ(s.bestLength(), start) << "the start keeps its pairs a cell apart";
        int found = 0;
        for (int k = 0; k < 40; ++k)
            found += s.attempt() ? 1 : 0;
        EXPECT_GT(found, 3);
        // The blocks cover 639 cells of a 40-cell-wide strip that starts at 66 rows.
        EXPECT_LT(s.bestLength(), 40);
        const std::vector<SqueezePart> &best = s.best();
        // The reported length must agree with the painted one, so a layout and a length that drift
        // apart are caught.
        EXPECT_EQ(paintedLength(best, strip.cols, strip.rows, top), s.bestLength());
        for (std::size_t i = 0; i < best.size(); ++i) {
            const TRasterBits &m = *best[i].shapes[best[i].shape]->mask;
            EXPECT_GE(best[i].x, 0);
            EXPECT_LE(best[i].x + m.Width(), strip.cols);
            EXPECT_GE(best[i].y, 0);
            EXPECT_LE(best[i].y + m.Height(), strip.rows);
            // No shared cell after growing by one means at least one empty cell between the two
            // blocks, diagonally too.
            for (std::size_t j = i + 1; j < best.size(); ++j)
                EXPECT_EQ(Squeezer::overlap(best[i], best[j], 1), 0) << i << " and " << j;
        }

        // The seed alone decides.
        Squeezer again(strip.parts, strip.cols, strip.rows, top, 11);
        // The number of attempts has to match the first run, since each one may change the best
        // layout.
        for (int k = 0; k < 40; ++k)
            again.attempt();
        EXPECT_EQ(again.best(), best);
    }
}

TEST(SqueezeTest, AnOverlappingStartIsSeparatedFirstAndARaisedPairKeepsFarther) {
    Strip strip(false);
    // Blocks 0 and 1 touching: closer than the cell every pair keeps.
    strip.parts[1].y = 8;
    Squeezer s(strip.parts, strip.cols, strip.rows, false, 3);
    EXPECT_EQ(s.bestLength(), INT32_MAX) << "no layout yet";
    bool separated = false;
    // Stops at the first success, because from then on `best()` holds a layout with its pairs
    // apart.
    for (int k = 0; k < 10 && !separated; ++k)
        separated = s.attempt();
    ASSERT_TRUE(separated);
    EXPECT_EQ(Squeezer::overlap(s.best()[0], s.best()[1], 1), 0);

    // Raised twice, blocks 0 and 1 keep three cells apart, the others one.
    Squeezer from(s.best(), strip.cols, strip.rows, false, 5);
    from.raise(0, 1);
    from.raise(0, 1);
    for (int k = 0; k < 30; ++k)
        from.attempt();
    const std::vector<SqueezePart> &best = from.best();
    EXPECT_EQ(Squeezer::overlap(best[0], best[1], 3), 0);
    for (std::size_t i = 0; i < best.size(); ++i)
        for (std::size_t j = i + 1; j < best.size(); ++j)
            EXPECT_EQ(Squeezer::overlap(best[i], best[j], 1), 0) << i << " and " << j;
}

TEST(SqueezeTest, AnAbortEndsTheAttemptAndKeepsTheLayout) {
    Strip strip(false);
    Squeezer s(strip.parts, strip.cols, strip.rows, false, 1);
    // The flag is set before the call, so the outcome does not depend on timing.
    const std::atomic<bool> abort{true};
    const std::int32_t before = s.bestLength();
    // An abort gives the attempt up at once.
    EXPECT_FALSE(s.attempt(&abort));
    EXPECT_EQ(s.bestLength(), before);
    // The start already keeps its pairs apart, so it counts as the best layout and must come back
    // unchanged.
    EXPECT_EQ(s.best(), strip.parts);
}

} // namespace
} // namespace lumbrava::nesting
