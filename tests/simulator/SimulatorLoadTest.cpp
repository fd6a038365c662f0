// The simulator under bad or heavy clients: one that stops reading, one that
// floods it with commands, and many connecting at the same moment. Each runs
// against the real simulator on a free loopback port.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "connection/Catalog.h"
#include "connection/DebugLog.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "connection/Wire.h"
#include "simulator/Simulator.h"
#include "support/RawClient.h"
#include "support/SimulatorFixture.h"
#include "support/TestSupport.h"
#include "support/Verbs.h"

using testsupport::RawClient;
using testsupport::WireClient;

namespace {

class SimulatorLoad : public testsupport::SimulatorFixture {};

// A simulator whose thread the test can hold up: its clock, asked for every
// command, waits while the test holds it.
class HeldSimulator : public SimulatorLoad {
protected:
    MixerSimulator::Options simulatorOptions() const override {
        auto o = SimulatorLoad::simulatorOptions();
        o.clock = [gate = gate, held = held] {
            while (gate->load()) {
                held->store(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            held->store(false);
            return MixerSimulator::systemClock();
        };
        return o;
    }
    void TearDown() override {
        release();
        SimulatorLoad::TearDown();
    }
    void hold() { gate->store(true); }
    void release() { gate->store(false); }

    std::shared_ptr<std::atomic<bool>> gate = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>>(false);
};

// A small output limit, so that a short flood of pushes passes it many times.
class SmallOutputSimulator : public SimulatorLoad {
protected:
    MixerSimulator::Options simulatorOptions() const override {
        auto o = SimulatorLoad::simulatorOptions();
        o.maxPendingOutput = 256 * 1024;
        return o;
    }
};

// Takes everything a raw client is sent until `until` returns true for what
// has arrived or the connection ends; `closed` tells which.
QList<Cmd> drain(RawClient& c, bool& closed, const std::function<bool(const QList<Cmd>&)>& until) {
    QList<Cmd> got;
    QByteArray buffer;
    QElapsedTimer clock;
    clock.start();
    while (!closed && !until(got) && clock.elapsed() < 30000) {
        buffer += c.receive(closed);
        got += Wire::unpack(buffer).cmds;
    }
    return got;
}

}  // namespace

// A client that asks and asks but never reads its answers is disconnected once
// its unsent output passes the limit; what the simulator holds for it stays
// within the limit, and the other clients are answered as before.
TEST_F(SimulatorLoad, ClientThatStopsReadingIsDroppedAndOthersCarryOn) {
    QTemporaryDir logDir;
    ASSERT_TRUE(logDir.isValid());
    DebugLog::shared().resetForTesting(logDir.path());

    const qint64 limit = MixerSimulator::Options().maxPendingOutput;
    ASSERT_EQ(limit, 4 * 1024 * 1024);

    auto other = connectClient();
    RawClient stuck(port(), 4096);
    ASSERT_TRUE(stuck.connected());
    ASSERT_TRUE(testsupport::waitUntil([&] { return sim->clientCount() == 2; }));

    // One value of 16,000 characters (the simulator keeps none much larger),
    // then enough reads of it for 12 MB of answers.
    const QString big(16000, u'x');
    QByteArray requests = *Wire::pack(Cmd("bigText", kSet, {JV(big)}));
    for (int n = 0; n < 800; ++n) Wire::packInto(Cmd("bigText", kGet), requests);
    ASSERT_TRUE(stuck.sendAll(requests));
    ASSERT_TRUE(other->waitFor("bigText", QStringLiteral("pus")));  // the set's push reached the reader

    qint64 most = 0;
    const bool dropped = testsupport::waitUntil(
        [&] {
            most = std::max(most, sim->pendingOutput());
            return sim->clientCount() == 1;
        },
        30000);
    ASSERT_TRUE(dropped);
    EXPECT_LE(most, limit);
    testsupport::waitUntil([&] { return sim->pendingOutput() < 64 * 1024; }, 2000);
    EXPECT_LT(sim->pendingOutput(), 64 * 1024);  // what was held for it is gone

    // The other client is answered promptly, and the stuck one learns it is gone.
    const auto answer = other->ask("deviceType", {}, 5000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value, QList<JV>{JV(20)});
    bool closed = false;
    for (int i = 0; i < 1000 && !closed; ++i) stuck.receive(closed);
    EXPECT_TRUE(closed);

    DebugLog::shared().flush();
    QFile log(DebugLog::shared().file());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("[simulator] Client 127.0.0.1:")) &&
                text.contains(QStringLiteral(" getrennt: liest nicht mit, ")) &&
                text.contains(QStringLiteral(" Bytes warten auf Abholung (Grenze 4194304)")))
        << text.toStdString();
}

