#include "support/FakeSwitcher.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <cerrno>
#include <chrono>
#include <memory>

#include "support/HeldPort.h"

// Lives on the switcher's thread; owns the server and the client sockets.
class FakeSwitcherCore : public QObject {
public:
    explicit FakeSwitcherCore(FakeSwitcher* owner) : owner_(owner) {}

    // Returns true at once when already listening. Otherwise the held port is given up only after
    // the server has opened, so a failed attempt leaves the hold in place.
    bool listen(quint16 port) {
        if (server_.isListening()) return true;
        if (!server_.listen(QHostAddress::LocalHost, port)) return false;
        HeldPort::share(server_.socketDescriptor());
        held_.reset();
        // Connected once only: a second connection after refuse() and listen() would run accept()
        // twice for each signal.
        if (!wired_) {
            QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
            wired_ = true;
        }
        return true;
    }
    quint16 serverPort() const { return server_.serverPort(); }
    // The port stays taken while refusing, for listen() to open on it again.
    void refuse() {
        if (!server_.isListening()) return;
        // The hold is taken before the server closes, so the port has a holder at every moment.
        held_ = std::make_unique<HeldPort>(server_.serverPort());
        server_.close();
    }
    bool isListening() const { return server_.isListening(); }

    void closeClients(bool reset) {
        // A copy is walked because forget() removes entries from clients_, also by way of the
        // disconnected signal.
        const auto list = clients_;
        for (QTcpSocket* s : list) {
            if (reset) {
                // Linger switched on with a time of zero makes the closing of the socket send a
                // reset instead of an orderly end.
                const linger lg{1, 0};
                ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
                s->abort();
            } else {
                s->flush();
                s->disconnectFromHost();
                // A socket that still has unsent bytes stays in the closing state after
                // disconnectFromHost(); abort() ends it now and drops the rest.
                if (s->state() != QAbstractSocket::UnconnectedState) s->abort();
            }
            // The disconnected handler may have forgotten this socket already; the second call
            // then does nothing.
            forget(s);
        }
    }

    // Blocks the switcher's thread until the bytes are handed to the system, the client is gone,
    // or one second passes without progress.
    void write(const QByteArray& bytes) {
        if (clients_.isEmpty()) return;
        QTcpSocket* s = clients_.last();
        s->write(bytes);
        s->flush();
        while (s->bytesToWrite() > 0 && s->state() == QAbstractSocket::ConnectedState)
            if (!s->waitForBytesWritten(1000)) break;
    }

    void flood(std::function<QByteArray(qint64)> next) {
        next_ = std::move(next);
        floodTop();
    }
    void stopFlood() { next_ = nullptr; }

private:
    struct Client {
        int number = 0;
        QByteArray buffer;
    };

    // Keeps about a megabyte waiting for the newest client while flooding;
    // called again as the system takes what waits.
    void floodTop() {
        if (!next_ || clients_.isEmpty()) return;
        QTcpSocket* s = clients_.last();
        if (s->state() != QAbstractSocket::ConnectedState) return;
        // The limit is tested before each piece, so the last one may pass it: with pieces of 300
        // KiB and nothing waiting, four are written (1200 KiB) and then the loop stops.
        while (next_ && s->bytesToWrite() < 1024 * 1024) {
            qint64 n;
            {
                // The lock covers only the counter; next_ runs without it and may call methods
                // that lock.
                QMutexLocker lock(&owner_->lock_);
                n = owner_->floodCalls_++;
            }
            const QByteArray bytes = next_(n);
            // An empty piece ends this round only. next_ stays set and is asked again at the next
            // bytesWritten.
            if (bytes.isEmpty()) break;
            s->write(bytes);
        }
    }
    std::function<QByteArray(qint64)> next_;

