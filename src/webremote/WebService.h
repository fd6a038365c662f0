#pragma once
// The web remote's listener and connections, on the thread "tavinor.web".
//
// One listener at a time, on one port of the address it is given (address
// reuse allowed). Each accepted connection is read until its request head is
// complete; the head's target goes to the owner on the owner's thread, and the
// answer the owner sends back is written as one message, after which the
// connection is closed. Bytes after the head are never taken as a request.
// A peer that ends its side of the stream once its head is sent (a
// half-close) still gets its answer; a reset ends the connection at once.
//
// Limits that keep a device on the network from holding the service:
// at most `maxConnections` open connections (fewer when the process may not
// open that many descriptors; the soft limit is raised towards the hard one
// first) and at most `maxPerPeer` from one peer address. A request whose
// target carries the right key (`setKey`) is keyed; one whose head is whole
// without it is unkeyed; one still sending its head is unfinished. What a
// newcomer sent before it is accepted counts: a phone sends its request at
// once. Unkeyed and unfinished ones together hold at most `maxConnections -
// keyedOnly` places: the last `keyedOnly` are left to keyed requests.
//
// No connection is closed before its first-read time (`fairFirstReadMs`,
// time for a peer to send its request once connected) to make room: a phone
// whose browser sends its request a little after connecting keeps its place.
// A newcomer is taken only once a place is free for it among the places for
// all; until one can be made, newcomers wait in the system's listen queue
// (`listenBacklog`), untaken and unclosed, until a connection ends or a
// head's first-read time has passed. To make a place (among the places for
// all, at all, or at the newcomer's address), one connection gives way: an
// unkeyed request, oldest first; then (for a place outside those for all) a
// keyed one already answered and only waiting for the peer's close; then a
// head that has not sent its whole request within its first-read time,
// whatever its address: of the address holding most places for all, its
// oldest first. Such a head is read once more first (its rest may have come
// meanwhile) and spared when that makes it keyed. At its address only that
// address's own connections give way; when none can, the newcomer is closed
// once it is taken. A connection that has not sent its whole head within
// `headTimeoutMs` is closed without an answer, as is one that sends more
// than `maxHead` bytes without a blank line. After the answer the connection
// waits at most `lingerMs` for the peer to close its side, so that unread
// bytes it sent never turn into a reset that would destroy the answer on its
// way.
//
// Keyed requests go to the owner at once; unkeyed ones one at a time, the
// next once the owner has answered the last, so a phone's request never
// waits behind a queue of requests without the key.
//
// The listener and the connections are plain non-blocking sockets watched by
// socket notifiers: a Qt socket takes the end of the peer's stream for the
// end of the connection, which would lose the answer to a half-closed one,
// and a Qt listener takes every connection the system holds each time it is
// woken, where the service must leave some waiting.
//
// All members are called on the service's own thread; results reach the owner
// through the callbacks, each posted to the owner's thread.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <deque>
#include <map>

class QSocketNotifier;
class QTimer;

struct WebServiceLimits {
    int readChunk = 8192;       // bytes taken from a connection per read
    int maxHead = 16384;        // more than this without a blank line: closed
    int headTimeoutMs = 10000;  // the whole head must arrive within this
    // Open at once, all peers together: a crowd of a thousand connections
    // that never send their request still leaves places to phones.
    int maxConnections = 1088;
    int maxPerPeer = 16;  // open at once from one peer address
    int keyedOnly = 64;   // of maxConnections, places only keyed requests take
    int lingerMs = 2000;  // after the answer, for the peer to close
    // How long an unfinished head is safe from giving way: time for a peer
    // to send its request once connected.
    int fairFirstReadMs = 250;
    // Connections the system queues for the service: every one a crowd of
    // devices keeps trying while this thread works through the queue or
    // while no place is free. Past it the system drops an attempt, whose
    // sender then waits a second or more before it tries again.
    int listenBacklog = 1024;
    // Descriptors left to the rest of the program beside the places: when
    // the process may not open `maxConnections` more than it has open, the
    // places shrink (the places of the keyed in proportion).
    int spareDescriptors = 256;
};

