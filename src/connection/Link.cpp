/*
 * Keeps one TCP connection to the switcher alive on a thread of its own and carries messages both
 * ways. Calls on the link are posted to a worker, which owns the non-blocking socket and is driven
 * by notifiers and timers. A generation number, raised whenever a connection is closed or opened,
 * makes late callbacks of an earlier connection do nothing. Outgoing messages wait in a queue and
 * leave in paced blocks; incoming ones collect in a locked list that the owner's thread empties in
 * batches. Losing the connection only sets the time of the next attempt, and a periodic watchdog
 * starts it.
 */
#include "connection/Link.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

#include "connection/ParamIds.h"

// How socket events map onto the connection states and texts:
//
//   event on the link thread                     state         reason of the drop
//   -------------------------------------------  ------------  ------------------------------------------
//   name lookup fails                            waiting       "Adresse konnte nicht aufgelöst werden"
//   connect() fails at once or via SO_ERROR      waiting       errorDescription(errno) (all addresses tried)
//   not connected within connectTimeout          waiting       errorDescription(ETIMEDOUT)
//   socket() cannot be created                   failed        "Verbindung fehlgeschlagen: " + description
//   connect() completes (SO_ERROR 0)             ready         -
//   send() fails (EPIPE, ECONNRESET, ...)        write error   "Sendefehler: " + description
//   recv() fails (ECONNRESET, ETIMEDOUT, ...)    read error    "Empfangsfehler: " + description
//   recv() returns 0                             end of stream "Mischer hat die Verbindung beendet"
//
// Keep-alive failures show up as recv() errors (ETIMEDOUT). Sends use
// MSG_NOSIGNAL, so a closed peer gives EPIPE instead of a signal.

QString LinkState::label() const {
    if (auto* c = std::get_if<Connecting>(&v_)) return c->label;
    if (auto* c = std::get_if<Connected>(&v_)) return c->label;
    if (auto* r = std::get_if<Retrying>(&v_)) return r->label;
    return {};
}

// Only the retrying state carries a reason; the others give an empty text.
QString LinkState::reason() const {
    if (auto* r = std::get_if<Retrying>(&v_)) return r->reason;
    return {};
}

// Splits at the last colon: "mixer:9000" gives host "mixer" and port 9000. If the tail is no valid
// port, as in "mixer:70000", the whole text stays the host with the default port. A text with "::"
// is taken as an IPv6 address without a port.
DuRazizaLink::Address DuRazizaLink::parseAddress(const QString& address) {
    const QString text = address.trimmed();
    Address out{text, defaultPort};
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0 || text.contains(QStringLiteral("::"))) return out;
    // Any decimal text with a value up to 65535 is a port, however many
    // leading zeros it has.
    const QStringView tail = QStringView(text).mid(colon + 1);
    if (tail.isEmpty()) return out;
    int port = 0;
    for (QChar c : tail) {
        if (c < u'0' || c > u'9') return out;
        port = port * 10 + (c.unicode() - u'0');
        // Checking after each digit keeps the int from overflowing, however long the text is: the
        // largest value reached is 655359.
        if (port > 65535) return out;
    }
    return Address{text.left(colon), quint16(port)};
}

QString DuRazizaLink::label(const QString& host, quint16 port) {
    return port == defaultPort ? host : host + u':' + QString::number(port);
}

// The port appears only in the text for a refused connection. A code of 0 or below gives the
// general text without a number.
QString DuRazizaLink::errorDescription(int posixError, quint16 port) {
    switch (posixError) {
        case EPIPE:
        case ECONNRESET:
        case ENOTCONN:
            return QStringLiteral("Verbindung vom Mischer getrennt");
        case ENETDOWN:
        case ENETUNREACH:
        case EHOSTDOWN:
        case EHOSTUNREACH:
            return QStringLiteral("Mischer nicht erreichbar (Netzwerk)");
        case ETIMEDOUT:
            return QStringLiteral("Zeitüberschreitung – Mischer nicht erreichbar");
        case ECONNREFUSED:
            return QStringLiteral("Verbindung abgelehnt (Port ") + QString::number(port) +
                   QStringLiteral(" nicht offen)");
        default:
            if (posixError > 0) return QStringLiteral("Netzwerkfehler (") + QString::number(posixError) + u')';
            return QStringLiteral("Netzwerkfehler");
    }
}

