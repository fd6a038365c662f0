#include "webremote/WebService.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>

#include "webremote/WebHttp.h"

namespace {

// Hands every accepted socket to the service as a plain descriptor.
class Listener final : public QTcpServer {
public:
    Listener(std::function<void(qintptr)> accepted, QObject* parent)
        : QTcpServer(parent), accepted_(std::move(accepted)) {}

protected:
    void incomingConnection(qintptr fd) override { accepted_(fd); }

private:
    std::function<void(qintptr)> accepted_;
};

QHostAddress peerOf(int fd) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return {};
    return QHostAddress(reinterpret_cast<const sockaddr*>(&a));
}

bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

qint64 webSteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

WebService::WebService(QObject* owner, Callbacks callbacks, WebServiceLimits limits)
    : owner_(owner), callbacks_(std::move(callbacks)), limits_(limits) {}

WebService::~WebService() { shutdown(); }

template <typename F>
void WebService::post(F&& f) {
    QMetaObject::invokeMethod(owner_, std::forward<F>(f), Qt::QueuedConnection);
}

QString WebService::peerKey(const QHostAddress& address) {
    bool v4 = false;
    const quint32 ip = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip).toString() : address.toString();
}

void WebService::listen(quint64 generation, const QHostAddress& address, quint16 port) {
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    auto* server = new Listener([this](qintptr fd) { accept(fd); }, this);
    // Room in the kernel's queue for a burst of phones (and for connections
    // past a limit, which are taken only to be closed) while this thread is
    // busy; the listener takes all it holds each time it is woken.
    server->setListenBacklogSize(limits_.listenBacklog);
    // On this platform QTcpServer binds with the local address reusable.
    if (!server->listen(address, port)) {
        delete server;
        post([cb = callbacks_.failed, generation] { cb(generation); });
        return;
    }
    server_ = server;
    generation_ = generation;
    post([cb = callbacks_.ready, generation, p = server_->serverPort()] { cb(generation, p); });
}

void WebService::stopListening(quint64 generation) {
    if (!server_ || generation != generation_) return;
    server_->close();
    delete server_;
    server_ = nullptr;
}

void WebService::shutdown() {
    delete server_;
    server_ = nullptr;
    while (!connections_.empty()) close(connections_.begin()->first);
}

void WebService::accept(qintptr descriptor) {
    const int fd = int(descriptor);
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        ::close(fd);
        return;
    }
    const QString peer = peerKey(peerOf(fd));
    const bool isKeyed = peek(fd) == Kind::keyed;
    const int forAll = std::max(0, limits_.maxConnections - limits_.keyedOnly);
    auto nonKeyed = [this] { return int(connections_.size()) - keyedCount_; };
    auto placeForAll = [&] { return isKeyed || nonKeyed() < forAll; };
    if ((perPeer_.value(peer) >= limits_.maxPerPeer && !makeRoom(peer, true, true, isKeyed)) ||
        (!placeForAll() && !makeRoom(peer, false, false, isKeyed)) ||
        (int(connections_.size()) >= limits_.maxConnections && !makeRoom(peer, false, true, isKeyed)) ||
        perPeer_.value(peer) >= limits_.maxPerPeer || !placeForAll() ||
        int(connections_.size()) >= limits_.maxConnections) {
        ::close(fd);
        return;
    }
    const quint64 id = nextConnection_++;
    Connection c;
    c.fd = fd;
    c.peer = peer;
    c.acceptedMs = webSteadyMs();
    c.readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    c.writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    c.writable->setEnabled(false);
    c.timer = new QTimer(this);
    c.timer->setSingleShot(true);
    connect(c.readable, &QSocketNotifier::activated, this, [this, id] { read(id); });
    connect(c.writable, &QSocketNotifier::activated, this, [this, id] { write(id); });
    connect(c.timer, &QTimer::timeout, this, [this, id] { close(id); });
    c.timer->start(limits_.headTimeoutMs);
    connections_.emplace(id, c);
    ++perPeer_[peer];
    read(id);
}

