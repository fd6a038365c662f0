#pragma once
// Shared by the benchmark programs that print figures and ratios.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "connection/LinkPort.h"
#include "connection/Mixer.h"

// Prints the runs as usual and remembers each benchmark's time per iteration
// (CPU or wall time) and its counters: the median of the repetitions when
// there are several.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    explicit CollectingReporter(bool cpuTime) : cpuTime_(cpuTime) {}

    std::map<std::string, double> seconds;
    std::map<std::string, double> counters;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.run_name.str();
            const double t = cpuTime_ ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                seconds[name] = t;
            else if (r.run_type == Run::RT_Iteration && !seconds.count(name))
                seconds[name] = t;
            for (const auto& [k, v] : r.counters) counters[name + "." + k] = v.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    bool cpuTime_;
};

// Runs the registered benchmarks into `reporter`. Figures from one short run
// swing with the machine's load, so they repeat five times and report medians
// unless the caller chose the repetitions. False on unknown arguments.
inline bool runBenchmarksWithMedians(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5", aggregates = "--benchmark_display_aggregates_only=true";
    bool chosen = false;
    for (int i = 1; i < argc; ++i) chosen |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!chosen) {
        args.push_back(repetitions.data());
        args.push_back(aggregates.data());
    }
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

// ---------------------------------------------------------------- figures drivers

namespace bench {

// The process's resident memory in KiB (0 where it cannot be read).
inline long rssKb() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

inline qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
inline double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The live heap in KiB (what malloc has handed out and not taken back).
inline long heapKb() { return long(mallinfo2().uordblks / 1024); }

// Main-thread gaps of a 5 ms heartbeat (beyond its 5 ms), resident size and
// live heap, while the event loop runs for `ms`.
struct Watch {
    std::vector<double> gapsMs;
    long startKb = 0, endKb = 0, peakKb = 0, heapStartKb = 0, heapEndKb = 0;
};
inline Watch watchLoop(int ms) {
    Watch w;
    w.startKb = w.peakKb = rssKb();
    w.heapStartKb = heapKb();
    QEventLoop loop;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    double last = nowMs();
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const double now = nowMs();
        w.gapsMs.push_back(std::max(0.0, now - last - 5.0));
        last = now;
        w.peakKb = std::max(w.peakKb, rssKb());
    });
    beat.start(5);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    w.endKb = rssKb();
    w.heapEndKb = heapKb();
    return w;
}

// Median, 99th percentile and maximum of a series of samples.
struct Stats {
    double median = 0, p99 = 0, max = 0;
};
inline Stats stats(std::vector<double> v) {
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
    s.max = v.back();
    return s;
}

// Runs the event loop until `done` (true) or `ms` have passed (false),
// napping `napUs` between passes.
inline bool pumpUntil(const std::function<bool()>& done, int ms, int napUs = 50) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(napUs);
    }
    return true;
}
inline void pump(int ms, int napUs = 100) {
    pumpUntil([] { return false; }, ms, napUs);
}

// Runs the event loop for `ms`, sleeping while there is nothing to do (for
// figures of idle CPU, where `pump`'s polling would count itself).
inline void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU time the calling thread has used, in seconds.
inline double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A benchmark never touches the user's settings or debug log: the XDG
// folders point into a temporary folder that lives as long as the result.
// Call before the application object exists.
inline std::unique_ptr<QTemporaryDir> privateHome() {
    auto home = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/tavinor-bench-XXXXXX");
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(var, (home->path() + "/" + QString::fromLatin1(var).toLower()).toUtf8());
    return home;
}
// The names the settings and data folders are found by; after the application object.
inline void nameApplication() {
    QCoreApplication::setOrganizationName("Tavinor");
    QCoreApplication::setApplicationName("Tavinor");
}

// Hands the settings to their writer thread and waits until the file on
// disk holds them (the writer drops the journal once it does).
inline void settingsOnDisk() {
    Settings::shared().sync();
    const QString journal = Settings::shared().journalFileName();
    while (QFile::exists(journal)) QThread::usleep(50);
}

// CPU time the calling thread has used, in milliseconds.
inline double threadCpuMs() { return threadCpuSeconds() * 1e3; }

// A link that sends nothing and hands the switcher's side to the mixer at
// once: `deliver` plays received batches.
class FeedLink : public LinkPort {
public:
    void connect(const QString&) override {}
    void disconnect() override {}
    void send(const QList<Cmd>&) override {}
    void sendLatest(const QString&, const Cmd&) override {}
    void deliver(const QList<Cmd>& cmds) { onReceive(cmds); }
};

// A mixer on a FeedLink that reports itself connected; `link` is set to it.
inline std::unique_ptr<Mixer> connectedMixer(FeedLink*& link) {
    auto l = std::make_unique<FeedLink>();
    link = l.get();
    Mixer::Deps deps;
    deps.link = std::move(l);
    auto m = std::make_unique<Mixer>(std::move(deps));
    link->onState(LinkState::connected(QStringLiteral("bench")));
    return m;
}

}  // namespace bench
