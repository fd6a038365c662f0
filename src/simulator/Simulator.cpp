#include "simulator/Simulator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <cmath>
#include <map>
#include <optional>

#include "connection/Wire.h"

namespace {

// Seconds between 1970-01-01 and 2001-01-01, UTC.
constexpr double kReferenceDateOffset = 978307200.0;
constexpr qint64 kReadChunk = 65536;

using Values = QList<JV>;

QString keyFor(const QString& id, qint64 index) { return id + QLatin1Char('#') + QString::number(index); }

// Index of a received command: the integer view of its first value, 0 without one.
qint64 indexOf(const Values& value) {
    if (value.isEmpty()) return 0;
    return value.first().asInt().value_or(0);
}

Values texts(std::initializer_list<const char*> list) {
    Values out;
    for (const char* s : list) out.append(JV(s));
    return out;
}

struct Answer {
    QList<Cmd> mine;      // to the asking client only
    QList<Cmd> everyone;  // to every connected client, the asker included
};

// The simulated switcher's values and the rules by which it answers.
class Demo {
public:
    Demo() { macros = defaultMacros(); }

    void reset() {
        macros = defaultMacros();
        recSince.reset();
        G.clear();
        I.clear();

        const QString inputs = QStringLiteral("1,2,3,4,5,6,7,8,4001,4002,4003,4004,3010,3020,5001,2001,2002,1000,0");
        const QString outs = QStringLiteral("21001,21002,20001,20002,22001");
        G[QStringLiteral("deviceName")] = {JV("DuRaziza Tavinor 12 ISO (Simulator)")};
        G[QStringLiteral("deviceType")] = {JV(20)};
        G[QStringLiteral("version")] = {JV("1.0.0-sim")};
        G[QStringLiteral("buildInfo")] = {JV("sim")};
        G[QStringLiteral("deviceId")] = {JV("SIM-0001")};
        G[QStringLiteral("inputList")] = {JV(inputs)};
        G[QStringLiteral("keyCount")] = {JV(4)};
        G[QStringLiteral("dskCount")] = {JV(2)};
        G[QStringLiteral("playCount")] = {JV(2)};
        G[QStringLiteral("multiSourceWindowCount")] = {JV(4)};
        G[QStringLiteral("audioMixerInputSourceList")] = {
            JV("1,2,3,4,5,6,7,8,4001,4002,4003,4004,1301,1302,1303,1304")};
        G[QStringLiteral("recordISOChannelList")] = {JV("1,2,3,4,5,6,7,8")};
        G[QStringLiteral("outSourceList")] = {JV(outs)};
        G[QStringLiteral("audioMixerOutSourceList")] = {JV(outs)};
        G[QStringLiteral("audioMixerOutSourceRange")] = {JV(10010), JV(2301)};
        G[QStringLiteral("pgmIndex")] = {JV(1)};
        G[QStringLiteral("pvwIndex")] = {JV(2)};
        G[QStringLiteral("transitionStatus")] = {JV(0)};
        G[QStringLiteral("ftbStatus")] = {JV(0)};
        G[QStringLiteral("transitionStyle")] = {JV("Mix")};
        G[QStringLiteral("transitionMixRate")] = {JV(1)};
        G[QStringLiteral("transitionDipRate")] = {JV(1)};
        G[QStringLiteral("transitionWipeRate")] = {JV(1)};
        G[QStringLiteral("previewTransition")] = {JV(0)};
        G[QStringLiteral("recordStatus")] = {JV(0)};
        G[QStringLiteral("recordDuration")] = {JV(0)};
        G[QStringLiteral("recordFree")] = {JV(512000), JV(36000)};
        G[QStringLiteral("ISORecordFree")] = {JV(512000), JV(7200)};
        G[QStringLiteral("recordFormat")] = {JV("H.264")};
        G[QStringLiteral("recordBitrate")] = {JV(1)};
        G[QStringLiteral("outFormat")] = {JV("1080p50")};
        G[QStringLiteral("outFormatList")] =
            texts({"1080p60", "1080p59.94", "1080p50", "1080p30", "1080p25", "1080p24"});
        G[QStringLiteral("playbackModeRange")] = texts({"Play Once", "Loop", "Play All"});
        G[QStringLiteral("multiViewLayout")] = {JV(0)};
        G[QStringLiteral("liveStreamOutputBitrate")] = {JV(1)};
        G[QStringLiteral("audioMixerHeadphoneSourceList")] = {JV("10010,1,2,3,4,1301,1302")};
        G[QStringLiteral("patternWipeList")] = {JV("0,1,2,3,4,5,6,7,8,9,10")};
        G[QStringLiteral("liveStreamOutputProfile")] = texts(
            {"Twitch", "Auto", "rtmp://live.twitch.tv/app", "YouTube", "Primary", "rtmp://a.rtmp.youtube.com/live2"});
        G[QStringLiteral("inputExternalPortTypeRange")] = texts({"HDMI", "SDI", "HDMI Scaling"});
        G[QStringLiteral("auxTypeRange")] = texts({"NDI", "RTMP", "SRT Listener", "SRT Caller"});
        for (const char* id :
             {"lumaFillSourceList", "lumaKeySourceList", "chromaFillSourceList", "patternFillSourceList",
              "pipFillSourceList", "dskFillSourceList", "dskKeySourceList", "transitionDipFillSourceList",
              "transitionWipeFillSourceList", "multiSourceWindowSourceList", "multiSourceFillSourceList"})
            G[QString::fromLatin1(id)] = {JV(inputs)};

        auto put = [this](const char* id, std::initializer_list<int> indexes, const Values& v) {
            for (int n : indexes) I[keyFor(QString::fromLatin1(id), n)] = v;
        };
        const auto outputs = {21001, 21002, 20001, 20002, 22001};
        put("outSourceRange", outputs,
            {JV(10010), JV(10011), JV(9001), JV(1), JV(2), JV(3), JV(4), JV(5), JV(6), JV(7), JV(8)});
        put("outSource", outputs, {JV(10010)});
        put("audioMixerOutSource", outputs, {JV(10010)});
        const char* keyTypes[] = {"Luma", "Chroma", "Pattern", "PIP"};
        for (int n = 0; n < 4; ++n) put("keyType", {n}, {JV(keyTypes[n])});
        put("pipSize", {0, 1, 2, 3}, {JV(33)});
        put("pipXPosition", {0, 1, 2, 3}, {JV(10.6)});
        put("pipYPosition", {0, 1, 2, 3}, {JV(6)});
        put("audioMixerHeadphone", {2301}, {JV(-6), JV(10010)});
        put("playList", {0, 1}, texts({"intro.mp4", "pause.mp4", "abspann.mov"}));
        put("playFileName", {0, 1}, {JV("")});
        put("auxType", {4003, 4004}, {JV("NDI")});
        put("inputExternalPortType", {1, 2, 3, 4, 5, 6, 7, 8}, {JV("HDMI")});
        put("hdmiScalingSize", {0, 1, 2}, {JV(100)});
        put("hdmiScalingXPosition", {0, 1, 2}, {JV(0)});
        put("hdmiScalingYPosition", {0, 1, 2}, {JV(0)});
        put("hdmiScalingEdit", {0, 1, 2}, {JV(0)});
        put("ndiSource", {0, 1, 2, 3}, {JV(""), JV("")});
    }

