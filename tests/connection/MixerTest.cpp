// Mixer through a recording stand-in link: the read and write paths, the echo
// hold, the receive dispatch, the edit buffer, transitions, connecting, the
// read-out waves, the poll and the derived readers.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <vector>

#include "base/Settings.h"
#include "connection/Catalog.h"
#include "connection/LogBook.h"
#include "connection/MeterHub.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "multisource/MSEditBuffer.h"
#include "ptz/SwitcherCamera.h"
#include "support/ChildTest.h"
#include "support/MixerProbe.h"
#include "support/RecordingLink.h"
#include "support/RecordingLinkMixer.h"
#include "support/RecordingMixer.h"
#include "support/TestSupport.h"
#include "support/Verbs.h"

using testsupport::RecordingLink;
using testsupport::spin;
using testsupport::waitUntil;

namespace {

// Builds the read request for an id. An index goes in as the first value, so get("still",
// {JV(31)}) compares equal to the request for still 31. The tests use it both for refresh lists
// they pass in and for traffic they expect.
Cmd get(const QString& id, const QList<JV>& values = {}) { return Cmd(id, QStringLiteral("get"), values); }

// Holds one mixer at a time, plus the raw pointer to its link. Each make() replaces both, so a
// reference or link pointer taken from an earlier make() must not be used afterwards. Counters and
// the clock value belong to the fixture and carry over from one mixer to the next within a test.
class MixerTest : public ::testing::Test {
protected:
    // The settings are shared by the whole process. An address left by an earlier test would make
    // the next mixer connect as soon as it is created.
    void SetUp() override { Settings::shared().clear(); }
    void TearDown() override {
        // The mixer goes first, so that whatever it may still write on its way out is wiped by the
        // two calls below. NameBook needs its own reset because its names live outside the
        // settings.
        mixer.reset();
        Settings::shared().clear();
        NameBook::replace({});
    }

    // Short waves and re-reads; the hold stays at its real 0.5 s but runs on
    // the test's own clock. Poll and meter timers are pushed out of the way
    // unless a test asks for them.
    virtual MixerTiming timing() const {
        MixerTiming t;
        t.refreshFirstMs = 40;
        t.refreshSecondMs = 120;
        t.secondWaveMs = 40;
        t.thirdWaveMs = 60;
        t.cameraRereadMs = 50;
        t.pollMs = 3600000;
        t.meterMs = 3600000;
        return t;
    }

    MixerFace& make(MixerTiming t) {
        MixerDeps deps;
        deps.timing = t;
        // Reads the fixture's value at every call, so a test ends a hold by adding to now. Waves,
        // re-reads and polls still run on real timers, which is why tests need spin() and
        // waitUntil() for those.
        deps.clockMs = [this] { return now; };
        deps.simulatorPort = 0;
        deps.startSimulator = [this](quint16) -> quint16 {
            ++simStarts;
            return 45678;
        };
        deps.stopSimulator = [this] { ++simStops; };
        // The link comes back through the first argument. The new mixer is complete before the
        // assignment destroys the old one, so in tests that call make() again as a restart it
        // reads the settings while the old mixer still exists.
        mixer = testsupport::mixerOnRecordingLink<MixerFace>(link, std::move(deps), false);
        return *mixer;
    }
    MixerFace& make() { return make(timing()); }

    // A mixer whose link is connected, with the read-out traffic forgotten.
    MixerFace& makeConnected() {
        // report() only announces the state and starts no read-out, unlike becomeConnected().
        // Tests built on this helper therefore see just the traffic they cause, with synced still
        // false.
        MixerFace& m = make();
        link->report(LinkState::connected(QStringLiteral("sw")));
        link->sends.clear();
        return m;
    }

    // Filters the log by its direction mark: "→" for commands sent, "←" for commands received, "!"
    // for errors the switcher reports and "•" for notices from the link and the read-out.
    QStringList logTexts(const QString& dir) const {
        QStringList out;
        for (const LogLine& l : mixer->log().lines())
            if (l.dir == dir) out.append(l.text());
        return out;
    }

    std::unique_ptr<MixerFace> mixer;
    RecordingLink* link = nullptr;
    qint64 now = 1000000;
    int simStarts = 0;
    int simStops = 0;
};

// --- Writing ------------------------------------------------------------------

TEST_F(MixerTest, SetWhileConnectedStoresHoldsSendsAndLogs) {
    MixerFace& m = makeConnected();
    // Created after the mixer is connected, so the count covers the write alone.
    QSignalSpy changed(&m, &MixerFace::stateChanged);
    m.set("pvwIndex", std::nullopt, {JV(3)}, false);

    EXPECT_EQ(m.state().value("pvwIndex"), QList<JV>{JV(3)});
    EXPECT_EQ(changed.count(), 1);
    // The test clock stands still, so the hold can be compared exactly: 1000000 + 500 = 1000500.
    EXPECT_EQ(MixerProbe::hold(m).value("pvwIndex"), now + 500);
    ASSERT_EQ(link->sends.size(), 1);
    EXPECT_EQ(link->sends[0], QList<Cmd>{Cmd("pvwIndex", "set", {JV(3)})});
    EXPECT_EQ(logTexts("→"), QStringList{"pvwIndex [3]"});

    // Unchanged values still notify: the write is a fresh intent.
    m.set("pvwIndex", std::nullopt, {JV(3)}, false);
    EXPECT_EQ(changed.count(), 2);
}

// Runs every write path in each of the three states other than connected, with a fresh mixer and
// link per round so that nothing carries over.
TEST_F(MixerTest, WritesAreDroppedUnlessConnected) {
    const QList<LinkState> states = {LinkState::off(), LinkState::connecting("sw"),
                                     LinkState::retrying("sw", "Verbindung abgelehnt")};
    for (const LinkState& s : states) {
        make();
        link->report(s);
        link->sends.clear();
        int edits = 0;
        MSEditBuffer& buffer = MSEditBuffer::of(*mixer);
        // An open, empty draft would normally take the colorHue write below. That it stays empty
        // and edited is not emitted shows that the connection is checked before the edit buffer
        // gets its turn.
        buffer.setDraft(MixerFace::State{});
        QObject::connect(&buffer, &MSEditBuffer::edited, mixer.get(), [&] { ++edits; });
        QSignalSpy changed(mixer.get(), &MixerFace::stateChanged);
        mixer->set("pvwIndex", std::nullopt, {JV(3)}, false);
        mixer->set("colorHue", 0, {JV(10)}, true);
        mixer->toggle("ftbAfv");
        mixer->fire("autoTransition", {}, {get("pgmIndex")});
        mixer->sendRaw(get("auxType"));
        // Longer than the 120 ms of the second re-read, so a refresh scheduled by the dropped
        // fire() would show up in the sends.
        spin(200);  // nothing may happen while not connected
        EXPECT_TRUE(mixer->state().isEmpty());
        EXPECT_TRUE(MixerProbe::hold(*mixer).isEmpty());
        EXPECT_TRUE(buffer.draft()->isEmpty());
        EXPECT_EQ(edits, 0);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_TRUE(link->sentCmds().isEmpty());
        EXPECT_TRUE(link->latest.isEmpty());
        EXPECT_TRUE(logTexts("→").isEmpty());
    }
}

TEST_F(MixerTest, AnOrderedWriteNamesItsKeySoTheLinkCanWithdrawAWaitingValue) {
    MixerFace& m = makeConnected();
    // The live write goes to sendLatest under the key "multiSourceWindowXPosition#1", so 3.5
    // appears in neither list below. The ordered write of -8 passes the same key, which lets the
    // link drop a live value still waiting and keeps 3.5 from arriving after -8.
    m.set("multiSourceWindowXPosition", 1, {JV(3.5)}, true);
    m.set("multiSourceWindowXPosition", 1, {JV(-8)}, false);
    // A parameter without an index uses its bare id as the key.
    m.set("pgmIndex", std::nullopt, {JV(5001)}, false);
    EXPECT_EQ(link->orderedKeys, (QStringList{"multiSourceWindowXPosition#1", "pgmIndex"}));
    EXPECT_EQ(link->sentCmds(), (QList<Cmd>{Cmd("multiSourceWindowXPosition", "set", {JV(1), JV(-8)}),
                                            Cmd("pgmIndex", "set", {JV(5001)})}));
}

TEST_F(MixerTest, LiveWriteGoesThroughSendLatestUnlogged) {
    MixerFace& m = makeConnected();
    // Live writes go out under a key, here id and index joined by "#", so values of window 2 can
    // replace each other without touching those of window 3. The command itself carries the index
    // as its first value: [2, 50].
    m.set("multiSourceWindowSize", 2, {JV(50)}, true);
    ASSERT_EQ(link->latest.size(), 1);
    EXPECT_EQ(link->latest[0].first, "multiSourceWindowSize#2");
    EXPECT_EQ(link->latest[0].second, Cmd("multiSourceWindowSize", "set", {JV(2), JV(50)}));
    EXPECT_TRUE(link->sends.isEmpty());
    EXPECT_TRUE(logTexts("→").isEmpty());
    EXPECT_EQ(m.state().value("multiSourceWindowSize#2"), QList<JV>{JV(50)});
    EXPECT_EQ(m.val("multiSourceWindowSize", 2), QList<JV>{JV(50)});

    // A negative index is kept as it is. It becomes the key suffix "#-3" and leads the logged
    // value list, while the state stores just the value 1.5.
    m.set("audioMixerFader", -3, {JV(1.5)}, false);
    EXPECT_EQ(m.state().value("audioMixerFader#-3"), QList<JV>{JV(1.5)});
    EXPECT_EQ(logTexts("→"), QStringList{"audioMixerFader [-3, 1.5]"});
}

// Each case gives the values already in the state and the number the toggle must write. True,
// nonzero numbers, "on" and "1" count as on and lead to 0; false, 0, null, "off" and a missing
// value lead to 1.
TEST_F(MixerTest, ToggleFlipsByTheBooleanViewOfTheFirstValue) {
    struct Case {
        QList<JV> current;
        int written;
    };
    const QList<Case> cases = {
        {{JV(true)}, 0},  {{JV(1)}, 0}, {{JV(7.5)}, 0}, {{JV("on")}, 0}, {{JV("1")}, 0},
        {{JV(false)}, 1}, {{JV(0)}, 1}, {{JV()}, 1},    {{}, 1},         {{JV("off")}, 1},
    };
    MixerFace& m = makeConnected();
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets an index of its own. The toggle before it put a hold on its own key,
        // which would block the next delivery if the index were reused. The third case, for
        // example, delivers [3, 7.5] and expects the write [3, 0].
        ++index;
        // The case without a value delivers nothing, because an indexed command that carries just
        // its index is dropped anyway.
        if (!c.current.isEmpty()) link->deliver({pus("keyEnable", QList<JV>{JV(index)} + c.current)});
        link->sends.clear();
        m.toggle("keyEnable", index);
        ASSERT_EQ(link->sends.size(), 1);
        EXPECT_EQ(link->sends[0][0], Cmd("keyEnable", "set", {JV(index), JV(c.written)}))
            << "from " << Cmd("x", "", c.current).text().toStdString();
    }
    // Never received: toggles to 1.
    link->sends.clear();
    m.toggle("ftbAfv");
    EXPECT_EQ(link->sends[0][0], Cmd("ftbAfv", "set", {JV(1)}));
}

