#pragma once
// Shortening a one-sheet layout on the raster by overlap minimisation: the used length is cut
// by a few rows at a random height, the parts beyond the cut move in by it, and then parts are
// moved among the positions and masks they may take until no two masks share a cell again.
// A pair's overlap counts as the square root of its shared cells times that of the smaller
// part's cells: near the depth the parts reach into each other, so that slight overlaps still
// weigh enough to be cleared and large parts weigh more than small ones. Pairs that keep
// overlapping weigh more and more (guided local search), so the search leaves the spots it
// would otherwise circle in. Repeated while it succeeds, with smaller cuts once it
// fails, and with two parts swapped first after repeated failures.
//
// A squeezer is deterministic: the same parts, grid and seed give the same attempts in the
// same order, whatever else runs beside it.

#include "geometry/Random.h"
#include "nesting/uNestRaster.h"

#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumbrava::nesting {

// How many cells a pair can be told to keep apart at most. A mask's cells sample the outline
// at their centres, so two masks that share no cell may still hold parts that meet: every pair
// keeps one cell apart from the start, and the caller checks the outlines and raises a pair's
// distance where they still meet.
inline constexpr int kSqueezeGrowth = 3;

// A mask, and copies of it grown by 1..kSqueezeGrowth cells all round (the copy grown by k has
// its cell (0, 0) on the mask's cell (-k, -k)).
struct SqueezeShape {
    explicit SqueezeShape(const TRasterBits &mask);
    const TRasterBits *mask;
    std::array<std::unique_ptr<TRasterBits>, kSqueezeGrowth> grown;
};

// One part: the masks it may take (one per rotation and mirroring allowed), which one it has,
// and the grid cell of that mask's cell (0, 0).
struct SqueezePart {
    std::vector<const SqueezeShape *> shapes; // they must outlive the squeezer
    std::size_t shape = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const SqueezePart &) const = default;
};

class Squeezer {
public:
    // `parts` must lie inside a grid of `cols` x `rows` cells. Masks that share cells there are
    // separated first (at that length, else a longer one) before any cut.
    // With `top` the length is measured from the grid's top row down, else from row 0 up.
    Squeezer(std::vector<SqueezePart> parts, std::int32_t cols, std::int32_t rows, bool top,
             std::uint64_t seed);

    // One cut and the search for a layout without overlap at the new length. True when it was
    // found: best() is then that layout. Otherwise best() is unchanged, and the next attempt
    // cuts less. Ends early, returning false, when `abort` becomes true.
    bool attempt(const std::atomic<bool> *abort = nullptr);

    // The shortest layout without overlap found so far, and its length in rows (the largest
    // int32 while none is found).
    const std::vector<SqueezePart> &best() const { return best_; }
    std::int32_t bestLength() const { return bestLength_; }

    // Continues from another squeezer's layout (of the same parts and grid) when it is shorter;
    // with `always`, even when it is not.
    void adopt(const std::vector<SqueezePart> &layout, std::int32_t length, bool always = false);

    // From now on parts i and j keep one more cell apart (one at first, up to kSqueezeGrowth).
    void raise(std::size_t i, std::size_t j);

    // The length, in rows, that `parts` take in a grid of `rows` rows (from the top with `top`).
    static std::int32_t lengthOf(const std::vector<SqueezePart> &parts, std::int32_t rows,
                                 bool top);

    // Cells two placed parts share, the first grown by `growth` cells (0..kSqueezeGrowth); once
    // the count reaches `limit` it may stop there.
    static std::int64_t overlap(const SqueezePart &a, const SqueezePart &b, int growth = 0,
                                std::int64_t limit = INT64_MAX);

private:
    std::int32_t lengthOf(const std::vector<SqueezePart> &parts) const {
        return lengthOf(parts, rows_, top_);
    }
    // The rows a mask of `h` rows may start at when the length is `length`; lo > hi if none.
    std::pair<std::int32_t, std::int32_t> rowRange(std::int32_t h, std::int32_t length) const;
    bool separate(std::int32_t length, const std::atomic<bool> *abort);
    void moveBest(std::size_t i, std::int32_t length);
    double cost(std::size_t i, const SqueezePart &at, double cap) const;
    std::int64_t pairOverlap(std::size_t i, const SqueezePart &a, std::size_t j,
                             const SqueezePart &b, std::int64_t limit = INT64_MAX) const;
    void refreshRow(std::size_t i);
    // The overlap of parts i and j as the search weighs it, before the pair's weight.
    double depthOf(std::size_t i, std::size_t j) const {
        const std::size_t k = i * parts_.size() + j;
        return std::sqrt(static_cast<double>(overlap_[k])) * scale_[k];
    }

    // A placed part's mask bounds in grid cells: columns x0..x1 - 1, rows y0..y1 - 1.
    struct Box {
        std::int32_t x0, y0, x1, y1;
    };
    static Box boxOf(const SqueezePart &p);

    std::int32_t cols_;
    std::int32_t rows_;
    bool top_;
    geometry::Random rng_;
    std::vector<SqueezePart> parts_;
    std::vector<SqueezePart> best_;
    std::int32_t bestLength_;
    bool feasible_ = true;    // best_ is free of overlap
    std::int32_t slack_ = 0;  // rows added to the start's length while separating it
    int fails_ = 0;           // attempts failed since the last success or adopted layout
    double cut_ = 0.02; // share of the length the next attempt cuts (at least one row)
    std::vector<std::int32_t> overlap_; // n x n, symmetric
    std::vector<float> weight_;         // n x n, symmetric, 1 to kMaxWeight
    std::vector<float> scale_;          // n x n: root of the smaller part's mask cells
    std::vector<std::uint8_t> growth_;  // n x n, symmetric: cells the pair keeps apart
    std::vector<Box> box_;              // of parts_, while separating
};

} // namespace lumbrava::nesting
