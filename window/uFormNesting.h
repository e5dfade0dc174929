#pragma once
// The nesting window: the parameter column, the preview of the computed sheets, the toolbar
// and the commands that load the selection, run the placement, apply, export and report.
// Shown modally with exec(); closing only hides it, the caller destroys it.

#include "bindings/gdiplus/GdiPlusTypes.h"
#include "bindings/platform/Com.h"
#include "bindings/vgcore/VGCore.h"
#include "geometry/NestRecords.h"
#include "nesting/uNestOptimize.h"
#include "nesting/uNestStock.h"
#include "output/uNestLabels.h"
#include "window/uFormNestingWidgets.h"

#include <QDialog>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QTimer;
class QWidget;
class QPainter;

namespace lumbrava::window {

class TPaintBox;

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
    gdiplus::PointF panOffset() const { return FPanOffset; }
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
    // The inner-shapes list: drops the pre-assembly and stores the choice.
    void InnerShapesChange();
    void OptionCaptionClick(QObject *Sender);
    void SheetOutlineClick();
    void GroupSheetsClick();

    void LoadMaterials();
    void SaveMaterialClick();
    void DeleteMaterialClick();

    void BotaoZoomClick(QObject *Sender);
    // The window's wheel: zooms when `MousePos` (global) lies over the preview; false
    // (not handled) otherwise.
    bool FormMouseWheel(int WheelDelta, QPoint MousePos);
    void btnChapaAnteriorClick();
    void btnChapaProximaClick();
    void ExportarVetorClick(QObject *Sender);
    void GerarRelatorioPdf();

