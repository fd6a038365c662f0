// The key guard: a key acts on its press, then not again until a real release
// of that key; a held key's repeats (flagged, or as release/press pairs at one
// timestamp) never act, whichever form the window system sends; a press
// made in a menu, popup or dialog never acts on the page.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <memory>
#include <vector>

#include "widgets/KeyGuard.h"

namespace {

// One step of a key sequence: a press (then asking whether it acts) or a release.
struct Step {
    bool press;
    quint64 ms;
    bool repeat = false;
};
Step down(quint64 ms, bool repeat = false) { return {true, ms, repeat}; }
Step up(quint64 ms, bool repeat = false) { return {false, ms, repeat}; }

// How many presses of the sequence act.
int acts(KeyGuard& g, int key, const std::vector<Step>& steps) {
    int n = 0;
    for (const Step& s : steps) {
        if (s.press) {
            g.notePress(key, s.ms, s.repeat);
            n += g.take(key) ? 1 : 0;
        } else {
            g.noteRelease(key, s.ms, s.repeat);
        }
    }
    return n;
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    int acting;
};

TEST(KeyGuardSequences, AHeldKeyActsOnceAndEveryRealPressActs) {
    const std::vector<Case> cases{
        {"flagged repeats", {down(1000), down(1500, true), down(1533, true), up(1600)}, 1},
        {"flagged release/press pairs",
         {down(1000), up(1500, true), down(1500, true), up(1533, true), down(1533, true), up(1600)},
         1},
        {"unflagged pairs at one timestamp", {down(1000), up(1500), down(1500), up(1533), down(1533), up(1600)}, 1},
        {"unflagged pairs a few ms apart", {down(1000), up(1500), down(1503), up(1533), down(1541), up(1600)}, 1},
        {"release flagged, press not", {down(1000), up(1500, true), down(1500), up(1600)}, 1},
        {"press, release, press", {down(1000), up(1080), down(1150), up(1230)}, 2},
        {"quick double tap", {down(1000), up(1040), down(1075), up(1110)}, 2},
        {"held, released, held again",
         {down(1000), up(1500), down(1500), up(1700), down(1800), up(2300), down(2300), up(2400)},
         2},
        {"no timestamps: pairs told by release", {down(0), up(0), down(0), up(0), down(0)}, 3},
        {"no timestamps: flagged repeats", {down(0), down(0, true), up(0, true), down(0, true), up(0)}, 1},
        {"a press without release stays disarmed", {down(1000), down(5000)}, 1},
    };
    for (const Case& c : cases) {
        KeyGuard g;
        EXPECT_EQ(acts(g, Qt::Key_Space, c.steps), c.acting) << c.name;
    }
}

TEST(KeyGuardSequences, KeysAreGuardedApartAndResetArmsThemAll) {
    KeyGuard g;
    EXPECT_EQ(acts(g, Qt::Key_Space, {down(1000)}), 1);
    // Space still held: return and a digit act on their own presses.
    EXPECT_EQ(acts(g, Qt::Key_Return, {down(1100), up(1200)}), 1);
    EXPECT_EQ(acts(g, Qt::Key_1, {down(1300)}), 1);
    // A press noted for another key is not this key's press.
    g.notePress(Qt::Key_Space, 1400, true);
    EXPECT_TRUE(g.take(Qt::Key_2));
    EXPECT_FALSE(g.take(Qt::Key_Space));  // held since 1000, no release seen
    // The window lost the keyboard (the release went elsewhere): armed again.
    g.reset();
    EXPECT_EQ(acts(g, Qt::Key_Space, {down(9000)}), 1);
}

TEST(KeyGuardSequences, EventsFeedTheGuardAndARepeatedReportOfOnePressIsOnePress) {
    KeyGuard g;
    auto event = [](QEvent::Type type, quint64 ms) {
        auto e = std::make_unique<QKeyEvent>(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), false);
        e->setTimestamp(ms);
        return e;
    };
    const auto press = event(QEvent::ShortcutOverride, 1000);
    g.observe(press.get());
    g.observe(press.get());  // the same press on its way to the next receiver
    EXPECT_TRUE(g.take(Qt::Key_Space));
    const auto release = event(QEvent::KeyRelease, 1500);
    const auto again = event(QEvent::ShortcutOverride, 1500);
    g.observe(release.get());
    g.observe(release.get());
    g.observe(again.get());
    EXPECT_FALSE(g.take(Qt::Key_Space));
    g.observe(release.get());
    const QEvent deactivate(QEvent::WindowDeactivate);
    g.observe(&deactivate);
    const auto later = event(QEvent::KeyPress, 1500);
    g.observe(later.get());
    EXPECT_TRUE(g.take(Qt::Key_Space));  // reset forgot the release: a plain press
}

TEST(KeyGuardSequences, APressMadeInAMenuNeverActsAndTheNextOneDoes) {
    KeyGuard g;
    // Noted in the menu, then again on its way once the menu closed on it.
    g.notePress(Qt::Key_Return, 1000, false, true);
    g.notePress(Qt::Key_Return, 1000, false, false);
    EXPECT_FALSE(g.take(Qt::Key_Return));
    g.noteRelease(Qt::Key_Return, 1080, false);
    // The next press on the page is a plain one, however soon it comes.
    g.notePress(Qt::Key_Return, 1200, false);
    EXPECT_TRUE(g.take(Qt::Key_Return));
    g.noteRelease(Qt::Key_Return, 1300, false);
    // Without timestamps: the release ends the menu's press.
    g.notePress(Qt::Key_Return, 0, false, true);
    g.noteRelease(Qt::Key_Return, 0, false);
    g.notePress(Qt::Key_Return, 0, false);
    EXPECT_TRUE(g.take(Qt::Key_Return));
}

}  // namespace
