#pragma once
// AdaptiveGridLayout: a wrapping grid of equal columns (as many as fit, each
// between a minimum and a maximum width, centred), rows as high as their
// highest item, height for width. Hidden widgets take no cell. A minimum row
// count keeps room (for example a background that must stay reachable) even
// when no item is shown. The key grids of the panel use it.

#include <QLayout>
#include <QList>

#include "widgets/GridMetrics.h"

class AdaptiveGridLayout : public QLayout {
    Q_OBJECT
public:
    explicit AdaptiveGridLayout(GridSpec spec = {}, QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    const GridSpec& spec() const { return spec_; }
    // At least `rows` rows of `rowHeight` each, items or not.
    void setMinimumRows(int rows, int rowHeight);
    // Puts the items of these widgets first, in this order (others keep
    // theirs, after them). Relayouts only when the order changed.
    void setWidgetOrder(const QList<QWidget*>& widgets);
    // The metrics of the current width.
    GridMetrics metrics() const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

private:
    // Height of the grid at this inner width; fills `rows` with each row's height.
    int layoutHeight(int innerWidth, std::vector<double>* rows = nullptr) const;
    QList<QLayoutItem*> visibleItems() const;

    GridSpec spec_;
    QList<QLayoutItem*> items_;
    int minRows_ = 0;
    int minRowHeight_ = 0;
    mutable int cachedWidth_ = -1;
    mutable int cachedHeight_ = 0;
};
