// Mixer over real TCP: the real switcher link against the simulated switcher
// on a free loopback port.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <cerrno>

#include "base/Settings.h"
#include "connection/Catalog.h"
#include "connection/LinkPort.h"
#include "connection/LogBook.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"
#include "support/FakeSwitcher.h"
#include "support/MixerFixture.h"
#include "support/MixerProbe.h"
#include "support/SimulatorFixture.h"
#include "support/TapLink.h"
#include "support/TestSupport.h"

using testsupport::spin;
using testsupport::TapLink;
using testsupport::waitUntil;
using testsupport::WireClient;

namespace {

class MixerEndToEnd : public testsupport::MixerFixture {
protected:
    using MixerFixture::makeMixer;

    // A mixer with the real timing (real waves, hold, poll and meters) whose
    // link traffic is recorded in `tap`.
    MixerFace& makeMixer(TapLink** tap, MixerTiming timing = {}) {
        auto l = std::make_unique<TapLink>(testsupport::quickLinkTiming());
        if (tap) *tap = l.get();
        return makeMixer(timing, std::move(l));
    }

    bool syncedWith(MixerFace& m, int timeoutMs = 15000) {
        return waitUntil([&] { return m.synced(); }, timeoutMs);
    }
};

TEST_F(MixerEndToEnd, ConnectReadsTheWholeStateInThreeWaves) {
    TapLink* tap = nullptr;
    MixerFace& m = makeMixer(&tap);
    // The least time is counted from before the connection (the state read
    // starts after it); the most from when this thread saw the link connected,
    // which can only be late.
    QElapsedTimer sinceConnect;
    QElapsedTimer sinceConnected;
    QObject::connect(&m, &MixerFace::linkChanged, &m, [&] {
        if (m.link().kind() == LinkState::Kind::connected) sinceConnected.start();
    });
    QStringList summaries;  // the console keeps only the newest lines, so watch them arrive
    QObject::connect(&m.log(), &LogBook::linesChanged, &m, [&] {
        const LogLine& l = m.log().lines().last();
        if (l.dir == QStringLiteral("•") && l.text().startsWith(QStringLiteral("Zustand wird eingelesen (")) &&
            (summaries.isEmpty() || summaries.last() != l.text()))
            summaries.append(l.text());
    });
    sinceConnect.start();
    m.connect(address());
    ASSERT_TRUE(syncedWith(m));
    EXPECT_GE(sinceConnect.elapsed(), 1550);
    EXPECT_LT(sinceConnected.elapsed(), 6000);  // generous on a loaded machine
    EXPECT_EQ(m.link(), LinkState::connected(QStringLiteral("127.0.0.1:") + QString::number(port())));
    EXPECT_EQ(MixerProbe::syncToken(m), 1);

    // The summary line names the size of the second wave, which went out in one piece.
    ASSERT_EQ(summaries.size(), 1);
    QList<Cmd> first;
    for (const QString& id : Catalog::first()) first.append(Cmd(id, "get"));
    ASSERT_GE(tap->batches.size(), 2);
    EXPECT_EQ(tap->batches[0], first);
    qsizetype secondWave = 0;
    for (const auto& b : tap->batches)
        if (b.size() > 100) {
            secondWave = b.size();
            break;
        }
    EXPECT_EQ(summaries[0], "Zustand wird eingelesen (" + QString::number(secondWave) + " Abfragen)");

    // Let the answers of the second wave arrive, then every answer received is
    // what the state holds for its key.
    ASSERT_TRUE(waitUntil([&] { return tap->received.size() >= secondWave; }, 5000));
    ASSERT_GT(tap->received.size(), 200);
    QHash<QString, QList<JV>> last;
    for (const Cmd& c : tap->received) {
        if (c.id.contains(QLatin1String("meter"), Qt::CaseInsensitive) || c.id == QLatin1String("error") ||
            c.id == QLatin1String("parse_error") || c.id == QLatin1String("message"))
            continue;
        if (Catalog::isIndexed(c.id)) {
            if (c.value.size() < 2 || !c.value.first().asInt()) continue;
            last.insert(c.id + u'#' + QString::number(*c.value.first().asInt()), c.value.mid(1));
        } else {
            last.insert(c.id, c.value);
        }
    }
    for (auto it = last.cbegin(); it != last.cend(); ++it)
        EXPECT_EQ(m.state().value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(m.deviceTitle(), "DuRaziza Tavinor 12 ISO (Simulator)");
    EXPECT_EQ(m.indices(Scope::key), (QList<int>{0, 1, 2, 3}));
    EXPECT_TRUE(m.state().contains("pgmIndex"));
    EXPECT_TRUE(m.state().contains("keyOnAir#0"));
}

TEST_F(MixerEndToEnd, PreviewAndCutSwapBusesWithoutFlicker) {
    MixerFace& m = makeMixer();
    m.connect(address());
    ASSERT_TRUE(syncedWith(m));
    const QList<JV> pgm0 = m.val("pgmIndex");
    ASSERT_EQ(pgm0, QList<JV>{JV(1)});

    QList<QList<JV>> pvwSeen;
    QObject::connect(&m, &MixerFace::stateChanged, &m, [&] {
        if (pvwSeen.isEmpty() || pvwSeen.last() != m.val("pvwIndex")) pvwSeen.append(m.val("pvwIndex"));
    });
    m.set("pvwIndex", std::nullopt, {JV(3)}, false);
    EXPECT_EQ(m.val("pvwIndex"), QList<JV>{JV(3)});
    spin(200);  // the switcher's echo arrives within the hold (0.5 s): the test is about what the hold does with it
    m.cut();
    ASSERT_TRUE(waitUntil([&] { return m.val("pgmIndex") == QList<JV>{JV(3)} && m.val("pvwIndex") == pgm0; }, 5000));
    spin(1500);  // nothing may change: the re-reads and a poll keep the values
    EXPECT_EQ(m.val("pgmIndex"), QList<JV>{JV(3)});
    EXPECT_EQ(m.val("pvwIndex"), pgm0);
    EXPECT_EQ(pvwSeen, (QList<QList<JV>>{{JV(3)}, pgm0}));
}

TEST_F(MixerEndToEnd, AFaderDragArrivesAsFewCommandsWithTheLastValueLast) {
    MixerFace& m = makeMixer();
    m.connect(address());
    ASSERT_TRUE(syncedWith(m));
    auto watcher = connectClient();
    watcher->forget();
    const qsizetype logBefore = m.log().lines().size();

    for (int i = 1; i <= 50; ++i) {
        m.set("audioMixerFader", 1, {JV(-50 + i)}, true);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(m.val("audioMixerFader", 1), QList<JV>{JV(0)});
    ASSERT_TRUE(watcher->waitFor(
        [](const Cmd& c) {
            return c.id == "audioMixerFader" && c.value == QList<JV>{JV(1), JV(0)};
        },
        5000));
    spin(300);  // nothing more may come
    QList<Cmd> fader;
    for (const Cmd& c : watcher->received)
        if (c.id == "audioMixerFader" && !c.value.isEmpty() && c.value.first() == JV(1)) fader.append(c);
    EXPECT_LE(fader.size(), 5);
    ASSERT_FALSE(fader.isEmpty());
    EXPECT_EQ(fader.last().value, (QList<JV>{JV(1), JV(0)}));
    for (qsizetype i = logBefore; i < m.log().lines().size(); ++i)
        EXPECT_NE(m.log().lines()[i].dir, QStringLiteral("→"));
    spin(700);  // nothing may change past the hold: the switcher's value stays the last one
    EXPECT_EQ(m.val("audioMixerFader", 1), QList<JV>{JV(0)});
}

TEST_F(MixerEndToEnd, SimulatorGoneThenBackGivesRetryingThenAFreshReadOut) {
    MixerFace& m = makeMixer();
    m.connect(address());
    ASSERT_TRUE(syncedWith(m));
    m.set("pgmIndex", std::nullopt, {JV(5)}, false);
    spin(700);  // nothing may change past the hold
    ASSERT_EQ(m.val("pgmIndex"), QList<JV>{JV(5)});

    const quint16 p = port();
    sim->stop();
    const QString refused = DuRazizaLink::errorDescription(ECONNREFUSED, p);
    ASSERT_TRUE(
        waitUntil([&] { return m.link().kind() == LinkState::Kind::retrying && m.link().reason() == refused; }, 15000))
        << m.link().reason().toStdString();
    EXPECT_FALSE(m.synced());
    EXPECT_EQ(m.val("pgmIndex"), QList<JV>{JV(5)});  // the last known values stay

    ASSERT_TRUE(sim->start(p));
    ASSERT_TRUE(syncedWith(m));
    EXPECT_EQ(MixerProbe::syncToken(m), 2);
    ASSERT_TRUE(waitUntil([&] { return m.val("pgmIndex") == QList<JV>{JV(1)}; }, 5000));  // the reset demo state
}

TEST_F(MixerEndToEnd, AStoredAddressWithLineBreaksConnectsTrimmed) {
    // An older version kept the address as pasted; it is read as connect() keeps it.
    Settings::shared().setText("address", "\n" + address() + " \r\n");
    MixerFace& m = makeMixer();
    EXPECT_EQ(m.address(), address());
    ASSERT_TRUE(syncedWith(m));
}

TEST_F(MixerEndToEnd, TwoClientsSeeEachOthersChanges) {
    MixerFace& a = makeMixer();
    MixerFace& b = makeMixer();
    a.connect(address());
    b.connect(address());
    ASSERT_TRUE(syncedWith(a));
    ASSERT_TRUE(syncedWith(b));

    a.set("pvwIndex", std::nullopt, {JV(4)}, false);
    ASSERT_TRUE(waitUntil([&] { return b.val("pvwIndex") == QList<JV>{JV(4)}; }, 5000));
    b.set("keyEnable", 0, {JV(1)}, false);
    ASSERT_TRUE(waitUntil([&] { return a.val("keyEnable", 0) == QList<JV>{JV(1)}; }, 5000));
    b.set("multiSourceWindowSize", 2, {JV(60)}, true);
    ASSERT_TRUE(waitUntil([&] { return a.val("multiSourceWindowSize", 2) == QList<JV>{JV(60)}; }, 5000));
}

TEST_F(MixerEndToEnd, AReceivedStreamKeyNeverReachesTheLogInClear) {
    MixerFace& m = makeMixer();
    m.connect(address());
    ASSERT_TRUE(syncedWith(m));
    auto other = connectClient();
    other->send("liveStreamOutputKey", "set", {JV(0), JV("live_abc123_secret")});
    ASSERT_TRUE(
        waitUntil([&] { return m.val("liveStreamOutputKey", 0) == QList<JV>{JV("live_abc123_secret")}; }, 5000));
    bool seen = false;
    for (const LogLine& l : m.log().lines()) {
        EXPECT_FALSE(l.text().contains("abc123")) << l.text().toStdString();
        seen = seen || l.text().contains("liveStreamOutputKey");
    }
    EXPECT_TRUE(seen);
}

TEST_F(MixerEndToEnd, ConnectSimulatorUsesTheSharedSimulator) {
    MixerDeps deps;
    deps.link = std::make_unique<DuRazizaLinkPort>(testsupport::quickLinkTiming());
    deps.simulatorPort = 0;  // any free port instead of 19110
    deps.timing.secondWaveMs = 100;
    deps.timing.thirdWaveMs = 100;
    deps.startSimulator = &MixerSimulator::startShared;
    deps.stopSimulator = &MixerSimulator::stopShared;
    const auto made = ::makeMixer(std::move(deps));
    MixerFace& m = *made;
    m.connectSimulator();
    ASSERT_TRUE(MixerSimulator::shared().isServing());
    const quint16 p = MixerSimulator::shared().port();
    EXPECT_TRUE(m.simulated());
    EXPECT_EQ(m.address(), "127.0.0.1:" + QString::number(p));
    EXPECT_FALSE(Settings::shared().contains("address"));
    ASSERT_TRUE(syncedWith(m));
    EXPECT_EQ(m.deviceTitle(), "DuRaziza Tavinor 12 ISO (Simulator)");

    m.disconnect();
    EXPECT_FALSE(MixerSimulator::shared().isServing());
    EXPECT_FALSE(m.simulated());
    EXPECT_TRUE(m.address().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return m.link() == LinkState::off(); }, 5000));
}

// A switcher that tells its output list only after the read-out's waves.
class MixerLateLists : public MixerEndToEnd {
protected:
    virtual int listDelayMs() const { return 800; }
    MixerSimulator::Options simulatorOptions() const override {
        MixerSimulator::Options o = MixerEndToEnd::simulatorOptions();
        o.answerDelayMs.insert(QStringLiteral("outSourceList"), listDelayMs());
        return o;
    }

