// Sheet file texts: a full sheet of 100 parts of 400 points each written as SVG and as DXF,
// the number format alone, the cut order of a panel with 2500 holes, and the common lines of
// a sheet of 100 squares.

#include "geometry/CutOrder.h"
#include "output/uNestCommonLines.h"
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

// 100 squares of 80 mm in a grid 5 mm apart on a 1220 x 2440 sheet, spacing 5: every
// neighbour shares an edge.
void BM_JoinCommonLinesGrid(benchmark::State &state) {
    auto square = std::make_unique<gdiplus::GraphicsPath>();
    square->AddPolygon(std::vector<gdiplus::PointF>{{0, 0}, {80, 0}, {80, 80}, {0, 80}});
    std::vector<std::unique_ptr<geometry::TPecaNesting>> pieces;
    std::vector<std::unique_ptr<geometry::TChapaResultado>> sheets;
    sheets.push_back(std::make_unique<geometry::TChapaResultado>());
    for (int i = 0; i < 100; ++i) {
        auto p = std::make_unique<geometry::TPecaNesting>();
        p->PathFinal = square->Clone();
        p->AlturaRotacionadaMm = p->LarguraRotacionadaMm = 80;
        sheets[0]->Pecas.push_back(p.get());
        pieces.push_back(std::move(p));
    }
    output::TCommonLinesParams params;
    params.SpacingMm = 5;
    params.MarginMm = 10;
    params.SheetWidthMm = 1220;
    params.SheetHeightMm = 2440;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 100; ++i) {
            pieces[static_cast<std::size_t>(i)]->PosXMm = 15.0 + 85 * (i % 10);
            pieces[static_cast<std::size_t>(i)]->PosYMm = 15.0 + 85 * (i / 10);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(output::JoinCommonLines(sheets, params));
    }
}
BENCHMARK(BM_JoinCommonLinesGrid)->Unit(benchmark::kMillisecond);

} // namespace
