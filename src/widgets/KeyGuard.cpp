/*
 * Decides whether a key press counts as a real one, and records which window's page claims Space.
 * KeyGuardWatch filters the application's events into observe(), which keeps the latest press in
 * pending_ and re-arms a key on its release. take() then consumes that press and disarms the key,
 * so the press has to be noted before take() is asked. PageSpace stores its claim as a property on
 * the window.
 */
#include "widgets/KeyGuard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>
#include <algorithm>

void KeyGuard::notePress(int key, quint64 timestamp, bool autoRepeat, bool elsewhere) {
    // One press reported again on its way keeps where it was made.
    if (pending_ && pending_->key == key && pending_->timestamp == timestamp && pending_->autoRepeat == autoRepeat)
        elsewhere = elsewhere || pending_->elsewhere;
    // One slot holds the latest press, so another key's press replaces it. For the same press the
    // mark can go from false to true but not back: if a menu closes on ShortcutOverride, the later
    // KeyPress still counts as made elsewhere.
    pending_ = Press{key, timestamp, autoRepeat, elsewhere};
}

void KeyGuard::noteRelease(int key, quint64 timestamp, bool autoRepeat) {
    if (autoRepeat) return;                                  // one half of a repeat: the key is still down
    if (pending_ && pending_->key == key) pending_.reset();  // the next press is a new one
    State& s = keys_[key];
    // Armed even if this release is half of an unflagged repeat; take() tells the two apart by
    // releasedAt.
    s.armed = true;
    s.releasedAt = timestamp;
}

bool KeyGuard::take(int key) {
    Press press{key, 0, false};
    if (pending_ && pending_->key == key) press = *pending_;
    pending_.reset();
    State& s = keys_[key];
    bool acts = s.armed && !press.autoRepeat && !press.elsewhere;
    if (acts && s.releasedAt && *s.releasedAt != 0 && press.timestamp != 0) {
        // The smaller time is subtracted from the larger because unsigned subtraction would wrap.
        // With the default window of 8, a release at 1000 and a press at 1005 are a repeat, while
        // a press at 1100 acts.
        const quint64 gap =
            press.timestamp > *s.releasedAt ? press.timestamp - *s.releasedAt : *s.releasedAt - press.timestamp;
        if (gap <= quint64(std::max(0, timing_.pairWindowMs))) acts = false;  // released and pressed as one repeat
    }
    // Done for refused presses too, so a held key stays silent until its next release arms it
    // again.
    s.armed = false;
    s.releasedAt.reset();
    return acts;
}

void KeyGuard::reset() {
    pending_.reset();
    keys_.clear();
}

void KeyGuard::observe(const QEvent* event, bool elsewhere) {
    switch (event->type()) {
        // Qt sends ShortcutOverride before it looks up shortcuts, and a matched shortcut gets no
        // KeyPress; noting the press here has it ready for take().
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            const auto* k = static_cast<const QKeyEvent*>(event);
            notePress(k->key(), k->timestamp(), k->isAutoRepeat(), elsewhere);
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

KeyGuardWatch::KeyGuardWatch(QObject* owner, KeyGuard::Timing timing) : QObject(owner), owner_(owner), guard_(timing) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

KeyGuardWatch::~KeyGuardWatch() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool KeyGuardWatch::elsewhere(QObject* watched) const {
    // Seen by the application's filter before the popup or dialog itself
    // handles the key (a menu may close on it).
    if (QApplication::activePopupWidget()) return true;
    auto* owner = qobject_cast<QWidget*>(owner_);
    const QWidget* window = owner ? owner->window() : nullptr;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) return true;
    // Receivers that are not widgets, such as a QWindow, are not judged by window.
    if (auto* w = qobject_cast<QWidget*>(watched); w && window && w->window() != window) return true;
    return false;
}

bool KeyGuardWatch::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    guard_.observe(event, (t == QEvent::ShortcutOverride || t == QEvent::KeyPress) && elsewhere(watched));
    return QObject::eventFilter(watched, event);
}

namespace {
const char* const kSpaceTaken = "tavinorPageTakesSpace";
}

void PageSpace::setTaken(QWidget* page, bool taken) {
    if (!page) return;
    QWidget* window = page->window();
    if (window->property(kSpaceTaken).toBool() == taken) return;
    window->setProperty(kSpaceTaken, taken);
    // The flag affects whether a focus ring is drawn, so the focused widget in this window is
    // repainted.
    if (QWidget* focused = QApplication::focusWidget(); focused && focused->window() == window) focused->update();
}

bool PageSpace::taken(const QWidget* w) { return w && w->window()->property(kSpaceTaken).toBool(); }

bool PageSpace::keepsKeys(const QObject* target) {
    if (auto* e = qobject_cast<const QLineEdit*>(target)) return !e->isReadOnly();
    if (auto* e = qobject_cast<const QTextEdit*>(target)) return !e->isReadOnly();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(target)) return !e->isReadOnly();
    if (qobject_cast<const QAbstractSpinBox*>(target)) return true;
    if (auto* c = qobject_cast<const QComboBox*>(target)) return c->isEditable();
    return false;
}
