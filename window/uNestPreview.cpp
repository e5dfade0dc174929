#include "window/uNestPreview.h"

#include "bindings/platform/NumberFormat.h"
#include "geometry/SheetDefaults.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace lumbrava::window {

namespace {

const QColor kSheetColour(255, 255, 255);
const QColor kOutlineColour(255, 0, 0);
const QColor kMarginColour(180, 180, 180);
const QColor kPieceFillColour(240, 244, 252);
const QColor kLabelColour(255, 0, 255); // output::kLabelColour
constexpr float kOutlineWidth = 1.8f;
constexpr float kMarginWidth = 1.0f;
constexpr float kPieceWidth = 1.2f;

// The factor applies to the default as well as to parsed text: with a factor of 10, an unreadable
// width gives 1220 x 10 = 12200 mm.
double boxValue(const std::string &text, double defaultValue, double unitFactor) {
    return platform::tryParseFloat(text).value_or(defaultValue) * unitFactor;
}

// red in the lowest byte, then green, then blue
QColor fromCorVisual(std::int32_t cor) {
    // Unsigned, so the shifts are well defined for negative values too; the top byte is ignored.
    // 0x0000FF gives pure red.
    const auto c = static_cast<std::uint32_t>(cor);
    return QColor(static_cast<int>(c & 0xFFu), static_cast<int>((c >> 8) & 0xFFu),
                  static_cast<int>((c >> 16) & 0xFFu));
}

// PathFinal mapped to the screen: scaled by s, then moved to the box's top-left corner.
QPainterPath piecePath(const gdiplus::GraphicsPath &path, float s, float dx, float dy) {
    QPainterPath out;
    out.setFillRule(path.GetFillMode() == gdiplus::FillMode::Winding ? Qt::WindingFill
                                                                     : Qt::OddEvenFill);
    const auto &points = path.points();
    const auto &types = path.types();
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Only scaled and moved, never flipped: the path's own y already runs downwards here, and
        // the caller turns just the piece's position over.
        const QPointF p(points[i].X * s + dx, points[i].Y * s + dy);
        if ((types[i] & gdiplus::PathPointType::TypeMask) == gdiplus::PathPointType::Start)
            out.moveTo(p);
        else
            out.lineTo(p);
        if (types[i] & gdiplus::PathPointType::CloseSubpath)
            out.closeSubpath();
    }
    return out;
}

// The pen is not cosmetic, so the painter's zoom scales its width. Callers divide by the zoom to
// cancel that: at zoom 2 the outline pen is 0.9 wide and still shows as 1.8 pixels. Dashes are
// measured in pen widths, so they keep their screen length too.
QPen worldPen(const QColor &colour, float width, Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(colour);
    pen.setWidthF(width);
    pen.setStyle(style);
    if (style == Qt::DashLine)
        pen.setDashPattern({3.0, 1.0}); // three pen widths on, one off
    pen.setCosmetic(false);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

float clampedZoom(float zoom, double exponent) {
    const double z = static_cast<double>(zoom) * std::pow(1.2, exponent);
    // A zero zoom times an overflowed power is NaN, which std::clamp would pass through; plain
    // infinity clamps to the maximum.
    if (std::isnan(z))
        return static_cast<float>(kZoomMin);
    return static_cast<float>(std::clamp(z, kZoomMin, kZoomMax));
}

} // namespace

PreviewSheet readPreviewSheet(const std::string &widthText, const std::string &heightText,
                              const std::string &marginText, double unitFactor) {
    return {boxValue(widthText, geometry::kPadraoLarguraMm, unitFactor),
            boxValue(heightText, geometry::kPadraoAlturaMm, unitFactor),
            boxValue(marginText, geometry::kPadraoMargemMm, unitFactor)};
}

