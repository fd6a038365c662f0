// MultiSource preset figures:
//   load of 100 presets of 112 keys (read the setting, parse, build)   goal < 20 ms
//   save of the same list (serialise, Settings; the settings' writer thread
//     syncs it to disk)        goal < 5 ms on the main thread; and until on disk
//     (with the stored text's size)
//   apply of a 112-key layout on the main thread                       goal < 1 ms
//   one undo snapshot of a 112-key buffer (a buffer write that takes
//     one, against the same write without)                             goal < 50 us
//   glide step lateness against the plan over 50 one-second glides    goal p99 < 4 ms
//   Cut to final write of a d = 0.5 glide                              goal 0.52 s ± 10 ms
//     both beside the same run's baseline: the same steps as chained
//     relative 83 ms timers (their drift per glide, and the ratio)
// TAVINOR_BENCH_GLIDES changes the number of timed glides (default 50).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "BenchSupport.h"
#include "base/Settings.h"
#include "connection/LinkPort.h"
#include "connection/Mixer.h"
#include "multisource/GlidePlan.h"
#include "multisource/GlideRunner.h"
#include "multisource/MSPresetStore.h"

namespace {

// A link that delivers what the bench hands it and sends nowhere.
class BenchLink : public LinkPort {
public:
    void connect(const QString&) override {}
    void disconnect() override {}
    void send(const QList<Cmd>&) override {}
    void sendLatest(const QString&, const Cmd&) override {}
    void deliver(const QList<Cmd>& cmds) { onReceive(cmds); }
    void up() {
        if (onState) onState(LinkState::connected(QStringLiteral("bench")));
    }
};

Cmd pus(const QString& id, const QList<JV>& v) { return Cmd(id, QStringLiteral("pus"), v); }

// 2 + 6 + 13 × 8 = 112 keys.
MSPreset::Values fullLayout(double salt) {
    MSPreset::Values v;
    v.insert(QStringLiteral("multiSourceFillSource"), {JV(2001)});
    v.insert(QStringLiteral("multiSourcePlaceIn"), {JV(0)});
    for (int c = 0; c < 2; ++c)
        for (const char* id : {"colorHue", "colorSaturation", "colorBrightness"})
            v.insert(QString::fromLatin1(id) + u'#' + QString::number(c), {JV(salt + c)});
    const char* window[] = {
        "multiSourceWindowEnable",          "multiSourceWindowSource",    "multiSourceWindowXPosition",
        "multiSourceWindowYPosition",       "multiSourceWindowSize",      "multiSourceWindowCropLeft",
        "multiSourceWindowCropRight",       "multiSourceWindowCropTop",   "multiSourceWindowCropBottom",
        "multiSourceWindowBorderWidth",     "multiSourceWindowBorderHue", "multiSourceWindowBorderSaturation",
        "multiSourceWindowBorderBrightness"};
    for (int w = 0; w < 8; ++w)
        for (const char* id : window)
            v.insert(QString::fromLatin1(id) + u'#' + QString::number(w), {JV(salt + w * 1.25)});
    return v;
}

struct Connected {
    std::unique_ptr<Mixer> mixer;
    BenchLink* link = nullptr;
    Connected() {
        auto l = std::make_unique<BenchLink>();
        link = l.get();
        Mixer::Deps deps;
        deps.link = std::move(l);
        deps.timing.pollMs = 3600000;
        deps.timing.meterMs = 3600000;
        mixer = std::make_unique<Mixer>(std::move(deps));
        link->up();
        QList<Cmd> cmds{pus("multiSourceWindowCount", {JV(8)}), pus("pgmIndex", {JV(1)})};
        link->deliver(cmds);
    }
};

void storeHundred() {
    QList<MSPreset> list;
    for (int i = 0; i < 100; ++i)
        list.append(MSPreset{QUuid::createUuid(), QStringLiteral("Preset %1").arg(i), fullLayout(i * 0.5)});
    Settings::shared().set(MSSettings::presets, QString::fromUtf8(MSPresetStore::encode(list)));
    Settings::shared().sync();
}

void BM_LoadHundredPresets(benchmark::State& state) {
    storeHundred();
    for (auto _ : state) {
        MSPresetStore store;
        benchmark::DoNotOptimize(store.presets().size());
    }
    state.counters["textBytes"] = double(Settings::shared().get(MSSettings::presets).toUtf8().size());
}

void BM_SaveHundredPresets(benchmark::State& state) {
    storeHundred();
    MSPresetStore store;
    int i = 0;
    for (auto _ : state) {
        // Every rename rewrites the whole list; the settings' writer thread
        // syncs it to disk.
        store.rename(store.presets().first(), QStringLiteral("Name %1").arg(++i));
    }
}

// The same, waiting each time until the file is on disk.
void BM_SaveHundredPresetsToDisk(benchmark::State& state) {
    storeHundred();
    MSPresetStore store;
    int i = 0;
    for (auto _ : state) {
        store.rename(store.presets().first(), QStringLiteral("Name %1").arg(++i));
        bench::settingsOnDisk();
    }
}

// The two halves of a save: the text alone, and the settings write with its
// hand-over to the writer thread.
void BM_EncodeHundredPresets(benchmark::State& state) {
    storeHundred();
    MSPresetStore store;
    for (auto _ : state) benchmark::DoNotOptimize(MSPresetStore::encode(store.presets()));
}
void BM_SettingsWriteAndSync(benchmark::State& state) {
    storeHundred();
    const QString text = Settings::shared().get(MSSettings::presets);
    int i = 0;
    for (auto _ : state) {
        Settings::shared().set(MSSettings::presets, text + QString::number(++i % 2));
        Settings::shared().sync();
    }
}

void BM_Apply112(benchmark::State& state) {
    Connected c;
    const MSPreset::Values layout = fullLayout(3);
    for (auto _ : state) MSPresetStore::apply(layout, *c.mixer);
}

// A buffer write with an open edit buffer; `snapshot` lets the clock run
// past the 0.8 s spacing before each write, so each takes one.
void undoWrite(benchmark::State& state, bool snapshot) {
    Connected c;
    qint64 now = 0;
    MSPresetStore store([&] { return now; });
    MSPresetStore::apply(fullLayout(1), *c.mixer);
    store.add(QStringLiteral("A"), *c.mixer);
    store.edit(store.presets().first(), *c.mixer);
    int v = 0;
    for (auto _ : state) {
        if (snapshot) now += 1000;
        c.mixer->set(QStringLiteral("multiSourceWindowSize"), 0, {JV(++v % 100)});
    }
    state.counters["depth"] = store.undoDepth();
}
void BM_BufferWriteWithSnapshot(benchmark::State& state) { undoWrite(state, true); }
void BM_BufferWriteWithoutSnapshot(benchmark::State& state) { undoWrite(state, false); }

}  // namespace

