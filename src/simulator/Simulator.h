#pragma once
// The built-in simulated switcher: a TCP server on the loopback interface that
// speaks the switcher wire format, answers reads from an in-memory demo state
// and pushes every write to all connected clients.
//
// All state lives on the thread "tavinor.simulator". `start()` and `stop()` may be
// called from any other thread and block until the simulator thread has done
// the work. Nothing is persisted: every start that opens a new listener rebuilds
// the demo state (SimulatorRules, which also holds the rules of every answer).
//
// Heavy or bad clients: each turn of the simulator's event loop reads and
// answers at most 64 KiB of one client, so answers and pushes to the others go
// out in between. A client's unsent output holds at most one push per state
// key: a newer push of the key replaces the waiting one in its place, while
// answers keep their order.
//
// Every client is served at its own pace. While a client's unsent output is
// full (half of `Options::maxPendingOutput`), its own commands wait unread in
// its socket. A write of another client waits for that full output only while
// the full client keeps up: once a write has waited `Options::holdMs` for it,
// it lags, and writes go on without it (its pushes are replaced per key as it
// falls behind) until its output reaches the brim (three quarters of the
// limit); it keeps up again once it has taken a quarter of the limit and its
// output is below a quarter. So a writer faster than every reader is slowed
// to the readers' pace, while a slow reader holds nobody's writes for longer
// than `holdMs` until pushes alone fill its output to the brim (then, unless
// it reads, it is let go within about `stallMs`, below).
//
// A client whose output stays above a quarter of the limit for
// `Options::stallMs` and takes less than `Options::stallShare` of what waited
// for it at the start of that time reads too slowly to be kept and is
// disconnected, as is one whose unsent output still passes
// `Options::maxPendingOutput`. A client connecting from the same address
// within `Options::reconnectHoldOffMs` of such a drop starts out lagging:
// coming back at once, it holds no one's writes until it has shown it reads.

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>

#include "connection/StateBound.h"

class QThread;
class QObject;

class MixerSimulator final {
public:
    static constexpr quint16 defaultPort = 19110;

    struct Options {
        // Port of the listener on 127.0.0.1; 0 picks a free one (see `port()`).
        quint16 port = defaultPort;
        // Current time in seconds since 1 January 2001, UTC. Drives the
        // recording duration and the meter levels. Called on the simulator
        // thread; empty means the system clock.
        std::function<double()> clock;
        // Output waiting for one client, in bytes, beyond which the client is
        // taken to have stopped reading and is disconnected (with a debug-log
        // line); the other clients carry on.
        qint64 maxPendingOutput = 4 * 1024 * 1024;
        // How long a client's output may stay full while it takes less than
        // `stallShare` of it before it is taken to have stopped reading (or
        // to read too slowly to be kept) and is disconnected.
        int stallMs = 3000;
        double stallShare = 0.125;
        // How long a write waits for another client's full output before it
        // goes on without that client.
        int holdMs = 50;
        // How long after a client was disconnected for not reading a new
        // client from its address holds no one's writes at the half mark.
        int reconnectHoldOffMs = 10000;
        // Ids whose answers to a read go out this many milliseconds late
        // (tests: a switcher slow to tell its lists); empty: all at once.
        QHash<QString, int> answerDelayMs = {};
        // Keys outside the catalog's own that writes may add to the demo
        // state; a write of a further one is dropped (SimulatorRules).
        int maxExtraKeys = StateBound::defaultMaxExtras;
    };

    MixerSimulator();
    explicit MixerSimulator(Options options);
    ~MixerSimulator();
    MixerSimulator(const MixerSimulator&) = delete;
    MixerSimulator& operator=(const MixerSimulator&) = delete;

    // The application's one simulator, created on first use; it lives until
    // the application object goes away.
    static MixerSimulator& shared();
    // How the application's Mixer starts and stops the shared simulator:
    // start returns the port it serves on.
    static quint16 startShared(quint16 port);
    static void stopShared();

    // While not serving: resets the demo state and opens the listener on the
    // configured port (or `port`). While serving: nothing at all happens.
    // True when the simulator serves afterwards.
    bool start();
    bool start(quint16 port);
    // Closes the listener and every client connection. The demo state stays
    // until the next start resets it. Harmless when not serving.
    void stop();

    bool isServing() const { return boundPort_.load() != 0; }
    // The port the listener is bound to; 0 while not serving.
    quint16 port() const { return boundPort_.load(); }
    // Number of clients currently connected.
    int clientCount() const { return clientCount_.load(); }
    // Output written to the clients and not yet taken by the system, in bytes,
    // all clients together; 0 while not serving.
    qint64 pendingOutput() const;
    // Writes of keys outside the catalog's own dropped past the cap, since
    // the simulator was made.
    qint64 droppedKeys() const;

    // The system clock in the form `Options::clock` expects.
    static double systemClock();

private:
    void onQueue(const std::function<void()>& work) const;
    void shutdown();

    Options options_;
    QThread* queue_ = nullptr;
    QObject* worker_ = nullptr;
    std::atomic<quint16> boundPort_{0};
    std::atomic<int> clientCount_{0};
};
