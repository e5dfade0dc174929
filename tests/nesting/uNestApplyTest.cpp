#include "nesting/uNestApply.h"

#include "bindings/platform/Errors.h"
#include "bindings/svgdoc/SvgDocument.h"
#include "platform/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace lumbrava::nesting {
namespace {

using platform::ComPtr;
using svgdoc::SvgApplication;
using svgdoc::SvgDocument;
using namespace lumbrava::vgcore;

constexpr const char *kDocumentoTrocado = "Volte ao documento original e recalcule a seleção.";
constexpr const char *kPecaAlterada =
    "Uma peça foi alterada. Recarregue e recalcule antes de aplicar.";

// A page of 5000 x 3000 units of `unit` holding the given elements.
std::string drawing(const std::string &unit, const std::string &body) {
    return "<svg xmlns='http://www.w3.org/2000/svg' width='5000" + unit + "' height='3000" + unit +
           "' viewBox='0 0 5000 3000'>" + body + "</svg>";
}

// Five 100 x 50 rectangles, an L-shape and an open line.
const std::string kShapes = "<rect id='a' x='10' y='10' width='100' height='50'/>"
                            "<rect id='b' x='200' y='10' width='100' height='50'/>"
                            "<rect id='c' x='400' y='10' width='100' height='50'/>"
                            "<rect id='d' x='600' y='10' width='100' height='50'/>"
                            "<rect id='e' x='800' y='10' width='100' height='50'/>"
                            "<path id='l1' d='M 10 200 H 110 V 220 H 30 V 300 H 10 Z'/>"
                            "<path id='l2' d='M 120 330 H 20 V 310 H 100 V 230 H 120 Z'/>"
                            "<path id='open' d='M 10 400 H 110 V 450'/>";

struct Placement {
    std::string id;
    double posX = 0, posY = 0;
    double angle = 0;
    bool mirrored = false;
};

// A document, its application and hand-made sheets of pieces read from its shapes as a
// selection load would record them.
class Apply : public ::testing::Test {
protected:
    // A refused outline writes a log line: into a folder of the test's own.
    Apply() { env_.set("LOCALAPPDATA", logFolder_.file("Local")); }

    void open(const std::string &unit = "mm", const std::string &body = kShapes) {
        doc_ = SvgDocument::fromText(drawing(unit, body));
        app_ = platform::makeCom<SvgApplication>();
        app_->setActiveDocument(doc_);
        f_ = doc_->millimetresPerUnit();
    }

    geometry::TPecaNesting &piece(const std::string &id) {
        auto p = std::make_unique<geometry::TPecaNesting>();
        p->ShapeRef = doc_->shapeById(id);
        EXPECT_TRUE(p->ShapeRef) << id;
        p->OriginalLeft = p->ShapeRef->leftX();
        p->OriginalTop = p->ShapeRef->topY();
        p->LarguraMm = p->ShapeRef->width() * f_;
        p->AlturaMm = p->ShapeRef->height() * f_;
        p->AnguloInicial = p->ShapeRef->rotationAngle();
        pecas_.push_back(std::move(p));
        return *pecas_.back();
    }

    void sheet(const std::vector<Placement> &placements) {
        auto s = std::make_unique<geometry::TChapaResultado>();
        s->Numero = static_cast<int>(chapas_.size()) + 1;
        for (const Placement &pl : placements) {
            geometry::TPecaNesting &p = piece(pl.id);
            p.IndiceChapa = s->Numero;
            p.PosXMm = pl.posX;
            p.PosYMm = pl.posY;
            p.AnguloRotacao = pl.angle;
            p.Espelhada = pl.mirrored;
            p.Encaixou = true;
            s->Pecas.push_back(&p);
        }
        chapas_.push_back(std::move(s));
    }

    bool apply() { return AplicarChapas(app_, doc_, chapas_, opcoes_); }

