#include "ptz/ViscaConnection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "ptz/Visca.h"

namespace {

constexpr int kReadPiece = 4096;   // replies are read in pieces of at most this
constexpr int kReadsPerWake = 64;  // then the notifier comes back

bool wouldBlock(int e) { return e == EAGAIN || e == EWOULDBLOCK; }

// The socket address for `a` and `port`; false for an address of neither family.
bool socketAddress(const QHostAddress& a, quint16 port, sockaddr_storage& out, socklen_t& len) {
    std::memset(&out, 0, sizeof out);
    if (a.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* sin = reinterpret_cast<sockaddr_in*>(&out);
        sin->sin_family = AF_INET;
        sin->sin_port = htons(port);
        sin->sin_addr.s_addr = htonl(a.toIPv4Address());
        len = sizeof(sockaddr_in);
        return true;
    }
    if (a.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* sin6 = reinterpret_cast<sockaddr_in6*>(&out);
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = htons(port);
        const Q_IPV6ADDR v6 = a.toIPv6Address();
        std::memcpy(&sin6->sin6_addr, &v6, sizeof v6);
        bool ok = false;
        const uint scope = a.scopeId().toUInt(&ok);
        if (ok) sin6->sin6_scope_id = scope;
        len = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

}  // namespace

ViscaConnection::ViscaConnection(QString key, QString host, quint16 port, CameraProto proto, Limits limits,
                                 std::function<void()> failed, Ended ended, Counters counters, QObject* parent)
    : QObject(parent),
      key_(std::move(key)),
      host_(std::move(host)),
      port_(port),
      proto_(proto),
      stopWindow_(limits.stopRepeatWindow),
      deliveryBound_(limits.deliveryBound),
      handshakeRetry_(limits.handshakeRetry),
      failed_(std::move(failed)),
      ended_(std::move(ended)),
      counters_(std::move(counters)) {
    timeout_.setSingleShot(true);
    timeout_.setInterval(limits.connectTimeout);
    QObject::connect(&timeout_, &QTimer::timeout, this, [this] {
        if (state_ != State::ready) end(End::failed, false);
    });
}

ViscaConnection::~ViscaConnection() { close(); }

void ViscaConnection::start() {
    if (state_ != State::idle) return;
    state_ = State::resolving;
    timeout_.start();
    QHostAddress literal;
    if (literal.setAddress(host_)) {
        candidates_ = {literal};
        connectNext();
        return;
    }
    lookupId_ = QHostInfo::lookupHost(host_, this, [this](const QHostInfo& info) { resolved(info); });
}

void ViscaConnection::resolved(const QHostInfo& info) {
    lookupId_ = -1;
    if (state_ != State::resolving) return;
    QList<QHostAddress> all = info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{};
    std::stable_partition(all.begin(), all.end(),
                          [](const QHostAddress& a) { return a.protocol() == QAbstractSocket::IPv4Protocol; });
    if (all.isEmpty()) {
        end(End::failed, false);  // host not found
        return;
    }
    candidates_ = all;
    connectNext();
}

void ViscaConnection::connectNext() {
    while (!candidates_.isEmpty()) {
        if (connectTo(candidates_.takeFirst())) return;
    }
    end(End::failed, false);
}

bool ViscaConnection::connectTo(const QHostAddress& a) {
    sockaddr_storage addr;
    socklen_t len = 0;
    if (!socketAddress(a, port_, addr, len)) return false;
    const int type = (isTcp() ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
    fd_ = ::socket(addr.ss_family, type, 0);
    if (fd_ < 0) return false;
    if (isTcp()) {
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Bytes the camera has not acknowledged within the bound end the
        // connection instead of being resent until the link comes back.
        const unsigned int bound = unsigned(std::max<qint64>(1, deliveryBound_.count()));
        ::setsockopt(fd_, IPPROTO_TCP, TCP_USER_TIMEOUT, &bound, sizeof bound);
    }
    int r;
    do {
        r = ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), len);
    } while (r < 0 && errno == EINTR);
    if (r == 0) {
        becomeReady();
        return true;
    }
    if (isTcp() && errno == EINPROGRESS) {
        state_ = State::connecting;
        attempt_ = a;
        attemptAt_ = std::chrono::steady_clock::now();
        writable_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Write, this);
        QObject::connect(writable_, &QSocketNotifier::activated, this, [this] { onWritable(); });
        return true;
    }
    closeSocket();  // refused, no route, network down …: the next address, if any
    return false;
}

void ViscaConnection::onWritable() {
    if (state_ == State::connecting) {
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = errno;
        if (err == 0) {
            becomeReady();
        } else {
            closeSocket();
            connectNext();
        }
        return;
    }
    if (state_ == State::ready) {
        writable_->setEnabled(false);
        flush();
    }
}

void ViscaConnection::becomeReady() {
    const bool wasConnecting = state_ == State::connecting;
    state_ = State::ready;
    timeout_.stop();
    if (isTcp()) {
        // What waited for the handshake is measured at the moment the system
        // completed it: a handshake held up by the link (its SYN or the
        // address resolution resent) leaves what is older than the bound
        // unsent, while time spent only waiting for this thread drops nothing.
        auto doneAt = std::chrono::steady_clock::now();
        tcp_info info{};
        socklen_t len = sizeof info;
        if (wasConnecting && ::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 && info.tcpi_total_retrans == 0)
            doneAt = std::min(doneAt, attemptAt_ + std::chrono::microseconds(info.tcpi_rtt));
        dropStale(doneAt);
    }
    if (!writable_) {
        writable_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Write, this);
        QObject::connect(writable_, &QSocketNotifier::activated, this, [this] { onWritable(); });
    }
    writable_->setEnabled(false);
    readable_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, this);
    QObject::connect(readable_, &QSocketNotifier::activated, this, [this] { onReadable(); });
    flush();
}

