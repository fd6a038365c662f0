// The camera search's rules as tables: interface filter, host lists and the
// bound on them, pacing and time budget, reply rules, the enquiry parser, the
// answer table with its bound, order and status texts. No socket is opened.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/socket.h>

#include <QSet>
#include <algorithm>

#include "base/L10n.h"
#include "ptz/PTZSearchConfig.h"
#include "ptz/PTZSearchRules.h"
#include "support/TestSupport.h"

using namespace PTZSearchRules;
using Proto = PTZCamera::Proto;

namespace {

// Dereferences the parse result unchecked, so pass only well-formed dotted literals. The first
// octet ends up in the highest byte, which lets the tests step from network to network by adding
// 256 or 1024.
quint32 ip(const char* dotted) { return *parseIPv4(QString::fromLatin1(dotted)); }
// Takes 0 to 32. Zero has its own branch because shifting a 32-bit value by 32 is undefined;
// prefix(24) gives 0xFFFFFF00.
quint32 prefix(int bits) { return bits == 0 ? 0 : ~quint32(0) << (32 - bits); }

// Frames the pieces as 0x02, then each piece closed by 0xFF, then 0x03. An empty string yields two
// separators in a row, which the parser tests use. Pieces are read as C strings, so none can carry
// a zero byte.
QByteArray enquiry(std::initializer_list<const char*> pieces) {
    QByteArray out(1, char(0x02));
    for (const char* p : pieces) out += QByteArray(p) + char(0xFF);
    return out + char(0x03);
}

QStringList texts(const QList<quint32>& hosts) {
    QStringList out;
    for (quint32 h : hosts) out << ipString(h);
    return out;
}

// Handed to results() as the name for addresses whose answers gave none; comparing with it shows
// that an entry has no name of its own.
const QString kDefault = QStringLiteral("VISCA-Kamera");

}  // namespace

// --- Interfaces -----------------------------------------------------------------