    Answer answer(const Cmd& c, double now) {
        if (c.type == QLatin1String("get")) return {get(c, now), {}};
        if (c.type == QLatin1String("set")) return {{}, set(c, now)};
        return {};
    }

private:
    static std::map<qint64, QStringList> defaultMacros() {
        return {{0, {QStringLiteral("Opener"), QStringLiteral("Intro mit Bauchbinde")}},
                {3, {QStringLiteral("Abspann"), QString()}}};
    }

    static Cmd reply(const QString& id, Values v) { return Cmd(id, QStringLiteral("get"), std::move(v)); }
    static Cmd push(const QString& id, Values v) { return Cmd(id, QStringLiteral("pus"), std::move(v)); }

    QList<Cmd> get(const Cmd& c, double now) const {
        const QString& id = c.id;
        if (id == QLatin1String("macroInfos")) {
            QList<Cmd> out;
            for (const auto& [index, entry] : macros) {
                Values v{JV(index)};
                for (const QString& s : entry) v.append(JV(s));
                out.append(reply(id, v));
            }
            return out;
        }
        if (id == QLatin1String("audioMeter")) return {reply(id, meterLevels(now))};
        if (id == QLatin1String("recordDuration")) {
            const double seconds = recSince ? std::round(now - *recSince) : 0.0;
            return {reply(id, {JV(seconds)})};
        }
        if (!c.value.isEmpty()) {
            Values v{c.value.first()};
            const auto it = I.constFind(keyFor(id, indexOf(c.value)));
            if (it != I.constEnd())
                v.append(*it);
            else
                v.append(JV(0));
            return {reply(id, v)};
        }
        const auto it = G.constFind(id);
        return {reply(id, it != G.constEnd() ? *it : Values{JV(0)})};
    }

