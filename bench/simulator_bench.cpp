// The simulator under a flooding client, on loopback:
//  - one client sends sets of a few keys as fast as it can for 8 s (and reads
//    what it is sent), while a second client asks "deviceType" every 0.5 s
//    and reads everything it is sent as it arrives,
//  - figures: whether the second client was dropped, the latency of each of
//    its answers beside the same client without the flood, goal every answer
//    within 0.5 s, and the process's resident size during the flood against
//    before it, goal under +100 MB.
// Arguments: [flood seconds] (default 8).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "connection/Wire.h"
#include "simulator/Simulator.h"

namespace {

using bench::nowMs;
using bench::stats;
using bench::Stats;

using bench::rssKb;

int connectTo(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval tick{0, 50 * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tick, sizeof tick);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Reading {
    std::vector<double> latencies;
    int unanswered = 0;
    bool dropped = false;
};

// Asks "deviceType" every 500 ms for `seconds`, reading everything it is sent.
Reading reader(quint16 port, double seconds) {
    Reading r;
    const int fd = connectTo(port);
    if (fd < 0) {
        r.dropped = true;
        return r;
    }
    const QByteArray ask = *Wire::pack(Cmd(QStringLiteral("deviceType"), QStringLiteral("get")));
    QByteArray buffer;
    const double end = nowMs() + seconds * 1000.0;
    double asked = -1, nextAsk = nowMs();
    char chunk[65536];
    while (nowMs() < end || asked >= 0) {
        if (asked < 0 && nowMs() >= nextAsk && nowMs() < end) {
            ::send(fd, ask.constData(), size_t(ask.size()), MSG_NOSIGNAL);
            asked = nowMs();
            nextAsk = asked + 500;
        }
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            r.dropped = true;
            break;
        }
        if (n > 0) buffer.append(chunk, n);
        for (const Cmd& c : Wire::unpack(buffer).cmds) {
            if (c.type == QLatin1String("get") && c.id == QLatin1String("deviceType") && asked >= 0) {
                r.latencies.push_back(nowMs() - asked);
                asked = -1;
            }
        }
        if (asked >= 0 && nowMs() - asked > 5000) {  // counted as lost
            ++r.unanswered;
            asked = -1;
        }
    }
    if (asked >= 0) ++r.unanswered;
    ::close(fd);
    return r;
}

void print(const char* what, const Reading& r) {
    const Stats s = stats(r.latencies);
    std::printf("  %-30s %3zu answers, %d lost, %s; median %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", what,
                r.latencies.size(), r.unanswered, r.dropped ? "DROPPED" : "not dropped", s.median, s.p99, s.max);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    MixerSimulator::Options o;
    o.port = 0;
    MixerSimulator sim(o);
    if (!sim.start()) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    const quint16 port = sim.port();
    std::printf("simulator under a flooding client (%.0f s):\n", seconds);
    const Reading base = reader(port, std::min(seconds, 4.0));
    print("reader alone (baseline)", base);

    const long before = rssKb();
    std::atomic<bool> stop{false};
    std::atomic<long> sets{0};
    long peak = before;
    const int flooder = connectTo(port);
    QByteArray batch;
    for (int i = 0; i < 2000; ++i)
        Wire::packInto(Cmd(i % 2 ? QStringLiteral("pgmIndex") : QStringLiteral("pvwIndex"), QStringLiteral("set"),
                           {JV(1 + i % 8)}),
                       batch);
    std::thread writer([&] {
        while (!stop) {
            qsizetype at = 0;
            while (at < batch.size() && !stop) {
                const ssize_t n = ::send(flooder, batch.constData() + at, size_t(batch.size() - at), MSG_NOSIGNAL);
                if (n > 0)
                    at += n;
                else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    return;
            }
            sets += 2000;
        }
    });
    std::thread sink([&] {  // the flooding client takes what it is sent
        char chunk[65536];
        while (!stop) ::recv(flooder, chunk, sizeof chunk, 0);
    });
    std::thread watch([&] {
        while (!stop) {
            peak = std::max(peak, rssKb());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const double t0 = nowMs();
    const Reading flooded = reader(port, seconds);
    const double rate = double(sets.load()) / ((nowMs() - t0) / 1000.0);
    stop = true;
    writer.join();
    sink.join();
    watch.join();
    ::close(flooder);
    print("reader beside the flood", flooded);
    std::printf("  the flood: %.0f sets/s; resident %ld KB before, peak %ld KB (%+.1f MB)\n", rate, before, peak,
                (peak - before) / 1024.0);
    const Stats s = stats(flooded.latencies);
    const bool met = !flooded.dropped && flooded.unanswered == 0 && !flooded.latencies.empty() && s.max < 500;
    std::printf("  goal never dropped, every answer within 0.5 s: %s\n", met ? "met" : "NOT met");
    std::printf("  goal resident growth under 100 MB: %s\n", peak - before < 100 * 1024 ? "met" : "NOT met");
    sim.stop();
    return 0;
}
