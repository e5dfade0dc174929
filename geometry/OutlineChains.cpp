/*
 * Joins loose pieces greedily into chains: the ends of every piece go into a hash grid once, then
 * each unused piece starts a chain that pulls in the nearest usable end, reversing pieces as
 * needed. Joined ends stay in the grid; the used flags hide them from later searches. Gaps are
 * closed by moving end points, so a chain is connected even where its pieces met only within the
 * tolerance.
 */
#include "geometry/OutlineChains.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace lumbrava::geometry {

namespace {

double dist(ChainPoint a, ChainPoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// End points by grid cell, so that each join looks at a few candidates only.
class EndIndex {
public:
    // The cell is as wide as the tolerance, so an end within reach lies at most one cell away. A
    // tolerance of 0 gets a tiny cell to avoid dividing by zero; only coinciding ends then match.
    explicit EndIndex(double cell) : cell_(cell > 0 ? cell : 1e-9) {}
    void add(ChainPoint p, std::size_t piece, bool atEnd) {
        cells_[keyOf(cellOf(p.x), cellOf(p.y))].push_back({p, piece, atEnd});
    }
    // The nearest end within `tol` of p of a piece not yet used.
    template <class Usable>
    bool nearest(ChainPoint p, double tol, Usable usable, std::size_t &piece, bool &atEnd) const {
        double best = tol;
        bool found = false;
        const std::int64_t cx = cellOf(p.x), cy = cellOf(p.y);
        for (std::int64_t i = cx - 1; i <= cx + 1; ++i)
            for (std::int64_t j = cy - 1; j <= cy + 1; ++j) {
                const auto it = cells_.find(keyOf(i, j));
                if (it == cells_.end())
                    continue;
                // Different cells may hash to one bucket, which does no harm because the real
                // distance is tested for each entry.
                for (const End &e : it->second) {
                    const double d = dist(e.p, p);
                    if (d <= best && usable(e.piece)) {
                        // Ties go to the earlier piece, so the result does not depend on
                        // the hash order.
                        if (found && d == best && e.piece > piece)
                            continue;
                        best = d, piece = e.piece, atEnd = e.atEnd, found = true;
                    }
                }
            }
        return found;
    }

private:
    struct End {
        ChainPoint p;
        std::size_t piece;
        bool atEnd;
    };
    // Cells far out (coordinates of 1e300, say) share the outermost cells: the distances
    // still decide, and the neighbours' indices stay within 64 bits.
    std::int64_t cellOf(double v) const {
        constexpr double kLimit = 4.0e18;
        const double q = std::floor(v / cell_);
        // A NaN fails the comparison and lands in the lowest cell, which keeps the cast defined;
        // its distances are NaN too, so it joins nothing.
        return static_cast<std::int64_t>(q > -kLimit ? std::min(q, kLimit) : -kLimit);
    }
    static std::uint64_t keyOf(std::int64_t x, std::int64_t y) {
        return (static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull) ^
               static_cast<std::uint64_t>(y);
    }
    double cell_;
    std::unordered_map<std::uint64_t, std::vector<End>> cells_;
};

void append(ChainPiece &chain, const ChainPiece &next) {
    chain.segs.insert(chain.segs.end(), next.segs.begin(), next.segs.end());
}

void prepend(ChainPiece &chain, ChainPiece before) {
    before.segs.insert(before.segs.end(), chain.segs.begin(), chain.segs.end());
    chain.segs = std::move(before.segs);
    chain.start = before.start;
}

} // namespace

void ChainPiece::reverse() {
    if (segs.empty())
        return;
    std::vector<ChainSegment> out;
    out.reserve(segs.size());
    // A segment stores only its end, so its start is the previous segment's end. A run A, B, C
    // becomes C, B, A with each curve's control points swapped; start is overwritten only after
    // the loop has read it.
    for (std::size_t i = segs.size(); i-- > 0;) {
        const ChainPoint from = i ? segs[i - 1].end : start;
        out.push_back({segs[i].curve, segs[i].c2, segs[i].c1, from});
    }
    start = segs.back().end;
    segs = std::move(out);
}

std::vector<Chain>
chainPieces(const std::vector<const ChainPiece *> &pieces, double tolerance,
            const std::function<bool(std::size_t first, std::size_t candidate)> &joinable) {
    EndIndex index(tolerance);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        index.add(pieces[i]->start, i, false);
        index.add(pieces[i]->endPoint(), i, true);
    }
    std::vector<bool> used(pieces.size(), false);
    std::size_t first = 0;
    // Captures first by reference, so joinable compares each candidate with the piece the current
    // chain grew from, not with the neighbour it would touch.
    const auto usable = [&](std::size_t k) {
        return !used[k] && (!joinable || joinable(first, k));
    };
    std::vector<Chain> chains;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (used[i])
            continue;
        // Marked before the search, or the piece would find its own end at distance 0 and join
        // itself.
        used[i] = true;
        first = i;
        Chain c;
        c.first = i;
        ChainPiece &chain = c.piece;
        chain = *pieces[i];
        // Forward from the chain's end, then backward from its start.
        for (int side = 0; side < 2 && !c.closed; ++side) {
            while (true) {
                const ChainPoint at = side == 0 ? chain.endPoint() : chain.start;
                std::size_t k = 0;
                bool atEnd = false;
                if (!index.nearest(at, tolerance, usable, k, atEnd))
                    break;
                used[k] = true;
                ChainPiece next = *pieces[k];
                if (side == 0) {
                    if (atEnd)
                        next.reverse();
                    append(chain, next); // its first segment now starts where the chain ends
                } else {
                    // Growing backward, the new piece must end at the chain's start, so here it is
                    // turned when matched by its start.
                    if (!atEnd)
                        next.reverse();
                    // Relies on the piece having at least one segment, since back() on an empty
                    // list is undefined.
                    next.segs.back().end = at;
                    prepend(chain, std::move(next));
                }
                if (dist(chain.start, chain.endPoint()) <= tolerance &&
                    (chain.segs.size() > 1 || chain.segs[0].curve)) {
                    c.closed = true;
                    break;
                }
            }
        }
        // Catches a piece of several segments that meets itself without any join, since the test
        // in the loop runs only after one.
        if (!c.closed && chain.segs.size() > 1 && dist(chain.start, chain.endPoint()) <= tolerance)
            c.closed = true;
        if (c.closed)
            chain.segs.back().end = chain.start;
        chains.push_back(std::move(c));
    }
    return chains;
}

} // namespace lumbrava::geometry
