/*
 * Places widgets in rows and columns at frames from computeFrames, and can slide them there from
 * their old places. arrange() sets the items and keys, heightForWidth() asks for the same frames
 * that setGeometry() later rounds to whole-point targets, and step() alone moves the widgets,
 * mixing from_ and to_ at a given progress, 1 meaning at once. items_ and keys_ run parallel by
 * index, so a change to one must be matched in the other.
 */
#include "switcher/PanelFlow.h"

#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWidget>
#include <cmath>

namespace {
// Ease in and out: slow at both ends, as the rest of the desktop animates.
QEasingCurve easeInOut() {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return c;
}

int mix(int a, int b, double t) { return int(std::lround(a + (b - a) * t)); }
}  // namespace

PanelFlow::PanelFlow(FlowMetrics metrics, QWidget* parent) : QLayout(parent), metrics_(metrics) {
    setContentsMargins(0, 0, 0, 0);
}

// Only the layout items are deleted; the widgets belong to their parent.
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
                // Taking the match out leaves in old just the items to drop. A widget must be
                // listed once: a second mention would get a second item.
                found = old.takeAt(i);
                break;
            }
        if (!found) {
            addChildWidget(w);
            found = new QWidgetItemV2(w);  // keeps the section's sizes until it changes
        }
        next.push_back(found);
    }
    for (QLayoutItem* gone : old) {
        if (QWidget* w = gone->widget()) w->hide();
        // Frees the item alone; the widget stays with its parent, hidden, and can be arranged
        // again later.
        delete gone;
    }
    items_ = next;
    keys_ = keys;
    // Missing keys become default ones and surplus keys are dropped, so both lists keep equal
    // length.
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
    // Rounded down because the edges rounded in setGeometry() never leave a column narrower than
    // this: a width of 100.6 is measured at 100 and placed 100 or 101 wide, so wrapping text is
    // not measured for more room than it gets.
    const int w = int(std::floor(width));
    if (item->hasHeightForWidth()) return item->heightForWidth(w);
    return item->sizeHint().height();
}

QList<FlowKeys> PanelFlow::keysNow() const {
    // The least widths as the views need them now (a folded section needs
    // little).
    QList<FlowKeys> keys = keys_;
    for (qsizetype i = 0; i < keys.size() && i < items_.size(); ++i)
        keys[i].minWidth = items_[i]->minimumSize().width();
    return keys;
}

FlowResult PanelFlow::frames(double width) const {
    return computeFrames(
        keysNow(), width, [this](int i, double w) { return measure(i, w); }, metrics_);
}

QSize PanelFlow::sizeHint() const {
    const QSizeF s = flowSize(
        keysNow(), std::nullopt, [this](int i, double w) { return measure(i, w); }, metrics_);
    const QMargins m = contentsMargins();
    return QSize(int(std::ceil(s.width())) + m.left() + m.right(), int(std::ceil(s.height())) + m.top() + m.bottom());
}

QSize PanelFlow::minimumSize() const {
    const QMargins m = contentsMargins();
    // No height is demanded, since it depends on the width and is answered by heightForWidth().
    return QSize(200 + m.left() + m.right(), m.top() + m.bottom());
}

int PanelFlow::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const double inner = std::max(200, width - m.left() - m.right());
    return int(std::ceil(frames(inner).height)) + m.top() + m.bottom();
}

bool PanelFlow::animating() const { return animation_ && animation_->state() == QAbstractAnimation::Running; }

void PanelFlow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect r = rect.marginsRemoved(contentsMargins());
    const FlowResult f = frames(r.width());
    QHash<QWidget*, QRect> targets;
    for (int i = 0; i < items_.size(); ++i) {
        const QRectF& fr = f.frames[i];
        // Whole points: the left edge rounds, the right edge too, so columns
        // meet their gaps without a seam.
        const int x0 = int(std::lround(r.left() + fr.left()));
        const int x1 = int(std::lround(r.left() + fr.right()));
        const int y0 = int(std::lround(r.top() + fr.top()));
        if (QWidget* w = items_[i]->widget()) targets.insert(w, QRect(x0, y0, x1 - x0, int(std::ceil(fr.height()))));
    }

    // Taken and cleared first, so one animateNext() affects a single placing, even if nothing
    // turns out to move.
    const int ms = pendingMs_;
    pendingMs_ = 0;
    if (ms > 0) {
        // Begin from where each section stands now (mid-way, if an earlier
        // animation runs); a section new to the flow starts at its frame.
        QHash<QWidget*, QRect> from;
        bool moves = false;
        for (auto it = targets.cbegin(); it != targets.cend(); ++it) {
            const QRect now = it.key()->geometry();
            // to_ holds just the widgets of the last placing, so a section that left and came back
            // after a placing in between counts as new.
            const bool known = to_.contains(it.key());  // placed by this flow before
            from.insert(it.key(), known ? now : it.value());
            moves = moves || from.value(it.key()) != it.value();
        }
        // A stop short of the end does not emit finished(), so the old run cannot jump its
        // sections to their old targets.
        if (animation_) animation_->stop();
        from_ = from;
        to_ = targets;
        if (moves) {
            if (!animation_) {
                animation_ = new QVariantAnimation(this);
                animation_->setStartValue(0.0);
                animation_->setEndValue(1.0);
                animation_->setEasingCurve(easeInOut());
                connect(animation_, &QVariantAnimation::valueChanged, this,
                        [this](const QVariant& v) { step(v.toDouble()); });
                connect(animation_, &QAbstractAnimation::finished, this, [this] { step(1.0); });
            }
            animation_->setDuration(ms);
            animation_->start();
            // Applies the start at once, so sections whose start equals their target, new ones
            // included, are already in place.
            step(0.0);
            return;
        }
    }
    to_ = targets;
    if (animating()) {
        // A placing during the animation (a resize, a section growing): the
        // sections head for their new frames from where the animation began.
        for (auto it = targets.cbegin(); it != targets.cend(); ++it)
            if (!from_.contains(it.key())) from_.insert(it.key(), it.value());
        // Progress is kept while the target changes: halfway from 0 to 100 an edge stands at 50,
        // and with the target now 200 it is placed at 100.
        step(animation_->currentValue().toDouble());
        return;
    }
    step(1.0);
}

void PanelFlow::step(double t) {
    for (QLayoutItem* item : items_) {
        QWidget* w = item->widget();
        if (!w || !to_.contains(w)) continue;
        const QRect b = to_.value(w);
        const QRect a = from_.value(w, b);
        if (t >= 1.0 || a == b) {
            item->setGeometry(b);
            continue;
        }
        // Edges are mixed rather than sizes, so edges that coincide at both ends round alike and
        // stay together on the way. The far edge is left plus width, as QRect::right() is one
        // less. With left 0 to 10, width 100 to 50 and t 0.5, left is 5, the far edge goes from
        // 100 to 60 and stands at 80, and the width is 75.
        const int left = mix(a.left(), b.left(), t);
        const int top = mix(a.top(), b.top(), t);
        const int right = mix(a.left() + a.width(), b.left() + b.width(), t);
        const int bottom = mix(a.top() + a.height(), b.top() + b.height(), t);
        item->setGeometry(QRect(left, top, right - left, bottom - top));
    }
}