TEST_F(MixerTest, FireSendsLogsAndReReadsTwiceWithoutHold) {
    MixerFace& m = makeConnected();
    const QList<Cmd> refresh = {get("playStatus", {JV(0)})};
    m.fire("playPause", {JV(0)}, refresh);
    ASSERT_EQ(link->sends.size(), 1);
    EXPECT_EQ(link->sends[0], QList<Cmd>{Cmd("playPause", "set", {JV(0)})});
    EXPECT_EQ(logTexts("→"), QStringList{"playPause [0]"});
    // A fired command is an action and not a value, so it leaves neither a hold nor a state entry
    // behind. The result has to come back through the re-reads.
    EXPECT_TRUE(MixerProbe::hold(m).isEmpty());
    EXPECT_TRUE(m.state().isEmpty());

    // The re-reads go out whatever the link state is by then.
    link->report(LinkState::retrying("sw", "x"));
    // Three sends are the command itself and two re-reads, one after 40 ms and one after 120 ms.
    ASSERT_TRUE(waitUntil([&] { return link->sends.size() == 3; }, 3000));
    EXPECT_EQ(link->sends[1], refresh);
    EXPECT_EQ(link->sends[2], refresh);
    // The re-reads add no log line, so the count stays at the one for playPause.
    EXPECT_EQ(logTexts("→").size(), 1);

    // Nothing scheduled for an empty refresh list.
    link->report(LinkState::connected("sw"));
    link->sends.clear();
    m.fire("macroRun", {JV(2)}, {});
    // 250 ms lies well past the second re-read at 120 ms.
    spin(250);  // nothing more may go out: no refresh for an empty list
    EXPECT_EQ(link->sends.size(), 1);
}

TEST_F(MixerTest, SendRawLogsTypeAndText) {
    MixerFace& m = makeConnected();
    m.sendRaw(get("auxType"));
    // A raw command passes through with whatever type it has, and the log names that type first.
    // Writes made with set() and fire() are logged without it.
    m.sendRaw(Cmd("aux", "whatever", {JV(3), JV("x")}));
    ASSERT_EQ(link->sends.size(), 2);
    EXPECT_EQ(link->sends[1], QList<Cmd>{Cmd("aux", "whatever", {JV(3), JV("x")})});
    EXPECT_EQ(logTexts("→"), (QStringList{"get auxType", "whatever aux [3, \"x\"]"}));
    EXPECT_TRUE(MixerProbe::hold(m).isEmpty());
}

TEST_F(MixerTest, SecretValuesNeverReachTheLogInClear) {
    // The three ways a value can get into the log are covered: a write, a raw command and a
    // received one. The log line keeps the id but not the value, while the state keeps the value
    // itself, as the last check shows.
    MixerFace& m = makeConnected();
    m.set("liveStreamOutputKey", 1, {JV("sekrit-123")}, false);
    m.sendRaw(Cmd("liveStreamOutputKey", "set", {JV(0), JV("sekrit-456")}));
    link->deliver({pus("liveStreamOutputKey", {JV(2), JV("sekrit-789")})});
    ASSERT_EQ(m.log().lines().size(), 3);
    for (const LogLine& l : m.log().lines()) {
        EXPECT_FALSE(l.text().contains("sekrit")) << l.text().toStdString();
        EXPECT_TRUE(l.text().contains("liveStreamOutputKey"));
    }
    EXPECT_EQ(m.val("liveStreamOutputKey", 2), QList<JV>{JV("sekrit-789")});
}

// --- Transitions ---------------------------------------------------------------

TEST_F(MixerTest, CutAndAutoRunBothHooksAlsoWhileDisconnected) {
    for (const bool isCut : {true, false}) {
        // A new mixer for each command, on a link that never connects. The recorded send count
        // shows that both signals are emitted in order even though nothing is sent between them.
        make();
        QStringList order;
        QObject::connect(mixer.get(), &MixerFace::transitionStarting, mixer.get(),
                         [&] { order << "before:" + QString::number(link->sends.size()); });
        QObject::connect(mixer.get(), &MixerFace::transitionEnded, mixer.get(),
                         [&] { order << "after:" + QString::number(link->sends.size()); });
        isCut ? mixer->cut() : mixer->autoTransition();
        spin(200);  // nothing may go out
        EXPECT_EQ(order, (QStringList{"before:0", "after:0"}));
        EXPECT_TRUE(link->sentCmds().isEmpty());
    }
}

TEST_F(MixerTest, CutWhileConnectedSendsThenReReadsProgramAndPreview) {
    // Takes the ids by name to build the expected command and log line, and runs each on a fresh
    // connected mixer.
    for (const QString id : {"cutTransition", "autoTransition"}) {
        MixerFace& m = makeConnected();
        QStringList order;
        QObject::connect(&m, &MixerFace::transitionStarting, &m,
                         [&] { order << "before:" + QString::number(link->sends.size()); });
        QObject::connect(&m, &MixerFace::transitionEnded, &m,
                         [&] { order << "after:" + QString::number(link->sends.size()); });
        id == "cutTransition" ? m.cut() : m.autoTransition();
        // Read straight after the call, before any timer can run. The start signal comes while
        // nothing has been sent, the end signal once the command has gone out; both belong to the
        // call itself and do not wait for the re-reads.
        EXPECT_EQ(order, (QStringList{"before:0", "after:1"}));
        EXPECT_EQ(link->sends[0], QList<Cmd>{Cmd(id, "set")});
        EXPECT_EQ(logTexts("→"), QStringList{id});
        ASSERT_TRUE(waitUntil([&] { return link->sends.size() == 3; }, 3000));
        const QList<Cmd> reread = {get("pgmIndex"), get("pvwIndex")};
        EXPECT_EQ(link->sends[1], reread);
        EXPECT_EQ(link->sends[2], reread);
    }
}

TEST_F(MixerTest, ReReadsKeepTheirSpacingAtRealValues) {
    MixerTiming t = timing();
    t.refreshFirstMs = 250;
    t.refreshSecondMs = 1200;
    MixerFace& m = make(t);
    link->report(LinkState::connected("sw"));
    QElapsedTimer clock;
    clock.start();
    m.cut();
    ASSERT_TRUE(waitUntil([&] { return link->sends.size() == 2; }, 5000));
    const qint64 first = clock.elapsed();
    ASSERT_TRUE(waitUntil([&] { return link->sends.size() == 3; }, 5000));
    const qint64 second = clock.elapsed();
    // The bounds are lower ones, 10 ms under the configured 250 and 1200, so a slow machine may
    // deliver late without harm.
    EXPECT_GE(first, 240);
    EXPECT_GE(second, 1190);
    // The configured delays lie 950 ms apart. Asking for 500 leaves room for a first re-read that
    // arrives late and so shortens the gap.
    EXPECT_GT(second - first, 500);
}

// --- Receiving -------------------------------------------------------------------