QString DuRazizaLink::resolveErrorDescription() { return QStringLiteral("Adresse konnte nicht aufgelöst werden"); }

// ---------------------------------------------------------------------------
// The worker: every field below is touched only on the link thread.

class LinkWorker : public QObject {
public:
    // The worker is built on the owner's thread and moved afterwards, so only the clock starts
    // here; the watchdog timer is created later, in connectTo().
    LinkWorker(DuRazizaLink* link, const LinkTiming& timing) : link_(link), t_(timing) { clock_.start(); }
    ~LinkWorker() override { shutdown(); }

    void connectTo(const QString& address);
    void disconnectNow();
    void send(const QList<Cmd>& cmds);
    void sendLatest(const QString& key, const Cmd& cmd);
    void withdrawLatest(const QString& key);
    void shutdown();

private:
    using ns = qint64;
    // A quarter of the minimum, so that now() minus this value cannot overflow: about 2.3e18 ns
    // against a limit of about 9.2e18.
    static constexpr ns distantPast = std::numeric_limits<qint64>::min() / 4;

    // State of one connection attempt and of the connection it may become. close() releases the
    // descriptor, the notifiers and a running lookup before it destroys this object.
    struct Conn {
        int fd = -1;
        QSocketNotifier* readN = nullptr;
        QSocketNotifier* writeN = nullptr;
        // Negative while no lookup is running, so that close() knows whether to abort one.
        int lookupId = -1;
        QList<QHostAddress> addrs;
        qsizetype nextAddr = 0;
        // The errno of the latest address that failed, reported once no address is left.
        int lastError = 0;
        bool connected = false;  // TCP established (ready)
        // The write in progress.
        QByteArray out;
        // Bytes of `out` the kernel has already accepted.
        qsizetype outDone = 0;
    };

    ns now() const { return clock_.nsecsElapsed(); }
    static ns toNs(std::chrono::milliseconds d) { return ns(d.count()) * 1000000; }
    QString currentLabel() const { return DuRazizaLink::label(host_, port_); }

    // Reports to the owner's thread, in order.
    void report(const LinkState& s);
    void log(const QString& line);
    void scheduleConnected();
    void handOver(QList<Cmd>&& cmds);

    void open();
    void close();
    void drop(const QString& reason);
    void tick();
    void sender();
    void flush();

    // Connection events.
    void resolved(quint64 g, const QHostInfo& info);
    void tryNextAddress(quint64 g);
    void connectWritable(quint64 g);
    void waiting(quint64 g, const QString& description);
    void failed(quint64 g, const QString& description);
    void becameReady(quint64 g);
    void readable(quint64 g);
    void writeBlock(QByteArray block);
    void continueWrite(quint64 g);
    void writeDone(quint64 g, int error);

    static void discardNotifier(QSocketNotifier*& n);

    DuRazizaLink* const link_;  // outlives the worker (its destructor stops this thread)
    const LinkTiming t_;
    QElapsedTimer clock_;

    // Null while no attempt is running; tick() takes that as the sign to check whether a retry is
    // due.
    std::unique_ptr<Conn> conn_;
    // Callbacks capture this number and return when it has changed since.
    quint64 generation_ = 0;
    QString host_;
    quint16 port_ = DuRazizaLink::defaultPort;
    // True from connectTo() with a host until disconnectNow() or shutdown(); without it drop()
    // plans no retry.
    bool wanted_ = false;
    bool ready_ = false;
    QByteArray buffer_;
    ns lastRx_ = distantPast;
    ns lastProbe_ = distantPast;
    ns nextAttempt_ = distantPast;
    // Failures in a row, set back by a successful connection or a new connectTo(). It selects the
    // backoff step.
    int attempts_ = 0;
    ns openedAt_ = distantPast;
    QTimer* timer_ = nullptr;
    QList<Cmd> outbox_;
    // True from the start of a block until the pause after it has ended, so at most one block is
    // under way.
    bool sending_ = false;
    QHash<QString, Cmd> latest_;
    // Holds the same keys as latest_, in the order they first came in; both must be changed
    // together.
    QStringList latestOrder_;
    bool latestScheduled_ = false;
    QByteArray readBuf_;
};

