/*
 * Builds the nesting window and carries each control's signal to its handler. The constructor lays
 * out the fixed controls, binds the host application and calls FormCreate, which adds the run-time
 * controls through SetupTools and then puts texts on them with ApplyLanguage. Changes to
 * parameters that affect the layout meet in InvalidadarPreMontagem, which stops the search and
 * drops the computed sheets but keeps the loaded pieces. View options such as the sheet outline,
 * part labels and grouping leave the layout alone. On closing, the search stops first, and sheets
 * are cleared before the pieces they point into.
 */
#include "window/uFormNesting.h"

#include "bindings/platform/Dialogs.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "bindings/platform/Services.h"
#include "diagnostics/uNestLog.h"
#include "geometry/uNestUnits.h"
#include "i18n/uNestI18n.h"
#include "window/uFormNestingSearch.h"
#include "window/uNestMaterials.h"
#include "window/uNestPreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPolygon>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QWindow>

namespace lumbrava::window {

using diagnostics::NestLog;
using i18n::Translate;

namespace {

// Reads the bytes as UTF-8, as fromStdString does, so accented and Cyrillic texts come through
// whole.
QString qs(const std::string &text) {
    return QString::fromStdString(text);
}

// The result is a copy in the language current at the call. A widget given such a text keeps it
// until ApplyLanguage sets it again.
QString txt(const char *key) {
    return qs(Translate(key));
}

// The size is in pixels, not points, because the controls are placed at fixed pixel positions; a
// point size would grow with the logical DPI and overrun them. Where the family is not installed,
// Qt picks a substitute.
QFont pixelFont(int pixels, bool bold = false) {
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

const QColor kLightBack(246, 248, 251);
const QColor kLightText(30, 42, 60);
const QColor kDarkBack(24, 32, 46);
const QColor kDarkText(229, 236, 245);
const QColor kLightCentral(232, 238, 245);
const QColor kDarkCentral(16, 23, 35);
const QColor kHeaderBack(14, 23, 43);
const QColor kAccent(34, 211, 178);
const QColor kTagline(163, 179, 200);

// Entries of the inner-shapes list, in the order of geometry::TInternas.
const char *const kInnerShapeKeys[] = {"inner_by_drawing", "inner_keep", "inner_apart"};

// Fixed entries of the language list, each in its own language.
const char *const kLanguageNames[] = {"Português", "Español", "English", "Русский"};

// Hands back the widget it was given with its own static type, so creating, naming and storing fit
// in one expression.
template <class W> W *named(W *widget, const char *name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Only the position is set here. A label outside a layout does not grow when its text changes, so
// ApplyLanguage calls adjustSize() once the real text is in.
QLabel *label(QWidget *parent, const char *name, int x, int y, bool bold = false) {
    auto *l = named(new QLabel(parent), name);
    l->move(x, y);
    if (bold)
        l->setFont(pixelFont(12, true));
    return l;
}

// The text goes in through the constructor, before connectHandlers has run, so the starting values
// trigger no invalidation.
QLineEdit *edit(QWidget *parent, const char *name, int x, int y, int w, int h, const char *text) {
    auto *e = named(new QLineEdit(QString::fromLatin1(text), parent), name);
    e->setGeometry(x, y, w, h);
    return e;
}

// The list starts empty. Qt selects the first entry added to an empty list, so a combo filled
// afterwards shows entry 0 until the code picks another.
QComboBox *combo(QWidget *parent, const char *name, int x, int y, int w, int h) {
    auto *c = named(new QComboBox(parent), name);
    c->setGeometry(x, y, w, h);
    return c;
}

// Background and text of a window or panel; its children inherit only these two roles, so
// buttons keep the system look.
void setPanelColours(QWidget *widget, const QColor &back, const QColor &text) {
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, back);
    p.setColor(QPalette::WindowText, text);
    widget->setPalette(p);
}

// Text colour of a label, group box or check box (a check box's tick keeps the indicator's
// own colours, so it stays visible on the light box in the dark theme).
void setTextColour(QWidget *widget, const QColor &text) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, text);
    widget->setPalette(p);
}

// Background and text of an edit box or drop-down list.
void setFieldColours(QWidget *widget, const QColor &back, const QColor &text) {
    QPalette p = widget->palette();
    // Widget styles differ in the role they paint a field with, a drop-down list often with
    // Button, so the three background roles get the same colour, and so do the three text roles
    // below.
    for (const auto role : {QPalette::Base, QPalette::Window, QPalette::Button})
        p.setColor(role, back);
    for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(role, text);
    widget->setPalette(p);
}

// The parameter column's scroll bar: groove and arrows in the dark panel's colours, a handle
// a little lighter so that it stays visible; the light theme keeps the toolkit's look.
void setScrollBarColours(QScrollBar *bar, bool dark) {
    if (!dark) {
        // A default palette has no role set explicitly, so assigning it removes the dark overrides
        // and the bar inherits its colours again.
        bar->setPalette(QPalette());
        return;
    }
    const QColor handle(58, 72, 94);
    QPalette p = bar->palette();
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase})
        p.setColor(role, kDarkBack);
    // The factors are percentages of brightness: lighter(130) takes the handle's strongest channel
    // from 94 to about 122, and darker(130) takes that of kDarkBack from 46 to about 35. These
    // shades draw the edges of the handle and the groove.
    p.setColor(QPalette::Button, handle);
    p.setColor(QPalette::Light, handle.lighter(130));
    p.setColor(QPalette::Midlight, handle.lighter(115));
    p.setColor(QPalette::Mid, handle.darker(120));
    p.setColor(QPalette::Dark, kDarkBack.darker(130));
    p.setColor(QPalette::Shadow, kDarkBack.darker(160));
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        p.setColor(role, kDarkText);
    bar->setPalette(p);
}

} // namespace

