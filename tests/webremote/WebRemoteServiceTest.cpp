// The web remote's HTTP service over real loopback sockets: how a request head
// is read, what is answered and in which order the checks run, the exact form
// of the answer, the connection limits, the port list and the key. The Mixer
// behind it runs against the simulator on a free loopback port.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <thread>

#include "base/Settings.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "support/HeldPort.h"
#include "support/MemorySecretStore.h"
#include "support/MixerFixture.h"
#include "support/RawHttp.h"
#include "webremote/ControlPage.h"
#include "webremote/WebRemote.h"

using testsupport::RawHttp;
using testsupport::spin;
using testsupport::waitUntil;

namespace {

class WebServiceTest : public testsupport::MixerFixture {
protected:
    void TearDown() override {
        webs.clear();
        MixerFixture::TearDown();
    }

    WebRemote::Options options() {
        WebRemote::Options o;
        o.ports = {0};
        o.listenAddress = QHostAddress::LocalHost;
        o.secrets = &secrets;
        o.localAddress = [] { return std::optional<QString>("127.0.0.1"); };
        return o;
    }
    // A running service with its key, with or without a Mixer.
    WebRemote& makeWeb(WebRemote::Options o, MixerFace* m = nullptr) {
        webs.push_back(std::make_unique<WebRemote>(std::move(o)));
        WebRemote& w = *webs.back();
        w.setMixer(m);
        w.start(0);
        EXPECT_TRUE(waitUntil([&] { return w.running() && !w.key().isEmpty(); }));
        return w;
    }
    WebRemote& makeWeb(MixerFace* m = nullptr) { return makeWeb(options(), m); }
    MixerFace& syncedMixer() {
        MixerFace& m = makeMixer();
        m.connect(address());
        EXPECT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
        return m;
    }

    static QByteArray keyed(const WebRemote& w, const QByteArray& path) {
        return path + (path.contains('?') ? "&k=" : "?k=") + w.key().toUtf8();
    }
    static std::unique_ptr<RawHttp> get(const WebRemote& w, const QByteArray& target) {
        return RawHttp::exchange(w.port(), RawHttp::get(target));
    }
    static QJsonObject json(const RawHttp& r) { return QJsonDocument::fromJson(r.body()).object(); }

    testsupport::MemorySecretStore secrets;
    std::vector<std::unique_ptr<WebRemote>> webs;
};

const QByteArray kForbidden = "Zugriff nur über den QR-Code aus Tavinor.";

QByteArray head(int status, const char* reason, const char* type, qsizetype length) {
    return QByteArray("HTTP/1.1 ") + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + type +
           "; charset=utf-8\r\nContent-Length: " + QByteArray::number(length) +
           "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
}

}  // namespace

// ---------------------------------------------------------------- the answer's form

TEST_F(WebServiceTest, AnswersHaveExactlyTheFiveHeadLinesAndThenClose) {
    WebRemote& bare = makeWeb();  // no Mixer: 503 behind a right key
    auto unavailable = get(bare, keyed(bare, "/state"));
    EXPECT_EQ(unavailable->received, head(503, "Unavailable", "text/plain", 0));
    EXPECT_TRUE(unavailable->closedAt.has_value());

    MixerFace& m = syncedMixer();
    WebRemote& w = makeWeb(&m);
    struct Case {
        QByteArray target;
        int status;
        const char* reason;
        const char* type;
    };
    for (const Case& c :
         {Case{keyed(w, "/state"), 200, "OK", "application/json"}, Case{keyed(w, "/"), 200, "OK", "text/html"},
          Case{"/state?k=wrong", 403, "Forbidden", "text/plain"},
          Case{keyed(w, "/nothing"), 404, "Not Found", "text/plain"}}) {
        auto r = get(w, c.target);
        ASSERT_TRUE(r->closedAt.has_value()) << c.target.constData();
        EXPECT_EQ(r->head(), head(c.status, c.reason, c.type, r->body().size())) << c.target.constData();
        EXPECT_EQ(r->status(), c.status);
    }
    // The bodies: the page byte for byte, the German refusal, nothing for 404.
    EXPECT_EQ(get(w, keyed(w, "/"))->body(), ControlPage::html());
    EXPECT_EQ(get(w, "/state")->body(), kForbidden);
    EXPECT_TRUE(get(w, keyed(w, "/nothing"))->body().isEmpty());
}

TEST_F(WebServiceTest, StateDescribesTheSwitcher) {
    // Before any read-out: nothing known, still answered.
    MixerFace& idle = makeMixer();
    WebRemote& w0 = makeWeb(&idle);
    const QJsonObject empty = json(*get(w0, keyed(w0, "/state")));
    EXPECT_EQ(empty.value("connected"), QJsonValue(false));
    EXPECT_EQ(empty.value("pgm"), QJsonValue(-1));
    EXPECT_EQ(empty.value("pvw"), QJsonValue(-1));
    EXPECT_EQ(empty.value("trans"), QJsonValue(false));
    EXPECT_EQ(empty.value("name"), QJsonValue("DuRaziza"));
    // The inputs are whatever the Mixer lists before a read-out.
    EXPECT_EQ(empty.value("inputs").toArray().size(), idle.inputs().size());

    MixerFace& m = syncedMixer();
    m.setName(2, "Kamera <2>");
    WebRemote& w = makeWeb(&m);
    const QJsonObject s = json(*get(w, keyed(w, "/state")));
    EXPECT_EQ(s.value("connected"), QJsonValue(true));
    EXPECT_EQ(s.value("pgm"), QJsonValue(1));
    EXPECT_EQ(s.value("pvw"), QJsonValue(2));
    const QJsonArray inputs = s.value("inputs").toArray();
    ASSERT_EQ(inputs.size(), m.inputs().size());
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(inputs[i].toObject().value("id").toInt(), m.inputs()[i]);
        EXPECT_EQ(inputs[i].toObject().value("name").toString(), NameBook::displayName(m.inputs()[i]));
    }
    EXPECT_EQ(inputs[1].toObject().value("name").toString(), "Kamera <2>");
}

