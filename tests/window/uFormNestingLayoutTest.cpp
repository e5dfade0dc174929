/*
 * Drives the nesting window through its child controls, found by object name, and checks geometry,
 * texts, stored settings, focus, painted pixels and the order of destruction. The fixture builds
 * the window on first use, so a test prepares its drawing or settings files first and then touches
 * a control. Resetting form_ and asking for a control again gives a new window, which is how the
 * tests show that a setting was read back from disk. Settings lie in temporary folders, and error
 * boxes are recorded in dialogs_ for the tests to count. One plain test covers the pure function
 * that computes the starting rectangle.
 */
#include "uFormNestingTestSupport.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/IniFile.h"
#include "geometry/SelectionTestSupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <fstream>
#include <functional>

namespace lumbrava::window::test {
namespace {

using FormNestingLayoutTest = FormTest;

// Loading waits for the calculate button, so a freshly opened window has no pieces even though a
// drawing is there. With a single empty sheet there is nothing to apply and no sheet to step to,
// hence the three disabled buttons.
TEST_F(FormNestingLayoutTest, OpeningNeverReadsTheSelection) {
    openDrawing(example("gaskets.svg"));
    EXPECT_TRUE(form().pecas().empty());
    EXPECT_EQ(labelText("lblEstatisticas"),
              "Clique em Calcular encaixe para carregar e organizar a seleção.");
    EXPECT_EQ(form().windowTitle().toStdString(), "Plycado Pro");
    EXPECT_EQ(labelText("lblNavegacaoChapa"), "Chapa 1 de 1 (Geral)");
    EXPECT_FALSE(button("btnAplicar")->isEnabled());
    EXPECT_FALSE(button("btnChapaAnterior")->isEnabled());
    EXPECT_FALSE(button("btnChapaProxima")->isEnabled());
    // isHidden() is true just for a child hidden explicitly. Testing !isVisible() would prove
    // nothing here, because no child is visible until the window itself is shown.
    EXPECT_TRUE(button("btnRecarregar")->isHidden());
    EXPECT_EQ(button("btnRecarregar")->focusPolicy(), Qt::NoFocus);
}

// A null application is accepted, as the next test shows, but a non-null object of the wrong kind
// makes the constructor throw.
TEST_F(FormNestingLayoutTest, AnObjectThatIsNoApplicationIsRefused) {
    auto document = app_->openDocument(example("gaskets.svg"));
    EXPECT_THROW(TFormNesting(nullptr, document.get()), HostError);
}

// form_ is filled directly, so the fixture's helpers act on this window without an application.
// The failed load is reported in the statistics label and opens no dialog.
TEST_F(FormNestingLayoutTest, WithoutApplicationALoadReportsNoSelection) {
    form_ = std::make_unique<TFormNesting>(nullptr, nullptr);
    button("btnCalcular")->click();
    EXPECT_TRUE(form().pecas().empty());
    EXPECT_EQ(labelText("lblEstatisticas"),
              "Nenhum objeto selecionado no Corel.\r\nSelecione as peças antes de abrir a macro.");
    EXPECT_TRUE(dialogs_.calls().empty());
}

TEST_F(FormNestingLayoutTest, ControlsSitWhereTheLayoutPutsThem) {
    // The figures hold eight lines of their font; the commands follow them.
    const int f = QFontMetrics(child<QLabel>("lblEstatisticas")->font()).lineSpacing() * 8 + 6;
    // The last button starts at f + 118 and is 28 high, so it ends at f + 146 and leaves 8 pixels
    // below it. With a line spacing of 16, f is 134, the strip is 288 high and the scroll box
    // above it keeps 626 - 288 = 338.
    const int actions = f + 154;
    struct Row {
        const char *name;
        QRect geometry;
    };
    // Each rectangle is relative to the control's own parent, so nested controls start again from
    // 0, 0. The outer bands must add up to the window: 78 + 48 + 626 + 28 = 780 in height and 820
    // + 360 = 1180 in width. Inside the centre, 42 + 584 gives the same 626.
    const Row rows[] = {
        {"PlycadoHeader", {0, 0, 1180, 78}},
        {"PlycadoTheme", {1035, 0, 145, 78}},
        {"FDarkButton", {0, 0, 24, 78}},
        {"FDarkLabel", {24, 0, 121, 78}},
        {"PlycadoToolbar", {0, 78, 1180, 48}},
        {"PlycadoFooter", {0, 752, 1180, 28}},
        {"PlycadoColumn", {820, 126, 360, 626}},
        {"PlycadoScrollBox", {0, 0, 360, 626 - actions}},
        {"PlycadoActions", {0, 626 - actions, 360, actions}},
        {"pnlCentral", {0, 126, 820, 626}},
        {"pnlNavegacao", {0, 0, 820, 42}},
        {"btnChapaAnterior", {0, 0, 95, 42}},
        {"lblNavegacaoChapa", {95, 0, 630, 42}},
        {"btnChapaProxima", {725, 0, 95, 42}},
        {"pbPreview", {0, 42, 820, 584}},
        {"ToolButton1", {16, 7, 75, 30}},
        {"ToolButton2", {96, 7, 75, 30}},
        {"ToolButton3", {176, 7, 75, 30}},
        {"ToolButton4", {276, 7, 140, 30}},
        {"ToolButton5", {440, 7, 140, 30}},
        {"ToolButton6", {592, 7, 140, 30}},
        {"FExportSvgButton", {744, 7, 82, 30}},
        {"FExportDxfButton", {834, 7, 82, 30}},
        {"FLanguageCombo", {930, 10, 112, 25}},
        {"cmbUnidade", {110, 50, 214, 23}},
        {"cmbPresets", {110, 85, 214, 23}},
        {"grpChapa", {16, 121, 308, 84}},
        {"edtChapaLargura", {160, 22, 135, 23}},
        {"edtChapaAltura", {160, 51, 135, 23}},
        {"grpUsinagem", {16, 215, 308, 286}},
        {"edtEspacamento", {175, 22, 120, 23}},
        {"edtMargem", {175, 51, 120, 23}},
        {"cmbModoAngulo", {90, 80, 205, 23}},
        {"cmbOrigem", {90, 103, 205, 23}},
        {"chkPermitirVazados", {12, 132, 18, 17}},
        {"chkDividirPorCor", {12, 153, 18, 17}},
        {"FAllowMirror", {12, 174, 18, 16}},
        {"FDrawSheetOutline", {12, 194, 18, 16}},
        {"OptionCaption0", {34, 133, 264, 16}},
        {"OptionCaption1", {34, 154, 264, 16}},
        {"OptionCaption2", {34, 175, 264, 16}},
        {"OptionCaption3", {34, 195, 264, 16}},
        {"FGroupSheets", {12, 244, 18, 16}},
        {"OptionCaption4", {34, 245, 264, 16}},
        {"FPartLabels", {12, 265, 18, 16}},
        {"OptionCaption5", {34, 266, 264, 16}},
        {"FInnerShapes", {150, 216, 145, 23}},
        {"FCopiesBox", {191, 511, 120, 23}},
        {"FPartsTable", {16, 566, 308, 170}},
        {"lblEstatisticas", {16, 6, 308, f}},
        {"FSearchTimeBox", {180, f + 14, 56, 24}},
        {"FSearchButton", {244, f + 12, 80, 28}},
        {"btnCalcular", {16, f + 46, 308, 32}},
        {"btnAplicar", {16, f + 82, 308, 32}},
        {"btnFechar", {16, f + 118, 308, 28}},
    };
    // Showing the window makes Qt carry out pending layout work, so the geometry read below is
    // final.
    form().show();
    EXPECT_EQ(form().size(), QSize(1180, 780));
    for (const Row &row : rows) {
        const QWidget *w = form().findChild<QWidget *>(QString::fromLatin1(row.name));
        // Has to stop the test, since the next line dereferences the pointer.
        ASSERT_NE(w, nullptr) << "no control named " << row.name;
        EXPECT_EQ(w->geometry(), row.geometry) << row.name;
    }
    const QWidget *panel = child<QWidget>("pnlDireito");
    // The panel is taller than the whole 626 pixel column, so the scroll box has something to
    // scroll at the designed size whatever the font.
    EXPECT_EQ(panel->height(), 746);
    // QScrollArea puts its content inside a viewport widget, so the area is the panel's
    // grandparent and not its parent.
    EXPECT_EQ(panel->parentWidget()->parentWidget(), child<QScrollArea>("PlycadoScrollBox"));
    EXPECT_EQ(child<QLabel>("lblTitulo")->pos(), QPoint(16, 16));
    EXPECT_EQ(child<QLabel>("lblUnidade")->pos(), QPoint(16, 53));
    EXPECT_EQ(child<QLabel>("lblPreset")->pos(), QPoint(16, 88));
}

TEST_F(FormNestingLayoutTest, CaptionsFitBesideTheirBoxesInEveryLanguage) {
    struct Pair {
        const char *label;
        const char *box;
    };
    const Pair pairs[] = {{"lblUnidade", "cmbUnidade"},         {"lblPreset", "cmbPresets"},
                          {"lblL", "edtChapaLargura"},          {"lblA", "edtChapaAltura"},
                          {"lblEspacamento", "edtEspacamento"}, {"lblMargem", "edtMargem"},
                          {"lblAng", "cmbModoAngulo"},          {"lblOrig", "cmbOrigem"},
                          {"FLabelInternas", "FInnerShapes"},   {"FCopiesLabel", "FCopiesBox"}};
    for (int language = 0; language < 4; ++language) {
        // Switches the language of the open window, so the same controls are measured again with
        // new texts.
        choose("FLanguageCombo", language);
        for (const Pair &pair : pairs) {
            const QLabel *l = child<QLabel>(pair.label);
            // Measures the text and not the label's width, which may be larger or cut the text
            // off. Both x values are relative to a parent, so a caption and its box must share one
            // for the comparison to mean anything.
            const int end = l->x() + l->fontMetrics().horizontalAdvance(l->text());
            EXPECT_LT(end, child<QWidget>(pair.box)->x()) << pair.label << " " << language;
        }
        for (const char *name : {"btnCalcular", "btnAplicar", "btnFechar", "btnChapaAnterior",
                                 "btnChapaProxima", "ToolButton3", "ToolButton4", "ToolButton5",
                                 "ToolButton6"}) {
            const QPushButton *b = button(name);
            // Asks for 8 pixels beyond the text: btnChapaAnterior is 95 wide, so its longest
            // translation may take 87.
            EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 8, b->width())
                << name << " " << language;
        }
        for (int i = 0; i < 6; ++i) {
            const QLabel *l = child<QLabel>(("OptionCaption" + std::to_string(i)).c_str());
            // These captions have a fixed width of 264 pixels, and a longer translation would be
            // cut off.
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width())
                << l->text().toStdString();
        }
    }
}