// The controls must exist before FormCreate, which reads the unit list at once. A null dispatch
// leaves FCorelApp unset and the window still opens; an object without the needed interface raises
// HostError. In that case the destructor does not run, so FormDestroy is not called, though the
// members and child widgets already made are still released.
TFormNesting::TFormNesting(QWidget *AOwner, platform::IDispatch *ACorelAppDispatch)
    : QDialog(AOwner) {
    NestLog("Construtor: antes de inherited Create");
    buildLayout();
    NestLog("Construtor: associando Corel");
    if (ACorelAppDispatch != nullptr) {
        FCorelApp = platform::queryInterface<vgcore::IVGApplication>(ACorelAppDispatch);
        if (!FCorelApp)
            throw HostError("Interface não suportada.");
    }
    FormCreate();
}

// The child widgets are deleted later, by the base class destructor, so FormDestroy can still
// reach the controls while it stops the search.
TFormNesting::~TFormNesting() {
    FormDestroy();
}

// The designed controls: the parameter column and the central preview with its navigation.
void TFormNesting::buildLayout() {
    setObjectName(QStringLiteral("FormNesting"));
    setFont(pixelFont(12));
    resize(1180, 780);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres the client area without its frame; showEvent corrects the place once the frame
        // is known. On a free area of 1920 x 1040 at the origin the centre is (959, 519), which
        // puts the window at (369, 129).
        move(area.center() - QPoint(1180 / 2, 780 / 2));
    }

    // The form is only the first parent. buildColumn hands this panel to the scroll area and
    // replaces the height of 701 with a fixed 746.
    pnlDireito = named(new detail::Panel(this), "pnlDireito");
    pnlDireito->resize(360, 701);
    lblTitulo = label(pnlDireito, "lblTitulo", 16, 16);
    lblTitulo->setFont(pixelFont(16, true));
    btnRecarregar = named(new QPushButton(pnlDireito), "btnRecarregar");
    // Lies over the unit row, which starts at the same height. SetupTools hides the button, and
    // that is what leaves the unit list visible and clickable.
    btnRecarregar->setGeometry(16, 50, 308, 32);
    lblUnidade = label(pnlDireito, "lblUnidade", 16, 53, true);
    cmbUnidade = combo(pnlDireito, "cmbUnidade", 110, 50, 214, 23);
    for (const char *key : {"mm", "cm", "inch"})
        cmbUnidade->addItem(txt(key));
    cmbUnidade->setCurrentIndex(geometry::kUnidadeMm);
    lblPreset = label(pnlDireito, "lblPreset", 16, 88, true);
    cmbPresets = combo(pnlDireito, "cmbPresets", 110, 85, 214, 23);
    for (int i = 0; i < geometry::FMaterialCount; ++i)
        cmbPresets->addItem(qs(geometry::TextoPreset(i)));
    cmbPresets->setCurrentIndex(1);

    grpChapa = named(new QGroupBox(pnlDireito), "grpChapa");
    grpChapa->setGeometry(16, 121, 308, 84);
    lblL = label(grpChapa, "lblL", 12, 25);
    // This 1220 and the 2440 below are plain numbers that go with the unit selected above.
    // Starting with another unit would need other texts here.
    edtChapaLargura = edit(grpChapa, "edtChapaLargura", 160, 22, 135, 23, "1220");
    lblA = label(grpChapa, "lblA", 12, 54);
    edtChapaAltura = edit(grpChapa, "edtChapaAltura", 160, 51, 135, 23, "2440");

    grpUsinagem = named(new QGroupBox(pnlDireito), "grpUsinagem");
    grpUsinagem->setGeometry(16, 215, 308, 286);
    lblEspacamento = label(grpUsinagem, "lblEspacamento", 12, 25);
    edtEspacamento = edit(grpUsinagem, "edtEspacamento", 175, 22, 120, 23, "15");
    lblMargem = label(grpUsinagem, "lblMargem", 12, 54);
    edtMargem = edit(grpUsinagem, "edtMargem", 175, 51, 120, 23, "15");
    lblAng = label(grpUsinagem, "lblAng", 12, 83);
    cmbModoAngulo = combo(grpUsinagem, "cmbModoAngulo", 90, 80, 205, 23);
    // The order is fixed by use elsewhere: SetupTools selects entry 5, ApplyLanguage falls back to
    // it, and ApplyLanguage renames the entries by position from an array in this same order.
    for (const char *key : {"angle_10", "angle_30", "angle_45", "angle_90", "angle_0",
                            "angle_auto_fast", "angle_180"})
        cmbModoAngulo->addItem(txt(key));
    lblOrig = label(grpUsinagem, "lblOrig", 12, 106);
    cmbOrigem = combo(grpUsinagem, "cmbOrigem", 90, 103, 205, 23);
    for (const char *key : {"bottom_left", "top_left", "bottom_right", "top_right"})
        cmbOrigem->addItem(txt(key));
    cmbOrigem->setCurrentIndex(0);
    chkPermitirVazados = named(new QCheckBox(grpUsinagem), "chkPermitirVazados");
    // Just wide enough for the tick box. The caption is a separate label that addOptionCaption
    // puts beside it.
    chkPermitirVazados->setGeometry(12, 132, 18, 17);
    chkPermitirVazados->setChecked(true);
    chkDividirPorCor = named(new QCheckBox(grpUsinagem), "chkDividirPorCor");
    chkDividirPorCor->setGeometry(12, 153, 18, 17);

    lblEstatisticas = named(new QLabel(pnlDireito), "lblEstatisticas");
    // A provisional place that would overlap grpUsinagem, which reaches down to 215 + 286 = 501.
    // buildColumn moves the label and the three command buttons below into the fixed area under
    // the parameters.
    lblEstatisticas->setGeometry(16, 491, 308, 90);
    lblEstatisticas->setWordWrap(true);
    lblEstatisticas->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblEstatisticas->setFont(pixelFont(12, true));
    btnCalcular = named(new QPushButton(pnlDireito), "btnCalcular");
    btnCalcular->setGeometry(16, 587, 308, 32);
    btnCalcular->setFont(pixelFont(13, true));
    btnCalcular->setCursor(Qt::PointingHandCursor);
    btnAplicar = named(new QPushButton(pnlDireito), "btnAplicar");
    btnAplicar->setGeometry(16, 623, 308, 32);
    btnAplicar->setFont(pixelFont(13, true));
    btnAplicar->setCursor(Qt::PointingHandCursor);
    // Nothing has been computed yet, so there is nothing to apply. InvalidadarPreMontagem disables
    // the button again whenever the layout is dropped.
    btnAplicar->setEnabled(false);
    btnFechar = named(new QPushButton(pnlDireito), "btnFechar");
    btnFechar->setGeometry(16, 659, 308, 28);
    btnFechar->setCursor(Qt::PointingHandCursor);

    pnlCentral = named(new detail::Panel(this), "pnlCentral");
    pnlNavegacao = named(new detail::Panel(pnlCentral), "pnlNavegacao");
    pnlNavegacao->resize(100, 42);
    btnChapaAnterior = named(new QPushButton(pnlNavegacao), "btnChapaAnterior");
    btnChapaAnterior->resize(95, 42);
    btnChapaAnterior->setCursor(Qt::PointingHandCursor);
    btnChapaAnterior->setEnabled(false);
    lblNavegacaoChapa = named(new QLabel(pnlNavegacao), "lblNavegacaoChapa");
    lblNavegacaoChapa->setAlignment(Qt::AlignCenter);
    lblNavegacaoChapa->setFont(pixelFont(13, true));
    btnChapaProxima = named(new QPushButton(pnlNavegacao), "btnChapaProxima");
    btnChapaProxima->resize(95, 42);
    btnChapaProxima->setCursor(Qt::PointingHandCursor);
    btnChapaProxima->setEnabled(false);
    pnlNavegacao->align(btnChapaAnterior, detail::Align::Left);
    pnlNavegacao->align(btnChapaProxima, detail::Align::Right);
    pnlNavegacao->align(lblNavegacaoChapa, detail::Align::Client);
    pbPreview = named(new TPaintBox(pnlCentral), "pbPreview");
    pnlCentral->align(pnlNavegacao, detail::Align::Top);
    pnlCentral->align(pbPreview, detail::Align::Client);
}

