// Show figures:
//   fire of a scene, from the call on the main thread to the last command at a
//   loopback peer, idle link:   program + 3 outputs   goal p99 < 2 ms
//                               program + 64 outputs  goal p99 < 10 ms
//     baseline in the same run: the same commands handed to Mixer::set directly
//   save() with the settings handed to their writer thread, scenes of 64 outputs each:
//     10, 100 and 500 scenes, median and p99;  goal for 100: p99 < 5 ms
//     (with the encoding alone as baseline)
//   start-up reading 500 stored scenes (64 outputs each)  goal < 20 ms
// The settings live in a temporary home beside this program (on the build
// disk, as the user's own settings would be on theirs), never the user's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "base/Settings.h"
#include "connection/Link.h"
#include "connection/LinkPort.h"
#include "connection/Mixer.h"
#include "show/ShowStore.h"

namespace {

using bench::nowNs;
using bench::stats;
using bench::Stats;
bool pumpUntil(const std::function<bool()>& done, int ms) { return bench::pumpUntil(done, ms, 20); }
void pump(int ms) { bench::pump(ms, 20); }

// The far end: accepts one connection and timestamps every "set" it reads.
// It reports one value at most once a second, so the link never falls silent
// for long enough to be dropped.
class Peer {
public:
    Peer() {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sin;
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
        ::listen(listenFd_, 4);
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sin), &len);
        port_ = ntohs(sin.sin_port);
        reader_ = std::thread([this] { run(); });
    }
    ~Peer() {
        stop_ = true;
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
        ::shutdown(listenFd_, SHUT_RDWR);
        reader_.join();
        if (fd_ >= 0) ::close(fd_);
        ::close(listenFd_);
    }
    QString address() const { return QStringLiteral("127.0.0.1:") + QString::number(port_); }
    // Sets received so far and the arrival of the newest.
    std::pair<int, qint64> sets() {
        std::lock_guard<std::mutex> lock(m_);
        return {sets_, lastNs_};
    }
    // The arrival of the set with the given number (counted from 1).
    qint64 arrivalOf(int n) {
        std::lock_guard<std::mutex> lock(m_);
        return n >= 1 && n <= int(arrivals_.size()) ? arrivals_[size_t(n - 1)] : 0;
    }

private:
    void run() {
        fd_ = ::accept(listenFd_, nullptr, nullptr);
        if (fd_ < 0) return;
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        QByteArray buffer;
        std::vector<char> chunk(1 << 16);
        const QByteArray report = Wire::pack(Cmd(QStringLiteral("benchAlive"), QStringLiteral("pus"), {JV(1)})).value();
        qint64 reportedNs = 0;
        while (!stop_) {
            const ssize_t n = ::recv(fd_, chunk.data(), chunk.size(), 0);
            if (n <= 0) break;
            const qint64 at = nowNs();
            if (at - reportedNs > 1'000'000'000) {
                reportedNs = at;
                if (::send(fd_, report.constData(), size_t(report.size()), MSG_NOSIGNAL) < 0) break;
            }
            buffer.append(chunk.data(), n);
            const Wire::Unpacked u = Wire::unpack(buffer);
            std::lock_guard<std::mutex> lock(m_);
            for (const Cmd& c : u.cmds)
                if (c.type == QLatin1String("set")) {
                    ++sets_;
                    lastNs_ = at;
                    arrivals_.push_back(at);
                }
        }
    }

    int listenFd_ = -1;
    int fd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    std::mutex m_;
    int sets_ = 0;
    qint64 lastNs_ = 0;
    std::vector<qint64> arrivals_;
};

ShowScene sceneWith(int outputs, int salt) {
    ShowScene s;
    s.name = QStringLiteral("Szene %1").arg(salt);
    s.program = 1 + salt % 8;
    s.outputs.clear();
    for (int i = 0; i < outputs; ++i) s.outputs.insert(QString::number(20001 + i), 1 + (salt + i) % 8);
    return s;
}

QList<ShowScene> sceneList(int count, int outputs) {
    QList<ShowScene> out;
    for (int i = 0; i < count; ++i) out.append(sceneWith(outputs, i));
    return out;
}

