// Squeezing a strip of 60 parts on the optimising mode's fine raster (1220 mm at 1.25 mm:
// 976 columns): discs, L shapes, frames and bars of 80 to 240 cells, each in four quarter
// turns, stacked in shelves a cell apart and squeezed until most attempts fail. Per attempt:
// one cut and the separation after it, the same attempts in the same order on every run.

#include "nesting/uNestSqueeze.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

using lumbrava::nesting::SqueezePart;
using lumbrava::nesting::SqueezeShape;
using lumbrava::nesting::Squeezer;
using lumbrava::nesting::TRasterBits;

constexpr std::int32_t kCols = 976;
constexpr std::int32_t kRows = 2400;

// Shape `kind` in a w x h box: 0 a disc, 1 an L, 2 a frame, 3 a bar.
bool inside(int kind, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    switch (kind) {
    case 0: {
        const double u = (x + 0.5) / w - 0.5, v = (y + 0.5) / h - 0.5;
        return u * u + v * v <= 0.25;
    }
    case 1:
        return x < w / 3 || y < h / 3;
    case 2:
        return x < w / 5 || y < h / 5 || x >= w - w / 5 || y >= h - h / 5;
    default:
        return y >= h / 4 && y < h - h / 4;
    }
}

std::unique_ptr<TRasterBits> maskOf(int kind, std::int32_t w, std::int32_t h, int turn) {
    const bool swap = turn % 2 == 1;
    auto m = std::make_unique<TRasterBits>(swap ? h : w, swap ? w : h);
    for (std::int32_t y = 0; y < m->Height(); ++y)
        for (std::int32_t x = 0; x < m->Width(); ++x) {
            std::int32_t u = x, v = y;
            if (turn == 1)
                u = y, v = m->Width() - 1 - x;
            else if (turn == 2)
                u = w - 1 - x, v = h - 1 - y;
            else if (turn == 3)
                u = m->Height() - 1 - y, v = x;
            if (inside(kind, u, v, w, h))
                m->SetPixel(x, y);
        }
    return m;
}

struct Strip {
    std::vector<std::unique_ptr<TRasterBits>> masks;
    std::vector<std::unique_ptr<SqueezeShape>> shapes;
    std::vector<SqueezePart> parts;
};

Strip strip() {
    Strip s;
    std::mt19937 rng(20270101);
    std::uniform_int_distribution<std::int32_t> size(80, 240);
    std::int32_t x = 0, y = 0, shelf = 0;
    for (int k = 0; k < 60; ++k) {
        const int kind = k % 4;
        const std::int32_t w = size(rng), h = kind == 3 ? size(rng) / 3 + 20 : size(rng);
        SqueezePart p;
        for (int turn = 0; turn < 4; ++turn) {
            s.masks.push_back(maskOf(kind, w, h, turn));
            s.shapes.push_back(std::make_unique<SqueezeShape>(*s.masks.back()));
            p.shapes.push_back(s.shapes.back().get());
        }
        if (x + w > kCols) {
            x = 0;
            y += shelf + 1;
            shelf = 0;
        }
        p.x = x;
        p.y = y;
        x += w + 1;
        shelf = std::max(shelf, h);
        s.parts.push_back(p);
    }
    return s;
}

void BM_SqueezeAttempt(benchmark::State &state) {
    Strip s = strip();
    // Squeezed first until attempts mostly fail, as in a long search.
    Squeezer first(s.parts, kCols, kRows, false, 1);
    for (int k = 0; k < 300; ++k)
        first.attempt();
    s.parts = first.best();
    std::int64_t attempts = 0;
    std::int32_t length = 0;
    for (auto _ : state) {
        Squeezer squeezer(s.parts, kCols, kRows, false, 2);
        for (int k = 0; k < 20; ++k)
            squeezer.attempt();
        attempts += 20;
        length = squeezer.bestLength();
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(attempts);
    state.counters["rows"] = static_cast<double>(length);
    state.counters["start"] = static_cast<double>(Squeezer::lengthOf(s.parts, kRows, false));
}
BENCHMARK(BM_SqueezeAttempt)->Unit(benchmark::kMillisecond);

} // namespace
