// What each Mixer publish reports as changed, and controls bound to a key
// through MixerBinding: refreshed on their key only, never writing back from a
// refresh. Through a recording link, and once over the real link.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>

#include "base/Settings.h"
#include "connection/MixerBinding.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "multisource/MSEditBuffer.h"
#include "support/MixerFixture.h"
#include "support/RecordingLink.h"
#include "support/RecordingLinkMixer.h"
#include "support/RecordingMixer.h"
#include "support/TestSupport.h"
#include "support/Verbs.h"

using testsupport::RecordingLink;
using testsupport::waitUntil;

namespace {

// One publish as a listener saw it.
struct Publish {
    QString signal;  // "state" or "draft"
    QStringList keys;
    bool all = false;
    friend bool operator==(const Publish&, const Publish&) = default;
};

void PrintTo(const Publish& p, std::ostream* os) {
    *os << p.signal.toStdString() << (p.all ? " (all)" : "") << " {" << p.keys.join(", ").toStdString() << "}";
}

Publish statePub(QStringList keys) { return {"state", keys, false}; }
Publish draftPub(QStringList keys) { return {"draft", keys, false}; }
Publish stateAll() { return {"state", {}, true}; }

class MixerChangeTest : public ::testing::Test {
protected:
    void SetUp() override { Settings::shared().clear(); }
    void TearDown() override {
        mixer.reset();
        Settings::shared().clear();
    }

    MixerFace& makeConnected() {
        MixerDeps deps;
        deps.timing.pollMs = 3600000;
        deps.timing.meterMs = 3600000;
        deps.timing.secondWaveMs = 3600000;
        deps.clockMs = [this] { return now; };
        deps.simulatorPort = 0;
        mixer = testsupport::mixerOnRecordingLink<MixerFace>(link, std::move(deps));
        return *mixer;
    }

    // Records every publish of the mixer from now on.
    QList<Publish>& record(MixerFace& m) {
        auto keysOf = [&m] {
            QStringList keys(m.changedKeys().begin(), m.changedKeys().end());
            std::sort(keys.begin(), keys.end());
            return keys;
        };
        QObject::connect(&m, &MixerFace::stateChanged, &m, [this, &m, keysOf] {
            seen.append({"state", keysOf(), m.allKeysChanged()});
        });
        QObject::connect(&m, &MixerFace::draftChanged, &m, [this, &m, keysOf] {
            seen.append({"draft", keysOf(), m.allKeysChanged()});
        });
        return seen;
    }

