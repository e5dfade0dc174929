// The run's exact placements: made where given, first, through the grid and the exact check;
// refused when illegal; kept in place by the search.

#include "nesting/uNestRun.h"

#include "NestRunFixtures.h"
#include "bindings/platform/Errors.h"
#include "nesting/uNestOptimize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace lumbrava::nesting {
namespace {

using namespace fixtures;

class ExactPlacementTest : public RunInPortuguese {};

TColocacaoExata emMm(std::size_t peca, double x, double y, double angulo = 0,
                     bool espelhada = false) {
    return {
        .Peca = peca, .EmMm = true, .XMm = x, .YMm = y, .Angulo = angulo, .Espelhada = espelhada};
}

TColocacaoExata naGrade(std::size_t peca, std::int32_t gx, std::int32_t gy, double angulo = 0) {
    return {.Peca = peca, .Gx = gx, .Gy = gy, .Angulo = angulo};
}

// A ring on a grid cell or off the grid (turned and mirrored), and a second one in
// millimetres: both stand where given, first on sheet 1, and the others nest legally round
// them (in the first ring's hole too).
TEST_F(ExactPlacementTest, MadeWhereGivenAndTheRestNestsRound) {
    auto par = parametros(250, 220, 3, 5, 3);
    par.PermitirEspelhar = true;
    const TColocacaoExata rows[] = {naGrade(0, 30, 5, 90), emMm(0, 121.37, 30.11, 90, true)};
    for (const TColocacaoExata &first : rows) {
        SCOPED_TRACE(first.EmMm ? "millimetres" : "grid cell");
        Pecas pecas = pecasVariadas();
        TControleEncaixe c;
        c.Plan.Exact = {first, emMm(1, 10.2, 143.7)};
        const TResultadoEncaixe r = ExecutarEncaixe(pecas, par, c);
        verificarLayout(pecas, r, par, "exact");
        ASSERT_FALSE(r.Chapas.empty());
        ASSERT_GE(r.Chapas[0]->Pecas.size(), 2u);
        EXPECT_EQ(r.Chapas[0]->Pecas[0], pecas[0].get());
        EXPECT_EQ(r.Chapas[0]->Pecas[1], pecas[1].get());
        for (const auto &p : pecas)
            EXPECT_TRUE(p->Encaixou);
        const TPecaNesting &ring = *pecas[0];
        EXPECT_EQ(ring.AnguloRotacao, 90);
        EXPECT_EQ(ring.Espelhada, first.Espelhada);
        if (first.EmMm) {
            EXPECT_EQ(ring.PosXMm, first.XMm);
            EXPECT_EQ(ring.PosYMm, first.YMm);
        } else {
            // The mask's cell (0, 0) on grid cell (30, 5): its box half the spacing inside it.
            const double rows = std::ceil((ring.AlturaRotacionadaMm + 3) / kCelulaMm);
            EXPECT_NEAR(ring.PosXMm, 5 + 30 * kCelulaMm + 1.5, 1e-9);
            EXPECT_NEAR(ring.PosYMm,
                        5 + 5 * kCelulaMm + rows * kCelulaMm - ring.AlturaRotacionadaMm - 1.5,
                        1e-9);
        }
        EXPECT_EQ(pecas[1]->PosXMm, 10.2);
        EXPECT_EQ(pecas[1]->PosYMm, 143.7);
        EXPECT_TRUE(r.Recusadas.empty());
        // The head is the pending order's: the exact pieces are no part of it.
        EXPECT_LE(r.Head.size(), pecas.size() - 2);
    }
}

TEST_F(ExactPlacementTest, AnIllegalPlacementIsRefused) {
    using M = ColocacaoRecusada::Motivo;
    struct Row {
        const char *name;
        std::vector<TColocacaoExata> exact;
        M motivo;
        std::size_t peca, outra; // outra: 99 for none (the piece list's size)
    };
    // Piece 0 is a 100 x 90 ring, piece 1 a 70 x 70 one; the spacing is 3 mm.
    const Row rows[] = {
        {"off the sheet", {emMm(0, 200, 10)}, M::Margem, 0, 99},
        {"into the margin", {emMm(0, 3, 10)}, M::Margem, 0, 99},
        {"over another", {emMm(0, 20, 20), emMm(1, 60, 40)}, M::Perto, 1, 0},
        {"nearer than the spacing", {emMm(0, 20, 20), emMm(1, 121.5, 20)}, M::Perto, 1, 0},
        {"on the same cell", {naGrade(0, 10, 10), naGrade(1, 10, 10)}, M::Perto, 1, 0},
        {"off the grid", {naGrade(0, 68, 0)}, M::Margem, 0, 99},
    };
    const auto par = parametros(250, 220, 3, 5, 3);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Pecas pecas = pecasVariadas();
        TControleEncaixe c;
        c.Plan.Exact = row.exact;
        std::optional<ColocacaoRecusada> refused;
        try {
            ExecutarEncaixe(pecas, par, c);
        } catch (const ColocacaoRecusada &e) {
            refused = e;
        }
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->motivo(), row.motivo);
        EXPECT_EQ(refused->peca(), row.peca);
        EXPECT_EQ(refused->outra(), row.outra == 99 ? pecas.size() : row.outra);
    }

    // Reported instead, for a caller that mends it: made as given and listed.
    Pecas pecas = pecasVariadas();
    TControleEncaixe c;
    c.Plan.Exact = {emMm(0, 20, 20), emMm(1, 60, 40)};
    c.Plan.IfRefused = TSeRecusada::Relatar;
    const TResultadoEncaixe r = ExecutarEncaixe(pecas, par, c);
    EXPECT_EQ(r.Recusadas, std::vector<std::size_t>{1});
    EXPECT_EQ(pecas[1]->PosXMm, 60);
    EXPECT_EQ(pecas[1]->IndiceChapa, 1);
    // One off the sheet cannot be made at all.
    c.Plan.Exact = {emMm(0, 200, 10)};
    EXPECT_THROW(ExecutarEncaixe(pecas, par, c), ColocacaoRecusada);

    // No such piece, or one given twice.
    for (const auto &exact :
         {std::vector{emMm(99, 20, 20)}, std::vector{emMm(0, 20, 20), naGrade(0, 40, 40)}}) {
        c.Plan.Exact = exact;
        EXPECT_THROW(ExecutarEncaixe(pecas, par, c), ArgumentError);
    }
}