    void accept() {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            int number;
            {
                QMutexLocker lock(&owner_->lock_);
                number = ++owner_->accepted_;
                ++owner_->open_;
            }
            clients_.append(s);
            info_.insert(s, Client{number, {}});
            QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
            QObject::connect(s, &QTcpSocket::bytesWritten, this, [this] { floodTop(); });
            QObject::connect(s, &QTcpSocket::disconnected, this, [this, s] {
                // The last bytes are read before forget(), which drops the buffer they belong to.
                read(s);
                forget(s);
            });
        }
    }

    void read(QTcpSocket* s) {
        // A forgotten socket must stop here, since info_[s] below would create a new entry for it.
        if (!info_.contains(s) || !s->isOpen() || s->bytesAvailable() <= 0) return;
        const QByteArray bytes = s->readAll();
        if (bytes.isEmpty()) return;
        // Taken before parsing and locking, so that neither delays the recorded arrival time.
        const qint64 at = FakeSwitcher::nowNs();
        Client& c = info_[s];
        c.buffer.append(bytes);
        const Wire::Unpacked u = Wire::unpack(c.buffer);
        std::function<QByteArray(const Cmd&)> reply;
        {
            QMutexLocker lock(&owner_->lock_);
            if (owner_->recording_) {
                owner_->chunks_.append(FakeSwitcher::Chunk{at, c.number, bytes});
                for (const Cmd& cmd : u.cmds) owner_->frames_.append(FakeSwitcher::Frame{at, c.number, cmd});
            }
            owner_->dropped_ += u.dropped;
            // The rule is copied and called after the lock is released, so it may read the records
            // or replace itself without a deadlock.
            reply = owner_->reply_;
        }
        if (!reply) return;
        QByteArray answer;
        for (const Cmd& cmd : u.cmds) answer += reply(cmd);
        if (!answer.isEmpty()) s->write(answer);
    }

    void forget(QTcpSocket* s) {
        // Makes repeated calls harmless: open_ goes down once for each socket.
        if (!clients_.removeOne(s)) return;
        info_.remove(s);
        {
            QMutexLocker lock(&owner_->lock_);
            --owner_->open_;
        }
        // Deletion is deferred because this can run inside one of the socket's own signals.
        s->deleteLater();
    }

    FakeSwitcher* const owner_;
    // A child of the core, so moveToThread() takes it along.
    QTcpServer server_{this};
    bool wired_ = false;
    std::unique_ptr<HeldPort> held_;
    QList<QTcpSocket*> clients_;
    QHash<QTcpSocket*, Client> info_;
};

