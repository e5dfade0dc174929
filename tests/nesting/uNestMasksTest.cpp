#include "nesting/uNestMasks.h"

#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/platform/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace lumbrava::nesting {
namespace {

using gdiplus::FillMode;
using gdiplus::GraphicsPath;
using gdiplus::PointF;
using gdiplus::RectF;

constexpr double kCell = 3.5;
constexpr double kNoLimit = std::numeric_limits<double>::max();

GraphicsPath rectangle(float w, float h) {
    GraphicsPath path(FillMode::Alternate);
    path.AddRectangle(RectF(0, 0, w, h));
    return path;
}

// A square ring as contour extraction builds it: outer figure, then the hole.
GraphicsPath ring(float outer, float holeLeft, float holeSize) {
    GraphicsPath path(FillMode::Alternate);
    path.AddRectangle(RectF(0, 0, outer, outer));
    path.AddRectangle(RectF(holeLeft, holeLeft, holeSize, holeSize));
    return path;
}

// The figures of a path as closed polygons.
std::vector<std::vector<PointF>> figures(const GraphicsPath &path) {
    std::vector<std::vector<PointF>> out;
    const auto &points = path.points();
    const auto &types = path.types();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if ((types[i] & gdiplus::PathPointType::TypeMask) == gdiplus::PathPointType::Start) {
            out.emplace_back();
        }
        out.back().push_back(points[i]);
    }
    return out;
}

double segmentDistance(double px, double py, const PointF &a, const PointF &b) {
    const double dx = b.X - a.X;
    const double dy = b.Y - a.Y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - a.X) * dx + (py - a.Y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.X + t * dx), py - (a.Y + t * dy));
}

// Distance from (px, py) to the solid piece: 0 inside. With holes open, inside is the
// even-odd rule over all figures and the hole edges count; otherwise every figure is solid.
double distanceToPiece(const GraphicsPath &path, double px, double py, bool keepHoles) {
    int crossings = 0;
    bool insideAny = false;
    double best = std::numeric_limits<double>::max();
    for (const auto &figure : figures(path)) {
        int figureCrossings = 0;
        for (std::size_t i = 0; i < figure.size(); ++i) {
            const PointF &a = figure[i];
            const PointF &b = figure[(i + 1) % figure.size()];
            if ((a.Y > py) != (b.Y > py) &&
                px < a.X + (py - a.Y) * (b.X - a.X) / static_cast<double>(b.Y - a.Y)) {
                ++figureCrossings;
            }
            best = std::min(best, segmentDistance(px, py, a, b));
        }
        crossings += figureCrossings;
        insideAny = insideAny || figureCrossings % 2 == 1;
    }
    const bool inside = keepHoles ? crossings % 2 == 1 : insideAny;
    return inside ? 0.0 : best;
}

// Every cell whose centre lies within half the spacing of the piece is set; every cell whose
// centre lies clearly farther (by `slack` mm) is clear.
void expectCoversGrownPiece(const TMascaraRotacao &mask, double spacing, bool keepHoles,
                            double slack) {
    const double half = spacing / 2.0;
    int inner = 0;
    for (int row = 0; row < mask.Rows; ++row) {
        for (int col = 0; col < mask.Cols; ++col) {
            // Raster row 0 is the bitmap's last row; the bitmap is the y-down outline
            // shifted by half the spacing.
            const int bitmapRow = mask.Rows - 1 - row;
            const double px = (col + 0.5) * kCell - half;
            const double py = (bitmapRow + 0.5) * kCell - half;
            const double d = distanceToPiece(*mask.PathRotacionado, px, py, keepHoles);
            if (d <= half - slack) {
                ++inner;
                EXPECT_TRUE(mask.Bits->GetPixel(col, row))
                    << "cell " << col << "," << row << " at distance " << d;
            } else if (d >= half + slack) {
                EXPECT_FALSE(mask.Bits->GetPixel(col, row))
                    << "cell " << col << "," << row << " at distance " << d;
            }
        }
    }
    EXPECT_GT(inner, 0);
}

