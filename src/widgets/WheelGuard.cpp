#include "widgets/WheelGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

void WheelGuard::install(QWidget* control) {
    if (!control || control->findChild<WheelGuard*>(QString(), Qt::FindDirectChildrenOnly)) return;
    // A wheel must not hand the control the focus on its way past.
    if (control->focusPolicy() == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new WheelGuard(control));
}

void WheelGuard::installTree(QWidget* root) {
    if (!root) return;
    for (auto* w : root->findChildren<QAbstractSlider*>()) install(w);
    for (auto* w : root->findChildren<QAbstractSpinBox*>()) install(w);
    for (auto* w : root->findChildren<QComboBox*>()) install(w);
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel) return false;
    if (!qobject_cast<QWidget*>(watched)) return false;
    // Hand the wheel on to the scrolling parent instead.
    event->ignore();
    return true;
}
