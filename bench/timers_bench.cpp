// Show-timer figures:
//  - an Ontime answer on loopback to the repainted top-bar chip: median and
//    p99 over 300 answers, goal p99 < 20 ms;
//  - main-thread CPU time per Ontime poll (the fake server on its own
//    thread), goal < 0.2 ms;
//  - demo drift: how late the 300th tick of a 10 ms demo second lands
//    against start + 300 ticks, goal < 10 ms in all;
//  - the network search of one /24 inside a network namespace this program
//    makes itself (root only; skipped otherwise, never run in the machine's own
//    namespace): 253 unanswered hosts, goal <= 3.5 s (4 waves of 0.8 s), and
//    the same /24 with every host refusing, goal < 1 s.
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "BenchSupport.h"
#include "base/Settings.h"
#include "support/MemorySecretStore.h"
#include "support/NetnsHarness.h"
#include "support/ScanGuard.h"
#include "timers/TimerChip.h"
#include "timers/TimerHub.h"

namespace {

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Runs the event loop until `done`, sleeping between events: unlike a pump
// with naps, it adds no CPU time of its own to the main thread's figure.
bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done()) return true;
    QEventLoop loop;
    QElapsedTimer t;
    t.start();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() > timeoutMs) loop.quit();
    });
    check.start(10);
    loop.exec();
    return done();
}

// A minimal Ontime: every poll answers the next whole second, counting down.
class FakeOntime : public QObject {
public:
    std::atomic<int> served{0};
    std::function<void(double)> onAnswer;  // called with the value just sent (server thread)

    quint16 start() {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n")) return;
                    const double value = 3'600'000.0 - 1000.0 * served.fetch_add(1);
                    const QByteArray body = R"({"payload":{"timer":{"current":)" + QByteArray::number(value, 'f', 0) +
                                            R"(,"playback":"play"},"eventNow":{"title":"Bench"}}})";
                    if (onAnswer) onAnswer(value);
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\n\r\n" + body);
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        server_.listen(QHostAddress::LocalHost, 0);
        return server_.serverPort();
    }

private:
    QTcpServer server_{this};  // a child, so it moves to the server's thread too
};

class PaintProbe : public QObject {
public:
    std::function<void()> painted;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && painted) painted();
        return false;
    }
};

void ontimeFigures(bool withChip) {
    QThread serverThread;
    auto* server = new FakeOntime;
    server->moveToThread(&serverThread);
    serverThread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(
        server, [&] { port = server->start(); }, Qt::BlockingQueuedConnection);

    std::mutex lock;
    std::map<qint64, double> sentAt;  // value -> ms
    QElapsedTimer clock;
    clock.start();
    server->onAnswer = [&](double v) {
        std::lock_guard g(lock);
        sentAt[qint64(v)] = clock.nsecsElapsed() / 1e6;
    };

    Settings::shared().set(TimerSettings::kind, QStringLiteral("ontime"));
    Settings::shared().set(TimerSettings::ontimeHost, "127.0.0.1:" + QString::number(port));
    testsupport::MemorySecretStore secrets;
    TimerHub::Options o;
    o.secrets = &secrets;
    o.timing.ontimePollMs = 1;
    TimerHub hub(o);
    QWidget bar;
    PaintProbe probe;
    if (withChip) {
        auto* chip = new TimerChip(&hub, false, &bar);
        bar.resize(300, 60);
        bar.show();
        chip->installEventFilter(&probe);
    }
    std::vector<double> latencies;
    probe.painted = [&] {
        const auto ms = hub.remainingMs();
        if (!ms) return;
        std::lock_guard g(lock);
        const auto it = sentAt.find(qint64(*ms));
        if (it == sentAt.end()) return;
        latencies.push_back(clock.nsecsElapsed() / 1e6 - it->second);
        sentAt.erase(it);
    };
    hub.connect();
    spinUntil([&] { return hub.connected(); }, 5000);
    const int first = server->served;
    const double cpu0 = threadCpuMs();
    spinUntil([&] { return server->served >= first + 300; }, 60000);
    const double cpu = threadCpuMs() - cpu0;
    const int polls = server->served - first;
    hub.disconnect();
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();

    if (withChip) {
        const bench::Stats s = bench::stats(latencies);
        std::printf("ontime answer -> chip repaint: %zu samples, median %.2f ms, p99 %.2f ms (goal p99 < 20 ms)\n",
                    latencies.size(), s.median, s.p99);
        std::printf("main-thread CPU per poll with the chip's repaint: %.3f ms over %d polls\n",
                    polls ? cpu / polls : 0.0, polls);
    } else {
        std::printf("main-thread CPU per poll, client and hub: %.3f ms over %d polls (goal < 0.2 ms)\n",
                    polls ? cpu / polls : 0.0, polls);
    }
}

