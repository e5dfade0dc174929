// One whole session in the nesting window, driven through its controls as a user would:
// calculate, page, zoom and pan, export, report, language, theme, materials, apply, close.

#include "uFormNestingTestSupport.h"

#include "bindings/platform/NumberFormat.h"
#include "output/VectorReaders.h"
#include "window/uNestMaterials.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>

#include <filesystem>

namespace lumbrava::window::test {
namespace {

using platform::DialogKind;

class FormNestingSessionTest : public FormTest {
protected:
    // Sends a mouse event to the preview at `at` (client pixels).
    void mouse(QEvent::Type type, Qt::MouseButton button, QPoint at) {
        QWidget *preview = child<QWidget>("pbPreview");
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(at), QPointF(preview->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        QApplication::sendEvent(preview, &event);
    }
    // Turns the wheel over the middle of the preview. The preview ignores wheels, so the
    // platform's event climbs to the window; a sent event does not climb, hence the window.
    bool wheel(int delta) {
        QWidget *preview = child<QWidget>("pbPreview");
        const QPointF global =
            preview->mapToGlobal(QPointF(preview->width() / 2.0, preview->height() / 2.0));
        QWheelEvent event(form().mapFromGlobal(global), global, QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&form(), &event);
        return event.isAccepted();
    }
    // Pixels of the preview painted in the pieces' fill colour.
    int pieceFillPixels() {
        const QImage image = child<QWidget>("pbPreview")->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == qRgb(240, 244, 252))
                    ++count;
        return count;
    }
    std::string lastMessage() {
        const auto boxes = dialogs_.calls(DialogKind::MessageBox);
        return boxes.empty() ? std::string() : boxes.back().text;
    }
    static std::string sheetFile(const std::string &base, int number, const char *extension) {
        return base + "_Chapa" + (number < 10 ? "0" : "") + std::to_string(number) + extension;
    }
};

TEST_F(FormNestingSessionTest, AWholeSessionFromOpeningToApply) {
    platform::setDecimalSeparatorOverride('.');
    openDrawing(example("gaskets.svg"));
    const std::string drawingBefore = app_->document()->text();
    form().resize(1100, 760);
    form().show();
    EXPECT_TRUE(form().pecas().empty());
    EXPECT_EQ(labelText("lblEstatisticas"),
              "Clique em Calcular encaixe para carregar e organizar a seleção.");

    // Calculate on small sheets, so that the pieces need several.
    choose("cmbModoAngulo", 4);
    edit("edtChapaLargura")->setText("250");
    edit("edtChapaAltura")->setText("250");
    calculate();
    const int sheets = static_cast<int>(form().chapas().size());
    ASSERT_GE(sheets, 2);
    EXPECT_TRUE(button("btnAplicar")->isEnabled());
    EXPECT_GT(pieceFillPixels(), 0);

    // Page through every sheet and back.
    for (int i = 0; i < sheets; ++i) {
        const std::string n = std::to_string(i + 1), count = std::to_string(sheets);
        EXPECT_EQ(labelText("lblNavegacaoChapa"), "Chapa " + n + " de " + count + " (Geral)");
        EXPECT_EQ(labelText("lblEstatisticas").rfind("=== CHAPA " + n + "/" + count + " ===", 0),
                  0u);
        EXPECT_EQ(button("btnChapaAnterior")->isEnabled(), i > 0) << i;
        EXPECT_EQ(button("btnChapaProxima")->isEnabled(), i < sheets - 1) << i;
        EXPECT_EQ(form().indiceChapaExibida(), i);
        button("btnChapaProxima")->click();
    }
    EXPECT_EQ(form().indiceChapaExibida(), sheets - 1);
    for (int i = sheets - 1; i > 0; --i)
        button("btnChapaAnterior")->click();
    EXPECT_EQ(form().indiceChapaExibida(), 0);
    EXPECT_FALSE(button("btnChapaAnterior")->isEnabled());

    // Zoom with the wheel and the toolbar, pan with a middle-button drag, fit with a double
    // click; the view never drops the layout.
    EXPECT_TRUE(wheel(240));
    EXPECT_NEAR(form().zoomFator(), 1.44, 1e-5);
    button("ToolButton2")->click();
    EXPECT_NEAR(form().zoomFator(), 1.2, 1e-5);
    mouse(QEvent::MouseButtonPress, Qt::MiddleButton, {100, 100});
    mouse(QEvent::MouseMove, Qt::MiddleButton, {90, 130});
    mouse(QEvent::MouseMove, Qt::MiddleButton, {80, 140});
    mouse(QEvent::MouseButtonRelease, Qt::MiddleButton, {80, 140});
    EXPECT_EQ(form().panOffset(), gdiplus::PointF(-20, 40));
    EXPECT_GT(pieceFillPixels(), 0);
    mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, {80, 140});
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {80, 140});
    EXPECT_FLOAT_EQ(form().zoomFator(), 1.0f);
    EXPECT_EQ(form().panOffset(), gdiplus::PointF(0, 0));
    EXPECT_TRUE(form().preMontagemCalculada());