// ---------------------------------------------------------------- reading the head

TEST_F(WebServiceTest, HeadSplitIntoSingleBytePacketsIsAssembled) {
    MixerFace& m = syncedMixer();
    WebRemote& w = makeWeb(&m);
    RawHttp c;
    ASSERT_TRUE(c.connectTo(w.port()));
    c.sendBytewise(RawHttp::get(keyed(w, "/state")));
    ASSERT_TRUE(c.waitClosed());
    EXPECT_EQ(c.status(), 200);
    EXPECT_EQ(json(c).value("pgm"), QJsonValue(1));
}

TEST_F(WebServiceTest, HeadLimitIsSixteenKilobytesWithoutABlankLine) {
    WebRemote& w = makeWeb();
    // Exactly 16,384 bytes without the blank line: still reading.
    QByteArray filler = "GET /state?k=" + w.key().toUtf8() + " HTTP/1.1\r\nX-Fill: ";
    filler.append(QByteArray(16384 - filler.size(), 'a'));
    ASSERT_EQ(filler.size(), 16384);
    RawHttp c;
    ASSERT_TRUE(c.connectTo(w.port()));
    c.send(filler);
    spin(300);  // nothing may happen: the head is not complete
    EXPECT_TRUE(c.isOpen());
    EXPECT_TRUE(c.received.isEmpty());
    // One byte more: closed without an answer.
    c.send("a");
    ASSERT_TRUE(c.waitClosed());
    EXPECT_TRUE(c.received.isEmpty());

    // 16,385 bytes at once, too.
    RawHttp d;
    ASSERT_TRUE(d.connectTo(w.port()));
    d.send(filler + "a");
    ASSERT_TRUE(d.waitClosed());
    EXPECT_TRUE(d.received.isEmpty());
}

TEST_F(WebServiceTest, OnlyTheTargetCountsAndOnlyOneRequestIsAnswered) {
    MixerFace& m = syncedMixer();
    WebRemote& w = makeWeb(&m);
    // A line with the method only has the target "/" without a key.
    EXPECT_EQ(RawHttp::exchange(w.port(), "GET\r\n\r\n")->status(), 403);
    // Any method, extra spaces, no version.
    EXPECT_EQ(RawHttp::exchange(w.port(), "FOO /state?k=" + w.key().toUtf8() + " HTTP/1.1\r\n\r\n")->status(), 200);
    EXPECT_EQ(RawHttp::exchange(w.port(), "POST   " + keyed(w, "/state") + "\r\n\r\n")->status(), 200);
    // An empty head (the blank line alone).
    EXPECT_EQ(RawHttp::exchange(w.port(), "\r\n\r\n")->status(), 403);

    // A second request in the same packet, and a body, are never read.
    auto two = RawHttp::exchange(w.port(), RawHttp::get(keyed(w, "/state")) + RawHttp::get(keyed(w, "/cut")));
    EXPECT_EQ(two->status(), 200);
    EXPECT_EQ(two->received.count("HTTP/1.1 "), 1);
    EXPECT_EQ(two->body().size(),
              QByteArray(two->head()).mid(two->head().indexOf("Length: ") + 8).split('\r')[0].toInt());
    // The same after the first answer: the pipelined request reaches nothing.
    RawHttp late;
    ASSERT_TRUE(late.connectTo(w.port()));
    late.send(RawHttp::get(keyed(w, "/state")));
    ASSERT_TRUE(waitUntil([&] { return late.received.contains("\r\n\r\n"); }));
    late.send(RawHttp::get(keyed(w, "/state")));
    ASSERT_TRUE(late.waitClosed());
    EXPECT_EQ(late.received.count("HTTP/1.1 "), 1);
}

// ---------------------------------------------------------------- the checks, in order

TEST_F(WebServiceTest, TargetThenKeyThenMixerThenRoute) {
    WebRemote& bare = makeWeb();  // no Mixer
    MixerFace& m = syncedMixer();
    WebRemote& w = makeWeb(&m);
    const QByteArray k = w.key().toUtf8();
    // The key with its last character changed (never by chance the same).
    const QByteArray wrong = k.left(k.size() - 1) + (k.endsWith('x') ? "y" : "x");
    struct Case {
        const char* name;
        WebRemote* web;
        QByteArray target;
        int status;
    };
    const Case cases[] = {
        {"bad escape before the key", &w, "/state?k=%zz", 404},
        {"bad escape without a key", &w, "/st%2", 404},
        {"character a URL does not allow", &w, "/state?k=" + k + "&x=<", 404},
        {"no key", &w, "/state", 403},
        {"empty key", &w, "/state?k", 403},
        {"empty key with =", &w, "/state?k=", 403},
        {"wrong key", &w, "/state?k=" + wrong, 403},
        {"longer key", &w, "/state?k=" + k + "x", 403},
        {"first k counts", &w, "/state?k=" + k + "&k=wrong", 200},
        {"first k counts (wrong)", &w, "/state?k=wrong&k=" + k, 403},
        {"key percent-encoded", &w, "/state?k=%" + QByteArray::number(k[0], 16) + k.mid(1), 200},
        {"plus stays a plus", &w, "/state?k=+" + k, 403},
        {"fragment dropped", &w, "/state?k=" + k + "#x", 200},
        {"path percent-decoded", &w, "/st%61te?k=" + k, 200},
        {"wrong path with key", &w, "/State?k=" + k, 404},
        {"wrong path without key", &w, "/nothing", 403},
        {"absolute form", &w, "http://127.0.0.1/state?k=" + k, 404},
        {"no Mixer", &bare, "/state?k=" + bare.key().toUtf8(), 503},
        {"no Mixer, no key", &bare, "/state", 403},
        {"no Mixer, bad target", &bare, "/%zz", 404},
    };
    for (const Case& c : cases) {
        auto r = get(*c.web, c.target);
        EXPECT_EQ(r->status(), c.status) << c.name;
        EXPECT_TRUE(r->closedAt.has_value()) << c.name;
    }
}

