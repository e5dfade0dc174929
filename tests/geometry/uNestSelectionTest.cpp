#include "geometry/uNestSelection.h"

#include "SelectionTestSupport.h"

#include "bindings/platform/Errors.h"
#include "i18n/uNestI18n.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>

namespace lumbrava::geometry::test {
namespace {

constexpr const char *kNoSelection =
    "Nenhum objeto selecionado no Corel.\r\nSelecione as peças antes de abrir a macro.";

class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("APPDATA", appData_.path().string());
        i18n::SetLanguage(i18n::kLanguagePt);
    }

    // A load that already holds a piece, as a window does before a reload.
    static SelectionLoad previousLoad() {
        SelectionLoad load;
        load.pecas.push_back(std::make_unique<TPecaNesting>());
        load.statusText = "old";
        return load;
    }

    lumbrava::testing::TempDir appData_;
    lumbrava::testing::ScopedEnv env_;
    LogCapture log_;
};

TEST_F(SelectionTest, RectangleInMillimetreAndInchDocuments) {
    struct Row {
        const char *file, *id;
        double left, top;
    };
    for (const Row row :
         {Row{"sel_colours.svg", "red", 0, 200}, Row{"sel_inch.svg", "rect", 1, 7}}) {
        auto app = openApp(row.file);
        select(app, {row.id});
        SelectionLoad load = previousLoad();
        CarregarSelecao(app, load);
        ASSERT_EQ(load.pecas.size(), 1u) << row.file;
        const TPecaNesting &p = *load.pecas[0];
        EXPECT_NEAR(p.LarguraMm, 100, 1e-9) << row.file;
        EXPECT_NEAR(p.AlturaMm, 50, 1e-9) << row.file;
        EXPECT_NEAR(p.AreaMm, 5000, 1e-3) << row.file;
        const gdiplus::RectF box = p.PathOriginal->GetBounds();
        EXPECT_NEAR(box.Width, 100, 1e-4) << row.file;
        EXPECT_NEAR(box.Height, 50, 1e-4) << row.file;
        // The document position stays in document units.
        EXPECT_NEAR(p.OriginalLeft, row.left, 1e-9) << row.file;
        EXPECT_NEAR(p.OriginalTop, row.top, 1e-9) << row.file;
        EXPECT_EQ(p.CorRGB, 16711680) << row.file;
        EXPECT_EQ(p.CorVisual, 255) << row.file;
        EXPECT_EQ(p.AnguloInicial, 0) << row.file;
        EXPECT_TRUE(p.ShapeRef->isSame(shapeOf(app, row.id))) << row.file;
        EXPECT_EQ(p.IndiceChapa, 0) << row.file;
        EXPECT_EQ(load.statusText, "Peças carregadas: 1\r\nClique em \"Calcular Pré-Montagem\".");
        EXPECT_TRUE(load.anySelected);
        EXPECT_EQ(load.sourceDocument.get(), app->document().get());
    }
    EXPECT_NE(
        log_.text().find("[D1] Cor peça 1: tipo=1 filhos=0 fill=1 outline=0 RGB=16711680\r\n"),
        std::string::npos)
        << log_.text();
}

TEST_F(SelectionTest, PiecesFollowTheSelectionOrderWithTheirRotation) {
    auto app = openApp("sel_colours.svg");
    select(app, {"turned", "mixed", "red"});
    SelectionLoad load;
    CarregarSelecao(app, load);
    ASSERT_EQ(load.pecas.size(), 3u);
    EXPECT_NEAR(load.pecas[0]->AnguloInicial, 30, 1e-9);
    EXPECT_NEAR(load.pecas[0]->AreaMm, 800, 1e-2);
    EXPECT_EQ(load.pecas[1]->ShapeRef->name(), "mixed");
    EXPECT_EQ(load.pecas[1]->CorRGB, -2);
    EXPECT_EQ(load.pecas[2]->ShapeRef->name(), "red");
    EXPECT_EQ(load.statusText, "Peças carregadas: 3\r\nClique em \"Calcular Pré-Montagem\".");
    EXPECT_NE(log_.text().find("Cor peça 2: tipo=7 filhos=2 "), std::string::npos);
}

TEST_F(SelectionTest, AreasLeaveHolesOut) {
    auto app = openApp("sel_contours.svg");
    select(app, {"ring", "grpHole"});
    SelectionLoad load;
    CarregarSelecao(app, load);
    ASSERT_EQ(load.pecas.size(), 2u);
    // Radii 20 and 10; the flattened circles lie within 0.1 mm of the true ones.
    EXPECT_NEAR(load.pecas[0]->AreaMm, std::numbers::pi * (400 - 100), 2.0);
    EXPECT_NEAR(load.pecas[1]->AreaMm, 60 * 60 - 20 * 20, 1e-2);
}

