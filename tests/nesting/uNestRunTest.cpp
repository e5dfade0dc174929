#include "nesting/uNestRun.h"

#include "NestRunFixtures.h"
#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Matrix.h"
#include "bindings/gdiplus/Pen.h"
#include "bindings/gdiplus/Region.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "geometry/uNestRefine.h"
#include "i18n/uNestI18n.h"
#include "nesting/uNestAngles.h"
#include "platform/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace lumbrava::nesting {
namespace {

using namespace fixtures;

// The grid cell of a placed piece's mask, from its position and the mask's inner offsets.
std::pair<int, int> celula(const TPecaNesting &p, const TParametrosEncaixe &par) {
    const double half = par.EspacamentoMm / 2;
    const int rows =
        static_cast<int>(std::ceil((p.AlturaRotacionadaMm + par.EspacamentoMm) / kCelulaMm - 1e-9));
    const double offY = rows * kCelulaMm - p.AlturaRotacionadaMm - half;
    return {static_cast<int>(std::lround((p.PosXMm - par.MargemMm - half) / kCelulaMm)),
            static_cast<int>(std::lround((p.PosYMm - par.MargemMm - offY) / kCelulaMm))};
}

class EncaixeTest : public RunInPortuguese {};

TEST_F(EncaixeTest, GridOfTheDefaultSheet) {
    Pecas pecas;
    pecas.push_back(peca(retangulo(100, 50)));
    const auto r = ExecutarEncaixe(pecas, parametros(1220, 2440, 15, 15));
    EXPECT_EQ(r.GridCols, 340);
    EXPECT_EQ(r.GridRows, 688);
    ASSERT_EQ(r.Chapas.size(), 1u);
    EXPECT_EQ(r.Chapas[0]->Numero, 1);
    EXPECT_EQ(r.Chapas[0]->IdentificadorCor, "Geral");
    EXPECT_TRUE(pecas[0]->Encaixou);
}

TEST_F(EncaixeTest, DimensionValidation) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Caso {
        const char *name;
        double l, a, esp, marg;
        bool ok;
    };
    const Caso casos[] = {
        {"width 10000", 10000, 100, 2, 5, true},
        {"height 10000", 100, 10000, 2, 5, true},
        {"width 10000.001", 10000.001, 100, 2, 5, false},
        {"height 10000.001", 100, 10000.001, 2, 5, false},
        {"margin 0", 100, 100, 2, 0, true},
        {"spacing 0", 100, 100, 0, 5, true},
        {"negative spacing", 100, 100, -0.1, 5, false},
        {"negative margin", 100, 100, 2, -1, false},
        {"twice the margin equals the width", 100, 200, 2, 50, false},
        {"twice the margin above the height", 200, 100, 2, 60, false},
        {"NaN width", nan, 100, 2, 5, false},
        {"NaN spacing", 100, 100, nan, 5, false},
        {"infinite height", 100, inf, 2, 5, false},
        {"NaN margin", 100, 100, 2, nan, false},
    };
    for (const Caso &c : casos) {
        Pecas pecas;
        pecas.push_back(peca(retangulo(10, 10)));
        if (c.ok) {
            EXPECT_NO_THROW(ExecutarEncaixe(pecas, parametros(c.l, c.a, c.esp, c.marg))) << c.name;
            EXPECT_TRUE(pecas[0]->Encaixou) << c.name;
        } else {
            try {
                ExecutarEncaixe(pecas, parametros(c.l, c.a, c.esp, c.marg));
                ADD_FAILURE() << c.name << ": accepted";
            } catch (const ArgumentError &e) {
                EXPECT_STREQ(e.what(), "Dimensoes invalidas: chapa ate 10000 mm, margem e "
                                       "espacamento nao negativos.")
                    << c.name;
            }
        }
    }
}

