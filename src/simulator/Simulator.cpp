#include "simulator/Simulator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <list>
#include <map>
#include <set>

#include "connection/DebugLog.h"
#include "connection/Wire.h"
#include "simulator/SimulatorRules.h"

namespace {

// Seconds between 1970-01-01 and 2001-01-01, UTC.
constexpr double kReferenceDateOffset = 978307200.0;
// Bytes of one client read and handled per turn of the event loop: a busy
// client cannot hold back the answers and pushes of everyone else.
constexpr qint64 kReadChunk = 65536;
// Connections the system queues while the simulator thread is busy.
constexpr int kListenBacklog = 256;
// Output handed to a client's socket while less than this waits there; the
// rest waits in the client's own queue, where a newer push replaces an older
// one of the same key.
constexpr qint64 kHandOver = 16384;
// The system's send buffer per client: what is handed to the system can no
// longer be replaced, so it is kept small (on loopback it still carries
// hundreds of megabytes a second).
constexpr int kSendBuffer = 65536;
// Addresses of clients let go for not reading that are remembered at once.
constexpr qsizetype kRememberedDrops = 1024;

qint64 simulatorSteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Lives on the simulator thread; everything it touches is confined to it.
class Worker final : public QObject {
public:
    Worker(MixerSimulator::Options options, std::atomic<quint16>& bound, std::atomic<int>& count)
        : options_(std::move(options)), bound_(bound), count_(count), rules_(options_.maxExtraKeys) {
        stallCheck_ = new QTimer(this);  // moves to the simulator thread with its parent
        QObject::connect(stallCheck_, &QTimer::timeout, this, [this] { checkStalled(); });
        holdCheck_ = new QTimer(this);
        holdCheck_->setSingleShot(true);
        QObject::connect(holdCheck_, &QTimer::timeout, this, [this] { resumeAll(); });
    }

    bool start(quint16 port) {
        if (listener_) return true;
        rules_.reset();
        auto* server = new QTcpServer(this);
        server->setListenBacklogSize(kListenBacklog);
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
        paused_.clear();
        stallCheck_->stop();
        holdCheck_->stop();
        droppedAt_.clear();
        count_.store(0);
    }

    qint64 droppedKeys() const { return rules_.extraKeys().dropped(); }

    // Bytes written to clients and not yet taken by the system, all together.
    qint64 pendingOutput() const {
        qint64 sum = 0;
        for (const auto& entry : clients_) sum += entry.second.conn->bytesToWrite() + entry.second.queued;
        return sum;
    }

private:
    struct Pending {
        QByteArray frame;
        QString key;  // the state key of a push; empty for an answer, which is never replaced
    };
    struct Client {
        QTcpSocket* conn = nullptr;
        QByteArray buf;
        bool turnPending = false;  // a turn of this client waits in the event queue
        // Output not yet handed to the socket, in order, and where each key's
        // push waits in it: a client holds at most one unsent push per key.
        std::list<Pending> out;
        QHash<QString, std::list<Pending>::iterator> queuedPush;
        qint64 queued = 0;  // bytes in `out`
        // Commands read and not yet answered (from `next` on): they wait
        // while an output they would add to is full.
        QList<Cmd> inbox;
        qsizetype next = 0;
        qint64 taken = 0;  // bytes of its output the system has taken, in all
        // Writes wait for this client's full output only while it keeps up:
        // once a write has waited `holdMs` for it, it lags, and writes wait
        // for it only at the brim, until it has caught up again.
        bool lagging = false;
        qint64 takenAtMark = 0;  // `taken` when it was found lagging
        qint64 heldSince = 0;    // when a write first waited for its full output; 0: none
        // The stall window: open while its output has not fallen below a
        // quarter since it was full; what it took in it decides whether it reads.
        qint64 windowStart = 0;
        qint64 windowTaken = 0;    // `taken` when the window opened
        qint64 windowBacklog = 0;  // its output when the window opened
    };