// The state is copied into a queued call, so the callback runs on the link object's thread and
// never inside the worker's own step.
void LinkWorker::report(const LinkState& s) {
    QMetaObject::invokeMethod(
        link_,
        [l = link_, s] {
            if (l->onState) l->onState(s);
        },
        Qt::QueuedConnection);
}

void LinkWorker::log(const QString& line) {
    QMetaObject::invokeMethod(
        link_,
        [l = link_, line] {
            if (l->onLog) l->onLog(line);
        },
        Qt::QueuedConnection);
}

void LinkWorker::scheduleConnected() {
    QMetaObject::invokeMethod(
        link_,
        [l = link_] {
            if (l->onConnected) l->onConnected();
        },
        Qt::QueuedConnection);
}

// Adds received commands to the shared list and makes sure one hand-over is on its way. `cmds` and
// `bytes` run in parallel and `held` is their sum, so all three must change together under the
// lock. For example, with a limit of 1000 bytes and three commands of 400 each, the oldest goes
// and 800 remain.
void LinkWorker::handOver(QList<Cmd>&& cmds) {
    bool wasScheduled;
    {
        QMutexLocker lock(&link_->rx_.lock);
        DuRazizaLink::Pending& rx = link_->rx_;
        rx.bytes.reserve(rx.bytes.size() + cmds.size());
        for (const Cmd& c : cmds) {
            const qint64 b = Wire::heldBytes(c);
            rx.bytes.append(b);
            rx.held += b;
        }
        rx.cmds.append(std::move(cmds));
        // The oldest go first, past the count or the bytes (the newest one
        // always stays).
        qsizetype drop = std::max<qsizetype>(0, rx.cmds.size() - DuRazizaLink::rxPendingLimit);
        for (qsizetype i = 0; i < drop; ++i) rx.held -= rx.bytes[i];
        while (drop < rx.cmds.size() - 1 && rx.held > t_.rxPendingBytes) rx.held -= rx.bytes[drop++];
        if (drop > 0) {
            rx.cmds.remove(0, drop);
            rx.bytes.remove(0, drop);
        }
        // Reading and setting the flag under the lock means that deliverPending() either sees
        // these commands or has cleared the flag, in which case a new hand-over is armed here.
        wasScheduled = link_->rx_.scheduled;
        link_->rx_.scheduled = true;
    }
    if (wasScheduled) return;
    // The deadline is fixed here, so time spent waiting in the owner's event queue counts: with a
    // 20 ms hand-over and 15 ms in the queue, the timer runs for 5 ms.
    const QDeadlineTimer due(t_.handover, Qt::PreciseTimer);
    QMetaObject::invokeMethod(
        link_,
        [l = link_, due] {
            QTimer::singleShot(std::max<qint64>(0, due.remainingTime()), Qt::PreciseTimer, l,
                               [l] { l->deliverPending(); });
        },
        Qt::QueuedConnection);
}

// Replaces any current connection and starts counting failures afresh. An address with an empty
// host leaves the link off.
void LinkWorker::connectTo(const QString& address) {
    const DuRazizaLink::Address a = DuRazizaLink::parseAddress(address);
    host_ = a.host;
    port_ = a.port;
    wanted_ = !host_.isEmpty();
    attempts_ = 0;
    close();
    // The watchdog keeps running across drops and retries, so it is created only once per connect
    // and disconnect cycle.
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setTimerType(Qt::CoarseTimer);
        timer_->setInterval(t_.watchdog);
        QObject::connect(timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_->start();
    }
    if (wanted_)
        open();
    else
        report(LinkState::off());
}

void LinkWorker::disconnectNow() {
    wanted_ = false;
    if (timer_) {
        timer_->stop();
        timer_->deleteLater();
        timer_ = nullptr;
    }
    close();
    report(LinkState::off());
}