    // Whether `m` knows the simulator's outputs (the same as `outputs`
    // once that is set), each with every one of `ids`.
    static bool outputsKnown(const MixerFace& m, const QStringList& ids, const QList<int>& outputs) {
        const QList<int> now = m.indices(Scope::output);
        if (now.isEmpty() || (!outputs.isEmpty() && now != outputs)) return false;
        for (int o : now)
            for (const QString& id : ids)
                if (m.val(id, o).isEmpty()) return false;
        return true;
    }

    // Connects `m` to the simulator until `want` connects found its output
    // list still unknown as their read-out ended (at most `most` connects),
    // each then knowing the outputs with `ids`: how many did, of how many,
    // and the outputs.
    void connectUntilLate(MixerFace& m, int want, int most, const QStringList& ids, int* late, int* connects,
                          QList<int>* outputs) {
        bool lateAtSync = false;
        const QMetaObject::Connection watch = QObject::connect(&m, &MixerFace::syncedChanged, &m, [&] {
            if (m.synced()) lateAtSync = m.indices(Scope::output).isEmpty();
        });
        auto unwatch = qScopeGuard([&] { QObject::disconnect(watch); });
        *late = *connects = 0;
        while (*late < want && *connects < most) {
            m.connect(address());
            ++*connects;
            ASSERT_TRUE(syncedWith(m)) << "connect " << *connects;
            const bool counts = lateAtSync;
            ASSERT_TRUE(waitUntil([&] { return outputsKnown(m, ids, *outputs); }, 5000))
                << "connect " << *connects << ", late " << *late + counts;
            if (outputs->isEmpty()) *outputs = m.indices(Scope::output);
            *late += counts;
        }
    }

