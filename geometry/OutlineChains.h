#pragma once
// Loose outline pieces joined end to end into chains, as drawings made of separate lines and
// arcs (DXF entities, an SVG path of two-point subpaths) are read by a person.

#include <cstddef>
#include <functional>
#include <vector>

namespace lumbrava::geometry {

struct ChainPoint {
    double x = 0;
    double y = 0;
};

// A straight segment (c1, c2 unused) or a cubic Bezier to `end`.
struct ChainSegment {
    bool curve = false;
    ChainPoint c1, c2, end;
};

// A run of segments from `start`, in the caller's units.
struct ChainPiece {
    ChainPoint start;
    std::vector<ChainSegment> segs;

    ChainPoint endPoint() const { return segs.empty() ? start : segs.back().end; }
    // The same run drawn from its end back to its start.
    void reverse();
};

// One chain: its pieces joined (each gap closed by moving the later piece's end point onto
// the chain), whether it closed, and the piece it grew from.
struct Chain {
    ChainPiece piece;
    bool closed = false;
    std::size_t first = 0; // index into the pieces given
};

// Chains open pieces (none of them empty) whose ends meet within `tolerance`: each piece not
// yet used starts a chain, in the order given, which grows from its end and then from its
// start by the nearest free end within the tolerance (ties to the earlier piece), with a
// piece `joinable(first, candidate)` allows (null: any), until no end is near or the chain
// closes. A chain of one straight segment never closes. Every piece ends in exactly one chain;
// the chains come in the order of their first piece. Costs about linear time in the pieces.
std::vector<Chain>
chainPieces(const std::vector<const ChainPiece *> &pieces, double tolerance,
            const std::function<bool(std::size_t first, std::size_t candidate)> &joinable = {});

} // namespace lumbrava::geometry
