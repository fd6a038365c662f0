// Peers that flood: figures beside a baseline each.
//  1. A switcher (the tests' stand-in, on its own thread) pushes distinct keys
//     as fast as the link takes them, into a Mixer on the real link with the
//     Master page open on it (offscreen), the operator cutting every 250 ms:
//     resident growth (goal < 64 MB), main-thread stalls from a 5 ms heartbeat
//     (goal p99 < 16 ms), keys dropped, whether the link stayed up, how many
//     of the cuts reached the switcher (goal all). Baseline: the same stream
//     on two keys.
//  2. The simulator while one client writes distinct keys as fast as it can:
//     a normal reader asking every 100 ms (goal every answer < 0.5 s, never
//     dropped), the app's link beside it, resident growth (goal < 64 MB).
//  3. The web remote against 1,000 slow connections and 256 requests without
//     the key from 20 and from 200 loopback addresses: a phone with the key
//     polling every 20-25 ms (goal 100 % answered, each < 1 s). Baseline: the
//     phone alone.
//  4. Uploads onto an older clip on FTP servers that refuse renames (needs
//     root and python3-pyftpdlib): where the older clip is afterwards (goal
//     under its name in every failure case), and how long no file was under
//     the name while the new one took its place.
//     The same with distinct ids of 60,000 characters each.
//  5. The switcher sending the catalog's own keys with 60,000-character
//     values, and a source list naming 64 sources never named before on each
//     push, once as one text (the audio inputs), once as 64 numbers (the
//     outputs, which the Master page shows) (the Master page open, the
//     operator cutting every 250 ms):
//     resident growth (goal < 64 MB), main-thread p99 (goal < 16 ms), every
//     cut reaches the switcher.
//  6. The simulator while one client writes its own keys with 16,000-
//     character values (about the largest it keeps): the reader (goal never dropped, every answer
//     < 0.5 s) and the app's link (goal up).
//  7. The web remote under 1,000 connections from 20 and from 200
//     addresses, each reopened the moment it is closed: a phone's request
//     with the key sent at once, 5, 20 or 100 ms late (goal >= 99 % answered
//     within 1 s); and, past its places, 2,000 from 200 addresses (no goal).
// Arguments: [switcher seconds, default 60] [simulator seconds, default 20] [web seconds, default 15]
// [large-value seconds, default 60] [new-source seconds, default 180] [own-key simulator seconds,
// default 30] [churn tries, default 400]; 0 skips that part (a web part of 0 skips the uploads too).
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "connection/Catalog.h"
#include "connection/Link.h"
#include "connection/LinkPort.h"
#include "connection/Mixer.h"
#include "connection/ParamIds.h"
#include "media/MediaUploader.h"
#include "multisource/MSPresetStore.h"
#include "ptz/PTZStore.h"
#include "simulator/Simulator.h"
#include "support/FakeSwitcher.h"
#include "support/FtpServer.h"
#include "support/MemorySecretStore.h"
#include "support/MixerProbe.h"
#include "switcher/SwitcherView.h"
#include "webremote/WebRemote.h"
#include "widgets/Theme.h"

