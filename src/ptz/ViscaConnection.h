#pragma once
// One connection of the VISCA transport to one camera endpoint: a POSIX socket
// watched by Qt socket notifiers on the transport's thread. Internal to
// ViscaTransport; see there for how its states map onto the platform.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>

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
};

class ViscaConnection final : public QObject {
public:
    enum class End {
        failed,      // the camera cannot be reached: report it
        peerClosed,  // the TCP peer closed its stream: no report
    };
    // What is left when a connection ends: the messages none of whose bytes
    // were written and that may go out on a new connection (empty unless the
    // end was noticed by a write or is a peer close).
    using Ended = std::function<void(ViscaConnection*, End, std::deque<ViscaMessage> unsent)>;

    struct Counters {
        std::function<void(qint64 bytes)> replyRead;
    };

    // `failed` is the callback of the command that creates the connection.
    ViscaConnection(QString key, QString host, quint16 port, CameraProto proto, std::chrono::milliseconds timeout,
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
    void onWritable();
    void onReadable();
    void becomeReady();
    void flush();
    bool drainReplies();  // false when the connection ended
    void end(End how, bool keepUnsent);
    void closeSocket();

    const QString key_;
    const QString host_;
    const quint16 port_;
    const CameraProto proto_;
    std::function<void()> failed_;
    Ended ended_;
    Counters counters_;

    State state_ = State::idle;
    QTimer timeout_;
    int lookupId_ = -1;
    QList<QHostAddress> candidates_;
    int fd_ = -1;
    QSocketNotifier* readable_ = nullptr;
    QSocketNotifier* writable_ = nullptr;
    std::deque<ViscaMessage> queue_;
    qsizetype headWritten_ = 0;  // bytes of the first queued message already written (TCP)
};