    // Applies expecting `message`, and checks that the document and the two settings are as
    // they were before.
    void expectFailure(const std::string &message) {
        const std::string before = doc_->text();
        const int undoSteps = doc_->undoSteps();
        app_->setSwitchA(false);
        doc_->setReferencePoint(kReferenceCentre);
        try {
            apply();
            ADD_FAILURE() << "no error, expected " << message;
        } catch (const Error &e) {
            EXPECT_EQ(e.what(), message);
        }
        EXPECT_EQ(doc_->text(), before);
        EXPECT_EQ(doc_->commandGroupDepth(), 0);
        EXPECT_EQ(doc_->undoSteps(), undoSteps);
        EXPECT_FALSE(app_->switchA());
        EXPECT_EQ(doc_->referencePoint(), kReferenceCentre);
    }

    // The lower-left corner of a shape's bounds.
    static VGPoint lowerLeft(const ComPtr<IVGShape> &s) {
        return {s->leftX(), s->topY() - s->height()};
    }

    ComPtr<SvgDocument> doc_;
    ComPtr<SvgApplication> app_;
    double f_ = 1;
    std::vector<std::unique_ptr<geometry::TPecaNesting>> pecas_;
    std::vector<std::unique_ptr<geometry::TChapaResultado>> chapas_;
    TOpcoesAplicar opcoes_;
    lumbrava::testing::TempDir logFolder_;
    lumbrava::testing::ScopedEnv env_;
};

TEST_F(Apply, NothingToApply) {
    open();
    EXPECT_FALSE(AplicarChapas(app_, doc_, chapas_, opcoes_));
    sheet({{"a", 10, 20}});
    EXPECT_FALSE(AplicarChapas(nullptr, doc_, chapas_, opcoes_));
    EXPECT_EQ(doc_->undoSteps(), 0);
}

// Sheets lie side by side 200 mm apart, each piece's box lower-left corner at its place; one
// red outline per sheet; one undo step; switch A and the reference point come back.
struct UnitCase {
    const char *name;
    const char *unit;
    double sheetOffsets[3];
    double secondSheetPieceX; // a piece at PosXMm 254 on sheet 2, document units
};

class ApplyUnits : public Apply, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(ApplyUnits, SheetsSideBySide) {
    const UnitCase &c = GetParam();
    open(c.unit);
    sheet({{"a", 10, 20}, {"b", 3000, 20}});
    sheet({{"c", 254, 25.4}});
    sheet({{"d", 0, 0}});
    app_->setSwitchA(false);
    doc_->setReferencePoint(kReferenceTopRight);
    const int refreshes = doc_->refreshCount();

    ASSERT_TRUE(apply());

    for (int i = 0; i < 3; ++i) {
        const geometry::TPecaNesting &first = *chapas_[i]->Pecas[0];
        const VGPoint at = lowerLeft(first.ShapeRef);
        EXPECT_NEAR(at.x, c.sheetOffsets[i] + first.PosXMm / f_, 1e-9) << "sheet " << i + 1;
        EXPECT_NEAR(at.y, first.PosYMm / f_, 1e-9) << "sheet " << i + 1;
    }
    EXPECT_NEAR(doc_->shapeById("c")->leftX(), c.secondSheetPieceX, 1e-9);
    EXPECT_NEAR(lowerLeft(doc_->shapeById("b")).x, 3000 / f_, 1e-9);