// ApplyLanguage has to come after SetupTools, because it uses labels and lists that SetupTools
// creates without testing them for null. It also replaces most of the captions that SetupTools
// writes.
void TFormNesting::FormCreate() {
    NestLog("FormCreate: criando listas");
    FPecas.clear();
    FChapasCalculadas.clear();
    FEtiquetas.reset();
    FUnidadeAnterior = cmbUnidade->currentIndex();
    FZoomFator = 1.0f;
    FPanOffset = {0, 0};
    NestLog("FormCreate: antes de SetupTools");
    SetupTools();
    setWindowTitle(QStringLiteral("Plycado Pro"));
    ApplyLanguage();
    lblEstatisticas->setText(txt("ready"));
    NestLog("FormCreate: concluído; peças não carregadas automaticamente");
}

// The destroyed_ flag makes a second call harmless: it returns before touching anything. The
// search is stopped before the lists are cleared, so that it is not left working on sheets and
// pieces that are going away.
void TFormNesting::FormDestroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    stopSearch(false);
    // Sheets point into the pieces: they go first.
    FChapasCalculadas.clear();
    FEtiquetas.reset();
    FPecas.clear();
    FMaterialNames.clear();
}

// The run-time half of the window: header, toolbar, footer, scroll box, extra options,
// stored materials and theme.
void TFormNesting::SetupTools() {
    setMinimumSize(1050, 680);
    // Comes first because it creates column_, which is added to the alignment below, and the
    // scroll box and actions panel that ApplyTheme colours.
    buildColumn();

    try {
        FSettingsFile = materialsFilePath();
    } catch (const Error &e) {
        // Without its folder the window still works; saving a material or the theme reports.
        NestLog(std::string("SetupTools: ") + e.className() + " - " + e.what());
        FSettingsFile = platform::joinPath(
            platform::joinPath(platform::appDataFolder(), "LumbravaData"), "materiais.ini");
    }
    // Counted before LoadMaterials runs, while the list holds just the presets that buildLayout
    // put in.
    FMaterialCount = cmbPresets->count();
    FMaterialNames.clear();

    toolbar_ = named(new detail::Panel(this), "PlycadoToolbar");
    toolbar_->resize(width(), 48);
    header_ = named(new detail::Panel(this), "PlycadoHeader");
    header_->resize(width(), 78);
    aligned_.add(header_, detail::Align::Top);
    aligned_.add(toolbar_, detail::Align::Top);

    brandBox_ = named(new TPaintBox(header_), "PlycadoBrand");
    brandBox_->resize(400, 78);
    brandBox_->OnPaint = [this](QPainter &painter) { HeaderPaint(painter); };
    header_->align(brandBox_, detail::Align::Left);

    footer_ = named(new detail::Panel(this), "PlycadoFooter");
    footer_->resize(width(), 28);
    footer_->setFont(pixelFont(11));
    footer_->setCaption(QStringLiteral("Plycado Pro  |  Desenvolvido por Lumbrava"));
    aligned_.add(footer_, detail::Align::Bottom);
    aligned_.add(column_, detail::Align::Right);
    aligned_.add(pnlCentral, detail::Align::Client);

    // Temporary text, like the material label below and the caption of btnCalcular: ApplyLanguage
    // writes all three again in the chosen language.
    lblTitulo->setText(QStringLiteral("Configurar produção"));
    lblPreset->setText(QStringLiteral("Material:"));
    btnRecarregar->hide();
    btnRecarregar->setFocusPolicy(Qt::NoFocus);

    {
        const QSignalBlocker block(cmbModoAngulo);
        cmbModoAngulo->setItemText(5, txt("angle_auto_fast"));
        // Moves the start choice from entry 0, where filling the list had left it, to entry 5,
        // "angle_auto_fast".
        cmbModoAngulo->setCurrentIndex(5);
    }
    cmbModoAngulo->setToolTip(txt("angle_fast_hint"));

    buildOptions();
    buildSearchControls();

    btnCalcular->setText(QStringLiteral("Calcular encaixe"));
    lblEstatisticas->setFont(pixelFont(12, true));

    theme_ = named(new detail::Panel(header_), "PlycadoTheme");
    theme_->resize(145, 78);
    header_->align(theme_, detail::Align::Right);
    FDarkButton = named(new QCheckBox(theme_), "FDarkButton");
    FDarkButton->resize(24, 78);
    FDarkLabel = named(new detail::ClickLabel(theme_), "FDarkLabel");
    FDarkLabel->setText(QStringLiteral("Modo escuro"));
    FDarkLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FDarkLabel->setCursor(Qt::PointingHandCursor);
    FDarkLabel->setAttribute(Qt::WA_TranslucentBackground);
    FDarkLabel->onClick = [this] { DarkLabelClick(); };
    theme_->align(FDarkButton, detail::Align::Left);
    theme_->align(FDarkLabel, detail::Align::Client);
    // The header's colours are the same in both themes.
    setPanelColours(header_, kHeaderBack, Qt::white);
    setPanelColours(theme_, kHeaderBack, Qt::white);
    setTextColour(FDarkLabel, Qt::white);
    setTextColour(FDarkButton, Qt::white);

    buildToolbar();

    pbPreview->setToolTip(QStringLiteral("Roda: zoom | Arrastar: mover | Duplo clique: ajustar"));
    pbPreview->OnPaint = [this](QPainter &painter) { pbPreviewPaint(painter); };
    pbPreview->OnMouseDown = [this](Qt::MouseButton b, int x, int y) {
        pbPreviewMouseDown(b, x, y);
    };
    pbPreview->OnMouseMove = [this](int x, int y) { pbPreviewMouseMove(x, y); };
    pbPreview->OnMouseUp = [this](Qt::MouseButton, int, int) { pbPreviewMouseUp(); };
    pbPreview->OnDblClick = [this] { pbPreviewDblClick(); };

    // Needs all the controls to exist. The stored options restored below do not set off these
    // handlers, since activated and clicked answer the user and not setCurrentIndex or setChecked;
    // otherwise loading a setting would at once write it back.
    connectHandlers();
    // No button answers the Enter key of an edit box: the window has no default button.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        // In a dialog Qt makes push buttons auto-default, so this has to be turned off one by one.
        // The loop finds only buttons that already exist, so one created after this point would
        // answer Enter again.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // Gives the panels their first real places; from here on resizeEvent repeats this for each new
    // size.
    aligned_.place(rect());

    LoadMaterials();
    {
        const QSignalBlocker block(FDarkButton);
        FDarkButton->setChecked(readDarkTheme(FSettingsFile));
    }
    FInnerShapes->setCurrentIndex(readInnerShapes(FSettingsFile));
    FGroupSheets->setChecked(readGroupSheets(FSettingsFile));
    try {
        // Runs after the stored state of FDarkButton is restored, because it takes the theme from
        // that box, and after the controls are built, because it colours the children it finds at
        // that moment.
        ApplyTheme();
    } catch (const Error &e) {
        // A theme that cannot be stored must not keep the window from opening.
        NestLog(std::string("ApplyTheme: ") + e.className() + " - " + e.what());
    }
}

