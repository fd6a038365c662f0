// The hub itself: connect and disconnect without a source, the demo timers,
// the status line in the debug log and the batch of change signals.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "base/L10n.h"
#include "connection/DebugLog.h"
#include "support/FakeHttpPeer.h"
#include "support/TestSupport.h"
#include "timers/TimerHub.h"
#include "timers/TimerTestSupport.h"

using testsupport::spin;
using testsupport::waitUntil;
using timertest::HubRig;

namespace {
// Each test builds a fresh hub through HubRig, drives it with connect, disconnect, setDemo or the
// field bindings, and then reads its getters, counts its signals or opens the log file. The
// settings are shared by the whole process, so the fixture empties them before and after each
// test, and a test writes the values it needs before the call that should use them. Demo ticks
// come after the call that starts them: waitUntil waits for what must happen, and spin lets time
// pass to show that nothing does.
class Hub : public ::testing::Test {
protected:
    void SetUp() override { Settings::shared().clear(); }
    void TearDown() override { Settings::shared().clear(); }
};
}  // namespace

TEST_F(Hub, KindsAndTheirTexts) {
    // The loop below checks only the kinds that all() returns, so this count is what notices a
    // missing one.
    EXPECT_EQ(TimerKinds::all().size(), 3);
    for (TimerKind k : TimerKinds::all()) EXPECT_EQ(TimerKinds::fromRaw(TimerKinds::raw(k)), k);
    // The match is case-sensitive; unknown and empty text both fall back to none.
    EXPECT_EQ(TimerKinds::fromRaw("Ontime"), TimerKind::none);
    EXPECT_EQ(TimerKinds::fromRaw(""), TimerKind::none);
    EXPECT_EQ(TimerKinds::title(TimerKind::none), "Aus");
}

TEST_F(Hub, ConnectWithoutAKindClearsAndKeepsTheFlag) {
    // "bogus" is no known kind and must take the same path as "none".
    for (const char* raw : {"none", "bogus"}) {
        SCOPED_TRACE(raw);
        Settings::shared().setText("timerKind", raw);
        // Set beforehand, so that the check further down can tell a flag left alone from one never
        // set.
        Settings::shared().setFlag("timerWasConnected", true);
        HubRig hub;
        // The running demo gives connect something to clear; on a fresh hub the checks below would
        // pass without any clearing.
        hub->setDemo(true);
        ASSERT_TRUE(hub->connected());
        hub->connect();
        EXPECT_FALSE(hub->connected());
        EXPECT_FALSE(hub->connecting());
        EXPECT_FALSE(hub->demoRunning());
        EXPECT_EQ(hub->remainingMs(), std::nullopt);
        EXPECT_TRUE(hub->title().isEmpty());
        EXPECT_EQ(hub->status(), "Nicht verbunden");
        // This is where connect without a kind differs from disconnect, which clears the flag.
        EXPECT_TRUE(Settings::shared().flag("timerWasConnected"));
        // The demo task is gone: nothing ticks any more.
        spin(50);  // nothing may tick
        // A tick still alive would have put a time back by now: at 10 ms a tick, the wait covers
        // about five.
        EXPECT_EQ(hub->remainingMs(), std::nullopt);
        hub->setDemo(false);  // not running: nothing
        EXPECT_EQ(hub->status(), "Nicht verbunden");
    }
}

TEST_F(Hub, DisconnectAlwaysClearsTheFlag) {
    // The hub never connects in this test, so the flag has to fall even when there is no
    // connection to end.
    Settings::shared().setFlag("timerWasConnected", true);
    HubRig hub;
    hub->disconnect();
    EXPECT_FALSE(Settings::shared().flag("timerWasConnected", true));
    EXPECT_EQ(hub->status(), "Nicht verbunden");
}

