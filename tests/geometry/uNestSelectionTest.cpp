/*
 * Loads the selected shapes of SVG drawings as nesting pieces and checks what comes out. A typical
 * test opens a drawing, selects shapes by id, runs CarregarSelecao and reads the pieces, the
 * refused shapes and the status text from the SelectionLoad it filled. The load object is passed
 * in by the caller, so several tests hand over one that already has content, to show that old
 * pieces do not survive and that pieces read before a refusal do. Others cover inner shapes riding
 * with their part, copies, the reading of colours and the measuring of areas.
 */
#include "geometry/uNestSelection.h"

#include "SelectionTestSupport.h"

#include "bindings/platform/Errors.h"
#include "geometry/uNestRefine.h"
#include "i18n/uNestI18n.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>

namespace lumbrava::geometry::test {
namespace {

constexpr const char *kNoSelection =
    "Nenhum objeto selecionado no Corel.\r\nSelecione as peças antes de abrir a macro.";

// Sets the language to Portuguese before each test, because messages and status texts are compared
// word for word, and points APPDATA at a temporary directory. Members are destroyed in reverse
// order, so the directory object outlives the environment setting and the log capture declared
// after it.
class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("APPDATA", appData_.path().string());
        i18n::SetLanguage(i18n::kLanguagePt);
    }

    // A load that already holds a piece, as a window does before a reload.
    static SelectionLoad previousLoad() {
        SelectionLoad load;
        // This piece is blank, without shape or outline, so if a load failed to drop it the piece
        // count would be one too high and the first entry would not be the expected shape.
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
    // Both rows must give the same 100 x 50 mm piece, whatever unit the document uses; only the
    // position differs, since it is kept in the document's own unit.
    for (const Row row :
         {Row{"sel_colours.svg", "red", 0, 200}, Row{"sel_inch.svg", "rect", 1, 7}}) {
        auto app = openApp(row.file);
        select(app, {row.id});
        SelectionLoad load = previousLoad();
        CarregarSelecao(app, load);
        ASSERT_EQ(load.pecas.size(), 1u) << row.file;
        const TPecaNesting &p = *load.pecas[0];
        // Width and height are held to a tighter tolerance than the box of the outline, whose
        // coordinates are single-precision floats.
        EXPECT_NEAR(p.LarguraMm, 100, 1e-9) << row.file;
        EXPECT_NEAR(p.AlturaMm, 50, 1e-9) << row.file;
        EXPECT_NEAR(p.AreaMm, 5000, 1e-3) << row.file;
        const gdiplus::RectF box = p.PathOriginal->GetBounds();
        EXPECT_NEAR(box.Width, 100, 1e-4) << row.file;
        EXPECT_NEAR(box.Height, 50, 1e-4) << row.file;
        // The document position stays in document units.
        EXPECT_NEAR(p.OriginalLeft, row.left, 1e-9) << row.file;
        EXPECT_NEAR(p.OriginalTop, row.top, 1e-9) << row.file;
        // The two colour values hold the same red in opposite byte order: 16711680 is 255 * 65536,
        // with red in the high byte, while the display colour 255 has it in the low byte.
        EXPECT_EQ(p.CorRGB, 16711680) << row.file;
        EXPECT_EQ(p.CorVisual, 255) << row.file;
        EXPECT_EQ(p.AnguloInicial, 0) << row.file;
        EXPECT_TRUE(p.ShapeRef->isSame(shapeOf(app, row.id))) << row.file;
        EXPECT_EQ(p.IndiceChapa, 0) << row.file;
        EXPECT_EQ(load.statusText, "Peças carregadas: 1\r\nClique em \"Calcular Pré-Montagem\".");
        EXPECT_TRUE(load.anySelected);
        EXPECT_EQ(load.sourceDocument.get(), app->document().get());
    }
    // Piece numbers in the log start at 1. The log is searched once after both loads, so a single
    // matching line is enough.
    EXPECT_NE(
        log_.text().find("[D1] Cor peça 1: tipo=1 filhos=0 fill=1 outline=0 RGB=16711680\r\n"),
        std::string::npos)
        << log_.text();
}

TEST_F(SelectionTest, PiecesFollowTheSelectionOrderWithTheirRotation) {
    auto app = openApp("sel_colours.svg");
    // The order of the ids is the order under test: the pieces must come out as turned, mixed,
    // red.
    select(app, {"turned", "mixed", "red"});
    SelectionLoad load;
    CarregarSelecao(app, load);
    ASSERT_EQ(load.pecas.size(), 3u);
    EXPECT_NEAR(load.pecas[0]->AnguloInicial, 30, 1e-9);
    EXPECT_NEAR(load.pecas[0]->AreaMm, 800, 1e-2);
    EXPECT_EQ(load.pecas[1]->ShapeRef->name(), "mixed");
    // -2 stands for a shape whose parts have different colours, unlike -1, which means no colour
    // was found.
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
    // The refused shape stands in the middle: red shows that earlier pieces are kept, and bare,
    // though loadable, must not be reached.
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
        // Numero is the 1-based place in the selection, and Motivo holds the reason without the
        // "Peça 2 (open): " prefix that what() puts before it.
        EXPECT_EQ(e.recusa().Forma.Numero, 2);
        EXPECT_EQ(e.recusa().Forma.Nome, "open");
        EXPECT_DOUBLE_EQ(e.recusa().Forma.LeftMm, 10);
        EXPECT_NE(e.recusa().Motivo.find("(tipo 3)"), std::string::npos);
    }
    // One piece, and it is red: the blank piece from the previous load is gone, and the piece read
    // before the refusal stays.
    ASSERT_EQ(load.pecas.size(), 1u);
    EXPECT_EQ(load.pecas[0]->ShapeRef->name(), "red");
    EXPECT_EQ(load.sourceDocument.get(), app->document().get());
    // The old text is cleared although the load failed, and the text counting the loaded pieces is
    // not written.
    EXPECT_EQ(load.statusText, "");
}

