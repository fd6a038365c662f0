/*
 * Lays out child items in a wrapping grid whose column arithmetic comes from AdaptiveGrid, working
 * on the items in list order and skipping those that report themselves empty. Size queries and
 * placement both go through layoutHeight, so the height promised for a width matches the rows that
 * setGeometry fills. The height for the last width asked is cached, and changes to the items,
 * their order or the minimum rows drop it through invalidate.
 */
#include "widgets/AdaptiveGridLayout.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

AdaptiveGridLayout::AdaptiveGridLayout(GridSpec spec, QWidget* parent) : QLayout(parent), spec_(spec) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items: takeAt hands each one over for deletion and returns null once the
// list is empty, which ends the loop. The widgets themselves belong to their parent.
AdaptiveGridLayout::~AdaptiveGridLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void AdaptiveGridLayout::setMinimumRows(int rows, int rowHeight) {
    if (minRows_ == rows && minRowHeight_ == rowHeight) return;
    minRows_ = rows;
    minRowHeight_ = rowHeight;
    invalidate();
}

void AdaptiveGridLayout::setWidgetOrder(const QList<QWidget*>& widgets) {
    QList<QLayoutItem*> front;
    front.reserve(widgets.size());
    for (QWidget* w : widgets) {
        for (QLayoutItem* item : items_)
            if (item->widget() == w) {
                // A widget without an item in this layout adds nothing here.
                front.append(item);
                break;
            }
    }
    QList<QLayoutItem*> next = front;
    for (QLayoutItem* item : items_)
        if (!front.contains(item)) next.append(item);
    if (next == items_) return;
    items_ = next;
    invalidate();
}

GridMetrics AdaptiveGridLayout::metrics() const {
    const QRect inner = geometry().marginsRemoved(contentsMargins());
    return AdaptiveGrid::metrics(inner.width(), spec_);
}

void AdaptiveGridLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

QLayoutItem* AdaptiveGridLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* AdaptiveGridLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

QList<QLayoutItem*> AdaptiveGridLayout::visibleItems() const {
    QList<QLayoutItem*> out;
    out.reserve(items_.size());
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) out.append(item);
    return out;
}

int AdaptiveGridLayout::layoutHeight(int innerWidth, std::vector<double>* rows) const {
    const QList<QLayoutItem*> visible = visibleItems();
    const int columns = AdaptiveGrid::columnCount(innerWidth, spec_);
    const int rowTotal = AdaptiveGrid::rowCount(int(visible.size()), columns, minRows_);
    // Every row starts at the minimum height and only grows, so rows without items keep their
    // room.
    std::vector<double> heights(static_cast<size_t>(rowTotal), double(minRowHeight_));
    for (int i = 0; i < int(visible.size()); ++i) {
        // Items fill row by row: with 3 columns, items 0 to 2 give row 0 and item 3 gives row 1.
        const size_t r = size_t(i / columns);
        heights[r] = std::max(heights[r], double(visible[i]->sizeHint().height()));
    }
    if (rows) *rows = heights;
    return int(std::ceil(AdaptiveGrid::height(heights, spec_)));
}

QSize AdaptiveGridLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    // The preferred width has room for one to six columns at minimum width: 3 items at 100 with a
    // gap of 10 give 320.
    const int shownCount = std::max(1, std::min(int(visibleItems().size()), 6));
    const int width = int(std::ceil(shownCount * spec_.minColumn + (shownCount - 1) * spec_.columnGap));
    return QSize(width + m.left() + m.right(), heightForWidth(width + m.left() + m.right()));
}

QSize AdaptiveGridLayout::minimumSize() const {
    const QMargins m = contentsMargins();
    const int width = int(std::ceil(spec_.minColumn)) + m.left() + m.right();
    return QSize(width, heightForWidth(width));
}

int AdaptiveGridLayout::heightForWidth(int width) const {
    if (width == cachedWidth_) return cachedHeight_;
    const QMargins m = contentsMargins();
    cachedWidth_ = width;
    cachedHeight_ = layoutHeight(width - m.left() - m.right()) + m.top() + m.bottom();
    return cachedHeight_;
}

void AdaptiveGridLayout::invalidate() {
    // Without this, heightForWidth would return the old height for an unchanged width.
    cachedWidth_ = -1;
    QLayout::invalidate();
}

void AdaptiveGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const GridMetrics g = AdaptiveGrid::metrics(inner.width(), spec_);
    std::vector<double> rows;
    layoutHeight(inner.width(), &rows);
    const QList<QLayoutItem*> visible = visibleItems();
    double y = inner.top();
    for (int i = 0; i < int(visible.size()); ++i) {
        // The column count here must agree with the one layoutHeight used for the same width, or
        // the row index could pass the end of `rows`.
        const int r = i / g.columns, c = i % g.columns;
        // Moves down once per row, at its first cell, by the height of the row above plus the gap.
        if (c == 0 && r > 0) y += rows[size_t(r - 1)] + spec_.rowGap;
        const double rowHeight = rows[size_t(r)];
        QLayoutItem* item = visible[i];
        // An item is not stretched to its row: a hint of 40 in a row of 60 stays 40 high and sits
        // 10 below the row's top.
        const int h = std::min(int(std::lround(rowHeight)), item->sizeHint().height());
        const int x0 = inner.left() + int(std::lround(g.columnX(c)));
        // Both edges are rounded, not the width, so fractions don't add up across columns: left
        // 100.4 and width 50.3 give edges 100 and 151.
        const int x1 = inner.left() + int(std::lround(g.columnX(c) + g.columnWidth));
        const int top = int(std::lround(y + (rowHeight - h) / 2.0));
        item->setGeometry(QRect(x0, top, x1 - x0, h));
    }
}
