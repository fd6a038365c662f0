/*
 * Plays a VISCA camera on a real socket. A private thread polls the datagram socket or listener,
 * the TCP clients and a wake-up pipe; what it reads goes through record(), which logs it under
 * lock_ and, for the datagram kinds, replies at once. Test code gets copies of those logs under
 * the same mutex. The sockets and the client list are not guarded by it: a change to them from
 * outside is handed to the thread with run(), which waits until the job is done.
 */
#include "support/FakeCamera.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtEndian>
#include <cerrno>
#include <chrono>

#include "support/TestSupport.h"

namespace {

// Takes host-order values and converts them here, so address_ and port_ can stay in host order
// everywhere else.
sockaddr_in ipv4(quint32 address, quint16 port) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(address);
    sin.sin_port = htons(port);
    return sin;
}

// Builds the 8-byte header (type, payload length, sequence, big-endian) and appends the payload.
// For example type 0x0111, sequence 5 and payload 90 41 FF give 01 11 00 03 00 00 00 05 90 41 FF.
QByteArray sonyReply(quint16 type, quint32 seq, const QByteArray& payload) {
    QByteArray out(8, Qt::Uninitialized);
    qToBigEndian(type, out.data());
    qToBigEndian(quint16(payload.size()), out.data() + 2);
    qToBigEndian(seq, out.data() + 4);
    return out + payload;
}

}  // namespace

FakeCamera::FakeCamera(Kind kind, quint16 port) : FakeCamera(kind, port, QStringLiteral("127.0.0.1")) {}

// A failure leaves port_ at 0, which is what ok() tests, and starts no thread; run() then does its
// jobs on the caller's thread.
FakeCamera::FakeCamera(Kind kind, quint16 port, const QString& address) : kind_(kind), port_(port) {
    in_addr a{};
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &a) != 1) {
        port_ = 0;
        return;
    }
    address_ = ntohl(a.s_addr);
    // Neither end of the pipe blocks: loop() can read it until it is empty, and run() cannot hang
    // on a full pipe while it holds lock_.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) < 0 || !openSocket()) {
        port_ = 0;
        return;
    }
    thread_ = std::thread([this] { loop(); });
}

FakeCamera::~FakeCamera() {
    if (thread_.joinable()) {
        // quit_ is set on the camera's own thread, so it needs no lock, and handing over the job
        // also ends a poll that has no timeout.
        run([this] { quit_ = true; });
        thread_.join();
    }
    // The thread has been joined, so its descriptors can be closed from here. A value of -1 marks
    // one that is not open.
    for (Client& c : clients_) ::close(c.fd);
    if (fd_ >= 0) ::close(fd_);
    if (hold_ >= 0) ::close(hold_);
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

// The steady clock keeps the gaps between arrivals true even when the system time is changed.
qint64 FakeCamera::nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Every socket of the camera's port joins one port group (SO_REUSEPORT, same
// user): while the camera is stopped a placeholder of the group keeps the port
// taken, so nobody else gets it and start() opens on it again.
int FakeCamera::bindPort(quint16 port) const {
    const bool stream = kind_ == Kind::tcp;
    const int fd = ::socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // The option has to be set before bind(), and on both sockets that are to share the port: the
    // live one and the placeholder from stop().
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    if (stream) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);  // past connections in TIME_WAIT
    const sockaddr_in sin = ipv4(address_, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool FakeCamera::openSocket() {
    const bool stream = kind_ == Kind::tcp;
    fd_ = bindPort(port_);
    if (fd_ < 0) return false;
    if (!stream) {
        // Room for a burst of thousands of small datagrams.
        const int big = 16 << 20;
        // The forced variant may exceed the system's limit but needs a privilege; without it the
        // plain option gets as much of the 16 MiB as the limit allows.
        if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big) < 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    }
    sockaddr_in sin{};
    socklen_t len = sizeof sin;
    // Asking for the bound name matters when port_ was 0 and the system chose the port.
    if ((stream && ::listen(fd_, 64) < 0) || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sin), &len) < 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    // Remembering the real number is what lets stop() and start() bind the same port again.
    port_ = ntohs(sin.sin_port);
    return true;
}

