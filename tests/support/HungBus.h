#pragma once
// A message bus that accepts every connection and never answers (a bus daemon
// hung under load): a unix socket listener on a thread of its own, so that it
// accepts whatever the test's own thread is doing. A child process of the test
// is pointed at it through DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS
// (`address`); the machine's own buses are never touched. Ending it closes
// every accepted connection, which lets a client stuck on it return.
// Given `answer`, it writes that to every connection it accepts and nothing
// more: a bus that greets and then hangs.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class HungBus {
public:
    explicit HungBus(const QString& path, QByteArray answer = {}) : path_(path), answer_(std::move(answer)) {
        const QByteArray p = QFile::encodeName(path);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        if (size_t(p.size()) >= sizeof sa.sun_path) return;
        std::memcpy(sa.sun_path, p.constData(), size_t(p.size()));
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return;
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd_, 64) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        thread_ = std::thread([this] {
            for (;;) {
                const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) {
                    if (errno == EINTR) continue;
                    return;  // shut down
                }
                {
                    std::lock_guard<std::mutex> g(mutex_);
                    conns_.push_back(c);
                    ++accepted_;  // before any answer: the client may count on it then
                }
                if (!answer_.isEmpty()) (void)::send(c, answer_.constData(), size_t(answer_.size()), MSG_NOSIGNAL);
            }
        });
    }
    ~HungBus() {
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        for (int c : conns_) ::close(c);
        QFile::remove(path_);
    }
    HungBus(const HungBus&) = delete;
    HungBus& operator=(const HungBus&) = delete;

    bool listening() const { return fd_ >= 0; }
    QString address() const { return QStringLiteral("unix:path=") + path_; }
    // Connections accepted so far.
    int accepted() const { return accepted_.load(); }

private:
    QString path_;
    QByteArray answer_;
    int fd_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<int> conns_;
    std::atomic<int> accepted_{0};
};

}  // namespace testsupport
