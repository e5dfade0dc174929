#include "window/uFormNesting.h"

#include "bindings/platform/Errors.h"
#include "host/uNestLog.h"
#include "window/uFormNestingWidgets.h"

#include <QCloseEvent>

namespace lumbrava::window {

using host::NestLog;

TFormNesting::TFormNesting(QWidget *AOwner, platform::IDispatch *ACorelAppDispatch)
    : QDialog(AOwner) {
    NestLog("Construtor: antes de inherited Create");
    buildLayout();
    NestLog("Construtor: associando Corel");
    if (ACorelAppDispatch != nullptr) {
        FCorelApp = platform::queryInterface<vgcore::IVGApplication>(ACorelAppDispatch);
        if (!FCorelApp)
            throw HostError("Interface não suportada");
    }
    FormCreate();
}

TFormNesting::~TFormNesting() {
    FormDestroy();
}

void TFormNesting::buildLayout() {}

void TFormNesting::FormCreate() {
    NestLog("FormCreate: criando listas");
    FZoomFator = 1.0f;
    FPanOffset = {0, 0};
    NestLog("FormCreate: antes de SetupTools");
    SetupTools();
    setWindowTitle("Plycado Pro");
    ApplyLanguage();
    NestLog("FormCreate: concluído; peças não carregadas automaticamente");
}

void TFormNesting::FormDestroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    FChapasCalculadas.clear();
    FPecas.clear();
    FMaterialNames.clear();
}

void TFormNesting::SetupTools() {}
double TFormNesting::FatorUnidade() const { return 1; }
std::string TFormNesting::SiglaUnidade() const { return "mm"; }
double TFormNesting::FatorUnidadeDocumento() const { return 1; }
void TFormNesting::btnRecarregarClick() {}
void TFormNesting::btnFecharClick() { close(); }
void TFormNesting::btnCalcularClick() {}
void TFormNesting::btnAplicarClick() {}
void TFormNesting::InvalidadarPreMontagem(QObject *) {}
void TFormNesting::AjustarVisualizacao() {}
void TFormNesting::AtualizarEstatisticas() {}
void TFormNesting::cmbUnidadeChange() {}
void TFormNesting::cmbPresetsChange() {}
void TFormNesting::ApplyLanguage() {}
void TFormNesting::LanguageComboChange() {}
void TFormNesting::ApplyTheme() {}
void TFormNesting::DarkLabelClick() {}
void TFormNesting::OptionCaptionClick(QObject *) {}
void TFormNesting::SheetOutlineClick() {}
void TFormNesting::LoadMaterials() {}
void TFormNesting::SaveMaterialClick() {}
void TFormNesting::DeleteMaterialClick() {}
void TFormNesting::BotaoZoomClick(QObject *) {}
void TFormNesting::btnChapaAnteriorClick() {}
void TFormNesting::btnChapaProximaClick() {}
void TFormNesting::ExportarVetorClick(QObject *) {}
void TFormNesting::GerarRelatorioPdf() {}
void TFormNesting::HeaderPaint(QPainter &) {}
void TFormNesting::pbPreviewPaint(QPainter &) {}
void TFormNesting::pbPreviewMouseDown(QMouseEvent *) {}
void TFormNesting::pbPreviewMouseMove(QMouseEvent *) {}
void TFormNesting::pbPreviewMouseUp(QMouseEvent *) {}
void TFormNesting::pbPreviewDblClick() {}
void TFormNesting::FormMouseWheel(QWheelEvent *) {}
void TFormNesting::carregarSelecao() {}
void TFormNesting::applyComboTexts() {}
void TFormNesting::writeBoxes(const std::string &, const std::string &) {}

void TFormNesting::closeEvent(QCloseEvent *event) {
    event->accept();
}
void TFormNesting::done(int result) {
    QDialog::done(result);
}
void TFormNesting::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
}
void TFormNesting::wheelEvent(QWheelEvent *event) {
    QDialog::wheelEvent(event);
}

} // namespace lumbrava::window