namespace {

using bench::nowMs;
using bench::rssKb;
using bench::stats;
using bench::Stats;

const QString kPus = QStringLiteral("pus");

// Answers every read: counts and values 2, indexed reads 7, the program
// source what it was last set to (`pgm`).
QByteArray answerEveryRead(const Cmd& c, int pgm) {
    if (c.type != QLatin1String("get")) return {};
    QList<JV> v = c.value;
    v.append(JV(c.id == Id::pgmIndex ? pgm : c.value.isEmpty() ? 2 : 7));
    return FakeSwitcher::frame(Cmd(c.id, kPus, v));
}

// ---------------------------------------------------------------- 1. switcher

enum class Flood { twoKeys, distinctKeys, largeValues, newSources, longKeys, newOutputs };

// The catalog's own keys at indices a real switcher uses (a few per scope).
QList<QPair<QString, std::optional<int>>> ownKeys() {
    QList<QPair<QString, std::optional<int>>> out;
    for (const QString& id : Catalog::globals()) out.append({id, std::nullopt});
    for (const Param& p : Catalog::allParams()) {
        switch (p.scope) {
            case Scope::global:
                out.append({p.id, std::nullopt});
                break;
            case Scope::audio:
            case Scope::mic:
            case Scope::output:
            case Scope::iso:
                for (int i : {1, 2, 3, 4, 1301, 21001, 20001}) out.append({p.id, i});
                break;
            default:
                for (int i = 0; i < 2; ++i) out.append({p.id, i});
        }
    }
    return out;
}

// Frames for call `n` of a flood: 64 pushes (two keys, distinct keys, the
// catalog's own keys with 60,000-character values), or one source list
// naming 64 sources never named before.
QByteArray floodFrames(Flood kind, qint64 n) {
    static const auto own = ownKeys();
    QByteArray bytes;
    if (kind == Flood::longKeys) {
        Wire::packInto(Cmd(QString(60000, u'k') + QString::number(n), kPus, {JV(double(n))}), bytes);
        return bytes;
    }
    if (kind == Flood::newOutputs) {
        QList<JV> ids;
        for (qint64 i = 0; i < 64; ++i) ids.append(JV(double(100000 + n * 64 + i)));
        Wire::packInto(Cmd(Id::outSourceList, kPus, ids), bytes);
        return bytes;
    }
    if (kind == Flood::newSources) {
        QStringList ids;
        for (qint64 i = 0; i < 64; ++i) ids.append(QString::number(100000 + n * 64 + i));
        Wire::packInto(Cmd(Id::audioMixerInputSourceList, kPus, {JV(ids.join(u','))}), bytes);
        return bytes;
    }
    for (qint64 i = n * 64; i < (n + 1) * 64; ++i) {
        if (kind == Flood::largeValues) {
            const auto& [id, index] = own[i % own.size()];
            QList<JV> v;
            if (index) v.append(JV(*index));
            v.append(JV(QString(60000, QChar(u'a' + char16_t(n % 26)))));
            Wire::packInto(Cmd(id, kPus, v), bytes);
            continue;
        }
        const bool distinct = kind == Flood::distinctKeys;
        const qint64 k = distinct ? i : i % 2;
        Wire::packInto(Cmd(QStringLiteral("flood") + QString::number(k), kPus, {JV(double(i))}), bytes);
        Wire::packInto(Cmd(Id::pipSize, kPus, {JV(double(distinct ? 1000 + i : 0)), JV(double(i % 100))}), bytes);
    }
    return bytes;
}

void switcherFlood(int seconds, Flood kind) {
    FakeSwitcher fake;
    // The switcher's program source, read on its thread.
    auto pgm = std::make_shared<std::atomic<int>>(2);
    fake.setReply([pgm](const Cmd& c) { return answerEveryRead(c, pgm->load()); });
    Mixer::Deps deps;
    deps.link = std::make_unique<DuRazizaLinkPort>();
    Mixer m(std::move(deps));
    m.connect(fake.address());
    bench::pumpUntil([&] { return m.synced(); }, 15000);
    const qsizetype keysBefore = m.state().size();
    // The Master page in a window of its own, as the operator has it.
    PTZStore ptz;
    MSPresetStore presets;
    AppStores stores;
    stores.mixer = &m;
    stores.ptz = &ptz;
    stores.presets = &presets;
    ThemeBackground window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new SwitcherView(stores));
    window.resize(1400, 1000);
    window.show();
    bench::runFor(500);
    fake.clearRecords();
    int cuts = 0;
    QTimer operatorCuts;
    QObject::connect(&operatorCuts, &QTimer::timeout, [&] {
        m.cut();
        ++cuts;
    });
    fake.flood([kind](qint64 n) { return floodFrames(kind, n); });
    operatorCuts.start(250);
    const bench::Watch w = bench::watchLoop(seconds * 1000);
    operatorCuts.stop();
    fake.stopFlood();
    const bool oneFrame = kind == Flood::newSources || kind == Flood::longKeys || kind == Flood::newOutputs;
    const qint64 frames = fake.floodCalls() * (oneFrame ? 1 : kind == Flood::largeValues ? 64 : 128);
    static const char* const names[] = {"two keys (baseline)", "distinct keys",      "60,000-char values",
                                        "64 new sources",      "60,000-char keys", "64 new outputs"};
    const char* name = names[int(kind)];
    auto cutsArrived = [&] {
        int n = 0;
        for (const Cmd& c : fake.cmds()) n += c.id == Command::cutTransition;
        return n;
    };
    bench::pumpUntil([&] { return cutsArrived() >= cuts; }, 5000);
    const int arrived = cutsArrived();
    *pgm = 9;
    fake.sendCmds({Cmd(Id::pgmIndex, kPus, {JV(9)})});
    const bool after = bench::pumpUntil([&] { return m.val(Id::pgmIndex) == QList<JV>{JV(9)}; }, 30000);
    const Stats s = stats(w.gapsMs);
    std::printf(
        "  %-22s %3d s: %9lld frames sent, %9lld keys dropped, %lld extra keys held, %lld keys before, "
        "%lld after; %lld values dropped, %lld characters held beyond the allowance, %lld new sources not read\n",
        name, seconds, qlonglong(frames), qlonglong(MixerProbe::extraKeys(m).dropped()),
        qlonglong(MixerProbe::extraKeys(m).held()), qlonglong(keysBefore), qlonglong(m.state().size()),
        qlonglong(MixerProbe::valueBudget(m).dropped()), qlonglong(MixerProbe::valueBudget(m).excess()),
        qlonglong(MixerProbe::droppedIndices(m)));
    std::printf(
        "  %-22s resident %+.1f MB at the end, %+.1f MB at the peak; main thread stall median %.2f ms, "
        "p99 %.2f ms, max %.1f ms; link %s, %d connection(s), a value after the flood %s\n",
        "", (w.endKb - w.startKb) / 1024.0, (w.peakKb - w.startKb) / 1024.0, s.median, s.p99, s.max,
        m.link().kind() == LinkState::Kind::connected ? "up" : "DOWN", fake.acceptedCount(),
        after ? "arrived" : "LOST");
    std::printf("  %-22s the Master page open; the operator's cuts: %d of %d reached the switcher\n", "", arrived,
                cuts);
    if (kind != Flood::twoKeys)
        std::printf(
            "  goal resident growth < 64 MB: %s; goal main-thread p99 < 16 ms: %s, max < 100 ms: %s; goal link up "
            "and every cut sent: %s\n",
            (w.endKb - w.startKb) < 64 * 1024 ? "met" : "NOT met", s.p99 < 16 ? "met" : "NOT met",
            s.max < 100 ? "met" : "NOT met",
            m.link().kind() == LinkState::Kind::connected && after && arrived == cuts ? "met" : "NOT met");
}

