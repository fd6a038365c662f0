// The local address for the link: the choice over a list of interfaces, and
// the system's own list read inside a network namespace the test makes itself
// (root only), never the machine's own interfaces.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "connection/LocalAddress.h"
#include "support/NetnsHarness.h"
#include "support/TestSupport.h"

using Entry = LocalAddress::Entry;
using AddrKind = LocalAddress::Entry::Kind;

namespace {
Entry up(const char* name, AddrKind kind, const char* address) { return Entry{name, kind, true, address}; }
Entry down(const char* name, AddrKind kind, const char* address) { return Entry{name, kind, false, address}; }
}  // namespace

TEST(LocalAddress, ChoiceOverTheInterfaceList) {
    struct Case {
        const char* name;
        QList<Entry> entries;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"nothing", {}, std::nullopt},
        {"loopback only", {up("lo", AddrKind::loopback, "127.0.0.1")}, std::nullopt},
        {"ethernet",
         {up("lo", AddrKind::loopback, "127.0.0.1"), up("enp3s0", AddrKind::ethernet, "192.0.2.10")},
         "192.0.2.10"},
        {"wifi", {up("wlp2s0", AddrKind::wifi, "192.0.2.11")}, "192.0.2.11"},
        {"physical before virtual, whatever the order",
         {up("docker0", AddrKind::ethernet, "198.18.1.1"), up("veth12", AddrKind::ethernet, "198.18.2.1"),
          up("br-5f3a", AddrKind::ethernet, "198.18.3.1"), up("virbr0", AddrKind::ethernet, "198.18.4.1"),
          up("wlan0", AddrKind::wifi, "192.0.2.12")},
         "192.0.2.12"},
        {"the first physical one",
         {up("eth0", AddrKind::ethernet, "192.0.2.1"), up("wlan0", AddrKind::wifi, "192.0.2.2")},
         "192.0.2.1"},
        {"only virtual: the first kept",
         {up("docker0", AddrKind::ethernet, "198.18.1.1"), up("tun0", AddrKind::other, "198.18.5.1")},
         "198.18.1.1"},
        {"other kinds after physical",
         {up("tun0", AddrKind::other, "198.18.5.1"), up("eth0", AddrKind::ethernet, "192.0.2.3")},
         "192.0.2.3"},
        {"down and link-local are skipped",
         {down("eth0", AddrKind::ethernet, "192.0.2.4"), up("eth1", AddrKind::ethernet, "169.254.3.4"),
          up("wg0", AddrKind::other, "198.18.6.1")},
         "198.18.6.1"},
        {"no IPv4 address", {up("eth0", AddrKind::ethernet, "")}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(LocalAddress::choose(c.entries), c.expected) << c.name;
    EXPECT_TRUE(LocalAddress::isVirtualName("docker0"));
    EXPECT_TRUE(LocalAddress::isVirtualName("br-1234"));
    EXPECT_FALSE(LocalAddress::isVirtualName("br0"));  // a host's own bridge carries its LAN
    EXPECT_FALSE(LocalAddress::isVirtualName("enp0s31f6"));
}

// ---- inside a namespace of the test's own ----------------------------------------------

TEST(LocalAddressNetns, SystemListInsideAPrivateNamespace) {
    if (testsupport::NetnsHarness::isChild()) {
        // Inside: lo, the harness's pair, and the interfaces added below.
        const auto entries = LocalAddress::systemEntries();
        QStringList seen;
        for (const Entry& e : entries) seen << e.interfaceName + "=" + e.address + (e.up ? "" : "(down)");
        std::printf("ENTRIES %s\n", qPrintable(seen.join(' ')));
        std::printf("CHOSEN %s\n", qPrintable(LocalAddress::find().value_or("none")));
        return;
    }
    testsupport::NetnsHarness net;
    if (!net.up()) GTEST_SKIP() << net.skipReason().toStdString();
    // Virtual ones first in the system's order, a link-local and a down one, then one physical name.
    ASSERT_TRUE(net.addInterface("docker0", "198.18.10.1/24"));
    ASSERT_TRUE(net.addInterface("vethab12", "198.18.11.1/24"));
    ASSERT_TRUE(net.addInterface("eth9", "169.254.7.7/16"));
    ASSERT_TRUE(net.addInterface("eth8", "198.18.12.1/24", false));
    ASSERT_TRUE(net.addInterface("enp7s0", "198.18.13.1/24"));
    QString out = net.runChild("LocalAddressNetns.SystemListInsideAPrivateNamespace");
    EXPECT_TRUE(out.contains("CHOSEN 198.18.13.1\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("docker0=198.18.10.1")) << out.toStdString();
    EXPECT_TRUE(out.contains("eth8=198.18.12.1(down)")) << out.toStdString();
    EXPECT_TRUE(out.contains("lo=127.0.0.1")) << out.toStdString();  // listed, never chosen

    // Without the physical one: the harness's own pair comes first among the kept ones.
    ASSERT_TRUE(net.removeInterface("enp7s0"));
    out = net.runChild("LocalAddressNetns.SystemListInsideAPrivateNamespace");
    EXPECT_TRUE(out.contains("CHOSEN " + net.address() + "\n")) << out.toStdString();
}
