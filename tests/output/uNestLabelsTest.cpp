/*
 * Checks where PosicionarEtiqueta puts a part's label, how large and at what angle, and then the
 * label's text, its outline and what the SVG, DXF and PDF writers make of it. The placing tests
 * build a part with placed, turn the resulting label into four sheet points with corners and test
 * those against the part's outline with inPath. That judges the position by geometry alone, so the
 * search behind it can change without touching the tests. Outlines have y down and the sheet has y
 * up, and inPath converts between them.
 */
#include "output/uNestLabels.h"

#include "VectorFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace lumbrava::output {
namespace {

using testing::pathFrom;

// One placed piece of the given outline (y down, its box from the origin) on a sheet.
struct Placed {
    // The sheet's list points at this very member, so a copied or moved Placed would still refer
    // to the old piece. That is why placed returns it on the heap, where its address stays the
    // same.
    geometry::TPecaNesting peca;
    geometry::TChapaResultado chapa;
};

// The w and h given must match the outline's box, since inPath flips y with the height. The angle
// is only recorded: the outline is taken as already turned.
std::unique_ptr<Placed> placed(const std::string &outline, double x, double y, double w, double h,
                               double angle = 0) {
    auto p = std::make_unique<Placed>();
    p->peca.PathFinal = pathFrom(outline);
    p->peca.PosXMm = x;
    p->peca.PosYMm = y;
    p->peca.LarguraRotacionadaMm = w;
    p->peca.AlturaRotacionadaMm = h;
    p->peca.AnguloRotacao = angle;
    p->peca.Encaixou = true;
    p->chapa.Pecas.push_back(&p->peca);
    return p;
}

// The corners of the label's box (its width, 1.2 font sizes high) on the sheet.
std::vector<std::pair<double, double>> corners(const TNestLabel &l) {
    const double a = l.Angle * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    std::vector<std::pair<double, double>> out;
    // X and Y are the label's centre. A level label 20 wide with font size 4 at (10, 20) reaches
    // from x 0 to 20 and from y 17.6 to 22.4.
    for (const auto &[u, v] : {std::pair{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}}) {
        const double x = u * l.Width / 2, y = v * 0.6 * l.Height;
        out.push_back({l.X + x * c - y * s, l.Y + x * s + y * c});
    }
    return out;
}

// Even-odd: a point of the sheet (y up) in the material of the piece's outline.
bool inPath(const Placed &p, double x, double y) {
    // Sheet point to outline point: for a part at (20, 30) and 80 high, (25, 35) becomes (5, 75),
    // near the bottom of the y-down outline.
    const double lx = x - p.peca.PosXMm, ly = p.peca.PosYMm + p.peca.AlturaRotacionadaMm - y;
    const int n = p.peca.PathFinal->GetPointCount();
    std::vector<gdiplus::PointF> points(static_cast<std::size_t>(n));
    std::vector<std::uint8_t> types(static_cast<std::size_t>(n));
    p.peca.PathFinal->GetPathPoints(points.data(), n);
    p.peca.PathFinal->GetPathTypes(types.data(), n);
    bool inside = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if ((types[i] & gdiplus::PathPointType::TypeMask) == gdiplus::PathPointType::Start)
            start = i;
        // The last point of a figure joins back to the figure's start, so each figure counts as
        // closed whether or not its close flag is set.
        const bool last =
            i + 1 == points.size() ||
            (types[i + 1] & gdiplus::PathPointType::TypeMask) == gdiplus::PathPointType::Start;
        const gdiplus::PointF a = points[i], b = points[last ? start : i + 1];
        // Counts the edges crossed to the right of the point. The uneven comparison counts a
        // corner at the same height once and skips level edges, which would divide by zero. In the
        // ring's hole the count is two, so the point is outside.
        if ((a.Y > ly) != (b.Y > ly) && lx < a.X + (ly - a.Y) * (b.X - a.X) / (b.Y - a.Y))
            inside = !inside;
    }
    return inside;
}

