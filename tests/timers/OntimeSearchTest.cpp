// The Ontime network search. A search is a sweep, so every case here runs as a
// whole child process inside a network namespace the test makes itself
// (tests/support/netns-harness.sh, root only; skipped with the reason
// otherwise), never in the machine's own namespace. The parent only makes the
// namespace and reads the child's report.
//
// (a) Loopback inside the namespace, the local addresses injected as
//     127.0.0.5, fake Ontime servers on 127.0.0.77 and 127.0.0.78 port 4001.
// (b) The real interface reader: an Ethernet-named interface in 198.18.20.0/24
//     whose whole range is made local to the namespace, and one listener on
//     port 4001 that answers two of its addresses, keeps every other probe
//     waiting for a while before a 404, and counts the probes open at once.

#include <gtest/gtest.h>
#include <poll.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>

#include "base/L10n.h"
#include "support/FakeHttpPeer.h"
#include "support/NetnsHarness.h"
#include "support/ScanGuard.h"
#include "support/TestSupport.h"
#include "timers/OntimeSearch.h"
#include "timers/TimerSetupCard.h"
#include "timers/TimerTestSupport.h"
#include "widgets/Buttons.h"

using testsupport::NetnsHarness;
using testsupport::spin;
using testsupport::waitUntil;

namespace {

// Answers "200 {}" at once on the addresses in `hits` and "404" after
// `holdMs` on every other one, closing each connection itself right after its
// answer, and counts the connections the client holds open at once. The count
// is taken at every accept, over the connections not yet answered that the
// client still holds: its end not known closed by the system, and younger
// than the client's time limit for a probe (`giveUpMs`, which starts before
// the connection does). A probe the client ended, and so made room for the
// next one, counts no more even while its socket is still being closed.
class CountingListener : public QObject {
public:
    CountingListener(QStringList hits, int holdMs, int giveUpMs)
        : hits_(std::move(hits)), holdMs_(holdMs), giveUpMs_(giveUpMs) {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                waiting_.insert(s, QDeadlineTimer(giveUpMs_));
                maxOpen_ = std::max(maxOpen_, heldByClient());
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    buffer_[s] += s->readAll();
                    if (!buffer_[s].contains("\r\n\r\n") || answered_.contains(s)) return;
                    answered_.insert(s);
                    if (hits_.contains(s->localAddress().toString())) {
                        finish(s, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
                    } else {
                        QPointer<QTcpSocket> guard(s);
                        QTimer::singleShot(holdMs_, this, [this, guard] {
                            if (guard)
                                finish(guard,
                                       "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                        });
                    }
                });
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    waiting_.remove(s);
                    answered_.remove(s);
                    buffer_.remove(s);
                    s->deleteLater();
                });
            }
        });
        server_.setMaxPendingConnections(1000);
        server_.listen(QHostAddress::AnyIPv4, 4001);
    }
    bool listening() const { return server_.isListening(); }
    int maxOpen() const { return maxOpen_; }

private:
    // Not answered yet, within the client's time limit, and the client's end
    // neither closed nor reset.
    int heldByClient() const {
        int n = 0;
        for (auto it = waiting_.cbegin(); it != waiting_.cend(); ++it) {
            if (it.value().hasExpired()) continue;
            pollfd p{int(it.key()->socketDescriptor()), POLLIN | POLLRDHUP, 0};
            if (p.fd >= 0 && ::poll(&p, 1, 0) >= 0 && !(p.revents & (POLLRDHUP | POLLHUP | POLLERR))) ++n;
        }
        return n;
    }
    void finish(QTcpSocket* s, const QByteArray& answer) {
        if (!waiting_.remove(s)) return;
        s->write(answer);
        s->disconnectFromHost();
    }
    QStringList hits_;
    int holdMs_;
    int giveUpMs_;
    QHash<QTcpSocket*, QByteArray> buffer_;
    QSet<QTcpSocket*> answered_;
    QHash<QTcpSocket*, QDeadlineTimer> waiting_;  // until the client gives up
    int maxOpen_ = 0;
    QTcpServer server_;  // goes first: its sockets' last signals still find the tables
};