void fireLatency(ShowStore& store, Mixer& m, Peer& peer, int outputs, double goalMs) {
    constexpr int runs = 300;
    std::vector<double> viaFire, direct, first;
    for (int i = 0; i < runs * 2; ++i) {
        const bool baseline = i % 2 == 1;  // interleaved, so both see the same machine
        const ShowScene s = sceneWith(outputs, i);
        const int before = peer.sets().first;
        const int expected = before + 1 + outputs;
        const qint64 t0 = nowNs();
        if (baseline) {
            m.set(QStringLiteral("pgmIndex"), std::nullopt, {JV(*s.program)}, false);
            for (auto it = s.outputs.cbegin(); it != s.outputs.cend(); ++it)
                m.set(QStringLiteral("outSource"), it.key().toInt(), {JV(it.value())}, false);
        } else {
            store.fire(s, m);
        }
        if (!pumpUntil([&] { return peer.sets().first >= expected; }, 2000)) {
            std::printf("fire + %d outputs: commands lost (run %d, %d of %d arrived)\n", outputs, i,
                        peer.sets().first - before, expected - before);
            return;
        }
        (baseline ? direct : viaFire).push_back(double(peer.sets().second - t0) / 1e6);
        if (!baseline) first.push_back(double(peer.arrivalOf(before + 1) - t0) / 1e6);
        pump(5);  // idle link between fires
    }
    const Stats f = stats(viaFire), d = stats(direct), one = stats(first);
    std::printf(
        "fire program + %2d outputs -> last command at peer (%d): median %.3f ms, p99 %.3f ms, max %.3f ms "
        "(goal p99 < %.0f ms%s); Mixer::set directly: median %.3f ms, p99 %.3f ms; ratio p99 %.2fx\n",
        outputs, runs, f.median, f.p99, f.max, goalMs, f.p99 < goalMs ? ", met" : ", MISSED", d.median, d.p99,
        d.p99 > 0 ? f.p99 / d.p99 : 0.0);
    std::printf("    first command at peer: median %.3f ms, p99 %.3f ms\n", one.median, one.p99);
}