// The job runs without lock_ held, so it may take the lock itself. Capturing locals by reference
// is fine here, because this call does not return before the job has finished.
void FakeCamera::run(std::function<void()> job) {
    // On the camera's own thread, waiting would block the very thread that has to do the job;
    // without a thread nobody would do it.
    if (std::this_thread::get_id() == thread_.get_id() || !thread_.joinable()) {
        job();
        return;
    }
    bool finished = false;
    std::unique_lock<std::mutex> guard(lock_);
    jobs_.push_back([&] {
        job();
        std::lock_guard<std::mutex> g(lock_);
        finished = true;
    });
    const char c = 1;
    // The result can be ignored: if the pipe is full, a wake-up is already pending.
    [[maybe_unused]] const auto w = ::write(wake_[1], &c, 1);
    done_.wait(guard, [&] { return finished; });
}

// The poll set is rebuilt on each pass, since jobs and handlers open and close sockets in between.
void FakeCamera::loop() {
    while (!quit_) {
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
        if (fd_ >= 0) fds.push_back({fd_, POLLIN, 0});
        // Clients start at index 2 while the camera's socket is open and at index 1 while it is
        // stopped.
        const size_t firstClient = fds.size();
        for (const Client& c : clients_) fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0) continue;
        if (fds[0].revents) {
            char buf[64];
            // The pipe is emptied before the jobs are taken. A job added in between is either
            // taken now or leaves a byte that wakes the next poll; the other order could swallow
            // that byte and leave the job waiting.
            while (::read(wake_[0], buf, sizeof buf) > 0) {
            }
            std::vector<std::function<void()>> jobs;
            {
                std::lock_guard<std::mutex> g(lock_);
                // Taking the list out under the lock lets the jobs run unlocked, as their wrapper
                // from run() locks lock_ to report the end.
                jobs.swap(jobs_);
            }
            for (auto& j : jobs) j();
            done_.notify_all();
            continue;  // the sockets may have changed
        }
        if (fd_ >= 0 && fds[1].revents) kind_ == Kind::tcp ? onAccept() : onDatagram();
        // Clients by fd: onClient may remove entries.
        std::vector<int> ready;
        for (size_t i = firstClient; i < fds.size(); ++i)
            if (fds[i].revents) ready.push_back(fds[i].fd);
        // Looked up again by descriptor because an earlier onClient() may have shifted the vector.
        // The break is needed as well: onClient() may have erased the entry this loop stands on.
        for (int fd : ready)
            for (Client& c : clients_)
                if (c.fd == fd) {
                    onClient(c);
                    break;
                }
    }
}

void FakeCamera::onDatagram() {
    char buf[65536];
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        // Normally the queue is empty now. After another error, poll() reports the socket again if
        // more is waiting.
        if (n < 0) return;
        record(ntohs(from.sin_port), QByteArray(buf, int(n)), nowNs());
    }
}

void FakeCamera::onAccept() {
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        clients_.push_back(Client{fd, ntohs(from.sin_port), {}});
        std::lock_guard<std::mutex> g(lock_);
        ++accepted_;
    }
}

// Reads until the socket has nothing left. The connection may be closed on the way, so `c` must
// not be used after this returns.
void FakeCamera::onClient(Client& c) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            const qint64 at = nowNs();
            const QByteArray bytes(buf, int(n));
            record(c.port, bytes, at);
            c.pending += bytes;
            qsizetype cut;
            bool triggered = false;
            // A chunk may end inside a message or hold several: 81 09 FF 81 yields the message 81
            // 09 FF and keeps 81 for the next chunk.
            while ((cut = c.pending.indexOf(char(0xFF))) >= 0) {
                std::lock_guard<std::mutex> g(lock_);
                const QByteArray one = c.pending.left(cut + 1);
                messages_.append(Message{at, c.port, one, 0, false});
                // The trigger has to equal one whole message, including its final FF. The
                // remaining complete messages of the chunk are still logged before the connection
                // ends.
                if (!endTrigger_.isEmpty() && one == endTrigger_) triggered = true;
                c.pending.remove(0, cut + 1);
            }
            int answer, delayMs;
            bool reset;
            {
                std::lock_guard<std::mutex> g(lock_);
                answer = answerBytes_;
                delayMs = endDelayMs_;
                reset = endReset_;
            }
            // One answer per chunk, not per message: with answerBytes_ at 4, a chunk holding two
            // commands draws four bytes of 0x90 in total.
            if (answer > 0) reply(c.port, QByteArray(answer, char(0x90)));
            if (triggered) {
                // This sleeps on the camera's thread, so other connections and callers of run()
                // wait for it too.
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                closeClient(c, reset);
                return;
            }
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0 && errno == EINTR) continue;
        closeClient(c, false);  // the peer closed or reset its end
        return;
    }
}

