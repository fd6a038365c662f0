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

bool BusCalls::screenSessionBus(int deadlineMs) {
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    socklen_t length = 0;
    const std::optional<sockaddr_un> sa = busSocketOf(address, &length);
    if (!sa) return true;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return true;
    QDeadlineTimer deadline(std::max(1, deadlineMs));
    bool answered = true;
    // A local socket connects at once or fails at once; a failure is left to
    // the libraries, which see it as quickly.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*sa), length) == 0) {
        // The bus's greeting: a credentials byte, then the first line of its
        // authentication, answered by any bus that works ("OK", "REJECTED",
        // "ERROR" or "DATA").
        const QByteArray uid = QByteArray::number(qulonglong(::getuid())).toHex();
        const QByteArray hello = QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n";
        if (::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) == hello.size()) {
            // Only silence until the deadline counts: an answer, a closed
            // connection or an error is left to the libraries.
            for (;;) {
                const qint64 left = deadline.remainingTime();
                if (left <= 0) {
                    answered = false;
                    break;
                }
                pollfd p{fd, POLLIN, 0};
                const int n = ::poll(&p, 1, int(left));
                if (n < 0 && errno == EINTR) continue;
                if (n == 0) {
                    answered = false;
                    break;
                }
                if (n < 0) break;
                char buf[64];
                if (::recv(fd, buf, sizeof buf, 0) < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                break;
            }
        }
    }
    ::close(fd);
    if (answered) return true;
    // Every client then fails at once: an address of no known kind.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    return false;
}