TEST_F(EncaixeTest, NoPiecesIsNoRunEvenWithBadDimensions) {
    Pecas pecas;
    const auto r = ExecutarEncaixe(pecas, parametros(-1, 0, -1, -1));
    EXPECT_TRUE(r.Chapas.empty());
    EXPECT_EQ(r.GridCols, 0);
}

TEST_F(EncaixeTest, OneCellWideSheetAndNarrower) {
    Pecas pecas;
    pecas.push_back(peca(retangulo(1, 1)));
    const auto r = ExecutarEncaixe(pecas, parametros(3.5 + 2 * 5, 100, 0, 5));
    EXPECT_EQ(r.GridCols, 1);
    ASSERT_EQ(r.Chapas.size(), 1u);
    EXPECT_TRUE(pecas[0]->Encaixou);

    std::vector<std::string> progresso;
    TControleEncaixe controle;
    controle.Progresso = [&](const std::string &s) { progresso.push_back(s); };
    const auto estreita = ExecutarEncaixe(pecas, parametros(3.49 + 2 * 5, 100, 0, 5), controle);
    EXPECT_TRUE(estreita.Chapas.empty());
    EXPECT_TRUE(progresso.empty());
    EXPECT_FALSE(pecas[0]->Encaixou);
    EXPECT_EQ(pecas[0]->PathFinal, nullptr);
    // No cell to stand on: larger than the usable sheet.
    EXPECT_EQ(pecas[0]->MotivoNaoEncaixe, geometry::TMotivoNaoEncaixe::MaiorQueChapa);
}

TEST_F(EncaixeTest, MixedColourGroupRefusedOnlyWhenDividingByColour) {
    Pecas pecas;
    pecas.push_back(peca(retangulo(10, 10), 0xFF0000));
    pecas.push_back(peca(retangulo(10, 10), geometry::kCoresMistas));
    auto p = parametros(200, 200, 2, 5);
    EXPECT_NO_THROW(ExecutarEncaixe(pecas, p));
    p.DividirPorCor = true;
    try {
        ExecutarEncaixe(pecas, p);
        ADD_FAILURE() << "accepted";
    } catch (const Error &e) {
        EXPECT_STREQ(e.what(), "Há um grupo com objetos de cores diferentes. Desagrupe as peças "
                               "para separar as chapas por cor.");
    }
}

TEST_F(EncaixeTest, PieceOrder) {
    TPecaNesting a, b;
    a.LarguraMm = 10;
    a.AlturaMm = 10;
    b.LarguraMm = 20;
    b.AlturaMm = 5;
    EXPECT_EQ(CompararPecas(a, b, false), 0);
    b.AlturaMm = 5 * (1 + 1e-13);
    EXPECT_EQ(CompararPecas(a, b, false), 0) << "within the relative tie";
    b.AlturaMm = 5 * (1 + 1e-10);
    EXPECT_GT(CompararPecas(a, b, false), 0) << "the larger box goes first";
    EXPECT_LT(CompararPecas(b, a, false), 0);
    a.CorRGB = 0x00FF00;
    b.CorRGB = 0xFF0000;
    EXPECT_LT(CompararPecas(a, b, true), 0) << "smaller colour first when dividing";
    EXPECT_GT(CompararPecas(a, b, false), 0) << "colour ignored otherwise";

    // A size whose area overflows or is no number still compares equal to itself, and the
    // sort stays within the list.
    TPecaNesting enorme, indefinida;
    enorme.LarguraMm = enorme.AlturaMm = 1e200;
    indefinida.LarguraMm = std::numeric_limits<double>::quiet_NaN();
    indefinida.AlturaMm = 1;
    EXPECT_EQ(CompararPecas(enorme, enorme, false), 0);
    EXPECT_EQ(CompararPecas(indefinida, indefinida, false), 0);
    EXPECT_GT(CompararPecas(a, enorme, false), 0);
    std::vector<TPecaNesting *> estranhas = {&enorme, &indefinida, &enorme, &a};
    OrdenarPecas(estranhas, false);
    EXPECT_EQ(std::count(estranhas.begin(), estranhas.end(), &enorme), 2);

    // Colourless pieces first, then colours upward, each colour largest first.
    std::vector<TPecaNesting> pecas(7);
    const std::pair<std::int32_t, double> dados[] = {{0xFF0000, 5}, {-1, 1},       {0x0000FF, 3},
                                                     {0xFF0000, 9}, {0x0000FF, 8}, {-1, 7},
                                                     {0xFF0000, 2}};
    std::vector<TPecaNesting *> lista;
    for (std::size_t i = 0; i < pecas.size(); ++i) {
        pecas[i].CorRGB = dados[i].first;
        pecas[i].LarguraMm = dados[i].second;
        pecas[i].AlturaMm = 1;
        lista.push_back(&pecas[i]);
    }
    OrdenarPecas(lista, true);
    std::vector<std::pair<std::int32_t, double>> ordem;
    for (const TPecaNesting *p : lista)
        ordem.emplace_back(p->CorRGB, p->LarguraMm);
    const std::vector<std::pair<std::int32_t, double>> esperado = {
        {-1, 7},       {-1, 1},       {0x0000FF, 8}, {0x0000FF, 3},
        {0xFF0000, 9}, {0xFF0000, 5}, {0xFF0000, 2}};
    EXPECT_EQ(ordem, esperado);
}