// Runs before the thread is stopped and again from the destructor, where it finds nothing left to
// do. It reports no state. The timer is deleted at once, so this must not be called from tick().
void LinkWorker::shutdown() {
    wanted_ = false;
    if (timer_) {
        timer_->stop();
        delete timer_;
        timer_ = nullptr;
    }
    close();
}

void LinkWorker::send(const QList<Cmd>& cmds) {
    // Commands given while there is no connection are discarded, not kept for the next one.
    if (!ready_) return;
    outbox_.append(cmds);
    if (outbox_.size() > DuRazizaLink::outboxLimit) {
        outbox_.remove(0, outbox_.size() - DuRazizaLink::outboxLimit);
        log(QStringLiteral("Sendepuffer übergelaufen – älteste Befehle verworfen"));
    }
    sender();
}

// Keeps only the newest command per key until the next flush. With a=1, b=5, a=3 in one window,
// a=3 and b=5 are sent: a key keeps its first place but takes the last value.
void LinkWorker::sendLatest(const QString& key, const Cmd& cmd) {
    if (!ready_) return;
    auto it = latest_.find(key);
    if (it == latest_.end()) {
        latestOrder_.append(key);
        latest_.insert(key, cmd);
    } else {
        *it = cmd;
    }
    // The window starts with the first command and is not extended by later ones, so a steady
    // stream of updates still goes out regularly.
    if (!latestScheduled_) {
        latestScheduled_ = true;
        QTimer::singleShot(t_.coalesce, Qt::PreciseTimer, this, [this] { flush(); });
    }
}

void LinkWorker::withdrawLatest(const QString& key) {
    if (latest_.remove(key)) latestOrder_.removeOne(key);
}

void LinkWorker::flush() {
    // The timer is not tied to a generation. close() empties the collection but leaves this flag
    // set, because the timer still fires and clears it here.
    latestScheduled_ = false;
    QList<Cmd> collected;
    collected.reserve(latestOrder_.size());
    for (const QString& key : std::as_const(latestOrder_)) collected.append(latest_.value(key));
    latest_.clear();
    latestOrder_.clear();
    if (ready_ && !collected.isEmpty()) {
        outbox_.append(std::move(collected));
        sender();
    }
}

void LinkWorker::discardNotifier(QSocketNotifier*& n) {
    if (!n) return;
    // Disabled at once, because the descriptor is closed before the deferred deletion takes place
    // and its number may be reused.
    n->setEnabled(false);
    // May be called from inside the notifier's own activation.
    n->deleteLater();
    n = nullptr;
}

// Ends the connection and empties the outgoing queues, but leaves the wish to connect, the failure
// count and the retry time alone. The notifiers must be switched off before their descriptor is
// closed. Received commands already handed over are still delivered.
void LinkWorker::close() {
    ++generation_;
    if (conn_) {
        discardNotifier(conn_->readN);
        discardNotifier(conn_->writeN);
        if (conn_->lookupId >= 0) QHostInfo::abortHostLookup(conn_->lookupId);
        if (conn_->fd >= 0) ::close(conn_->fd);
        conn_.reset();
    }
    ready_ = false;
    sending_ = false;
    buffer_.clear();
    outbox_.clear();
    latest_.clear();
    latestOrder_.clear();
}

void LinkWorker::open() {
    close();
    if (!wanted_ || host_.isEmpty()) return;
    // Everything started for this attempt carries this number.
    const quint64 g = ++generation_;
    conn_ = std::make_unique<Conn>();
    openedAt_ = now();
    report(LinkState::connecting(currentLabel()));

    // Connection timeout of this attempt.
    QTimer::singleShot(t_.connectTimeout, this, [this, g] {
        // The timer is never cancelled: once connected, ready_ holds it back, and after a drop the
        // number no longer matches.
        if (g == generation_ && conn_ && !ready_) waiting(g, DuRazizaLink::errorDescription(ETIMEDOUT, port_));
    });

    QHostAddress literal;
    if (literal.setAddress(host_)) {
        conn_->addrs = {literal};
        // Posted, so that a literal address also continues after open() has returned, as a lookup
        // does.
        QMetaObject::invokeMethod(
            this, [this, g] { tryNextAddress(g); }, Qt::QueuedConnection);
    } else {
        conn_->lookupId = QHostInfo::lookupHost(host_, this, [this, g](const QHostInfo& info) { resolved(g, info); });
    }
}