void ViscaConnection::enqueue(ViscaMessage message) {
    if (state_ == State::over) return;  // already failed: the message is lost, as reported
    queue_.push_back(std::move(message));
    if (state_ == State::ready && !writable_->isEnabled()) flush();
    if (state_ == State::connecting && std::chrono::steady_clock::now() - attemptAt_ >= handshakeRetry_) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, 0) > 0) {  // it is over, only not noticed yet (this thread was busy)
            onWritable();
            return;
        }
        // Its SYN was lost (a link that was down): the system would send the
        // next one only after a second or more. A fresh handshake goes out now;
        // the connect time-out keeps counting from the first.
        closeSocket();
        candidates_.prepend(attempt_);
        connectNext();
    }
}

bool ViscaConnection::stale(const ViscaMessage& m, std::chrono::steady_clock::time_point at) const {
    return isTcp() && !m.control && at - m.sentAt > deliveryBound_ && !Visca::isStop(m.payload);
}

void ViscaConnection::dropStale(std::chrono::steady_clock::time_point doneAt) {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(queue_, [&](const ViscaMessage& m) { return stale(m, m.carried ? now : doneAt); });
}

void ViscaConnection::flush() {
    if (state_ != State::ready) return;
    // A TCP camera that has closed its stream is noticed before writing to it.
    if (isTcp() && !drainReplies()) return;
    while (!queue_.empty()) {
        const QByteArray& wire = queue_.front().wire;
        const ssize_t n = ::send(fd_, wire.constData() + headWritten_, size_t(wire.size() - headWritten_),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            headWritten_ += n;
            if (isTcp() && headWritten_ < wire.size()) continue;
            written(queue_.front());
            queue_.pop_front();
            headWritten_ = 0;
            continue;
        }
        const int e = errno;
        if (e == EINTR) continue;
        if (wouldBlock(e)) {
            writable_->setEnabled(true);  // in order, once the socket takes more
            return;
        }
        if (!isTcp() && (e == ENOBUFS || e == EMSGSIZE)) {  // this datagram is lost, the connection is fine
            queue_.pop_front();
            continue;
        }
        end(End::failed, true);
        return;
    }
}

void ViscaConnection::onReadable() {
    if (state_ == State::ready) drainReplies();
}

bool ViscaConnection::drainReplies() {
    char buffer[kReadPiece];
    for (int i = 0; i < kReadsPerWake; ++i) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            if (counters_.replyRead) counters_.replyRead(n);
            continue;
        }
        if (n == 0) {
            if (!isTcp()) continue;  // an empty datagram
            end(End::peerClosed, true);
            return false;
        }
        const int e = errno;
        if (e == EINTR) continue;
        if (wouldBlock(e)) return true;
        end(End::failed, false);  // refused (ICMP), unreachable, reset …
        return false;
    }
    return true;
}

void ViscaConnection::written(const ViscaMessage& m) {
    ++writes_;
    if (!isTcp()) return;
    const Visca::Motion motion = Visca::motionOf(m.payload);
    if (motion == Visca::Motion::none) return;
    auto& slot = stops_[size_t(motion) - 1];
    slot.reset();
    if (Visca::isStop(m.payload) && !m.carried) slot = WrittenStop{m, std::chrono::steady_clock::now(), writes_};
}

void ViscaConnection::end(End how, bool keepUnsent) {
    if (state_ == State::over) return;
    const bool wasReady = state_ == State::ready;
    state_ = State::over;
    timeout_.stop();
    if (lookupId_ >= 0) QHostInfo::abortHostLookup(lookupId_);
    lookupId_ = -1;
    closeSocket();
    std::deque<ViscaMessage> unsent;
    if (wasReady && isTcp()) {
        // Stops written shortly before the end, in the order they were written.
        const auto now = std::chrono::steady_clock::now();
        std::vector<WrittenStop*> recent;
        for (auto& s : stops_)
            if (s && now - s->at <= stopWindow_) recent.push_back(&*s);
        std::sort(recent.begin(), recent.end(),
                  [](const WrittenStop* a, const WrittenStop* b) { return a->order < b->order; });
        for (WrittenStop* s : recent) unsent.push_back(std::move(s->message));
    }
    for (auto& s : stops_) s.reset();
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < queue_.size(); ++i) {
        ViscaMessage& m = queue_[i];
        if (m.control || m.carried || stale(m, now)) continue;
        const bool partial = i == 0 && headWritten_ > 0;  // half of it went out
        const bool stop = wasReady && isTcp() && Visca::isStop(m.payload);
        if (stop || (keepUnsent && !partial)) unsent.push_back(std::move(m));
    }
    queue_.clear();
    headWritten_ = 0;
    if (ended_) ended_(this, how, std::move(unsent));
}

void ViscaConnection::close() {
    if (state_ != State::over) {
        state_ = State::over;
        timeout_.stop();
        if (lookupId_ >= 0) QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    closeSocket();
    queue_.clear();
}

void ViscaConnection::closeSocket() {
    for (QSocketNotifier* n : {readable_, writable_}) {
        if (!n) continue;
        n->setEnabled(false);
        n->deleteLater();
    }
    readable_ = writable_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}
