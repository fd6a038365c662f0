#pragma once
// Stand-in VISCA cameras for the camera search, on a private network: the
// process that serves them runs inside a network namespace of its own (made
// by tests/ptz/ptzsearch-harness.sh), where each camera's address is
// assigned. Never run them in the machine's own namespace.
//
// Each camera binds its own address (a wildcard socket would answer from the
// namespace's first address, so every reply would seem to come from one
// host): UDP 1259 for raw VISCA, UDP 52381 for Sony VISCA over IP, TCP 5678.
// The network enquiry is read by one socket on the wildcard address, UDP
// 52380 (a socket bound to a unicast address never sees a broadcast); each
// camera that answers it does so from a socket bound to its own address.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct NetCamera {
    QString ip;
    QByteArray rawReply;      // the answer on UDP 1259; empty: nothing listens there
    QByteArray sonyReply;     // the answer on UDP 52381; empty: nothing listens there
    bool tcp = false;         // accepts connections on TCP 5678 (and closes them)
    QByteArray enquiryReply;  // the answer to the network enquiry; empty: none
    // A flood, from the first enquiry on: `floodReplies` enquiry replies that
    // each name another address ("IPADR" 10.1.x.y) and `floodJunk` datagrams
    // of 3000 bytes to the searcher's raw socket, evenly spread over
    // `floodSpreadMs`, beginning `floodDelayMs` after the enquiry.
    int floodReplies = 0;
    int floodJunk = 0;
    int floodDelayMs = 0;
    int floodSpreadMs = 0;
};

namespace NetCameras {

inline constexpr quint16 rawPort = 1259, sonyPort = 52381, tcpPort = 5678, enquiryPort = 52380;

// A VISCA version answer, raw and in Sony framing.
QByteArray rawAnswer();
QByteArray sonyAnswer();
// An enquiry reply: 02, then "key:value" pieces each followed by FF, then 03.
QByteArray enquiryReply(const QList<QPair<QString, QString>>& fields);

// Serves `cameras` in this process until standard input ends or says "quit",
// or `limitMs` pass. Prints "READY" once every socket is bound, else
// "FAILED <reason>" and returns 1. Answers a line "count" with "COUNT <n>",
// n being every datagram and connection received so far (enquiries
// included), and reports "FLOOD <sent>" when a flood has ended.
int serve(const QList<NetCamera>& cameras, int limitMs);

}  // namespace NetCameras
