#include "nesting/uNestOptimize.h"

#include "nesting/uNestSearch.h"

namespace lumbrava::nesting {

OptimizeSummary optimizeLayout(std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas,
                               const TParametrosEncaixe &params, const TControleEncaixe &control,
                               const OptimizeOptions &options, TResultadoEncaixe &result) {
    return detail::Search(pecas, params, control, options).run(result);
}

} // namespace lumbrava::nesting