    void accept() {
        while (listener_ && listener_->hasPendingConnections()) {
            QTcpSocket* conn = listener_->nextPendingConnection();
            if (!conn) break;
            conn->setParent(this);  // the client outlives a closed listener until cancelled
            // Answers and pushes are small writes: without this, Nagle holds
            // each one back until the peer acknowledges the previous one.
            conn->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            conn->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBuffer);
            // Take no more from the system than one turn handles: a flooding
            // client waits in its own socket buffers, not in our memory.
            conn->setReadBufferSize(kReadChunk);
            const quint64 id = nextId_++;
            clients_[id].conn = conn;
            // Back at once after being let go for not reading: it holds no
            // write until it has shown that it reads.
            if (recentlyDropped(conn->peerAddress())) clients_[id].lagging = true;
            count_.store(int(clients_.size()));
            QObject::connect(conn, &QTcpSocket::readyRead, this, [this, id] { scheduleTurn(id); });
            QObject::connect(conn, &QTcpSocket::bytesWritten, this, [this, id](qint64 bytes) { taken(id, bytes); });
            auto end = [this, id] {
                // Whatever arrived before the end is still answered.
                while (handleChunk(id)) {
                }
                drop(id);
            };
            QObject::connect(conn, &QTcpSocket::disconnected, this, end);
            QObject::connect(conn, &QTcpSocket::errorOccurred, this, end);
            scheduleTurn(id);
        }
    }

    // Queues one turn for the client unless one is waiting already. Turns of
    // all clients and the sockets' own work take their places in the one
    // event queue, so every client is heard in between.
    void scheduleTurn(quint64 id) {
        const auto it = clients_.find(id);
        if (it == clients_.end() || it->second.turnPending) return;
        it->second.turnPending = true;
        QMetaObject::invokeMethod(
            this, [this, id] { turn(id); }, Qt::QueuedConnection);
    }

    void turn(quint64 id) {
        const auto it = clients_.find(id);
        if (it == clients_.end()) return;
        it->second.turnPending = false;
        if (handleChunk(id)) scheduleTurn(id);
    }

    // Reads and answers at most one chunk of the client's input; true when
    // more input is waiting and the client is still there. Stops (the client
    // paused) before a command whose output would go to a full client.
    bool handleChunk(quint64 id) {
        auto it = clients_.find(id);
        if (it == clients_.end() || paused_.count(id)) return false;
        QTcpSocket* conn = it->second.conn;
        if (it->second.next >= it->second.inbox.size()) {
            if (conn->bytesAvailable() <= 0) return false;
            it->second.buf.append(conn->read(kReadChunk));
            it->second.inbox = Wire::unpack(it->second.buf).cmds;  // dropped frames are ignored
            it->second.next = 0;
        }
        while (it->second.next < it->second.inbox.size()) {
            const Cmd c = it->second.inbox.at(it->second.next);
            if (!roomFor(id, c)) {
                pause(id);
                return false;
            }
            ++it->second.next;
            const SimulatorRules::Answer a = rules_.answer(c, options_.clock());
            const int delay = options_.answerDelayMs.value(c.id, 0);
            for (const Cmd& m : a.mine) {
                if (delay > 0)
                    QTimer::singleShot(delay, this, [this, id, m] { send(m, {id}, QString()); });
                else
                    send(m, {id}, QString());
            }
            for (qsizetype i = 0; i < a.everyone.size(); ++i) send(a.everyone[i], everyone(), a.keys.value(i));
            it = clients_.find(id);
            if (it == clients_.end()) return false;  // dropped for not reading its answers
        }
        it->second.inbox.clear();
        it->second.next = 0;
        return conn->bytesAvailable() > 0;
    }

    // Output waiting for a client: in the socket and in its own queue.
    static qint64 backlog(const Client& c) { return c.conn->bytesToWrite() + c.queued; }
    // Full: its own reads wait. The brim: even writes wait for a lagging
    // client, which would otherwise pass the limit and be let go while it
    // may still be reading. Below the low mark it has caught up.
    bool full(const Client& c) const { return backlog(c) >= options_.maxPendingOutput / 2; }
    qint64 brim() const { return options_.maxPendingOutput / 4 * 3; }
    qint64 lowMark() const { return options_.maxPendingOutput / 4; }
    // The output at which `c` holds back writes.
    qint64 holdsAt(const Client& c) const { return c.lagging ? brim() : options_.maxPendingOutput / 2; }