TEST_F(EncaixeTest, LargestFirstAndSheetFigures) {
    Pecas pecas;
    pecas.push_back(peca(retangulo(20, 10)));
    pecas.push_back(peca(retangulo(40, 30)));
    pecas.push_back(peca(retangulo(30, 10)));
    const auto par = parametros(200, 200, 2, 5);
    const auto r = ExecutarEncaixe(pecas, par);
    ASSERT_EQ(r.Chapas.size(), 1u);
    const TChapaResultado &c = *r.Chapas[0];
    ASSERT_EQ(c.Pecas.size(), 3u);
    EXPECT_EQ(c.Pecas[0], pecas[1].get());
    EXPECT_EQ(c.Pecas[1], pecas[2].get());
    EXPECT_EQ(c.Pecas[2], pecas[0].get());
    EXPECT_DOUBLE_EQ(c.AreaUtilMm, 200 + 1200 + 300);
    EXPECT_DOUBLE_EQ(c.Aproveitamento, 1700.0 / 40000 * 100);
    // The largest piece at cell (0, 0): 12 x 10 cells with the spacing.
    EXPECT_DOUBLE_EQ(pecas[1]->PosXMm, 5 + 1);
    EXPECT_DOUBLE_EQ(pecas[1]->PosYMm, 5 + 10 * kCelulaMm - 30 - 1);
    // Sheet 200 wide: all three fit in the bottom rows, side by side.
    // The second piece cannot take column 12: 42 mm is exactly 12 cells, and a gap of exactly
    // the spacing is refused by the geometric check.
    EXPECT_DOUBLE_EQ(pecas[2]->PosXMm, 5 + 13 * kCelulaMm + 1);
    EXPECT_DOUBLE_EQ(c.LarguraOcupadaMm, 5 + (13 + 10 + 7) * kCelulaMm);
    EXPECT_DOUBLE_EQ(c.AlturaOcupadaMm, 5 + 10 * kCelulaMm);
    for (const auto &p : pecas) {
        EXPECT_EQ(p->IndiceChapa, 1);
        EXPECT_EQ(p->AnguloRotacao, 0);
        ASSERT_NE(p->PathFinal, nullptr);
    }
}