// What one hand-over of the flood above costs the main thread: Mixer::apply
// of `batch` commands of the same stream, fed straight in (no link).
void applyCost(bool distinct) {
    bench::FeedLink* link = nullptr;
    const auto m = bench::connectedMixer(link);
    const QList<int> sizes{LinkTiming().handoverBatch, DuRazizaLink::rxPendingLimit};
    std::printf("  %-22s apply per call:", distinct ? "distinct keys" : "two keys (baseline)");
    qint64 i = 0;
    for (const int batch : sizes) {
        std::vector<double> ms;
        for (int round = 0; round < 20; ++round) {
            QList<Cmd> cmds;
            while (cmds.size() < batch) {
                const qint64 k = distinct ? i : i % 2;
                cmds.append(Cmd(QStringLiteral("flood") + QString::number(k), kPus, {JV(double(i))}));
                cmds.append(Cmd(Id::pipSize, kPus, {JV(double(distinct ? 1000 + i : 0)), JV(double(i % 100))}));
                ++i;
            }
            const double start = nowMs();
            link->deliver(cmds);
            ms.push_back(nowMs() - start);
        }
        const Stats s = stats(ms);
        std::printf(" %d commands median %.2f ms, max %.2f ms (%.2f us each);", batch, s.median, s.max,
                    s.median * 1000.0 / batch);
    }
    std::printf("\n");
}

// ---------------------------------------------------------------- 2. simulator