TEST_F(MixerTest, HoldBlocksEchoesForHalfASecond) {
    MixerFace& m = makeConnected();
    m.set("pvwIndex", std::nullopt, {JV(3)}, false);
    QSignalSpy changed(&m, &MixerFace::stateChanged);

    // The write at 1000000 holds the key until 1000500. An echo at 1000300 falls inside the hold
    // and is dropped without a signal, and the hold entry stays.
    now += 300;
    link->deliver({pus("pvwIndex", {JV(5)})});
    EXPECT_EQ(m.val("pvwIndex"), QList<JV>{JV(3)});
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(MixerProbe::hold(m).contains("pvwIndex"));
    EXPECT_EQ(logTexts("←"), QStringList{"pvwIndex [5]"});  // logged though held

    // Now at 1000600, past the hold, the same echo is stored and the expired entry is removed from
    // the hold table.
    now += 300;
    link->deliver({pus("pvwIndex", {JV(5)})});
    EXPECT_EQ(m.val("pvwIndex"), QList<JV>{JV(5)});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(MixerProbe::hold(m).contains("pvwIndex"));
}

TEST_F(MixerTest, HoldIsPerKeyAndEndsExactlyAtItsTime) {
    MixerFace& m = makeConnected();
    // A live write sets a hold just as an ordered one does.
    m.set("multiSourceWindowSize", 2, {JV(50)}, true);
    // One batch with a held key and a free one. The hold skips window 2 and must not stop the rest
    // of the batch, so window 3 still takes 41.
    link->deliver({pus("multiSourceWindowSize", {JV(2), JV(40)}), pus("multiSourceWindowSize", {JV(3), JV(41)})});
    EXPECT_EQ(m.val("multiSourceWindowSize", 2), QList<JV>{JV(50)});
    EXPECT_EQ(m.val("multiSourceWindowSize", 3), QList<JV>{JV(41)});

    now += 500;  // a hold that does not lie after the batch's time has expired
    link->deliver({pus("multiSourceWindowSize", {JV(2), JV(40)})});
    EXPECT_EQ(m.val("multiSourceWindowSize", 2), QList<JV>{JV(40)});
    EXPECT_TRUE(MixerProbe::hold(m).isEmpty());
}

TEST_F(MixerTest, BatchPublishesAtMostOnce) {
    MixerFace& m = makeConnected();
    link->deliver({pus("pgmIndex", {JV(1)}), pus("pvwIndex", {JV(2)})});
    QSignalSpy changed(&m, &MixerFace::stateChanged);

    // Repeating the values already stored changes nothing and emits no signal.
    link->deliver({pus("pgmIndex", {JV(1)}), pus("pvwIndex", {JV(2)})});
    EXPECT_EQ(changed.count(), 0);

    // The first command matches the stored 1 and the second brings 2; the batch is announced once,
    // with the last value in place.
    link->deliver({pus("pgmIndex", {JV(1)}), pus("pgmIndex", {JV(2)})});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(m.val("pgmIndex"), QList<JV>{JV(2)});

    // Changed and changed back within one batch: nothing to publish.
    link->deliver({pus("pgmIndex", {JV(7)}), pus("pgmIndex", {JV(2)})});
    // The state after the batch is compared with the state before it: 2, then 7, then 2 again
    // counts as no change, although the first command did differ.
    EXPECT_EQ(changed.count(), 1);

    // Equality is by JV: the number 2 and the text "2" differ.
    link->deliver({pus("pgmIndex", {JV("2")})});
    EXPECT_EQ(changed.count(), 2);
}

// The first value of an indexed id becomes the key suffix and the rest is stored. Text such as "3"
// is accepted as an index; null, "abc", an index alone or an empty list drops the command. For ids
// that are not indexed the whole list is the value, so pgmIndex keeps [2, 60], and an unknown id
// is stored even when empty.
TEST_F(MixerTest, IndexedCommandsNeedAnIntegerIndexAndAValue) {
    struct Case {
        Cmd cmd;
        QString key;  // empty: dropped
        QList<JV> stored;
    };
    const QList<Case> cases = {
        {pus("multiSourceWindowSize", {JV(2), JV(60)}), "multiSourceWindowSize#2", {JV(60)}},
        {pus("multiSourceWindowSize", {JV("3"), JV(61)}), "multiSourceWindowSize#3", {JV(61)}},
        {pus("multiSourceWindowSize", {JV(2)}), "", {}},
        {pus("multiSourceWindowSize", {JV(), JV(60)}), "", {}},
        {pus("multiSourceWindowSize", {JV("abc"), JV(60)}), "", {}},
        {pus("multiSourceWindowSize", {}), "", {}},
        {pus("macroInfos", {JV(4), JV("Intro"), JV("")}), "macroInfos#4", {JV("Intro"), JV("")}},
        {pus("audioMixerHeadphone", {JV(2301), JV(1)}), "audioMixerHeadphone#2301", {JV(1)}},
        {pus("keyOnAir", {JV(-1), JV(1)}), "keyOnAir#-1", {JV(1)}},
        {pus("pgmIndex", {JV(2), JV(60)}), "pgmIndex", {JV(2), JV(60)}},
        {pus("unknownThing", {}), "unknownThing", {}},
    };
    for (const Case& c : cases) {
        MixerFace& m = makeConnected();
        link->deliver({c.cmd});
        // Receiving is logged before anything is decided about the values, so dropped commands
        // show up here too.
        EXPECT_EQ(logTexts("←"), QStringList{c.cmd.text()});
        if (c.key.isEmpty()) {
            EXPECT_TRUE(m.state().isEmpty()) << c.cmd.text().toStdString();
        } else {
            EXPECT_EQ(m.state().keys(), QStringList{c.key}) << c.cmd.text().toStdString();
            EXPECT_EQ(m.state().value(c.key), c.stored) << c.cmd.text().toStdString();
        }
    }
}

TEST_F(MixerTest, SwitcherErrorsAndMessagesAreLoggedNotStored) {
    MixerFace& m = makeConnected();
    QSignalSpy changed(&m, &MixerFace::stateChanged);
    // One batch with the error ids and a plain message. Each error adds a "!" line, with its
    // values joined by spaces, on top of its "←" line; parse_error has no values and so ends in a
    // blank. The message gets just its "←" line.
    link->deliver({pus("error", {JV(7)}), pus("parse_error", {}), pus("error", {JV("bad"), JV(2)}),
                   pus("message", {JV("hello")})});
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(m.state().isEmpty());
    EXPECT_EQ(logTexts("!"),
              (QStringList{"Mischer meldet: error 7", "Mischer meldet: parse_error ", "Mischer meldet: error bad 2"}));
    EXPECT_EQ(logTexts("←"), (QStringList{"error [7]", "parse_error", "error [\"bad\", 2]", "message [\"hello\"]"}));
}

TEST_F(MixerTest, AlarmsSetLastErrorAtOnceAndAreStored) {
    struct Case {
        Cmd cmd;
        QString text;
    };
    const QList<Case> cases = {
        {pus("diskFormatError", {JV(2)}), "diskFormatError: 2"},
        {pus("recordAlarm", {JV(1)}), "recordAlarm: 1"},
        {pus("ISORecordStartError", {JV("disk"), JV(3)}), "ISORecordStartError: disk 3"},
        {pus("recordAlarm", {}), "recordAlarm: "},
    };
    for (const Case& c : cases) {
        MixerFace& m = makeConnected();
        // Filled from inside stateChanged with the error text visible at that moment. A listener
        // that reacts to the state must already find the new alarm text.
        std::optional<QString> seenWithStateChange;
        QObject::connect(&m, &MixerFace::stateChanged, &m, [&] { seenWithStateChange = m.lastError(); });
        QSignalSpy errors(&m, &MixerFace::lastErrorChanged);
        link->deliver({c.cmd});
        EXPECT_EQ(m.lastError(), std::optional<QString>(c.text));
        EXPECT_EQ(errors.count(), 1);
        // Alarms are stored like other values. recordAlarm without values stores an empty list
        // under a new key, and that alone counts as a state change; otherwise the check below
        // would find the variable still unset.
        EXPECT_EQ(m.state().value(c.cmd.id), c.cmd.value);
        EXPECT_EQ(seenWithStateChange, std::optional<QString>(c.text));  // published before the batch
    }
    // The panel clears it.
    mixer->setLastError(std::nullopt);
    EXPECT_FALSE(mixer->lastError());
}

