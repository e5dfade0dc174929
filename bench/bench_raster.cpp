// The raster fit test on the default sheet grid (1220 x 2440 mm less 15 mm margins, 3.5 mm
// cells: 340 x 688), per call, over every position of a grid sweep in scan order.

#include "nesting/uNestRaster.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using lumbrava::nesting::TRasterBits;

constexpr std::int32_t kGridCols = 340;
constexpr std::int32_t kGridRows = 688;

TRasterBits solid(std::int32_t w, std::int32_t h) {
    TRasterBits r(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            r.SetPixel(x, y);
    return r;
}

// A square frame with walls `wall` cells thick and an open hole.
TRasterBits ring(std::int32_t size, std::int32_t wall) {
    TRasterBits r(size, size);
    for (std::int32_t y = 0; y < size; ++y)
        for (std::int32_t x = 0; x < size; ++x)
            if (x < wall || y < wall || x >= size - wall || y >= size - wall)
                r.SetPixel(x, y);
    return r;
}

// Fills rows [0, topRow) with shelves of abutting rectangles, each a little lower than its
// shelf, as a run that has placed many pieces (spacing included in their masks) leaves it;
// now and then a slot stays empty, so that smaller masks still find room.
TRasterBits shelves(std::int32_t topRow) {
    TRasterBits grid(kGridCols, kGridRows);
    std::mt19937 rng(20261222);
    auto uniform = [&](std::int32_t lo, std::int32_t hi) {
        return std::uniform_int_distribution<std::int32_t>(lo, hi)(rng);
    };
    for (std::int32_t y0 = 0; y0 < topRow;) {
        const std::int32_t shelf = std::min(uniform(12, 60), topRow - y0);
        for (std::int32_t x0 = 0; x0 < kGridCols;) {
            const std::int32_t w = std::min(uniform(8, 70), kGridCols - x0);
            const std::int32_t h = std::max(1, shelf - uniform(0, shelf / 12));
            if (uniform(0, 49) != 0) {
                const TRasterBits piece = solid(w, h);
                grid.Place(&piece, x0, y0);
            }
            x0 += w;
        }
        y0 += shelf;
    }
    return grid;
}

double occupancy(const TRasterBits &grid) {
    std::int64_t set = 0;
    for (std::int32_t y = 0; y < grid.Height(); ++y)
        for (std::int32_t x = 0; x < grid.Width(); ++x)
            set += grid.GetPixel(x, y);
    return static_cast<double>(set) / (static_cast<double>(grid.Width()) * grid.Height());
}

// Every offset at which the mask lies inside the grid, bottom row first, as the run scans.
std::vector<std::pair<std::int32_t, std::int32_t>> sweep(const TRasterBits &mask) {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (std::int32_t y = 0; y <= kGridRows - mask.Height(); ++y)
        for (std::int32_t x = 0; x <= kGridCols - mask.Width(); ++x)
            out.emplace_back(x, y);
    return out;
}

void fitsPerCall(benchmark::State &state, const TRasterBits &grid, const TRasterBits &mask) {
    const auto positions = sweep(mask);
    std::int64_t fits = 0;
    for (const auto &[x, y] : positions)
        fits += grid.Fits(&mask, x, y);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto [x, y] = positions[i];
        benchmark::DoNotOptimize(grid.Fits(&mask, x, y));
        if (++i == positions.size())
            i = 0;
    }
    state.counters["fit_share"] = static_cast<double>(fits) / static_cast<double>(positions.size());
    state.counters["occupancy"] = occupancy(grid);
}

// One search as the run makes it: positions in scan order until the first fit.
void firstFitScan(benchmark::State &state, const TRasterBits &grid, const TRasterBits &mask) {
    std::int64_t tested = 0;
    for (auto _ : state) {
        tested = 0;
        bool found = false;
        for (std::int32_t y = 0; y <= kGridRows - mask.Height() && !found; ++y)
            for (std::int32_t x = 0; x <= kGridCols - mask.Width(); ++x) {
                ++tested;
                if (grid.Fits(&mask, x, y)) {
                    found = true;
                    break;
                }
            }
        benchmark::DoNotOptimize(found);
    }
    state.counters["positions"] = static_cast<double>(tested);
}

struct Registrar {
    Registrar() {
        // Built once and shared by every case; the benchmarks only read them.
        static const TRasterBits empty(kGridCols, kGridRows);
        static const TRasterBits half = shelves(kGridRows / 2);
        static const TRasterBits full = shelves(kGridRows);
        static const TRasterBits solid10 = solid(10, 10);
        static const TRasterBits solid40 = solid(40, 40);
        static const TRasterBits solid120x60 = solid(120, 60);
        static const TRasterBits ring40 = ring(40, 4);

        const std::pair<const char *, const TRasterBits *> grids[] = {
            {"empty", &empty}, {"half", &half}, {"full", &full}};
        const std::pair<const char *, const TRasterBits *> masks[] = {
            {"solid10x10", &solid10},
            {"solid40x40", &solid40},
            {"solid120x60", &solid120x60},
            {"ring40x40", &ring40}};
        for (const auto &[gridName, grid] : grids)
            for (const auto &[maskName, mask] : masks) {
                benchmark::RegisterBenchmark(
                    (std::string("Raster_Fits/") + gridName + "/" + maskName).c_str(),
                    [grid, mask](benchmark::State &s) { fitsPerCall(s, *grid, *mask); });
                if (grid != &empty)
                    benchmark::RegisterBenchmark(
                        (std::string("Raster_FirstFitScan/") + gridName + "/" + maskName).c_str(),
                        [grid, mask](benchmark::State &s) { firstFitScan(s, *grid, *mask); })
                        ->Unit(benchmark::kMicrosecond);
            }
    }
};

const Registrar registrar;

} // namespace
