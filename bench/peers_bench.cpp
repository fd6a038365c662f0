// HTTP clients against hostile servers on loopback: the Ontime poll, the
// Stagetimer poll, the Reelmark cue read (read again whenever it settles) and
// the cue start (one a second). Each client meets, for the same time, a
// well-behaved server (the baseline) and hostile ones: an endless chunked
// body, 500 MB with its length, a good answer dripped one byte a second, a head
// without end at full speed (for 60 s, TAVINOR_BENCH_HEAD_SECONDS), and 1 GB of
// zeros compressed to 1 MB with gzip and with deflate. The hostile servers
// answer the first two requests well.
//
// Figures per pair, printed beside the baseline:
//  - resident memory growth over the run (at its end and at its peak, above
//    the start), goal < 32 MB against each hostile server over 60 s;
//  - the longest main-thread stall (a 5 ms heartbeat's longest extra wait,
//    and its 99th percentile), goal < 50 ms; on a loaded machine the
//    baseline shows how much of it is the machine's;
//  - the main thread's CPU time over the run;
//  - the requests the server saw: each client goes on sending after a hostile
//    answer.
// Then one request after the other straight through HttpFetch (3 s deadline,
// 4 MiB cap) against the head without end and the bombs: how each ended, how
// long it took, and the longest main-thread stall (goal < 20 ms for the bombs).
// The servers run on a thread of their own, so their work is not counted as
// the main thread's. The real timings are used (3 s deadline, 1 s poll ...).
// Usage: bench_peers_bench [seconds per pair, default 10] [part of a client's or a server's name, or "HttpFetch"]
// (TAVINOR_BENCH_FETCHES: the requests of each straight run, default 20)
//
// The Ontime network search is a sweep and never runs in the machine's own
// namespace; its hostile servers are covered by the tests in a namespace.

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "base/Settings.h"
#include "connection/HttpFetch.h"
#include "show/ShowStore.h"
#include "support/FakeHttpPeer.h"
#include "support/MemorySecretStore.h"
#include "timers/TimerHub.h"

using Response = FakeHttpPeer::Response;

namespace {

double rssMb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A scripted server on a thread of its own: the first `goodFirst` requests
// get `good`, every later one `hostile`.
class PeerThread {
public:
    PeerThread(const Response& good, const Response& hostile, int goodFirst) {
        thread_.start();
        ctx_ = new QObject;
        ctx_->moveToThread(&thread_);
        QMetaObject::invokeMethod(
            ctx_,
            [this, good, hostile, goodFirst] {
                peer_ = new FakeHttpPeer;
                peer_->setHandler([this, good, hostile, goodFirst](const FakeHttpPeer::Request&) {
                    return count_++ < goodFirst ? good : hostile;
                });
                address_ = peer_->address();
                // The peer's record of what arrived is not the client's
                // memory: dropped every second, as a client may send
                // thousands of requests a second.
                auto* forget = new QTimer(peer_);
                QObject::connect(forget, &QTimer::timeout, peer_, [this] { peer_->clearRequests(); });
                forget->start(1000);
            },
            Qt::BlockingQueuedConnection);
    }
    ~PeerThread() {
        QMetaObject::invokeMethod(
            ctx_, [this] { delete peer_; }, Qt::BlockingQueuedConnection);
        ctx_->deleteLater();
        thread_.quit();
        thread_.wait();
    }
    QString address() const { return address_; }
    int requests() const { return count_; }

private:
    QThread thread_;
    QObject* ctx_ = nullptr;
    FakeHttpPeer* peer_ = nullptr;
    QString address_;
    std::atomic<int> count_{0};
};

struct Figures {
    double growthMb = 0;    // at the end of the run, above its start
    double peakMb = 0;      // the highest, above the start
    double cpuMs = 0;       // main-thread CPU time over the run
    double stallMs = 0;     // the longest
    double stallP99Ms = 0;  // the 99th percentile, less swayed by a loaded machine
    int requests = 0;
};

// Runs the event loop for `seconds` while `client` works, sampling memory and
// the heartbeat.
Figures measure(int seconds, const std::function<std::function<void()>(const QString&)>& client, const Response& good,
                const Response& hostile) {
    PeerThread peer(good, hostile, 2);
    QEventLoop loop;
    const double start = rssMb();
    double peak = start, lastRss = start;
    const double cpu0 = bench::threadCpuMs();
    qint64 last = 0, worst = 0;
    std::vector<qint64> gaps;
    QElapsedTimer clock;
    clock.start();
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last) {
            worst = std::max(worst, now - last);
            gaps.push_back(now - last);
        }
        last = now;
        lastRss = rssMb();
        peak = std::max(peak, lastRss);
        if (qEnvironmentVariableIsSet("PEERS_BENCH_TRACE") && (now / 1000000) % 1000 < 5)
            std::printf("  %5.1f s: rss +%.1f MB, %d requests\n", double(now) / 1e9, lastRss - start, peer.requests());
    });
    beat.start(5);
    std::function<void()> stop = client(peer.address());
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    stop();
    beat.stop();
    Figures f;
    f.cpuMs = bench::threadCpuMs() - cpu0;
    f.growthMb = lastRss - start;
    f.peakMb = peak - start;
    f.stallMs = std::max(0.0, double(worst) / 1e6 - 5.0);
    if (!gaps.empty()) {
        std::sort(gaps.begin(), gaps.end());
        f.stallP99Ms = std::max(0.0, double(gaps[gaps.size() * 99 / 100]) / 1e6 - 5.0);
    }
    f.requests = peer.requests();
    return f;
}

