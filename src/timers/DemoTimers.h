#pragma once
// The demo timers while the simulator is connected: three rows played in a
// cycle, each counting down once a demo second from its full length to its
// last second, then the next row at its full length. A second falls on the
// start plus whole seconds, however late the one before ran.

#include <QElapsedTimer>

#include "timers/TimerSource.h"

struct TimerTimings;

class DemoTimers final : public TimerSource {
    Q_OBJECT
public:
    DemoTimers(Sink& hub, const TimerTimings& timing, QObject* parent = nullptr);

    void start() override;

private:
    void tick();

    const TimerTimings& timing_;
    QElapsedTimer clock_;
    qint64 ticks_ = 0;  // demo seconds since the start
    int row_ = 0;
    qint64 leftMs_ = 0;
};