// Runs on the camera's thread and keeps lock_ until it returns, also while it replies. reply()
// must therefore not take the lock.
void FakeCamera::record(quint16 from, const QByteArray& bytes, qint64 at) {
    std::lock_guard<std::mutex> g(lock_);
    arrivals_.append(Arrival{at, from, bytes});
    if (!senders_.contains(from)) senders_.append(from);
    if (kind_ == Kind::tcp) return;  // cut into messages per connection
    if (kind_ == Kind::udp) {
        messages_.append(Message{at, from, bytes, 0, false});
        reply(from, QByteArray::fromHex("9041FF"));
        reply(from, QByteArray::fromHex("9051FF"));
        return;
    }
    const QString who = QStringLiteral("sender %1: ").arg(from);
    if (bytes.size() < 8) {
        violations_ << who + QStringLiteral("short datagram ") + QString::fromLatin1(bytes.toHex(' '));
        return;
    }
    const quint16 type = qFromBigEndian<quint16>(bytes.constData());
    const quint16 length = qFromBigEndian<quint16>(bytes.constData() + 2);
    const quint32 seq = qFromBigEndian<quint32>(bytes.constData() + 4);
    const QByteArray payload = bytes.mid(8);
    // A wrong length is noted, but the datagram is still handled and answered by its type.
    if (length != payload.size())
        violations_ << who + QStringLiteral("length %1 for %2 bytes").arg(length).arg(payload.size());
    SonyPeer& peer = sony_[from];
    if (type == 0x0200) {
        if (payload != QByteArray(1, char(0x01)) || seq != 0) {
            violations_ << who + QStringLiteral("unknown control ") + QString::fromLatin1(bytes.toHex(' '));
            return;
        }
        // With the counter back at 0, the next command is expected to carry sequence 1.
        peer.reset = true;
        peer.last = 0;
        messages_.append(Message{at, from, payload, seq, true});
        reply(from, sonyReply(0x0201, seq, QByteArray(1, char(0x01))));
        return;
    }
    if (type != 0x0100) {
        violations_ << who + QStringLiteral("payload type %1").arg(type, 4, 16, QChar(u'0'));
        return;
    }
    if (!peer.reset) violations_ << who + QStringLiteral("command before the reset");
    // Unsigned arithmetic makes the count wrap: after 4294967295 the expected number is 0.
    if (seq != quint32(peer.last + 1))
        violations_ << who + QStringLiteral("sequence %1 after %2").arg(seq).arg(peer.last);
    // Following the received number limits a gap to one entry: 9 after 5 is noted, and a 10 after
    // that is accepted.
    peer.last = seq;
    messages_.append(Message{at, from, payload, seq, false});
    reply(from, sonyReply(0x0111, seq, QByteArray::fromHex("9041FF")));
    reply(from, sonyReply(0x0111, seq, QByteArray::fromHex("9051FF")));
}

// Connections are told apart by the peer's port alone. Datagrams go to the camera's own address,
// so their sender has to share it.
void FakeCamera::reply(quint16 to, const QByteArray& bytes) {
    if (kind_ != Kind::tcp) {
        if (fd_ < 0) return;
        const sockaddr_in sin = ipv4(address_, to);
        ::sendto(fd_, bytes.constData(), size_t(bytes.size()), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&sin),
                 sizeof sin);
        return;
    }
    for (Client& c : clients_) {
        if (c.port != to) continue;
        qsizetype done = 0;
        while (done < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a signal
            // that would end the test process.
            const ssize_t n = ::send(c.fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{c.fd, POLLOUT, 0};
                // A peer that does not read may hold up the camera's thread for a second at a
                // time; then the rest of the answer is dropped.
                if (::poll(&p, 1, 1000) <= 0) return;
                continue;
            }
            return;
        }
    }
}