TEST_F(SelectionTest, RefusedShapeEndsTheLoadWithItsNumberAndKeepsEarlierPieces) {
    auto app = openApp("sel_colours.svg");
    select(app, {"red", "open", "bare"});
    SelectionLoad load = previousLoad();
    try {
        CarregarSelecao(app, load);
        FAIL();
    } catch (const PecaRecusada &e) {
        // The message names the shape by its id; the position comes with it for the caller.
        EXPECT_STREQ(e.what(),
                     "Peça 2 (open): Não foi possível ler o contorno real de um objeto (tipo 3): "
                     "subcontorno aberto ou sem segmentos. Converta esse objeto em curvas "
                     "fechadas e recalcule. Nenhuma caixa substituta será usada.");
        EXPECT_EQ(e.recusa().Forma.Numero, 2);
        EXPECT_EQ(e.recusa().Forma.Nome, "open");
        EXPECT_DOUBLE_EQ(e.recusa().Forma.LeftMm, 10);
        EXPECT_NE(e.recusa().Motivo.find("(tipo 3)"), std::string::npos);
    }
    ASSERT_EQ(load.pecas.size(), 1u);
    EXPECT_EQ(load.pecas[0]->ShapeRef->name(), "red");
    EXPECT_EQ(load.sourceDocument.get(), app->document().get());
    EXPECT_EQ(load.statusText, "");
}

TEST_F(SelectionTest, NothingSelectedEmptiesTheLoad) {
    auto empty = openApp("sel_colours.svg");
    auto noDocument = makeCom<svgdoc::SvgApplication>();
    for (const ComPtr<IVGApplication> &app :
         {ComPtr<IVGApplication>(empty), ComPtr<IVGApplication>(noDocument),
          ComPtr<IVGApplication>()}) {
        SelectionLoad load = previousLoad();
        CarregarSelecao(app, load);
        EXPECT_TRUE(load.pecas.empty());
        EXPECT_FALSE(load.anySelected);
        EXPECT_FALSE(load.sourceDocument);
        EXPECT_EQ(load.statusText, kNoSelection);
    }
}

// A shape none of whose optional values can be read.
class Unreadable : public DelegatingShape {
public:
    using DelegatingShape::DelegatingShape;
    ComPtr<IVGShapes> shapes() override { throw HostError("no members"); }
    ComPtr<IVGFill> fill() override { throw HostError("no fill"); }
    ComPtr<IVGOutline> outline() override { throw HostError("no outline"); }
    double rotationAngle() override { throw HostError("no angle"); }
};

TEST_F(SelectionTest, UnreadableOptionalValuesDoNotStopTheLoad) {
    auto doc = openApp("sel_colours.svg");
    auto app = makeCom<ListApplication>(
        doc, std::vector<ComPtr<IVGShape>>{makeCom<Unreadable>(shapeOf(doc, "turned"))});
    SelectionLoad load;
    CarregarSelecao(app, load);
    ASSERT_EQ(load.pecas.size(), 1u);
    EXPECT_EQ(load.pecas[0]->CorRGB, -1);
    EXPECT_EQ(load.pecas[0]->CorVisual, 9190420);
    EXPECT_EQ(load.pecas[0]->AnguloInicial, 0);
    EXPECT_NE(log_.text().find("Cor peça 1: tipo=1 filhos=-9 fill=-9 outline=-9 RGB=-1\r\n"),
              std::string::npos)
        << log_.text();
}

TEST_F(SelectionTest, ShapeColours) {
    struct Row {
        const char *id;
        int rgb, visual;
    };
    auto app = openApp("sel_colours.svg");
    for (const Row row : {
             Row{"red", 16711680, 255}, Row{"bare", -1, 9190420},
             Row{"gradBlue", 255, 16711680}, // not a uniform fill: the outline's blue
             Row{"mixed", -2, 255},          // red first, then blue: red's display colour
             Row{"reds", 16711680, 255},     // the member without colour does not count
             Row{"greenText", 65280, 65280}, // no fill of its own: the characters' colour
         }) {
        EXPECT_EQ(LerCorForma(shapeOf(app, row.id)), (CorLida{row.rgb, row.visual})) << row.id;
    }
}

// A uniform fill whose colour cannot be read.
class BrokenFill : public ComObject<IVGFill> {
public:
    int type() override { return kFillUniform; }
    ComPtr<IVGColor> uniformColor() override { throw HostError("colour unreadable"); }
    void remove() override {}
    void copyFrom(const ComPtr<IVGFill> &) override {}
};

TEST_F(SelectionTest, FillThatFailsLeavesTheOutlineToDecide) {
    auto app = openApp("sel_colours.svg");
    const ComPtr<IVGOutline> blue = shapeOf(app, "gradBlue")->outline();
    EXPECT_EQ(LerCorFillOutline(makeCom<BrokenFill>(), blue), (CorLida{255, 16711680}));
    EXPECT_EQ(LerCorFillOutline(makeCom<BrokenFill>(), nullptr), (CorLida{-1, 9190420}));
    EXPECT_EQ(LerCorFillOutline(nullptr, nullptr), (CorLida{-1, 9190420}));
}

TEST(MedirAreaContorno, PathsWithoutAreaAreRefused) {
    gdiplus::GraphicsPath line;
    line.AddLine(0, 0, 10, 0);
    line.AddLine(10, 0, 20, 0);
    line.CloseFigure();
    gdiplus::GraphicsPath empty;
    // Beyond the coordinates a region takes: not measurable, not a graphics error.
    gdiplus::GraphicsPath huge;
    huge.AddRectangle(gdiplus::RectF(0, 0, 2e7f, 10));
    for (const gdiplus::GraphicsPath *path : {&line, &empty, &huge}) {
        try {
            MedirAreaContorno(*path);
            ADD_FAILURE();
        } catch (const Error &e) {
            EXPECT_STREQ(e.what(), "Contorno inválido para calcular área.");
        }
    }
}

} // namespace
} // namespace lumbrava::geometry::test
