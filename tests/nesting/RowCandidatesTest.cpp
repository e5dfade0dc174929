#include "nesting/RowCandidates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace lumbrava::nesting {
namespace {

// A mask whose rows' runs are given, bottom row first (Fim < Inicio: no run).
TMascaraRotacao maskOf(std::int32_t cols, const std::vector<TMascaraRotacao::TFaixa> &runs) {
    TMascaraRotacao m;
    m.Cols = cols;
    m.Rows = static_cast<std::int32_t>(runs.size());
    m.FaixasCheias = runs;
    return m;
}

// The offsets of scan row gy that the mask's full runs leave, one cell at a time.
std::vector<std::int32_t> naive(const TRasterBits &grid, const TMascaraRotacao &m,
                                std::int32_t gy) {
    std::vector<std::int32_t> out;
    for (std::int32_t gx = 0; gx + m.Cols <= grid.Width(); ++gx) {
        bool free = true;
        for (std::int32_t i = 0; i < m.Rows && free; ++i) {
            const auto &run = m.FaixasCheias[static_cast<std::size_t>(i)];
            for (std::int32_t c = run.Inicio; c <= run.Fim && free; ++c)
                free = !grid.GetPixel(gx + c, gy + i);
        }
        if (free)
            out.push_back(gx);
    }
    return out;
}

struct Case {
    const char *name;
    std::int32_t gridCols;
    std::int32_t gridRows;
    double taken;         // share of grid cells taken
    std::int32_t maskCols; // mask runs drawn at random within this width
    std::int32_t maskRows;
    unsigned seed;
};

// The filter's offsets, both scan directions, against the cell-by-cell reference, on grids
// across word boundaries, with runs longer than a word and few offsets left (each read on its
// own) as well as many (whole rows shifted). Rows never worked out are empty grid rows.
TEST(RowCandidates, LeaveExactlyTheOffsetsNoFullRunRulesOut) {
    const Case cases[] = {
        {"narrow grid", 10, 8, 0.3, 3, 3, 1},
        {"one word", 64, 12, 0.2, 9, 4, 2},
        {"a word and a cell", 65, 12, 0.1, 20, 5, 3},
        {"two words, runs over a word", 130, 10, 0.02, 70, 4, 4},
        {"crowded, few offsets left", 200, 10, 0.6, 4, 3, 5},
        {"sparse, many offsets", 300, 16, 0.01, 40, 6, 6},
        {"some rows empty", 190, 14, 0.05, 30, 5, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " (seed " << c.seed << ")");
        std::mt19937 random(c.seed);
        std::uniform_real_distribution<double> unit(0, 1);
        TRasterBits grid(c.gridCols, c.gridRows);
        for (std::int32_t y = 0; y < c.gridRows; ++y) {
            if (c.seed == 7 && y % 3 == 0)
                continue;
            for (std::int32_t x = 0; x < c.gridCols; ++x)
                if (unit(random) < c.taken)
                    grid.SetPixel(x, y);
        }
        TErosoes erosoes;
        erosoes.preparar(c.gridCols, c.gridRows);
        for (std::int32_t y = 0; y < c.gridRows; ++y)
            if (grid.LastWord(y) >= 0)
                erosoes.atualizar(grid, y);
        for (int t = 0; t < 8; ++t) {
            std::vector<TMascaraRotacao::TFaixa> runs;
            for (std::int32_t i = 0; i < c.maskRows; ++i) {
                std::uniform_int_distribution<std::int32_t> at(0, c.maskCols - 1);
                std::int32_t a = at(random), b = at(random);
                if (a > b)
                    std::swap(a, b);
                runs.push_back(i == 1 && t % 2 == 0 ? TMascaraRotacao::TFaixa{}
                                                   : TMascaraRotacao::TFaixa{a, b});
            }
            const TMascaraRotacao m = maskOf(c.maskCols, runs);
            std::vector<std::int32_t> ordem = OrdemDasFaixas(m);
            for (std::size_t o = 1; o < ordem.size(); ++o) {
                const auto &a = runs[static_cast<std::size_t>(ordem[o - 1])];
                const auto &b = runs[static_cast<std::size_t>(ordem[o])];
                ASSERT_GE(a.Fim - a.Inicio, b.Fim - b.Inicio) << "rows by decreasing run";
            }
            TCandidatas candidatas;
            for (std::int32_t gy = 0; gy + m.Rows <= c.gridRows; ++gy) {
                SCOPED_TRACE(testing::Message() << "mask " << t << ", scan row " << gy);
                const std::vector<std::int32_t> expected = naive(grid, m, gy);
                std::vector<std::int32_t> ordemAntes = ordem;
                const bool any =
                    candidatas.calcular(grid, erosoes, m, ordem, gy, c.gridCols - m.Cols);
                std::sort(ordemAntes.begin(), ordemAntes.end());
                std::vector<std::int32_t> ordemDepois = ordem;
                std::sort(ordemDepois.begin(), ordemDepois.end());
                ASSERT_EQ(ordemDepois, ordemAntes) << "the order stays a permutation";
                ASSERT_EQ(any, !expected.empty());
                if (!any)
                    continue;
                std::vector<std::int32_t> right, left;
                candidatas.cada(false, [&](std::int32_t gx) { right.push_back(gx); return false; });
                candidatas.cada(true, [&](std::int32_t gx) { left.push_back(gx); return false; });
                ASSERT_EQ(right, expected);
                std::reverse(left.begin(), left.end());
                ASSERT_EQ(left, expected);
                // A true from the callee ends the walk at that offset.
                std::int32_t seen = 0;
                EXPECT_TRUE(candidatas.cada(false, [&](std::int32_t) { return ++seen == 1; }));
                EXPECT_EQ(seen, 1);
            }
        }
    }
}

} // namespace
} // namespace lumbrava::nesting