TEST(CriarMascaraRotacao, SizeAndOffsets) {
    struct Row {
        const char *name;
        float w, h;
        double spacing;
        int cols, rows;
        double offsetX, offsetY;
    };
    const Row rows[] = {
        // Spacing 0: no offsets but the rounding slack at the bottom.
        {"spacing 0", 10.0f, 6.0f, 0.0, 3, 2, 0.0, 2 * kCell - 6.0},
        // 6.5 + 0.5 and 3 + 0.5 are exact multiples of the cell: no extra column or row.
        {"exact multiples", 6.5f, 3.0f, 0.5, 2, 1, 0.25, kCell - 3.0 - 0.25},
        {"spacing 15", 100.0f, 50.0f, 15.0, 33, 19, 7.5, 19 * kCell - 50.0 - 7.5},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const auto mask = CriarMascaraRotacao(rectangle(r.w, r.h), 0.0, false, kCell, r.spacing,
                                              true, kNoLimit);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->Cols, r.cols);
        EXPECT_EQ(mask->Rows, r.rows);
        EXPECT_EQ(mask->Bits->Width(), r.cols);
        EXPECT_EQ(mask->Bits->Height(), r.rows);
        EXPECT_DOUBLE_EQ(mask->LarguraMm, r.w);
        EXPECT_DOUBLE_EQ(mask->AlturaMm, r.h);
        EXPECT_DOUBLE_EQ(mask->OffsetInternoX, r.offsetX);
        EXPECT_DOUBLE_EQ(mask->OffsetInternoY, r.offsetY);
    }
}

TEST(CriarMascaraRotacao, DegenerateOutlineGetsOneCell) {
    GraphicsPath point;
    const PointF same[] = {{4, 4}, {4, 4}, {4, 4}};
    point.AddPolygon(same);
    const auto mask = CriarMascaraRotacao(point, 0.0, false, kCell, 0.0, true, kNoLimit);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->Cols, 1);
    EXPECT_EQ(mask->Rows, 1);
    EXPECT_EQ(mask->LarguraMm, 0.0);
    EXPECT_EQ(mask->AlturaMm, 0.0);
    EXPECT_FALSE(mask->Bits->GetPixel(0, 0));
}

TEST(CriarMascaraRotacao, SpacingZeroSetsTheCellsThePieceCovers) {
    // 10 x 6 mm on 3.5 mm cells: 3 x 2 cells whose centres all lie inside.
    const auto mask =
        CriarMascaraRotacao(rectangle(10, 6), 0.0, false, kCell, 0.0, true, kNoLimit);
    ASSERT_NE(mask, nullptr);
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) {
            EXPECT_TRUE(mask->Bits->GetPixel(col, row)) << col << "," << row;
        }
    }
}