void saveCost(int count) {
    Settings::shared().clear();
    Settings::shared().setText(ShowSettings::scenes, QString::fromUtf8(SceneCodec::encode(sceneList(count, 64))));
    Settings::shared().setFlag(ShowSettings::defaultsV2, true);
    Settings::shared().sync();
    ShowStore store((ShowStore::Options()));
    constexpr int runs = 200;
    std::vector<double> save, encode;
    for (int i = 0; i < runs; ++i) {
        // A keystroke in a name field: one scene changes, the whole list is saved.
        ShowScene s = store.scenes()[i % count];
        s.name = QStringLiteral("Szene %1 %2").arg(i % count).arg(i);
        QElapsedTimer t;
        t.start();
        const QByteArray json = SceneCodec::encode(store.scenes());
        encode.push_back(double(t.nsecsElapsed()) / 1e6);
        Q_UNUSED(json);
        t.restart();
        store.update(s);  // saves
        save.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // A save until the settings' writer thread has the file on disk.
    std::vector<double> durable;
    for (int i = 0; i < 50; ++i) {
        ShowScene s = store.scenes()[i % count];
        s.name = QStringLiteral("Szene %1 disk %2").arg(i % count).arg(i);
        QElapsedTimer t;
        t.start();
        store.update(s);
        bench::settingsOnDisk();
        durable.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // The parts of a save: storing the text, handing it to the writer thread
    // (journal included).
    std::vector<double> put, sync;
    for (int i = 0; i < 50; ++i) {
        const QString text = QString::fromUtf8(SceneCodec::encode(store.scenes())) + QString::number(i);
        QElapsedTimer t;
        t.start();
        Settings::shared().setText(ShowSettings::scenes, text);
        put.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        Settings::shared().sync();
        sync.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // Baseline: the settings file's bytes written the same safe way (a save
    // file, synced to disk and renamed over the old one), nothing else.
    std::vector<double> bare;
    QFile settingsFile(Settings::shared().fileName());
    settingsFile.open(QIODevice::ReadOnly);
    const QByteArray bytes = settingsFile.readAll();
    const QString copy = QFileInfo(Settings::shared().fileName()).dir().filePath(QStringLiteral("baseline.conf"));
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        QSaveFile f(copy);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.commit();
        bare.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf(
        "    parts: store the text median %.2f ms; sync() (hand-over, journal) median %.2f ms, p99 %.2f ms; "
        "baseline, the same bytes through a synced save file: median %.2f ms, p99 %.2f ms\n",
        stats(put).median, stats(sync).median, stats(sync).p99, stats(bare).median, stats(bare).p99);
    const Stats sv = stats(save), en = stats(encode);
    const double kib = double(Settings::shared().text(ShowSettings::scenes).size()) / 1024.0;
    std::printf(
        "save %3d scenes x 64 outputs (%.0f KiB JSON, %d runs): median %.2f ms, p99 %.2f ms, max %.2f ms%s; "
        "encoding alone: median %.2f ms\n",
        count, kib, runs, sv.median, sv.p99, sv.max,
        count == 100 ? (sv.p99 < 5 ? " (goal p99 < 5 ms, met)" : " (goal p99 < 5 ms, MISSED)") : "", en.median);
    std::printf(
        "    the same save until the file is on disk (written by the settings' writer thread): median %.2f ms, "
        "p99 %.2f ms\n",
        stats(durable).median, stats(durable).p99);
}

void startUpCost() {
    Settings::shared().clear();
    const QList<ShowScene> list = sceneList(500, 64);
    Settings::shared().setText(ShowSettings::scenes, QString::fromUtf8(SceneCodec::encode(list)));
    Settings::shared().setFlag(ShowSettings::defaultsV2, true);
    Settings::shared().sync();
    std::vector<double> ms, decode, plain;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer t;
        t.start();
        ShowStore store((ShowStore::Options()));
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (store.scenes().size() != 500) {
            std::printf("start-up: %lld scenes read\n", qint64(store.scenes().size()));
            return;
        }
        const QByteArray raw = Settings::shared().text(ShowSettings::scenes).toUtf8();
        t.restart();
        const auto back = SceneCodec::decode(raw);
        decode.push_back(double(t.nsecsElapsed()) / 1e6);
        // Baseline: the document parsed and every output put into a map, no checks.
        t.restart();
        const QJsonDocument doc = QJsonDocument::fromJson(raw);
        QList<QMap<QString, qint64>> maps;
        for (const QJsonValue& v : doc.array()) {
            const QJsonObject outs = v.toObject().value(QLatin1String("outputs")).toObject();
            QMap<QString, qint64> m;
            for (auto it = outs.constBegin(); it != outs.constEnd(); ++it) m.insert(it.key(), qint64(it->toDouble()));
            maps.append(m);
        }
        plain.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const Stats s = stats(ms), d = stats(decode), b = stats(plain);
    std::printf(
        "start-up reading 500 scenes x 64 outputs (30 runs): first %.2f ms, median %.2f ms, max %.2f ms "
        "(goal < 20 ms%s); the list's decoding alone: median %.2f ms; baseline, parse and plain maps: "
        "median %.2f ms (%.2fx)\n",
        ms.front(), s.median, s.max, s.median < 20 ? ", met" : ", MISSED", d.median, b.median,
        b.median > 0 ? d.median / b.median : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home(QCoreApplication::applicationDirPath() + "/show-bench-home-XXXXXX");
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(var, (home.path() + "/" + QString::fromLatin1(var).toLower()).toUtf8());
    bench::nameApplication();
    Settings::shared().clear();
    std::printf("settings file: %s (file system %s)\n", qPrintable(Settings::shared().fileName()),
                QStorageInfo(home.path()).fileSystemType().constData());

    {
        Peer peer;
        Mixer::Deps deps;
        deps.link = std::make_unique<DuRazizaLinkPort>();
        deps.timing.pollMs = 3600000;  // nothing else on the link
        deps.timing.meterMs = 3600000;
        Mixer m(std::move(deps));
        m.connect(peer.address());
        if (!pumpUntil([&] { return m.link().kind() == LinkState::Kind::connected; }, 5000)) {
            std::printf("fire: no connection\n");
            return 1;
        }
        pump(2000);  // the read-out's requests have gone out
        ShowStore store((ShowStore::Options()));
        fireLatency(store, m, peer, 3, 2);
        fireLatency(store, m, peer, 64, 10);
    }

    for (int count : {10, 100, 500}) saveCost(count);
    startUpCost();
    Settings::shared().clear();
    return 0;
}
