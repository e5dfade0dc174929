// The commands of the nesting window: loading, the placement run, statistics, units and
// presets, materials, the preview's handlers, apply, export and report.

#include "window/uFormNesting.h"

#include "bindings/platform/Dialogs.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "bindings/platform/Services.h"
#include "diagnostics/uNestLog.h"
#include "geometry/uNestSelection.h"
#include "geometry/uNestUnits.h"
#include "i18n/uNestI18n.h"
#include "nesting/uNestApply.h"
#include "nesting/uNestRun.h"
#include "nesting/uNestStats.h"
#include "output/uNestExport.h"
#include "output/uNestReport.h"
#include "output/uNestSheetGroups.h"
#include "window/uNestMaterials.h"
#include "window/uNestPreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>

namespace lumbrava::window {

using diagnostics::NestLog;
using i18n::Translate;

namespace {

// Reads the bytes as UTF-8, as text() below writes them, so accented names and translated texts
// pass through both ways unchanged.
QString qs(const std::string &text) {
    return QString::fromStdString(text);
}

std::string text(const QLineEdit *box) {
    return box->text().toStdString();
}

// A text the program puts in a box is shown from its start: a long number scrolled to its
// end ("590551181102362" of 0.590551181102362) would read as another number.
void setBoxText(QLineEdit *box, const std::string &value) {
    box->setText(qs(value));
    box->setCursorPosition(0);
}

// Gives the class name for the log: the program's own Error carries one, and another standard
// exception is logged as "Exception".
std::string errorClass(const std::exception &e) {
    if (const auto *error = dynamic_cast<const Error *>(&e))
        return error->className();
    return "Exception";
}

// Restores what the run changed on the window on every way out.
class RunGuard {
public:
    explicit RunGuard(QPushButton *button) : button_(button) {
        button_->setEnabled(false);
        // Qt keeps override cursors on a stack, so this push needs exactly one restore in the
        // destructor. That is why the guard can't be copied: a second destructor would pop a
        // cursor it did not set.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~RunGuard() {
        button_->setEnabled(true);
        QApplication::restoreOverrideCursor();
    }
    RunGuard(const RunGuard &) = delete;
    RunGuard &operator=(const RunGuard &) = delete;

private:
    QPushButton *button_;
};

// Disabling the focused Calculate button hands the focus on, and the parameter column scrolls
// to where it went; on every way out the run puts back the column's position and the focus.
class ColumnViewGuard {
public:
    // The members are initialised in the order they are declared, so bar_ must stay ahead of
    // position_, which reads it. The focus is recorded here because disabling the button would
    // lose it.
    ColumnViewGuard(QScrollArea *column, QPushButton *button)
        : bar_(column->verticalScrollBar()), button_(button), position_(bar_->value()),
          hadFocus_(button->hasFocus()) {}
    ~ColumnViewGuard() {
        // Focus goes back first because focusing the button can itself scroll the column; the
        // saved position is set last and wins. A disabled button can't take the focus, so this
        // guard has to be destroyed after the one that enables the button again.
        if (hadFocus_ && button_->isEnabled())
            button_->setFocus();
        bar_->setValue(position_);
    }
    ColumnViewGuard(const ColumnViewGuard &) = delete;
    ColumnViewGuard &operator=(const ColumnViewGuard &) = delete;

private:
    QScrollBar *bar_;
    QPushButton *button_;
    int position_;
    bool hadFocus_;
};

// Clears a flag on every way out.
class FlagGuard {
public:
    // The destructor sets false instead of restoring the earlier value, so two guards on the same
    // flag must not be nested: the inner one would clear it too early.
    explicit FlagGuard(bool &flag) : flag_(flag) { flag_ = true; }
    ~FlagGuard() { flag_ = false; }
    FlagGuard(const FlagGuard &) = delete;
    FlagGuard &operator=(const FlagGuard &) = delete;

private:
    bool &flag_;
};

} // namespace

// The error is not thrown on, so code after a guarded call runs after a failure as well, and a
// return inside the command leaves only the command.
void TFormNesting::guarded(const std::function<void()> &command) {
    try {
        command();
    } catch (const std::exception &e) {
        platform::dialogs().showError(i18n::TranslateMessage(e.what()));
    }
}

// Multiplying a displayed value by this gives millimetres and dividing goes back: with a factor of
// 10, 2750 mm is shown as 275.
double TFormNesting::FatorUnidade() const {
    return geometry::FatorUnidade(cmbUnidade->currentIndex());
}

std::string TFormNesting::SiglaUnidade() const {
    return geometry::SiglaUnidade(cmbUnidade->currentIndex());
}

double TFormNesting::FatorUnidadeDocumento() const {
    return geometry::FatorUnidadeDocumento(FCorelApp);
}

// Rebuilds FPecas from the editor's selection; errors propagate with the pieces read so far.
void TFormNesting::CarregarSelecao() {
    // Read before anything is dropped: a number of copies outside 1 to 10000 throws here and
    // leaves the pieces and the layout as they were.
    const int copias = readCopies();
    // A running search works on FPecas, so it has to end before the pieces are cleared below. Its
    // result is not kept, as it belongs to the old selection.
    stopSearch(false);
    FSourceDocument.reset();
    FContornosAproximados = 0;
    // The sheets point into the pieces, so the sheets and their labels go first and the pieces
    // after them.
    FChapasCalculadas.clear();
    FEtiquetas.reset();
    FPecas.clear();
    FPreMontagemCalculada = false;
    // Apply stays off until btnCalcularClick or a search has a layout for the new pieces.
    btnAplicar->setEnabled(false);

    // Declared outside the try so that the handler can still reach what was read before the error.
    geometry::SelectionLoad load;
    try {
        geometry::TOpcoesCarga opcoes;
        // A list with nothing selected has the index -1, which the maximum turns into 0, the first
        // entry.
        opcoes.Internas =
            static_cast<geometry::TInternas>(std::max(0, FInnerShapes->currentIndex()));
        geometry::CarregarSelecao(FCorelApp, load, opcoes);
        // Must see the freshly loaded pieces, before any copies exist; it adds the copies itself.
        // Its errors take the same way out as those of the load.
        applyPartChoices(load.pecas, copias);
    } catch (...) {
        // The pieces and the document they came from are stored together, so the two members match
        // after a failed load too.
        FPecas = std::move(load.pecas);
        FSourceDocument = load.sourceDocument;
        throw;
    }
    FPecas = std::move(load.pecas);
    FSourceDocument = load.sourceDocument;
    fillPartsList();
    lblEstatisticas->setText(qs(load.statusText));
    if (FPecas.empty())
        pbPreview->update();
    else
        AjustarVisualizacao();
}

// Has its own handler instead of guarded() because the message gets a load prefix. The log
// receives the class and the untranslated text, the user the translated one.
void TFormNesting::btnRecarregarClick() {
    NestLog("Recarregar: início");
    try {
        CarregarSelecao();
        NestLog("Recarregar: concluído");
    } catch (const std::exception &e) {
        NestLog("Recarregar: " + errorClass(e) + " - " + e.what());
        platform::dialogs().messageBox(Translate("load_error") + i18n::TranslateMessage(e.what()),
                                       "Plycado Pro", platform::MessageIcon::None,
                                       platform::MessageButtons::Ok);
    }
}

// The four measures are converted from the display unit to millimetres, each with the default of
// its own box. The origin and the angle mode travel as list indices, so reordering the entries of
// those lists changes what the placement does. Rotations chosen for single parts are not here:
// applyPartChoices has already put them on the pieces.
nesting::TParametrosEncaixe TFormNesting::readParameters() const {
    const int unidade = cmbUnidade->currentIndex();
    nesting::TParametrosEncaixe parametros;
    parametros.ChapaLMm =
        geometry::LerCaixaMm(text(edtChapaLargura), unidade, geometry::kPadraoLarguraMm);
    parametros.ChapaAMm =
        geometry::LerCaixaMm(text(edtChapaAltura), unidade, geometry::kPadraoAlturaMm);
    parametros.EspacamentoMm =
        geometry::LerCaixaMm(text(edtEspacamento), unidade, geometry::kPadraoEspacamentoMm);
    parametros.MargemMm = geometry::LerCaixaMm(text(edtMargem), unidade, geometry::kPadraoMargemMm);
    parametros.PermitirVazados = chkPermitirVazados->isChecked();
    parametros.DividirPorCor = chkDividirPorCor->isChecked();
    parametros.ModoOrigem = cmbOrigem->currentIndex();
    parametros.ModoAngulo = cmbModoAngulo->currentIndex();
    parametros.PermitirEspelhar = FAllowMirror->isChecked();
    return parametros;
}

// Reloads the selection on each run, so the placement works on what is selected now and on fresh
// copies, with no trace of the previous layout.
void TFormNesting::btnCalcularClick() {
    guarded([this] {
        // The unsigned subtraction stays right when the 32-bit counter wraps once: from 4294967280
        // to 16 gives 32 ms. The total measured from here includes the reload, which is also
        // reported by itself.
        const std::uint32_t t0 = platform::tickCount();
        CarregarSelecao();
        const std::uint32_t recargaMs = platform::tickCount() - t0;
        if (FPecas.empty())
            return;

        // The order of these two guards matters. The column guard notes the focus before the
        // button is disabled, and, being destroyed last, puts it back after the button is enabled
        // again.
        const ColumnViewGuard column(scrollBox_, btnCalcular);
        const RunGuard running(btnCalcular);
        const nesting::TParametrosEncaixe parametros = readParameters();

        nesting::TControleEncaixe controle;
        // The run is called directly from this handler, so a mere update() would wait until it
        // returned; repaint() draws the progress text at once.
        controle.Progresso = [this](const std::string &progresso) {
            lblEstatisticas->setText(qs(progresso));
            lblEstatisticas->repaint();
        };
        // Lives outside the try so that the handler can take over the sheets finished before an
        // error.
        nesting::TResultadoEncaixe resultado;
        // Emptied before the run, so that a run on one sheet size, or one that fails, does not
        // leave the stock of an earlier layout for the report.
        FStockCalculado.clear();
        try {
            // The second test is needed because both indices are -1 when nothing is selected and
            // the list has no stock entry; without it they would match.
            if (cmbPresets->currentIndex() == FStockIndex && FStockIndex >= 0) {
                std::vector<nesting::StockEntry> estoque =
                    materialsAsStock(window::LoadMaterials(FSettingsFile));
                nesting::nestOnStock(FPecas, parametros, estoque, controle, resultado);
                // Stored only once the placement has succeeded. The report later compares the
                // sheets with this stock, even if the saved materials have changed since.
                FStockCalculado = std::move(estoque);
            } else {
                nesting::ExecutarEncaixe(FPecas, parametros, controle, resultado);
            }
        } catch (...) {
            // Sheets closed before the error stay, but nothing of them can be used.
            FChapasCalculadas = std::move(resultado.Chapas);
            // The labels belong to the replaced sheets. FPreMontagemCalculada is still false and
            // Apply still disabled from CarregarSelecao, which is what keeps the partial sheets
            // from being applied.
            FEtiquetas.reset();
            throw;
        }
        // A usable area below one cell ends the run at its clean-up, with no message.
        if (resultado.GridCols < 1 || resultado.GridRows < 1)
            return;
        FChapasCalculadas = std::move(resultado.Chapas);
        FEtiquetas.reset();
        // Set before the statistics are refreshed, since they look up the shown sheet by this
        // index.
        FIndiceChapaExibida = 0;
        AtualizarEstatisticas();
        AjustarVisualizacao();
        // A run that closed no sheet is not a layout, so Apply, the labels and the preview keep
        // treating the window as not calculated.
        FPreMontagemCalculada = !FChapasCalculadas.empty();
        btnAplicar->setEnabled(FPreMontagemCalculada);
        const std::uint32_t totalMs = platform::tickCount() - t0;
        // Appended to the text AtualizarEstatisticas has just written, so it must follow that
        // call. Moving to another sheet writes the label anew, without the time.
        lblEstatisticas->setText(lblEstatisticas->text() +
                                 qs("\r\n" + nesting::LinhaTempoCalculo(totalMs)));
        // The profile counts the sheets, which the window now holds.
        resultado.Chapas.swap(FChapasCalculadas);
        const std::string perfil = nesting::LinhaPerfilEncaixe(
            cmbModoAngulo->currentIndex(), FPecas.size(), resultado, totalMs, recargaMs);
        // Gives the sheets back to the window. Swapping exchanges the vectors' contents without
        // copying a sheet, so the labels and the preview find the same objects as before.
        resultado.Chapas.swap(FChapasCalculadas);
        NestLog(perfil);
    });
    // Outside guarded(), so the search controls are brought up to date also after an error, an
    // empty selection or an area too small for the grid.
    updateSearchControls();
}

// Refreshes the figures, the navigation and the preview for the sheet at FIndiceChapaExibida. The
// callers set that index first. FPecas.size() counts copies as pieces of their own.
void TFormNesting::AtualizarEstatisticas() {
    const auto estatisticas = nesting::AtualizarEstatisticas(
        FChapasCalculadas, FIndiceChapaExibida, FPecas.size(), FatorUnidade(), SiglaUnidade());
    // Without figures the labels and buttons keep their state; the code below needs at least one
    // sheet to look at.
    if (!estatisticas)
        return;
    std::string navegacao = estatisticas->Navegacao;
    // With grouping on, a sheet that has identical ones is announced as its group. If sheets 0 and
    // 2 of three are alike, showing index 2 gives the text of the group's first sheet with 2 times
    // and a total of 3. A sheet without a twin keeps the plain text.
    if (FGroupSheets->isChecked())
        for (const output::TGrupoChapas &grupo : output::AgruparChapas(FChapasCalculadas))
            if (grupo.vezes() > 1 &&
                std::find(grupo.chapas.begin(), grupo.chapas.end(),
                          static_cast<std::size_t>(FIndiceChapaExibida)) != grupo.chapas.end())
                navegacao = output::RotuloNavegacaoGrupo(
                    *FChapasCalculadas[grupo.primeira()], grupo.vezes(),
                    static_cast<int>(FChapasCalculadas.size()));
    lblNavegacaoChapa->setText(qs(navegacao));
    btnChapaAnterior->setEnabled(estatisticas->AnteriorHabilitado);
    btnChapaProxima->setEnabled(estatisticas->ProximaHabilitado);
    // A sheet of the stock names its size first.
    const std::string tamanho = nesting::stockSheetLine(
        *FChapasCalculadas[static_cast<std::size_t>(std::clamp(
            FIndiceChapaExibida, 0, static_cast<int>(FChapasCalculadas.size()) - 1))],
        FatorUnidade(), SiglaUnidade());
    lblEstatisticas->setText(
        qs(tamanho.empty() ? estatisticas->Estatisticas : tamanho + "\r\n" + estatisticas->Estatisticas));
    lblEstatisticas->setToolTip(qs(estatisticas->Dica));
    pbPreview->update();
}

void TFormNesting::cmbUnidadeChange() {
    // Also set while cmbPresetsChange writes the boxes, so a unit change reported during either
    // update is ignored.
    if (FAtualizandoUnidade)
        return;
    {
        const FlagGuard updating(FAtualizandoUnidade);
        try {
            const int nova = cmbUnidade->currentIndex();
            // The four texts are read and converted before the first box is written, so a
            // conversion that throws leaves them all in the old unit.
            const geometry::CaixasParametros antes{text(edtChapaLargura), text(edtChapaAltura),
                                                   text(edtEspacamento), text(edtMargem)};
            const geometry::CaixasParametros depois =
                geometry::ConverterUnidade(antes, FUnidadeAnterior, nova);
            setBoxText(edtChapaLargura, depois.Largura);
            setBoxText(edtChapaAltura, depois.Altura);
            setBoxText(edtEspacamento, depois.Espacamento);
            setBoxText(edtMargem, depois.Margem);
            // The list already shows the new unit when this handler runs, so the old one has to be
            // remembered here. It moves on only after the boxes are written, which keeps it the
            // unit their texts are in.
            FUnidadeAnterior = nova;
            grpChapa->setTitle(qs(geometry::LegendaChapa(nova)));
            grpUsinagem->setTitle(qs(geometry::LegendaUsinagem(nova)));
        } catch (const std::exception &e) {
            platform::dialogs().showError(i18n::TranslateMessage(e.what()));
        }
    }
    // Called after the block above, when the flag is clear again and the boxes hold their final
    // texts.
    InvalidadarPreMontagem(nullptr);
}

void TFormNesting::cmbPresetsChange() {
    const int indice = cmbPresets->currentIndex();
    // The first entry stands for no preset: the boxes and the layout stay as they are.
    if (indice == 0)
        return;
    if (indice == FStockIndex) {
        // The stock's sheets have their own sizes; the boxes keep theirs.
        InvalidadarPreMontagem(nullptr);
        return;
    }
    {
        const FlagGuard updating(FAtualizandoUnidade);
        try {
            geometry::TamanhoChapa material;
            // The list holds FMaterialCount fixed entries, then the saved materials in the order
            // of FMaterialNames, then perhaps the stock entry. With 8 fixed entries, index 10 is
            // FMaterialNames[2]. Despite its name, FMaterialCount does not count the saved
            // materials.
            const int posicao = indice - FMaterialCount;
            if (indice >= FMaterialCount && posicao < static_cast<int>(FMaterialNames.size()))
                material = materialSize(FSettingsFile, FMaterialNames[posicao]);
            // The texts come in the display unit, width first. Without a result the boxes keep
            // their values.
            if (const auto textos =
                    geometry::TextosPreset(indice, cmbUnidade->currentIndex(), material)) {
                setBoxText(edtChapaLargura, (*textos)[0]);
                setBoxText(edtChapaAltura, (*textos)[1]);
            }
        } catch (const std::exception &e) {
            platform::dialogs().showError(i18n::TranslateMessage(e.what()));
        }
    }
    // As in cmbUnidadeChange, the flag is already clear here and both sizes are in place.
    InvalidadarPreMontagem(nullptr);
}

void TFormNesting::LoadMaterials() {
    // Removing and adding entries can move the current index, which must not be taken for the user
    // choosing a preset.
    const QSignalBlocker block(cmbPresets);
    // Everything after the fixed entries goes, the stock entry included, so the list can be
    // rebuilt as often as needed without duplicates.
    while (cmbPresets->count() > FMaterialCount)
        cmbPresets->removeItem(cmbPresets->count() - 1);
    FMaterialNames.clear();
    // The qualifier is needed: inside the class the plain name means this method, not the function
    // that reads the file.
    const std::vector<SavedMaterial> materials = window::LoadMaterials(FSettingsFile);
    for (const SavedMaterial &material : materials) {
        // The name and the entry are added in step; the other handlers find a material's name by
        // its place in the list.
        FMaterialNames.push_back(material.section);
        cmbPresets->addItem(qs(materialEntryText(material)));
    }
    FStockIndex = -1;
    if (materialsHaveStock(materials)) {
        // The count before adding is the index the new entry gets: 8 fixed entries and 3 materials
        // give 11. It must stay last, or the positions of the materials would no longer match
        // FMaterialNames.
        FStockIndex = cmbPresets->count();
        cmbPresets->addItem(qs(Translate("materials_stock")));
    }
}

void TFormNesting::SaveMaterialClick() {
    guarded([this] {
        // The size is checked before any question is asked, so an invalid box is reported without
        // the user typing a name first.
        const geometry::TamanhoChapa tamanho =
            validateMaterialSize(text(edtChapaLargura), text(edtChapaAltura), FatorUnidade());
        std::string nome;
        if (!platform::dialogs().inputQuery(Translate("save_material_title"),
                                            Translate("material_name"), nome))
            return;
        // The count and the price; without an answer a material keeps the ones it has.
        std::string textoEstoque;
        std::optional<MaterialStock> estoque;
        // A blank name skips the second question. Cancelling that question does not cancel the
        // save; it leaves estoque empty.
        if (!trimMaterialName(nome).empty() &&
            platform::dialogs().inputQuery(Translate("save_material_title"),
                                           Translate("material_stock_prompt"), textoEstoque)) {
            // An answer that can't be read throws before saveMaterial is reached, so nothing is
            // written and guarded() shows the message.
            estoque = parseMaterialStock(textoEstoque);
            if (!estoque)
                throw ConvertError(Translate("error_material_stock"));
        }
        // The null pointer is how saveMaterial learns that no count and price were given.
        const auto secao = saveMaterial(FSettingsFile, FMaterialNames, nome, tamanho,
                                        estoque ? &*estoque : nullptr);
        if (!secao)
            return;
        // Rebuilds FMaterialNames, so the position of the saved material can be looked up only
        // after it.
        LoadMaterials();
        const auto found = std::find(FMaterialNames.begin(), FMaterialNames.end(), *secao);
        if (found != FMaterialNames.end()) {
            // The boxes already hold this size; with signals blocked the selection neither
            // rewrites them nor drops the layout.
            const QSignalBlocker block(cmbPresets);
            cmbPresets->setCurrentIndex(FMaterialCount +
                                        static_cast<int>(found - FMaterialNames.begin()));
        }
    });
}

void TFormNesting::DeleteMaterialClick() {
    guarded([this] {
        const int indice = cmbPresets->currentIndex();
        const int posicao = indice - FMaterialCount;
        // Only saved materials can be deleted. With 8 fixed entries and 3 names, indices 8 to 10
        // pass, while 11, the stock entry, gives position 3 and is refused like the fixed ones.
        if (indice < FMaterialCount || posicao >= static_cast<int>(FMaterialNames.size())) {
            platform::dialogs().messageBox(Translate("select_custom_material"), "Plycado Pro",
                                           platform::MessageIcon::Information,
                                           platform::MessageButtons::Ok);
            return;
        }
        if (platform::dialogs().messageBox(Translate("delete_material_confirm"), "Plycado Pro",
                                           platform::MessageIcon::Question,
                                           platform::MessageButtons::YesNo) !=
            platform::DialogResult::Yes)
            return;
        deleteMaterial(FSettingsFile, FMaterialNames[posicao]);
        LoadMaterials();
        const QSignalBlocker block(cmbPresets);
        // Falls back to the first entry with signals blocked, so the sheet size in the boxes and
        // the shown layout survive the deletion.
        cmbPresets->setCurrentIndex(0);
    });
}

// Collects the window's state into one scene for paintPreview. The scene points at the window's
// own sheets and labels instead of copying them, so it must not outlive this call.
void TFormNesting::pbPreviewPaint(QPainter &painter) {
    PreviewScene scene;
    scene.background = pnlCentral->palette().color(QPalette::Window);
    scene.boxWidth = pbPreview->width();
    scene.boxHeight = pbPreview->height();
    scene.sheetWidthText = text(edtChapaLargura);
    scene.sheetHeightText = text(edtChapaAltura);
    // A sheet of the stock is drawn at its own size.
    if (FIndiceChapaExibida >= 0 &&
        static_cast<std::size_t>(FIndiceChapaExibida) < FChapasCalculadas.size()) {
        const geometry::TChapaResultado &chapa =
            *FChapasCalculadas[static_cast<std::size_t>(FIndiceChapaExibida)];
        // Sheets without a size of their own keep the texts of the boxes.
        if (chapa.LarguraChapaMm > 0 && chapa.AlturaChapaMm > 0) {
            // Turned back into a text in the display unit, because the scene carries the unit
            // factor for both cases: 2750 mm with a factor of 10 becomes 275.
            scene.sheetWidthText = geometry::TextoCaixa(chapa.LarguraChapaMm / FatorUnidade());
            scene.sheetHeightText = geometry::TextoCaixa(chapa.AlturaChapaMm / FatorUnidade());
        }
    }
    scene.marginText = text(edtMargem);
    scene.unitFactor = FatorUnidade();
    scene.drawSheetOutline = FDrawSheetOutline->isChecked();
    // The first paint with labels works them out; later ones use the stored result. Labels and
    // sheets share their index, and the range test covers an index outside the list.
    if (const output::TNestSheetLabels *labels = Etiquetas();
        labels && FIndiceChapaExibida >= 0 &&
        static_cast<std::size_t>(FIndiceChapaExibida) < labels->size())
        scene.labels = &(*labels)[static_cast<std::size_t>(FIndiceChapaExibida)];
    scene.preMontagemCalculada = FPreMontagemCalculada;
    scene.sheets = &FChapasCalculadas;
    scene.shownSheet = FIndiceChapaExibida;
    scene.zoom = FZoomFator;
    scene.pan = FPanOffset;
    paintPreview(painter, scene);
}

void TFormNesting::pbPreviewMouseDown(Qt::MouseButton Button, int X, int Y) {
    if (!startsPanDrag(Button))
        return;
    // Qt keeps the mouse with the pressed widget until the release (implicit capture).
    FArrastandoMouse = true;
    FPontoMouseInicial = QPoint(X, Y);
    pbPreview->setCursor(Qt::SizeAllCursor);
}

void TFormNesting::pbPreviewMouseMove(int X, int Y) {
    if (!FArrastandoMouse)
        return;
    FPanOffset = dragPan(FPanOffset, FPontoMouseInicial, QPoint(X, Y));
    // The start moves along with the pointer, so each call adds only the last step. Dragging from
    // 100 to 110 and then 115 hands over steps of 10 and 5; with a fixed start the second would be
    // 15.
    FPontoMouseInicial = QPoint(X, Y);
    pbPreview->update();
}

void TFormNesting::pbPreviewMouseUp() {
    FArrastandoMouse = false;
    pbPreview->unsetCursor();
}

void TFormNesting::pbPreviewDblClick() {
    AjustarVisualizacao();
}

void TFormNesting::BotaoZoomClick(QObject *Sender) {
    // A missing sender or a sender without the property also gives 0, which fits the view; other
    // values are passed on as zoom steps.
    const int tag = Sender ? Sender->property("tag").toInt() : 0;
    if (tag == 0) {
        AjustarVisualizacao();
        return;
    }
    FZoomFator = zoomByButton(FZoomFator, tag);
    pbPreview->update();
}

// The position is global because the wheel event reaches the window, not the preview, so it is
// mapped to the preview's coordinates. On false, wheelEvent leaves the event to QDialog.
bool TFormNesting::FormMouseWheel(int WheelDelta, QPoint MousePos) {
    if (!pbPreview->rect().contains(pbPreview->mapFromGlobal(MousePos)))
        return false;
    FZoomFator = zoomByWheel(FZoomFator, WheelDelta);
    pbPreview->update();
    return true;
}

void TFormNesting::wheelEvent(QWheelEvent *event) {
    if (FormMouseWheel(event->angleDelta().y(), event->globalPosition().toPoint()))
        event->accept();
    else
        QDialog::wheelEvent(event);
}

void TFormNesting::btnChapaAnteriorClick() {
    // At the first sheet there is no previous index and nothing changes. Otherwise the index is
    // set before the refresh, which reads it and repaints the preview.
    if (const auto indice = previousSheet(FIndiceChapaExibida)) {
        FIndiceChapaExibida = *indice;
        AtualizarEstatisticas();
    }
}

void TFormNesting::btnChapaProximaClick() {
    // Takes the number of sheets as its limit, so the index never passes the last one.
    if (const auto indice =
            nextSheet(FIndiceChapaExibida, static_cast<int>(FChapasCalculadas.size()))) {
        FIndiceChapaExibida = *indice;
        AtualizarEstatisticas();
    }
}

void TFormNesting::btnAplicarClick() {
    if (!FCorelApp || FChapasCalculadas.empty())
        return;
    try {
        nesting::TOpcoesAplicar opcoes;
        // The sizes go as the boxes' texts together with the unit factor that turns them into
        // millimetres.
        opcoes.LarguraTexto = text(edtChapaLargura);
        opcoes.AlturaTexto = text(edtChapaAltura);
        opcoes.FatorUnidade = FatorUnidade();
        opcoes.DesenharContornoChapa = FDrawSheetOutline->isChecked();
        opcoes.PermitirVazados = chkPermitirVazados->isChecked();
        // The window closes only when the sheets were applied; on false it stays open with the
        // layout intact.
        if (nesting::AplicarChapas(FCorelApp, FSourceDocument, FChapasCalculadas, opcoes))
            close();
    } catch (const std::exception &e) {
        platform::dialogs().messageBox(Translate("apply_error") + i18n::TranslateMessage(e.what()),
                                       "Plycado Pro", platform::MessageIcon::Error,
                                       platform::MessageButtons::Ok);
    }
}

// Works out the labels on first use and keeps them until the layout changes. The returned pointer
// refers to FEtiquetas, so callers use it at once and do not store it beyond the next reset.
const output::TNestSheetLabels *TFormNesting::Etiquetas() {
    if (!FPartLabels->isChecked() || !FPreMontagemCalculada || FChapasCalculadas.empty())
        return nullptr;
    if (!FEtiquetas) {
        const PreviewSheet sheet = readPreviewSheet(text(edtChapaLargura), text(edtChapaAltura),
                                                    text(edtMargem), FatorUnidade());
        // While a search runs, the sheets shown point into the copies of the pieces.
        FEtiquetas = output::EtiquetasDasChapas(FChapasCalculadas,
                                                FShownPieces.empty() ? FPecas : FShownPieces,
                                                sheet.widthMm, sheet.heightMm, false);
    }
    return &*FEtiquetas;
}

void TFormNesting::ExportarVetorClick(QObject *Sender) {
    guarded([this, Sender] {
        // The values are matched to the request by position, so their order must follow the
        // struct. The sender picks the format: the SVG button asks for SVG, another sender for the
        // other format.
        const output::VectorExportRequest request{
            FPreMontagemCalculada,          FChapasCalculadas,         Sender == FExportSvgButton,
            text(edtChapaLargura),          text(edtChapaAltura),      FatorUnidade(),
            FDrawSheetOutline->isChecked(), FGroupSheets->isChecked(), Etiquetas()};
        output::ExportarVetor(request);
    });
}

void TFormNesting::GerarRelatorioPdf() {
    guarded([this] {
        const output::ReportInput input{FChapasCalculadas,
                                        FPreMontagemCalculada,
                                        FPecas.size(),
                                        FContornosAproximados,
                                        cmbPresets->currentText().toStdString(),
                                        text(edtChapaLargura),
                                        text(edtChapaAltura),
                                        FatorUnidade(),
                                        SiglaUnidade(),
                                        &FPecas};
        // A changeable copy of the positional values above, so that the optional parts can be set
        // by name.
        output::ReportInput report = input;
        report.groupSheets = FGroupSheets->isChecked();
        report.labels = Etiquetas();
        // Filled only by a run on the stock, so a report on one sheet size gets no stock lines.
        if (!FStockCalculado.empty())
            report.stockLines = nesting::stockUseLines(FChapasCalculadas, FStockCalculado,
                                                          FatorUnidade(), SiglaUnidade());
        output::GerarRelatorioPdf(report);
    });
}

} // namespace lumbrava::window
