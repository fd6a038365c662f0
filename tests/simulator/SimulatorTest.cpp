/*
 * Checks a mixer simulator from the outside, by talking to it over real TCP connections. Most
 * tests get clients from the fixture's connectClient(), send get and set commands and compare what
 * comes back with expected commands: an answer goes to the client that asked, while an accepted
 * change is pushed to the connected clients, the sender included. Since silence cannot be waited
 * for directly, tests that expect no traffic send a fence command and look at what arrived before
 * it. Tests that need exact times use a fixture whose clock is a shared atomic number. The tests
 * at the end build their own simulators to cover ports, separate state and destruction.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <array>
#include <atomic>
#include <cmath>
#include <ostream>

#include "connection/Wire.h"
#include "simulator/Simulator.h"
#include "support/CmdPrint.h"
#include "support/HeldPort.h"
#include "support/SimulatorFixture.h"
#include "support/TestSupport.h"
#include "support/Verbs.h"

using testsupport::WireClient;

namespace {

// An answer carries the same verb as the request, so expected answers are built with kGet. Pushes
// differ from them in the verb, which lets a test tell the two apart for one id.
Cmd reply(const QString& id, QList<JV> v) { return Cmd(id, kGet, std::move(v)); }
Cmd pushed(const QString& id, QList<JV> v) { return Cmd(id, kPus, std::move(v)); }

// One text with 19 numbers joined by commas. It is expected as a single value in a list, not as 19
// separate values.
const QString kInputs = QStringLiteral("1,2,3,4,5,6,7,8,4001,4002,4003,4004,3010,3020,5001,2001,2002,1000,0");

class Simulator : public testsupport::SimulatorFixture {
protected:
    // Sets a throw-away global value and waits for its push on the sender and
    // on `others`: whatever the simulator sent them before it has arrived. Each
    // fence has a mark of its own: an earlier fence's push that was still on
    // its way to a client is not taken for this one.
    void fence(WireClient& sender, std::initializer_list<WireClient*> others = {}) {
        // Raises the counter before use, so the marks run 1, 2, 3 within a test. GoogleTest builds
        // a new fixture object for each test, which starts the count again.
        const JV mark(++fences_);
        // A set with one value on an unknown id creates a global and is pushed like any other
        // write. The push also counts in the received list, which is why tests expect one command
        // more after a fence.
        sender.send(QStringLiteral("testFence"), kSet, {mark});
        const auto ours = [&](const Cmd& x) { return x.id == "testFence" && x.value == QList<JV>{mark}; };
        // A failed ASSERT leaves this helper but not the test that called it, so the test
        // continues with the failure recorded.
        for (WireClient* c : others) ASSERT_TRUE(c->waitFor(ours));
        ASSERT_TRUE(sender.waitFor(ours));
    }
    int fences_ = 0;
};

// A simulator whose clock the test moves by hand.
class ClockedSimulator : public Simulator {
protected:
    // Must run on a finished object: during a base class constructor this override would not be
    // reached and now would not exist yet.
    MixerSimulator::Options simulatorOptions() const override {
        auto o = Simulator::simulatorOptions();
        // The lambda gets its own shared_ptr copy, so the clock value stays alive as long as the
        // simulator holds the function, even if the fixture member goes first.
        auto n = now;
        o.clock = [n] { return n->load(); };
        return o;
    }
    // Atomic, so the test can move the time while the simulator reads it, whichever thread calls
    // the clock. The quarter second is exact in binary, which keeps sums such as .25 + 2.5 exact
    // too.
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(700000000.25);
};

// ---- reads of the demo state ------------------------------------------------

TEST_F(Simulator, AnswersReadsFromTheDemoState) {
    // One read: asked is what follows the id in the request, answer is the full value expected
    // back. For an indexed read the answer starts with the index as it was sent, followed by the
    // stored values.
    struct Case {
        QString id;
        QList<JV> asked;
        QList<JV> answer;
    };
    // Covers both shapes of state. A global is read with no values; an indexed id with one. Where
    // nothing is stored the answer is still sent, with 0 in place of the value, as for keyType 9.
    const QList<Case> cases = {
        {"pgmIndex", {}, {1}},
        {"pvwIndex", {}, {2}},
        {"deviceName", {}, {"DuRaziza Tavinor 12 ISO (Simulator)"}},
        {"deviceType", {}, {20}},
        {"inputList", {}, {kInputs}},
        {"keyCount", {}, {4}},
        {"playCount", {}, {2}},
        {"audioMixerOutSourceRange", {}, {10010, 2301}},
        {"recordFree", {}, {512000, 36000}},
        {"ISORecordFree", {}, {512000, 7200}},
        {"outFormatList", {}, {"1080p60", "1080p59.94", "1080p50", "1080p30", "1080p25", "1080p24"}},
        {"auxTypeRange", {}, {"NDI", "RTMP", "SRT Listener", "SRT Caller"}},
        {"multiSourceFillSourceList", {}, {kInputs}},
        {"transitionDipFillSourceList", {}, {kInputs}},
        {"recordDuration", {}, {0}},
        {"noSuchParameter", {}, {0}},
        {"keyType", {2}, {2, "Pattern"}},
        {"keyType", {9}, {9, 0}},
        {"keyType", {"3"}, {"3", "PIP"}},   // the index read leniently, echoed unchanged
        {"keyType", {"x"}, {"x", "Luma"}},  // no integer view: index 0
        {"pipXPosition", {1}, {1, 10.6}},
        {"audioMixerHeadphone", {2301}, {2301, -6, 10010}},
        {"playList", {1}, {1, "intro.mp4", "pause.mp4", "abspann.mov"}},
        {"playFileName", {0}, {0, ""}},
        {"ndiSource", {3}, {3, "", ""}},
        {"outSourceRange", {22001}, {22001, 10010, 10011, 9001, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"auxType", {4004}, {4004, "NDI"}},
        {"inputExternalPortType", {8}, {8, "HDMI"}},
        {"inputExternalPortType", {9}, {9, 0}},
        {"hdmiScalingSize", {2}, {2, 100}},
        {"pgmIndex", {0}, {0, 0}},  // a global id read with an index
    };
    auto c = connectClient();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id.toStdString());
        const auto a = c->ask(k.id, k.asked);
        ASSERT_TRUE(a);
        EXPECT_EQ(*a, reply(k.id, k.answer));
    }

    const auto profile = c->ask("liveStreamOutputProfile");
    ASSERT_TRUE(profile);
    // Fatal on purpose, because the checks below index up to position 5. The six values form two
    // groups of three, with a name first and an rtmp address last in each.
    ASSERT_EQ(profile->value.size(), 6);
    EXPECT_EQ(profile->value[0], JV("Twitch"));
    EXPECT_EQ(profile->value[3], JV("YouTube"));
    EXPECT_TRUE(profile->value[2].str().startsWith("rtmp://"));
    EXPECT_TRUE(profile->value[5].str().startsWith("rtmp://"));
}

TEST_F(Simulator, AnswersOnlyTheAskerAndOnlyGetAndSet) {
    auto a = connectClient();
    auto b = connectClient();
    a->send("pgmIndex", kGet);
    a->send("pgmIndex", "xyz", {5});
    a->send("pgmIndex", kPus, {5});
    ASSERT_TRUE(a->waitFor("pgmIndex", kGet));
    // By the time the fence's push is in, a reply or push caused by the three commands above would
    // have arrived before it, so the counts below are final.
    fence(*a, {b.get()});
    EXPECT_EQ(a->received.size(), 2);                        // the answer and the fence
    EXPECT_EQ(b->received.size(), 1);                        // the fence only
    EXPECT_EQ(*a->ask("pgmIndex"), reply("pgmIndex", {1}));  // "xyz" and "pus" changed nothing
}

// ---- writes and pushes ------------------------------------------------------

TEST_F(Simulator, SetIsPushedToEveryClientAndStored) {
    // One write and the read that checks it. The push must repeat written exactly, whereas
    // readBack starts with the index given in readWith, so a write sent with "2" is read back with
    // the number 2.
    struct Case {
        QString id;
        QList<JV> written;
        QList<JV> readWith;
        QList<JV> readBack;
    };
    // In order: later cases see what the earlier ones wrote.
    const QList<Case> cases = {
        {"pipSize", {3, 60}, {3}, {3, 60}},                 // indexed, stored without the index
        {"pipSize", {"2", 45}, {2}, {2, 45}},               // index by its integer view
        {"transitionStyle", {"Wipe"}, {}, {"Wipe"}},        // existing global
        {"recordFree", {1, 2, 3}, {}, {1, 2, 3}},           // existing global takes the whole value
        {"newGlobal", {7}, {}, {7}},                        // one value: a new global
        {"newGlobal", {8, 9}, {}, {8, 9}},                  // now a global: whole value
        {"newIndexed", {4, "a", "b"}, {4}, {4, "a", "b"}},  // two or more: indexed
        {"newIndexed", {5, true}, {5}, {5, true}},
        {"multiViewLayout", {}, {}, {}},  // an existing global may be emptied
    };
    auto a = connectClient();
    auto b = connectClient();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id.toStdString());
        a->send(k.id, kSet, k.written);
        // The writer gets the push as well as the other client. Waiting for both also ensures that
        // the write has been applied before the read.
        for (WireClient* c : {a.get(), b.get()}) {
            const auto p = c->waitFor(k.id, kPus);
            ASSERT_TRUE(p);
            EXPECT_EQ(*p, pushed(k.id, k.written));
        }
        // Read through b although a wrote, which shows that the value is held by the simulator and
        // not per connection.
        const auto r = b->ask(k.id, k.readWith);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, reply(k.id, k.readBack));
    }
    // newIndexed now exists, but nothing was written at 6, so the read falls back to 0. The next
    // line shows that writes to pipSize 3 and 2 left index 0 at its starting value 33.
    EXPECT_EQ(*a->ask("newIndexed", {6}), reply("newIndexed", {6, 0}));
    EXPECT_EQ(*a->ask("pipSize", {0}), reply("pipSize", {0, 33}));
}

TEST_F(Simulator, SetWithoutValueOfUnknownIdDoesNothing) {
    auto a = connectClient();
    auto b = connectClient();
    a->send("unknownThing", kSet);
    // The id has no entry and the write has no value to store, so the fence's push must be the
    // first and sole command at both clients.
    fence(*a, {b.get()});
    EXPECT_EQ(a->received.size(), 1);
    EXPECT_EQ(b->received.size(), 1);
    EXPECT_EQ(*a->ask("unknownThing"), reply("unknownThing", {0}));
}

TEST_F(Simulator, CutAndAutoSwapProgramAndPreviewAtOnce) {
    auto a = connectClient();
    auto b = connectClient();
    // Program and preview after each step, starting from 1 and 2: the first cut gives 2 and 1, the
    // second swaps them back, and the two automatic transitions repeat this.
    const QList<std::pair<int, int>> expected = {{2, 1}, {1, 2}, {2, 1}, {1, 2}};
    const QStringList ids = {"cutTransition", "cutTransition", "autoTransition", "autoTransition"};
    for (int n = 0; n < ids.size(); ++n) {
        SCOPED_TRACE(ids[n].toStdString());
        // Drops the answers that b received to the reads of the previous round. Otherwise they
        // would stand in front of the pushes compared below.
        a->forget();
        b->forget();
        a->send(ids[n], kSet);
        for (WireClient* c : {a.get(), b.get()}) {
            // The count is over everything received so far, so the two expected pushes are added
            // to the number already taken.
            ASSERT_TRUE(c->waitForCount(c->taken + 2));
            const QList<Cmd> got = c->fresh().mid(0, 2);
            ASSERT_EQ(got.size(), 2);
            // Position matters here: the program push has to come before the preview push at both
            // clients.
            EXPECT_EQ(got[0], pushed("pgmIndex", {expected[n].first}));
            EXPECT_EQ(got[1], pushed("pvwIndex", {expected[n].second}));
        }
        // No transition in progress is modelled: the status never moves.
        EXPECT_EQ(*b->ask("transitionStatus"), reply("transitionStatus", {0}));
        EXPECT_EQ(*b->ask("pgmIndex"), reply("pgmIndex", {expected[n].first}));
    }
}

TEST_F(Simulator, TransitionWithAnEmptiedBusSwapsTheEmptyList) {
    auto a = connectClient();
    a->send("pvwIndex", kSet);  // an existing global: emptied
    ASSERT_TRUE(a->waitFor("pvwIndex", kPus));
    // The value sent along has no effect on the swap. Program was 1 and preview is empty, so
    // program becomes the empty list and preview becomes 1.
    a->send("autoTransition", kSet, {1});
    const auto pgm = a->waitFor("pgmIndex", kPus);
    const auto pvw = a->waitFor("pvwIndex", kPus);
    // Both results are checked before they are dereferenced below.
    ASSERT_TRUE(pgm && pvw);
    EXPECT_EQ(*pgm, pushed("pgmIndex", {}));
    EXPECT_EQ(*pvw, pushed("pvwIndex", {1}));
}

TEST_F(Simulator, FadeToBlackToggles) {
    auto a = connectClient();
    auto b = connectClient();
    // The starting state is off, so three toggles give 1, 0 and 1. Each push is awaited at both
    // clients before the next toggle is sent.
    for (int expected : {1, 0, 1}) {
        a->send("ftb", kSet);
        for (WireClient* c : {a.get(), b.get()})
            EXPECT_EQ(*c->waitFor("ftbStatus", kPus), pushed("ftbStatus", {expected}));
    }
    // The state is read by its boolean view: a text "on" counts as black.
    a->send("ftbStatus", kSet, {"on"});
    // Takes the push of the written "on", so that the next wait on ftbStatus sees the toggle's
    // push and not this one.
    ASSERT_TRUE(a->waitFor("ftbStatus", kPus));
    a->send("ftb", kSet);
    EXPECT_EQ(*a->waitFor("ftbStatus", kPus), pushed("ftbStatus", {0}));
    EXPECT_EQ(*a->ask("ftbStatus"), reply("ftbStatus", {0}));
}

TEST_F(ClockedSimulator, RecordingCountsSecondsFromItsStart) {
    auto a = connectClient();
    auto b = connectClient();
    a->send("recordStart", kSet);
    for (WireClient* c : {a.get(), b.get()}) EXPECT_EQ(*c->waitFor("recordStatus", kPus), pushed("recordStatus", {1}));
    EXPECT_EQ(*a->ask("recordDuration"), reply("recordDuration", {0}));
    // Seconds after the start and the whole number expected: 2.49 gives 2, 2.5 gives 3 and 61.2
    // gives 61, so the result is rounded to the nearest second. Going from 3.0 back to 2.49 shows
    // that the duration is worked out from the current time at each read and not added up.
    const QList<std::pair<double, int>> steps = {{3.0, 3}, {2.49, 2}, {2.5, 3}, {61.2, 61}, {3600.0, 3600}};
    // The clock has not moved since the start was confirmed, so this is also the time the
    // simulator took as the start.
    const double started = now->load();
    for (const auto& [after, seconds] : steps) {
        now->store(started + after);
        EXPECT_EQ(*a->ask("recordDuration"), reply("recordDuration", {seconds})) << after;
    }
    EXPECT_EQ(*b->ask("recordStatus"), reply("recordStatus", {1}));

    a->send("recordStop", kSet);
    for (WireClient* c : {a.get(), b.get()}) EXPECT_EQ(*c->waitFor("recordStatus", kPus), pushed("recordStatus", {0}));
    // The clock still stands 3600 seconds after the first start, yet a stopped recording reports
    // 0.
    EXPECT_EQ(*a->ask("recordDuration"), reply("recordDuration", {0}));

    // A new start counts from its own moment.
    a->send("recordStart", kSet);
    // The push has to be in before the clock moves. If the start were handled after the step of 5
    // seconds, it would take the later time and the duration would be 0.
    ASSERT_TRUE(a->waitFor("recordStatus", kPus));
    now->store(now->load() + 5);
    EXPECT_EQ(*a->ask("recordDuration"), reply("recordDuration", {5}));
}

TEST_F(Simulator, RecordingDurationFollowsTheSystemClock) {
    auto c = connectClient();
    QElapsedTimer clock;
    clock.start();
    c->send("recordStart", kSet);
    ASSERT_TRUE(c->waitFor("recordStatus", kPus));
    // Marks the latest moment at which the recording can have started; the earliest is the start
    // of the timer.
    const qint64 confirmed = clock.elapsed();
    testsupport::spin(1200);  // the system clock runs on: the time is the point
    const qint64 asked = clock.elapsed();
    const auto d = c->ask("recordDuration");
    const qint64 answered = clock.elapsed();
    ASSERT_TRUE(d);
    ASSERT_EQ(d->value.size(), 1);
    const double seconds = d->value[0].num();
    // The true duration lies between asked - confirmed and answered, and rounding can move it at
    // most to the next whole second on either side. With confirmed 5, asked 1206 and answered 1210
    // ms the limits are floor(1.201) = 1 and ceil(1.21) = 2.
    EXPECT_GE(seconds, std::floor((asked - confirmed) / 1000.0));
    EXPECT_LE(seconds, std::ceil(answered / 1000.0));
}

TEST_F(Simulator, LiveStreamsFollowTheirEnableFlags) {
    auto a = connectClient();
    auto b = connectClient();
    // Expects three pushes per client, one per stream in the order 0, 1, 2, each with the stream's
    // index and its status. Streams that did not change are pushed too.
    auto expectStatuses = [&](std::array<int, 3> want) {
        for (WireClient* c : {a.get(), b.get()})
            for (int n = 0; n < 3; ++n)
                EXPECT_EQ(*c->waitFor("liveStreamOutputStatus", kPus), pushed("liveStreamOutputStatus", {n, want[n]}));
    };
    a->send("live", kSet, {1});
    expectStatuses({0, 0, 0});  // nothing enabled yet

    a->send("liveStreamOutputEnable", kSet, {1, 1});
    a->send("liveStreamOutputEnable", kSet, {2, "true"});
    // Picks the push for stream 2 and passes over the one for stream 1. QList::value() gives a
    // default value for an empty list, so the predicate never reads out of range.
    ASSERT_TRUE(a->waitFor([](const Cmd& c) { return c.id == "liveStreamOutputEnable" && c.value.value(0) == JV(2); }));
    a->send("live", kSet, {true});
    // Stream 0 was not enabled and stays at 0. The text "true" enables stream 2 just as the number
    // 1 enables stream 1.
    expectStatuses({0, 1, 1});
    EXPECT_EQ(*b->ask("liveStreamOutputStatus", {1}), reply("liveStreamOutputStatus", {1, 1}));

    a->send("live", kSet, {0});
    expectStatuses({0, 0, 0});
    EXPECT_EQ(*b->ask("liveStreamOutputStatus", {2}), reply("liveStreamOutputStatus", {2, 0}));

    a->forget();
    b->forget();
    a->send("live", kSet);  // no value: nothing happens
    fence(*a, {b.get()});
    EXPECT_TRUE(a->fresh().isEmpty());
    EXPECT_TRUE(b->fresh().isEmpty());
}

TEST_F(Simulator, MacrosAreRecordedListedAndRemovedSilently) {
    auto a = connectClient();
    auto b = connectClient();
    // Collects the answers to one macroInfos read. There is one answer per macro, no end mark and
    // nothing at all for an empty list, so the fence's push serves as the end.
    auto listMacros = [&] {
        a->forget();
        // Remembered before sending, because the fence waits on the same client and may move its
        // position.
        const qsizetype from = a->taken;
        a->send("macroInfos", kGet);
        fence(*a);
        QList<Cmd> out;
        // Keeps the macro answers and leaves out the fence's own push.
        for (const Cmd& c : a->received.mid(from))
            if (c.id == "macroInfos") out.append(c);
        return out;
    };
    EXPECT_EQ(listMacros(), (QList<Cmd>{reply("macroInfos", {0, "Opener", "Intro mit Bauchbinde"}),
                                        reply("macroInfos", {3, "Abspann", ""})}));

    b->forget();
    // Two values are enough: macro 5 is added with an empty second text. The next line reuses
    // index 3, so it replaces "Abspann" instead of adding an entry.
    a->send("macroRecordStart", kSet, {5, "Neu"});
    a->send("macroRecordStart", kSet, {3, "Ende", 42});  // texts by their text view
    // An index without an integer view is ignored here, while a keyType read with "x" falls back
    // to index 0. The same fallback here would overwrite "Opener".
    a->send("macroRecordStart", kSet, {"x", "kein Index"});
    a->send("macroRecordStart", kSet, {7});  // too few values
    fence(*a, {b.get()});
    EXPECT_EQ(b->fresh().size(), 0);  // nothing was pushed
    EXPECT_EQ(listMacros(), (QList<Cmd>{reply("macroInfos", {0, "Opener", "Intro mit Bauchbinde"}),
                                        reply("macroInfos", {3, "Ende", "42"}), reply("macroInfos", {5, "Neu", ""})}));

    a->send("removeMacro", kSet, {0});
    // Neither this text nor the absent index 99 changes the list; just macro 0 has gone.
    a->send("removeMacro", kSet, {"zwei"});
    a->send("removeMacro", kSet, {99});
    EXPECT_EQ(listMacros(), (QList<Cmd>{reply("macroInfos", {3, "Ende", "42"}), reply("macroInfos", {5, "Neu", ""})}));

    a->send("removeMacro", kSet, {3});
    // A text that reads as an integer is accepted as an index, so this removes macro 5.
    a->send("removeMacro", kSet, {"5"});
    EXPECT_TRUE(listMacros().isEmpty());  // no macros: no answer at all
}

TEST_F(Simulator, PlayersOpenFilesQuietlyAndPushPause) {
    auto a = connectClient();
    auto b = connectClient();
    a->send("playOpen", kSet, {0, "intro.mp4"});
    a->send("playOpen", kSet, {1});  // too few values
    fence(*a, {b.get()});
    EXPECT_EQ(a->received.size(), 1);
    EXPECT_EQ(b->received.size(), 1);
    EXPECT_EQ(*b->ask("playFileName", {0}), reply("playFileName", {0, "intro.mp4"}));
    // Opening a file leaves the player at status 2, the same value that a pause sets below.
    EXPECT_EQ(*b->ask("playStatus", {0}), reply("playStatus", {0, 2}));
    EXPECT_EQ(*b->ask("playFileName", {1}), reply("playFileName", {1, ""}));

    struct Case {
        QList<JV> sent;
        QList<JV> pushedValue;
        QList<JV> readWith;
        QList<JV> readBack;
    };
    // A true second value gives status 1 and a false one gives 2, not 0. The status is stored
    // under the integer index, so the write with "0" is read back with 0.
    const QList<Case> cases = {
        {{1, true}, {1, 1}, {1}, {1, 1}},
        {{1, 0}, {1, 2}, {1}, {1, 2}},
        {{"0", "on"}, {"0", 1}, {0}, {0, 1}},  // index echoed unchanged
    };
    for (const Case& k : cases) {
        a->send("playPause", kSet, k.sent);
        for (WireClient* c : {a.get(), b.get()})
            EXPECT_EQ(*c->waitFor("playStatus", kPus), pushed("playStatus", k.pushedValue));
        EXPECT_EQ(*a->ask("playStatus", k.readWith), reply("playStatus", k.readBack));
    }
}

TEST_F(Simulator, NdiSearchFindsTwoSenders) {
    auto a = connectClient();
    auto b = connectClient();
    a->send("ndiInputSearch", kSet);
    const Cmd first = pushed("ndiSource", {0, "MACBOOK (OBS)", "192.168.178.50:5961"});
    const Cmd second = pushed("ndiSource", {1, "KAMERA-PC (vMix)", "192.168.178.51:5961"});
    // Both clients get both senders in index order, though only a asked for the search.
    for (WireClient* c : {a.get(), b.get()}) {
        EXPECT_EQ(*c->waitFor("ndiSource", kPus), first);
        EXPECT_EQ(*c->waitFor("ndiSource", kPus), second);
    }
    EXPECT_EQ(*a->ask("ndiSource", {1}), reply("ndiSource", {1, "KAMERA-PC (vMix)", "192.168.178.51:5961"}));
    // The search filled indexes 0 and 1; the next one still holds two empty texts.
    EXPECT_EQ(*a->ask("ndiSource", {2}), reply("ndiSource", {2, "", ""}));
}

TEST_F(ClockedSimulator, MeterAnswerHasFortyLevelsFromTheClock) {
    auto c = connectClient();
    const int sources[] = {1, 2, 3, 4, 5, 6, 7, 8, 4001, 4002, 4003, 4004};
    // The last time lies far before the others, so the levels must follow from the current clock
    // value alone and not from earlier answers.
    for (double t : {700000000.25, 700000001.5, 123.0}) {
        now->store(t);
        const auto m = c->ask("audioMeter");
        ASSERT_TRUE(m);
        ASSERT_EQ(m->value.size(), 40);
        int at = 0;
        for (int i = 0; i < 12; ++i) {
            // Every third source is left out: indexes 2, 5, 8 and 11 of 12. The remaining 8
            // sources with 5 values each make the 40 values.
            if (i % 3 == 2) continue;
            // The sine is brought to 0..1, stretched to 30 and lowered by 45, so L runs from -45
            // to -15. A sine of 0 gives 0.5 * 30 - 45 = -30.
            const double L = (std::sin((i * 0.4 + 1.3) * t + i) * 0.5 + 0.5) * 30 - 45;
            EXPECT_EQ(m->value[at], JV(sources[i]));
            EXPECT_NEAR(m->value[at + 1].num(), L, 0.001);
            EXPECT_NEAR(m->value[at + 2].num(), L, 0.001);
            // The second pair of levels lies 2 below the first pair.
            EXPECT_NEAR(m->value[at + 3].num(), L - 2, 0.001);
            EXPECT_NEAR(m->value[at + 4].num(), L - 2, 0.001);
            at += 5;
        }
    }
}

TEST_F(Simulator, MeterLevelsStayInRangeOnTheSystemClock) {
    auto c = connectClient();
    QList<JV> ids;
    for (int round = 0; round < 3; ++round) {
        const auto m = c->ask("audioMeter");
        ASSERT_TRUE(m);
        ASSERT_EQ(m->value.size(), 40);
        for (int at = 0; at < 40; at += 5) {
            // Checks the first pair alone, since the second pair is 2 lower and can go down to
            // -47.
            for (int k = 1; k <= 2; ++k) {
                EXPECT_GE(m->value[at + k].num(), -45.0);
                EXPECT_LE(m->value[at + k].num(), -15.0);
            }
            // Both sides are received levels that may each be off by 0.001, so the tolerance is
            // double that of the clocked test.
            EXPECT_NEAR(m->value[at + 3].num(), m->value[at + 1].num() - 2, 0.002);
        }
        if (round == 0)
            for (int at = 0; at < 40; at += 5) ids.append(m->value[at]);
        testsupport::spin(50);  // the answers of this round are in
    }
    // The sources left after skipping every third one: 3, 6, 4001 and 4004 are missing.
    EXPECT_EQ(ids, (QList<JV>{1, 2, 4, 5, 7, 8, 4002, 4003}));
}

// ---- framing ------------------------------------------------------------------

TEST_F(Simulator, SplitFramesAreAnsweredWhenComplete) {
    auto c = connectClient();
    const QByteArray frame = *Wire::pack(Cmd("pgmIndex", kGet));
    c->sendRaw(frame.left(7));
    testsupport::spin(200);  // nothing may come for half a frame
    EXPECT_EQ(c->pump(), 0);
    // Sends just the rest, so an answer can come only if the first 7 bytes were kept.
    c->sendRaw(frame.mid(7));
    EXPECT_EQ(*c->waitFor("pgmIndex", kGet), reply("pgmIndex", {1}));

    // Byte by byte.
    const QByteArray setFrame = *Wire::pack(Cmd("pipSize", kSet, {1, 77}));
    // The simulator has to gather this frame over many small reads; the pauses make it unlikely
    // that the bytes are joined on the way.
    for (char byte : setFrame) {
        c->sendRaw(QByteArray(1, byte));
        testsupport::spin(2);  // one byte at a time, a little apart
    }
    EXPECT_EQ(*c->waitFor("pipSize", kPus), pushed("pipSize", {1, 77}));
}

TEST_F(Simulator, SeveralFramesInOneWriteAreAnsweredInOrder) {
    auto c = connectClient();
    // The escape \x02 ends at the g, which is no hex digit. Text starting with a digit or a to f
    // would become part of the escape.
    QByteArray bytes = "\x01\x02garbage";  // skipped
    Wire::packInto(Cmd("keyType", kGet, {0}), bytes);
    QByteArray broken = *Wire::pack(Cmd("keyType", kGet, {1}));
    // Flipping bits with a nonzero mask ensures that the last byte really changes, whatever its
    // value was.
    broken[broken.size() - 1] = char(broken.at(broken.size() - 1) ^ 0x55);  // bad checksum: dropped
    bytes += broken;
    Wire::packInto(Cmd("keyType", kGet, {2}), bytes);
    Wire::packInto(Cmd("keyType", kGet, {3}), bytes);
    c->sendRaw(bytes);
    // Four requests are sent and the broken one gets no answer, so three are due. The comparison
    // below shows that the frames after it were still read.
    ASSERT_TRUE(c->waitForCount(3));
    testsupport::spin(100);  // nothing more may come
    c->pump();
    EXPECT_EQ(c->received, (QList<Cmd>{reply("keyType", {0, "Luma"}), reply("keyType", {2, "Pattern"}),
                                       reply("keyType", {3, "PIP"})}));
}

TEST_F(Simulator, LargeBurstIsAnsweredCompletelyAndInOrder) {
    auto c = connectClient();
    constexpr int count = 5000;  // well over one read's worth of bytes
    QByteArray bytes;
    // The id is unknown, so each answer is the request's index followed by 0. That ties every
    // answer to its request and exposes a lost or swapped one.
    for (int n = 0; n < count; ++n) Wire::packInto(Cmd("burst", kGet, {n}), bytes);
    // Guards the premise of the test: the burst must exceed 196608 bytes, otherwise it might pass
    // without needing several reads.
    ASSERT_GT(bytes.size(), 3 * 65536);
    c->sendRaw(bytes);
    ASSERT_TRUE(c->waitForCount(count, 20000));
    for (int n = 0; n < count; ++n) ASSERT_EQ(c->received[n], reply("burst", {n, 0})) << n;
}

// ---- clients ------------------------------------------------------------------

TEST_F(Simulator, ListensOnIPv4LoopbackOnly) {
    auto ok = connectClient();
    EXPECT_TRUE(ok->isConnected());
    for (const QHostAddress& other : {QHostAddress("127.0.0.2"), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        SCOPED_TRACE(other.toString().toStdString());
        QTcpSocket s;
        s.connectToHost(other, port());
        EXPECT_FALSE(s.waitForConnected(2000));
    }
    EXPECT_EQ(sim->clientCount(), 1);
}

TEST_F(Simulator, DepartedClientsAreForgottenAndOthersKeepWorking) {
    auto a = connectClient();
    auto b = connectClient();
    auto c = connectClient();
    ASSERT_EQ(sim->clientCount(), 3);

    c->close();  // abrupt
    // The simulator learns of the closed connection later than the client, so the count is polled.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sim->clientCount() == 2; }));

    // A client that writes and then closes its side at once is still heard.
    a->send("pipSize", kSet, {0, 50});
    // Qt's disconnectFromHost() sends the bytes still waiting before it closes, so the write above
    // is not lost on the client's side.
    a->socket.disconnectFromHost();
    EXPECT_EQ(*b->waitFor("pipSize", kPus), pushed("pipSize", {0, 50}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sim->clientCount() == 1; }));

    b->send("cutTransition", kSet);
    EXPECT_EQ(*b->waitFor("pgmIndex", kPus), pushed("pgmIndex", {2}));
    auto d = connectClient();
    // A client that joins later reads what a wrote, so the state outlives the connection that set
    // it.
    EXPECT_EQ(*d->ask("pipSize", {0}), reply("pipSize", {0, 50}));
    EXPECT_EQ(sim->clientCount(), 2);
}

// ---- start and stop -----------------------------------------------------------

TEST_F(Simulator, StartWhileServingChangesNothing) {
    const quint16 first = port();
    auto c = connectClient();
    c->send("pipSize", kSet, {3, 60});
    ASSERT_TRUE(c->waitFor("pipSize", kPus));

    EXPECT_TRUE(sim->start());
    // Asks for a port that is certain to differ from the current one; otherwise the check below
    // would prove nothing.
    EXPECT_TRUE(sim->start(first == 50000 ? 50001 : 50000));  // serving: the port is not changed either
    EXPECT_EQ(port(), first);
    EXPECT_TRUE(c->isConnected());
    // Still 60 and not the starting value 33, so neither call to start() reset the state.
    EXPECT_EQ(*c->ask("pipSize", {3}), reply("pipSize", {3, 60}));
    EXPECT_EQ(sim->clientCount(), 1);
}

TEST_F(Simulator, StopClosesClientsAndRestartRestoresTheDemoState) {
    auto a = connectClient();
    auto b = connectClient();
    a->send("pipSize", kSet, {3, 60});
    a->send("macroRecordStart", kSet, {5, "Neu"});
    a->send("recordStart", kSet);
    // The three commands went over one connection in order, so this last push shows that the
    // earlier two have been handled as well.
    ASSERT_TRUE(b->waitFor("recordStatus", kPus));

    sim->stop();
    EXPECT_FALSE(sim->isServing());
    EXPECT_EQ(sim->port(), 0);
    EXPECT_EQ(sim->clientCount(), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !a->isConnected() && !b->isConnected(); }));
    sim->stop();  // harmless when not serving

    ASSERT_TRUE(sim->start());
    ASSERT_NE(port(), 0);
    // Connects anew after the restart, as the earlier clients were closed and the port may be a
    // different one.
    auto c = connectClient();
    EXPECT_EQ(*c->ask("pipSize", {3}), reply("pipSize", {3, 33}));
    EXPECT_EQ(*c->ask("recordStatus"), reply("recordStatus", {0}));
    EXPECT_EQ(*c->ask("recordDuration"), reply("recordDuration", {0}));
    c->send("macroInfos", kGet);
    EXPECT_EQ(*c->waitFor("macroInfos", kGet), reply("macroInfos", {0, "Opener", "Intro mit Bauchbinde"}));
    EXPECT_EQ(*c->waitFor("macroInfos", kGet), reply("macroInfos", {3, "Abspann", ""}));
}

TEST(SimulatorLifecycle, PortInUseFailsAndALaterStartRetries) {
    // The port is held for this test throughout; another listener takes it
    // for a while.
    HeldPort held;
    ASSERT_TRUE(held.ok());
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress(QHostAddress::LocalHost), held.port()));
    MixerSimulator::Options o;
    o.port = holder.serverPort();
    MixerSimulator sim(o);
    // The port is taken, so the start fails and leaves the simulator not serving, with port 0
    // instead of the wanted number.
    EXPECT_FALSE(sim.start());
    EXPECT_FALSE(sim.isServing());
    EXPECT_EQ(sim.port(), 0);

    holder.close();
    // The same object tries again and uses the port from its options, so a failed start does not
    // use it up.
    ASSERT_TRUE(sim.start());
    EXPECT_EQ(sim.port(), o.port);
    WireClient c;
    ASSERT_TRUE(c.connectTo(sim.port()));
    EXPECT_EQ(*c.ask("pgmIndex"), reply("pgmIndex", {1}));
}

TEST(SimulatorLifecycle, IndependentInstancesKeepTheirOwnState) {
    // Port 0 lets the system choose a free port, so both can serve at the same time.
    MixerSimulator one({0, {}}), two({0, {}});
    ASSERT_TRUE(one.start());
    ASSERT_TRUE(two.start());
    ASSERT_NE(one.port(), two.port());
    WireClient a, b;
    ASSERT_TRUE(a.connectTo(one.port()));
    ASSERT_TRUE(b.connectTo(two.port()));
    a.send("cutTransition", kSet);
    // The cut pushes pgmIndex first and pvwIndex second, so once this one is in the swap is
    // complete.
    ASSERT_TRUE(a.waitFor("pvwIndex", kPus));
    EXPECT_EQ(*a.ask("pgmIndex"), reply("pgmIndex", {2}));
    EXPECT_EQ(*b.ask("pgmIndex"), reply("pgmIndex", {1}));
    EXPECT_TRUE(b.fresh().isEmpty());  // no push crossed over
}

TEST(SimulatorLifecycle, DestroyingAServingSimulatorClosesItsClients) {
    // Held by pointer so that the test can destroy it while the client is still connected.
    auto sim = std::make_unique<MixerSimulator>(MixerSimulator::Options{0, {}});
    ASSERT_TRUE(sim->start());
    WireClient c;
    ASSERT_TRUE(c.connectTo(sim->port()));
    // A TCP connection can succeed on the client's side before the server has accepted it. Waiting
    // for the count ensures that there is a client to close.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sim->clientCount() == 1; }));
    sim.reset();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !c.isConnected(); }));
}

TEST(SimulatorLifecycle, SharedInstanceIsOneAndServes) {
    MixerSimulator& s = MixerSimulator::shared();
    EXPECT_EQ(&s, &MixerSimulator::shared());
    ASSERT_TRUE(s.start(0));  // never the fixed port in a test
    WireClient c;
    ASSERT_TRUE(c.connectTo(s.port()));
    EXPECT_EQ(*c.ask("deviceId"), reply("deviceId", {"SIM-0001"}));
    // The shared instance lives on after this test, so it has to be stopped here or it would keep
    // serving.
    s.stop();
    EXPECT_FALSE(s.isServing());
}

}  // namespace