TEST_F(EncaixeTest, TooLargePieceIsTriedFirstOnEverySheetAndLeftOut) {
    Pecas pecas;
    for (int i = 0; i < 6; ++i)
        pecas.push_back(peca(retangulo(40, 40)));
    pecas.push_back(peca(retangulo(200, 50)));
    std::vector<std::string> progresso;
    TControleEncaixe controle;
    // Pieces placed so far when each progress line appears.
    std::vector<int> jaColocadas;
    controle.Progresso = [&](const std::string &s) {
        progresso.push_back(s);
        int n = 0;
        for (const auto &p : pecas)
            n += p->Encaixou;
        jaColocadas.push_back(n);
    };
    const auto r = ExecutarEncaixe(pecas, parametros(100, 100, 2, 5), controle);

    ASSERT_EQ(r.Chapas.size(), 2u);
    EXPECT_EQ(r.Chapas[0]->Pecas.size(), 4u);
    EXPECT_EQ(r.Chapas[1]->Pecas.size(), 2u);
    const TPecaNesting &grande = *pecas[6];
    EXPECT_FALSE(grande.Encaixou);
    EXPECT_EQ(grande.IndiceChapa, 0);
    EXPECT_EQ(grande.PathFinal, nullptr);
    EXPECT_EQ(grande.MotivoNaoEncaixe, geometry::TMotivoNaoEncaixe::MaiorQueChapa);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pecas[i]->MotivoNaoEncaixe, geometry::TMotivoNaoEncaixe::Nenhum);
    // A part as long as the sheet's usable width fits once turned: it is placed at 90 degrees,
    // and the same part on a sheet too small at every angle is larger than the sheet.
    Pecas longa;
    longa.push_back(peca(retangulo(150, 20)));
    ExecutarEncaixe(longa, parametros(100, 200, 2, 5, 3));
    EXPECT_TRUE(longa[0]->Encaixou);
    EXPECT_EQ(longa[0]->MotivoNaoEncaixe, geometry::TMotivoNaoEncaixe::Nenhum);
    ExecutarEncaixe(longa, parametros(100, 100, 2, 5, 3));
    EXPECT_EQ(longa[0]->MotivoNaoEncaixe, geometry::TMotivoNaoEncaixe::MaiorQueChapa);
    // Sheet 2 starts with the large piece and the two left over; a third, empty sheet is
    // tried with the large piece alone and dropped.
    const std::vector<std::string> esperado = {
        "Chapa 1: Encaixando peça 1 de 7...", "Chapa 1: Encaixando peça 2 de 7...",
        "Chapa 1: Encaixando peça 3 de 7...", "Chapa 1: Encaixando peça 4 de 7...",
        "Chapa 1: Encaixando peça 5 de 7...", "Chapa 1: Encaixando peça 6 de 7...",
        "Chapa 1: Encaixando peça 7 de 7...", "Chapa 2: Encaixando peça 1 de 3...",
        "Chapa 2: Encaixando peça 2 de 3...", "Chapa 2: Encaixando peça 3 de 3...",
        "Chapa 3: Encaixando peça 1 de 1..."};
    EXPECT_EQ(progresso, esperado);
    // On both sheets the first piece tried places nothing: it is the large one.
    EXPECT_EQ(jaColocadas, (std::vector<int>{0, 0, 1, 2, 3, 4, 4, 4, 4, 5, 6}));
}

TEST_F(EncaixeTest, ColourDivisionLabelsAndNumbering) {
    Pecas pecas;
    pecas.push_back(peca(retangulo(30, 30), 0xFF0000));
    pecas.push_back(peca(retangulo(300, 30), 0x00FF00)); // fits on no sheet
    pecas.push_back(peca(retangulo(20, 20), 0x0000FF));
    pecas.push_back(peca(retangulo(25, 25), 0xFF0000));
    pecas.push_back(peca(retangulo(10, 10), -1));
    pecas.push_back(peca(retangulo(0x10, 10), 0x00000A));
    auto par = parametros(200, 200, 2, 5);
    par.DividirPorCor = true;
    const auto r = ExecutarEncaixe(pecas, par);

    std::vector<std::pair<std::int32_t, std::string>> chapas;
    for (const auto &c : r.Chapas)
        chapas.emplace_back(c->Numero, c->IdentificadorCor);
    const std::vector<std::pair<std::int32_t, std::string>> esperado = {
        {1, "Sem cor"}, {2, "Cor #00000A"}, {3, "Cor #0000FF"}, {4, "Cor #FF0000"}};
    EXPECT_EQ(chapas, esperado);
    EXPECT_FALSE(pecas[1]->Encaixou);
    for (const auto &c : r.Chapas)
        for (const TPecaNesting *p : c->Pecas) {
            EXPECT_EQ(p->IndiceChapa, c->Numero);
            EXPECT_EQ(p->CorRGB, c->Pecas.front()->CorRGB);
        }
}

