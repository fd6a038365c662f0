// Web remote figures on loopback:
//  - 10 phones polling "/state" 400 ms after each answer, 40 named inputs:
//    requests per second and latency (connect to close), goal p99 < 5 ms,
//  - 10 clients back to back: requests per second, goal >= 2000,
//  - main-thread time of one answer (`respond` with the state of 40 inputs),
//    goal < 150 µs,
//  - memory per idle connection, goal < 24 KB, and the resident size after
//    1000 more connections against before them,
//  - QR code of a link encoded and drawn, goal < 2 ms,
//  - a phone at 127.0.0.3 polling "/state" while one host (127.0.0.2) holds
//    1000 connections that drip a head byte by byte (reopening the ones the
//    service closes), and while it floods requests back to back: the phone's
//    latency beside the same phone without them, goal every answer < 1 s.
// Arguments: [phone seconds] (default 60).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "base/Settings.h"
#include "connection/LinkPort.h"
#include "connection/Mixer.h"
#include "connection/NameBook.h"
#include "support/MemorySecretStore.h"
#include "webremote/WebRemote.h"
#include "webremote/WebRemoteCard.h"

namespace {

using bench::nowMs;
using bench::pump;
using bench::stats;
using bench::Stats;

using bench::rssKb;

// `from`: a source address of 127/8, or none for the system's choice.
int connectTo(quint16 port, const char* from = nullptr, bool blocking = true) {
    // CLOEXEC keeps the descriptor out of child processes. The non-blocking form is for a caller
    // that juggles many connections in one thread and cannot wait for each handshake.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (blocking) {  // a request that is never answered counts as failed, not as a hang
        const timeval limit{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    // This one struct serves twice, first as the source address for bind and then as the
    // destination for connect. The zeroed port makes bind pick a free source port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (from) {
        ::inet_pton(AF_INET, from, &a.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
    }
    // The destination overwrites the source address here, so bind has to come before these two
    // lines.
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On a non-blocking socket EINPROGRESS only means the handshake is still running, so that
    // descriptor is returned as usable. On a blocking socket every error ends in -1.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && (blocking || errno != EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One request, the whole answer until the server closes; its latency in ms, or -1.
double request(quint16 port, const std::string& req, const char* from = nullptr) {
    // The clock starts before the socket exists, so the latency includes the TCP connect as well
    // as the answer and the server's close.
    const double t0 = nowMs();
    const int fd = connectTo(port, from);
    if (fd < 0) return -1;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would end the whole program. A short send counts as a failure too.
    if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != ssize_t(req.size())) {
        ::close(fd);
        return -1;
    }
    char buf[16384];
    size_t total = 0;
    for (;;) {
        // The answer is not parsed: its end is the server's close, seen as 0. A server that kept
        // the connection open would run into the 5 s receive limit and count as failed.
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0) break;
        if (n < 0) {
            // Clearing the total discards a partly received answer, so a connection reset halfway
            // yields -1 and not a flattering latency.
            total = 0;  // reset or timed out
            break;
        }
        total += size_t(n);
    }
    ::close(fd);
    // A connection closed without a single byte is a failure as well, even though recv reported a
    // regular end.
    return total > 0 ? nowMs() - t0 : -1;
}

// A switcher link that is connected at once and reports a switcher with 40 inputs.
class StandInLink final : public LinkPort {
public:
    // The callbacks run inside this call: first the connected state, then the connected event,
    // then the switcher's data. The input list is one comma-separated string, "1,2,3" up to "40".
    void connect(const QString& address) override {
        label_ = address;
        if (onState) onState(LinkState::connected(address));
        if (onConnected) onConnected();
        QStringList ids;
        for (int i = 1; i <= 40; ++i) ids << QString::number(i);
        if (onReceive)
            onReceive({Cmd("inputList", "pus", {JV(ids.join(','))}), Cmd("pgmIndex", "pus", {JV(1)}),
                       Cmd("pvwIndex", "pus", {JV(2)}), Cmd("transitionStatus", "pus", {JV(0)}),
                       Cmd("deviceName", "pus", {JV("DuRaziza Bench")})});
    }
    void disconnect() override {
        if (onState) onState(LinkState::off());
    }
    // Commands are dropped, so the state set up by connect() stays the same for the whole run.
    void send(const QList<Cmd>&) override {}
    void sendLatest(const QString&, const Cmd&) override {}

private:
    QString label_;
};

// The baseline: a plain blocking server on its own thread that reads a head
// and writes a canned answer of the same size, one connection at a time.
class BaselineServer {
public:
    // Socket, port and answer are all ready before the thread starts, so port() is valid as soon
    // as the constructor returns, and clients that come early wait in the listen queue.
    explicit BaselineServer(size_t answerBytes) : answer_(answerBytes, 'x') {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 128);
        // The bind above used port 0, so the kernel chose a free port; getsockname is how it
        // becomes known.
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last because run() uses fd_ and answer_ without a lock.
        thread_ = std::thread([this] { run(); });
    }
    ~BaselineServer() {
        // The flag is set before the extra connection below, whose only purpose is to wake a
        // blocked accept4. That connection closes without sending, run() finds an empty head,
        // sends nothing and then sees the flag. The listening socket is closed only after the
        // join, when the thread no longer uses it.
        stop_ = true;
        ::close(connectTo(port_));
        thread_.join();
        ::close(fd_);
    }
    quint16 port() const { return port_; }

private:
    void run() {
        while (!stop_) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            // A failed accept goes back to the loop condition, so the stop flag is looked at
            // again.
            if (c < 0) continue;
            std::string head;
            char buf[8192];
            // A head may arrive in pieces, and the blank line that ends it may be split between
            // two reads. Searching the collected text and not just the latest buffer finds it in
            // either case.
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, size_t(n));
            }
            if (!head.empty()) ::send(c, answer_.data(), answer_.size(), MSG_NOSIGNAL);
            ::shutdown(c, SHUT_WR);
            ::close(c);
        }
    }
    std::string answer_;
    int fd_ = -1;
    quint16 port_ = 0;
    // Atomic because the destroying thread writes it while the server thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void print(const char* what, const Stats& s) {
    std::printf("%-46s median %7.3f ms   p99 %7.3f ms   max %7.3f ms\n", what, s.median, s.p99, s.max);
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;  // never the user's settings
    // The paths must point to the temporary directory before the first use of Settings below,
    // which clears the settings.
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) qputenv(var, home.path().toUtf8());
    QCoreApplication app(argc, argv);
    // Text that is not a number makes atoi return 0, which is raised to 1 second, as are negative
    // values.
    const int phoneSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    Settings::shared().clear();

    Mixer::Deps md;
    md.link = std::make_unique<StandInLink>();
    Mixer mixer(std::move(md));
    mixer.connect(QStringLiteral("bench"));
    pump(50);
    NameBook::Table names;
    for (int i = 1; i <= 40; ++i) names.insert(i, QStringLiteral("Kamera %1 Bühne").arg(i));
    NameBook::replace(names);

    testsupport::MemorySecretStore secrets;  // never the user's keyring
    WebRemote::Options o;
    o.ports = {0};
    o.listenAddress = QHostAddress::LocalHost;
    o.secrets = &secrets;
    o.localAddress = [] { return std::optional<QString>("127.0.0.1"); };
    o.limits.maxConnections = 1000;
    // Step 4 holds 500 connections open at once. Step 6 replaces these raised limits with the
    // default ones.
    o.limits.maxPerPeer = 1000;  // the idle connections below all come from one address
    o.limits.headTimeoutMs = 60000;
    WebRemote web(o);
    web.setMixer(&mixer);
    web.start(0);
    // The request text below needs the key, so the loop waits for both the running service and its
    // key, for at most 5 s.
    QElapsedTimer wait;
    wait.start();
    while ((!web.running() || web.key().isEmpty()) && wait.elapsed() < 5000) pump(5);
    if (!web.running()) {
        std::fprintf(stderr, "the service did not start\n");
        return 1;
    }
    const quint16 port = web.port();
    // The key goes into the query, and the empty line at the end completes the head. The same text
    // is sent to the baseline server, which looks only for that empty line.
    const std::string req = "GET /state?k=" + web.key().toStdString() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::printf("state answer: %lld bytes for %lld inputs\n\n", qlonglong(web.state().size()),
                qlonglong(mixer.inputs().size()));

    // Runs `clients` threads of `body` while the main thread serves.
    auto serve = [&](int clients, const std::function<void(int, std::vector<double>&)>& body) {
        // Each client writes to its own vector, so no lock is needed. The outer vector gets its
        // full size before any thread starts, since growing it later would move elements that
        // threads hold references to.
        std::vector<std::vector<double>> lat(static_cast<size_t>(clients));
        std::atomic<int> done{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&, c] {
                body(c, lat[size_t(c)]);
                ++done;
            });
        // The main thread waits in a real event loop, as in the application.
        QEventLoop loop;
        QTimer check;
        // The loop is left by polling the counter. A quit() sent by a client that finished before
        // exec() began would be lost, while this timer still sees the full count on its next tick.
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done == clients) loop.quit();
        });
        check.start(5);
        loop.exec();
        // The join comes before the merge, so no thread can still be writing to its vector. The
        // result is ordered by client, not by time.
        for (auto& t : threads) t.join();
        std::vector<double> all;
        for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
        return all;
    };

    BaselineServer baseline(size_t(web.state().size()) + 160);

    // 1. Ten phones, each polling 400 ms after each answer.
    auto phones = [&](quint16 target, int seconds, int& failures, double& rate) {
        std::atomic<int> failed{0};
        // One common end time for all clients, tested only between requests, so a request already
        // under way still finishes and is counted.
        const double end = nowMs() + seconds * 1000.0;
        const double t0 = nowMs();
        const auto all = serve(10, [&](int c, std::vector<double>& out) {
            // Client 9 starts after 360 ms, which spreads the ten over one 400 ms pause and avoids
            // a burst in step.
            std::this_thread::sleep_for(std::chrono::milliseconds(40 * c));  // phones start apart
            while (nowMs() < end) {
                const double ms = request(target, req);
                if (ms < 0)
                    ++failed;
                else
                    out.push_back(ms);
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
            }
        });
        failures = failed;
        // Only answered requests count. With ten phones and a 400 ms pause the upper bound is 10 /
        // 0.4 = 25 per second, and each answer's latency lowers it a little.
        rate = double(all.size()) / ((nowMs() - t0) / 1000.0);
        return all;
    };
    {
        int failed = 0, baseFailed = 0;
        double rate = 0, baseRate = 0;
        // The baseline runs first and for a sixth of the time, 10 s for the default 60 s, but for
        // at least one second.
        const auto base = phones(baseline.port(), std::max(1, phoneSeconds / 6), baseFailed, baseRate);
        const auto all = phones(port, phoneSeconds, failed, rate);
        std::printf("10 phones polling for %d s: %zu answers, %d failed, %.1f requests/s (about 25 expected)\n",
                    phoneSeconds, all.size(), failed, rate);
        const Stats s = stats(all);
        const Stats b = stats(base);
        print("  latency connect -> close", s);
        print("  baseline (blocking server, same answer size)", b);
        // The lower bound on the divisor keeps a baseline p99 of zero from causing a division by
        // zero.
        std::printf("  ratio p99 service/baseline %.1f   goal p99 < 5 ms: %s\n\n", s.p99 / std::max(b.p99, 1e-6),
                    s.p99 < 5 ? "met" : "NOT met");
    }
    // 2. Ten clients back to back.
    auto backToBack = [&](quint16 target, std::vector<double>& all, int& failures) {
        // 500 requests from each of ten clients make 5000 per run. Every request opens a new
        // connection, so the rate includes connecting and closing.
        const int perClient = 500;
        std::atomic<int> failed{0};
        const double t0 = nowMs();
        all = serve(10, [&](int, std::vector<double>& out) {
            for (int i = 0; i < perClient; ++i) {
                const double ms = request(target, req);
                if (ms < 0)
                    ++failed;
                else
                    out.push_back(ms);
            }
        });
        failures = failed;
        // The divisor is the time until the slowest client is done, and failed requests lower the
        // rate because they take time without being counted.
        return double(all.size()) / ((nowMs() - t0) / 1000.0);
    };
    {
        std::vector<double> all, base;
        int failed = 0, baseFailed = 0;
        const double baseRate = backToBack(baseline.port(), base, baseFailed);
        const double rate = backToBack(port, all, failed);
        std::printf("10 clients back to back: %zu answers, %d failed: %.0f requests/s (baseline %.0f/s)\n", all.size(),
                    failed, rate, baseRate);
        print("  latency connect -> close", stats(all));
        std::printf("  ratio rate service/baseline %.2f   goal >= 2000 requests/s: %s\n\n", rate / baseRate,
                    rate >= 2000 ? "met" : "NOT met");
    }

    // 3. Main-thread time of one answer.
    {
        // The target goes straight to respond() on this thread, so no socket, client thread or
        // head is part of this figure.
        const QString target = QStringLiteral("/state?k=") + web.key();
        std::vector<double> us;
        for (int round = 0; round < 5; ++round) {
            const int n = 2000;
            QElapsedTimer t;
            t.start();
            // Summing the body sizes makes use of each result, and a sum of zero reveals that the
            // round measured empty answers.
            qsizetype bytes = 0;
            for (int i = 0; i < n; ++i) bytes += web.respond(target).body.size();
            // Nanoseconds to microseconds, then per call: a round of 200 ms is 200,000,000 / 1000
            // / 2000 = 100 µs per answer. The median over five rounds dampens a single disturbed
            // one.
            us.push_back(double(t.nsecsElapsed()) / 1000.0 / n);
            if (bytes == 0) std::printf("(no bytes)\n");
        }
        const Stats s = stats(us);
        std::printf("main thread per answer (respond, state of 40 inputs): median %.1f us of 5 rounds\n", s.median);
        std::printf("  goal < 150 us: %s\n\n", s.median < 150 ? "met" : "NOT met");
    }

    // 4. Memory: idle connections, then 1000 connections come and go.
    {
        // Warm up the allocators and the service's pools first.
        serve(10, [&](int, std::vector<double>& out) {
            for (int i = 0; i < 20; ++i) out.push_back(request(port, req));
        });
        // Gives the event loop time to finish with the closed connections, so that their memory is
        // not part of the starting figure.
        pump(300);
        const long before = rssKb();
        const int idle = 500;
        std::vector<int> fds;
        for (int i = 0; i < idle; ++i) {
            // These connects run on the main thread outside its event loop. The kernel completes
            // the handshakes from the listen queue, and the service gets to handle them in the
            // pump that follows.
            const int fd = connectTo(port);
            if (fd >= 0) fds.push_back(fd);
        }
        // The resident size must be read after this pump, when the service has had time to set up
        // its side of the connections.
        pump(800);
        const long held = rssKb();
        // Divided by the connections really opened, not by the number asked for. A growth of
        // 10,000 KB over 500 connections would be 20 KB each.
        const double perConnection = double(held - before) / double(fds.size());
        for (int fd : fds) ::close(fd);
        pump(800);
        std::printf("%zu idle connections: resident %ld KB -> %ld KB: %.1f KB each\n", fds.size(), before, held,
                    perConnection);
        std::printf("  goal < 24 KB each: %s\n", perConnection < 24 ? "met" : "NOT met");

        // Ten clients with 100 requests each, one connection per request, followed by a pause in
        // which the service can clean up.
        auto thousand = [&] {
            serve(10, [&](int, std::vector<double>& out) {
                for (int i = 0; i < 100; ++i) out.push_back(request(port, req));
            });
            pump(800);
        };
        // Only the second thousand is measured. The first brings the heap to its working size,
        // which would otherwise look like memory that was never given back.
        thousand();  // the allocators settle
        const long start = rssKb();
        thousand();
        const long after = rssKb();
        std::printf("1000 connections: resident %ld KB before, %ld KB after (%+ld KB)\n", start, after, after - start);
        // The comparison is signed, so a resident size that shrank also meets the goal.
        std::printf("  goal back to its start (within 256 KB): %s\n\n", after - start < 256 ? "met" : "NOT met");
    }

    // 6. One host against the phones, with the service's own limits.
    {
        WebRemote::Options lo = o;
        // Everything else in the options stays as it was; only the limits raised for the earlier
        // steps go back to their defaults.
        lo.limits = WebServiceLimits{};
        WebRemote guarded(lo);
        guarded.setMixer(&mixer);
        guarded.start(0);
        QElapsedTimer up;
        up.start();
        while ((!guarded.running() || guarded.key().isEmpty()) && up.elapsed() < 5000) pump(5);
        const quint16 gport = guarded.port();
        // This request is built from the second service's own key and sent to its own port, while
        // the first service stays alive beside it.
        const std::string greq = "GET /state?k=" + guarded.key().toStdString() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        const int seconds = std::max(3, phoneSeconds / 6);
        // A phone polling every 100 ms; its latencies and failures.
        auto phone = [&](int& failures) {
            std::atomic<int> failed{0};
            const double end = nowMs() + seconds * 1000.0;
            auto all = serve(1, [&](int, std::vector<double>& out) {
                while (nowMs() < end) {
                    const double ms = request(gport, greq, "127.0.0.3");
                    if (ms < 0)
                        ++failed;
                    else
                        out.push_back(ms);
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
            failures = failed;
            return all;
        };
        auto report = [](const char* what, const std::vector<double>& all, int failed) {
            const Stats s = stats(all);
            std::printf("  %-44s %4zu answers, %d failed, median %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", what,
                        all.size(), failed, s.median, s.p99, s.max);
            // The figures are returned as well as printed, because the verdict at the end needs
            // the two maxima.
            return s;
        };
        std::printf("one host against a phone (%d s each, limits %d in all, %d per host):\n", seconds,
                    lo.limits.maxConnections, lo.limits.maxPerPeer);
        int baseFailed = 0;
        // Measured before any load starts, so the two later runs have an undisturbed figure to
        // stand beside.
        const auto base = phone(baseFailed);
        report("phone alone (baseline)", base, baseFailed);

        // 1000 connections from one host, each sending one byte of a head
        // every 5 s; a closed one is opened again a second later.
        std::atomic<bool> stop{false};
        std::thread dripper([&] {
            // A value of -1 marks a closed slot. The time in `next` is when the next byte is due
            // on an open slot, or when a closed one may be opened again.
            std::vector<int> fds(1000, -1);
            std::vector<double> next(fds.size(), 0);
            const std::string head = "GET /state?k=";
            std::vector<size_t> sent(fds.size(), 0);
            while (!stop) {
                const double now = nowMs();
                for (size_t i = 0; i < fds.size(); ++i) {
                    if (fds[i] < 0) {
                        if (now < next[i]) continue;
                        // Non-blocking, since a single slow handshake would otherwise hold up the
                        // other 999 slots.
                        fds[i] = connectTo(gport, "127.0.0.2", false);
                        sent[i] = 0;
                        // Makes the first byte due at once, in this same pass.
                        next[i] = now;
                    }
                    if (fds[i] < 0 || now < next[i]) continue;
                    // The 13 characters repeat from the start, so the 14th byte is a G again. The
                    // empty line that would end the head never comes, however long the connection
                    // lasts.
                    const char c = head[sent[i] % head.size()];
                    // EAGAIN and ENOTCONN mean the connection is not ready yet. The slot and its
                    // due time stay unchanged, so the same byte is tried again on the next pass,
                    // about 20 ms later.
                    if (::send(fds[i], &c, 1, MSG_NOSIGNAL) == 1) {
                        ++sent[i];
                        next[i] = now + 5000;
                    } else if (errno != EAGAIN && errno != ENOTCONN) {
                        ::close(fds[i]);
                        fds[i] = -1;
                        next[i] = now + 1000;
                        continue;
                    }
                    char sink[256];
                    // Zero means the service has closed its side. MSG_DONTWAIT lets the pass go on
                    // when there is nothing to read, and any bytes that did arrive are thrown
                    // away.
                    if (::recv(fds[i], sink, sizeof sink, MSG_DONTWAIT) == 0) {
                        ::close(fds[i]);
                        fds[i] = -1;
                        next[i] = now + 1000;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // Slots still open at the stop are closed here, so the flood run starts without them.
            for (int fd : fds)
                if (fd >= 0) ::close(fd);
        });
        // A head start for the dripping connections, so the phone's first request already meets
        // the load.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        int slowFailed = 0;
        const auto slow = phone(slowFailed);
        // The thread holds references to locals of this block and loops until the flag is set, so
        // the flag has to come before the join.
        stop = true;
        dripper.join();
        const Stats s1 = report("phone beside 1000 dripping connections", slow, slowFailed);

        // Ten threads of one host sending requests back to back.
        stop = false;
        // Counts answered requests only; refused or reset ones are left out. Ten threads increase
        // it at once, hence the atomic.
        std::atomic<long> flood{0};
        std::vector<std::thread> flooders;
        for (int t = 0; t < 10; ++t)
            flooders.emplace_back([&] {
                while (!stop)
                    if (request(gport, greq, "127.0.0.2") >= 0) ++flood;
            });
        int floodFailed = 0;
        const double f0 = nowMs();
        const auto flooded = phone(floodFailed);
        // Taken before the stop, so that the count and the time cover the same span.
        const double floodRate = double(flood.load()) / ((nowMs() - f0) / 1000.0);
        stop = true;
        for (auto& t : flooders) t.join();
        const Stats s2 = report("phone beside a flood from one host", flooded, floodFailed);
        std::printf("  (the flood: %.0f requests/s answered)\n", floodRate);
        // Failures have to be checked separately because they never enter the latencies: a phone
        // that was refused could still show a low maximum.
        const bool met = slowFailed == 0 && floodFailed == 0 && s1.max < 1000 && s2.max < 1000;
        std::printf("  goal every phone request answered within 1 s: %s\n\n", met ? "met" : "NOT met");
    }

    // 5. QR code: encoded and drawn as the card draws it.
    {
        // This address is only text to be encoded; nothing connects to it.
        const QString url = QStringLiteral("http://192.168.178.20:8712/?k=") + web.key();
        std::vector<double> ms;
        // The code is drawn 124 pixels wide at offset 6, which leaves a white margin of 6 on every
        // side: 6 + 124 + 6 = 136.
        QImage plate(136, 136, QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < 200; ++i) {
            const double t0 = nowMs();
            const QImage code = WebRemoteCard::qr(url);
            QPainter p(&plate);
            p.fillRect(plate.rect(), Qt::white);
            // Without smoothing, scaling picks the nearest pixel, so the edges between black and
            // white stay sharp.
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage(QRect(6, 6, 124, 124), code);
            // Painting is ended before the clock is read, so each sample covers encoding, filling
            // and the finished drawing.
            p.end();
            ms.push_back(nowMs() - t0);
        }
        const Stats s = stats(ms);
        print("QR code encoded and drawn", s);
        std::printf("  goal < 2 ms (median): %s\n", s.median < 2 ? "met" : "NOT met");
    }
    return 0;
}
