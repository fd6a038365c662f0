#pragma once
// Stand-in VISCA cameras on ephemeral 127.0.0.1 ports for tests (or on an
// address of a network namespace the test made).
//
// Each runs on its own thread (a poll loop over POSIX sockets) and records
// every datagram or TCP chunk with its arrival time (steady clock, nowNs()) and
// the sender's port, which tells the connections apart.
//   udp   raw VISCA in datagrams; answers each command with an acknowledgement
//         and a completion (90 41 FF, 90 51 FF).
//   sony  Sony VISCA over IP; checks the header, that every new sender starts
//         with the reset, and that sequence numbers count up by one (wrapping);
//         answers the reset with a control reply and each command with an
//         acknowledgement and a completion carrying its sequence number.
//   tcp   raw VISCA on a stream; can answer every chunk with a number of bytes,
//         close or reset its connections, or stop listening.
// stop() closes the camera (datagrams are then refused by the system, TCP
// connection attempts too) but keeps its port taken; start() opens it again on
// that port.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class FakeCamera {
public:
    enum class Kind { udp, sony, tcp };

    struct Arrival {  // one datagram, or one chunk read from a stream
        qint64 atNs = 0;
        quint16 fromPort = 0;
        QByteArray bytes;
    };
    struct Message {  // one VISCA command as the camera understood it
        qint64 atNs = 0;
        quint16 fromPort = 0;
        QByteArray payload;    // the VISCA bytes (sony: after the header)
        quint32 sequence = 0;  // sony only
        bool reset = false;    // sony: the control message that resets the counter
    };

    explicit FakeCamera(Kind kind, quint16 port = 0);
    // Listening on `address` (IPv4) instead: a camera inside a network
    // namespace of the test's own, reached over a veth pair.
    FakeCamera(Kind kind, quint16 port, const QString& address);
    ~FakeCamera();
    FakeCamera(const FakeCamera&) = delete;
    FakeCamera& operator=(const FakeCamera&) = delete;

    static qint64 nowNs();

    bool ok() const { return port_ != 0; }
    Kind kind() const { return kind_; }
    quint16 port() const { return port_; }

    // Closing and opening the camera (same port number each time, held
    // in between).
    void stop();
    bool start();

    // TCP only.
    void setAnswerBytes(int n);  // answer every chunk with n bytes (0: silent)
    void closeClients();         // FIN
    void resetClients();         // RST
    // After reading a chunk that holds `trigger`, wait `delayMs` and then close
    // (FIN, or RST with `reset`) that connection, dropping what it has not
    // read; an empty trigger turns this off.
    void endAfter(const QByteArray& trigger, int delayMs, bool reset);
    int acceptedCount() const;
    int unreadByPeer() const;  // bytes sent on open connections that the peer has not read yet

    // What arrived.
    QList<Arrival> arrivals() const;
    // UDP: one per datagram; sony: one per well-formed message; TCP: each
    // connection's bytes cut after every FF.
    QList<Message> messages() const;
    QList<QByteArray> payloads() const;  // messages() without resets
    int messageCount() const;            // cheap: messages().size()
    Message message(int i) const;
    QStringList violations() const;  // sony: broken headers, missing reset, wrong sequence
    QList<quint16> senders() const;  // sender ports in order of their first arrival
    bool waitForPayloads(int n, int timeoutMs = 5000) const;
    void clear();

private:
    struct Client {
        int fd = -1;
        quint16 port = 0;
        QByteArray pending;  // TCP bytes not yet cut into messages
    };
    struct SonyPeer {
        bool reset = false;
        quint32 last = 0;
    };

    int bindPort(quint16 port) const;
    bool openSocket();
    void loop();
    void run(std::function<void()> job);  // on the camera's thread, waits
    void onDatagram();
    void onAccept();
    void onClient(Client& c);
    void record(quint16 from, const QByteArray& bytes, qint64 at);
    void reply(quint16 from, const QByteArray& bytes);
    void closeClient(Client& c, bool reset);

    const Kind kind_;
    quint16 port_ = 0;
    quint32 address_ = 0x7f000001;  // 127.0.0.1, host order
    int fd_ = -1;                   // the datagram socket or the listener
    int hold_ = -1;                 // while stopped: keeps the port taken
    int wake_[2] = {-1, -1};
    std::vector<Client> clients_;
    std::thread thread_;
    bool quit_ = false;

    mutable std::mutex lock_;  // guards what follows, and the job hand-over
    std::condition_variable done_;
    std::vector<std::function<void()>> jobs_;
    int answerBytes_ = 0;
    QByteArray endTrigger_;
    int endDelayMs_ = 0;
    bool endReset_ = false;
    int accepted_ = 0;
    QList<Arrival> arrivals_;
    QList<Message> messages_;
    QStringList violations_;
    QList<quint16> senders_;
    QHash<quint16, SonyPeer> sony_;
};
