/*
 * Lays out aligned children, draws panel captions, detects label clicks and fits a starting window
 * to its screen. On a resize, Panel passes its rectangle to AlignedChildren, which cuts a strip
 * off it for each edge-aligned child and gives what is left to the client children. The order of
 * alignment kinds thus decides who gets the corners.
 */
#include "window/uFormNestingWidgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace lumbrava::window::detail {

void AlignedChildren::place(const QRect &area) const {
    QRect rest = area;
    const Align order[] = {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client};
    for (const Align kind : order) {
        for (const auto &[w, a] : children_) {
            // isVisibleTo looks at the child's own hidden state, so children count before the
            // window is first shown, while hidden ones take no space.
            if (a != kind || !w->isVisibleTo(w->parentWidget()))
                continue;
            switch (kind) {
            case Align::Top:
                w->setGeometry(rest.left(), rest.top(), rest.width(), w->height());
                rest.setTop(rest.top() + w->height());
                break;
            case Align::Bottom:
                // QRect::bottom() is the last row inside: with rows 0 to 99 and a height of 20,
                // the child starts at 80 and the rest ends at 79.
                w->setGeometry(rest.left(), rest.bottom() + 1 - w->height(), rest.width(),
                               w->height());
                rest.setBottom(rest.bottom() - w->height());
                break;
            case Align::Left:
                w->setGeometry(rest.left(), rest.top(), w->width(), rest.height());
                rest.setLeft(rest.left() + w->width());
                break;
            case Align::Right:
                w->setGeometry(rest.right() + 1 - w->width(), rest.top(), w->width(),
                               rest.height());
                rest.setRight(rest.right() - w->width());
                break;
            case Align::Client:
                w->setGeometry(rest);
                break;
            case Align::None:
                break;
            }
        }
    }
}

Panel::Panel(QWidget *parent) : QWidget(parent) {
    // A plain QWidget does not fill itself from its palette by default; without this,
    // setBackground would not show.
    setAutoFillBackground(true);
}

void Panel::setBackground(const QColor &color) {
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
}

void Panel::setTextColor(const QColor &color) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void Panel::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    aligned_.place(rect());
}

void Panel::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    if (caption_.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, caption_);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
}

QRect startingGeometry(const QRect &client, const QSize &minimum, const QMargins &frame,
                       const QRect &available) {
    if (available.isEmpty() || available.contains(client.marginsAdded(frame)))
        return client;
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    // The minimum is applied last and wins over the screen. With 1000 available, a frame of 10 on
    // each side and a client width of 1200, the result is 980.
    const int width =
        std::max(std::min(client.width(), available.width() - frameWidth), minimum.width());
    const int height =
        std::max(std::min(client.height(), available.height() - frameHeight), minimum.height());
    // The max keeps a window that is still too large from starting left of the area.
    const int left = available.left() + std::max(0, (available.width() - width - frameWidth) / 2);
    const int top = available.top() + std::max(0, (available.height() - height - frameHeight) / 2);
    return {left + frame.left(), top + frame.top(), width, height};
}

} // namespace lumbrava::window::detail