TEST_F(WebServiceTest, SetTakesOnlyAStrictDecimalInputId) {
    MixerFace& m = syncedMixer();
    WebRemote& w = makeWeb(&m);
    ASSERT_TRUE(m.inputs().contains(3));
    ASSERT_FALSE(m.inputs().contains(77));
    struct Case {
        QByteArray query;
        int pgm;  // expected afterwards (program starts at 1, preview at 2)
        int pvw;
    };
    const Case cases[] = {
        {"bus=pgm&src=3", 3, 2},
        {"bus=PGM&src=4", 1, 4},
        {"src=5", 1, 5},
        {"bus=pvw&src=%2B6", 1, 6},  // "+6"
        {"bus=pgm&src=3.0", 1, 2},
        {"bus=pgm&src=%203", 1, 2},
        {"bus=pgm&src=abc", 1, 2},
        {"bus=pgm&src=77", 1, 2},
        {"bus=pgm", 1, 2},
        {"bus=pgm&src=", 1, 2},
        {"bus=pgm&src=99999999999999999999", 1, 2},
    };
    for (const Case& c : cases) {
        m.set("pgmIndex", std::nullopt, {JV(1)});
        m.set("pvwIndex", std::nullopt, {JV(2)});
        auto r = get(w, keyed(w, "/set?" + c.query));
        ASSERT_EQ(r->status(), 200) << c.query.constData();
        // The answer already shows the selection (written into the mirror at once).
        EXPECT_EQ(json(*r).value("pgm").toInt(), c.pgm) << c.query.constData();
        EXPECT_EQ(json(*r).value("pvw").toInt(), c.pvw) << c.query.constData();
    }
    // The switcher itself follows.
    get(w, keyed(w, "/set?bus=pgm&src=4"));
    auto client = connectClient();
    EXPECT_TRUE(waitUntil([&] {
        const auto a = client->ask("pgmIndex");
        return a && !a->value.isEmpty() && a->value.first().asInt() == 4;
    }));
}

TEST_F(WebServiceTest, CutAndAutoGoThroughTheMixer) {
    MixerFace& m = syncedMixer();
    WebRemote& w = makeWeb(&m);
    int before = 0, after = 0;
    QObject::connect(&m, &MixerFace::transitionStarting, &m, [&] { ++before; });
    QObject::connect(&m, &MixerFace::transitionEnded, &m, [&] { ++after; });
    EXPECT_EQ(get(w, keyed(w, "/cut"))->status(), 200);
    EXPECT_TRUE(waitUntil([&] { return m.val("pgmIndex").value(0).asInt() == 2; }));
    EXPECT_EQ(get(w, keyed(w, "/auto"))->status(), 200);
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 2);
}

// ---------------------------------------------------------------- the key

TEST_F(WebServiceTest, RequestsAreRefusedUntilTheKeyIsKnown) {
    secrets.hold = true;
    secrets.values.insert("webKey", "storedkey23");
    MixerFace& m = syncedMixer();
    webs.push_back(std::make_unique<WebRemote>(options()));
    WebRemote& w = *webs.back();
    w.setMixer(&m);
    w.start(0);
    ASSERT_TRUE(waitUntil([&] { return w.running(); }));
    EXPECT_TRUE(w.key().isEmpty());
    EXPECT_TRUE(w.url().isEmpty());
    EXPECT_EQ(get(w, "/state?k=")->status(), 403);
    EXPECT_EQ(get(w, "/state?k=storedkey23")->status(), 403);
    secrets.release();
    EXPECT_EQ(w.key(), "storedkey23");
    EXPECT_EQ(w.url(), "http://127.0.0.1:" + QString::number(w.port()) + "/?k=storedkey23");
    EXPECT_EQ(get(w, "/state?k=storedkey23")->status(), 200);
}

TEST_F(WebServiceTest, RenewedKeyRefusesTheOldOneAtOnce) {
    MixerFace& m = syncedMixer();
    WebRemote& w = makeWeb(&m);
    const QByteArray old = w.key().toUtf8();
    EXPECT_EQ(get(w, "/?k=" + old)->status(), 200);
    QSignalSpy url(&w, &WebRemote::urlChanged);
    w.renewKey();
    EXPECT_EQ(url.count(), 1);
    EXPECT_NE(w.key().toUtf8(), old);
    auto refused = get(w, "/?k=" + old);
    EXPECT_EQ(refused->status(), 403);
    EXPECT_EQ(refused->body(), kForbidden);
    EXPECT_EQ(get(w, keyed(w, "/"))->status(), 200);
    // Stored for the next start.
    EXPECT_TRUE(waitUntil([&] { return secrets.values.value("webKey") == w.key(); }));
}