// While one client streams commands as fast as it can, a second client's read
// is answered within a few turns of the simulator, long before the stream has
// been worked through: the simulator takes a bounded piece of each client per
// turn and answers everyone in between. The stream carries a numbered mark
// after every mebibyte, pushed to every client; the marks the second client
// receives between its question and the answer count the stream worked
// through meanwhile, whatever the machine's speed.
TEST_F(SimulatorLoad, FloodingClientDoesNotHoldBackAnotherClientsAnswer) {
    RawClient flooder(port());
    ASSERT_TRUE(flooder.connected());
    auto asker = connectClient();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sim->clientCount() == 2; }));

    // Sets of an unknown id without a value: work for the simulator, no output.
    QByteArray nothing;
    while (nothing.size() < 1024 * 1024) Wire::packInto(Cmd("floodNothing", kSet), nothing);
    constexpr qint64 planned = qint64(1024) * 1024 * 1024;
    std::atomic<bool> stop{false};
    std::atomic<qint64> sent{0};
    std::atomic<bool> doneAnswered{false};
    std::thread writer([&] {
        for (int mark = 1; !stop.load() && sent.load() < planned; ++mark) {
            if (!flooder.sendAll(nothing + *Wire::pack(Cmd("floodMark", kSet, {JV(mark)})), &stop)) return;
            sent += nothing.size();
        }
        if (!stop.load()) flooder.sendAll(*Wire::pack(Cmd("floodDone", kGet)), &stop);
    });
    std::thread reader([&] {  // takes the marks pushed back to the flooding client
        QByteArray buffer;
        bool closed = false;
        while (!stop.load() && !closed) {
            buffer += flooder.receive(closed);
            for (const Cmd& c : Wire::unpack(buffer).cmds)
                if (c.id == "floodDone") doneAnswered = true;
        }
    });
    auto finish = [&] {
        stop = true;
        writer.join();
        reader.join();
    };
    auto lastMark = [&](qsizetype before) {
        qint64 mark = 0;
        for (qsizetype i = 0; i < before; ++i)
            if (asker->received[i].id == "floodMark") mark = asker->received[i].value.value(0).asInt().value_or(0);
        return mark;
    };

    // Well into the stream: the system's buffers towards the simulator are full.
    const bool flooding = testsupport::waitUntil([&] { return sent.load() >= 32 * 1024 * 1024; }, 60000);
    asker->forget();
    const qint64 markAsked = lastMark(asker->received.size());
    const auto answer = flooding ? asker->ask("deviceType", {}, 30000) : std::nullopt;
    const bool streamWorkedThrough = doneAnswered.load();
    finish();

    ASSERT_TRUE(flooding);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value, QList<JV>{JV(20)});
    EXPECT_GT(markAsked, 0);
    const qint64 markAnswered = lastMark(asker->taken - 1);
    EXPECT_LE(markAnswered - markAsked, 8) << "MiB of the stream worked through before the answer";
    EXPECT_FALSE(streamWorkedThrough);
    EXPECT_EQ(sim->clientCount(), 2);  // a busy client is no bad client
}

// Two hundred clients connecting in the same moment, while the simulator's
// thread is held up and cannot accept any of them, all complete their
// connection (the system queues them for the simulator instead of turning
// them away), and all are taken and answered once it runs again.
TEST_F(HeldSimulator, TwoHundredClientsConnectingAtOnceAreAllServed) {
    auto first = connectClient();
    hold();
    first->send("pgmIndex", kGet);  // the simulator's thread stops in its clock
    ASSERT_TRUE(testsupport::waitUntil([&] { return held->load(); }));

    constexpr int count = 200;
    std::vector<std::unique_ptr<WireClient>> clients;
    for (int i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<WireClient>());
        clients.back()->socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port());
    }
    auto connectedCount = [&] {
        int n = 0;
        for (const auto& c : clients) n += c->isConnected() ? 1 : 0;
        return n;
    };
    const bool allQueued = testsupport::waitUntil([&] { return connectedCount() == count; }, 30000);
    EXPECT_TRUE(held->load());
    release();
    ASSERT_TRUE(allQueued) << connectedCount() << " of " << count << " connected while the simulator was held";

    ASSERT_TRUE(first->waitFor("pgmIndex", kGet));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sim->clientCount() == count + 1; }, 30000)) << sim->clientCount();
    for (int i = 0; i < count; ++i) clients[i]->send("keyType", kGet, {i % 4});
    const char* types[] = {"Luma", "Chroma", "Pattern", "PIP"};
    for (int i = 0; i < count; ++i) {
        const auto a = clients[i]->waitFor("keyType", kGet, 30000);
        ASSERT_TRUE(a) << i;
        EXPECT_EQ(a->value, (QList<JV>{JV(i % 4), JV(types[i % 4])})) << i;
    }
}

