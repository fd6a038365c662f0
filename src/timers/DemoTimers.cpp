/*
 * Plays a made-up countdown into the hub. start() publishes the first row in full and asks
 * waitThen for tick(). Each tick takes off a second, changes the row at zero and arranges its own
 * successor.
 */
#include "timers/DemoTimers.h"

#include <algorithm>

#include "timers/TimerHub.h"

namespace {

struct DemoRow {
    const char* title;
    qint64 durationMs;
};
constexpr DemoRow kDemo[] = {
    {"Opener (Demo)", 1'800'000},
    {"Interview (Demo)", 2'700'000},
    {"Abspann (Demo)", 900'000},
};

}  // namespace

DemoTimers::DemoTimers(Sink& hub, const TimerTimings& timing, QObject* parent)
    : TimerSource(hub, parent), timing_(timing) {}

void DemoTimers::start() {
    Step step(this);
    clock_.start();
    ticks_ = 0;
    row_ = 0;
    leftMs_ = kDemo[0].durationMs;
    hub_.setConnected(true);
    hub_.setTitle(QString::fromUtf8(kDemo[0].title));
    hub_.setDuration(double(kDemo[0].durationMs));
    hub_.setPlayback(QStringLiteral("play"));
    hub_.setRemaining(double(leftMs_));
    waitThen(timing_.demoTickMs, [this] { tick(); });
}

void DemoTimers::tick() {
    Step step(this);
    ++ticks_;
    leftMs_ -= 1000;
    // Zero is never published: the 900'000 ms row reaches it on its 900th tick, and the next row's
    // full length goes out instead.
    if (leftMs_ <= 0) {
        row_ = (row_ + 1) % 3;
        leftMs_ = kDemo[row_].durationMs;
        hub_.setTitle(QString::fromUtf8(kDemo[row_].title));
        hub_.setDuration(double(leftMs_));
        hub_.setPlayback(QStringLiteral("play"));
        hub_.setConnected(true);
    }
    hub_.setRemaining(double(leftMs_));
    // The next second falls on start + n ticks, however late this one ran.
    const qint64 due = (ticks_ + 1) * qint64(timing_.demoTickMs);
    // With a 1000 ms tick, tick 4 running at 4300 ms waits 700; when the next is already overdue
    // the wait is 0.
    waitThen(int(std::max<qint64>(0, due - clock_.elapsed())), [this] { tick(); });
}