    std::unique_ptr<MixerFace> mixer;
    RecordingLink* link = nullptr;
    qint64 now = 1000000;
    QList<Publish> seen;
};

// --- What a publish reports ------------------------------------------------------

TEST_F(MixerChangeTest, EachPublishReportsTheKeysItChanged) {
    using Step = std::function<void(MixerFace&, RecordingLink&, qint64&)>;
    struct Case {
        const char* name;
        Step before;  // not recorded
        Step action;
        QList<Publish> reported;
    };
    const Step nothing = [](MixerFace&, RecordingLink&, qint64&) {};
    const Step program1 = [](MixerFace&, RecordingLink& l, qint64&) {
        l.deliver({pus("pgmIndex", {JV(1)}), pus("keyEnable", {JV(1), JV(0)})});
    };
    const MixerFace::State draftAB = {{"colorHue#0", {JV(10)}}, {"colorHue#1", {JV(11)}}};
    const QList<Case> cases = {
        {"a batch of several commands, indexed and not",
         program1,
         [](MixerFace&, RecordingLink& l, qint64&) {
             l.deliver({pus("pgmIndex", {JV(2)}), pus("pvwIndex", {JV(3)}), pus("keyEnable", {JV(0), JV(1)}),
                        pus("keyEnable", {JV(1), JV(1)})});
         },
         {statePub({"keyEnable#0", "keyEnable#1", "pgmIndex", "pvwIndex"})}},
        {"a batch of unchanged values",
         program1,
         [](MixerFace&, RecordingLink& l, qint64&) {
             l.deliver({pus("pgmIndex", {JV(1)}), pus("keyEnable", {JV(1), JV(0)})});
         },
         {}},
        {"unchanged values beside a changed one",
         program1,
         [](MixerFace&, RecordingLink& l, qint64&) {
             l.deliver({pus("pgmIndex", {JV(1)}), pus("keyEnable", {JV(1), JV(0)}), pus("pvwIndex", {JV(4)})});
         },
         {statePub({"pvwIndex"})}},
        {"a key changed twice in a batch is reported once",
         program1,
         [](MixerFace&, RecordingLink& l, qint64&) {
             l.deliver({pus("pgmIndex", {JV(5)}), pus("pgmIndex", {JV(6)})});
         },
         {statePub({"pgmIndex"})}},
        {"a key changed and changed back within a batch is no change",
         program1,
         [](MixerFace&, RecordingLink& l, qint64&) {
             l.deliver({pus("pgmIndex", {JV(5)}), pus("pgmIndex", {JV(1)}), pus("pvwIndex", {JV(9)})});
         },
         {statePub({"pvwIndex"})}},
        {"a held key is left out of the batch",
         [](MixerFace& m, RecordingLink&, qint64&) { m.set("pvwIndex", std::nullopt, {JV(3)}, false); },
         [](MixerFace&, RecordingLink& l, qint64& now) {
             now += 300;
             l.deliver({pus("pvwIndex", {JV(5)}), pus("pgmIndex", {JV(2)})});
         },
         {statePub({"pgmIndex"})}},
        {"meters, errors and messages change no key; an alarm is stored",
         nothing,
         [](MixerFace&, RecordingLink& l, qint64&) {
             l.deliver({pus("audioMeter", {JV(3), JV(-30), JV(0), JV(-20), JV(0)}), pus("error", {JV(7)}),
                        pus("message", {JV("hi")}), pus("recordAlarm", {JV(1)}),
                        pus("multiSourceWindowSize", {JV(2)})});
         },
         {statePub({"recordAlarm"})}},
        {"set reports its key, unchanged values too",
         program1,
         [](MixerFace& m, RecordingLink&, qint64&) {
             m.set("pgmIndex", std::nullopt, {JV(1)}, false);
             m.set("audioMixerFader", 1301, {JV(-3.5)}, true);
         },
         {statePub({"pgmIndex"}), statePub({"audioMixerFader#1301"})}},
        {"toggle reports its key",
         program1,
         [](MixerFace& m, RecordingLink&, qint64&) { m.toggle("keyEnable", 1); },
         {statePub({"keyEnable#1"})}},
        {"writes while not connected report nothing",
         nothing,
         [](MixerFace& m, RecordingLink& l, qint64&) {
             l.report(LinkState::retrying("sw", "x"));
             m.set("pgmIndex", std::nullopt, {JV(1)}, false);
             m.toggle("keyEnable", 1);
         },
         {}},
        {"a new connection empties the state: every key",
         program1,
         [](MixerFace& m, RecordingLink&, qint64&) { m.connect("10.0.0.7"); },
         {stateAll()}},
        {"the simulator empties the state too; an empty state reports nothing when emptied again",
         program1,
         [](MixerFace& m, RecordingLink&, qint64&) {
             m.connectSimulator();
             m.connect("10.0.0.7");
         },
         {stateAll()}},
        {"disconnecting keeps the state", program1, [](MixerFace& m, RecordingLink&, qint64&) { m.disconnect(); }, {}},
        {"a draft write reports its key as a draft change only",
         [](MixerFace& m, RecordingLink&, qint64&) { MSEditBuffer::of(m).setDraft(MixerFace::State{}); },
         [](MixerFace& m, RecordingLink&, qint64&) { m.set("colorHue", 0, {JV(120)}, false); },
         {draftPub({"colorHue#0"})}},
        {"a live draft write reports its key for both",
         [](MixerFace& m, RecordingLink&, qint64&) {
             MSEditBuffer& buffer = MSEditBuffer::of(m);
             buffer.setDraft(MixerFace::State{});
             buffer.setLive(true);
         },
         [](MixerFace& m, RecordingLink&, qint64&) { m.set("colorHue", 0, {JV(120)}, true); },
         {draftPub({"colorHue#0"}), statePub({"colorHue#0"})}},
        {"opening a draft reports the keys it holds",
         nothing,
         [draftAB](MixerFace& m, RecordingLink&, qint64&) { MSEditBuffer::of(m).setDraft(draftAB); },
         {draftPub({"colorHue#0", "colorHue#1"})}},
        {"swapping drafts reports the keys on which they differ",
         [draftAB](MixerFace& m, RecordingLink&, qint64&) { MSEditBuffer::of(m).setDraft(draftAB); },
         [](MixerFace& m, RecordingLink&, qint64&) {
             MSEditBuffer& buffer = MSEditBuffer::of(m);
             buffer.setDraft(
                 MixerFace::State{{"colorHue#0", {JV(10)}}, {"colorHue#1", {JV(99)}}, {"colorSaturation#0", {}}});
             buffer.setDraft(MixerFace::State{{"colorHue#0", {JV(10)}}});
             buffer.setDraft(std::nullopt);
         },
         {draftPub({"colorHue#1", "colorSaturation#0"}), draftPub({"colorHue#1", "colorSaturation#0"}),
          draftPub({"colorHue#0"})}},
        {"pausing and resuming the draft reports its keys; a write while paused goes to the state",
         [draftAB](MixerFace& m, RecordingLink&, qint64&) { MSEditBuffer::of(m).setDraft(draftAB); },
         [](MixerFace& m, RecordingLink&, qint64&) {
             MSEditBuffer& buffer = MSEditBuffer::of(m);
             buffer.setPaused(true);
             buffer.setPaused(true);
             m.set("colorHue", 1, {JV(50)}, false);
             buffer.setPaused(false);
         },
         {draftPub({"colorHue#0", "colorHue#1"}), statePub({"colorHue#1"}), draftPub({"colorHue#0", "colorHue#1"})}},
        {"pausing without a draft reports nothing",
         nothing,
         [](MixerFace& m, RecordingLink&, qint64&) {
             MSEditBuffer& buffer = MSEditBuffer::of(m);
             buffer.setPaused(true);
             buffer.setPaused(false);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MixerFace& m = makeConnected();
        c.before(m, *link, now);
        seen.clear();
        record(m);
        c.action(m, *link, now);
        EXPECT_EQ(seen, c.reported);
        // Outside a publish there is nothing to read.
        EXPECT_TRUE(m.changedKeys().isEmpty());
        EXPECT_FALSE(m.allKeysChanged());
    }
}

// A listener that writes from inside a publish: its own publish reports its
// key, and the listeners after it still read the outer publish's keys.
TEST_F(MixerChangeTest, APublishInsideAPublishKeepsBothKeySets) {
    MixerFace& m = makeConnected();
    QObject::connect(&m, &MixerFace::stateChanged, &m, [&m] {
        if (m.keyChanged("pgmIndex")) m.set("pvwIndex", std::nullopt, {JV(7)}, false);
    });
    record(m);
    link->deliver({pus("pgmIndex", {JV(2)})});
    EXPECT_EQ(seen, (QList<Publish>{statePub({"pvwIndex"}), statePub({"pgmIndex"})}));
    EXPECT_TRUE(m.changedKeys().isEmpty());
}

// A listener the batch reaches halfway (here an alarm's) may take a copy of
// `state` or write to it: the batch's values still all land, and the copy
// keeps what it saw.
TEST_F(MixerChangeTest, ABatchLandsWhateverAListenerHalfwayDidToTheState) {
    for (const bool writes : {false, true}) {
        SCOPED_TRACE(writes ? "the listener writes" : "the listener copies");
        MixerFace& m = makeConnected();
        link->deliver({pus("pgmIndex", {JV(1)}), pus("keyEnable", {JV(1), JV(0)}), pus("pvwIndex", {JV(2)})});
        MixerFace::State copy;
        QObject::connect(&m, &MixerFace::lastErrorChanged, &m, [&m, &copy, writes] {
            if (writes)
                m.set("audioMixerFader", 1, {JV(-3.0)}, false);
            else
                copy = m.state();
        });
        record(m);
        link->deliver({pus("pgmIndex", {JV(5)}), pus("recordAlarm", {JV(1)}), pus("keyEnable", {JV(1), JV(1)}),
                       pus("pvwIndex", {JV(2)})});
        EXPECT_EQ(m.state().value("pgmIndex"), QList<JV>{JV(5)});
        EXPECT_EQ(m.state().value("keyEnable#1"), QList<JV>{JV(1)});
        EXPECT_EQ(m.state().value("pvwIndex"), QList<JV>{JV(2)});
        EXPECT_EQ(m.state().value("recordAlarm"), QList<JV>{JV(1)});
        if (writes) {
            EXPECT_EQ(m.state().value("audioMixerFader#1"), QList<JV>{JV(-3.0)});
            EXPECT_EQ(seen, (QList<Publish>{statePub({"audioMixerFader#1"}),
                                            statePub({"keyEnable#1", "pgmIndex", "recordAlarm"})}));
        } else {
            EXPECT_EQ(copy.value("pgmIndex"), QList<JV>{JV(1)});
            EXPECT_EQ(copy.value("keyEnable#1"), QList<JV>{JV(0)});
            EXPECT_EQ(seen, (QList<Publish>{statePub({"keyEnable#1", "pgmIndex", "recordAlarm"})}));
        }
        seen.clear();
    }
}

// A batch writes a changed value into the list `state` holds where no one
// else holds that list: a copy taken before (of a value or of the whole
// state) keeps what it saw, a value may change its length, a key changed
// twice takes the newest value, one changed back and then again the last,
// and a listener halfway may copy or write the state, a key of the batch too.
TEST_F(MixerChangeTest, ChangedValuesLandWithoutTouchingCopiesTakenBefore) {
    enum class Listener { none, copies, writesOtherKey, writesBatchKey };
    const QList<std::pair<QString, QList<JV>>> first = {{"pgmIndex", {JV(1)}},
                                                        {"keyEnable#1", {JV(0)}},
                                                        {"pvwIndex", {JV(2)}},
                                                        {"macroInfos#3", {JV("Intro"), JV("")}}};
    auto holdsFirst = [&first](const MixerFace::State& s) {
        for (const auto& [key, value] : first)
            if (s.value(key) != value) return false;
        return true;
    };
    for (const bool holdAll : {false, true})
        for (const Listener mode :
             {Listener::none, Listener::copies, Listener::writesOtherKey, Listener::writesBatchKey}) {
            SCOPED_TRACE(
                QStringLiteral("listener %1, %2").arg(int(mode)).arg(holdAll ? "state copied" : "").toStdString());
            MixerFace& m = makeConnected();
            link->deliver({pus("pgmIndex", {JV(1)}), pus("keyEnable", {JV(1), JV(0)}), pus("pvwIndex", {JV(2)}),
                           pus("macroInfos", {JV(3), JV("Intro"), JV("")})});
            ASSERT_TRUE(holdsFirst(m.state()));
            const QList<JV> heldProgram = m.val("pgmIndex", std::nullopt);
            MixerFace::State heldAll;
            if (holdAll) heldAll = m.state();
            MixerFace::State copy;
            QObject::connect(&m, &MixerFace::lastErrorChanged, &m, [&m, &copy, mode] {
                if (mode == Listener::copies) copy = m.state();
                if (mode == Listener::writesOtherKey) m.set("audioMixerFader", 1, {JV(-3.0)}, false);
                if (mode == Listener::writesBatchKey) m.set("pvwIndex", std::nullopt, {JV(3)}, false);
            });
            record(m);
            link->deliver({pus("pgmIndex", {JV(5)}), pus("keyEnable", {JV(1), JV(1), JV("x")}),
                           pus("pvwIndex", {JV(7)}), pus("macroInfos", {JV(3), JV("Outro"), JV("")}),
                           pus("pvwIndex", {JV(2)}), pus("pgmIndex", {JV(6)}), pus("recordAlarm", {JV(1)}),
                           pus("keyEnable", {JV(2), JV(1)}), pus("pvwIndex", {JV(8)}),
                           pus("macroInfos", {JV(3), JV("Outro"), JV("")})});
            const MixerFace::State& s = m.state();
            EXPECT_EQ(s.value("pgmIndex"), QList<JV>{JV(6)});
            EXPECT_EQ(s.value("keyEnable#1"), (QList<JV>{JV(1), JV("x")}));
            EXPECT_EQ(s.value("keyEnable#2"), QList<JV>{JV(1)});
            EXPECT_EQ(s.value("macroInfos#3"), (QList<JV>{JV("Outro"), JV("")}));
            EXPECT_EQ(s.value("recordAlarm"), QList<JV>{JV(1)});
            // A key the listener wrote is held against the batch's later value.
            EXPECT_EQ(s.value("pvwIndex"), QList<JV>{JV(mode == Listener::writesBatchKey ? 3 : 8)});
            EXPECT_EQ(heldProgram, QList<JV>{JV(1)});
            if (holdAll) {
                EXPECT_TRUE(holdsFirst(heldAll));
            }
            if (mode == Listener::copies) {
                EXPECT_TRUE(holdsFirst(copy));
            }
            QStringList batchKeys{"keyEnable#1", "keyEnable#2", "macroInfos#3", "pgmIndex", "pvwIndex", "recordAlarm"};
            QList<Publish> expected;
            if (mode == Listener::writesOtherKey) expected << statePub({"audioMixerFader#1"});
            if (mode == Listener::writesBatchKey) {
                expected << statePub({"pvwIndex"});
                batchKeys.removeOne("pvwIndex");
            }
            expected << statePub(batchKeys);
            EXPECT_EQ(seen, expected);
            seen.clear();
            // The next batch writes into the same lists again.
            link->deliver({pus("keyEnable", {JV(1), JV(0), JV("y")}), pus("pgmIndex", {JV(4)})});
            EXPECT_EQ(m.state().value("keyEnable#1"), (QList<JV>{JV(0), JV("y")}));
            EXPECT_EQ(m.state().value("pgmIndex"), QList<JV>{JV(4)});
            EXPECT_EQ(heldProgram, QList<JV>{JV(1)});
            if (holdAll) {
                EXPECT_TRUE(holdsFirst(heldAll));
            }
            EXPECT_EQ(seen, (QList<Publish>{statePub({"keyEnable#1", "pgmIndex"})}));
            seen.clear();
        }
}

// --- Bound controls ---------------------------------------------------------------

// A stand-in control: it shows a number and, like a slider or a spin box,
// reports every change of that number, whether the operator made it or a
// refresh did.
struct FakeControl : QObject {
    int shown = -1;
    int refreshes = 0;
    std::function<void(int)> onChanged;
    void show(int v) {
        if (v == shown) return;
        shown = v;
        if (onChanged) onChanged(v);
    }
};

// Binds a fake control to (id, index): it shows the first value as a number.
MixerBinding* bindControl(MixerFace& m, FakeControl& c, const QString& id, std::optional<int> index) {
    return MixerBinding::bind(m, id, index, &c, [&m, &c, id, index] {
        ++c.refreshes;
        c.show(int(m.val(id, index).value(0).asInt().value_or(0)));
    });
}

TEST_F(MixerChangeTest, ABoundControlRefreshesOnlyWhenItsKeyChanged) {
    MixerFace& m = makeConnected();
    link->deliver({pus("pgmIndex", {JV(1)}), pus("keyEnable", {JV(1), JV(0)})});
    FakeControl program, key1, key2, other;
    auto programToo = std::make_unique<FakeControl>();
    bindControl(m, program, "pgmIndex", std::nullopt);
    bindControl(m, *programToo, "pgmIndex", std::nullopt);
    bindControl(m, key1, "keyEnable", 1);
    bindControl(m, key2, "keyEnable", 2);
    bindControl(m, other, "audioMixerFader", 1301);
    EXPECT_EQ(MixerBindings::of(m).count(), 5);
    EXPECT_EQ(MixerBindings::of(m).countOn("pgmIndex"), 2);
    auto counts = [&] {
        return QList<int>{program.refreshes, programToo->refreshes, key1.refreshes, key2.refreshes, other.refreshes};
    };
    EXPECT_EQ(counts(), (QList<int>{1, 1, 1, 1, 1}));  // once when bound
    EXPECT_EQ(program.shown, 1);

    link->deliver({pus("pgmIndex", {JV(4)})});
    EXPECT_EQ(counts(), (QList<int>{2, 2, 1, 1, 1}));
    EXPECT_EQ(program.shown, 4);

    link->deliver({pus("keyEnable", {JV(1), JV(1)}), pus("pvwIndex", {JV(2)})});
    EXPECT_EQ(counts(), (QList<int>{2, 2, 2, 1, 1}));
    EXPECT_EQ(key1.shown, 1);

    m.set("keyEnable", 2, {JV(1)}, false);
    EXPECT_EQ(counts(), (QList<int>{2, 2, 2, 2, 1}));

    link->deliver({pus("pgmIndex", {JV(4)}), pus("keyEnable", {JV(1), JV(1)})});  // unchanged
    EXPECT_EQ(counts(), (QList<int>{2, 2, 2, 2, 1}));

    // A batch with more changed keys than there are bound keys.
    now += 600;  // past the hold of the write above
    QList<Cmd> many;
    for (int i = 0; i < 40; ++i) many << pus("keyEnable", {JV(i), JV(5 + i % 3)});
    link->deliver(many);
    EXPECT_EQ(counts(), (QList<int>{2, 2, 3, 3, 1}));

    // A new connection: every bound control once, each showing the empty state.
    m.connect("10.0.0.8");
    EXPECT_EQ(counts(), (QList<int>{3, 3, 4, 4, 2}));
    EXPECT_EQ(program.shown, 0);

    // An ended control's binding ends with it.
    programToo.reset();
    EXPECT_EQ(MixerBindings::of(m).countOn("pgmIndex"), 1);
    link->deliver({pus("pgmIndex", {JV(5)})});
    EXPECT_EQ(program.refreshes, 4);
    EXPECT_EQ(program.shown, 5);
}

// A MultiSource key shows what `val` reads: the draft while one is open and not
// paused, the switcher's value otherwise.
TEST_F(MixerChangeTest, ABoundMultiSourceControlFollowsTheDraft) {
    MixerFace& m = makeConnected();
    link->deliver({pus("colorHue", {JV(0), JV(40)})});
    MSEditBuffer& buffer = MSEditBuffer::of(m);
    FakeControl hue;
    QList<int> shown;
    MixerBinding::bind(m, "colorHue", 0, &hue,
                       [&] { shown << int(m.val("colorHue", 0).value(0).asInt().value_or(-1)); });
    auto step = [&](const std::function<void()>& action) {
        shown.clear();
        action();
        return shown;
    };

    EXPECT_EQ(step([&] { buffer.setDraft(MixerFace::State{{"colorHue#0", {JV(120)}}}); }), QList<int>{120});
    EXPECT_EQ(step([&] { m.set("colorHue", 0, {JV(130)}, false); }), QList<int>{130});
    // The switcher's value changes under the draft: the control still shows the draft.
    EXPECT_EQ(step([&] { link->deliver({pus("colorHue", {JV(0), JV(50)})}); }), QList<int>{130});
    EXPECT_EQ(step([&] { buffer.setPaused(true); }), QList<int>{50});
    EXPECT_EQ(step([&] { m.set("colorHue", 0, {JV(60)}, true); }), QList<int>{60});  // a glide step
    EXPECT_EQ(step([&] { buffer.setPaused(false); }), QList<int>{130});
    EXPECT_EQ(step([&] { buffer.setDraft(std::nullopt); }), QList<int>{60});
}

// Feeding a control its value must not send it back: only the operator's own
// change of the control writes.
TEST_F(MixerChangeTest, TheUpdatingGuardKeepsARefreshFromWritingBack) {
    MixerFace& m = makeConnected();
    link->deliver({pus("audioMixerFader", {JV(1301), JV(-10)})});
    link->sends.clear();
    FakeControl fader;
    QList<bool> updatingInRefresh;
    MixerBinding* b = nullptr;
    b = MixerBinding::bind(m, "audioMixerFader", 1301, &fader, [&] {
        if (b) updatingInRefresh << b->updating();
        fader.show(int(b ? b->value().value(0).asInt().value_or(0) : -10));
    });
    fader.onChanged = [&](int v) { b->set({JV(v)}, true); };
    EXPECT_FALSE(b->updating());
    EXPECT_EQ(b->key(), "audioMixerFader#1301");
    EXPECT_EQ(b->value(), QList<JV>{JV(-10)});

    // The switcher moves the fader: shown, not sent back.
    link->deliver({pus("audioMixerFader", {JV(1301), JV(-20)})});
    EXPECT_EQ(fader.shown, -20);
    EXPECT_EQ(updatingInRefresh, QList<bool>{true});
    EXPECT_TRUE(link->latest.isEmpty());
    EXPECT_TRUE(link->sends.isEmpty());

    // The operator moves it: sent once, and the publish of the write refreshes
    // the control with the value it already shows.
    fader.show(-5);
    ASSERT_EQ(link->latest.size(), 1);
    EXPECT_EQ(link->latest[0].second, Cmd("audioMixerFader", "set", {JV(1301), JV(-5)}));
    EXPECT_EQ(m.val("audioMixerFader", 1301), QList<JV>{JV(-5)});
    EXPECT_FALSE(b->updating());

    // toggle is guarded the same way.
    FakeControl onAir;
    MixerBinding* key = nullptr;
    key = MixerBinding::bind(m, "keyOnAir", 0, &onAir, [&] {
        if (key) key->toggle();
    });
    link->deliver({pus("keyOnAir", {JV(0), JV(1)})});
    EXPECT_TRUE(link->sends.isEmpty());
    key->toggle();
    ASSERT_EQ(link->sends.size(), 1);
    EXPECT_EQ(link->sends[0], QList<Cmd>{Cmd("keyOnAir", "set", {JV(0), JV(0)})});
}

// Controls come and go while a publish is being dispatched; the mixer may go
// before its controls.
TEST_F(MixerChangeTest, BindingsSurviveControlsAndMixerEndingInAnyOrder) {
    MixerFace& m = makeConnected();
    auto* first = new FakeControl;
    auto* second = new FakeControl;
    auto* late = new FakeControl;
    int secondRefreshes = 0, lateRefreshes = 0;
    bool bound = false;
    MixerBinding::bind(m, "pgmIndex", std::nullopt, first, [&] {
        if (!bound) return;
        delete second;  // ends a binding still waiting in this pass
        second = nullptr;
        MixerBinding::bind(m, "pgmIndex", std::nullopt, late, [&] { ++lateRefreshes; });
    });
    MixerBinding::bind(m, "pgmIndex", std::nullopt, second, [&] { ++secondRefreshes; });
    bound = true;
    secondRefreshes = 0;

    link->deliver({pus("pgmIndex", {JV(3)})});
    EXPECT_EQ(secondRefreshes, 0);
    EXPECT_EQ(lateRefreshes, 1);  // once, when bound
    EXPECT_EQ(MixerBindings::of(m).countOn("pgmIndex"), 2);
    delete first;
    EXPECT_EQ(MixerBindings::of(m).count(), 1);

    // The mixer goes first: the binding stays with its control and does nothing.
    FakeControl fader;
    MixerBinding* b = MixerBinding::bind(m, "audioMixerFader", 1301, &fader, [] {});
    mixer.reset();
    EXPECT_EQ(b->mixer(), nullptr);
    EXPECT_TRUE(b->value().isEmpty());
    b->set({JV(1)});
    b->toggle();
    delete late;  // its binding ends after the mixer
}

// Over the real link: a control bound on one mixer follows what another
// client writes to the switcher, and nothing else.
class MixerChangeEndToEnd : public testsupport::MixerFixture {};

TEST_F(MixerChangeEndToEnd, ABoundControlFollowsTheSwitcherAndNothingElse) {
    MixerFace& a = makeMixer();
    MixerFace& b = makeMixer();
    a.connect(address());
    b.connect(address());
    ASSERT_TRUE(waitUntil([&] { return a.synced() && b.synced(); }, 15000));
    FakeControl preview;
    bindControl(a, preview, "pvwIndex", std::nullopt);
    const int shownBefore = preview.shown;
    const int wanted = shownBefore == 4 ? 5 : 4;

    b.set("audioMixerFader", 1, {JV(-12)}, false);
    ASSERT_TRUE(waitUntil([&] { return a.val("audioMixerFader", 1) == QList<JV>{JV(-12)}; }, 5000));
    EXPECT_EQ(preview.refreshes, 1);

    b.set("pvwIndex", std::nullopt, {JV(wanted)}, false);
    ASSERT_TRUE(waitUntil([&] { return preview.shown == wanted; }, 5000));
    EXPECT_EQ(preview.refreshes, 2);
}

}  // namespace