    // The sheet outlines are the last three shapes of the layer, in sheet order.
    ComPtr<IVGShapeRange> all = doc_->topLevelShapes();
    ASSERT_EQ(all->count(), 8 + 3);
    for (int i = 0; i < 3; ++i) {
        ComPtr<IVGShape> r = all->item(9 + i);
        EXPECT_EQ(r->type(), kShapeRectangle);
        EXPECT_NEAR(r->leftX(), c.sheetOffsets[i], 1e-9);
        EXPECT_NEAR(r->topY() - r->height(), 0, 1e-9);
        EXPECT_NEAR(r->width() * f_, 1220, 1e-9);
        EXPECT_NEAR(r->height() * f_, 2440, 1e-9);
        EXPECT_EQ(r->fill()->type(), kFillNone);
        ComPtr<IVGColor> red = r->outline()->color();
        EXPECT_EQ(red->red() * 65536 + red->green() * 256 + red->blue(), 0xFF0000);
        EXPECT_NEAR(r->outline()->width() * f_, 0.25, 1e-12);
    }
    EXPECT_EQ(doc_->newRectangleCalls(), 3);
    EXPECT_EQ(doc_->undoSteps(), 1);
    EXPECT_EQ(doc_->commandGroupDepth(), 0);
    EXPECT_EQ(doc_->refreshCount(), refreshes + 1);
    EXPECT_FALSE(app_->switchA());
    EXPECT_EQ(doc_->referencePoint(), kReferenceTopRight);
}

INSTANTIATE_TEST_SUITE_P(Units, ApplyUnits,
                         ::testing::Values(UnitCase{"mm", "mm", {0, 1420, 2840}, 1420 + 254},
                                           UnitCase{"inch",
                                                    "in",
                                                    {0, 55.9055118110236, 111.811023622047},
                                                    65.9055118110236}),
                         [](const auto &info) { return std::string(info.param.name); });

// Read in the display unit: cm boxes give a sheet ten times wider in mm; text that is not a
// number stands for the default in the display unit.
TEST_F(Apply, SheetBoxesReadInTheDisplayUnit) {
    open();
    opcoes_.LarguraTexto = "50";
    opcoes_.AlturaTexto = "abc";
    opcoes_.FatorUnidade = 10;
    sheet({{"a", 0, 0}});
    sheet({{"b", 0, 0}});
    ASSERT_TRUE(apply());
    EXPECT_NEAR(doc_->shapeById("b")->leftX(), 500 + 200, 1e-9);
    ComPtr<IVGShapeRange> all = doc_->topLevelShapes();
    EXPECT_NEAR(all->item(all->count())->height(), 24400, 1e-9);
}

// A mirrored piece takes the angle it reads after mirroring minus the layout angle; an
// unmirrored one its loaded angle minus the layout angle.
TEST_F(Apply, MirroredAndUnmirroredAngles) {
    open();
    doc_->shapeById("a")->setRotationAngle(30);
    doc_->shapeById("b")->setRotationAngle(30);
    // What mirroring does to the angle, seen on a copy of the drawing.
    ComPtr<SvgDocument> copy = SvgDocument::fromText(doc_->text());
    ComPtr<IVGShape> probe = copy->shapeById("a");
    probe->mirror(kMirrorLeftRight);
    const double afterMirror = probe->rotationAngle();

    sheet({{"a", 100, 100, 90, true}, {"b", 400, 100, 90, false}});
    ASSERT_TRUE(apply());
    const auto normalised = [](double a) { return std::fmod(std::fmod(a, 360) + 360, 360); };
    EXPECT_NEAR(doc_->shapeById("a")->rotationAngle(), normalised(afterMirror - 90), 1e-9);
    EXPECT_NEAR(doc_->shapeById("b")->rotationAngle(), normalised(-60), 1e-9);
    EXPECT_NEAR(lowerLeft(doc_->shapeById("a")).x, 100, 1e-9);
    EXPECT_NEAR(lowerLeft(doc_->shapeById("b")).y, 100, 1e-9);
}

// The shape check, made before anything changes: a piece on the second sheet that no longer
// matches its load fails the whole apply with the first sheet untouched.
struct ChangeCase {
    const char *name;
    std::function<void(geometry::TPecaNesting &)> change;
    bool passes;
};

class ApplyShapeCheck : public Apply, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ApplyShapeCheck, ChangedSinceLoading) {
    open();
    sheet({{"a", 10, 10}});
    sheet({{"b", 10, 10}});
    GetParam().change(*pecas_.back());
    if (GetParam().passes)
        EXPECT_TRUE(apply());
    else
        expectFailure(kPecaAlterada);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyShapeCheck,
    ::testing::Values(ChangeCase{"LeftNudged", [](auto &p) { p.OriginalLeft += 0.00002; }, false},
                      ChangeCase{"TopNudged", [](auto &p) { p.OriginalTop -= 0.00002; }, false},
                      ChangeCase{"WidthOff", [](auto &p) { p.LarguraMm += 0.002; }, false},
                      ChangeCase{"HeightOff", [](auto &p) { p.AlturaMm -= 0.002; }, false},
                      ChangeCase{"Turned", [](auto &p) { p.AnguloInicial += 0.002; }, false},
                      ChangeCase{"LeftWithin", [](auto &p) { p.OriginalLeft += 0.000005; }, true},
                      ChangeCase{"WidthWithin", [](auto &p) { p.LarguraMm += 0.0005; }, true},
                      ChangeCase{"AngleWithin", [](auto &p) { p.AnguloInicial -= 0.0005; }, true}),
    [](const auto &info) { return std::string(info.param.name); });

