#include "nesting/PlacementRule.h"

#include "geometry/Bits.h"
#include "nesting/uNestMasks.h"

#include <bit>

namespace lumbrava::nesting {
namespace {

// Height of the mask's set cells' centre above its bottom, in rows (pending cells included:
// this asks the pen for them).
double centroLinhas(const TMascaraRotacao &m) {
    const TRasterBits &bits = *m.Bits;
    double linhas = 0;
    double celulas = 0;
    for (std::int32_t y = 0; y < bits.Height(); ++y)
        for (std::int32_t j = bits.FirstWord(y); j <= bits.LastWord(y); ++j) {
            const int n = geometry::popCount(bits.Word(y, j));
            linhas += n * (y + 0.5);
            celulas += n;
        }
    if (m.Pendentes) {
        const auto &cells = m.Pendentes->Celulas();
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (m.Pendentes->Marcada(i)) {
                linhas += cells[i].second + 0.5;
                celulas += 1;
            }
    }
    return celulas > 0 ? linhas / celulas : bits.Height() / 2.0;
}

// The lowest centre of the piece's area: a mask's height is its area centre's, from the
// origin edge. The first position that fits in scan order is the lowest far edge's, but a
// mask's rows bound nothing, so no mask is pruned.
class Gravity final : public PlacementRule {
public:
    TRegraPosicao id() const override { return TRegraPosicao::Gravidade; }
    double measure(const TMascaraRotacao &m, bool fromTop) const override {
        const double centro = centroLinhas(m);
        return fromTop ? m.Rows - centro : centro;
    }
    double rowScore(std::int32_t y, double centro) const override { return RowScore(y, centro); }
    double lowerBound(std::int32_t) const override { return 0.0; }
    bool prunes() const override { return false; }
};

} // namespace

const PlacementRule &GravityRule() {
    static const Gravity rule;
    return rule;
}

} // namespace lumbrava::nesting
