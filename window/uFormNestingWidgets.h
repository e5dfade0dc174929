#pragma once
// Small widgets of the nesting window: a panel that places its children by alignment (top,
// bottom, left, right, fill, in that order, each kind in insertion order), a label that
// reports clicks, and the window's place on a screen.

#include <QLabel>
#include <QMargins>
#include <QRect>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QMouseEvent;

namespace lumbrava::window::detail {

enum class Align { None, Top, Bottom, Left, Right, Client };

// Places the aligned children of `parent` inside its rectangle.
class AlignedChildren {
public:
    void add(QWidget *child, Align align) { children_.emplace_back(child, align); }
    void place(const QRect &area) const;

private:
    std::vector<std::pair<QWidget *, Align>> children_;
};

// A plain panel with its own background and aligned children.
class Panel : public QWidget {
public:
    explicit Panel(QWidget *parent);
    void align(QWidget *child, Align a) { aligned_.add(child, a); }
    void setBackground(const QColor &color);
    void setTextColor(const QColor &color);
    // Centred caption, as a footer shows it.
    void setCaption(const QString &text) {
        caption_ = text;
        update();
    }
    const QString &caption() const { return caption_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    AlignedChildren aligned_;
    QString caption_;
};

// A label that calls onClick when clicked with the left button.
class ClickLabel : public QLabel {
public:
    explicit ClickLabel(QWidget *parent) : QLabel(parent) {}
    std::function<void()> onClick;
    // Sends the click as the mouse would.
    void click() {
        if (onClick)
            onClick();
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// Where a window whose client area is `client` (screen coordinates) starts, given the frame
// the window system adds around it and the `available` area of its screen. A window that
// fits stays as it is; one that does not shrinks to what fits, never below `minimum`, and
// is centred in the area, its top-left corner kept inside where even the minimum is too big.
QRect startingGeometry(const QRect &client, const QSize &minimum, const QMargins &frame,
                       const QRect &available);

} // namespace lumbrava::window::detail
