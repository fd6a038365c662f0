// Change notification figures: one received batch that changes one key, with
// 500 controls alive, each showing one key of a state of 2000 keys.
//   bound through MixerBinding (refreshed only when their key changed)
//                                               goal < 200 us per publish
//   baseline, same run: every control listens to stateChanged and re-reads
//   its value on every publish (what views did before the changed-key set)
//   and the publish alone, with nobody listening
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "base/Settings.h"
#include "connection/LinkPort.h"
#include "connection/Mixer.h"
#include "connection/MixerBinding.h"

namespace {

constexpr int kStateKeys = 2000;
constexpr int kControls = 500;

// A link that delivers what the bench hands it and sends nowhere.
class BenchLink : public LinkPort {
public:
    void connect(const QString&) override {}
    void disconnect() override {}
    void send(const QList<Cmd>&) override {}
    void sendLatest(const QString&, const Cmd&) override {}
    void deliver(const QList<Cmd>& cmds) { onReceive(cmds); }
};

// What a control does on a refresh: read its value and keep it for showing.
struct Control {
    QString id;
    int index = 0;
    QList<JV> shown;
    long refreshes = 0;
    void refresh(const Mixer& m) {
        shown = m.val(id, index);
        ++refreshes;
    }
};

enum class Listeners { none, bound, everyControlReReads };

struct Fixture {
    explicit Fixture(Listeners how) {
        auto l = std::make_unique<BenchLink>();
        link = l.get();
        Mixer::Deps deps;
        deps.link = std::move(l);
        deps.timing.pollMs = 3600000;
        deps.timing.meterMs = 3600000;
        mixer = std::make_unique<Mixer>(std::move(deps));
        link->onState(LinkState::connected("bench"));

        // The state: faders of 500 channels (one per control) among 1500
        // other indexed parameters.
        QList<Cmd> fill;
        for (int i = 0; i < kStateKeys; ++i) {
            const QString id = i < kControls ? QStringLiteral("audioMixerFader") : QStringLiteral("keyEnable");
            fill << Cmd(id, "pus", {JV(i), JV(double(i) / 8), JV("x")});
        }
        link->deliver(fill);

        controls.resize(kControls);
        for (int i = 0; i < kControls; ++i) {
            Control& c = controls[size_t(i)];
            c.id = QStringLiteral("audioMixerFader");
            c.index = i;
            contexts.push_back(std::make_unique<QObject>());
            QObject* context = contexts.back().get();
            Mixer& m = *mixer;
            if (how == Listeners::bound) {
                MixerBinding::bind(m, c.id, c.index, context, [&c, &m] { c.refresh(m); });
            } else if (how == Listeners::everyControlReReads) {
                QObject::connect(&m, &Mixer::stateChanged, context, [&c, &m] { c.refresh(m); });
                c.refresh(m);
            }
        }
    }
    ~Fixture() {
        contexts.clear();
        mixer.reset();
    }

    long refreshes() const {
        long n = 0;
        for (const Control& c : controls) n += c.refreshes;
        return n;
    }

    std::unique_ptr<Mixer> mixer;
    BenchLink* link = nullptr;
    std::vector<Control> controls;
    std::vector<std::unique_ptr<QObject>> contexts;
};

// Refreshes per publish of the last run, by Listeners.
double refreshesPerPublish[3] = {};

// One batch of one command that changes the fader shown by control 250.
void publishOneKey(benchmark::State& state, Listeners how) {
    Fixture f(how);
    const QList<Cmd> a{Cmd("audioMixerFader", "pus", {JV(250), JV(-10.0), JV("x")})};
    const QList<Cmd> b{Cmd("audioMixerFader", "pus", {JV(250), JV(-20.0), JV("x")})};
    const long before = f.refreshes();
    bool flip = false;
    for (auto _ : state) {
        f.link->deliver(flip ? a : b);
        flip = !flip;
    }
    const double perPublish = double(f.refreshes() - before) / double(state.iterations());
    state.counters["refreshes/publish"] = perPublish;
    refreshesPerPublish[int(how)] = perPublish;
}

void BM_PublishOneKeyBound(benchmark::State& s) { publishOneKey(s, Listeners::bound); }
void BM_PublishOneKeyEveryControlReReads(benchmark::State& s) { publishOneKey(s, Listeners::everyControlReReads); }
void BM_PublishOneKeyNobodyListens(benchmark::State& s) { publishOneKey(s, Listeners::none); }

BENCHMARK(BM_PublishOneKeyBound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PublishOneKeyEveryControlReReads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PublishOneKeyNobodyListens)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Never touch the user's settings or debug log.
    const auto home = bench::privateHome();
    QCoreApplication app(argc, argv);
    bench::nameApplication();
    Settings::shared().clear();

    CollectingReporter reporter(/*cpuTime=*/false);
    if (!runBenchmarksWithMedians(argc, argv, reporter)) return 1;

    auto median = [&](const std::string& name) {
        const double m = reporter.seconds[name + "_median"];
        return m > 0 ? m : reporter.seconds[name];
    };
    const double bound = median("BM_PublishOneKeyBound");
    const double all = median("BM_PublishOneKeyEveryControlReReads");
    const double alone = median("BM_PublishOneKeyNobodyListens");
    // Times are reported in the benchmark's unit (microseconds).
    if (bound > 0 && all > 0) {
        std::printf(
            "one publish, one changed key, %d controls bound: %.2f us (goal < 200 us%s), %g refreshes/publish\n",
            kControls, bound, bound < 200 ? ", met" : ", MISSED", refreshesPerPublish[int(Listeners::bound)]);
        std::printf("  every control re-reads (baseline, same run): %.2f us, %g refreshes/publish: %.0fx the bound\n",
                    all, refreshesPerPublish[int(Listeners::everyControlReReads)], all / bound);
        std::printf("  the publish alone, nobody listening: %.2f us\n", alone);
    }
    return 0;
}