TEST_F(MixerTest, MetersGoToTheHubNeverToState) {
    MixerFace& m = makeConnected();
    QSignalSpy levels(&m.meters(), &MeterHub::levelsChanged);
    // Of the three reports just audioMeter yields a level, hence one signal. The upper-case id
    // shows that meter commands are recognised regardless of case: it reaches neither the state
    // nor the log.
    link->deliver({pus("audioMeter", {JV(3), JV(-30), JV(0), JV(-20), JV(0)}), pus("inputMeterLevel", {JV(1)}),
                   pus("AUDIOMETERPEAK", {JV(1)})});
    EXPECT_EQ(levels.count(), 1);
    // The louder of -30 and -20 counts, placed on a scale of 60: (-20 + 60) / 60 = 40/60. The
    // later report with -10 gives 50/60 in the same way.
    EXPECT_NEAR(m.meters().levels().value(3), 40.0 / 60.0, 1e-9);
    EXPECT_TRUE(m.state().isEmpty());
    // Meter lines are left out of the log until setShowMeters(true) is called.
    EXPECT_TRUE(m.log().lines().isEmpty());

    m.log().setShowMeters(true);
    link->deliver({pus("audioMeter", {JV(3), JV(-30), JV(0), JV(-20), JV(0)}), pus("inputMeterLevel", {JV(1)})});
    EXPECT_EQ(logTexts("←").size(), 2);
    EXPECT_TRUE(m.state().isEmpty());

    // A batch of level reports among other commands: the lines in their
    // order, added to the list at once; the meters see every report.
    QSignalSpy lines(&m.log(), &LogBook::linesChanged);
    levels.clear();
    link->deliver({pus("audioMeter", {JV(1), JV(-30), JV(0), JV(-20), JV(0)}), pus("pgmIndex", {JV(2)}),
                   pus("audioMeter", {JV(2), JV(-10), JV(0), JV(-20), JV(0)})});
    // The whole batch reaches the log in a single change, while levelsChanged comes once for each
    // audioMeter report.
    EXPECT_EQ(lines.count(), 1);
    EXPECT_EQ(levels.count(), 2);
    EXPECT_NEAR(m.meters().levels().value(2), 50.0 / 60.0, 1e-9);
    const QStringList texts = logTexts("←");
    // Two lines from the earlier batch and three from this one, so the new lines start at position
    // 2.
    ASSERT_EQ(texts.size(), 5);
    EXPECT_TRUE(texts[2].startsWith("audioMeter [1,")) << texts[2].toStdString();
    EXPECT_EQ(texts[3], "pgmIndex [2]");
    EXPECT_TRUE(texts[4].startsWith("audioMeter [2,")) << texts[4].toStdString();
}

TEST_F(MixerTest, ValuesThatAreNoNumberOrOutOfRangeNeverReachAReader) {
    // Each reader feeds a rule, a timer or an index; a strange value reads as
    // absent (the reader's fallback), never cut short and never NaN.
    struct Case {
        const char* name;
        Cmd pushed;
        std::function<bool(const MixerFace&)> holds;
    };
    // Several numbers are chosen to give a plausible result if cut to 32 bits: 4294967297 is 2^32
    // + 1 and would read as stream state 1, -4294967297 as output -1. Each must read as absent
    // instead: list entries are skipped, counts fall back to 4 keys, 2 DSKs and 2 players, and
    // states to 0 or not recording.
    const std::vector<Case> cases{
        {"input id beyond 32 bits", pus("inputList", {JV("1,99999999999999,2")}),
         [](const MixerFace& m) {
             return m.inputs() == QList<int>{1, 2};
         }},
        {"output id beyond 32 bits", pus("outSourceList", {JV(99999999999999.0), JV(-4294967297.0), JV(20001)}),
         [](const MixerFace& m) { return m.indices(Scope::output) == QList<int>{20001}; }},
        {"key count NaN", pus("keyCount", {JV("NaN")}),
         [](const MixerFace& m) { return m.indices(Scope::key).size() == 4; }},
        {"DSK count inf", pus("dskCount", {JV("inf")}),
         [](const MixerFace& m) { return m.indices(Scope::dsk).size() == 2; }},
        {"player count beyond range", pus("playCount", {JV(1e300)}),
         [](const MixerFace& m) { return m.indices(Scope::player).size() == 2; }},
        {"stream status beyond 32 bits", pus("liveStreamOutputStatus", {JV(0), JV(4294967297.0)}),
         [](const MixerFace& m) {
             return m.liveStates() == QList<int>{0, 0, 0};
         }},
        {"recording status NaN", pus("recordStatus", {JV("nan")}), [](const MixerFace& m) { return !m.recording(); }},
    };
    for (const Case& c : cases) {
        MixerFace& m = makeConnected();
        link->deliver({c.pushed});
        EXPECT_TRUE(c.holds(m)) << c.name;
    }
    // A meter level of a source beyond 32 bits goes nowhere.
    MixerFace& m = makeConnected();
    // 4294967299 is 2^32 + 3, which would show up as source 3 if its upper bits were cut off.
    link->deliver({pus("audioMeter", {JV(4294967299.0), JV(-30), JV(0), JV(-20), JV(0)})});
    EXPECT_TRUE(m.meters().levels().isEmpty());
}

// --- The MultiSource edit buffer -------------------------------------------------

TEST_F(MixerTest, IsMSCoversWindowIdsAndTheFiveExtras) {
    for (const char* id :
         {"multiSourceWindowSize", "multiSourceWindow", "multiSourceWindowEnable", "multiSourceFillSource",
          "multiSourcePlaceIn", "colorHue", "colorSaturation", "colorBrightness"})
        EXPECT_TRUE(MSEditBuffer::isMS(id)) << id;
    for (const char* id : {"multiSourceWindowCount" /* a window id too */}) EXPECT_TRUE(MSEditBuffer::isMS(id)) << id;
    // These ids come close without matching. multiSourceFillSource counts just as the exact id, so
    // its List variant does not; case matters, and a longer id that merely ends in ColorHue is no
    // match.
    for (const char* id : {"multiSourceFillSourceList", "pgmIndex", "colorhue", "pipBorderColorHue", ""})
        EXPECT_FALSE(MSEditBuffer::isMS(id)) << id;
}

TEST_F(MixerTest, DraftWithoutLiveTakesTheEditOnly) {
    MixerFace& m = makeConnected();
    // Puts 40 into the state first, so that the 120 written below shows which of the two a reader
    // gets.
    link->deliver({pus("colorHue", {JV(0), JV(40)})});
    MSEditBuffer& buffer = MSEditBuffer::of(m);
    buffer.setDraft(MixerFace::State{});
    int edits = 0;
    QObject::connect(&buffer, &MSEditBuffer::edited, &m, [&] { ++edits; });
    QSignalSpy drafts(&m, &MixerFace::draftChanged);
    QSignalSpy states(&m, &MixerFace::stateChanged);

    // With a draft open and live off, the write ends in the buffer. val() then prefers the draft's
    // 120, while state() still holds the 40 from the switcher, and no hold, send or log line is
    // made.
    m.set("colorHue", 0, {JV(120)}, false);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(drafts.count(), 1);
    EXPECT_EQ(buffer.draft()->value("colorHue#0"), QList<JV>{JV(120)});
    EXPECT_EQ(m.val("colorHue", 0), QList<JV>{JV(120)});
    EXPECT_EQ(m.state().value("colorHue#0"), QList<JV>{JV(40)});
    EXPECT_EQ(states.count(), 0);
    EXPECT_TRUE(MixerProbe::hold(m).isEmpty());
    EXPECT_TRUE(link->sends.isEmpty());
    EXPECT_TRUE(logTexts("→").isEmpty());

    // Paused: reads and writes go straight to the state and the switcher.
    buffer.setPaused(true);
    EXPECT_EQ(m.val("colorHue", 0), QList<JV>{JV(40)});
    // The draft stays open while paused and keeps its 120. The write goes the normal way, so the
    // state becomes 200 and one command is sent.
    m.set("colorHue", 0, {JV(200)}, false);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(buffer.draft()->value("colorHue#0"), QList<JV>{JV(120)});
    EXPECT_EQ(m.state().value("colorHue#0"), QList<JV>{JV(200)});
    EXPECT_EQ(link->sends.size(), 1);
    buffer.setPaused(false);

    // Keys not in the draft read from the state; non-MultiSource ids ignore it.
    EXPECT_EQ(m.val("colorHue", 1), QList<JV>{});
    m.set("pgmIndex", std::nullopt, {JV(4)}, false);
    EXPECT_EQ(edits, 1);
    EXPECT_FALSE(buffer.draft()->contains("pgmIndex"));
    EXPECT_EQ(m.state().value("pgmIndex"), QList<JV>{JV(4)});
}

TEST_F(MixerTest, DraftLiveAlsoWritesStateAndSwitcher) {
    MixerFace& m = makeConnected();
    MSEditBuffer& buffer = MSEditBuffer::of(m);
    buffer.setDraft(MixerFace::State{});
    // With live on, a write fills the draft and then goes on through the usual path of state, hold
    // and send.
    buffer.setLive(true);
    QStringList order;
    QObject::connect(&buffer, &MSEditBuffer::edited, &m,
                     [&] { order << "edit:" + QString::number(buffer.draft()->size()); });
    m.set("multiSourceWindowXPosition", 1, {JV(2.5)}, true);
    // The draft is still empty when edited is emitted, so a listener can look at the values from
    // before the edit.
    EXPECT_EQ(order, QStringList{"edit:0"});
    EXPECT_EQ(buffer.draft()->value("multiSourceWindowXPosition#1"), QList<JV>{JV(2.5)});
    EXPECT_EQ(m.state().value("multiSourceWindowXPosition#1"), QList<JV>{JV(2.5)});
    EXPECT_TRUE(MixerProbe::hold(m).contains("multiSourceWindowXPosition#1"));
    ASSERT_EQ(link->latest.size(), 1);
}