    static Values meterLevels(double t) {
        static const int sources[] = {1, 2, 3, 4, 5, 6, 7, 8, 4001, 4002, 4003, 4004};
        Values v;
        v.reserve(40);
        for (int i = 0; i < 12; ++i) {
            if (i % 3 == 2) continue;
            const double L = (std::sin((i * 0.4 + 1.3) * t + i) * 0.5 + 0.5) * 30.0 - 45.0;
            v << JV(sources[i]) << JV(L) << JV(L) << JV(L - 2) << JV(L - 2);
        }
        return v;
    }

    QList<Cmd> set(const Cmd& c, double now) {
        const QString& id = c.id;
        const Values& v = c.value;

        if (id == QLatin1String("cutTransition") || id == QLatin1String("autoTransition")) {
            const QString pgm = QStringLiteral("pgmIndex"), pvw = QStringLiteral("pvwIndex");
            const Values oldPgm = G.value(pgm), oldPvw = G.value(pvw);
            G[pgm] = oldPvw;
            G[pvw] = oldPgm;
            return {push(pgm, G[pgm]), push(pvw, G[pvw])};
        }
        if (id == QLatin1String("ftb")) {
            const QString key = QStringLiteral("ftbStatus");
            const Values cur = G.value(key);
            G[key] = {JV(!cur.isEmpty() && cur.first().asBool() ? 0 : 1)};
            return {push(key, G[key])};
        }
        if (id == QLatin1String("recordStart") || id == QLatin1String("recordStop")) {
            const bool on = id == QLatin1String("recordStart");
            const QString key = QStringLiteral("recordStatus");
            G[key] = {JV(on ? 1 : 0)};
            if (on)
                recSince = now;
            else
                recSince.reset();
            return {push(key, G[key])};
        }
        if (id == QLatin1String("live")) {
            if (v.isEmpty()) return {};
            const bool on = v.first().asBool();
            QList<Cmd> out;
            for (int n = 0; n < 3; ++n) {
                const Values enable = I.value(keyFor(QStringLiteral("liveStreamOutputEnable"), n));
                const bool enabled = !enable.isEmpty() && enable.first().asBool();
                const int status = on && enabled ? 1 : 0;
                I[keyFor(QStringLiteral("liveStreamOutputStatus"), n)] = {JV(status)};
                out.append(push(QStringLiteral("liveStreamOutputStatus"), {JV(n), JV(status)}));
            }
            return out;
        }
        if (id == QLatin1String("macroRecordStart")) {
            if (v.size() < 2) return {};
            const auto index = v.first().asInt();
            if (!index) return {};
            macros[*index] = {v[1].asString(), v.size() > 2 ? v[2].asString() : QString()};
            return {};
        }
        if (id == QLatin1String("removeMacro")) {
            if (v.isEmpty()) return {};
            const auto index = v.first().asInt();
            if (!index) return {};
            macros.erase(*index);
            return {};
        }
        if (id == QLatin1String("playOpen")) {
            if (v.size() < 2) return {};
            const qint64 p = indexOf(v);
            I[keyFor(QStringLiteral("playFileName"), p)] = {v[1]};
            I[keyFor(QStringLiteral("playStatus"), p)] = {JV(2)};
            return {};
        }
        if (id == QLatin1String("playPause")) {
            if (v.size() < 2) return {};
            const qint64 p = indexOf(v);
            const int status = v[1].asBool() ? 1 : 2;
            I[keyFor(QStringLiteral("playStatus"), p)] = {JV(status)};
            return {push(QStringLiteral("playStatus"), {v.first(), JV(status)})};
        }
        if (id == QLatin1String("ndiInputSearch")) {
            const QString key = QStringLiteral("ndiSource");
            I[keyFor(key, 0)] = {JV("MACBOOK (OBS)"), JV("192.168.178.50:5961")};
            I[keyFor(key, 1)] = {JV("KAMERA-PC (vMix)"), JV("192.168.178.51:5961")};
            return {push(key, Values{JV(0)} + I[keyFor(key, 0)]), push(key, Values{JV(1)} + I[keyFor(key, 1)])};
        }
        if (G.contains(id)) {
            G[id] = v;
            return {push(id, v)};
        }
        if (v.size() == 1) {
            G[id] = v;
            return {push(id, v)};
        }
        if (v.size() >= 2) {
            I[keyFor(id, indexOf(v))] = v.mid(1);
            return {push(id, v)};
        }
        return {};
    }