// Splits the right-hand column in two: the parameters in a scroll area, and below them a panel
// with the figures, the search controls and the commands. On a low window the parameters scroll
// while the commands stay in reach.
void TFormNesting::buildColumn() {
    column_ = named(new detail::Panel(this), "PlycadoColumn");
    column_->resize(360, height());
    scrollBox_ = named(new QScrollArea(column_), "PlycadoScrollBox");
    scrollBox_->setFrameShape(QFrame::NoFrame);
    scrollBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The copies of every part close the parameters.
    FCopiesLabel = label(pnlDireito, "FCopiesLabel", 16, 514, true);
    // grpUsinagem ends at 501, so this row at 511 clears it by 10 pixels. A taller group means
    // moving this row down and raising the panel's fixed height below.
    FCopiesBox = edit(pnlDireito, "FCopiesBox", 191, 511, 120, 23, "1");
    buildPartsList();
    // With setWidgetResizable(true) the scroll area would otherwise squeeze the panel into its
    // viewport. The fixed height prevents that and makes the scroll bar appear when fewer than 746
    // pixels are free.
    pnlDireito->setFixedHeight(746);
    // The scroll area becomes the panel's parent and owner here, so the panel is deleted with it.
    scrollBox_->setWidget(pnlDireito);
    scrollBox_->setWidgetResizable(true);

    // The figures (eight lines: a sheet's six, the time or the search, one to spare) and the
    // commands, below the parameters.
    actions_ = named(new detail::Panel(column_), "PlycadoActions");
    // Measured from the font so that the eight lines fit whatever font is in use. With a line
    // spacing of 16 the label is 16 * 8 + 6 = 134 high and y becomes 146; the buttons then stand
    // at 180, 216 and 252, and the panel is 288 high.
    const int figuresHeight = QFontMetrics(lblEstatisticas->font()).lineSpacing() * 8 + 6;
    lblEstatisticas->setParent(actions_);
    lblEstatisticas->setGeometry(16, 6, 308, figuresHeight);
    const int y = 6 + figuresHeight + 6;
    FSearchTimeLabel = label(actions_, "FSearchTimeLabel", 16, y + 6);
    FSearchTimeBox = edit(actions_, "FSearchTimeBox", 180, y + 2, 56, 24, "");
    FSearchButton = named(new QPushButton(actions_), "FSearchButton");
    FSearchButton->setGeometry(244, y, 80, 28);
    FSearchButton->setCursor(Qt::PointingHandCursor);
    FSearchButton->setEnabled(false);
    // setParent puts a widget at (0, 0) of its new parent, so the moves below must follow it. The
    // sizes given in buildLayout are kept.
    for (QPushButton *b : {btnCalcular, btnAplicar, btnFechar})
        b->setParent(actions_);
    btnCalcular->move(16, y + 34);
    btnAplicar->move(16, y + 70);
    btnFechar->move(16, y + 106);
    actions_->resize(360, y + 106 + 28 + 8);
    column_->align(actions_, detail::Align::Bottom);
    column_->align(scrollBox_, detail::Align::Client);
}

