// Reading a DXF drawing of loose pieces: 1,000 lines and arcs (100 plates, each four lines and
// four corner arcs around a slot of two half circles and two lines, in shuffled order), read,
// chained into parts and loaded as a document.

#include "bindings/dxfdoc/DxfDocument.h"
#include "bindings/dxfdoc/DxfOutlines.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace lumbrava;

std::string looseDrawing() {
    std::vector<std::string> entities;
    const auto g = [](int code, const std::string &v) {
        return std::to_string(code) + "\n" + v + "\n";
    };
    const auto num = [](double v) { return std::to_string(v); };
    const auto line = [&](double x1, double y1, double x2, double y2) {
        return g(0, "LINE") + g(8, "0") + g(10, num(x1)) + g(20, num(y1)) + g(11, num(x2)) +
               g(21, num(y2));
    };
    const auto arc = [&](double cx, double cy, double r, double a1, double a2) {
        return g(0, "ARC") + g(8, "0") + g(10, num(cx)) + g(20, num(cy)) + g(40, num(r)) +
               g(50, num(a1)) + g(51, num(a2));
    };
    for (int i = 0; i < 100; ++i) {
        const double x = 120.0 * (i % 10), y = 80.0 * (i / 10), r = 5;
        // A 100 x 60 plate with rounded corners.
        entities.push_back(line(x + r, y, x + 100 - r, y));
        entities.push_back(arc(x + 100 - r, y + r, r, 270, 360));
        entities.push_back(line(x + 100, y + r, x + 100, y + 60 - r));
        entities.push_back(arc(x + 100 - r, y + 60 - r, r, 0, 90));
        entities.push_back(line(x + 100 - r, y + 60, x + r, y + 60));
        entities.push_back(arc(x + r, y + 60 - r, r, 90, 180));
        entities.push_back(line(x, y + 60 - r, x, y + r));
        entities.push_back(arc(x + r, y + r, r, 180, 270));
        // A slot: two half circles joined by two lines (the lines drawn the other way).
        entities.push_back(arc(x + 30, y + 30, 8, 90, 270));
        entities.push_back(arc(x + 70, y + 30, 8, 270, 90));
    }
    std::mt19937 random(15);
    std::shuffle(entities.begin(), entities.end(), random);
    std::string text = g(0, "SECTION") + g(2, "ENTITIES");
    for (const std::string &e : entities)
        text += e;
    for (int i = 0; i < 100; ++i) {
        const double x = 120.0 * (i % 10), y = 80.0 * (i / 10);
        text += line(x + 30, y + 22, x + 70, y + 22) + line(x + 30, y + 38, x + 70, y + 38);
    }
    return text + g(0, "ENDSEC") + g(0, "EOF");
}

// Read, chained and written as the document's SVG form.
void BM_DxfReadAndChain(benchmark::State &state) {
    const std::string text = looseDrawing();
    for (auto _ : state)
        benchmark::DoNotOptimize(dxfdoc::dxfToSvg(text, "bench.dxf"));
}
BENCHMARK(BM_DxfReadAndChain)->Unit(benchmark::kMillisecond);

// The same, loaded as the editor's document (what plycado does on opening it).
void BM_DxfOpenDocument(benchmark::State &state) {
    const std::string text = looseDrawing();
    int parts = 0;
    for (auto _ : state) {
        auto doc = dxfdoc::dxfFromText(text, "bench.dxf");
        parts = doc->topLevelShapes()->count();
        benchmark::DoNotOptimize(parts);
    }
    state.counters["parts"] = parts; // 100 when every plate was chained with its slot
}
BENCHMARK(BM_DxfOpenDocument)->Unit(benchmark::kMillisecond);

} // namespace