void FakeCamera::closeClient(Client& c, bool reset) {
    if (reset) {
        // Lingering for zero seconds makes close() send a reset instead of an orderly end.
        const linger lg{1, 0};
        ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    }
    ::close(c.fd);
    // Copied because `c` refers into the vector that erase_if() rearranges. The reference is dead
    // after this call.
    const int fd = c.fd;
    std::erase_if(clients_, [fd](const Client& x) { return x.fd == fd; });
}

// Accepted TCP connections stay open and are still served; a second call finds fd_ at -1 and does
// nothing.
void FakeCamera::stop() {
    run([this] {
        if (fd_ < 0) return;
        // The placeholder takes the port before the socket goes: it never
        // listens, and a datagram socket connected to itself takes no one
        // else's datagrams. The system refuses connections and answers
        // datagrams with "port unreachable", as for a closed port.
        hold_ = bindPort(port_);
        if (hold_ >= 0 && kind_ != Kind::tcp) {
            const sockaddr_in self = ipv4(address_, port_);
            if (::connect(hold_, reinterpret_cast<const sockaddr*>(&self), sizeof self) < 0) {
                ::close(hold_);
                hold_ = -1;
            }
        }
        ::close(fd_);
        fd_ = -1;
    });
}

bool FakeCamera::start() {
    bool ok = false;
    run([this, &ok] {
        // The new socket is bound before the placeholder is closed, so the port is not free in
        // between. If opening fails, the placeholder stays.
        ok = fd_ >= 0 || openSocket();
        if (ok && hold_ >= 0) {
            ::close(hold_);
            hold_ = -1;
        }
    });
    return ok;
}

void FakeCamera::setAnswerBytes(int n) {
    std::lock_guard<std::mutex> g(lock_);
    answerBytes_ = n;
}

void FakeCamera::endAfter(const QByteArray& trigger, int delayMs, bool reset) {
    std::lock_guard<std::mutex> g(lock_);
    endTrigger_ = trigger;
    endDelayMs_ = delayMs;
    endReset_ = reset;
}

void FakeCamera::closeClients() {
    run([this] {
        while (!clients_.empty()) closeClient(clients_.front(), false);
    });
}

void FakeCamera::resetClients() {
    run([this] {
        while (!clients_.empty()) closeClient(clients_.front(), true);
    });
}

int FakeCamera::acceptedCount() const {
    std::lock_guard<std::mutex> g(lock_);
    return accepted_;
}

int FakeCamera::unreadByPeer() const {
    int total = 0;
    // The client list belongs to the camera's thread, so even this const query has to run there;
    // run() is not const, hence the cast.
    const_cast<FakeCamera*>(this)->run([this, &total] {
        for (const Client& c : clients_) {
            int queued = 0;
            if (::ioctl(c.fd, SIOCOUTQ, &queued) == 0) total += queued;
        }
    });
    return total;
}

QList<FakeCamera::Arrival> FakeCamera::arrivals() const {
    std::lock_guard<std::mutex> g(lock_);
    return arrivals_;
}

QList<FakeCamera::Message> FakeCamera::messages() const {
    std::lock_guard<std::mutex> g(lock_);
    return messages_;
}

QList<QByteArray> FakeCamera::payloads() const {
    std::lock_guard<std::mutex> g(lock_);
    QList<QByteArray> out;
    for (const Message& m : messages_)
        if (!m.reset) out.append(m.payload);
    return out;
}

int FakeCamera::messageCount() const {
    std::lock_guard<std::mutex> g(lock_);
    return int(messages_.size());
}

FakeCamera::Message FakeCamera::message(int i) const {
    std::lock_guard<std::mutex> g(lock_);
    // An index out of range gives a default Message instead of a failure.
    return messages_.value(i);
}

QStringList FakeCamera::violations() const {
    std::lock_guard<std::mutex> g(lock_);
    return violations_;
}

QList<quint16> FakeCamera::senders() const {
    std::lock_guard<std::mutex> g(lock_);
    return senders_;
}

bool FakeCamera::waitForPayloads(int n, int timeoutMs) const {
    return testsupport::waitUntil([&] { return payloads().size() >= n; }, timeoutMs);
}

// Forgets the logs only. The sequence state per sender and the count of accepted connections stay,
// so a Sony sender carries on from its last number without a new reset.
void FakeCamera::clear() {
    std::lock_guard<std::mutex> g(lock_);
    arrivals_.clear();
    messages_.clear();
    violations_.clear();
    senders_.clear();
}