BENCHMARK(BM_LoadHundredPresets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveHundredPresets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveHundredPresetsToDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeHundredPresets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsWriteAndSync)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Apply112)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BufferWriteWithSnapshot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BufferWriteWithoutSnapshot)->Unit(benchmark::kMicrosecond);

namespace {

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, size_t(std::ceil(p * double(v.size()))) - 1);
    return v[at];
}

void runUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Glides of d = 1 s (12 events each) with the real timings; lateness of every
// event against its plan, and the drift of the final event.
void glideLateness(int glides) {
    Connected c;
    MSPresetStore store;
    MSPresetStore::apply(fullLayout(0), *c.mixer);
    store.add(QStringLiteral("A"), *c.mixer);
    MSPresetStore::apply(fullLayout(40), *c.mixer);
    store.add(QStringLiteral("B"), *c.mixer);
    store.setGlideSeconds(1.0);
    std::vector<double> late, finalDrift;
    int lastEvent = -1;
    store.glideRunner().onEvent = [&](int event, qint64 planned, qint64 actual) {
        late.push_back(double(actual - planned) / 1e6);
        lastEvent = event;
        if (event == 11) finalDrift.push_back(double(actual - planned) / 1e6);
    };
    for (int i = 0; i < glides; ++i) {
        store.glide(store.presets()[i % 2], *c.mixer, 0.1);
        runUntil([&] { return !store.gliding(); });
    }
    (void)lastEvent;

    // Baseline: the same 12 events as a chain of relative timers.
    std::vector<double> baseLate, baseDrift;
    for (int i = 0; i < glides; ++i) {
        QElapsedTimer clock;
        clock.start();
        int event = 0;
        bool done = false;
        std::function<void()> next;
        next = [&] {
            const double planned = 100.0 + event * 1000.0 / 12;
            const double actual = double(clock.nsecsElapsed()) / 1e6;
            baseLate.push_back(actual - planned);
            if (++event == 12) {
                baseDrift.push_back(actual - planned);
                done = true;
                return;
            }
            QTimer::singleShot(83, Qt::PreciseTimer, next);
        };
        QTimer::singleShot(100, Qt::PreciseTimer, next);
        runUntil([&] { return done; });
    }
    auto mean = [](const std::vector<double>& v) {
        double s = 0;
        for (double x : v) s += x;
        return v.empty() ? 0 : s / double(v.size());
    };
    const double p99 = percentile(late, 0.99);
    std::printf(
        "glide step lateness over %d one-second glides (%zu events): p50 %.2f ms, p99 %.2f ms, max %.2f ms "
        "(goal p99 < 4 ms, %s)\n",
        glides, late.size(), percentile(late, 0.5), p99, percentile(late, 1.0), p99 < 4 ? "met" : "MISSED");
    std::printf(
        "  final write against its plan: mean %.2f ms, max %.2f ms; chained relative 83 ms timers: "
        "p99 lateness %.2f ms, final drift mean %.2f ms, max %.2f ms; |drift| ratio %.1fx\n",
        mean(finalDrift), percentile(finalDrift, 1.0), percentile(baseLate, 0.99), mean(baseDrift),
        percentile(baseDrift, 1.0),
        std::fabs(mean(finalDrift)) > 0.01 ? std::fabs(mean(baseDrift)) / std::fabs(mean(finalDrift)) : 0.0);
}

