#pragma once
// The MultiSource views the MultiSource page hosts: the layout canvas, the
// background card and the read-only miniature.
//
// Stand-ins with their final constructors: the canvas draws the windows of
// the current layout (from Mixer::val, so the edit buffer included) and
// selects a window on a click, writing the selection binding; moving,
// resizing and dropping sources arrive with the MultiSource subsystem. The
// background card shows the catalog's background rows; the miniature draws
// the same layout small.

#include <QWidget>
#include <functional>
#include <optional>

class Card;
class Mixer;
class QPainter;

// A two-way Int binding: reading gives the owner's value, writing sets it.
struct IntBinding {
    std::function<int()> get;
    std::function<void(int)> set;
};

namespace MultiSourceDraw {
// The window rectangles of the current layout in a 16:9 `frame`, by window
// index; windows switched off are left out.
QList<std::pair<int, QRectF>> windows(const Mixer& m, const QRectF& frame, bool yDown);
// The layout: background, windows with their numbers, `selected` outlined.
void paint(QPainter& p, const QRectF& frame, const Mixer& m, bool yDown, std::optional<int> selected);
}  // namespace MultiSourceDraw

class MultiSourceCanvas : public QWidget {
    Q_OBJECT
public:
    MultiSourceCanvas(Mixer& m, IntBinding selection, bool yDown, bool dragging, bool dropHighlight,
                      double minSize, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    double minSize() const { return minSize_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRectF frame() const;

    Mixer& m_;
    IntBinding selection_;
    bool yDown_;
    double minSize_;
};

// The card of the MultiSource background ("multiSourceFillSource", "multiSourcePlaceIn").
class MultiSourceBackground : public QWidget {
    Q_OBJECT
public:
    explicit MultiSourceBackground(Mixer& m, QWidget* parent = nullptr);
};

// A read-only miniature of the current layout, `width` wide (16:9).
class MultiSourceMini : public QWidget {
    Q_OBJECT
public:
    MultiSourceMini(Mixer& m, bool yDown, double width, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Mixer& m_;
    bool yDown_;
};
