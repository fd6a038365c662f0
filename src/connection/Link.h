#pragma once
// The one TCP connection to the switcher.
//
// DuRazizaLink turns an address text into host and port, opens the connection,
// watches it with a 1 s watchdog, reconnects with a back-off after every loss,
// writes commands in paced batches, coalesces continuous values and cuts the
// received byte stream into commands. All connection state lives on the link's
// own thread ("tavinor.link"); the four callbacks are delivered on the thread
// that created the link, in the order the link produces them.

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <chrono>
#include <functional>
#include <variant>

#include "connection/Wire.h"

// What the owner and the views see of the link.
class LinkState {
public:
    enum class Kind { connecting, connected, retrying, off };

    LinkState() = default;  // off
    static LinkState connecting(const QString& label) { return LinkState(Connecting{label}); }
    static LinkState connected(const QString& label) { return LinkState(Connected{label}); }
    static LinkState retrying(const QString& label, const QString& reason) {
        return LinkState(Retrying{label, reason});
    }
    static LinkState off() { return LinkState(); }

    Kind kind() const { return Kind(v_.index()); }
    // The switcher's label; empty for `off`.
    QString label() const;
    // Why the last attempt or connection failed; empty unless `retrying`.
    QString reason() const;

    friend bool operator==(const LinkState& a, const LinkState& b) { return a.v_ == b.v_; }
    friend bool operator!=(const LinkState& a, const LinkState& b) { return !(a == b); }

private:
    struct Connecting {
        QString label;
        bool operator==(const Connecting&) const = default;
    };
    struct Connected {
        QString label;
        bool operator==(const Connected&) const = default;
    };
    struct Retrying {
        QString label;
        QString reason;
        bool operator==(const Retrying&) const = default;
    };
    struct Off {
        bool operator==(const Off&) const = default;
    };
    template <class T>
    explicit LinkState(T v) : v_(std::move(v)) {}

    std::variant<Connecting, Connected, Retrying, Off> v_{Off{}};
};

// Every time the link works with. Tests pass shorter ones.
struct LinkTiming {
    using ms = std::chrono::milliseconds;
    // Repeating watchdog (reconnects, probes, silence and not-ready drops).
    ms watchdog{1000};
    // Wait before the next attempt after the n-th failure in a row; the last
    // entry holds for every later failure.
    QList<ms> backoff{ms(500), ms(1000), ms(2000), ms(3000), ms(5000)};
    // Silence on a ready connection after which a keep-alive probe goes out,
    // and the least time between two probes.
    ms probeAfter{2500};
    ms probeEvery{2000};
    // Silence on a ready connection after which it is dropped.
    ms silenceDrop{9000};
    // An attempt not ready this long after it began is dropped by the watchdog.
    ms notReadyDrop{7000};
    // TCP connection timeout of one attempt (name resolution included).
    ms connectTimeout{4000};
    // Pause after a write, and after a write that left 49 or more commands waiting.
    ms sendPause{2};
    ms backlogPause{20};
    // Coalescing window of `sendLatest`.
    ms coalesce{33};
    // Delay of the hand-over of received commands to the owner's thread.
    ms handover{16};
    // Most commands one hand-over passes to `onReceive`: the rest follow, in
    // order, on the next turns of the owner's event loop, so a flood leaves
    // that thread free for everything else between two batches (the Mixer
    // applies 2000 in well under a millisecond).
    int handoverBatch = 2000;
    // The same in memory: the bytes the commands of one hand-over take
    // (Wire::heldBytes) stop it after the command that reaches this, so a
    // flood of large commands also leaves that thread free between batches.
    qint64 handoverBytes = 256 * 1024;
    // Received commands not yet handed over keep at most this many bytes
    // (beside at most `rxPendingLimit` commands): past either, the oldest
    // are dropped, so a peer that sends faster than the owner takes cannot
    // grow the queue, whatever the size of its commands.
    qint64 rxPendingBytes = 8 * 1024 * 1024;
    // TCP keep-alive: idle time and probe interval (whole seconds), probe count.
    int keepAliveIdle = 2;
    int keepAliveInterval = 2;
    int keepAliveCount = 3;
};

class LinkWorker;

class DuRazizaLink final : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = 19010;
    static constexpr int outboxLimit = 6000;      // after a `send`
    static constexpr int rxPendingLimit = 20000;  // received, not yet handed over
    static constexpr int framesPerWrite = 48;
    static constexpr int backlogThreshold = 49;  // waiting commands that stretch the pause
    static constexpr int readLimit = 65536;      // bytes per read

    struct Address {
        QString host;
        quint16 port = defaultPort;
        bool operator==(const Address&) const = default;
    };

    // Trims blanks and line breaks, then splits at the last ":" when the text
    // holds no "::" and the rest is a decimal port from 0 to 65535; otherwise
    // the whole text is the host and the port is 19010.
    static Address parseAddress(const QString& address);
    // The host alone on port 19010, else host, ":" and port.
    static QString label(const QString& host, quint16 port);
    // The text of a POSIX error of a connection to `port`.
    static QString errorDescription(int posixError, quint16 port);
    // The text of a failed name resolution.
    static QString resolveErrorDescription();

    explicit DuRazizaLink(LinkTiming timing = {}, QObject* parent = nullptr);
    ~DuRazizaLink() override;

    DuRazizaLink(const DuRazizaLink&) = delete;
    DuRazizaLink& operator=(const DuRazizaLink&) = delete;

    // Set by the owner on its thread; read there when something is delivered.
    std::function<void(const LinkState&)> onState;
    std::function<void(const QList<Cmd>&)> onReceive;
    std::function<void()> onConnected;
    std::function<void(const QString&)> onLog;

    // Any thread; each returns at once and does its work on the link thread.
    void connect(const QString& address);
    void disconnect();
    void send(const QList<Cmd>& cmds);
    void sendLatest(const QString& key, const Cmd& cmd);
    // `send` of one command after withdrawing the value of `key` that still
    // waits for the coalescing flush (both on the link thread, so a waiting
    // older value can never follow the ordered one onto the wire).
    void sendOrdered(const QString& key, const Cmd& cmd);

    const LinkTiming& timing() const { return timing_; }

private:
    friend class LinkWorker;

    // Hand-over of received commands, shared with the link thread.
    struct Pending {
        QMutex lock;
        QList<Cmd> cmds;
        QList<qint64> bytes;  // Wire::heldBytes of each of `cmds`
        qint64 held = 0;      // their sum
        bool scheduled = false;
    };

    void deliverPending();

    const LinkTiming timing_;
    Pending rx_;
    QThread thread_;
    LinkWorker* worker_ = nullptr;
};
