// Firing scenes through the real switcher link: what a fake switcher receives
// and in which order, what the simulated switcher then reports, nothing at all
// while the link is not connected, and the Reelmark cue only with auto-start.

#include <gtest/gtest.h>

#include "connection/LogBook.h"
#include "connection/MixerFace.h"
#include "show/ShowStore.h"
#include "show/ShowTestSupport.h"
#include "support/FakeHttpPeer.h"
#include "support/FakeSwitcher.h"
#include "support/MixerFixture.h"
#include "support/TestSupport.h"

using showtest::scene;
using testsupport::spin;
using testsupport::waitUntil;

namespace {

class SceneFire : public testsupport::MixerFixture, public showtest::ShowTest {
protected:
    // Only a finished connection counts. The kind "connecting" is a state of its own and gives
    // false here.
    static bool connected(const MixerFace& m) { return m.link().kind() == LinkState::Kind::connected; }

    // The "set" commands the switcher received so far.
    static QList<Cmd> sets(const FakeSwitcher& sw) {
        // Arrival order is kept, so comparing this list with the expected one checks the sequence
        // as well as the contents.
        QList<Cmd> out;
        for (const Cmd& c : sw.cmds())
            if (c.type == QLatin1String("set")) out.append(c);
        return out;
    }
};

// Leaving out the values gives a set command with an empty list, the form expected for
// autoTransition.
Cmd set(const char* id, QList<JV> values = {}) { return Cmd(QString::fromLatin1(id), QStringLiteral("set"), values); }

}  // namespace

TEST_F(SceneFire, SwitcherReceivesProgramThenEveryDecimalOutput) {
    FakeSwitcher sw;
    MixerFace& m = makeMixer();
    int hooks = 0;
    QObject::connect(&m, &MixerFace::transitionStarting, &m, [&] { ++hooks; });
    QObject::connect(&m, &MixerFace::transitionEnded, &m, [&] { ++hooks; });
    m.connect(sw.address());
    ASSERT_TRUE(waitUntil([&] { return connected(m); }));
    // The mixer's view of the link and the fake's accepted client are awaited separately, so both
    // ends are ready before the first scene is fired.
    ASSERT_TRUE(sw.waitForClient());
    ShowStore& store = makeStore();

    struct Case {
        const char* what;
        ShowScene scene;
        QList<Cmd> expected;
    };
    // Outputs are expected in the key order of the scene's QMap: '+' sorts before '0', so "+20001"
    // goes out before "021002". A key that is no decimal int sends nothing: "abc" and "1e3" are no
    // plain digits, and 99999999999 exceeds 2147483647. "+20001" becomes 20001 and "021002"
    // becomes 21002.
    const Case cases[] = {
        {"mixed: preview, then the auto transition, then the outputs",
         scene("Mix", 2, true, {{"21001", 10011}, {"abc", 3}}),
         {set("pvwIndex", {2}), set("autoTransition"), set("outSource", {21001, 10011})}},
        {"cut: program, then the outputs; signs and leading zeros read as decimals",
         scene("Cut", 4, false, {{"+20001", 5}, {"021002", 10010}, {"1e3", 1}, {"99999999999", 2}}),
         {set("pgmIndex", {4}), set("outSource", {20001, 5}), set("outSource", {21002, 10010})}},
        {"mixed without a program starts no transition", scene("Leer", std::nullopt, true, {}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops what the previous case sent; otherwise its commands would stand in front of this
        // case's list.
        sw.clearRecords();
        QSignalSpy active(&store, &ShowStore::activeIDChanged);
        store.fire(c.scene, m);
        // Checked without waiting: fire() sets the active ID before it returns, even for the last
        // case, which sends no command.
        EXPECT_EQ(store.activeID(), c.scene.id);
        EXPECT_EQ(active.size(), 1);
        // Waits for at least the expected number. With an empty expectation this is true at once,
        // and only the pause below can reveal a stray command.
        EXPECT_TRUE(waitUntil([&] { return sets(sw).size() >= c.expected.size(); }));
        spin(100);  // nothing more comes
        EXPECT_EQ(sets(sw), c.expected);
    }
    EXPECT_EQ(hooks, 0);  // the plain one-shot command, not MixerFace::autoTransition
}

TEST_F(SceneFire, SimulatorReportsProgramAndOutputs) {
    MixerFace& m = makeMixer();
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return connected(m); }));
    ShowStore& store = makeStore();
    // A second client asks the simulator itself, so the checks do not rest on what the mixer
    // believes.
    auto client = connectClient();

    store.fire(scene("Cut", 3, false, {{"21001", 10011}, {"20002", 4}}), m);
    // No answer yields an empty list, which equals none of the expected values, so polling simply
    // goes on. For outSource the index picks the output, and the answer repeats it before the
    // source: {21001, 10011}.
    auto valueOf = [&](const char* id, QList<JV> index = {}) -> QList<JV> {
        const auto answer = client->ask(QString::fromLatin1(id), index);
        return answer ? answer->value : QList<JV>{};
    };
    EXPECT_TRUE(waitUntil([&] { return valueOf("pgmIndex") == QList<JV>{3}; }));
    EXPECT_TRUE(waitUntil([&] { return valueOf("outSource", {21001}) == (QList<JV>{21001, 10011}); }));
    // Needs no wait: "20002" sorts before "21001" and is sent first, so it has been handled once
    // 21001 shows its new source.
    EXPECT_EQ(valueOf("outSource", {20002}), (QList<JV>{20002, 4}));
    EXPECT_EQ(valueOf("outSource", {22001}), (QList<JV>{22001, 10010}));  // no entry: unchanged
    EXPECT_EQ(m.val(QStringLiteral("pgmIndex")), QList<JV>{3});

    store.fire(scene("Mix", 5, true, {}), m);
    // The program changes through a transition here and not by a direct set, hence the longer
    // limit.
    EXPECT_TRUE(waitUntil([&] { return valueOf("pgmIndex") == QList<JV>{5}; }, 8000));
}

