// VISCA transport figures on loopback, against the stand-in cameras of the tests:
//  - main-thread cost of one command: the store's `zoom` and the transport's `send`,
//  - `send` to arrival at the camera on an idle connection, p50 and p99 per transport,
//    with the ratio to a plain POSIX `sendto` from the main thread in the same run,
//  - 10,000 commands per transport: throughput, and that the order is kept,
//  - the first command on a new TCP connection: time to arrival,
//  - stops lost when a TCP camera resets or closes right after reading a move,
//    with the stop repeat and without it (baseline: a repeat window of 0).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "ptz/PTZStore.h"
#include "ptz/ViscaTransport.h"
#include "support/FakeCamera.h"

namespace {

using Kind = FakeCamera::Kind;

struct Figures {
    double p50 = 0, p99 = 0, max = 0;
};

Figures figures(std::vector<double> v) {
    Figures f;
    if (v.empty()) return f;
    std::sort(v.begin(), v.end());
    f.p50 = v[v.size() / 2];
    f.p99 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
    f.max = v.back();
    return f;
}

CameraProto protoOf(Kind k) {
    return k == Kind::udp ? CameraProto::udp : k == Kind::sony ? CameraProto::sony : CameraProto::tcp;
}

QByteArray numbered(int i) {
    QByteArray b = QByteArray::fromHex("8101060100000303FF");
    b[4] = char((i >> 7) & 0x7F);
    b[5] = char(i & 0x7F);
    return b;
}

// Waits (spinning briefly, then sleeping) until the camera holds n messages.
bool waitCount(const FakeCamera& cam, int n, int timeoutMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (cam.messageCount() < n) {
        if (t.elapsed() > timeoutMs) return false;
        QThread::usleep(20);
    }
    return true;
}

void printLatency(const char* what, const Figures& f) {
    std::printf("%-40s p50 %8.1f µs   p99 %8.1f µs   max %8.1f µs\n", what, f.p50, f.p99, f.max);
}

// Main-thread cost: many calls in a row, the worker drained between rounds.
double mainThreadCostUs(const std::function<void(int)>& call, ViscaTransport& t, int rounds = 50, int per = 200) {
    std::vector<double> each;
    for (int r = 0; r < rounds; ++r) {
        const qint64 a = FakeCamera::nowNs();
        for (int i = 0; i < per; ++i) call(r * per + i);
        const qint64 b = FakeCamera::nowNs();
        each.push_back(double(b - a) / per / 1000.0);
        t.sync();
        QCoreApplication::processEvents();
    }
    return figures(each).p50;
}

// Rounds of a move and, at once, a stop to a TCP camera that ends the
// connection `delayMs` after reading the move; a stop is lost when the
// camera's last message is not that stop 200 ms later.
int lostStops(std::chrono::milliseconds window, bool reset, int delayMs, int rounds) {
    const QByteArray move = QByteArray::fromHex("8101060105020201FF");
    const QByteArray stop = QByteArray::fromHex("8101060101010303FF");
    FakeCamera cam(Kind::tcp);
    cam.endAfter(move, delayMs, reset);
    ViscaTransport t(ViscaTiming{std::chrono::milliseconds(5000), window});
    auto stopped = [&] {
        const QList<QByteArray> got = cam.payloads();
        return !got.isEmpty() && got.last() == stop;
    };
    int lost = 0;
    for (int i = 0; i < rounds; ++i) {
        cam.clear();
        t.send(move, QStringLiteral("127.0.0.1"), cam.port(), CameraProto::tcp, {});
        t.send(stop, QStringLiteral("127.0.0.1"), cam.port(), CameraProto::tcp, {});
        QElapsedTimer clock;
        clock.start();
        while (!stopped() && clock.elapsed() < 200) QThread::msleep(1);
        QThread::msleep(20);  // a repeat on its way lands in this round
        if (!stopped()) ++lost;
    }
    return lost;
}

}  // namespace

