/*
 * Holds the decisions of a camera search apart from its sockets: which interfaces and hosts to
 * probe, how to pace the probes, which datagrams count as answers and how the results are ordered.
 * Interface entries pass through usableInterfaces() to hostList(). Datagrams go through
 * AnswerTable::take(), which checks them by channel and gathers the transports and a name per
 * address, until results() turns the table into a sorted list. Numeric addresses are in host byte
 * order throughout, so masks and ranges are plain arithmetic.
 */
#include "ptz/PTZSearchRules.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <QSet>
#include <algorithm>
#include <bit>

#include "base/L10n.h"

namespace PTZSearchRules {

namespace {
constexpr quint32 kLinkLocalNet = 0xA9FE0000;  // 169.254.0.0/16
constexpr quint32 kSlash24 = 0xFFFFFF00;

// The contiguous mask of `bits` leading ones.
quint32 prefixMask(int bits) { return bits <= 0 ? 0 : bits >= 32 ? 0xFFFFFFFF : ~quint32(0) << (32 - bits); }

// ASCII digits alone; other Unicode digits are compared as ordinary characters in naturalLess().
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
}  // namespace

// --- Interfaces -----------------------------------------------------------------

Interface makeInterface(quint32 ip, quint32 mask) { return Interface{ip, mask, ipString(ip | ~mask)}; }

// Loopback, link-local and non-broadcast interfaces are passed over, as is one that is down. An
// entry without a mask is treated as a /24.
std::optional<Interface> usable(const InterfaceEntry& e) {
    if (e.family != AF_INET) return std::nullopt;
    if (!(e.flags & IFF_UP) || !(e.flags & IFF_BROADCAST) || (e.flags & IFF_LOOPBACK)) return std::nullopt;
    if ((e.address & 0xFFFF0000) == kLinkLocalNet) return std::nullopt;
    return makeInterface(e.address, e.mask.value_or(kSlash24));
}

QList<Interface> usableInterfaces(const QList<InterfaceEntry>& entries) {
    QList<Interface> out;
    for (const InterfaceEntry& e : entries)
        if (const auto i = usable(e)) out.append(*i);
    return out;
}

// --- Addresses ------------------------------------------------------------------

QString ipString(quint32 a) {
    return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xFF).arg((a >> 8) & 0xFF).arg(a & 0xFF);
}

std::optional<quint32> parseIPv4(const QString& text) {
    if (text.size() > 15) return std::nullopt;
    const QByteArray latin = text.toLatin1();
    in_addr a{};
    if (::inet_pton(AF_INET, latin.constData(), &a) != 1) return std::nullopt;
    // inet_pton stores network byte order; the range checks and ipString() need host order.
    return ntohl(a.s_addr);
}

bool isLinkLocal(const QString& ip) { return ip.startsWith(QLatin1String("169.254.")); }

// --- Hosts and pacing -------------------------------------------------------------

HostList hostList(const QList<Interface>& interfaces, int maxHosts) {
    HostList out;
    // Addresses taken from earlier interfaces, so that overlapping networks do not get a host
    // probed twice.
    QSet<quint32> listed;
    for (qsizetype k = 0; k < interfaces.size(); ++k) {
        const Interface& f = interfaces[k];
        // The mask is taken by its number of bits, so a mask that is not
        // contiguous cannot open a range wider than its prefix length says.
        const int bits = std::popcount(f.mask);
        const quint32 mask = bits < 22 ? kSlash24 : prefixMask(bits);
        if (bits >= 31) continue;  // /31 and /32: no hosts (and network + ~mask - 1 would wrap)
        const quint32 network = f.ip & mask;
        const quint64 last = quint64(network) + quint64(~mask) - 1;
        QList<quint32> fresh;
        for (quint64 a = quint64(network) + 1; a <= last; ++a)
            if (a != f.ip && !listed.contains(quint32(a))) fresh.append(quint32(a));
        // An interface is taken whole or not at all. The first one that does not fit ends the
        // list, even if a smaller one follows; if it is the second of three, interfacesLeftOut is
        // 2.
        if (out.hosts.size() + fresh.size() > maxHosts) {
            out.interfacesLeftOut = int(interfaces.size() - k);
            break;
        }
        for (quint32 a : fresh) listed.insert(a);
        out.hosts.append(fresh);
    }
    return out;
}