void LinkWorker::resolved(quint64 g, const QHostInfo& info) {
    if (g != generation_ || !conn_) return;
    // The lookup is over, so a later close() must not abort it.
    conn_->lookupId = -1;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        waiting(g, DuRazizaLink::resolveErrorDescription());
        return;
    }
    conn_->addrs = info.addresses();
    tryNextAddress(g);
}

// Walks the address list until one connects or is in progress. When that one fails later,
// connectWritable() calls again and nextAddr continues behind it. All addresses of an attempt
// share one connect timeout.
void LinkWorker::tryNextAddress(quint64 g) {
    if (g != generation_ || !conn_) return;
    while (conn_->nextAddr < conn_->addrs.size()) {
        const QHostAddress addr = conn_->addrs.at(conn_->nextAddr++);
        sockaddr_storage ss{};
        socklen_t len = 0;
        int family = AF_INET;
        if (addr.protocol() == QAbstractSocket::IPv4Protocol) {
            auto* sin = reinterpret_cast<sockaddr_in*>(&ss);
            sin->sin_family = AF_INET;
            sin->sin_port = htons(port_);
            // toIPv4Address() gives host byte order, hence the swap; the IPv6 bytes below are
            // already in network order and are copied as they are.
            sin->sin_addr.s_addr = htonl(addr.toIPv4Address());
            len = sizeof(sockaddr_in);
        } else if (addr.protocol() == QAbstractSocket::IPv6Protocol) {
            family = AF_INET6;
            auto* sin6 = reinterpret_cast<sockaddr_in6*>(&ss);
            sin6->sin6_family = AF_INET6;
            sin6->sin6_port = htons(port_);
            const Q_IPV6ADDR ip = addr.toIPv6Address();
            std::memcpy(&sin6->sin6_addr, &ip, sizeof ip);
            const QString scope = addr.scopeId();
            if (!scope.isEmpty()) {
                bool numeric = false;
                // The scope of a link-local address may be an interface index such as "2" or a
                // name such as "eth0", which is looked up.
                const uint id = scope.toUInt(&numeric);
                sin6->sin6_scope_id = numeric ? id : if_nametoindex(scope.toLocal8Bit().constData());
            }
            len = sizeof(sockaddr_in6);
        } else {
            continue;
        }

        const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            // Ends the attempt without trying further addresses. failed() destroys conn_, so
            // nothing may touch it afterwards.
            failed(g, DuRazizaLink::errorDescription(errno, port_));
            return;
        }
        // No-delay lets small commands leave without waiting for more data. Keep-alive finds a
        // dead peer on an idle connection after roughly idle + interval * count: with 5, 2 and 3
        // seconds that is 11.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &t_.keepAliveIdle, sizeof t_.keepAliveIdle);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &t_.keepAliveInterval, sizeof t_.keepAliveInterval);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &t_.keepAliveCount, sizeof t_.keepAliveCount);

        int r;
        do r = ::connect(fd, reinterpret_cast<sockaddr*>(&ss), len);
        while (r < 0 && errno == EINTR);
        if (r == 0) {
            // From here on close() owns the descriptor.
            conn_->fd = fd;
            QMetaObject::invokeMethod(
                this, [this, g] { becameReady(g); }, Qt::QueuedConnection);
            return;
        }
        // The usual case for a non-blocking socket; it becomes writable when the connect has
        // ended, with or without success.
        if (errno == EINPROGRESS) {
            conn_->fd = fd;
            conn_->writeN = new QSocketNotifier(fd, QSocketNotifier::Write, this);
            QObject::connect(conn_->writeN, &QSocketNotifier::activated, this, [this, g] { connectWritable(g); });
            return;
        }
        // Saved before the close, which may overwrite errno.
        conn_->lastError = errno;
        ::close(fd);
    }
    // Every address failed: deliver it like a state change, after this call.
    const QString description = DuRazizaLink::errorDescription(conn_->lastError, port_);
    QMetaObject::invokeMethod(
        this, [this, g, description] { waiting(g, description); }, Qt::QueuedConnection);
}

