#pragma once
// The nesting window: the parameter column, the preview of the computed sheets, the toolbar
// and the commands that load the selection, run the placement, apply, export and report.
// Shown modally with exec(); closing only hides it, the caller destroys it.

#include "bindings/platform/Com.h"
#include "bindings/vgcore/VGCore.h"
#include "geometry/NestRecords.h"

#include <QDialog>
#include <QPoint>
#include <QPointF>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;
class QWheelEvent;
class QMouseEvent;
class QPainter;

namespace lumbrava::window {

namespace detail {
class Panel;
class PaintBox;
class ClickLabel;
} // namespace detail

class TFormNesting : public QDialog {
public:
    // Builds the window for the host application `ACorelAppDispatch` (may be null). Throws
    // HostError when the object does not offer the application interface.
    TFormNesting(QWidget *AOwner, platform::IDispatch *ACorelAppDispatch);
    ~TFormNesting() override;

    TFormNesting(const TFormNesting &) = delete;
    TFormNesting &operator=(const TFormNesting &) = delete;

    // State read by tests and by the host entry.
    const std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas() const { return FPecas; }
    const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas() const {
        return FChapasCalculadas;
    }
    bool preMontagemCalculada() const { return FPreMontagemCalculada; }
    int indiceChapaExibida() const { return FIndiceChapaExibida; }
    bool dark() const { return FDark; }
    float zoomFator() const { return FZoomFator; }
    QPointF panOffset() const { return FPanOffset; }
    const std::string &settingsFile() const { return FSettingsFile; }
    const std::vector<std::string> &materialNames() const { return FMaterialNames; }
    // How many times the pre-assembly was dropped (InvalidadarPreMontagem past its guard).
    int invalidationCount() const { return invalidationCount_; }

    // Millimetres per display unit and its suffix, from the unit list.
    double FatorUnidade() const;
    std::string SiglaUnidade() const;
    double FatorUnidadeDocumento() const;

    // Commands, as the controls call them.
    void btnRecarregarClick();
    void btnFecharClick();
    void btnCalcularClick();
    void btnAplicarClick();
    void InvalidadarPreMontagem(QObject *Sender);
    void AjustarVisualizacao();
    void AtualizarEstatisticas();

    void cmbUnidadeChange();
    void cmbPresetsChange();

    void ApplyLanguage();
    void LanguageComboChange();
    void ApplyTheme();
    void DarkLabelClick();
    void OptionCaptionClick(QObject *Sender);
    void SheetOutlineClick();

    void LoadMaterials();
    void SaveMaterialClick();
    void DeleteMaterialClick();

    void BotaoZoomClick(QObject *Sender);
    void btnChapaAnteriorClick();
    void btnChapaProximaClick();
    void ExportarVetorClick(QObject *Sender);
    void GerarRelatorioPdf();

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void buildLayout();
    void FormCreate();
    void FormDestroy();
    void SetupTools();
    void HeaderPaint(QPainter &painter);
    void pbPreviewPaint(QPainter &painter);
    void pbPreviewMouseDown(QMouseEvent *event);
    void pbPreviewMouseMove(QMouseEvent *event);
    void pbPreviewMouseUp(QMouseEvent *event);
    void pbPreviewDblClick();
    void FormMouseWheel(QWheelEvent *event);
    // Runs `command`; an error escaping it goes to the standard error box.
    template <class F> void guarded(F &&command);
    void carregarSelecao();
    void applyComboTexts();
    void writeBoxes(const std::string &largura, const std::string &altura);

public:
    // Designed controls (owned by their Qt parents).
    detail::Panel *pnlDireito = nullptr;
    QLabel *lblTitulo = nullptr;
    QPushButton *btnRecarregar = nullptr;
    QLabel *lblUnidade = nullptr;
    QComboBox *cmbUnidade = nullptr;
    QLabel *lblPreset = nullptr;
    QComboBox *cmbPresets = nullptr;
    QGroupBox *grpChapa = nullptr;
    QLabel *lblL = nullptr;
    QLineEdit *edtChapaLargura = nullptr;
    QLabel *lblA = nullptr;
    QLineEdit *edtChapaAltura = nullptr;
    QGroupBox *grpUsinagem = nullptr;
    QLabel *lblEspacamento = nullptr;
    QLineEdit *edtEspacamento = nullptr;
    QLabel *lblMargem = nullptr;
    QLineEdit *edtMargem = nullptr;
    QLabel *lblAng = nullptr;
    QComboBox *cmbModoAngulo = nullptr;
    QLabel *lblOrig = nullptr;
    QComboBox *cmbOrigem = nullptr;
    QCheckBox *chkPermitirVazados = nullptr;
    QCheckBox *chkDividirPorCor = nullptr;
    QLabel *lblEstatisticas = nullptr;
    QPushButton *btnCalcular = nullptr;
    QPushButton *btnAplicar = nullptr;
    QPushButton *btnFechar = nullptr;
    detail::Panel *pnlCentral = nullptr;
    detail::Panel *pnlNavegacao = nullptr;
    QPushButton *btnChapaAnterior = nullptr;
    QLabel *lblNavegacaoChapa = nullptr;
    QPushButton *btnChapaProxima = nullptr;
    detail::PaintBox *pbPreview = nullptr;

private:
    platform::ComPtr<vgcore::IVGApplication> FCorelApp;
    platform::ComPtr<vgcore::IVGDocument> FSourceDocument;
    std::string FSettingsFile;
    bool FDark = false;
    std::int32_t FMaterialCount = 0;
    std::vector<std::string> FMaterialNames;
    QCheckBox *FDarkButton = nullptr;
    detail::ClickLabel *FDarkLabel = nullptr;
    QCheckBox *FAllowMirror = nullptr;
    QCheckBox *FDrawSheetOutline = nullptr;
    QPushButton *FExportSvgButton = nullptr;
    QPushButton *FExportDxfButton = nullptr;
    QComboBox *FLanguageCombo = nullptr;
    std::vector<std::unique_ptr<geometry::TPecaNesting>> FPecas;
    std::vector<std::unique_ptr<geometry::TChapaResultado>> FChapasCalculadas;
    std::int32_t FIndiceChapaExibida = 0;
    bool FPreMontagemCalculada = false;
    std::int32_t FContornosAproximados = 0;
    bool FAtualizandoUnidade = false;
    std::int32_t FUnidadeAnterior = 0;
    float FZoomFator = 1.0f;
    QPointF FPanOffset{0, 0};
    bool FArrastandoMouse = false;
    QPoint FPontoMouseInicial{0, 0};

    int invalidationCount_ = 0;
    bool destroyed_ = false;
};

} // namespace lumbrava::window
