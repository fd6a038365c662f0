#pragma once
// What one camera search uses: probe ports, enquiry targets, the interface
// list, its pauses and deadlines, and its bounds. The defaults are the
// search's own values; tests shorten the times or hand it interfaces.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "ptz/PTZSearchRules.h"

struct PTZSearchConfig {
    // Probe ports: the default ports of the three transports, and the port of
    // the network enquiry.
    quint16 rawPort = 1259;
    quint16 sonyPort = 52381;
    quint16 tcpPort = 5678;
    quint16 enquiryPort = 52380;
    // The enquiry goes to these addresses first (the first one even when no
    // interface is usable), then to each interface's broadcast address.
    QStringList enquiryTargets{QStringLiteral("255.255.255.255")};
    // The interfaces to probe; null: the system's list.
    std::function<QList<PTZSearchRules::Interface>()> interfaces;

    // Pacing and deadlines, in milliseconds.
    int pauseEvery = 64;  // the UDP probes pause after every this many hosts ...
    int pauseMs = 15;     // ... this long
    int tcpBatch = 200;   // TCP probes open at once
    int tcpDeadlineMs = 600;
    int listenMs = 1200;  // the listening window after the TCP probes
    int passMs = 60;      // pause between two passes over the sockets

    // Bounds.
    int drainLimit = 2000;     // datagrams read from one socket in one pass
    int datagramBytes = 2048;  // a longer datagram is cut
    // Hosts probed in one search, over all interfaces (four /22 networks).
    // Bridges and tunnels can bring many interfaces; those past the bound
    // are not probed.
    int maxHosts = 4096;
    // Distinct addresses recorded in one search.
    int maxAddresses = 1024;

    // The longest a search over `hosts` hosts takes: the pauses of the UDP
    // probes, one deadline per TCP batch, the listening window and one more
    // pass pause. For a /24 with one own address (253 hosts) about 2.5 s,
    // /23 3.2 s, /22 5.1 s.
    int budgetMs(int hosts) const;
    // The bound of any search: maxHosts hosts. With the defaults 4096 hosts
    // make 64 pauses of 15 ms, 21 TCP batches of at most 0.6 s, 1.2 s of
    // listening and one 60 ms pass pause: 14.82 s, plus the enquiry and the
    // interface list, which do not wait.
    int longestMs() const { return budgetMs(maxHosts); }
};
