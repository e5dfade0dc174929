#include "nesting/uNestOptimize.h"

#include "NestRunFixtures.h"
#include "i18n/uNestI18n.h"
#include "nesting/uNestAngles.h"
#include "platform/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>

namespace lumbrava::nesting {
namespace {

using namespace fixtures;

class OptimizeTest : public RunInPortuguese {};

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
        ASSERT_EQ(r.Chapas.size(), 1u);
        const LayoutQuality q = measureLayout(r, par);
        EXPECT_EQ(q.placed, 12);
        EXPECT_EQ(q.sheets, 1);
        EXPECT_EQ(q.offRightAngles, 0);
        // The pieces start at the origin corner's edges, so the used extent is the far edge's
        // distance from there, the same whichever corner the filling starts from.
        EXPECT_GT(q.lastLengthMm, 5);
        EXPECT_LT(q.lastLengthMm, 200) << "origin " << origem;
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

        Pecas greedy = pecasVariadas();
        const auto g = ExecutarEncaixe(greedy, par);
        Pecas pecas = pecasVariadas();
        TResultadoEncaixe r;
        const OptimizeSummary s = optimizeLayout(pecas, par, {}, rounds(3), r);

        EXPECT_EQ(s.figures.rounds, 3);
        // The greedy layout, three rounds, and in the automatic mode perhaps the tidy pass.
        EXPECT_GE(s.figures.evaluations, 1 + 3 * 16);
        EXPECT_LE(s.figures.evaluations, 1 + 3 * 16 + (row.modo == 5 ? 1 : 0));
        EXPECT_FALSE(s.stopped);
        const LayoutQuality greedyQ = measureLayout(g, par);
        const LayoutQuality q = measureLayout(r, par);
        EXPECT_EQ(s.figures.greedy.lastLengthMm, greedyQ.lastLengthMm);
        EXPECT_EQ(s.figures.best.lastLengthMm, q.lastLengthMm) << "the returned layout";
        EXPECT_FALSE(betterLayout(greedyQ, q));
        EXPECT_EQ(s.improved, betterLayout(q, greedyQ));
        // Colours, mirroring, the angle list, holes, margin and spacing: the layout check.
        verificarLayout(pecas, r, par, row.name);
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

TEST_F(OptimizeTest, TheSeedAloneDecidesWhateverTheThreads) {
    // The automatic mode, and the half-turn mode where the placement rule chooses the turn.
    for (int mode : {kModoAnguloAutomatico, kModoAngulo180}) {
        auto par = parametros(130, 600, 2, 0, mode);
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
    o.stop = &stop;
    o.progress = [&](const OptimizeProgress &f) {
        if (f.rounds == 2)
            stop = true;
    };
    Pecas pecas = tiras();
    TResultadoEncaixe r;
    const OptimizeSummary s = optimizeLayout(pecas, par, {}, o, r);
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.figures.rounds, 2);
    EXPECT_EQ(layout(pecas), layout(reference));
    verificarLayout(pecas, r, par, "stopped");

    // A stop before the search begins keeps the greedy layout.
    Pecas greedy = tiras();
    ExecutarEncaixe(greedy, par);
    Pecas early = tiras();
    OptimizeOptions now = rounds(50);
    now.stop = &stop;
    const OptimizeSummary e = optimizeLayout(early, par, {}, now, r);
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
    o.clock = [&t] { return t += 50; };
    auto par = parametros(130, 600, 2, 0, 3);
    Pecas pecas = tiras();
    TResultadoEncaixe r;
    const OptimizeSummary s = optimizeLayout(pecas, par, {}, o, r);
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
    ASSERT_GT(gq.offRightAngles, 0) << "the fixture no longer shows the turned walls";
    for (std::int64_t n : {1, 3}) {
        Pecas pecas = walls();
        TResultadoEncaixe r;
        optimizeLayout(pecas, par, {}, rounds(n), r);
        const LayoutQuality q = measureLayout(r, par);
        EXPECT_EQ(q.offRightAngles, 0) << n << " rounds";
        EXPECT_LE(q.lastLengthMm, gq.lastLengthMm + kLengthTieMm);
        verificarLayout(pecas, r, par, "walls");
    }
}

TEST_F(OptimizeTest, NothingToSearchWhenNothingFits) {
    auto par = parametros(100, 100, 2, 5, 3);
    Pecas pecas;
    pecas.push_back(peca(retangulo(200, 50)));
    pecas.push_back(peca(retangulo(150, 150)));
    TResultadoEncaixe r;
    const OptimizeSummary s = optimizeLayout(pecas, par, {}, rounds(50), r);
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
    c.Order = {0, 1};
    c.PieceAngles = {{90}, {}};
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
    deitada.PieceAngles = {{90}};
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
        keeping.Masks = NovoCacheMascaras();
        keeping.PieceRules.assign(pecas.size(), row.regra);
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
        c.PieceRules = keeping.PieceRules;
        for (std::size_t k = 0; k < h; ++k)
            c.Order.push_back(placed[k].second);
        for (std::size_t k = pecas.size(); k-- > h;)
            c.Order.push_back(placed[k].second);
        if (row.cor)
            std::stable_sort(c.Order.begin(), c.Order.end(), [&](std::size_t a, std::size_t b) {
                return pecas[a]->CorRGB < pecas[b]->CorRGB;
            });
        const TResultadoEncaixe searched = ExecutarEncaixe(pecas, par, c);
        const auto expected = layout(pecas);

        // The first run's masks alone, then with its head's placements.
        c.Masks = keeping.Masks;
        ExecutarEncaixe(pecas, par, c);
        EXPECT_EQ(layout(pecas), expected) << "kept masks";
        c.Head.assign(first.Head.begin(), first.Head.begin() + static_cast<std::ptrdiff_t>(h));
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
    c.Head = {{10, 20, 90, false}};
    const auto r = ExecutarEncaixe(pecas, par, c);
    EXPECT_EQ(pecas[0]->AnguloRotacao, 90);
    EXPECT_NEAR(pecas[0]->PosXMm, 10.5 * kCelulaMm, kCelulaMm / 2);
    EXPECT_NEAR(pecas[0]->PosYMm, 20.5 * kCelulaMm, kCelulaMm / 2);
    EXPECT_EQ(r.Head, c.Head);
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
            c.PieceRules = {rule};
            ExecutarEncaixe(triangulo, meiaVolta, c);
            EXPECT_EQ(triangulo[0]->AnguloRotacao, angle)
                << "rule " << static_cast<int>(rule) << ", origin " << origem;
        }
    }
}

} // namespace
} // namespace lumbrava::nesting
