#pragma once
// One connection of the VISCA transport to one camera endpoint: a POSIX socket
// watched by Qt socket notifiers on the transport's thread. Internal to
// ViscaTransport; see there for how its states map onto the platform.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

#include "connection/CameraProto.h"

class QHostInfo;
class QSocketNotifier;

// One command waiting in a connection: the bytes as they go on the wire, the
// camera's payload (to frame it anew on another connection) and the callback
// handed in with it.
struct ViscaMessage {
    QByteArray wire;
    QByteArray payload;
    std::function<void()> failed;
    bool control = false;  // the Sony reset: never carried to another connection
    bool carried = false;  // already moved once from a connection that ended
    // When the transport's thread took it (the age the delivery bound is measured by).
    std::chrono::steady_clock::time_point sentAt = std::chrono::steady_clock::now();
};

class ViscaConnection final : public QObject {
public:
    enum class End {
        failed,      // the camera cannot be reached: report it
        peerClosed,  // the TCP peer closed its stream: no report
    };
    // What is left when a connection ends: the messages that may go out on a
    // new connection, in order. Those none of whose bytes were written, when
    // the end was noticed by a write or is a peer close. On a TCP connection
    // that was connected, also the stops: those written within the repeat
    // window whose motion nothing written later changed (first), and those
    // not yet written however the end came. A camera that resets or closes
    // right after a move drops what it had not read yet, and a stop may be
    // sent twice without harm.
    using Ended = std::function<void(ViscaConnection*, End, std::deque<ViscaMessage> unsent)>;

    struct Counters {
        std::function<void(qint64 bytes)> replyRead;
    };

    // `failed` is the callback of the command that creates the connection.
    struct Limits {
        std::chrono::milliseconds connectTimeout;
        std::chrono::milliseconds stopRepeatWindow;
        std::chrono::milliseconds deliveryBound;   // TCP only
        std::chrono::milliseconds handshakeRetry;  // TCP only
    };
    ViscaConnection(QString key, QString host, quint16 port, CameraProto proto, Limits limits,
                    std::function<void()> failed, Ended ended, Counters counters, QObject* parent);
    ~ViscaConnection() override;

    const QString& key() const { return key_; }
    const QString& host() const { return host_; }
    quint16 port() const { return port_; }
    CameraProto proto() const { return proto_; }
    const std::function<void()>& failedCallback() const { return failed_; }
    bool isTcp() const { return proto_ == CameraProto::tcp; }
    bool isOver() const { return state_ == State::over; }

    // Opens the socket (look-up first for a host name). May end the
    // connection before it returns.
    void start();
    // Queues one message; writes at once when connected.
    void enqueue(ViscaMessage message);
    // Closes without any callback (shut-down).
    void close();

private:
    enum class State { idle, resolving, connecting, ready, over };

    void resolved(const QHostInfo& info);
    void connectNext();
    bool connectTo(const QHostAddress& a);  // false when this address cannot be tried
    // TCP: a command older than the delivery bound is not written any more (stops excepted).
    bool stale(const ViscaMessage& m, std::chrono::steady_clock::time_point at) const;
    // Before the first write: drops the commands that were stale when the
    // handshake completed (`doneAt`), and those carried from an ended
    // connection that are stale now.
    void dropStale(std::chrono::steady_clock::time_point doneAt);
    void onWritable();
    void onReadable();
    void becomeReady();
    void flush();
    bool drainReplies();  // false when the connection ended
    void end(End how, bool keepUnsent);
    void written(const ViscaMessage& m);
    void closeSocket();

    // The last stop written per motion (pan-tilt, zoom, focus), while no
    // later command of that motion was written.
    struct WrittenStop {
        ViscaMessage message;
        std::chrono::steady_clock::time_point at;
        quint64 order = 0;
    };

    const QString key_;
    const QString host_;
    const quint16 port_;
    const CameraProto proto_;
    const std::chrono::milliseconds stopWindow_;
    const std::chrono::milliseconds deliveryBound_;
    const std::chrono::milliseconds handshakeRetry_;
    std::function<void()> failed_;
    Ended ended_;
    Counters counters_;

    State state_ = State::idle;
    QTimer timeout_;
    int lookupId_ = -1;
    QList<QHostAddress> candidates_;
    QHostAddress attempt_;  // the address of the pending TCP handshake
    std::chrono::steady_clock::time_point attemptAt_;
    int fd_ = -1;
    QSocketNotifier* readable_ = nullptr;
    QSocketNotifier* writable_ = nullptr;
    std::deque<ViscaMessage> queue_;
    qsizetype headWritten_ = 0;  // bytes of the first queued message already written (TCP)
    std::array<std::optional<WrittenStop>, 3> stops_;
    quint64 writes_ = 0;
};
