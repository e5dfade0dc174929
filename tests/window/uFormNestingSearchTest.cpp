/*
 * Drives the nesting window's timed layout search through its controls and checks what the window
 * shows, keeps and stores. A test first calculates a layout, then starts a search on it and pumps
 * the event loop until the search ends by time or by Stop; closing the window or changing a
 * parameter ends it at once. The checks then read the form's sheets, pieces and summary, which the
 * search and the window share. Other tests cover the limits of the time and copies boxes, the
 * stored search time, the fit of texts in four languages, and the link between typed sizes and the
 * material list.
 */
#include "uFormNestingTestSupport.h"

#include "bindings/platform/IniFile.h"
#include "nesting/uNestOptimize.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <functional>

namespace lumbrava::window::test {
namespace {

using platform::DialogKind;

// Adds the steps that the search tests share. The order is calculateStrips, then startSearch, then
// waitFor, because a search can start only from a calculated layout.
class FormNestingSearchTest : public FormTest {
protected:
    // Lets the window's events run until `done` holds. The limit only guards against a hang.
    bool waitFor(const std::function<bool()> &done) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            // The limit is 120 seconds, so a search given 600 seconds cannot end by its own time
            // within one wait.
            if (clock.elapsed() > 120000)
                return false;
            // Window updates are delivered only while events are processed, so a plain sleep here
            // would never see the search progress or end. The short sleep after it keeps the loop
            // from taking a whole processor core.
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return true;
    }

    // Eight 97.3 x 50 strips on an 800 x 60 sheet, spacing 1, no margin, no rotation: the
    // first layout needs two sheets, the search finds one.
    void calculateStrips() {
        // One row of all the strips takes 8 x 97.3 + 7 x 1 = 785.4 of the 800 mm width, and the 60
        // mm height has no room for a second row of 50. A single sheet is therefore possible but
        // tight. The parameters are set before calculate() because a change afterwards drops the
        // layout.
        openDrawing(fixture("eight_strips.svg"));
        edit("edtChapaLargura")->setText("800");
        edit("edtChapaAltura")->setText("60");
        edit("edtEspacamento")->setText("1");
        edit("edtMargem")->setText("0");
        choose("cmbModoAngulo", 4);
        calculate();
        // A failed ASSERT returns from this helper only; the test that called it carries on.
        ASSERT_EQ(form().chapas().size(), 2u);
    }

    // Needs a calculated layout, since the button is disabled without one. The search must be
    // running as soon as click() returns, with no events processed in between.
    void startSearch(const char *seconds) {
        edit("FSearchTimeBox")->setText(QString::fromLatin1(seconds));
        ASSERT_TRUE(button("FSearchButton")->isEnabled());
        button("FSearchButton")->click();
        ASSERT_TRUE(form().searching());
    }

    // Compares addresses, not names or positions: a copy of a piece with equal values still gives
    // false. With no sheets the result is true, so tests pair it with a count of sheets or pieces
    // where that matters.
    bool onWindowPieces() {
        for (const auto &sheet : form().chapas())
            for (const geometry::TPecaNesting *p : sheet->Pecas)
                if (std::none_of(form().pecas().begin(), form().pecas().end(),
                                 [p](const auto &q) { return q.get() == p; }))
                    return false;
        return true;
    }

