// Camera search figures on a private network (root only; prints why it skips
// otherwise): two network namespaces of its own (tests/ptz/ptzsearch-harness.sh)
// with stand-in cameras, for a /24, a /23 and a /22 network. This program runs
// the cameras and the searches itself, re-run inside the namespaces; nothing
// is sent in the machine's own namespace. Per network, the median of a few
// searches:
//  - search time, and its ratio to the search's own budget for that many hosts
//    (about 2.5 s, 3.2 s and 5.1 s),
//  - peak open descriptors above the baseline during the search (at most
//    about 203: 200 TCP probes and three UDP sockets; the scan's thread adds
//    the descriptor of its event dispatcher),
//  - the main thread's longest event-loop stall during the search (a 1 ms
//    timer's longest gap beyond its interval; goal: under 20 ms), beside the
//    longest stall in as long a time without a search: on a loaded machine
//    the scheduler alone makes gaps of that size; and the main thread's time
//    in start(),
//  - probes per second: UDP datagrams during the UDP phase, and all probes
//    (two datagrams and one connect per host) over the whole search.
#include <dirent.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "base/L10n.h"
#include "ptz/PTZSearch.h"
#include "ptz/PTZSearchScan.h"
#include "support/NetCameras.h"
#include "support/ScanGuard.h"
#include "support/SearchNetns.h"

namespace {

constexpr int kRuns = 3;

QString role() { return qEnvironmentVariable("TAVINOR_PTZSEARCH_BENCH_ROLE"); }

// The cameras of a network: a few of every kind near the app, one more in
// each further /24 of a /23 or /22.
QList<NetCamera> cameras(int prefix) {
    using namespace NetCameras;
    QList<NetCamera> c{
        {"198.19.4.10", rawAnswer(), {}, false, {}},
        {"198.19.4.11",
         {},
         sonyAnswer(),
         false,
         enquiryReply({{"MAC", "02-00-00-00-00-11"}, {"MODEL", "P1"}, {"NAME", "Stage"}})},
        {"198.19.4.12", {}, {}, true, {}},
        {"198.19.4.13", rawAnswer(), sonyAnswer(), true, {}},
    };
    if (prefix <= 23) c << NetCamera{"198.19.5.200", rawAnswer(), {}, true, {}};
    if (prefix <= 22) {
        c << NetCamera{"198.19.6.7", {}, sonyAnswer(), false, {}};
        c << NetCamera{"198.19.7.250", rawAnswer(), {}, false, {}};
    }
    return c;
}

int openDescriptors() {
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return -1;
    int n = 0;
    while (::readdir(d)) ++n;
    ::closedir(d);
    return n - 3;  // ".", ".." and the directory's own descriptor
}

// The longest gap of a 1 ms timer beyond its interval while `loop` runs, in µs.
qint64 longestStallUs(QEventLoop& loop, const std::function<void()>& begin) {
    QElapsedTimer gap;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.nsecsElapsed());
        gap.restart();
    });
    gap.start();
    tick.start();
    begin();
    loop.exec();
    return std::max<qint64>(0, longest - 1'000'000) / 1000;
}