WebService::Kind WebService::peek(int fd) {
    // One buffer for every look: a crowd reconnecting costs no allocation each.
    if (peekBuffer_.size() != limits_.maxHead + 4) peekBuffer_ = QByteArray(limits_.maxHead + 4, Qt::Uninitialized);
    const ssize_t n = ::recv(fd, peekBuffer_.data(), size_t(peekBuffer_.size()), MSG_PEEK);
    if (n <= 0) return Kind::unfinished;
    const QByteArray head = QByteArray::fromRawData(peekBuffer_.constData(), n);
    const qsizetype end = WebHttp::headEnd(head, 0);
    if (end < 0) return Kind::unfinished;
    return keyed(WebHttp::requestTarget(QByteArrayView(head).first(end - 4))) ? Kind::keyed : Kind::unkeyed;
}

bool WebService::makeRoom(const QString& newcomer, bool ownOnly, bool keyedToo, bool newcomerKeyed) {
    auto mine = [&](const Connection& c) { return !ownOnly || c.peer == newcomer; };
    // A request without the key gives way first: it is no phone's.
    for (const auto& [id, c] : connections_) {
        if (c.kind != Kind::unkeyed || !mine(c)) continue;
        close(id);
        return true;
    }
    // Then a keyed one whose answer is already with the system.
    if (keyedToo) {
        for (const auto& [id, c] : connections_) {
            if (c.kind != Kind::keyed || c.phase != Phase::lingering || !mine(c)) continue;
            close(id);
            return true;
        }
    }
    // Then an unfinished head: at its own address the oldest that has had
    // its fair time; among all, one of the address holding most, where that
    // is at least two more than the newcomer's (a keyed newcomer is a phone:
    // any address will do).
    const qint64 now = webSteadyMs();
    // Places for all each address holds (keyed requests hold none of them).
    QHash<QString, int> held;
    for (const auto& [id, c] : connections_)
        if (c.kind != Kind::keyed) ++held[c.peer];
    const int own = held.value(newcomer);
    int most = 0;
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        if (it.key() != newcomer) most = std::max(most, it.value());
    auto eligible = [&](const Connection& c, bool young) {
        if (c.kind != Kind::unfinished || !mine(c)) return false;
        if (!young && now - c.acceptedMs < limits_.fairFirstReadMs) return false;
        if (ownOnly || newcomerKeyed) return true;
        return held.value(c.peer) == most && most >= own + 2;
    };
    // Young heads give way only to an address that holds no place at all.
    for (const bool young : {false, true}) {
        if (young && (ownOnly || own > 0 || most < 2)) break;
        QList<quint64> candidates;
        for (const auto& [id, c] : connections_)
            if (eligible(c, young)) candidates.append(id);
        // A last look at what each sent: a phone's request may have arrived
        // since it was accepted.
        for (const quint64 id : candidates) {
            read(id);
            const auto it = connections_.find(id);
            if (it == connections_.end()) return true;  // it ended or overran: its place is free
            if (it->second.kind == Kind::keyed) continue;
            if (it->second.kind == Kind::unkeyed && !mine(it->second)) continue;
            close(id);
            return true;
        }
    }
    return false;
}

bool WebService::keyed(const QString& target) const {
    if (key_.isEmpty()) return false;
    const auto t = WebHttp::parseTarget(target);
    return t && WebHttp::sameKey(t->query.value(QStringLiteral("k")), key_);
}

