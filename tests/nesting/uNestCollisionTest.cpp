#include "nesting/uNestCollision.h"

#include "bindings/gdiplus/Bitmap.h"
#include "bindings/gdiplus/Graphics.h"
#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Region.h"
#include "bindings/platform/Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

namespace lumbrava::nesting {
namespace {

using gdiplus::FillMode;
using gdiplus::GraphicsPath;
using gdiplus::PointF;
using gdiplus::RectF;
using geometry::TPecaNesting;

constexpr double kMargin = 10.0;

// Outlines in the piece frame: y down, box from (0, 0).
std::unique_ptr<GraphicsPath> polygon(std::initializer_list<PointF> points) {
    auto path = std::make_unique<GraphicsPath>(FillMode::Alternate);
    path->AddPolygon(std::vector<PointF>(points));
    return path;
}

std::unique_ptr<GraphicsPath> square(float side) {
    return polygon({{0, 0}, {side, 0}, {side, side}, {0, side}});
}

std::unique_ptr<GraphicsPath> ring(float outer, float hole) {
    auto path = square(outer);
    const float a = (outer - hole) / 2;
    path->AddRectangle(RectF(a, a, hole, hole));
    return path;
}

// An L with arms 20 mm thick: the left column and, on screen, the bottom row.
std::unique_ptr<GraphicsPath> lShape() {
    return polygon({{0, 0}, {20, 0}, {20, 40}, {60, 40}, {60, 60}, {0, 60}});
}

// The same L turned half a turn: the top row and the right column.
std::unique_ptr<GraphicsPath> lShapeTurned() {
    return polygon({{0, 0}, {60, 0}, {60, 60}, {40, 60}, {40, 20}, {0, 20}});
}

// A placed piece with its box's lower-left corner at (x, y) in the sheet frame.
std::unique_ptr<TPecaNesting> placedAt(std::unique_ptr<GraphicsPath> outline, double x, double y) {
    auto piece = std::make_unique<TPecaNesting>();
    const RectF box = outline->GetBounds();
    piece->PathFinal = std::move(outline);
    piece->PosXMm = x;
    piece->PosYMm = y;
    piece->LarguraRotacionadaMm = box.Width;
    piece->AlturaRotacionadaMm = box.Height;
    piece->Encaixou = true;
    return piece;
}

// A candidate whose box, tried at grid cell (0, 0), has its lower-left corner at (x, y).
TMascaraRotacao candidateAt(std::unique_ptr<GraphicsPath> outline, double x, double y) {
    TMascaraRotacao mask;
    const RectF box = outline->GetBounds();
    mask.LarguraMm = box.Width;
    mask.AlturaMm = box.Height;
    mask.OffsetInternoX = x - kMargin;
    mask.OffsetInternoY = y - kMargin;
    mask.Cols = 1;
    mask.Rows = 1;
    mask.PathRotacionado = std::move(outline);
    return mask;
}

class GeometriaCabeTest : public ::testing::Test {
protected:
    TFolhaColisao sheet(double spacing, bool holes = true) const {
        TFolhaColisao s;
        s.MargemMm = kMargin;
        s.CelulaMm = 3.5;
        s.ChapaLMm = 300;
        s.ChapaAMm = 200;
        s.EspacamentoMm = spacing;
        s.PermitirVazados = holes;
        return s;
    }

    bool fits(const TFolhaColisao &s, const std::vector<TPecaNesting *> &placed,
              const TMascaraRotacao &mask, int gx = 0, int gy = 0) {
        return GeometriaCabe(s, placed, mask, gx, gy, graphics_);
    }

    gdiplus::Bitmap bitmap_{1, 1};
    gdiplus::Graphics graphics_{bitmap_};
};

TEST_F(GeometriaCabeTest, MarginToleranceOnEachSide) {
    // A 50 x 40 piece on a 300 x 200 sheet with a 10 mm margin; `inside` is how far the box
    // reaches into the margin strip on that side.
    struct Row {
        const char *side;
        double inside;
        bool accepted;
    };
    const Row rows[] = {
        {"left", 0.0, true},   {"left", 0.02, true},   {"left", 0.03, false},
        {"bottom", 0.0, true}, {"bottom", 0.02, true}, {"bottom", 0.03, false},
        {"right", 0.0, true},  {"right", 0.02, true},  {"right", 0.03, false},
        {"top", 0.0, true},    {"top", 0.02, true},    {"top", 0.03, false},
    };
    const TFolhaColisao s = sheet(5.0);
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.side) + " " + std::to_string(r.inside));
        const std::string side = r.side;
        double x = 100;
        double y = 80;
        if (side == "left") {
            x = kMargin - r.inside;
        } else if (side == "bottom") {
            y = kMargin - r.inside;
        } else if (side == "right") {
            x = 300 - kMargin - 50 + r.inside;
        } else {
            y = 200 - kMargin - 40 + r.inside;
        }
        EXPECT_EQ(fits(s, {}, candidateAt(polygon({{0, 0}, {50, 0}, {50, 40}, {0, 40}}), x, y)),
                  r.accepted);
    }
}

TEST_F(GeometriaCabeTest, GridCellAndOffsetsPlaceTheBox) {
    // The box's left edge is margin + column x 3.5 + offset: 85 mm at column 20.
    const TFolhaColisao s = sheet(0.0);
    TMascaraRotacao mask = candidateAt(square(20), kMargin + 5, kMargin + 5);
    EXPECT_TRUE(fits(s, {}, mask, 20, 0));
    // 300 - 10 - 20 = 270 is the last left edge inside: cell 73 reaches 270.5.
    EXPECT_TRUE(fits(s, {}, mask, 72, 0));
    EXPECT_FALSE(fits(s, {}, mask, 73, 0));
    EXPECT_FALSE(fits(s, {}, mask, 0, 47));
}

