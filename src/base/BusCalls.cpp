#include "base/BusCalls.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {
std::atomic<int> gBusCallsLeft{0};
}  // namespace

void BusCalls::left() { gBusCallsLeft.fetch_add(1); }

void BusCalls::returned() { gBusCallsLeft.fetch_sub(1); }

int BusCalls::stillLeft() { return gBusCallsLeft.load(); }

void BusCalls::endIfAnyLeft(int code) {
    if (stillLeft() <= 0) return;
    std::fflush(nullptr);
    std::_Exit(code);
}

namespace {

// The socket of a "unix:path=…" or "unix:abstract=…" address (the first of a
// list); empty for any other.
std::optional<sockaddr_un> busSocketOf(const QByteArray& addresses, socklen_t* length) {
    const QByteArray first = addresses.split(';').value(0);
    if (!first.startsWith("unix:")) return std::nullopt;
    QByteArray path;
    bool abstract = false;
    for (const QByteArray& pair : first.mid(5).split(',')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0) continue;
        const QByteArray key = pair.left(eq);
        const QByteArray value = QByteArray::fromPercentEncoding(pair.mid(eq + 1));
        if (key == "path") {
            path = value;
        } else if (key == "abstract") {
            path = value;
            abstract = true;
        }
    }
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.isEmpty() || size_t(path.size()) + offset >= sizeof sa.sun_path) return std::nullopt;
    std::memcpy(sa.sun_path + offset, path.constData(), size_t(path.size()));
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + size_t(path.size()) + (abstract ? 0 : 1));
    return sa;
}

}  // namespace

namespace {

// A method call to the bus itself without arguments (little-endian, as the
// bus's own format lays it out): a header of four fields (path, interface,
// member, destination), no body.
QByteArray busCallMessage(quint32 serial, const QByteArray& member) {
    QByteArray m;
    auto pad = [&m](int to) {
        while (m.size() % to) m.append('\0');
    };
    auto u32 = [&m](quint32 v) {
        for (int i = 0; i < 4; ++i) m.append(char((v >> (8 * i)) & 0xff));
    };
    m.append('l').append(char(1)).append('\0').append(char(1));  // little-endian method call, version 1
    u32(0);                                                      // body length
    u32(serial);
    u32(0);  // the fields' length, filled in below
    auto field = [&](char code, char type, const QByteArray& text) {
        pad(8);
        m.append(code).append(char(1)).append(type).append('\0');
        u32(quint32(text.size()));
        m.append(text).append('\0');
    };
    field(1, 'o', "/org/freedesktop/DBus");
    field(2, 's', "org.freedesktop.DBus");
    field(3, 's', member);
    field(6, 's', "org.freedesktop.DBus");
    const quint32 fields = quint32(m.size() - 16);
    for (int i = 0; i < 4; ++i) m[12 + i] = char((fields >> (8 * i)) & 0xff);
    pad(8);
    return m;
}

// Counts the replies (method returns and errors) among the whole messages at
// the front of `in` and drops those messages; false when `in` does not hold
// messages of the bus's format.
bool takeBusReplies(QByteArray& in, int* replies) {
    for (;;) {
        if (in.size() < 16) return true;
        const bool little = in[0] == 'l';
        if (!little && in[0] != 'B') return false;
        auto u32 = [&](int at) {
            quint32 v = 0;
            for (int i = 0; i < 4; ++i) {
                const quint32 byte = quint8(in[at + (little ? i : 3 - i)]);
                v |= byte << (8 * i);
            }
            return v;
        };
        const quint64 fields = u32(12), body = u32(4);
        if (fields > (1u << 26) || body > (1u << 27)) return false;
        const quint64 whole = ((16 + fields + 7) / 8) * 8 + body;
        if (quint64(in.size()) < whole) return true;
        if (in[1] == 2 || in[1] == 3) ++*replies;
        in.remove(0, qsizetype(whole));
    }
}

}  // namespace

bool BusCalls::screenSessionBus(int deadlineMs) {
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    socklen_t length = 0;
    const std::optional<sockaddr_un> sa = busSocketOf(address, &length);
    if (!sa) return true;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return true;
    QDeadlineTimer deadline(std::max(1, deadlineMs));
    bool answered = true;
    // Waits for more of the bus's answer until the deadline; false on
    // silence until then (`answered` cleared) and when the connection ended
    // or failed (left to the libraries, which see it as quickly).
    auto receive = [&](QByteArray& into) {
        for (;;) {
            const qint64 left = deadline.remainingTime();
            if (left <= 0) {
                answered = false;
                return false;
            }
            pollfd p{fd, POLLIN, 0};
            const int n = ::poll(&p, 1, int(left));
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) {
                answered = false;
                return false;
            }
            if (n < 0) return false;
            char buf[4096];
            const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) return false;
            into.append(buf, got);
            return true;
        }
    };
    // A local socket connects at once or fails at once; a failure is left to
    // the libraries, which see it as quickly.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*sa), length) == 0) {
        // The bus's greeting: a credentials byte, then the first line of its
        // authentication, answered by any bus that works ("OK", "REJECTED",
        // "ERROR" or "DATA").
        const QByteArray uid = QByteArray::number(qulonglong(::getuid())).toHex();
        const QByteArray hello = QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n";
        if (::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) == hello.size()) {
            QByteArray in;
            while (!in.contains('\n') && in.size() < 4096 && receive(in)) {
            }
            // Accepted: the platform's parts would now make their first calls
            // and wait for each without a bound, so two real calls have to be
            // answered within the same deadline (the bus's welcome and its
            // id). Anything else the bus said is left to the libraries.
            if (in.startsWith("OK ") && in.contains('\n')) {
                const QByteArray calls = "BEGIN\r\n" + busCallMessage(1, "Hello") + busCallMessage(2, "GetId");
                if (::send(fd, calls.constData(), size_t(calls.size()), MSG_NOSIGNAL) == calls.size()) {
                    QByteArray messages = in.mid(in.indexOf('\n') + 1);
                    int replies = 0;
                    while (takeBusReplies(messages, &replies) && replies < 2 && messages.size() < (1 << 20) &&
                           receive(messages)) {
                    }
                }
            }
        }
    }
    ::close(fd);
    if (answered) return true;
    // Every client then fails at once: an address of no known kind.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    return false;
}