int connectFrom(const char* from, quint16 port, bool timeouts) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (timeouts) {
        const timeval tick{0, 50 * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tick, sizeof tick);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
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

// Asks "deviceType" every 100 ms for `seconds`, reading everything it is sent.
Reading simReader(quint16 port, double seconds) {
    Reading r;
    const int fd = connectFrom("127.0.0.1", port, true);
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
            nextAsk = asked + 100;
        }
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            r.dropped = true;
            break;
        }
        if (n > 0) buffer.append(chunk, n);
        for (const Cmd& c : Wire::unpack(buffer).cmds)
            if (c.type == QLatin1String("get") && c.id == QLatin1String("deviceType") && asked >= 0) {
                r.latencies.push_back(nowMs() - asked);
                asked = -1;
            }
        if (asked >= 0 && nowMs() - asked > 5000) {
            ++r.unanswered;
            asked = -1;
        }
    }
    ::close(fd);
    return r;
}

void printReading(const char* what, const Reading& r) {
    const Stats s = stats(r.latencies);
    std::printf("  %-34s %4zu answers, %d lost, %s; median %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", what,
                r.latencies.size(), r.unanswered, r.dropped ? "DROPPED" : "not dropped", s.median, s.p99, s.max);
}

// `ownLarge`: the writer sets the simulator's own keys with values of 16,000
// characters instead of distinct keys of its own.
void simulatorFlood(int seconds, bool ownLarge) {
    MixerSimulator::Options o;
    o.port = 0;
    MixerSimulator sim(o);
    if (!sim.start()) {
        std::printf("  the simulator did not start\n");
        return;
    }
    const quint16 port = sim.port();
    printReading("reader alone (baseline)", simReader(port, 3));

    // The app's own link beside it.
    Mixer::Deps deps;
    deps.link = std::make_unique<DuRazizaLinkPort>();
    Mixer m(std::move(deps));
    m.connect(QStringLiteral("127.0.0.1:") + QString::number(port));
    bench::pumpUntil([&] { return m.synced(); }, 15000);
    int linkDrops = 0;
    QObject::connect(&m, &Mixer::linkChanged, [&] {
        if (m.link().kind() != LinkState::Kind::connected) ++linkDrops;
    });

    const long before = rssKb();
    std::atomic<long> peak{before};
    std::atomic<bool> stop{false};
    std::atomic<qint64> sets{0};
    const int flooder = connectFrom("127.0.0.1", port, true);
    std::thread writer([&] {
        QByteArray bytes;
        const QString big(16000, u'v');
        QList<Cmd> own;
        for (const Param& p : Catalog::allParams())
            if (p.scope == Scope::audio)
                for (int input = 1; input <= 8; ++input)
                    own.append(Cmd(p.id, QStringLiteral("set"), {JV(input), JV(big)}));
        for (qint64 n = 0; !stop; n += 1000) {
            bytes.clear();
            if (ownLarge)
                for (qint64 i = n; i < n + 1000 && i - n < own.size(); ++i) Wire::packInto(own[i % own.size()], bytes);
            else
                for (qint64 i = n; i < n + 1000; ++i)
                    Wire::packInto(
                        Cmd(QStringLiteral("flood") + QString::number(i), QStringLiteral("set"), {JV(double(i))}),
                        bytes);
            qsizetype at = 0;
            while (at < bytes.size() && !stop) {
                const ssize_t k = ::send(flooder, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
                if (k > 0)
                    at += k;
                else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    return;
            }
            sets += ownLarge ? qMin<qint64>(1000, own.size()) : 1000;
        }
    });
    std::thread sink([&] {
        char chunk[65536];
        while (!stop) ::recv(flooder, chunk, sizeof chunk, 0);
    });
    Reading flooded;
    std::thread asker([&] { flooded = simReader(port, seconds); });
    const double t0 = nowMs();
    bench::pumpUntil(
        [&] {
            peak = std::max(peak.load(), rssKb());
            return nowMs() - t0 > seconds * 1000.0 + 200;
        },
        seconds * 1000 + 10000);
    asker.join();
    const double rate = double(sets.load()) / ((nowMs() - t0) / 1000.0);
    stop = true;
    writer.join();
    sink.join();
    ::close(flooder);
    printReading(ownLarge ? "reader beside own keys, 16,000 chars" : "reader beside distinct keys", flooded);
    std::printf("  the flood: %.0f sets/s, %lld dropped; the app's link %s (%d drops); resident %+.1f MB at the peak\n",
                rate, qlonglong(sim.droppedKeys()), m.link().kind() == LinkState::Kind::connected ? "up" : "DOWN",
                linkDrops, (peak - before) / 1024.0);
    const Stats s = stats(flooded.latencies);
    std::printf(
        "  goal reader never dropped, every answer < 0.5 s: %s; goal the app's link up: %s; goal resident growth "
        "< 64 MB: %s\n",
        !flooded.dropped && flooded.unanswered == 0 && s.max < 500 ? "met" : "NOT met",
        m.link().kind() == LinkState::Kind::connected && linkDrops == 0 ? "met" : "NOT met",
        peak - before < 64 * 1024 ? "met" : "NOT met");
    sim.stop();
}

// ---------------------------------------------------------------- 3. web remote

class StandInLink : public LinkPort {
public:
    void connect(const QString&) override {
        if (onState) onState(LinkState::connected(QStringLiteral("bench")));
    }
    void disconnect() override {}
    void send(const QList<Cmd>&) override {}
    void sendLatest(const QString&, const Cmd&) override {}
};

// One request; its time in ms, or -1 when it was not answered with 200.
double request(quint16 port, const QByteArray& req, const char* from) {
    const double t0 = nowMs();
    const int fd = connectFrom(from, port, false);
    if (fd < 0) return -1;
    const timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::send(fd, req.constData(), size_t(req.size()), MSG_NOSIGNAL);
    QByteArray answer;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        answer.append(buf, n);
    }
    ::close(fd);
    return answer.startsWith("HTTP/1.1 200 OK\r\n") ? nowMs() - t0 : -1;
}

