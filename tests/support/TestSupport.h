#pragma once
// Small helpers shared by the tests.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace testsupport {

// Runs the events that are due, then sleeps in the event loop until the next
// one arrives or `ms` passes (a timer wakes it): no busy polling, and an event
// is handled as it comes. Deferred deletions stay as with processEvents().
inline void runEventsFor(int ms) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) {  // a thread without an event loop
        QThread::msleep(std::max(ms, 1));
        return;
    }
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(std::max(ms, 0));
    dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The next pause of a wait until `deadline`: 5 ms at most.
inline int nextPause(const QDeadlineTimer& deadline) {
    const qint64 left = deadline.remainingTime();
    return left < 0 ? 5 : int(std::min<qint64>(5, left));
}

// Runs the event loop until `done` holds or `timeoutMs` passes; returns `done()`.
// `done` is asked after every event, and at least every 5 ms for what changes
// without one (another thread's flag, a file).
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return done();
        runEventsFor(nextPause(deadline));
    }
    return true;
}

// The milliseconds since this process started, as the system counts them
// (its start time against the boot-time clock, in steps of 10 ms). Read at the
// start of a child's test, it is the time the child's own set-up took (loading
// the program and its libraries, the application object): a reference from
// the same run that grows with the machine's load, for time limits scaled by
// it. -1 when the system does not say.
qint64 msSinceProcessStart();

// Runs the event loop for `ms` milliseconds.
inline void spin(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) runEventsFor(nextPause(deadline));
}

}  // namespace testsupport