    // Every parameter the read-out reads of an output.
    static QStringList outputParamIds() {
        QStringList ids;
        for (const Param& p : Catalog::allParams())
            if (p.scope == Scope::output) ids.append(p.id);
        for (const auto& [id, scope] : Catalog::extraIndexed())
            if (scope == Scope::output) ids.append(id);
        return ids;
    }

    // A switcher whose output list answers its read with 64 outputs never
    // named before (from `first` on).
    static void answerWithNewOutputs(FakeSwitcher& hostile, const std::atomic<qint64>& first) {
        hostile.setReply([&first](const Cmd& c) {
            if (c.id != Id::outSourceList || c.type != QLatin1String("get")) return QByteArray();
            QList<JV> ids;
            for (qint64 i = 0; i < 64; ++i) ids.append(JV(double(first + i)));
            return FakeSwitcher::frame(Cmd(Id::outSourceList, QStringLiteral("pus"), ids));
        });
    }

    // One connection of `m` to `hostile` that spends the whole allowance
    // for new outputs: its list of 64 new ones (from `first`), then five
    // pushed lists of 64 more (320 against 256), each marked by the
    // program source so that the test knows it was handled.
    void spendOutputAllowance(MixerFace& m, FakeSwitcher& hostile, qint64 first) {
        const int accepted = hostile.acceptedCount();
        m.connect(hostile.address());
        ASSERT_TRUE(waitUntil([&] { return hostile.acceptedCount() > accepted && m.synced(); }, 15000));
        ASSERT_TRUE(waitUntil([&] { return m.indices(Scope::output).size() == 64; }, 5000));
        for (int push = 1; push <= 5; ++push) {
            QList<JV> ids;
            for (qint64 i = 0; i < 64; ++i) ids.append(JV(double(first + push * 64 + i)));
            const int mark = ++hostileMark_;
            hostile.sendCmds({Cmd(Id::outSourceList, QStringLiteral("pus"), ids),
                              Cmd(Id::pgmIndex, QStringLiteral("pus"), {JV(mark)})});
            ASSERT_TRUE(waitUntil([&] { return m.val(Id::pgmIndex) == QList<JV>{JV(mark)}; }, 5000));
        }
        // The allowance is spent: the last pushes were dropped. What is
        // counted on a connection stays within the allowance.
        EXPECT_GT(MixerProbe::droppedIndices(m), 0);
        EXPECT_EQ(MixerProbe::chargedIndices(m), StateBound::defaultMaxExtras);
    }

