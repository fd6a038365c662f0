#pragma once
// A TCP port a test keeps taken while nothing of its own listens on it.
//
// A port a test closes and opens again, or names as one where nothing listens,
// could be taken by another process in between. A HeldPort is a socket bound
// to the port that never listens: connection attempts are refused as on a
// closed port, no other process gets the port (the system hands it to no one
// who binds or connects without naming it), and a listener that names it (with
// SO_REUSEADDR, as every Qt server sets) opens on it at any time.
//
// A listener already on the port must have joined its group first (share()):
// then the HeldPort can take over before the listener closes.

#include <QHostAddress>

class HeldPort {
public:
    // `port` 0: a free port of its own.
    explicit HeldPort(quint16 port = 0, const QHostAddress& host = QHostAddress(QHostAddress::LocalHost));
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    bool ok() const { return fd_ >= 0; }
    quint16 port() const { return port_; }
    QString address() const;  // "<host>:<port>"

    // A free loopback port held until the process ends: where nothing of the
    // test listens, attempts are refused; a listener of the test (or of a
    // program it starts) may open on it.
    static quint16 untilExit();

    // Lets a HeldPort take the port of this listening socket (SO_REUSEPORT).
    static void share(qintptr listener);

private:
    int fd_ = -1;
    quint16 port_ = 0;
    QString host_;
};
