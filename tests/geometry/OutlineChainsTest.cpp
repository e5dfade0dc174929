/*
 * Checks how separate pieces are joined end to end into chains and when a chain counts as closed.
 * The tests build pieces of one straight segment, pass their addresses to the chaining, and
 * compare each chain's first piece, closed flag and segment count with what the gaps and the
 * caller's condition allow.
 */
#include "geometry/OutlineChains.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lumbrava::geometry {
namespace {

// The control points stay empty, since the segment is marked as no curve.
ChainPiece line(double x0, double y0, double x1, double y1) {
    ChainPiece p;
    p.start = {x0, y0};
    p.segs.push_back({false, {}, {}, {x1, y1}});
    return p;
}

// The result points into `pieces`, which must stay alive and unresized while it is used. The loop
// takes references because the address of a loop copy would dangle.
std::vector<const ChainPiece *> pointers(const std::vector<ChainPiece> &pieces) {
    std::vector<const ChainPiece *> out;
    for (const ChainPiece &p : pieces)
        out.push_back(&p);
    return out;
}

TEST(OutlineChains, LooseEdgesJoinEndToEnd) {
    struct Row {
        const char *name;
        std::vector<ChainPiece> pieces;
        double tolerance;
        std::vector<std::size_t> firsts; // the first piece of each chain
        std::vector<bool> closed;
    };
    // With the gap of 0.2 there is still one chain: the other three corners meet, so piece 0 is
    // extended from its start (0, 0) and only the closing at (10, 0) fails.
    const Row rows[] = {
        // The edges of a square in no order, two of them drawn backwards.
        {"square",
         {line(0, 0, 10, 0), line(0, 10, 10, 10), line(10, 10, 10, 0), line(0, 0, 0, 10)},
         0.05,
         {0},
         {true}},
        {"gaps within the tolerance",
         {line(0, 0, 10, 0), line(10.04, 0, 10, 10), line(10, 10, 0, 10), line(0, 10, 0, 0.03)},
         0.05,
         {0},
         {true}},
        {"a gap beyond it",
         {line(0, 0, 10, 0), line(10.2, 0, 10, 10), line(10, 10, 0, 10), line(0, 10, 0, 0)},
         0.05,
         {0},
         {false}},
        {"two lines apart", {line(0, 0, 10, 0), line(20, 0, 30, 0)}, 0.05, {0, 1}, {false, false}},
        // A straight segment whose ends lie within the tolerance is no outline.
        {"one short segment", {line(0, 0, 0.01, 0)}, 0.05, {0}, {false}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Chain> chains = chainPieces(pointers(row.pieces), row.tolerance);
        // Stops here on a wrong count, as the loop indexes the expected values by chain.
        ASSERT_EQ(chains.size(), row.firsts.size());
        for (std::size_t i = 0; i < chains.size(); ++i) {
            EXPECT_EQ(chains[i].first, row.firsts[i]);
            EXPECT_EQ(chains[i].closed, row.closed[i]);
            const ChainPiece &p = chains[i].piece;
            // Every join meets exactly; a closed chain ends on its start.
            if (chains[i].closed) {
                // Compared without a tolerance: ends that lay 0.03 apart must come out as one
                // point.
                EXPECT_EQ(p.endPoint().x, p.start.x);
                EXPECT_EQ(p.endPoint().y, p.start.y);
            }
        }
        std::size_t segments = 0;
        for (const Chain &c : chains)
            segments += c.piece.segs.size();
        // Each piece brings one segment, so equal numbers mean that none was lost and no gap was
        // bridged by an extra one.
        EXPECT_EQ(segments, row.pieces.size());
    }
}

TEST(OutlineChains, PiecesJoinOnlyWhereTheCallerAllows) {
    const std::vector<ChainPiece> pieces = {line(0, 0, 10, 0), line(10, 0, 10, 10),
                                            line(10, 10, 0, 0)};
    // Pieces 0 and 2 may not join (other layers, say): 0 takes 1, and 2 stays alone.
    const auto chains = chainPieces(pointers(pieces), 0.05, [](std::size_t first, std::size_t k) {
        return !(first == 0 && k == 2) && !(first == 2 && k == 0);
    });
    // Piece 2 also touches piece 1 at (10, 10), and that pair is not forbidden. It stays alone
    // because a candidate is checked against the piece its chain began with, here 0.
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_EQ(chains[0].piece.segs.size(), 2u);
    EXPECT_FALSE(chains[0].closed);
    EXPECT_EQ(chains[1].first, 2u);
    // Without the condition the same edges close into one triangle, so the split above comes from
    // the condition alone.
    EXPECT_EQ(chainPieces(pointers(pieces), 0.05).size(), 1u);
    EXPECT_TRUE(chainPieces(pointers(pieces), 0.05)[0].closed);
}

} // namespace
} // namespace lumbrava::geometry
