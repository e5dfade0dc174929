// Region costs of the collision check: building a region from an outline, widening an
// outline, and the overlap test (intersection plus emptiness) of two outlines.

#include "bindings/gdiplus/GdiPlus.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace lumbrava::gdiplus;

// A 200-point star ring (alternating radii 50 and 40 mm) centred at (cx, cy).
GraphicsPath star(float cx, float cy) {
    std::vector<PointF> points;
    for (int i = 0; i < 200; ++i) {
        const double a = 2.0 * std::numbers::pi * i / 200;
        const double r = i % 2 == 0 ? 50.0 : 40.0;
        points.emplace_back(static_cast<float>(cx + r * std::cos(a)),
                            static_cast<float>(cy + r * std::sin(a)));
    }
    GraphicsPath path(FillMode::Alternate);
    path.AddPolygon(points);
    return path;
}

void BM_RegionFromStar(benchmark::State &state) {
    const GraphicsPath path = star(100, 100);
    for (auto _ : state) {
        Region region(path);
        benchmark::DoNotOptimize(region);
    }
}
BENCHMARK(BM_RegionFromStar);

void BM_IntersectAndIsEmpty(benchmark::State &state) {
    const Region a(star(100, 100));
    const Region b(star(160, 120)); // overlaps a
    Bitmap bitmap(1, 1);
    Graphics graphics(bitmap);
    for (auto _ : state) {
        Region r = a;
        r.Intersect(b);
        benchmark::DoNotOptimize(r.IsEmpty(graphics));
    }
}
BENCHMARK(BM_IntersectAndIsEmpty);

void BM_WidenStarRound(benchmark::State &state) {
    const GraphicsPath path = star(100, 100);
    Pen pen(Color(0, 0, 0), 2.0f * (5.0f + 0.02f));
    pen.SetLineJoin(LineJoin::Round);
    for (auto _ : state) {
        GraphicsPath widened = path;
        widened.Widen(pen, nullptr, 0.01f);
        benchmark::DoNotOptimize(widened);
    }
}
BENCHMARK(BM_WidenStarRound);

// The same widening on a smooth outline: a 200-gon circle of radius 50 mm.
void BM_WidenCircleRound(benchmark::State &state) {
    std::vector<PointF> points;
    for (int i = 0; i < 200; ++i) {
        const double a = 2.0 * std::numbers::pi * i / 200;
        points.emplace_back(static_cast<float>(100 + 50 * std::cos(a)),
                            static_cast<float>(100 + 50 * std::sin(a)));
    }
    GraphicsPath path;
    path.AddPolygon(points);
    Pen pen(Color(0, 0, 0), 2.0f * (5.0f + 0.02f));
    pen.SetLineJoin(LineJoin::Round);
    for (auto _ : state) {
        GraphicsPath widened = path;
        widened.Widen(pen, nullptr, 0.01f);
        benchmark::DoNotOptimize(widened);
    }
}
BENCHMARK(BM_WidenCircleRound);

void BM_RegionScansOfStar(benchmark::State &state) {
    const Region region(star(100, 100));
    std::vector<RectF> rects;
    for (auto _ : state) {
        region.GetRegionScans(nullptr, &rects);
        benchmark::DoNotOptimize(rects.data());
    }
}
BENCHMARK(BM_RegionScansOfStar);

} // namespace