TEST_F(MixerTest, DraftClosedByTheEditCallbackIsNotRecreated) {
    MixerFace& m = makeConnected();
    MSEditBuffer& buffer = MSEditBuffer::of(m);
    buffer.setDraft(MixerFace::State{});
    // edited comes before the value is stored, so a listener can close the draft in between. The
    // write must look at the draft again after the signal; this edit is then given up entirely and
    // reaches neither a new draft, the state nor the switcher.
    QObject::connect(&buffer, &MSEditBuffer::edited, &m, [&] { buffer.setDraft(std::nullopt); });
    m.set("colorHue", 0, {JV(120)}, false);
    EXPECT_FALSE(buffer.draft());
    EXPECT_TRUE(m.state().isEmpty());
    EXPECT_TRUE(link->sends.isEmpty());
}

// --- Creation and connecting ------------------------------------------------------

TEST_F(MixerTest, NoStoredAddressConnectsNothing) {
    MixerFace& m = make();
    EXPECT_TRUE(link->connects.isEmpty());
    EXPECT_TRUE(m.address().isEmpty());
    EXPECT_EQ(m.link(), LinkState::off());
    EXPECT_FALSE(m.synced());
    // The activity is already running on a mixer that has no address and no connection.
    EXPECT_TRUE(MixerProbe::activity(m).active());
    EXPECT_EQ(MixerProbe::activity(m).reason(), "Live-Steuerung des Bildmischers");
}

TEST_F(MixerTest, StoredAddressConnectsAtCreation) {
    // Has to be stored before make(), because the mixer reads the address while it is created.
    Settings::shared().setText("address", "10.0.0.9");
    MixerFace& m = make();
    EXPECT_EQ(link->connects, QStringList{"10.0.0.9"});
    EXPECT_EQ(m.address(), "10.0.0.9");
}

TEST_F(MixerTest, StoredNamesAndButtonOrderAreRead) {
    struct Case {
        QByteArray json;
        QMap<int, QString> names;
    };
    // Keys must be whole numbers, signs allowed: "+7" becomes 7, while "x", "1.5" and "" are
    // skipped one by one. A value that is not text, such as the 3 in the second case, rejects the
    // whole object, and so does anything that is not an object. Blanks around a name are kept.
    const QList<Case> cases = {
        {R"({"1":"Cam A","+7":" Seven ","-2":"neg","x":"skip","1.5":"skip","":"skip"})",
         {{1, "Cam A"}, {7, " Seven "}, {-2, "neg"}}},
        {R"({"1":"Cam A","2":3})", {}},
        {R"(["Cam A"])", {}},
        {"not json", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        Settings::shared().setData("inputNames", c.json);
        // 99 is no known input but stays in the stored order; it is left out later, when inputs()
        // is computed.
        Settings::shared().setNumbers("buttonMap", {5, 3, 99});
        MixerFace& m = make();
        EXPECT_EQ(m.names(), c.names) << c.json.toStdString();
        EXPECT_EQ(m.buttonMap(), (QList<int>{5, 3, 99}));
        for (auto it = c.names.cbegin(); it != c.names.cend(); ++it)
            EXPECT_EQ(NameBook::name(it.key()), std::optional<QString>(it.value()));
        // The names are replaced as a whole. After the first case the book holds three, and the
        // second case must bring it back to none.
        EXPECT_EQ(NameBook::names().size(), c.names.size());
    }
}

// Runs only as a child of the test below: prints the button order a mixer
// reads at its start.
CHILD_TEST(MixerStoredOrderChild, Run, "TAVINOR_MIXER_ORDER_CHILD") {
    testsupport::RecordingLink* link = nullptr;
    MixerDeps deps;
    deps.simulatorPort = 0;
    auto m = testsupport::mixerOnRecordingLink<MixerFace>(link, std::move(deps), false);
    QStringList ids;
    for (int id : m->buttonMap()) ids << QString::number(id);
    // The brackets keep an empty order recognisable: it prints as "ORDER []", which the parent can
    // tell from a child that printed no line.
    std::printf("ORDER [%s]\n", qPrintable(ids.join(u',')));
    std::fflush(stdout);
}

// The stored button order counts only when every element is an integer. The
// settings are read once at start, so each case starts a process of its own
// on a settings file written the way another version of the program might
// have left it.
TEST_F(MixerTest, StoredButtonOrderNeedsIntegersOnly) {
    struct Case {
        const char* name;
        QVariant stored;  // invalid: nothing stored
        QList<int> order;
    };
    const QList<Case> cases = {
        {"one id", QVariantList{5}, {5}},
        {"three ids", QVariantList{5, 3, 99}, {5, 3, 99}},
        {"ids read back from the file as texts", QVariantList{QStringLiteral("5"), QStringLiteral("3")}, {5, 3}},
        {"a text among them", QVariantList{5, QStringLiteral("x"), 3}, {}},
        {"a fraction among them", QVariantList{5, 2.5}, {}},
        {"absent", QVariant(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        if (c.stored.isValid()) {
            // The file has to lie where the child's settings look for it below the home folder
            // handed over in TAVINOR_TEST_SHARED_HOME. If the two paths differ, the child finds
            // nothing and reports an empty order.
            QSettings raw(home.path() + QStringLiteral("/xdg_config_home/Tavinor/Tavinor.conf"), QSettings::IniFormat);
            raw.setValue("buttonMap", c.stored);
            // Writes the file out now, before the child starts and reads it.
            raw.sync();
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVINOR_MIXER_ORDER_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("TAVINOR_TEST_SHARED_HOME"), home.path());
        child.setProcessEnvironment(env);
        // Starts this same test program again, limited to the one child test; the variable set
        // above marks the process as the child.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=MixerStoredOrderChild.Run")});
        ASSERT_TRUE(child.waitForFinished(60'000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        // The test framework prints lines of its own around the wanted one, so (?m) lets ^ and $
        // match at every line.
        const auto found = QRegularExpression(QStringLiteral("(?m)^ORDER \\[(.*)\\]$")).match(out);
        ASSERT_TRUE(found.hasMatch()) << out.toStdString();
        QList<int> order;
        // Without SkipEmptyParts an empty order would split into one empty text and turn into the
        // list {0}.
        for (const QString& id : found.captured(1).split(u',', Qt::SkipEmptyParts)) order << id.toInt();
        EXPECT_EQ(order, c.order);
    }
}

TEST_F(MixerTest, LinkCallbacksPublishStateAndClearSynced) {
    MixerFace& m = make();
    QSignalSpy links(&m, &MixerFace::linkChanged);
    link->report(LinkState::connecting("sw"));
    // Repeating the same state is not announced again.
    link->report(LinkState::connecting("sw"));
    EXPECT_EQ(links.count(), 1);
    link->becomeConnected();
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 3000));
    // Losing the connection clears synced, since values may change unseen until the next read-out.
    link->report(LinkState::retrying("sw", "Verbindung abgelehnt"));
    EXPECT_FALSE(m.synced());
    EXPECT_EQ(m.link().reason(), "Verbindung abgelehnt");

    link->onLog("Verbunden mit sw");
    // The read-out has already left its own summary line under the same mark, so the last entry is
    // the one to check.
    EXPECT_EQ(logTexts("•").last(), "Verbunden mit sw");
}

TEST_F(MixerTest, ConnectTrimsStoresAndResets) {
    MixerFace& m = makeConnected();
    // Fills what connect() has to clear: a stored value and an alarm text. The write below adds a
    // hold.
    link->deliver({pus("pgmIndex", {JV(1)}), pus("recordAlarm", {JV(1)})});
    m.set("pvwIndex", std::nullopt, {JV(3)}, false);
    QSignalSpy states(&m, &MixerFace::stateChanged);

    m.connect("  192.168.1.20:9000 \n");
    EXPECT_EQ(m.address(), "192.168.1.20:9000");
    EXPECT_EQ(Settings::shared().text("address"), "192.168.1.20:9000");
    EXPECT_TRUE(m.state().isEmpty());
    EXPECT_TRUE(MixerProbe::hold(m).isEmpty());
    EXPECT_FALSE(m.lastError());
    EXPECT_FALSE(m.synced());
    // Clearing the state is announced once.
    EXPECT_EQ(states.count(), 1);
    EXPECT_EQ(link->connects.last(), "192.168.1.20:9000");

    // An empty address is stored and handed over like any other.
    m.connect("  ");
    EXPECT_EQ(link->connects.last(), "");
    // The key exists even though the address is empty. Disconnecting, in contrast, removes the
    // key.
    EXPECT_TRUE(Settings::shared().contains("address"));
}

TEST_F(MixerTest, DisconnectForgetsTheStoredAddressButKeepsItShown) {
    MixerFace& m = make();
    m.connect("10.0.0.5");
    link->becomeConnected();
    link->deliver({pus("pgmIndex", {JV(1)})});
    m.disconnect();
    EXPECT_EQ(link->disconnects, 1);
    EXPECT_FALSE(Settings::shared().contains("address"));
    // The shown address and the values read so far stay after disconnecting; just the stored
    // address is gone, which decides whether the next start connects.
    EXPECT_EQ(m.address(), "10.0.0.5");
    EXPECT_EQ(m.val("pgmIndex"), QList<JV>{JV(1)});

    // After a restart nothing connects.
    make();
    EXPECT_TRUE(link->connects.isEmpty());
    EXPECT_TRUE(mixer->address().isEmpty());
}

TEST_F(MixerTest, SimulatorModeLeavesTheStoredAddressAlone) {
    MixerFace& m = make();
    m.connect("10.0.0.5");
    // Gives the state something to lose, so that the clearing on the change to the simulator can
    // be seen.
    link->deliver({pus("pgmIndex", {JV(1)})});
    QSignalSpy sims(&m, &MixerFace::simulatedChanged);

    m.connectSimulator();
    EXPECT_EQ(simStarts, 1);
    EXPECT_TRUE(m.simulated());
    EXPECT_EQ(sims.count(), 1);
    EXPECT_EQ(m.address(), "127.0.0.1:45678");
    EXPECT_EQ(link->connects.last(), "127.0.0.1:45678");
    // The simulator's address is shown but not stored, so a restart goes back to the real
    // switcher.
    EXPECT_EQ(Settings::shared().text("address"), "10.0.0.5");
    EXPECT_TRUE(m.state().isEmpty());

    // Disconnecting in simulator mode stops it and clears the shown address.
    m.disconnect();
    EXPECT_EQ(simStops, 1);
    EXPECT_FALSE(m.simulated());
    EXPECT_TRUE(m.address().isEmpty());
    EXPECT_EQ(Settings::shared().text("address"), "10.0.0.5");

    // Connecting to a real switcher leaves simulator mode.
    m.connectSimulator();
    m.connect("10.0.0.6");
    // The second stop comes from connect() itself, which ends simulator mode before it uses the
    // new address.
    EXPECT_EQ(simStops, 2);
    EXPECT_FALSE(m.simulated());

    // A restart never comes back in simulator mode.
    m.connectSimulator();
    make();
    EXPECT_FALSE(mixer->simulated());
    // This is the new mixer's link, so its list starts empty. It holds the address from the last
    // real connect(), not that of the simulator.
    EXPECT_EQ(link->connects, QStringList{"10.0.0.6"});
}

// --- Read-out ------------------------------------------------------------------------

TEST_F(MixerTest, ReadOutRunsInThreeWaves) {
    MixerTiming t = timing();
    // Longer than in the fixture, so the counts delivered below arrive before the second wave is
    // put together.
    t.secondWaveMs = 150;
    t.thirdWaveMs = 150;
    MixerFace& m = make(t);
    QSignalSpy synced(&m, &MixerFace::syncedChanged);
    link->becomeConnected();

    // First wave at once: the identity, counts and source lists.
    ASSERT_EQ(link->sends.size(), 1);
    QList<Cmd> first;
    for (const QString& id : Catalog::first()) first.append(get(id));
    EXPECT_EQ(link->sends[0], first);
    EXPECT_EQ(MixerProbe::syncToken(m), 1);
    EXPECT_TRUE(logTexts("•").isEmpty());

    // Counts answered before the second wave shape it.
    link->deliver(
        {pus("keyCount", {JV(0)}), pus("playCount", {JV(1)}), pus("audioMixerInputSourceList", {JV("1,2,1301,1301")})});

    ASSERT_TRUE(waitUntil([&] { return link->sends.size() == 2; }, 3000));
    // A reference into the list of sends, which holds as long as nothing is appended. The third
    // wave sends nothing, and the size check at the end confirms that the list did not grow.
    const QList<Cmd>& wave = link->sends[1];
    EXPECT_FALSE(m.synced());
    EXPECT_EQ(wave.first(), get(Catalog::globals().first()));
    for (const Cmd& c : wave) {
        EXPECT_EQ(c.type, "get");
        // keyCount was reported as 0, so the wave must hold no request for a key parameter. An id
        // without a scope entry counts as global.
        EXPECT_NE(Catalog::scopeOf().value(c.id, Scope::global), Scope::key) << c.id.toStdString();
    }
    EXPECT_TRUE(wave.contains(get("audioMixerHeadphone", {JV(2301)})));
    // Stills are asked for at 0 to 31 and ptzInfo at 0 to 6, whatever the switcher has reported;
    // players follow playCount, so with a count of 1 just index 0 is read.
    EXPECT_TRUE(wave.contains(get("still", {JV(31)})));
    EXPECT_FALSE(wave.contains(get("still", {JV(32)})));
    EXPECT_TRUE(wave.contains(get("ptzInfo", {JV(6)})));
    EXPECT_TRUE(wave.contains(get("playFileName", {JV(0)})));
    EXPECT_FALSE(wave.contains(get("playList", {JV(1)})));
    // The source list names 1301 twice. Microphone parameters keep the duplicate and are asked for
    // twice, while audio parameters drop it and are asked for once.
    EXPECT_EQ(wave.count(get("audioMixerMicType", {JV(1301)})), 2);
    EXPECT_EQ(wave.count(get("audioMixerFader", {JV(1301)})), 1);
    EXPECT_EQ(wave.last(), get("playList", {JV(0)}));
    EXPECT_EQ(logTexts("•"), QStringList{"Zustand wird eingelesen (" + QString::number(wave.size()) + " Abfragen)"});

    // The third step sends nothing; it marks the read-out as finished.
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 3000));
    EXPECT_EQ(synced.count(), 1);
    EXPECT_EQ(link->sends.size(), 2);
}

TEST_F(MixerTest, ReadOutWaveCountsFollowTheCatalog) {
    MixerFace& m = make();
    link->becomeConnected();
    ASSERT_TRUE(waitUntil([&] { return link->sends.size() == 2; }, 3000));
    const QList<Cmd>& wave = link->sends[1];
    // Nothing reported: key 4, dsk 2, window 4, player 2, no audio/mic/output/iso sources.
    qsizetype expected = Catalog::globals().size();
    // A global parameter costs one request, a scoped one a request per index. With the default of
    // four keys, for example, each key parameter adds four.
    for (const Param& p : Catalog::allParams()) expected += p.scope == Scope::global ? 1 : m.indices(p.scope).size();
    for (const auto& [id, scope] : Catalog::extraIndexed()) expected += m.indices(scope).size();
    // The requests outside the catalog's tables: one for the headphone, 32 stills, 7 ptzInfo
    // entries, and playFileName and playList for each of the two players, 44 in total.
    expected += 1 + 32 + 7 + 2 * 2;
    EXPECT_EQ(wave.size(), expected);
    EXPECT_EQ(wave.count(get("keyOnAir", {JV(3)})), 1);
    EXPECT_EQ(wave.count(get("keyOnAir", {JV(4)})), 0);
}

TEST_F(MixerTest, ALinkDropDuringTheReadOutCancelsIt) {
    MixerFace& m = make();
    link->becomeConnected();
    link->report(LinkState::retrying("sw", "Zeitüberschreitung"));
    // The second wave was due after 40 ms and the end 60 ms later, so both would have shown within
    // this wait.
    spin(250);  // nothing more may go out: the second wave was dropped
    EXPECT_FALSE(m.synced());
    EXPECT_EQ(link->sends.size(), 1);  // the second wave was dropped

    // The reconnection's own read-out completes.
    link->becomeConnected();
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 3000));
    // Each read-out started raises the token by one. Here the cancelled one took 1 and the one
    // after the reconnection 2.
    EXPECT_EQ(MixerProbe::syncToken(m), 2);
    // One wave from the cancelled read-out and two from the complete one.
    EXPECT_EQ(link->sends.size(), 3);
}

