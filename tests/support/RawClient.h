#pragma once
// A switcher-protocol client on a plain blocking socket: unlike a QTcpSocket
// it takes nothing from the system unless asked, so it can play a client that
// does not read, or reads slowly, from any thread. ProgramWatch: one on its
// own thread that reads everything and counts the changes of the program bus.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "connection/Wire.h"

namespace testsupport {

class RawClient {
public:
    // `receiveBuffer` > 0 keeps the system's receive buffer small.
    explicit RawClient(quint16 port, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) return;
        if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        // Blocking calls return now and then, so a thread can notice it should stop.
        const timeval tick{0, 100 * 1000};
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tick, sizeof tick);
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }

    // Sends all bytes unless `stop` is set meanwhile; false on a send error or a stop.
    bool sendAll(const QByteArray& bytes, const std::atomic<bool>* stop = nullptr) {
        qsizetype at = 0;
        while (at < bytes.size()) {
            if (stop && stop->load()) return false;
            const ssize_t n = ::send(fd_, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            if (n > 0) {
                at += n;
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                return false;
            }
        }
        return true;
    }

    // Reads what is there (waiting at most one tick); nothing on a timeout,
    // and `closed` set when the peer has ended the connection.
    QByteArray receive(bool& closed) {
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) return QByteArray(chunk, n);
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) closed = true;
        return {};
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// A client that reads everything at once and notes when each change of the
// program bus reaches it.
class ProgramWatch {
public:
    explicit ProgramWatch(quint16 port) : client_(port), thread_([this] { run(); }) {}
    ~ProgramWatch() {
        stop_ = true;
        thread_.join();
    }
    bool connected() const { return client_.connected(); }
    int seen() const { return seen_.load(); }
    // Waits until more than `before` changes have arrived; false after `timeoutMs`.
    bool waitPast(int before, int timeoutMs) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (seen_.load() <= before) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

private:
    void run() {
        QByteArray buffer;
        bool closed = false;
        while (!stop_.load() && !closed) {
            buffer += client_.receive(closed);
            for (const Cmd& c : Wire::unpack(buffer).cmds)
                if (c.id == QLatin1String("pgmIndex") && c.type == QLatin1String("pus")) ++seen_;
        }
    }

    RawClient client_;
    std::atomic<bool> stop_{false};
    std::atomic<int> seen_{0};
    std::thread thread_;
};

}  // namespace testsupport
