#include "nesting/uNestOptimize.h"

#include "NestRunFixtures.h"
#include "i18n/uNestI18n.h"
#include "nesting/uNestAngles.h"
#include "nesting/uNestMasks.h"
#include "platform/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace lumbrava::nesting {
namespace {

using namespace fixtures;

class OptimizeTest : public RunInPortuguese {};

// With seconds at 0 the round count is what ends the search, so results do not depend on the speed
// of the machine. The fixed default seed makes separate calls comparable.
OptimizeOptions rounds(std::int64_t n, int threads = 2, std::uint64_t seed = 1) {
    OptimizeOptions o;
    o.seconds = 0;
    o.maxRounds = n;
    o.threads = threads;
    o.seed = seed;
    return o;
}

// A strip of mixed pieces on a sheet long enough for all, where the order matters.
Pecas tiras() {
    // Twelve pieces in all, 3 + 3 + 4 + 1 + 1, which is the count
    // MeasuresTheLastSheetFromTheOriginCorner expects to find placed.
    Pecas pecas;
    for (int i = 0; i < 3; ++i)
        pecas.push_back(peca(retangulo(60, 25)));
    for (int i = 0; i < 3; ++i)
        pecas.push_back(peca(ele(45, 45, 12)));
    for (int i = 0; i < 4; ++i)
        pecas.push_back(peca(poligono({{0, 0}, {40, 0}, {0, 30}})));
    pecas.push_back(peca(retangulo(25, 25)));
    pecas.push_back(peca(retangulo(100, 12)));
    return pecas;
}

TEST(LayoutQualityTest, TheOrderOfWhatDecides) {
    const auto q = [](int placed, int sheets, double length, int off, double area = 0) {
        LayoutQuality r;
        r.placed = placed;
        r.sheets = sheets;
        r.lastLengthMm = length;
        r.offRightAngles = off;
        r.lastAreaMm2 = area;
        return r;
    };
    struct Row {
        const char *name;
        LayoutQuality a, b;
        bool aBetter, bBetter;
    };
    // In the first four rows the winner is worse on another criterion, so the rows prove the
    // ranking and not just each comparison. The lengths bracket the tie: 500 against 501.5 is a
    // real difference, while 500.9 against 500 is not, and the angles decide.
    const Row rows[] = {
        {"more placed beats fewer sheets", q(10, 3, 900, 5), q(9, 1, 100, 0), true, false},
        {"fewer sheets beats a shorter last sheet", q(9, 1, 900, 5), q(9, 2, 100, 0), true, false},
        {"shorter by more than the tie", q(9, 1, 500, 3), q(9, 1, 501.5, 0), true, false},
        {"tidier angles win a tie", q(9, 1, 500.9, 0), q(9, 1, 500, 2), true, false},
        {"same angles: the shorter wins the tie", q(9, 1, 500, 1), q(9, 1, 500.5, 1), true, false},
        {"then the smaller area", q(9, 1, 500, 1, 10), q(9, 1, 500, 1, 11), true, false},
        {"equal is not better", q(9, 1, 500, 1, 10), q(9, 1, 500, 1, 10), false, false},
    };
    for (const Row &r : rows) {
        // Both directions are asked, so a comparison that held both ways, or that called equal
        // layouts better, would fail.
        EXPECT_EQ(betterLayout(r.a, r.b), r.aBetter) << r.name;
        EXPECT_EQ(betterLayout(r.b, r.a), r.bBetter) << r.name;
    }
}

TEST_F(OptimizeTest, MeasuresTheLastSheetFromTheOriginCorner) {
    for (int origem = 0; origem <= 3; ++origem) {
        auto par = parametros(300, 400, 2, 5, 4);
        par.ModoOrigem = origem;
        Pecas pecas = tiras();
        const auto r = ExecutarEncaixe(pecas, par);
        // The length and area are those of the last sheet, so the bounds below hold for the whole
        // set only if there is a single sheet.
        ASSERT_EQ(r.Chapas.size(), 1u);
        const LayoutQuality q = measureLayout(r, par);
        EXPECT_EQ(q.placed, 12);
        EXPECT_EQ(q.sheets, 1);
        EXPECT_EQ(q.offRightAngles, 0);
        // The pieces start at the origin corner's edges, so the used extent is the far edge's
        // distance from there, the same whichever corner the filling starts from.
        EXPECT_GT(q.lastLengthMm, 5);
        EXPECT_LT(q.lastLengthMm, 200) << "origin " << origem;
        // A loose floor that ties the area to the length: a length of 100 mm needs an area above
        // 500 mm2.
        EXPECT_GT(q.lastAreaMm2, q.lastLengthMm * 5);
    }
}

TEST_F(OptimizeTest, NeverWorseThanGreedyAndEveryOptionKept) {
    struct Row {
        const char *name;
        int modo, origem;
        bool espelhar, vazados, cor;
    };
    const Row rows[] = {
        {"fixed 0", 4, 0, false, true, false},
        {"every 90, top right", 3, 3, false, true, false},
        {"every 180, mirror", kModoAngulo180, 0, true, true, false},
        {"automatic, no holes, by colour", 5, 1, false, false, true},
        {"every 45, bottom right, holes, by colour", 2, 2, false, true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto par = parametros(250, 220, 3, 5, row.modo);
        par.ModoOrigem = row.origem;
        par.PermitirEspelhar = row.espelhar;
        par.PermitirVazados = row.vazados;
        par.DividirPorCor = row.cor;

        // Each run gets its own set, built alike, because the result is left in the pieces. The
        // search must not start from pieces that already carry the greedy positions.
        Pecas greedy = pecasVariadas();
        const auto g = ExecutarEncaixe(greedy, par);
        Pecas pecas = pecasVariadas();
        TResultadoEncaixe r;
        const OptimizeSummary s = optimizeLayout(pecas, par, {}, rounds(3), r);

        EXPECT_EQ(s.figures.rounds, 3);
        // The greedy layout, three rounds, and in the automatic mode perhaps the tidy pass.
        EXPECT_GE(s.figures.evaluations, 1 + 3 * 16);
        // A round costs 16 evaluations, so the greedy layout and three rounds make 49. Only mode 5
        // may reach 50.
        EXPECT_LE(s.figures.evaluations, 1 + 3 * 16 + (row.modo == 5 ? 1 : 0));
        EXPECT_FALSE(s.stopped);
        const LayoutQuality greedyQ = measureLayout(g, par);
        const LayoutQuality q = measureLayout(r, par);
        // Exact equality of doubles is intended: the search must start from the very layout that a
        // plain run gives with the same parameters.
        EXPECT_EQ(s.figures.greedy.lastLengthMm, greedyQ.lastLengthMm);
        EXPECT_EQ(s.figures.best.lastLengthMm, q.lastLengthMm) << "the returned layout";
        EXPECT_FALSE(betterLayout(greedyQ, q));
        EXPECT_EQ(s.improved, betterLayout(q, greedyQ));
        // Colours, mirroring, the angle list, holes, margin and spacing: the layout check.
        verificarLayout(pecas, r, par, row.name);
        // Expectations alone would let the loop go on, so the test ends at the first failing row
        // instead of burying it under later ones.
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST_F(OptimizeTest, FindsAShorterLayoutThanGreedy) {
    auto par = parametros(130, 600, 2, 0, 3);
    Pecas greedy = tiras();
    const auto g = ExecutarEncaixe(greedy, par);
    Pecas pecas = tiras();
    TResultadoEncaixe r;
    const OptimizeSummary s = optimizeLayout(pecas, par, {}, rounds(6), r);
    EXPECT_TRUE(s.improved);
    // The gain must exceed 3 mm, well over the length tie, so a win on angles or area alone would
    // not pass.
    EXPECT_LT(measureLayout(r, par).lastLengthMm, measureLayout(g, par).lastLengthMm - 3);
    verificarLayout(pecas, r, par, "strip");
}

TEST_F(OptimizeTest, TheLastSheetSlidesTogetherOffTheRaster) {
    // Ten 10.3 mm bars in one column: on the raster each takes a whole number of cells, more
    // than its height and the spacing. At the end of the search they slide together to the
    // spacing, from every origin corner, and the layout stays legal.
    for (int origem = 0; origem <= 3; ++origem) {
        SCOPED_TRACE(::testing::Message() << "origin " << origem);
        auto par = parametros(40, 300, 1, 2, 4);
        par.ModoOrigem = origem;
        const auto barras = [] {
            Pecas p;
            for (int i = 0; i < 10; ++i)
                p.push_back(peca(retangulo(30, 10.3f)));
            return p;
        };
        Pecas greedy = barras();
        const LayoutQuality g = measureLayout(ExecutarEncaixe(greedy, par), par);
        EXPECT_GT(g.lastLengthMm, 2 + 10 * 14 - 4); // whole cells of 3.5 mm per bar
        Pecas pecas = barras();
        TResultadoEncaixe r;
        const OptimizeSummary s = optimizeLayout(pecas, par, {}, rounds(1), r);
        const LayoutQuality q = measureLayout(r, par);
        EXPECT_TRUE(s.improved);
        EXPECT_EQ(s.figures.best.lastLengthMm, q.lastLengthMm);
        EXPECT_LT(q.lastLengthMm, 2 + 10 * 10.3 + 9 * 1.1 + 0.5);
        EXPECT_GT(q.lastLengthMm, 2 + 10 * 10.3 + 9 * 1.0);
        verificarLayout(pecas, r, par, "slid");
        if (origem == 0) {
            EXPECT_LT(r.Chapas[0]->AlturaOcupadaMm, q.lastLengthMm + 1);
            EXPECT_GE(r.Chapas[0]->AlturaOcupadaMm, q.lastLengthMm);
        }
    }
}

TEST_F(OptimizeTest, EverySheetSlidesTogetherToTheSpacing) {
    // Sixteen 97.3 mm rectangles, eight to a full sheet: the raster leaves gaps of up to a
    // cell between neighbours, on the first sheet as on the last; every sheet is slid to the
    // spacing.
    auto par = parametros(800, 60, 1, 0, 4);
    Pecas pecas;
    for (int i = 0; i < 16; ++i)
        pecas.push_back(peca(retangulo(97.3f, 50)));
    TResultadoEncaixe r;
    optimizeLayout(pecas, par, {}, rounds(2), r);
    ASSERT_EQ(r.Chapas.size(), 2u);
    for (const auto &sheet : r.Chapas) {
        SCOPED_TRACE(::testing::Message() << "sheet " << sheet->Numero);
        std::vector<const geometry::TPecaNesting *> row(sheet->Pecas.begin(), sheet->Pecas.end());
        ASSERT_EQ(row.size(), 8u);
        std::sort(row.begin(), row.end(), [](auto *a, auto *b) { return a->PosXMm < b->PosXMm; });
        EXPECT_LT(row.front()->PosXMm, 0.01);
        for (std::size_t k = 1; k < row.size(); ++k)
            EXPECT_LE(row[k]->PosXMm - row[k - 1]->PosXMm - row[k - 1]->LarguraRotacionadaMm, 1.05);
        EXPECT_LT(sheet->LarguraOcupadaMm, 8 * 97.3 + 7 * 1.05 + 0.5);
    }
    verificarLayout(pecas, r, par, "rectangles");
}

TEST_F(OptimizeTest, AOneSheetLayoutIsSqueezedShorterAndStaysLegal) {
    struct Row {
        const char *name;
        int modo, origem;
        bool espelhar;
    };
    const Row rows[] = {
        {"every 90", 3, 0, false},
        {"every 180, mirror, top right", kModoAngulo180, 3, true},
        {"automatic, top left", kModoAnguloAutomatico, 1, false},
    };
    int shorter = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto par = parametros(130, 600, 2, 1, row.modo);
        par.ModoOrigem = row.origem;
        par.PermitirEspelhar = row.espelhar;
        OptimizeOptions plain = rounds(3);
        plain.maxSqueezeRounds = 0;
        Pecas unsqueezed = tiras();
        TResultadoEncaixe u;
        optimizeLayout(unsqueezed, par, {}, plain, u);
        const LayoutQuality before = measureLayout(u, par);

        OptimizeOptions o = rounds(3);
        o.maxSqueezeRounds = 15;
        Pecas pecas = tiras();
        TResultadoEncaixe r;
        const OptimizeSummary s = optimizeLayout(pecas, par, {}, o, r);
        const LayoutQuality q = measureLayout(r, par);
        EXPECT_EQ(s.figures.rounds, 3);
        EXPECT_EQ(s.figures.squeezeRounds, 15);
        EXPECT_EQ(s.figures.best.lastLengthMm, q.lastLengthMm);
        EXPECT_FALSE(betterLayout(before, q));
        ASSERT_EQ(r.Chapas.size(), 1u);
        shorter += q.lastLengthMm < before.lastLengthMm - kLengthTieMm ? 1 : 0;
        verificarLayout(pecas, r, par, row.name);
    }
    EXPECT_GE(shorter, 2) << "squeezing should shorten most of these strips";

    // Under a dozen parts the genetic rounds keep the whole time.
    auto par = parametros(130, 600, 2, 1, 3);
    Pecas few = tiras();
    few.pop_back();
    TResultadoEncaixe r;
    OptimizeOptions o = rounds(3);
    o.maxSqueezeRounds = 15;
    EXPECT_EQ(optimizeLayout(few, par, {}, o, r).figures.squeezeRounds, 0);
}

TEST_F(OptimizeTest, SqueezingReportsTheLayoutItKeeps) {
    // Stars and slivers with no spacing: the exact check rejects squeezed layouts after a
    // shorter one has passed, and their runs go on the caller's pieces too. The reports must
    // still give the layout the search keeps, which the slide at the end can only shorten.
    auto par = parametros(154, 351, 0, 0, 0);
    par.PermitirVazados = false;
    par.PermitirEspelhar = true;
    par.DividirPorCor = true;
    const auto pieces = [] {
        const std::vector<std::vector<PointF>> outlines = {
            {{0, 0}, {8.45530224f, 0}, {8.45530224f, 45.4134903f}, {51.4142952f, 45.4134903f},
             {51.4142952f, 53.8687935f}, {0, 53.8687935f}},
            {{0, 0}, {8.45530224f, 0}, {8.45530224f, 45.4134903f}, {51.4142952f, 45.4134903f},
             {51.4142952f, 53.8687935f}, {0, 53.8687935f}},
            {{0, 0}, {83.0355988f, 4.22455359f}, {2.80442834f, 5.19628906f}},
            {{0, 0}, {7.89005661f, 0}, {7.89005661f, 44.3411598f}, {70.1786346f, 44.3411598f},
             {70.1786346f, 52.2312164f}, {0, 52.2312164f}},
            {{0, 0}, {7.89005661f, 0}, {7.89005661f, 44.3411598f}, {70.1786346f, 44.3411598f},
             {70.1786346f, 52.2312164f}, {0, 52.2312164f}},
            {{66.4837799f, 33.7546959f}, {46.3584099f, 38.904892f}, {58.464859f, 55.7865105f},
             {39.7374458f, 46.7954483f}, {38.1602249f, 67.5093994f}, {29.5935383f, 48.584095f},
             {15.0706501f, 63.4380836f}, {20.6731377f, 43.4338951f}, {0, 45.4775734f},
             {17.150198f, 33.7546959f}, {3.81469727e-06f, 22.0318031f}, {20.6731415f, 24.0754929f},
             {15.0706558f, 4.07130814f}, {29.5935402f, 18.9252968f}, {38.160244f, 0},
             {39.737442f, 20.7139435f}, {58.4648628f, 11.722887f}, {46.3584099f, 28.6045036f}},
            {{0, 0}, {6.91519594f, 0}, {6.91519594f, 53.4647751f}, {75.017189f, 53.4647751f},
             {75.017189f, 60.3799706f}, {0, 60.3799706f}},
            {{0, 0}, {36.5824394f, 2.11902094f}, {4.11069727f, 7.72593641f}},
            {{0, 0}, {36.5824394f, 2.11902094f}, {4.11069727f, 7.72593641f}},
            {{0, 0}, {6.5885129f, 0}, {6.5885129f, 13.4114876f}, {20, 13.4114876f}, {20, 20},
             {0, 20}},
            {{36.224411f, 18.391613f}, {25.0325089f, 21.1153603f}, {31.8552132f, 30.3958874f},
             {21.5309258f, 25.2883816f}, {20.7920132f, 36.783226f}, {16.166193f, 26.2343273f},
             {8.21140766f, 34.5649261f}, {11.4485254f, 23.5105801f}, {0, 24.7789516f},
             {9.58537483f, 18.391613f}, {1.90734863e-06f, 12.0042677f}, {11.4485283f, 13.2726431f},
             {8.21141052f, 2.21829796f}, {16.1661949f, 10.5488977f}, {20.7920227f, 0},
             {21.5309258f, 11.4948444f}, {31.855217f, 6.38734341f}, {25.0325089f, 15.6678686f}},
            {{21.3228226f, 9.23305321f}, {14.3825388f, 11.3814468f}, {15.9921169f, 18.4661064f},
             {10.6614113f, 13.5298414f}, {5.33070517f, 18.4661064f}, {6.94028282f, 11.3814468f},
             {0, 9.23305225f}, {6.94028378f, 7.08465862f}, {5.3307066f, 0},
             {10.6614113f, 4.93626499f}, {15.9921207f, 1.90734863e-06f},
             {14.3825397f, 7.08465958f}},
            {{0, 0}, {7.30960083f, 0}, {7.30960083f, 55.6313095f}, {21.8283062f, 55.6313095f},
             {21.8283062f, 62.9409103f}, {0, 62.9409103f}},
            {{0, 0}, {12.7609272f, 0}, {12.7609272f, 7.2390728f}, {43.6228981f, 7.2390728f},
             {43.6228981f, 20}, {0, 20}},
            {{67.9013977f, 32.2890358f}, {49.1733742f, 37.2351837f}, {61.4173889f, 52.2447548f},
             {43.3588295f, 45.2382164f}, {44.4420395f, 64.578064f}, {33.9506989f, 48.2951012f},
             {23.4593544f, 64.578064f}, {24.5425663f, 45.2382164f}, {6.48400497f, 52.2447548f},
             {18.7280235f, 37.2351837f}, {0, 32.289032f}, {18.7280254f, 27.342886f},
             {6.48400879f, 12.3333111f}, {24.542572f, 19.3398533f}, {23.4593678f, 0},
             {33.9506989f, 16.2829685f}, {44.4420471f, 3.81469727e-06f}, {43.3588333f, 19.339859f},
             {61.4173889f, 12.3333149f}, {49.1733742f, 27.3428898f}},
        };
        Pecas p;
        for (const auto &o : outlines)
            p.push_back(peca(poligono(o), 0x336699));
        return p;
    };
    OptimizeOptions o = rounds(1, 2, 129);
    o.maxSqueezeRounds = 29;
    std::optional<LayoutQuality> reported;
    o.progress = [&](const OptimizeProgress &f) {
        if (f.squeezeRounds > 0)
            reported = f.best;
    };
    Pecas pecas = pieces();
    TResultadoEncaixe r;
    const OptimizeSummary s = optimizeLayout(pecas, par, {}, o, r);
    const LayoutQuality q = measureLayout(r, par);
    ASSERT_TRUE(reported) << "the fixture no longer squeezes";
    EXPECT_EQ(s.figures.best.lastLengthMm, q.lastLengthMm);
    EXPECT_LE(q.lastLengthMm, reported->lastLengthMm) << "a report gave a shorter layout";
    verificarLayout(pecas, r, par, "stars");
}

TEST_F(OptimizeTest, StalledSqueezingMovesOnAndKeepsOnlyBetterLayouts) {
    // Long enough for squeezing the best layout to stall and go on to the next kept layouts;
    // what the first 20 rounds found is never lost, and no report shows a worse layout than
    // the one before it.
    auto par = parametros(130, 600, 2, 1, 3);
    std::vector<LayoutQuality> reported;
    const auto run = [&](std::int64_t squeezing, Pecas &pecas, TResultadoEncaixe &r) {
        OptimizeOptions o = rounds(3);
        o.maxSqueezeRounds = squeezing;
        reported.clear();
        o.progress = [&](const OptimizeProgress &f) {
            if (f.squeezeRounds > 0)
                reported.push_back(f.best);
        };
        return optimizeLayout(pecas, par, {}, o, r);
    };
    Pecas shortRun = tiras();
    TResultadoEncaixe a;
    run(20, shortRun, a);
    Pecas longRun = tiras();
    TResultadoEncaixe b;
    const OptimizeSummary s = run(150, longRun, b);
    const LayoutQuality q = measureLayout(b, par);
    EXPECT_EQ(s.figures.squeezeRounds, 150);
    EXPECT_GE(s.figures.squeezeStarts, 2) << "squeezing never went on to another kept layout";
    EXPECT_EQ(s.figures.best.lastLengthMm, q.lastLengthMm);
    EXPECT_FALSE(betterLayout(measureLayout(a, par), q));
    ASSERT_FALSE(reported.empty()) << "the fixture no longer squeezes";
    for (std::size_t i = 1; i < reported.size(); ++i)
        EXPECT_FALSE(betterLayout(reported[i - 1], reported[i])) << "report " << i;
    EXPECT_FALSE(betterLayout(reported.back(), q));
    verificarLayout(longRun, b, par, "moved on");
}

TEST_F(OptimizeTest, TheSeedAloneDecidesWhateverTheThreads) {
    // The automatic mode, and the half-turn mode where the placement rule chooses the turn.
    for (int mode : {kModoAnguloAutomatico, kModoAngulo180}) {
        auto par = parametros(130, 600, 2, 0, mode);
        // Declared inside the mode loop, so each mode has its own reference: the layout made with
        // one thread, which the runs with 3 and 8 threads must equal exactly.
        std::vector<std::tuple<int, double, double, double, bool>> first;
        for (int threads : {1, 3, 8}) {
            Pecas pecas = tiras();
            TResultadoEncaixe r;
            optimizeLayout(pecas, par, {}, rounds(4, threads, 42), r);
            if (first.empty())
                first = layout(pecas);
            else
                EXPECT_EQ(layout(pecas), first) << "mode " << mode << ", " << threads << " threads";
        }
    }
}

TEST_F(OptimizeTest, AStopKeepsTheBestOfTheCompletedRounds) {
    auto par = parametros(130, 600, 2, 0, 3);
    Pecas reference = tiras();
    TResultadoEncaixe expected;
    OptimizeOptions two = rounds(2);
    two.maxSqueezeRounds = 0;
    optimizeLayout(reference, par, {}, two, expected);

    // Stopped during the third round: that round is dropped whole, no squeezing follows, and
    // the layout is the one of two rounds, built on the caller's pieces.
    std::atomic<bool> stop{false};
    OptimizeOptions o = rounds(50);
    TControleEncaixe c;
    c.Stop = &stop;
    o.progress = [&](const OptimizeProgress &f) {
        if (f.rounds == 2)
            stop = true;
    };
    Pecas pecas = tiras();
    TResultadoEncaixe r;
    const OptimizeSummary s = optimizeLayout(pecas, par, c, o, r);
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.figures.rounds, 2);
    EXPECT_EQ(layout(pecas), layout(reference));
    verificarLayout(pecas, r, par, "stopped");

    // A stop before the search begins keeps the greedy layout.
    Pecas greedy = tiras();
    ExecutarEncaixe(greedy, par);
    Pecas early = tiras();
    const OptimizeSummary e = optimizeLayout(early, par, c, rounds(50), r);
    EXPECT_TRUE(e.stopped);
    EXPECT_EQ(e.figures.rounds, 0);
    EXPECT_EQ(layout(early), layout(greedy));
}

TEST_F(OptimizeTest, TheTimeLimitEndsTheSearch) {
    // A clock that moves 50 ms at every reading runs out within a few rounds.
    std::uint32_t t = 0;
    OptimizeOptions o;
    o.seconds = 1;
    o.threads = 2;
    TControleEncaixe c;
    c.Relogio = [&t] { return t += 50; };
    auto par = parametros(130, 600, 2, 0, 3);
    Pecas pecas = tiras();
    TResultadoEncaixe r;
    const OptimizeSummary s = optimizeLayout(pecas, par, c, o, r);
    EXPECT_FALSE(s.stopped);
    EXPECT_LT(s.figures.rounds, 20);
    EXPECT_GE(s.figures.elapsedMs, 1000u);
    verificarLayout(pecas, r, par, "timed");
}

TEST_F(OptimizeTest, SquareWallsStayAtRightAngles) {
    // Oblong walls that the automatic angle search turns by a few degrees at no gain.
    const auto walls = [] {
        Pecas p;
        for (auto [w, h] : {std::pair{80, 60}, {60, 60}, {60, 60}, {60, 40}, {120, 60}, {80, 40}})
            p.push_back(peca(retangulo(static_cast<float>(w), static_cast<float>(h))));
        return p;
    };
    auto par = parametros(250, 250, 3, 5, 5);
    Pecas greedy = walls();
    const LayoutQuality gq = measureLayout(ExecutarEncaixe(greedy, par), par);
    // If the greedy run turned no wall, the loop below would pass without the search having
    // straightened anything.
    ASSERT_GT(gq.offRightAngles, 0) << "the fixture no longer shows the turned walls";
    for (std::int64_t n : {1, 3}) {
        Pecas pecas = walls();
        TResultadoEncaixe r;
        optimizeLayout(pecas, par, {}, rounds(n), r);
        const LayoutQuality q = measureLayout(r, par);
        EXPECT_EQ(q.offRightAngles, 0) << n << " rounds";
        // Right angles win only within the length tie, so the tidier layout may be longer than the
        // greedy one by that much and no more.
        EXPECT_LE(q.lastLengthMm, gq.lastLengthMm + kLengthTieMm);
        verificarLayout(pecas, r, par, "walls");
    }
}

TEST_F(OptimizeTest, NothingToSearchWhenNothingFits) {
    // The sheet is 100 by 100 and each piece has a side of at least 150, so none fits at any
    // angle.
    auto par = parametros(100, 100, 2, 5, 3);
    Pecas pecas;
    pecas.push_back(peca(retangulo(200, 50)));
    pecas.push_back(peca(retangulo(150, 150)));
    TResultadoEncaixe r;
    const OptimizeSummary s = optimizeLayout(pecas, par, {}, rounds(50), r);
    // Of the 50 rounds allowed none runs; the one evaluation is the greedy layout itself.
    EXPECT_EQ(s.figures.rounds, 0);
    EXPECT_EQ(s.figures.evaluations, 1);
    EXPECT_TRUE(r.Chapas.empty());
    EXPECT_FALSE(s.improved);
}

TEST_F(OptimizeTest, TheRunFollowsAGivenOrderAndRotations) {
    auto par = parametros(400, 400, 2, 0, 3);
    Pecas pecas;
    pecas.push_back(peca(retangulo(30, 10)));
    pecas.push_back(peca(retangulo(50, 20)));
    TControleEncaixe c;
    c.Plan.Order = {0, 1};
    c.Plan.PieceAngles = {{90}, {}};
    const auto r = ExecutarEncaixe(pecas, par, c);
    ASSERT_EQ(r.Chapas.size(), 1u);
    ASSERT_EQ(r.Chapas[0]->Pecas.size(), 2u);
    EXPECT_EQ(r.Chapas[0]->Pecas[0], pecas[0].get()) << "the given order, not the largest first";
    EXPECT_EQ(pecas[0]->AnguloRotacao, 90);
    EXPECT_EQ(pecas[1]->AnguloRotacao, 0);

    // A rotation that fits nowhere gives way to the mode's own.
    auto estreita = parametros(40, 400, 2, 0, 3);
    Pecas longa;
    longa.push_back(peca(retangulo(10, 50)));
    TControleEncaixe deitada;
    deitada.Plan.PieceAngles = {{90}};
    ExecutarEncaixe(longa, estreita, deitada);
    EXPECT_TRUE(longa[0]->Encaixou);
    EXPECT_EQ(longa[0]->AnguloRotacao, 0);

    // A stop request ends the run before its next piece.
    std::atomic<bool> stop{true};
    TControleEncaixe parar;
    parar.Stop = &stop;
    const auto s = ExecutarEncaixe(pecas, par, parar);
    EXPECT_TRUE(s.Stopped);
    EXPECT_TRUE(s.Chapas.empty());
}

TEST_F(OptimizeTest, AStopEndsTheRunWithinThePieceItWorksOut) {
    // One piece in the automatic mode: the angle search tries a score of rotations, each
    // reading the run's clock as it builds and scans the mask. A stop raised at the third
    // reading (in the first rotation's scan) ends the run there: the piece is not placed and
    // no further rotation is worked out.
    auto par = parametros(400, 400, 3, 5, kModoAnguloAutomatico);
    const auto runWith = [&](int stopAt, std::atomic<bool> &stop, int &readings) {
        Pecas pecas;
        pecas.push_back(peca(ele(120, 80, 20)));
        TControleEncaixe c;
        c.Tuning.Threads = 1;
        c.Stop = &stop;
        c.Relogio = [&] {
            if (++readings == stopAt)
                stop = true;
            return 0u;
        };
        const TResultadoEncaixe r = ExecutarEncaixe(pecas, par, c);
        return std::pair{r.Stopped && r.Chapas.empty(), pecas[0]->Encaixou};
    };
    std::atomic<bool> never{false};
    int all = 0;
    EXPECT_EQ(runWith(-1, never, all), std::pair(false, true));
    ASSERT_GT(all, 20) << "the fixture no longer tries many rotations";

    std::atomic<bool> stop{false};
    int readings = 0;
    EXPECT_EQ(runWith(3, stop, readings), std::pair(true, false));
    EXPECT_LE(readings, 4) << "rotations were still worked out after the stop";
}

// A closed outline of 30,000 points, every mask cell of its spacing band's edge left to the
// pen: each rotation the gravity rule tries widens the whole outline once.
Pecas longOutline() {
    std::vector<PointF> points;
    constexpr int kPoints = 30000;
    for (int k = 0; k < kPoints; ++k) {
        const double a = 2 * M_PI * k / kPoints;
        const double r = 300 + 30 * std::sin(9 * a) + (k % 2 == 0 ? 0.05 : -0.05);
        points.emplace_back(static_cast<float>(320 + r * std::cos(a)),
                            static_cast<float>(320 + r * std::sin(a)));
    }
    Pecas pecas;
    pecas.push_back(peca(poligono(points)));
    return pecas;
}

TEST_F(OptimizeTest, TheTimeLimitCutsTheRunsOfARoundShort) {
    // The first round's runs of the gravity rule take a minute each here (a widening per
    // rotation); the clock runs out a few readings into that round. The runs give up within
    // their rotation, so the search ends at once (ctest's time-out guards this) with the
    // round dropped and the greedy layout kept.
    auto par = parametros(1220, 1220, 15, 15, kModoAnguloAutomatico);
    Pecas greedy = longOutline();
    ExecutarEncaixe(greedy, par);
    Pecas pecas = longOutline();
    int readings = 0;
    OptimizeOptions o;
    o.seconds = 10;
    o.threads = 2;
    TControleEncaixe c;
    c.Relogio = [&readings] { return ++readings < 8 ? 0u : 60000u; };
    TResultadoEncaixe r;
    c.Tuning.Policy.pendingAtEveryEdge = true;
    const OptimizeSummary s = optimizeLayout(pecas, par, c, o, r);
    EXPECT_FALSE(s.stopped);
    EXPECT_EQ(s.figures.rounds, 0);
    EXPECT_EQ(s.figures.evaluations, 1);
    EXPECT_FALSE(s.improved);
    EXPECT_EQ(layout(pecas), layout(greedy));
}

TEST_F(OptimizeTest, AGreedyRunThatUsesUpTheLimitEndsTheSearch) {
    // The limit counts from the greedy run, which is always completed: when it is used up
    // there, no round is begun and the greedy layout is kept.
    auto par = parametros(130, 600, 2, 0, kModoAnguloAutomatico);
    Pecas greedy = tiras();
    ExecutarEncaixe(greedy, par);
    int readings = 0;
    OptimizeOptions o;
    o.seconds = 1;
    o.threads = 2;
    TControleEncaixe c;
    c.Relogio = [&readings] { return ++readings == 1 ? 0u : 1000u; };
    Pecas pecas = tiras();
    TResultadoEncaixe r;
    const OptimizeSummary s = optimizeLayout(pecas, par, c, o, r);
    EXPECT_FALSE(s.stopped);
    EXPECT_EQ(s.figures.rounds, 0);
    EXPECT_EQ(s.figures.evaluations, 1);
    EXPECT_EQ(s.figures.elapsedMs, 1000u);
    EXPECT_EQ(layout(pecas), layout(greedy));
    verificarLayout(pecas, r, par, "greedy only");
}

TEST_F(OptimizeTest, AGivenHeadAndKeptMasksChangeNoLayout) {
    struct Row {
        const char *name;
        int modo, origem;
        bool espelhar, cor;
        double altura;
        TRegraPosicao regra;
    };
    const Row rows[] = {
        {"automatic, top left, by colour", 5, 1, false, true, 220, TRegraPosicao::MaisBaixa},
        {"every 90, mirror, top right", 3, 3, true, false, 220, TRegraPosicao::MaisBaixa},
        {"every 45, two sheets", 2, 0, false, false, 150, TRegraPosicao::MaisBaixa},
        {"every 180, gravity rule", kModoAngulo180, 2, false, false, 220, TRegraPosicao::Gravidade},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto par = parametros(250, row.altura, 3, 5, row.modo);
        par.ModoOrigem = row.origem;
        par.PermitirEspelhar = row.espelhar;
        par.DividirPorCor = row.cor;

        // The run's own order, then the same head with the rest of the order reversed.
        Pecas pecas = pecasVariadas();
        if (row.cor)
            pecas.pop_back(); // the piece without a colour would have a sheet to itself
        TControleEncaixe keeping;
        keeping.Tuning.Masks = NovoCacheMascaras();
        keeping.Plan.PieceRules.assign(pecas.size(), row.regra);
        const TResultadoEncaixe first = ExecutarEncaixe(pecas, par, keeping);
        std::vector<std::pair<int, std::size_t>> placed;
        for (std::size_t i = 0; i < pecas.size(); ++i)
            ASSERT_TRUE(pecas[i]->Encaixou);
        for (const auto &sheet : first.Chapas)
            for (const auto *p : sheet->Pecas)
                for (std::size_t i = 0; i < pecas.size(); ++i)
                    if (pecas[i].get() == p)
                        placed.emplace_back(sheet->Numero, i);
        const std::size_t h = first.Head.size() / 2;
        ASSERT_GE(h, 2u);
        EXPECT_LE(first.Head.size(), first.Chapas[0]->Pecas.size()) << "the first sheet only";
        if (row.altura < 200) {
            ASSERT_GE(first.Chapas.size(), 2u);
        }
        TControleEncaixe c;
        c.Plan.PieceRules = keeping.Plan.PieceRules;
        for (std::size_t k = 0; k < h; ++k)
            c.Plan.Order.push_back(placed[k].second);
        for (std::size_t k = pecas.size(); k-- > h;)
            c.Plan.Order.push_back(placed[k].second);
        if (row.cor)
            std::stable_sort(
                c.Plan.Order.begin(), c.Plan.Order.end(),
                [&](std::size_t a, std::size_t b) { return pecas[a]->CorRGB < pecas[b]->CorRGB; });
        const TResultadoEncaixe searched = ExecutarEncaixe(pecas, par, c);
        const auto expected = layout(pecas);

        // The first run's masks alone, then with its head's placements.
        c.Tuning.Masks = keeping.Tuning.Masks;
        ExecutarEncaixe(pecas, par, c);
        EXPECT_EQ(layout(pecas), expected) << "kept masks";
        c.Plan.Head.assign(first.Head.begin(), first.Head.begin() + static_cast<std::ptrdiff_t>(h));
        const TResultadoEncaixe given = ExecutarEncaixe(pecas, par, c);
        EXPECT_EQ(layout(pecas), expected) << "kept masks and head";
        EXPECT_EQ(given.Head, searched.Head);
        EXPECT_EQ(given.Chapas.size(), searched.Chapas.size());
        verificarLayout(pecas, given, par, row.name);
    }

    // The head is taken as given, not searched again.
    auto par = parametros(400, 400, 0, 0, 3);
    Pecas pecas;
    pecas.push_back(peca(retangulo(30, 10)));
    TControleEncaixe c;
    c.Plan.Head = {{10, 20, 90, false}};
    const auto r = ExecutarEncaixe(pecas, par, c);
    EXPECT_EQ(pecas[0]->AnguloRotacao, 90);
    EXPECT_NEAR(pecas[0]->PosXMm, 10.5 * kCelulaMm, kCelulaMm / 2);
    EXPECT_NEAR(pecas[0]->PosYMm, 20.5 * kCelulaMm, kCelulaMm / 2);
    EXPECT_EQ(r.Head, c.Plan.Head);
}

TEST_F(OptimizeTest, CopiesOfThePiecesShareOneMaskCacheAndKeepTheirLayouts) {
    // Four copies of one piece list, each run on a thread of its own in three orders, twice:
    // with one mask cache for all the copies or a cache each, every run gives the layout of a
    // run without a cache. The shared cache keeps each mask once for all the copies, and
    // serves no run of other parameters.
    using Layout = decltype(layout(Pecas{}));
    struct Row {
        const char *name;
        int modo;
        bool espelhar;
        double altura;
        bool pendentes; // every band-edge cell left to the pen, answered from several threads
    };
    const Row rows[] = {
        {"automatic", 5, false, 220, false},
        {"every 90, mirror", 3, true, 220, false},
        {"every 45, two sheets", 2, false, 150, false},
        {"automatic, pending cells", 5, false, 220, true},
    };
    constexpr std::size_t kCopias = 4;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto par = parametros(250, row.altura, 3, 5, row.modo);
        par.PermitirEspelhar = row.espelhar;
        const std::size_t n = pecasVariadas().size();
        // The run's own order, the reverse of the list, and a fixed shuffle.
        std::vector<std::vector<std::size_t>> orders(3);
        for (std::size_t i = n; i-- > 0;)
            orders[1].push_back(i);
        orders[2] = orders[1];
        std::shuffle(orders[2].begin(), orders[2].end(), std::mt19937(7));
        const auto run = [&](Pecas &pecas, const std::vector<std::size_t> &order,
                             const std::shared_ptr<TCacheMascaras> &cache, const TParametrosEncaixe &p) {
            TControleEncaixe c;
            c.Plan.Order = order;
            c.Tuning.Masks = cache;
            c.Tuning.Threads = 1;
            c.Tuning.Policy.pendingAtEveryEdge = row.pendentes;
            ExecutarEncaixe(pecas, p, c);
            return layout(pecas);
        };
        std::vector<Layout> expected;
        for (const auto &order : orders) {
            Pecas pecas = pecasVariadas();
            expected.push_back(run(pecas, order, nullptr, par));
        }

        for (const bool shared : {false, true}) {
            SCOPED_TRACE(shared ? "one cache" : "a cache each");
            std::vector<Pecas> copias;
            std::vector<std::shared_ptr<TCacheMascaras>> caches;
            const auto comum = NovoCacheMascaras();
            for (std::size_t k = 0; k < kCopias; ++k) {
                copias.push_back(pecasVariadas());
                if (shared)
                    CompartilharMascaras(*comum, copias.back());
                caches.push_back(shared ? comum : NovoCacheMascaras());
            }
            // By copy: the order run and the layout it gave.
            std::vector<std::vector<std::pair<std::size_t, Layout>>> got(kCopias);
            std::vector<std::exception_ptr> errors(kCopias);
            std::vector<std::thread> threads;
            for (std::size_t k = 0; k < kCopias; ++k)
                threads.emplace_back([&, k] {
                    try {
                        for (std::size_t i = 0; i < 2 * orders.size(); ++i) {
                            const std::size_t o = (i + k) % orders.size();
                            got[k].emplace_back(o, run(copias[k], orders[o], caches[k], par));
                        }
                    } catch (...) {
                        errors[k] = std::current_exception();
                    }
                });
            for (std::thread &t : threads)
                t.join();
            for (std::size_t k = 0; k < kCopias; ++k) {
                ASSERT_FALSE(errors[k]) << "copy " << k;
                for (const auto &[o, l] : got[k])
                    EXPECT_EQ(l, expected[o]) << "copy " << k << ", order " << o;
            }
            if (!shared)
                continue;

            // A fifth copy shared finds every mask kept; one not shared keeps its own.
            const std::size_t kept = MascarasGuardadas(*comum);
            ASSERT_GT(kept, n);
            Pecas quinta = pecasVariadas();
            CompartilharMascaras(*comum, quinta);
            for (std::size_t o = 0; o < orders.size(); ++o)
                EXPECT_EQ(run(quinta, orders[o], comum, par), expected[o]) << "order " << o;
            EXPECT_EQ(MascarasGuardadas(*comum), kept);
            Pecas alheia = pecasVariadas();
            EXPECT_EQ(run(alheia, orders[0], comum, par), expected[0]);
            EXPECT_GT(MascarasGuardadas(*comum), kept);

            // Another spacing: the cache is left alone, and the layout is that spacing's.
            const std::size_t before = MascarasGuardadas(*comum);
            auto outra = par;
            outra.EspacamentoMm = 6;
            Pecas semCache = pecasVariadas();
            const Layout own = run(semCache, orders[0], nullptr, outra);
            EXPECT_NE(own, expected[0]);
            EXPECT_EQ(run(quinta, orders[0], comum, outra), own);
            EXPECT_EQ(MascarasGuardadas(*comum), before);
        }
    }
}

TEST_F(OptimizeTest, TheGravityRuleTurnsTheWideSideTowardsTheOriginEdge) {
    // A triangle with its apex down, turned 0 or 180 degrees: both take the same box, so the
    // own rule keeps the first angle; the gravity rule turns the wide side towards the origin
    // edge, from every corner.
    auto meiaVolta = parametros(200, 200, 0, 0, kModoAngulo180);
    for (int origem = 0; origem < 4; ++origem) {
        const bool topo = origem == 1 || origem == 3;
        for (const auto &[rule, angle] : {std::pair{TRegraPosicao::MaisBaixa, 0.0},
                                          std::pair{TRegraPosicao::Gravidade, topo ? 0.0 : 180.0}}) {
            meiaVolta.ModoOrigem = origem;
            Pecas triangulo;
            triangulo.push_back(peca(poligono({{0, 0}, {60, 0}, {30, 50}})));
            TControleEncaixe c;
            c.Plan.PieceRules = {rule};
            ExecutarEncaixe(triangulo, meiaVolta, c);
            EXPECT_EQ(triangulo[0]->AnguloRotacao, angle)
                << "rule " << static_cast<int>(rule) << ", origin " << origem;
        }
    }
}

} // namespace
} // namespace lumbrava::nesting
