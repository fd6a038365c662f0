#include "webremote/WebService.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>

#include "webremote/WebHttp.h"

namespace {

bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

qint64 webSteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Newcomers taken per wake of the listener: the rest wait for the next turn
// of this thread's loop, so reads and answers go on beside a crowd.
constexpr int kAcceptBatch = 64;
// A process out of descriptors tries again after this.
constexpr int kFullProcessPauseMs = 100;

// A listening socket on `address` and `port` with the local address reusable;
// -1 when it cannot be opened. `dualStack`: an IPv6 socket that takes IPv4
// peers too.
int openListenSocket(const QHostAddress& address, quint16 port, int backlog, bool dualStack) {
    sockaddr_storage s{};
    socklen_t length = 0;
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&s);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        const Q_IPV6ADDR ip = address.toIPv6Address();
        std::memcpy(&a->sin6_addr, &ip, sizeof ip);
        a->sin6_scope_id = address.scopeId().toUInt();
        length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&s);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof *a;
    }
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1, v6only = dualStack ? 0 : 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        (v6 && ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only) != 0) ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&s), length) != 0 || ::listen(fd, backlog) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// All local interfaces: IPv6 and IPv4 on one socket, or IPv4 alone where the
// system has no IPv6.
int openListener(const QHostAddress& address, quint16 port, int backlog) {
    if (address != QHostAddress(QHostAddress::Any)) return openListenSocket(address, port, backlog, false);
    const int fd = openListenSocket(QHostAddress(QHostAddress::AnyIPv6), port, backlog, true);
    if (fd >= 0 || (errno != EAFNOSUPPORT && errno != EADDRNOTAVAIL)) return fd;
    return openListenSocket(QHostAddress(QHostAddress::AnyIPv4), port, backlog, false);
}

quint16 boundPort(int fd) {
    sockaddr_storage s{};
    socklen_t length = sizeof s;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&s), &length) != 0) return 0;
    if (s.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&s)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&s)->sin_port);
}

// Descriptors this process has open now.
qint64 openDescriptorCount() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return 0;
    qint64 n = 0;
    while (const dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.') ++n;
    ::closedir(dir);
    return std::max<qint64>(0, n - 1);  // not the one reading the folder
}

}  // namespace

WebService::WebService(QObject* owner, Callbacks callbacks, WebServiceLimits limits)
    : owner_(owner), callbacks_(std::move(callbacks)), limits_(limits), resume_(new QTimer(this)) {
    resume_->setSingleShot(true);
    connect(resume_, &QTimer::timeout, this, [this] { resumeAccepting(); });
}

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

WebService::Places WebService::placesWithin(const WebServiceLimits& limits, qint64 descriptors, qint64 open) {
    const int wanted = std::max(1, limits.maxConnections);
    const int keyed = std::clamp(limits.keyedOnly, 0, wanted);
    if (descriptors <= 0) return {wanted, keyed};
    const qint64 free = descriptors - open - limits.spareDescriptors;
    const int all = int(std::clamp<qint64>(free, 1, wanted));
    if (all == wanted) return {wanted, keyed};
    return {all, int(qint64(keyed) * all / wanted)};
}

void WebService::planPlaces() {
    const qint64 open = openDescriptorCount();
    rlimit r{};
    qint64 descriptors = 0;
    if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur != RLIM_INFINITY) {
        const rlim_t needed =
            rlim_t(open) + rlim_t(std::max(0, limits_.maxConnections)) + rlim_t(std::max(0, limits_.spareDescriptors));
        if (r.rlim_cur < needed) {
            // The system's default soft limit is often far below what the
            // hard limit allows: raise it as far as the places need.
            r.rlim_cur = r.rlim_max == RLIM_INFINITY ? needed : std::min(needed, r.rlim_max);
            ::setrlimit(RLIMIT_NOFILE, &r);
            ::getrlimit(RLIMIT_NOFILE, &r);
        }
        descriptors = r.rlim_cur == RLIM_INFINITY ? 0 : qint64(r.rlim_cur);
    }
    const Places p = placesWithin(limits_, descriptors, open);
    places_ = p.all;
    keyedOnly_ = p.keyedOnly;
}

void WebService::listen(quint64 generation, const QHostAddress& address, quint16 port) {
    dropListener();
    planPlaces();
    const int fd = openListener(address, port, limits_.listenBacklog);
    if (fd < 0) {
        post([cb = callbacks_.failed, generation] { cb(generation); });
        return;
    }
    listenFd_ = fd;
    listener_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(listener_, &QSocketNotifier::activated, this, [this] { takeWaiting(); });
    generation_ = generation;
    post([cb = callbacks_.ready, generation, p = boundPort(fd)] { cb(generation, p); });
}

void WebService::stopListening(quint64 generation) {
    if (listenFd_ < 0 || generation != generation_) return;
    dropListener();
}

void WebService::dropListener() {
    resume_->stop();
    holding_ = false;
    if (listener_) {
        listener_->setEnabled(false);
        listener_->deleteLater();
        listener_ = nullptr;
    }
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
}

void WebService::shutdown() {
    dropListener();
    while (!connections_.empty()) close(connections_.begin()->first);
}