TEST_F(EncaixeTest, OriginCorners) {
    struct Caso {
        int origem;
        bool topo, direita;
    };
    const Caso casos[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const Caso &c : casos) {
        Pecas pecas;
        pecas.push_back(peca(retangulo(20, 10)));
        pecas.push_back(peca(retangulo(40, 20)));
        auto par = parametros(200, 150, 2, 5);
        par.ModoOrigem = c.origem;
        const auto r = ExecutarEncaixe(pecas, par);
        ASSERT_EQ(r.Chapas.size(), 1u);
        ASSERT_EQ(r.GridCols, 54);
        ASSERT_EQ(r.GridRows, 40);
        // The 40 x 20 piece's mask: 12 x 7 cells.
        const auto [gx, gy] = celula(*pecas[1], par);
        EXPECT_EQ(gx, c.direita ? 54 - 12 : 0) << c.origem;
        EXPECT_EQ(gy, c.topo ? 40 - 7 : 0) << c.origem;
        // The occupied extent is measured from the lower-left corner (the small piece
        // keeps one free column from the large one, whose grown width is exactly 12 cells).
        const TChapaResultado &chapa = *r.Chapas[0];
        EXPECT_DOUBLE_EQ(chapa.LarguraOcupadaMm,
                         c.direita ? 5 + 54 * kCelulaMm : 5 + (13 + 7) * kCelulaMm)
            << c.origem;
        EXPECT_DOUBLE_EQ(chapa.AlturaOcupadaMm, c.topo ? 5 + 40 * kCelulaMm : 5 + 7 * kCelulaMm)
            << c.origem;
    }
    // An index outside 0..3 is the bottom-left corner.
    Pecas pecas;
    pecas.push_back(peca(retangulo(40, 20)));
    auto par = parametros(200, 150, 2, 5);
    par.ModoOrigem = 7;
    ExecutarEncaixe(pecas, par);
    EXPECT_EQ(celula(*pecas[0], par), std::make_pair(0, 0));
}

TEST_F(EncaixeTest, MirroredCandidateOnlyWhenStrictlyBetter) {
    // A large right triangle with its slope rising to the right, and a smaller one whose
    // slope only lies parallel to it once mirrored.
    auto montar = [] {
        Pecas pecas;
        pecas.push_back(peca(poligono({{0, 100}, {100, 100}, {100, 0}})));
        pecas.push_back(peca(poligono({{0, 0}, {60, 0}, {60, 60}})));
        return pecas;
    };
    auto par = parametros(118, 300, 2, 5);

    Pecas sem = montar();
    ExecutarEncaixe(sem, par);
    par.PermitirEspelhar = true;
    Pecas com = montar();
    ExecutarEncaixe(com, par);

    ASSERT_TRUE(sem[1]->Encaixou && com[1]->Encaixou);
    EXPECT_FALSE(sem[1]->Espelhada);
    EXPECT_TRUE(com[1]->Espelhada);
    // Unmirrored, only its lower corner can rest on the slope; mirrored, its slope lies
    // along the large one's.
    EXPECT_LT(com[1]->PosYMm + 50, sem[1]->PosYMm);
    // On the empty sheet the mirrored large triangle scores the same: the first one stays.
    EXPECT_FALSE(com[0]->Espelhada);
    EXPECT_EQ(celula(*com[0], par), std::make_pair(0, 0));
}

