#pragma once
// Small widgets of the nesting window: a panel that places its children by alignment (top,
// bottom, left, right, fill, in that order, each kind in insertion order) and a label that
// reports clicks.

#include <QLabel>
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

} // namespace lumbrava::window::detail