TEST_F(MixerTest, ANewerReadOutReplacesAnOlderOne) {
    MixerTiming t = timing();
    t.secondWaveMs = 300;
    t.thirdWaveMs = 200;
    MixerFace& m = make(t);
    link->report(LinkState::connected("sw"));
    QSignalSpy synced(&m, &MixerFace::syncedChanged);
    // The link was set with report(), which starts no read-out, so this call is the first one.
    m.sync();
    // Again while the read-out waits for its second wave (due at 300 ms).
    ASSERT_TRUE(waitUntil([&] { return link->sends.size() == 1; }, 3000));
    m.sync();
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 3000));
    spin(300);  // nothing more may go out
    // Two first waves, one second wave.
    EXPECT_EQ(link->sends.size(), 3);
    // The summary line belongs to the second wave. The replaced read-out never got that far and
    // leaves no line.
    EXPECT_EQ(logTexts("•").size(), 1);
    EXPECT_EQ(synced.count(), 1);
}

TEST_F(MixerTest, SyncWhileNotConnectedSendsNothing) {
    MixerFace& m = make();
    m.sync();
    spin(200);  // nothing may go out
    EXPECT_TRUE(link->sends.isEmpty());
    // The token stays at 0: sync() gives up before a read-out begins.
    EXPECT_EQ(MixerProbe::syncToken(m), 0);
}