    QHash<QString, Values> G;  // global parameters
    QHash<QString, Values> I;  // indexed parameters, "id#index", stored without the index
    std::map<qint64, QStringList> macros;
    std::optional<double> recSince;
};

// Lives on the simulator thread; everything it touches is confined to it.
class Worker final : public QObject {
public:
    Worker(std::function<double()> clock, std::atomic<quint16>& bound, std::atomic<int>& count)
        : clock_(std::move(clock)), bound_(bound), count_(count) {}

    bool start(quint16 port) {
        if (listener_) return true;
        demo_.reset();
        auto* server = new QTcpServer(this);
        if (!server->listen(QHostAddress(QHostAddress::LocalHost), port)) {
            delete server;
            return false;
        }
        listener_ = server;
        QObject::connect(server, &QTcpServer::newConnection, this, [this] { accept(); });
        bound_.store(server->serverPort());
        return true;
    }

    void stop() {
        if (listener_) {
            listener_->close();
            delete listener_;
            listener_ = nullptr;
        }
        bound_.store(0);
        const auto all = std::move(clients_);
        clients_.clear();
        for (const auto& [id, client] : all) cancel(client.conn);
        count_.store(0);
    }

private:
    struct Client {
        QTcpSocket* conn = nullptr;
        QByteArray buf;
    };

    void accept() {
        while (listener_ && listener_->hasPendingConnections()) {
            QTcpSocket* conn = listener_->nextPendingConnection();
            if (!conn) break;
            conn->setParent(this);  // the client outlives a closed listener until cancelled
            // Answers and pushes are small writes: without this, Nagle holds
            // each one back until the peer acknowledges the previous one.
            conn->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            const quint64 id = nextId_++;
            clients_[id] = Client{conn, {}};
            count_.store(int(clients_.size()));
            QObject::connect(conn, &QTcpSocket::readyRead, this, [this, id] { receive(id); });
            auto end = [this, id] {
                receive(id);  // whatever arrived before the end is still answered
                drop(id);
            };
            QObject::connect(conn, &QTcpSocket::disconnected, this, end);
            QObject::connect(conn, &QTcpSocket::errorOccurred, this, end);
            receive(id);
        }
    }