// ---------------------------------------------------------------- connection limits

TEST_F(WebServiceTest, IdleConnectionIsClosedAtTheHeadDeadline) {
    WebRemote::Options o = options();
    o.limits.headTimeoutMs = 400;
    WebRemote& w = makeWeb(o);
    RawHttp idle, slow;
    ASSERT_TRUE(idle.connectTo(w.port()));
    ASSERT_TRUE(slow.connectTo(w.port()));
    slow.send("GET /state?k=");  // a head that never ends
    // Nothing may happen: both stay open.
    spin(250);
    EXPECT_TRUE(idle.isOpen());
    EXPECT_TRUE(slow.isOpen());
    ASSERT_TRUE(idle.waitClosed(3000));
    ASSERT_TRUE(slow.waitClosed(3000));
    EXPECT_GE(*idle.closedAt, 350);
    EXPECT_TRUE(idle.received.isEmpty());
    EXPECT_TRUE(slow.received.isEmpty());
}

// One host holds at most 16 connections: a newcomer from it takes the place
// of that host's oldest unfinished head, so a phone at the same address is
// served. Unfinished heads of all hosts together hold at most 56 of 64
// places (the last 8 are for requests with the key): a newcomer takes the
// place of a head that has had its first-read time, whatever its address,
// the oldest of the host holding most.
TEST_F(WebServiceTest, ConnectionsAreCappedPerHostAndSharedEvenlyAmongHosts) {
    MixerFace& m = syncedMixer();
    WebRemote::Options o = options();
    o.limits.maxConnections = 64;
    o.limits.maxPerPeer = 16;
    o.limits.keyedOnly = 8;
    WebRemote& w = makeWeb(o, &m);
    const int fair = w.options().limits.fairFirstReadMs;
    auto openFrom = [&](const char* host, int n) {
        std::vector<std::unique_ptr<RawHttp>> list;
        for (int i = 0; i < n; ++i) {
            list.push_back(std::make_unique<RawHttp>());
            EXPECT_TRUE(list.back()->connectFrom(QHostAddress(host), w.port())) << host;
            list.back()->send("GET /state?k=");  // a head that is not finished yet
        }
        spin(fair + 100);  // every head has had its time to send a request
        return list;
    };
    auto stateFrom = [&](const char* host) {
        RawHttp phone;
        EXPECT_TRUE(phone.connectFrom(QHostAddress(host), w.port()));
        phone.send(RawHttp::get(keyed(w, "/state")));
        EXPECT_TRUE(phone.waitClosed(5000)) << host;
        return phone.status();
    };
    auto openCount = [](const std::vector<std::unique_ptr<RawHttp>>& list) {
        int n = 0;
        for (const auto& c : list) n += c->isOpen() ? 1 : 0;
        return n;
    };

    auto first = openFrom("127.0.0.2", 16);
    for (auto& c : first) EXPECT_TRUE(c->isOpen());
    EXPECT_EQ(stateFrom("127.0.0.2"), 200);
    EXPECT_TRUE(first.front()->waitClosed(3000));
    EXPECT_TRUE(first.front()->received.isEmpty());
    spin(200);  // nothing more may close
    EXPECT_EQ(openCount(first), 15);

    // 15 + 16 + 16 + 16 unfinished heads for 56 places: the fourth host takes
    // places of the hosts holding most, each of its newcomers getting one.
    auto second = openFrom("127.0.0.4", 16);
    auto third = openFrom("127.0.0.5", 16);
    auto fourth = openFrom("127.0.0.6", 16);
    spin(200);  // the closes the newcomers cause are done
    EXPECT_EQ(openCount(first) + openCount(second) + openCount(third) + openCount(fourth), 56);
    for (const auto* list : {&first, &second, &third, &fourth}) EXPECT_GE(openCount(*list), 13);
    EXPECT_FALSE(second[0]->isOpen());  // the oldest of a host holding most
    // Its last newcomer too, though the fourth host then holds more than the
    // others (one of its own may give way to it once it has had its time).
    EXPECT_TRUE(fourth[15]->isOpen());
    EXPECT_GE(openCount(fourth), 15);
    // A phone elsewhere is served: in a place for the keyed when its request
    // came with the connection, else in the place of an unfinished head.
    EXPECT_EQ(stateFrom("127.0.0.7"), 200);
    spin(200);  // nothing more may close
    EXPECT_GE(openCount(first) + openCount(second) + openCount(third) + openCount(fourth), 55);
}

// Hundreds of connections from one host that each send a head byte by byte
// never keep a phone at another address waiting.
TEST_F(WebServiceTest, SlowConnectionsFromOneHostLeaveThePhonesServed) {
    MixerFace& m = syncedMixer();
    WebRemote& w = makeWeb(&m);
    std::vector<std::unique_ptr<RawHttp>> slow;
    for (int i = 0; i < 300; ++i) {
        slow.push_back(std::make_unique<RawHttp>());
        slow.back()->socket.bind(QHostAddress("127.0.0.2"), 0);
        slow.back()->socket.connectToHost(QHostAddress::LocalHost, w.port());
    }
    const QByteArray drip = "GET /state?k=";
    int answered = 0;
    for (int round = 0; round < 10; ++round) {
        for (auto& c : slow)
            if (c->socket.state() == QAbstractSocket::ConnectedState) c->send(drip.mid(round, 1));
        RawHttp phone;
        ASSERT_TRUE(phone.connectFrom(QHostAddress("127.0.0.3"), w.port()));
        phone.send(RawHttp::get(keyed(w, "/state")));
        ASSERT_TRUE(phone.waitClosed(5000)) << "round " << round;
        answered += phone.status() == 200 ? 1 : 0;
    }
    EXPECT_EQ(answered, 10);
}