// A copy moves a duplicate of its shape; a shape riding with a part keeps its place on it
// through the part's turn and mirror; the whole apply is one undo step.
TEST_F(Apply, CopiesAndRidingShapes) {
    open("mm", "<rect id='a' x='10' y='10' width='100' height='50'/>"
               "<rect id='dot' x='20' y='20' width='10' height='10'/>");
    const std::string before = doc_->text();
    const auto centre = [](const ComPtr<IVGShape> &s) {
        return VGPoint{s->leftX() + s->width() / 2, s->topY() - s->height() / 2};
    };
    const auto offset = [&](const ComPtr<IVGShape> &part, const ComPtr<IVGShape> &rider) {
        const VGPoint p = centre(part), r = centre(rider);
        return VGPoint{r.x - p.x, r.y - p.y};
    };
    const VGPoint v = offset(doc_->shapeById("a"), doc_->shapeById("dot")); // (-35, 10)
    sheet({{"a", 20, 20, 90, false}, {"a", 300, 20, 30, true}});
    for (geometry::TPecaNesting *p : chapas_[0]->Pecas) {
        auto rider = std::make_unique<geometry::TPecaNesting>();
        rider->ShapeRef = doc_->shapeById("dot");
        rider->OriginalLeft = rider->ShapeRef->leftX();
        rider->OriginalTop = rider->ShapeRef->topY();
        rider->LarguraMm = rider->AlturaMm = 10;
        p->Acompanhantes.push_back(std::move(rider));
    }
    chapas_[0]->Pecas[1]->Copia = 1;
    ASSERT_TRUE(apply());
    EXPECT_EQ(doc_->undoSteps(), 1);

    auto all = doc_->topLevelShapes();
    ASSERT_EQ(all->count(), 5); // a, dot, their duplicates and the sheet outline
    const auto a = doc_->shapeById("a");
    const auto dot = doc_->shapeById("dot");
    ComPtr<IVGShape> a2, dot2;
    for (int i = 1; i <= all->count(); ++i) {
        auto s = all->item(i);
        if (s->name() != "a" && s->name().starts_with("a"))
            a2 = s;
        if (s->name() != "dot" && s->name().starts_with("dot"))
            dot2 = s;
    }
    ASSERT_TRUE(a2 && dot2);
    // Turned 90 degrees clockwise on screen: the offset turns with it.
    const VGPoint turned = offset(a, dot);
    EXPECT_NEAR(turned.x, v.y, 1e-6);
    EXPECT_NEAR(turned.y, -v.x, 1e-6);
    EXPECT_NEAR(lowerLeft(a).x, 20, 1e-6);
    // The copy: mirrored, then turned 30 degrees clockwise.
    const double r = -30 * std::numbers::pi / 180;
    const VGPoint m{-v.x, v.y};
    const VGPoint copy = offset(a2, dot2);
    EXPECT_NEAR(copy.x, m.x * std::cos(r) - m.y * std::sin(r), 1e-6);
    EXPECT_NEAR(copy.y, m.x * std::sin(r) + m.y * std::cos(r), 1e-6);
    EXPECT_NEAR(lowerLeft(a2).x, 300, 1e-6);

    doc_->undo(1);
    EXPECT_EQ(doc_->text(), before);
}

