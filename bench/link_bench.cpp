// Switcher link figures on loopback:
//  - send latency: `send` on the main thread to the bytes arriving at the peer (idle link),
//  - receive latency: the peer's write to the batch arriving on the main thread,
//  - a 6000-command backlog drained, against the time the pacing allows.
// Baselines measured in the same run: a plain blocking socket pair doing the same trips.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "connection/Link.h"

namespace {

using bench::nowNs;
using bench::pumpUntil;
using bench::stats;
using bench::Stats;
// Naps 200 us between passes, twice the default of `bench::pump`, so waiting wakes this thread
// less often.
void pump(int ms) { bench::pump(ms, 200); }

// The port in `sin` stays 0, so the kernel picks a free one; `getsockname` reads it back and the
// caller gets it in host byte order. The caller owns the returned descriptor.
int listenLoopback(quint16& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sin;
    ::bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    ::listen(fd, 4);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
    port = ntohs(sin.sin_port);
    return fd;
}

int connectLoopback(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sin.sin_port = htons(port);
    ::connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    // Without this, Nagle's algorithm could hold a small frame back until earlier data is
    // acknowledged, and that wait would show up as latency.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// The far end: accepts one connection and timestamps every frame it reads.
class Peer {
public:
    Peer() : listenFd_(listenLoopback(port_)) {}
    ~Peer() {
        stop_ = true;
        // Shutting the sockets down wakes the reader from a blocking `recv` or `accept`. They are
        // closed only after the join, so the thread never works on a descriptor number that has
        // been given away again.
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
        ::shutdown(listenFd_, SHUT_RDWR);
        if (reader_.joinable()) reader_.join();
        if (fd_ >= 0) ::close(fd_);
        ::close(listenFd_);
    }
    quint16 port() const { return port_; }
    void start() {
        reader_ = std::thread([this] {
            fd_ = ::accept(listenFd_, nullptr, nullptr);
            const int on = 1;
            ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            // Set after `fd_` is written: whoever sees `accepted()` return true may also use
            // `fd()`.
            accepted_ = true;
            // Lives across reads because TCP keeps no frame boundaries and one read can end in the
            // middle of a frame.
            QByteArray buffer;
            std::vector<char> chunk(1 << 16);
            while (!stop_) {
                const ssize_t n = ::recv(fd_, chunk.data(), chunk.size(), 0);
                if (n <= 0) break;
                // Taken before unpacking and before the lock, so neither counts as latency.
                // Commands completed by the same read share this one time.
                const qint64 at = nowNs();
                buffer.append(chunk.data(), n);
                const Wire::Unpacked u = Wire::unpack(buffer);
                std::lock_guard<std::mutex> lock(m_);
                for (const Cmd& c : u.cmds)
                    if (c.id == "bench") arrivals_.push_back(at);
                // Counts commands of every id, while `arrivals_` holds only the "bench" ones.
                frames_ += int(u.cmds.size());
            }
        });
    }
    bool accepted() const { return accepted_; }
    int fd() const { return fd_; }
    int frames() {
        std::lock_guard<std::mutex> lock(m_);
        return frames_;
    }
    // Returns a copy made under the lock, so the caller can look at it while the reader goes on
    // adding.
    std::vector<qint64> arrivals() {
        std::lock_guard<std::mutex> lock(m_);
        return arrivals_;
    }
    void reset() {
        std::lock_guard<std::mutex> lock(m_);
        arrivals_.clear();
        frames_ = 0;
    }

private:
    // Must stay declared before `listenFd_`: members are initialised in this order, and the 0
    // would otherwise overwrite the port that `listenLoopback` fills in.
    quint16 port_ = 0;
    int listenFd_;
    int fd_ = -1;
    std::atomic<bool> accepted_{false}, stop_{false};
    std::thread reader_;
    std::mutex m_;
    std::vector<qint64> arrivals_;
    int frames_ = 0;
};

Cmd benchCmd(int i) { return Cmd(QStringLiteral("bench"), QStringLiteral("set"), {JV(i)}); }

// Plain sockets: write on this thread, blocking read on another.
std::vector<double> baselineTrip(int samples) {
    quint16 port;
    const int lfd = listenLoopback(port);
    // Connecting before accepting works on one thread, because the kernel completes the handshake
    // for a listening socket by itself.
    const int c = connectLoopback(port);
    const int s = ::accept(lfd, nullptr, nullptr);
    std::atomic<qint64> arrived{0};
    std::thread reader([&] {
        char buf[4096];
        while (::recv(s, buf, sizeof buf, 0) > 0) arrived = nowNs();
    });
    const QByteArray frame = Wire::pack(benchCmd(1)).value();
    std::vector<double> out;
    for (int i = 0; i < samples; ++i) {
        // 0 means "not arrived yet". It is reset before the send, so the wait below cannot end on
        // the previous sample's time.
        arrived = 0;
        const qint64 t0 = nowNs();
        ::send(c, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL);
        while (arrived == 0) std::this_thread::yield();
        out.push_back(double(arrived - t0) / 1e6);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::shutdown(c, SHUT_RDWR);
    // The shutdown above makes the reader's `recv` return 0, which ends its loop; without it this
    // join would wait forever.
    reader.join();
    ::close(c);
    ::close(s);
    ::close(lfd);
    return out;
}

void print(const char* what, const Stats& s) {
    std::printf("%-44s median %8.3f ms   p99 %8.3f ms   max %8.3f ms\n", what, s.median, s.p99, s.max);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int sendSamples = 1000, recvSamples = 300;

    LinkTiming timing;
    timing.probeAfter = std::chrono::hours(1);  // a silent peer: keep probes out of the figures
    timing.silenceDrop = std::chrono::hours(2);

    Peer peer;
    peer.start();
    DuRazizaLink link(timing);
    std::atomic<int> ready{0};
    std::vector<qint64> received;
    // The callbacks are in place before `connect`, so no early event is missed.
    link.onConnected = [&] { ready = 1; };
    link.onReceive = [&](const QList<Cmd>& cmds) {
        const qint64 at = nowNs();
        for (qsizetype i = 0; i < cmds.size(); ++i) received.push_back(at);
    };
    link.connect(QStringLiteral("127.0.0.1:") + QString::number(peer.port()));
    // Both ends are needed: `ready` for the link, `accepted` because the receive test writes to
    // the peer's descriptor.
    if (!pumpUntil([&] { return ready == 1 && peer.accepted(); }, 5000)) {
        std::fprintf(stderr, "link did not connect\n");
        return 1;
    }

    // 1. Idle send latency.
    const Stats base = stats(baselineTrip(sendSamples));
    std::vector<double> sendLat;
    for (int i = 0; i < sendSamples; ++i) {
        peer.reset();
        const qint64 t0 = nowNs();
        link.send({benchCmd(i)});
        // This wait does not run the event loop, so the bytes have to leave without help from this
        // thread. The time is stamped by the peer's reader, so polling here adds nothing to it.
        std::vector<qint64> a;
        while ((a = peer.arrivals()).empty()) std::this_thread::yield();
        sendLat.push_back(double(a.front() - t0) / 1e6);
        std::this_thread::sleep_for(std::chrono::milliseconds(4));  // past the 2 ms pacing pause
    }
    // Of 1000 sorted samples, `stats` takes number 990 (from 0) as p99, so nine slower ones show
    // only in the maximum.
    const Stats sendS = stats(sendLat);
    print("baseline: plain socket write -> peer read", base);
    print("link: send() -> bytes at peer (idle)", sendS);
    std::printf("  ratio p99 link/baseline %.1f   goal p99 < 1 ms: %s\n\n", sendS.p99 / std::max(base.p99, 1e-6),
                sendS.p99 < 1.0 ? "met" : "MISSED");

    // 2. Receive latency: peer write -> batch on the main thread.
    std::vector<double> recvLat;
    const QByteArray frame = Wire::pack(Cmd(QStringLiteral("pgmIndex"), QStringLiteral("pus"), {JV(1)})).value();
    for (int i = 0; i < recvSamples; ++i) {
        received.clear();
        const qint64 t0 = nowNs();
        ::send(peer.fd(), frame.constData(), size_t(frame.size()), MSG_NOSIGNAL);
        // Here the event loop must run, since `onReceive` is called on this thread. After 2 s
        // without a batch the test stops with the samples it has.
        if (!pumpUntil([&] { return !received.empty(); }, 2000)) break;
        recvLat.push_back(double(received.front() - t0) / 1e6);
        pump(5);
    }
    const Stats recvS = stats(recvLat);
    print("link: peer write -> onReceive (main thread)", recvS);
    std::printf("  of which the hand-over delay: %.0f ms   goal p99 < 20 ms: %s\n\n", double(timing.handover.count()),
                recvS.p99 < 20.0 ? "met" : "MISSED");

    // 3. Backlog of 6000 commands.
    pump(50);
    // Clears the earlier samples, so the wait below counts from zero up to 6000.
    peer.reset();
    QList<Cmd> backlog;
    // Built before the clock starts, so only sending and draining are timed.
    for (int i = 0; i < 6000; ++i) backlog.append(benchCmd(i));
    const qint64 t0 = nowNs();
    link.send(backlog);
    while (peer.frames() < 6000) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const std::vector<qint64> a = peer.arrivals();
    const double drained = double(a.back() - t0) / 1e6;
    // Rounds up, so a last write that is only partly filled counts too.
    const int writes = (6000 + DuRazizaLink::framesPerWrite - 1) / DuRazizaLink::framesPerWrite;
    // After each write but the last: 20 ms while 49 or more wait, else 2 ms.
    double allowed = 0;
    for (int w = 1; w < writes; ++w) {
        // What is still queued after write `w`; this decides which pause follows it.
        const int waiting = 6000 - w * DuRazizaLink::framesPerWrite;
        allowed += waiting >= DuRazizaLink::backlogThreshold ? double(timing.backlogPause.count())
                                                             : double(timing.sendPause.count());
    }
    std::printf("backlog: 6000 commands in %d writes drained in %.1f ms; pacing allows %.1f ms\n", writes, drained,
                allowed);
    // Off in either direction misses the goal: 1.08 is met, while 0.85 means faster than the
    // pacing should permit.
    std::printf("  ratio %.3f   goal within 10 %%: %s\n", drained / allowed,
                std::abs(drained / allowed - 1.0) <= 0.10 ? "met" : "MISSED");

    link.disconnect();
    // Lets pending events run while `received` and `ready` still exist: the callbacks refer to
    // them, and they are destroyed before the link.
    pump(20);
    return 0;
}