// An area that cannot be measured names its shape like every refusal.
TEST_F(SelectionTest, AnAreaThatCannotBeMeasuredEndsTheLoadNamingTheShape) {
    auto app = openApp("sel_colours.svg");
    select(app, {"red", "huge", "bare"});
    SelectionLoad load = previousLoad();
    try {
        CarregarSelecao(app, load);
        FAIL();
    } catch (const PecaRecusada &e) {
        // The text after the prefix is the same one MedirAreaContorno raises for a path it cannot
        // measure.
        EXPECT_STREQ(e.what(), "Peça 2 (huge): Contorno inválido para calcular área.");
        EXPECT_EQ(e.recusa().Motivo, "Contorno inválido para calcular área.");
    }
    ASSERT_EQ(load.pecas.size(), 1u);
    EXPECT_EQ(load.pecas[0]->ShapeRef->name(), "red");
}

TEST_F(SelectionTest, SkippingRefusedShapesListsThemAndLoadsTheRest) {
    auto app = openApp("sel_colours.svg");
    select(app, {"red", "open", "bare"});
    TOpcoesCarga opcoes;
    opcoes.PularRecusadas = true;
    SelectionLoad load = previousLoad();
    CarregarSelecao(app, load, opcoes);
    ASSERT_EQ(load.pecas.size(), 2u);
    // With the refused shape skipped, bare is third in the selection but second among the pieces,
    // so an index into pecas is not a selection number.
    EXPECT_EQ(load.pecas[1]->ShapeRef->name(), "bare");
    ASSERT_EQ(load.recusadas.size(), 1u);
    // The number still counts from the selection, so it is 2 for open even though the load went on
    // past it.
    EXPECT_EQ(load.recusadas[0].Forma.Numero, 2);
    EXPECT_EQ(load.recusadas[0].Forma.Nome, "open");
    EXPECT_NE(load.recusadas[0].Motivo.find("subcontorno aberto"), std::string::npos);
    // rfind with position 0 matches only at the start, so this tests the first words and leaves
    // open what follows them.
    EXPECT_EQ(load.statusText.rfind("Peças carregadas: 2", 0), 0u);
}

