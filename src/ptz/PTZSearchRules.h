#pragma once
// The rules of the camera search that need no socket: which interfaces it
// probes, which hosts, when it pauses, what counts as an answer, how an
// enquiry reply is read, how results are recorded, ordered and named, and the
// status line. The scan (PTZSearchScan) applies them to what the network gives.
//
// Addresses are 32-bit numbers in host byte order inside the host list and
// dotted text everywhere else (tables, results).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "ptz/FoundCamera.h"

namespace PTZSearchRules {

// --- Interfaces -----------------------------------------------------------------

// One local network interface as the search sees it.
struct Interface {
    quint32 ip = 0;
    quint32 mask = 0;
    QString broadcast;  // dotted (ip OR NOT mask), computed, never read from the system

    friend bool operator==(const Interface&, const Interface&) = default;
};
Interface makeInterface(quint32 ip, quint32 mask);

// One entry of the system's interface address list, as the filter reads it.
struct InterfaceEntry {
    unsigned flags = 0;           // IFF_UP, IFF_BROADCAST, IFF_LOOPBACK ...
    int family = 0;               // AF_INET, AF_INET6 ...; 0: the entry has no address
    quint32 address = 0;          // IPv4 entries only
    std::optional<quint32> mask;  // none: the interface reports no netmask
};
// Up, broadcast-capable, not loopback, IPv4, not in 169.254.0.0/16; a missing
// mask counts as 255.255.255.0. The list keeps the system's order.
std::optional<Interface> usable(const InterfaceEntry& entry);
QList<Interface> usableInterfaces(const QList<InterfaceEntry>& entries);

// --- Addresses ------------------------------------------------------------------

// The four decimal byte values, most significant first, joined by ".".
QString ipString(quint32 address);
// A dotted IPv4 address exactly as inet_pton reads it (four decimal parts, no
// blanks, no leading zeros); anything else gives none.
std::optional<quint32> parseIPv4(const QString& text);
// Text that begins with "169.254." (link-local).
bool isLinkLocal(const QString& ip);

// --- Hosts and pacing -------------------------------------------------------------

struct HostList {
    QList<quint32> hosts;       // in probing order, each once
    int interfacesLeftOut = 0;  // interfaces not probed because of the bound
};
// Per interface in order: a mask with fewer than 22 bits becomes /24 around
// the interface's own address; /31 and /32 add nothing; otherwise every
// address from network + 1 to broadcast - 1 in ascending order except the
// interface's own. An address already listed is not listed again. An
// interface whose new hosts would take the list above `maxHosts` is not
// probed, nor is any after it.
HostList hostList(const QList<Interface>& interfaces, int maxHosts);
// The UDP probes pause after the host at `index` (counted from 0) when
// index mod `every` is every - 1: after the 64th host, not the 63rd.
bool pausesAfter(int index, int every);
// Sizes of the consecutive TCP batches for `hosts` hosts.
QList<int> batchSizes(int hosts, int batch);

// --- Answers ----------------------------------------------------------------------

// A datagram on the raw socket: more than 2 bytes, the first 90 to 9F.
bool isRawReply(const QByteArray& datagram);
// A datagram on the Sony socket: more than 8 bytes, contents not examined.
bool isSonyReply(const QByteArray& datagram);

// The fields of an enquiry reply: pieces cut at every FF (empty ones
// dropped), each reduced to its bytes 20 to 7E; leading colons skipped, the
// key runs to the next colon, the value is all after it (colons included). A
// piece without a colon after its key or with an empty value is ignored; a
// later piece with the same key replaces the earlier one.
QHash<QString, QString> enquiryFields(const QByteArray& datagram);

// An address a reply may name as a camera's: unicast, outside 0.0.0.0/8
// ("this network") and 127.0.0.0/8; multicast, the reserved 240.0.0.0/4 and
// the broadcast address never count.
bool isClaimableAddress(quint32 address);

struct EnquiryReply {
    QString ip;    // "IPADR" when it is a claimable dotted IPv4 address, else the sender
    QString name;  // "NAME" and "MODEL", the present non-empty ones, joined by " – "

    friend bool operator==(const EnquiryReply&, const EnquiryReply&) = default;
};
// None unless the fields hold "MAC" or "MODEL".
std::optional<EnquiryReply> enquiryReply(const QByteArray& datagram, const QString& sender);

// What the scan has heard, per address: the transports that answered and the
// name from an enquiry reply. Link-local addresses are never recorded, and at
// most `maxAddresses` distinct addresses are: a flood of enquiry replies each
// naming another address cannot grow the list without end.
class AnswerTable {
public:
    explicit AnswerTable(int maxAddresses = 1024) : max_(maxAddresses) {}

    // True when the address is in the table afterwards.
    bool add(const QString& ip, PTZCamera::Proto proto);
    // Replaces the name of an address in the table (an empty one too).
    void setName(const QString& ip, const QString& name);

    enum class Channel { raw, sony, enquiry };
    // One datagram from `sender` on the socket of `channel`, by the answer rules.
    void take(Channel channel, const QByteArray& datagram, const QString& sender);

    int size() const { return int(entries_.size()); }
    // New addresses turned away by the bound.
    int refused() const { return refused_; }

    // Every address but link-local ones, in natural order; the name, or
    // `defaultName` when there is none or it is empty; protos udp, sony, tcp.
    QList<FoundCamera> results(const QString& defaultName) const;

private:
    struct Entry {
        bool udp = false, sony = false, tcp = false;
        QString name;
    };
    QHash<QString, Entry> entries_;
    int max_;
    int refused_ = 0;
};

// --- Order and status ---------------------------------------------------------------

// Text order in which runs of digits compare by their numeric value:
// 10.0.0.9 before 10.0.0.10, 9.1.1.1 before 10.0.0.1.
bool naturalLess(const QString& a, const QString& b);
// "{0} Kamera(s) gefunden." with the count, or "Keine VISCA-Kamera gefunden.",
// translated.
QString statusText(int found);

}  // namespace PTZSearchRules