// Writable only means the connect has ended; SO_ERROR tells how.
void LinkWorker::connectWritable(quint64 g) {
    if (g != generation_ || !conn_ || conn_->connected) return;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(conn_->fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = errno;
    // Must go before the descriptor is closed or used for data; continueWrite() makes its own
    // notifier when it needs one.
    discardNotifier(conn_->writeN);
    if (err == 0) {
        becameReady(g);
        return;
    }
    conn_->lastError = err;
    ::close(conn_->fd);
    conn_->fd = -1;
    tryNextAddress(g);
}

void LinkWorker::waiting(quint64 g, const QString& description) {
    if (g != generation_) return;
    drop(description);
}

void LinkWorker::failed(quint64 g, const QString& description) {
    if (g != generation_) return;
    drop(QStringLiteral("Verbindung fehlgeschlagen: ") + description);
}

// Reached directly or through the event queue. The failure count returns to zero, so the next drop
// starts at the first backoff step.
void LinkWorker::becameReady(quint64 g) {
    if (g != generation_ || !conn_ || conn_->connected) return;
    conn_->connected = true;
    ready_ = true;
    attempts_ = 0;
    // Silence is measured from now on; with an older time, tick() could drop the new connection at
    // once.
    lastRx_ = lastProbe_ = now();
    const QString label = currentLabel();
    report(LinkState::connected(label));
    log(QStringLiteral("Verbunden mit ") + label);
    // Posted after the state report, so the owner knows the connected state before onConnected
    // runs.
    scheduleConnected();
    conn_->readN = new QSocketNotifier(conn_->fd, QSocketNotifier::Read, this);
    QObject::connect(conn_->readN, &QSocketNotifier::activated, this, [this, g] { readable(g); });
}

// Reads once per activation, which keeps timers and sends from being held up by a busy peer.
void LinkWorker::readable(quint64 g) {
    if (g != generation_ || !conn_) return;
    if (readBuf_.size() != DuRazizaLink::readLimit) readBuf_.resize(DuRazizaLink::readLimit);
    ssize_t n;
    do n = ::recv(conn_->fd, readBuf_.data(), size_t(readBuf_.size()), 0);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        // Any received bytes count as a sign of life, whether or not they form a valid message.
        lastRx_ = now();
        // TCP may split a message over several reads, so the buffer lives on between calls until
        // close().
        buffer_.append(readBuf_.constData(), n);
        Wire::Unpacked u = Wire::unpack(buffer_);
        if (u.dropped > 0) log(QString::number(u.dropped) + QStringLiteral(" fehlerhafte(s) Paket(e) verworfen"));
        if (!u.cmds.isEmpty()) handOver(std::move(u.cmds));
        return;  // the notifier reads again
    }
    if (n == 0) {
        drop(QStringLiteral("Mischer hat die Verbindung beendet"));
        return;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    drop(QStringLiteral("Empfangsfehler: ") + DuRazizaLink::errorDescription(errno, port_));
}

// Closes the connection and, if one is still wanted, plans the next attempt; tick() opens it, so
// the real delay also depends on the watchdog interval. With steps of 1, 2 and 5 s, the third and
// every later failure waits 5 s.
void LinkWorker::drop(const QString& reason) {
    close();
    if (!wanted_) return;
    ++attempts_;
    const QList<std::chrono::milliseconds>& steps = t_.backoff;
    const std::chrono::milliseconds delay =
        steps.isEmpty() ? std::chrono::milliseconds(0) : steps.at(std::min<qsizetype>(attempts_, steps.size()) - 1);
    nextAttempt_ = now() + toNs(delay);
    // Logs failures 1, 2, 10, 20 and so on, so that a long outage does not fill the log; the state
    // is reported each time.
    if (attempts_ < 3 || attempts_ % 10 == 0) log(reason);
    report(LinkState::retrying(currentLabel(), reason));
}

// Opens a due retry, watches a ready connection for silence, or ends an attempt that takes too
// long.
void LinkWorker::tick() {
    if (!wanted_) return;
    const ns t = now();
    if (!conn_) {
        if (t >= nextAttempt_) open();
        return;
    }
    if (ready_) {
        const ns silent = t - lastRx_;
        if (silent > toNs(t_.silenceDrop)) {
            // Whole seconds, cut off: 10.9 s of silence reads as 10.
            drop(QStringLiteral("Keine Antwort vom Mischer seit ") + QString::number(silent / 1000000000) +
                 QStringLiteral(" s"));
        } else if (silent > toNs(t_.probeAfter) && t - lastProbe_ > toNs(t_.probeEvery)) {
            lastProbe_ = t;
            // The probe is an ordinary query that waits behind queued commands; whatever comes
            // back renews lastRx_.
            outbox_.append(Cmd(Id::pgmIndex, Verb::get));
            sender();
        }
        return;
    }
    if (t - openedAt_ > toNs(t_.notReadyDrop)) drop(QStringLiteral("Zeitüberschreitung – Mischer nicht erreichbar"));
}

// Sends the next block if none is under way. With 20 commands queued and 8 frames per write, the
// blocks hold 8, 8 and 4. The loop repeats only when packing a group produced no bytes.
void LinkWorker::sender() {
    for (;;) {
        if (!ready_ || sending_ || outbox_.isEmpty() || !conn_) return;
        const qsizetype n = std::min<qsizetype>(DuRazizaLink::framesPerWrite, outbox_.size());
        QByteArray block;
        block.reserve(n * 64);
        for (qsizetype i = 0; i < n; ++i) Wire::packInto(outbox_.at(i), block);
        outbox_.remove(0, n);
        if (block.isEmpty()) continue;
        // Set before writing, because the write may finish or fail within this call.
        sending_ = true;
        writeBlock(std::move(block));
        return;
    }
}

void LinkWorker::writeBlock(QByteArray block) {
    conn_->out = std::move(block);
    conn_->outDone = 0;
    continueWrite(generation_);
}

// Sends as much as the kernel takes and resumes from outDone: if 600 of 1000 bytes are accepted,
// the notifier later continues with the other 400.
void LinkWorker::continueWrite(quint64 g) {
    if (g != generation_ || !conn_) return;
    Conn& c = *conn_;
    while (c.outDone < c.out.size()) {
        const ssize_t n = ::send(c.fd, c.out.constData() + c.outDone, size_t(c.out.size() - c.outDone), MSG_NOSIGNAL);
        if (n >= 0) {
            c.outDone += n;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!c.writeN) {
                c.writeN = new QSocketNotifier(c.fd, QSocketNotifier::Write, this);
                QObject::connect(c.writeN, &QSocketNotifier::activated, this, [this, g] { continueWrite(g); });
            }
            c.writeN->setEnabled(true);
            return;
        }
        // An error leads to drop(), which destroys conn_, so `c` is invalid after this call.
        writeDone(g, errno);
        return;
    }
    // Left enabled, the notifier would fire all the time, since an idle socket is nearly always
    // writable.
    if (c.writeN) c.writeN->setEnabled(false);
    c.out.clear();
    writeDone(g, 0);
}