    // Whether `c` from client `id` may be answered now: a write pushes to
    // every client, a read answers its asker. Nothing of a client is answered
    // while its own output is full; a write also waits for a full client only while that client
    // keeps up (at most `holdMs`, then it lags) and for a lagging one at the
    // brim: one client's backlog never holds the others' writes for long.
    bool roomFor(quint64 id, const Cmd& c) {
        if (const auto it = clients_.find(id); it != clients_.end() && full(it->second)) return false;
        if (c.type != QLatin1String("set")) return true;
        bool room = true;
        qint64 now = 0;
        for (auto& entry : clients_) {
            if (entry.first == id) continue;  // its own output was looked at above
            Client& other = entry.second;
            const qint64 waiting = backlog(other);
            if (waiting < holdsAt(other)) continue;
            if (other.lagging) {
                room = false;
                continue;
            }
            if (now == 0) now = simulatorSteadyMs();
            if (other.heldSince == 0) other.heldSince = now;
            const qint64 left = other.heldSince + options_.holdMs - now;
            if (left <= 0) {
                markLagging(other);  // it does not keep up: writes go on without it
                if (waiting >= brim()) room = false;
                continue;
            }
            room = false;
            if (!holdCheck_->isActive() || holdCheck_->remainingTime() > left) holdCheck_->start(int(left));
        }
        return room;
    }

    void markLagging(Client& c) {
        c.lagging = true;
        c.takenAtMark = c.taken;
        c.heldSince = 0;
    }

    // The client's input waits until the outputs have room again (taken),
    // a hold runs out (holdCheck_), or the full client is let go (checkStalled).
    void pause(quint64 id) { paused_.insert(id); }

    void resumeAll() {
        const std::set<quint64> all = std::move(paused_);
        paused_.clear();
        for (quint64 id : all) scheduleTurn(id);
    }

    // The system took `bytes` of the client's output.
    void taken(quint64 id, qint64 bytes) {
        const auto it = clients_.find(id);
        if (it == clients_.end()) return;
        Client& c = it->second;
        c.taken += bytes;
        const qint64 before = backlog(c) + bytes;
        const qint64 now = backlog(c);
        if (now < options_.maxPendingOutput / 2) c.heldSince = 0;
        if (now < lowMark()) {
            c.windowStart = 0;
            // Caught up, having taken a good share: it reads after all.
            if (c.lagging && c.taken - c.takenAtMark >= lowMark()) c.lagging = false;
        }
        handOver(id);
        if (paused_.empty()) return;
        if (before >= holdsAt(c) && now < holdsAt(c))
            resumeAll();  // writes that waited for it may go on
        else if (!full(c) && paused_.erase(id) > 0)
            scheduleTurn(id);  // its own reads may go on
    }

    // Every quarter of `stallMs` while a stall window is open: a client whose
    // output stayed above the low mark for `stallMs` and that took less than
    // `stallShare` of what waited for it when the window opened does not
    // read (or reads too slowly to be kept) and is let go; a client that took
    // more gets a new window.
    void checkStalled() {
        const qint64 now = simulatorSteadyMs();
        QList<quint64> stalled;
        bool open = false;
        for (auto& [id, c] : clients_) {
            if (c.windowStart == 0) continue;
            if (backlog(c) < lowMark()) {
                c.windowStart = 0;
                continue;
            }
            open = true;
            if (now - c.windowStart < options_.stallMs) continue;
            if (double(c.taken - c.windowTaken) < options_.stallShare * double(c.windowBacklog))
                stalled.append(id);
            else
                openWindow(c, now);
        }
        for (quint64 id : stalled) overflow(id);
        if (!open) stallCheck_->stop();
    }

    void openWindow(Client& c, qint64 now) {
        c.windowStart = now;
        c.windowTaken = c.taken;
        c.windowBacklog = backlog(c);
        if (!stallCheck_->isActive()) stallCheck_->start(std::max(1, options_.stallMs / 4));
    }

    QList<quint64> everyone() const {
        QList<quint64> ids;
        ids.reserve(qsizetype(clients_.size()));
        for (const auto& entry : clients_) ids.append(entry.first);
        return ids;
    }

    // Sends one command to the listed clients. A push (`key` not empty)
    // replaces, in its place, an unsent push of the same key: a client that
    // reads slower than the state changes gets the newest state, and its
    // answers are not held back behind stale pushes.
    void send(const Cmd& c, const QList<quint64>& to, const QString& key) {
        const auto frame = Wire::pack(c);
        if (!frame) return;
        for (quint64 id : to) {
            const auto it = clients_.find(id);
            if (it == clients_.end()) continue;
            Client& client = it->second;
            if (!key.isEmpty()) {
                const auto q = client.queuedPush.constFind(key);
                if (q != client.queuedPush.cend()) {
                    client.queued += frame->size() - (*q)->frame.size();
                    (*q)->frame = *frame;
                    continue;
                }
            }
            if (client.out.empty() && client.conn->bytesToWrite() < kHandOver) {
                client.conn->write(*frame);  // errors surface as errorOccurred
                continue;
            }
            if (client.conn->bytesToWrite() + client.queued + frame->size() > options_.maxPendingOutput) {
                overflow(id);
                continue;
            }
            client.out.push_back(Pending{*frame, key});
            client.queued += frame->size();
            if (!key.isEmpty()) client.queuedPush.insert(key, std::prev(client.out.end()));
            if (client.windowStart == 0 && full(client)) openWindow(client, simulatorSteadyMs());
        }
    }

