/*
 * Checks a raster that packs 64 cells into a word and keeps, for each row, the first and last word
 * in use. Small fixed grids pin down the size limits, offsets, error messages and the step from
 * one word to the next. A long random run then gives the same shapes and offsets to the raster and
 * to a plain model with one char per cell, and demands the same answers. Fits asks whether a mask
 * can go at an offset and Place writes it, so the random run places a mask only after a positive
 * answer.
 */
#include "nesting/uNestRaster.h"

#include "bindings/platform/Errors.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace lumbrava::nesting {
namespace {

// Builds a raster from rows of text, top row first ('#' set, anything else free), so that a
// fixture reads as it lies on the sheet.
TRasterBits fromRows(const std::vector<std::string> &rows) {
    // The first text row gets the highest y: with three rows, i = 0 becomes y = 2. The width comes
    // from the first row, so there must be at least one, and a '#' beyond that width would make
    // SetPixel throw.
    const auto height = static_cast<std::int32_t>(rows.size());
    TRasterBits r(static_cast<std::int32_t>(rows[0].size()), height);
    for (std::int32_t i = 0; i < height; ++i)
        for (std::size_t x = 0; x < rows[static_cast<std::size_t>(i)].size(); ++x)
            if (rows[static_cast<std::size_t>(i)][x] == '#')
                r.SetPixel(static_cast<std::int32_t>(x), height - 1 - i);
    return r;
}

TRasterBits solid(std::int32_t w, std::int32_t h) {
    TRasterBits r(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            r.SetPixel(x, y);
    return r;
}

// Turns the expected exception into text, so one comparison checks both that it was thrown and
// what it says. The fallback text matches no real message, and exceptions of other types pass
// through.
template <class F> std::string messageOf(F &&f) {
    try {
        f();
    } catch (const ArgumentError &e) {
        return e.what();
    }
    return "<no ArgumentError>";
}

// Every non-zero word inside its row's bounds, no bit beyond the last column.
void expectInvariants(const TRasterBits &r) {
    // Number of columns used in the last word. A width of 130 leaves 2, so only bits 0 and 1 of
    // word 2 may be set.
    const std::int32_t tail = r.Width() % 64;
    for (std::int32_t y = 0; y < r.Height(); ++y) {
        for (std::int32_t j = 0; j < r.Stride(); ++j)
            if (r.Word(y, j) != 0) {
                EXPECT_GE(j, r.FirstWord(y)) << "row " << y;
                EXPECT_LE(j, r.LastWord(y)) << "row " << y;
            }
        // When the width is a multiple of 64 the last word is used in full, and a shift by 0 would
        // wrongly demand that it be empty.
        if (tail != 0) {
            EXPECT_EQ(r.Word(y, r.Stride() - 1) >> tail, 0u) << "row " << y;
        }
    }
}

TEST(TRasterBits, CreateValidatesSize) {
    struct Row {
        const char *name;
        std::int32_t w, h;
        bool ok;
        std::int32_t stride;
    };
    // The stride is the width divided by 64 and rounded up: 100000 / 64 = 1562.5 gives 1563. The
    // limit is 16000000 words in all: 1563 x 10236 = 15998868 passes, and one more row makes
    // 16000431, which is refused.
    const Row rows[] = {
        {"one cell", 1, 1, true, 1},
        {"one word", 64, 3, true, 1},
        {"two words", 65, 3, true, 2},
        {"widest, 160 rows", 100000, 160, true, 1563},
        {"widest at the word limit", 100000, 10236, true, 1563},
        {"widest past the word limit", 100000, 10237, false, 0},
        {"too wide", 100001, 1, false, 0},
        {"zero width", 0, 5, false, 0},
        {"zero height", 5, 0, false, 0},
        {"negative width", -1, 5, false, 0},
        {"negative height", 5, -1, false, 0},
        {"one word past the limit", 64, 16000001, false, 0},
        // Would overflow 32 bits and could not be allocated: refused before allocating.
        {"huge", 100000, INT32_MAX, false, 0},
        {"largest int", INT32_MAX, INT32_MAX, false, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.ok) {
            const TRasterBits r(row.w, row.h);
            EXPECT_EQ(r.Width(), row.w);
            EXPECT_EQ(r.Height(), row.h);
            EXPECT_EQ(r.Stride(), row.stride);
            // A new row has first = stride and last = -1, an empty range: a loop from first to
            // last does nothing, and the first cell set can lower one and raise the other.
            EXPECT_EQ(r.FirstWord(row.h - 1), row.stride);
            EXPECT_EQ(r.LastWord(row.h - 1), -1);
        } else {
            EXPECT_EQ(messageOf([&] { TRasterBits(row.w, row.h); }),
                      "Dimensoes invalidas para mascara raster.");
        }
    }
}

TEST(TRasterBits, SixteenMillionRowsOfOneWord) {
    // Exactly at the limit, one word in each of 16000000 rows. Setting the very last cell shows
    // that the whole range is usable.
    TRasterBits r(64, 16000000);
    r.SetPixel(63, 15999999);
    EXPECT_TRUE(r.GetPixel(63, 15999999));
    EXPECT_EQ(r.LastWord(15999999), 0);
}

TEST(TRasterBits, SetPixelBoundsAndRowBounds) {
    TRasterBits r(130, 4);
    // One step past each of the four sides, then extreme values, which must be refused before any
    // index is computed from them.
    for (auto [x, y] : {std::pair{130, 0}, {-1, 0}, {0, -1}, {0, 4}, {INT32_MIN, INT32_MAX}})
        EXPECT_EQ(messageOf([&] { r.SetPixel(x, y); }), "Pixel fora da mascara.") << x << "," << y;
    EXPECT_EQ(r, TRasterBits(130, 4)); // refusals change nothing

    // Column 129 lies in word 129 / 64 = 2 and column 70 in word 1. Row 1 gets column 70 before
    // column 0, so its range must also grow downwards, from 1..1 to 0..1.
    r.SetPixel(129, 3); // the last valid cell
    r.SetPixel(70, 1);
    r.SetPixel(0, 1);
    EXPECT_TRUE(r.GetPixel(129, 3));
    EXPECT_FALSE(r.GetPixel(128, 3));
    EXPECT_EQ(r.FirstWord(3), 2);
    EXPECT_EQ(r.LastWord(3), 2);
    EXPECT_EQ(r.FirstWord(1), 0);
    EXPECT_EQ(r.LastWord(1), 1);
    // Row 0 was not touched and still shows the empty range, with first equal to the stride of 3.
    EXPECT_EQ(r.FirstWord(0), 3);
    EXPECT_EQ(r.LastWord(0), -1);
    EXPECT_EQ(messageOf([&] { (void)r.GetPixel(130, 0); }), "Pixel fora da mascara.");
    expectInvariants(r);
}

TEST(TRasterBits, OffsetLimits) {
    const TRasterBits mask = solid(10, 3);
    struct Row {
        const char *name;
        std::int32_t x, y;
        bool fits;
        const char *placeError; // nullptr: placed
    };
    // A mask of 10 by 3 on a grid of 100 by 10 can go as far as x = 90 and y = 7. Place has
    // separate messages for a negative offset and for one too far out. Adding the mask's size to
    // INT32_MAX would overflow, so the far row also tests how the limit is compared.
    const Row rows[] = {
        {"origin", 0, 0, true, nullptr},
        {"right edge", 90, 0, true, nullptr},
        {"top edge", 0, 7, true, nullptr},
        {"top right corner", 90, 7, true, nullptr},
        {"one past the right edge", 91, 0, false, "Mascara fora da chapa."},
        {"one past the top edge", 0, 8, false, "Mascara fora da chapa."},
        {"far out", INT32_MAX, INT32_MAX, false, "Mascara fora da chapa."},
        {"negative x", -1, 0, false, "Posicao raster invalida."},
        {"negative y", 0, -1, false, "Posicao raster invalida."},
        {"most negative", INT32_MIN, INT32_MIN, false, "Posicao raster invalida."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new grid for each row, since a mask placed earlier would make the next offsets
        // overlap.
        TRasterBits grid(100, 10);
        EXPECT_EQ(grid.Fits(&mask, row.x, row.y), row.fits);
        if (row.placeError) {
            EXPECT_EQ(messageOf([&] { grid.Place(&mask, row.x, row.y); }), row.placeError);
            EXPECT_EQ(grid, TRasterBits(100, 10));
        } else {
            grid.Place(&mask, row.x, row.y);
            EXPECT_TRUE(grid.GetPixel(row.x, row.y));
            EXPECT_TRUE(grid.GetPixel(row.x + 9, row.y + 2));
            // The mask now collides with its own cells, which shows that Fits sees what Place
            // wrote.
            EXPECT_FALSE(grid.Fits(&mask, row.x, row.y));
        }
    }
    TRasterBits grid(100, 10);
    EXPECT_FALSE(grid.Fits(nullptr, 0, 0));
    EXPECT_EQ(messageOf([&] { grid.Place(nullptr, 0, 0); }), "Posicao raster invalida.");
    // No cell is set in this mask, so only its height of 11 against 10 can make it fail.
    const TRasterBits tall(1, 11);
    EXPECT_FALSE(grid.Fits(&tall, 0, 0));
}

TEST(TRasterBits, MaskOfGridSizeFitsOnlyAtOrigin) {
    TRasterBits grid = fromRows({
        "#.....",
        "......",
        "......",
    });
    const TRasterBits ring = fromRows({
        ".####.",
        ".#..#.",
        ".####.",
    });
    // The grid's one set cell is in the top left corner, where the ring has none. Any shift fails
    // on size alone, as the mask is as wide and as high as the grid.
    EXPECT_TRUE(grid.Fits(&ring, 0, 0));
    EXPECT_FALSE(grid.Fits(&ring, 1, 0));
    EXPECT_FALSE(grid.Fits(&ring, 0, 1));
    grid.SetPixel(2, 1); // inside the ring's hole
    EXPECT_TRUE(grid.Fits(&ring, 0, 0));
    grid.SetPixel(4, 1); // on the ring
    EXPECT_FALSE(grid.Fits(&ring, 0, 0));
}

// A host cell at column 126 is reached only through the spill word at X = 63 and through
// the first word at X = 64.
TEST(TRasterBits, SpillIntoNextWord) {
    // The mask covers X to X + 63: from 62 it ends at 125 and misses column 126, from 63 it ends
    // exactly there, and from 127 it starts just after.
    const TRasterBits row = solid(64, 1);
    TRasterBits grid(200, 1);
    grid.SetPixel(126, 0);
    EXPECT_TRUE(grid.Fits(&row, 62, 0));
    EXPECT_FALSE(grid.Fits(&row, 63, 0));
    EXPECT_FALSE(grid.Fits(&row, 64, 0));
    EXPECT_TRUE(grid.Fits(&row, 127, 0));

    TRasterBits placed(200, 1);
    // One cell falls in word 0 and the other 63 in word 1, so the row's range must take in both.
    placed.Place(&row, 63, 0);
    for (std::int32_t x = 0; x < 200; ++x)
        EXPECT_EQ(placed.GetPixel(x, 0), x >= 63 && x < 127) << x;
    EXPECT_EQ(placed.FirstWord(0), 0);
    EXPECT_EQ(placed.LastWord(0), 1);

    // Whole-word offset: one host word per mask word.
    TRasterBits aligned(200, 1);
    // At 128 the bit offset is 0 and the row fits word 2 exactly. A spill word would need a shift
    // by 64, which is undefined in C++, and would stretch the row's range to word 3.
    aligned.Place(&row, 128, 0);
    EXPECT_EQ(aligned.FirstWord(0), 2);
    EXPECT_EQ(aligned.LastWord(0), 2);
    EXPECT_EQ(aligned.Word(0, 2), ~std::uint64_t{0});
    expectInvariants(aligned);
}

TEST(TRasterBits, EmptyMaskFitsAnywhereAndPlacesNothing) {
    TRasterBits grid = solid(70, 5);
    const TRasterBits before = grid;
    const TRasterBits empty(70, 5);
    EXPECT_TRUE(grid.Fits(&empty, 0, 0));
    const TRasterBits small(3, 2);
    // 67 + 3 = 70 and 3 + 2 = 5 touch both limits. An empty mask overlaps nothing even on a full
    // grid, but its size still counts, so x = 68 fails.
    EXPECT_TRUE(grid.Fits(&small, 67, 3));
    EXPECT_FALSE(grid.Fits(&small, 68, 3));
    grid.Place(&small, 63, 1);
    grid.Place(&empty, 0, 0);
    EXPECT_EQ(grid, before);

    TRasterBits fresh(70, 5);
    fresh.Place(&small, 63, 1);
    EXPECT_EQ(fresh, TRasterBits(70, 5)); // bounds stay empty too
    EXPECT_TRUE(fresh.Fits(&small, 63, 1));
}

TEST(TRasterBits, ClearMakesEverythingFitAgain) {
    TRasterBits grid(300, 20);
    const TRasterBits mask = solid(70, 4);
    // The spots differ in their position within a word, 0, 63 and 200 - 192 = 8, and the last one
    // touches the top edge, as 16 + 4 = 20.
    const std::pair<std::int32_t, std::int32_t> spots[] = {{0, 0}, {63, 5}, {200, 16}};
    for (auto [x, y] : spots)
        grid.Place(&mask, x, y);
    for (auto [x, y] : spots)
        EXPECT_FALSE(grid.Fits(&mask, x, y));
    grid.Clear();
    for (auto [x, y] : spots)
        EXPECT_TRUE(grid.Fits(&mask, x, y));
    EXPECT_EQ(grid, TRasterBits(300, 20));
}

// The reference: one bool per cell.
struct NaiveRaster {
    std::int32_t w, h;
    std::vector<char> cells;
    NaiveRaster(std::int32_t width, std::int32_t height)
        : w(width), h(height), cells(static_cast<std::size_t>(width * height), 0) {}
    // Cells are stored row by row: with w = 10, cell (3, 2) has index 23. There is no bounds
    // check, and a column past w would land in the next row.
    char &at(std::int32_t x, std::int32_t y) { return cells[static_cast<std::size_t>(y * w + x)]; }
    char at(std::int32_t x, std::int32_t y) const {
        return cells[static_cast<std::size_t>(y * w + x)];
    }
    bool fits(const NaiveRaster &m, std::int32_t x, std::int32_t y) const {
        if (x < 0 || y < 0 || x + m.w > w || y + m.h > h)
            return false;
        for (std::int32_t j = 0; j < m.h; ++j)
            for (std::int32_t i = 0; i < m.w; ++i)
                if (m.at(i, j) && at(x + i, y + j))
                    return false;
        return true;
    }
    // Relies on fits having returned true for the same offset, since nothing here checks the
    // limits.
    void place(const NaiveRaster &m, std::int32_t x, std::int32_t y) {
        for (std::int32_t j = 0; j < m.h; ++j)
            for (std::int32_t i = 0; i < m.w; ++i)
                if (m.at(i, j))
                    at(x + i, y + j) = 1;
    }
};

struct RandomCase {
    // Held by reference, so every draw comes from the one generator and a single seed fixes the
    // whole run.
    std::mt19937_64 &rng;

    std::int32_t uniform(std::int32_t lo, std::int32_t hi) {
        return std::uniform_int_distribution<std::int32_t>(lo, hi)(rng);
    }

    // Widths around word boundaries are the interesting ones.
    std::int32_t width(std::int32_t limit) {
        static constexpr std::int32_t kNear[] = {1, 2, 63, 64, 65, 127, 128, 129, 191, 192, 193};
        // One draw in three takes a width from the list, whose 11 entries match indexes 0 to 10.
        // The result is cut to the limit, so a narrow grid gets many masks of its own width.
        const std::int32_t w = uniform(0, 2) == 0 ? kNear[uniform(0, 10)] : uniform(1, 260);
        return std::min(w, limit);
    }

    // Rows that are empty, one run of cells (like a real outline) or scattered cells.
    std::pair<TRasterBits, NaiveRaster> shape(std::int32_t w, std::int32_t h) {
        TRasterBits bits(w, h);
        NaiveRaster ref(w, h);
        // Writes each cell to both forms, so the raster and the model cannot start out different.
        auto set = [&](std::int32_t x, std::int32_t y) {
            bits.SetPixel(x, y);
            ref.at(x, y) = 1;
        };
        const int density = uniform(1, 40);
        for (std::int32_t y = 0; y < h; ++y) {
            // A quarter of the rows stay empty, half get one run of at least one cell, and a
            // quarter get scattered cells at the percentage drawn for the shape.
            switch (uniform(0, 3)) {
            case 0:
                break;
            case 1:
            case 2: {
                const std::int32_t a = uniform(0, w - 1);
                const std::int32_t b = uniform(a, w - 1);
                for (std::int32_t x = a; x <= b; ++x)
                    set(x, y);
                break;
            }
            default:
                for (std::int32_t x = 0; x < w; ++x)
                    if (uniform(0, 99) < density)
                        set(x, y);
            }
        }
        return {std::move(bits), std::move(ref)};
    }

    // Offsets at and just past the limits, at word edges (63, 64, 65, 127, ...) and inside.
    std::int32_t offset(std::int32_t room) {
        // room is grid size less mask size and can be -1 for a mask that is too big. Case 1 gives
        // room - 1 to room + 1.
        switch (uniform(0, 4)) {
        case 0:
            return uniform(-2, 1);
        case 1:
            return room + uniform(0, 2) - 1;
        case 2:
            // With room = 130 the factor is 1 or 2, giving 63 to 65 or 127 to 129. Below 63 the
            // factor's range would be empty, so the draw falls through to the plain one.
            if (room >= 63)
                return std::min(64 * uniform(1, (room + 1) / 64) + uniform(-1, 1), room);
            [[fallthrough]];
        default:
            // The max keeps the range valid when room is negative.
            return uniform(0, std::max(room, 0));
        }
    }
};

std::uint64_t testSeed() {
    // Text that does not start with a number gives seed 0. The standard distributions may differ
    // between libraries, so a seed repeats a run only with the same one.
    if (const char *env = std::getenv("LUMBRAVA_SEED"))
        return std::strtoull(env, nullptr, 10);
    return std::random_device{}();
}

TEST(TRasterBits, MatchesNaiveReference) {
    const std::uint64_t seed = testSeed();
    std::cout << "TRasterBits random seed: " << seed << " (rerun with LUMBRAVA_SEED)\n";
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    RandomCase gen{rng};

    // Counts of answers: fits, overlaps inside the grid, outside the grid.
    std::int64_t fits = 0, overlaps = 0, outside = 0;
    for (int round = 0; round < 600; ++round) {
        const std::int32_t gw = gen.width(INT32_MAX);
        const std::int32_t gh = gen.uniform(1, 24);
        TRasterBits grid(gw, gh);
        NaiveRaster ref(gw, gh);
        for (int step = 0; step < 60; ++step) {
            // Now and then one cell wider or taller than the grid.
            const bool tooBig = gen.uniform(0, 19) == 0;
            // About one mask in 20 takes the grid's size or one cell more, so room becomes 0 or
            // -1.
            const std::int32_t mw = tooBig ? gw + gen.uniform(0, 1) : gen.width(gw);
            const std::int32_t mh = tooBig ? gh + gen.uniform(0, 1) : gen.uniform(1, std::min(gh, 12));
            auto [mask, maskRef] = gen.shape(mw, mh);
            for (int probe = 0; probe < 40; ++probe) {
                const std::int32_t x = gen.offset(gw - mw);
                const std::int32_t y = gen.offset(gh - mh);
                const bool expected = ref.fits(maskRef, x, y);
                ASSERT_EQ(grid.Fits(&mask, x, y), expected)
                    << "round " << round << " grid " << gw << "x" << gh << " mask " << mw << "x"
                    << mh << " at " << x << "," << y;
                const bool inside = x >= 0 && y >= 0 && x <= gw - mw && y <= gh - mh;
                ++(expected ? fits : inside ? overlaps : outside);
                // Placing one fitting mask in ten fills the grid slowly, so later probes meet both
                // free and crowded areas.
                if (expected && gen.uniform(0, 9) == 0) {
                    grid.Place(&mask, x, y);
                    ref.place(maskRef, x, y);
                }
            }
        }
        // Compares every cell at the end of a round, because a wrong cell written by Place may not
        // have been met by a later probe.
        for (std::int32_t y = 0; y < gh; ++y)
            for (std::int32_t x = 0; x < gw; ++x)
                ASSERT_EQ(grid.GetPixel(x, y), ref.at(x, y) != 0)
                    << "round " << round << " cell " << x << "," << y;
        expectInvariants(grid);
    }
    std::cout << "fits " << fits << ", overlaps " << overlaps << ", outside " << outside << "\n";
    // Every kind of answer must be well represented, or the check proves little.
    EXPECT_GT(fits, 50000);
    EXPECT_GT(overlaps, 50000);
    EXPECT_GT(outside, 50000);
}

} // namespace
} // namespace lumbrava::nesting
