// The web remote's HTTP service over real loopback sockets: how a request head
// is read, what is answered and in which order the checks run, the exact form
// of the answer, the connection limits, the port list and the key. The Mixer
// behind it runs against the simulator on a free loopback port.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QThread>

#include "base/Settings.h"
#include "connection/Mixer.h"
#include "connection/NameBook.h"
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
    WebRemote& makeWeb(WebRemote::Options o, Mixer* m = nullptr) {
        webs.push_back(std::make_unique<WebRemote>(std::move(o)));
        WebRemote& w = *webs.back();
        w.setMixer(m);
        w.start(0);
        EXPECT_TRUE(waitUntil([&] { return w.running() && !w.key().isEmpty(); }));
        return w;
    }
    WebRemote& makeWeb(Mixer* m = nullptr) { return makeWeb(options(), m); }
    Mixer& syncedMixer() {
        Mixer& m = makeMixer();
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

    Mixer& m = syncedMixer();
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
    Mixer& idle = makeMixer();
    WebRemote& w0 = makeWeb(&idle);
    const QJsonObject empty = json(*get(w0, keyed(w0, "/state")));
    EXPECT_EQ(empty.value("connected"), QJsonValue(false));
    EXPECT_EQ(empty.value("pgm"), QJsonValue(-1));
    EXPECT_EQ(empty.value("pvw"), QJsonValue(-1));
    EXPECT_EQ(empty.value("trans"), QJsonValue(false));
    EXPECT_EQ(empty.value("name"), QJsonValue("DuRaziza"));
    // The inputs are whatever the Mixer lists before a read-out.
    EXPECT_EQ(empty.value("inputs").toArray().size(), idle.inputs().size());

    Mixer& m = syncedMixer();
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
    Mixer& m = syncedMixer();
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
    spin(300);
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
    Mixer& m = syncedMixer();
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
    Mixer& m = syncedMixer();
    WebRemote& w = makeWeb(&m);
    const QByteArray k = w.key().toUtf8();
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
        {"wrong key", &w, "/state?k=" + k.left(9) + "x", 403},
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
    Mixer& m = syncedMixer();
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
    Mixer& m = syncedMixer();
    WebRemote& w = makeWeb(&m);
    int before = 0, after = 0;
    QObject::connect(&m, &Mixer::transitionStarting, &m, [&] { ++before; });
    QObject::connect(&m, &Mixer::transitionEnded, &m, [&] { ++after; });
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
    Mixer& m = syncedMixer();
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
    Mixer& m = syncedMixer();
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
    spin(250);
    EXPECT_TRUE(idle.isOpen());
    EXPECT_TRUE(slow.isOpen());
    ASSERT_TRUE(idle.waitClosed(3000));
    ASSERT_TRUE(slow.waitClosed(3000));
    EXPECT_GE(*idle.closedAt, 350);
    EXPECT_TRUE(idle.received.isEmpty());
    EXPECT_TRUE(slow.received.isEmpty());
}

TEST_F(WebServiceTest, AtMostSixtyFourOpenConnections) {
    Mixer& m = syncedMixer();
    WebRemote& w = makeWeb(&m);
    ASSERT_EQ(w.options().limits.maxConnections, 64);
    std::vector<std::unique_ptr<RawHttp>> idle;
    for (int i = 0; i < 64; ++i) {
        idle.push_back(std::make_unique<RawHttp>());
        ASSERT_TRUE(idle.back()->connectTo(w.port()));
    }
    spin(200);
    for (auto& c : idle) EXPECT_TRUE(c->isOpen());
    // The 65th is closed at once, unanswered. The close can come before this
    // side has seen itself connected, so only the end is waited for.
    RawHttp extra;
    extra.socket.connectToHost(QHostAddress::LocalHost, w.port());
    extra.send(RawHttp::get(keyed(w, "/state")));
    ASSERT_TRUE(waitUntil(
        [&] { return extra.closedAt || extra.socket.state() == QAbstractSocket::UnconnectedState; }, 8000));
    EXPECT_TRUE(extra.received.isEmpty());
    // One leaves: a request is served again.
    idle.front()->socket.abort();
    idle.erase(idle.begin());
    EXPECT_TRUE(waitUntil([&] { return get(w, keyed(w, "/state"))->status() == 200; }, 10000));
}

// ---------------------------------------------------------------- listener and ports

TEST_F(WebServiceTest, FirstFreePortOfTheListAndTheProblemWhenNoneIsFree) {
    // Two ports taken by others, one free after them.
    QTcpServer a, b, probe;
    ASSERT_TRUE(a.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(b.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 free = probe.serverPort();
    probe.close();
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
    spin(100);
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
