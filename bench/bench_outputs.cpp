// The production report and applying a layout, on the example drawings after a calculation
// with the window's defaults: building the report's pages and PDF bytes, and moving every
// placed shape into the layout (undone after each pass).

#include "bindings/svgdoc/SvgDocument.h"
#include "geometry/uNestSelection.h"
#include "nesting/uNestApply.h"
#include "nesting/uNestRun.h"
#include "output/uNestPdf.h"
#include "output/uNestReport.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

namespace {

using namespace lumbrava;

// Opens, loads and calculates in its constructor, so a benchmark that builds one before its loop
// keeps that work out of the timing. Members are destroyed in reverse order: the result first,
// then the loaded pieces, then the application.
struct Calculated {
    platform::ComPtr<svgdoc::SvgApplication> application =
        platform::makeCom<svgdoc::SvgApplication>();
    geometry::SelectionLoad load;
    nesting::TResultadoEncaixe result;

    explicit Calculated(const char *name) {
        application->openDocument(std::string(LUMBRAVA_SOURCE_DIR) + "/examples/" + name)
            ->selectAll();
        geometry::CarregarSelecao(application, load);
        // Works on the pieces that CarregarSelecao has just put into load, so the two calls can't
        // change places.
        result = nesting::ExecutarEncaixe(load.pecas, nesting::TParametrosEncaixe{});
    }
};

// The report of an example; a material name beyond code page 1252 embeds the Unicode font.
void reportBytes(benchmark::State &state, const char *name, const char *material) {
    const Calculated calculated(name);
    // The width and height texts repeat the 1220 x 2440 given to EscalaRelatorio in the loop.
    // Change them together, or the report names one sheet size and is scaled for another.
    const output::ReportInput input{.sheets = calculated.result.Chapas,
                                    .preAssemblyDone = true,
                                    .loadedPieces = calculated.load.pecas.size(),
                                    .approximatedContours = 0,
                                    .material = material,
                                    .widthText = "1220",
                                    .heightText = "2440",
                                    .unitFactor = 1,
                                    .unitSymbol = "mm"};
    // A fixed time instead of the clock gives the same date text in every pass and every run.
    std::tm when{};
    when.tm_year = 126;
    for (auto _ : state) {
        const auto scale = output::EscalaRelatorio(1220, 2440);
        const auto lines = output::LinhasRelatorio(input, output::TextoDataHora(when));
        const auto pages = output::PaginasDesenho(calculated.result.Chapas, scale);
        benchmark::DoNotOptimize(output::BuildNestPdf(lines, pages));
    }
    state.counters["sheets"] = static_cast<double>(calculated.result.Chapas.size());
}

BENCHMARK_CAPTURE(reportBytes, gaskets, "gaskets.svg", "Personalizado...")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reportBytes, signs, "signs.svg", "Personalizado...")
    ->Unit(benchmark::kMillisecond);
// The same drawing as the signs case, so a difference in time between the two comes from the
// material name.
BENCHMARK_CAPTURE(reportBytes, signs_cyrillic, "signs.svg", "Фанера березовая 18 мм")
    ->Unit(benchmark::kMillisecond);

void applyLayout(benchmark::State &state, const char *name) {
    const Calculated calculated(name);
    const nesting::TOpcoesAplicar options;
    for (auto _ : state) {
        nesting::AplicarChapas(calculated.application, calculated.load.sourceDocument,
                               calculated.result.Chapas, options);
        // undo(1) takes back a single step, so the loop relies on AplicarChapas recording its
        // whole change as one; otherwise the next pass would start from a partly moved drawing.
        // The pause keeps the undo out of the figure.
        state.PauseTiming();
        calculated.load.sourceDocument->undo(1);
        state.ResumeTiming();
    }
    state.counters["sheets"] = static_cast<double>(calculated.result.Chapas.size());
}

BENCHMARK_CAPTURE(applyLayout, gaskets, "gaskets.svg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(applyLayout, signs, "signs.svg")->Unit(benchmark::kMillisecond);

} // namespace