    // The search after Calculate (uFormNestingSearch.cpp): starts it from the computed
    // layout, or asks a running one to stop (it then ends keeping the best layout found).
    void SearchButtonClick();
    bool searching() const { return FSearch != nullptr; }
    // What the last search that ended did; empty before one ended.
    const std::optional<nesting::OptimizeSummary> &searchSummary() const { return FSearchSummary; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void buildLayout();
    void FormCreate();
    void FormDestroy();
    void SetupTools();
    void HeaderPaint(QPainter &painter);
    void pbPreviewPaint(QPainter &painter);
    void pbPreviewMouseDown(Qt::MouseButton Button, int X, int Y);
    void pbPreviewMouseMove(int X, int Y);
    void pbPreviewMouseUp();
    void pbPreviewDblClick();
    void CarregarSelecao();
    // Runs `command`; an error escaping it goes to the standard error box and the window
    // stays open.
    void guarded(const std::function<void()> &command);
    void buildToolbar();
    void buildOptions();
    void connectHandlers();
    void addOptionCaption(QCheckBox *box, int number, const std::string &text);
    // The right-hand column: the scrolling parameters above, the figures and the commands
    // below, always in view.
    void buildColumn();
    // The copies box, the search time and its button, and their handlers.
    void buildSearchControls();
    // Copies per part from its box, 1 to 10000; throws Error otherwise.
    int readCopies() const;
    // The list of parts (uFormNestingParts.cpp): a rotation and a number of copies for each
    // part of the selection, kept by the part's shape id (its place when it has none) while
    // the window is open.
    void buildPartsList();
    // Shows the originals of FPecas with their choices.
    void fillPartsList();
    void translatePartsList();
    // Gives the loaded pieces (no copies yet) their part's rotation and copies, `copias`
    // pieces in all of the parts without a number of their own.
    void applyPartChoices(std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas,
                          int copias);
    // The placement parameters of the boxes, as Calculate reads them.
    nesting::TParametrosEncaixe readParameters() const;
    // Ends a running search and waits for it: kept, its best layout becomes the
    // pre-assembly; otherwise everything it made is dropped with the shown layout.
    void stopSearch(bool keep);
    // The timer's look at the running search: the best layout so far and the figures.
    void pollSearch();
    void finishSearch();
    void updateSearchControls();
    void SearchTimeEdited();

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
    TPaintBox *pbPreview = nullptr;

private:
    platform::ComPtr<vgcore::IVGApplication> FCorelApp;
    platform::ComPtr<vgcore::IVGDocument> FSourceDocument;
    std::string FSettingsFile;
    bool FDark = false;
    std::int32_t FMaterialCount = 0;
    std::vector<std::string> FMaterialNames;
    // The preset list's "Stock of the saved materials" entry, -1 when it has none.
    int FStockIndex = -1;
    // The stock the shown layout was calculated on; empty for a layout of one sheet size.
    std::vector<nesting::StockEntry> FStockCalculado;
    QCheckBox *FDarkButton = nullptr;
    detail::ClickLabel *FDarkLabel = nullptr;
    QCheckBox *FAllowMirror = nullptr;
    QCheckBox *FDrawSheetOutline = nullptr;
    QCheckBox *FGroupSheets = nullptr; // identical sheets shown, reported and exported once
    QCheckBox *FPartLabels = nullptr;  // the parts' labels in the preview, the files and the report
    QPushButton *FExportSvgButton = nullptr;
    QPushButton *FExportDxfButton = nullptr;
    QComboBox *FLanguageCombo = nullptr;
    QLabel *FLabelInternas = nullptr;
    QComboBox *FInnerShapes = nullptr; // entries in the order of geometry::TInternas
    std::vector<std::unique_ptr<geometry::TPecaNesting>> FPecas;
    std::vector<std::unique_ptr<geometry::TChapaResultado>> FChapasCalculadas;
    // While a search runs it works on FPecas; the preview shows copies of the pieces, which
    // FChapasCalculadas then points into.
    std::vector<std::unique_ptr<geometry::TPecaNesting>> FShownPieces;
    struct SearchRun;
    std::unique_ptr<SearchRun> FSearch;
    std::optional<nesting::OptimizeSummary> FSearchSummary;
    QLabel *FCopiesLabel = nullptr;
    QLineEdit *FCopiesBox = nullptr;
    QLabel *FPartsLabel = nullptr;
    QTableWidget *FPartsTable = nullptr;
    // The list of parts' choices by key: the angle-mode index (-1: the window's) and the
    // copies (0: the copies box's).
    struct PartChoice {
        int rotation = -1;
        int copies = 0;
    };
    std::map<std::string, PartChoice> FPartChoices;
    QLabel *FSearchTimeLabel = nullptr;
    QLineEdit *FSearchTimeBox = nullptr;
    QPushButton *FSearchButton = nullptr;
    QTimer *FSearchTimer = nullptr;
    // The labels of FChapasCalculadas, worked out when first shown; cleared with the layout.
    std::optional<output::TNestSheetLabels> FEtiquetas;
    // The labels when FPartLabels is checked and there is a layout; null otherwise.
    const output::TNestSheetLabels *Etiquetas();
    std::int32_t FIndiceChapaExibida = 0;
    bool FPreMontagemCalculada = false;
    std::int32_t FContornosAproximados = 0;
    bool FAtualizandoUnidade = false;
    std::int32_t FUnidadeAnterior = 0;
    float FZoomFator = 1.0f;
    gdiplus::PointF FPanOffset{0, 0};
    bool FArrastandoMouse = false;
    QPoint FPontoMouseInicial{0, 0};

    // Run-time containers, also found by name.
    detail::Panel *header_ = nullptr;
    detail::Panel *theme_ = nullptr;
    detail::Panel *toolbar_ = nullptr;
    detail::Panel *footer_ = nullptr;
    detail::Panel *column_ = nullptr;
    detail::Panel *actions_ = nullptr;
    QScrollArea *scrollBox_ = nullptr;
    TPaintBox *brandBox_ = nullptr;
    detail::AlignedChildren aligned_;

    int invalidationCount_ = 0;
    bool destroyed_ = false;
    bool placedOnScreen_ = false;
};

} // namespace lumbrava::window