// With every = 64 the pauses fall after index 63, 127 and so on. The test for every > 0 comes
// first because it guards the modulo against zero.
bool pausesAfter(int index, int every) { return every > 0 && index % every == every - 1; }

// 450 hosts in batches of 200 give 200, 200 and 50. A batch of 0 or less returns an empty list, as
// the loop would make no progress with it.
QList<int> batchSizes(int hosts, int batch) {
    QList<int> out;
    if (batch <= 0) return out;
    for (int done = 0; done < hosts; done += batch) out.append(std::min(batch, hosts - done));
    return out;
}

// --- Answers ----------------------------------------------------------------------

bool isRawReply(const QByteArray& d) { return d.size() > 2 && (quint8(d[0]) & 0xF0) == 0x90; }

// Judged by length alone: 8 bytes are refused, 9 are accepted.
bool isSonyReply(const QByteArray& d) { return d.size() > 8; }

// Splits the datagram at 0xFF bytes and reads each piece as key, colon, value. Only the first
// colon after the key separates, so "MAC:00:11" gives the key MAC with the value "00:11". Pieces
// without a colon or without a value are skipped, and a repeated key keeps its last value.
QHash<QString, QString> enquiryFields(const QByteArray& datagram) {
    QHash<QString, QString> fields;
    for (const QByteArray& piece : datagram.split(char(0xFF))) {
        if (piece.isEmpty()) continue;
        QByteArray text;
        text.reserve(piece.size());
        // Keeps printable ASCII only, so framing bytes around a piece do not end up in its key and
        // no control characters reach a camera's name.
        for (char c : piece)
            if (quint8(c) >= 0x20 && quint8(c) <= 0x7E) text.append(c);
        qsizetype start = 0;
        while (start < text.size() && text[start] == ':') ++start;
        const qsizetype colon = text.indexOf(':', start);
        if (colon < 0) continue;
        const QByteArray value = text.mid(colon + 1);
        if (value.isEmpty()) continue;
        fields.insert(QString::fromLatin1(text.mid(start, colon - start)), QString::fromLatin1(value));
    }
    return fields;
}

bool isClaimableAddress(quint32 address) {
    const quint32 top = address >> 24;
    if (top == 0 || top == 127) return false;  // "this network", loopback
    if (top >= 224) return false;              // multicast, reserved, broadcast
    return true;
}

std::optional<EnquiryReply> enquiryReply(const QByteArray& datagram, const QString& sender) {
    const QHash<QString, QString> f = enquiryFields(datagram);
    // A reply must carry at least one of these fields with a value; enquiryFields() has already
    // dropped empty ones.
    if (!f.contains(QStringLiteral("MAC")) && !f.contains(QStringLiteral("MODEL"))) return std::nullopt;
    EnquiryReply r;
    // The address goes into the camera list, menus and drag payloads: only a
    // dotted IPv4 unicast address is taken from the reply (anyone may send
    // one). It may lie outside the probed networks.
    const std::optional<quint32> claimed = parseIPv4(f.value(QStringLiteral("IPADR")));
    // Written anew from the number, so a claimed address has a single spelling as a table key. A
    // missing, malformed or unclaimable address falls back to the sender.
    r.ip = claimed && isClaimableAddress(*claimed) ? ipString(*claimed) : sender;
    QStringList parts;
    for (const char* key : {"NAME", "MODEL"}) {
        const QString v = f.value(QString::fromLatin1(key));
        if (!v.isEmpty()) parts << v;
    }
    // NAME "Saal" and MODEL "X1" give "Saal – X1". With neither present the name stays empty and
    // results() puts in the default.
    r.name = parts.join(QStringLiteral(" – "));
    return r;
}