FakeSwitcher::FakeSwitcher() {
    // Created without a parent, which moveToThread() requires.
    core_ = new FakeSwitcherCore(this);
    core_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, core_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("fake-switcher"));
    thread_.start();
    // Blocking, so port_ is set before the constructor returns. Port 0 lets the system choose, and
    // later listen() calls reuse the number found here.
    QMetaObject::invokeMethod(
        core_,
        [this] {
            core_->listen(0);
            port_ = core_->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

// Sockets are closed on the thread that owns them, before its loop ends. Waiting for the thread
// keeps this object alive until the core, which points back to it, is deleted.
FakeSwitcher::~FakeSwitcher() {
    QMetaObject::invokeMethod(
        core_,
        [this] {
            core_->closeClients(false);
            core_->refuse();
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

qint64 FakeSwitcher::nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString FakeSwitcher::address() const { return QStringLiteral("127.0.0.1:") + QString::number(port_); }

void FakeSwitcher::refuse() {
    QMetaObject::invokeMethod(
        core_, [this] { core_->refuse(); }, Qt::BlockingQueuedConnection);
}

bool FakeSwitcher::listen() {
    bool ok = false;
    QMetaObject::invokeMethod(
        core_, [this, &ok] { ok = core_->listen(port_); }, Qt::BlockingQueuedConnection);
    return ok;
}

bool FakeSwitcher::isListening() const {
    bool on = false;
    QMetaObject::invokeMethod(
        core_, [this, &on] { on = core_->isListening(); }, Qt::BlockingQueuedConnection);
    return on;
}

void FakeSwitcher::closeClients() {
    QMetaObject::invokeMethod(
        core_, [this] { core_->closeClients(false); }, Qt::BlockingQueuedConnection);
}

void FakeSwitcher::resetClients() {
    QMetaObject::invokeMethod(
        core_, [this] { core_->closeClients(true); }, Qt::BlockingQueuedConnection);
}

int FakeSwitcher::acceptedCount() const {
    QMutexLocker lock(&lock_);
    return accepted_;
}

int FakeSwitcher::openCount() const {
    QMutexLocker lock(&lock_);
    return open_;
}

// Polls every millisecond, since open_ is changed by the other thread.
bool FakeSwitcher::waitForClient(int timeoutMs) const {
    QElapsedTimer t;
    t.start();
    while (openCount() == 0) {
        if (t.elapsed() > timeoutMs) return false;
        QThread::msleep(1);
    }
    return true;
}

void FakeSwitcher::sendBytes(const QByteArray& bytes) {
    waitForClient(2000);
    QMetaObject::invokeMethod(
        core_, [this, bytes] { core_->write(bytes); }, Qt::BlockingQueuedConnection);
}

void FakeSwitcher::sendCmds(const QList<Cmd>& cmds) {
    QByteArray bytes;
    for (const Cmd& c : cmds) Wire::packInto(c, bytes);
    sendBytes(bytes);
}

void FakeSwitcher::flood(std::function<QByteArray(qint64)> next) {
    waitForClient(2000);
    QMetaObject::invokeMethod(
        core_, [this, next = std::move(next)]() mutable { core_->flood(std::move(next)); },
        Qt::BlockingQueuedConnection);
}

void FakeSwitcher::stopFlood() {
    QMetaObject::invokeMethod(
        core_, [this] { core_->stopFlood(); }, Qt::BlockingQueuedConnection);
}

qint64 FakeSwitcher::floodCalls() const {
    QMutexLocker lock(&lock_);
    return floodCalls_;
}

// The rule runs on the switcher's thread, so it must not call methods that use a blocking queued
// call: that thread would wait for itself.
void FakeSwitcher::setReply(std::function<QByteArray(const Cmd&)> reply) {
    QMutexLocker lock(&lock_);
    reply_ = std::move(reply);
}

QList<FakeSwitcher::Chunk> FakeSwitcher::chunks() const {
    QMutexLocker lock(&lock_);
    return chunks_;
}

QList<FakeSwitcher::Frame> FakeSwitcher::frames() const {
    QMutexLocker lock(&lock_);
    return frames_;
}

QList<Cmd> FakeSwitcher::cmds() const {
    QMutexLocker lock(&lock_);
    QList<Cmd> out;
    out.reserve(frames_.size());
    for (const Frame& f : frames_) out.append(f.cmd);
    return out;
}

int FakeSwitcher::droppedFrames() const {
    QMutexLocker lock(&lock_);
    return dropped_;
}

// Connection and flood counters stay, as do bytes of an unfinished frame.
void FakeSwitcher::clearRecords() {
    QMutexLocker lock(&lock_);
    chunks_.clear();
    frames_.clear();
    dropped_ = 0;
}

void FakeSwitcher::setRecording(bool on) {
    QMutexLocker lock(&lock_);
    recording_ = on;
}

QByteArray FakeSwitcher::frame(const Cmd& cmd) { return Wire::pack(cmd).value_or(QByteArray()); }

QByteArray FakeSwitcher::damagedFrame(const Cmd& cmd) {
    QByteArray f = frame(cmd);
    // Flipping one bit always changes the byte, for example 0x61 to 0x41. Frames of 8 bytes or
    // fewer come back unchanged.
    if (f.size() > 8) f[6] = char(f[6] ^ 0x20);  // a payload byte; the check value no longer matches
    return f;
}

// ---------------------------------------------------------------------------

StalledListener::StalledListener() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return;
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sin.sin_port = 0;
    socklen_t len = sizeof sin;
    // getsockname() writes the chosen port back into sin, which the connection attempts below then
    // use as their target.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&sin), sizeof sin) < 0 || ::listen(listenFd_, 0) < 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sin), &len) < 0)
        return;
    port_ = ntohs(sin.sin_port);
    // Fill the accept queue (never accepted) until one more attempt hangs.
    for (int i = 0; i < 8; ++i) {
        // Non-blocking, so connect() returns at once and poll() decides within 300 ms whether the
        // attempt hangs.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        ::connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, 300);
        if (r == 0) {  // this one hangs: the queue is full
            ::close(fd);
            ok_ = true;
            return;
        }
        // Kept open until the destructor, so that these connections go on filling the queue.
        fillers_.append(fd);
    }
}

StalledListener::~StalledListener() {
    for (int fd : fillers_) ::close(fd);
    if (listenFd_ >= 0) ::close(listenFd_);
}

QString StalledListener::address() const { return QStringLiteral("127.0.0.1:") + QString::number(port_); }
