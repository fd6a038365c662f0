#pragma once
// ViscaTransport: carries VISCA commands to cameras over raw VISCA in UDP
// datagrams, raw VISCA on a TCP stream, or Sony VISCA over IP in UDP
// datagrams. One connection per endpoint (key "proto|ip|port"), reused for
// every command; replies are read and dropped, never evaluated; nothing is
// retransmitted.
//
// All socket work runs on the thread "tavinor.ptz". send() builds the key on
// the caller's thread and posts the rest, so commands reach a connection in
// call order. A connection that cannot reach its camera calls the callback of
// the command that created it, on the transport's thread.
//
// How the connections map onto this platform (POSIX sockets with Qt socket
// notifiers on the transport's thread; host names through QHostInfo):
//
//   waiting for a connection     messages queue in the connection, in call order, until it
//                                is connected: during the host look-up (a UDP socket cannot
//                                write while it looks up a name) and the TCP handshake.
//                                Nothing is dropped while waiting.
//   connected                    UDP: connect() on the datagram socket, at once after the
//                                address is known. TCP: the non-blocking connect completed.
//   failed (callback, the        - connection refused: TCP connect; on a connected UDP socket
//   connection is closed and       the camera's ICMP answer arrives as ECONNREFUSED on the
//   forgotten, what it still       next recv() or send()
//   holds is dropped and never   - host not found (look-up without an address)
//   replayed; the next command   - no route, host or network unreachable, network down
//   for the key opens a new        (connect, send or recv errors)
//   connection)                  - not connected within `connectTimeout` (Linux would keep a
//                                  SYN to a silent host pending for about two minutes)
//                                - TCP reset by the camera
//   a write that meets the       the failure is reported as above, and the commands of that
//   failure                      connection whose bytes were not yet written at all go out
//                                once more on a new connection, in order (so a stop sent
//                                after its move is not lost when the camera's refusal is
//                                only noticed by the stop's own write)
//   TCP peer closes its stream   the connection ends without a callback; unwritten commands
//                                go out on a new connection, later ones open one as needed
//   a TCP connection ends soon   a camera drops what it had not read when it resets or
//   after a stop was written     closes: a stop written within `stopRepeatWindow` before
//                                the end (and not followed by another command of its
//                                motion) goes out once more on a new connection, as does
//                                a stop not yet written however the connection ended
//   replies                      read in pieces of at most 4096 bytes and dropped (UDP too:
//                                the notifier that watches for errors also empties the
//                                socket, a notifier over unread datagrams fires without end)
//   a full socket buffer         commands wait in order until the socket is writable
//   a TCP link that goes down    bytes the camera has not acknowledged within
//                                `tcpDeliveryBound` end the connection (TCP_USER_TIMEOUT):
//                                reported as failed, nothing of it is resent; a command
//                                that waited for a handshake and was older than the bound
//                                when the system completed it (a link that is down holds
//                                the handshake up; a handshake still pending when a later
//                                command comes is started anew), or that is carried from a
//                                connection that ended, is dropped, stops excepted. So a
//                                preset pressed while the link is down never reaches the
//                                camera after it comes back. (Commands that only waited
//                                for this thread, or for a socket the camera reads, are
//                                kept: a camera that stops reading ends the connection by
//                                the same user time-out.)
//   shut-down                    every socket is closed at once, pending connects included;
//                                no callback runs once the transport is gone
//
// A host name that resolves to several addresses: IPv4 first; UDP uses the
// first, TCP tries them in turn.

#include <QByteArray>
#include <QString>
#include <QThread>
#include <chrono>

#include "ptz/CameraTransport.h"

class ViscaWorker;

struct ViscaTiming {
    // A connection not connected this long after it was opened has failed.
    std::chrono::milliseconds connectTimeout{5000};
    // A TCP connection that ends this soon after a stop was written to it
    // writes that stop again on a new connection.
    std::chrono::milliseconds stopRepeatWindow{250};
    // A command on TCP that the camera has not taken this long after this
    // transport's thread took it is never delivered: bytes it has not acknowledged end the connection
    // (the socket's user time-out, so the system stops resending them), and a
    // command that was older than this when the system completed the
    // handshake it waited for, or that is carried from a connection that
    // ended, is dropped. Stops are kept: a late stop cannot move a camera.
    std::chrono::milliseconds tcpDeliveryBound{1000};
    // A TCP handshake still pending this long when a command comes is started
    // anew at once (the system resends a lost SYN only after 1 s, then 3 s; a
    // handshake on a busy machine's loopback may take a few hundred ms).
    std::chrono::milliseconds handshakeRetry{500};
};

class ViscaTransport final : public CameraTransport {
public:
    explicit ViscaTransport(ViscaTiming timing = {});
    ~ViscaTransport() override;
    ViscaTransport(const ViscaTransport&) = delete;
    ViscaTransport& operator=(const ViscaTransport&) = delete;

    void send(const QByteArray& bytes, const QString& ip, quint16 port, CameraProto proto,
              std::function<void()> failed) override;

    // "sony|192.168.1.20|52381"
    static QString key(CameraProto proto, const QString& ip, quint16 port);
    // Sony VISCA over IP: 01 00, payload length, sequence number (big-endian), payload.
    static QByteArray sonyCommand(quint32 sequence, const QByteArray& payload);
    // 02 00 00 01 00 00 00 00 01: resets the camera's sequence counter.
    static QByteArray sonyReset();

    // Returns once every command sent before the call has been handed to its
    // socket or queued in its connection (benchmarks, tests).
    void sync();

    // Seam for tests: the sequence number last used on the key's current
    // connection becomes `last` (applied in order with the commands).
    void setLastSequence(const QString& key, quint32 last);

    // Counters, readable from any thread.
    struct Stats {
        qint64 opened = 0;        // connections created
        int open = 0;             // connections alive now
        qint64 repliesBytes = 0;  // reply bytes read and dropped
        qint64 largestRead = 0;   // largest single read of replies
    };
    Stats stats() const;

private:
    QThread thread_;
    ViscaWorker* worker_ = nullptr;
};