TEST_F(MixerTest, PollOnlyOnceSynced) {
    MixerTiming t = timing();
    t.pollMs = 30;
    MixerFace& m = make(t);
    link->report(LinkState::connected("sw"));
    spin(150);  // nothing may go out: no poll before the read-out ended
    EXPECT_TRUE(link->sends.isEmpty());

    // These counts shape the poll: two keys and one DSK give keyOnAir 0 and 1 and dskOnAir 0. The
    // three stream states are asked for without any count having been reported.
    link->deliver({pus("keyCount", {JV(2)}), pus("dskCount", {JV(1)}), pus("playCount", {JV(0)})});
    m.sync();
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 3000));
    // Drops the read-out's own traffic, so the next entry is a poll. A poll goes out as one batch,
    // which lets its order be compared as a whole.
    link->sends.clear();
    ASSERT_TRUE(waitUntil([&] { return !link->sends.isEmpty(); }, 3000));
    const QList<Cmd> expected = {get("pgmIndex"),
                                 get("pvwIndex"),
                                 get("transitionStatus"),
                                 get("ftbStatus"),
                                 get("recordStatus"),
                                 get("recordDuration"),
                                 get("recordFree"),
                                 get("ISORecordFree"),
                                 get("liveStreamOutputStatus", {JV(0)}),
                                 get("liveStreamOutputStatus", {JV(1)}),
                                 get("liveStreamOutputStatus", {JV(2)}),
                                 get("keyOnAir", {JV(0)}),
                                 get("keyOnAir", {JV(1)}),
                                 get("dskOnAir", {JV(0)})};
    EXPECT_EQ(link->sends[0], expected);
    EXPECT_TRUE(logTexts("→").isEmpty());  // the poll is never logged
    EXPECT_EQ(logTexts("•").size(), 1);    // only the read-out's summary line
}

TEST_F(MixerTest, MeterTickRequestsLevelsOrClearsThem) {
    MixerTiming t = timing();
    t.meterMs = 20;
    MixerFace& m = make(t);
    link->report(LinkState::connected("sw"));
    // Waits for two ticks to show that the request repeats.
    ASSERT_TRUE(waitUntil([&] { return link->sends.size() >= 2; }, 3000));
    EXPECT_EQ(link->sends[0], QList<Cmd>{get("audioMeter")});
    link->deliver({pus("audioMeter", {JV(3), JV(-30), JV(0), JV(-20), JV(0)})});
    EXPECT_FALSE(m.meters().levels().isEmpty());
    EXPECT_TRUE(m.log().lines().isEmpty());

    link->report(LinkState::retrying("sw", "x"));
    // On a tick without a connection the levels are cleared instead of requested, so old values do
    // not stay on display.
    ASSERT_TRUE(waitUntil([&] { return m.meters().levels().isEmpty(); }, 3000));
}

// --- Derived readers --------------------------------------------------------------------

