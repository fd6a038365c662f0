// Every client of the simulator is served at its own pace: a client that
// reads slowly, or one that never reads and comes back the moment it is let
// go, holds no one else's cut. Each runs against the real simulator on a free
// loopback port, with the peers on plain sockets of their own threads.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "connection/Wire.h"
#include "simulator/Simulator.h"
#include "support/RawClient.h"
#include "support/SimulatorFixture.h"
#include "support/TestSupport.h"
#include "support/Verbs.h"

using testsupport::ProgramWatch;
using testsupport::RawClient;

namespace {

using PaceClock = std::chrono::steady_clock;

double paceMsSince(PaceClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(PaceClock::now() - t0).count();
}

// A client that asks for far more than it takes, then takes `chunk` bytes
// every `periodMs`, noting when it took them.
class SlowReader {
public:
    SlowReader(quint16 port, int chunk, int periodMs, int asks)
        : client_(port, 65536), chunk_(chunk), periodMs_(periodMs) {
        // A value of 16,000 characters, asked for again and again.
        QByteArray requests = *Wire::pack(Cmd("paceText", kSet, {JV(QString(16000, u'p'))}));
        for (int n = 0; n < asks; ++n) Wire::packInto(Cmd("paceText", kGet), requests);
        sent_ = client_.connected() && client_.sendAll(requests);
    }
    ~SlowReader() { finish(); }
    bool ready() const { return sent_; }
    void startReading() {
        thread_ = std::thread([this] { run(); });
    }
    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool closed() const { return closed_.load(); }
    int reads() const { return reads_.load(); }
    std::vector<PaceClock::time_point> readTimes() const {
        std::lock_guard lock(mutex_);
        return times_;
    }

private:
    void run() {
        std::vector<char> bytes(size_t(chunk_), 0);
        auto next = PaceClock::now();
        while (!stop_.load()) {
            if (PaceClock::now() < next) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            const ssize_t n = ::recv(client_.fd(), bytes.data(), bytes.size(), MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                closed_ = true;
                return;
            }
            {
                std::lock_guard lock(mutex_);
                times_.push_back(PaceClock::now());
            }
            ++reads_;
            next += std::chrono::milliseconds(periodMs_);
        }
    }

    RawClient client_;
    int chunk_;
    int periodMs_;
    bool sent_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> closed_{false};
    std::atomic<int> reads_{0};
    mutable std::mutex mutex_;
    std::vector<PaceClock::time_point> times_;
    std::thread thread_;
};

class SimulatorPace : public testsupport::SimulatorFixture {
protected:
    MixerSimulator::Options simulatorOptions() const override {
        auto o = SimulatorFixture::simulatorOptions();
        o.maxPendingOutput = 1024 * 1024;
        o.stallMs = 600000;  // the slow reader stays for the whole test
        return o;
    }
    // Sends one cut and waits for the watch to see it; its time in ms, or -1.
    double cut(RawClient& cutter, const ProgramWatch& watch, int timeoutMs = 20000) {
        const int before = watch.seen();
        const auto t0 = PaceClock::now();
        if (!cutter.sendAll(*Wire::pack(Cmd("cutTransition", kSet, {JV(0)})))) return -1;
        return watch.waitPast(before, timeoutMs) ? paceMsSince(t0) : -1;
    }
};

}  // namespace

// A client that keeps far more output waiting than it takes, reading 64 KiB
// every 2 s, holds no one's cut: each cut, sent a quarter into one of its
// pauses, reaches a client that reads before the slow one reads again. The
// first cut that meets its full output may wait `holdMs` for it; after that
// the slow client lags and writes go on without it. The slow client's own
// questions are answered as it takes its output.
TEST_F(SimulatorPace, SlowReaderHoldsNoCut) {
    ProgramWatch watch(port());
    RawClient cutter(port());
    ASSERT_TRUE(watch.connected() && cutter.connected());
    ASSERT_TRUE(testsupport::waitUntil([&] { return sim->clientCount() == 2; }));
    std::vector<double> baseline;
    for (int i = 0; i < 3; ++i) baseline.push_back(cut(cutter, watch));

    constexpr int periodMs = 2000;
    SlowReader slow(port(), 65536, periodMs, 600);
    ASSERT_TRUE(slow.ready());
    // Its output fills to the full mark, where its own questions wait.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sim->pendingOutput() >= 512 * 1024; }, 20000))
        << sim->pendingOutput();
    slow.startReading();

    struct Timed {
        PaceClock::time_point sent;
        double ms;
    };
    std::vector<Timed> cuts;
    for (int i = 0; i < 4; ++i) {
        const int reads = slow.reads();
        ASSERT_TRUE(testsupport::waitUntil([&] { return slow.reads() > reads; }, 20000));
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs / 4));
        const auto sent = PaceClock::now();
        cuts.push_back({sent, cut(cutter, watch)});
    }
    const auto readTimes = slow.readTimes();
    const bool slowClosed = slow.closed();
    slow.finish();
    // What it took was made up with answers to its further questions.
    const qint64 waiting = sim->pendingOutput();

    for (double ms : baseline) ASSERT_GE(ms, 0) << "a cut before the slow client came was lost";
    for (size_t i = 0; i < cuts.size(); ++i) {
        ASSERT_GE(cuts[i].ms, 0) << "cut " << i << " never arrived";
        const auto arrived = cuts[i].sent + std::chrono::microseconds(qint64(cuts[i].ms * 1000));
        for (const auto& t : readTimes)
            EXPECT_FALSE(t > cuts[i].sent && t < arrived)
                << "cut " << i << " (" << cuts[i].ms << " ms) waited for the slow client's read";
    }
    EXPECT_GE(readTimes.size(), cuts.size());
    EXPECT_FALSE(slowClosed) << "the slow client was dropped";
    EXPECT_GE(waiting, 512 * 1024 - 65536) << "its own questions waited although it read";
    EXPECT_EQ(sim->clientCount(), 3);
}

