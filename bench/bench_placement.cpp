// The placement run on generated drawings: N mixed pieces (rectangles, five-point stars, L
// shapes, rings), a line of lettering, one path of many points, many small rectangles, a
// clipped rectangle and the strip-packing instances. Each case runs on every core and on one
// thread; the plain reference path (one thread, every mask built afresh, every position
// tested: today's run before the fast path) runs beside it as the "before" figure.
//   name/N/threads/fast: threads 0 = every core; fast 0 = the reference path.

#include "bindings/svgdoc/SvgDocument.h"
#include "geometry/SheetShape.h"
#include "geometry/uNestSelection.h"
#include "nesting/uNestRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>

namespace {

using namespace lumbrava;

// Width, height and viewBox get the same numbers, with the first two in mm, so one user unit in a
// body is one millimetre. The body is inserted as it stands and has to be valid SVG already.
std::string svg(const std::string &body, int width = 3000, int height = 3000) {
    std::ostringstream out;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "mm\" height=\""
        << height << "mm\" viewBox=\"0 0 " << width << ' ' << height << "\">\n"
        << body << "</svg>\n";
    return out.str();
}

// As bench/make-drawings writes mixed-N.svg.
std::string mixed(int n) {
    // The seed depends on n, so each size is a drawing of its own that repeats from run to run:
    // mixed(100) does not begin with the pieces of mixed(50).
    std::mt19937 random(20261224u + static_cast<unsigned>(n));
    std::uniform_real_distribution<double> size(30, 200), ratio(0.25, 0.5), hole(0.35, 0.7);
    const char *colours[] = {"#c03030", "#3060c0", "#30a040"};
    std::ostringstream out;
    // (x, y) is the top left corner of the next piece's box, and row is the height of the tallest
    // piece so far in the current row.
    double x = 0, y = 0, row = 0;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < n; ++i) {
        const double w = size(random);
        // Drawn for stars and rings too, although they replace it with w. Adding or dropping a
        // draw shifts the random sequence and changes every later piece.
        double h = size(random);
        out << "<path fill=\"" << colours[i % 3] << "\" fill-rule=\"evenodd\" d=\"";
        switch (i % 4) {
        case 0:
            out << "M " << x << ',' << y << " h " << w << " v " << h << " h " << -w << " Z";
            break;
        case 1: {
            const double r = w / 2;
            out << 'M';
            for (int k = 0; k < 10; ++k) {
                const double rr = k % 2 ? r * 0.4 : r;
                // Starts at a quarter turn and subtracts the sine below because y points down, so
                // the first tip lands at (x + r, y), the top of the box. Odd k gives the inner
                // corners at 0.4 r.
                const double a = pi / 2 + k * pi / 5;
                out << ' ' << x + r + rr * std::cos(a) << ',' << y + r - rr * std::sin(a);
            }
            out << " Z";
            h = w;
            break;
        }
        case 2: {
            // The arm is at most half the shorter side, so h - t and w - t stay positive. With w =
            // 100, h = 80 and a ratio of 0.25, t is 20 and the outline runs right 20, down 60,
            // right 80, down 20 and left 100.
            const double t = std::min(w, h) * ratio(random);
            out << "M " << x << ',' << y << " h " << t << " v " << h - t << " h " << w - t
                << " v " << t << " h " << -w << " Z";
            break;
        }
        default: {
            const double r = w / 2, ri = r * hole(random), cx = x + r, cy = y + r;
            // Each circle is two half arcs. Both circles turn the same way, so it is the evenodd
            // rule on the path that keeps the inner one open as a hole.
            for (double rr : {r, ri})
                out << " M " << cx - rr << ',' << cy << " a " << rr << ',' << rr << " 0 1,0 "
                    << 2 * rr << ",0 a " << rr << ',' << rr << " 0 1,0 " << -2 * rr << ",0 Z";
            h = w;
        }
        }
        out << "\"/>\n";
        x += w + 10;
        row = std::max(row, h);
        // A piece is at most 200 wide, so one that starts at 2800 or less still ends within the
        // 3000 wide drawing.
        if (x > 2800) {
            x = 0;
            y += row + 10;
            row = 0;
        }
    }
    return svg(out.str(), 3000, std::max(3000, static_cast<int>(y + row + 20)));
}

std::string lettering() {
    return svg("<text x=\"10\" y=\"200\" font-family=\"DejaVu Sans\" font-size=\"40\" "
               "fill=\"#202020\">PLYWOOD SIGNS AND LETTERS CUT TO SIZE</text>\n");
}