// Inner shapes joined to the part that holds them, and copies added after each part.
class PartsTest : public SelectionTest {
protected:
    // Selects every shape of the drawing and loads it with `opcoes`.
    SelectionLoad load(const TOpcoesCarga &opcoes) {
        // The document is parsed afresh for each load, so calls within one test share no shapes,
        // only the application object.
        app_->setActiveDocument(svgdoc::SvgDocument::fromText(kDrawing));
        app_->document()->selectAll();
        SelectionLoad out;
        CarregarSelecao(app_, out, opcoes);
        return out;
    }
    static std::vector<std::string> names(const std::vector<std::unique_ptr<TPecaNesting>> &ps) {
        std::vector<std::string> out;
        for (const auto &p : ps)
            out.push_back(p->ShapeRef->name() + (p->Copia ? "#" + std::to_string(p->Copia) : ""));
        return out;
    }

    // A plate with a hole drawn over it and a label on it; a frame whose window holds a small
    // part; a square that only overlaps the plate's edge; a free disc.
    static constexpr const char *kDrawing =
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="300mm" height="200mm" viewBox="0 0 300 200">
        <rect id="plate" x="10" y="10" width="100" height="100"/>
        <circle id="hole" cx="35" cy="35" r="10" fill="#fff"/>
        <rect id="label" x="50" y="70" width="40" height="10"/>
        <path id="frame" fill-rule="evenodd" d="M150,10 H250 V110 H150 Z M170,30 H230 V90 H170 Z"/>
        <rect id="inWindow" x="190" y="50" width="20" height="20"/>
        <rect id="edge" x="100" y="100" width="30" height="30"/>
        <circle id="disc" cx="60" cy="160" r="15"/></svg>)svg";
    ComPtr<svgdoc::SvgApplication> app_ = makeCom<svgdoc::SvgApplication>();
};

TEST_F(PartsTest, InnerShapesTravelWithTheirPart) {
    TOpcoesCarga opcoes;
    // A drawing of filled shapes: nothing joined by default, and the load counts what lies
    // inside (the hole, the label, the part in the window).
    const SelectionLoad apart = load(opcoes);
    EXPECT_EQ(names(apart.pecas).size(), 7u);
    EXPECT_EQ(apart.internasSeparadas, 3);
    // The same three inner shapes are still in the drawing, but when joining is turned off by
    // choice the load does not count them.
    opcoes.Internas = TInternas::Nunca;
    EXPECT_EQ(load(opcoes).internasSeparadas, 0);
    opcoes.Internas = TInternas::Sempre;
    const SelectionLoad l = load(opcoes);
    EXPECT_EQ(l.internasSeparadas, 0);
    // edge spans 100 to 130 while the plate ends at 110, so it sticks out and remains a part;
    // hole, label and inWindow lie wholly inside and disappear from the list.
    ASSERT_EQ(names(l.pecas), (std::vector<std::string>{"plate", "frame", "edge", "disc"}));
    const TPecaNesting &plate = *l.pecas[0];
    ASSERT_EQ(plate.Acompanhantes.size(), 2u);
    EXPECT_EQ(plate.Acompanhantes[0]->ShapeRef->name(), "hole");
    EXPECT_EQ(plate.Acompanhantes[1]->ShapeRef->name(), "label");
    // Read like a group of the plate and what lies on it: the inner figures are holes.
    EXPECT_EQ(plate.PathOriginal->figureCount(), 3);
    // The outline is measured from the plate's own corner at (10, 10), so the hole's centre (35,
    // 35) in the drawing becomes (25, 25) here. The point (5, 5) is plain plate.
    EXPECT_FALSE(RegionFromPath(*plate.PathOriginal, true)->IsVisible(25, 25));
    EXPECT_TRUE(RegionFromPath(*plate.PathOriginal, true)->IsVisible(5, 5));
    // 100 x 100 less the circle, pi * 10² or about 314, and the label, 40 x 10 = 400, leaves about
    // 9286. The width stays 100, since nothing inside can widen the plate.
    EXPECT_NEAR(plate.AreaMm, 10000 - 314 - 400, 40);
    EXPECT_DOUBLE_EQ(plate.LarguraMm, 100);
    // A part in the frame's window stays solid there.
    const TPecaNesting &frame = *l.pecas[1];
    ASSERT_EQ(frame.Acompanhantes.size(), 1u);
    // From the frame's corner at (150, 10) the window spans 20 to 80 and the small part 40 to 60.
    // So (50, 50) falls on the part and (30, 30) in the open window around it.
    EXPECT_TRUE(RegionFromPath(*frame.PathOriginal, true)->IsVisible(50, 50));
    EXPECT_FALSE(RegionFromPath(*frame.PathOriginal, true)->IsVisible(30, 30));
}

