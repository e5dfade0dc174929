// The Smart Divider on whole drawings: the example drawings as they are, and one curve
// holding a grid of framed squares (every frame with its hole), where each hole is matched
// against the filled contours larger than it.

#include "bindings/svgdoc/SvgDocument.h"
#include "divider/uSmartDivider.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace lumbrava;

void divide(benchmark::State &state, const std::string &text) {
    std::int32_t made = 0;
    for (auto _ : state) {
        auto application = platform::makeCom<svgdoc::SvgApplication>();
        auto document = svgdoc::SvgDocument::fromText(text);
        application->setActiveDocument(document);
        document->selectAll();
        made = divider::DividirSelecao(application);
    }
    state.counters["shapes"] = static_cast<double>(made);
}

void divideExample(benchmark::State &state, const char *name) {
    const auto document =
        svgdoc::SvgDocument::open(std::string(LUMBRAVA_SOURCE_DIR) + "/examples/" + name);
    divide(state, document->text());
}

// n x n frames of 10 mm with a 6 mm hole, 12 mm apart, all in one path.
void divideFrameGrid(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    std::string d;
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col) {
            const std::string x = std::to_string(col * 12), y = std::to_string(row * 12);
            const std::string hx = std::to_string(col * 12 + 2), hy = std::to_string(row * 12 + 2);
            d += "M" + x + "," + y + " h10 v10 h-10 Z M" + hx + "," + hy + " h6 v6 h-6 Z ";
        }
    const std::string size = std::to_string(n * 12);
    divide(state, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + size + "mm\" height=\"" +
                      size + "mm\" viewBox=\"0 0 " + size + " " + size +
                      "\"><path fill-rule=\"evenodd\" d=\"" + d + "\"/></svg>");
}

BENCHMARK_CAPTURE(divideExample, gaskets, "gaskets.svg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(divideExample, signs, "signs.svg")->Unit(benchmark::kMillisecond);
BENCHMARK(divideFrameGrid)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace
