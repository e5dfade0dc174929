// The run on a shaped sheet: no piece crosses the outline, a hole or a defect, the margin
// holds along their curves, the fast path places as the plain reference does, and the usage
// is measured on the sheet's real area.

#include "NestRunFixtures.h"

#include "geometry/SheetShape.h"
#include "geometry/uNestContour.h"
#include "nesting/uNestOptimize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace lumbrava::nesting {
namespace {

using namespace fixtures;
using geometry::PointMm;
using geometry::RingMm;
using geometry::SheetShape;

RingMm circle(double cx, double cy, double r, int n = 72) {
    RingMm ring;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return ring;
}

RingMm box(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

SheetShape shapeOf(std::vector<RingMm> figures, std::vector<RingMm> defects) {
    auto made = geometry::MakeSheetShape(figures, defects);
    EXPECT_TRUE(made.shape.has_value());
    return *made.shape;
}

double distanceToSegment(PointMm p, PointMm a, PointMm b) {
    const double vx = b.x - a.x, vy = b.y - a.y;
    const double l2 = vx * vx + vy * vy;
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / l2, 0.0, 1.0) : 0;
    return std::hypot(p.x - a.x - t * vx, p.y - a.y - t * vy);
}

bool insideRing(PointMm p, const RingMm &ring) {
    bool in = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        if ((ring[i].y > p.y) != (ring[j].y > p.y) &&
            p.x < ring[j].x + (p.y - ring[j].y) / (ring[i].y - ring[j].y) * (ring[i].x - ring[j].x))
            in = !in;
    return in;
}

struct Clearance {
    int outside = 0;        // outline points off the sheet's area
    double least = 1e9;     // least distance of an outline point to an edge of the sheet
};

// Every point of every placed outline (straight edges, finely subdivided, so that a curve of
// the sheet passing between two corners is seen) against the shape, worked out here on its own.
Clearance clearanceOf(const Pecas &pecas, const SheetShape &shape) {
    std::vector<const RingMm *> edges{&shape.outline};
    for (const auto &r : shape.holes)
        edges.push_back(&r);
    for (const auto &r : shape.defects)
        edges.push_back(&r);
    Clearance c;
    for (const auto &p : pecas) {
        if (!p->Encaixou)
            continue;
        const auto path = naChapa(*p);
        for (const auto &figure : geometry::FigurasDoPath(*path))
            for (std::size_t i = 0; i < figure.size(); ++i) {
                const auto &a = figure[i];
                const auto &b = figure[(i + 1) % figure.size()];
                for (int k = 0; k < 8; ++k) {
                    const PointMm q{a.X + (b.X - a.X) * k / 8.0, a.Y + (b.Y - a.Y) * k / 8.0};
                    bool in = insideRing(q, shape.outline);
                    for (const auto &r : shape.holes)
                        in = in && !insideRing(q, r);
                    for (const auto &r : shape.defects)
                        in = in && !insideRing(q, r);
                    c.outside += in ? 0 : 1;
                    for (const RingMm *ring : edges)
                        for (std::size_t e = 0; e < ring->size(); ++e)
                            c.least = std::min(c.least, distanceToSegment(q, (*ring)[e],
                                                                          (*ring)[(e + 1) % ring->size()]));
                }
            }
    }
    return c;
}

struct Case {
    const char *name;
    SheetShape shape;
    double margin;
    double spacing;
    int mode;
};

std::vector<Case> cases() {
    return {
        {"l_shape", shapeOf({{{0, 0}, {600, 0}, {600, 200}, {250, 200}, {250, 500}, {0, 500}}}, {}),
         10, 5, 4},
        {"hole_and_knot", shapeOf({box(0, 0, 400, 300), box(120, 100, 220, 180)},
                                  {circle(320, 210, 35)}),
         8, 4, 3},
        {"round_board", shapeOf({circle(200, 200, 200, 180)}, {circle(200, 200, 30)}), 6, 3, 5},
        {"no_margin", shapeOf({box(0, 0, 300, 200)}, {circle(150, 100, 40)}), 0, 2, 4},
    };
}

class SheetShapeRun : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SheetShapeRun, PiecesStayOnTheSheetAndTheReferencePlacesThemAlike) {
    const Case c = cases()[GetParam()];
    SCOPED_TRACE(c.name);
    TParametrosEncaixe p = parametros(c.shape.widthMm, c.shape.heightMm, c.spacing, c.margin,
                                      c.mode);
    p.FormaChapa = std::make_shared<const SheetShape>(c.shape);

    Pecas fast = pecasVariadas();
    const TResultadoEncaixe r = ExecutarEncaixe(fast, p);
    ASSERT_FALSE(r.Chapas.empty());
    int placed = 0;
    for (const auto &peca : fast)
        placed += peca->Encaixou ? 1 : 0;
    EXPECT_GT(placed, 8);
    const Clearance cl = clearanceOf(fast, c.shape);
    EXPECT_EQ(cl.outside, 0);
    EXPECT_GE(cl.least, c.margin - 0.02);
    for (const auto &chapa : r.Chapas) {
        EXPECT_EQ(chapa->Forma, p.FormaChapa);
        EXPECT_NEAR(chapa->Aproveitamento,
                    chapa->AreaUtilMm / geometry::SheetShapeArea(c.shape) * 100, 1e-9);
    }

    Pecas reference = pecasVariadas();
    TControleEncaixe plain;
    plain.Tuning.Policy = RunPolicy::Reference();
    ExecutarEncaixe(reference, p, plain);
    EXPECT_EQ(layout(fast), layout(reference));
}

INSTANTIATE_TEST_SUITE_P(Shapes, SheetShapeRun, ::testing::Range<std::size_t>(0, 4),
                         [](const auto &info) { return std::string(cases()[info.param].name); });

// The optimising search slides and mends on the same sheet: it never leaves it either, on a
// sheet too small for every piece and on one that takes them all (a one-sheet layout).
TEST(SheetShapeSearch, KeepsEveryPieceOnTheSheet) {
    const std::vector<std::pair<const char *, SheetShape>> rows = {
        {"two_sheets", shapeOf({box(0, 0, 300, 260), box(100, 90, 160, 150)},
                               {circle(230, 190, 30)})},
        {"one_sheet", shapeOf({{{0, 0}, {520, 0}, {520, 180}, {200, 180}, {200, 420}, {0, 420}}},
                              {circle(100, 300, 25)})},
    };
    for (const auto &[name, shape] : rows) {
        SCOPED_TRACE(name);
        TParametrosEncaixe p = parametros(shape.widthMm, shape.heightMm, 4, 6, 4);
        p.FormaChapa = std::make_shared<const SheetShape>(shape);
        Pecas pecas = pecasVariadas();
        OptimizeOptions options;
        options.seconds = 0;
        options.maxRounds = 6;
        options.threads = 1;
        TResultadoEncaixe r;
        optimizeLayout(pecas, p, {}, options, r);
        ASSERT_FALSE(r.Chapas.empty());
        const Clearance cl = clearanceOf(pecas, shape);
        EXPECT_EQ(cl.outside, 0);
        EXPECT_GE(cl.least, 6 - 0.02);
    }
}

} // namespace
} // namespace lumbrava::nesting
