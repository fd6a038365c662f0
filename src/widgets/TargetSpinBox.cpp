#include "widgets/TargetSpinBox.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleOptionSpinBox>
#include <QStylePainter>
#include <algorithm>

TargetSpinBox::TargetSpinBox(QWidget* parent) : QSpinBox(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int TargetSpinBox::boxHeight() const {
    // The plain box's height (its size hint asks for the style option).
    measuring_ = true;
    const int h = QSpinBox::sizeHint().height();
    measuring_ = false;
    return std::max(h, target);
}

QSize TargetSpinBox::sizeHint() const {
    // Half the box plus the room above (below) it makes each arrow's target.
    measuring_ = true;
    const QSize plain = QSpinBox::sizeHint();
    measuring_ = false;
    return {plain.width(), std::max(boxHeight(), 2 * target)};
}

QSize TargetSpinBox::minimumSizeHint() const {
    measuring_ = true;
    const int w = QSpinBox::minimumSizeHint().width();
    measuring_ = false;
    return {w, sizeHint().height()};
}

QRect TargetSpinBox::band() const {
    const int h = std::min(boxHeight(), height());
    return QRect(0, (height() - h) / 2, width(), h);
}

void TargetSpinBox::initStyleOption(QStyleOptionSpinBox* option) const {
    QSpinBox::initStyleOption(option);
    if (!measuring_) option->rect = band();
}

QStyleOptionSpinBox TargetSpinBox::bandOption() const {
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    return opt;
}

QRect TargetSpinBox::upTarget() const {
    const QStyleOptionSpinBox opt = bandOption();
    const QRect arrows = style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, this);
    const int left = std::min(arrows.left(), width() - target);
    const int middle = band().center().y() + 1;
    return QRect(QPoint(left, 0), QPoint(width() - 1, middle - 1));
}

QRect TargetSpinBox::downTarget() const {
    const QRect up = upTarget();
    return QRect(QPoint(up.left(), up.bottom() + 1), QPoint(width() - 1, height() - 1));
}

void TargetSpinBox::placeEditor() {
    // Asked for at the band's size and moved onto the band: some styles place
    // the field from the top of the widget, whatever the option's place.
    QStyleOptionSpinBox opt = bandOption();
    const QRect b = band();
    opt.rect = QRect(QPoint(), b.size());
    QRect field =
        style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, this).translated(b.topLeft());
    // The field ends where the arrows' targets begin (its text starts at the
    // left, so nothing of it moves).
    field.setRight(std::min(field.right(), upTarget().left() - 1));
    lineEdit()->setGeometry(field);
}

bool TargetSpinBox::event(QEvent* event) {
    const bool done = QSpinBox::event(event);
    switch (event->type()) {
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::Show:
            placeEditor();
            break;
        default:
            break;
    }
    return done;
}

void TargetSpinBox::resizeEvent(QResizeEvent* event) {
    QSpinBox::resizeEvent(event);
    placeEditor();
}

void TargetSpinBox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    p.drawComplexControl(QStyle::CC_SpinBox, bandOption());
}

std::optional<QPoint> TargetSpinBox::arrowPointFor(QPoint p) const {
    const QStyleOptionSpinBox opt = bandOption();
    for (auto [zone, control] : {std::pair{upTarget(), QStyle::SC_SpinBoxUp}, {downTarget(), QStyle::SC_SpinBoxDown}})
        if (zone.contains(p)) return style()->subControlRect(QStyle::CC_SpinBox, &opt, control, this).center();
    return std::nullopt;
}

void TargetSpinBox::mousePressEvent(QMouseEvent* event) {
    if (const auto at = arrowPointFor(event->position().toPoint())) {
        QMouseEvent moved(event->type(), QPointF(*at), mapToGlobal(QPointF(*at)), event->button(), event->buttons(),
                          event->modifiers(), event->pointingDevice());
        QSpinBox::mousePressEvent(&moved);
        event->setAccepted(moved.isAccepted());
        return;
    }
    QSpinBox::mousePressEvent(event);
}

void TargetSpinBox::mouseMoveEvent(QMouseEvent* event) {
    // A held arrow keeps stepping while the pointer stays in its target.
    if (const auto at = arrowPointFor(event->position().toPoint())) {
        QMouseEvent moved(event->type(), QPointF(*at), mapToGlobal(QPointF(*at)), event->button(), event->buttons(),
                          event->modifiers(), event->pointingDevice());
        QSpinBox::mouseMoveEvent(&moved);
        event->setAccepted(moved.isAccepted());
        return;
    }
    QSpinBox::mouseMoveEvent(event);
}
