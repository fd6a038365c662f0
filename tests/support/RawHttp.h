#pragma once
// A raw HTTP client for tests of small loopback servers: sends exactly the
// bytes it is given (whole, or one packet per byte), collects every byte of
// the answer and notes when and how the server closed the connection.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QTcpSocket>
#include <QThread>
#include <memory>
#include <optional>

#include "support/TestSupport.h"

namespace testsupport {

class RawHttp {
public:
    RawHttp() {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received.append(socket.readAll()); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { markClosed(); });
        QObject::connect(&socket, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError e) {
            if (e == QAbstractSocket::RemoteHostClosedError || e == QAbstractSocket::NetworkError) markClosed();
        });
    }
    RawHttp(const RawHttp&) = delete;
    RawHttp& operator=(const RawHttp&) = delete;

    bool connectTo(quint16 port, const QHostAddress& host = QHostAddress(QHostAddress::LocalHost)) {
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket.connectToHost(host, port);
        clock.start();
        return waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }

    // The same from a source address of its own: on loopback every address
    // of 127/8 is this machine, so one test plays several hosts.
    bool connectFrom(const QHostAddress& from, quint16 port,
                     const QHostAddress& host = QHostAddress(QHostAddress::LocalHost)) {
        if (!socket.bind(from, 0)) return false;
        return connectTo(port, host);
    }

    void send(const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    }
    // One packet per byte, each written out before the next.
    void sendBytewise(const QByteArray& bytes, int pauseMs = 1) {
        for (char c : bytes) {
            socket.write(&c, 1);
            socket.flush();
            socket.waitForBytesWritten(100);
            spin(pauseMs);
        }
    }

    // Waits until the server closed the connection; false on time-out.
    bool waitClosed(int timeoutMs = 5000) {
        return waitUntil([this] { return closedAt.has_value(); }, timeoutMs);
    }
    bool isOpen() const { return !closedAt && socket.state() == QAbstractSocket::ConnectedState; }

    // The answer split at the blank line.
    QByteArray head() const { return received.left(received.indexOf("\r\n\r\n") + 4); }
    QByteArray body() const {
        const qsizetype at = received.indexOf("\r\n\r\n");
        return at < 0 ? QByteArray() : received.mid(at + 4);
    }
    int status() const {
        if (!received.startsWith("HTTP/1.1 ")) return 0;
        return received.mid(9, 3).toInt();
    }

    // Sends one request and waits for the whole answer and the close.
    static std::unique_ptr<RawHttp> exchange(quint16 port, const QByteArray& request) {
        auto c = std::make_unique<RawHttp>();
        c->connectTo(port);
        c->send(request);
        c->waitClosed();
        return c;
    }
    // "GET <target> HTTP/1.1" with a Host line.
    static QByteArray get(const QByteArray& target) {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\n\r\n";
    }

    QTcpSocket socket;
    QByteArray received;
    std::optional<qint64> closedAt;  // ms after connecting
    QElapsedTimer clock;

private:
    void markClosed() {
        if (socket.isOpen()) received.append(socket.readAll());
        if (!closedAt) closedAt = clock.elapsed();
    }
};

}  // namespace testsupport
