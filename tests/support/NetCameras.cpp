/*
 * Plays a set of network cameras on real UDP and TCP sockets, steered by lines on stdin and
 * reporting on stdout. `serve` opens every socket first, prints READY, then runs a single poll
 * loop that answers datagrams, accepts connections and counts both. A camera with a flood starts
 * it after the first enquiry, and `floodOn` sends the share that is due on each pass. The loop
 * ends on "quit", at the end of stdin, on a poll error or when the time limit is reached.
 */
#include "support/NetCameras.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace NetCameras {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// An empty `ip` means every local interface.
sockaddr_in endpoint(const QString& ip, quint16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (ip.isEmpty())
        a.sin_addr.s_addr = htonl(INADDR_ANY);
    else
        ::inet_pton(AF_INET, ip.toLatin1().constData(), &a.sin_addr);
    return a;
}

// A socket bound to ip:port, or -1 (the reason in `why`).
int bound(int type, const QString& ip, quint16 port, std::string* why) {
    // Non-blocking is what ends the drain loops in `serve`: with nothing left, recvfrom and
    // accept4 return -1 instead of waiting.
    const int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *why = "socket: " + std::string(std::strerror(errno));
        return -1;
    }
    // Lets a listening port be bound again while connections of an earlier run linger in
    // TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in a = endpoint(ip, port);
    // Only stream sockets listen. The message is built before close(), which could overwrite
    // errno.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, 512) != 0)) {
        *why = "bind " + ip.toStdString() + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// The result is dropped, so a datagram the system refuses is simply lost and the flood's count
// tells attempts, not deliveries.
void sendTo(int fd, const QByteArray& bytes, const sockaddr_in& to) {
    (void)::sendto(fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// One camera and its descriptors, where -1 means not opened. Copies share the descriptors and
// nothing closes them on destruction; `serve` does that.
struct Served {
    NetCamera cam;
    int raw = -1, sony = -1, tcp = -1, out = -1;  // out: replies to the enquiry, from the camera's address
    // The flood.
    std::optional<sockaddr_in> enquirer, rawSender;
    // Means something only once `enquirer` is set.
    Clock::time_point floodStart;
    int floodSent = 0, repliesSent = 0;
    bool floodReported = false;
};

// Splits `i` so that replies differ in address as well as name: 300 gives a MAC ending in 01-2c
// and the IP 10.1.1.51. The last IP part stays within 1 to 250.
QByteArray floodReply(int i) {
    return enquiryReply(
        {{"MAC", QStringLiteral("02-00-00-00-%1-%2").arg(i / 256, 2, 16, QChar('0')).arg(i % 256, 2, 16, QChar('0'))},
         {"MODEL", "FL"},
         {"NAME", QStringLiteral("Flood %1").arg(i)},
         {"IPADR", QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1)}});
}

// Sends the part of the flood that is due by now.
void floodOn(Served& s) {
    const NetCamera& c = s.cam;
    const int total = c.floodReplies + c.floodJunk;
    if (!s.enquirer || s.floodSent >= total) return;
    const auto now = Clock::now();
    if (now < s.floodStart) return;
    // The elapsed part of the spread; it may pass 1, which the min below caps. Without a spread
    // everything is due at once.
    const double share =
        c.floodSpreadMs > 0
            ? double(std::chrono::duration_cast<milliseconds>(now - s.floodStart).count()) / c.floodSpreadMs
            : 1.0;
    // The extra 1 sends the first datagram right at the start. With 100 in total and a quarter of
    // the spread gone, 26 are due.
    const int due = std::min(total, int(share * total) + 1);
    static const QByteArray junk = QByteArray(1, char(0x90)) + QByteArray(2999, char(0x41));
    for (; s.floodSent < due; ++s.floodSent) {
        // A slot is junk where the scaled count steps up: with 2 replies and 2 junk, slots 1 and 3
        // are. This yields exactly `floodJunk` junk slots.
        const int k = s.floodSent;
        // Junk evenly among the replies.
        const bool isJunk = qint64(k) * c.floodJunk / total != qint64(k + 1) * c.floodJunk / total;
        if (isJunk) {
            // With no raw sender known yet the junk is skipped, yet its slot still counts as sent,
            // so the flood reaches its total.
            if (s.rawSender && s.raw >= 0) sendTo(s.raw, junk, *s.rawSender);
        } else if (s.repliesSent < c.floodReplies) {
            sendTo(s.out, floodReply(s.repliesSent++), *s.enquirer);
        }
    }
}

}  // namespace

QByteArray rawAnswer() { return QByteArray::fromHex("9050000105110302ff"); }

// Ends in the same nine bytes as rawAnswer(), written out again here, so a change to one does not
// reach the other.
QByteArray sonyAnswer() {
    return QByteArray::fromHex(
        "0111000900000001"
        "9050000105110302ff");
}

// Each field becomes "key:value" closed by 0xFF, and the whole sits between 0x02 and 0x03; an
// empty list gives just those two bytes.
QByteArray enquiryReply(const QList<QPair<QString, QString>>& fields) {
    QByteArray out(1, char(0x02));
    for (const auto& [key, value] : fields) out += (key + u':' + value).toLatin1() + char(0xFF);
    out += char(0x03);
    return out;
}