    // Counts the pieces on the sheets whether they are the window's own or the copies shown during
    // a search.
    std::size_t placed() {
        std::size_t n = 0;
        for (const auto &sheet : form().chapas())
            n += sheet->Pecas.size();
        return n;
    }
};

TEST_F(FormNestingSearchTest, TheSearchEndsWithTheBestLayoutOnTheWindowsPieces) {
    calculateStrips();
    form().show();
    EXPECT_EQ(button("FSearchButton")->text(), "Buscar");
    startSearch("2");
    // Calculate, Apply, export and the report wait for the search; Stop is the same button.
    EXPECT_EQ(button("FSearchButton")->text(), "Parar");
    for (const char *name : {"btnCalcular", "btnAplicar", "FExportSvgButton", "ToolButton4"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    // Meanwhile the preview shows copies: the search works on the window's pieces.
    EXPECT_FALSE(onWindowPieces());

    // Nobody presses Stop here: the search has to end by itself, which is why the summary must not
    // say stopped.
    ASSERT_TRUE(waitFor([&] { return !form().searching(); }));
    ASSERT_TRUE(form().searchSummary().has_value());
    const nesting::OptimizeSummary &summary = *form().searchSummary();
    EXPECT_FALSE(summary.stopped);
    // The first layout must not rank above the result. The sheet counts below then pin the actual
    // gain, from 2 to 1.
    EXPECT_FALSE(nesting::betterLayout(summary.figures.greedy, summary.figures.best));
    EXPECT_EQ(summary.figures.greedy.sheets, 2);
    EXPECT_EQ(summary.figures.best.sheets, 1);
    EXPECT_TRUE(form().preMontagemCalculada());
    ASSERT_EQ(form().chapas().size(), 1u);
    EXPECT_EQ(placed(), 8u);
    EXPECT_TRUE(onWindowPieces());
    EXPECT_EQ(labelText("lblNavegacaoChapa"), "Chapa 1 de 1 (Geral)");
    const std::string figures = labelText("lblEstatisticas");
    // rfind with position 0 can match only at the start of the text, so this is a "starts with"
    // check.
    EXPECT_EQ(figures.rfind("=== CHAPA 1/1 ===", 0), 0u) << figures;
    EXPECT_NE(figures.find("Total geral: 8 de 8"), std::string::npos) << figures;
    EXPECT_NE(figures.find("\r\nBusca: "), std::string::npos) << figures;
    EXPECT_NE(figures.find("1 chapa(s), antes 2"), std::string::npos) << figures;
    for (const char *name : {"btnCalcular", "btnAplicar", "FExportSvgButton", "FSearchButton"})
        EXPECT_TRUE(button(name)->isEnabled()) << name;
    EXPECT_EQ(button("FSearchButton")->text(), "Buscar");

    // Apply takes the searched layout: one sheet outline, every strip where the sheet puts it.
    const int rectanglesBefore = app_->document()->newRectangleCalls();
    // The document's counter runs on over its lifetime, so the check compares it with the value
    // read before the click.
    button("btnAplicar")->click();
    EXPECT_TRUE(form().isHidden());
    EXPECT_TRUE(dialogs_.calls().empty());
    EXPECT_EQ(app_->document()->newRectangleCalls(), rectanglesBefore + 1);
    const auto &pieces = form().chapas()[0]->Pecas;
    // The first piece gives the shift from sheet to drawing coordinates, and the others must share
    // it. If it has PosXMm 10 and leftX 110, dx is 100, and a piece at PosXMm 108.3 must have
    // leftX 208.3 within 0.01. PosYMm is the lower edge, hence topY minus height.
    const double dx = pieces[0]->ShapeRef->leftX() - pieces[0]->PosXMm;
    const double dy =
        pieces[0]->ShapeRef->topY() - pieces[0]->ShapeRef->height() - pieces[0]->PosYMm;
    for (const geometry::TPecaNesting *p : pieces) {
        EXPECT_NEAR(p->ShapeRef->leftX() - p->PosXMm, dx, 0.01) << p->ShapeRef->name();
        EXPECT_NEAR(p->ShapeRef->topY() - p->ShapeRef->height() - p->PosYMm, dy, 0.01)
            << p->ShapeRef->name();
    }
}

TEST_F(FormNestingSearchTest, StopKeepsTheBestLayoutFound) {
    calculateStrips();
    form().show();
    // 600 seconds is far longer than waitFor allows, so only the Stop click below can end this
    // search in time.
    startSearch("600");
    // The figures follow the search, and the best layout so far reaches the preview.
    ASSERT_TRUE(waitFor([&] {
        // Both conditions are needed: the text shows that progress is reported, and the single
        // sheet shows that a better layout has replaced the first one, which had two.
        return labelText("lblEstatisticas").find("\r\nBuscando: ") != std::string::npos &&
               form().chapas().size() == 1;
    })) << labelText("lblEstatisticas");
    EXPECT_EQ(labelText("lblNavegacaoChapa"), "Chapa 1 de 1 (Geral)");
    EXPECT_EQ(placed(), 8u);

    button("FSearchButton")->click();
    // The click only asks the search to stop. The button stays disabled until the search has
    // really ended, which takes further events, hence the wait.
    EXPECT_FALSE(button("FSearchButton")->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !form().searching(); }));
    ASSERT_TRUE(form().searchSummary().has_value());
    EXPECT_TRUE(form().searchSummary()->stopped);
    EXPECT_TRUE(form().preMontagemCalculada());
    EXPECT_EQ(form().chapas().size(), 1u);
    EXPECT_EQ(placed(), 8u);
    EXPECT_TRUE(onWindowPieces());
    EXPECT_NE(labelText("lblEstatisticas").find("\r\nBusca parada: "), std::string::npos);
    EXPECT_TRUE(button("btnAplicar")->isEnabled());
}

TEST_F(FormNestingSearchTest, ClosingTheWindowStopsTheSearchAndKeepsItsBest) {
    calculateStrips();
    form().show();
    startSearch("600");
    // Unlike the Stop button, close() must finish the search before it returns, so no wait
    // follows.
    form().close();
    EXPECT_FALSE(form().searching());
    ASSERT_TRUE(form().searchSummary().has_value());
    EXPECT_TRUE(form().searchSummary()->stopped);
    EXPECT_TRUE(form().preMontagemCalculada());
    EXPECT_TRUE(onWindowPieces());
    EXPECT_EQ(placed(), 8u);
}

TEST_F(FormNestingSearchTest, AParameterChangedDuringTheSearchStopsItAndDropsTheLayout) {
    calculateStrips();
    form().show();
    startSearch("600");
    // With spacing 2 a row would still fit, at 778.4 + 14 = 792.4 mm, but the layout is dropped
    // all the same because it was made for the old value.
    edit("edtEspacamento")->setText("2");
    EXPECT_FALSE(form().searching());
    EXPECT_FALSE(form().preMontagemCalculada());
    EXPECT_TRUE(form().chapas().empty());
    EXPECT_FALSE(button("FSearchButton")->isEnabled());
    EXPECT_TRUE(button("btnCalcular")->isEnabled());
    // Calculate gives the first layout again, on the new spacing.
    calculate();
    EXPECT_TRUE(onWindowPieces());
    // The window can be destroyed in the middle of a search.
    startSearch("600");
    // Nothing is checked afterwards: the test passes if the destructor ends the running search
    // without a crash or a hang.
    form_.reset();
}

TEST_F(FormNestingSearchTest, TheSearchWaitsForALayoutAndATimeItCanUse) {
    EXPECT_FALSE(button("FSearchButton")->isEnabled());
    openDrawing(example("gaskets.svg"));
    calculate();
    // The values cover both sides of the range 1 to 86400, a text and a fraction; only whole
    // seconds are accepted.
    for (const char *bad : {"0", "abc", "86401", "1.5"}) {
        // Cleared in each round so that exactly one error has to come from this value.
        dialogs_.clearCalls();
        edit("FSearchTimeBox")->setText(QString::fromLatin1(bad));
        button("FSearchButton")->click();
        EXPECT_FALSE(form().searching()) << bad;
        ASSERT_EQ(dialogs_.calls(DialogKind::ShowError).size(), 1u) << bad;
        EXPECT_EQ(dialogs_.calls(DialogKind::ShowError)[0].text,
                  "Informe um tempo de busca de 1 a 86400 segundos.");
    }
    EXPECT_TRUE(form().preMontagemCalculada());
}

TEST_F(FormNestingSearchTest, TheSearchTimeIsStoredAndRestored) {
    EXPECT_EQ(edit("FSearchTimeBox")->text(), "30");
    edit("FSearchTimeBox")->setText("45");
    // setText does not emit editingFinished, so the test emits it as leaving the box would.
    emit edit("FSearchTimeBox")->editingFinished();
    EXPECT_EQ(platform::MemIniFile(form().settingsFile()).readString("Layout", "SearchSeconds", ""),
              "45");
    // A value that is no time is not stored.
    edit("FSearchTimeBox")->setText("x");
    emit edit("FSearchTimeBox")->editingFinished();
    // Destroying the window leaves the settings file as the only source of the value read next,
    // which must be the last valid one.
    form_.reset();
    EXPECT_EQ(edit("FSearchTimeBox")->text(), "45");

    // Starting a search stores the time it runs with.
    calculateStrips();
    // startSearch fills the box without editingFinished, so the stored 1 can come only from the
    // start of the search.
    startSearch("1");
    ASSERT_TRUE(waitFor([&] { return !form().searching(); }));
    form_.reset();
    EXPECT_EQ(edit("FSearchTimeBox")->text(), "1");
}

TEST_F(FormNestingSearchTest, CopiesOfEveryPartInTheParameters) {
    openDrawing(example("gaskets.svg"));
    calculate();
    // Taken with the copies box untouched, as the base for the multiples below.
    const std::size_t parts = form().pecas().size();
    edit("FCopiesBox")->setText("3");
    // A parameter: the layout is dropped.
    EXPECT_FALSE(form().preMontagemCalculada());
    calculate();
    EXPECT_EQ(form().pecas().size(), 3 * parts);
    EXPECT_NE(labelText("lblEstatisticas")
                  .find(std::to_string(3 * parts) + " de " + std::to_string(3 * parts)),
              std::string::npos)
        << labelText("lblEstatisticas");

    // 0 and 10001 lie just outside the range; trailing letters and an empty box are refused too,
    // not read as 2 or as a default.
    for (const char *bad : {"0", "10001", "2x", ""}) {
        dialogs_.clearCalls();
        edit("FCopiesBox")->setText(QString::fromLatin1(bad));
        button("btnCalcular")->click();
        EXPECT_FALSE(form().preMontagemCalculada()) << bad;
        ASSERT_EQ(dialogs_.calls(DialogKind::ShowError).size(), 1u) << bad;
        EXPECT_EQ(dialogs_.calls(DialogKind::ShowError)[0].text,
                  "Informe um número de cópias de 1 a 10000.");
        // The pieces of the last load stay.
        EXPECT_EQ(form().pecas().size(), 3 * parts) << bad;
    }
}

// At the designed size the figures show every line and the commands stay in the window,
// after Calculate and after a search, in every language.
TEST_F(FormNestingSearchTest, FiguresAndCommandsFitTheDesignedWindow) {
    calculateStrips();
    form().show();
    ASSERT_EQ(form().size(), QSize(1180, 780));
    // This local name hides the fixture's own check() helper for the rest of the test.
    const auto check = [&](const std::string &when) {
        const QLabel *figures = child<QLabel>("lblEstatisticas");
        // heightForWidth gives the height the wrapped text needs at the label's present width;
        // more than the label's height would cut off lines.
        EXPECT_LE(figures->heightForWidth(figures->width()), figures->height())
            << when << ": " << figures->text().toStdString();
        const QRect footer = child<QWidget>("PlycadoFooter")->geometry();
        for (const char *name :
             {"lblEstatisticas", "FSearchButton", "btnCalcular", "btnAplicar", "btnFechar"}) {
            const QWidget *w = child<QWidget>(name);
            // A widget's own position is relative to its parent, so it is mapped to the window
            // before the comparison.
            const QRect r(w->mapTo(&form(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(form().rect().contains(r)) << name << " " << when;
            EXPECT_LE(r.bottom(), footer.top()) << name << " " << when;
            EXPECT_TRUE(w->isVisible()) << name << " " << when;
        }
    };
    for (int language = 0; language < 4; ++language) {
        choose("FLanguageCombo", language);
        calculate();
        check("calculated " + std::to_string(language));
        startSearch("1");
        ASSERT_TRUE(waitFor([&] { return !form().searching(); }));
        check("searched " + std::to_string(language));
        const QPushButton *b = button("FSearchButton");
        // Leaves 8 pixels beside the caption: a text 50 wide needs a button of at least 58.
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 8, b->width()) << language;
        const QLabel *l = child<QLabel>("FSearchTimeLabel");
        EXPECT_LT(l->x() + l->fontMetrics().horizontalAdvance(l->text()),
                  child<QWidget>("FSearchTimeBox")->x())
            << language;
    }
}

TEST_F(FormNestingSearchTest, ATypedSheetSizeShowsTheCustomMaterial) {
    openDrawing(example("gaskets.svg"));
    choose("cmbPresets", 2);
    EXPECT_EQ(edit("edtChapaLargura")->text(), "1500");
    calculate();
    QLineEdit *height = edit("edtChapaAltura");
    height->setFocus();
    // With the old text selected, insert() replaces it instead of adding digits to it.
    height->selectAll();
    height->insert("3000"); // as typed: textEdited
    EXPECT_EQ(list("cmbPresets")->currentIndex(), 0);
    EXPECT_EQ(list("cmbPresets")->currentText(), "Personalizado...");
    EXPECT_FALSE(form().preMontagemCalculada());
    EXPECT_EQ(edit("edtChapaLargura")->text(), "1500");
    // A preset chosen again fills the boxes and stays shown.
    choose("cmbPresets", 3);
    // Filling the boxes from a preset must not count as typing, or the list would jump back to
    // entry 0.
    EXPECT_EQ(list("cmbPresets")->currentIndex(), 3);
    EXPECT_EQ(edit("edtChapaLargura")->text(), "1000");
}

} // namespace
} // namespace lumbrava::window::test