TEST_F(Hub, DemoPlaysThreeRowsAndNeverShowsZero) {
    HubRig hub;  // a demo second lasts 10 ms
    QList<double> seen;
    QStringList titles;
    // An absent time is recorded as -1, which no demo row yields, so the reset at the end stays
    // visible in the list.
    QObject::connect(hub.hub.get(), &TimerHub::remainingChanged, [&] { seen.append(hub->remainingMs().value_or(-1)); });
    QObject::connect(hub.hub.get(), &TimerHub::titleChanged, [&] { titles.append(hub->title()); });
    hub->setDemo(true);
    EXPECT_TRUE(hub->connected());
    EXPECT_FALSE(hub->connecting());
    EXPECT_EQ(hub->status(), "Demo (Simulator)");
    EXPECT_EQ(hub->title(), "Opener (Demo)");
    EXPECT_EQ(hub->durationMs(), 1'800'000);
    EXPECT_EQ(hub->playback(), "play");
    EXPECT_EQ(hub->remainingMs(), 1'800'000);
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 4; }));
    // The start value is announced as well, and each tick then takes off 1000 ms.
    EXPECT_EQ(seen.mid(0, 4), (QList<double>{1'800'000, 1'799'000, 1'798'000, 1'797'000}));
    hub->setDemo(false);
    EXPECT_FALSE(hub->connected());
    EXPECT_EQ(hub->title(), "");
    EXPECT_EQ(hub->status(), "Nicht verbunden");
    // Taken after the stop, so it already includes the -1 of the reset; a late tick would raise
    // the size above it.
    const int count = int(seen.size());
    // Nothing more may come.
    spin(40);
    EXPECT_EQ(seen.size(), count);  // the last value was the reset's "absent"
    EXPECT_EQ(seen.last(), -1);

    // A whole cycle with a 10 µs-like tick: the rows follow each other at their full length.
    timertest::HubRig fast([] {
        auto t = timertest::shortTimings();
        // With no pause between ticks, the 5400 ticks of a whole cycle fit into the time limit
        // below.
        t.demoTickMs = 0;
        return t;
    }());
    QList<double> values;
    QStringList rows;
    QObject::connect(fast.hub.get(), &TimerHub::remainingChanged,
                     [&] { values.append(fast->remainingMs().value_or(-1)); });
    QObject::connect(fast.hub.get(), &TimerHub::titleChanged, [&] { rows.append(fast->title()); });
    fast->setDemo(true);
    // The fourth title is the first row again, so waiting for it proves that the demo wraps
    // around.
    ASSERT_TRUE(waitUntil([&] { return rows.size() >= 4; }, 20000));
    fast->setDemo(false);
    // Stopping empties the title and may add an entry of its own, so only the first four are
    // compared.
    EXPECT_EQ(rows.mid(0, 4), (QStringList{"Opener (Demo)", "Interview (Demo)", "Abspann (Demo)", "Opener (Demo)"}));
    // A row of n seconds gives n values, from n * 1000 down to 1000. This has to be an ASSERT, as
    // the indexes below rely on the length.
    ASSERT_GE(values.size(), 1800 + 2700 + 900);
    EXPECT_EQ(values[1799], 1000);       // the last value of the first row
    EXPECT_EQ(values[1800], 2'700'000);  // one second later: the next row
    // Index 4500 follows the 1800 values of the first row and the 2700 of the second.
    EXPECT_EQ(values[1800 + 2700], 900'000);
    EXPECT_FALSE(values.contains(0));
}

TEST_F(Hub, DemoWaitsForNoSourceAndEndsWithConnect) {
    Settings::shared().setText("timerKind", "ontime");
    // The attempt must not succeed, so that the hub is still connecting at the end of the test.
    Settings::shared().setText("ontimeHost", FakeHttpPeer::unusedAddress());
    HubRig hub;
    hub->connect();
    EXPECT_TRUE(hub->connecting());
    hub->setDemo(true);  // connecting: nothing
    EXPECT_FALSE(hub->demoRunning());
    EXPECT_EQ(hub->status(), "Verbinde mit Ontime …");
    // Connecting with kind none gives up the running attempt, and only then can the demo start.
    Settings::shared().setText("timerKind", "none");
    hub->connect();
    hub->setDemo(true);
    EXPECT_TRUE(hub->demoRunning());
    // connect during the demo ends it.
    Settings::shared().setText("timerKind", "ontime");
    hub->connect();
    EXPECT_FALSE(hub->demoRunning());
    EXPECT_EQ(hub->status(), "Verbinde mit Ontime …");
    // Were this to reset the hub as it does during a demo, it would wipe out the attempt that has
    // just begun.
    hub->setDemo(false);  // the demo is over: nothing
    EXPECT_EQ(hub->status(), "Verbinde mit Ontime …");
    EXPECT_TRUE(hub->connecting());
}

