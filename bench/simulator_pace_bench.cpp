// The app's cuts on the simulator beside a client that reads slowly or not at
// all: figures beside a baseline measured in the same run.
//  The app's own link (a Mixer on the real link) cuts; a client that reads
//  everything times each cut until it sees "pgmIndex" change (goal: every cut
//  within 100 ms).
//  0. Baseline: the app and the watching client alone.
//  1. Beside a client that asks for 9.6 MB of answers and takes 64 KiB every
//     2 s, connecting again the moment it is let go.
//  2. Beside a client that asks for 9.6 MB of answers and never reads,
//     connecting again the moment it is let go.
// Arguments: [cuts, default 60] [ms between cuts, default 450]. The limits
// of the simulator are the shipped ones.
#include <poll.h>

#include <QCoreApplication>
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "connection/LinkPort.h"
#include "connection/Mixer.h"
#include "connection/Wire.h"
#include "simulator/Simulator.h"
#include "support/RawClient.h"

namespace {

using bench::nowMs;
using testsupport::ProgramWatch;
using testsupport::RawClient;

enum class Reads { slow, never };

// The client that asks for far more than it takes; when the simulator lets
// it go (its client count falls back to `others`), it connects again at once.
class Disturber {
public:
    Disturber(const MixerSimulator& sim, int others, Reads kind)
        : sim_(sim), others_(others), kind_(kind), thread_([this] { run(); }) {}
    ~Disturber() {
        stop_ = true;
        thread_.join();
    }
    int connections() const { return connections_.load(); }
    double lastConnectedMs() const { return lastConnected_.load(); }

private:
    void run() {
        QByteArray asks;
        for (int n = 0; n < 600; ++n) Wire::packInto(Cmd(QStringLiteral("paceText"), QStringLiteral("get")), asks);
        std::vector<char> chunk(65536);
        while (!stop_.load()) {
            RawClient c(sim_.port(), kind_ == Reads::slow ? 65536 : 4096);
            if (!c.connected() || !c.sendAll(asks, &stop_)) return;
            ++connections_;
            const double t0 = nowMs();
            lastConnected_ = t0;
            // Wait until the simulator has taken it in, then until it lets it go.
            while (!stop_.load() && sim_.clientCount() <= others_ && nowMs() - t0 < 5000)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            double nextRead = nowMs() + 2000;
            while (!stop_.load() && sim_.clientCount() > others_) {
                if (kind_ == Reads::slow && nowMs() >= nextRead) {
                    if (::recv(c.fd(), chunk.data(), chunk.size(), MSG_DONTWAIT) == 0) break;
                    nextRead += 2000;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    const MixerSimulator& sim_;
    int others_;
    Reads kind_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<double> lastConnected_{0};
    std::thread thread_;
};

struct CutFigures {
    std::vector<double> ms;
    int lost = 0;
};

// `count` cuts of the app, `gapMs` apart (with a little jitter, so that they
// fall on every phase of the disturber's reads).
CutFigures cuts(Mixer& m, const ProgramWatch& w, int count, int gapMs, const Disturber* d = nullptr) {
    CutFigures f;
    std::mt19937 jitter(59);
    for (int i = 0; i < count; ++i) {
        bench::pump(gapMs + int(jitter() % 100), 200);
        const int before = w.seen();
        const double t0 = nowMs();
        m.cut();
        if (bench::pumpUntil([&] { return w.seen() > before; }, 10000, 20)) {
            f.ms.push_back(nowMs() - t0);
            if (f.ms.back() > 100)
                std::printf("  cut %d: %.1f ms%s\n", i, f.ms.back(),
                            d ? qPrintable(QStringLiteral(", sent %1 ms after the client's latest connection")
                                               .arg(t0 - d->lastConnectedMs(), 0, 'f', 0))
                              : "");
        } else
            ++f.lost;
    }
    return f;
}

void print(const char* what, const CutFigures& f, int count, int connections) {
    const bench::Stats s = bench::stats(f.ms);
    const int within = int(std::count_if(f.ms.begin(), f.ms.end(), [](double ms) { return ms <= 100; }));
    std::printf("  %-44s %2d of %2d within 100 ms, %d lost; median %7.2f ms  p99 %7.2f ms  max %7.2f ms", what, within,
                count, f.lost, s.median, s.p99, s.max);
    if (connections > 0) std::printf("  (%d connections of the client)", connections);
    std::printf("\n  goal every cut within 100 ms: %s\n", within == count ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it comes, also into a file
    const auto home = bench::privateHome();
    QCoreApplication app(argc, argv);
    bench::nameApplication();
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int gapMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 450;

    MixerSimulator::Options o;
    o.port = 0;
    MixerSimulator sim(o);
    if (!sim.start()) {
        std::printf("the simulator did not start\n");
        return 0;
    }
    Mixer::Deps deps;
    deps.link = std::make_unique<DuRazizaLinkPort>();
    Mixer m(std::move(deps));
    m.connect(QStringLiteral("127.0.0.1:") + QString::number(sim.port()));
    if (!bench::pumpUntil([&] { return m.synced(); }, 15000)) {
        std::printf("the app did not read the simulator's state\n");
        return 0;
    }
    ProgramWatch watcher(sim.port());
    {  // the value the disturbing clients ask for: 16,000 characters
        RawClient setter(sim.port());
        setter.sendAll(*Wire::pack(
            Cmd(QStringLiteral("paceText"), QStringLiteral("set"), {JV(QString(16000, QLatin1Char('p')))})));
        bench::pump(200);
    }
    bench::pumpUntil([&] { return sim.clientCount() == 2; }, 5000);
    std::printf("the app's cuts on the simulator, seen by a client that reads everything (%d cuts, %d ms apart):\n",
                count, gapMs);

    print("the app and the watching client alone", cuts(m, watcher, count, gapMs), count, 0);
    {
        Disturber slow(sim, 2, Reads::slow);
        bench::pump(1000);
        const CutFigures f = cuts(m, watcher, count, gapMs, &slow);
        print("beside a client taking 64 KiB every 2 s", f, count, slow.connections());
    }
    bench::pumpUntil([&] { return sim.clientCount() == 2; }, 10000);
    {
        Disturber never(sim, 2, Reads::never);
        bench::pump(1000);
        const CutFigures f = cuts(m, watcher, count, gapMs, &never);
        print("beside a client that never reads, back at once", f, count, never.connections());
    }
    std::printf("  the app's link %s\n", m.link().kind() == LinkState::Kind::connected ? "up" : "DOWN");
    m.disconnect();
    sim.stop();
    return 0;
}
