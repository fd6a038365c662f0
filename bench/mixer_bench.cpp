// Mixer figures:
//   apply of a read-out-sized batch (2000 commands, indexed and global), every
//     value changed                       goal < 1.5 ms
//   the same batch when nothing changed   goal < 0.5 ms, no change notification
//     (both with every command's protocol-log line, and beside a baseline
//     measured in the same run: the same 2000 keys stored into a plain hash,
//     no logging, no checks)
//   connect -> synced against the simulator (real link, real timing)
//                                         goal within 100 ms of 1.6 s
//   round trip set -> simulator -> push stored by a second mixer, idle link
//                                         goal p99 < 25 ms
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "base/Settings.h"
#include "connection/LinkPort.h"
#include "connection/LogBook.h"
#include "connection/Mixer.h"
#include "simulator/Simulator.h"

namespace {

bool waitUntil(const std::function<bool()>& done, int ms) { return bench::pumpUntil(done, ms, 100); }

// A link that delivers what the bench hands it and sends nowhere.
class BenchLink : public LinkPort {
public:
    void connect(const QString&) override {}
    void disconnect() override {}
    void send(const QList<Cmd>&) override {}
    void sendLatest(const QString&, const Cmd&) override {}
    void deliver(const QList<Cmd>& cmds) { onReceive(cmds); }
};

// What a read-out brings: indexed catalog parameters, pushed-indexed ids and
// plain globals, with texts, numbers, flags and source lists. `salt` changes
// every value while keeping every key.
QList<Cmd> readoutBatch(int salt) {
    QList<Cmd> out;
    out.reserve(2000);
    const char* indexed[] = {"keyEnable",       "lumaClip",           "dskRate", "multiSourceWindowSize",
                             "audioMixerFader", "audioMixerPanning",  "still",   "ptzInfo",
                             "macroInfos",      "liveStreamOutputUrl"};
    int i = 0;
    while (out.size() < 2000) {
        const int k = i % 4;
        if (k == 3) {
            out << Cmd(QStringLiteral("globalParam%1").arg(i), "pus",
                       {JV(QStringLiteral("%1,%2,%3").arg(i).arg(salt).arg(i + 2))});
        } else {
            const QString id = QString::fromLatin1(indexed[i % 10]);
            out << Cmd(id, "pus", {JV(i / 10), JV(double(salt + i) / 4), JV(i % 2 == 0), JV("name")});
        }
        ++i;
    }
    return out;
}

struct Fixture {
    Fixture() {
        auto l = std::make_unique<BenchLink>();
        link = l.get();
        Mixer::Deps deps;
        deps.link = std::move(l);
        deps.timing.pollMs = 3600000;
        deps.timing.meterMs = 3600000;
        // The batch's plain globals and indices are made up: all are kept, as
        // a switcher's own keys are.
        deps.maxExtraKeys = 1000000;
        mixer = std::make_unique<Mixer>(std::move(deps));
        link->onState(LinkState::connected("bench"));
        QObject::connect(mixer.get(), &Mixer::stateChanged, [this] { ++notifications; });
    }
    std::unique_ptr<Mixer> mixer;
    BenchLink* link = nullptr;
    long notifications = 0;
};

void BM_ApplyChanged(benchmark::State& state) {
    Fixture f;
    const QList<Cmd> a = readoutBatch(1), b = readoutBatch(2);
    f.link->deliver(a);
    bool flip = false;
    for (auto _ : state) {
        f.link->deliver(flip ? a : b);
        flip = !flip;
    }
    state.counters["notifications/batch"] = double(f.notifications - 1) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * a.size());
}

void BM_ApplyUnchanged(benchmark::State& state) {
    Fixture f;
    const QList<Cmd> a = readoutBatch(1);
    f.link->deliver(a);
    const long before = f.notifications;
    for (auto _ : state) f.link->deliver(a);
    state.counters["notifications"] = double(f.notifications - before);
    state.SetItemsProcessed(state.iterations() * a.size());
}

// Baseline: the same keys stored into a plain hash, nothing else.
void BM_BaselineHashStore(benchmark::State& state) {
    const QList<Cmd> a = readoutBatch(1), b = readoutBatch(2);
    QHash<QString, QList<JV>> h;
    bool flip = false;
    for (auto _ : state) {
        for (const Cmd& c : flip ? a : b) {
            if (c.id.startsWith(QLatin1String("globalParam")))
                h.insert(c.id, c.value);
            else
                h.insert(c.id + u'#' + QString::number(*c.value.first().asInt()), c.value.mid(1));
        }
        flip = !flip;
        benchmark::DoNotOptimize(h);
    }
    state.SetItemsProcessed(state.iterations() * a.size());
}

// The protocol-log lines of a received batch (LogBook.addCommands, which
// also hands them to the debug log), alone.
void BM_BaselineLogLines(benchmark::State& state) {
    const QList<Cmd> a = readoutBatch(1);
    LogBook log;
    for (auto _ : state) log.addCommands(QStringLiteral("←"), a, 0, a.size());
    state.SetItemsProcessed(state.iterations() * a.size());
}

BENCHMARK(BM_ApplyChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineHashStore)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineLogLines)->Unit(benchmark::kMicrosecond);

std::unique_ptr<Mixer> realMixer(bool quiet = false) {
    Mixer::Deps deps;
    deps.link = std::make_unique<DuRazizaLinkPort>();
    if (quiet) {  // no status poll and no meter requests: nothing else on the link
        deps.timing.pollMs = 3600000;
        deps.timing.meterMs = 3600000;
    }
    return std::make_unique<Mixer>(std::move(deps));
}

