#include "timers/TimerHub.h"

TimerHub::TimerHub(QObject* parent) : QObject(parent), status_(QStringLiteral("Nicht verbunden")) {}

void TimerHub::setStatus(const QString& text) {
    if (status_ == text) return;
    status_ = text;
    emit statusChanged();
}

void TimerHub::setDemo(bool on) {
    if (on) {
        if (connected_ || connecting_ || demo_) return;
        demo_ = true;
        setStatus(QStringLiteral("Demo (Simulator)"));
        emit stateChanged();
        return;
    }
    if (!demo_) return;
    demo_ = false;
    connected_ = false;
    connecting_ = false;
    setStatus(QStringLiteral("Nicht verbunden"));
    emit stateChanged();
}

void TimerHub::connect() {
    // Stop what runs (the demo is the hub's running task) and clear the timer.
    const bool changed = demo_ || connected_ || connecting_;
    demo_ = false;
    connected_ = false;
    connecting_ = false;
    // Timer kind "none" is the only one there is so far.
    setStatus(QStringLiteral("Nicht verbunden"));
    if (changed) emit stateChanged();
}