void WebService::read(quint64 id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    Connection& c = it->second;
    QByteArray chunk(limits_.readChunk, Qt::Uninitialized);
    if (c.phase == Phase::lingering) {
        // Whatever the peer still sends is dropped unread as a request; a
        // peer that keeps sending is left to the linger time.
        for (int i = 0; i < 8; ++i) {
            const ssize_t n = ::recv(c.fd, chunk.data(), size_t(chunk.size()), 0);
            if (n > 0) continue;
            if (n < 0 && wouldBlock()) return;
            close(id);  // the peer's close, or an error
            return;
        }
        return;
    }
    if (c.phase != Phase::reading) return;
    for (;;) {
        const ssize_t n = ::recv(c.fd, chunk.data(), size_t(chunk.size()), 0);
        if (n < 0 && wouldBlock()) return;
        if (n <= 0) {
            close(id);  // ended or failed before its head was whole
            return;
        }
        const qsizetype from = c.buffer.size() - 3;
        c.buffer.append(chunk.constData(), n);
        const qsizetype end = WebHttp::headEnd(c.buffer, from);
        if (end >= 0) {
            // No further read until the answer is out: a body or a second
            // request stays unread, and the end of the peer's stream (a
            // half-close) does not end the connection.
            c.phase = Phase::answering;
            c.timer->stop();
            c.readable->setEnabled(false);
            const QString target = WebHttp::requestTarget(QByteArrayView(c.buffer).first(end - 4));
            c.buffer = QByteArray();
            c.kind = keyed(target) ? Kind::keyed : Kind::unkeyed;
            if (c.kind == Kind::keyed) {
                ++keyedCount_;
                post([cb = callbacks_.request, id, target] { cb(id, target); });
            } else {
                c.buffer = target.toUtf8();  // kept until the owner takes it
                unkeyedWaiting_.push_back(id);
                postUnkeyed();
            }
            return;
        }
        if (c.buffer.size() > limits_.maxHead) {
            close(id);
            return;
        }
    }
}

// The next unkeyed request goes to the owner once the last is answered.
void WebService::postUnkeyed() {
    if (unkeyedWithOwner_ != 0) return;
    while (!unkeyedWaiting_.empty()) {
        const quint64 id = unkeyedWaiting_.front();
        unkeyedWaiting_.pop_front();
        const auto it = connections_.find(id);
        if (it == connections_.end() || it->second.phase != Phase::answering) continue;
        const QString target = QString::fromUtf8(it->second.buffer);
        it->second.buffer = QByteArray();
        unkeyedWithOwner_ = id;
        post([cb = callbacks_.request, id, target] { cb(id, target); });
        return;
    }
}

void WebService::answer(quint64 id, const QByteArray& bytes) {
    if (id == unkeyedWithOwner_) {
        unkeyedWithOwner_ = 0;
        postUnkeyed();
    }
    auto it = connections_.find(id);
    if (it == connections_.end() || it->second.phase != Phase::answering) return;
    it->second.phase = Phase::writing;
    it->second.buffer = bytes;
    it->second.sent = 0;
    write(id);
}

void WebService::write(quint64 id) {
    auto it = connections_.find(id);
    if (it == connections_.end() || it->second.phase != Phase::writing) return;
    Connection& c = it->second;
    while (c.sent < c.buffer.size()) {
        const ssize_t n = ::send(c.fd, c.buffer.constData() + c.sent, size_t(c.buffer.size() - c.sent), MSG_NOSIGNAL);
        if (n < 0 && wouldBlock()) {
            c.writable->setEnabled(true);
            return;
        }
        if (n <= 0) {
            close(id);  // reset by the peer
            return;
        }
        c.sent += n;
    }
    c.writable->setEnabled(false);
    finishWrite(id);
}

void WebService::finishWrite(quint64 id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    Connection& c = it->second;
    // The answer is with the system: end our side, then wait briefly for the peer's.
    c.phase = Phase::lingering;
    c.buffer = QByteArray();
    if (::shutdown(c.fd, SHUT_WR) != 0) {
        close(id);
        return;
    }
    c.timer->start(limits_.lingerMs);
    c.readable->setEnabled(true);
    read(id);
}

void WebService::close(quint64 id) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) return;
    Connection c = std::move(it->second);
    connections_.erase(it);
    if (--perPeer_[c.peer] <= 0) perPeer_.remove(c.peer);
    if (c.kind == Kind::keyed) --keyedCount_;
    // One with the owner stays there until the owner's answer comes back, so
    // closing such requests never sends the owner more of them.
    // This may run inside a signal of the notifiers or the timer.
    c.readable->setEnabled(false);
    c.writable->setEnabled(false);
    c.timer->stop();
    c.readable->deleteLater();
    c.writable->deleteLater();
    c.timer->deleteLater();
    ::close(c.fd);
}