TEST(CriarMascaraRotacao, CoversThePieceGrownByHalfTheSpacing) {
    struct Row {
        const char *name;
        GraphicsPath outline;
        double angle;
        bool mirrored;
        bool keepHoles;
    };
    const Row rows[] = {
        {"rectangle", rectangle(100, 50), 0.0, false, true},
        {"rotated rectangle", rectangle(100, 50), 37.0, false, true},
        {"mirrored rotated rectangle", rectangle(80, 20), 123.0, true, true},
        {"ring, holes open", ring(60, 15, 30), 0.0, false, true},
        {"ring, holes filled", ring(60, 15, 30), 0.0, false, false},
        {"rotated ring, holes open", ring(60, 15, 30), 20.0, false, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const auto mask =
            CriarMascaraRotacao(r.outline, r.angle, r.mirrored, kCell, 15.0, r.keepHoles, kNoLimit);
        ASSERT_NE(mask, nullptr);
        expectCoversGrownPiece(*mask, 15.0, r.keepHoles, 0.05);
    }
}

// Closed figures of many points: (cx, cy) + r(a) (cos a, sin a) for n angles.
void addWavyFigure(GraphicsPath &path, float cx, float cy, int n, double r0, double wave,
                   int waves) {
    std::vector<PointF> points;
    const double pi = std::acos(-1.0);
    for (int k = 0; k < n; ++k) {
        const double a = 2 * pi * k / n;
        const double r = r0 + wave * std::sin(waves * a);
        points.emplace_back(static_cast<float>(cx + r * std::cos(a)),
                            static_cast<float>(cy + r * std::sin(a)));
    }
    path.AddLines(points);
    path.CloseFigure();
}

// The band painted from cell distances gives the pen's cells exactly, at every angle,
// mirroring, spacing and hole setting; outlines it cannot decide fall back to the pen.
TEST(CriarMascaraRotacao, DistanceBandMatchesThePenCellForCell) {
    struct Shape {
        const char *name;
        GraphicsPath path;
    };
    std::vector<Shape> shapes;
    {
        GraphicsPath p(FillMode::Alternate); // the clipped square: a small circle
        addWavyFigure(p, 14, 14, 300, 4, 0, 0);
        shapes.push_back({"small circle", std::move(p)});
    }
    {
        GraphicsPath p(FillMode::Alternate);
        addWavyFigure(p, 60, 60, 700, 40, 6, 9);
        shapes.push_back({"wavy outline", std::move(p)});
    }
    {
        GraphicsPath p(FillMode::Alternate); // a ring whose hole has many points too
        addWavyFigure(p, 50, 50, 300, 45, 0, 0);
        addWavyFigure(p, 50, 50, 200, 25, 3, 5);
        shapes.push_back({"ring", std::move(p)});
    }
    {
        GraphicsPath p(FillMode::Alternate); // sharp corners among many points
        addWavyFigure(p, 30, 30, 12, 25, 10, 3);
        addWavyFigure(p, 30, 30, 150, 8, 0, 0);
        std::vector<PointF> star;
        for (int k = 0; k < 100; ++k) {
            const double a = 2 * std::acos(-1.0) * k / 100;
            const double r = k % 2 == 0 ? 20 : 12;
            star.emplace_back(static_cast<float>(120 + r * std::cos(a)),
                              static_cast<float>(30 + r * std::sin(a)));
        }
        p.AddLines(star);
        p.CloseFigure();
        shapes.push_back({"corners", std::move(p)});
    }
    {
        GraphicsPath p(FillMode::Alternate); // an open figure: always the pen
        std::vector<PointF> line;
        for (int k = 0; k < 250; ++k)
            line.emplace_back(static_cast<float>(k * 0.1), static_cast<float>(5 * std::sin(k * 0.05)));
        p.AddLines(line);
        shapes.push_back({"open", std::move(p)});
    }
    const double angles[] = {0, 7, 133.3, 270};
    int masks = 0;
    int byDistance = 0;
    for (const Shape &shape : shapes) {
        for (const double spacing : {0.5, 3.0, 15.0}) {
            for (const double angle : angles) {
                for (const bool mirrored : {false, true}) {
                    for (const bool keepHoles : {false, true}) {
                        SCOPED_TRACE(testing::Message()
                                     << shape.name << " spacing " << spacing << " angle "
                                     << angle << (mirrored ? " mirrored" : "")
                                     << (keepHoles ? " holes" : ""));
                        const auto fast = CriarMascaraRotacao(shape.path, angle, mirrored, kCell,
                                                              spacing, keepHoles, kNoLimit);
                        const auto pen =
                            CriarMascaraRotacao(shape.path, angle, mirrored, kCell, spacing,
                                                keepHoles, kNoLimit, INT32_MAX, INT32_MAX, true);
                        ASSERT_EQ(fast->Cols, pen->Cols);
                        ASSERT_EQ(fast->Rows, pen->Rows);
                        EXPECT_FALSE(pen->FaixaPorDistancia);
                        ++masks;
                        byDistance += fast->FaixaPorDistancia ? 1 : 0;
                        if (shape.name == std::string("open")) {
                            EXPECT_FALSE(fast->FaixaPorDistancia);
                        }
                        for (int row = 0; row < pen->Rows; ++row)
                            for (int col = 0; col < pen->Cols; ++col)
                                ASSERT_EQ(fast->Bits->GetPixel(col, row),
                                          pen->Bits->GetPixel(col, row))
                                    << "cell " << col << "," << row;
                    }
                }
            }
        }
    }
    // Most masks must really take the faster way, or this proves nothing.
    EXPECT_GT(byDistance, masks / 2) << byDistance << " of " << masks;
}

// A rectangle whose right side leans a little (off the widening's integer grid), with many
// points; at `spacing` its band's edge passes within t x 1e-5 cell of the centre of column 9,
// row 3.
GraphicsPath leaningEdge(double spacing, int t) {
    const double lean = 0.05;
    const double centreX = 9.5 * kCell - spacing / 2.0;
    const double centreY = 3.5 * kCell - spacing / 2.0;
    const auto w = static_cast<float>(centreX + lean * centreY -
                                      spacing / 2.0 * std::sqrt(1.0 + lean * lean) +
                                      t * 1e-5 * kCell);
    GraphicsPath path(FillMode::Alternate);
    std::vector<PointF> points{PointF(0, 0)};
    for (int i = 0; i <= 250; ++i)
        points.emplace_back(w - static_cast<float>(lean * 10.0 * i / 250.0),
                            10.0f * static_cast<float>(i) / 250.0f);
    points.emplace_back(0.0f, 10.0f);
    path.AddLines(points);
    path.CloseFigure();
    return path;
}

// A cell centre within a hair of the band's edge (a few ten-thousandths of a cell, about the
// widening's own rounding) is decided from the widening's raw outline, or left to the pen
// when even that is too close to call; either way it gets the pen's verdict.
TEST(CriarMascaraRotacao, CentresAtTheBandsEdgeGetThePensVerdict) {
    constexpr double spacing = 15.0;
    int settled = 0;
    int fromRaw = 0;
    for (int t = -30; t <= 30; ++t) {
        SCOPED_TRACE(testing::Message() << "shift " << t);
        const GraphicsPath path = leaningEdge(spacing, t);
        const auto fast = CriarMascaraRotacao(path, 0.0, false, kCell, spacing, true, kNoLimit);
        const auto pen = CriarMascaraRotacao(path, 0.0, false, kCell, spacing, true, kNoLimit,
                                             INT32_MAX, INT32_MAX, true);
        ASSERT_EQ(fast->Cols, 10);
        settled += fast->FaixaPorDistancia ? 1 : 0;
        fromRaw += fast->CentrosPeloContorno > 0 ? 1 : 0;
        for (int row = 0; row < pen->Rows; ++row)
            ASSERT_EQ(fast->Bits->GetPixel(9, row), pen->Bits->GetPixel(9, row)) << "row " << row;
    }
    EXPECT_GT(fromRaw, 3);  // the raw outline really decides some of them
    EXPECT_LT(settled, 61); // and the closest, or those by a kink of it, still go to the pen
}

// Allowed to, the mask leaves the centres the raw outline cannot settle clear and lists them;
// the pen, drawn when one is first asked for, gives exactly the pen's cells. The same for
// every centre near the edge, none settled, and for outlines the plain way sends to the pen.
TEST(CriarMascaraRotacao, CellsLeftPendingGetThePensVerdict) {
    const auto expectPensCells = [](const GraphicsPath &path, double angle, bool mirrored,
                                    double spacing, bool everyEdge) {
        const auto lazy = CriarMascaraRotacao(path, angle, mirrored, kCell, spacing, true, kNoLimit,
                                              INT32_MAX, INT32_MAX, false, nullptr, true,
                                              everyEdge);
        const auto pen = CriarMascaraRotacao(path, angle, mirrored, kCell, spacing, true, kNoLimit,
                                             INT32_MAX, INT32_MAX, true);
        EXPECT_EQ(lazy->Cols, pen->Cols);
        EXPECT_EQ(lazy->Rows, pen->Rows);
        std::vector<std::vector<int>> pending(static_cast<std::size_t>(pen->Rows),
                                              std::vector<int>(static_cast<std::size_t>(pen->Cols), -1));
        if (lazy->Pendentes) {
            const auto &cells = lazy->Pendentes->Celulas();
            EXPECT_FALSE(lazy->Pendentes->Resolvida());
            for (std::size_t i = 0; i < cells.size(); ++i) {
                EXPECT_FALSE(lazy->Bits->GetPixel(cells[i].first, cells[i].second));
                pending[static_cast<std::size_t>(cells[i].second)]
                       [static_cast<std::size_t>(cells[i].first)] = lazy->Pendentes->Marcada(i);
            }
            EXPECT_TRUE(lazy->Pendentes->Resolvida());
        }
        for (int row = 0; row < pen->Rows; ++row)
            for (int col = 0; col < pen->Cols; ++col) {
                const int p = pending[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
                EXPECT_EQ(p >= 0 ? p == 1 : lazy->Bits->GetPixel(col, row),
                          pen->Bits->GetPixel(col, row))
                    << "cell " << col << "," << row;
            }
        return lazy->Pendentes ? lazy->Pendentes->Celulas().size() : 0;
    };

    // The band's edge a hair from a cell centre.
    constexpr double spacing = 15.0;
    int withPending = 0;
    for (int t = -30; t <= 30; ++t) {
        SCOPED_TRACE(testing::Message() << "shift " << t);
        const GraphicsPath path = leaningEdge(spacing, t);
        withPending += expectPensCells(path, 0.0, false, spacing, false) > 0 ? 1 : 0;
    }
    EXPECT_GT(withPending, 0); // the closest centres really are left pending

    std::size_t cells = 0;
    {
        GraphicsPath wavy(FillMode::Alternate);
        addWavyFigure(wavy, 60, 60, 700, 40, 6, 9);
        addWavyFigure(wavy, 60, 60, 300, 20, 3, 5);
        for (const double angle : {0.0, 7.0, 133.3})
            for (const double sp : {0.5, 3.0, 15.0}) {
                SCOPED_TRACE(testing::Message() << "angle " << angle << " spacing " << sp);
                cells += expectPensCells(wavy, angle, angle > 100, sp, true);
            }
    }
    EXPECT_GT(cells, 50u);
}

// The grid test with pending cells on both sides gives what the pen's masks give, at every
// offset around a placed piece; the pen is drawn only for the masks whose cells decided.
TEST(CriarMascaraRotacao, TheGridTestCountsPendingCellsAsThePenDraws) {
    GraphicsPath blob(FillMode::Alternate);
    addWavyFigure(blob, 30, 30, 400, 22, 4, 5);
    GraphicsPath ringed(FillMode::Alternate);
    addWavyFigure(ringed, 25, 25, 300, 20, 2, 3);
    addWavyFigure(ringed, 25, 25, 240, 9, 1, 4);
    constexpr double spacing = 6.0;
    // Every band-edge centre left pending, or with `everyEdge` false only the undecided.
    const auto lazy = [&](const GraphicsPath &p, double angle, bool everyEdge = true) {
        return CriarMascaraRotacao(p, angle, false, kCell, spacing, true, kNoLimit, INT32_MAX,
                                   INT32_MAX, false, nullptr, true, everyEdge);
    };
    const auto pen = [&](const GraphicsPath &p, double angle) {
        return CriarMascaraRotacao(p, angle, false, kCell, spacing, true, kNoLimit, INT32_MAX,
                                   INT32_MAX, true);
    };
    const auto placedLazy = lazy(blob, 0.0);
    const auto placedPen = pen(blob, 0.0);
    ASSERT_TRUE(placedLazy->Pendentes);
    TRasterBits gridLazy(60, 50), gridPen(60, 50);
    std::vector<TPendenteGrade> pending;
    gridLazy.Place(placedLazy->Bits.get(), 20, 15);
    AnotarPendentes(pending, *placedLazy, 20, 15);
    gridPen.Place(placedPen->Bits.get(), 20, 15);
    ASSERT_EQ(pending.size(), placedLazy->Pendentes->Celulas().size());

    int fits = 0, refused = 0;
    for (const double angle : {0.0, 33.0, -1.0}) {
        SCOPED_TRACE(testing::Message() << "angle " << angle);
        // -1: a mask of no pending cells of its own meets the grid's.
        const auto moving = lazy(ringed, std::max(angle, 0.0), angle >= 0.0);
        const auto exact = pen(ringed, std::max(angle, 0.0));
        ASSERT_EQ(moving->Pendentes != nullptr, angle >= 0.0);
        for (std::int32_t y = 0; y + exact->Rows <= 50; ++y)
            for (std::int32_t x = 0; x + exact->Cols <= 60; ++x) {
                const bool expected = gridPen.Fits(exact->Bits.get(), x, y);
                ASSERT_EQ(CabeNaGrade(gridLazy, pending, *moving, x, y), expected)
                    << "offset " << x << "," << y;
                (expected ? fits : refused) += 1;
            }
    }
    EXPECT_GT(fits, 100);
    EXPECT_GT(refused, 100);

    // Far from every pending cell, nobody draws the pen.
    const auto lone = lazy(ringed, 0.0);
    ASSERT_TRUE(lone->Pendentes);
    TRasterBits empty(60, 50);
    EXPECT_TRUE(CabeNaGrade(empty, {}, *lone, 0, 0));
    EXPECT_FALSE(lone->Pendentes->Resolvida());
}

// A corner that turns by less than half an arc step gets one chord, which cuts up to 0.004
// cell off the round join here: a centre just inside the arc but outside that chord is clear
// for the pen. Half a disc of 27 corners 0.12 rad apart; its rightmost corner's chord passes
// s cells inside the arc at the centre of column 14, row 10.
TEST(CriarMascaraRotacao, ACentreBetweenArcAndSingleChordIsClear) {
    constexpr double spacing = 15.0;
    const double pi = std::acos(-1.0);
    const double radius = kCell * 10.5 - spacing / 2.0;
    int clear = 0;
    for (const double s : {0.8e-3, 1.2e-3, 1.6e-3, 2.0e-3, 2.4e-3, 2.8e-3, 3.2e-3}) {
        SCOPED_TRACE(testing::Message() << "depth " << s);
        const double left = kCell * (14.5 + s) - radius - spacing; // flat side to the disc
        GraphicsPath path(FillMode::Alternate);
        std::vector<PointF> points;
        for (int k = 0; k <= 26; ++k) {
            const double a = -pi / 2 + k * pi / 26;
            points.emplace_back(static_cast<float>(left + radius * std::cos(a)),
                                static_cast<float>(radius + radius * std::sin(a)));
        }
        for (int k = 0; k <= 200; ++k) // back along the flat side, many points
            points.emplace_back(static_cast<float>(k == 0 || k == 200 ? left : 0.0),
                                static_cast<float>(2 * radius * (200 - k) / 200.0));
        points.emplace_back(static_cast<float>(left), 0.0f);
        path.AddLines(points);
        path.CloseFigure();
        const auto fast = CriarMascaraRotacao(path, 0.0, false, kCell, spacing, true, kNoLimit);
        const auto pen = CriarMascaraRotacao(path, 0.0, false, kCell, spacing, true, kNoLimit,
                                             INT32_MAX, INT32_MAX, true);
        ASSERT_EQ(fast->Cols, pen->Cols);
        ASSERT_EQ(fast->Rows, pen->Rows);
        EXPECT_TRUE(fast->FaixaPorDistancia);
        const int rasterRow = pen->Rows - 1 - 10;
        clear += pen->Bits->GetPixel(14, rasterRow) ? 0 : 1;
        for (int row = 0; row < pen->Rows; ++row)
            for (int col = 0; col < pen->Cols; ++col)
                ASSERT_EQ(fast->Bits->GetPixel(col, row), pen->Bits->GetPixel(col, row))
                    << "cell " << col << "," << row;
    }
    EXPECT_GT(clear, 3); // the fixture really puts the centre between arc and chord
}

// A limit that tightens while the mask is drawn gives the mask up before the pen only: a band
// decided by distance is drawn whatever it says, and a loose one changes nothing.
TEST(CriarMascaraRotacao, ATighterCurrentLimitGivesUpOnlyThePen) {
    GraphicsPath circle(FillMode::Alternate);
    addWavyFigure(circle, 14, 14, 300, 4, 0, 0);
    GraphicsPath open(FillMode::Alternate); // an open figure: always the pen
    std::vector<PointF> line;
    for (int k = 0; k < 250; ++k)
        line.emplace_back(static_cast<float>(k * 0.1), static_cast<float>(5 * std::sin(k * 0.05)));
    open.AddLines(line);
    const std::function<double()> tight = [] { return 0.0; };
    const std::function<double()> loose = [] { return kNoLimit; };

    const auto byDistance = CriarMascaraRotacao(circle, 0.0, false, kCell, 15.0, true, kNoLimit,
                                                INT32_MAX, INT32_MAX, false, &tight);
    ASSERT_NE(byDistance, nullptr);
    EXPECT_TRUE(byDistance->FaixaPorDistancia);
    EXPECT_EQ(CriarMascaraRotacao(open, 0.0, false, kCell, 15.0, true, kNoLimit, INT32_MAX,
                                  INT32_MAX, false, &tight),
              nullptr);
    const auto plain = CriarMascaraRotacao(open, 0.0, false, kCell, 15.0, true, kNoLimit);
    const auto kept = CriarMascaraRotacao(open, 0.0, false, kCell, 15.0, true, kNoLimit,
                                          INT32_MAX, INT32_MAX, false, &loose);
    ASSERT_NE(kept, nullptr);
    for (int row = 0; row < plain->Rows; ++row)
        for (int col = 0; col < plain->Cols; ++col)
            ASSERT_EQ(kept->Bits->GetPixel(col, row), plain->Bits->GetPixel(col, row));
}

TEST(CriarMascaraRotacao, RingHoleClearOnlyWhenHolesStayOpen) {
    // A 30 mm hole with spacing 3: its cells farther than 1.5 mm from its edge are clear with
    // open holes and set with filled ones.
    const GraphicsPath piece = ring(70, 20, 30);
    const auto open = CriarMascaraRotacao(piece, 0.0, false, kCell, 3.0, true, kNoLimit);
    const auto filled = CriarMascaraRotacao(piece, 0.0, false, kCell, 3.0, false, kNoLimit);
    ASSERT_NE(open, nullptr);
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(open->Bits->Width(), filled->Bits->Width());
    int holeCells = 0;
    for (int row = 0; row < open->Rows; ++row) {
        for (int col = 0; col < open->Cols; ++col) {
            const double px = (col + 0.5) * kCell - 1.5;
            const double py = (open->Rows - 1 - row + 0.5) * kCell - 1.5;
            const bool deepInHole = px > 21.6 && px < 48.4 && py > 21.6 && py < 48.4;
            if (deepInHole) {
                ++holeCells;
                EXPECT_FALSE(open->Bits->GetPixel(col, row)) << col << "," << row;
                EXPECT_TRUE(filled->Bits->GetPixel(col, row)) << col << "," << row;
            }
        }
    }
    EXPECT_GE(holeCells, 49);
}

TEST(CriarMascaraRotacao, FullRunsAreEachRowsLongestRunOfSetCells) {
    // A ring turned by an odd angle: rows through the hole have two runs, the others one. The
    // large ring spans two words, with runs across the word boundary. Of equal runs, the first.
    for (const GraphicsPath &piece : {ring(70, 20, 30), ring(300, 100, 150)}) {
        for (bool holes : {true, false}) {
            const auto m = CriarMascaraRotacao(piece, 17.0, false, kCell, 3.0, holes, kNoLimit);
            ASSERT_NE(m, nullptr);
            ASSERT_EQ(m->FaixasCheias.size(), static_cast<std::size_t>(m->Rows));
            for (int row = 0; row < m->Rows; ++row) {
                int bestStart = 0, bestEnd = -1, start = -1;
                for (int col = 0; col <= m->Cols; ++col) {
                    const bool set = col < m->Cols && m->Bits->GetPixel(col, row);
                    if (set && start < 0)
                        start = col;
                    if (!set && start >= 0) {
                        if (col - 1 - start > bestEnd - bestStart) {
                            bestStart = start;
                            bestEnd = col - 1;
                        }
                        start = -1;
                    }
                }
                const auto &run = m->FaixasCheias[static_cast<std::size_t>(row)];
                EXPECT_EQ(run.Inicio, bestStart) << "row " << row;
                EXPECT_EQ(run.Fim, bestEnd) << "row " << row;
            }
        }
    }
}

TEST(CriarMascaraRotacao, AngleZeroOnlyMovesTheOutlineToTheOrigin) {
    GraphicsPath outline;
    const PointF points[] = {{1.3f, 2.7f}, {11.1f, 2.9f}, {7.77f, 9.01f}};
    outline.AddPolygon(points);
    const auto mask = CriarMascaraRotacao(outline, 0.0, false, kCell, 2.0, true, kNoLimit);
    ASSERT_NE(mask, nullptr);
    const auto &moved = mask->PathRotacionado->points();
    ASSERT_EQ(moved.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(moved[i].X, points[i].X - 1.3f);
        EXPECT_EQ(moved[i].Y, points[i].Y - 2.7f);
    }
    EXPECT_FLOAT_EQ(static_cast<float>(mask->LarguraMm), 11.1f - 1.3f);
    EXPECT_FLOAT_EQ(static_cast<float>(mask->AlturaMm), 9.01f - 2.7f);
    // The caller's outline is left alone.
    EXPECT_EQ(outline.points()[0], points[0]);
}

TEST(CriarMascaraRotacao, MirrorsFirstThenTurnsClockwiseOnScreen) {
    // A right triangle with its right angle at the top-left (y down).
    GraphicsPath triangle;
    const PointF corners[] = {{0, 0}, {10, 0}, {0, 4}};
    triangle.AddPolygon(corners);
    struct Row {
        const char *name;
        double angle;
        bool mirrored;
        PointF expected[3];
        float w, h;
    };
    const Row rows[] = {
        {"mirrored", 0.0, true, {{10, 0}, {0, 0}, {10, 4}}, 10, 4},
        // Turned clockwise, the right angle goes to the top-right.
        {"turned 90", 90.0, false, {{4, 0}, {4, 10}, {0, 0}}, 4, 10},
        // Flipped to the top-right, then turned to the bottom-right.
        {"mirrored, turned 90", 90.0, true, {{4, 10}, {4, 0}, {0, 10}}, 4, 10},
        {"turned 180", 180.0, false, {{10, 4}, {0, 4}, {10, 0}}, 10, 4},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const auto mask = CriarMascaraRotacao(triangle, r.angle, r.mirrored, kCell, 0.0, true,
                                              kNoLimit);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->Angulo, r.angle);
        EXPECT_EQ(mask->Espelhada, r.mirrored);
        EXPECT_NEAR(mask->LarguraMm, r.w, 1e-4);
        EXPECT_NEAR(mask->AlturaMm, r.h, 1e-4);
        const auto &points = mask->PathRotacionado->points();
        ASSERT_EQ(points.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(points[i].X, r.expected[i].X, 1e-4) << i;
            EXPECT_NEAR(points[i].Y, r.expected[i].Y, 1e-4) << i;
        }
    }
}

// Open lines take the outline's very steps: the outline's own points, given as lines, land
// exactly where PathRotacionado has them, whatever the turn and mirror.
TEST(GirarLinhas, TakesTheStepsOfTheOutline) {
    GraphicsPath outline;
    const PointF corners[] = {{1.3f, 2.7f}, {41.1f, 2.9f}, {37.77f, 29.01f}, {3, 20}};
    outline.AddPolygon(corners);
    GraphicsPath lines;
    lines.AddLines(corners);
    const std::pair<double, bool> rows[] = {
        {0, false}, {0, true}, {90, false}, {30, true}, {217.5, false}};
    for (const auto &[angle, mirrored] : rows) {
        SCOPED_TRACE(std::to_string(angle) + (mirrored ? " mirrored" : ""));
        const auto mask = CriarMascaraRotacao(outline, angle, mirrored, kCell, 2.0, true, kNoLimit);
        ASSERT_NE(mask, nullptr);
        const auto turned = GirarLinhas(outline, lines, angle, mirrored);
        EXPECT_EQ(turned->points(), mask->PathRotacionado->points());
        EXPECT_EQ(turned->types(), lines.types()) << "the lines stay open";
        EXPECT_EQ(lines.points()[0], corners[0]) << "the caller's lines are left alone";
    }
}

TEST(CriarMascaraRotacao, RotatedBoxOfARectangle) {
    const double a = 37.0 * 3.14159265358979323846 / 180.0;
    const auto mask =
        CriarMascaraRotacao(rectangle(100, 50), 37.0, false, kCell, 15.0, true, kNoLimit);
    ASSERT_NE(mask, nullptr);
    const double w = 100 * std::cos(a) + 50 * std::sin(a);
    const double h = 100 * std::sin(a) + 50 * std::cos(a);
    EXPECT_NEAR(mask->LarguraMm, w, 1e-3);
    EXPECT_NEAR(mask->AlturaMm, h, 1e-3);
    EXPECT_EQ(mask->Cols, static_cast<int>(std::ceil((mask->LarguraMm + 15.0) / kCell)));
    const RectF box = mask->PathRotacionado->GetBounds();
    EXPECT_EQ(box.X, 0.0f);
    EXPECT_EQ(box.Y, 0.0f);
}

TEST(CriarMascaraRotacao, PrunesBeforeAnyRasterWork) {
    // 50 + 15 mm high: 19 rows, so the lowest possible score is 190000.
    const GraphicsPath piece = rectangle(100, 50);
    EXPECT_EQ(CriarMascaraRotacao(piece, 0.0, false, kCell, 15.0, true, 190000.0), nullptr);
    EXPECT_EQ(CriarMascaraRotacao(piece, 0.0, false, kCell, 100.0, true, 190000.0), nullptr);
    EXPECT_NE(CriarMascaraRotacao(piece, 0.0, false, kCell, 15.0, true, 190000.5), nullptr);

    // Too large for the caller's grid: sizes and outline, but nothing drawn.
    const auto undrawn =
        CriarMascaraRotacao(piece, 90.0, false, kCell, 15.0, true, kNoLimit, 19, 32);
    ASSERT_NE(undrawn, nullptr);
    EXPECT_EQ(undrawn->Cols, 19);
    EXPECT_EQ(undrawn->Rows, 33);
    EXPECT_NEAR(undrawn->AlturaMm, 100, 1e-4);
    EXPECT_NE(undrawn->PathRotacionado, nullptr);
    EXPECT_EQ(undrawn->Bits, nullptr);
    const auto fitting =
        CriarMascaraRotacao(piece, 90.0, false, kCell, 15.0, true, kNoLimit, 19, 33);
    ASSERT_NE(fitting, nullptr);
    EXPECT_NE(fitting->Bits, nullptr);

    // A piece far too wide for any raster: pruned, it raises nothing; unpruned, it is
    // refused; for a grid that could not take it anyway it comes back without a raster,
    // however large it is.
    const GraphicsPath huge = rectangle(1.0e6f, 10.0f);
    EXPECT_EQ(CriarMascaraRotacao(huge, 0.0, false, kCell, 0.0, true, 30000.0), nullptr);
    try {
        CriarMascaraRotacao(huge, 0.0, false, kCell, 0.0, true, kNoLimit);
        FAIL() << "no error";
    } catch (const ArgumentError &e) {
        EXPECT_STREQ(e.what(), "Dimensoes invalidas para mascara raster.");
    }
    for (const float length : {1.0e6f, 1.0e30f}) {
        const auto tooLarge = CriarMascaraRotacao(rectangle(length, 10.0f), 0.0, false, kCell,
                                                  0.0, true, kNoLimit, 340, 688);
        ASSERT_NE(tooLarge, nullptr) << length;
        EXPECT_GT(tooLarge->Cols, 340) << length;
        EXPECT_EQ(tooLarge->Bits, nullptr) << length;
    }
}

} // namespace
} // namespace lumbrava::nesting
