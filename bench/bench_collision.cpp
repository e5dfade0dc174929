// One comparison of the collision check: a candidate star against one placed star near it,
// at positions spread around the spacing band (apart, touching the band, overlapping), with
// the exact distance test first (the run's way) and with the region test alone.

#include "bindings/gdiplus/Bitmap.h"
#include "bindings/gdiplus/Graphics.h"
#include "bindings/gdiplus/GraphicsPath.h"
#include "nesting/uNestCollision.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace lumbrava;
using gdiplus::PointF;

std::unique_ptr<gdiplus::GraphicsPath> star() {
    std::vector<PointF> points;
    for (int k = 0; k < 10; ++k) {
        const double r = k % 2 ? 24 : 60;
        const double a = 1.5707963 + k * 0.62831853;
        points.emplace_back(static_cast<float>(60 + r * std::cos(a)),
                            static_cast<float>(60 - r * std::sin(a)));
    }
    auto path = std::make_unique<gdiplus::GraphicsPath>(gdiplus::FillMode::Alternate);
    path->AddPolygon(points);
    return path;
}

void BM_GeometriaCabeOneComparison(benchmark::State &state) {
    nesting::TFolhaColisao sheet{15, 3.5, 1220, 2440, 15, true, false, nullptr};
    sheet.SoRegioes = state.range(0) == 0;
    geometry::TPecaNesting placed;
    placed.PathFinal = star();
    const gdiplus::RectF box = placed.PathFinal->GetBounds();
    placed.PosXMm = 500;
    placed.PosYMm = 500;
    placed.LarguraRotacionadaMm = box.Width;
    placed.AlturaRotacionadaMm = box.Height;
    nesting::PrepararRegiaoColocada(sheet, placed);
    const std::vector<geometry::TPecaNesting *> list{&placed};

    // 64 masks, each tried at one cell whose box lies within the box prefilter.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> offset(-120, 120);
    std::vector<nesting::TMascaraRotacao> masks(64);
    for (auto &m : masks) {
        m.PathRotacionado = star();
        m.LarguraMm = box.Width;
        m.AlturaMm = box.Height;
        m.OffsetInternoX = 500 + offset(random) - 15;
        m.OffsetInternoY = 500 + offset(random) - 15;
    }
    gdiplus::Bitmap bitmap(1, 1);
    gdiplus::Graphics graphics(bitmap);
    std::size_t i = 0, free = 0;
    for (auto _ : state) {
        // A new candidate region per mask the first time, as in the run; reused afterwards.
        free += nesting::GeometriaCabe(sheet, list, masks[i++ % masks.size()], 0, 0, graphics);
    }
    state.counters["free"] = static_cast<double>(free) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GeometriaCabeOneComparison)->ArgName("fast")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
