#pragma once
// A stand-in switcher on an ephemeral 127.0.0.1 port for tests.
//
// It runs on its own thread, so it receives and timestamps bytes while the test
// thread waits or is busy. Every chunk read from a client is recorded with its
// arrival time (steady clock, see nowNs()). It stays silent unless told to send
// or given a reply rule. It can stop listening (connections are then refused),
// listen again on the same port, close or reset its clients, and send raw bytes
// (garbage, split or damaged frames).
//
// StalledListener is a port whose listen queue is full, so a connection attempt
// to it neither completes nor fails.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <functional>

#include "connection/Wire.h"

class FakeSwitcherCore;

class FakeSwitcher {
public:
    struct Chunk {
        qint64 atNs = 0;     // arrival time, nowNs() clock
        int connection = 0;  // 1 for the first accepted connection, 2 for the next ...
        QByteArray bytes;
    };
    struct Frame {
        qint64 atNs = 0;
        int connection = 0;
        Cmd cmd;
    };

    FakeSwitcher();
    ~FakeSwitcher();
    FakeSwitcher(const FakeSwitcher&) = delete;
    FakeSwitcher& operator=(const FakeSwitcher&) = delete;

    static qint64 nowNs();  // steady clock in nanoseconds

    quint16 port() const { return port_; }
    QString address() const;  // "127.0.0.1:<port>"

    // Listening. refuse() closes the listener (attempts are refused) and
    // keeps the port taken; listen() opens it again on the same port. Both
    // return when done.
    void refuse();
    bool listen();
    bool isListening() const;

    // Clients. closeClients() ends every connection with FIN, resetClients()
    // with RST. Both return when done.
    void closeClients();
    void resetClients();
    int acceptedCount() const;  // connections accepted so far
    int openCount() const;      // connections currently open

    // Waits until a client is open (accepting runs on the switcher's thread and
    // may lag behind the peer seeing its connection ready).
    bool waitForClient(int timeoutMs = 5000) const;

    // Sends to the newest open client, waiting up to 2 s for one (no-op if none
    // comes); returns when written.
    void sendBytes(const QByteArray& bytes);
    void sendCmds(const QList<Cmd>& cmds);

    // Floods the newest open client (waiting up to 2 s for one): as fast as
    // its connection takes them, frames made by `next(n)` for n = 0, 1, 2 …
    // (several frames a call are fine), until stopFlood(). Replies still go
    // out in between. floodCalls() counts the calls made so far.
    void flood(std::function<QByteArray(qint64 n)> next);
    void stopFlood();
    qint64 floodCalls() const;

    // Called on the switcher's thread for every complete frame received; the
    // returned bytes (may be empty) are written back to that client.
    void setReply(std::function<QByteArray(const Cmd&)> reply);

    // What arrived so far.
    QList<Chunk> chunks() const;
    QList<Frame> frames() const;  // cut from each connection's byte stream
    QList<Cmd> cmds() const;
    int droppedFrames() const;  // damaged frames the link sent (should stay 0)
    void clearRecords();
    // Off: what arrives is answered (and damaged frames counted) but not
    // kept, so that a long run's stand-in does not grow. On by default.
    void setRecording(bool on);

    // Frame helpers for tests.
    static QByteArray frame(const Cmd& cmd);
    static QByteArray damagedFrame(const Cmd& cmd);  // one payload byte changed

private:
    friend class FakeSwitcherCore;
    QThread thread_;
    FakeSwitcherCore* core_ = nullptr;
    quint16 port_ = 0;

    mutable QMutex lock_;
    QList<Chunk> chunks_;
    QList<Frame> frames_;
    int dropped_ = 0;
    bool recording_ = true;
    qint64 floodCalls_ = 0;
    int accepted_ = 0;
    int open_ = 0;
    std::function<QByteArray(const Cmd&)> reply_;
};

class StalledListener {
public:
    StalledListener();  // listens on 127.0.0.1:0 and fills the queue
    ~StalledListener();
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;

    bool ok() const { return ok_; }  // false: the queue could not be filled
    quint16 port() const { return port_; }
    QString address() const;

private:
    int listenFd_ = -1;
    QList<int> fillers_;
    quint16 port_ = 0;
    bool ok_ = false;
};