void LinkWorker::writeDone(quint64 g, int error) {
    if (g != generation_) return;
    if (error != 0) {
        sending_ = false;
        drop(QStringLiteral("Sendefehler: ") + DuRazizaLink::errorDescription(error, port_));
        return;
    }
    const auto pause = outbox_.size() >= DuRazizaLink::backlogThreshold ? t_.backlogPause : t_.sendPause;
    // sending_ stays true during the pause, so commands arriving meanwhile only join the outbox
    // and leave together.
    QTimer::singleShot(pause, Qt::PreciseTimer, this, [this, g] {
        // A pause begun on an earlier connection must not release a block of the current one.
        if (g != generation_) return;
        sending_ = false;
        sender();
    });
}

// ---------------------------------------------------------------------------

DuRazizaLink::DuRazizaLink(LinkTiming timing, QObject* parent) : QObject(parent), timing_(std::move(timing)) {
    // Created without a parent, because an object with a parent cannot be moved to another thread.
    worker_ = new LinkWorker(this, timing_);
    worker_->moveToThread(&thread_);
    // Deletes the worker on its own thread as that thread ends.
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("tavinor.link"));
    thread_.start(QThread::HighPriority);
}

// The worker holds a plain pointer to this object, so its thread must have ended before the
// members go. The blocking call would deadlock if made from the link thread.
DuRazizaLink::~DuRazizaLink() {
    // Close the connection on the link thread, then stop it; reports still on
    // their way to this object are discarded with it.
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->shutdown(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

// Like the calls below, this only posts to the worker and returns at once; calls made from one
// thread run in the order they were made.
void DuRazizaLink::connect(const QString& address) {
    QMetaObject::invokeMethod(
        worker_, [w = worker_, address] { w->connectTo(address); }, Qt::QueuedConnection);
}

void DuRazizaLink::disconnect() {
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->disconnectNow(); }, Qt::QueuedConnection);
}

