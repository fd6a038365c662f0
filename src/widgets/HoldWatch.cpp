/*
 * Ends a mouse hold that will get no normal release. arm() puts a filter on the application,
 * eventFilter() looks for signs of a lost hold, and fire() reports the first one; events are
 * passed on in each case.
 */
#include "widgets/HoldWatch.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

HoldWatch::HoldWatch(QWidget* control, std::function<void()> lost)
    : QObject(control), control_(control), lost_(std::move(lost)) {}

HoldWatch::~HoldWatch() { disarm(); }

void HoldWatch::arm() {
    if (armed_) return;
    armed_ = true;
    qApp->installEventFilter(this);
}

void HoldWatch::disarm() {
    if (!armed_) return;
    armed_ = false;
    if (qApp) qApp->removeEventFilter(this);
}

void HoldWatch::fire() {
    // Disarmed before the callback, so that whatever lost_ shows or hides cannot fire a second
    // time.
    disarm();
    if (lost_) lost_();
}

bool HoldWatch::eventFilter(QObject* watched, QEvent* event) {
    if (!armed_) return false;
    switch (event->type()) {
        // Comparing with the control alone is enough here and for EnabledChange: Qt also sends
        // these events to the children when a parent is hidden or disabled.
        case QEvent::Hide:
            if (watched == control_) fire();
            break;
        case QEvent::EnabledChange:
            if (watched == control_ && !control_->isEnabled()) fire();
            break;
        case QEvent::WindowDeactivate:
        case QEvent::WindowBlocked:
            if (watched == control_->window()) fire();
            break;
        case QEvent::Show:
            if (watched->isWidgetType()) {
                auto* w = static_cast<QWidget*>(watched);
                if (w != control_->window() && w->isWindow() && (w->windowType() == Qt::Popup || w->isModal())) fire();
            }
            break;
        case QEvent::MouseButtonPress:
            // (A double click's second event follows the press that armed the
            // watch; it is not a new press.)
            fire();
            break;
        case QEvent::MouseMove:
            if (!(static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) fire();
            break;
        default:
            break;
    }
    return false;  // the event goes on as usual
}
