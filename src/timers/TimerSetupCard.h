#pragma once
// The content of the setup card "Verbindung zu Ontime / Stagetimer": the
// connection of the shared show-timer store. For now it shows the store's
// status; choosing and connecting a timer service follows with the timers.

#include <QPointer>
#include <QWidget>

class QLabel;
#include "timers/TimerHub.h"

class TimerSetupCard : public QWidget {
    Q_OBJECT
public:
    explicit TimerSetupCard(TimerHub* hub, QWidget* parent = nullptr);

    TimerHub* hub() const { return hub_; }

private:
    void refresh();

    QPointer<TimerHub> hub_;
    QLabel* status_ = nullptr;
};
