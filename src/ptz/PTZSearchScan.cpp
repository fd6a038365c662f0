/*
 * Runs one camera search from start to end on the calling thread. scan() asks the guard first,
 * then sends enquiries and version inquiries from three UDP sockets, tries TCP connects in
 * batches, and reads the UDP replies last. TCP connects and datagrams meet in one AnswerTable, so
 * a host that answers in several ways still gives one result. Between searches nothing is kept but
 * the guard, which setGuard() writes and allowed() reads under a mutex.
 */
#include "ptz/PTZSearchScan.h"

#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/L10n.h"
#include "connection/DebugLog.h"

using namespace PTZSearchRules;

// Adds up the planned waits only; time spent in system calls is not in it. With pauseEvery 64 and
// tcpBatch 200, 254 hosts give 3 pauses and 2 TCP deadlines. The extra passMs covers the last
// listening pass, which may begin just before the window closes and still pauses afterwards.
int PTZSearchConfig::budgetMs(int hosts) const {
    const int pauses = pauseEvery > 0 ? hosts / pauseEvery : 0;
    return pauses * pauseMs + int(batchSizes(hosts, tcpBatch).size()) * tcpDeadlineMs + listenMs + passMs;
}

namespace PTZSearchScan {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The network enquiry, the VISCA version inquiry raw and in Sony framing
// (payload type 01 10, length 5, sequence number 1).
const QByteArray kEnquiry = QByteArray::fromHex("02454e513a6e6574776f726bff03");
const QByteArray kRawInquiry = QByteArray::fromHex("81090002ff");
// The last five bytes are kRawInquiry unchanged; the eight before them are the header, whose
// length field 00 05 counts just those five.
const QByteArray kSonyInquiry = QByteArray::fromHex("011000050000000181090002ff");

// Used in two ways: allowed() asks only whether it is set, machineNetworkNamespace() reads its
// value.
constexpr const char* kNetnsOnly = "TAVINOR_PTZSEARCH_NETNS_ONLY";

// The longest a wait goes without looking at `abort`.
constexpr milliseconds kAbortSlice{20};

// Held only while gGuard is copied or replaced, never while the guard runs, so a slow guard blocks
// nobody and one that calls setGuard() cannot deadlock.
std::mutex gGuardLock;
Guard gGuard;

// A socket descriptor, closed with its owner.
class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    ~Socket() { reset(); }
    // The source is left at -1, so exactly one owner closes the descriptor. Probes rely on this
    // when they are moved into their vector.
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&& other) noexcept {
        // Without this test a self-move would close the descriptor and lose it.
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        // Back to -1, so that a second reset() or the destructor cannot close a number the process
        // has meanwhile given to another file.
        fd_ = -1;
    }

private:
    int fd_;
};

// A non-blocking, close-on-exec UDP socket that may send to broadcast addresses.
int udpSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Without SO_BROADCAST the system refuses a send to a broadcast address, and the enquiries to
    // the interfaces' broadcasts would not go out.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    return fd;
}

// Takes both numbers in host byte order, as the host list and the configuration hold them; the
// conversion to network order happens here, so callers must not convert first.
sockaddr_in endpoint(quint32 address, quint16 port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    return to;
}

// One datagram; the outcome is only counted.
bool sendUDP(const Socket& s, const QByteArray& bytes, quint32 address, quint16 port) {
    const sockaddr_in to = endpoint(address, port);
    return ::sendto(s.fd(), bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&to),
                    sizeof to) == bytes.size();
}

// Sleeps `ms`, looking at `abort` every slice.
void pause(int ms, const std::atomic<bool>& abort) {
    // The end is fixed once, so slices that oversleep do not add up: 50 ms is slept as about 20,
    // 20 and 10. Zero or less returns at once.
    const auto end = Clock::now() + milliseconds(ms);
    while (!abort) {
        const auto left = end - Clock::now();
        if (left <= Clock::duration::zero()) return;
        std::this_thread::sleep_for(std::min<Clock::duration>(left, kAbortSlice));
    }
}