PreviewFit fitSheet(int boxWidth, int boxHeight, double sheetWidthMm, double sheetHeightMm) {
    PreviewFit fit;
    // Written as negated comparisons so that NaN is rejected along with zero and negative sizes.
    if (!(sheetWidthMm > 0) || !(sheetHeightMm > 0))
        return fit;
    const double margins = 2.0 * kPreviewMarginPx;
    // The tighter direction decides. For an 800 x 600 box and a 1220 x 2440 sheet, 710/1220 =
    // 0.582 and 510/2440 = 0.209, so the scale is 0.209, the sheet is 255 x 510 pixels and its
    // corner lands at (272.5, 45).
    fit.scale = static_cast<float>(
        std::min((boxWidth - margins) / sheetWidthMm, (boxHeight - margins) / sheetHeightMm));
    // A box smaller than its margins (or a sheet too large for single precision) has
    // nothing to draw the sheet into.
    if (!(fit.scale > 0) || !std::isfinite(fit.scale))
        return fit;
    fit.width = static_cast<float>(sheetWidthMm * fit.scale);
    fit.height = static_cast<float>(sheetHeightMm * fit.scale);
    if (!std::isfinite(fit.width) || !std::isfinite(fit.height))
        return fit;
    fit.x0 = (static_cast<float>(boxWidth) - fit.width) / 2.0f;
    fit.y0 = (static_cast<float>(boxHeight) - fit.height) / 2.0f;
    fit.valid = true;
    return fit;
}

// The corner (x0, y0) stays put under zoom alone. With x0 = 100, zoom 2 and pan 5, x = 150 becomes
// 50, then 100, then 200, then 205.
QTransform previewTransform(const PreviewFit &fit, float zoom, gdiplus::PointF pan) {
    // Qt composes left to right: the first factor acts on the point first.
    return QTransform::fromTranslate(-fit.x0, -fit.y0) * QTransform::fromScale(zoom, zoom) *
           QTransform::fromTranslate(fit.x0, fit.y0) * QTransform::fromTranslate(pan.X, pan.Y);
}

namespace {

// Each label as filled glyphs of the labels' font, laid out at a large size and scaled down,
// since a font's pixel size cannot be a fraction of a pixel.
void paintLabels(QPainter &painter, const std::vector<output::TNestLabel> &labels,
                 const PreviewFit &fit) {
    constexpr int kLayoutPx = 100;
    QFont font(QString::fromLatin1(output::kLabelFont));
    font.setPixelSize(kLayoutPx);
    const QFontMetricsF metrics(font);
    for (const output::TNestLabel &label : labels) {
        const QString text = QString::fromStdString(label.Text);
        QPainterPath glyphs;
        glyphs.addText(-metrics.horizontalAdvance(text) / 2, output::kLabelBaseline * kLayoutPx,
                       font, text);
        const double size = label.Height * fit.scale / kLayoutPx;
        QTransform t;
        t.translate(fit.x0 + label.X * fit.scale, fit.y0 + fit.height - label.Y * fit.scale);
        t.rotate(-label.Angle);
        t.scale(size, size);
        painter.fillPath(t.map(glyphs), kLabelColour);
    }
}

} // namespace

