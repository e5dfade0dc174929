#include "output/uNestCommonLines.h"

#include "VectorFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumbrava::output {
namespace {

using testing::pathFrom;

// Rectangles of W x H mm with their lower-left corners at (x, y), on one 300 x 300 sheet.
struct Layout {
    std::vector<std::unique_ptr<geometry::TPecaNesting>> pieces;
    std::vector<std::unique_ptr<geometry::TChapaResultado>> sheets;

    void add(double x, double y, double w, double h) {
        auto p = std::make_unique<geometry::TPecaNesting>();
        p->PathFinal = pathFrom("M0 0 L" + std::to_string(w) + " 0 L" + std::to_string(w) + " " +
                                std::to_string(h) + " L0 " + std::to_string(h) + " Z");
        p->PosXMm = x;
        p->PosYMm = y;
        p->LarguraRotacionadaMm = w;
        p->AlturaRotacionadaMm = h;
        if (sheets.empty())
            sheets.push_back(std::make_unique<geometry::TChapaResultado>());
        sheets[0]->Pecas.push_back(p.get());
        pieces.push_back(std::move(p));
    }
};

TCommonLinesParams params() {
    TCommonLinesParams p;
    p.SpacingMm = 5;
    p.MarginMm = 5;
    p.SheetWidthMm = 300;
    p.SheetHeightMm = 300;
    return p;
}

TEST(JoinCommonLines, TwoRectanglesMeetAtTheKerf) {
    Layout layout;
    layout.add(10, 10, 100, 50);
    layout.add(118, 10, 100, 50); // 8 mm apart: the spacing and part of a raster cell
    const TCommonLinesResult result = JoinCommonLines(layout.sheets, params());
    EXPECT_NEAR(result.SavedMm, 50, 1e-4);
    ASSERT_EQ(result.Sheets.size(), 1u);
    ASSERT_EQ(result.Sheets[0].Lines.size(), 1u);
    // The later part moved; the line runs half way between the two edges.
    EXPECT_DOUBLE_EQ(layout.pieces[0]->PosXMm, 10);
    EXPECT_NEAR(layout.pieces[1]->PosXMm, 110.2, 1e-4);
    EXPECT_DOUBLE_EQ(layout.pieces[1]->PosYMm, 10);
    const TCommonLine &line = result.Sheets[0].Lines[0];
    EXPECT_NEAR(line.X0, 110.1, 1e-4);
    EXPECT_NEAR(line.X1, 110.1, 1e-4);
    EXPECT_NEAR(std::abs(line.Y1 - line.Y0), 50, 1e-4);
    // Each outline leaves out its edge, in its own frame (y down).
    ASSERT_EQ(result.Sheets[0].Omitted[0].size(), 1u);
    ASSERT_EQ(result.Sheets[0].Omitted[1].size(), 1u);
    EXPECT_NEAR(result.Sheets[0].Omitted[0][0].X0, 100, 1e-4);
    EXPECT_NEAR(result.Sheets[0].Omitted[1][0].X0, 0, 1e-4);
}

// A part placed by hand stays: the other part of the pair moves to it, and no pair moves it.
TEST(JoinCommonLines, APartThatStaysIsNeverMoved) {
    Layout layout;
    layout.add(10, 10, 100, 50);
    layout.add(118, 10, 100, 50);
    TCommonLinesParams p = params();
    p.Stay = {layout.pieces[1].get()};
    const TCommonLinesResult result = JoinCommonLines(layout.sheets, p);
    ASSERT_EQ(result.Sheets[0].Lines.size(), 1u);
    EXPECT_NEAR(layout.pieces[0]->PosXMm, 17.8, 1e-4);
    EXPECT_DOUBLE_EQ(layout.pieces[1]->PosXMm, 118);

    Layout both;
    both.add(10, 10, 100, 50);
    both.add(118, 10, 100, 50);
    p.Stay = {both.pieces[0].get(), both.pieces[1].get()};
    EXPECT_TRUE(JoinCommonLines(both.sheets, p).Sheets[0].Lines.empty());
    EXPECT_DOUBLE_EQ(both.pieces[0]->PosXMm, 10);
    EXPECT_DOUBLE_EQ(both.pieces[1]->PosXMm, 118);
}

TEST(JoinCommonLines, PairsLeftAlone) {
    struct Row {
        const char *name;
        std::vector<std::array<double, 4>> parts;
    };
    const Row rows[] = {
        {"too far apart", {{10, 10, 100, 50}, {124, 10, 100, 50}}},
        {"a shared stretch shorter than 5 mm", {{10, 10, 100, 50}, {118, 56, 100, 50}}},
        {"edges 4 mm long", {{10, 10, 100, 4}, {118, 10, 100, 4}}},
        // A third part just above the gap: either part moving would come within 0.1 mm of it.
        {"the move would come too close to another part",
         {{10, 10, 100, 50}, {118, 10, 100, 50}, {111, 60.1, 6, 6}}},
        // Both stand in the margin already: neither may move.
        {"a move would leave the part in the margin", {{10, 4.9, 100, 50}, {118, 4.9, 100, 50}}},
    };
    for (const Row &row : rows) {
        Layout layout;
        for (const auto &[x, y, w, h] : row.parts)
            layout.add(x, y, w, h);
        std::vector<double> before;
        for (const auto &p : layout.pieces)
            before.push_back(p->PosXMm), before.push_back(p->PosYMm);
        const TCommonLinesResult result = JoinCommonLines(layout.sheets, params());
        EXPECT_EQ(result.SavedMm, 0) << row.name;
        EXPECT_TRUE(result.Sheets[0].Lines.empty()) << row.name;
        std::vector<double> after;
        for (const auto &q : layout.pieces)
            after.push_back(q->PosXMm), after.push_back(q->PosYMm);
        EXPECT_EQ(after, before) << row.name;
    }
}

} // namespace
} // namespace lumbrava::output