    // The simulator's outputs.
    static QList<int> simulatorOutputs() { return {21001, 21002, 20001, 20002, 22001}; }

private:
    int hostileMark_ = 100;  // each push's mark, never one of an earlier push
};

// The same, its list a little after short waves, for many connects.
class MixerLateListsOften : public MixerLateLists {
protected:
    int listDelayMs() const override { return 60; }
};

TEST_F(MixerLateLists, WhatALateListOrARaisedCountMakesKnownIsReadOnce) {
    // Key 5 has a type before the switcher counts it.
    auto other = connectClient();
    other->send("keyType", "set", {JV(4), JV("Chroma")});
    ASSERT_TRUE(other->waitFor([](const Cmd& c) { return c.id == "keyType"; }).has_value());  // its echo

    MixerTiming timing;
    timing.secondWaveMs = 100;
    timing.thirdWaveMs = 200;
    TapLink* tap = nullptr;
    MixerFace& m = makeMixer(&tap, timing);
    m.connect(address());
    ASSERT_TRUE(syncedWith(m));
    EXPECT_TRUE(m.indices(Scope::output).isEmpty()) << "the list came before the waves ended";

    // The outputs arrive late; their sources and ranges are read then.
    ASSERT_TRUE(waitUntil([&] { return !m.indices(Scope::output).isEmpty(); }, 5000));
    const QList<int> outputs = m.indices(Scope::output);
    EXPECT_TRUE(waitUntil(
        [&] {
            for (int o : outputs)
                if (m.val("outSource", o).isEmpty() || m.val("outSourceRange", o).isEmpty()) return false;
            return true;
        },
        5000));

    // The key count rises after connect: the new keys are read.
    other->send("keyCount", "set", {JV(6)});
    ASSERT_TRUE(waitUntil([&] { return m.val("keyType", 4) == QList<JV>{JV("Chroma")}; }, 5000));
    EXPECT_EQ(m.indices(Scope::key).size(), 6);
    EXPECT_FALSE(m.val("keyEnable", 5).isEmpty());

    // Once: nothing known was read a second time, even when the list and the
    // count come again.
    other->send("keyCount", "set", {JV(6)});
    other->send("outSourceList", "set", m.val("outSourceList"));
    spin(300);  // nothing may be read a second time
    auto reads = [&](const QString& id, int index) {
        int n = 0;
        for (const QList<Cmd>& batch : tap->batches)
            for (const Cmd& c : batch)
                if (c.id == id && c.type == "get" && c.value == QList<JV>{JV(index)}) ++n;
        return n;
    };
    for (int o : outputs) {
        EXPECT_EQ(reads("outSource", o), 1) << o;
        EXPECT_EQ(reads("outSourceRange", o), 1) << o;
    }
    for (int k : {0, 3, 4, 5}) EXPECT_EQ(reads("keyType", k), 1) << k;
}

// Connecting again and again (as Connect again does), with the allowance for
// new indices as it ships: the late list and what it names are read after
// every connect, however often it names the same outputs again.
TEST_F(MixerLateListsOften, ALateListIsReadAfterEveryConnect) {
    MixerTiming timing;
    timing.secondWaveMs = 20;
    timing.thirdWaveMs = 20;
    // The second wave's reads go out without pauses, so the late list's reads
    // follow them at once.
    LinkTiming quick = testsupport::quickLinkTiming();
    quick.backlogPause = std::chrono::milliseconds(1);
    MixerFace& m = makeMixer(timing, std::make_unique<DuRazizaLinkPort>(quick));
    // A connect counts when the list was still unknown as its read-out ended
    // (a busy machine may delay the waves past the list).
    int late = 0, connects = 0;
    QList<int> outputs;
    ASSERT_NO_FATAL_FAILURE(connectUntilLate(m, 100, 200, {QStringLiteral("outSource"), QStringLiteral("outSourceRange")},
                                             &late, &connects, &outputs));
    EXPECT_EQ(late, 100) << "of " << connects << " connects";
}

// A switcher that spends the whole allowance for new outputs on one
// connection (its output list answers the read with 64 outputs never named
// before, then it pushes five lists of 64 more: 320 against 256), then the
// simulator with its output list late: the simulator's outputs are read
// after every connect, with their sources, ranges and parameters, however
// often the other switcher was connected first.
TEST_F(MixerLateListsOften, AHostileSwitcherConnectedFirstCostsTheNextConnectionsNothing) {
    FakeSwitcher hostile;
    std::atomic<qint64> firstOutput{1000000};
    answerWithNewOutputs(hostile, firstOutput);
    const QStringList outputIds = outputParamIds();
    ASSERT_TRUE(outputIds.contains(QStringLiteral("outSource")) &&
                outputIds.contains(QStringLiteral("outSourceRange")));

    for (const int hostileConnects : {1, 3, 10}) {
        SCOPED_TRACE(testing::Message() << hostileConnects << " hostile connects");
        MixerTiming timing;
        timing.secondWaveMs = 20;
        timing.thirdWaveMs = 20;
        LinkTiming quick = testsupport::quietLinkTiming();
        quick.backlogPause = std::chrono::milliseconds(1);
        MixerFace& m = makeMixer(timing, std::make_unique<DuRazizaLinkPort>(quick));
        for (int h = 0; h < hostileConnects; ++h) {
            SCOPED_TRACE(testing::Message() << "hostile connect " << h);
            ASSERT_NO_FATAL_FAILURE(spendOutputAllowance(m, hostile, firstOutput));
            firstOutput += 1000;
        }
        // The simulator, its output list late: each connect counts when the
        // list was still unknown as its read-out ended.
        int late = 0, connects = 0;
        QList<int> outputs;
        ASSERT_NO_FATAL_FAILURE(connectUntilLate(m, 10, 30, outputIds, &late, &connects, &outputs));
        EXPECT_EQ(late, 10) << "of " << connects << " connects";
        EXPECT_EQ(outputs, simulatorOutputs());
    }
}

// The same with the waves the app ships (600 and 1000 ms) and the list
// 800 ms late (between them): after a hostile connection, every one of ten
// connects to the simulator knows its outputs with every parameter.
TEST_F(MixerLateLists, AHostileSwitcherConnectedFirstCostsTheNextConnectionsNothingWithTheAppsWaves) {
    FakeSwitcher hostile;
    const std::atomic<qint64> firstOutput{1000000};
    answerWithNewOutputs(hostile, firstOutput);
    const QStringList outputIds = outputParamIds();
    MixerFace& m = makeMixer(MixerTiming{}, std::make_unique<DuRazizaLinkPort>(testsupport::quietLinkTiming()));
    ASSERT_NO_FATAL_FAILURE(spendOutputAllowance(m, hostile, firstOutput));
    QList<int> outputs;
    for (int connect = 1; connect <= 10; ++connect) {
        m.connect(address());
        ASSERT_TRUE(syncedWith(m)) << "connect " << connect;
        ASSERT_TRUE(waitUntil([&] { return outputsKnown(m, outputIds, outputs); }, 5000)) << "connect " << connect;
        if (outputs.isEmpty()) outputs = m.indices(Scope::output);
    }
    EXPECT_EQ(outputs, simulatorOutputs());
}

}  // namespace
