#pragma once
// One whole camera search on the local IPv4 networks, blocking, on the
// calling thread (never the main thread). In this order:
//
//   enquiry     the network enquiry (02 "ENQ:network" FF 03) to UDP port 52380
//               of each enquiry target, then of each interface's broadcast
//   host list   per interface, bounded over all of them (PTZSearchRules::hostList)
//   UDP probes  to every host the raw VISCA version inquiry (81 09 00 02 FF) on
//               port 1259 and the same in Sony framing on port 52381; a pause
//               after every 64 hosts
//   TCP probes  a connect to port 5678 of every host, in batches of 200 with
//               one deadline each; nothing is written, the sockets are closed
//   listening   passes over the three UDP sockets until the window closes:
//               each drains at most 2000 datagrams (cut to 2048 bytes) and
//               applies the answer rules, then the pass pauses
//   result      PTZSearchRules::AnswerTable::results
//
// Sockets: non-blocking and close-on-exec; SO_BROADCAST on the three UDP
// sockets; one poll() over the pending TCP sockets (poll, not select: 200
// sockets plus the program's own can pass FD_SETSIZE). At most 200 TCP
// sockets and three UDP sockets are open at once. The TCP probes never write,
// so no SIGPIPE can arise. A socket that cannot be created is skipped with
// what it would send and read; sending errors and immediate connect results
// are ignored.
//
// `abort` ends the search early (at application exit): every wait looks at it
// at least every 20 ms. What was heard until then is the result.
//
// The guard: a search runs only where the guard allows it; otherwise it ends
// at once, sends nothing and finds nothing. The guard is the function given
// to setGuard() (the test programs refuse the machine's own network
// namespace), and, when the environment holds TAVINOR_PTZSEARCH_NETNS_ONLY, a
// refusal in the machine's own network namespace: that of process 1, or,
// where process 1's cannot be read, the one the variable names ("net:[…]",
// as the link /proc/<pid>/ns/net reads). Where neither is known, every
// namespace counts as the machine's.

#include <QList>
#include <QString>
#include <atomic>
#include <functional>

#include "ptz/FoundCamera.h"
#include "ptz/PTZSearchConfig.h"
#include "ptz/PTZSearchRules.h"

// What one search did, for tests and benchmarks.
struct PTZSearchReport {
    bool refused = false;  // the guard stopped it: nothing was sent
    int interfaces = 0;
    int interfacesLeftOut = 0;
    int hosts = 0;
    int enquiriesSent = 0;
    int udpProbesSent = 0;  // datagrams the system took, both probe sockets
    int tcpBatches = 0;
    int tcpConnected = 0;
    int datagramsRead = 0;
    int addressesRefused = 0;  // new addresses turned away by the bound
    qint64 udpMs = 0, tcpMs = 0, listenMs = 0, totalMs = 0;
};

namespace PTZSearchScan {

QList<FoundCamera> scan(const PTZSearchConfig& config, const std::atomic<bool>& abort,
                        PTZSearchReport* report = nullptr);

// The system's usable interfaces (getifaddrs through the rules' filter);
// empty when the list cannot be read.
QList<PTZSearchRules::Interface> interfaces();

// Process-wide; answers on the searching thread whether a search may run
// there. Set it before any search starts.
using Guard = std::function<bool()>;
void setGuard(Guard guard);
// The calling thread's network namespace ("net:[…]"), empty when unreadable.
QByteArray currentNetworkNamespace();
// The machine's own network namespace as described above; empty when unknown.
QByteArray machineNetworkNamespace();
// Whether the calling thread is in the machine's own network namespace. True
// also when either of the two is unknown.
bool inMachineNetworkNamespace();

}  // namespace PTZSearchScan