TEST_F(FormNestingLayoutTest, TheWindowKeepsItsMinimumSize) {
    form().show();
    // Smaller than the minimum in both directions, so Qt has to hold the size at the limit.
    form().resize(600, 400);
    EXPECT_GE(form().width(), 1050);
    EXPECT_GE(form().height(), 680);
    EXPECT_EQ(form().minimumSize(), QSize(1050, 680));
}

TEST(StartingGeometry, AWindowThatDoesNotFitShrinksToWhatFitsButNotBelowItsMinimum) {
    struct Row {
        const char *name;
        QRect available;
        QRect expected;
    };
    const QRect designed(370, 150, 1180, 780);
    const QMargins frame(4, 32, 4, 4);
    // A rectangle that fits is kept as it is; otherwise the framed window is centred in the
    // available area and shrunk as needed. On 1366 x 768 the framed width is 1188, half of the
    // spare 178 is 89, and the left frame of 4 gives x = 93; the height is 768 - 32 - 4 = 732. On
    // 1024 x 600 the minimum wins over fitting, and the window starts at the top left corner, just
    // inside its frame. In the last row the size fits but the place is on another screen: 1920 +
    // 366 + 4 = 2290 and 132 + 32 = 164.
    const Row rows[] = {
        {"fits", {0, 0, 1920, 1080}, designed},
        {"1366 x 768 laptop", {0, 0, 1366, 768}, {93, 32, 1180, 732}},
        {"below a top bar", {0, 27, 1366, 741}, {93, 59, 1180, 705}},
        {"smaller than the minimum", {0, 0, 1024, 600}, {4, 32, 1050, 680}},
        {"on a screen to the right", {1920, 0, 1366, 768}, {2013, 32, 1180, 732}},
        {"fits beside where it was", {1920, 0, 1920, 1080}, {2290, 164, 1180, 780}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(detail::startingGeometry(designed, {1050, 680}, frame, row.available),
                  row.expected)
            << row.name;
}

TEST_F(FormNestingLayoutTest, OnASmallScreenTheWholeWindowStartsOnIt) {
    QScreen *small = nullptr;
    // The screen is found by name, so the test depends on the platform being set up with a screen
    // called "small".
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->name() == "small")
            small = screen;
    ASSERT_NE(small, nullptr) << "the tests' screens are missing";
    // Where the window system puts a window on that screen before it is shown.
    form().move(small->geometry().topLeft() + QPoint(40, 40));
    form().show();
    EXPECT_EQ(form().screen(), small);
    const QRect available = small->availableGeometry();
    // frameGeometry() includes the title bar and borders, which must be on the screen too.
    EXPECT_TRUE(available.contains(form().frameGeometry()));
    EXPECT_LT(form().height(), 780);
    // The screen has to be low enough to force a smaller height, yet high enough for the minimum,
    // and wide enough for the full width.
    EXPECT_GE(form().height(), 680);
    EXPECT_EQ(form().width(), 1180);
}

TEST_F(FormNestingLayoutTest, ACalculationLeavesTheParameterColumnAtTheTop) {
    openDrawing(example("gaskets.svg"));
    form().show();
    // A widget has keyboard focus only within the active window, so without this the hasFocus()
    // check at the end would fail.
    QApplication::setActiveWindow(&form());
    QPushButton *calculate = button("btnCalcular");
    calculate->setFocus();
    const QScrollBar *bar = child<QScrollArea>("PlycadoScrollBox")->verticalScrollBar();
    // With nothing to scroll the bar would stay at 0 anyway and the test would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    calculate->click();
    ASSERT_TRUE(form().preMontagemCalculada());
    // QScrollArea brings a child into view when focus moves on to it. If the button lost focus to
    // a box in the column during the calculation, the column could jump, so both the position and
    // the focus are checked.
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(calculate->hasFocus());
}

// A Qt dialog normally answers Enter by clicking its default button, which would start a command
// while a number is being typed.
TEST_F(FormNestingLayoutTest, EnterInABoxClicksNoButton) {
    openDrawing(example("gaskets.svg"));
    form().show();
    QLineEdit *box = edit("edtChapaLargura");
    box->setFocus();
    // Each button gets a handler that fails the test by name. They are connected before the key is
    // sent, since sendEvent() delivers it at once.
    for (QPushButton *b : form().findChildren<QPushButton *>())
        QObject::connect(b, &QPushButton::clicked,
                         [b] { ADD_FAILURE() << b->objectName().toStdString(); });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(box, &press);
    EXPECT_TRUE(form().isVisible());
}

// Esc is no way to close this window: it would throw away a computed layout.
TEST_F(FormNestingLayoutTest, EscKeepsTheWindowAndItsLayout) {
    openDrawing(example("gaskets.svg"));
    form().show();
    calculate();
    // The key goes to the window itself and to an edit box, because an unhandled key in a child
    // travels up to the window and would reach the same closing code.
    for (QWidget *target :
         {static_cast<QWidget *>(&form()), static_cast<QWidget *>(edit("edtMargem"))}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        EXPECT_TRUE(form().isVisible()) << target->objectName().toStdString();
    }
    EXPECT_TRUE(form().preMontagemCalculada());
    EXPECT_FALSE(form().chapas().empty());
}

TEST_F(FormNestingLayoutTest, InitialValuesAreTheBuiltInDefaults) {
    EXPECT_EQ(edit("edtChapaLargura")->text(), "1220");
    EXPECT_EQ(edit("edtChapaAltura")->text(), "2440");
    EXPECT_EQ(edit("edtEspacamento")->text(), "15");
    EXPECT_EQ(edit("edtMargem")->text(), "15");
    EXPECT_EQ(list("cmbUnidade")->currentIndex(), 0);
    EXPECT_EQ(list("cmbPresets")->currentIndex(), 1);
    EXPECT_EQ(list("cmbPresets")->count(), 6);
    EXPECT_EQ(list("cmbModoAngulo")->currentText().toStdString(), "Automático (rápido)");
    EXPECT_EQ(list("cmbOrigem")->currentIndex(), 0);
    EXPECT_TRUE(check("chkPermitirVazados")->isChecked());
    EXPECT_FALSE(check("chkDividirPorCor")->isChecked());
    EXPECT_FALSE(check("FAllowMirror")->isChecked());
    EXPECT_TRUE(check("FDrawSheetOutline")->isChecked());
    EXPECT_EQ(child<QGroupBox>("grpChapa")->title().toStdString(), "Dimensões da Chapa (mm)");
    EXPECT_EQ(labelText("OptionCaption3"), "Incluir contorno da chapa");
    EXPECT_EQ(button("ToolButton3")->text().toStdString(), "Ajustar");
    // A missing property reads as 0 through toInt(), so 1 and -1 also show that the tags were set.
    EXPECT_EQ(button("ToolButton1")->property("tag").toInt(), 1);
    EXPECT_EQ(button("ToolButton2")->property("tag").toInt(), -1);
}

TEST_F(FormNestingLayoutTest, ClosingOnlyHidesAndEndsTheModalLoop) {
    openDrawing(example("gaskets.svg"));
    // Queued before exec(), which blocks: the click runs inside the modal loop and ends it.
    // Without it the test would hang.
    QTimer::singleShot(0, [this] { button("btnFechar")->click(); });
    form().exec();
    EXPECT_TRUE(form().isHidden());
    // The window lives on until its owner destroys it.
    QTimer::singleShot(0, [this] { form().close(); });
    form().exec();
    EXPECT_TRUE(form().isHidden());
    // Reading a label after both closings shows that the window and its controls still exist and
    // kept their texts.
    EXPECT_EQ(labelText("lblEstatisticas"),
              "Clique em Calcular encaixe para carregar e organizar a seleção.");
}

// A shape that reports when its last holder, the piece read from it, lets it go.
class WatchedShape : public geometry::test::DelegatingShape {
public:
    WatchedShape(platform::ComPtr<vgcore::IVGShape> inner, std::function<void()> onFreed)
        : DelegatingShape(std::move(inner)), onFreed_(std::move(onFreed)) {}
    // Runs when the last reference is released. The callback member is still alive here, because
    // members are destroyed after the destructor's body.
    ~WatchedShape() override { onFreed_(); }

private:
    std::function<void()> onFreed_;
};

// The stand-in application whose selection hands out watched shapes, held by no one else.
class WatchedApplication : public geometry::test::ListApplication {
public:
    // The base class is initialised first and takes a copy of inner, so moving from it afterwards
    // is fine; the reverse order would hand over an empty pointer. The base's own list stays empty
    // because the selection is overridden below.
    WatchedApplication(platform::ComPtr<svgdoc::SvgApplication> inner,
                       std::function<void()> onFreed)
        : ListApplication(inner, {}), inner_(std::move(inner)), onFreed_(std::move(onFreed)) {}
    // Wraps the real selection anew on each call and keeps no reference, so once the range is
    // dropped a shape lives only as long as whoever read it. Two calls would give two sets of
    // wrappers, each reporting its own release.
    platform::ComPtr<vgcore::IVGShapeRange> activeSelectionRange() override {
        const auto selection = inner_->activeSelectionRange();
        std::vector<platform::ComPtr<vgcore::IVGShape>> watched;
        // Items in a range are numbered from 1, so the loop includes count().
        for (int i = 1; i <= selection->count(); ++i)
            watched.push_back(platform::makeCom<WatchedShape>(selection->item(i), onFreed_));
        return platform::makeCom<geometry::test::ListRange>(std::move(watched));
    }

private:
    platform::ComPtr<svgdoc::SvgApplication> inner_;
    std::function<void()> onFreed_;
};

// The sheets point into the pieces: they must be gone before any piece is.
TEST_F(FormNestingLayoutTest, DestroyingAComputedWindowFreesSheetsBeforePieces) {
    openDrawing(example("gaskets.svg"));
    // The callback needs this plain pointer: reset() empties form_ before it destroys the window,
    // so calling form() from inside the destruction would build a new one.
    const TFormNesting *window = nullptr;
    std::size_t freed = 0, freedBesideSheets = 0;
    const auto watched = platform::makeCom<WatchedApplication>(app_, [&] {
        ++freed;
        if (!window->chapas().empty())
            ++freedBesideSheets;
    });
    form_ = std::make_unique<TFormNesting>(nullptr, watched.get());
    // Set before the calculation hands out any watched shape, so the callback cannot meet a null
    // pointer.
    window = form_.get();
    calculate();
    ASSERT_FALSE(form().chapas().empty());
    const std::size_t pieces = form().pecas().size();
    // No shape may be released while the window lives, otherwise the count after the reset would
    // include shapes dropped during loading.
    ASSERT_EQ(freed, 0u);

    form_.reset();
    // Equal numbers also mean that each piece held exactly one watched shape and that none leaked.
    EXPECT_EQ(freed, pieces) << "every piece let go of its shape";
    EXPECT_EQ(freedBesideSheets, 0u);
}

TEST_F(FormNestingLayoutTest, TheFirstWindowCreatesTheMaterialsFileWithTheTheme) {
    form();
    const std::string path = temp_.file("roaming") + "/LumbravaData/materiais.ini";
    EXPECT_EQ(form().settingsFile(), path);
    const std::string bytes = lumbrava::testing::readBytes(path);
    // Compares raw bytes to fix the format: a UTF-8 byte order mark, CRLF line ends and a blank
    // line after the section. The inner-shapes choice is not written until it is changed.
    EXPECT_EQ(bytes, "\xEF\xBB\xBF[Layout]\r\nDark=0\r\n\r\n");
}

// The inner-shapes list starts by the drawing, decides what a calculation joins, drops the
// layout when changed and is stored beside the theme for the next window.
TEST_F(FormNestingLayoutTest, InnerShapesChoiceDecidesThePartsAndPersists) {
    openDrawing(std::string(LUMBRAVA_SOURCE_DIR) + "/tests/cli/data/keychain.svg");
    EXPECT_EQ(list("FInnerShapes")->currentIndex(), 0);
    EXPECT_EQ(list("FInnerShapes")->count(), 3);
    calculate();
    EXPECT_EQ(form().pecas().size(), 1u); // a line drawing: tag, ring hole and name
    choose("FInnerShapes", 2);
    // The old layout was computed from differently joined parts, so it is dropped at once and a
    // new calculation is needed.
    EXPECT_FALSE(form().preMontagemCalculada());
    EXPECT_EQ(platform::MemIniFile(form().settingsFile()).readString("Layout", "InnerShapes", ""),
              "2");
    calculate();
    EXPECT_EQ(form().pecas().size(), 3u);
    // Storing the inner-shapes choice must leave the theme in the same section untouched.
    EXPECT_EQ(platform::MemIniFile(form().settingsFile()).readString("Layout", "Dark", ""), "0");

    // The next call builds a second window, which can know the choice only from the file.
    form_.reset();
    EXPECT_EQ(list("FInnerShapes")->currentIndex(), 2);
    choose("FLanguageCombo", 2);
    EXPECT_EQ(list("FInnerShapes")->itemText(2).toStdString(), "Apart");
    EXPECT_EQ(labelText("FLabelInternas"), "Inner shapes:");
}

TEST_F(FormNestingLayoutTest, ThemeChosenByItsLabelPersistsIntoTheNextWindow) {
    EXPECT_FALSE(form().dark());
    const QColor lightPanel = child<QWidget>("pnlDireito")->palette().color(QPalette::Window);
    EXPECT_EQ(lightPanel, QColor(255, 255, 255));
    EXPECT_EQ(child<QWidget>("pnlNavegacao")->palette().color(QPalette::Window),
              QColor(246, 248, 251));
    EXPECT_EQ(child<QWidget>("pnlCentral")->palette().color(QPalette::Window),
              QColor(232, 238, 245));

    // Clicking the caption must switch the theme, tick the small box and store the value, just
    // like clicking the box itself.
    child<detail::ClickLabel>("FDarkLabel")->click();
    EXPECT_TRUE(form().dark());
    EXPECT_TRUE(check("FDarkButton")->isChecked());
    EXPECT_EQ(platform::MemIniFile(form().settingsFile()).readString("Layout", "Dark", ""), "1");

    // From here on a new window is checked, so the dark colours come from the stored value and not
    // from the click.
    form_.reset();
    EXPECT_TRUE(form().dark());
    EXPECT_TRUE(check("FDarkButton")->isChecked());
    EXPECT_EQ(child<QWidget>("pnlDireito")->palette().color(QPalette::Window), QColor(24, 32, 46));
    EXPECT_EQ(child<QWidget>("pnlNavegacao")->palette().color(QPalette::Window),
              QColor(24, 32, 46));
    EXPECT_EQ(child<QWidget>("pnlCentral")->palette().color(QPalette::Window), QColor(16, 23, 35));
    EXPECT_EQ(child<QWidget>("PlycadoHeader")->palette().color(QPalette::Window),
              QColor(14, 23, 43));
    EXPECT_EQ(edit("edtMargem")->palette().color(QPalette::Base), QColor(24, 32, 46));
    EXPECT_EQ(child<QLabel>("lblTitulo")->palette().color(QPalette::WindowText),
              QColor(229, 236, 245));
    EXPECT_EQ(child<QLabel>("FDarkLabel")->palette().color(QPalette::WindowText), Qt::white);

    // The small box does the same, back to light.
    check("FDarkButton")->click();
    EXPECT_FALSE(form().dark());
    EXPECT_EQ(platform::MemIniFile(form().settingsFile()).readString("Layout", "Dark", ""), "0");
}

TEST_F(FormNestingLayoutTest, TheColumnsScrollBarTakesTheThemesColours) {
    form().show();
    QScrollBar *bar = child<QScrollArea>("PlycadoScrollBox")->verticalScrollBar();
    // A hidden bar would make the brightness below meaningless.
    ASSERT_TRUE(bar->isVisible());
    // Mean lightness of the bar as drawn, 0 to 255.
    const auto lightness = [bar] {
        const QImage shot = bar->grab().toImage();
        long sum = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                sum += shot.pixelColor(x, y).lightness();
        // Dividing by width times height makes the result independent of the bar's size; the cast
        // keeps the product in long, like the sum.
        return sum / (static_cast<long>(shot.width()) * shot.height());
    };
    const long light = lightness();
    EXPECT_GT(light, 180);
    check("FDarkButton")->click();
    EXPECT_LT(lightness(), 120);
    check("FDarkButton")->click();
    // Exact equality is intended: going back to light must restore the first drawing, with no dark
    // colour left over.
    EXPECT_EQ(lightness(), light);
}

TEST_F(FormNestingLayoutTest, StoredThemeValuesReadAsIntegers) {
    struct Row {
        const char *value;
        bool dark;
    };
    // The value is read as a number and anything but zero means dark. "true" is no number and
    // counts as 0, "2" is dark, and "0x1" is accepted as hexadecimal 1.
    const Row rows[] = {{"true", false}, {"2", true}, {"0x1", true}, {"0", false}};
    for (const Row &row : rows) {
        const std::string folder = temp_.file("roaming") + "/LumbravaData";
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a window reads it.
        std::ofstream(folder + "/materiais.ini", std::ios::binary)
            << "[Material_x]\r\nName=Keep\r\nWidthMm=100\r\nHeightMm=200\r\n[Layout]\r\nDark="
            << row.value << "\r\n";
        // Drops the window of the previous row, so the next call reads the file just written.
        form_.reset();
        EXPECT_EQ(form().dark(), row.dark) << row.value;
        const platform::MemIniFile ini(form().settingsFile());
        // Opening the window rewrites the setting in plain form: "2" becomes 1 and "true" becomes
        // 0, while the material in the same file survives.
        EXPECT_EQ(ini.readString("Layout", "Dark", ""), row.dark ? "1" : "0") << row.value;
        EXPECT_EQ(ini.readString("Material_x", "Name", ""), "Keep");
    }
}

TEST_F(FormNestingLayoutTest, AnUnwritableThemeSettingDoesNotKeepTheWindowShut) {
    // A folder where the materials file should be: it can be neither read nor replaced.
    const std::string path = temp_.file("roaming") + "/LumbravaData/materiais.ini";
    std::filesystem::create_directories(path);
    ASSERT_NO_THROW(form());
    // A failure while the window opens goes to the log alone, so opening is not interrupted by an
    // error box.
    const std::string log =
        lumbrava::testing::readBytes(temp_.file("local") + "/LumbravaData/diagnostico.log");
    EXPECT_NE(log.find("ApplyTheme: FileError - "), std::string::npos) << log;
    EXPECT_TRUE(dialogs_.calls().empty());
    // The header keeps its own colours, so the theme switch stays readable.
    EXPECT_EQ(child<QWidget>("PlycadoTheme")->palette().color(QPalette::Window),
              QColor(14, 23, 43));
    EXPECT_EQ(child<QLabel>("FDarkLabel")->palette().color(QPalette::WindowText), Qt::white);
    // A theme chosen later reports the failure in the error box; the window stays usable.
    check("FDarkButton")->click();
    EXPECT_EQ(dialogs_.calls(platform::DialogKind::ShowError).size(), 1u);
    // The theme is applied even though it could not be stored; it just will not last beyond this
    // window.
    EXPECT_TRUE(form().dark());
}

TEST_F(FormNestingLayoutTest, ALanguageThatCannotBeStoredLeavesTheTexts) {
    // A file where the settings folder should be.
    std::filesystem::create_directories(temp_.file("roaming"));
    // A plain file with the folder's name prevents the folder from being created, so storing the
    // language fails.
    std::ofstream(temp_.file("roaming") + "/PlycadoPro") << "x";
    form();
    choose("FLanguageCombo", i18n::kLanguageEn);
    EXPECT_EQ(dialogs_.calls(platform::DialogKind::ShowError).size(), 1u);
    // The current language has already changed when storing fails, but the window's captions have
    // not: they stay Portuguese, as the next two checks show.
    EXPECT_EQ(i18n::CurrentLanguage(), i18n::kLanguageEn);
    EXPECT_EQ(button("btnFechar")->text().toStdString(), "Fechar");
    EXPECT_EQ(labelText("lblTitulo"), "Configurar produção");
}

TEST_F(FormNestingLayoutTest, HeaderAndPreviewPaintWithoutSheets) {
    form().show();
    // Renders the window into an image whose pixels are in window coordinates. The centre of the
    // preview is therefore x = 820 / 2 = 410 and y = 126 + 42 + 584 / 2 = 460, counting the bands
    // above the centre panel and the navigation bar.
    const QImage shot = form().grab().toImage();
    // Header background and the accent square of the brand.
    EXPECT_EQ(shot.pixelColor(300, 5), QColor(14, 23, 43));
    EXPECT_EQ(shot.pixelColor(20, 40), QColor(34, 211, 178));
    // The empty sheet is drawn white in the centre of the preview.
    EXPECT_EQ(shot.pixelColor(410, 126 + 42 + 292), QColor(255, 255, 255));
}

} // namespace
} // namespace lumbrava::window::test
