#include "nesting/PlacementRule.h"

#include "bindings/platform/Errors.h"
#include "nesting/uNestMasks.h"
#include "nesting/uNestRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumbrava::nesting {
namespace {

// A mask of the cells drawn in `rows`, top row first ('#' set).
TMascaraRotacao maskOf(const std::vector<std::string> &rows) {
    TMascaraRotacao m;
    m.Rows = static_cast<std::int32_t>(rows.size());
    m.Cols = static_cast<std::int32_t>(rows[0].size());
    m.Bits = std::make_unique<TRasterBits>(m.Cols, m.Rows);
    for (std::int32_t i = 0; i < m.Rows; ++i)
        for (std::int32_t x = 0; x < m.Cols; ++x)
            if (rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(x)] == '#')
                m.Bits->SetPixel(x, m.Rows - 1 - i);
    return m;
}

TEST(PlacementRules, AreListedInTheOrderOfTheirNames) {
    const auto rules = PlacementRules();
    ASSERT_EQ(rules.size(), 2u);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(rules[i]->id()), i);
        EXPECT_EQ(&RuleOf(rules[i]->id()), rules[i]);
    }
    EXPECT_EQ(&RuleOf(TRegraPosicao::MaisBaixa), &LowestEdgeRule());
    EXPECT_EQ(&RuleOf(TRegraPosicao::Gravidade), &GravityRule());
    EXPECT_THROW(RuleOf(static_cast<TRegraPosicao>(7)), InternalError);
}

// What each rule measures of a mask, from the bottom and from the top, and the contract the
// scan relies on: a row's score exceeds the row below's by more than any offset of a grid, and
// a rule that prunes scores no position of a mask below its bound, the mask builder's.
TEST(PlacementRules, MeasureScoreAndBoundKeepTheirContract) {
    struct Row {
        const char *name;
        std::vector<std::string> cells;
        TRegraPosicao rule;
        double fromBottom;
        double fromTop;
    };
    const Row rows[] = {
        {"lowest, a bar", {"#...", "#...", "####"}, TRegraPosicao::MaisBaixa, 3, 3},
        {"gravity, a bar along the bottom", {"#...", "#...", "####"}, TRegraPosicao::Gravidade,
         (4 * 0.5 + 1.5 + 2.5) / 6, 3 - (4 * 0.5 + 1.5 + 2.5) / 6},
        {"gravity, a full square", {"##", "##"}, TRegraPosicao::Gravidade, 1, 1},
        {"gravity, no cells", {"...", "...", "...", "..."}, TRegraPosicao::Gravidade, 2, 2},
    };
    constexpr double kWidestGrid = 10000 / 3.5; // offsets of the widest sheet's grid
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const PlacementRule &rule = RuleOf(row.rule);
        const TMascaraRotacao m = maskOf(row.cells);
        EXPECT_DOUBLE_EQ(rule.measure(m, false), row.fromBottom);
        EXPECT_DOUBLE_EQ(rule.measure(m, true), row.fromTop);
        const double h = rule.measure(m, false);
        for (std::int32_t y = 0; y < 50; ++y) {
            EXPECT_GT(rule.rowScore(y + 1, h) - rule.rowScore(y, h), kWidestGrid) << "row " << y;
            EXPECT_LE(rule.lowerBound(m.Rows), rule.rowScore(y, h)) << "row " << y;
        }
        if (rule.prunes()) {
            EXPECT_EQ(rule.lowerBound(m.Rows), MaskLowerBound(m.Rows));
        }
    }
    // The run's own score: the far edge's row, then the scan row, then the offset.
    EXPECT_EQ(LowestEdgeRule().rowScore(4, 3), 7 * kRowWeight + 4 * kScanRowWeight);
    EXPECT_TRUE(LowestEdgeRule().prunes());
    EXPECT_FALSE(GravityRule().prunes());
}

} // namespace
} // namespace lumbrava::nesting
