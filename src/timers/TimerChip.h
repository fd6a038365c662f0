#pragma once
// The show-timer chip of the top bar: nothing unless the hub is connected.

#include <QPointer>
#include <QWidget>

class TimerHub;

class TimerChip : public QWidget {
    Q_OBJECT
public:
    TimerChip(TimerHub* hub, bool compact, QWidget* parent = nullptr);
    void setCompact(bool compact);
    QSize sizeHint() const override;

private:
    void refresh();

    QPointer<TimerHub> hub_;
    bool compact_;
};