class WebService final : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        // Each runs on the owner's thread (posted through `owner`).
        std::function<void(quint64 generation, quint16 port)> ready;
        std::function<void(quint64 generation)> failed;
        std::function<void(quint64 connection, const QString& target)> request;
    };

    WebService(QObject* owner, Callbacks callbacks, WebServiceLimits limits);
    ~WebService() override;

    // Opens a listener; drops the current one first. Reports `ready` or `failed`.
    void listen(quint64 generation, const QHostAddress& address, quint16 port);
    // Closes the listener of that generation (no-op for another one).
    // Accepted connections run to their end.
    void stopListening(quint64 generation);
    // The answer to a connection's request (ignored when it is gone).
    void answer(quint64 connection, const QByteArray& bytes);
    // Closes everything (before the thread ends).
    void shutdown();
    // The access key requests are sorted by; empty: none is keyed. The owner
    // still checks every request's key itself.
    void setKey(const QString& key) { key_ = key; }

    // Counts for tests and the benchmark (service thread only).
    int openConnections() const { return int(connections_.size()); }
    // The places of the current listener, all and those of the keyed.
    int places() const { return places_; }
    int keyedPlaces() const { return keyedOnly_; }

    // The places within a descriptor limit (`descriptors`, 0: none) when
    // `open` descriptors are in use: `maxConnections`, or fewer so that
    // `spareDescriptors` stay free; the keyed places shrink in proportion.
    struct Places {
        int all = 0;
        int keyedOnly = 0;
    };
    static Places placesWithin(const WebServiceLimits& limits, qint64 descriptors, qint64 open);

    // The address a peer counts under: an IPv4 peer reached over an IPv6
    // socket counts as its IPv4 address.
    static QString peerKey(const QHostAddress& address);

private:
    enum class Phase { reading, answering, writing, lingering };
    // What the head told: nothing yet, the right key, or none or a wrong one.
    enum class Kind { unfinished, keyed, unkeyed };
    struct Connection {
        int fd = -1;
        QString peer;
        QSocketNotifier* readable = nullptr;
        QSocketNotifier* writable = nullptr;
        QTimer* timer = nullptr;
        QByteArray buffer;  // the head so far, then the answer
        qsizetype sent = 0;
        Phase phase = Phase::reading;
        Kind kind = Kind::unfinished;
        qint64 acceptedMs = 0;  // steady clock
    };

    // The listener woke: takes waiting connections while a place can be made.
    void takeWaiting();
    bool newcomerWaiting() const;
    // Makes a place for a newcomer that has not sent its request yet, if one
    // can be made.
    bool makeRoomForNewcomer();
    // Leaves newcomers in the listen queue until a place can be made.
    void holdBacklog();
    void resumeAccepting();
    void dropListener();
    // Raises the process's descriptor limit for the places, and sets them.
    void planPlaces();
    void accept(int fd, const QString& peer);
    // What a newcomer has sent so far tells about it, without taking it.
    Kind peek(int fd);
    // Where a connection gives way to a newcomer from `newcomer`.
    enum class Room {
        atAddress,  // the newcomer's address is full: its own connections
        forAll,     // the places for all are full: any but the keyed
        any,        // every place is taken: any but a keyed one not yet answered
    };
    // Closes one connection to make a place for a newcomer (see above).
    bool makeRoom(const QString& newcomer, Room room);
    void postUnkeyed();
    bool keyed(const QString& target) const;
    void read(quint64 id);
    void write(quint64 id);
    void finishWrite(quint64 id);
    void close(quint64 id);
    template <typename F>
    void post(F&& f);

    QObject* owner_;
    Callbacks callbacks_;
    WebServiceLimits limits_;
    int listenFd_ = -1;
    QSocketNotifier* listener_ = nullptr;
    // Wakes the listener again after a pause (a full process, or a held queue).
    QTimer* resume_ = nullptr;
    bool holding_ = false;  // newcomers left in the listen queue for a place
    int places_ = 0;
    int keyedOnly_ = 0;
    quint64 generation_ = 0;
    quint64 nextConnection_ = 1;
    std::map<quint64, Connection> connections_;  // by id: oldest first
    QHash<QString, int> perPeer_;
    QHash<QString, int> forAllAt_;  // places for all each address holds
    int keyedCount_ = 0;  // connections of Kind::keyed
    QString key_;
    // Unkeyed requests waiting for the owner, oldest first, and the one the
    // owner has (0: none).
    std::deque<quint64> unkeyedWaiting_;
    QByteArray peekBuffer_;
    quint64 unkeyedWithOwner_ = 0;
};