int main(int argc, char** argv) {
    // The store reads and re-saves "ptzCameras": never the user's own settings.
    QTemporaryDir home;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) qputenv(var, home.path().toUtf8());
    QCoreApplication app(argc, argv);
    const int idleSamples = 2000;

    // 1. Main-thread cost of one command.
    {
        FakeCamera cam(Kind::udp);
        auto owned = std::make_unique<ViscaTransport>();
        ViscaTransport* t = owned.get();
        const double raw = mainThreadCostUs(
            [&](int i) { t->send(numbered(i % 16000), QStringLiteral("127.0.0.1"), cam.port(), CameraProto::udp, {}); },
            *t);
        PTZStore store(std::move(owned));
        PTZCamera c;
        c.ip = QStringLiteral("127.0.0.1");
        c.port = cam.port();
        store.setCameras({c});
        store.setSelected(c.id);
        const double viaStore = mainThreadCostUs([&](int i) { store.zoom(i % 2 ? 1 : 0, 0.4); }, *t);
        std::printf("main-thread cost per command: transport send %.2f µs, store zoom %.2f µs   goal < 20 µs: %s\n\n",
                    raw, viaStore, std::max(raw, viaStore) < 20 ? "met" : "MISSED");
    }

    // 2. Idle-connection latency per transport, against plain sendto.
    std::vector<double> base;
    {
        FakeCamera cam(Kind::udp);
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sin.sin_port = htons(cam.port());
        for (int i = 0; i < idleSamples; ++i) {
            const QByteArray b = numbered(i % 16000);
            const qint64 t0 = FakeCamera::nowNs();
            ::sendto(fd, b.constData(), size_t(b.size()), 0, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
            if (!waitCount(cam, i + 1)) break;
            base.push_back(double(cam.message(i).atNs - t0) / 1000.0);
            QThread::usleep(100);
        }
        ::close(fd);
    }
    const Figures baseF = figures(base);
    printLatency("POSIX sendto -> camera (baseline)", baseF);
    for (Kind k : {Kind::udp, Kind::sony, Kind::tcp}) {
        FakeCamera cam(k);
        ViscaTransport t;
        t.send(numbered(0), QStringLiteral("127.0.0.1"), cam.port(), protoOf(k), {});  // the connection exists
        waitCount(cam, k == Kind::sony ? 2 : 1);
        const int offset = cam.messageCount();
        std::vector<double> lat;
        for (int i = 0; i < idleSamples; ++i) {
            const qint64 t0 = FakeCamera::nowNs();
            t.send(numbered(i % 16000), QStringLiteral("127.0.0.1"), cam.port(), protoOf(k), {});
            if (!waitCount(cam, offset + i + 1)) break;
            lat.push_back(double(cam.message(offset + i).atNs - t0) / 1000.0);
            QThread::usleep(100);
        }
        const Figures f = figures(lat);
        const QByteArray what = "send -> camera, idle, " + protoOf(k).rawValue().toUtf8();
        printLatency(what.constData(), f);
        std::printf("  ratio p50 %.1f, p99 %.1f to the baseline   goal p99 < 1 ms: %s\n",
                    f.p50 / std::max(baseF.p50, 1e-3), f.p99 / std::max(baseF.p99, 1e-3),
                    f.p99 < 1000 ? "met" : "MISSED");
    }
    std::printf("\n");

    // 3. 10,000 commands per transport.
    for (Kind k : {Kind::udp, Kind::sony, Kind::tcp}) {
        FakeCamera cam(k);
        ViscaTransport t;
        const int n = 10000;
        const qint64 t0 = FakeCamera::nowNs();
        for (int i = 0; i < n; ++i)
            t.send(numbered(i % 16000), QStringLiteral("127.0.0.1"), cam.port(), protoOf(k), {});
        const bool all = waitCount(cam, n + (k == Kind::sony ? 1 : 0), 30000);
        const double ms = double(cam.message(cam.messageCount() - 1).atNs - t0) / 1e6;
        const QList<QByteArray> got = cam.payloads();
        bool ordered = all && got.size() == n;
        for (int i = 0; ordered && i < n; ++i) ordered = got[i] == numbered(i % 16000);
        std::printf("10,000 commands, %-4s: %7.1f ms, %9.0f commands/s, order %s\n",
                    protoOf(k).rawValue().toUtf8().constData(), ms, n / (ms / 1000.0), ordered ? "kept" : "BROKEN");
    }
    std::printf("\n");

    // 4. First command on a new TCP connection.
    {
        FakeCamera cam(Kind::tcp);
        ViscaTransport t;
        std::vector<double> lat;
        for (int i = 0; i < 300; ++i) {
            cam.closeClients();  // the transport notices the close and opens anew
            QThread::usleep(300);
            const int before = cam.messageCount();
            const qint64 t0 = FakeCamera::nowNs();
            t.send(numbered(i), QStringLiteral("127.0.0.1"), cam.port(), CameraProto::tcp, {});
            if (!waitCount(cam, before + 1)) break;
            lat.push_back(double(cam.message(before).atNs - t0) / 1000.0);
        }
        printLatency("first command on a new TCP connection", figures(lat));
        std::printf("  connections opened: %lld\n", static_cast<long long>(t.stats().opened));
    }
    std::printf("\n");

    // 5. Stops lost when the camera ends the connection right after a move.
    for (bool reset : {true, false}) {
        for (int delayMs : {1, 3}) {
            const int rounds = 30;
            const int without = lostStops(std::chrono::milliseconds(0), reset, delayMs, rounds);
            const int with = lostStops(ViscaTiming{}.stopRepeatWindow, reset, delayMs, rounds);
            std::printf("stops lost, %s %d ms after a move: %2d of %d (no repeat: %2d of %d)   goal 0: %s\n",
                        reset ? "reset" : "close", delayMs, with, rounds, without, rounds,
                        with == 0 ? "met" : "MISSED");
        }
    }
    return 0;
}