TEST_F(Apply, ShapeMovedInTheEditorFails) {
    open();
    sheet({{"a", 10, 10}, {"b", 300, 10}});
    ComPtr<IVGShape> b = doc_->shapeById("b");
    const int reference = doc_->referencePoint();
    doc_->setReferencePoint(kReferenceBottomLeft);
    b->setPosition(b->leftX() + 0.00002, b->topY() - b->height());
    doc_->setReferencePoint(reference);
    expectFailure(kPecaAlterada);
}

TEST_F(Apply, DeletedShapeFailsWithTheHostError) {
    open();
    sheet({{"a", 10, 10}});
    doc_->shapeById("a")->deleteShape();
    try {
        apply();
        ADD_FAILURE() << "no error";
    } catch (const HostError &) {
    }
    EXPECT_EQ(doc_->undoSteps(), 0);
}

TEST_F(Apply, AnotherOrNoDocumentFails) {
    open();
    sheet({{"a", 10, 10}});
    ComPtr<SvgDocument> source = doc_;
    doc_ = SvgDocument::fromText(drawing("mm", kShapes));
    app_->setActiveDocument(doc_);
    EXPECT_THROW(
        {
            try {
                AplicarChapas(app_, source, chapas_, opcoes_);
            } catch (const Error &e) {
                EXPECT_STREQ(e.what(), kDocumentoTrocado);
                throw;
            }
        },
        Error);
    app_->setActiveDocument(nullptr);
    EXPECT_THROW(AplicarChapas(app_, source, chapas_, opcoes_), Error);
    EXPECT_EQ(source->undoSteps(), 0);
    EXPECT_EQ(doc_->undoSteps(), 0);
}

// A collision found on the second sheet undoes the moves of the first sheet too.
TEST_F(Apply, CollisionOnSecondSheetUndoesEverything) {
    open();
    sheet({{"a", 10, 10}, {"b", 200, 10}});
    sheet({{"c", 10, 10}, {"d", 300, 10}, {"e", 50, 30}});
    expectFailure("Colisão detectada na chapa 2 entre as peças 1 e 3. Aplicação cancelada.");
}

// Shapes whose boxes only touch, and L-shapes whose boxes overlap while the outlines keep
// apart, pass the final check.
TEST_F(Apply, TouchingBoxesAndInterlockedShapesPass) {
    open();
    sheet({{"a", 10, 10}, {"b", 110, 10}, {"c", 10, 60}, {"l1", 500, 500}, {"l2", 530, 440}});
    EXPECT_TRUE(apply());
}

TEST_F(Apply, OverlappingInterlockedShapesCollide) {
    open();
    sheet({{"l1", 500, 500}, {"l2", 505, 490}});
    expectFailure("Colisão detectada na chapa 1 entre as peças 1 e 2. Aplicação cancelada.");
}

// Holes are open in the final check only when pieces may go inside them.
TEST_F(Apply, PieceInsideAHole) {
    doc_ = SvgDocument::fromText(drawing(
        "mm", "<path id='ring' fill-rule='evenodd' d='M 0 0 H 300 V 300 H 0 Z M 50 50 V 250 H "
              "250 V 50 Z'/><rect id='a' x='400' y='0' width='100' height='50'/>"));
    app_ = platform::makeCom<SvgApplication>();
    app_->setActiveDocument(doc_);
    sheet({{"ring", 100, 100}, {"a", 200, 250}});
    opcoes_.PermitirVazados = false;
    expectFailure("Colisão detectada na chapa 1 entre as peças 1 e 2. Aplicação cancelada.");
    opcoes_.PermitirVazados = true;
    EXPECT_TRUE(apply());
}