std::unique_ptr<FakeHttpPeer> fakeOntime(const char* address) {
    auto p = std::make_unique<FakeHttpPeer>(QHostAddress(QString::fromLatin1(address)), 4001);
    p->route("GET", "/api/version", FakeHttpPeer::Response::json(R"({"payload":"3.0.0"})"));
    p->route("GET", "/api/poll", FakeHttpPeer::Response::json(timertest::ontimePoll(42000)));
    return p;
}

void report(const TimerHub& hub, const char* tag) {
    std::printf("%s found=[%s] status=%s kind=%s host=%s connected=%d maxInFlight=%d\n", tag,
                qPrintable(hub.found().join(',')), qPrintable(hub.status()), qPrintable(hub.kindRaw()),
                qPrintable(hub.ontimeHost()), int(hub.connected()), hub.lastSearchMaxInFlight());
    std::fflush(stdout);
}

}  // namespace

TEST(OntimeSearchNetns, LoopbackFakes) {
    if (NetnsHarness::isChild()) {
        Settings::shared().clear();
        const QString scenario = qEnvironmentVariable("TIMER_SEARCH_CASE");
        std::vector<std::unique_ptr<FakeHttpPeer>> fakes;
        if (scenario != "none") fakes.push_back(fakeOntime("127.0.0.77"));
        if (scenario == "two") fakes.push_back(fakeOntime("127.0.0.78"));
        for (const auto& f : fakes) ASSERT_TRUE(f->isListening());
        timertest::HubRig hub;
        hub.hub.reset();
        TimerHub::Options o;
        o.timing = timertest::shortTimings();
        // Every probe on loopback is answered or refused at once: the time
        // limit only has to hold on a loaded machine.
        o.timing.searchTimeoutMs = 3000;
        o.secrets = &hub.secrets;
        o.searchAddresses = [] { return QStringList{"127.0.0.5"}; };
        hub.hub = std::make_unique<TimerHub>(o);
        Settings::shared().setText("timerKind", "stagetimer");
        hub->searchOntime();
        EXPECT_TRUE(hub->searching());
        hub->searchOntime();  // one search at a time
        ASSERT_TRUE(waitUntil([&] { return !hub->searching(); }, 20000));
        if (scenario == "one") {
            EXPECT_TRUE(waitUntil([&] { return hub->connected(); }));
        }
        spin(50);  // the last answers are handled
        report(*hub, "RESULT");
        return;
    }
    NetnsHarness net;
    if (!net.up()) GTEST_SKIP() << net.skipReason().toStdString();
    struct Case {
        const char* scenario;
        const char* expected;
    };
    const Case cases[] = {
        {"one", "RESULT found=[127.0.0.77] status=Verbunden mit Ontime kind=ontime host=127.0.0.77 connected=1"},
        {"two", "RESULT found=[127.0.0.77,127.0.0.78] status=Nicht verbunden kind=stagetimer host= connected=0"},
        {"none", "RESULT found=[] status=Kein Ontime im Netzwerk gefunden. kind=stagetimer host= connected=0"},
    };
    for (const Case& c : cases) {
        const QString out =
            net.runChild("OntimeSearchNetns.LoopbackFakes", {QStringLiteral("TIMER_SEARCH_CASE=") + c.scenario});
        EXPECT_EQ(net.exitCode(), 0) << c.scenario << "\n" << out.toStdString();
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.expected))) << c.scenario << "\n" << out.toStdString();
    }
}

