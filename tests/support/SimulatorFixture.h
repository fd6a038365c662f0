#pragma once
// A simulated switcher on a free loopback port, started before and stopped
// after every test, plus a raw wire client that talks to it (or to any other
// switcher-protocol peer) over real TCP.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <optional>

#include "connection/Wire.h"
#include "simulator/Simulator.h"
#include "support/HeldPort.h"
#include "support/TestSupport.h"

namespace testsupport {

// A switcher-protocol client on the main thread: sends commands, collects
// every command it receives.
class WireClient {
public:
    WireClient() = default;
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    bool connectTo(quint16 port, const QHostAddress& host = QHostAddress(QHostAddress::LocalHost),
                   int timeoutMs = 5000) {
        socket.connectToHost(host, port);
        return waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs);
    }
    bool isConnected() const { return socket.state() == QAbstractSocket::ConnectedState; }
    void close() { socket.abort(); }

    void sendRaw(const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    }
    void send(const Cmd& c) {
        const auto frame = Wire::pack(c);
        if (frame) sendRaw(*frame);
    }
    void send(const QString& id, const QString& type, const QList<JV>& value = {}) { send(Cmd(id, type, value)); }

    // Reads whatever has arrived; returns the number of new commands.
    qsizetype pump() {
        buffer.append(socket.readAll());
        const auto un = Wire::unpack(buffer);
        received.append(un.cmds);
        return un.cmds.size();
    }
    // Waits until at least `n` commands have been received in total.
    bool waitForCount(qsizetype n, int timeoutMs = 5000) {
        return waitUntil(
            [&] {
                pump();
                return received.size() >= n;
            },
            timeoutMs);
    }
    // Waits for the first command not yet matched or forgotten that matches;
    // it and everything before it count as taken.
    std::optional<Cmd> waitFor(const std::function<bool(const Cmd&)>& match, int timeoutMs = 5000) {
        std::optional<Cmd> hit;
        waitUntil(
            [&] {
                pump();
                for (qsizetype i = taken; i < received.size(); ++i)
                    if (match(received[i])) {
                        hit = received[i];
                        taken = i + 1;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return hit;
    }
    std::optional<Cmd> waitFor(const QString& id, const QString& type, int timeoutMs = 5000) {
        return waitFor([&](const Cmd& c) { return c.id == id && c.type == type; }, timeoutMs);
    }
    // Sends one "get" and waits for its answer.
    std::optional<Cmd> ask(const QString& id, const QList<JV>& value = {}, int timeoutMs = 5000) {
        send(id, QStringLiteral("get"), value);
        return waitFor(id, QStringLiteral("get"), timeoutMs);
    }
    // Everything received from now on counts as new for `waitFor`.
    void forget() {
        pump();
        taken = received.size();
    }
    // Commands received after those already matched or forgotten.
    QList<Cmd> fresh() {
        pump();
        return received.mid(taken);
    }

    QTcpSocket socket;
    QByteArray buffer;
    QList<Cmd> received;
    qsizetype taken = 0;
};

// A simulator on a free port of 127.0.0.1 for each test. The port stays the
// test's own while the simulator is stopped (held, refusing), and a start
// opens on it again: a link that tries again never meets another program.
class SimulatorFixture : public ::testing::Test {
protected:
    // Override to pass a clock of the test's own.
    virtual MixerSimulator::Options simulatorOptions() const {
        MixerSimulator::Options o;
        o.port = heldPort_.port();
        return o;
    }

    void SetUp() override {
        sim = std::make_unique<MixerSimulator>(simulatorOptions());
        ASSERT_TRUE(sim->start());
        ASSERT_NE(sim->port(), 0);
    }
    void TearDown() override {
        if (sim) sim->stop();
        sim.reset();
    }

    quint16 port() const { return sim->port(); }
    // The address text a switcher link takes: "127.0.0.1:<port>".
    QString address() const { return QStringLiteral("127.0.0.1:") + QString::number(port()); }

    // A new raw client connected to the simulator.
    std::unique_ptr<WireClient> connectClient() {
        auto c = std::make_unique<WireClient>();
        const int before = sim->clientCount();
        EXPECT_TRUE(c->connectTo(port()));
        EXPECT_TRUE(waitUntil([&] { return sim->clientCount() > before; }));
        return c;
    }

    HeldPort heldPort_;
    std::unique_ptr<MixerSimulator> sim;
};

}  // namespace testsupport