void WebService::takeWaiting() {
    for (int i = 0; i < kAcceptBatch && listenFd_ >= 0; ++i) {
        // A place first, so that a newcomer once taken is never closed for
        // want of one (only its own address may be full).
        if (!newcomerWaiting()) return;
        if (!makeRoomForNewcomer()) {
            holdBacklog();
            return;
        }
        sockaddr_storage a{};
        socklen_t length = sizeof a;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&a), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // A pending network error of that connection: the next one may be fine.
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO || errno == ENETDOWN ||
                errno == ENOPROTOOPT || errno == EHOSTDOWN || errno == ENONET || errno == EHOSTUNREACH ||
                errno == EOPNOTSUPP || errno == ENETUNREACH)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors (the rest of the program holds them):
                // the queue waits, the listener stays.
                listener_->setEnabled(false);
                resume_->start(kFullProcessPauseMs);
            }
            return;
        }
        accept(fd, peerKey(QHostAddress(reinterpret_cast<const sockaddr*>(&a))));
    }
}

bool WebService::newcomerWaiting() const {
    pollfd p{listenFd_, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

bool WebService::makeRoomForNewcomer() {
    const int forAll = places_ - keyedOnly_;
    auto forAllFull = [&] { return int(connections_.size()) - keyedCount_ >= forAll; };
    auto full = [&] { return int(connections_.size()) >= places_; };
    if (forAllFull() && !makeRoom(QString(), Room::forAll)) return false;
    if (full() && !makeRoom(QString(), Room::any)) return false;
    return !forAllFull() && !full();
}

void WebService::holdBacklog() {
    listener_->setEnabled(false);
    holding_ = true;
    // The next chance: the oldest unfinished head's first-read time running
    // out. Every other (a connection ending, a head turning out unkeyed)
    // wakes the listener itself.
    for (const auto& [id, c] : connections_) {
        if (c.kind != Kind::unfinished) continue;
        const qint64 left = c.acceptedMs + limits_.fairFirstReadMs - webSteadyMs();
        resume_->start(int(std::clamp<qint64>(left + 1, 1, limits_.fairFirstReadMs + 1)));
        return;
    }
}

void WebService::resumeAccepting() {
    if (!listener_) return;
    resume_->stop();
    holding_ = false;
    listener_->setEnabled(true);
}

void WebService::accept(int fd, const QString& peer) {
    const bool isKeyed = peek(fd) == Kind::keyed;
    const int forAll = places_ - keyedOnly_;
    auto addressFull = [&] { return perPeer_.value(peer) >= limits_.maxPerPeer; };
    auto forAllFull = [&] { return !isKeyed && int(connections_.size()) - keyedCount_ >= forAll; };
    auto full = [&] { return int(connections_.size()) >= places_; };
    if ((addressFull() && !makeRoom(peer, Room::atAddress)) || (forAllFull() && !makeRoom(peer, Room::forAll)) ||
        (full() && !makeRoom(peer, Room::any)) || addressFull() || forAllFull() || full()) {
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
    ++forAllAt_[peer];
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

bool WebService::makeRoom(const QString& newcomer, Room room) {
    auto inRoom = [&](const Connection& c) { return room != Room::atAddress || c.peer == newcomer; };
    // A request without the key gives way first: it is no phone's.
    for (const auto& [id, c] : connections_) {
        if (c.kind != Kind::unkeyed || !inRoom(c)) continue;
        close(id);
        return true;
    }
    // Then a keyed one whose answer is already with the system.
    if (room != Room::forAll) {
        for (const auto& [id, c] : connections_) {
            if (c.kind != Kind::keyed || c.phase != Phase::lingering || !inRoom(c)) continue;
            close(id);
            return true;
        }
    }
    // Then a head whose first-read time has passed without its request, of
    // the address holding most places for all, its oldest first. Younger
    // heads never give way: one may be a phone's whose request is on its way.
    const qint64 now = webSteadyMs();
    std::set<quint64> spared;
    for (;;) {
        quint64 chosen = 0;
        int most = -1;
        for (const auto& [id, c] : connections_) {
            if (c.kind != Kind::unfinished || !inRoom(c) || now - c.acceptedMs < limits_.fairFirstReadMs ||
                spared.count(id))
                continue;
            const int held = forAllAt_.value(c.peer);
            if (held > most) {
                most = held;
                chosen = id;
            }
        }
        if (chosen == 0) return false;
        // A last look at what it sent: a phone's request may have arrived
        // since it was accepted.
        read(chosen);
        const auto it = connections_.find(chosen);
        if (it == connections_.end()) return true;  // it ended or overran: its place is free
        if (it->second.kind == Kind::keyed) {
            if (room == Room::forAll) return true;  // it left the places for all
            spared.insert(chosen);
            continue;
        }
        close(chosen);
        return true;
    }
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
                if (--forAllAt_[c.peer] <= 0) forAllAt_.remove(c.peer);
                post([cb = callbacks_.request, id, target] { cb(id, target); });
            } else {
                c.buffer = target.toUtf8();  // kept until the owner takes it
                unkeyedWaiting_.push_back(id);
                postUnkeyed();
                if (holding_) resumeAccepting();  // it gives way to a newcomer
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
    if (c.kind == Kind::keyed)
        --keyedCount_;
    else if (--forAllAt_[c.peer] <= 0)
        forAllAt_.remove(c.peer);
    if (holding_) resumeAccepting();  // a place is free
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