void paintPreview(QPainter &painter, const PreviewScene &scene) {
    painter.save();
    painter.resetTransform();
    painter.fillRect(QRect(0, 0, scene.boxWidth, scene.boxHeight), scene.background);

    const PreviewSheet sheet = readPreviewSheet(scene.sheetWidthText, scene.sheetHeightText,
                                                scene.marginText, scene.unitFactor);
    const PreviewFit fit = fitSheet(scene.boxWidth, scene.boxHeight, sheet.widthMm, sheet.heightMm);
    if (!fit.valid || !(scene.zoom > 0)) {
        painter.restore();
        return;
    }

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setTransform(previewTransform(fit, scene.zoom, scene.pan));

    const QRectF sheetRect(fit.x0, fit.y0, fit.width, fit.height);
    painter.fillRect(sheetRect, kSheetColour);

    painter.setBrush(Qt::NoBrush);
    if (scene.drawSheetOutline) {
        painter.setPen(worldPen(kOutlineColour, kOutlineWidth / scene.zoom));
        painter.drawRect(sheetRect);
    }

    const float m = static_cast<float>(sheet.marginMm * fit.scale);
    const QRectF marginRect(fit.x0 + m, fit.y0 + m, fit.width - 2 * m, fit.height - 2 * m);
    if (std::isfinite(m) && marginRect.width() > 0 && marginRect.height() > 0) {
        painter.setPen(worldPen(kMarginColour, kMarginWidth / scene.zoom, Qt::DashLine));
        painter.drawRect(marginRect);
    }

    const bool hasSheet = scene.preMontagemCalculada && scene.sheets != nullptr &&
                          scene.shownSheet >= 0 &&
                          static_cast<std::size_t>(scene.shownSheet) < scene.sheets->size() &&
                          (*scene.sheets)[static_cast<std::size_t>(scene.shownSheet)];
    if (hasSheet) {
        const auto &chapa = *(*scene.sheets)[static_cast<std::size_t>(scene.shownSheet)];
        for (const geometry::TPecaNesting *peca : chapa.Pecas) {
            if (peca == nullptr || !peca->PathFinal)
                continue;
            const float s = fit.scale;
            const float dx = fit.x0 + static_cast<float>(peca->PosXMm * s);
            const float dy = fit.y0 + fit.height -
                             static_cast<float>((peca->PosYMm + peca->AlturaRotacionadaMm) * s);
            const QPainterPath path = piecePath(*peca->PathFinal, s, dx, dy);
            painter.fillPath(path, kPieceFillColour);
            painter.strokePath(path,
                               worldPen(fromCorVisual(peca->CorVisual), kPieceWidth / scene.zoom));
        }
        if (scene.labels)
            paintLabels(painter, *scene.labels, fit);
    }
    painter.restore();
}

float zoomByWheel(float zoom, int wheelDelta) {
    return clampedZoom(zoom, static_cast<double>(wheelDelta) / 120.0);
}

float zoomByButton(float zoom, int tag) {
    // Handled apart because 1.2^0 would leave the zoom unchanged instead of resetting it.
    if (tag == 0)
        return 1.0f;
    return clampedZoom(zoom, tag);
}

bool startsPanDrag(Qt::MouseButton button) {
    return button == Qt::LeftButton || button == Qt::MiddleButton;
}

gdiplus::PointF dragPan(gdiplus::PointF pan, QPoint from, QPoint to) {
    return {pan.X + static_cast<float>(to.x() - from.x()),
            pan.Y + static_cast<float>(to.y() - from.y())};
}

std::optional<int> previousSheet(int index) {
    if (index > 0)
        return index - 1;
    return std::nullopt;
}

// An empty list gives nullopt for index 0, since 0 < -1 is false.
std::optional<int> nextSheet(int index, int sheetCount) {
    if (index < sheetCount - 1)
        return index + 1;
    return std::nullopt;
}

TPaintBox::TPaintBox(QWidget *parent) : QWidget(parent) {}

void TPaintBox::paintEvent(QPaintEvent *) {
    if (!OnPaint)
        return;
    // The painter lives only for this call, so the callback must not keep the reference.
    QPainter painter(this);
    OnPaint(painter);
}

void TPaintBox::mousePressEvent(QMouseEvent *event) {
    if (OnMouseDown)
        OnMouseDown(event->button(), event->position().toPoint().x(),
                    event->position().toPoint().y());
}

void TPaintBox::mouseMoveEvent(QMouseEvent *event) {
    if (OnMouseMove)
        OnMouseMove(event->position().toPoint().x(), event->position().toPoint().y());
}

void TPaintBox::mouseReleaseEvent(QMouseEvent *event) {
    if (OnMouseUp)
        OnMouseUp(event->button(), event->position().toPoint().x(),
                  event->position().toPoint().y());
}

void TPaintBox::mouseDoubleClickEvent(QMouseEvent *event) {
    // Qt sends the double click in place of the second press; without this, the release that
    // follows would reach OnMouseUp with no matching OnMouseDown.
    mousePressEvent(event);
    if (OnDblClick)
        OnDblClick();
}

} // namespace lumbrava::window
