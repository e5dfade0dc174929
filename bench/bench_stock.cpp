// A stock of three sheet sizes against one size: the 300 mixed pieces of bench/make-drawings'
// mixed-300.svg in the automatic angle mode on every core, on the default sheet alone
// (sizes 1), and on a stock of 1220 x 2440, 1500 x 3000 and 600 x 400 mm, unlimited, without
// prices (sizes 3, priced 0: the larger sizes contain the others, so one size is tried per
// sheet) and with prices (priced 1: every size is tried for every sheet).
//   name/sizes/priced

#include "bindings/svgdoc/SvgDocument.h"
#include "geometry/uNestSelection.h"
#include "nesting/uNestRun.h"
#include "nesting/uNestStock.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace lumbrava;

// mixed-300.svg as bench/make-drawings writes it, loaded once as `plycado nest` loads it.
std::vector<std::unique_ptr<geometry::TPecaNesting>> &mixed300() {
    static std::vector<std::unique_ptr<geometry::TPecaNesting>> pieces;
    if (pieces.empty()) {
        const auto dir = std::filesystem::temp_directory_path() / "plycado-bench-stock";
        const std::string command = "python3 '" + std::string(LUMBRAVA_SOURCE_DIR) +
                                    "/bench/make-drawings' '" + dir.string() + "' >/dev/null";
        if (std::system(command.c_str()) != 0)
            return pieces;
        auto application = platform::makeCom<svgdoc::SvgApplication>();
        application->openDocument((dir / "mixed-300.svg").string())->selectAll();
        geometry::SelectionLoad load;
        geometry::CarregarSelecao(application, load);
        pieces = std::move(load.pecas);
        std::filesystem::remove_all(dir);
    }
    return pieces;
}

void BM_StockMixed300(benchmark::State &state) {
    auto &pieces = mixed300();
    if (pieces.empty()) {
        state.SkipWithError("bench/make-drawings did not run");
        return;
    }
    nesting::TParametrosEncaixe params;
    params.ModoAngulo = 5;
    const bool priced = state.range(1) != 0;
    std::vector<nesting::StockEntry> stock;
    for (const auto &[w, h, price] :
         {std::tuple{1220.0, 2440.0, 60.0}, std::tuple{1500.0, 3000.0, 95.0},
          std::tuple{600.0, 400.0, 6.0}}) {
        nesting::StockEntry e;
        e.WidthMm = w;
        e.HeightMm = h;
        if (priced)
            e.Price = price;
        stock.push_back(e);
    }
    nesting::TResultadoEncaixe result;
    for (auto _ : state) {
        if (state.range(0) == 1)
            nesting::ExecutarEncaixe(pieces, params, {}, result);
        else
            nesting::nestOnStock(pieces, params, stock, {}, result);
    }
    state.counters["sheets"] = static_cast<double>(result.Chapas.size());
    state.counters["masks"] = static_cast<double>(result.MaskCount);
    state.counters["positions"] = static_cast<double>(result.FitCount);
}
BENCHMARK(BM_StockMixed300)
    ->ArgNames({"sizes", "priced"})
    ->Args({1, 0})
    ->Args({3, 0})
    ->Args({3, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