TEST(NestLabels, ARingsLabelLiesInItsMaterialNotInItsHole) {
    // 80 mm square with a 60 mm hole: a band 10 mm wide.
    const auto p =
        placed("M0 0 L80 0 L80 80 L0 80 Z M10 10 L10 70 L70 70 L70 10 Z", 20, 30, 80, 80);
    const TNestLabel l = PosicionarEtiqueta(p->peca, "Ring", p->chapa, 300, 200);
    EXPECT_TRUE(l.Inside);
    EXPECT_GT(l.Height, kLabelMinHeightMm);
    EXPECT_LE(l.Height, kLabelHeightMm);
    for (const auto &[x, y] : corners(l))
        EXPECT_TRUE(inPath(*p, x, y)) << x << " " << y;
    // From the middle of a level 10 mm band, one of these points falls in the hole and the other
    // off the part.
    EXPECT_FALSE(inPath(*p, l.X, l.Y + 10) && inPath(*p, l.X, l.Y - 10))
        << "a label in the band has the hole on one side";
}

TEST(NestLabels, ALabelTooBigForItsPartShrinksToFit) {
    const auto p = placed("M0 0 L30 0 L30 6 L0 6 Z", 0, 0, 30, 6);
    const TNestLabel l = PosicionarEtiqueta(p->peca, "Bracket-17", p->chapa, 300, 200);
    ASSERT_TRUE(l.Inside);
    EXPECT_LT(l.Height, kLabelHeightMm);
    for (const auto &[x, y] : corners(l))
        EXPECT_TRUE(inPath(*p, x, y)) << x << " " << y;
}

TEST(NestLabels, AThinPartsLabelGoesBesideIt) {
    // A font takes 1.2 times its size in height, so 2.5 mm leaves room for barely 2.08 mm. The
    // label is expected outside instead, level and at the minimum size.
    const auto p = placed("M0 0 L120 0 L120 2.5 L0 2.5 Z", 50, 50, 120, 2.5);
    const TNestLabel l = PosicionarEtiqueta(p->peca, "strip", p->chapa, 300, 200);
    EXPECT_FALSE(l.Inside);
    EXPECT_EQ(l.Height, kLabelMinHeightMm);
    EXPECT_EQ(l.Angle, 0);
    // Below the part's box, on the sheet, touching nothing of the part.
    for (const auto &[x, y] : corners(l)) {
        EXPECT_LT(y, 50);
        EXPECT_GE(y, 0);
        EXPECT_FALSE(inPath(*p, x, y));
    }
}

TEST(NestLabels, BesideAPartAtTheSheetsLowerEdgeTheLabelGoesAbove) {
    const auto p = placed("M0 0 L120 0 L120 2.5 L0 2.5 Z", 50, 0.5, 120, 2.5);
    const TNestLabel l = PosicionarEtiqueta(p->peca, "strip", p->chapa, 300, 200);
    EXPECT_FALSE(l.Inside);
    // The strip's top edge is at 0.5 + 2.5 = 3; below it only 0.5 mm of sheet is left.
    EXPECT_GT(l.Y, 3);
}

TEST(NestLabels, TheLabelTurnsWithThePartAndStaysReadable) {
    // A long bar turned a quarter turn lies upright: its label runs along it.
    struct Row {
        const char *name;
        double rotation;
        double angle;
    };
    // The expected angle is the rotation negated, then brought into the half turn above -90 and up
    // to 90 so the text is never upside down: 270 gives -270, then 90, while 30 stays -30.
    for (const Row &row :
         {Row{"level", 0, 0}, Row{"quarter turn", 90, 90}, Row{"half turn", 180, 0},
          Row{"three quarters", 270, 90}, Row{"thirty", 30, -30}}) {
        const auto p = placed("M0 0 L20 0 L20 150 L0 150 Z", 10, 10, 20, 150, row.rotation);
        const TNestLabel l = PosicionarEtiqueta(p->peca, "long", p->chapa, 300, 200);
        EXPECT_NEAR(l.Angle, row.angle, 1e-9) << row.name;
    }
    const auto p = placed("M0 0 L20 0 L20 150 L0 150 Z", 10, 10, 20, 150, 90);
    const TNestLabel l = PosicionarEtiqueta(p->peca, "a-long-name", p->chapa, 300, 200);
    EXPECT_EQ(l.Height, kLabelHeightMm) << "along the bar the label fits at full size";
    for (const auto &[x, y] : corners(l))
        EXPECT_TRUE(inPath(*p, x, y)) << x << " " << y;
}

