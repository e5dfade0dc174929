// The fast placement run against the plain reference path, and its independence of the
// number of threads: the layouts must be the same, piece by piece.

#include "nesting/uNestRun.h"

#include "NestRunFixtures.h"
#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Matrix.h"
#include "geometry/uNestRefine.h"
#include "nesting/uNestMasks.h"
#include "nesting/uNestPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace lumbrava::nesting {
namespace {

using gdiplus::FillMode;
using gdiplus::GraphicsPath;
using gdiplus::PointF;
using gdiplus::RectF;
using geometry::TPecaNesting;
using fixtures::peca;
using fixtures::Pecas;

// Rectangles, rings (whose holes take small pieces), stars and L shapes of random sizes in
// three colours; `n` pieces from `seed`.
Pecas misturadas(int n, unsigned seed, float menor, float maior) {
    // The standard fixes this engine's sequence for a given seed, so a failing case can be run
    // again on the same pieces. The distribution's mapping to floats is left to the standard
    // library, so the sizes may differ between libraries.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> size(menor, maior);
    const std::int32_t cores[] = {-1, 0xC03020, 0x2040A0};
    Pecas pecas;
    for (int i = 0; i < n; ++i) {
        // Both sizes are drawn whatever the shape, though rings and stars use only w. Each piece
        // takes its draws in the same order, so changing one shape's code does not shift the sizes
        // of the pieces after it.
        const float w = size(random), h = size(random);
        auto path = std::make_unique<GraphicsPath>(FillMode::Alternate);
        // Shapes go round in fours and colours in threes, so 12 pieces in a row meet every pairing
        // of shape and colour once.
        switch (i % 4) {
        case 0:
            path->AddRectangle(RectF(0, 0, w, h));
            break;
        case 1:
            // Two circles round one centre: under the alternate fill the inner one, half as wide,
            // is a hole. A ring 110 mm wide has a hole 55 mm across, room for the smallest pieces;
            // one of 12 mm has a hole of only 6 mm.
            for (float r : {w / 2, w / 4}) {
                std::vector<PointF> circle;
                // 28 steps of 0.2243995 rad make one full turn; the polygon closes itself, so the
                // first point is not repeated.
                for (int k = 0; k < 28; ++k)
                    circle.emplace_back(static_cast<float>(w / 2 + r * std::cos(k * 0.2243995)),
                                        static_cast<float>(w / 2 + r * std::sin(k * 0.2243995)));
                path->AddPolygon(circle);
            }
            break;
        case 2: {
            std::vector<PointF> star;
            for (int k = 0; k < 10; ++k) {
                // Tips at w / 2 alternate with notches at w / 5: ten points, five of them tips.
                // The first tip is at a quarter turn, which puts it at (w / 2, 0).
                const double r = k % 2 ? w / 5 : w / 2;
                const double a = 1.5707963 + k * 0.62831853;
                star.emplace_back(static_cast<float>(w / 2 + r * std::cos(a)),
                                  static_cast<float>(w / 2 - r * std::sin(a)));
            }
            path->AddPolygon(star);
            // The tips do not reach every side of the w by w square: the leftmost one stands about
            // 0.02 w inside it. The shift makes the star's box begin at (0, 0), as the boxes of
            // the other shapes do.
            const RectF b = path->GetBounds();
            const gdiplus::Matrix toOrigin(1, 0, 0, 1, -b.X, -b.Y);
            path->Transform(toOrigin);
            break;
        }
        default: {
            // The arms are a third of the shorter side thick, so the L cannot fold over itself.
            // With w = 60 and h = 30, t is 10 and the inner corner is at (10, 20).
            const float t = std::min(w, h) / 3;
            path->AddPolygon(
                std::vector<PointF>{{0, 0}, {t, 0}, {t, h - t}, {w, h - t}, {w, h}, {0, h}});
            break;
        }
        }
        pecas.push_back(peca(std::move(path), cores[i % 3]));
    }
    return pecas;
}

// Everything of a layout: per piece its sheet, place, angle, mirroring and final outline;
// per sheet its number, label, pieces in order and figures; and the mask count.
using Layout = std::tuple<std::vector<std::tuple<int, double, double, double, bool, bool,
                                                 std::vector<PointF>>>,
                          std::vector<std::tuple<int, std::string, std::vector<int>, double,
                                                 double, double>>,
                          std::int64_t>;

// Copies everything out of the pieces and the result, because the tests run the same pieces again
// and each run overwrites their placement. The tuples compare with plain ==, so a position that
// differs in its last bit is a failure.
Layout layout(const Pecas &pecas, const TResultadoEncaixe &r) {
    Layout out;
    // A piece left unplaced has no final outline; it enters with an empty list of points, so being
    // left out is compared too.
    for (const auto &p : pecas)
        std::get<0>(out).emplace_back(p->IndiceChapa, p->PosXMm, p->PosYMm, p->AnguloRotacao,
                                      p->Espelhada, p->Encaixou,
                                      p->PathFinal ? p->PathFinal->points() : std::vector<PointF>{});
    // The sheets point to their pieces; the pointers become indices in the input list, which keep
    // the order of placing and can be read in a failure message.
    for (const auto &c : r.Chapas) {
        std::vector<int> indices;
        for (const TPecaNesting *q : c->Pecas)
            for (std::size_t i = 0; i < pecas.size(); ++i)
                if (pecas[i].get() == q)
                    indices.push_back(static_cast<int>(i));
        std::get<1>(out).emplace_back(c->Numero, c->IdentificadorCor, indices, c->LarguraOcupadaMm,
                                      c->AlturaOcupadaMm, c->AreaUtilMm);
    }
    // With the mask count in the layout, a faster path has to count the masks the reference path
    // counts, even where it reuses one. FitCount is not part of it; the thread test below compares
    // that on its own.
    std::get<2>(out) = r.MaskCount;
    return out;
}

// The layout on `threads` threads under `politica`.
Layout executarCom(Pecas &pecas, const TParametrosEncaixe &par, int threads,
                   const RunPolicy &politica, std::vector<TRegraPosicao> regras = {},
                   double celula = 0) {
    TControleEncaixe controle;
    controle.Tuning.Threads = threads;
    controle.Tuning.Policy = politica;
    controle.Plan.PieceRules = std::move(regras);
    controle.Tuning.CelulaMm = celula;
    // The layout has to be taken before the next run on these pieces, while both they and the
    // result still describe this one.
    const TResultadoEncaixe r = ExecutarEncaixe(pecas, par, controle);
    return layout(pecas, r);
}

// The layout on `threads` threads, on the reference path or the fast one (with `everyEdge`,
// every band-edge centre left to the pen).
Layout executar(Pecas &pecas, const TParametrosEncaixe &par, int threads, bool referencia,
                std::vector<TRegraPosicao> regras = {}, double celula = 0,
                bool everyEdge = false) {
    // The flag is set after the base policy is chosen, so it replaces the value in either policy,
    // the reference one included.
    RunPolicy politica = referencia ? RunPolicy::Reference() : RunPolicy{};
    politica.pendingAtEveryEdge = everyEdge;
    return executarCom(pecas, par, threads, politica, std::move(regras), celula);
}

// One row of settings. modo is the angle mode: 0, 1 and 2 turn by 10, 30 and 45 degrees, 3 is
// orthogonal, 4 fixed at 0 and 5 automatic. origem is the starting corner: 0 bottom-left, 1
// top-left, 2 bottom-right, 3 top-right.
struct Caso {
    const char *nome;
    int modo;
    int origem;
    bool vazados;
    bool espelhar;
    bool cor;
    double espacamento;
    double margem;
};

// The sheet's size is not part of the case, so each test picks one small enough for its pieces to
// need several sheets.
TParametrosEncaixe parametros(const Caso &c, double largura, double altura) {
    TParametrosEncaixe par;
    par.ChapaLMm = largura;
    par.ChapaAMm = altura;
    par.ModoAngulo = c.modo;
    par.ModoOrigem = c.origem;
    par.PermitirVazados = c.vazados;
    par.PermitirEspelhar = c.espelhar;
    par.DividirPorCor = c.cor;
    par.EspacamentoMm = c.espacamento;
    par.MargemMm = c.margem;
    return par;
}

TEST(EncaixeRapido, SameLayoutsAsTheReferencePath) {
    // A sheet small enough for several sheets, rings with holes that take the small pieces.
    const Caso casos[] = {
        {"auto", 5, 0, true, false, false, 5, 5},
        {"auto, top-right, mirror", 5, 3, true, true, false, 3, 0},
        {"auto, no holes, by colour", 5, 1, false, false, true, 4, 8},
        {"every 10", 0, 0, true, false, false, 2, 5},
        {"every 30, bottom-right, mirror", 1, 2, true, true, false, 6, 3},
        {"every 45, no holes", 2, 0, false, false, false, 0, 0},
        {"orthogonal, top-left, by colour", 3, 1, true, false, true, 0, 10},
        {"fixed 0, top-right, mirror", 4, 3, false, true, false, 10, 2},
    };
    // The reference path on one thread is the yardstick. The fast path is held to it first on one
    // thread and then on four, so a failure in the last line alone points to the sharing of work
    // and not to the shortcuts.
    for (const Caso &c : casos) {
        const TParametrosEncaixe par = parametros(c, 260, 240);
        // The seed follows the angle mode, so the three automatic cases nest the same 24 pieces
        // and differ only in their settings.
        Pecas pecas = misturadas(c.modo == 0 ? 18 : 24, 7u + static_cast<unsigned>(c.modo), 12, 110);
        const Layout referencia = executar(pecas, par, 1, true);
        // Guards the test itself: on a single sheet the comparison would say nothing about closing
        // a sheet and carrying the remaining pieces to the next.
        EXPECT_GE(std::get<1>(referencia).size(), 2u) << c.nome << ": more than one sheet";
        EXPECT_EQ(executar(pecas, par, 1, false), referencia) << c.nome << ", one thread";
        EXPECT_EQ(executar(pecas, par, 4, false), referencia) << c.nome << ", four threads";
    }
}

TEST(EncaixeRapido, TheGravityRuleMatchesTheReferencePathFromEachCorner) {
    // The gravity rule for every piece, then mixed piece by piece with the own rule, from
    // every origin corner: the layouts are legal and the fast path finds exactly the
    // reference path's positions.
    for (int caso = 0; caso < 2; ++caso) {
        // Mirroring is on only from the top-left corner and division by colour only from the
        // bottom-right one, so each meets the gravity rule once per case.
        for (int origem = 0; origem < 4; ++origem) {
            TParametrosEncaixe par;
            par.ChapaLMm = 260;
            par.ChapaAMm = 240;
            par.ModoAngulo = caso == 0 ? 3 : 5;
            par.ModoOrigem = origem;
            par.EspacamentoMm = 3;
            par.MargemMm = 4;
            par.PermitirEspelhar = origem == 1;
            par.DividirPorCor = origem == 2;
            Pecas pecas = misturadas(20, 40u + static_cast<unsigned>(caso), 12, 110);
            // One rule per piece, in the order of the input list. In the mixed case the even
            // indices take gravity, which by the cycle of shapes are the rectangles and stars; the
            // rings and L shapes keep the own rule.
            std::vector<TRegraPosicao> porPeca;
            for (std::size_t i = 0; i < pecas.size(); ++i)
                porPeca.push_back(caso == 0 || i % 2 == 0 ? TRegraPosicao::Gravidade
                                                          : TRegraPosicao::MaisBaixa);
            const std::string nome = std::string(caso == 0 ? "gravity" : "mixed") + ", origin " +
                                     std::to_string(origem);
            // This run is made here and not through executar, because the legality check needs the
            // result itself, and needs it before the next run overwrites the pieces.
            TControleEncaixe controle;
            controle.Plan.PieceRules = porPeca;
            const TResultadoEncaixe r = ExecutarEncaixe(pecas, par, controle);
            fixtures::verificarLayout(pecas, r, par, nome);
            const Layout rapido = layout(pecas, r);
            EXPECT_GE(std::get<1>(rapido).size(), 2u) << nome << ": more than one sheet";
            EXPECT_EQ(executar(pecas, par, 1, true, porPeca), rapido) << nome << ", reference";
            EXPECT_EQ(executar(pecas, par, 4, false, porPeca), rapido) << nome << ", four threads";
        }
    }
}

TEST(EncaixeRapido, AFinerCellIsLegalAndMatchesTheReferencePath) {
    // The raster a search may decode on: legal layouts, the reference path's positions, and
    // really another raster than the plain run's.
    for (const double celula : {2.5, 1.75}) {
        // Case 0 has a spacing and a margin and starts bottom-left without mirroring; case 1 has
        // neither and starts top-right with mirroring.
        for (int caso = 0; caso < 2; ++caso) {
            TParametrosEncaixe par;
            par.ChapaLMm = 260;
            par.ChapaAMm = 240;
            par.ModoAngulo = caso == 0 ? 3 : 6;
            par.ModoOrigem = caso == 0 ? 0 : 3;
            par.EspacamentoMm = caso == 0 ? 3 : 0;
            par.MargemMm = caso == 0 ? 4 : 0;
            par.PermitirEspelhar = caso == 1;
            Pecas pecas = misturadas(20, 60u + static_cast<unsigned>(caso), 12, 110);
            const std::string nome = "cell " + std::to_string(celula) + ", case " +
                                     std::to_string(caso);
            TControleEncaixe controle;
            controle.Tuning.CelulaMm = celula;
            const TResultadoEncaixe r = ExecutarEncaixe(pecas, par, controle);
            fixtures::verificarLayout(pecas, r, par, nome);
            const Layout fina = layout(pecas, r);
            EXPECT_EQ(executar(pecas, par, 1, true, {}, celula), fina) << nome << ", reference";
            EXPECT_EQ(executar(pecas, par, 4, false, {}, celula), fina) << nome << ", four threads";
            // Without this line a run that ignored the cell size would still pass the two
            // comparisons above, since all three runs would then use the plain raster.
            EXPECT_NE(executar(pecas, par, 1, false), fina) << nome << ", the plain raster";
        }
    }
}

// Wavy blobs and rings of a few hundred points, whose spacing bands are painted from the
// cells' distances; `n` pieces from `seed`.
Pecas onduladas(int n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> size(12, 60);
    const double pi = std::acos(-1.0);
    Pecas pecas;
    for (int i = 0; i < n; ++i) {
        const double r = size(random);
        auto path = std::make_unique<GraphicsPath>(FillMode::Alternate);
        // Adds a closed wave to the path: the radius swings by onda round raio, and the heights
        // are flattened to 0.7. The outer outline reaches at most 1.15 r from the centre at 1.2 r,
        // so no coordinate is negative. With r = 60 the radius runs from 51 to 69 round a centre
        // at 72.
        const auto figura = [&](double raio, int pontos, double onda, int ondas) {
            std::vector<PointF> points;
            for (int k = 0; k < pontos; ++k) {
                const double a = 2 * pi * k / pontos;
                const double q = raio + onda * std::sin(ondas * a);
                points.emplace_back(static_cast<float>(r * 1.2 + q * std::cos(a)),
                                    static_cast<float>(r * 1.2 + 0.7 * q * std::sin(a)));
            }
            path->AddPolygon(points);
        };
        figura(r, 260, r * 0.15, 3 + i % 5);
        // Every third piece gets a hole under the alternate fill. Its radius is at most 0.5 r and
        // the outer one at least 0.85 r, both flattened alike, so the two outlines cannot cross.
        if (i % 3 == 0)
            figura(r * 0.45, 220, r * 0.05, 4);
        // The centre at 1.2 r leaves a gap before the outline on both axes; the shift takes it
        // away, so the box begins at (0, 0).
        const RectF b = path->GetBounds();
        const gdiplus::Matrix toOrigin(1, 0, 0, 1, -b.X, -b.Y);
        path->Transform(toOrigin);
        pecas.push_back(peca(std::move(path), i % 2 ? -1 : 0x2040A0));
    }
    return pecas;
}

TEST(EncaixeRapido, CellsLeftToThePenMatchTheReferencePath) {
    // Every band-edge centre the distances leave open is left to the pen until a position
    // test needs it: the mask's own and the placed pieces' under it. The layouts stay the
    // reference path's, under both placement rules, on one and on four threads.
    const Caso casos[] = {
        {"auto", 5, 0, true, false, false, 3, 2},
        {"every 30, top-right, mirror", 1, 3, true, true, false, 2, 0},
        {"orthogonal, no holes, by colour", 3, 1, false, false, true, 6, 4},
    };
    for (const Caso &c : casos) {
        for (const bool gravidade : {false, true}) {
            const TParametrosEncaixe par = parametros(c, 230, 200);
            Pecas pecas = onduladas(16, 40u + static_cast<unsigned>(c.modo));
            // Without gravity the list has length 0, which gives no rules by piece and leaves the
            // run to its own one.
            const std::vector<TRegraPosicao> regras(
                gravidade ? pecas.size() : 0, TRegraPosicao::Gravidade);
            const std::string nome = std::string(c.nome) + (gravidade ? ", gravity" : "");
            const Layout referencia = executar(pecas, par, 1, true, regras);
            EXPECT_GE(std::get<1>(referencia).size(), 2u) << nome << ": more than one sheet";
            // The 0 keeps the plain raster; it is written out only to reach the last argument,
            // which leaves every edge centre pending.
            EXPECT_EQ(executar(pecas, par, 1, false, regras, 0, true), referencia)
                << nome << ", one thread";
            EXPECT_EQ(executar(pecas, par, 4, false, regras, 0, true), referencia)
                << nome << ", four threads";
        }
    }
}

TEST(EncaixeRapido, EachMeansOfTheFastPathAloneKeepsTheLayout) {
    // Every means of the fast path turned off on its own, and every band-edge centre left to
    // the pen: the layouts and the counts stay the fast path's, under both placement rules.
    struct Linha {
        const char *nome;
        // A pointer to a member names the flag to change, so one loop can serve all the rows; a
        // new flag of the policy needs a row of its own to be covered here.
        bool RunPolicy::*campo;
        bool valor;
    };
    const Linha linhas[] = {
        {"masks built afresh", &RunPolicy::keepMasks, false},
        {"one thread", &RunPolicy::shareOut, false},
        {"every offset tested", &RunPolicy::filterOffsets, false},
        {"region test only", &RunPolicy::rasterFirst, false},
        {"band with the pen", &RunPolicy::bandByDistance, false},
        {"nothing left pending", &RunPolicy::leavePending, false},
        {"pending at every edge", &RunPolicy::pendingAtEveryEdge, true},
    };
    const Caso c{"every 30, top-right, mirror", 1, 3, true, true, false, 2, 0};
    const TParametrosEncaixe par = parametros(c, 230, 200);
    for (const bool gravidade : {false, true}) {
        Pecas pecas = onduladas(12, 41u);
        const std::vector<TRegraPosicao> regras(gravidade ? pecas.size() : 0,
                                                TRegraPosicao::Gravidade);
        // The yardstick here is the fast path with its default policy, not the reference path: the
        // test shows that no single means changes the result, and the comparison with the
        // reference is made in the tests above.
        const Layout rapido = executarCom(pecas, par, 4, RunPolicy{}, regras);
        EXPECT_GE(std::get<1>(rapido).size(), 2u) << "more than one sheet";
        for (const Linha &l : linhas) {
            // A fresh policy for every row keeps the change to one flag; a shared one would pile
            // up the changes of the rows before it.
            RunPolicy politica;
            politica.*l.campo = l.valor;
            // Four threads are asked for in every row, also in the one with sharing turned off, so
            // there the flag alone has to keep the work together.
            EXPECT_EQ(executarCom(pecas, par, 4, politica, regras), rapido)
                << l.nome << (gravidade ? ", gravity" : "");
        }
    }
}

TEST(EncaixeRapido, LayoutAndCountsDoNotDependOnTheThreads) {
    TParametrosEncaixe par;
    par.ChapaLMm = 500;
    par.ChapaAMm = 400;
    par.EspacamentoMm = 4;
    par.MargemMm = 5;
    par.PermitirEspelhar = true;
    Pecas pecas = misturadas(40, 99u, 15, 120);
    TControleEncaixe um;
    um.Tuning.Threads = 1;
    const TResultadoEncaixe r1 = ExecutarEncaixe(pecas, par, um);
    const Layout primeiro = layout(pecas, r1);
    // 0 names no number of threads; however many the run then uses, the result has to be the same.
    // 8 may be more than the machine has cores.
    for (int threads : {2, 3, 8, 0}) {
        TControleEncaixe controle;
        controle.Tuning.Threads = threads;
        const TResultadoEncaixe r = ExecutarEncaixe(pecas, par, controle);
        EXPECT_EQ(layout(pecas, r), primeiro) << threads << " threads";
        // The layout leaves this count out. Equal counts mean that the positions reported as
        // tested do not depend on how the threads happen to take turns.
        EXPECT_EQ(r.FitCount, r1.FitCount) << threads << " threads";
    }
}

TEST(EncaixeRapido, RunsOnSeveralThreadsAtOnceEachGetTheirOwnLayout) {
    // Callers may run the engine from several threads on different pieces.
    TParametrosEncaixe par;
    par.ChapaLMm = 300;
    par.ChapaAMm = 300;
    par.EspacamentoMm = 3;
    par.MargemMm = 3;
    // Each thread needs a list of its own, since a run writes the placement into its pieces. The
    // expected layouts are made one after another on one thread before any other starts.
    std::vector<Pecas> entradas;
    std::vector<Layout> esperados;
    for (unsigned k = 0; k < 4; ++k) {
        entradas.push_back(misturadas(16, 300u + k, 15, 90));
        esperados.push_back(executar(entradas.back(), par, 1, false));
    }
    // Sized before the threads start: each writes only its own element, and the vector does not
    // move while they run.
    std::vector<Layout> obtidos(entradas.size());
    std::vector<std::thread> threads;
    // k is captured by value, because the loop changes it while the threads already started are
    // still reading theirs; the rest is shared by reference and outlives them through the joins
    // below.
    for (std::size_t k = 0; k < entradas.size(); ++k)
        threads.emplace_back([&, k] { obtidos[k] = executar(entradas[k], par, 2, false); });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(obtidos, esperados);
}

TEST(TPoolEncaixe, RunsEveryItemOnceOnDistinctWorkers) {
    for (unsigned threads : {1u, 3u, 8u}) {
        TPoolEncaixe pool(threads);
        EXPECT_EQ(pool.Threads(), threads);
        // No items at all, fewer items than the larger pools have workers, and far more items than
        // workers.
        for (std::size_t count : {0u, 1u, 5u, 200u}) {
            // Atomics can be neither copied nor moved, so the vectors get their full size at once,
            // with the counters at zero.
            std::vector<std::atomic<int>> vezes(count);
            std::vector<std::atomic<int>> ocupado(threads);
            std::atomic<bool> partilhado{false};
            // fetch_add returns the value before it, so anything but 0 means that another item is
            // running under the same worker number at that moment. Callers can keep scratch data
            // per worker only while this does not happen.
            pool.Executar(count, [&](std::size_t i, unsigned worker) {
                if (worker >= threads || ocupado[worker].fetch_add(1) != 0)
                    partilhado = true;
                ++vezes[i];
                ocupado[worker].fetch_sub(1);
            });
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_EQ(vezes[i].load(), 1) << i;
            EXPECT_FALSE(partilhado.load());
        }
    }
}

TEST(TPoolEncaixe, AWatchedBatchRunsSideBySideWhileTheCallerWatches) {
    // Each item waits until every item has begun and the caller has watched once: it ends only
    // when the items run at once on the started threads and the caller's thread watches
    // meanwhile (ctest's time-out guards a hang).
    for (std::size_t count : {1u, 3u, 7u}) {
        // One thread more than there are items: the caller only watches, so 3 items need a pool of
        // 4. With fewer, an item would wait for one that could not begin.
        TPoolEncaixe pool(static_cast<unsigned>(count) + 1);
        std::vector<std::atomic<int>> vezes(count);
        std::atomic<std::size_t> begun{0};
        std::atomic<int> watches{0};
        std::atomic<bool> onCaller{false};
        const std::thread::id caller = std::this_thread::get_id();
        pool.ExecutarVigiando(
            count,
            [&](std::size_t i, unsigned worker) {
                if (worker == 0 || std::this_thread::get_id() == caller)
                    onCaller = true;
                ++begun;
                // Holds the item until all have begun and a watch has been counted. The yield lets
                // the other threads go on where there are fewer cores than items.
                while (begun.load() < count || watches.load() == 0)
                    std::this_thread::yield();
                ++vezes[i];
            },
            [&] {
                // Only a watch on the caller's own thread counts; one made on any other would
                // leave the counter at 0 and the items waiting.
                if (std::this_thread::get_id() == caller)
                    ++watches;
            },
            std::chrono::milliseconds(1));
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(vezes[i].load(), 1) << count << " items, item " << i;
        EXPECT_FALSE(onCaller.load()) << count;
    }
    // A pool of one thread runs the items on the caller's, unwatched.
    TPoolEncaixe alone(1);
    // Plain variables are enough, since everything here runs on the caller's thread. These items
    // must not wait for a watch as those above do: none comes, and the call would not return.
    int ran = 0;
    bool watched = false;
    alone.ExecutarVigiando(
        2, [&](std::size_t, unsigned) { ++ran; }, [&] { watched = true; },
        std::chrono::milliseconds(1));
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(watched);
}

} // namespace
} // namespace lumbrava::nesting