TEST_F(MixerTest, IndicesFollowCountsAndSourceLists) {
    struct Case {
        Scope scope;
        QList<Cmd> received;
        QList<int> expected;
    };
    // 70 ids, more than the 64 an output list may yield.
    QList<JV> many;
    for (int i = 1; i <= 70; ++i) many.append(JV(i));
    QList<int> first64;
    for (int i = 1; i <= 64; ++i) first64.append(i);
    // A count that is missing, negative or no number falls back to the default, while 0 is taken
    // at its word and gives an empty list. Large counts are capped: 12 keys become 8, 9 DSKs
    // become 4. For microphones just 1301 to 1399 pass, so 1300 and 1400 fall out, and duplicates
    // stay; the audio and output lists drop them and keep the order of first appearance.
    const QList<Case> cases = {
        {Scope::global, {}, {}},
        {Scope::key, {}, {0, 1, 2, 3}},
        {Scope::key, {pus("keyCount", {JV(0)})}, {}},
        {Scope::key, {pus("keyCount", {JV(12)})}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {Scope::key, {pus("keyCount", {JV(-1)})}, {0, 1, 2, 3}},
        {Scope::key, {pus("keyCount", {JV("x")})}, {0, 1, 2, 3}},
        {Scope::key, {pus("keyCount", {JV("3")})}, {0, 1, 2}},
        {Scope::dsk, {}, {0, 1}},
        {Scope::dsk, {pus("dskCount", {JV(9)})}, {0, 1, 2, 3}},
        {Scope::window, {}, {0, 1, 2, 3}},
        {Scope::window, {pus("multiSourceWindowCount", {JV(10)})}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {Scope::player, {}, {0, 1}},
        {Scope::player, {pus("playCount", {JV(3)})}, {0, 1, 2}},
        {Scope::color, {}, {0, 1}},
        {Scope::stream, {}, {0, 1, 2}},
        {Scope::media, {}, {0, 1}},
        {Scope::audio, {pus("audioMixerInputSourceList", {JV("1,2,1301,1301,1302")})}, {1, 2, 1301, 1302}},
        {Scope::mic, {pus("audioMixerInputSourceList", {JV("1,2,1301,1301,1399,1400,1300")})}, {1301, 1301, 1399}},
        {Scope::output, {pus("outSourceList", {JV(21001), JV(20001), JV(21001)})}, {21001, 20001}},
        {Scope::output, {pus("outSourceList", many)}, first64},
        {Scope::iso, {}, {}},
        {Scope::iso, {pus("recordISOChannelList", {JV("1,2,3")})}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        // A fresh mixer per case, or a count delivered earlier would replace the default the next
        // case expects.
        make();
        link->deliver(c.received);
        EXPECT_EQ(mixer->indices(c.scope), c.expected) << ScopeInfo::raw(c.scope).toStdString();
    }
}

TEST_F(MixerTest, InputsFollowTheButtonOrder) {
    MixerFace& m = make();
    EXPECT_EQ(m.rawInputs(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    // An empty list counts as no list, so the inputs 1 to 8 remain.
    link->deliver({pus("inputList", {JV("")})});
    EXPECT_EQ(m.rawInputs(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));

    QStringList fifty;
    for (int i = 1; i <= 50; ++i) fifty << QString::number(i);
    link->deliver({pus("inputList", {JV(fifty.join(","))})});
    // At most 40 inputs are taken, from the front of the list.
    EXPECT_EQ(m.rawInputs().size(), 40);
    EXPECT_EQ(m.rawInputs().last(), 40);

    // The second 3 is dropped when the inputs are put in order.
    link->deliver({pus("inputList", {JV("1,2,3,4,5,6,7,8,3")})});
    EXPECT_EQ(m.inputs(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));

    // Traced: 5 and 3 come first, 99 is skipped because the switcher does not list it, and the
    // second 5 is already placed. The remaining inputs follow in the switcher's order: 1, 2, 4, 6,
    // 7, 8. The stored order itself is not tidied up.
    Settings::shared().setNumbers("buttonMap", {5, 3, 99, 5});
    make();
    link->deliver({pus("inputList", {JV("1,2,3,4,5,6,7,8")})});
    EXPECT_EQ(mixer->inputs(), (QList<int>{5, 3, 1, 2, 4, 6, 7, 8}));
    EXPECT_EQ(mixer->buttonMap(), (QList<int>{5, 3, 99, 5}));
}

TEST_F(MixerTest, SetSlotSwapsAndStoresTheWholeOrder) {
    MixerFace& m = make();
    QSignalSpy maps(&m, &MixerFace::buttonMapChanged);
    // No order is stored yet, so the swap starts from the current inputs 1 to 8. Input 4 moves to
    // position 0, and 1 takes the place 4 had, position 3. All eight are then stored.
    m.setSlot(0, 4);
    EXPECT_EQ(m.buttonMap(), (QList<int>{4, 2, 3, 1, 5, 6, 7, 8}));
    EXPECT_EQ(Settings::shared().numbers("buttonMap"), (QList<qint64>{4, 2, 3, 1, 5, 6, 7, 8}));
    EXPECT_EQ(m.inputs(), (QList<int>{4, 2, 3, 1, 5, 6, 7, 8}));
    EXPECT_EQ(maps.count(), 1);

    // Position 8 is one past the end, -1 lies before the start and 99 is no input. Each call is
    // ignored and emits no signal.
    for (const auto& [pos, src] : QList<std::pair<int, int>>{{8, 1}, {-1, 1}, {0, 99}}) {
        m.setSlot(pos, src);
        EXPECT_EQ(m.buttonMap(), (QList<int>{4, 2, 3, 1, 5, 6, 7, 8}));
    }
    EXPECT_EQ(maps.count(), 1);
}

TEST_F(MixerTest, SetNameTrimsLimitsStoresAndFillsTheNameBook) {
    MixerFace& m = make();
    QSignalSpy names(&m, &MixerFace::namesChanged);
    m.setName(3, "\t Kamera links  ");
    EXPECT_EQ(m.names().value(3), "Kamera links");
    EXPECT_EQ(NameBook::name(3), std::optional<QString>("Kamera links"));
    EXPECT_EQ(names.count(), 1);

    // 30 characters are cut to the limit of 24.
    m.setName(4, QString(30, QChar('x')));
    EXPECT_EQ(m.names().value(4), QString(24, QChar('x')));

    // 24 user-perceived characters, not code units.
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");  // one flag, four units
    const QString accented = QString::fromUtf8("e\xCC\x81");                     // e + combining acute
    // Each flag is two code points of two units each, so the 24 that remain take 96 units. Cutting
    // by units would leave six flags.
    m.setName(5, flag.repeated(30));
    EXPECT_EQ(m.names().value(5), flag.repeated(24));
    m.setName(6, accented.repeated(25));
    EXPECT_EQ(m.names().value(6), accented.repeated(24));

    // Line breaks are not trimmed.
    m.setName(7, "\nX\n");
    EXPECT_EQ(m.names().value(7), "\nX\n");

    const QJsonObject stored = QJsonDocument::fromJson(Settings::shared().data("inputNames")).object();
    EXPECT_EQ(stored.value("3").toString(), "Kamera links");
    // The names of inputs 3 to 7 have been set, five in total.
    EXPECT_EQ(stored.size(), 5);

    // A name that is blank after trimming removes the entry from the mixer, the book and the
    // stored object, instead of storing an empty text.
    m.setName(3, "  \t ");
    EXPECT_FALSE(m.names().contains(3));
    EXPECT_FALSE(NameBook::name(3));
    EXPECT_FALSE(QJsonDocument::fromJson(Settings::shared().data("inputNames")).object().contains("3"));

    // What was stored is what the next start reads.
    make();
    EXPECT_EQ(mixer->names().value(4), QString(24, QChar('x')));
    EXPECT_EQ(mixer->names().value(5), flag.repeated(24));
}

TEST_F(MixerTest, ResetInputLayoutForgetsOrderAndNames) {
    MixerFace& m = make();
    m.setName(1, "A");
    m.setSlot(0, 2);
    m.resetInputLayout();
    EXPECT_TRUE(m.names().isEmpty());
    EXPECT_TRUE(m.buttonMap().isEmpty());
    EXPECT_TRUE(NameBook::names().isEmpty());
    // The keys are removed, not stored empty, so the next start finds nothing to read.
    EXPECT_FALSE(Settings::shared().contains("inputNames"));
    EXPECT_FALSE(Settings::shared().contains("buttonMap"));
}

// A view that hears namesChanged reads NameBook: it must hold the new names by then.
TEST_F(MixerTest, NameBookHoldsTheNewNamesWhenTheChangeIsAnnounced) {
    MixerFace& m = make();
    QStringList heard;
    QObject::connect(&m, &MixerFace::namesChanged, &m, [&] { heard << NameBook::displayName(2); });
    m.setName(2, "Pult");
    m.resetInputLayout();
    EXPECT_EQ(heard, (QStringList{"Pult", NameBook::displayName(2)}));
    // Needed next to the comparison above: if the book still held the old name after the reset,
    // both sides there would read "Pult" and agree.
    EXPECT_NE(heard.value(1), "Pult");
}

TEST_F(MixerTest, MacrosAreSortedByIndexWithRunningState) {
    MixerFace& m = make();
    // Delivered with 10 before 2 to test the order. The sort goes by number, since as text "10"
    // would come before "2". The last two ids look like state keys of macros, but their suffix is
    // no integer, so macros() must skip them.
    link->deliver({pus("macroInfos", {JV(10), JV("Ten")}), pus("macroInfos", {JV(2), JV("Two"), JV("note")}),
                   pus("macroRunIndex", {JV(10), JV(1)}), pus("macroRunIndex", {JV(2), JV(0)}),
                   pus("macroInfos#x", {JV("not a macro")}), pus("macroInfos#", {JV("no index")})});
    const QList<MixerFace::Macro> macros = m.macros();
    ASSERT_EQ(macros.size(), 2);
    // The parts come from two ids: name and note from macroInfos, the running flag from
    // macroRunIndex with the same index. A missing note, as with macro 10, reads as empty.
    EXPECT_EQ(macros[0], (MixerFace::Macro{2, "Two", "note", false}));
    EXPECT_EQ(macros[1], (MixerFace::Macro{10, "Ten", "", true}));
}

TEST_F(MixerTest, RecordingTitleAndLiveStates) {
    MixerFace& m = make();
    EXPECT_FALSE(m.recording());
    EXPECT_EQ(m.deviceTitle(), "DuRaziza");
    EXPECT_EQ(m.liveStates(), (QList<int>{0, 0, 0}));

    link->deliver({pus("recordStatus", {JV(1)}), pus("deviceName", {JV("Studio A")}),
                   pus("liveStreamOutputStatus", {JV(1), JV(2)}), pus("liveStreamOutputStatus", {JV(2), JV("x")})});
    EXPECT_TRUE(m.recording());
    EXPECT_EQ(m.deviceTitle(), "Studio A");
    // Output 0 was not reported and output 2 sent text, so both read 0; the list always has three
    // entries.
    EXPECT_EQ(m.liveStates(), (QList<int>{0, 2, 0}));

    // An unreadable status counts as not recording, and an empty name brings back the default
    // title.
    link->deliver({pus("recordStatus", {JV("abc")}), pus("deviceName", {JV("")})});
    EXPECT_FALSE(m.recording());
    EXPECT_EQ(m.deviceTitle(), "DuRaziza");
}

TEST_F(MixerTest, SetSwitcherCameraRefusesAndWritesEntries) {
    MixerFace& m = make();
    EXPECT_FALSE(setSwitcherCamera(m, 2, "10.0.0.7", CameraProto::sony));  // not connected
    link->report(LinkState::connected("sw"));
    link->sends.clear();
    struct Refused {
        int slot;
        QString ip;
        CameraProto proto;
    };
    // One reason for refusal per entry: slot 8 is too high, slot 0 too low, the tcp protocol is
    // not accepted here, and the address is empty.
    for (const Refused& r : QList<Refused>{{8, "10.0.0.7", CameraProto::sony},
                                           {0, "10.0.0.7", CameraProto::udp},
                                           {2, "10.0.0.7", CameraProto::tcp},
                                           {2, "", CameraProto::sony}})
        EXPECT_FALSE(setSwitcherCamera(m, r.slot, r.ip, r.proto));
    spin(100);  // nothing may go out
    EXPECT_TRUE(link->sends.isEmpty());

    EXPECT_TRUE(setSwitcherCamera(m, 2, "10.0.0.7", CameraProto::sony));
    // Slot 2 is stored at index 1, as slots count from 1 and ptzInfo from 0. The entry holds the
    // protocol's name, the address, the protocol's own port and two empty texts.
    const QList<JV> entry = {JV("Sony VISCA over IP"), JV("10.0.0.7"), JV(52381), JV(""), JV("")};
    EXPECT_EQ(link->sends[0], QList<Cmd>{Cmd("ptzInfo", "set", QList<JV>{JV(1)} + entry)});
    EXPECT_EQ(m.val("ptzInfo", 1), entry);
    EXPECT_TRUE(MixerProbe::hold(m).contains("ptzInfo#1"));
    // The entry is read back once, 50 ms after the write, and without a log line of its own.
    ASSERT_TRUE(waitUntil([&] { return link->sends.size() == 2; }, 3000));
    EXPECT_EQ(link->sends[1], QList<Cmd>{get("ptzInfo", {JV(1)})});
    EXPECT_EQ(logTexts("→").size(), 1);

    link->sends.clear();
    // Slot 7 is the highest accepted and maps to index 6. The blank in front of the address is
    // passed on unchanged.
    EXPECT_TRUE(setSwitcherCamera(m, 7, " 10.0.0.8", CameraProto::udp));
    EXPECT_EQ(link->sends[0][0].value,
              (QList<JV>{JV(6), JV("PTZ Optics Visca UDP"), JV(" 10.0.0.8"), JV(1259), JV(""), JV("")}));
}

TEST(CameraProto, RawValuesAndPorts) {
    EXPECT_EQ(CameraProto(CameraProto::udp).rawValue(), "udp");
    EXPECT_EQ(CameraProto(CameraProto::tcp).rawValue(), "tcp");
    EXPECT_EQ(CameraProto(CameraProto::sony).rawValue(), "sony");
    EXPECT_EQ(CameraProto(CameraProto::udp).port(), 1259);
    EXPECT_EQ(CameraProto(CameraProto::tcp).port(), 5678);
    EXPECT_EQ(CameraProto(CameraProto::sony).port(), 52381);
    EXPECT_EQ(CameraProto::fromRaw("sony"), std::optional<CameraProto>(CameraProto::sony));
    // The raw value must match exactly, including its case.
    EXPECT_FALSE(CameraProto::fromRaw("Sony"));
}

// --- Lifetime ----------------------------------------------------------------------------

// Can only crash (a step that outlived its mixer) or touch what the mixer
// leaves behind: the simulator hooks and the stored settings.
TEST_F(MixerTest, PendingStepsOfAGoneMixerNeitherCrashNorTouchWhatItLeft) {
    MixerFace& m = makeConnected();
    m.cut();
    m.sync();
    // Together with cut() and sync() above, this leaves every kind of delayed step pending when
    // the mixer goes away.
    setSwitcherCamera(m, 1, "10.0.0.1", CameraProto::udp);
    mixer.reset();
    // The link went with its mixer. Clearing the pointer keeps a later line from reaching into it
    // by mistake.
    link = nullptr;
    // Taken after the mixer is gone, so a simulator stop made while it was being destroyed is not
    // counted as late.
    const int starts = simStarts, stops = simStops;
    QFile stored(Settings::shared().fileName());
    // The settings file may not exist; it then reads as empty, and the comparison at the end also
    // notices a file created later.
    const QByteArray before = stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
    stored.close();
    // Nothing may happen: the re-reads (40 and 120 ms), waves (40, 60 ms) and
    // the camera re-read (50 ms) would all have been due within this wait.
    spin(300);
    EXPECT_EQ(simStarts, starts);
    EXPECT_EQ(simStops, stops);
    const QByteArray after = stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
    EXPECT_EQ(after, before);
}

}  // namespace
