/*
 * Picks one IPv4 address of this machine, preferring a physical network card. find() passes a
 * fresh snapshot from systemEntries(), one Entry per IPv4 address, to choose(), which reads
 * nothing but that list and so also works on hand-made entries.
 */
#include "connection/LocalAddress.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace LocalAddress {

bool isVirtualName(const QString& name) {
    // Matching is by case-sensitive prefix: "br-12ab" counts as virtual, "br0" does not.
    static const char* const prefixes[] = {"docker",  "veth",  "br-", "virbr",  "lxcbr",  "lxdbr",
                                           "vboxnet", "vmnet", "cni", "podman", "flannel"};
    for (const char* p : prefixes)
        if (name.startsWith(QLatin1String(p))) return true;
    return false;
}

std::optional<QString> choose(const QList<Entry>& entries) {
    std::optional<QString> first;
    for (const Entry& e : entries) {
        if (!e.up || e.kind == Entry::Kind::loopback || e.address.isEmpty()) continue;
        // Link-local addresses are self-assigned, typically when DHCP gave none, so they don't
        // even serve as fallback.
        if (e.address.startsWith(QLatin1String("169.254."))) continue;
        const bool physical =
            (e.kind == Entry::Kind::ethernet || e.kind == Entry::Kind::wifi) && !isVirtualName(e.interfaceName);
        if (physical) return e.address;
        if (!first) first = e.address;
    }
    return first;
}

QList<Entry> systemEntries() {
    QList<Entry> out;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        Entry::Kind kind = Entry::Kind::other;
        // Loopback is tested first because choose() rejects that kind outright, whereas `other`
        // can still become the fallback.
        if (flags.testFlag(QNetworkInterface::IsLoopBack) || iface.type() == QNetworkInterface::Loopback)
            kind = Entry::Kind::loopback;
        else if (iface.type() == QNetworkInterface::Ethernet)
            kind = Entry::Kind::ethernet;
        else if (iface.type() == QNetworkInterface::Wifi)
            kind = Entry::Kind::wifi;
        for (const QNetworkAddressEntry& a : iface.addressEntries()) {
            const QHostAddress ip = a.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol) continue;
            Entry e;
            e.interfaceName = iface.name();
            e.kind = kind;
            e.up = flags.testFlag(QNetworkInterface::IsUp);
            e.address = ip.toString();
            out.append(e);
        }
    }
    return out;
}

std::optional<QString> find() { return choose(systemEntries()); }

}  // namespace LocalAddress