// While one client floods sets of two keys, a client that does not read for a
// while is not dropped: what waits for it holds one push per key, the newest,
// and its answers come in the order it asked, the flood's pushes for many
// times the output limit notwithstanding. The flooding client, which reads
// nothing at all, stays connected too.
TEST_F(SmallOutputSimulator, ClientBehindAFloodKeepsTheNewestPushPerKeyAndItsAnswers) {
    auto witness = connectClient();
    RawClient behind(port(), 4096);
    RawClient flooder(port());
    ASSERT_TRUE(behind.connected() && flooder.connected());
    ASSERT_TRUE(testsupport::waitUntil([&] { return sim->clientCount() == 3; }));

    constexpr int rounds = 40000;  // pushes of about 8 times the limit for each client
    auto flood = [](int from, int to) {
        QByteArray bytes;
        for (int i = from; i < to; ++i) {
            Wire::packInto(Cmd("floodA", kSet, {JV(i)}), bytes);
            Wire::packInto(Cmd("floodB", kSet, {JV(-i)}), bytes);
        }
        return bytes;
    };
    ASSERT_TRUE(flooder.sendAll(flood(0, rounds / 2)));
    QByteArray asks;
    for (const char* id : {"deviceType", "pgmIndex", "pvwIndex"}) Wire::packInto(Cmd(id, kGet), asks);
    ASSERT_TRUE(behind.sendAll(asks));
    ASSERT_TRUE(flooder.sendAll(flood(rounds / 2, rounds) + *Wire::pack(Cmd("floodDone", kSet, {JV(1)}))));
    ASSERT_TRUE(witness->waitFor("floodDone", QStringLiteral("pus"), 30000));
    EXPECT_EQ(sim->clientCount(), 3);

    bool closed = false;
    const QList<Cmd> got =
        drain(behind, closed, [](const QList<Cmd>& cmds) { return !cmds.isEmpty() && cmds.last().id == "floodDone"; });
    ASSERT_FALSE(closed) << "dropped";
    QStringList answers;
    qint64 lastA = -1, lastB = 1;
    int pushesA = 0;
    for (const Cmd& c : got) {
        if (c.type == "get") answers.append(c.id);
        if (c.id == "floodA") {
            ++pushesA;
            lastA = c.value.value(0).asInt().value_or(-1);
        }
        if (c.id == "floodB") lastB = c.value.value(0).asInt().value_or(1);
    }
    EXPECT_EQ(answers, QStringList({"deviceType", "pgmIndex", "pvwIndex"}));
    EXPECT_EQ(lastA, rounds - 1);
    EXPECT_EQ(lastB, -(rounds - 1));
    EXPECT_LT(pushesA, rounds / 4) << "pushes of one key were not replaced while waiting";
    EXPECT_EQ(sim->clientCount(), 3);
}

