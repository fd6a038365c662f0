/*
 * Takes a TCP port by binding an IPv4 socket to it and leaving out listen(); the socket is held
 * from constructor to destructor, and an fd_ of -1 marks a hold that failed.
 */
#include "support/HeldPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <list>

HeldPort::HeldPort(quint16 port, const QHostAddress& host) : host_(host.toString()) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(host.toIPv4Address());
    sin.sin_port = htons(port);
    socklen_t len = sizeof sin;
    // For port 0 the system picks the number inside bind(), so getsockname() has to read it back.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sin), sizeof sin) < 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sin), &len) < 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    port_ = ntohs(sin.sin_port);
}

HeldPort::~HeldPort() {
    if (fd_ >= 0) ::close(fd_);
}

QString HeldPort::address() const { return host_ + u':' + QString::number(port_); }

quint16 HeldPort::untilExit() {
    // A list builds the non-copyable objects in place.
    static std::list<HeldPort> held;
    return held.emplace_back().port();
}

void HeldPort::share(qintptr listener) {
    const int one = 1;
    ::setsockopt(int(listener), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
}