// One TCP batch: a non-blocking connect to `port` of every host, then one
// wait over all pending sockets until the deadline; a socket whose wait
// reports an event has answered when its pending error is 0. Returns the
// hosts that connected. Every socket is closed before it returns.
QList<quint32> openTCP(const QList<quint32>& hosts, quint16 port, int timeoutMs, const std::atomic<bool>& abort) {
    struct Probe {
        Socket socket;
        quint32 host = 0;
        bool pending = true;
    };
    std::vector<Probe> probes;
    probes.reserve(size_t(hosts.size()));
    for (quint32 host : hosts) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;  // this host is not probed over TCP
        probes.push_back(Probe{Socket(fd), host, true});
        const sockaddr_in to = endpoint(host, port);
        (void)::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // One deadline for the whole batch, set after the last connect was started: 200 silent hosts
    // cost no more time than one.
    const auto deadline = Clock::now() + milliseconds(timeoutMs);
    QList<quint32> answered;
    std::vector<pollfd> waits;
    // Runs parallel to `waits`: entry i owns descriptor i. The pointers stay valid because
    // `probes` no longer grows after the connect loop.
    std::vector<Probe*> waiting;
    while (!abort) {
        waits.clear();
        waiting.clear();
        for (Probe& p : probes)
            if (p.pending) {
                // A finished connect shows as writable; a failed one raises POLLERR or POLLHUP,
                // which poll() reports without being asked.
                waits.push_back(pollfd{p.socket.fd(), POLLOUT, 0});
                waiting.push_back(&p);
            }
        if (waits.empty()) break;
        // Rounded up, so that a rest of 0.4 ms still counts as 1 ms and does not end the batch
        // early.
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        if (left <= milliseconds::zero()) break;
        const int n =
            ::poll(waits.data(), nfds_t(waits.size()), int(std::clamp(left, milliseconds(1), kAbortSlice).count()));
        // A signal cut the wait short; the next round computes the remaining time afresh, so the
        // deadline does not move.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        for (size_t i = 0; i < waits.size(); ++i) {
            if (!waits[i].revents) continue;
            // SO_ERROR tells success from failure: a refused connect also ends the wait, but
            // leaves ECONNREFUSED here and does not count as an answer.
            int error = -1;
            socklen_t len = sizeof error;
            if (::getsockopt(waits[i].fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0)
                answered.append(waiting[i]->host);
            // Settled either way. Left pending, the socket would stay ready, poll() would return
            // at once every time, and a connected host would be listed again.
            waiting[i]->pending = false;
        }
    }
    return answered;
}

struct Datagram {
    QString sender;
    QByteArray bytes;
};

// Reads what waits on one UDP socket without blocking, each datagram cut to
// `bytes`, until a read returns no bytes or `limit` datagrams were read.
QList<Datagram> receive(const Socket& s, int limit, int bytes) {
    QList<Datagram> out;
    std::vector<char> buffer(size_t(std::max(bytes, 1)));
    for (int i = 0; i < limit; ++i) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(s.fd(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) break;
        out.append(Datagram{ipString(ntohl(from.sin_addr.s_addr)), QByteArray(buffer.data(), qsizetype(n))});
    }
    return out;
}

// The "net:[…]" text of a namespace link; empty when it cannot be read.
QByteArray namespaceAt(const char* path) {
    char text[64];
    // readlink() writes no terminating zero, so the text is built from the returned length.
    const ssize_t n = ::readlink(path, text, sizeof text);
    return n > 0 ? QByteArray(text, qsizetype(n)) : QByteArray();
}

// "net:[" and "]" make six characters, so more than six means something stands between the
// brackets.
bool isNamespaceText(const QByteArray& t) { return t.startsWith("net:[") && t.endsWith(']') && t.size() > 6; }

// Both conditions must agree. A guard that says no settles it, and the namespaces are compared
// only when the variable is set.
bool allowed() {
    Guard guard;
    {
        std::lock_guard lock(gGuardLock);
        guard = gGuard;
    }
    if (guard && !guard()) return false;
    return !qEnvironmentVariableIsSet(kNetnsOnly) || !inMachineNetworkNamespace();
}

}  // namespace

// An empty function removes the guard, since allowed() calls it only when there is one.
void setGuard(Guard guard) {
    std::lock_guard lock(gGuardLock);
    gGuard = std::move(guard);
}

// Process 1's link wins over the variable. If it cannot be read and the variable holds just "1",
// the result is empty, inMachineNetworkNamespace() then answers true, and allowed() refuses the
// search.
QByteArray machineNetworkNamespace() {
    const QByteArray first = namespaceAt("/proc/1/ns/net");
    if (!first.isEmpty()) return first;
    const QByteArray named = qgetenv(kNetnsOnly);
    return isNamespaceText(named) ? named : QByteArray();
}

// Linux keeps the network namespace per thread, so the link of the thread is read, not that of the
// process, whose main thread may be in another one.
QByteArray currentNetworkNamespace() { return namespaceAt("/proc/thread-self/ns/net"); }

bool inMachineNetworkNamespace() {
    const QByteArray own = currentNetworkNamespace(), machine = machineNetworkNamespace();
    return own.isEmpty() || machine.isEmpty() || own == machine;
}

QList<Interface> interfaces() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    QList<InterfaceEntry> entries;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        InterfaceEntry e;
        e.flags = i->ifa_flags;
        // getifaddrs() may list an interface without an address; its entry keeps family 0, which
        // the filter turns away.
        if (i->ifa_addr) {
            e.family = i->ifa_addr->sa_family;
            if (e.family == AF_INET) {
                e.address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
                if (i->ifa_netmask)
                    e.mask = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
            }
        }
        entries.append(e);
    }
    ::freeifaddrs(list);
    return usableInterfaces(entries);
}