namespace {

// A plain blocking socket from a loopback address of its own: it connects and
// sends without this thread's event loop, so the service meets it while the
// main thread, which answers requests, is busy elsewhere.
int blockingSocketFrom(const char* from, quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &a.sin_addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Room for `n` more descriptors in this process (the soft limit raised up to
// the hard one); false when the system allows no more.
bool roomForDescriptors(rlim_t n) {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return false;
    if (r.rlim_cur >= n) return true;
    if (r.rlim_max < n) return false;
    r.rlim_cur = n;
    return ::setrlimit(RLIMIT_NOFILE, &r) == 0;
}

// Takes what a socket has received into `into`; true once the server has
// closed it.
bool takeReceived(int fd, QByteArray& into) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            into.append(buf, n);
            continue;
        }
        return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
}

// Everything a socket receives until the server closes it (at most `ms`).
QByteArray readUntilClosed(int fd, int ms = 5000) {
    QByteArray all;
    waitUntil([&] { return takeReceived(fd, all); }, ms);
    return all;
}

// A phone at 127.0.0.50 asking `rounds` times with its request sent with its
// connection and 5, 20 and 100 ms after it, each answer awaited for `ms`.
struct PhoneTries {
    int tries = 0;
    int answered = 0;
    int withinOneSecond = 0;
    QStringList failures;
};
PhoneTries askAsPhone(quint16 port, const QByteArray& request, int rounds, int ms = 5000) {
    PhoneTries t;
    for (int round = 0; round < rounds; ++round) {
        for (const int lateMs : {0, 5, 20, 100}) {
            ++t.tries;
            QElapsedTimer since;
            since.start();
            const int phone = blockingSocketFrom("127.0.0.50", port);
            if (phone < 0) {
                t.failures << QStringLiteral("%1 ms late: not connected").arg(lateMs);
                continue;
            }
            if (lateMs > 0) spin(lateMs);  // the phone's browser takes its time
            ::send(phone, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
            const QByteArray answer = readUntilClosed(phone, ms);
            ::close(phone);
            if (answer.startsWith("HTTP/1.1 200 OK\r\n")) {
                ++t.answered;
                t.withinOneSecond += since.elapsed() < 1000 ? 1 : 0;
            } else {
                t.failures << QStringLiteral("%1 ms late: %2 bytes after %3 ms")
                                  .arg(lateMs)
                                  .arg(answer.size())
                                  .arg(since.elapsed());
            }
        }
    }
    return t;
}

}  // namespace

// Twenty addresses hold the service with 1,000 slow connections and 256
// whole requests without the key, sent while the main thread (which answers
// them) is busy: a phone with the key is never refused a place and gets
// every answer. Rounds of the flood go on between its requests.
TEST_F(WebServiceTest, FloodFromTwentyAddressesLeavesAPhoneWithTheKeyServed) {
    if (!roomForDescriptors(4096)) GTEST_SKIP() << "fewer than 4096 descriptors allowed";
    MixerFace& m = syncedMixer();
    WebRemote& w = makeWeb(&m);
    std::vector<int> held;
    auto from = [](int n) { return QByteArray("127.0.0.") + QByteArray::number(2 + n % 20); };
    auto flood = [&](int slow, int unkeyed) {
        for (int i = 0; i < slow; ++i) {
            const int fd = blockingSocketFrom(from(i).constData(), w.port());
            if (fd < 0) continue;
            ::send(fd, "GET /state?k=", 13, MSG_NOSIGNAL | MSG_DONTWAIT);
            held.push_back(fd);
        }
        const QByteArray request = RawHttp::get("/state");
        for (int i = 0; i < unkeyed; ++i) {
            const int fd = blockingSocketFrom(from(i).constData(), w.port());
            if (fd < 0) continue;
            ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            held.push_back(fd);
        }
    };
    auto dropHeld = [&] {
        for (int fd : held) ::close(fd);
        held.clear();
    };
    const QByteArray keyedRequest = RawHttp::get(keyed(w, "/state"));
    int answered = 0;
    constexpr int rounds = 12;
    for (int round = 0; round < rounds; ++round) {
        flood(round == 0 ? 1000 : 80, round == 0 ? 256 : 40);
        const int phone = blockingSocketFrom("127.0.0.50", w.port());
        ASSERT_GE(phone, 0);
        ::send(phone, keyedRequest.constData(), size_t(keyedRequest.size()), MSG_NOSIGNAL);
        const QByteArray answer = readUntilClosed(phone);
        ::close(phone);
        if (answer.startsWith("HTTP/1.1 200 OK\r\n")) ++answered;
        if (held.size() > 3000) dropHeld();
    }
    dropHeld();
    EXPECT_EQ(answered, rounds);
}

namespace {

// Connections from loopback addresses that send nothing, each opened again
// the moment the service closes it, on a thread of their own: from twenty
// addresses (127.0.0.2 on) or from more (127.1.0.1 on).
class Churn {
public:
    Churn(quint16 port, int count, int addresses = 20)
        : addresses_(addresses), thread_([this, port, count] { run(port, count); }) {}
    ~Churn() {
        stop_ = true;
        thread_.join();
    }
    long reopened() const { return reopened_.load(); }

private:
    void run(quint16 port, int count) {
        std::vector<pollfd> fds(size_t(count), pollfd{-1, POLLIN, 0});
        auto open = [&](int i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            const int n = i % addresses_;
            const QByteArray from =
                addresses_ <= 20 ? "127.0.0." + QByteArray::number(2 + n)
                                 : "127.1." + QByteArray::number(n / 250) + '.' + QByteArray::number(1 + n % 250);
            ::inet_pton(AF_INET, from.constData(), &a.sin_addr);
            if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                a.sin_port = htons(port);
                ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
                if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno == EINPROGRESS) {
                    fds[size_t(i)].fd = fd;
                    return;
                }
            }
            if (fd >= 0) ::close(fd);
            fds[size_t(i)].fd = -1;
        };
        while (!stop_.load()) {
            for (int i = 0; i < count; ++i)
                if (fds[size_t(i)].fd < 0) open(i);
            ::poll(fds.data(), fds.size(), 10);
            for (auto& p : fds) {
                if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char sink[256];
                const ssize_t n = ::recv(p.fd, sink, sizeof sink, 0);
                if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) continue;
                ::close(p.fd);
                p.fd = -1;
                ++reopened_;
            }
        }
        for (const auto& p : fds)
            if (p.fd >= 0) ::close(p.fd);
    }

    const int addresses_;
    std::atomic<bool> stop_{false};
    std::atomic<long> reopened_{0};
    std::thread thread_;
};

}  // namespace

