#include "timers/TimerChip.h"

#include "timers/TimerHub.h"

TimerChip::TimerChip(TimerHub* hub, bool compact, QWidget* parent) : QWidget(parent), hub_(hub), compact_(compact) {
    if (hub_) connect(hub_, &TimerHub::stateChanged, this, &TimerChip::refresh);
    refresh();
}

void TimerChip::setCompact(bool compact) {
    compact_ = compact;
    updateGeometry();
}

QSize TimerChip::sizeHint() const { return QSize(0, 0); }

void TimerChip::refresh() { setVisible(hub_ && hub_->connected()); }