QList<FoundCamera> scan(const PTZSearchConfig& c, const std::atomic<bool>& abort, PTZSearchReport* report) {
    PTZSearchReport r;
    QElapsedTimer total;
    total.start();
    // Every return goes through here, so the report is filled on refusal too. It is written once,
    // at the end, and never shows a half-finished search.
    auto done = [&](QList<FoundCamera> result) {
        r.totalMs = total.elapsed();
        if (report) *report = r;
        return result;
    };
    // Asked before the interfaces are read or a socket is opened, so a refused search leaves the
    // network untouched.
    if (!allowed()) {
        r.refused = true;
        DebugLog::shared().log(QStringLiteral("ptz"),
                               QStringLiteral("camera search refused in this network namespace"));
        return done({});
    }

    // 1. Interfaces.
    const QList<Interface> ifs = c.interfaces ? c.interfaces() : interfaces();
    r.interfaces = int(ifs.size());

    // 2. The enquiry: the fixed targets first, then every interface's broadcast.
    Socket enquiry(udpSocket());
    // This socket stays open until the listening window ends, because the replies come back to the
    // port it sent from.
    if (enquiry) {
        for (const QString& target : c.enquiryTargets)
            if (const auto a = parseIPv4(target)) r.enquiriesSent += sendUDP(enquiry, kEnquiry, *a, c.enquiryPort);
        for (const Interface& f : ifs)
            if (const auto a = parseIPv4(f.broadcast)) r.enquiriesSent += sendUDP(enquiry, kEnquiry, *a, c.enquiryPort);
    }

    // 3. Hosts.
    const HostList list = hostList(ifs, c.maxHosts);
    const QList<quint32>& hosts = list.hosts;
    r.hosts = int(hosts.size());
    r.interfacesLeftOut = list.interfacesLeftOut;
    if (list.interfacesLeftOut > 0)
        DebugLog::shared().log(
            QStringLiteral("ptz"),
            QStringLiteral("camera search: %1 of %2 interfaces not probed (at most %3 hosts per search)")
                .arg(list.interfacesLeftOut)
                .arg(ifs.size())
                .arg(c.maxHosts));

    // 4. and 5. UDP probes.
    Socket raw(udpSocket()), sony(udpSocket());
    QElapsedTimer phase;
    phase.start();
    for (int i = 0; i < hosts.size() && !abort; ++i) {
        // Each framing has a socket of its own: replies are judged by the socket they arrive on,
        // and the two answer rules differ.
        if (raw) r.udpProbesSent += sendUDP(raw, kRawInquiry, hosts[i], c.rawPort);
        if (sony) r.udpProbesSent += sendUDP(sony, kSonyInquiry, hosts[i], c.sonyPort);
        if (pausesAfter(i, c.pauseEvery)) pause(c.pauseMs, abort);
    }
    r.udpMs = phase.restart();

    // 6. TCP probes, batch after batch.
    AnswerTable table(c.maxAddresses);
    // A batch size of 0 would never advance `from`, and the loop below would not end.
    const int batch = std::max(1, c.tcpBatch);
    for (qsizetype from = 0; from < hosts.size() && !abort; from += batch) {
        ++r.tcpBatches;
        for (quint32 host : openTCP(hosts.mid(from, batch), c.tcpPort, c.tcpDeadlineMs, abort)) {
            // Counts every connect, also one whose address the table then turns away.
            ++r.tcpConnected;
            table.add(ipString(host), PTZCamera::Proto::tcp);
        }
    }
    r.tcpMs = phase.restart();

    // 7. The listening window; replies that came during the TCP probes wait in
    // the sockets and are read in the first pass.
    const struct {
        const Socket& socket;
        AnswerTable::Channel channel;
    } channels[] = {
        {raw, AnswerTable::Channel::raw}, {sony, AnswerTable::Channel::sony}, {enquiry, AnswerTable::Channel::enquiry}};
    const auto window = Clock::now() + milliseconds(c.listenMs);
    while (Clock::now() < window && !abort) {
        for (const auto& ch : channels) {
            if (!ch.socket) continue;
            // The limit holds per socket and pass, so a flood on one socket can neither starve the
            // other two nor hold the loop beyond the window.
            for (const Datagram& d : receive(ch.socket, c.drainLimit, c.datagramBytes)) {
                ++r.datagramsRead;
                table.take(ch.channel, d.bytes, d.sender);
            }
        }
        pause(c.passMs, abort);
    }
    r.listenMs = phase.elapsed();
    raw.reset();
    sony.reset();
    enquiry.reset();

    // 9. The result.
    r.addressesRefused = table.refused();
    return done(table.results(L10n::tr("VISCA-Kamera")));
}

}  // namespace PTZSearchScan