// The run-time options and the caption labels of every option.
void TFormNesting::buildOptions() {
    FAllowMirror = named(new QCheckBox(grpUsinagem), "FAllowMirror");
    FAllowMirror->setGeometry(12, 174, 280, 16);
    // The numbers 0 to 5 tie each caption to its box in OptionCaptionClick and to its text in the
    // captions array of ApplyLanguage. A new option needs its entry in all three places.
    addOptionCaption(chkPermitirVazados, 0, "Permitir peças dentro de vazados");
    addOptionCaption(chkDividirPorCor, 1, "Separar chapas por cor do objeto");
    addOptionCaption(FAllowMirror, 2, "Permitir espelhar peças individualmente");
    FDrawSheetOutline = named(new QCheckBox(grpUsinagem), "FDrawSheetOutline");
    FDrawSheetOutline->setGeometry(12, 194, 280, 16);
    FDrawSheetOutline->setChecked(true);
    addOptionCaption(FDrawSheetOutline, 3, Translate("sheet_outline"));
    FLabelInternas = label(grpUsinagem, "FLabelInternas", 12, 219);
    FInnerShapes = combo(grpUsinagem, "FInnerShapes", 150, 216, 145, 23);
    for (const char *key : kInnerShapeKeys)
        FInnerShapes->addItem(txt(key));
    FGroupSheets = named(new QCheckBox(grpUsinagem), "FGroupSheets");
    FGroupSheets->setGeometry(12, 244, 280, 16);
    addOptionCaption(FGroupSheets, 4, Translate("group_sheets"));
    FPartLabels = named(new QCheckBox(grpUsinagem), "FPartLabels");
    FPartLabels->setGeometry(12, 265, 280, 16);
    addOptionCaption(FPartLabels, 5, Translate("part_labels"));
}

// Replaces the box's own text with a clickable label, so the caption gets its own colour, font and
// cursor. The label starts 22 pixels right of the box: for a box at (12, 132) it covers x from 34
// to 298, inside the group's 308.
void TFormNesting::addOptionCaption(QCheckBox *box, int number, const std::string &text) {
    box->setText(QString());
    // Cuts boxes made 280 wide down to the indicator; at full width they would lie under the
    // caption.
    box->resize(18, box->height());
    auto *caption = new detail::ClickLabel(grpUsinagem);
    // ApplyLanguage finds the label again by this name, and OptionCaptionClick reads the "tag"
    // property set below. Both carry the same number.
    caption->setObjectName(QStringLiteral("OptionCaption%1").arg(number));
    caption->setGeometry(box->x() + 22, box->y() + 1, 264, 16);
    caption->setText(qs(text));
    caption->setFont(font());
    caption->setCursor(Qt::PointingHandCursor);
    caption->setAttribute(Qt::WA_TranslucentBackground);
    caption->setProperty("tag", number);
    caption->onClick = [this, caption] { OptionCaptionClick(caption); };
}

void TFormNesting::buildToolbar() {
    struct ToolButton {
        int x;
        int w;
        const char *text;
        bool translated;
        int tag;
    };
    // A button's place in this table becomes its number, and the number picks the handler in the
    // switch below and the text in ApplyLanguage, which expects ToolButton3 to ToolButton6.
    // Inserting a row anywhere but at the end shifts both.
    const ToolButton buttons[] = {
        {16, 75, "Zoom +", false, 1},         {96, 75, "Zoom -", false, -1},
        {176, 75, "zoom_fit", true, 0},       {276, 140, "report_pdf", true, 0},
        {440, 140, "save_material", true, 0}, {592, 140, "delete_material", true, 0},
    };
    int number = 0;
    for (const ToolButton &b : buttons) {
        auto *button = new QPushButton(toolbar_);
        button->setGeometry(b.x, 7, b.w, 30);
        // Rows marked as translated hold a text key; the two zoom captions are shown as written
        // and stay the same in every language.
        button->setText(b.translated ? txt(b.text) : QString::fromUtf8(b.text));
        button->setProperty("tag", b.tag);
        ++number;
        button->setObjectName(QStringLiteral("ToolButton%1").arg(number));
        switch (number) {
        case 1:
        case 2:
        case 3:
            // The button is captured by value because the variable ends with each turn of the
            // loop. BotaoZoomClick receives the button itself and so can read its tag.
            connect(button, &QPushButton::clicked, this,
                    [this, button] { BotaoZoomClick(button); });
            break;
        case 4:
            connect(button, &QPushButton::clicked, this, [this] { GerarRelatorioPdf(); });
            break;
        case 5:
            connect(button, &QPushButton::clicked, this, [this] { SaveMaterialClick(); });
            break;
        default:
            connect(button, &QPushButton::clicked, this, [this] { DeleteMaterialClick(); });
            break;
        }
    }
    FExportSvgButton = named(new QPushButton(QStringLiteral("SVG"), toolbar_), "FExportSvgButton");
    FExportSvgButton->setGeometry(744, 7, 82, 30);
    FExportDxfButton = named(new QPushButton(QStringLiteral("DXF"), toolbar_), "FExportDxfButton");
    FExportDxfButton->setGeometry(834, 7, 82, 30);
    for (QPushButton *button : {FExportSvgButton, FExportDxfButton})
        connect(button, &QPushButton::clicked, this,
                [this, button] { ExportarVetorClick(button); });

    FLanguageCombo = named(new QComboBox(toolbar_), "FLanguageCombo");
    FLanguageCombo->setGeometry(930, 10, 112, 25);
    for (const char *name : kLanguageNames)
        FLanguageCombo->addItem(QString::fromUtf8(name));
    // The list position is the language number, here and in LanguageComboChange, so kLanguageNames
    // must keep the order used by i18n::SetLanguage.
    FLanguageCombo->setCurrentIndex(i18n::CurrentLanguage());
}

// Meant to run once: a second call would connect each handler twice. The four edit boxes use
// textChanged, which also fires when code sets their text, so such code needs FAtualizandoUnidade
// set if the layout is to survive.
void TFormNesting::connectHandlers() {
    connect(btnRecarregar, &QPushButton::clicked, this, [this] { btnRecarregarClick(); });
    connect(btnFechar, &QPushButton::clicked, this, [this] { btnFecharClick(); });
    connect(btnCalcular, &QPushButton::clicked, this, [this] { btnCalcularClick(); });
    connect(btnAplicar, &QPushButton::clicked, this, [this] { btnAplicarClick(); });
    connect(btnChapaAnterior, &QPushButton::clicked, this, [this] { btnChapaAnteriorClick(); });
    connect(btnChapaProxima, &QPushButton::clicked, this, [this] { btnChapaProximaClick(); });
    for (QLineEdit *box : {edtChapaLargura, edtChapaAltura, edtEspacamento, edtMargem})
        connect(box, &QLineEdit::textChanged, this, [this, box] { InvalidadarPreMontagem(box); });
    // Lists react to the user's choice only (also of the entry already shown), never to a
    // selection set by the code.
    for (QComboBox *list : {cmbModoAngulo, cmbOrigem})
        connect(list, &QComboBox::activated, this, [this, list] { InvalidadarPreMontagem(list); });
    connect(FInnerShapes, &QComboBox::activated, this, [this] { InnerShapesChange(); });
    // clicked stays silent on setChecked, so code that ticks one of these boxes has to call the
    // handler itself, as OptionCaptionClick does.
    for (QCheckBox *box : {chkPermitirVazados, chkDividirPorCor, FAllowMirror})
        connect(box, &QCheckBox::clicked, this, [this, box] { InvalidadarPreMontagem(box); });
    connect(FDrawSheetOutline, &QCheckBox::clicked, this, [this] { SheetOutlineClick(); });
    connect(FGroupSheets, &QCheckBox::clicked, this, [this] { GroupSheetsClick(); });
    // Shares the outline's handler, since part labels too need no more than a repaint.
    connect(FPartLabels, &QCheckBox::clicked, this, [this] { SheetOutlineClick(); });
    connect(FDarkButton, &QCheckBox::clicked, this, [this] { guarded([this] { ApplyTheme(); }); });
    connect(cmbUnidade, &QComboBox::activated, this, [this] { cmbUnidadeChange(); });
    connect(cmbPresets, &QComboBox::activated, this, [this] { cmbPresetsChange(); });
    connect(FLanguageCombo, &QComboBox::activated, this, [this] { LanguageComboChange(); });
}

// For a visible dialog the base handler calls reject(), which comes to done() below, so
// stopSearch(true) can run twice for one close and must accept that.
void TFormNesting::closeEvent(QCloseEvent *event) {
    stopSearch(true);
    // Closing only hides the window (and ends exec()); the caller destroys it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QDialog::closeEvent(event);
}

// accept() and reject() both end here without a close event, so the search has to be stopped in
// this method too. The base call then hides the window and sets the result that exec() returns.
void TFormNesting::done(int result) {
    stopSearch(true);
    setAttribute(Qt::WA_DeleteOnClose, false);
    QDialog::done(result);
}

void TFormNesting::keyPressEvent(QKeyEvent *event) {
    // A dialog closes on Esc; this window closes only by its close button, the title bar or
    // a successful apply, so Esc never discards a computed layout.
    if (event->matches(QKeySequence::Cancel)) {
        // Accepting the event ends its journey; an ignored key would be passed on to the parent
        // widget.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormNesting::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Places the window once, at its first showing by the program, so that a position the user
    // chose later is kept. Spontaneous events come from the window system, for instance when a
    // minimised window is restored.
    if (placedOnScreen_ || event->spontaneous())
        return;
    placedOnScreen_ = true;
    const QScreen *shownOn = screen();
    if (shownOn == nullptr)
        return;
    // Until the window is mapped the window system has not said how wide its frame is; take
    // a usual title bar and border meanwhile.
    QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    // The order is left, top, right, bottom, so 32 stands for the title bar and 4 for each border.
    // Margins count as null when all four are zero.
    if (frame.isNull())
        frame = QMargins(4, 32, 4, 4);
    setGeometry(
        detail::startingGeometry(geometry(), minimumSize(), frame, shownOn->availableGeometry()));
}

void TFormNesting::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    aligned_.place(rect());
}

void TFormNesting::btnFecharClick() {
    close();
}

// Drops the computed layout after a change of parameters; the pieces stay loaded, so a new
// calculation can start from them. While FAtualizandoUnidade is set it does nothing, because the
// code itself is then changing the controls. The search is stopped before the sheets are cleared.
// The sender is not used, so any control may pass itself or null.
void TFormNesting::InvalidadarPreMontagem(QObject *) {
    if (FAtualizandoUnidade)
        return;
    stopSearch(false);
    ++invalidationCount_;
    FPreMontagemCalculada = false;
    FChapasCalculadas.clear();
    FEtiquetas.reset();
    btnAplicar->setEnabled(false);
    btnChapaAnterior->setEnabled(false);
    btnChapaProxima->setEnabled(false);
    FSearchButton->setEnabled(false);
    // Back to "sheet 1 of 1" style text with the general group, the same label ApplyLanguage shows
    // while no layout exists.
    lblNavegacaoChapa->setText(
        qs(platform::formatText(Translate("sheet_label"), 1, 1, Translate("general"))));
    lblEstatisticas->setText(
        qs(Translate("settings_changed") + "\r\n" + Translate("click_calculate")));
    pbPreview->update();
}

// Returns the preview to its starting view, the same zoom of 1 and zero offset that FormCreate
// sets. The layout is not touched.
void TFormNesting::AjustarVisualizacao() {
    FZoomFator = 1.0f;
    FPanOffset = {0, 0};
    pbPreview->update();
}

// Writes the texts again from the current language and can be called any number of times. List
// entries are renamed in place, so the selections and the user's own materials remain.
void TFormNesting::ApplyLanguage() {
    lblTitulo->setText(txt("production"));
    lblUnidade->setText(txt("unit"));
    lblPreset->setText(txt("material"));
    const int unidade = cmbUnidade->currentIndex();
    // The group titles depend on the unit as well as on the language, so they are made from the
    // current selection.
    grpChapa->setTitle(qs(geometry::LegendaChapa(unidade)));
    grpUsinagem->setTitle(qs(geometry::LegendaUsinagem(unidade)));
    lblL->setText(txt("width"));
    lblA->setText(txt("height"));
    lblEspacamento->setText(txt("spacing"));
    lblMargem->setText(txt("margin"));
    lblAng->setText(txt("rotation"));
    lblOrig->setText(txt("origin"));
    FLabelInternas->setText(txt("inner_shapes"));
    btnCalcular->setText(txt("calculate"));
    btnAplicar->setText(txt("apply"));
    btnFechar->setText(txt("close"));
    FCopiesLabel->setText(txt("copies_per_part"));
    translatePartsList();
    FSearchTimeLabel->setText(txt("search_time"));
    FSearchButton->setToolTip(txt("search_hint"));
    FSearchTimeLabel->adjustSize();
    btnChapaAnterior->setText(txt("previous"));
    btnChapaProxima->setText(txt("next"));
    FDarkLabel->setText(txt("dark"));
    const char *const captions[] = {"allow_holes",   "divide_color", "allow_mirror",
                                    "sheet_outline", "group_sheets", "part_labels"};
    // The array follows the numbers given in addOptionCaption: "sheet_outline" at index 3 goes to
    // OptionCaption3. A label that is not found is skipped.
    for (int i = 0; i < 6; ++i)
        if (auto *caption = findChild<QLabel *>(QStringLiteral("OptionCaption%1").arg(i)))
            caption->setText(txt(captions[i]));
    for (QLabel *l : {lblTitulo, lblUnidade, lblPreset, lblL, lblA, lblEspacamento, lblMargem,
                      lblAng, lblOrig, FLabelInternas, FCopiesLabel})
        l->adjustSize();

    const int unidadeSel = cmbUnidade->currentIndex();
    const int presetSel = cmbPresets->currentIndex();
    int anguloSel = cmbModoAngulo->currentIndex();
    // currentIndex() is -1 when nothing is selected; the list then goes to entry 5, the start
    // choice.
    if (anguloSel < 0 || anguloSel >= cmbModoAngulo->count())
        anguloSel = 5;
    const int origemSel = cmbOrigem->currentIndex();
    // Keeps InvalidadarPreMontagem quiet while the lists are rewritten, so changing the language
    // does not discard a layout. The catch below clears the flag before passing the error on; if
    // it stayed set, later changes by the user would no longer invalidate anything.
    FAtualizandoUnidade = true;
    try {
        const QSignalBlocker b1(cmbUnidade), b2(cmbPresets), b3(cmbModoAngulo), b4(cmbOrigem);
        const char *const unidades[] = {"mm", "cm", "inch"};
        for (int i = 0; i < 3 && i < cmbUnidade->count(); ++i)
            cmbUnidade->setItemText(i, txt(unidades[i]));
        // Entries 0, 3 and 5 are the presets with translated names; the others keep the text they
        // have. The test makes sure that entry 5 exists.
        if (cmbPresets->count() > 5) {
            cmbPresets->setItemText(0, txt("custom"));
            cmbPresets->setItemText(3, txt("acrylic"));
            cmbPresets->setItemText(5, txt("expanded_pvc"));
        }
        const char *const angulos[] = {"angle_10", "angle_30",        "angle_45", "angle_90",
                                       "angle_0",  "angle_auto_fast", "angle_180"};
        for (int i = 0; i < 7 && i < cmbModoAngulo->count(); ++i)
            cmbModoAngulo->setItemText(i, txt(angulos[i]));
        const char *const origens[] = {"bottom_left", "top_left", "bottom_right", "top_right"};
        for (int i = 0; i <= std::min(cmbOrigem->count() - 1, 3); ++i)
            cmbOrigem->setItemText(i, txt(origens[i]));
        cmbModoAngulo->setToolTip(txt("angle_fast_hint"));
        for (int i = 0; i < 3 && i < FInnerShapes->count(); ++i)
            FInnerShapes->setItemText(i, txt(kInnerShapeKeys[i]));
        FInnerShapes->setToolTip(txt("inner_shapes_hint"));
        cmbUnidade->setCurrentIndex(unidadeSel);
        cmbPresets->setCurrentIndex(presetSel);
        cmbModoAngulo->setCurrentIndex(anguloSel);
        cmbOrigem->setCurrentIndex(origemSel);
    } catch (...) {
        FAtualizandoUnidade = false;
        throw;
    }
    FAtualizandoUnidade = false;

    const char *const tools[] = {"zoom_fit", "report_pdf", "save_material", "delete_material"};
    // ToolButton1 and ToolButton2 are the zoom buttons with fixed captions, so i = 0 to 3 maps to
    // ToolButton3 to ToolButton6.
    for (int i = 0; i < 4; ++i)
        if (auto *button = findChild<QPushButton *>(QStringLiteral("ToolButton%1").arg(i + 3)))
            button->setText(txt(tools[i]));
    pbPreview->setToolTip(txt("preview_hint"));

    updateSearchControls();

    // With a computed layout these two labels show its data and are left alone here;
    // LanguageComboChange refreshes them through AtualizarEstatisticas. Without one, the text
    // depends on whether pieces are loaded.
    if (!FPreMontagemCalculada) {
        lblNavegacaoChapa->setText(
            qs(platform::formatText(Translate("sheet_label"), 1, 1, Translate("general"))));
        if (!FPecas.empty())
            lblEstatisticas->setText(
                qs(platform::formatText(Translate("pieces_loaded"), FPecas.size()) + "\r\n" +
                   Translate("click_calculate")));
        else
            lblEstatisticas->setText(txt("ready"));
    }
}

// The language is switched first, because ApplyLanguage reads its texts through Translate. The
// brand box has to be repainted as well, since its tagline is drawn and not held by a label.
void TFormNesting::LanguageComboChange() {
    const int index = FLanguageCombo->currentIndex();
    if (index < 0)
        return;
    guarded([&] {
        i18n::SetLanguage(index);
        ApplyLanguage();
        if (FPreMontagemCalculada)
            AtualizarEstatisticas();
        header_->update();
        brandBox_->update();
    });
}