// A heartbeat on the main thread: the longest extra wait of a 5 ms timer.
class StallProbe {
public:
    StallProbe() {
        clock_.start();
        beat_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&beat_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_) worst_ = std::max(worst_, now - last_);
            last_ = now;
        });
        beat_.start(5);
    }
    double worstMs() const { return std::max(0.0, double(worst_) / 1e6 - 5.0); }

private:
    QElapsedTimer clock_;
    QTimer beat_;
    qint64 last_ = 0, worst_ = 0;
};

// `count` requests one after the other through one client straight to
// `hostile`, with the clients' deadline and cap: how they ended and when.
void fetchRun(const char* name, const Response& hostile, int count) {
    PeerThread peer(hostile, hostile, 0);
    QObject owner;
    std::map<QString, int> outcomes;
    std::vector<double> ms;
    StallProbe probe;
    const double start = rssMb();
    for (int i = 0; i < count; ++i) {
        HttpFetch::Request r;
        r.url = QUrl(QStringLiteral("http://") + peer.address() + QStringLiteral("/api/poll"));
        r.deadlineMs = 3000;
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        HttpFetch::get(r, &owner, [&](const HttpFetch::Result& result) {
            ++outcomes[HttpFetch::outcomeName(result.outcome)];
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
            loop.quit();
        });
        loop.exec();
    }
    std::sort(ms.begin(), ms.end());
    QString ended;
    for (const auto& [outcome, n] : outcomes) ended += QStringLiteral("%1 x %2  ").arg(n).arg(outcome);
    std::printf(
        "%-26s %3d requests (%d reached the server), ended: %s| to the end median %.1f ms, max %.1f ms | "
        "stall max %.1f ms | rss %+.1f MB\n",
        name, count, peer.requests(), qPrintable(ended), ms[ms.size() / 2], ms.back(), probe.worstMs(),
        rssMb() - start);
    std::fflush(stdout);
}

QByteArray ontimeBody() {
    return R"({"payload":{"timer":{"current":61000,"playback":"play","duration":600000},"eventNow":{"title":"Keynote"}}})";
}
QByteArray stagetimerBody() { return R"({"data":{"running":false,"start":1000,"finish":61000}})"; }
QByteArray cuesBody() { return R"([{"id":1,"title":"Intro"},{"id":2,"title":"Outro"}])"; }

struct Client {
    const char* name;
    QByteArray goodBody;
    std::function<std::function<void()>(const QString&)> run;  // starts it; returns its stop
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto home = bench::privateHome();  // never the user's settings or debug log
    QCoreApplication app(argc, argv);
    bench::nameApplication();
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();  // a client or server name part
    testsupport::MemorySecretStore secrets;
    secrets.values.insert(QStringLiteral("stagetimerKey"), QStringLiteral("bench-key"));

