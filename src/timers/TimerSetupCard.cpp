#include "timers/TimerSetupCard.h"

#include <QLabel>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "widgets/Page.h"
#include "timers/TimerHub.h"

TimerSetupCard::TimerSetupCard(TimerHub* hub, QWidget* parent) : QWidget(parent), hub_(hub) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    status_ = PageStyle::wrappingLabel(QString(), PageStyle::callout(), true, this);
    stack->addWidget(status_);
    if (hub_) connect(hub_, &TimerHub::statusChanged, this, &TimerSetupCard::refresh);
    refresh();
}

void TimerSetupCard::refresh() {
    const QString status = hub_ ? hub_->status() : QString();
    status_->setText(L10n::tr(status));
    status_->setVisible(!status.isEmpty());
}
