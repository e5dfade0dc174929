// Whole calculations on the example drawings: selection loading (outline extraction, text
// conversion, areas) and the placement run, with the window's defaults.

#include "bindings/svgdoc/SvgDocument.h"
#include "geometry/uNestSelection.h"
#include "nesting/uNestRun.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace lumbrava;

// Each pass starts from a new application and opens the file again, so the time covers reading the
// drawing and loading the selection as well as the placement. loadExample times the same steps
// without the placement, so the difference between the two is roughly the cost of ExecutarEncaixe.
void runExample(benchmark::State &state, const char *name, int angleMode) {
    const std::string path = std::string(LUMBRAVA_SOURCE_DIR) + "/examples/" + name;
    nesting::TParametrosEncaixe parameters;
    // Just the angle mode is set; the other parameters keep their defaults for every drawing.
    parameters.ModoAngulo = angleMode;
    std::size_t sheets = 0;
    for (auto _ : state) {
        auto application = platform::makeCom<svgdoc::SvgApplication>();
        application->openDocument(path)->selectAll();
        geometry::SelectionLoad load;
        geometry::CarregarSelecao(application, load);
        const nesting::TResultadoEncaixe result = nesting::ExecutarEncaixe(load.pecas, parameters);
        // load and result end with the pass, so the sheet count is copied out here. The counters
        // below are assigned, not added up, and so show the last pass.
        sheets = result.Chapas.size();
        state.counters["pieces"] = static_cast<double>(load.pecas.size());
        state.counters["masks"] = static_cast<double>(result.MaskCount);
        state.counters["positions"] = static_cast<double>(result.FitCount);
    }
    state.counters["sheets"] = static_cast<double>(sheets);
}

// Selection loading alone: outlines read by their fill rule, text converted, areas measured.
void loadExample(benchmark::State &state, const char *name) {
    const std::string path = std::string(LUMBRAVA_SOURCE_DIR) + "/examples/" + name;
    for (auto _ : state) {
        auto application = platform::makeCom<svgdoc::SvgApplication>();
        application->openDocument(path)->selectAll();
        geometry::SelectionLoad load;
        geometry::CarregarSelecao(application, load);
        state.counters["pieces"] = static_cast<double>(load.pecas.size());
    }
}

BENCHMARK_CAPTURE(loadExample, gaskets, "gaskets.svg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadExample, signs, "signs.svg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadExample, brackets, "brackets.svg")->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(runExample, gaskets_auto, "gaskets.svg", 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runExample, signs_auto, "signs.svg", 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runExample, brackets_auto, "brackets.svg", 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runExample, oversize_auto, "oversize.svg", 5)->Unit(benchmark::kMillisecond);
// The drawing of signs_auto again, with angle mode 0 in place of 5, so masks and positions show
// what the mode alone changes.
BENCHMARK_CAPTURE(runExample, signs_every10, "signs.svg", 0)->Unit(benchmark::kMillisecond);

} // namespace
