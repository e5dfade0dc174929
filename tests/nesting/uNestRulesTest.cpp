// Rules per piece in the run and in the search: rotation mode and mirroring per piece,
// priority order, and filler copies in what is left of the used sheets.

#include "nesting/uNestFiller.h"
#include "nesting/uNestOptimize.h"
#include "tests/nesting/NestRunFixtures.h"

#include <gtest/gtest.h>

#include <set>

namespace lumbrava::nesting {
namespace {

using namespace fixtures;

constexpr std::int32_t kGrao = 0xC03020; // the first colour of pecasVariadas

// Plain run, or the search after it.
class RulesPerPiece : public RunInPortuguese, public ::testing::WithParamInterface<bool> {
protected:
    // The placements land in the pieces and the sheets in r on both paths, so one test body can
    // check either run.
    void nest(Pecas &pecas, const TParametrosEncaixe &par, TResultadoEncaixe &r) {
        if (!GetParam()) {
            ExecutarEncaixe(pecas, par, {}, r);
            return;
        }
        OptimizeOptions o;
        o.seconds = 0;
        o.maxRounds = 6;
        optimizeLayout(pecas, par, {}, o, r);
    }
};

TEST_P(RulesPerPiece, RotationMirrorAndPriorityHoldPerPiece) {
    TParametrosEncaixe par = parametros(180, 180, 3, 5, kModoAnguloAutomatico);
    par.PermitirEspelhar = true;
    if (!GetParam()) {
        // Without rules the grain colour turns freely: the rule below can tell.
        Pecas livres = pecasVariadas();
        TResultadoEncaixe r;
        nest(livres, par, r);
        // Only an angle other than 0 and 180 counts, since those two are what the rule further
        // down allows. Unplaced pieces are skipped.
        bool turned = false;
        for (const auto &p : livres)
            turned |= p->CorRGB == kGrao && p->Encaixou && p->AnguloRotacao != 0 &&
                      p->AnguloRotacao != 180;
        // If no grain piece turned here, the angle check after the ruled run would pass even with
        // the rules ignored, so the test stops.
        ASSERT_TRUE(turned);
    }
    Pecas pecas = pecasVariadas();
    // The rule on the piece is stricter than par, which leaves the angle automatic and allows
    // mirroring for the whole run.
    for (auto &p : pecas)
        if (p->CorRGB == kGrao)
            p->Regras = {kModoAngulo180, 0, 0, false};
    // The smallest piece first, on the first sheet.
    TPecaNesting &primeira = *pecas.back();
    // Set after the loop, because the assignment there replaces the whole Regras and would wipe a
    // priority given earlier.
    primeira.Regras.Prioridade = 3;
    TResultadoEncaixe r;
    nest(pecas, par, r);
    // With a single sheet, every placed piece would be on it and the check of IndiceChapa below
    // would prove nothing.
    ASSERT_GE(r.Chapas.size(), 2u);
    verificarLayout(pecas, r, par, GetParam() ? "searched" : "plain");
    for (const auto &p : pecas) {
        ASSERT_TRUE(p->Encaixou);
        if (p->CorRGB == kGrao) {
            EXPECT_TRUE(p->AnguloRotacao == 0 || p->AnguloRotacao == 180) << p->AnguloRotacao;
            EXPECT_FALSE(p->Espelhada);
        }
    }
    EXPECT_EQ(primeira.IndiceChapa, 1);
    // The searched run is held only to the sheet, not to the place within its list of pieces.
    if (!GetParam()) {
        EXPECT_EQ(r.Chapas.front()->Pecas.front(), &primeira);
    }
}

TEST_P(RulesPerPiece, FillerCopiesGoOnTheUsedSheetsOnly) {
    // Several sheets, and one sheet (which the search squeezes).
    for (const double lado : {200.0, 400.0}) {
        const TParametrosEncaixe par = parametros(lado, lado, 3, 5, 3);
        const std::string caso = (GetParam() ? "searched, " : "plain, ") + std::to_string(lado);
        Pecas sem = pecasVariadas();
        // The same set without the piece that becomes filler gives the sheet count that the filled
        // layout must match.
        sem.pop_back();
        TResultadoEncaixe semR;
        nest(sem, par, semR);

        Pecas pecas = pecasVariadas();
        pecas.back()->Regras.Enchimento = true; // the 8 x 8 square
        // Taken before filling, because EncherSobras appends the copies to pecas.
        const std::size_t carregadas = pecas.size();
        TResultadoEncaixe r;
        nest(pecas, par, r);
        EXPECT_FALSE(pecas.back()->Encaixou) << caso << ": filler waits for everything else";
        const std::size_t colocadas = EncherSobras(pecas, par, {}, r);
        EXPECT_EQ(r.Chapas.size(), semR.Chapas.size()) << caso << ": no sheet of its own";
        EXPECT_GT(colocadas, 20u) << caso;
        // The count returned includes the loaded piece itself, hence the minus one: 21 placed
        // means 20 new entries.
        EXPECT_EQ(pecas.size(), carregadas + colocadas - 1) << caso;
        std::set<std::int32_t> copias;
        // Starts at the loaded filler piece, the last one before the copies were appended.
        for (std::size_t i = carregadas - 1; i < pecas.size(); ++i) {
            EXPECT_TRUE(pecas[i]->Encaixou) << caso;
            EXPECT_TRUE(copias.insert(pecas[i]->Copia).second) << caso;
        }
        // Together with the uniqueness check this pins the numbering from 0: 21 placed pieces end
        // at Copia 20.
        EXPECT_EQ(*copias.rbegin(), static_cast<std::int32_t>(colocadas) - 1) << caso;
        // Runs after filling, so the copies are checked along with the other pieces.
        verificarLayout(pecas, r, par, caso);
        // Nothing more goes in.
        EXPECT_EQ(EncherSobras(pecas, par, {}, r), 0u) << caso;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, RulesPerPiece, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Searched" : "Plain"; });

TEST(RulesOrder, PriorityKeepsTheOrderWithinOnePriority) {
    Pecas pecas;
    for (int i = 0; i < 6; ++i) {
        pecas.push_back(std::make_unique<TPecaNesting>());
        // Pieces 1 and 4 get priority 2, the other four get 0.
        pecas.back()->Regras.Prioridade = i % 3 == 1 ? 2 : 0;
    }
    std::vector<TPecaNesting *> ordem;
    for (auto &p : pecas)
        ordem.push_back(p.get());
    OrdenarPorPrioridade(ordem);
    // Higher priority leads, and equals keep their loading order: 1, 4, then 0, 2, 3, 5. A sort
    // that is not stable could break this.
    const std::vector<TPecaNesting *> esperada{pecas[1].get(), pecas[4].get(), pecas[0].get(),
                                               pecas[2].get(), pecas[3].get(), pecas[5].get()};
    EXPECT_EQ(ordem, esperada);
}

} // namespace
} // namespace lumbrava::nesting