// 1,000 connections from twenty addresses, each opened again the moment the
// service closes it: a phone's request with the key, sent with its
// connection or 5, 20 or 100 ms after it, is answered every time. Its
// connection is never pushed out before its request arrives.
TEST_F(WebServiceTest, ChurnFromTwentyAddressesLeavesAPhoneWithTheKeyServed) {
    if (!roomForDescriptors(4096)) GTEST_SKIP() << "fewer than 4096 descriptors allowed";
    MixerFace& m = syncedMixer();
    WebRemote& w = makeWeb(&m);
    Churn churn(w.port(), 1000);
    ASSERT_TRUE(waitUntil([&] { return churn.reopened() > 2000; }, 30000)) << churn.reopened();

    const PhoneTries t = askAsPhone(w.port(), RawHttp::get(keyed(w, "/state")), 10);
    EXPECT_EQ(t.answered, t.tries) << t.failures.join(", ").toStdString() << "; within 1 s: " << t.withinOneSecond;
    EXPECT_GT(churn.reopened(), 4000);  // the churn went on all along
}

// The same from two hundred addresses, each holding a few of the places:
// the places fit the crowd, so the phone finds one and keeps it while its
// request is on its way. The crowd is closed a second after connecting
// without its request, and each is reopened at once.
TEST_F(WebServiceTest, ChurnFromTwoHundredAddressesLeavesAPhoneWithTheKeyServed) {
    if (!roomForDescriptors(4096)) GTEST_SKIP() << "fewer than 4096 descriptors allowed";
    MixerFace& m = syncedMixer();
    WebRemote::Options o = options();
    o.limits.headTimeoutMs = 1000;
    WebRemote& w = makeWeb(o, &m);
    const QByteArray request = RawHttp::get(keyed(w, "/state"));
    // The phone alone in this run: what the wait for each answer is scaled by.
    QElapsedTimer alone;
    alone.start();
    const PhoneTries reference = askAsPhone(w.port(), request, 1);
    ASSERT_EQ(reference.answered, reference.tries) << reference.failures.join(", ").toStdString();
    const int wait = int(std::max<qint64>(5000, 50 * alone.elapsed() / reference.tries));

    Churn churn(w.port(), 1000, 200);
    ASSERT_TRUE(waitUntil([&] { return churn.reopened() > 1000; }, 30000)) << churn.reopened();
    const long before = churn.reopened();
    const PhoneTries t = askAsPhone(w.port(), request, 10, wait);
    EXPECT_EQ(t.answered, t.tries) << t.failures.join(", ").toStdString() << "; within 1 s: " << t.withinOneSecond;
    EXPECT_GT(churn.reopened(), before);  // the churn went on meanwhile
}