// Returns 1 when a socket cannot be opened, after a FAILED line with the reason, and 0 however the
// loop ends.
int serve(const QList<NetCamera>& cameras, int limitMs) {
    std::vector<Served> served;
    std::string why;
    auto fail = [&] {
        std::printf("FAILED %s\n", why.c_str());
        std::fflush(stdout);
        for (const Served& s : served)
            for (int fd : {s.raw, s.sony, s.tcp, s.out})
                if (fd >= 0) ::close(fd);
        return 1;
    };
    for (const NetCamera& c : cameras) {
        Served s;
        s.cam = c;
        // Stored before its sockets are opened, so fail() also closes those of a camera that got
        // only halfway.
        served.push_back(s);
        Served& b = served.back();
        if (!c.rawReply.isEmpty() || c.floodJunk > 0)
            if ((b.raw = bound(SOCK_DGRAM, c.ip, rawPort, &why)) < 0) return fail();
        if (!c.sonyReply.isEmpty() && (b.sony = bound(SOCK_DGRAM, c.ip, sonyPort, &why)) < 0) return fail();
        if (c.tcp && (b.tcp = bound(SOCK_STREAM, c.ip, tcpPort, &why)) < 0) return fail();
        // Port 0 lets the system pick one. Replies leave from the camera's own address, which the
        // shared enquiry socket, bound to all interfaces, could not give.
        if (!c.enquiryReply.isEmpty() || c.floodReplies > 0)
            if ((b.out = bound(SOCK_DGRAM, c.ip, 0, &why)) < 0) return fail();
    }
    const int enquiry = bound(SOCK_DGRAM, QString(), enquiryPort, &why);
    if (enquiry < 0) return fail();
    // Printed only once every socket is bound. The flush matters because stdout to a pipe is
    // buffered, and a reader waiting for the line would not get it.
    std::printf("READY\n");
    std::fflush(stdout);

    long count = 0;
    const auto end = Clock::now() + milliseconds(limitMs);
    std::string input;
    char buf[4096];
    bool quit = false;
    while (!quit && Clock::now() < end) {
        std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}, {enquiry, POLLIN, 0}};
        struct Slot {
            Served* s;
            int kind;  // 0 raw, 1 sony, 2 tcp
        };
        // Runs parallel to `fds`, with two empty slots for stdin and the enquiry socket. The
        // pointers hold because `served` no longer grows.
        std::vector<Slot> owners{{nullptr, -1}, {nullptr, -1}};
        bool flooding = false;
        for (Served& s : served) {
            const int kinds[] = {s.raw, s.sony, s.tcp};
            for (int k = 0; k < 3; ++k)
                if (kinds[k] >= 0) {
                    fds.push_back({kinds[k], POLLIN, 0});
                    owners.push_back({&s, k});
                }
            flooding |= s.enquirer && s.floodSent < s.cam.floodReplies + s.cam.floodJunk;
        }
        // The short wait keeps a running flood on schedule; otherwise 100 ms bounds how late the
        // time limit is noticed.
        if (::poll(fds.data(), nfds_t(fds.size()), flooding ? 2 : 100) < 0 && errno != EINTR) break;

        if (fds[0].revents) {
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            // End of input counts as "quit", so the process does not outlive whoever held the
            // pipe.
            if (n <= 0) {
                quit = true;
            } else {
                input.append(buf, size_t(n));
                // A read may bring half a line or several, so only complete lines are taken and
                // the rest waits in `input`.
                for (size_t nl; (nl = input.find('\n')) != std::string::npos; input.erase(0, nl + 1)) {
                    const std::string line = input.substr(0, nl);
                    if (line == "quit") quit = true;
                    if (line == "count") {
                        std::printf("COUNT %ld\n", count);
                        std::fflush(stdout);
                    }
                }
            }
        }
        if (fds[1].revents) {
            for (;;) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                if (::recvfrom(enquiry, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len) < 0) break;
                ++count;
                for (Served& s : served) {
                    if (!s.cam.enquiryReply.isEmpty()) sendTo(s.out, s.cam.enquiryReply, from);
                    // Only the first enquiry sets the flood's target and start; later ones do not
                    // restart it.
                    if (s.cam.floodReplies + s.cam.floodJunk > 0 && !s.enquirer) {
                        s.enquirer = from;
                        s.floodStart = Clock::now() + milliseconds(s.cam.floodDelayMs);
                    }
                }
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            Served& s = *owners[i].s;
            if (owners[i].kind == 2) {
                // Connections are accepted and closed at once: the caller sees the port open but
                // gets no data.
                for (int c; (c = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
                    ++count;
                    ::close(c);
                }
                continue;
            }
            for (;;) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                if (::recvfrom(fds[i].fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len) < 0) break;
                ++count;
                if (owners[i].kind == 0) {
                    if (!s.cam.rawReply.isEmpty()) sendTo(fds[i].fd, s.cam.rawReply, from);
                    // The first sender is where this camera's flood junk will go.
                    if (!s.rawSender) s.rawSender = from;
                } else {
                    // No check for an empty reply is needed, as this socket is opened only when
                    // there is one.
                    sendTo(fds[i].fd, s.cam.sonyReply, from);
                }
            }
        }
        for (Served& s : served) {
            floodOn(s);
            const int total = s.cam.floodReplies + s.cam.floodJunk;
            if (total > 0 && s.floodSent >= total && !s.floodReported) {
                s.floodReported = true;
                std::printf("FLOOD %d\n", s.floodSent);
                std::fflush(stdout);
            }
        }
    }
    for (const Served& s : served)
        for (int fd : {s.raw, s.sony, s.tcp, s.out})
            if (fd >= 0) ::close(fd);
    ::close(enquiry);
    return 0;
}

}  // namespace NetCameras
