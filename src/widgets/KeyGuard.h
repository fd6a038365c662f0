#pragma once
// KeyGuard: a key that acts on the switcher acts once per real press, however
// long it is held and however busy the computer is.
//
// A key acts on its press and is then disarmed until a real release of that
// key. A held key shows itself in two forms, and neither counts as a press:
// - a press (or release) flagged as an automatic repeat;
// - a release at once followed by a press of the same key without the flag,
//   both at the same or nearly the same timestamp (some window systems repeat
//   a held key as such pairs and flag them only when both were queued when
//   the release was read).
// A timestamp of 0 means unknown; such a pair is then told only by its flag.
//
// A press made while a menu, a popup or a dialog has the keyboard is that
// control's own and never acts on the page, even when the control closes on
// it before the page's shortcut is looked up (a menu chosen with Return):
// such a press is noted as one made elsewhere.
//
// The page's shortcut matches the key; the guard only says whether the press
// that matched acts. Key events reach the guard through `observe` (one press
// may be reported several times while it travels to its receiver: noting it
// again changes nothing); the action asks `take` once. When the window loses
// the keyboard, a release may never be seen: `reset` arms every key again.
//
// A plain class without a screen: tests feed it directly.

#include <QHash>
#include <QObject>
#include <optional>

class QEvent;
class QWidget;

class KeyGuard {
public:
    struct Timing {
        // A release and a press of the same key at most this far apart (ms)
        // are one repeat of a held key.
        int pairWindowMs = 8;
    };

    KeyGuard() = default;
    explicit KeyGuard(Timing timing) : timing_(timing) {}

    // A press of `key` is on its way (its shortcut may act on it next);
    // `elsewhere`: it was made in a menu, popup or dialog. The same press
    // noted again keeps that mark.
    void notePress(int key, quint64 timestamp, bool autoRepeat, bool elsewhere = false);
    // A release of `key` arrived.
    void noteRelease(int key, quint64 timestamp, bool autoRepeat);
    // Whether the latest noted press of `key` acts; disarms the key. A press
    // that was never noted counts as a press without flag or timestamp.
    bool take(int key);
    // Every key armed again, nothing pending.
    void reset();

    // Feeds a key event (ShortcutOverride and KeyPress as a press, KeyRelease
    // as a release); the window losing the keyboard resets. Other events are
    // ignored. `elsewhere` as for notePress.
    void observe(const QEvent* event, bool elsewhere = false);

private:
    struct Press {
        int key = 0;
        quint64 timestamp = 0;
        bool autoRepeat = false;
        bool elsewhere = false;
    };
    struct State {
        bool armed = true;
        std::optional<quint64> releasedAt;  // the real release since the last press
    };

    Timing timing_;
    std::optional<Press> pending_;
    QHash<int, State> keys_;
};

// A guard fed with every event of the application while its owner lives
// (a child of the owner, so the guard and its feed end together). A press is
// made elsewhere while a popup is open, while a modal dialog other than the
// owner's window is active, or when it goes to a widget of another window.
class KeyGuardWatch final : public QObject {
public:
    explicit KeyGuardWatch(QObject* owner, KeyGuard::Timing timing = {});
    ~KeyGuardWatch() override;
    KeyGuard& guard() { return guard_; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool elsewhere(QObject* watched) const;

    QObject* owner_;
    KeyGuard guard_;
};

// Whether a page shown in `w`'s window takes Space for an action of its own
// (its shortcut acts whatever has the focus there). A focus ring in that
// window would invite a Space press that does something else, so the kit
// draws none there while it is taken, except on a control that keeps its
// keys (a text input: Space, Return and the digits stay its own). Set by such
// a page while it is shown.
namespace PageSpace {
void setTaken(QWidget* page, bool taken);
bool taken(const QWidget* w);
// Whether keys typed into `target` belong to it: an editable line, text or
// spin box, or an editable combo box.
bool keepsKeys(const QObject* target);
}  // namespace PageSpace