// connect -> synced, measured from the link reporting connected.
void connectToSynced(const QString& address) {
    std::vector<double> ms;
    for (int run = 0; run < 5; ++run) {
        auto m = realMixer();
        QElapsedTimer t;
        QObject::connect(m.get(), &Mixer::linkChanged, m.get(), [&] {
            if (m->link().kind() == LinkState::Kind::connected) t.start();
        });
        m->connect(address);
        if (!waitUntil([&] { return m->synced(); }, 10000)) {
            std::printf("connect -> synced: no sync within 10 s\n");
            return;
        }
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    double worst = 0;
    for (double x : ms) worst = std::max(worst, std::abs(x - 1600));
    std::printf("connect -> synced: ");
    for (double x : ms) std::printf("%.1f ms ", x);
    std::printf("| worst deviation from 1600 ms: %.1f ms (goal < 100 ms%s)\n", worst,
                worst < 100 ? ", met" : ", MISSED");
}

// set on one mixer -> simulator -> push stored by another mixer.
void roundTrip(const QString& address, bool quiet) {
    auto a = realMixer(quiet);
    auto b = realMixer(quiet);
    a->connect(address);
    b->connect(address);
    if (!waitUntil([&] { return a->synced() && b->synced(); }, 10000)) {
        std::printf("round trip: no sync\n");
        return;
    }
    waitUntil([] { return false; }, 300);  // let the read-out answers drain
    std::vector<double> ms;
    for (int i = 0; i < 300; ++i) {
        const QList<JV> value{JV(-40.0 + (i % 80) / 2.0 + 0.25)};
        QElapsedTimer t;
        t.start();
        a->set("audioMixerFader", 1, value, false);
        if (!waitUntil([&] { return b->val("audioMixerFader", 1) == value; }, 2000)) {
            const QList<JV> got = b->val("audioMixerFader", 1);
            std::printf("round trip: push %d lost (a %d %s, b %d %s, b holds %s, wanted %s)\n", i,
                        int(a->link().kind()), qPrintable(a->link().reason()), int(b->link().kind()),
                        qPrintable(b->link().reason()), qPrintable(Cmd("v", "", got).text()),
                        qPrintable(Cmd("v", "", value).text()));
            return;
        }
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        waitUntil([] { return false; }, 5);  // idle link between round trips
    }
    std::sort(ms.begin(), ms.end());
    const double p50 = ms[ms.size() / 2], p90 = ms[size_t(ms.size() * 0.9)], p99 = ms[size_t(ms.size() * 0.99)];
    std::printf(
        "round trip set -> push stored (300, %s): p50 %.2f ms, p90 %.2f ms, p99 %.2f ms, max %.2f ms "
        "(goal p99 < 25 ms%s)\n",
        quiet ? "no poll/meter traffic" : "with poll and meter traffic", p50, p90, p99, ms.back(),
        p99 < 25 ? ", met" : ", MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    // Never touch the user's settings or debug log.
    const auto home = bench::privateHome();
    QCoreApplication app(argc, argv);
    bench::nameApplication();
    Settings::shared().clear();

    CollectingReporter reporter(/*cpuTime=*/false);
    if (!runBenchmarksWithMedians(argc, argv, reporter)) return 1;

    const double changed = reporter.seconds["BM_ApplyChanged_median"] > 0 ? reporter.seconds["BM_ApplyChanged_median"]
                                                                          : reporter.seconds["BM_ApplyChanged"];
    const double unchanged = reporter.seconds["BM_ApplyUnchanged_median"] > 0
                                 ? reporter.seconds["BM_ApplyUnchanged_median"]
                                 : reporter.seconds["BM_ApplyUnchanged"];
    const double base = reporter.seconds["BM_BaselineHashStore_median"] > 0
                            ? reporter.seconds["BM_BaselineHashStore_median"]
                            : reporter.seconds["BM_BaselineHashStore"];
    const double logs = reporter.seconds["BM_BaselineLogLines_median"] > 0
                            ? reporter.seconds["BM_BaselineLogLines_median"]
                            : reporter.seconds["BM_BaselineLogLines"];
    if (logs > 0)
        std::printf(
            "2000 protocol-log lines alone: %.0f us; apply without them: changed ~%.0f us, unchanged ~%.0f us\n", logs,
            changed - logs, unchanged - logs);
    // Times are reported in the benchmark's unit (microseconds).
    if (changed > 0 && base > 0) {
        std::printf("apply 2000 changed: %.0f us (goal < 1500 us%s); plain hash store %.0f us, %.1fx\n", changed,
                    changed < 1500 ? ", met" : ", MISSED", base, changed / base);
    }
    if (unchanged > 0 && base > 0) {
        double notes = 0;
        for (const auto& [k, v] : reporter.counters)
            if (k.rfind("BM_ApplyUnchanged", 0) == 0 && k.find(".notifications") != std::string::npos)
                notes = std::max(notes, v);
        std::printf(
            "apply 2000 unchanged: %.0f us (goal < 500 us%s); plain hash store %.0f us, %.1fx; %g notifications\n",
            unchanged, unchanged < 500 ? ", met" : ", MISSED", base, unchanged / base, notes);
    }

    MixerSimulator sim(MixerSimulator::Options{0, {}});
    if (!sim.start()) {
        std::printf("simulator did not start\n");
        return 0;
    }
    const QString address = QStringLiteral("127.0.0.1:") + QString::number(sim.port());
    connectToSynced(address);
    roundTrip(address, true);
    roundTrip(address, false);
    sim.stop();
    return 0;
}
