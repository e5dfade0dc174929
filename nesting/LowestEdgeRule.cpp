#include "nesting/PlacementRule.h"

#include "nesting/uNestMasks.h"

namespace lumbrava::nesting {
namespace {

// The lowest far edge: a mask's height is its rows, so a row's score grows with the far
// edge's row and no mask scores below its rows.
class LowestEdge final : public PlacementRule {
public:
    TRegraPosicao id() const override { return TRegraPosicao::MaisBaixa; }
    double measure(const TMascaraRotacao &m, bool) const override {
        return static_cast<double>(m.Rows);
    }
    double rowScore(std::int32_t y, double rows) const override { return RowScore(y, rows); }
    double lowerBound(std::int32_t rows) const override { return MaskLowerBound(rows); }
    bool prunes() const override { return true; }
};

} // namespace

const PlacementRule &LowestEdgeRule() {
    static const LowestEdge rule;
    return rule;
}

} // namespace lumbrava::nesting