void DuRazizaLink::send(const QList<Cmd>& cmds) {
    if (cmds.isEmpty()) return;
    QMetaObject::invokeMethod(
        worker_, [w = worker_, cmds] { w->send(cmds); }, Qt::QueuedConnection);
}

void DuRazizaLink::sendLatest(const QString& key, const Cmd& cmd) {
    QMetaObject::invokeMethod(
        worker_, [w = worker_, key, cmd] { w->sendLatest(key, cmd); }, Qt::QueuedConnection);
}

// Withdraws the collected command of the same key first: after sendLatest(a, 3) and sendOrdered(a,
// 7), the 3 would otherwise follow the 7. Both steps run in one posted call, so nothing gets
// between them.
void DuRazizaLink::sendOrdered(const QString& key, const Cmd& cmd) {
    QMetaObject::invokeMethod(
        worker_,
        [w = worker_, key, cmd] {
            w->withdrawLatest(key);
            w->send({cmd});
        },
        Qt::QueuedConnection);
}

// Takes one batch under the lock and passes it on without the lock, so the link thread can keep
// adding while onReceive works.
void DuRazizaLink::deliverPending() {
    QList<Cmd> taken;
    bool more = false;
    {
        QMutexLocker lock(&rx_.lock);
        QList<Cmd>& pending = rx_.cmds;
        // As many as the batch holds, and in bytes up to the one that reaches
        // its bytes (at least one).
        const qsizetype most = std::min<qsizetype>(std::max(1, timing_.handoverBatch), pending.size());
        // With a limit of 1000 bytes and commands of 400 each, three are taken: the sum is still
        // below the limit after two and reaches 1200 with the third.
        qsizetype batch = 0;
        qint64 bytes = 0;
        while (batch < most && (batch == 0 || bytes < timing_.handoverBytes)) bytes += rx_.bytes[batch++];
        if (batch == pending.size()) {
            // Taking everything is a plain swap, which keeps the lock short.
            taken.swap(pending);
            rx_.bytes.clear();
            rx_.held = 0;
        } else {
            taken.reserve(batch);
            std::move(pending.begin(), pending.begin() + batch, std::back_inserter(taken));
            pending.remove(0, batch);
            rx_.bytes.remove(0, batch);
            rx_.held -= bytes;
            more = true;
        }
        // The rest stays scheduled: what the link thread adds meanwhile joins
        // it instead of arming a hand-over of its own.
        rx_.scheduled = more;
    }
    // The next batch is queued behind whatever this one makes the owner post,
    // and never runs inside `onReceive`.
    const QPointer<DuRazizaLink> self(this);
    // The callback may destroy this object; the guarded pointer is then null and no further batch
    // is queued.
    if (!taken.isEmpty() && onReceive) onReceive(taken);
    if (more && self) QTimer::singleShot(0, this, [this] { deliverPending(); });
}