    void receive(quint64 id) {
        auto it = clients_.find(id);
        if (it == clients_.end()) return;
        QTcpSocket* conn = it->second.conn;
        while (conn->bytesAvailable() > 0) {
            it = clients_.find(id);
            if (it == clients_.end()) return;
            it->second.buf.append(conn->read(kReadChunk));
            const QList<Cmd> cmds = Wire::unpack(it->second.buf).cmds;  // dropped frames are ignored
            for (const Cmd& c : cmds) {
                const Answer a = demo_.answer(c, clock_());
                for (const Cmd& m : a.mine) send(m, {id});
                for (const Cmd& e : a.everyone) send(e, everyone());
            }
        }
    }

    QList<quint64> everyone() const {
        QList<quint64> ids;
        ids.reserve(qsizetype(clients_.size()));
        for (const auto& entry : clients_) ids.append(entry.first);
        return ids;
    }

    void send(const Cmd& c, const QList<quint64>& to) {
        const auto frame = Wire::pack(c);
        if (!frame) return;
        for (quint64 id : to) {
            const auto it = clients_.find(id);
            if (it != clients_.end()) it->second.conn->write(*frame);  // errors surface as errorOccurred
        }
    }

    void drop(quint64 id) {
        const auto it = clients_.find(id);
        if (it == clients_.end()) return;
        QTcpSocket* conn = it->second.conn;
        clients_.erase(it);
        count_.store(int(clients_.size()));
        cancel(conn);
    }

    // Closes a connection; safe inside the connection's own signals.
    void cancel(QTcpSocket* conn) {
        conn->disconnect(this);
        conn->close();
        conn->deleteLater();
    }

    std::function<double()> clock_;
    std::atomic<quint16>& bound_;
    std::atomic<int>& count_;
    Demo demo_;
    QTcpServer* listener_ = nullptr;
    std::map<quint64, Client> clients_;
    quint64 nextId_ = 1;
};

}  // namespace

double MixerSimulator::systemClock() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
}

MixerSimulator::MixerSimulator() : MixerSimulator(Options()) {}

MixerSimulator::MixerSimulator(Options options) : options_(std::move(options)) {
    if (!options_.clock) options_.clock = &MixerSimulator::systemClock;
    queue_ = new QThread();
    queue_->setObjectName(QStringLiteral("tavinor.simulator"));
    auto* worker = new Worker(options_.clock, boundPort_, clientCount_);
    worker->moveToThread(queue_);
    worker_ = worker;
    // The worker and any socket still left go away on their own thread.
    QObject::connect(queue_, &QThread::finished, worker, &QObject::deleteLater);
    queue_->start();
}

MixerSimulator::~MixerSimulator() {
    shutdown();
    delete queue_;
}

MixerSimulator& MixerSimulator::shared() {
    static MixerSimulator* instance = [] {
        auto* sim = new MixerSimulator();
        // Close the listener and end the thread with the application object;
        // the instance itself stays for the rest of the process.
        qAddPostRoutine([] { MixerSimulator::shared().shutdown(); });
        return sim;
    }();
    return *instance;
}

quint16 MixerSimulator::startShared(quint16 port) {
    shared().start(port);
    return shared().port();
}

void MixerSimulator::stopShared() { shared().stop(); }

void MixerSimulator::onQueue(const std::function<void()>& work) {
    if (QThread::currentThread() == queue_) {
        work();
        return;
    }
    if (!worker_ || !queue_->isRunning()) return;  // shut down with the application
    QMetaObject::invokeMethod(worker_, work, Qt::BlockingQueuedConnection);
}

bool MixerSimulator::start() { return start(options_.port); }

bool MixerSimulator::start(quint16 port) {
    bool ok = false;
    onQueue([&] { ok = static_cast<Worker*>(worker_)->start(port); });
    return ok;
}

void MixerSimulator::stop() {
    onQueue([this] { static_cast<Worker*>(worker_)->stop(); });
}

void MixerSimulator::shutdown() {
    if (!worker_) return;
    stop();
    queue_->quit();
    queue_->wait();
    worker_ = nullptr;
    boundPort_.store(0);
    clientCount_.store(0);
}