void demoDrift() {
    testsupport::MemorySecretStore secrets;
    TimerHub::Options o;
    o.secrets = &secrets;
    o.timing.demoTickMs = 10;
    TimerHub hub(o);
    int ticks = 0;
    QElapsedTimer clock;
    double at300 = 0;
    QObject::connect(&hub, &TimerHub::remainingChanged, [&] {
        if (++ticks == 301) at300 = clock.nsecsElapsed() / 1e6;  // the first value is the start itself
    });
    clock.start();
    hub.setDemo(true);
    spinUntil([&] { return ticks >= 301; }, 20000);
    hub.setDemo(false);
    std::printf("demo drift after 300 ticks of 10 ms: %.2f ms (goal < 10 ms in all)\n", at300 - 3000.0);
}

// Inside the namespace: one search with the real limits, timed.
int searchChild() {
    testsupport::MemorySecretStore secrets;
    TimerHub::Options o;
    o.secrets = &secrets;
    TimerHub hub(o);
    QElapsedTimer clock;
    clock.start();
    hub.searchOntime();
    spinUntil([&] { return !hub.searching(); }, 30000);
    std::printf("SEARCH %lld ms, %lld hits, at most %d probes at once\n", clock.elapsed(), qint64(hub.found().size()),
                hub.lastSearchMaxInFlight());
    return 0;
}

void searchFigures() {
    testsupport::NetnsHarness net;
    if (!net.up()) {
        std::printf("search of one /24: skipped (%s)\n", qPrintable(net.skipReason()));
        return;
    }
    const auto run = [&](const char* label, const char* goal) {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(testsupport::NetnsHarness::ip(), {"netns", "exec", net.name(), "env", "TAVINOR_NETNS_CHILD=1",
                                                      QCoreApplication::applicationFilePath()});
        child.waitForFinished(60000);
        const QString out = QString::fromUtf8(child.readAll()).trimmed();
        std::printf("search of one /24, %s: %s (goal %s)\n", label, qPrintable(out.section("SEARCH ", 1)), goal);
    };
    // 198.18.20.1 is ours; .2 to .254 sit behind a link where nobody answers.
    if (!net.addInterface("eth7", "198.18.20.1/24")) {
        std::printf("search of one /24: skipped (interface not made)\n");
        return;
    }
    run("253 unanswered hosts", "<= 3.5 s");
    // Every address local: each probe is refused at once.
    if (net.addLocalRange("198.18.20.0/24")) run("every host refusing", "< 1 s");
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto home = bench::privateHome();  // never the user's settings or debug log
    QApplication app(argc, argv);
    bench::nameApplication();
    // A search in the machine's own namespace would end at once: this program searches only in its own.
    ScanGuard::install([] { std::printf("refused: a search in the machine's own network namespace\n"); });
    if (testsupport::NetnsHarness::isChild()) return searchChild();
    ontimeFigures(true);
    ontimeFigures(false);
    demoDrift();
    searchFigures();
    return 0;
}