std::string onePath(int n) {
    std::ostringstream out;
    out << "<path fill=\"#4080c0\" d=\"M";
    const double pi = std::acos(-1.0);
    for (int k = 0; k < n; ++k) {
        const double a = 2 * pi * k / n;
        // The radius stays between 245 and 355, so around the centre (400, 400) the outline keeps
        // to positive coordinates and, with one radius per angle, never crosses itself.
        const double r = 300 + 40 * std::sin(7 * a) + 15 * std::sin(31 * a);
        out << ' ' << 400 + r * std::cos(a) << ',' << 400 + r * std::sin(a);
    }
    out << " Z\"/>\n";
    return svg(out.str());
}

std::string rectangles(int n) {
    std::ostringstream out;
    // A hundred rectangles to a row at a 30 mm pitch: k = 250 goes to column 50 of row 2, at
    // (1500, 60).
    for (int k = 0; k < n; ++k)
        out << "<rect x=\"" << (k % 100) * 30 << "\" y=\"" << (k / 100) * 30
            << "\" width=\"20\" height=\"12\" fill=\"#a04040\"/>\n";
    return svg(out.str(), 3000, std::max(3000, n / 100 * 30 + 30));
}

std::string clipped() {
    // The clip circle is inscribed in the square, which spans 10 to 18 both ways, so what remains
    // visible is a disc 8 mm across.
    return svg("<defs><clipPath id=\"c\"><circle cx=\"14\" cy=\"14\" r=\"4\"/></clipPath></defs>\n"
               "<rect x=\"10\" y=\"10\" width=\"8\" height=\"8\" fill=\"#808000\" "
               "clip-path=\"url(#c)\"/>\n");
}

// The pieces of a drawing, loaded once per drawing as `plycado nest` loads them.
std::vector<std::unique_ptr<geometry::TPecaNesting>> &pieces(const std::string &name,
                                                              const std::string &text) {
    // The key is the name alone, and text is ignored once pieces are cached under it, so a name
    // must stand for one drawing. References into a std::map survive later insertions, which keeps
    // the returned one valid.
    static std::map<std::string, std::vector<std::unique_ptr<geometry::TPecaNesting>>> loaded;
    auto &p = loaded[name];
    if (p.empty()) {
        const auto file = std::filesystem::temp_directory_path() / ("plycado-bench-" + name + ".svg");
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // openDocument reads it.
        std::ofstream(file) << text;
        auto application = platform::makeCom<svgdoc::SvgApplication>();
        // CarregarSelecao is handed the application rather than a document, so the drawing has to
        // be opened and selected first.
        application->openDocument(file.string())->selectAll();
        geometry::SelectionLoad load;
        geometry::CarregarSelecao(application, load);
        p = std::move(load.pecas);
        std::filesystem::remove(file);
    }
    return p;
}

void run(benchmark::State &state, const std::string &name, const std::string &text,
         nesting::TParametrosEncaixe parameters) {
    // Loading happens before the timed loop. The benchmark library may call a case several times
    // while it settles the iteration count, and the cache spares those calls a reload.
    auto &p = pieces(name, text);
    nesting::TControleEncaixe control;
    control.Tuning.Threads = static_cast<int>(state.range(1));
    if (state.range(2) == 0)
        control.Tuning.Policy = nesting::RunPolicy::Reference();
    nesting::TResultadoEncaixe result;
    for (auto _ : state)
        nesting::ExecutarEncaixe(p, parameters, control, result);
    // The counters are set after the loop, from result as the last iteration left it.
    state.counters["pieces"] = static_cast<double>(p.size());
    state.counters["sheets"] = static_cast<double>(result.Chapas.size());
    state.counters["masks"] = static_cast<double>(result.MaskCount);
    state.counters["positions"] = static_cast<double>(result.FitCount);
}

nesting::TParametrosEncaixe mode(int angleMode) {
    nesting::TParametrosEncaixe p;
    p.ModoAngulo = angleMode;
    return p;
}

void BM_Mixed(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    run(state, "mixed-" + std::to_string(n), mixed(n), mode(5));
}

void BM_Mixed90(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    // Uses the same cache key as BM_Mixed for this n, so both work on the same loaded pieces and
    // differ in the angle mode alone.
    run(state, "mixed-" + std::to_string(n), mixed(n), mode(3));
}

void BM_Lettering(benchmark::State &state) { run(state, "lettering", lettering(), mode(5)); }