TEST(OntimeSearchNetns, RealInterfacesAndTheProbeBound) {
    if (NetnsHarness::isChild()) {
        Settings::shared().clear();
        // What the interface reader takes: the Ethernet-named one, not the harness's veth pair.
        const QStringList addresses = OntimeSearch::localIPv4();
        std::printf("ADDRESSES %s\n", qPrintable(addresses.join(',')));
        TimerHub::Options o;
        o.timing = timertest::shortTimings();
        // The listener's answers (at once, or after its hold) come long
        // before a probe's own time limit however busy the machine is: every
        // probe ends by its answer, and the count is of probes the client
        // keeps open side by side, never of ones it gave up.
        o.timing.searchTimeoutMs = 15000;
        CountingListener listener({"198.18.20.10", "198.18.20.20"}, 300, o.timing.searchTimeoutMs);
        ASSERT_TRUE(listener.listening());
        testsupport::MemorySecretStore secrets;
        o.secrets = &secrets;
        TimerHub hub(o);  // the real interface list
        QElapsedTimer clock;
        clock.start();
        hub.searchOntime();
        ASSERT_TRUE(waitUntil([&] { return !hub.searching(); }, 30000));
        std::printf("ELAPSED %lld LISTENER_MAX %d\n", clock.elapsed(), listener.maxOpen());
        report(hub, "RESULT");
        return;
    }
    NetnsHarness net;
    if (!net.up()) GTEST_SKIP() << net.skipReason().toStdString();
    ASSERT_TRUE(net.addInterface("eth7", "198.18.20.1/24"));
    ASSERT_TRUE(net.addLocalRange("198.18.20.0/24"));
    const QString out = net.runChild("OntimeSearchNetns.RealInterfacesAndTheProbeBound");
    EXPECT_EQ(net.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("ADDRESSES 198.18.20.1\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("RESULT found=[198.18.20.10,198.18.20.20] status=Nicht verbunden")) << out.toStdString();
    const QString max = out.section("LISTENER_MAX ", 1).section('\n', 0, 0).trimmed();
    bool ok = false;
    const int listenerMax = max.toInt(&ok);
    ASSERT_TRUE(ok) << out.toStdString();
    EXPECT_LE(listenerMax, 64);
    EXPECT_GE(listenerMax, 32);  // the probes do run side by side
    const int hubMax = out.section("maxInFlight=", 1).section('\n', 0, 0).trimmed().toInt();
    EXPECT_LE(hubMax, 64);
}

TEST(OntimeSearchNetns, CardWhileSearchingAndItsFoundLines) {
    if (NetnsHarness::isChild()) {
        Settings::shared().clear();
        Settings::shared().setText("timerKind", "ontime");
        auto a = fakeOntime("127.0.0.77");
        auto b = fakeOntime("127.0.0.78");
        testsupport::MemorySecretStore secrets;
        TimerHub::Options o;
        o.timing = timertest::shortTimings();
        o.timing.searchTimeoutMs = 3000;  // loopback answers or refuses at once
        o.secrets = &secrets;
        o.searchAddresses = [] { return QStringList{"127.0.0.5"}; };
        TimerHub hub(o);
        TimerSetupCard card(&hub);
        card.show();
        EXPECT_EQ(card.searchButton()->text(), L10n::tr("Ontime im Netzwerk suchen"));
        card.searchButton()->click();
        EXPECT_TRUE(hub.searching());
        EXPECT_EQ(card.searchButton()->text(), L10n::tr("Suche läuft …"));
        EXPECT_FALSE(card.searchButton()->isEnabled());
        ASSERT_TRUE(waitUntil([&] { return !hub.searching(); }, 20000));
        EXPECT_TRUE(card.searchButton()->isEnabled());
        EXPECT_EQ(card.searchButton()->text(), L10n::tr("Ontime im Netzwerk suchen"));
        ASSERT_EQ(card.foundLines().size(), 2);
        EXPECT_EQ(card.foundLines().at(1)->text(), "127.0.0.78");
        EXPECT_FALSE(hub.connecting());  // two hits: the operator chooses
        card.foundLines().at(1)->click();
        EXPECT_EQ(hub.ontimeHost(), "127.0.0.78");
        ASSERT_TRUE(waitUntil([&] { return hub.connected(); }));
        EXPECT_EQ(b->requests().last().path(), "/api/poll");
        std::printf("CARD CHILD DONE\n");
        return;
    }
    NetnsHarness net;
    if (!net.up()) GTEST_SKIP() << net.skipReason().toStdString();
    const QString out = net.runChild("OntimeSearchNetns.CardWhileSearchingAndItsFoundLines");
    EXPECT_EQ(net.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("CARD CHILD DONE")) << out.toStdString();
}

// In the machine's own namespace a search never starts: the program-wide guard
// (tests/support/ScanGuard) ends it at once. Here a guard of the test's own
// refuses, and nothing is probed.
TEST(OntimeSearchGuard, ARefusedSearchSendsNothing) {
    if (NetnsHarness::isChild()) GTEST_SKIP() << "runs in the parent only";
    int asked = 0;
    OntimeSearch::setGuard([&] {
        ++asked;
        return false;
    });
    auto restore = qScopeGuard([] {
        ScanGuard::install(
            [] { ADD_FAILURE() << "a network search was started in the machine's own network namespace"; });
    });
    Settings::shared().clear();
    timertest::HubRig hub;
    hub->searchOntime();
    ASSERT_TRUE(waitUntil([&] { return !hub->searching(); }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(hub->found().isEmpty());
    EXPECT_EQ(hub->status(), "Kein Ontime im Netzwerk gefunden.");
    EXPECT_EQ(hub->lastSearchMaxInFlight(), 0);
}

// A hostile server on the search port: the probe is given up at its deadline
// or its cap, the search ends (its button comes back) and leaves no
// connection open; a search whose hub goes away ends its probes with it.
TEST(OntimeSearchNetns, HostileServers) {
    if (NetnsHarness::isChild()) {
        Settings::shared().clear();
        const QString scenario = qEnvironmentVariable("TIMER_SEARCH_CASE");
        FakeHttpPeer peer(QHostAddress(QHostAddress::LocalHost), 4001);
        ASSERT_TRUE(peer.isListening());
        peer.setFallback(scenario == "endless" ? FakeHttpPeer::Response::endless()
                                               : FakeHttpPeer::Response::drip("{}", 1000));
        testsupport::MemorySecretStore secrets;
        TimerHub::Options o;
        o.timing = timertest::shortTimings();
        o.timing.maxAnswerBytes = 64 * 1024;
        if (scenario == "gone") o.timing.searchTimeoutMs = 60000;
        o.secrets = &secrets;
        o.searchAddresses = [] { return QStringList(); };  // 127.0.0.1 alone
        auto hub = std::make_unique<TimerHub>(o);
        hub->searchOntime();
        if (scenario == "gone") {
            ASSERT_TRUE(peer.waitForRequests(1));
            waitUntil([&] { return peer.openConnections() == 1; }, 2000);
            const bool openBefore = peer.openConnections() == 1;
            hub.reset();
            const bool closed = waitUntil([&] { return peer.openConnections() == 0; }, 2000);
            std::printf("RESULT gone open=%d closed=%d\n", int(openBefore), int(closed));
            std::fflush(stdout);
            return;
        }
        const bool ended = waitUntil([&] { return !hub->searching(); }, 5000);
        const bool closed = waitUntil([&] { return peer.openConnections() == 0; }, 2000);
        std::printf("RESULT ended=%d found=[%s] status=%s closed=%d small=%d\n", int(ended),
                    qPrintable(hub->found().join(',')), qPrintable(hub->status()), int(closed),
                    int(peer.streamedBytes() < 16 * 1024 * 1024));
        std::fflush(stdout);
        return;
    }
    NetnsHarness net;
    if (!net.up()) GTEST_SKIP() << net.skipReason().toStdString();
    struct Case {
        const char* scenario;
        const char* expected;
    };
    const Case cases[] = {
        {"endless", "RESULT ended=1 found=[] status=Kein Ontime im Netzwerk gefunden. closed=1 small=1"},
        {"drip", "RESULT ended=1 found=[] status=Kein Ontime im Netzwerk gefunden. closed=1 small=1"},
        {"gone", "RESULT gone open=1 closed=1"},
    };
    for (const Case& c : cases) {
        const QString out =
            net.runChild("OntimeSearchNetns.HostileServers", {QStringLiteral("TIMER_SEARCH_CASE=") + c.scenario});
        EXPECT_EQ(net.exitCode(), 0) << c.scenario << "\n" << out.toStdString();
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.expected))) << c.scenario << "\n" << out.toStdString();
    }
}