TEST_F(EncaixeTest, AutomaticModePrefersTheLowerRotatedHeightOnEqualRasterScores) {
    // A 20 x 4 bar tilted by 3 degrees: 0 degrees and the untilted angles need the same two
    // rows, so only the height term tells them apart.
    std::vector<PointF> cantos = {{0, 0}, {20, 0}, {20, 4}, {0, 4}};
    const double t = 3 * std::acos(-1.0) / 180;
    float minX = 1e9f, minY = 1e9f;
    for (PointF &c : cantos) {
        const PointF r(static_cast<float>(c.X * std::cos(t) - c.Y * std::sin(t)),
                       static_cast<float>(c.X * std::sin(t) + c.Y * std::cos(t)));
        c = r;
        minX = std::min(minX, c.X);
        minY = std::min(minY, c.Y);
    }
    for (PointF &c : cantos)
        c = PointF(c.X - minX, c.Y - minY);

    auto par = parametros(100, 100, 0, 5, 4);
    Pecas fixo;
    fixo.push_back(peca(poligono(cantos)));
    ExecutarEncaixe(fixo, par);
    par.ModoAngulo = 5;
    Pecas automatico;
    automatico.push_back(peca(poligono(cantos)));
    ExecutarEncaixe(automatico, par);

    ASSERT_TRUE(fixo[0]->Encaixou && automatico[0]->Encaixou);
    const double h0 = fixo[0]->AlturaRotacionadaMm;
    EXPECT_NEAR(h0, 20 * std::sin(t) + 4 * std::cos(t), 1e-3);
    EXPECT_EQ(celula(*fixo[0], par), std::make_pair(0, 0));
    EXPECT_EQ(celula(*automatico[0], par), std::make_pair(0, 0));
    EXPECT_EQ(std::ceil(automatico[0]->AlturaRotacionadaMm / kCelulaMm), std::ceil(h0 / kCelulaMm));
    EXPECT_LT(automatico[0]->AlturaRotacionadaMm, h0 - 0.5);
    EXPECT_NE(automatico[0]->AnguloRotacao, 0);
}

TEST_F(EncaixeTest, TheLowestScoringRotationWins) {
    // On an empty sheet the score is mostly the mask's height in rows: a tall bar lies down,
    // a square keeps the first angle of the list (0 degrees) on equal scores.
    struct Caso {
        const char *name;
        int modo;
        float w, h;
        double angulo;
    };
    const Caso casos[] = {
        {"orthogonal, tall bar", 3, 10, 100, 90},
        {"every 45, tall bar", 2, 10, 100, 90},
        {"every 30, tall bar", 1, 10, 100, 90},
        {"fixed, tall bar", 4, 10, 100, 0},
        {"orthogonal, square", 3, 40, 40, 0},
    };
    for (const Caso &c : casos) {
        Pecas pecas;
        pecas.push_back(peca(retangulo(c.w, c.h)));
        const auto par = parametros(200, 200, 2, 5, c.modo);
        ExecutarEncaixe(pecas, par);
        ASSERT_TRUE(pecas[0]->Encaixou) << c.name;
        EXPECT_EQ(pecas[0]->AnguloRotacao, c.angulo) << c.name;
        EXPECT_EQ(celula(*pecas[0], par), std::make_pair(0, 0)) << c.name;
    }
}

