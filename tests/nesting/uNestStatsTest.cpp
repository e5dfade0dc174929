/*
 * Calls AtualizarEstatisticas on small made-up lists of sheets and compares the caption, the
 * statistics text, the rotation hint and the two button flags it returns. The fixture sets the
 * decimal separator and reloads the translations around each test, because both are shared by the
 * whole process and shape the expected strings. A test builds its sheets with montar, overwrites
 * the fields it cares about and then makes the call.
 */
#include "nesting/uNestStats.h"

#include "bindings/platform/NumberFormat.h"
#include "i18n/uNestI18n.h"
#include "platform/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumbrava::nesting {
namespace {

using geometry::TChapaResultado;
using geometry::TPecaNesting;

using Chapas = std::vector<std::unique_ptr<TChapaResultado>>;

class EstatisticasTest : public ::testing::Test {
protected:
    void SetUp() override {
        // APPDATA points at the scratch folder before the reload, so a lookup there during the
        // reload finds that folder and not the user's own.
        env_.set("APPDATA", appData_.path().string());
        i18n::ReloadForTests(module_.path().string());
        platform::setDecimalSeparatorOverride('.');
    }
    void TearDown() override {
        platform::setDecimalSeparatorOverride(std::nullopt);
        i18n::ReloadForTests();
    }

    // Sheets holding `counts` pieces each, the pieces turned by 0, 45, 90, ... degrees.
    void montar(const std::vector<int> &counts) {
        for (std::size_t k = 0; k < counts.size(); ++k) {
            auto c = std::make_unique<TChapaResultado>();
            c->Numero = static_cast<int>(k) + 1;
            c->IdentificadorCor = "Geral";
            for (int i = 0; i < counts[k]; ++i) {
                auto p = std::make_unique<TPecaNesting>();
                p->AnguloRotacao = 45.0 * i;
                // The sheet keeps a plain pointer while pecas_ takes ownership, so get() has to
                // come before the move, which leaves p null.
                c->Pecas.push_back(p.get());
                pecas_.push_back(std::move(p));
            }
            chapas_.push_back(std::move(c));
        }
    }

    lumbrava::testing::ScopedEnv env_;
    lumbrava::testing::TempDir appData_;
    lumbrava::testing::TempDir module_;
    // Declared before chapas_ and so destroyed after it: the plain pointers in the sheets stay
    // valid as long as the sheets do.
    std::vector<std::unique_ptr<TPecaNesting>> pecas_;
    Chapas chapas_;
};

TEST_F(EstatisticasTest, NoSheetsChangesNothing) {
    EXPECT_EQ(AtualizarEstatisticas(chapas_, 0, 5, 1, "mm"), std::nullopt);
}

TEST_F(EstatisticasTest, CaptionOfTheFirstSheet) {
    montar({3, 1, 2});
    TChapaResultado &c = *chapas_[0];
    // At 10 mm to the unit, 1205 x 2100 mm reads 120.5 x 210.0 cm. The useful area ignores the
    // unit: 1990000 mm² is 1.99 m². The placed total is 3 + 1 + 2 = 6, over all sheets.
    c.LarguraOcupadaMm = 1205;
    c.AlturaOcupadaMm = 2100;
    c.Aproveitamento = 73.26;
    c.AreaUtilMm = 1990000;
    // Two loaded pieces were left unplaced: the totals differ.
    const auto s = AtualizarEstatisticas(chapas_, 0, 8, 10, "cm");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Navegacao, "Chapa 1 de 3 (Geral)");
    EXPECT_EQ(s->Estatisticas, "=== CHAPA 1/3 ===\r\n"
                               "Nesta chapa: 3 peças\r\n"
                               "Total geral: 6 de 8\r\n"
                               "Ocupado: 120.5 x 210.0 cm\r\n"
                               "Aproveitamento: 73.3%\r\n"
                               "Área útil: 1.99 m²");
    EXPECT_EQ(s->Dica, "Rotações calculadas (relativas à seleção):\r\n"
                       "Peça 1: 0.00 graus\r\n"
                       "Peça 2: 45.00 graus\r\n"
                       "Peça 3: 90.00 graus");

    platform::setDecimalSeparatorOverride(',');
    const auto v = AtualizarEstatisticas(chapas_, 0, 8, 10, "cm");
    EXPECT_NE(v->Estatisticas.find("Ocupado: 120,5 x 210,0 cm"), std::string::npos);
    EXPECT_NE(v->Estatisticas.find("Área útil: 1,99 m²"), std::string::npos);
    EXPECT_NE(v->Dica.find("Peça 3: 90,00 graus"), std::string::npos);
}

TEST_F(EstatisticasTest, ButtonStates) {
    montar({1, 1, 1});
    struct Caso {
        int indice;
        bool anterior, proxima;
    };
    // The first sheet has no previous one and the last no next one, while the caption counts from
    // 1: index 2 reads "Chapa 3 de 3".
    for (const Caso &c : {Caso{0, false, true}, Caso{1, true, true}, Caso{2, true, false}}) {
        const auto s = AtualizarEstatisticas(chapas_, c.indice, 3, 1, "mm");
        EXPECT_EQ(s->AnteriorHabilitado, c.anterior) << c.indice;
        EXPECT_EQ(s->ProximaHabilitado, c.proxima) << c.indice;
        EXPECT_EQ(s->Navegacao, "Chapa " + std::to_string(c.indice + 1) + " de 3 (Geral)");
    }
    chapas_.resize(1);
    const auto uma = AtualizarEstatisticas(chapas_, 0, 3, 1, "mm");
    EXPECT_FALSE(uma->AnteriorHabilitado);
    EXPECT_FALSE(uma->ProximaHabilitado);
}

TEST_F(EstatisticasTest, OtherLanguageTranslatesTheRotationLines) {
    montar({2});
    chapas_[0]->IdentificadorCor = "Cor #FF0000";
    chapas_[0]->Pecas[1]->AnguloRotacao = 12.346;
    i18n::SetLanguage(i18n::kLanguageEn);
    const auto s = AtualizarEstatisticas(chapas_, 0, 2, 25.4, "in");
    EXPECT_EQ(s->Navegacao, "Sheet 1 of 1 (Cor #FF0000)");
    // The heading's 17 characters plus CR LF; the lines after it are not compared here.
    EXPECT_EQ(s->Estatisticas.substr(0, 19), "=== SHEET 1/1 ===\r\n");
    EXPECT_EQ(s->Dica, "Calculated rotations (relative to selection):\r\n"
                       "Part 1: 0.00 degrees\r\n"
                       "Part 2: 12.35 degrees");
}

} // namespace
} // namespace lumbrava::nesting
