#include "switcher/PanelFlow.h"

#include <QWidget>
#include <cmath>

PanelFlow::PanelFlow(FlowMetrics metrics, QWidget* parent) : QLayout(parent), metrics_(metrics) {
    setContentsMargins(0, 0, 0, 0);
}

PanelFlow::~PanelFlow() {
    while (!items_.isEmpty()) delete items_.takeLast();
}

void PanelFlow::arrange(const QList<QWidget*>& widgets, const QList<FlowKeys>& keys) {
    QList<QLayoutItem*> next;
    next.reserve(widgets.size());
    QList<QLayoutItem*> old = items_;
    for (QWidget* w : widgets) {
        QLayoutItem* found = nullptr;
        for (qsizetype i = 0; i < old.size(); ++i)
            if (old[i]->widget() == w) {
                found = old.takeAt(i);
                break;
            }
        if (!found) {
            addChildWidget(w);
            found = new QWidgetItem(w);
        }
        next.push_back(found);
    }
    for (QLayoutItem* gone : old) {
        if (QWidget* w = gone->widget()) w->hide();
        delete gone;
    }
    items_ = next;
    keys_ = keys;
    keys_.resize(items_.size());
    for (QLayoutItem* item : items_)
        if (QWidget* w = item->widget(); w && w->isHidden()) w->show();
    invalidate();
}

QList<QWidget*> PanelFlow::widgets() const {
    QList<QWidget*> out;
    for (QLayoutItem* item : items_) out.push_back(item->widget());
    return out;
}

void PanelFlow::addItem(QLayoutItem* item) {
    items_.push_back(item);
    keys_.push_back(FlowKeys{});
}

QLayoutItem* PanelFlow::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* PanelFlow::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    keys_.removeAt(index);
    return items_.takeAt(index);
}

double PanelFlow::measure(int index, double width) const {
    QLayoutItem* item = items_[index];
    const int w = int(std::floor(width));
    if (item->hasHeightForWidth()) return item->heightForWidth(w);
    return item->sizeHint().height();
}

FlowResult PanelFlow::frames(double width) const {
    return computeFrames(
        keys_, width, [this](int i, double w) { return measure(i, w); }, metrics_);
}

QSize PanelFlow::sizeHint() const {
    const QSizeF s = flowSize(
        keys_, std::nullopt, [this](int i, double w) { return measure(i, w); }, metrics_);
    const QMargins m = contentsMargins();
    return QSize(int(std::ceil(s.width())) + m.left() + m.right(), int(std::ceil(s.height())) + m.top() + m.bottom());
}

QSize PanelFlow::minimumSize() const {
    const QMargins m = contentsMargins();
    return QSize(200 + m.left() + m.right(), m.top() + m.bottom());
}

int PanelFlow::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const double inner = std::max(200, width - m.left() - m.right());
    return int(std::ceil(frames(inner).height)) + m.top() + m.bottom();
}

void PanelFlow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect r = rect.marginsRemoved(contentsMargins());
    const FlowResult f = frames(r.width());
    for (int i = 0; i < items_.size(); ++i) {
        const QRectF& fr = f.frames[i];
        // Whole points: the left edge rounds, the right edge too, so columns
        // meet their gaps without a seam.
        const int x0 = int(std::lround(r.left() + fr.left()));
        const int x1 = int(std::lround(r.left() + fr.right()));
        const int y0 = int(std::lround(r.top() + fr.top()));
        items_[i]->setGeometry(QRect(x0, y0, x1 - x0, int(std::ceil(fr.height()))));
    }
}