TEST_F(SceneFire, NothingHappensWhileTheLinkIsNotConnected) {
    FakeHttpPeer reelmark;
    // Keeps the second mixer in the connecting state for the whole test.
    StalledListener stalled;
    ASSERT_TRUE(stalled.ok());
    ShowStore& store = makeStore();
    store.setReelmarkHost(reelmark.address());
    // Carries a program, a mix, an output and a cue, so each path of fire() would have something
    // to send. Auto-start is on by default and is not touched here.
    const ShowScene s = scene("Szene", 2, true, {{"21001", 1}}, QStringLiteral("c1"));

    MixerFace& off = makeMixer();
    MixerFace& connecting = makeMixer();
    connecting.connect(stalled.address());
    ASSERT_TRUE(waitUntil([&] { return connecting.link().kind() == LinkState::Kind::connecting; }));
    for (MixerFace* m : {&off, &connecting}) {
        // The spies and the log count start after the link has settled in its state, so the steps
        // of connecting are not counted as effects of fire().
        QSignalSpy active(&store, &ShowStore::activeIDChanged);
        QSignalSpy state(m, &MixerFace::stateChanged);
        const qsizetype logged = m->log().lines().size();
        store.fire(s, *m);
        EXPECT_FALSE(store.activeID());
        EXPECT_EQ(active.size(), 0);
        EXPECT_EQ(state.size(), 0);
        EXPECT_EQ(m->log().lines().size(), logged);
    }
    spin(200);  // nothing may go out
    EXPECT_TRUE(reelmark.requests().isEmpty());
}

TEST_F(SceneFire, CueStartsOnlyWithAutoStartAndACue) {
    FakeSwitcher sw;
    FakeHttpPeer reelmark;
    MixerFace& m = makeMixer();
    m.connect(sw.address());
    ASSERT_TRUE(waitUntil([&] { return connected(m); }));
    ShowStore& store = makeStore();
    store.setReelmarkHost(reelmark.address());

    struct Case {
        const char* what;
        bool autoStart;
        std::optional<QString> cue;
        QList<QByteArray> targets;
    };
    // The target is "/api/play/" followed by the cue, so "c1" gives "/api/play/c1". A null QString
    // inside the optional still counts as a value and gives the bare path, while nullopt sends no
    // request.
    const Case cases[] = {
        {"auto-start off", false, QStringLiteral("c1"), {}},
        {"no cue", true, std::nullopt, {}},
        {"auto-start on", true, QStringLiteral("c1"), {"/api/play/c1"}},
        {"an empty cue counts as set", true, QString(), {"/api/play/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reelmark.clearRequests();
        store.setReelmarkAutoStart(c.autoStart);
        // No program, mix or outputs, so the cue is the only thing that differs between the cases.
        store.fire(scene("Szene", std::nullopt, false, {}, c.cue), m);
        if (c.targets.isEmpty())
            spin(300);  // nothing may go out
        else
            EXPECT_TRUE(reelmark.waitForRequests(int(c.targets.size())));
        EXPECT_EQ(reelmark.targets(), c.targets);
    }
    EXPECT_EQ(store.reelmarkState(), "");  // a cue start is no cue read
}

TEST_F(SceneFire, RemovingTheLiveSceneKeepsActiveID) {
    FakeSwitcher sw;
    MixerFace& m = makeMixer();
    m.connect(sw.address());
    ASSERT_TRUE(waitUntil([&] { return connected(m); }));
    ShowStore& store = makeStore();
    store.add();
    store.add();
    // A copy, because remove() takes the original out of the store's list while the id is still
    // needed below.
    const ShowScene live = store.scenes()[0];
    store.fire(live, m);
    ASSERT_EQ(store.activeID(), live.id);
    QSignalSpy active(&store, &ShowStore::activeIDChanged);
    store.remove(live);
    EXPECT_EQ(store.scenes().size(), 1);
    EXPECT_EQ(store.activeID(), live.id);  // names no scene now: none shows as live
    EXPECT_EQ(active.size(), 0);
}