// One search, as the card runs it, with its figures on one line; then the
// same time without a search, for the stall the machine shows anyway.
void measureOnce() {
    auto report = std::make_shared<PTZSearchReport>();
    const auto search = PTZSearch::create([report](const PTZSearchConfig& c, const std::atomic<bool>& abort) {
        return PTZSearchScan::scan(c, abort, report.get());
    });
    const int baseline = openDescriptors();
    std::atomic<bool> sampling{true};
    std::atomic<int> peak{baseline};
    std::thread sampler([&] {
        while (sampling) {
            peak = std::max(peak.load(), openDescriptors());
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });

    QEventLoop loop;
    QObject::connect(search.get(), &PTZSearch::searchingChanged, &loop, [&] {
        if (!search->searching()) loop.quit();
    });
    QElapsedTimer total;
    qint64 startUs = 0;
    const qint64 stallUs = longestStallUs(loop, [&] {
        total.start();
        search->start();
        startUs = total.nsecsElapsed() / 1000;
    });
    const qint64 ms = total.elapsed();
    sampling = false;
    sampler.join();

    QEventLoop idle;
    const qint64 idleUs = longestStallUs(idle, [&] { QTimer::singleShot(int(ms), &idle, &QEventLoop::quit); });

    const PTZSearchReport& r = *report;
    const double udpRate = r.udpMs > 0 ? r.udpProbesSent * 1000.0 / double(r.udpMs) : 0;
    const double allRate = ms > 0 ? 3.0 * r.hosts * 1000.0 / double(ms) : 0;
    std::printf("RUN ms=%lld hosts=%d found=%lld fds=%d stallus=%lld idleus=%lld startus=%lld udprate=%.0f rate=%.0f\n",
                (long long)ms, r.hosts, (long long)search->found().size(), peak - baseline, (long long)stallUs,
                (long long)idleUs, (long long)startUs, udpRate, allRate);
    std::fflush(stdout);
}

int runRole() {
    const QString r = role();
    if (r.startsWith("cameras:")) return NetCameras::serve(cameras(r.mid(8).toInt()), 300000);
    if (r == "search") {
        (void)L10n::tr("Suche läuft …");  // the translation tables are built once, at start-up in the application
        for (int i = 0; i < kRuns; ++i) measureOnce();
        return 0;
    }
    std::fprintf(stderr, "unknown role %s\n", qPrintable(r));
    return 2;
}

struct Run {
    double ms = 0, hosts = 0, found = 0, fds = 0, stallUs = 0, idleUs = 0, startUs = 0, udpRate = 0, rate = 0;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One network: namespaces, cameras, searches. False when it could not run.
bool measure(int prefix, QString* why) {
    SearchNetns net(QStringLiteral(TAVINOR_SOURCE_DIR "/tests/ptz/ptzsearch-harness.sh"));
    QStringList addresses;
    for (const NetCamera& c : cameras(prefix)) addresses << c.ip;
    QString message;
    const SearchNetns::Up up = net.up(prefix, addresses, &message);
    if (up != SearchNetns::Up::ok) {
        *why = (up == SearchNetns::Up::skipped ? QStringLiteral("skipped: ") : QStringLiteral("failed: ")) + message;
        return false;
    }
    const QString self = QCoreApplication::applicationFilePath();
    auto cams =
        net.start(net.camNs(), {QStringLiteral("TAVINOR_PTZSEARCH_BENCH_ROLE=cameras:%1").arg(prefix)}, self, {});
    QStringList camLines;
    if (!waitForLine(
            *cams, [](const QString& l) { return l == "READY" || l.startsWith("FAILED"); }, 30000, &camLines) ||
        camLines.last() != "READY") {
        *why = "the cameras did not start: " + camLines.join(' ');
        return false;
    }
    auto search = net.start(net.appNs(), {"TAVINOR_PTZSEARCH_BENCH_ROLE=search"}, self, {});
    QStringList lines;
    const int budget = PTZSearchConfig{}.budgetMs(prefix == 24 ? 253 : prefix == 23 ? 509 : 1021);
    waitForLine(
        *search, [](const QString&) { return false; }, kRuns * (2 * budget + 5000), &lines);
    cams->write("quit\n");
    cams->waitForFinished(5000);

    std::vector<Run> runs;
    for (const QString& l : lines) {
        if (!l.startsWith("RUN ")) continue;
        QHash<QString, double> f;
        for (const QString& part : l.mid(4).split(u' '))
            f.insert(part.section(u'=', 0, 0), part.section(u'=', 1).toDouble());
        runs.push_back({f["ms"], f["hosts"], f["found"], f["fds"], f["stallus"], f["idleus"], f["startus"],
                        f["udprate"], f["rate"]});
    }
    if (runs.size() != size_t(kRuns)) {
        *why =
            "the searches did not report: " + lines.join(' ') + " " + QString::fromUtf8(search->readAllStandardError());
        return false;
    }
    auto pick = [&](double Run::*m) {
        std::vector<double> v;
        for (const Run& r : runs) v.push_back(r.*m);
        return median(v);
    };
    const double ms = pick(&Run::ms);
    std::printf("/%d  %5.0f  %5.0f  %7.0f  %9d  %5.2f  %8.0f  %8.1f  %8.1f  %8.0f  %12.0f  %8.0f\n", prefix,
                pick(&Run::hosts), pick(&Run::found), ms, budget, ms / budget, pick(&Run::fds),
                pick(&Run::stallUs) / 1000.0, pick(&Run::idleUs) / 1000.0, pick(&Run::startUs), pick(&Run::udpRate),
                pick(&Run::rate));
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ScanGuard::install(
        [] { std::fprintf(stderr, "a camera search was refused in the machine's own network namespace\n"); });
    QCoreApplication app(argc, argv);
    if (!role().isEmpty()) return runRole();

    std::printf("camera search on a private network, median of %d searches per network\n", kRuns);
    std::printf(
        "(stall: the main thread's longest event-loop stall during the search, and in as long a time without\n"
        " one on this machine; start: the main thread's time in start())\n");
    std::printf(
        "net  hosts  found  time ms  budget ms  ratio  peak fds  stall ms   idle ms  start µs  UDP probes/s  "
        "probes/s\n");
    for (int prefix : {24, 23, 22}) {
        QString why;
        if (!measure(prefix, &why)) {
            std::printf("/%d    %s\n", prefix, qPrintable(why));
            if (why.startsWith("skipped")) break;
        }
    }
    return 0;
}