// Every place for all held by a head younger than its first-read time, each
// from an address of its own: a phone whose request comes with its
// connection or after it waits for a place instead of being closed, and no
// head is closed before its first-read time to make room for it.
TEST_F(WebServiceTest, NoConnectionIsClosedBeforeItsFirstReadTime) {
    MixerFace& m = syncedMixer();
    WebRemote::Options o = options();
    o.limits.maxConnections = 24;
    o.limits.keyedOnly = 4;
    o.limits.fairFirstReadMs = 400;
    const int forAll = o.limits.maxConnections - o.limits.keyedOnly;
    WebRemote& w = makeWeb(o, &m);
    const QByteArray request = RawHttp::get(keyed(w, "/state"));
    struct Head {
        int fd = -1;
        QElapsedTimer since;
        std::optional<qint64> closedAfter;
    };
    int next = 1;
    for (const int lateMs : {0, 5, 20, 100}) {
        QElapsedTimer setUp;
        setUp.start();
        std::vector<Head> crowd(static_cast<size_t>(forAll));
        for (Head& h : crowd) {
            const QByteArray from = "127.0.2." + QByteArray::number(next++);
            h.since.start();
            h.fd = blockingSocketFrom(from.constData(), w.port());
            ASSERT_GE(h.fd, 0);
            ::send(h.fd, "GET /state?k=", 13, MSG_NOSIGNAL);  // a head not finished yet
        }
        // Seen late at worst: a close is never taken for earlier than it was.
        auto watchCrowd = [&] {
            for (Head& h : crowd) {
                char buf[64];
                if (h.closedAfter) continue;
                const ssize_t n = ::recv(h.fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) h.closedAfter = h.since.elapsed();
            }
        };
        const int phone = blockingSocketFrom("127.0.0.50", w.port());
        ASSERT_GE(phone, 0);
        if (lateMs > 0) spin(lateMs);
        ::send(phone, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        QByteArray answer;
        waitUntil(
            [&] {
                watchCrowd();
                return takeReceived(phone, answer);
            },
            int(5000 + 20 * setUp.elapsed()));
        ::close(phone);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << lateMs << " ms late: " << answer.size() << " bytes";
        watchCrowd();
        for (const Head& h : crowd) {
            if (h.closedAfter) {
                EXPECT_GE(*h.closedAfter, o.limits.fairFirstReadMs) << lateMs << " ms late";
            }
            ::close(h.fd);
        }
    }
}

// The places need more descriptors than a process is often allowed by
// default: the soft limit is raised towards the hard one when the service
// starts listening. Within a lower limit the places shrink, so that the rest
// of the program keeps descriptors of its own.
TEST_F(WebServiceTest, PlacesFitTheProcessDescriptorLimit) {
    const WebServiceLimits defaults;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const auto open =
        rlim_t(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
    const rlim_t needed = open + rlim_t(defaults.maxConnections + defaults.spareDescriptors);
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < needed) GTEST_SKIP() << "the hard limit is too low";
    rlimit low = saved;
    low.rlim_cur = open + 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    WebRemote& w = makeWeb();
    rlimit raised{};
    ::getrlimit(RLIMIT_NOFILE, &raised);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_GE(raised.rlim_cur, needed);
    EXPECT_LE(raised.rlim_cur, saved.rlim_max);
    EXPECT_EQ(get(w, keyed(w, "/state"))->status(), 503);  // serving (without a Mixer)

    struct Case {
        qint64 descriptors;  // 0: no limit
        qint64 open;
        int all;
        int keyed;
    };
    for (const Case& c :
         {Case{0, 40, 1088, 64}, Case{20000, 40, 1088, 64}, Case{1024, 40, 728, 42}, Case{1024, 900, 1, 0}}) {
        const auto p = WebService::placesWithin(defaults, c.descriptors, c.open);
        EXPECT_EQ(p.all, c.all) << c.descriptors << " " << c.open;
        EXPECT_EQ(p.keyedOnly, c.keyed) << c.descriptors << " " << c.open;
    }
}

// Requests without the key that wait while the main thread (which answers)
// is busy go to it one at a time: a phone's request sent after forty of them
// is answered long before they are all answered.
TEST_F(WebServiceTest, KeyedRequestIsAnsweredAheadOfWaitingUnkeyedOnes) {
    MixerFace& m = syncedMixer();
    WebRemote& w = makeWeb(&m);
    const QByteArray unkeyed = RawHttp::get("/state");
    std::vector<int> fds;
    for (int i = 0; i < 40; ++i) {
        const QByteArray from = "127.0.0." + QByteArray::number(2 + i % 4);
        const int fd = blockingSocketFrom(from.constData(), w.port());
        ASSERT_GE(fd, 0);
        ::send(fd, unkeyed.constData(), size_t(unkeyed.size()), MSG_NOSIGNAL);
        fds.push_back(fd);
    }
    const QByteArray request = RawHttp::get(keyed(w, "/state"));
    const int phone = blockingSocketFrom("127.0.0.50", w.port());
    ASSERT_GE(phone, 0);
    ::send(phone, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    // This thread stays busy while the service takes the requests.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QByteArray answer;
    ASSERT_TRUE(waitUntil(
        [&] {
            char buf[4096];
            const ssize_t n = ::recv(phone, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) answer.append(buf, n);
            return answer.contains("\r\n\r\n");
        },
        5000));
    int answeredBefore = 0;
    for (int fd : fds) {
        char buf[64];
        answeredBefore += ::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0 ? 1 : 0;
    }
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_LT(answeredBefore, 20) << "requests without the key answered before the phone's";
    // They are all answered in the end.
    int answered = 0;
    for (int fd : fds) {
        answered += waitUntil([&] {
            char buf[64];
            return ::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0;
        }) ? 1 : 0;
        ::close(fd);
    }
    ::close(phone);
    EXPECT_EQ(answered, 40);
}

// A client that sends its whole request and then ends its side of the
// stream still gets the answer; one that ends it before the head is whole,
// or resets, gets nothing and frees its place.
TEST_F(WebServiceTest, HalfClosedRequestIsAnsweredAndAResetFreesThePlace) {
    MixerFace& m = syncedMixer();
    WebRemote& w = makeWeb(&m);
    auto rawConnect = [&](const char* from) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &a.sin_addr);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        a.sin_port = htons(w.port());
        ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return fd;
    };
    struct Case {
        QByteArray request;
        bool answered;
    };
    const QList<Case> cases{
        {RawHttp::get(keyed(w, "/state")), true},
        {"GET " + keyed(w, "/state") + " HTTP/1.0\r\n\r\nbody after the head", true},
        {"GET " + keyed(w, "/state") + " HTTP/1.1\r\nHost: x\r\n", false},
    };
    for (const auto& c : cases) {
        const int fd = rawConnect("127.0.0.2");
        ASSERT_EQ(::send(fd, c.request.constData(), size_t(c.request.size()), MSG_NOSIGNAL), c.request.size());
        ::shutdown(fd, SHUT_WR);
        const QByteArray answer = readUntilClosed(fd);
        ::close(fd);
        if (c.answered) {
            EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << c.request.toStdString();
            EXPECT_EQ(QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object().value("connected"),
                      QJsonValue(true));
        } else {
            EXPECT_TRUE(answer.isEmpty()) << c.request.toStdString();
        }
    }

    // Every place of one host reset halfway through a head: each is freed,
    // so the host is served again.
    for (int i = 0; i < w.options().limits.maxPerPeer; ++i) {
        const int fd = rawConnect("127.0.0.4");
        ::send(fd, "GET /st", 7, MSG_NOSIGNAL);
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
    }
    EXPECT_TRUE(waitUntil(
        [&] {
            RawHttp again;
            again.connectFrom(QHostAddress("127.0.0.4"), w.port());
            again.send(RawHttp::get(keyed(w, "/state")));
            again.waitClosed(2000);
            return again.status() == 200;
        },
        5000));
}