    // Hands queued output to the socket as the system takes what it holds.
    void handOver(quint64 id) {
        const auto it = clients_.find(id);
        if (it == clients_.end()) return;
        Client& client = it->second;
        while (!client.out.empty() && client.conn->bytesToWrite() < kHandOver) {
            Pending& p = client.out.front();
            client.conn->write(p.frame);
            client.queued -= p.frame.size();
            if (!p.key.isEmpty()) client.queuedPush.remove(p.key);
            client.out.pop_front();
        }
    }

    // A client that does not take what it is sent would make the simulator
    // hold it without bound: it is let go instead.
    void overflow(quint64 id) {
        const auto it = clients_.find(id);
        if (it == clients_.end()) return;
        const QTcpSocket* conn = it->second.conn;
        DebugLog::shared().log(QStringLiteral("simulator"),
                               QStringLiteral("Client ") + conn->peerAddress().toString() + u':' +
                                   QString::number(conn->peerPort()) + QStringLiteral(" getrennt: liest nicht mit, ") +
                                   QString::number(conn->bytesToWrite() + it->second.queued) +
                                   QStringLiteral(" Bytes warten auf Abholung (Grenze ") +
                                   QString::number(options_.maxPendingOutput) + u')');
        rememberDrop(conn->peerAddress());
        drop(id);
    }

    // Addresses whose client was let go for not reading, and when; a new
    // client from one of them within `reconnectHoldOffMs` starts out lagging.
    void rememberDrop(const QHostAddress& address) {
        const qint64 now = simulatorSteadyMs();
        for (auto it = droppedAt_.begin(); it != droppedAt_.end();)
            it = now - it.value() >= options_.reconnectHoldOffMs ? droppedAt_.erase(it) : std::next(it);
        if (droppedAt_.size() < kRememberedDrops || droppedAt_.contains(address.toString()))
            droppedAt_.insert(address.toString(), now);
    }
    bool recentlyDropped(const QHostAddress& address) const {
        const auto it = droppedAt_.constFind(address.toString());
        return it != droppedAt_.cend() && simulatorSteadyMs() - it.value() < options_.reconnectHoldOffMs;
    }

    void drop(quint64 id) {
        const auto it = clients_.find(id);
        if (it == clients_.end()) return;
        QTcpSocket* conn = it->second.conn;
        clients_.erase(it);
        paused_.erase(id);
        // Its output no longer holds anyone back.
        if (!paused_.empty())
            QMetaObject::invokeMethod(
                this, [this] { resumeAll(); }, Qt::QueuedConnection);
        count_.store(int(clients_.size()));
        cancel(conn);
    }

    // Closes a connection; safe inside the connection's own signals.
    void cancel(QTcpSocket* conn) {
        conn->disconnect(this);
        conn->close();
        conn->deleteLater();
    }

    MixerSimulator::Options options_;
    std::atomic<quint16>& bound_;
    std::atomic<int>& count_;
    SimulatorRules rules_;
    QTcpServer* listener_ = nullptr;
    std::map<quint64, Client> clients_;
    std::set<quint64> paused_;  // clients whose input waits for room in the outputs
    QTimer* stallCheck_ = nullptr;
    QTimer* holdCheck_ = nullptr;  // when a write's wait for a full client runs out
    QHash<QString, qint64> droppedAt_;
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
    auto* worker = new Worker(options_, boundPort_, clientCount_);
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

void MixerSimulator::onQueue(const std::function<void()>& work) const {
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

qint64 MixerSimulator::pendingOutput() const {
    qint64 bytes = 0;
    onQueue([&] { bytes = static_cast<const Worker*>(worker_)->pendingOutput(); });
    return bytes;
}

qint64 MixerSimulator::droppedKeys() const {
    qint64 n = 0;
    onQueue([&] { n = static_cast<const Worker*>(worker_)->droppedKeys(); });
    return n;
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