// The source address of the `n`th of `count` loopback addresses of a crowd
// (127.1.0.1 on; the phone stays at 127.0.0.50).
QByteArray crowdAddress(int n, int count) {
    const int a = n % count;
    return "127.1." + QByteArray::number(a / 250) + '.' + QByteArray::number(1 + a % 250);
}

void webFlood(int seconds, int addresses) {
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    if (r.rlim_cur < 4096 && r.rlim_max >= 4096) {
        r.rlim_cur = 4096;
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
    Mixer::Deps md;
    md.link = std::make_unique<StandInLink>();
    Mixer mixer(std::move(md));
    mixer.connect(QStringLiteral("bench"));
    testsupport::MemorySecretStore secrets;
    WebRemote::Options o;
    o.ports = {0};
    o.listenAddress = QHostAddress::LocalHost;
    o.secrets = &secrets;
    o.localAddress = [] { return std::optional<QString>("127.0.0.1"); };
    WebRemote web(o);
    web.setMixer(&mixer);
    web.start(0);
    bench::pumpUntil([&] { return web.running() && !web.key().isEmpty(); }, 5000);
    const quint16 port = web.port();
    const QByteArray keyed = "GET /state?k=" + web.key().toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const QByteArray unkeyed = "GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

    // The phone on a thread of its own, every 20-25 ms; the main thread serves.
    auto phone = [&](int secs, int& failed) {
        std::vector<double> out;
        std::atomic<bool> done{false};
        int fails = 0;
        std::thread t([&] {
            const double end = nowMs() + secs * 1000.0;
            for (int i = 0; nowMs() < end; ++i) {
                const double ms = request(port, keyed, "127.0.0.50");
                if (ms < 0)
                    ++fails;
                else
                    out.push_back(ms);
                std::this_thread::sleep_for(std::chrono::milliseconds(20 + i % 6));
            }
            done = true;
        });
        bench::pumpUntil([&] { return done.load(); }, secs * 1000 + 30000);
        t.join();
        failed = fails;
        return out;
    };
    auto report = [](const char* what, const std::vector<double>& all, int failed) {
        const Stats s = stats(all);
        std::printf("  %-44s %4zu answered of %4zu, median %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", what, all.size(),
                    all.size() + size_t(failed), s.median, s.p99, s.max);
        return s;
    };
    int baseFailed = 0;
    report("phone alone (baseline)", phone(std::max(3, seconds / 3), baseFailed), baseFailed);

    std::atomic<bool> stop{false};
    std::atomic<long> unkeyedSent{0};
    // 1,000 slow connections from 20 addresses, each a byte of a head every
    // 2 s, opened again as soon as the service closed it.
    std::thread dripper([&] {
        std::vector<int> fds(1000, -1);
        std::vector<double> next(fds.size(), 0);
        std::vector<QByteArray> from;
        for (int i = 0; i < addresses; ++i) from.push_back(crowdAddress(i, addresses));
        while (!stop) {
            const double now = nowMs();
            for (size_t i = 0; i < fds.size() && !stop; ++i) {
                if (fds[i] < 0) {
                    fds[i] = connectFrom(from[i % from.size()].constData(), port, false);
                    next[i] = now;
                    if (fds[i] >= 0) ::fcntl(fds[i], F_SETFL, ::fcntl(fds[i], F_GETFL) | O_NONBLOCK);
                }
                if (fds[i] < 0 || now < next[i]) continue;
                char sink[256];
                const ssize_t got = ::recv(fds[i], sink, sizeof sink, 0);
                if (got == 0 || ::send(fds[i], "G", 1, MSG_NOSIGNAL) != 1) {
                    ::close(fds[i]);
                    fds[i] = -1;
                    continue;
                }
                next[i] = now + 2000;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    });
    // 256 whole requests without the key at a time, from the same addresses.
    std::vector<std::thread> unkeyedThreads;
    for (int t = 0; t < 16; ++t)
        unkeyedThreads.emplace_back([&, t] {
            std::vector<int> open;
            while (!stop) {
                for (int i = 0; i < 16 && !stop; ++i) {
                    const QByteArray from = crowdAddress(t * 16 + i, addresses);
                    const int fd = connectFrom(from.constData(), port, false);
                    if (fd < 0) continue;
                    ::send(fd, unkeyed.constData(), size_t(unkeyed.size()), MSG_NOSIGNAL);
                    open.push_back(fd);
                    ++unkeyedSent;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                for (int fd : open) ::close(fd);
                open.clear();
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double t0 = nowMs();
    int floodFailed = 0;
    const auto flooded = phone(seconds, floodFailed);
    const double unkeyedRate = double(unkeyedSent.load()) / ((nowMs() - t0) / 1000.0);
    stop = true;
    dripper.join();
    for (auto& t : unkeyedThreads) t.join();
    const Stats s = report("phone beside the flood", flooded, floodFailed);
    std::printf("  (the flood: 1000 slow connections, %.0f requests/s without the key)\n", unkeyedRate);
    std::printf("  goal 100 %% of the phone's requests answered, each < 1 s: %s\n",
                floodFailed == 0 && !flooded.empty() && s.max < 1000 ? "met" : "NOT met");
}

// `count` connections from `addresses` addresses that send nothing, each
// opened again the moment the service closes it; a phone's request with the
// key sent with its connection or 5, 20 or 100 ms later, `tries` times in all.
void webChurn(int tries, int addresses, int count) {
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    if (r.rlim_cur < 4096 && r.rlim_max >= 4096) {
        r.rlim_cur = 4096;
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
    Mixer::Deps md;
    md.link = std::make_unique<StandInLink>();
    Mixer mixer(std::move(md));
    mixer.connect(QStringLiteral("bench"));
    testsupport::MemorySecretStore secrets;
    WebRemote::Options o;
    o.ports = {0};
    o.listenAddress = QHostAddress::LocalHost;
    o.secrets = &secrets;
    o.localAddress = [] { return std::optional<QString>("127.0.0.1"); };
    WebRemote web(o);
    web.setMixer(&mixer);
    web.start(0);
    bench::pumpUntil([&] { return web.running() && !web.key().isEmpty(); }, 5000);
    const quint16 port = web.port();
    const QByteArray keyed = "GET /state?k=" + web.key().toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

    std::atomic<bool> stop{false};
    std::atomic<long> reopened{0};
    std::thread churn([&] {
        std::vector<pollfd> fds(size_t(count), pollfd{-1, POLLIN, 0});
        auto open = [&](size_t i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            const QByteArray from = crowdAddress(int(i), addresses);
            ::inet_pton(AF_INET, from.constData(), &a.sin_addr);
            fds[i].fd = -1;
            if (fd < 0) return;
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                a.sin_port = htons(port);
                ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
                if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno == EINPROGRESS) {
                    fds[i].fd = fd;
                    return;
                }
            }
            ::close(fd);
        };
        while (!stop) {
            for (size_t i = 0; i < fds.size(); ++i)
                if (fds[i].fd < 0) open(i);
            ::poll(fds.data(), fds.size(), 10);
            for (auto& p : fds) {
                if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char sink[256];
                const ssize_t n = ::recv(p.fd, sink, sizeof sink, 0);
                if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) continue;
                ::close(p.fd);
                p.fd = -1;
                ++reopened;
            }
        }
        for (const auto& p : fds)
            if (p.fd >= 0) ::close(p.fd);
    });
    // Until the crowd is reopened in earnest, or has been held past the time
    // a head has to arrive (10 s), when the places hold it whole.
    bench::pumpUntil([&] { return reopened.load() > 5000; }, 12000);
    const long reopenedBefore = reopened.load();
    const double t0 = nowMs();

    const int lates[] = {0, 5, 20, 100};
    int within[4] = {}, asked[4] = {};
    std::vector<double> all;
    std::atomic<bool> done{false};
    std::thread phone([&] {
        for (int i = 0; i < tries; ++i) {
            const int k = i % 4;
            const double start = nowMs();
            const int fd = connectFrom("127.0.0.50", port, false);
            ++asked[k];
            if (fd < 0) continue;
            if (lates[k] > 0) std::this_thread::sleep_for(std::chrono::milliseconds(lates[k]));
            const timeval limit{2, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            ::send(fd, keyed.constData(), size_t(keyed.size()), MSG_NOSIGNAL);
            QByteArray answer;
            char buf[8192];
            for (;;) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                answer.append(buf, n);
            }
            ::close(fd);
            const double ms = nowMs() - start;
            if (answer.startsWith("HTTP/1.1 200 OK\r\n")) {
                all.push_back(ms);
                within[k] += ms < 1000 ? 1 : 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        done = true;
    });
    bench::pumpUntil([&] { return done.load(); }, tries * 3000 + 30000);
    phone.join();
    const double rate = double(reopened.load() - reopenedBefore) / ((nowMs() - t0) / 1000.0);
    stop = true;
    churn.join();
    const Stats s = stats(all);
    int sum = 0;
    for (int k = 0; k < 4; ++k) {
        std::printf("  phone %3d ms late: %3d of %3d answered within 1 s\n", lates[k], within[k], asked[k]);
        sum += within[k];
    }
    std::printf("  all: %d of %d within 1 s (%.1f %%); answered median %.2f ms, p99 %.2f ms, max %.2f ms; "
                "the churn: %.0f connections closed and reopened per second\n",
                sum, tries, 100.0 * sum / std::max(1, tries), s.median, s.p99, s.max, rate);
    if (count > 1000)
        std::printf("  (more connections than the service has places: no goal)\n");
    else
        std::printf("  goal >= 99 %% answered within 1 s: %s\n", sum * 100 >= tries * 99 ? "met" : "NOT met");
}

// ---------------------------------------------------------------- 4. upload

void uploadRenames() {
    const QString reason = testsupport::FtpServer::skipReason();
    if (!reason.isEmpty()) {
        std::printf("  skipped: %s\n", qPrintable(reason));
        return;
    }
    struct Case {
        const char* mode;
        bool failure;
    };
    const Case cases[] = {{"rw", false},
                          {"noreplace", false},
                          {"noreplace-nodele", false},
                          {"norename", true},
                          {"noreplace-nopart", true}};
    int failures = 0, kept = 0, n = 0;
    QTemporaryDir local;
    const QString path = local.filePath(QStringLiteral("Clip.mp4"));
    const QByteArray fresh(4 * 1024 * 1024, 'n');
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(fresh);
    }
    for (const Case& c : cases) {
        const QString host = QStringLiteral("127.0.0.%1").arg(131 + n++);
        testsupport::FtpServer ftp;
        ftp.mkdir(QStringLiteral("SSD/player1"));
        const QString under = ftp.root() + QStringLiteral("/SSD/player1/Clip.mp4");
        const QByteArray older(4 * 1024 * 1024, 'o');
        {
            QFile f(under);
            f.open(QIODevice::WriteOnly);
            f.write(older);
        }
        if (!ftp.start(host, QString::fromLatin1(c.mode))) {
            std::printf("  %-18s the FTP server did not start\n", c.mode);
            continue;
        }
        // How long no file stood under the name, watched every 0.2 ms.
        std::atomic<bool> stop{false};
        std::atomic<double> gone{0};
        std::thread watch([&] {
            double since = -1;
            while (!stop) {
                const bool there = QFile::exists(under);
                const double now = nowMs();
                if (!there && since < 0) since = now;
                if (there && since >= 0) {
                    gone = gone + (now - since);
                    since = -1;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        MediaUploader u;
        const double t0 = nowMs();
        u.upload(QUrl::fromLocalFile(path), 0, host, nullptr);
        bench::pumpUntil([&] { return u.job(0) && !u.job(0)->running; }, 60000);
        const double ms = nowMs() - t0;
        stop = true;
        watch.join();
        const QByteArray now = ftp.read(QStringLiteral("SSD/player1/Clip.mp4"));
        const bool failed = u.job(0) && u.job(0)->failed;
        const char* where = now == fresh ? "the new clip" : now == older ? "the older clip" : "NOTHING WHOLE";
        if (c.failure) {
            ++failures;
            if (now == older) ++kept;
        }
        std::printf("  %-18s %s, %.0f ms; under the name: %s; no file under it for %.1f ms\n", c.mode,
                    failed ? "failed" : "done", ms, where, gone.load());
    }
    std::printf("  goal the older clip under its name in every failure case: %d of %d: %s\n", kept, failures,
                kept == failures ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto home = bench::privateHome();
    QApplication app(argc, argv);
    bench::nameApplication();
    Theme::install();
    auto seconds = [&](int at, int fallback, int least) {
        if (argc <= at) return fallback;
        const int s = std::atoi(argv[at]);
        return s <= 0 ? 0 : std::max(least, s);
    };
    const int switcherSeconds = seconds(1, 60, 1);
    const int simulatorSeconds = seconds(2, 20, 1);
    const int webSeconds = seconds(3, 15, 3);

    if (switcherSeconds > 0) {
        std::printf("a switcher pushing keys into the Mixer as fast as the link takes them:\n");
        switcherFlood(std::max(3, switcherSeconds / 6), Flood::twoKeys);
        switcherFlood(switcherSeconds, Flood::distinctKeys);
        switcherFlood(switcherSeconds, Flood::longKeys);
        applyCost(false);
        applyCost(true);
    }
    if (simulatorSeconds > 0) {
        std::printf("\nthe simulator under a client writing distinct keys (%d s):\n", simulatorSeconds);
        simulatorFlood(simulatorSeconds, false);
    }
    if (webSeconds > 0) {
        for (const int addresses : {20, 200}) {
            std::printf("\nthe web remote under a flood from %d addresses (%d s):\n", addresses, webSeconds);
            webFlood(webSeconds, addresses);
        }
        std::printf("\nuploads onto an older clip, the server refusing renames:\n");
        uploadRenames();
    }
    const int largeSeconds = seconds(4, 60, 1);
    const int sourceSeconds = seconds(5, 180, 1);
    const int ownSimSeconds = seconds(6, 30, 1);
    const int churnTries = seconds(7, 400, 4);
    if (largeSeconds > 0) {
        std::printf("\na switcher sending the catalog's keys with 60,000-character values (%d s):\n", largeSeconds);
        switcherFlood(largeSeconds, Flood::largeValues);
    }
    if (sourceSeconds > 0) {
        std::printf("\na switcher naming 64 new sources on every push of a source list (%d s):\n", sourceSeconds);
        switcherFlood(sourceSeconds, Flood::newSources);
        std::printf("\na switcher naming 64 new outputs, as numbers, on every push of its output list (%d s):\n",
                    sourceSeconds);
        switcherFlood(sourceSeconds, Flood::newOutputs);
    }
    if (ownSimSeconds > 0) {
        std::printf("\nthe simulator under a client writing its own keys with 16,000-character values (%d s):\n",
                    ownSimSeconds);
        simulatorFlood(ownSimSeconds, true);
    }
    if (churnTries > 0) {
        struct Crowd {
            int count, addresses;
        };
        for (const Crowd c : {Crowd{1000, 20}, Crowd{1000, 200}, Crowd{2000, 200}}) {
            std::printf(
                "\nthe web remote under %d connections from %d addresses reopened as they close "
                "(%d tries):\n",
                c.count, c.addresses, churnTries);
            webChurn(churnTries, c.addresses, c.count);
        }
    }
    return 0;
}