// Which selections are line drawings: each row one drawing's shapes, all selected.
TEST_F(SelectionTest, ALineDrawingHasNoFillButOnText) {
    struct Row {
        const char *name;
        const char *shapes;
        bool lines;
    };
    // A shape counts as filled unless a fill of none reaches it, from its own style or attribute
    // or from its group, and one filled member is enough to decide against lines. Text is the
    // exception: the letters AB have no fill given, which SVG paints black, yet their row still
    // counts as a line drawing.
    const Row rows[] = {
        {"laser styling", R"(<rect width="10" height="10" style="fill:none;stroke:#f00"/>)", true},
        {"fill attribute", R"(<circle r="5" cx="20" cy="20" fill="none" stroke="red"/>)", true},
        {"no fill given: SVG's black", R"(<rect width="10" height="10" stroke="red"/>)", false},
        {"fill inherited from the group",
         R"(<g fill="none" stroke="red"><rect width="10" height="10"/><circle r="2" cx="5" cy="5"/></g>)",
         true},
        {"a filled member of a group",
         R"(<g style="fill:none"><rect width="10" height="10"/><circle r="2" cx="5" cy="5" fill="#000"/></g>)",
         false},
        {"a filled text beside cut lines",
         R"(<rect width="40" height="20" fill="none" stroke="red"/><text x="5" y="15" font-size="8">AB</text>)",
         true},
        {"a gradient",
         R"(<defs><linearGradient id="g"><stop offset="0"/></linearGradient></defs>)"
         R"svg(<rect width="10" height="10" fill="url(#g)"/>)svg",
         false},
        {"currentColor", R"(<rect width="10" height="10" fill="currentColor"/>)", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto app = makeCom<svgdoc::SvgApplication>();
        app->setActiveDocument(svgdoc::SvgDocument::fromText(
            std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" )"
                        R"(viewBox="0 0 100 100">)") +
            row.shapes + "</svg>"));
        app->document()->selectAll();
        const ComPtr<IVGShapeRange> selecao = app->activeSelectionRange();
        std::vector<ComPtr<IVGShape>> formas;
        // The range is indexed from 1, so the loop runs up to and including count().
        for (int i = 1; i <= selecao->count(); ++i)
            formas.push_back(selecao->item(i));
        // Guards the row itself: if the markup gave no shapes, the answer would say nothing about
        // fills.
        ASSERT_FALSE(formas.empty());
        EXPECT_EQ(DesenhoDeLinhas(formas), row.lines);
    }
}

TEST_F(PartsTest, CopiesFollowTheirPart) {
    TOpcoesCarga opcoes;
    opcoes.Internas = TInternas::Sempre;
    // The number includes the original: 2 gives plate and plate#1. A name in CopiasPorNome
    // overrides it for that part, so disc gets three pieces and edge one, 2 + 2 + 1 + 3 = 8 in
    // all.
    opcoes.Copias = 2;
    opcoes.CopiasPorNome = {{"disc", 3}, {"edge", 1}};
    const SelectionLoad l = load(opcoes);
    EXPECT_EQ(names(l.pecas), (std::vector<std::string>{"plate", "plate#1", "frame", "frame#1",
                                                        "edge", "disc", "disc#1", "disc#2"}));
    // A copy carries its own outline and the shapes riding with its part.
    EXPECT_NE(l.pecas[1]->PathOriginal.get(), l.pecas[0]->PathOriginal.get());
    EXPECT_EQ(l.pecas[1]->PathOriginal->figureCount(), 3);
    EXPECT_EQ(l.pecas[1]->Acompanhantes.size(), 2u);
    EXPECT_TRUE(l.pecas[1]->ShapeRef->isSame(l.pecas[0]->ShapeRef));

    opcoes.CopiasPorNome = {{"hole", 2}}; // rides with the plate: no part of its own
    EXPECT_THROW(load(opcoes), ArgumentError);
    // The names are cleared first, so the exception that follows can come only from the count of
    // 0.
    opcoes.CopiasPorNome = {};
    opcoes.Copias = 0;
    EXPECT_THROW(load(opcoes), ArgumentError);
}

// Lines drawn as shapes of their own in a line drawing: one inside a ring that joins its tag
// rides with the tag's part, its line in the part's frame; one lying in no part is refused in
// its place in the selection, the load ending with the pieces read before it.
TEST_F(SelectionTest, ALineOfItsOwnRidesWithThePartItLiesIn) {
    auto app = makeCom<svgdoc::SvgApplication>();
    app->setActiveDocument(svgdoc::SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200mm" height="100mm" viewBox="0 0 200 100">
        <rect id="tag" x="10" y="10" width="80" height="40" fill="none" stroke="#000"/>
        <circle id="ring" cx="25" cy="30" r="8" fill="none" stroke="#000"/>
        <line id="inRing" x1="22" y1="30" x2="28" y2="30" stroke="#000"/>
        <line id="free" x1="120" y1="10" x2="150" y2="10" stroke="#000"/>
        <g id="empty"/></svg>)svg"));
    // Three shapes make up one part, then come two that must be refused for different reasons: a
    // line lying in no part and a group with nothing in it.
    select(app, {"tag", "ring", "inRing", "free", "empty"});
    TOpcoesCarga opcoes;
    opcoes.PularRecusadas = true;
    SelectionLoad load;
    CarregarSelecao(app, load, opcoes);
    ASSERT_EQ(load.pecas.size(), 1u);
    const TPecaNesting &tag = *load.pecas[0];
    ASSERT_EQ(tag.Acompanhantes.size(), 2u);
    EXPECT_EQ(tag.Acompanhantes[0]->ShapeRef->name(), "ring");
    EXPECT_EQ(tag.Acompanhantes[1]->ShapeRef->name(), "inRing");
    ASSERT_TRUE(tag.LinhasOriginais);
    // The line runs from x 22 to 28 at y 30. Less the tag's corner at (10, 10) that is 12 to 18 at
    // y 20: a box 6 wide and 0 high.
    EXPECT_EQ(tag.LinhasOriginais->GetBounds(), gdiplus::RectF(12, 20, 6, 0));
    // 80 x 40 less the ring's disc of radius 8, pi * 64 or about 201, leaves about 2999; the line
    // takes nothing away.
    EXPECT_NEAR(tag.AreaMm, 80 * 40 - std::numbers::pi * 64, 1);
    ASSERT_EQ(load.recusadas.size(), 2u);
    EXPECT_EQ(load.recusadas[0].Forma.Nome, "free");
    EXPECT_NE(load.recusadas[0].Motivo.find("subcontorno aberto"), std::string::npos);
    EXPECT_EQ(load.recusadas[1].Forma.Nome, "empty");

    // The same load object is used again, now without skipping, so the stray line in fourth place
    // ends the load.
    select(app, {"tag", "ring", "inRing", "free"});
    try {
        CarregarSelecao(app, load);
        FAIL();
    } catch (const PecaRecusada &e) {
        EXPECT_EQ(e.recusa().Forma.Numero, 4);
    }
    // The load stops before inner shapes are joined, so ring is still a piece of its own and the
    // tag has no companions. The line inside the ring gave no piece and was not refused either.
    ASSERT_EQ(load.pecas.size(), 2u);
    EXPECT_EQ(load.pecas[1]->ShapeRef->name(), "ring");
    EXPECT_TRUE(load.pecas[0]->Acompanhantes.empty());
}

TEST_F(SelectionTest, NothingSelectedEmptiesTheLoad) {
    auto empty = openApp("sel_colours.svg");
    auto noDocument = makeCom<svgdoc::SvgApplication>();
    // Three ways to have nothing selected: an open document without a selection, an application
    // without a document, and no application at all. All must end alike, without an exception.
    for (const ComPtr<IVGApplication> &app :
         {ComPtr<IVGApplication>(empty), ComPtr<IVGApplication>(noDocument),
          ComPtr<IVGApplication>()}) {
        SelectionLoad load = previousLoad();
        CarregarSelecao(app, load);
        EXPECT_TRUE(load.pecas.empty());
        EXPECT_FALSE(load.anySelected);
        // Holds even in the first case, where a document is open: without a selection the load
        // does not record it.
        EXPECT_FALSE(load.sourceDocument);
        EXPECT_EQ(load.statusText, kNoSelection);
    }
}

// A shape none of whose optional values can be read.
class Unreadable : public DelegatingShape {
public:
    using DelegatingShape::DelegatingShape;
    // Only these four reads fail; everything else goes to the wrapped shape, so its outline and
    // type can still be read and the piece can be built.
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
    // The same shape gives 30 degrees when its angle can be read, so the 0 here is the fallback.
    EXPECT_EQ(load.pecas[0]->AnguloInicial, 0);
    // In the log -9 marks a value that could not be read, while the type still shows its real
    // number.
    EXPECT_NE(log_.text().find("Cor peça 1: tipo=1 filhos=-9 fill=-9 outline=-9 RGB=-1\r\n"),
              std::string::npos)
        << log_.text();
}

TEST_F(SelectionTest, ShapeColours) {
    struct Row {
        const char *id;
        // rgb has red in the high byte and visual has it in the low one, so blue is 255 in the
        // first and 16711680 in the second, and green, in the middle byte, is 65280 in both. In
        // rgb, -1 means no colour and -2 mixed colours.
        int rgb, visual;
    };
    auto app = openApp("sel_colours.svg");
    for (const Row row : {
             Row{"red", 16711680, 255}, Row{"bare", -1, 9190420},
             Row{"gradBlue", 255, 16711680},  // not a uniform fill: the outline's blue
             Row{"mixed", -2, 255},           // red first, then blue: red's display colour
             Row{"reds", 16711680, 255},      // the member without colour does not count
             Row{"mixedInside", -2, 9190420}, // a mixed member decides before any colour
             Row{"greenText", 65280, 65280},  // no fill of its own: the characters' colour
         }) {
        EXPECT_EQ(LerCorForma(shapeOf(app, row.id)), (CorLida{row.rgb, row.visual})) << row.id;
    }
}

// A uniform fill whose colour cannot be read.
class BrokenFill : public ComObject<IVGFill> {
public:
    // Claiming to be uniform makes the reader go on to ask for the colour, which is the call that
    // fails.
    int type() override { return kFillUniform; }
    ComPtr<IVGColor> uniformColor() override { throw HostError("colour unreadable"); }
    void remove() override {}
    void copyFrom(const ComPtr<IVGFill> &) override {}
};

TEST_F(SelectionTest, FillThatFailsLeavesTheOutlineToDecide) {
    auto app = openApp("sel_colours.svg");
    const ComPtr<IVGOutline> blue = shapeOf(app, "gradBlue")->outline();
    // The failed fill is passed over and the outline's blue is used. Without an outline the result
    // is the no-colour pair, the same as when there is no fill at all.
    EXPECT_EQ(LerCorFillOutline(makeCom<BrokenFill>(), blue), (CorLida{255, 16711680}));
    EXPECT_EQ(LerCorFillOutline(makeCom<BrokenFill>(), nullptr), (CorLida{-1, 9190420}));
    EXPECT_EQ(LerCorFillOutline(nullptr, nullptr), (CorLida{-1, 9190420}));
}

TEST(MedirAreaContorno, PathsWithoutAreaAreRefused) {
    gdiplus::GraphicsPath line;
    // The points run along y = 0 and closing goes back the same way, so the figure is closed yet
    // encloses nothing.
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
            // ADD_FAILURE records the fault without leaving the test, so the remaining paths are
            // still tried.
            ADD_FAILURE();
        } catch (const Error &e) {
            EXPECT_STREQ(e.what(), "Contorno inválido para calcular área.");
        }
    }
}

} // namespace
} // namespace lumbrava::geometry::test
