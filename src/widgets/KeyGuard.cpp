#include "widgets/KeyGuard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <algorithm>

void KeyGuard::notePress(int key, quint64 timestamp, bool autoRepeat) { pending_ = Press{key, timestamp, autoRepeat}; }

void KeyGuard::noteRelease(int key, quint64 timestamp, bool autoRepeat) {
    if (autoRepeat) return;  // one half of a repeat: the key is still down
    State& s = keys_[key];
    s.armed = true;
    s.releasedAt = timestamp;
}

bool KeyGuard::take(int key) {
    Press press{key, 0, false};
    if (pending_ && pending_->key == key) press = *pending_;
    pending_.reset();
    State& s = keys_[key];
    bool acts = s.armed && !press.autoRepeat;
    if (acts && s.releasedAt && *s.releasedAt != 0 && press.timestamp != 0) {
        const quint64 gap =
            press.timestamp > *s.releasedAt ? press.timestamp - *s.releasedAt : *s.releasedAt - press.timestamp;
        if (gap <= quint64(std::max(0, timing_.pairWindowMs))) acts = false;  // released and pressed as one repeat
    }
    s.armed = false;
    s.releasedAt.reset();
    return acts;
}

void KeyGuard::reset() {
    pending_.reset();
    keys_.clear();
}

void KeyGuard::observe(const QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            const auto* k = static_cast<const QKeyEvent*>(event);
            notePress(k->key(), k->timestamp(), k->isAutoRepeat());
            break;
        }
        case QEvent::KeyRelease: {
            const auto* k = static_cast<const QKeyEvent*>(event);
            noteRelease(k->key(), k->timestamp(), k->isAutoRepeat());
            break;
        }
        case QEvent::ApplicationDeactivate:
        case QEvent::WindowDeactivate:
            reset();
            break;
        default:
            break;
    }
}

KeyGuardWatch::KeyGuardWatch(QObject* owner, KeyGuard::Timing timing) : QObject(owner), guard_(timing) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

KeyGuardWatch::~KeyGuardWatch() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool KeyGuardWatch::eventFilter(QObject* watched, QEvent* event) {
    guard_.observe(event);
    return QObject::eventFilter(watched, event);
}