// A shape whose outline cannot be read once moved: the extraction's refusal ends the apply
// and the moves are undone.
TEST_F(Apply, UnreadableOutlineUndoesEverything) {
    open();
    sheet({{"a", 10, 10}});
    sheet({{"b", 10, 10}, {"open", 300, 10}});
    expectFailure("Não foi possível ler o contorno real de um objeto (tipo 3): subcontorno "
                  "aberto ou sem segmentos. Converta esse objeto em curvas fechadas e recalcule. "
                  "Nenhuma caixa substituta será usada.");
}

TEST_F(Apply, NoSheetOutlineWhenTheOptionIsOff) {
    open();
    opcoes_.DesenharContornoChapa = false;
    sheet({{"a", 10, 10}});
    sheet({{"b", 10, 10}});
    ASSERT_TRUE(apply());
    EXPECT_EQ(doc_->topLevelShapes()->count(), 8);
    EXPECT_EQ(doc_->newRectangleCalls(), 0);
    EXPECT_EQ(doc_->undoSteps(), 1);
}

// One undo after a successful apply gives back the drawing as it was.
TEST_F(Apply, OneUndoRestoresTheDrawing) {
    open();
    const std::string before = doc_->text();
    sheet({{"a", 10, 10, 90, true}});
    ASSERT_TRUE(apply());
    EXPECT_NE(doc_->text(), before);
    doc_->undo(1);
    EXPECT_EQ(doc_->text(), before);
}

// On a shaped sheet the final check also refuses a part that stands on a defect or off the
// outline, or within the margin of either, and every sheet is drawn as its outline.
struct ShapedCase {
    const char *name;
    double x, y;           // where piece "a" (100 x 50 mm) is put
    const char *message;   // empty: applied
};

class ApplyOnShape : public Apply, public ::testing::WithParamInterface<ShapedCase> {};

TEST_P(ApplyOnShape, RefusesAPartOffTheUsableArea) {
    const ShapedCase &c = GetParam();
    open();
    // A 300 x 200 mm board with a 20 mm knot round (220, 100); margin 5 mm.
    geometry::RingMm knot;
    for (int i = 0; i < 48; ++i)
        knot.push_back({220 + 10 * std::cos(i * std::numbers::pi / 24),
                        100 + 10 * std::sin(i * std::numbers::pi / 24)});
    auto made = geometry::MakeSheetShape({{{0, 0}, {300, 0}, {300, 200}, {0, 200}}}, {knot});
    ASSERT_TRUE(made.shape);
    opcoes_.Forma = std::make_shared<const geometry::SheetShape>(*made.shape);
    opcoes_.MargemMm = 5;
    opcoes_.LarguraTexto = "300";
    opcoes_.AlturaTexto = "200";
    sheet({{"a", c.x, c.y}});
    if (*c.message) {
        expectFailure(c.message);
        return;
    }
    ASSERT_TRUE(apply());
    ComPtr<IVGShapeRange> all = doc_->topLevelShapes();
    const ComPtr<IVGShape> outline = all->item(all->count());
    EXPECT_EQ(outline->type(), kShapeCurve);
    EXPECT_EQ(outline->curve()->subPaths()->count(), 2);
    EXPECT_NEAR(outline->width() * f_, 300, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Places, ApplyOnShape,
    ::testing::Values(
        ShapedCase{"clear", 10, 10, ""},
        ShapedCase{"on_the_knot", 150, 80,
                   "A peça 1 da chapa 1 sai da área útil da chapa. Aplicação cancelada."},
        ShapedCase{"in_the_knots_margin", 107, 75,
                   "A peça 1 da chapa 1 sai da área útil da chapa. Aplicação cancelada."},
        ShapedCase{"in_the_edge_margin", 2, 20,
                   "A peça 1 da chapa 1 sai da área útil da chapa. Aplicação cancelada."}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace lumbrava::nesting