TEST(PTZSearchInterfaces, FilterKeepsUpBroadcastIPv4OutsideLinkLocal) {
    // Both flags are needed; the "down" and "point to point" cases below each leave one out.
    const unsigned ok = IFF_UP | IFF_BROADCAST;
    struct Case {
        const char* what;
        InterfaceEntry entry;
        std::optional<Interface> expected;
    };
    const Case cases[] = {
        {"ordinary /24",
         {ok, AF_INET, ip("192.168.1.20"), prefix(24)},
         Interface{ip("192.168.1.20"), prefix(24), "192.168.1.255"}},
        {"broadcast computed for /16",
         {ok, AF_INET, ip("172.16.5.20"), prefix(16)},
         Interface{ip("172.16.5.20"), prefix(16), "172.16.255.255"}},
        {"no mask counts as /24",
         {ok, AF_INET, ip("10.1.2.3"), std::nullopt},
         Interface{ip("10.1.2.3"), prefix(24), "10.1.2.255"}},
        {"/32 stays: its broadcast gets the enquiry",
         {ok, AF_INET, ip("10.9.9.9"), prefix(32)},
         Interface{ip("10.9.9.9"), prefix(32), "10.9.9.9"}},
        {"loopback", {ok | IFF_LOOPBACK, AF_INET, ip("127.0.0.1"), prefix(8)}, std::nullopt},
        {"no broadcast flag (point to point)",
         {IFF_UP | IFF_POINTOPOINT, AF_INET, ip("10.8.0.2"), prefix(24)},
         std::nullopt},
        {"down", {IFF_BROADCAST, AF_INET, ip("192.168.1.20"), prefix(24)}, std::nullopt},
        {"IPv6", {ok, AF_INET6, 0, std::nullopt}, std::nullopt},
        {"no address", {ok, 0, 0, std::nullopt}, std::nullopt},
        {"link-local", {ok, AF_INET, ip("169.254.7.8"), prefix(16)}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(usable(c.entry), c.expected) << c.what;

    // The same entries go through the list version, which must drop the unusable ones and keep the
    // rest in their input order.
    QList<InterfaceEntry> all;
    for (const Case& c : cases) all << c.entry;
    const QList<Interface> kept = usableInterfaces(all);
    // Has to be an ASSERT: with fewer entries the index accesses below would run past the end of
    // the list.
    ASSERT_EQ(kept.size(), 4);
    EXPECT_EQ(kept[0].broadcast, "192.168.1.255");
    EXPECT_EQ(kept[1].broadcast, "172.16.255.255");
    EXPECT_EQ(kept[3].broadcast, "10.9.9.9");
}

// --- Hosts ----------------------------------------------------------------------

TEST(PTZSearchHosts, WideNetworksGiveTheOwn24NarrowOnesTheirWholeRange) {
    // count is what remains after the network address, the broadcast address and the interface's
    // own address are taken away.
    struct Case {
        const char* address;
        int bits;
        int count;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {"172.16.5.20", 16, 253, "172.16.5.1", "172.16.5.254"},
        {"10.0.0.1", 8, 253, "10.0.0.2", "10.0.0.254"},
        {"10.0.0.1", 0, 253, "10.0.0.2", "10.0.0.254"},
        {"192.168.4.1", 24, 253, "192.168.4.2", "192.168.4.254"},
        {"192.168.4.1", 23, 509, "192.168.4.2", "192.168.5.254"},
        {"192.168.4.1", 22, 1021, "192.168.4.2", "192.168.7.254"},
        {"192.168.4.9", 30, 1, "192.168.4.10", "192.168.4.10"},
        {"0.0.0.0", 24, 254, "0.0.0.1", "0.0.0.254"},
        {"255.255.255.10", 24, 253, "255.255.255.1", "255.255.255.254"},
        {"255.255.252.1", 22, 1021, "255.255.252.2", "255.255.255.254"},
    };
    for (const Case& c : cases) {
        const HostList list = hostList({makeInterface(ip(c.address), prefix(c.bits))}, 4096);
        const QStringList hosts = texts(list.hosts);
        // Stops the test on a wrong count, since first() and last() below need a list that isn't
        // empty.
        ASSERT_EQ(hosts.size(), c.count) << c.address << "/" << c.bits;
        EXPECT_EQ(hosts.first(), c.first) << c.address << "/" << c.bits;
        EXPECT_EQ(hosts.last(), c.last) << c.address << "/" << c.bits;
        EXPECT_FALSE(hosts.contains(c.address)) << "the own address is not probed";
        // A set drops duplicates, so equal sizes mean that no host is listed twice.
        EXPECT_EQ(QSet<QString>(hosts.begin(), hosts.end()).size(), hosts.size());
        EXPECT_EQ(list.interfacesLeftOut, 0);
    }
    // Ascending within the range.
    const QList<quint32> h = hostList({makeInterface(ip("172.16.5.20"), prefix(16))}, 4096).hosts;
    EXPECT_TRUE(std::is_sorted(h.begin(), h.end()));
}

// A /31 or /32 has no address between network and broadcast, so the list is empty. The addresses
// at both ends of the 32-bit space are tried too, because adding or subtracting one there can wrap
// and turn an empty range into a huge one.
TEST(PTZSearchHosts, PointToPointMasksAndNonContiguousMasks) {
    for (int bits : {31, 32})
        EXPECT_TRUE(hostList({makeInterface(ip("10.0.0.1"), prefix(bits))}, 4096).hosts.isEmpty()) << bits;
    EXPECT_TRUE(hostList({makeInterface(ip("255.255.255.255"), prefix(32))}, 4096).hosts.isEmpty());
    EXPECT_TRUE(hostList({makeInterface(ip("0.0.0.0"), prefix(31))}, 4096).hosts.isEmpty());
    // 22 bits set, but low ones: taken as /22, never as a range of four billion.
    EXPECT_EQ(hostList({makeInterface(ip("10.0.0.1"), 0x003FFFFF)}, 4096).hosts.size(), 1021);
}

TEST(PTZSearchHosts, InterfacesOnOneNetworkProbeEachHostOnce) {
    const HostList twice =
        hostList({makeInterface(ip("192.168.1.5"), prefix(24)), makeInterface(ip("192.168.1.5"), prefix(24))}, 4096);
    EXPECT_EQ(twice.hosts.size(), 253);

    // The second interface adds only the first one's own address, at the end.
    const HostList two =
        hostList({makeInterface(ip("192.168.1.5"), prefix(24)), makeInterface(ip("192.168.1.6"), prefix(24))}, 4096);
    const QStringList hosts = texts(two.hosts);
    EXPECT_EQ(hosts.size(), 254);
    EXPECT_EQ(QSet<QString>(hosts.begin(), hosts.end()).size(), 254);
    // New hosts are appended interface by interface, so the list as a whole need not be ascending
    // even though each range is.
    EXPECT_EQ(hosts.last(), "192.168.1.5");

    // A /24 inside a /23 listed before it adds nothing.
    const HostList nested =
        hostList({makeInterface(ip("10.0.4.1"), prefix(23)), makeInterface(ip("10.0.5.9"), prefix(24))}, 4096);
    EXPECT_EQ(nested.hosts.size(), 509);
}

TEST(PTZSearchHosts, AtMost4096HostsWholeInterfacesOnly) {
    QList<Interface> fiveSlash22;
    for (int i = 0; i < 5; ++i) fiveSlash22 << makeInterface(ip("10.0.0.1") + quint32(i) * 1024, prefix(22));
    const HostList capped = hostList(fiveSlash22, 4096);
    // Four networks give 4084 hosts. The fifth would make 5105, and it is left out whole rather
    // than filling the last 12 places.
    EXPECT_EQ(capped.hosts.size(), 4 * 1021);
    EXPECT_EQ(capped.interfacesLeftOut, 1);

    // A /24 first: the fourth /22 would pass the bound, so it and the fifth stay out.
    QList<Interface> mixed{makeInterface(ip("192.168.1.5"), prefix(24))};
    mixed += fiveSlash22.mid(0, 5);
    const HostList cut = hostList(mixed, 4096);
    // 253 + 3063 = 3316 hosts fit; one more /22 would make 4337.
    EXPECT_EQ(cut.hosts.size(), 253 + 3 * 1021);
    EXPECT_EQ(cut.interfacesLeftOut, 2);

    // Repeated hosts do not count against the bound.
    QList<Interface> same(20, makeInterface(ip("10.0.0.1"), prefix(22)));
    // After the first copy the other 19 add no new host, so none of them counts as left out.
    EXPECT_EQ(hostList(same, 4096).interfacesLeftOut, 0);

    // Hundreds of interfaces: the list never grows past the bound.
    QList<Interface> many;
    for (int i = 0; i < 600; ++i) many << makeInterface(ip("10.0.0.1") + quint32(i) * 256, prefix(24));
    const HostList bounded = hostList(many, 4096);
    EXPECT_LE(bounded.hosts.size(), 4096);
    // 16 networks of 253 hosts make 4048 and a 17th would make 4301, so the integer division gives
    // 16 kept and 584 left out.
    EXPECT_EQ(bounded.interfacesLeftOut, 600 - 4096 / 253);
}

// --- Pacing and the time bound ---------------------------------------------------------

TEST(PTZSearchPacing, PauseAfterEvery64thHostAndBatchesOf200) {
    // The index counts from zero, so index 63 is the 64th host and the first one followed by a
    // pause.
    EXPECT_FALSE(pausesAfter(0, 64));
    EXPECT_FALSE(pausesAfter(62, 64));
    EXPECT_TRUE(pausesAfter(63, 64));
    EXPECT_FALSE(pausesAfter(64, 64));
    EXPECT_TRUE(pausesAfter(127, 64));
    // An interval of 0 means no pause; it must be caught before it is used as a divisor.
    EXPECT_FALSE(pausesAfter(5, 0));

    EXPECT_EQ(batchSizes(509, 200), QList<int>({200, 200, 109}));
    EXPECT_EQ(batchSizes(253, 200), QList<int>({200, 53}));
    // An exact multiple must not leave an empty batch at the end, since each batch costs time in
    // the budget.
    EXPECT_EQ(batchSizes(200, 200), QList<int>({200}));
    EXPECT_TRUE(batchSizes(0, 200).isEmpty());
    // 4084 and 4096 hosts both make 20 full batches and a rest, of 84 and 96.
    EXPECT_EQ(batchSizes(4084, 200).size(), 21);
    EXPECT_EQ(batchSizes(4096, 200).size(), 21);
}

TEST(PTZSearchPacing, TimeBudgetPerNetworkAndTheBoundOfEverySearch) {
    const PTZSearchConfig c;
    struct Case {
        int hosts;
        int ms;
    };
    // pauses x 15 ms + batches x 600 ms + 1200 ms listening + one 60 ms pass pause
    const Case cases[] = {
        {0, 1260},     {1, 1860}, {253, 2505},  // a /24: 3 pauses, 2 batches
        {509, 3165},                            // a /23: 7 pauses, 3 batches
        {1021, 5085},                           // a /22: 15 pauses, 6 batches
        {4096, 14820},                          // the bound: 64 pauses, 21 batches
    };
    // For 253 hosts: 3 x 15 + 2 x 600 + 1200 + 60 = 2505 ms. With no hosts the listening time and
    // the pass pause remain, 1260 ms.
    for (const Case& k : cases) EXPECT_EQ(c.budgetMs(k.hosts), k.ms) << k.hosts;
    // Equals the budget for 4096 hosts, the bound used for the host lists: 64 x 15 + 21 x 600 +
    // 1260. A change to the pacing defaults moves this number as well.
    EXPECT_EQ(c.longestMs(), 14820);
    EXPECT_LE(c.budgetMs(4 * 1021), c.longestMs());
}

// --- Replies ------------------------------------------------------------------------

TEST(PTZSearchReplies, RawAndSonyRules) {
    // The two rules are judged independently of each other, so one datagram may satisfy both, as
    // the last row does.
    struct Case {
        const char* hex;
        bool raw;
        bool sony;
    };
    // The raw rows fit a rule of at least three bytes with a first byte of 0x9 in its high half;
    // 9f0000 shows that no closing 0xFF is asked for. The Sony rows turn on length alone, with the
    // limit between 8 and 9 bytes.
    const Case cases[] = {
        {"9041ff", true, false},
        {"9041", false, false},
        {"8041ff", false, false},
        {"9f0000", true, false},
        {"a041ff", false, false},
        {"", false, false},
        {"0000000000000000", false, false},   // 8 bytes
        {"000000000000000000", false, true},  // 9 bytes, whatever they are
        {"9050000105110302ff", true, true},
    };
    for (const Case& c : cases) {
        const QByteArray d = QByteArray::fromHex(c.hex);
        EXPECT_EQ(isRawReply(d), c.raw) << c.hex;
        EXPECT_EQ(isSonyReply(d), c.sony) << c.hex;
    }
}

// The key ends at the first colon after any leading ones, so "NAME:Cam:1:Left" keeps "Cam:1:Left"
// as its value. A piece without a key or without a value leaves no entry.
TEST(PTZSearchReplies, EnquiryFields) {
    EXPECT_EQ(enquiryFields(enquiry({"MAC:00-11-22-33-44-55", "MODEL:P1", "NAME:Stage"})),
              (QHash<QString, QString>{{"MAC", "00-11-22-33-44-55"}, {"MODEL", "P1"}, {"NAME", "Stage"}}));
    // Colons in values, leading colons, a later piece wins, empty and colon-less pieces.
    EXPECT_EQ(enquiryFields(enquiry({"NAME:Cam:1:Left", "::MODEL:X", "MODEL:Y", "MAC:", "SOFTVERSION", ":", ""})),
              (QHash<QString, QString>{{"NAME", "Cam:1:Left"}, {"MODEL", "Y"}}));
    // Unprintable bytes fall away, also inside keys and values.
    QByteArray messy = QByteArray("NA\x01ME:St") + char(0x7F) + "age" + char(0x80) + char(0xFE);
    // This datagram has neither the framing bytes nor a closing 0xFF, so the last piece must count
    // even when nothing terminates it.
    EXPECT_EQ(enquiryFields(messy), (QHash<QString, QString>{{"NAME", "Stage"}}));
    EXPECT_TRUE(enquiryFields(QByteArray::fromHex("02ff03ffff")).isEmpty());
}

TEST(PTZSearchReplies, EnquiryReplyAddressAndName) {
    const QString from = "192.168.1.50";
    struct Case {
        const char* what;
        QByteArray datagram;
        // Empty when the datagram is no camera's answer at all; that differs from an answer with
        // an empty name, which still yields an address.
        std::optional<EnquiryReply> expected;
    };
    // MAC or MODEL makes a reply count; NAME alone does not. The name is NAME and MODEL joined by
    // a dash, or just MODEL when NAME is empty. A link-local IPADR passes at this stage because
    // the answer table is what drops it.
    const Case cases[] = {
        {"MAC, MODEL, NAME", enquiry({"MAC:00-11", "MODEL:P1", "NAME:Stage"}), EnquiryReply{from, "Stage – P1"}},
        {"empty NAME", enquiry({"MAC:00-11", "MODEL:P1", "NAME:"}), EnquiryReply{from, "P1"}},
        {"MAC alone", enquiry({"MAC:00-11"}), EnquiryReply{from, ""}},
        {"MODEL alone", enquiry({"MODEL:P1"}), EnquiryReply{from, "P1"}},
        {"NAME without MAC or MODEL", enquiry({"NAME:Stage", "IPADR:192.168.1.77"}), std::nullopt},
        {"IPADR", enquiry({"MAC:00-11", "MODEL:P1", "IPADR:192.168.1.77"}), EnquiryReply{"192.168.1.77", "P1"}},
        {"IPADR elsewhere", enquiry({"MODEL:P1", "IPADR:10.20.30.40"}), EnquiryReply{"10.20.30.40", "P1"}},
        {"IPADR link-local (dropped later)", enquiry({"MODEL:P1", "IPADR:169.254.1.2"}),
         EnquiryReply{"169.254.1.2", "P1"}},
        {"later IPADR wins", enquiry({"MODEL:P1", "IPADR:10.0.0.1", "IPADR:10.0.0.2"}), EnquiryReply{"10.0.0.2", "P1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(enquiryReply(c.datagram, from), c.expected) << c.what;
}

TEST(PTZSearchReplies, IpadrCountsOnlyAsADottedIPv4Address) {
    const QString from = "192.168.1.50";
    for (const char* bad : {"192.168.1.300", "cam.local", "192.168.001.7", "1.2.3", "1.2.3.4.5", "0x01020304", "::1",
                            "192.168.1.7/24", "<b>x</b>", "192.168.1.7:52381"}) {
        // The pointer from constData() lives only until the end of this statement, which is enough
        // because enquiry() copies the bytes. Keeping it in a variable would leave it dangling.
        const auto r = enquiryReply(enquiry({"MODEL:P1", (QByteArray("IPADR:") + bad).constData()}), from);
        ASSERT_TRUE(r) << bad;
        // A malformed IPADR does not void the reply: the camera is still reported, under the
        // address the datagram came from.
        EXPECT_EQ(r->ip, from) << bad;
    }
    // A blank inside the value: the value is kept as sent, so it is not an address either.
    EXPECT_EQ(enquiryReply(enquiry({"MODEL:P1", "IPADR: 192.168.1.7"}), from)->ip, from);
}

TEST(PTZSearchReplies, IpadrNamingNoSingleHostCountsAsTheSender) {
    // Anyone on the network may answer the enquiry: an address that is no
    // single reachable host elsewhere never becomes a camera.
    const QString from = "192.168.1.50";
    struct Case {
        const char* ipadr;
        bool taken;
    };
    const Case cases[] = {
        {"0.0.0.0", false},         {"0.1.2.3", false},        {"127.0.0.1", false},       {"127.255.0.9", false},
        {"255.255.255.255", false}, {"224.0.0.1", false},      {"239.255.255.250", false}, {"240.0.0.1", false},
        {"1.0.0.1", true},          {"126.255.255.255", true}, {"128.0.0.1", true},        {"223.255.255.254", true},
        {"10.20.30.40", true},
    };
    for (const Case& c : cases) {
        const auto r = enquiryReply(enquiry({"MODEL:P1", (QByteArray("IPADR:") + c.ipadr).constData()}), from);
        ASSERT_TRUE(r) << c.ipadr;
        EXPECT_EQ(r->ip, c.taken ? QString::fromLatin1(c.ipadr) : from) << c.ipadr;
    }
    // Through the table: the refused claim lands on the sender, which is then listed once.
    AnswerTable t;
    t.take(AnswerTable::Channel::enquiry, enquiry({"MAC:1", "MODEL:P1", "IPADR:127.0.0.1"}), from);
    t.take(AnswerTable::Channel::enquiry, enquiry({"MAC:1", "MODEL:P2", "IPADR:0.0.0.0"}), from);
    t.take(AnswerTable::Channel::enquiry, enquiry({"MAC:1", "MODEL:P3", "IPADR:255.255.255.255"}), from);
    const QList<FoundCamera> found = t.results(kDefault);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].ip, from);
    // All three claims fall back to the same sender, and each answer replaces the name before it,
    // so the last model stands.
    EXPECT_EQ(found[0].name, "P3");
}

// --- Answer table and results ------------------------------------------------------------

TEST(PTZSearchAnswers, OneEntryPerAddressWithProtosInFixedOrder) {
    AnswerTable t;
    t.take(AnswerTable::Channel::raw, QByteArray::fromHex("9041ff"), "10.0.0.5");
    t.take(AnswerTable::Channel::enquiry, enquiry({"MAC:1", "MODEL:P1", "NAME:Stage"}), "10.0.0.5");
    // Added out of order and with tcp twice, to show that results() gives each transport once and
    // in the order udp, sony, tcp.
    t.add("10.0.0.7", Proto::tcp);
    t.add("10.0.0.7", Proto::sony);
    t.add("10.0.0.7", Proto::udp);
    t.add("10.0.0.7", Proto::tcp);
    t.take(AnswerTable::Channel::raw, QByteArray::fromHex("9041"), "10.0.0.8");                  // too short
    t.take(AnswerTable::Channel::sony, QByteArray(8, 'x'), "10.0.0.8");                          // too short
    t.take(AnswerTable::Channel::enquiry, enquiry({"NAME:Nobody"}), "10.0.0.8");                 // no MAC or MODEL
    t.take(AnswerTable::Channel::enquiry, enquiry({"MAC:2", "IPADR:169.254.9.9"}), "10.0.0.9");  // link-local
    t.take(AnswerTable::Channel::sony, QByteArray(9, 'x'), "169.254.3.3");
    // An enquiry answer counts as the sony transport, and a MAC is enough for an entry; its empty
    // name becomes the default in the results.
    t.take(AnswerTable::Channel::enquiry, enquiry({"MAC:3"}), "10.0.0.12");  // no name
    const QList<FoundCamera> found = t.results(kDefault);
    const QList<FoundCamera> expected{
        {"10.0.0.5", "Stage – P1", {Proto::udp, Proto::sony}},
        {"10.0.0.7", kDefault, {Proto::udp, Proto::sony, Proto::tcp}},
        {"10.0.0.12", kDefault, {Proto::sony}},
    };
    EXPECT_EQ(found, expected);
}

TEST(PTZSearchAnswers, LaterNamesReplaceEarlierOnesEvenEmpty) {
    AnswerTable t;
    t.take(AnswerTable::Channel::enquiry, enquiry({"MODEL:P1", "NAME:A"}), "10.0.0.5");
    t.take(AnswerTable::Channel::enquiry, enquiry({"MODEL:P2", "NAME:B"}), "10.0.0.5");
    EXPECT_EQ(t.results(kDefault).first().name, "B – P2");
    // This answer carries neither NAME nor MODEL, so its empty name wipes "B – P2" and the default
    // shows again.
    t.take(AnswerTable::Channel::enquiry, enquiry({"MAC:1"}), "10.0.0.5");
    EXPECT_EQ(t.results(kDefault).first().name, kDefault);
    // A name never comes from a name-less answer.
    t.take(AnswerTable::Channel::raw, QByteArray::fromHex("9041ff"), "10.0.0.5");
    EXPECT_EQ(t.results(kDefault).first().name, kDefault);
}

TEST(PTZSearchAnswers, AtMost1024AddressesKnownOnesStillLearn) {
    AnswerTable t;
    for (int i = 0; i < 3000; ++i)
        t.take(AnswerTable::Channel::enquiry,
               enquiry({"MAC:1", "MODEL:FL",
                        QStringLiteral("IPADR:10.1.%1.%2").arg(i / 250).arg(i % 250 + 1).toLatin1().constData()}),
               "198.19.4.20");
    EXPECT_EQ(t.size(), 1024);
    // Each new address turned away by the full table is counted, here 1976.
    EXPECT_EQ(t.refused(), 3000 - 1024);
    // A full table still takes new transports and names of addresses it holds ...
    EXPECT_TRUE(t.add("10.1.0.1", Proto::tcp));
    t.take(AnswerTable::Channel::enquiry, enquiry({"MODEL:X", "IPADR:10.1.0.1"}), "198.19.4.20");
    // ... but no new address, and no name for one.
    EXPECT_FALSE(t.add("198.19.4.99", Proto::udp));
    t.take(AnswerTable::Channel::enquiry, enquiry({"MODEL:Y", "IPADR:10.9.9.9"}), "198.19.4.20");
    const QList<FoundCamera> found = t.results(kDefault);
    ASSERT_EQ(found.size(), 1024);
    // The sony entry dates from the flood and tcp was added when the table was already full; "X"
    // has replaced the earlier "FL".
    EXPECT_EQ(found.first(), (FoundCamera{"10.1.0.1", "X", {Proto::sony, Proto::tcp}}));
    for (const FoundCamera& f : found) EXPECT_NE(f.ip, "10.9.9.9");
    // Link-local answers never take a place.
    AnswerTable small(2);
    // With only two places, a link-local address that took one would make the second add below
    // fail. It isn't counted as refused either.
    small.add("169.254.1.1", Proto::udp);
    EXPECT_TRUE(small.add("10.0.0.1", Proto::udp));
    EXPECT_TRUE(small.add("10.0.0.2", Proto::udp));
    EXPECT_EQ(small.refused(), 0);
}

// --- Order and status ---------------------------------------------------------------

TEST(PTZSearchOrder, DigitRunsCompareByValue) {
    QStringList ips{"10.0.0.10", "10.0.0.9", "9.1.1.1", "192.168.1.2", "10.0.0.100", "10.0.1.1"};
    std::sort(ips.begin(), ips.end(), naturalLess);
    EXPECT_EQ(ips, QStringList({"9.1.1.1", "10.0.0.9", "10.0.0.10", "10.0.0.100", "10.0.1.1", "192.168.1.2"}));
    EXPECT_TRUE(naturalLess("a2", "a10"));
    EXPECT_TRUE(naturalLess("10.0.0", "10.0.0.1"));
    // An element must not sort before itself; std::sort requires a strict order, and breaking that
    // is undefined behaviour.
    EXPECT_FALSE(naturalLess("10.0.0.1", "10.0.0.1"));
    // Exactly one of the two directions may hold, so texts of equal value still have a fixed
    // place.
    EXPECT_NE(naturalLess("01", "1"), naturalLess("1", "01"));                  // equal by value: still a strict order
    // 20 digits against 21: the runs have to be compared without converting them to a 64-bit
    // integer, which would overflow.
    EXPECT_TRUE(naturalLess("99999999999999999999", "100000000000000000000"));  // longer than any integer
}

TEST(PTZSearchOrder, StatusTexts) {
    // The language is global state shared with other tests, so it is put back at the end. The
    // checks in between are EXPECTs, which carry on after a failure; an ASSERT would return early
    // and skip the restore.
    const Lang before = L10n::current();
    L10n::set(Lang::de);
    EXPECT_EQ(statusText(3), "3 Kamera(s) gefunden.");
    EXPECT_EQ(statusText(1), "1 Kamera(s) gefunden.");
    EXPECT_EQ(statusText(0), "Keine VISCA-Kamera gefunden.");
    L10n::set(Lang::en);
    EXPECT_EQ(statusText(3), "3 camera(s) found.");
    EXPECT_EQ(statusText(0), "No VISCA camera found.");
    L10n::set(before);
}