// ---------------------------------------------------------------- listener and ports

TEST_F(WebServiceTest, FirstFreePortOfTheListAndTheProblemWhenNoneIsFree) {
    // Two ports taken by others, one free after them (held for this test
    // alone: nothing listens there but the service).
    QTcpServer a, b;
    ASSERT_TRUE(a.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(b.listen(QHostAddress::LocalHost, 0));
    HeldPort held;
    ASSERT_TRUE(held.ok());
    const quint16 free = held.port();
    WebRemote::Options o = options();
    o.ports = {a.serverPort(), b.serverPort(), free};
    webs.push_back(std::make_unique<WebRemote>(o));
    WebRemote& w = *webs.back();
    ASSERT_TRUE(waitUntil([&] { return !w.key().isEmpty(); }));
    QSignalSpy running(&w, &WebRemote::runningChanged);
    w.setEnabled(true);
    EXPECT_TRUE(Settings::shared().flag("webEnabled"));
    ASSERT_TRUE(waitUntil([&] { return w.running(); }));
    EXPECT_EQ(w.port(), free);
    EXPECT_EQ(w.problem(), std::nullopt);
    EXPECT_EQ(w.address(), "127.0.0.1");
    EXPECT_EQ(w.url(), "http://127.0.0.1:" + QString::number(free) + "/?k=" + w.key());
    EXPECT_EQ(running.count(), 1);

    // Off: the port and the address stay, the link goes.
    w.setEnabled(false);
    EXPECT_FALSE(w.running());
    EXPECT_FALSE(Settings::shared().flag("webEnabled"));
    EXPECT_EQ(w.port(), free);
    EXPECT_TRUE(w.url().isEmpty());
    RawHttp gone;
    gone.socket.connectToHost(QHostAddress::LocalHost, free);
    EXPECT_TRUE(waitUntil([&] { return gone.socket.state() == QAbstractSocket::UnconnectedState; }, 3000));

    // All taken: not running, the problem; freeing one later changes nothing by itself.
    QTcpServer c;
    ASSERT_TRUE(c.listen(QHostAddress::LocalHost, free));
    w.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return w.problem().has_value(); }));
    EXPECT_EQ(*w.problem(), "Kein freier Port für das Web-Control gefunden.");
    EXPECT_FALSE(w.running());
    c.close();
    spin(100);  // nothing may happen: freeing the port starts nothing by itself
    EXPECT_FALSE(w.running());
    // Off and on again: the freed port is taken, the problem cleared.
    w.setEnabled(false);
    w.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return w.running(); }));
    EXPECT_EQ(w.port(), free);
    EXPECT_EQ(w.problem(), std::nullopt);
}

TEST_F(WebServiceTest, NoAddressKeepsTheServiceRunningWithoutALink) {
    WebRemote::Options o = options();
    std::optional<QString> found;
    o.localAddress = [&] { return found; };
    WebRemote& w = makeWeb(o);
    EXPECT_TRUE(w.running());
    EXPECT_EQ(w.address(), "");
    EXPECT_EQ(w.problem(), "Keine Netzwerkadresse gefunden (WLAN/LAN aus?).");
    EXPECT_TRUE(w.url().isEmpty());
    // The refresh changes only the address.
    found = "192.0.2.7";
    w.refreshAddress();
    EXPECT_EQ(w.address(), "192.0.2.7");
    EXPECT_EQ(w.problem(), "Keine Netzwerkadresse gefunden (WLAN/LAN aus?).");
    EXPECT_EQ(w.url(), "http://192.0.2.7:" + QString::number(w.port()) + "/?k=" + w.key());
    found.reset();
    w.refreshAddress();
    EXPECT_EQ(w.address(), "");
    EXPECT_TRUE(w.url().isEmpty());
}

TEST_F(WebServiceTest, ListenerAndConnectionsLiveOnTheirOwnThread) {
    WebRemote& w = makeWeb();
    EXPECT_EQ(w.serviceThread()->objectName(), "tavinor.web");
    EXPECT_TRUE(w.serviceThread()->isRunning());
    EXPECT_NE(w.serviceThread(), QThread::currentThread());
}