namespace {

// The limit and the stall time as shipped, and a long hold: a write that
// waits for a client trusted to keep up waits until that client is let go.
class SimulatorPaceHold : public SimulatorPace {
protected:
    MixerSimulator::Options simulatorOptions() const override {
        auto o = SimulatorFixture::simulatorOptions();
        o.holdMs = 8000;
        return o;
    }
};

}  // namespace

// With the shipped limits, a client that takes 64 KiB every 2 s of a full
// output is let go after about a stall time, while one that takes 64 KiB
// every 100 ms of the same is kept. A client that never reads and connects
// the moment the slow one was let go is not trusted as a new one: once its
// output is full, a cut goes on at once instead of waiting for it until it is
// let go in its turn.
TEST_F(SimulatorPaceHold, SlowReaderIsLetGoAndAQuickReturnHoldsNoCut) {
    const MixerSimulator::Options shipped;
    ASSERT_EQ(shipped.stallMs, 3000);
    ASSERT_EQ(shipped.maxPendingOutput, 4 * 1024 * 1024);
    // The time this test's own set-up takes (four clients, their outputs
    // asked full) scales what a busy machine adds to the stall time.
    QElapsedTimer setUp;
    setUp.start();
    ProgramWatch watch(port());
    RawClient cutter(port());
    ASSERT_TRUE(watch.connected() && cutter.connected());
    SlowReader slow(port(), 65536, 2000, 600);
    auto steady = std::make_unique<SlowReader>(port(), 65536, 100, 600);
    ASSERT_TRUE(slow.ready() && steady->ready());
    ASSERT_TRUE(testsupport::waitUntil([&] { return sim->clientCount() == 4; }));
    slow.startReading();
    steady->startReading();
    const qint64 setUpMs = setUp.elapsed();

    // Their outputs are full from the start: the simulator lets one go
    // within a stall time and a check, and it is the slow one (which learns
    // of it only when it has read what was sent before the end).
    QElapsedTimer running;
    running.start();
    const bool oneLetGo = testsupport::waitUntil([&] { return sim->clientCount() < 4; }, 30000);
    const qint64 letGoAfterMs = running.elapsed();
    const bool letGo = testsupport::waitUntil([&] { return slow.closed(); }, 30000);
    const bool steadyClosed = steady->closed();
    steady.reset();  // its output no longer counts below
    ASSERT_TRUE(testsupport::waitUntil([&] { return sim->clientCount() == 2; }));

    // Back at once, never reading: 9.6 MB of answers asked for.
    RawClient back(port(), 4096);
    ASSERT_TRUE(back.connected());
    QByteArray asks;
    for (int n = 0; n < 600; ++n) Wire::packInto(Cmd("paceText", kGet), asks);
    ASSERT_TRUE(back.sendAll(asks));
    // Full, and settled: the system has taken what it takes of it.
    qint64 settled = -1;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const qint64 before = settled;
            settled = sim->pendingOutput();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return settled >= 2 * 1024 * 1024 && settled == before;
        },
        20000))
        << settled << " clients " << sim->clientCount();
    const double ms = cut(cutter, watch);
    // Were it trusted, the cut would wait for it until it is let go itself.
    const bool backStillThere = sim->clientCount() == 3;

    ASSERT_TRUE(oneLetGo && letGo) << "a client taking 64 KiB every 2 s was kept";
    EXPECT_LT(letGoAfterMs, shipped.stallMs * 5 / 2 + 4 * setUpMs)
        << "the slow client was let go late (set-up " << setUpMs << " ms)";
    EXPECT_FALSE(steadyClosed) << "a client taking 64 KiB every 100 ms was let go";
    ASSERT_GE(ms, 0) << "the cut never arrived";
    EXPECT_TRUE(backStillThere) << "the cut (" << ms << " ms) waited for the client that came back";
}