TEST_F(Hub, StatusIsLoggedOnlyWhenItChanges) {
    QTemporaryDir dir;
    // A directory of its own keeps lines of other tests out of the count below.
    DebugLog::shared().resetForTesting(dir.path());
    HubRig hub;
    hub->setDemo(true);
    hub->setDemo(false);
    hub->disconnect();  // "Nicht verbunden" again: no line
    hub->disconnect();
    DebugLog::shared().flush();
    QFile f(DebugLog::shared().file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Four calls give two lines, one for the demo's start and one for its end.
    EXPECT_EQ(text.count("[timer] "), 2) << text.toStdString();
    EXPECT_TRUE(text.contains("[timer] Demo (Simulator)\n"));
    EXPECT_TRUE(text.contains("[timer] Nicht verbunden\n"));
}

TEST_F(Hub, OneStateSignalPerStep) {
    HubRig hub;
    int state = 0, title = 0;
    QObject::connect(hub.hub.get(), &TimerHub::stateChanged, [&] { ++state; });
    QObject::connect(hub.hub.get(), &TimerHub::titleChanged, [&] { ++title; });
    hub->setDemo(true);  // six values change at once
    // Counted with no wait in between, so the signal must be out before setDemo returns.
    EXPECT_EQ(state, 1);
    EXPECT_EQ(title, 1);
    hub->setDemo(true);
    EXPECT_EQ(state, 1);
}

TEST_F(Hub, FieldsWriteTheSettingsAndAnnounceIt) {
    HubRig hub;
    int announced = 0;
    QObject::connect(hub.hub.get(), &TimerHub::settingsChanged, [&] { ++announced; });
    auto host = hub->binding(TimerHub::Field::ontimeHost);
    host.set("10.0.0.9");
    EXPECT_EQ(Settings::shared().text("ontimeHost"), "10.0.0.9");
    EXPECT_EQ(host.get(), "10.0.0.9");
    hub->binding(TimerHub::Field::room).set("r1");
    hub->binding(TimerHub::Field::server).set("timer.lan");
    hub->setKindRaw("stagetimer");
    EXPECT_EQ(Settings::shared().text("stagetimerRoom"), "r1");
    EXPECT_EQ(Settings::shared().text("stagetimerServer"), "timer.lan");
    EXPECT_EQ(Settings::shared().text("timerKind"), "stagetimer");
    // Three bindings and setKindRaw, with one signal for each write.
    EXPECT_EQ(announced, 4);
}

TEST_F(Hub, EveryShownTextHasItsTranslations) {
    // The list is kept by hand: a new text is checked only once it is added here.
    const char* const texts[] = {
        "Nicht verbunden",
        "Verbinde mit Ontime …",
        "Verbinde mit Stagetimer …",
        "Verbunden mit Ontime",
        "Ontime nicht erreichbar – neuer Versuch alle 30 s",
        "Kein Ontime im Netzwerk gefunden.",
        "Verbunden mit Stagetimer",
        "Bitte Raum-ID und API-Key eingeben",
        "API-Key ungültig",
        "Stagetimer nicht erreichbar",
        "Stagetimer leitet um – der API-Key wird nicht weitergegeben",
        "Demo (Simulator)",
        "Aus",
        "Ontime",
        "Stagetimer",
        "Kein Schlüsselbund erreichbar: der API-Key bleibt ungeschützt in den Einstellungen.",
        "Kein Schlüsselbund erreichbar: der API-Key gilt nur bis zum Beenden.",
    };
    for (const char* t : texts)
        for (Lang lang : {Lang::en, Lang::fr, Lang::es, Lang::ru, Lang::zh}) {
            const QString shown = L10n::tr(lang, t);
            EXPECT_FALSE(shown.isEmpty()) << t;
            // These two are names and read the same in every language, so they are exempt from
            // having to differ.
            if (QString::fromUtf8(t) != "Ontime" && QString::fromUtf8(t) != "Stagetimer") {
                // Catches a lookup that merely hands the German text back.
                EXPECT_NE(shown, QString::fromUtf8(t)) << t << " " << LangInfo::code(lang).toStdString();
            }
        }
}