// One client writes distinct keys the simulator does not know as fast as it
// can (and reads what it is sent); another reads at a steady, modest pace.
// The simulator keeps the first few hundred of those keys and drops the rest
// unanswered, so nothing piles up for the steady reader: it is never dropped,
// and a third client is answered after the flood.
TEST_F(SimulatorLoad, DistinctKeyFloodNeverDropsAClientThatReads) {
    const int cap = MixerSimulator::Options().maxExtraKeys;
    RawClient flooder(port());
    RawClient steady(port(), 16384);
    ASSERT_TRUE(flooder.connected() && steady.connected());
    auto asker = connectClient();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sim->clientCount() == 3; }));

    std::atomic<bool> stop{false};
    std::atomic<bool> steadyClosed{false}, flooderClosed{false};
    std::atomic<qint64> sent{0};
    std::thread writer([&] {
        QByteArray bytes;
        for (qint64 n = 0; !stop.load() && n < 400000; n += 1000) {
            bytes.clear();
            for (qint64 i = n; i < n + 1000; ++i)
                Wire::packInto(Cmd(QStringLiteral("flood") + QString::number(i), kSet, {JV(double(i + 1))}), bytes);
            if (!flooder.sendAll(bytes, &stop)) return;
            sent += 1000;
        }
    });
    std::thread drainer([&] {  // the flooding client takes what it is sent
        bool closed = false;
        while (!stop.load() && !closed) flooder.receive(closed);
        flooderClosed = closed;
    });
    std::thread reader([&] {  // 16 KiB every 10 ms: a reader, if a slow one
        char chunk[16384];
        while (!stop.load()) {
            const ssize_t n = ::recv(steady.fd(), chunk, sizeof chunk, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                steadyClosed = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const bool flooded = testsupport::waitUntil([&] { return sent.load() >= 400000 || steadyClosed.load(); }, 60000);
    // The simulator works through what it was sent while the clients read on.
    const bool workedThrough =
        testsupport::waitUntil([&] { return sim->droppedKeys() == 400000 - cap || steadyClosed.load(); }, 60000);
    stop = true;
    writer.join();
    drainer.join();
    reader.join();

    ASSERT_TRUE(flooded);
    EXPECT_FALSE(steadyClosed.load()) << "the steady reader was dropped";
    EXPECT_TRUE(workedThrough) << sim->droppedKeys();
    EXPECT_FALSE(flooderClosed.load()) << "the flooding client was dropped";
    EXPECT_EQ(sim->clientCount(), 3);
    // The first keys were kept, the later ones never stored.
    const auto kept = asker->ask("flood0", {}, 5000);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->value, QList<JV>{JV(1)});
    const auto dropped = asker->ask(QStringLiteral("flood%1").arg(cap), {}, 5000);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->value, QList<JV>{JV(0)});
}

// One client writes the simulator's own keys with values of 16,000
// characters (about the largest it keeps) as fast as it can, many times the output limit each second,
// and reads what it is sent. The writer is slowed to the pace of the slowest
// reader instead of any reader being dropped: a client asking every 20 ms is
// answered every time, the application's own link stays up, and the writer
// stays connected.
TEST_F(SmallOutputSimulator, OwnKeyFloodOfLargeValuesSlowsTheWriterInsteadOfDroppingReaders) {
    const qint64 limit = 256 * 1024;
    std::unique_ptr<MixerFace> app = makeMixer(MixerDeps());
    app->connect(address());
    ASSERT_TRUE(testsupport::waitUntil([&] { return app->synced(); }, 15000));
    int linkDrops = 0;
    QObject::connect(app.get(), &MixerFace::linkChanged, [&] {
        if (app->link().kind() != LinkState::Kind::connected) ++linkDrops;
    });
    RawClient flooder(port());
    RawClient reader(port());
    ASSERT_TRUE(flooder.connected() && reader.connected());
    ASSERT_TRUE(testsupport::waitUntil([&] { return sim->clientCount() == 3; }));

    // Every audio parameter at the first eight inputs: the simulator's own keys.
    QByteArray round;
    const QString big(16000, u'v');
    for (const Param& p : Catalog::allParams())
        if (p.scope == Scope::audio)
            for (int input = 1; input <= 8; ++input) Wire::packInto(Cmd(p.id, kSet, {JV(input), JV(big)}), round);
    ASSERT_GT(round.size(), 2 * limit);

    std::atomic<bool> stop{false}, flooderClosed{false}, readerClosed{false};
    std::atomic<qint64> sent{0};
    std::thread writer([&] {
        while (!stop.load() && flooder.sendAll(round, &stop)) sent += round.size();
    });
    std::thread drainer([&] {
        bool closed = false;
        while (!stop.load() && !closed) flooder.receive(closed);
        flooderClosed = closed;
    });
    std::vector<double> waits;
    int unanswered = 0;
    std::thread asker([&] {
        const QByteArray ask = *Wire::pack(Cmd("deviceType", kGet));
        QByteArray buffer;
        bool closed = false;
        while (!stop.load() && !closed) {
            QElapsedTimer asked;
            asked.start();
            if (!reader.sendAll(ask)) break;
            bool answered = false;
            while (!answered && !closed && asked.elapsed() < 10000) {
                buffer += reader.receive(closed);
                for (const Cmd& c : Wire::unpack(buffer).cmds) answered = answered || c.type == kGet;
            }
            if (answered)
                waits.push_back(double(asked.nsecsElapsed()) / 1e6);
            else if (!closed)
                ++unanswered;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        readerClosed = closed;
    });
    // Until the writer has sent many times the output limit, and at least 3 s.
    QElapsedTimer running;
    running.start();
    testsupport::waitUntil([&] { return running.elapsed() > 3000 && sent.load() > 16 * limit; }, 60000);
    stop = true;
    writer.join();
    drainer.join();
    asker.join();

    EXPECT_GT(sent.load(), 16 * limit);
    EXPECT_FALSE(readerClosed.load()) << "the reader was dropped";
    EXPECT_FALSE(flooderClosed.load()) << "the writer was dropped";
    EXPECT_EQ(unanswered, 0);
    EXPECT_GE(waits.size(), 10u);
    EXPECT_EQ(app->link().kind(), LinkState::Kind::connected);
    EXPECT_EQ(linkDrops, 0);
    EXPECT_EQ(sim->clientCount(), 3);
    const double longest = waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
    // A tolerant bound for a busy machine: the figure itself is the bench's.
    EXPECT_LT(longest, 5000) << "longest wait for an answer in ms";
    app->disconnect();
}
