/*
 * Lists the placement rules in one table and looks a rule up there by its id.
 */
#include "nesting/PlacementRule.h"

#include "bindings/platform/Errors.h"

namespace lumbrava::nesting {
namespace {
constexpr const char *kErroRegraDesconhecida = "Erro interno: regra de posição desconhecida.";
} // namespace

std::span<const PlacementRule *const> PlacementRules() {
    // Static because the returned span only points into this array.
    static const PlacementRule *const rules[] = {&LowestEdgeRule(), &GravityRule()};
    return rules;
}

const PlacementRule &RuleOf(TRegraPosicao id) {
    for (const PlacementRule *rule : PlacementRules())
        if (rule->id() == id)
            return *rule;
    // Reached when no rule in the table reports `id`.
    throw InternalError(kErroRegraDesconhecida);
}

} // namespace lumbrava::nesting