// Returns whether the address is in the table afterwards, so true also for one already known.
bool AnswerTable::add(const QString& ip, PTZCamera::Proto proto) {
    if (isLinkLocal(ip)) return false;
    auto it = entries_.find(ip);
    if (it == entries_.end()) {
        // The bound applies to new addresses; a known one still gains transports when the table is
        // full. refused_ counts refused calls, so the same address can count more than once.
        if (entries_.size() >= max_) {
            ++refused_;
            return false;
        }
        it = entries_.insert(ip, Entry{});
    }
    switch (proto) {
        case PTZCamera::Proto::udp:
            it->udp = true;
            break;
        case PTZCamera::Proto::sony:
            it->sony = true;
            break;
        case PTZCamera::Proto::tcp:
            it->tcp = true;
            break;
    }
    return true;
}

void AnswerTable::setName(const QString& ip, const QString& name) {
    const auto it = entries_.find(ip);
    if (it != entries_.end()) it->name = name;
}

void AnswerTable::take(Channel channel, const QByteArray& datagram, const QString& sender) {
    switch (channel) {
        case Channel::raw:
            if (isRawReply(datagram)) add(sender, PTZCamera::Proto::udp);
            return;
        case Channel::sony:
            if (isSonyReply(datagram)) add(sender, PTZCamera::Proto::sony);
            return;
        case Channel::enquiry:
            if (const auto r = enquiryReply(datagram, sender))
                if (add(r->ip, PTZCamera::Proto::sony)) setName(r->ip, r->name);
            return;
    }
}

QList<FoundCamera> AnswerTable::results(const QString& defaultName) const {
    QStringList ips;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
        if (!isLinkLocal(it.key())) ips << it.key();
    // The hash has no defined order; sorting makes equal tables give equal lists.
    std::sort(ips.begin(), ips.end(), naturalLess);
    QList<FoundCamera> out;
    out.reserve(ips.size());
    for (const QString& ip : ips) {
        const Entry& e = entries_[ip];
        FoundCamera f{ip, e.name.isEmpty() ? defaultName : e.name, {}};
        // This fixed order matters: the card model takes a camera over with the first entry.
        if (e.udp) f.protos << PTZCamera::Proto::udp;
        if (e.sony) f.protos << PTZCamera::Proto::sony;
        if (e.tcp) f.protos << PTZCamera::Proto::tcp;
        out << f;
    }
    return out;
}

// --- Order and status ---------------------------------------------------------------

bool naturalLess(const QString& a, const QString& b) {
    const qsizetype na = a.size(), nb = b.size();
    qsizetype i = 0, j = 0;
    while (i < na && j < nb) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Compare the runs by value: without leading zeros the longer run
            // is the larger number; of equal length the first differing digit decides.
            qsizetype ei = i, ej = j;
            while (ei < na && isDigit(a[ei])) ++ei;
            while (ej < nb && isDigit(b[ej])) ++ej;
            // Skips leading zeros but leaves at least one digit, so "000" compares as "0".
            qsizetype si = i, sj = j;
            while (si + 1 < ei && a[si] == u'0') ++si;
            while (sj + 1 < ej && b[sj] == u'0') ++sj;
            if (ei - si != ej - sj) return ei - si < ej - sj;
            for (qsizetype k = 0; k < ei - si; ++k)
                if (a[si + k] != b[sj + k]) return a[si + k] < b[sj + k];
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    // One text has run out: the one with less left over sorts first, "cam" before "cam1".
    if ((na - i) != (nb - j)) return na - i < nb - j;
    return a < b;  // equal by value ("01" and "1"): plain text order keeps the sort stable
}

QString statusText(int found) {
    return found > 0 ? L10n::trFormat("{0} Kamera(s) gefunden.", found) : L10n::tr("Keine VISCA-Kamera gefunden.");
}

}  // namespace PTZSearchRules
