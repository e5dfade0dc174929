// Rotation masks and the geometric collision check on a 300 mm ring piece of 200 points
// (spacing 15 mm, cell 3.5 mm).

#include "bindings/gdiplus/GdiPlus.h"
#include "geometry/NestRecords.h"
#include "nesting/uNestCollision.h"
#include "nesting/uNestMasks.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using namespace lumbrava;
using gdiplus::GraphicsPath;
using gdiplus::PointF;

constexpr double kCell = 3.5;
constexpr double kSpacing = 15.0;

// A regular `count`-gon of radius `r` centred at (c, c).
std::vector<PointF> circle(int count, double r, double c) {
    std::vector<PointF> points;
    for (int i = 0; i < count; ++i) {
        const double a = 2.0 * std::numbers::pi * i / count;
        points.emplace_back(static_cast<float>(c + r * std::cos(a)),
                            static_cast<float>(c + r * std::sin(a)));
    }
    return points;
}

// 300 mm across, a 200 mm hole: 100 points outside, 100 around the hole; y down, box at (0, 0).
GraphicsPath ringPiece() {
    GraphicsPath path(gdiplus::FillMode::Alternate);
    path.AddPolygon(circle(100, 150, 150));
    path.AddPolygon(circle(100, 100, 150));
    return path;
}

void BM_CriarMascaraRotacao(benchmark::State &state) {
    const GraphicsPath piece = ringPiece();
    const auto angle = static_cast<double>(state.range(0));
    for (auto _ : state) {
        auto mask = nesting::CriarMascaraRotacao(piece, angle, false, kCell, kSpacing, true,
                                                 std::numeric_limits<double>::max());
        benchmark::DoNotOptimize(mask);
    }
}
BENCHMARK(BM_CriarMascaraRotacao)->Arg(0)->Arg(37)->Unit(benchmark::kMicrosecond);

// The ring candidate at grid cell (10, 10) of a 1220 x 2440 sheet, against `count` placed
// 200-point discs 20 mm across, all inside the candidate's hole and within the box
// prefilter. Colliding: the last disc straddles the hole's edge, so every disc is compared.
void collisionCase(benchmark::State &state, bool colliding) {
    const auto count = static_cast<int>(state.range(0));
    nesting::TFolhaColisao sheet;
    sheet.MargemMm = 10;
    sheet.CelulaMm = kCell;
    sheet.ChapaLMm = 1220;
    sheet.ChapaAMm = 2440;
    sheet.EspacamentoMm = kSpacing;
    sheet.PermitirVazados = true;

    const auto mask = nesting::CriarMascaraRotacao(ringPiece(), 0.0, false, kCell, kSpacing, true,
                                                   std::numeric_limits<double>::max());
    const int gx = 10;
    const int gy = 10;
    const double cx = sheet.MargemMm + gx * kCell + mask->OffsetInternoX + mask->LarguraMm / 2;
    const double cy = sheet.MargemMm + gy * kCell + mask->OffsetInternoY + mask->AlturaMm / 2;

    std::vector<std::unique_ptr<geometry::TPecaNesting>> discs;
    std::vector<geometry::TPecaNesting *> placed;
    for (int i = 0; i < count; ++i) {
        // A 5 x 4 grid of centres 25 mm apart: at most 72.5 mm from the centre, well inside
        // the hole less its 15.02 mm band.
        double dx = (i % 5 - 2) * 25.0;
        double dy = (i / 5 - 1.5) * 25.0;
        if (colliding && i == count - 1) {
            dx = 95.0;
            dy = 0.0;
        }
        auto disc = std::make_unique<geometry::TPecaNesting>();
        disc->PathFinal = std::make_unique<GraphicsPath>();
        disc->PathFinal->AddPolygon(circle(200, 10, 10));
        disc->PosXMm = cx + dx - 10;
        disc->PosYMm = cy + dy - 10;
        disc->LarguraRotacionadaMm = 20;
        disc->AlturaRotacionadaMm = 20;
        placed.push_back(disc.get());
        discs.push_back(std::move(disc));
    }

    gdiplus::Bitmap bitmap(1, 1);
    gdiplus::Graphics graphics(bitmap);
    if (nesting::GeometriaCabe(sheet, placed, *mask, gx, gy, graphics) == colliding) {
        state.SkipWithError("unexpected verdict");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(nesting::GeometriaCabe(sheet, placed, *mask, gx, gy, graphics));
    }
}

void BM_GeometriaCabeFree(benchmark::State &state) {
    collisionCase(state, false);
}
BENCHMARK(BM_GeometriaCabeFree)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_GeometriaCabeColliding(benchmark::State &state) {
    collisionCase(state, true);
}
BENCHMARK(BM_GeometriaCabeColliding)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMicrosecond);

} // namespace
