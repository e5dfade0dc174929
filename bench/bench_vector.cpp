// Sheet file texts: a full sheet of 100 parts of 400 points each written as SVG and as DXF,
// the number format alone, and the cut order of a panel with 2500 holes.

#include "geometry/CutOrder.h"
#include "output/uNestVector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using namespace lumbrava;

// A ring of 400 points (radius 40 mm) with a 200-point hole, its box from the origin.
std::unique_ptr<gdiplus::GraphicsPath> ring() {
    auto path = std::make_unique<gdiplus::GraphicsPath>();
    for (const auto &[radius, count] : {std::pair{40.0, 400}, std::pair{20.0, 200}}) {
        std::vector<gdiplus::PointF> points;
        for (int i = 0; i < count; ++i) {
            const double a = 2.0 * std::numbers::pi * i / count;
            points.emplace_back(static_cast<float>(40 + radius * std::cos(a)),
                                static_cast<float>(40 + radius * std::sin(a)));
        }
        path->AddPolygon(points);
    }
    return path;
}

struct Sheet {
    std::unique_ptr<gdiplus::GraphicsPath> path = ring();
    output::TNestVectorEntries entries;
    Sheet() {
        for (int i = 0; i < 100; ++i)
            entries.push_back({path.get(), 15.0 + 85 * (i % 10), 15.0 + 85 * (i / 10), 80});
    }
};

void BM_SheetSvgText(benchmark::State &state) {
    const Sheet sheet;
    for (auto _ : state)
        benchmark::DoNotOptimize(output::NestSvgText(1220, 2440, sheet.entries, true));
}
BENCHMARK(BM_SheetSvgText)->Unit(benchmark::kMillisecond);

void BM_SheetDxfText(benchmark::State &state) {
    const Sheet sheet;
    for (auto _ : state)
        benchmark::DoNotOptimize(output::NestDxfText(1220, 2440, sheet.entries, true));
}
BENCHMARK(BM_SheetDxfText)->Unit(benchmark::kMillisecond);

void BM_FormatNestNumber(benchmark::State &state) {
    double value = 1234.56789;
    for (auto _ : state) {
        benchmark::DoNotOptimize(output::FormatNestNumber(value));
        value += 0.001;
    }
}
BENCHMARK(BM_FormatNestNumber);

// A 1000 mm panel perforated by a 50 x 50 grid of 10 mm holes, listed outline first.
void BM_CutOrderPerforatedPanel(benchmark::State &state) {
    std::vector<geometry::TCutItem> items{{0, 0, 1000, 1000, 0, 0, 0, 0, false}};
    for (int i = 0; i < 2500; ++i) {
        const double x = 10 + 20.0 * (i % 50), y = 10 + 20.0 * (i / 50);
        items.push_back({x, y, x + 10, y + 10, x, y, x, y, false});
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(geometry::CutOrder(items));
}
BENCHMARK(BM_CutOrderPerforatedPanel)->Unit(benchmark::kMillisecond);

} // namespace
