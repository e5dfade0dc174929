// The stock list's reading, and the run and the search on a stock: every sheet of its entry's
// size, no entry used more often than it is in stock, every layout check on every sheet, and
// the same layout for every thread count.

#include "nesting/uNestStock.h"
#include "bindings/platform/Errors.h"
#include "tests/nesting/NestRunFixtures.h"

#include <gtest/gtest.h>

#include <atomic>

#include <cmath>
#include <map>

namespace {

using namespace lumbrava::nesting;
using namespace lumbrava::nesting::fixtures;

class NestStock : public RunInPortuguese {};

TEST_F(NestStock, ReadsEveryFormOfALine) {
    // No prices: a missing count is unlimited, like "*"; lengths in the unit (cm here).
    const std::vector<StockEntry> sem =
        readStock("# sheets\r\n60x40 2\r\n\r\n  122X244 *   # the usual\n\t30,5x20\t0\n12x34",
                  "stock.txt", 10);
    const std::tuple<double, double, int, int> semPrecos[] = {{600, 400, 2, 2},
                                                              {1220, 2440, kUnlimitedStock, 4},
                                                              {305, 200, 0, 5},
                                                              {120, 340, kUnlimitedStock, 6}};
    ASSERT_EQ(sem.size(), std::size(semPrecos));
    EXPECT_FALSE(stockHasPrices(sem));
    for (std::size_t i = 0; i < sem.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(sem[i].WidthMm, std::get<0>(semPrecos[i]));
        EXPECT_DOUBLE_EQ(sem[i].HeightMm, std::get<1>(semPrecos[i]));
        EXPECT_EQ(sem[i].Count, std::get<2>(semPrecos[i]));
        EXPECT_FALSE(sem[i].Price);
        EXPECT_EQ(sem[i].Line, std::get<3>(semPrecos[i]));
    }
    const std::vector<StockEntry> com = readStock("600x400 2 15.50\n1220x2440 * 0\n"
                                                  "300x200 1 1,25",
                                                  "stock.txt", 1);
    ASSERT_EQ(com.size(), 3u);
    EXPECT_TRUE(stockHasPrices(com));
    EXPECT_DOUBLE_EQ(*com[0].Price, 15.5);
    EXPECT_DOUBLE_EQ(*com[1].Price, 0);
    EXPECT_EQ(com[1].Count, kUnlimitedStock);
    EXPECT_DOUBLE_EQ(*com[2].Price, 1.25);
    // A price needs a count before it; "*" stands for unlimited there.
    EXPECT_THROW(readStock("600x400 15.5\n", "s", 1), lumbrava::Error);
}

// A line naming a sheet drawing takes the drawing's outline, read at its path beside the list
// (or absolute, or quoted with a blank); the reader's refusal is named by the list's line.
TEST_F(NestStock, ReadsSheetDrawingsBesideTheList) {
    std::vector<std::string> lidos;
    const StockShapeReader ler = [&lidos](const std::string &path) {
        lidos.push_back(path);
        if (path.find("bad") != std::string::npos)
            throw lumbrava::FileError(path + ": no closed outline");
        return lumbrava::geometry::RectangleSheet(500, 300 + 100 * lidos.size());
    };
    const std::vector<StockEntry> e =
        readStock("left.dxf 1 0\n122x244 * 60\n\"/var/off cuts/L 2.SVG\" * 1.5 # two\n",
                  "racks/stock.txt", 10, ler);
    EXPECT_EQ(lidos, (std::vector<std::string>{"racks/left.dxf", "/var/off cuts/L 2.SVG"}));
    ASSERT_EQ(e.size(), 3u);
    ASSERT_TRUE(e[0].Shape);
    EXPECT_EQ(e[0].File, "left.dxf");
    EXPECT_DOUBLE_EQ(e[0].WidthMm, 500); // the drawing's millimetres, whatever the unit
    EXPECT_DOUBLE_EQ(e[0].HeightMm, 400);
    EXPECT_EQ(e[0].Count, 1);
    EXPECT_DOUBLE_EQ(*e[0].Price, 0);
    EXPECT_DOUBLE_EQ(stockSheetArea(e[0]), 500 * 400);
    EXPECT_FALSE(e[1].Shape);
    EXPECT_EQ(e[2].File, "/var/off cuts/L 2.SVG");
    EXPECT_EQ(e[2].Count, kUnlimitedStock);
    EXPECT_EQ(e[2].Line, 3);
    try {
        readStock("600x400\nbad.svg 2\n", "stock.txt", 1, ler);
        ADD_FAILURE() << "a drawing the reader refuses";
    } catch (const lumbrava::Error &x) {
        EXPECT_STREQ(x.what(), "stock.txt:2: bad.svg: no closed outline");
    }
    // Without a reader, and for a name that is no drawing, the field is not a size.
    EXPECT_THROW(readStock("left.dxf 1\n", "s", 1), lumbrava::Error);
    EXPECT_THROW(readStock("left.pdf 1\n", "s", 1, ler), lumbrava::Error);
}

// Runs `pecas` on `estoque` (plain, or searched for two rounds) and checks the layout.
void verificarEstoque(Pecas &pecas, const TResultadoEncaixe &r,
                      const std::vector<StockEntry> &estoque, const TParametrosEncaixe &par,
                      const std::string &caso) {
    verificarLayout(pecas, r, par, caso);
    std::map<std::int32_t, int> usadas;
    for (const auto &c : r.Chapas) {
        ASSERT_GE(c->EntradaEstoque, 0);
        ASSERT_LT(c->EntradaEstoque, static_cast<int>(estoque.size()));
        const StockEntry &e = estoque[static_cast<std::size_t>(c->EntradaEstoque)];
        EXPECT_EQ(c->LarguraChapaMm, e.WidthMm);
        EXPECT_EQ(c->AlturaChapaMm, e.HeightMm);
        ++usadas[c->EntradaEstoque];
    }
    EXPECT_GE(usadas.size(), 2u) << caso << ": the stock's sizes mixed";
    for (const auto &[entrada, n] : usadas)
        if (estoque[static_cast<std::size_t>(entrada)].Count != kUnlimitedStock) {
            EXPECT_LE(n, estoque[static_cast<std::size_t>(entrada)].Count) << caso;
        }
}

TEST_F(NestStock, EverySheetIsOfItsEntryAndNoEntryIsUsedBeyondItsCount) {
    const std::vector<StockEntry> estoque = readStock("150x120 2\n100x100 1\n300x90 1\n", "s", 1);
    for (const int modo : {3, 5}) {
        for (const bool busca : {false, true}) {
            const std::string caso = "mode " + std::to_string(modo) + (busca ? " searched" : "");
            TParametrosEncaixe par = parametros(1, 1, 4, 3, modo);
            std::vector<std::tuple<int, double, double, double, bool>> anterior;
            for (const int threads : {1, 4}) {
                Pecas pecas = pecasVariadas();
                TControleEncaixe controle;
                controle.Tuning.Threads = threads;
                TResultadoEncaixe r;
                if (busca) {
                    OptimizeOptions opcoes;
                    opcoes.maxRounds = 2;
                    opcoes.seconds = 0;
                    opcoes.threads = threads;
                    optimizeOnStock(pecas, par, estoque, controle, opcoes, r);
                } else {
                    nestOnStock(pecas, par, estoque, controle, r);
                }
                verificarEstoque(pecas, r, estoque, par, caso);
                EXPECT_GE(r.Chapas.size(), 2u) << caso;
                if (!anterior.empty()) {
                    EXPECT_EQ(layout(pecas), anterior) << caso << ": threads " << threads;
                }
                anterior = layout(pecas);
            }
        }
    }
}

TEST_F(NestStock, AStopEndsTheSearchButNotTheStockRun) {
    // The control's stop request is the search's: raised before the search, it leaves the
    // stock run's layout whole (and the run after the groups too).
    const std::vector<StockEntry> estoque = readStock("150x120 2\n100x100 1\n300x90 1\n", "s", 1);
    const TParametrosEncaixe par = parametros(1, 1, 4, 3, 5);
    Pecas esperado = pecasVariadas();
    TResultadoEncaixe r;
    nestOnStock(esperado, par, estoque, {}, r);

    std::atomic<bool> stop{true};
    TControleEncaixe controle;
    controle.Stop = &stop;
    OptimizeOptions opcoes;
    opcoes.maxRounds = 5;
    opcoes.seconds = 0;
    Pecas pecas = pecasVariadas();
    const OptimizeSummary s = optimizeOnStock(pecas, par, estoque, controle, opcoes, r);
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.figures.rounds, 0);
    EXPECT_EQ(layout(pecas), layout(esperado));
    verificarEstoque(pecas, r, estoque, par, "stopped");
}

} // namespace