// The mixed pieces on a shaped sheet of the default sheet's box: a rounded corner, a hole and
// two knots, against BM_Mixed on the plain rectangle.
void BM_MixedShapedSheet(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<geometry::RingMm> figures(2);
    // Thirty-three points, both ends included, carry the arc from (1220, 1840) to (620, 2440). The
    // three corners added below complete the 1220 x 2440 box with that one corner rounded.
    for (int i = 0; i <= 32; ++i) {
        const double a = std::numbers::pi / 2 * i / 32;
        figures[0].push_back({620 + 600 * std::cos(a), 1840 + 600 * std::sin(a)});
    }
    figures[0].insert(figures[0].end(), {{0, 2440}, {0, 0}, {1220, 0}});
    figures[1] = {{300, 1300}, {500, 1300}, {500, 1450}, {300, 1450}};
    std::vector<geometry::RingMm> knots(2);
    for (int i = 0; i < 48; ++i) {
        const double a = 2 * std::numbers::pi * i / 48;
        knots[0].push_back({900 + 60 * std::cos(a), 1840 + 60 * std::sin(a)});
        knots[1].push_back({200 + 40 * std::cos(a), 440 + 40 * std::sin(a)});
    }
    nesting::TParametrosEncaixe p = mode(5);
    p.FormaChapa = std::make_shared<const geometry::SheetShape>(
        *geometry::MakeSheetShape(figures, knots).shape);
    // The sheet size is taken from the shape, so the box and the outline cannot disagree.
    p.ChapaLMm = p.FormaChapa->widthMm;
    p.ChapaAMm = p.FormaChapa->heightMm;
    run(state, "mixed-" + std::to_string(n), mixed(n), p);
}

void BM_OnePath(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    run(state, "path-" + std::to_string(n), onePath(n), mode(5));
}

void BM_Rectangles(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    run(state, "rects-" + std::to_string(n), rectangles(n), mode(5));
}

void BM_Clipped(benchmark::State &state) { run(state, "clipped", clipped(), mode(5)); }

// Every case on all cores and on one thread, fast; the reference path once beside them.
void cases(benchmark::internal::Benchmark *b, std::initializer_list<int> sizes, bool reference) {
    // Wall time is reported because the library's default CPU time covers the main thread and
    // would leave out work done on other threads. The names follow the argument order that run
    // reads: range(1) is threads, range(2) is fast.
    b->ArgNames({"n", "threads", "fast"})->Unit(benchmark::kMillisecond)->UseRealTime();
    for (int n : sizes) {
        b->Args({n, 0, 1});
        b->Args({n, 1, 1});
        if (reference)
            b->Args({n, 1, 0});
    }
}

BENCHMARK(BM_Mixed)->Apply([](auto *b) { cases(b, {50, 100, 200, 300, 400, 800}, true); });
BENCHMARK(BM_Mixed90)->Apply([](auto *b) { cases(b, {300}, true); });
BENCHMARK(BM_MixedShapedSheet)->Apply([](auto *b) { cases(b, {300, 800}, false); });
// BM_Lettering does not read n, so 36 serves as a label in the case name. The same goes for the 1
// given to BM_Clipped.
BENCHMARK(BM_Lettering)->Apply([](auto *b) { cases(b, {36}, true); });
BENCHMARK(BM_OnePath)->Apply([](auto *b) { cases(b, {2000, 20000}, true); });
BENCHMARK(BM_Rectangles)->Apply([](auto *b) { cases(b, {1000, 2000}, true); });
BENCHMARK(BM_Clipped)->Apply([](auto *b) { cases(b, {1}, true); });

// The strip-packing instances as bench/make-drawings writes them (esicup-NAME.svg), from the
// folder named by PLYCADO_BENCH_DRAWINGS (bench/run fills build/bench-drawings): one long
// sheet, spacing and margin 0, fixed 0 and orthogonal.
const bool instancesRegistered = [] {
    const char *env = std::getenv("PLYCADO_BENCH_DRAWINGS");
    const std::filesystem::path folder =
        env ? std::filesystem::path(env)
            : std::filesystem::path(LUMBRAVA_SOURCE_DIR) / "build" / "bench-drawings";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return false;
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().filename().string().starts_with("esicup-"))
            files.push_back(entry.path());
    // Directory iteration has no specified order; sorting keeps the case order stable.
    std::sort(files.begin(), files.end());
    for (const auto &file : files)
        for (int angleMode : {4, 3}) {
            const std::string name = file.stem().string();
            auto *b = benchmark::RegisterBenchmark(
                ("BM_Instance/" + name + (angleMode == 4 ? "/rotation:0" : "/rotation:90")).c_str(),
                [file, name, angleMode](benchmark::State &state) {
                    std::ifstream in(file);
                    const std::string text((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
                    nesting::TParametrosEncaixe p = mode(angleMode);
                    p.ChapaLMm = 1220;
                    p.ChapaAMm = 10000;
                    p.EspacamentoMm = 0;
                    p.MargemMm = 0;
                    // The name carries no angle mode, so both rotation cases of an instance share
                    // one set of loaded pieces.
                    run(state, name, text, p);
                });
            b->ArgNames({"n", "threads", "fast"})->Unit(benchmark::kMillisecond)->UseRealTime();
            // Here n is a filler, as the file name already identifies the drawing. Both cases use
            // one thread, which leaves the policy as their one difference.
            b->Args({0, 1, 1});
            b->Args({0, 1, 0});
        }
    return true;
}();

} // namespace