TEST_F(EncaixeTest, AutomaticModeWidensOnlyOnAnEmptySheet) {
    // A 100 x 2 bar fits the 94.5 x 56 sheet only turned by about 30 degrees, which the
    // search tries only while the sheet is empty. A 20 mm square goes first and leaves room
    // for the bar along the other diagonal; the bar must still wait for a sheet of its own.
    Pecas pecas;
    pecas.push_back(peca(retangulo(100, 2)));
    pecas.push_back(peca(retangulo(20, 20)));
    const auto r = ExecutarEncaixe(pecas, parametros(94.5, 56, 0, 0, 5));
    ASSERT_EQ(r.Chapas.size(), 2u);
    EXPECT_EQ(r.Chapas[0]->Pecas, std::vector<TPecaNesting *>{pecas[1].get()});
    EXPECT_EQ(r.Chapas[1]->Pecas, std::vector<TPecaNesting *>{pecas[0].get()});
    const double a = pecas[0]->AnguloRotacao;
    EXPECT_NE(std::fmod(a, 45.0), 0.0) << a;

    // Alone on the sheet the bar is placed at once: the wide passes do run on sheet 1.
    Pecas so;
    so.push_back(peca(retangulo(100, 2)));
    const auto s = ExecutarEncaixe(so, parametros(94.5, 56, 0, 0, 5));
    ASSERT_EQ(s.Chapas.size(), 1u);
    EXPECT_TRUE(so[0]->Encaixou);
}

TEST_F(EncaixeTest, AHugePieceIsLeftOutWithoutDrawingItsMask) {
    // 60 m square: its mask (17143 cells a side) is within the raster limits but would need
    // a bitmap of 294 million pixels. It can never fit the grid, so it is left unplaced.
    Pecas pecas;
    pecas.push_back(peca(retangulo(60000, 60000)));
    pecas.push_back(peca(retangulo(40, 40)));
    const auto r = ExecutarEncaixe(pecas, parametros(100, 100, 2, 5));
    ASSERT_EQ(r.Chapas.size(), 1u);
    EXPECT_EQ(r.Chapas[0]->Pecas, std::vector<TPecaNesting *>{pecas[1].get()});
    EXPECT_FALSE(pecas[0]->Encaixou);
    EXPECT_EQ(r.MaskCount, 3) << "the huge mask still counts as built, on both sheets";
}

TEST_F(EncaixeTest, AnErrorKeepsTheSheetsClosedBeforeIt) {
    // The colourless piece fills sheet 1; the other colour's piece has an outline no mask
    // can be built from.
    Pecas pecas;
    pecas.push_back(peca(retangulo(10, 10), -1));
    auto broken = std::make_unique<TPecaNesting>();
    broken->LarguraMm = broken->AlturaMm = broken->AreaMm = 1;
    broken->CorRGB = 0x123456;
    broken->PathOriginal = retangulo(std::numeric_limits<float>::infinity(), 1);
    pecas.push_back(std::move(broken));
    auto par = parametros(200, 200, 2, 5);
    par.DividirPorCor = true;
    TResultadoEncaixe r;
    EXPECT_THROW(ExecutarEncaixe(pecas, par, {}, r), ArgumentError);
    ASSERT_EQ(r.Chapas.size(), 1u);
    EXPECT_EQ(r.Chapas[0]->Pecas.front(), pecas[0].get());
    EXPECT_FALSE(pecas[1]->Encaixou);
}

TEST_F(EncaixeTest, APieceTooLargeForAnyRasterIsLeftUnplaced) {
    // 400 m and 1 km long: wider than any raster may be, like any piece larger than the
    // sheet they fit nowhere and the run goes on.
    for (const float length : {400000.0f, 1.0e6f}) {
        Pecas pecas;
        pecas.push_back(peca(retangulo(10, 10)));
        pecas.push_back(peca(retangulo(length, 10)));
        TResultadoEncaixe r;
        ExecutarEncaixe(pecas, parametros(200, 200, 2, 5), {}, r);
        ASSERT_EQ(r.Chapas.size(), 1u) << length;
        EXPECT_TRUE(pecas[0]->Encaixou) << length;
        EXPECT_FALSE(pecas[1]->Encaixou) << length;
    }
}