    // Export every sheet as SVG and as DXF, then the report.
    const std::string base = temp_.file("corte");
    dialogs_.answerSave(base + ".svg");
    button("FExportSvgButton")->click();
    EXPECT_EQ(lastMessage(), std::to_string(sheets) + " arquivo(s) exportado(s).");
    dialogs_.answerSave(base + ".svg");
    button("FExportDxfButton")->click();
    EXPECT_EQ(lastMessage(), std::to_string(sheets) + " arquivo(s) exportado(s).");
    for (int k = 1; k <= sheets; ++k) {
        const std::string svg = sheetFile(base, k, ".svg"), dxf = sheetFile(base, k, ".dxf");
        ASSERT_TRUE(std::filesystem::exists(svg)) << svg;
        ASSERT_TRUE(std::filesystem::exists(dxf)) << dxf;
        if (lumbrava::testing::haveRsvg()) {
            EXPECT_EQ(lumbrava::testing::rsvgFailure(svg), "");
        }
        if (lumbrava::testing::haveEzdxf()) {
            std::string error;
            const auto polylines = lumbrava::testing::ezdxfPolylines(dxf, &error);
            ASSERT_TRUE(polylines) << error;
            // The sheet outline and at least one piece.
            EXPECT_GE(polylines->size(), 2u) << dxf;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(sheetFile(base, sheets + 1, ".svg")));

    const std::string report = temp_.file("relatorio.pdf");
    dialogs_.answerSave(report);
    button("ToolButton4")->click();
    EXPECT_EQ(lastMessage(), "Relatório salvo em: " + report);
    ASSERT_TRUE(std::filesystem::exists(report));
    if (lumbrava::testing::shell("command -v qpdf >/dev/null 2>&1").status == 0) {
        EXPECT_EQ(lumbrava::testing::shell("qpdf --check '" + report + "' 2>&1").status, 0);
    }
    if (lumbrava::testing::shell("command -v pdftotext >/dev/null 2>&1").status == 0) {
        const std::string pdfText =
            lumbrava::testing::shell("pdftotext -enc UTF-8 '" + report + "' - 2>&1").out;
        // The preset list does not follow the typed sizes; the report names what it shows.
        EXPECT_NE(pdfText.find("Material: ACM 122 x 244"), std::string::npos) << pdfText;
        EXPECT_NE(pdfText.find("Chapas utilizadas: " + std::to_string(sheets)), std::string::npos);
    }
    EXPECT_TRUE(dialogs_.calls(DialogKind::ShowError).empty());

    // Language and theme change texts and colours only.
    choose("FLanguageCombo", i18n::kLanguageEn);
    EXPECT_EQ(button("btnFechar")->text(), "Close");
    EXPECT_EQ(labelText("lblNavegacaoChapa").rfind("Sheet 1 of " + std::to_string(sheets), 0), 0u);
    choose("FLanguageCombo", i18n::kLanguagePt);
    EXPECT_EQ(button("btnFechar")->text(), "Fechar");
    check("FDarkButton")->click();
    EXPECT_TRUE(form().dark());
    EXPECT_TRUE(readDarkTheme(form().settingsFile()));
    check("FDarkButton")->click();
    EXPECT_FALSE(form().dark());
    EXPECT_TRUE(form().preMontagemCalculada());

    // Save the typed size as a material, then delete it; the layout stays.
    dialogs_.answerInput("Chapa de teste");
    button("ToolButton5")->click();
    ASSERT_EQ(list("cmbPresets")->count(), 7);
    EXPECT_EQ(list("cmbPresets")->itemText(6), "Chapa de teste (250 x 250 mm)");
    EXPECT_EQ(list("cmbPresets")->currentIndex(), 6);
    dialogs_.answerMessage(platform::DialogResult::Yes);
    button("ToolButton6")->click();
    EXPECT_EQ(list("cmbPresets")->count(), 6);
    EXPECT_EQ(list("cmbPresets")->currentIndex(), 0);
    EXPECT_EQ(edit("edtChapaLargura")->text(), "250");
    EXPECT_TRUE(form().preMontagemCalculada());

    // Apply: the window hides and the drawing changed as one undo step.
    const int undoBefore = app_->document()->undoSteps();
    button("btnAplicar")->click();
    EXPECT_TRUE(form().isHidden());
    EXPECT_TRUE(dialogs_.calls(DialogKind::ShowError).empty());
    EXPECT_NE(app_->document()->text(), drawingBefore);
    EXPECT_EQ(app_->document()->undoSteps(), undoBefore + 1);
    EXPECT_EQ(app_->document()->newRectangleCalls(), sheets);
    app_->document()->undo(1);
    EXPECT_EQ(app_->document()->text(), drawingBefore);

    // Closing again and destroying the window leave the drawing alone.
    button("btnFechar")->click();
    EXPECT_TRUE(form().isHidden());
    form_.reset();
    EXPECT_EQ(app_->document()->text(), drawingBefore);
    platform::setDecimalSeparatorOverride(std::nullopt);
}

} // namespace
} // namespace lumbrava::window::test
