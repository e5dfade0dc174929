// A whole placement run of 30 mixed pieces (rectangles, rings with holes, five-point stars)
// on the default sheet (1220 x 2440 mm, spacing 15, margin 15), in the automatic angle mode
// and in the orthogonal mode.

#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Matrix.h"
#include "bindings/gdiplus/Region.h"
#include "geometry/uNestRefine.h"
#include "nesting/uNestRun.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using lumbrava::gdiplus::FillMode;
using lumbrava::gdiplus::GraphicsPath;
using lumbrava::gdiplus::PointF;
using lumbrava::gdiplus::RectF;
using lumbrava::geometry::TPecaNesting;
using namespace lumbrava::nesting;

// The star's centre is (outer, outer) and its ten corners alternate between the two radii in steps
// of 36 degrees. The sine is subtracted, so the first corner, at 90 degrees, points up where y
// grows downwards.
std::unique_ptr<GraphicsPath> star(float outer, float inner) {
    std::vector<PointF> points;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? inner : outer;
        const double a = pi / 2 + i * pi / 5;
        points.emplace_back(static_cast<float>(outer + r * std::cos(a)),
                            static_cast<float>(outer - r * std::sin(a)));
    }
    auto path = std::make_unique<GraphicsPath>(FillMode::Alternate);
    path->AddPolygon(points);
    // Move the box to the origin, as selection loading leaves it.
    const RectF b = path->GetBounds();
    // With outer = 100 the leftmost corner lies at about 100 - 95.1 = 4.9, so the raw box does not
    // begin at zero until this shift.
    lumbrava::gdiplus::Matrix m(1, 0, 0, 1, -b.X, -b.Y);
    path->Transform(m);
    return path;
}

std::vector<std::unique_ptr<TPecaNesting>> mixedPieces() {
    // The fixed seed repeats the same sizes from run to run, which keeps timings comparable.
    std::mt19937 random(20261222);
    std::uniform_real_distribution<float> size(60, 400);
    std::vector<std::unique_ptr<TPecaNesting>> pieces;
    for (int i = 0; i < 30; ++i) {
        auto path = std::make_unique<GraphicsPath>(FillMode::Alternate);
        const float w = size(random), h = size(random);
        switch (i % 3) {
        case 0:
            path->AddRectangle(RectF(0, 0, w, h));
            break;
        case 1:
            path->AddRectangle(RectF(0, 0, w, h));
            // This second rectangle leaves a quarter of the size free on all sides; under the
            // Alternate fill mode it counts as a hole.
            path->AddRectangle(RectF(0.25f * w, 0.25f * h, 0.5f * w, 0.5f * h));
            break;
        default:
            path = star(w / 2, w / 5);
            break;
        }
        auto p = std::make_unique<TPecaNesting>();
        const RectF b = path->GetBounds();
        p->LarguraMm = b.Width;
        p->AlturaMm = b.Height;
        // The box and the area are read while `path` still owns the outline; the move into
        // PathOriginal below leaves it null.
        p->AreaMm = lumbrava::geometry::RegionFromPath(*path, true)->GetArea();
        p->CorRGB = -1;
        p->PathOriginal = std::move(path);
        pieces.push_back(std::move(p));
    }
    return pieces;
}

void BM_RunMixed30(benchmark::State &state) {
    // Pieces are built once, outside the timed loop, and the same pieces and result object serve
    // all iterations.
    auto pieces = mixedPieces();
    TParametrosEncaixe params;
    params.ModoAngulo = static_cast<int>(state.range(0));
    TResultadoEncaixe result;
    for (auto _ : state) {
        ExecutarEncaixe(pieces, params, {}, result);
        benchmark::DoNotOptimize(result.Chapas.data());
    }
    // The counters are read after the loop, from the result as the last iteration left it.
    state.counters["sheets"] = static_cast<double>(result.Chapas.size());
    state.counters["masks"] = static_cast<double>(result.MaskCount);
    state.counters["positions"] = static_cast<double>(result.FitCount);
}
BENCHMARK(BM_RunMixed30)->ArgName("mode")->Arg(5)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace
