#pragma once
// The sheet preview: fitting the sheet into the paint box, the view transform, the paint,
// the zoom, pan and sheet-navigation steps, and the paint box widget the window hooks its
// handlers onto. Screen lengths in pixels with y down; sheet lengths in millimetres.

#include "bindings/gdiplus/GdiPlusTypes.h"
#include "geometry/NestRecords.h"
#include "output/uNestLabels.h"

#include <QColor>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace lumbrava::window {

// Screen margin around the sheet on every side at zoom 1.
inline constexpr float kPreviewMarginPx = 45.0f;
inline constexpr double kZoomMin = 0.1;
inline constexpr double kZoomMax = 12.0;

// The sheet's size and margin as the preview reads them from the three box texts: each text
// as a number in the locale's format (the run's default, geometry/SheetDefaults.h, in the
// display unit when it is not one) times `unitFactor`.
struct PreviewSheet {
    double widthMm = 0;
    double heightMm = 0;
    double marginMm = 0;
};
PreviewSheet readPreviewSheet(const std::string &widthText, const std::string &heightText,
                              const std::string &marginText, double unitFactor);

// The sheet fitted and centred in the paint box at zoom 1. `valid` is false when the sheet
// (or the box, less its margins) has no area: only the background is painted then.
struct PreviewFit {
    bool valid = false;
    float scale = 0; // s: pixels per millimetre
    float x0 = 0;    // the sheet's top-left corner at zoom 1
    float y0 = 0;
    float width = 0;  // w = widthMm x s
    float height = 0; // h = heightMm x s
};
PreviewFit fitSheet(int boxWidth, int boxHeight, double sheetWidthMm, double sheetHeightMm);

// The world transform: zoom by `zoom` about (x0, y0), then move by `pan` screen pixels.
QTransform previewTransform(const PreviewFit &fit, float zoom, gdiplus::PointF pan);

// Everything one paint reads. `sheets` may be null (no sheets).
struct PreviewScene {
    QColor background; // the colour of pnlCentral
    int boxWidth = 0;  // the paint box's client size
    int boxHeight = 0;
    std::string sheetWidthText = "1220"; // edtChapaLargura, edtChapaAltura, edtMargem
    std::string sheetHeightText = "2440";
    std::string marginText = "15";
    double unitFactor = 1;        // FatorUnidade: millimetres per display unit
    bool drawSheetOutline = true; // FDrawSheetOutline
    bool preMontagemCalculada = false;
    const std::vector<std::unique_ptr<geometry::TChapaResultado>> *sheets = nullptr;
    int shownSheet = 0;  // FIndiceChapaExibida; an index outside the list draws no pieces
    float zoom = 1.0f;   // FZoomFator
    gdiplus::PointF pan; // FPanOffset
    // The shown sheet's part labels, drawn over its pieces; null draws none.
    const std::vector<output::TNestLabel> *labels = nullptr;
};

// Paints the scene on `painter` (antialiased): background, sheet, optional outline, dashed
// margin line, then the pieces of the shown sheet and their labels. Leaves the painter's state as
// it found it.
void paintPreview(QPainter &painter, const PreviewScene &scene);

// The zoom after `wheelDelta` (120 a notch, fractional for fine wheels): zoom x
// 1.2^(delta/120), clamped to [0.1, 12] in double and stored as single.
float zoomByWheel(float zoom, int wheelDelta);

// The zoom after a toolbar button of tag `tag`: zoom x 1.2^tag clamped the same way. Tag 0
// is the fit button, which the caller does with AjustarVisualizacao; it returns 1.0 here.
float zoomByButton(float zoom, int tag);

// The left and the middle buttons start a pan drag; the others do nothing.
bool startsPanDrag(Qt::MouseButton button);

// The pan after the mouse moved from `from` to `to` during a drag (screen pixels, so the
// pan does not depend on the zoom).
gdiplus::PointF dragPan(gdiplus::PointF pan, QPoint from, QPoint to);

// The index after btnChapaAnterior / btnChapaProxima, or nullopt when the shown sheet is
// already the first / last (nothing changes then).
std::optional<int> previousSheet(int index);
std::optional<int> nextSheet(int index, int sheetCount);

// A plain drawing surface that hands its events to callbacks (unset ones are ignored).
// Coordinates are client pixels. A double click reports the second press as OnMouseDown
// before OnDblClick, as the window expects; capture and cursor are left to the handlers.
class TPaintBox : public QWidget {
public:
    explicit TPaintBox(QWidget *parent = nullptr);

    std::function<void(QPainter &)> OnPaint;
    std::function<void(Qt::MouseButton, int x, int y)> OnMouseDown;
    std::function<void(int x, int y)> OnMouseMove;
    std::function<void(Qt::MouseButton, int x, int y)> OnMouseUp;
    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

} // namespace lumbrava::window
