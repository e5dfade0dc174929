/*
 * Drives the nesting window through its named controls and checks the labels, boxes, dialogs, log
 * lines, files and document text that result. The usual path opens a drawing, sets options,
 * calculates to get pieces and sheets, then changes something and checks whether the layout
 * survives. Dialogs are scripted through dialogs_: answers are queued before the click that needs
 * them, and the recorded calls are read after it. Resetting form_ makes the next access work on a
 * new window, which shows what was stored. Tests that override the decimal separator clear the
 * override with nullopt.
 */
#include "uFormNestingTestSupport.h"

#include "bindings/platform/IniFile.h"
#include "bindings/platform/NumberFormat.h"
#include "bindings/platform/Services.h"
#include "window/uFormNestingWidgets.h"

#include <QApplication>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>
#include <functional>

namespace lumbrava::window::test {
namespace {

using FormNestingCommandsTest = FormTest;
using platform::DialogKind;

TEST_F(FormNestingCommandsTest, ACalculationFillsTheSheetsAndTheStatistics) {
    openDrawing(example("gaskets.svg"));
    calculate();
    EXPECT_FALSE(form().pecas().empty());
    ASSERT_EQ(form().chapas().size(), 1u);
    EXPECT_EQ(form().chapas()[0]->Pecas.size(), form().pecas().size());
    EXPECT_TRUE(button("btnAplicar")->isEnabled());
    EXPECT_TRUE(button("btnCalcular")->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(labelText("lblNavegacaoChapa"), "Chapa 1 de 1 (Geral)");
    const std::string stats = labelText("lblEstatisticas");
    // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
    // label holds figures that vary with the run, such as the time, which is looked for by its
    // caption alone.
    EXPECT_EQ(stats.rfind("=== CHAPA 1/1 ===\r\nNesta chapa: ", 0), 0u) << stats;
    EXPECT_NE(stats.find("\r\nTempo de cálculo: "), std::string::npos) << stats;
    const std::string hint = child<QLabel>("lblEstatisticas")->toolTip().toStdString();
    EXPECT_EQ(hint.rfind("Rotações calculadas (relativas à seleção):\r\nPeça 1: ", 0), 0u) << hint;
    EXPECT_TRUE(dialogs_.calls().empty());
}

TEST_F(FormNestingCommandsTest, HalfTurnsAreTheLastAngleModeInEveryLanguage) {
    openDrawing(example("signs.svg"));
    QComboBox *modes = list("cmbModoAngulo");
    ASSERT_EQ(modes->count(), 7);
    EXPECT_EQ(modes->itemText(6).toStdString(), "De 180° em 180° (fio do material)");
    // Entry 6 is chosen before the languages are switched, so the rewritten list has to keep its
    // index as well as translate its text. The calculation then runs with the choice that went
    // through both switches.
    choose("cmbModoAngulo", 6);
    choose("FLanguageCombo", i18n::kLanguageEn);
    EXPECT_EQ(modes->itemText(6).toStdString(), "Every 180° (material grain)");
    EXPECT_EQ(modes->currentIndex(), 6);
    choose("FLanguageCombo", i18n::kLanguagePt);
    calculate();
    ASSERT_FALSE(form().chapas().empty());
    for (const auto &p : form().pecas())
        if (p->Encaixou) {
            EXPECT_TRUE(p->AnguloRotacao == 0 || p->AnguloRotacao == 180) << p->AnguloRotacao;
        }
}

TEST_F(FormNestingCommandsTest, TheStatisticsShowTheDisplayUnit) {
    platform::setDecimalSeparatorOverride(',');
    openDrawing(example("gaskets.svg"));
    choose("cmbModoAngulo", 4);
    // The unit is chosen before calculating because a unit change drops the layout. The sheet
    // keeps its occupied size in millimetres, so the expected text divides by 10: 600 mm reads
    // 60,0 cm.
    choose("cmbUnidade", 1);
    calculate();
    const geometry::TChapaResultado &chapa = *form().chapas()[0];
    const std::string occupied = platform::formatText(
        "\r\nOcupado: %.1f x %.1f cm\r\n", chapa.LarguraOcupadaMm / 10, chapa.AlturaOcupadaMm / 10);
    platform::setDecimalSeparatorOverride(std::nullopt);
    // Makes sure the expected text really has a comma; otherwise the match below would also pass
    // if the override had no effect on either side.
    EXPECT_NE(occupied.find(','), std::string::npos);
    EXPECT_NE(labelText("lblEstatisticas").find(occupied), std::string::npos)
        << labelText("lblEstatisticas");
}

TEST_F(FormNestingCommandsTest, WhenNothingFitsTheLabelKeepsTheLastProgressLine) {
    openDrawing(example("gaskets.svg"));
    // No piece fits on 40 x 40 mm, so the run ends without a sheet and without a dialog. The label
    // keeps the progress text for the last piece, n of n, followed by the time, and there is
    // nothing to apply.
    edit("edtChapaLargura")->setText("40");
    edit("edtChapaAltura")->setText("40");
    button("btnCalcular")->click();
    EXPECT_TRUE(dialogs_.calls().empty());
    EXPECT_TRUE(form().chapas().empty());
    EXPECT_FALSE(form().preMontagemCalculada());
    EXPECT_FALSE(button("btnAplicar")->isEnabled());
    const std::string n = std::to_string(form().pecas().size());
    const std::string stats = labelText("lblEstatisticas");
    const std::string progress = "Chapa 1: Encaixando peça " + n + " de " + n + "...\r\n";
    EXPECT_EQ(stats.rfind(progress + "Tempo de cálculo: ", 0), 0u) << stats;
}

TEST_F(FormNestingCommandsTest, TheLogTracesConstructionReloadAndTheRunProfile) {
    openDrawing(example("gaskets.svg"));
    form();
    button("btnRecarregar")->click();
    choose("cmbModoAngulo", 4);
    calculate();
    const std::string log =
        lumbrava::testing::readBytes(temp_.file("local") + "/LumbravaData/diagnostico.log");
    const std::string profile =
        "Perfil encaixe: modo=4; peças=" + std::to_string(form().pecas().size()) +
        "; chapas=1; total=";
    std::size_t at = 0;
    // Each search starts where the previous line was found, so the lines must appear in this
    // order. profile goes in as c_str() to give the braced list a single element type. After a
    // miss the loop ends, as searching from npos would fail for the later lines too.
    for (const std::string line :
         {"Construtor: antes de inherited Create", "Construtor: associando Corel",
          "FormCreate: criando listas", "FormCreate: antes de SetupTools",
          "FormCreate: concluído; peças não carregadas automaticamente", "Recarregar: início",
          "Recarregar: concluído", profile.c_str()}) {
        at = log.find(line, at);
        EXPECT_NE(at, std::string::npos) << line;
        if (at == std::string::npos)
            break;
    }
}

TEST_F(FormNestingCommandsTest, AUsableAreaBelowOneCellEndsTheRunSilently) {
    platform::setDecimalSeparatorOverride('.');
    openDrawing(example("gaskets.svg"));
    edit("edtChapaLargura")->setText("40");
    // The margin comes off both sides, leaving 40 - 2 x 18.5 = 3 mm of width. Unlike a sheet on
    // which no piece fits, this run leaves no progress text, time or log profile, though the
    // pieces have been loaded. The separator must be a point for 18.5 to be read as a number.
    edit("edtMargem")->setText("18.5");
    button("btnCalcular")->click();
    platform::setDecimalSeparatorOverride(std::nullopt);
    EXPECT_TRUE(dialogs_.calls().empty());
    EXPECT_TRUE(form().chapas().empty());
    EXPECT_FALSE(form().preMontagemCalculada());
    EXPECT_TRUE(button("btnCalcular")->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The load's own status stays: no time line, no profile line.
    EXPECT_EQ(labelText("lblEstatisticas"),
              "Peças carregadas: " + std::to_string(form().pecas().size()) +
                  "\r\nClique em \"Calcular Pré-Montagem\".");
    const std::string log =
        lumbrava::testing::readBytes(temp_.file("local") + "/LumbravaData/diagnostico.log");
    EXPECT_EQ(log.find("Perfil encaixe"), std::string::npos);
}

TEST_F(FormNestingCommandsTest, AnEditAfterACalculationDropsThePreAssemblyAndKeepsThePieces) {
    openDrawing(example("gaskets.svg"));
    calculate();
    const std::size_t pieces = form().pecas().size();
    // The pieces come from the drawing and do not depend on the sheet size, so they outlive the
    // edit; the sheets and the right to apply them do not. The sheet label falls back to 1 of 1
    // even with no sheets left.
    edit("edtChapaLargura")->setText("1000");
    EXPECT_FALSE(form().preMontagemCalculada());
    EXPECT_TRUE(form().chapas().empty());
    EXPECT_EQ(form().pecas().size(), pieces);
    EXPECT_FALSE(button("btnAplicar")->isEnabled());
    EXPECT_FALSE(button("btnChapaAnterior")->isEnabled());
    EXPECT_FALSE(button("btnChapaProxima")->isEnabled());
    EXPECT_EQ(labelText("lblNavegacaoChapa"), "Chapa 1 de 1 (Geral)");
    EXPECT_EQ(labelText("lblEstatisticas"),
              "Configurações alteradas.\r\nClique em \"Calcular Pré-Montagem\".");
}

TEST_F(FormNestingCommandsTest, EachParameterControlDropsThePreAssembly) {
    openDrawing(example("gaskets.svg"));
    // The typed values differ from what the boxes hold at the start (height 2440, spacing 15,
    // margin 15), since a line edit signals only a real change of text. The changes add up: later
    // calculations run with the earlier ones in force.
    const std::function<void()> changes[] = {
        [&] { edit("edtChapaAltura")->setText("2000"); },
        [&] { edit("edtEspacamento")->setText("10"); },
        [&] { edit("edtMargem")->setText("10"); },
        [&] { choose("cmbModoAngulo", 3); },
        [&] { choose("cmbOrigem", 2); },
        [&] { check("chkPermitirVazados")->click(); },
        [&] { check("chkDividirPorCor")->click(); },
        [&] { check("FAllowMirror")->click(); },
    };
    // Angle mode 0 keeps the runs quick.
    choose("cmbModoAngulo", 4);
    int i = 0;
    for (const auto &change : changes) {
        calculate();
        // Read after calculate(), so that whatever the run itself adds is left out. The count must
        // then rise by exactly one, so a control that dropped the layout twice would fail too.
        const int before = form().invalidationCount();
        change();
        EXPECT_FALSE(form().preMontagemCalculada()) << "change " << i;
        EXPECT_EQ(form().invalidationCount(), before + 1) << "change " << i;
        ++i;
    }
}

TEST_F(FormNestingCommandsTest, OptionCaptionsToggleTheirBoxes) {
    openDrawing(example("gaskets.svg"));
    choose("cmbModoAngulo", 4);
    const char *const boxes[] = {"chkPermitirVazados", "chkDividirPorCor", "FAllowMirror"};
    for (int i = 0; i < 3; ++i) {
        calculate();
        const bool was = check(boxes[i])->isChecked();
        // Captions are numbered like the option boxes: 0 to 2 are the three listed here, and other
        // tests use 3 for FDrawSheetOutline, 4 for FGroupSheets and 5 for FPartLabels. The layout
        // is calculated anew on each pass because the previous click dropped it.
        child<detail::ClickLabel>(("OptionCaption" + std::to_string(i)).c_str())->click();
        EXPECT_NE(check(boxes[i])->isChecked(), was) << boxes[i];
        EXPECT_FALSE(form().preMontagemCalculada()) << boxes[i];
    }
}

TEST_F(FormNestingCommandsTest, TheSheetOutlineOptionKeepsThePreAssembly) {
    openDrawing(example("gaskets.svg"));
    calculate();
    // The outline is on at first, so this click turns it off and the caption turns it back on. It
    // affects what is drawn, not where the pieces lie, so neither click may drop the layout.
    check("FDrawSheetOutline")->click();
    EXPECT_FALSE(check("FDrawSheetOutline")->isChecked());
    child<detail::ClickLabel>("OptionCaption3")->click();
    EXPECT_TRUE(check("FDrawSheetOutline")->isChecked());
    EXPECT_TRUE(form().preMontagemCalculada());
    EXPECT_TRUE(button("btnAplicar")->isEnabled());
    EXPECT_FALSE(form().chapas().empty());
}

// A unit index and the texts the four boxes must show once it is chosen: 0 is millimetres, 1
// centimetres, 2 inches.
struct UnitStep {
    int unit;
    const char *width;
    const char *height;
    const char *spacing;
    const char *margin;
};

TEST_F(FormNestingCommandsTest, AUnitChangeRewritesTheBoxesWithOneInvalidation) {
    platform::setDecimalSeparatorOverride('.');
    // From 1220 mm, dividing by 10 gives 122 and dividing by 25.4 gives 48.0314960629921, written
    // with 15 significant digits. Returning to millimetres must give exactly 1220 again, so the
    // conversions may leave no rounding residue in the text. Rewriting four boxes still counts as
    // one invalidation, not four.
    const UnitStep steps[] = {
        {1, "122", "244", "1.5", "1.5"},
        {2, "48.0314960629921", "96.0629921259843", "0.590551181102362", "0.590551181102362"},
        {0, "1220", "2440", "15", "15"},
    };
    for (const UnitStep &step : steps) {
        const int before = form().invalidationCount();
        choose("cmbUnidade", step.unit);
        EXPECT_EQ(form().invalidationCount(), before + 1) << step.unit;
        EXPECT_EQ(edit("edtChapaLargura")->text().toStdString(), step.width);
        EXPECT_EQ(edit("edtChapaAltura")->text().toStdString(), step.height);
        EXPECT_EQ(edit("edtEspacamento")->text().toStdString(), step.spacing);
        EXPECT_EQ(edit("edtMargem")->text().toStdString(), step.margin);
    }
    choose("cmbUnidade", 1);
    EXPECT_EQ(child<QGroupBox>("grpChapa")->title().toStdString(), "Dimensões da Chapa (cm)");
    EXPECT_EQ(child<QGroupBox>("grpUsinagem")->title().toStdString(),
              "Parâmetros de Usinagem (cm)");
    platform::setDecimalSeparatorOverride(std::nullopt);
}

TEST_F(FormNestingCommandsTest, ChoosingTheUnitInForceNormalisesTheBoxes) {
    platform::setDecimalSeparatorOverride('.');
    openDrawing(example("gaskets.svg"));
    choose("cmbModoAngulo", 4);
    calculate();
    // The same size in other text. The edit itself drops the layout, so a second calculation is
    // needed before the unit choice can be seen to drop it too. Unit 0 is already in force, yet
    // choosing it rewrites 1220.0 as 1220.
    edit("edtChapaLargura")->setText("1220.0");
    calculate();
    const int before = form().invalidationCount();
    choose("cmbUnidade", 0);
    EXPECT_EQ(edit("edtChapaLargura")->text(), "1220");
    EXPECT_EQ(form().invalidationCount(), before + 1);
    EXPECT_FALSE(form().preMontagemCalculada());
    platform::setDecimalSeparatorOverride(std::nullopt);
}

TEST_F(FormNestingCommandsTest, BoxesFollowTheLocaleDecimalSeparator) {
    platform::setDecimalSeparatorOverride(',');
    choose("cmbUnidade", 1);
    EXPECT_EQ(edit("edtEspacamento")->text(), "1,5");
    // Reading has to use the same separator as writing: 2,5 cm becomes 25 mm. A reader that
    // expected a point would find no number and fall back to the default of 15.
    edit("edtMargem")->setText("2,5");
    choose("cmbUnidade", 0);
    EXPECT_EQ(edit("edtMargem")->text(), "25");
    EXPECT_EQ(edit("edtEspacamento")->text(), "15");
    platform::setDecimalSeparatorOverride(std::nullopt);
}

TEST_F(FormNestingCommandsTest, TextThatIsNoNumberTakesItsDefaultOnAUnitChange) {
    platform::setDecimalSeparatorOverride('.');
    choose("cmbUnidade", 2);
    // Unreadable text cannot be converted, so the unit change puts in the defaults, 1220 and 15
    // mm, whatever the boxes held before.
    edit("edtChapaLargura")->setText("abc");
    edit("edtMargem")->setText("abc");
    choose("cmbUnidade", 0);
    EXPECT_EQ(edit("edtChapaLargura")->text(), "1220");
    EXPECT_EQ(edit("edtMargem")->text(), "15");
    platform::setDecimalSeparatorOverride(std::nullopt);
}

TEST_F(FormNestingCommandsTest, PresetsWriteTheSheetSizeInTheDisplayUnit) {
    platform::setDecimalSeparatorOverride('.');
    choose("cmbUnidade", 1);
    // Presets are sizes in millimetres: entry 2 is 1500 x 5000, shown as 150 x 500 cm, and entry 3
    // is 1000 x 2000, where 1000 / 25.4 gives 39.3700787401575 inches. Both boxes change under one
    // invalidation, and the spacing keeps its value.
    choose("cmbPresets", 2);
    EXPECT_EQ(edit("edtChapaLargura")->text(), "150");
    EXPECT_EQ(edit("edtChapaAltura")->text(), "500");
    choose("cmbUnidade", 2);
    const int before = form().invalidationCount();
    choose("cmbPresets", 3);
    EXPECT_EQ(form().invalidationCount(), before + 1);
    EXPECT_EQ(edit("edtChapaLargura")->text(), "39.3700787401575");
    EXPECT_EQ(edit("edtChapaAltura")->text(), "78.740157480315");
    EXPECT_EQ(edit("edtEspacamento")->text(), "0.590551181102362");
    platform::setDecimalSeparatorOverride(std::nullopt);
}

// A long number the program writes reads from its start ("0.5905...", not "...1102362").
TEST_F(FormNestingCommandsTest, BoxesTheProgramFillsShowTheirTextFromItsStart) {
    platform::setDecimalSeparatorOverride('.');
    form().show();
    choose("cmbUnidade", 2);
    // QLineEdit::setText leaves the cursor at the end, which scrolls a long text to its tail, so
    // the window has to move the cursor back to 0 after filling a box. A preset rewrites just the
    // width and height, hence the shorter list further down.
    for (const char *name : {"edtChapaLargura", "edtChapaAltura", "edtEspacamento", "edtMargem"})
        EXPECT_EQ(edit(name)->cursorPosition(), 0) << name;
    EXPECT_EQ(edit("edtEspacamento")->text(), "0.590551181102362");
    choose("cmbPresets", 3);
    for (const char *name : {"edtChapaLargura", "edtChapaAltura"})
        EXPECT_EQ(edit(name)->cursorPosition(), 0) << name;
    EXPECT_EQ(edit("edtChapaLargura")->text(), "39.3700787401575");
    platform::setDecimalSeparatorOverride(std::nullopt);
}

TEST_F(FormNestingCommandsTest, TheCustomPresetChangesNothing) {
    openDrawing(example("gaskets.svg"));
    choose("cmbModoAngulo", 4);
    calculate();
    // Entry 0 has no dimensions of its own to write, so the boxes and the layout stay. The sized
    // presets rewrite the boxes and count as a change of parameters.
    choose("cmbPresets", 0);
    EXPECT_EQ(edit("edtChapaLargura")->text(), "1220");
    EXPECT_TRUE(form().preMontagemCalculada());
}

TEST_F(FormNestingCommandsTest, ALanguageSwitchAndBackRestoresEveryTextAndSelection) {
    // Gathers captions, titles, combo box entries, current indexes and tool tips; the object name
    // in front tells which widget a text belongs to. Both calls look at the same window, so
    // findChildren returns the widgets in the same order and the two lists can be compared element
    // by element.
    const auto snapshot = [this] {
        std::vector<std::string> texts;
        for (const QLabel *l : form().findChildren<QLabel *>())
            texts.push_back(l->objectName().toStdString() + "=" + l->text().toStdString());
        for (const QAbstractButton *b : form().findChildren<QAbstractButton *>())
            texts.push_back(b->objectName().toStdString() + "=" + b->text().toStdString());
        for (const QGroupBox *g : form().findChildren<QGroupBox *>())
            texts.push_back(g->objectName().toStdString() + "=" + g->title().toStdString());
        for (const QComboBox *c : form().findChildren<QComboBox *>()) {
            texts.push_back(c->objectName().toStdString() + "#" +
                            std::to_string(c->currentIndex()) + " " + c->toolTip().toStdString());
            for (int i = 0; i < c->count(); ++i)
                texts.push_back(c->itemText(i).toStdString());
        }
        texts.push_back(child<QWidget>("pbPreview")->toolTip().toStdString());
        return texts;
    };
    // Preset, unit and origin are set away from entry 0, so a list that lost its index while its
    // items were rewritten would be caught.
    choose("cmbPresets", 3);
    choose("cmbUnidade", 1);
    choose("cmbOrigem", 2);
    choose("cmbModoAngulo", 0);
    const std::string width = edit("edtChapaLargura")->text().toStdString();
    // Without pieces a switch shows the "ready" line; compare the rest.
    child<QLabel>("lblEstatisticas")->setText(QString());
    const auto portuguese = snapshot();

    choose("FLanguageCombo", i18n::kLanguageEn);
    EXPECT_EQ(button("btnFechar")->text(), "Close");
    EXPECT_EQ(list("cmbPresets")->itemText(3), "Acrylic 100 x 200");
    EXPECT_EQ(list("cmbPresets")->currentIndex(), 3);
    EXPECT_EQ(list("cmbUnidade")->currentIndex(), 1);
    EXPECT_EQ(list("cmbOrigem")->currentIndex(), 2);
    EXPECT_EQ(list("cmbModoAngulo")->currentIndex(), 0);
    EXPECT_EQ(edit("edtChapaLargura")->text().toStdString(), width);
    EXPECT_EQ(labelText("lblEstatisticas"),
              "Click Calculate nesting to load and arrange the selection.");

    choose("FLanguageCombo", i18n::kLanguagePt);
    child<QLabel>("lblEstatisticas")->setText(QString());
    EXPECT_EQ(snapshot(), portuguese);
    EXPECT_EQ(platform::readProfileString("General", "Language", "", i18n::SettingsFilePath()),
              "pt");
}

TEST_F(FormNestingCommandsTest, ALanguageSwitchRedrawsTheStatisticsOfTheShownSheet) {
    openDrawing(example("gaskets.svg"));
    choose("cmbModoAngulo", 4);
    calculate();
    // The layout does not depend on the language, so the switch keeps it and writes the sheet
    // label and the statistics anew. The name Geral in brackets stays as it is.
    choose("FLanguageCombo", i18n::kLanguageEn);
    EXPECT_TRUE(form().preMontagemCalculada());
    EXPECT_EQ(labelText("lblNavegacaoChapa"), "Sheet 1 of 1 (Geral)");
    EXPECT_EQ(labelText("lblEstatisticas").rfind("=== SHEET 1/1 ===", 0), 0u);
}

TEST_F(FormNestingCommandsTest, WithoutAPreAssemblyTheSwitchShowsThePieceCount) {
    openDrawing(example("gaskets.svg"));
    // Reloading fills the pieces without making a layout, the state in which a switch shows the
    // piece count rather than sheet figures.
    button("btnRecarregar")->click();
    ASSERT_FALSE(form().pecas().empty());
    choose("FLanguageCombo", i18n::kLanguageEn);
    EXPECT_EQ(labelText("lblEstatisticas"),
              "Parts loaded: " + std::to_string(form().pecas().size()) +
                  "\r\nClick Calculate nesting.");
}

// Every load starts by dropping the layout: its sheets point into the pieces being replaced.
TEST_F(FormNestingCommandsTest, EveryLoadStartsByDroppingTheLayout) {
    struct Row {
        const char *name;
        std::function<void()> load;
    };
    const Row rows[] = {{"reload", [this] { button("btnRecarregar")->click(); }},
                        {"calculate with nothing selected",
                         [this] {
                             app_->document()->setSelection(app_->createShapeRange());
                             button("btnCalcular")->click();
                         }},
                        {"reload that fails", [this] {
                             openDrawing(fixture("open_line.svg"));
                             button("btnRecarregar")->click();
                         }}};
    for (const Row &row : rows) {
        // The rows leave the selection empty or another drawing open, so each pass opens the
        // gaskets anew. The assertion before load() makes sure there is a layout to drop; without
        // it the checks after would pass on a window that had none.
        openDrawing(example("gaskets.svg"));
        choose("cmbModoAngulo", 4);
        calculate();
        ASSERT_TRUE(button("btnAplicar")->isEnabled()) << row.name;
        row.load();
        EXPECT_TRUE(form().chapas().empty()) << row.name;
        EXPECT_FALSE(form().preMontagemCalculada()) << row.name;
        EXPECT_FALSE(button("btnAplicar")->isEnabled()) << row.name;
    }
}

TEST_F(FormNestingCommandsTest, AReloadErrorIsShownAndKeepsThePiecesReadBeforeIt) {
    openDrawing(fixture("open_line.svg"));
    button("btnRecarregar")->click();
    // The first piece was read before the open second one stopped the load, and it is kept. The
    // failure comes up in a message box with the piece's number and name, and the log gets the
    // error in place of the closing line.
    EXPECT_EQ(form().pecas().size(), 1u);
    const auto boxes = dialogs_.calls(DialogKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Falha ao carregar seleção: Peça 2 (open): ", 0), 0u) << boxes[0].text;
    EXPECT_TRUE(dialogs_.calls(DialogKind::ShowError).empty());
    const std::string log =
        lumbrava::testing::readBytes(temp_.file("local") + "/LumbravaData/diagnostico.log");
    EXPECT_NE(log.find("Recarregar: Error - Peça 2 (open): "), std::string::npos) << log;
    EXPECT_EQ(log.find("Recarregar: concluído"), std::string::npos);
}

TEST_F(FormNestingCommandsTest, CalculationErrorsGoToTheErrorBoxAndTheWindowStays) {
    openDrawing(example("gaskets.svg"));
    // Margins of 700 mm on both sides would take 1400 mm from a sheet 1220 mm wide. This error
    // goes through ShowError, whereas a failed reload uses a message box. The button and the
    // cursor must come back although the run stopped early.
    edit("edtMargem")->setText("700");
    button("btnCalcular")->click();
    const auto errors = dialogs_.calls(DialogKind::ShowError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text,
              "Dimensoes invalidas: chapa ate 10000 mm, margem e espacamento nao negativos.");
    EXPECT_FALSE(form().preMontagemCalculada());
    EXPECT_FALSE(button("btnAplicar")->isEnabled());
    EXPECT_TRUE(button("btnCalcular")->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FormNestingCommandsTest, SheetNavigationPagesAndKeepsTheView) {
    openDrawing(example("gaskets.svg"));
    choose("cmbModoAngulo", 4);
    edit("edtChapaLargura")->setText("250");
    edit("edtChapaAltura")->setText("250");
    calculate();
    const int sheets = static_cast<int>(form().chapas().size());
    ASSERT_GE(sheets, 2);
    EXPECT_FALSE(button("btnChapaAnterior")->isEnabled());
    EXPECT_TRUE(button("btnChapaProxima")->isEnabled());
    // Zooms once to 1.2 before paging, so the factor checked at the end shows that changing sheets
    // leaves the view alone.
    button("ToolButton1")->click();
    for (int i = 1; i < sheets; ++i)
        button("btnChapaProxima")->click();
    EXPECT_EQ(form().indiceChapaExibida(), sheets - 1);
    // The button is disabled on the last sheet and click() would do nothing, so the handler is
    // called directly to show that it stops at the last index. The index counts from 0, the label
    // from 1.
    form().btnChapaProximaClick();
    EXPECT_EQ(form().indiceChapaExibida(), sheets - 1);
    EXPECT_FALSE(button("btnChapaProxima")->isEnabled());
    EXPECT_TRUE(button("btnChapaAnterior")->isEnabled());
    EXPECT_EQ(labelText("lblNavegacaoChapa"),
              "Chapa " + std::to_string(sheets) + " de " + std::to_string(sheets) + " (Geral)");
    EXPECT_FLOAT_EQ(form().zoomFator(), 1.2f);
    EXPECT_TRUE(form().preMontagemCalculada());
}

TEST_F(FormNestingCommandsTest, ZoomButtonsAndTheWheelOverThePreview) {
    form().show();
    QWidget *preview = child<QWidget>("pbPreview");
    button("ToolButton1")->click();
    EXPECT_FLOAT_EQ(form().zoomFator(), 1.2f);
    button("ToolButton2")->click();
    button("ToolButton2")->click();
    // One step in and two out give 1.2 / 1.2 / 1.2 = 1 / 1.2, about 0.833, compared with a
    // tolerance because of float rounding.
    EXPECT_NEAR(form().zoomFator(), 1 / 1.2, 1e-6);
    button("ToolButton3")->click();
    EXPECT_FLOAT_EQ(form().zoomFator(), 1.0f);

    // The window's wheel handler, as it gets a wheel turned over the preview.
    const auto wheel = [this](QWidget *over, int delta) {
        const QPointF global = over->mapToGlobal(QPointF(over->width() / 2.0, 20));
        QWheelEvent event(form().mapFromGlobal(global), global, QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&form(), &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(wheel(preview, 120));
    EXPECT_FLOAT_EQ(form().zoomFator(), 1.2f);
    const QPoint outside = child<QWidget>("pnlDireito")->mapToGlobal(QPoint(5, 5));
    EXPECT_FALSE(form().FormMouseWheel(120, outside));
    EXPECT_FLOAT_EQ(form().zoomFator(), 1.2f);
}

TEST_F(FormNestingCommandsTest, DraggingPansAndADoubleClickFits) {
    form().show();
    QWidget *preview = child<QWidget>("pbPreview");
    // Moves carry a held button: Qt drops button-less moves of an untracked widget.
    const auto mouse = [preview](QEvent::Type type, Qt::MouseButton button, QPoint at) {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(at), QPointF(preview->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        QApplication::sendEvent(preview, &event);
    };
    mouse(QEvent::MouseButtonPress, Qt::RightButton, {10, 10});
    mouse(QEvent::MouseMove, Qt::RightButton, {30, 40});
    EXPECT_EQ(form().panOffset(), gdiplus::PointF(0, 0));
    mouse(QEvent::MouseButtonRelease, Qt::RightButton, {30, 40});

    // The pan is the distance dragged: (30 - 10, 40 - 10) = (20, 30). The move after the release
    // still lists the left button as held, so the pan stays because the release ended the drag,
    // not because no button is down.
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, {10, 10});
    mouse(QEvent::MouseMove, Qt::LeftButton, {30, 40});
    EXPECT_EQ(form().panOffset(), gdiplus::PointF(20, 30));
    EXPECT_EQ(preview->cursor().shape(), Qt::SizeAllCursor);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {30, 40});
    EXPECT_NE(preview->cursor().shape(), Qt::SizeAllCursor);
    mouse(QEvent::MouseMove, Qt::LeftButton, {50, 50});
    EXPECT_EQ(form().panOffset(), gdiplus::PointF(20, 30));

    mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, {50, 50});
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {50, 50});
    EXPECT_EQ(form().panOffset(), gdiplus::PointF(0, 0));
}

TEST_F(FormNestingCommandsTest, ApplyMovesTheShapesAndClosesTheWindow) {
    openDrawing(example("gaskets.svg"));
    choose("cmbModoAngulo", 4);
    calculate();
    // Applying changes the open document in place, so its text is compared before and after the
    // click. On success the window hides itself without a dialog.
    const std::string before = app_->document()->text();
    form().show();
    button("btnAplicar")->click();
    EXPECT_TRUE(form().isHidden());
    EXPECT_NE(app_->document()->text(), before);
    EXPECT_TRUE(dialogs_.calls().empty());
}

TEST_F(FormNestingCommandsTest, ApplyAfterSwitchingDocumentsShowsTheErrorAndStaysOpen) {
    openDrawing(example("gaskets.svg"));
    choose("cmbModoAngulo", 4);
    calculate();
    form().show();
    // The layout was calculated from the first drawing, so applying it while another is open must
    // fail with a message. The window and the layout stay.
    app_->openDocument(example("signs.svg"));
    button("btnAplicar")->click();
    EXPECT_FALSE(form().isHidden());
    const auto boxes = dialogs_.calls(DialogKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Erro ao aplicar no desenho: Volte ao documento original e recalcule a seleção.");
    EXPECT_TRUE(form().preMontagemCalculada());
}

// The layout goes into the drawing, and the button and its error say so in every language.
TEST_F(FormNestingCommandsTest, TheApplyButtonAndItsErrorSpeakOfTheDrawingInEveryLanguage) {
    openDrawing(example("gaskets.svg"));
    choose("cmbModoAngulo", 4);
    calculate();
    form().show();
    app_->openDocument(example("signs.svg"));
    const struct {
        std::uint8_t language;
        const char *caption;
        const char *error;
    } rows[] = {
        {i18n::kLanguageEs, "Aplicar al dibujo",
         "No se pudo aplicar al dibujo: Vuelva al documento original y recalcule la selección."},
        {i18n::kLanguageEn, "Apply to the drawing",
         "Could not apply to the drawing: Go back to the original drawing and calculate the "
         "selection again."},
        {i18n::kLanguageRu, "Применить к чертежу",
         "Не удалось применить к чертежу: Вернитесь к исходному чертежу и пересчитайте "
         "выделение."},
        {i18n::kLanguagePt, "Aplicar no desenho",
         "Erro ao aplicar no desenho: Volte ao documento original e recalcule a seleção."},
    };
    // A failed apply leaves the layout in place, so the same button can be clicked again in the
    // next language. Clearing the recorded calls first makes the count of one box hold for each
    // row.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.caption);
        choose("FLanguageCombo", row.language);
        EXPECT_EQ(button("btnAplicar")->text().toStdString(), row.caption);
        dialogs_.clearCalls();
        button("btnAplicar")->click();
        const auto boxes = dialogs_.calls(DialogKind::MessageBox);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, row.error);
    }
}

TEST_F(FormNestingCommandsTest, ExportAndReportNeedACalculation) {
    button("FExportSvgButton")->click();
    button("ToolButton4")->click();
    // Without a layout both commands stop at their message before asking for a file name, so no
    // save dialog is recorded.
    const auto boxes = dialogs_.calls(DialogKind::MessageBox);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Calcule o encaixe antes de exportar.");
    EXPECT_EQ(boxes[1].text, "Calcule o encaixe antes de gerar o relatório.");
    EXPECT_TRUE(dialogs_.calls(DialogKind::SaveFile).empty());
}

TEST_F(FormNestingCommandsTest, ExportAndReportWriteTheComputedSheets) {
    openDrawing(example("gaskets.svg"));
    choose("cmbModoAngulo", 4);
    calculate();
    // Answers are used in the order given: SVG, DXF, report. The DXF export gets a name ending in
    // .svg and must still write corte.dxf, so the format's own extension replaces the given one.
    dialogs_.answerSave(temp_.file("corte.svg"));
    dialogs_.answerSave(temp_.file("corte.svg"));
    dialogs_.answerSave(temp_.file("relatorio.pdf"));
    button("FExportSvgButton")->click();
    button("FExportDxfButton")->click();
    button("ToolButton4")->click();
    EXPECT_TRUE(std::filesystem::exists(temp_.file("corte.svg")));
    EXPECT_TRUE(std::filesystem::exists(temp_.file("corte.dxf")));
    EXPECT_TRUE(std::filesystem::exists(temp_.file("relatorio.pdf")));
    const auto saves = dialogs_.calls(DialogKind::SaveFile);
    ASSERT_EQ(saves.size(), 3u);
    EXPECT_EQ(saves[0].save.defaultExtension, "svg");
    EXPECT_EQ(saves[1].save.defaultExtension, "dxf");
    EXPECT_TRUE(dialogs_.calls(DialogKind::ShowError).empty());
}

TEST_F(FormNestingCommandsTest, WithLabelsChosenTheFilesAndTheReportCarryThem) {
    openDrawing(example("gaskets.svg"));
    choose("cmbModoAngulo", 4);
    calculate();
    // Chosen after the calculation: the layout stays, only what is drawn changes.
    child<detail::ClickLabel>("OptionCaption5")->click();
    EXPECT_TRUE(check("FPartLabels")->isChecked());
    EXPECT_TRUE(form().preMontagemCalculada());
    dialogs_.answerSave(temp_.file("corte.svg"));
    dialogs_.answerSave(temp_.file("corte.dxf"));
    dialogs_.answerSave(temp_.file("relatorio.pdf"));
    button("FExportSvgButton")->click();
    button("FExportDxfButton")->click();
    button("ToolButton4")->click();
    EXPECT_NE(lumbrava::testing::readBytes(temp_.file("corte.svg")).find("<g id=\"Labels\">"),
              std::string::npos);
    // In a DXF entity the group code 8 stands on its own line before the layer name, so this finds
    // a TEXT entity on the layer Labels.
    EXPECT_NE(lumbrava::testing::readBytes(temp_.file("corte.dxf")).find("TEXT\r\n8\r\nLabels"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(temp_.file("relatorio.pdf")));
    EXPECT_TRUE(dialogs_.calls(DialogKind::ShowError).empty());
    // With the option off again, the same layout is exported without labels, which shows that the
    // choice is read at export time.
    check("FPartLabels")->click();
    dialogs_.answerSave(temp_.file("sem.svg"));
    button("FExportSvgButton")->click();
    EXPECT_EQ(lumbrava::testing::readBytes(temp_.file("sem.svg")).find("Labels"),
              std::string::npos);
}

TEST_F(FormNestingCommandsTest, ExportWithABadSheetBoxGoesToTheErrorBox) {
    openDrawing(example("gaskets.svg"));
    choose("cmbModoAngulo", 4);
    calculate();
    // The width becomes unreadable without dropping the layout.
    {
        const QSignalBlocker block(edit("edtChapaLargura"));
        edit("edtChapaLargura")->setText("x");
    }
    // A file name is on offer, yet the width that cannot be read ends the export in the error box
    // and no file is left behind.
    dialogs_.answerSave(temp_.file("corte.svg"));
    button("FExportSvgButton")->click();
    EXPECT_EQ(dialogs_.calls(DialogKind::ShowError).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(temp_.file("corte.svg")));
}

TEST_F(FormNestingCommandsTest, SavingAndDeletingAMaterial) {
    platform::setDecimalSeparatorOverride('.');
    choose("cmbUnidade", 1);
    edit("edtChapaLargura")->setText("122");
    edit("edtChapaAltura")->setText("244");
    // The blanks around the name are trimmed. The entry gives the size in millimetres whatever the
    // display unit, so 122 x 244 cm is listed as 1220 x 2440. It comes after the six built-in
    // entries, at index 6.
    dialogs_.answerInput("  Chapa cliente ");
    button("ToolButton5")->click();
    ASSERT_EQ(form().materialNames().size(), 1u);
    EXPECT_EQ(list("cmbPresets")->count(), 7);
    EXPECT_EQ(list("cmbPresets")->currentIndex(), 6);
    EXPECT_EQ(list("cmbPresets")->itemText(6).toStdString(), "Chapa cliente (1220 x 2440 mm)");
    // The name, then the count and the price (not answered: unlimited, no price).
    const auto inputs = dialogs_.calls(DialogKind::InputQuery);
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].caption, "Salvar material");
    EXPECT_EQ(inputs[0].text, "Nome do material:");
    EXPECT_EQ(inputs[1].caption, "Salvar material");
    EXPECT_EQ(inputs[1].text, "Chapas em estoque e preço de uma (QUANTIDADE|* PREÇO; em branco: "
                              "ilimitadas, sem preço):");

    // A new window lists it and a choice fills the boxes.
    form_.reset();
    ASSERT_EQ(list("cmbPresets")->count(), 7);
    choose("cmbPresets", 6);
    EXPECT_EQ(edit("edtChapaLargura")->text(), "1220");

    // Deleting asks first, and the Yes is queued for that. The list then returns to entry 0, and
    // the boxes keep the deleted material's size.
    dialogs_.answerMessage(platform::DialogResult::Yes);
    button("ToolButton6")->click();
    EXPECT_EQ(list("cmbPresets")->count(), 6);
    EXPECT_EQ(list("cmbPresets")->currentIndex(), 0);
    EXPECT_EQ(edit("edtChapaLargura")->text(), "1220");
    EXPECT_TRUE(form().materialNames().empty());
    platform::setDecimalSeparatorOverride(std::nullopt);
}

// Materials saved with a count and a price: the list shows them and offers their stock, on
// which "Calcular" takes each sheet from the saved sizes (two 120 x 80 sheets, then 250 x 100).
TEST_F(FormNestingCommandsTest, SavedMaterialsWithCountsAndPricesNestAsAStock) {
    platform::setDecimalSeparatorOverride('.');
    openDrawing(fixture("four-panels.svg"));
    edit("edtMargem")->setText("5");
    edit("edtEspacamento")->setText("5");
    choose("cmbModoAngulo", 4);
    // Queues two answers, the name and then the stock text, because one click asks for both. In 2
    // 3,5 the first number is the count and the second the price; the comma is accepted although
    // the separator in force is a point. A star means no limit.
    const auto save = [&](const char *w, const char *h, const char *name, const char *stock) {
        edit("edtChapaLargura")->setText(w);
        edit("edtChapaAltura")->setText(h);
        dialogs_.answerInput(name);
        dialogs_.answerInput(stock);
        button("ToolButton5")->click();
    };
    save("120", "80", "Retalho", "2 3,5");
    save("250", "100", "Inteira", "* 9");
    ASSERT_EQ(list("cmbPresets")->count(), 9);
    EXPECT_EQ(list("cmbPresets")->itemText(6).toStdString(),
              "Retalho (120 x 80 mm, 2 em estoque, 3.50)");
    EXPECT_EQ(list("cmbPresets")->itemText(7).toStdString(), "Inteira (250 x 100 mm, 9.00)");
    EXPECT_EQ(list("cmbPresets")->itemText(8).toStdString(), "Estoque dos materiais salvos");
    // A count that is no number is refused and nothing is saved.
    save("300", "300", "Outra", "muitas");
    ASSERT_EQ(dialogs_.calls(DialogKind::ShowError).size(), 1u);
    EXPECT_EQ(dialogs_.calls(DialogKind::ShowError)[0].text,
              "Informe a quantidade (um número inteiro de 0 a 1000000 ou *) e, se quiser, o preço.");
    EXPECT_EQ(list("cmbPresets")->count(), 9);

    // The stock's entry leaves the boxes as they are.
    edit("edtChapaLargura")->setText("300");
    choose("cmbPresets", 8);
    EXPECT_EQ(edit("edtChapaLargura")->text(), "300");
    calculate();
    ASSERT_EQ(form().chapas().size(), 3u);
    // The two counted sheets are used up before the unlimited size supplies the third. Sheets from
    // the stock carry their own size; after a run on the boxes' one size the width on the sheet is
    // 0, as the end of this test checks.
    const double sizes[][2] = {{120, 80}, {120, 80}, {250, 100}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(form().chapas()[k]->LarguraChapaMm, sizes[k][0]) << k;
        EXPECT_EQ(form().chapas()[k]->AlturaChapaMm, sizes[k][1]) << k;
    }
    EXPECT_EQ(labelText("lblEstatisticas").rfind("Chapa do estoque: 120 x 80 mm\r\n", 0), 0u)
        << labelText("lblEstatisticas");
    EXPECT_FALSE(button("FSearchButton")->isEnabled());

    // Any other entry nests on the boxes' one size again.
    choose("cmbPresets", 0);
    edit("edtChapaLargura")->setText("300");
    edit("edtChapaAltura")->setText("300");
    calculate();
    ASSERT_EQ(form().chapas().size(), 1u);
    EXPECT_EQ(form().chapas()[0]->LarguraChapaMm, 0);
    EXPECT_TRUE(button("FSearchButton")->isEnabled());
    platform::setDecimalSeparatorOverride(std::nullopt);
}

TEST_F(FormNestingCommandsTest, MaterialCommandsRefuseWhatTheyCannotUse) {
    // 12a is refused before the name is asked for, so no input dialog is recorded. Entry 2 is a
    // built-in preset and cannot be deleted. The first refusal goes to the error box, the second
    // to a message box.
    edit("edtChapaLargura")->setText("12a");
    button("ToolButton5")->click();
    choose("cmbPresets", 2);
    button("ToolButton6")->click();
    const auto errors = dialogs_.calls(DialogKind::ShowError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Informe largura e altura válidas.");
    EXPECT_TRUE(dialogs_.calls(DialogKind::InputQuery).empty());
    const auto boxes = dialogs_.calls(DialogKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Selecione um material personalizado para excluir.");
    EXPECT_EQ(list("cmbPresets")->count(), 6);
}

// Four panels alike, one to a sheet: with "group identical sheets" the figures name the group,
// the export writes it once with its count, and the choice is stored for the next window.
TEST_F(FormNestingCommandsTest, GroupingIdenticalSheetsIsShownExportedAndStored) {
    openDrawing(fixture("four-panels.svg"));
    EXPECT_FALSE(check("FGroupSheets")->isChecked());
    // With the margin of 10 on both sides, 140 - 20 = 120 by 100 - 20 = 80 mm is left, room for
    // one panel, so four panels need four sheets.
    edit("edtChapaLargura")->setText("140");
    edit("edtChapaAltura")->setText("100");
    edit("edtMargem")->setText("10");
    choose("cmbModoAngulo", 4);
    calculate();
    ASSERT_EQ(form().chapas().size(), 4u);
    EXPECT_EQ(labelText("lblNavegacaoChapa"), "Chapa 1 de 4 (Geral)");

    child<detail::ClickLabel>("OptionCaption4")->click();
    EXPECT_TRUE(check("FGroupSheets")->isChecked());
    EXPECT_TRUE(form().preMontagemCalculada()); // the layout stays
    EXPECT_EQ(labelText("lblNavegacaoChapa"), "Chapa 1 (x4) de 4 (Geral)");
    // The setting is read back from the file while the window is still open, so it must have been
    // written at the click and not on closing.
    EXPECT_EQ(platform::MemIniFile(form().settingsFile()).readString("Layout", "GroupSheets", ""),
              "1");
    dialogs_.answerSave(temp_.file("corte.svg"));
    button("FExportSvgButton")->click();
    // One file stands for the four sheets, named after the first sheet's number and the count.
    // Files for single sheets must not appear beside it.
    EXPECT_TRUE(std::filesystem::exists(temp_.file("corte_Chapa01_x4.svg")));
    EXPECT_FALSE(std::filesystem::exists(temp_.file("corte_Chapa01.svg")));
    EXPECT_FALSE(std::filesystem::exists(temp_.file("corte_Chapa02.svg")));
    EXPECT_TRUE(dialogs_.calls(DialogKind::ShowError).empty());

    form_.reset();
    EXPECT_TRUE(check("FGroupSheets")->isChecked());
    choose("FLanguageCombo", 2);
    EXPECT_EQ(child<QLabel>("OptionCaption4")->text().toStdString(), "Group identical sheets");
    // Turning the option off stores 0 rather than removing the key, since a missing key would give
    // back the default passed to readString.
    check("FGroupSheets")->click();
    EXPECT_EQ(platform::MemIniFile(form().settingsFile()).readString("Layout", "GroupSheets", ""),
              "0");
}

} // namespace
} // namespace lumbrava::window::test