TEST_F(GeometriaCabeTest, SpacingBandBetweenOutlines) {
    // A 20 mm square placed at (100, 100); the candidate square sits `gap` to its right, or
    // corner to corner with `gap` between the corners.
    struct Row {
        const char *name;
        double spacing;
        double dx, dy;
        bool accepted;
    };
    const double diagonal = 1 / std::sqrt(2.0);
    const Row rows[] = {
        {"spacing 0, touching", 0.0, 0.0, 0.0, false},
        {"spacing 0, 0.01 apart", 0.0, 0.01, 0.0, false},
        {"spacing 0, 0.03 apart", 0.0, 0.03, 0.0, true},
        {"spacing 5, 5.01 apart", 5.0, 5.01, 0.0, false},
        {"spacing 5, 5.03 apart", 5.0, 5.03, 0.0, true},
        // The band has round corners: a miter would reach 7 mm out along the diagonal.
        {"spacing 5, corners 5.01 apart", 5.0, 5.01 * diagonal, 5.01 * diagonal, false},
        {"spacing 5, corners 5.1 apart", 5.0, 5.1 * diagonal, 5.1 * diagonal, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const TFolhaColisao s = sheet(r.spacing);
        const auto placed = placedAt(square(20), 100, 100);
        const double y = r.dy == 0.0 ? 100.0 : 120.0 + r.dy;
        EXPECT_EQ(fits(s, {placed.get()}, candidateAt(square(20), 120 + r.dx, y)), r.accepted);
    }
}

TEST_F(GeometriaCabeTest, PiecesBeyondTheBoxPrefilterAreNeverCompared) {
    // A placed outline the regions refuse (a non-finite point) raises when compared, so only
    // the prefilter can keep it out.
    const TFolhaColisao s = sheet(5.0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto broken = [&](double x) {
        auto piece = placedAt(square(20), x, 100);
        piece->PathFinal->AddLine(PointF(0, 0), PointF(nan, 1));
        return piece;
    };
    // The candidate's right side is at 120; the reach is 5 + 0.02.
    const auto far = broken(125.03);
    const auto near = broken(125.01);
    EXPECT_TRUE(fits(s, {far.get()}, candidateAt(square(20), 100, 100)));
    EXPECT_THROW(fits(s, {near.get()}, candidateAt(square(20), 100, 100)), Error);
}

TEST_F(GeometriaCabeTest, StopsAtTheFirstCollision) {
    const TFolhaColisao s = sheet(5.0);
    const auto blocking = placedAt(square(20), 100, 100);
    auto broken = placedAt(square(20), 90, 90);
    broken->PathFinal->AddLine(PointF(0, 0), PointF(std::numeric_limits<float>::infinity(), 1));
    EXPECT_FALSE(fits(s, {blocking.get(), broken.get()}, candidateAt(square(20), 105, 105)));
}

TEST_F(GeometriaCabeTest, PieceInsideAHole) {
    // A 100 mm ring with a 60 mm hole at (100, 50): the hole spans 120..180 x 70..130.
    struct Row {
        const char *name;
        bool holes;
        double gap; // from the candidate to the hole's edge on every side
        bool accepted;
    };
    const Row rows[] = {
        {"holes open, enough gap", true, 20.0, true},
        {"holes open, 5.03 gap", true, 5.03, true},
        {"holes open, 5.01 gap", true, 5.01, false},
        {"holes filled", false, 20.0, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const TFolhaColisao s = sheet(5.0, r.holes);
        const auto big = placedAt(ring(100, 60), 100, 50);
        const auto side = static_cast<float>(60 - 2 * r.gap);
        EXPECT_EQ(fits(s, {big.get()}, candidateAt(square(side), 120 + r.gap, 70 + r.gap)),
                  r.accepted);
    }
}

TEST_F(GeometriaCabeTest, NestedLShapesWithOverlappingBoxes) {
    // The placed L takes x 100..120 and y 100..120 strips of its box 100..160; the turned L
    // is nested into the free corner, `g` beyond it in x and y, so the nearest corners are
    // g x sqrt(2) apart while the boxes overlap by 40 - g.
    const TFolhaColisao s = sheet(5.0);
    const auto placed = placedAt(lShape(), 100, 100);
    EXPECT_TRUE(fits(s, {placed.get()}, candidateAt(lShapeTurned(), 124, 124)));
    EXPECT_FALSE(fits(s, {placed.get()}, candidateAt(lShapeTurned(), 123.5, 123.5)));
}

TEST_F(GeometriaCabeTest, RealMasksBesideEachOther) {
    // 20 mm squares with spacing 5: masks of 8 x 8 cells (28 mm), the box 2.5 mm in.
    const TFolhaColisao s = sheet(5.0);
    const auto first = CriarMascaraRotacao(*square(20), 0.0, false, 3.5, 5.0, true,
                                           std::numeric_limits<double>::max());
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->Cols, 8);
    EXPECT_TRUE(fits(s, {}, *first, 0, 0));
    TPecaNesting piece;
    piece.PathFinal = first->PathRotacionado->Clone();
    piece.PosXMm = kMargin + first->OffsetInternoX;
    piece.PosYMm = kMargin + first->OffsetInternoY;
    piece.LarguraRotacionadaMm = first->LarguraMm;
    piece.AlturaRotacionadaMm = first->AlturaMm;
    // Next mask at column 8: 8 mm gap. At column 7: 4.5 mm, closer than the spacing.
    EXPECT_TRUE(fits(s, {&piece}, *first, 8, 0));
    EXPECT_FALSE(fits(s, {&piece}, *first, 7, 0));
    EXPECT_TRUE(fits(s, {&piece}, *first, 0, 8));
    // Diagonally 4.5 mm apart in x and y: the corners are 6.4 mm apart.
    EXPECT_TRUE(fits(s, {&piece}, *first, 7, 7));
    EXPECT_FALSE(fits(s, {&piece}, *first, 6, 6));
}

TEST_F(GeometriaCabeTest, AFailedSpacingBandIsAnErrorUnlessACollisionStands) {
    // A spacing the band cannot be widened by: the band's failure makes an empty overlap
    // untrustworthy, while an overlap found is still a collision.
    const TFolhaColisao s = sheet(std::numeric_limits<double>::quiet_NaN());
    const auto apart = placedAt(square(20), 200, 100);
    const auto across = placedAt(square(20), 110, 110);
    try {
        fits(s, {apart.get()}, candidateAt(square(20), 100, 100));
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_STREQ(e.what(), "Falha na verificação geométrica de colisão.");
    }
    EXPECT_FALSE(fits(s, {across.get()}, candidateAt(square(20), 100, 100)));
}

TEST(RegioesSobrepostas, SharedAreaOnly) {
    gdiplus::Bitmap bitmap(1, 1);
    gdiplus::Graphics graphics(bitmap);
    const gdiplus::Region a(RectF(0, 0, 10, 10));
    struct Row {
        const char *name;
        RectF other;
        bool overlap;
    };
    const Row rows[] = {
        {"overlapping", RectF(9.99f, 5, 10, 10), true},
        {"inside", RectF(2, 2, 1, 1), true},
        {"touching edge", RectF(10, 0, 10, 10), false},
        {"touching corner", RectF(10, 10, 5, 5), false},
        {"apart", RectF(20, 20, 5, 5), false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const gdiplus::Region b(r.other);
        EXPECT_EQ(RegioesSobrepostas(a, b, graphics, "x"), r.overlap);
        EXPECT_EQ(RegioesSobrepostas(b, a, graphics, "x"), r.overlap);
    }
    // The regions themselves are left as they were.
    EXPECT_DOUBLE_EQ(a.GetArea(), 100.0);
}

} // namespace
} // namespace lumbrava::nesting

namespace lumbrava::nesting {
namespace {

// One mask is checked at many positions and a placed piece against many candidates: both
// keep their regions between checks, and what they keep must follow the position tried, the
// spacing and the holes option.
TEST_F(GeometriaCabeTest, KeptRegionsFollowPositionSpacingAndHoles) {
    auto left = placedAt(square(40), 20, 20); // x 20..60
    const std::vector<TPecaNesting *> placed = {left.get()};
    // 40 x 40 candidate starting at x = 60 + gap, tried at cell columns 0 and 2 (7 mm apart).
    const TMascaraRotacao mask = candidateAt(square(40), 63, 20);
    EXPECT_FALSE(fits(sheet(5.0), placed, mask, 0, 0)); // 3 mm gap
    EXPECT_TRUE(fits(sheet(5.0), placed, mask, 2, 0));  // 10 mm gap, same mask
    EXPECT_FALSE(fits(sheet(5.0), placed, mask, 0, 0));
    EXPECT_TRUE(fits(sheet(2.0), placed, mask, 0, 0)); // other spacing: built anew

    // A small square inside a ring's hole: free with holes open, not with holes filled.
    auto frame = placedAt(ring(100, 60), 20, 20); // hole from 40 to 100
    const std::vector<TPecaNesting *> ringOnly = {frame.get()};
    const TMascaraRotacao inHole = candidateAt(square(20), 60, 60);
    EXPECT_TRUE(fits(sheet(5.0, true), ringOnly, inHole));
    EXPECT_FALSE(fits(sheet(5.0, false), ringOnly, inHole));
    EXPECT_TRUE(fits(sheet(5.0, true), ringOnly, inHole));

    // A placed piece placed anew after a reset is checked where it now lies.
    frame->Resetar();
    auto moved = placedAt(ring(100, 60), 150, 20);
    frame->PathFinal = std::move(moved->PathFinal);
    frame->PosXMm = 150;
    frame->PosYMm = 20;
    frame->LarguraRotacionadaMm = 100;
    frame->AlturaRotacionadaMm = 100;
    EXPECT_TRUE(fits(sheet(5.0, false), ringOnly, inHole));
}

TEST_F(GeometriaCabeTest, DistanceVerdictsAgreeWithTheRegionTest) {
    // Candidates all around a placed piece, many of them just inside or outside the spacing
    // band: the exact distance test may only answer where the region test gives the same.
    const auto star = [] {
        std::vector<PointF> points;
        for (int k = 0; k < 10; ++k) {
            const double r = k % 2 ? 12 : 30;
            const double a = 1.5707963 + k * 0.62831853;
            points.emplace_back(static_cast<float>(30 + r * std::cos(a)),
                                static_cast<float>(30 - r * std::sin(a)));
        }
        auto path = std::make_unique<GraphicsPath>(FillMode::Alternate);
        path->AddPolygon(points);
        return path;
    };
    const std::function<std::unique_ptr<GraphicsPath>()> shapes[] = {
        [] { return square(20); }, [] { return ring(60, 30); }, lShape, lShapeTurned, star};
    std::mt19937 random(4242);
    int accepted = 0, refused = 0;
    for (double spacing : {0.0, 0.7, 5.0})
        for (bool holes : {true, false})
            for (const auto &placedShape : shapes)
                for (const auto &candidateShape : shapes) {
                    TFolhaColisao fast = sheet(spacing, holes);
                    TFolhaColisao regions = fast;
                    regions.SoRegioes = true;
                    const auto placed = placedAt(placedShape(), 120, 70);
                    PrepararRegiaoColocada(fast, *placed);
                    const RectF box = candidateShape()->GetBounds();
                    std::uniform_real_distribution<double> x(120 - box.Width - spacing - 2,
                                                             185 + spacing);
                    std::uniform_real_distribution<double> y(70 - box.Height - spacing - 2,
                                                             135 + spacing);
                    for (int k = 0; k < 40; ++k) {
                        const double cx = x(random), cy = y(random);
                        const bool a = fits(fast, {placed.get()}, candidateAt(candidateShape(), cx, cy));
                        const bool b =
                            fits(regions, {placed.get()}, candidateAt(candidateShape(), cx, cy));
                        ASSERT_EQ(a, b) << "spacing " << spacing << ", holes " << holes << ", at "
                                        << cx << ", " << cy;
                        (a ? accepted : refused) += 1;
                    }
                }
    // Squares side by side and corner to corner, gaps a hair's breadth around the band.
    for (double spacing : {0.0, 5.0}) {
        const TFolhaColisao fast = sheet(spacing);
        TFolhaColisao regions = fast;
        regions.SoRegioes = true;
        const auto placed = placedAt(square(20), 100, 100);
        PrepararRegiaoColocada(fast, *placed);
        for (double delta : {-0.06, -0.03, -0.012, -0.004, 0.0, 0.004, 0.012, 0.03, 0.06}) {
            const double gap = spacing + 0.02 + delta;
            const double d = gap / std::sqrt(2.0);
            for (const auto &[cx, cy] : {std::pair{120 + gap, 100.0}, std::pair{120 + d, 120 + d}}) {
                const bool a = fits(fast, {placed.get()}, candidateAt(square(20), cx, cy));
                const bool b = fits(regions, {placed.get()}, candidateAt(square(20), cx, cy));
                EXPECT_EQ(a, b) << "spacing " << spacing << ", gap " << gap << ", at " << cx;
            }
        }
    }
    EXPECT_GT(accepted, 300);
    EXPECT_GT(refused, 300);
}

TEST_F(GeometriaCabeTest, OverlapWitnessesAgreeWithTheRegionTest) {
    // Outlines that overlap by a sliver, touch, or keep a hair's breadth beyond the band, where
    // only a point found inside both can answer without the regions. The open U has no band
    // along its closing side, which faces the placed square.
    const auto openU = [] {
        auto path = std::make_unique<GraphicsPath>(FillMode::Alternate);
        path->AddLines(std::vector<PointF>{{20, 0}, {0, 0}, {0, 20}, {20, 20}});
        return path;
    };
    const std::function<std::unique_ptr<GraphicsPath>()> shapes[] = {[] { return square(20); },
                                                                      openU};
    int refused = 0;
    for (double spacing : {0.0, 0.7})
        for (const auto &shape : shapes)
            for (double gap : {-0.5, -0.05, -0.012, -0.004, 0.0, 0.001, 0.003, 0.015, 0.019,
                               0.021, 0.025, 0.035}) {
                const TFolhaColisao fast = sheet(spacing);
                TFolhaColisao regions = fast;
                regions.SoRegioes = true;
                const auto placed = placedAt(square(20), 120 + spacing + gap, 105);
                PrepararRegiaoColocada(fast, *placed);
                const bool a = fits(fast, {placed.get()}, candidateAt(shape(), 100, 100));
                const bool b = fits(regions, {placed.get()}, candidateAt(shape(), 100, 100));
                EXPECT_EQ(a, b) << "spacing " << spacing << ", gap " << gap;
                refused += a ? 0 : 1;
            }
    EXPECT_GT(refused, 10);
}

} // namespace
} // namespace lumbrava::nesting