// Cut with MultiSource on both buses, different presets, d = 0.5: the time
// from the Cut to the final write.
void cutToFinal(int runs) {
    Connected c;
    c.link->deliver({pus("pgmIndex", {JV(5001)}), pus("pvwIndex", {JV(5001)})});
    MSPresetStore store;
    Mixer& m = *c.mixer;
    store.followTransitions(m);
    MSPresetStore::apply(fullLayout(0), m);
    store.add(QStringLiteral("A"), m);
    MSPresetStore::apply(fullLayout(40), m);
    store.add(QStringLiteral("B"), m);
    store.setGlideSeconds(0.5);
    store.press(store.presets()[0], m, true);
    store.press(store.presets()[1], m, false);
    QElapsedTimer clock;
    std::vector<double> finals;
    store.glideRunner().onEvent = [&](int event, qint64, qint64) {
        if (event == 5) finals.push_back(double(clock.nsecsElapsed()) / 1e6);
    };
    for (int i = 0; i < runs; ++i) {
        clock.start();
        m.cut();
        runUntil([&] { return !store.gliding(); });
    }
    const double target = 100.0 + 5 * 1000.0 / 12;
    const double worst = finals.empty() ? 0
                                        : std::max(std::fabs(*std::min_element(finals.begin(), finals.end()) - target),
                                                   std::fabs(*std::max_element(finals.begin(), finals.end()) - target));
    std::printf(
        "Cut to final write, d = 0.5, %d cuts: min %.2f ms, median %.2f ms, max %.2f ms (plan %.2f ms; goal "
        "520 ± 10 ms, %s)\n",
        runs, percentile(finals, 0.0001), percentile(finals, 0.5), percentile(finals, 1.0), target,
        worst <= 10 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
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
    storeHundred();
    const double bytes = double(Settings::shared().get(MSSettings::presets).toUtf8().size());
    const double load = median("BM_LoadHundredPresets"), save = median("BM_SaveHundredPresets");
    std::printf(
        "100 presets of 112 keys, stored text %.0f bytes: load %.2f ms (goal < 20 ms, %s), save %.2f ms "
        "(goal < 20 ms, %s)\n",
        bytes, load, load < 20 ? "met" : "MISSED", save, save < 20 ? "met" : "MISSED");
    std::printf("  save on the main thread %.2f ms (goal < 5 ms, %s); until the file is on disk %.2f ms\n", save,
                save < 5 ? "met" : "MISSED", median("BM_SaveHundredPresetsToDisk"));
    std::printf("  save split: serialising %.2f ms, settings write and hand-over to the writer %.2f ms\n",
                median("BM_EncodeHundredPresets"), median("BM_SettingsWriteAndSync"));
    const double apply = median("BM_Apply112");
    std::printf("apply of 112 keys: %.0f us (goal < 1000 us, %s)\n", apply, apply < 1000 ? "met" : "MISSED");
    const double with = median("BM_BufferWriteWithSnapshot"), without = median("BM_BufferWriteWithoutSnapshot");
    std::printf("undo snapshot of 112 keys: %.2f us (buffer write %.2f us with, %.2f us without; goal < 50 us, %s)\n",
                with - without, with, without, with - without < 50 ? "met" : "MISSED");

    bool ok = false;
    int glides = qEnvironmentVariableIntValue("TAVINOR_BENCH_GLIDES", &ok);
    if (!ok || glides <= 0) glides = 50;
    glideLateness(glides);
    cutToFinal(std::max(5, glides / 5));
    return 0;
}
