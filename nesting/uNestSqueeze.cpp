#include "nesting/uNestSqueeze.h"

#include "geometry/Bits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumbrava::nesting {

namespace {

// Positions tried per move: anywhere in the strip, and near where the part is.
constexpr int kGlobalSamples = 24;
constexpr int kLocalSamples = 24;

// A separation gives up after this many sweeps, or this many without a smaller overlap.
constexpr int kMaxSweeps = 300;
constexpr int kMaxSweepsWithoutProgress = 50;
// Weights of overlapping pairs grow by a factor between these, by their share of the
// largest overlap; the others shrink by the decay towards 1. A squeezer keeps its weights from
// one attempt to the next, so pairs that failed it before start out heavier.
constexpr double kWeightLow = 1.2;
constexpr double kWeightHigh = 2.0;
constexpr double kWeightDecay = 0.95;
constexpr double kMaxWeight = 1e30;
// Failed attempts in a row after which the next one first swaps two parts.
constexpr int kFailsBeforeSwap = 2;
// The first cut, as a share of the length, and the smallest.
constexpr double kFirstCut = 0.02;
constexpr double kSmallestCut = 0.001;

} // namespace

Squeezer::Squeezer(std::vector<SqueezePart> parts, std::int32_t cols, std::int32_t rows, bool top,
                   std::uint64_t seed)
    : cols_(cols), rows_(rows), top_(top), rng_(seed), parts_(std::move(parts)), best_(parts_),
      bestLength_(lengthOf(parts_)), cut_(kFirstCut) {
    const std::size_t n = parts_.size();
    growth_.assign(n * n, 1);
    std::vector<double> area(n);
    for (std::size_t i = 0; i < n; ++i)
        area[i] = static_cast<double>(std::max<std::int64_t>(1, overlap(parts_[i], parts_[i])));
    scale_.resize(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            scale_[i * n + j] = static_cast<float>(std::sqrt(std::min(area[i], area[j])));
    for (std::size_t i = 0; i < n && feasible_; ++i)
        for (std::size_t j = i + 1; j < n && feasible_; ++j)
            feasible_ = pairOverlap(i, parts_[i], j, parts_[j]) == 0;
    if (!feasible_)
        bestLength_ = std::numeric_limits<std::int32_t>::max();
}

namespace {

struct At {
    std::int32_t x, y;
};

// Cells that mask A with its cell (0, 0) on a shares with B on b; the count stops growing once
// it reaches `limit`. `kCode` says whether the calling code may use the processor's count.
template <geometry::PopCountCode kCode>
[[gnu::always_inline]] inline std::int64_t sharedCellsOf(const TRasterBits &A, At a,
                                                         const TRasterBits &B, At b,
                                                         std::int64_t limit) {
    const std::int32_t cx0 = std::max(a.x, b.x);
    const std::int32_t cx1 = std::min(a.x + A.Width(), b.x + B.Width());
    if (cx0 >= cx1)
        return 0;
    const std::int32_t cy0 = std::max(a.y, b.y);
    const std::int32_t cy1 = std::min(a.y + A.Height(), b.y + B.Height());
    if (cy0 >= cy1)
        return 0;
    const std::int32_t k0 = (cx0 - a.x) >> 6;
    const std::int32_t k1 = (cx1 - 1 - a.x) >> 6;
    // Column c of A is column c + dx of B: word k of A meets bits sh.. of B's word k + q and
    // the bits below sh of the next one.
    const std::int32_t dx = a.x - b.x;
    const std::int32_t q = dx >> 6;
    const int sh = dx & 63;
    const std::int32_t strideB = B.Stride();
    // Words of A whose low bits fall before B's first word, or whose high bits fall past B's
    // last, take only the half of B that exists; the words between take both. Masks are a few
    // words wide, so every row is counted over the same words, zero or not.
    std::int32_t first = k0;
    std::int32_t last = k1;
    const bool lowEdge = sh != 0 && first + q < 0;
    const bool highEdge = sh != 0 && last + q + 1 >= strideB && last >= first + (lowEdge ? 1 : 0);
    first += lowEdge ? 1 : 0;
    last -= highEdge ? 1 : 0;
    std::int64_t sum = 0;
    for (std::int32_t r = cy0; r < cy1; ++r) {
        const std::uint64_t *wa = A.Row(r - a.y);
        const std::uint64_t *wb = B.Row(r - b.y);
        if (sh == 0) {
            for (std::int32_t k = first; k <= last; ++k)
                sum += geometry::popCount<kCode>(wa[k] & wb[k + q]);
        } else {
            if (lowEdge)
                sum += geometry::popCount<kCode>(wa[k0] & (wb[0] << (64 - sh)));
            for (std::int32_t k = first; k <= last; ++k)
                sum += geometry::popCount<kCode>(
                    wa[k] & ((wb[k + q] >> sh) | (wb[k + q + 1] << (64 - sh))));
            if (highEdge)
                sum += geometry::popCount<kCode>(wa[k1] & (wb[strideB - 1] >> sh));
        }
        if (sum >= limit)
            break;
    }
    return sum;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same with the processor's population count, which almost every x86-64 has; the
// portable build counts each word with shifts. Aligned to a cache line, so that the speed of
// its loops does not hang on where the linker happens to put it (5 % either way).
[[gnu::target("popcnt"), gnu::aligned(64)]] std::int64_t
sharedCellsPopcnt(const TRasterBits &A, At a, const TRasterBits &B, At b, std::int64_t limit) {
    return sharedCellsOf<geometry::PopCountCode::Instruction>(A, a, B, b, limit);
}
const bool kHasPopcnt = [] {
    __builtin_cpu_init(); // static initialisers may run before the library's own
    return __builtin_cpu_supports("popcnt") != 0;
}();
#endif

std::int64_t sharedCells(const TRasterBits &A, std::int32_t ax, std::int32_t ay,
                         const TRasterBits &B, std::int32_t bx, std::int32_t by,
                         std::int64_t limit) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (kHasPopcnt)
        return sharedCellsPopcnt(A, {ax, ay}, B, {bx, by}, limit);
#endif
    return sharedCellsOf<geometry::PopCountCode::Portable>(A, {ax, ay}, B, {bx, by}, limit);
}

} // namespace

std::int64_t Squeezer::overlap(const SqueezePart &a, const SqueezePart &b, int growth,
                               std::int64_t limit) {
    const SqueezeShape &A = *a.shapes[a.shape];
    const TRasterBits &B = *b.shapes[b.shape]->mask;
    if (growth <= 0)
        return sharedCells(*A.mask, a.x, a.y, B, b.x, b.y, limit);
    const int g = std::min(growth, kSqueezeGrowth);
    return sharedCells(*A.grown[static_cast<std::size_t>(g - 1)], a.x - g, a.y - g, B, b.x, b.y,
                       limit);
}

std::int64_t Squeezer::pairOverlap(std::size_t i, const SqueezePart &a, std::size_t j,
                                   const SqueezePart &b, std::int64_t limit) const {
    const int g = growth_[i * parts_.size() + j];
    // Grown on the lower index's side, so that both directions count the same cells.
    return i < j ? overlap(a, b, g, limit) : overlap(b, a, g, limit);
}

void Squeezer::raise(std::size_t i, std::size_t j) {
    const std::size_t n = parts_.size();
    std::uint8_t &g = growth_[i * n + j];
    if (g < kSqueezeGrowth)
        growth_[j * n + i] = ++g;
}

SqueezeShape::SqueezeShape(const TRasterBits &m) : mask(&m) {
    const std::int32_t w = m.Width();
    const std::int32_t h = m.Height();
    for (int g = 1; g <= kSqueezeGrowth; ++g) {
        auto out = std::make_unique<TRasterBits>(w + 2 * g, h + 2 * g);
        for (std::int32_t y = 0; y < h; ++y) {
            // Runs of set cells in the row, each widened by g and spread over 2g + 1 rows.
            for (std::int32_t x = 0; x < w;) {
                if (!((m.Word(y, x >> 6) >> (x & 63)) & 1u)) {
                    ++x;
                    continue;
                }
                std::int32_t end = x;
                while (end + 1 < w && ((m.Word(y, (end + 1) >> 6) >> ((end + 1) & 63)) & 1u))
                    ++end;
                for (std::int32_t r = y; r <= y + 2 * g; ++r)
                    out->SetRun(x, end + 2 * g, r);
                x = end + 1;
            }
        }
        grown[static_cast<std::size_t>(g - 1)] = std::move(out);
    }
}

std::int32_t Squeezer::lengthOf(const std::vector<SqueezePart> &parts, std::int32_t rows,
                               bool top) {
    std::int32_t length = 0;
    for (const SqueezePart &p : parts) {
        const TRasterBits &m = *p.shapes[p.shape]->mask;
        length = std::max(length, top ? rows - p.y : p.y + m.Height());
    }
    return length;
}

std::pair<std::int32_t, std::int32_t> Squeezer::rowRange(std::int32_t h, std::int32_t length) const {
    return top_ ? std::pair{rows_ - length, rows_ - h} : std::pair{0, length - h};
}

Squeezer::Box Squeezer::boxOf(const SqueezePart &p) {
    const TRasterBits &m = *p.shapes[p.shape]->mask;
    return {p.x, p.y, p.x + m.Width(), p.y + m.Height()};
}

double Squeezer::cost(std::size_t i, const SqueezePart &at, double cap) const {
    const std::size_t n = parts_.size();
    const Box a = boxOf(at);
    const std::uint8_t *growth = &growth_[i * n];
    double sum = 0;
    for (std::size_t j = 0; j < n && sum < cap; ++j) {
        if (j == i)
            continue;
        // Parts whose bounds, the pair's growth added, do not meet share no cell.
        const int g = growth[j];
        const Box &b = box_[j];
        if (a.x0 >= b.x1 + g || b.x0 >= a.x1 + g || a.y0 >= b.y1 + g || b.y0 >= a.y1 + g)
            continue;
        const double w = weight_[i * n + j] * scale_[i * n + j];
        // Cells enough to reach the cap end the count: the position is no better then (one
        // more than needed, so that rounding cannot leave the sum a hair under the cap).
        const double room = (cap - sum) / w;
        const std::int64_t limit = room < 1e9 ? static_cast<std::int64_t>(std::ceil(room * room)) + 1
                                              : std::numeric_limits<std::int64_t>::max();
        if (const std::int64_t o = pairOverlap(i, at, j, parts_[j], limit); o > 0)
            sum += w * std::sqrt(static_cast<double>(o));
    }
    return sum;
}

void Squeezer::refreshRow(std::size_t i) {
    const std::size_t n = parts_.size();
    for (std::size_t j = 0; j < n; ++j)
        if (j != i)
            overlap_[i * n + j] = overlap_[j * n + i] = static_cast<std::int32_t>(
                std::min<std::int64_t>(INT32_MAX, pairOverlap(i, parts_[i], j, parts_[j])));
}

void Squeezer::moveBest(std::size_t i, std::int32_t length) {
    const SqueezePart current = parts_[i];
    SqueezePart best = current;
    double bestCost = cost(i, current, std::numeric_limits<double>::infinity());
    if (bestCost == 0)
        return;
    const auto consider = [&](const SqueezePart &p) {
        const double c = cost(i, p, bestCost);
        if (c < bestCost) {
            bestCost = c;
            best = p;
        }
    };
    const std::int32_t shapes = static_cast<std::int32_t>(current.shapes.size());
    for (int k = 0; k < kGlobalSamples && bestCost > 0; ++k) {
        SqueezePart p = current;
        p.shape = static_cast<std::size_t>(rng_.in(0, shapes - 1));
        const TRasterBits &m = *p.shapes[p.shape]->mask;
        const auto [lo, hi] = rowRange(m.Height(), length);
        if (lo > hi || m.Width() > cols_)
            continue;
        p.x = rng_.in(0, cols_ - m.Width());
        p.y = rng_.in(lo, hi);
        consider(p);
    }
    for (int k = 0; k < kLocalSamples && bestCost > 0; ++k) {
        SqueezePart p = current;
        if (shapes > 1 && rng_.unit() < 0.25)
            p.shape = static_cast<std::size_t>(rng_.in(0, shapes - 1));
        const TRasterBits &m = *p.shapes[p.shape]->mask;
        const auto [lo, hi] = rowRange(m.Height(), length);
        if (lo > hi || m.Width() > cols_)
            continue;
        const std::int32_t rx = std::max(2, m.Width() / 3);
        const std::int32_t ry = std::max(2, m.Height() / 3);
        p.x = std::clamp(current.x + rng_.in(-rx, rx), 0, cols_ - m.Width());
        p.y = std::clamp(current.y + rng_.in(-ry, ry), lo, hi);
        consider(p);
    }
    // Coordinate descent from the best sample, halving the step when no direction helps.
    const TRasterBits &m = *best.shapes[best.shape]->mask;
    const auto [lo, hi] = rowRange(m.Height(), length);
    for (std::int32_t step = std::max(1, std::max(m.Width(), m.Height()) / 8); step >= 1 && bestCost > 0;) {
        const SqueezePart from = best;
        for (const auto &[sx, sy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            SqueezePart p = from;
            p.x += sx * step;
            p.y += sy * step;
            if (p.x < 0 || p.x > cols_ - m.Width() || p.y < lo || p.y > hi)
                continue;
            consider(p);
        }
        if (best == from)
            step /= 2;
    }
    if (!(best == current)) {
        parts_[i] = best;
        box_[i] = boxOf(best);
        refreshRow(i);
    }
}

bool Squeezer::separate(std::int32_t length, const std::atomic<bool> *abort) {
    const std::size_t n = parts_.size();
    overlap_.assign(n * n, 0);
    if (weight_.size() != n * n)
        weight_.assign(n * n, 1.0f);
    box_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        box_[i] = boxOf(parts_[i]);
    for (std::size_t i = 0; i < n; ++i)
        refreshRow(i);
    const auto total = [&] {
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j)
                sum += overlap_[i * n + j];
        return sum;
    };
    std::int64_t least = total();
    if (least == 0)
        return true;
    std::vector<std::size_t> order;
    for (int sweep = 0, idle = 0; sweep < kMaxSweeps && idle < kMaxSweepsWithoutProgress; ++sweep) {
        if (abort && abort->load(std::memory_order_relaxed))
            return false;
        order.clear();
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                if (overlap_[i * n + j] > 0) {
                    order.push_back(i);
                    break;
                }
        for (std::size_t k = order.size(); k > 1; --k)
            std::swap(order[k - 1], order[static_cast<std::size_t>(rng_.in(0, static_cast<std::int32_t>(k - 1)))]);
        for (const std::size_t i : order)
            moveBest(i, length);
        const std::int64_t now = total();
        if (now == 0)
            return true;
        if (now < least) {
            least = now;
            idle = 0;
        } else {
            ++idle;
        }
        double largest = 0;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j)
                largest = std::max(largest, depthOf(i, j));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j) {
                const double w = weight_[i * n + j];
                const double next =
                    overlap_[i * n + j] > 0
                        ? std::min(kMaxWeight, w * (kWeightLow + (kWeightHigh - kWeightLow) *
                                                                     depthOf(i, j) / largest))
                        : std::max(1.0, w * kWeightDecay);
                weight_[i * n + j] = weight_[j * n + i] = static_cast<float>(next);
            }
    }
    return false;
}

