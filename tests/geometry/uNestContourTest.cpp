#include "geometry/uNestContour.h"

#include "SelectionTestSupport.h"

#include "bindings/gdiplus/Region.h"
#include "geometry/uNestRefine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace lumbrava::geometry::test {
namespace {

using gdiplus::GraphicsPath;
using gdiplus::PointF;

std::string refusal(int type, const std::string &reason) {
    return "Não foi possível ler o contorno real de um objeto (tipo " + std::to_string(type) +
           "): " + reason +
           ". Converta esse objeto em curvas fechadas e recalcule. Nenhuma caixa substituta "
           "será usada.";
}

// The error message of reading `shape`, or "" when it was read.
std::string readError(const ComPtr<IVGShape> &shape, const ComPtr<IVGApplication> &app) {
    try {
        ExtrairContorno(shape, 1.0, app);
    } catch (const Error &e) {
        return e.what();
    }
    return {};
}

bool inside(const GraphicsPath &path, float x, float y) {
    return RegionFromPath(path, true)->IsVisible(x, y);
}

class ContourTest : public ::testing::Test {
protected:
    LogCapture log_;
    ComPtr<svgdoc::SvgApplication> app_ = openApp("sel_contours.svg");
};

TEST_F(ContourTest, NodesGoToThePieceFrame) {
    // Left edge 50 and top edge 100: (50, 100) -> (0, 0), (70, 80) -> (20, 20), y down.
    auto path = ExtrairContorno(shapeOf(app_, "tri"), 1.0, app_);
    ASSERT_GE(path->GetPointCount(), 3);
    EXPECT_EQ(path->figureCount(), 1);
    EXPECT_EQ(path->GetFillMode(), gdiplus::FillMode::Alternate);
    EXPECT_EQ(path->points()[0], PointF(0, 0));
    EXPECT_EQ(path->points()[1], PointF(20, 20));
    EXPECT_EQ(path->points()[2], PointF(0, 20));
    EXPECT_TRUE(path->types().back() & gdiplus::PathPointType::CloseSubpath);

    // The factor scales the edges and the nodes alike.
    auto cm = ExtrairContorno(shapeOf(app_, "tri"), 10.0, app_);
    EXPECT_EQ(cm->points()[1], PointF(200, 200));
    const TNestPoint p = PontoPeca(7, 8, 10, 50, 100);
    EXPECT_EQ(p.X, 20);
    EXPECT_EQ(p.Y, 20);
}

TEST_F(ContourTest, InnerSubpathOfARingIsAHole) {
    auto path = ExtrairContorno(shapeOf(app_, "ring"), 1.0, app_);
    EXPECT_EQ(path->figureCount(), 2);
    // The ring's box is 40 x 40: centre (20, 20), the band between radii 10 and 20.
    EXPECT_FALSE(inside(*path, 20, 20));
    EXPECT_TRUE(inside(*path, 5, 20));
    const gdiplus::RectF box = path->GetBounds();
    EXPECT_NEAR(box.Width, 40, 0.1);
    EXPECT_NEAR(box.Height, 40, 0.1);
}

TEST_F(ContourTest, SmallMemberInsideABigOneIsAHole) {
    auto path = ExtrairContorno(shapeOf(app_, "grpHole"), 1.0, app_);
    EXPECT_EQ(path->figureCount(), 2);
    EXPECT_FALSE(inside(*path, 30, 30));
    EXPECT_TRUE(inside(*path, 10, 10));
}

struct FillRuleCase {
    const char *name;
    const char *attributes; // fill and fill-rule of the path
    const char *d;
    int figures;
    bool centreFilled;  // (150, 150) of the piece frame
    bool readAsEvenOdd; // exactly the figures of the same path drawn even-odd
};

// Every outline is read by its own fill rule, so that a hole exists only where the drawing
// shows one; where both rules fill alike the figures are the drawing's own.
TEST(ContourFillRule, HolesOnlyWhereTheDrawingShowsThem) {
    constexpr const char *kSameTurn = "M0,0 H300 V300 H0 Z M50,50 H250 V250 H50 Z";
    constexpr const char *kOppositeTurn = "M0,0 H300 V300 H0 Z M50,50 V250 H250 V50 Z";
    const FillRuleCase cases[] = {
        {"NonZeroSameTurnIsSolid", R"(fill="#000" fill-rule="nonzero")", kSameTurn, 1, true, false},
        {"DefaultRuleIsNonZero", R"(fill="#000")", kSameTurn, 1, true, false},
        {"NonZeroOppositeTurnKeepsItsHole", R"(fill="#000" fill-rule="nonzero")", kOppositeTurn, 2,
         false, true},
        {"EvenOddSameTurnKeepsItsHole", R"(fill="#000" fill-rule="evenodd")", kSameTurn, 2, false,
         true},
        // Without a fill only the cut lines show, and nested ones cut a hole.
        {"UnfilledKeepsItsHole", R"(fill="none" stroke="#000" fill-rule="nonzero")", kSameTurn, 2,
         false, true},
        {"NonZeroOverlapIsFilled", R"(fill="#000")",
         "M0,0 H200 V200 H0 Z M100,100 H300 V300 H100 Z", 1, true, false},
    };
    for (const FillRuleCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = [&](const std::string &attributes) {
            auto app = makeCom<svgdoc::SvgApplication>();
            auto doc = svgdoc::SvgDocument::fromText(
                R"(<svg xmlns="http://www.w3.org/2000/svg" width="400mm" height="400mm" )"
                R"(viewBox="0 0 400 400"><path id="p" )" +
                attributes + R"( d=")" + c.d + R"("/></svg>)");
            app->setActiveDocument(doc);
            return ExtrairContorno(doc->shapeById("p"), 1.0, app);
        };
        const auto path = read(c.attributes);
        EXPECT_EQ(path->GetFillMode(), gdiplus::FillMode::Alternate);
        EXPECT_EQ(path->figureCount(), c.figures);
        EXPECT_EQ(inside(*path, 150, 150), c.centreFilled);
        EXPECT_TRUE(inside(*path, 25, 25));
        const auto evenOdd = read(R"(fill="#000" fill-rule="evenodd")");
        EXPECT_EQ(path->points() == evenOdd->points() && path->types() == evenOdd->types(),
                  c.readAsEvenOdd);
    }
}

TEST_F(ContourTest, OtherTypesAreReadThroughTheirCurveForm) {
    auto ellipse = shapeOf(app_, "ell");
    ASSERT_EQ(ellipse->type(), kShapeEllipse);
    auto path = ExtrairContorno(ellipse, 1.0, app_);
    EXPECT_EQ(path->figureCount(), 1);
    const gdiplus::RectF box = path->GetBounds();
    EXPECT_NEAR(box.X, 0, 0.1);
    EXPECT_NEAR(box.Y, 0, 0.1);
    EXPECT_NEAR(box.Width, 40, 0.1);
    EXPECT_NEAR(box.Height, 20, 0.1);
}

TEST_F(ContourTest, RefusalsNameTheShapeAndTheReason) {
    struct Row {
        const char *id;
        int type;
        const char *reason;
    };
    for (const Row row : {Row{"open", 3, "subcontorno aberto ou sem segmentos"},
                          // The refused shape is the open member, not the group.
                          Row{"grpOpen", 3, "subcontorno aberto ou sem segmentos"},
                          Row{"grpEmpty", 7, "grupo vazio"}, Row{"nothing", 3, "curva vazia"}}) {
        EXPECT_EQ(readError(shapeOf(app_, row.id), app_), refusal(row.type, row.reason)) << row.id;
        EXPECT_NE(log_.text().find("[D1] Contorno recusado: tipo=" + std::to_string(row.type) +
                                   "; " + row.reason + "\r\n"),
                  std::string::npos)
            << row.id;
    }
}

// Near-closed outlines and open lines inside a part, read with the default options and
// strictly: each row gives the shape, the options, the factor and the outcome.
TEST(ContourOpenSubpaths, NearClosedAndRidingLines) {
    auto app = makeCom<svgdoc::SvgApplication>();
    app->setActiveDocument(svgdoc::SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">
        <path id="under" d="M10,10 L50,10 L50,50 L10,50 L10,10.15"/>
        <path id="over" d="M10,10 L50,10 L50,50 L10,50 L10,11"/>
        <path id="hinge" d="M10,10 H50 V50 H10 Z M20,15 V45 M25,15 V45 M30,15 C35,20 35,40 30,45"/>
        <path id="leaves" d="M10,10 H50 V50 H10 Z M20,20 H60"/>
        <path id="touches" d="M10,10 H50 V50 H10 Z M20,20 V50"/>
        <path id="divider" d="M10,10 H50 V50 H10 Z M10,30 H50 M10,40 V50"/>
        <path id="past" d="M10,10 H50 V50 H10 Z M20,20 V50.15"/>
        <path id="crosses" d="M10,10 H50 V50 H10 Z M20,20 V51"/>
        <path id="notch" d="M10,10 H50 V50 H35 V30 H25 V50 H10 Z M20,40 H40"/>
        <path id="tick" d="M50,30 A20,20 0 1 1 10,30 A20,20 0 1 1 50,30 Z M44.1421,15.8579 L40,20"/>
        <path id="inHole" d="M0,0 H60 V60 H0 Z M10,10 V50 H50 V10 Z M20,20 H40"/>
        <g id="grpLine"><rect x="10" y="10" width="40" height="40"/><line x1="15" y1="30" x2="45" y2="30"/></g>
        <g id="grpLineOut"><rect x="10" y="10" width="40" height="40"/><line x1="55" y1="30" x2="70" y2="30"/></g>
        <line id="alone" x1="0" y1="0" x2="40" y2="0"/>
        <path id="edges" d="M10,10 H50 M50,10 V50 M10,50 H50 M10,50 V10 M20,20 H30 M30,20 V30 M30,30 H20 M20,30 V20"/>
        <path id="edgesNear" d="M10,10 H50 M50.1,10 V50 M50,50 H10 M10,50 V10.1"/>
        <path id="edgesApart" d="M10,10 H50 M51,10 V50 M50,50 H10 M10,50 V10"/>
        <g id="grpEdges"><line x1="10" y1="10" x2="50" y2="10"/><line x1="50" y1="50" x2="50" y2="10"/>
          <polyline points="50,50 10,50 10,30"/><line x1="10" y1="10" x2="10" y2="30"/></g>
        <path id="thereAndBack" d="M10,10 H50 M50,10 H10"/>
        <path id="slitsInLine" d="M10,10 H50 V50 H10 Z M20,20 H30 M30,20 H40"/></svg>)svg"));
    const std::string open = "subcontorno aberto ou sem segmentos";
    TOpcoesContorno wide;
    wide.FolgaFechamentoMm = 2;
    TOpcoesContorno gapsOnly;
    gapsOnly.AceitarLinhasInternas = false;
    struct Row {
        const char *id;
        TOpcoesContorno options;
        double factor;
        bool read;   // false: refused as an open subpath
        int figures; // closed figures of a read outline
    };
    for (const Row &row : {
             Row{"under", {}, 1, true, 1},           // 0.15 mm short of its start
             Row{"under", kContornoEstrito, 1, false, 0},
             Row{"under", {}, 10, false, 0},         // 1.5 mm in a centimetre drawing
             Row{"over", {}, 1, false, 0},           // 1 mm open stays open
             Row{"over", wide, 1, true, 1},
             Row{"hinge", {}, 1, true, 1},           // slits add nothing to the outline
             Row{"hinge", gapsOnly, 1, false, 0},
             Row{"hinge", kContornoEstrito, 1, false, 0},
             Row{"leaves", {}, 1, false, 0},
             Row{"touches", {}, 1, true, 1},         // ends on the outline
             Row{"touches", gapsOnly, 1, false, 0},
             Row{"divider", {}, 1, true, 1},         // from edge to edge, and along one
             Row{"past", {}, 1, true, 1},            // 0.15 mm past the edge
             Row{"crosses", {}, 1, false, 0},        // 1 mm past it
             Row{"notch", {}, 1, false, 0},          // over the notch between two ends
             Row{"tick", {}, 1, true, 1},            // ends on a curved edge
             Row{"inHole", {}, 1, true, 2},          // inside the outer outline, over its hole
             Row{"grpLine", {}, 1, true, 1},
             Row{"grpLineOut", {}, 1, false, 0},
             Row{"alone", {}, 1, false, 0},
             // Loose edges are chained where their ends meet within the gap allowed: the
             // panel and its hole, edges 0.1 mm apart, a group of lines.
             Row{"edges", {}, 1, true, 2},
             Row{"edges", kContornoEstrito, 1, false, 0},
             Row{"edgesNear", {}, 1, true, 1},
             Row{"edgesApart", {}, 1, false, 0},
             Row{"edgesApart", wide, 1, true, 1},
             Row{"grpEdges", {}, 1, true, 1},
             Row{"thereAndBack", {}, 1, false, 0}, // encloses nothing
             Row{"slitsInLine", {}, 1, true, 1},   // one open chain, riding inside
         }) {
        SCOPED_TRACE(row.id + std::string(" factor ") + std::to_string(row.factor));
        if (!row.read) {
            try {
                ExtrairContorno(shapeOf(app, row.id), row.factor, app, row.options);
                ADD_FAILURE() << "read";
            } catch (const Error &e) {
                EXPECT_EQ(e.what(), refusal(3, open));
            }
            continue;
        }
        auto path = ExtrairContorno(shapeOf(app, row.id), row.factor, app, row.options);
        EXPECT_EQ(path->figureCount(), row.figures);
    }
}

// A chained panel is the outline its edges draw, with its hole cut out.
TEST(ContourOpenSubpaths, ChainedEdgesMakeThePanelAndItsHole) {
    auto app = makeCom<svgdoc::SvgApplication>();
    app->setActiveDocument(svgdoc::SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">
        <path id="edges" d="M10,10 H50 M50,10 V50 M10,50 H50 M10,50 V10 M20,20 H30 M30,20 V30 M30,30 H20 M20,30 V20"/></svg>)svg"));
    auto path = ExtrairContorno(shapeOf(app, "edges"), 1, app);
    const gdiplus::RectF box = path->GetBounds();
    EXPECT_NEAR(box.Width, 40, 1e-4);
    EXPECT_NEAR(box.Height, 40, 1e-4);
    EXPECT_TRUE(inside(*path, 5, 5));
    EXPECT_FALSE(inside(*path, 15, 15));
}

// Members that show nothing add nothing to their group, as a top-level shape that shows
// nothing is not selected; a group of nothing but them shows nothing.
TEST(ContourGroups, MembersThatShowNothingAddNothing) {
    auto app = makeCom<svgdoc::SvgApplication>();
    app->setActiveDocument(svgdoc::SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">
        <g id="emptyText"><rect x="10" y="10" width="40" height="20"/><text x="20" y="20"/></g>
        <g id="blankText"><rect x="10" y="10" width="40" height="20"/><text x="20" y="20">  <tspan> </tspan></text></g>
        <g id="emptyPath"><path d=""/><rect x="10" y="10" width="40" height="20"/></g>
        <g id="emptyGroup"><rect x="10" y="10" width="40" height="20"/><g><g/></g></g>
        <g id="onlyNothing"><path d=""/><text/></g></svg>)svg"));
    for (const char *id : {"emptyText", "blankText", "emptyPath", "emptyGroup"}) {
        SCOPED_TRACE(id);
        auto path = ExtrairContorno(shapeOf(app, id), 1, app);
        EXPECT_EQ(path->figureCount(), 1);
        EXPECT_NEAR(path->GetBounds().Width, 40, 1e-4);
    }
    EXPECT_EQ(readError(shapeOf(app, "onlyNothing"), app), "Geometria vazia ou degenerada.");
    EXPECT_EQ(app->document()->topLevelShapes()->count(), 4);
}

// LerForma keeps the open lines as open figures beside the outline; a shape of open lines
// only gives its lines and no outline instead of a refusal.
TEST(ContourOpenSubpaths, LerFormaKeepsTheLines) {
    auto app = makeCom<svgdoc::SvgApplication>();
    app->setActiveDocument(svgdoc::SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">
        <path id="hinge" d="M10,10 H50 V50 H10 Z M20,15 V45 M25,10 V45 M30,15 C35,20 35,40 30,45"/>
        <rect id="plain" x="10" y="10" width="40" height="40"/>
        <line id="alone" x1="10" y1="20" x2="40" y2="20"/>
        <g id="lines"><line x1="0" y1="0" x2="40" y2="0"/><polyline points="0,10 20,10 20,30" fill="none"/></g>
        </svg>)svg"));
    struct Row {
        const char *id;
        bool outline;
        int lines;          // open figures kept
        gdiplus::RectF box; // of the lines, piece frame
    };
    for (const Row &row : {
             Row{"hinge", true, 3, {10, 0, 13.75f, 35}},
             Row{"plain", true, 0, {}},
             Row{"alone", false, 1, {0, 0, 30, 0}},
             Row{"lines", false, 2, {0, 0, 40, 30}},
         }) {
        SCOPED_TRACE(row.id);
        const TFormaLida lida = LerForma(shapeOf(app, row.id), 1, app);
        EXPECT_EQ(static_cast<bool>(lida.Contorno), row.outline);
        if (row.outline) {
            EXPECT_EQ(lida.Contorno->figureCount(), 1);
        } else {
            EXPECT_EQ(lida.TipoAberto, 3);
        }
        ASSERT_EQ(static_cast<bool>(lida.Linhas), row.lines > 0);
        if (!lida.Linhas)
            continue;
        EXPECT_EQ(lida.Linhas->figureCount(), row.lines);
        EXPECT_TRUE(std::all_of(
            lida.Linhas->types().begin(), lida.Linhas->types().end(),
            [](std::uint8_t t) { return !(t & gdiplus::PathPointType::CloseSubpath); }));
        const gdiplus::RectF box = lida.Linhas->GetBounds();
        EXPECT_NEAR(box.X, row.box.X, 1e-3);
        EXPECT_NEAR(box.Y, row.box.Y, 1e-3);
        EXPECT_NEAR(box.Width, row.box.Width, 0.1);
        EXPECT_NEAR(box.Height, row.box.Height, 1e-3);
    }
}

TEST_F(ContourTest, CoordinateBeyondSinglePrecisionIsRefused) {
    auto app = makeCom<svgdoc::SvgApplication>();
    app->setActiveDocument(svgdoc::SvgDocument::fromText(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" )"
        R"(viewBox="0 0 100 100"><path id="far" d="M0,0 L5e38,0 L0,10 Z"/></svg>)"));
    EXPECT_EQ(readError(shapeOf(app, "far"), app), "A geometria exige valores finitos.");
    EXPECT_THROW(PontoPeca(0, 4e38, 1, 0, 0), ArgumentError);
}

TEST_F(ContourTest, PathOfFewerThanThreePointsIsDegenerate) {
    // One closed subpath whose only segment has no length.
    EXPECT_EQ(readError(shapeOf(app_, "dot"), app_), "Geometria vazia ou degenerada.");
    EXPECT_EQ(log_.text().find("Contorno recusado"), std::string::npos);
}

// A text whose copy becomes the selection, as an editor may do; `converts` false makes the
// copy stay a text when converted to curves.
class SelectingText : public DelegatingShape {
public:
    SelectingText(ComPtr<IVGShape> inner, ComPtr<svgdoc::SvgApplication> app, bool converts)
        : DelegatingShape(std::move(inner)), app_(std::move(app)), converts_(converts) {}
    ComPtr<IVGShape> duplicate(double dx, double dy) override {
        ComPtr<IVGShape> copy = inner_->duplicate(dx, dy);
        ComPtr<IVGShapeRange> range = app_->createShapeRange();
        range->add(copy);
        app_->document()->setSelection(range);
        if (converts_)
            return copy;
        return makeCom<StubbornCopy>(copy);
    }

private:
    struct StubbornCopy : DelegatingShape {
        using DelegatingShape::DelegatingShape;
        void convertToCurves() override {}
    };
    ComPtr<svgdoc::SvgApplication> app_;
    bool converts_;
};

TEST_F(ContourTest, TextIsReadFromAConvertedCopyThatIsDeleted) {
    select(app_, {"ring", "txt"});
    const std::string before = app_->document()->text();
    auto path =
        ExtrairContorno(makeCom<SelectingText>(shapeOf(app_, "txt"), app_, true), 1.0, app_);
    // The letter O: an outer outline and its counter.
    EXPECT_EQ(path->figureCount(), 2);
    EXPECT_FALSE(inside(*path, path->GetBounds().Width / 2, path->GetBounds().Height / 2));
    EXPECT_EQ(app_->document()->text(), before);
    EXPECT_EQ(selectedIds(app_), (std::vector<std::string>{"ring", "txt"}));
}

TEST_F(ContourTest, TextThatStaysTextIsRefusedAndItsCopyDeleted) {
    select(app_, {"tri"});
    const std::string before = app_->document()->text();
    auto text = makeCom<SelectingText>(shapeOf(app_, "txt"), app_, false);
    EXPECT_EQ(readError(text, app_), refusal(6, "a conversão do texto não produziu curvas"));
    EXPECT_EQ(app_->document()->text(), before);
    EXPECT_EQ(selectedIds(app_), (std::vector<std::string>{"tri"}));
}

TEST_F(ContourTest, SixtyFourGroupLevelsAreReadOneMoreIsRefused) {
    // `levels` groups around one square: the square lies at depth `levels`.
    const auto nested = [](int levels) {
        std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" )"
                          R"(height="100mm" viewBox="0 0 100 100">)";
        for (int i = 0; i < levels; ++i)
            svg += i == 0 ? R"(<g id="top">)" : "<g>";
        svg += R"(<rect x="10" y="10" width="20" height="20"/>)";
        for (int i = 0; i < levels; ++i)
            svg += "</g>";
        return svg + "</svg>";
    };
    for (const int levels : {64, 65}) {
        auto app = makeCom<svgdoc::SvgApplication>();
        app->setActiveDocument(svgdoc::SvgDocument::fromText(nested(levels)));
        auto top = shapeOf(app, "top");
        if (levels == 64) {
            EXPECT_EQ(ExtrairContorno(top, 1.0, app)->GetBounds(), gdiplus::RectF(0, 0, 20, 20));
        } else {
            EXPECT_EQ(readError(top, app), "Aninhamento excessivo de grupos.");
        }
    }
    EXPECT_EQ(log_.text().find("Contorno recusado"), std::string::npos);
}

TEST_F(ContourTest, HostFailuresPropagateAndUnreadableCurveFormsAreRefused) {
    struct NoCurve : DelegatingShape {
        using DelegatingShape::DelegatingShape;
        ComPtr<IVGCurve> curve() override { throw HostError("curve lost"); }
        ComPtr<IVGCurve> displayCurve() override { throw HostError("curve lost"); }
    };
    // For a curve the failing read is the host's error, unchanged.
    try {
        ExtrairContorno(makeCom<NoCurve>(shapeOf(app_, "tri")), 1.0, app_);
        FAIL();
    } catch (const HostError &e) {
        EXPECT_STREQ(e.what(), "curve lost");
    }
    // For other types it means the curve is missing.
    EXPECT_EQ(readError(makeCom<NoCurve>(shapeOf(app_, "ell")), app_),
              refusal(2, "curva indisponível"));
}

TEST_F(ContourTest, WorksWithoutAnApplication) {
    const std::string before = app_->document()->text();
    auto path = ExtrairContorno(shapeOf(app_, "txt"), 1.0, nullptr);
    EXPECT_EQ(path->figureCount(), 2);
    EXPECT_EQ(app_->document()->text(), before);
}

} // namespace
} // namespace lumbrava::geometry::test