// The search orders, turns and slides the other pieces only; a layout round a piece placed
// as given is not squeezed (squeezing moves every piece).
TEST_F(ExactPlacementTest, TheSearchLeavesAnExactPlacementWhereItIs) {
    Pecas pecas;
    for (int i = 0; i < 3; ++i)
        pecas.push_back(peca(retangulo(60, 25)));
    for (int i = 0; i < 3; ++i)
        pecas.push_back(peca(ele(45, 45, 12)));
    for (int i = 0; i < 4; ++i)
        pecas.push_back(peca(poligono({{0, 0}, {40, 0}, {0, 30}})));
    pecas.push_back(peca(retangulo(25, 25)));
    pecas.push_back(peca(retangulo(100, 12)));
    const auto par = parametros(130, 600, 2, 1, 3);
    TControleEncaixe c;
    c.Plan.Exact = {emMm(11, 14.3, 40.7)};
    OptimizeOptions o;
    o.seconds = 0;
    o.maxRounds = 4;
    o.maxSqueezeRounds = 10;
    o.threads = 2;
    TResultadoEncaixe r;
    const OptimizeSummary s = optimizeLayout(pecas, par, c, o, r);
    EXPECT_EQ(s.figures.rounds, 4);
    EXPECT_EQ(s.figures.squeezeRounds, 0);
    EXPECT_EQ(s.figures.best.placed, 12);
    EXPECT_EQ(pecas[11]->PosXMm, 14.3);
    EXPECT_EQ(pecas[11]->PosYMm, 40.7);
    EXPECT_EQ(pecas[11]->AnguloRotacao, 0);
    EXPECT_EQ(pecas[11]->IndiceChapa, 1);
    verificarLayout(pecas, r, par, "search");

    // Every piece placed as given: nothing is left to search.
    Pecas dadas;
    dadas.push_back(peca(retangulo(30, 20)));
    dadas.push_back(peca(retangulo(20, 20)));
    c.Plan.Exact = {emMm(0, 5, 5), emMm(1, 50, 5)};
    TResultadoEncaixe d;
    EXPECT_EQ(optimizeLayout(dadas, par, c, o, d).figures.rounds, 0);
    EXPECT_EQ(dadas[1]->PosXMm, 50);
    EXPECT_EQ(d.Chapas.size(), 1u);
}

} // namespace
} // namespace lumbrava::nesting