TEST_F(EncaixeTest, EveryCombinationGivesAValidLayout) {
    int emFuros = 0;
    int colocadas = 0;
    for (int modo = 0; modo <= 5; ++modo)
        for (int origem = 0; origem <= 3; ++origem)
            for (bool espelhar : {false, true})
                for (bool vazados : {false, true})
                    for (bool cor : {false, true}) {
                        auto par = parametros(250, 220, 3, 5, modo);
                        par.ModoOrigem = origem;
                        par.PermitirEspelhar = espelhar;
                        par.PermitirVazados = vazados;
                        par.DividirPorCor = cor;
                        Pecas pecas = pecasVariadas();
                        const auto r = ExecutarEncaixe(pecas, par);
                        const std::string caso =
                            "mode " + std::to_string(modo) + ", origin " + std::to_string(origem) +
                            (espelhar ? ", mirror" : "") + (vazados ? ", holes" : "") +
                            (cor ? ", by colour" : "");
                        for (const auto &p : pecas)
                            colocadas += p->Encaixou;
                        EXPECT_FALSE(r.Chapas.empty()) << caso;
                        emFuros += verificarLayout(pecas, r, par, caso);
                        if (::testing::Test::HasFailure())
                            return;
                    }
    EXPECT_EQ(colocadas, 192 * 16) << "every piece fits on some sheet";
    EXPECT_GT(emFuros, 0) << "no combination put a piece in a hole";
}

TEST_F(EncaixeTest, RunsAreRepeatableOnTheSamePieces) {
    Pecas pecas = pecasVariadas();
    auto par = parametros(250, 220, 3, 5, 5);
    par.PermitirEspelhar = true;
    par.DividirPorCor = true;
    const auto r1 = ExecutarEncaixe(pecas, par);
    const auto primeiro = layout(pecas);
    // Another run in between leaves nothing behind: every piece starts clean.
    auto outro = parametros(400, 400, 1, 0, 3);
    ExecutarEncaixe(pecas, outro);
    EXPECT_NE(layout(pecas), primeiro);
    const auto r2 = ExecutarEncaixe(pecas, par);
    EXPECT_EQ(layout(pecas), primeiro);
    EXPECT_EQ(r1.Chapas.size(), r2.Chapas.size());
    EXPECT_EQ(r1.MaskCount, r2.MaskCount);
    EXPECT_EQ(r1.FitCount, r2.FitCount);
}

TEST_F(EncaixeTest, ProfileAndTimeLines) {
    TResultadoEncaixe r;
    r.Chapas.resize(2);
    r.MaskTick = 120;
    r.MaskCount = 345;
    r.ScanTick = 67;
    r.FitCount = 123456789012LL;
    EXPECT_EQ(LinhaPerfilEncaixe(5, 17, r, 1500, 40),
              "Perfil encaixe: modo=5; peças=17; chapas=2; total=1500 ms; Corel=40 ms; "
              "máscaras=120 ms (345); busca=67 ms (123456789012 posições)");
    EXPECT_EQ(LinhaTempoCalculo(1234), "Tempo de cálculo: 1.2 s");
    platform::setDecimalSeparatorOverride(',');
    EXPECT_EQ(LinhaTempoCalculo(50), "Tempo de cálculo: 0,1 s");
    platform::setDecimalSeparatorOverride(std::nullopt);
}

TEST_F(EncaixeTest, ProfileCountsFollowTheClock) {
    // A clock that moves one millisecond per reading: every timed stage takes time.
    std::uint32_t agora = 0xFFFFFFF0u; // wraps during the run
    TControleEncaixe controle;
    controle.Relogio = [&] { return agora++; };
    Pecas pecas;
    pecas.push_back(peca(retangulo(40, 40)));
    pecas.push_back(peca(retangulo(400, 40))); // its mask is wider than the grid
    const auto r = ExecutarEncaixe(pecas, parametros(100, 100, 2, 5), controle);
    // The wide piece's mask on both sheets, the other piece's once.
    EXPECT_EQ(r.MaskCount, 3);
    EXPECT_GT(r.FitCount, 0);
    EXPECT_GE(r.MaskTick, 2u);
    EXPECT_LT(r.MaskTick, 100u) << "the wrap of the tick count is not a huge interval";
    EXPECT_GE(r.ScanTick, 1u);
}

} // namespace
} // namespace lumbrava::nesting