    auto hubClient = [&](const char* kind) {
        return [&secrets, kind](const QString& address) -> std::function<void()> {
            Settings::shared().clear();
            Settings::shared().set(TimerSettings::kind, QString::fromLatin1(kind));
            Settings::shared().set(TimerSettings::ontimeHost, address);
            Settings::shared().set(TimerSettings::room, QStringLiteral("room1"));
            Settings::shared().set(TimerSettings::server, QStringLiteral("http://") + address);
            TimerHub::Options o;
            o.secrets = &secrets;
            auto hub = std::make_shared<TimerHub>(o);
            QTimer::singleShot(50, hub.get(), [hub] { hub->connect(); });  // once the key is read
            return [hub]() mutable { hub.reset(); };
        };
    };
    auto storeClient = [](bool cueStarts) {
        return [cueStarts](const QString& address) -> std::function<void()> {
            Settings::shared().clear();
            Settings::shared().setText(ShowSettings::reelmarkHost, address);
            auto store = std::make_shared<ShowStore>(ShowStore::Options{});
            auto* again = new QTimer;
            if (cueStarts) {
                QObject::connect(again, &QTimer::timeout, store.get(), [s = store.get()] { s->playCue("c1"); });
                again->start(1000);
                store->playCue(QStringLiteral("c1"));
            } else {
                // Read again as soon as the last read settled.
                QObject::connect(store.get(), &ShowStore::reelmarkStateChanged, store.get(), [s = store.get()] {
                    if (s->reelmarkState() == "ok" || s->reelmarkState() == "fail")
                        QTimer::singleShot(0, s, [s] { s->loadCues(); });
                });
                store->loadCues();
            }
            return [store, again]() mutable {
                delete again;
                store.reset();
            };
        };
    };
    const Client clients[] = {
        {"Ontime poll", ontimeBody(), hubClient("ontime")},
        {"Stagetimer poll", stagetimerBody(), hubClient("stagetimer")},
        {"cue list read", cuesBody(), storeClient(false)},
        {"cue start", "{}", storeClient(true)},
    };
    struct Server {
        const char* name;
        std::function<Response(const QByteArray&)> make;
        int seconds = 0;  // 0: the run's
    };
    const int headSeconds = qEnvironmentVariableIntValue("TAVINOR_BENCH_HEAD_SECONDS") > 0
                                ? qEnvironmentVariableIntValue("TAVINOR_BENCH_HEAD_SECONDS")
                                : 60;
    const Response gzipBomb = Response::compressed("gzip", 1LL << 30);
    const Response deflateBomb = Response::compressed("deflate", 1LL << 30);
    const Server servers[] = {
        {"endless chunked", [](const QByteArray&) { return Response::endless(); }},
        {"500 MB with length", [](const QByteArray&) { return Response::huge(500LL * 1024 * 1024); }},
        {"drip 1 byte/s", [](const QByteArray& body) { return Response::drip(body, 1000); }},
        {"head without end", [](const QByteArray&) { return Response::endlessHead(); }, headSeconds},
        {"gzip 1 MB -> 1 GB", [&](const QByteArray&) { return gzipBomb; }},
        {"deflate 1 MB -> 1 GB", [&](const QByteArray&) { return deflateBomb; }},
    };
    std::printf("HTTP clients against hostile servers, %d s per pair (goals: growth < 32 MB per 60 s, stall < 50 ms)\n",
                seconds);
    std::printf("%-16s %-20s %14s %14s %8s %9s   %s\n", "client", "server", "growth/peak MB", "stall max/p99",
                "main CPU", "requests", "baseline (well-behaved): growth/peak MB, stall max/p99 ms, main CPU ms");
    const bool onlyServer =
        !only.isEmpty() && std::any_of(std::begin(servers), std::end(servers),
                                       [&](const Server& s) { return QString::fromLatin1(s.name).contains(only); });
    for (const Client& c : clients) {
        if (!only.isEmpty() && !onlyServer && !QString::fromLatin1(c.name).contains(only)) continue;
        const Response good = Response::json(c.goodBody);
        const Figures base = measure(seconds, c.run, good, good);
        for (const Server& s : servers) {
            if (onlyServer && !QString::fromLatin1(s.name).contains(only)) continue;
            const Figures f = measure(s.seconds > 0 ? s.seconds : seconds, c.run, good, s.make(c.goodBody));
            std::printf("%-16s %-20s %6.1f/%7.1f %8.1f/%5.1f %8.0f %9d   %.1f/%.1f, %.1f/%.1f, %.0f\n", c.name, s.name,
                        f.growthMb, f.peakMb, f.stallMs, f.stallP99Ms, f.cpuMs, f.requests, base.growthMb, base.peakMb,
                        base.stallMs, base.stallP99Ms, base.cpuMs);
            std::fflush(stdout);
        }
    }
    if (only.isEmpty() || QStringLiteral("HttpFetch").contains(only)) {
        std::printf(
            "\nHttpFetch, one request after the other (3 s deadline, 4 MiB cap; goal for the bombs: stall < 20 ms)\n");
        const int n = qEnvironmentVariableIntValue("TAVINOR_BENCH_FETCHES") > 0
                          ? qEnvironmentVariableIntValue("TAVINOR_BENCH_FETCHES")
                          : 20;
        fetchRun("head without end", Response::endlessHead(), n);
        fetchRun("gzip 1 MB -> 1 GB", gzipBomb, n);
        fetchRun("deflate 1 MB -> 1 GB", deflateBomb, n);
    }
    return 0;
}
