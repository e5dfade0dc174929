#pragma once
// Placement rules: where a piece goes among the positions of one rotation that fit; the run
// chooses between rotations by the same measure. A position at scan row y and offset x (both
// counted from the origin edge and side) scores rowScore(y) + x, the lowest score winning.
// Each rule is one unit behind PlacementRule; PlacementRules() lists them.

#include <cstdint>
#include <span>

namespace lumbrava::nesting {

struct TMascaraRotacao;

// The rules by name, in the order of PlacementRules(). Only a driving search picks another
// rule than MaisBaixa (RunPlan::PieceRules).
enum class TRegraPosicao : std::uint8_t {
    // The lowest far edge (the box side away from the origin edge), then nearest the origin
    // edge, then nearest the origin side: the run's own rule.
    MaisBaixa = 0,
    // The lowest centre of the piece's area, then nearest the origin edge and side.
    Gravidade = 1,
};

// A score's weight of one raster row of the height a rule measures, and of one scan row;
// an offset along the row weighs 1.
inline constexpr double kRowWeight = 10000.0;
inline constexpr double kScanRowWeight = 100.0;

// (y + height) x kRowWeight + y x kScanRowWeight: the score at offset 0 of scan row y of a
// mask whose rule measures `height` rows.
constexpr double RowScore(std::int32_t y, double height) {
    return (y + height) * kRowWeight + y * kScanRowWeight;
}

// Rows x kRowWeight: no position of a mask of `rows` rows scores below this under a rule that
// prunes; CriarMascaraRotacao gives a mask up at it.
constexpr double MaskLowerBound(std::int32_t rows) {
    return static_cast<double>(rows) * kRowWeight;
}

class PlacementRule {
public:
    virtual ~PlacementRule() = default;
    virtual TRegraPosicao id() const = 0;
    // What rowScore needs of `m` (built, Bits set), worked out once before its scan;
    // `fromTop` when the origin edge is the sheet's top. May draw the pen of pending cells.
    virtual double measure(const TMascaraRotacao &m, bool fromTop) const = 0;
    // The score at offset 0 of scan row `y` of the mask `measure` came from.
    virtual double rowScore(std::int32_t y, double measure) const = 0;
    // No position of a mask of `rows` rows scores below this.
    virtual double lowerBound(std::int32_t rows) const = 0;
    // Whether a mask whose lowerBound is not below the bound is given up, undrawn. Only a
    // rule whose lowerBound is MaskLowerBound may prune: the mask builder prunes at that.
    virtual bool prunes() const = 0;
};

// Every rule, in TRegraPosicao order.
std::span<const PlacementRule *const> PlacementRules();

// The rule named `id`.
const PlacementRule &RuleOf(TRegraPosicao id);

// The units.
const PlacementRule &LowestEdgeRule();
const PlacementRule &GravityRule();

} // namespace lumbrava::nesting