// Takes the theme from FDarkButton, colours the existing children by kind and stores the choice.
// Running it again with the same state gives the same colours, which is why SetupTools can use it
// at start.
void TFormNesting::ApplyTheme() {
    FDark = FDarkButton->isChecked();
    const QColor &back = FDark ? kDarkBack : kLightBack;
    const QColor &text = FDark ? kDarkText : kLightText;
    setPanelColours(this, back, text);
    for (QWidget *w : findChildren<QWidget *>()) {
        // Buttons keep the system look, and the scroll area has its bar coloured separately after
        // the loop.
        if (qobject_cast<QPushButton *>(w) || qobject_cast<QScrollArea *>(w))
            continue;
        // The header and its theme switch have fixed colours of their own; a theme that
        // cannot be stored below must not leave the white switch caption on a light panel.
        if (w == header_ || w == theme_ || w == FDarkLabel || w == FDarkButton)
            continue;
        if (dynamic_cast<detail::Panel *>(w)) {
            setPanelColours(w, back, text);
        } else if (qobject_cast<QCheckBox *>(w)) {
            setTextColour(w, text);
            w->update();
        } else if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)) {
            setFieldColours(w, back, text);
        } else if (qobject_cast<QLabel *>(w) || qobject_cast<QGroupBox *>(w)) {
            setTextColour(w, text);
        }
    }
    // No branch of the loop matches a scroll bar, so it is coloured here.
    setScrollBarColours(scrollBox_->verticalScrollBar(), FDark);
    writeDarkTheme(FSettingsFile, FDark);
    setPanelColours(header_, kHeaderBack, Qt::white);
    setPanelColours(theme_, kHeaderBack, Qt::white);
    setTextColour(FDarkLabel, Qt::white);
    setTextColour(FDarkButton, Qt::white);
    // Has to follow the loop, which has just given the panels the common background. In the light
    // theme the parameters and commands become white; in the dark theme they keep kDarkBack and
    // only the preview's surround differs.
    if (!FDark) {
        setPanelColours(pnlDireito, QColor(255, 255, 255), text);
        setPanelColours(actions_, QColor(255, 255, 255), text);
        setPanelColours(pnlCentral, kLightCentral, text);
    } else {
        setPanelColours(pnlCentral, kDarkCentral, text);
    }
    update();
    pbPreview->update();
}

// The layout is dropped before the choice is stored, so a settings file that cannot be written
// does not leave an outdated layout on show.
void TFormNesting::InnerShapesChange() {
    InvalidadarPreMontagem(FInnerShapes);
    guarded([this] { writeInnerShapes(FSettingsFile, FInnerShapes->currentIndex()); });
}

void TFormNesting::DarkLabelClick() {
    // click() toggles the box and emits clicked, unlike setChecked(), so the theme is applied by
    // the same connection as for a click on the box itself.
    FDarkButton->click();
}

// Makes a click on a caption act like one on its box. setChecked() emits no clicked signal, so the
// matching handler is called by hand below and must agree with connectHandlers: tag 3 toggles the
// outline and repaints, tag 1 toggles the colour split and drops the layout. A null sender or one
// without a tag gives -1 and changes nothing.
void TFormNesting::OptionCaptionClick(QObject *Sender) {
    const QVariant tag = Sender ? Sender->property("tag") : QVariant();
    QCheckBox *box = nullptr;
    switch (tag.isValid() ? tag.toInt() : -1) {
    case 0:
        box = chkPermitirVazados;
        break;
    case 1:
        box = chkDividirPorCor;
        break;
    case 2:
        box = FAllowMirror;
        break;
    case 3:
        box = FDrawSheetOutline;
        break;
    case 4:
        box = FGroupSheets;
        break;
    case 5:
        box = FPartLabels;
        break;
    default:
        return;
    }
    box->setChecked(!box->isChecked());
    if (box == FDrawSheetOutline || box == FPartLabels)
        SheetOutlineClick();
    else if (box == FGroupSheets)
        GroupSheetsClick();
    else
        InvalidadarPreMontagem(box);
}

// The layout stays valid, so the preview is just drawn again; the paint code sees the new state of
// the boxes.
void TFormNesting::SheetOutlineClick() {
    pbPreview->update();
}

// Grouping changes how the layout is shown and written, not the layout.
void TFormNesting::GroupSheetsClick() {
    guarded([this] { writeGroupSheets(FSettingsFile, FGroupSheets->isChecked()); });
    if (FPreMontagemCalculada)
        AtualizarEstatisticas();
}

// Draws the brand in the fixed header colours, from back to front: background, accent square from
// (18, 16) to (64, 62), the monogram in the background colour, then the texts. save() and
// restore() return the painter to the caller unchanged.
void TFormNesting::HeaderPaint(QPainter &painter) {
    painter.save();
    painter.fillRect(brandBox_->rect(), kHeaderBack);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAccent);
    painter.drawRoundedRect(QRectF(18, 16, 46, 46), 6, 6);
    // Monogram: a "P" cut from the square (stem and bowl with its counter).
    painter.setBrush(kHeaderBack);
    const QPolygon stem({{29, 24}, {36, 24}, {36, 54}, {29, 54}});
    // One outline forms the open bowl: along the outer edge from (36, 24) round to (36, 44), then
    // back along the inner edge from (36, 38) to (36, 30). drawPolygon closes it to the first
    // point. The strip is 6 pixels thick at top and bottom, and the counter between shows the
    // accent square.
    const QPolygon bowl({{36, 24},
                         {46, 24},
                         {52, 28},
                         {54, 34},
                         {52, 40},
                         {46, 44},
                         {36, 44},
                         {36, 38},
                         {45, 38},
                         {47, 34},
                         {45, 30},
                         {36, 30}});
    painter.drawPolygon(stem);
    painter.drawPolygon(bowl);
    painter.setBrush(Qt::NoBrush);
    QFont font = pixelFont(25, true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // drawText takes y as the baseline, so the ascent is added: a top of 14 with an ascent of 23
    // gives a baseline at 37. The ascent is that of the painter's current font, so setFont must
    // come before each change of size.
    const auto textAt = [&](int x, int y, const QString &text) {
        // The position is the text's top-left corner, as a canvas writes it.
        painter.drawText(QPoint(x, y + painter.fontMetrics().ascent()), text);
    };
    textAt(80, 14, QStringLiteral("Plycado"));
    // The painter holds its own copy of the font, so the smaller size has no effect until setFont
    // is called again. The bold weight carries over.
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(kAccent);
    textAt(204, 23, QStringLiteral("PRO"));
    painter.setFont(pixelFont(12));
    painter.setPen(kTagline);
    // Translated at each paint, so a repaint is enough to show the tagline in a new language.
    textAt(82, 46, txt("brand_tagline"));
    painter.restore();
}

} // namespace lumbrava::window
