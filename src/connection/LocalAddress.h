#pragma once
// The local IPv4 address to put in a link that other devices on the network
// open (the web remote's link and QR code; the show-timer search).
//
// Kept: IPv4 addresses of interfaces that are up and not loopback, other than
// link-local 169.254.x.x. Preferred among them: the first on an Ethernet or
// Wi-Fi interface that is not one of the virtual kinds a Linux machine often
// carries (container and VM bridges, veth pairs); else the first kept address.

#include <QList>
#include <QString>
#include <optional>

namespace LocalAddress {

// One IPv4 address of one interface, as the system lists them.
struct Entry {
    enum class Kind { ethernet, wifi, loopback, other };
    QString interfaceName;
    Kind kind = Kind::other;
    bool up = false;
    QString address;  // dotted decimal; empty when the address is not IPv4
};

// Whether the name is that of a virtual interface: docker*, veth*, br-*,
// virbr*, and the bridges of other container and VM tools.
bool isVirtualName(const QString& interfaceName);

// The choice above over entries in the system's order.
std::optional<QString> choose(const QList<Entry>& entries);

// The system's interfaces, read now.
QList<Entry> systemEntries();

// choose(systemEntries()).
std::optional<QString> find();

}  // namespace LocalAddress