bool Squeezer::attempt(const std::atomic<bool> *abort) {
    if (abort && abort->load(std::memory_order_relaxed))
        return false;
    std::int32_t target;
    if (feasible_) {
        const std::int32_t cut =
            std::max<std::int32_t>(1, static_cast<std::int32_t>(bestLength_ * cut_));
        target = bestLength_ - cut;
    } else {
        // A start that overlaps is separated first, at its own length and then longer ones.
        target = std::min(rows_, lengthOf(best_) + slack_);
        slack_ += std::max<std::int32_t>(1, static_cast<std::int32_t>(lengthOf(best_) * kFirstCut));
    }
    if (target < 1)
        return false;
    parts_ = best_;
    // The strip loses the rows cut at a random height: the parts wholly beyond it move towards
    // the origin edge by the cut, and any still reaching beyond the new length move inside it,
    // into a mask that fits if need be.
    if (feasible_) {
        const std::int32_t cut = bestLength_ - target;
        const std::int32_t at = rng_.in(0, bestLength_);
        for (SqueezePart &p : parts_) {
            const TRasterBits &m = *p.shapes[p.shape]->mask;
            const std::int32_t near = top_ ? rows_ - p.y - m.Height() : p.y;
            if (near >= at)
                p.y += top_ ? cut : -cut;
        }
    }
    // After failures, two parts trade places: a jolt out of the spot the search keeps
    // returning to.
    if (feasible_ && fails_ >= kFailsBeforeSwap && parts_.size() > 1) {
        const std::int32_t n = static_cast<std::int32_t>(parts_.size());
        const auto a = static_cast<std::size_t>(rng_.in(0, n - 1));
        auto b = static_cast<std::size_t>(rng_.in(0, n - 2));
        b += b >= a ? 1 : 0;
        SqueezePart &pa = parts_[a];
        SqueezePart &pb = parts_[b];
        const TRasterBits &ma = *pa.shapes[pa.shape]->mask;
        const TRasterBits &mb = *pb.shapes[pb.shape]->mask;
        // Centre for centre.
        const std::int32_t ax = pa.x + ma.Width() / 2, ay = pa.y + ma.Height() / 2;
        const std::int32_t bx = pb.x + mb.Width() / 2, by = pb.y + mb.Height() / 2;
        pa.x = std::max(0, bx - ma.Width() / 2);
        pa.y = std::max(0, by - ma.Height() / 2);
        pb.x = std::max(0, ax - mb.Width() / 2);
        pb.y = std::max(0, ay - mb.Height() / 2);
    }
    for (SqueezePart &p : parts_) {
        bool placed = false;
        for (std::size_t k = 0; k < p.shapes.size() && !placed; ++k) {
            const std::size_t s = (p.shape + k) % p.shapes.size();
            const TRasterBits &m = *p.shapes[s]->mask;
            const auto [lo, hi] = rowRange(m.Height(), target);
            if (lo > hi || m.Width() > cols_)
                continue;
            p.shape = s;
            p.x = std::min(p.x, cols_ - m.Width());
            p.y = std::clamp(p.y, lo, hi);
            placed = true;
        }
        if (!placed)
            return false; // a part taller than the length in every mask
    }
    if (separate(target, abort)) {
        best_ = parts_;
        bestLength_ = lengthOf(best_);
        feasible_ = true;
        fails_ = 0;
        return true;
    }
    if (feasible_) {
        cut_ = std::max(kSmallestCut, cut_ / 2);
        ++fails_;
    }
    return false;
}

void Squeezer::adopt(const std::vector<SqueezePart> &layout, std::int32_t length, bool always) {
    if (always || length < bestLength_) {
        best_ = layout;
        bestLength_ = length;
        feasible_ = true;
        fails_ = 0;
    }
}

} // namespace lumbrava::nesting