TEST(NestLabels, APartWithoutANameIsNamedByItsNumber) {
    std::vector<std::unique_ptr<geometry::TPecaNesting>> pieces;
    for (int k = 0; k < 5; ++k) {
        pieces.push_back(std::make_unique<geometry::TPecaNesting>());
        pieces.back()->Copia = k;
    }
    pieces.push_back(std::make_unique<geometry::TPecaNesting>());
    // Without a shape the pieces are named by their number; copies of no shape are apart.
    EXPECT_EQ(TextoEtiqueta(*pieces[5], pieces), "6");
    EXPECT_EQ(TextoEtiqueta(*pieces[1], pieces), "2");
}

TEST(NestLabels, OutlinesStayInsideTheLabelsBox) {
    const auto p = placed("M0 0 L80 0 L80 40 L0 40 Z", 0, 0, 80, 40, 30);
    TNestLabel l = PosicionarEtiqueta(p->peca, "Tag 2/5", p->chapa, 300, 200);
    l.Outline = ContornoEtiqueta(l);
    ASSERT_FALSE(l.Outline.empty());
    // Turns each outline point back around the label's centre, so it can be compared with the half
    // width and half height of an unturned box.
    const double a = -l.Angle * std::numbers::pi / 180;
    for (const auto &figure : l.Outline)
        for (const gdiplus::PointF &q : figure) {
            const double dx = q.X - l.X, dy = q.Y - l.Y;
            const double u = dx * std::cos(a) - dy * std::sin(a);
            const double v = dx * std::sin(a) + dy * std::cos(a);
            EXPECT_LE(std::fabs(u), l.Width / 2 + 0.05);
            EXPECT_LE(std::fabs(v), 0.6 * l.Height + 0.05);
        }
}

TEST(NestLabels, TheWritersDrawEveryLabelOnItsLayer) {
    TNestLabel l;
    l.Text = "A&B <1/2>";
    l.X = 10;
    l.Y = 20;
    l.Height = 4;
    l.Width = 20;
    l.Angle = 30;
    const std::string svg = SvgEtiquetas({l}, 100);
    EXPECT_NE(svg.find("<g id=\"Labels\">"), std::string::npos);
    EXPECT_NE(svg.find(">A&amp;B &lt;1/2&gt;</text>"), std::string::npos) << svg;
    // SVG has y down, so on a height of 100 the label's y of 20 becomes 80 and its angle changes
    // sign. The DXF below keeps 20 and 30 as they are.
    EXPECT_NE(svg.find("transform=\"rotate(-30.0000 10.0000 80.0000)\""), std::string::npos);
    const std::string dxf = DxfEtiquetas({l});
    EXPECT_NE(dxf.find("0\nTEXT\n8\nLabels\n62\n6\n10\n10.0000\n20\n20.0000\n"), std::string::npos)
        << dxf;
    EXPECT_NE(dxf.find("50\n30.0000\n"), std::string::npos);
    l.Text = "Ñ";
    // A character outside ASCII goes into the DXF as an escape with its code point.
    EXPECT_NE(DxfEtiquetas({l}).find("1\n\\U+00D1\n"), std::string::npos);
    // Without labels there is no text at all, not even an empty layer group.
    EXPECT_EQ(SvgEtiquetas({}, 100), "");
    const std::string pdf = PdfEtiquetas({l}, 50, 60, 2);
    EXPECT_NE(pdf.find("Td (\xC3\x91) Tj ET"), std::string::npos) << pdf;
}

} // namespace
} // namespace lumbrava::output
