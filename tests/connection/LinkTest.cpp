// The switcher link against a fake switcher on loopback: address rules,
// connection states and reconnect back-off, keep-alive probes and time-outs,
// paced and coalesced sending, receiving and the hand-over to the main thread.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QThread>
#include <QUrl>
#include <cerrno>
#include <limits>
#include <memory>

#include "connection/Link.h"
#include "support/FakeSwitcher.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;
using testsupport::spin;
using testsupport::waitUntil;
using LinkKind = LinkState::Kind;

void PrintTo(const LinkState& s, std::ostream* os) {
    static const char* names[] = {"connecting", "connected", "retrying", "off"};
    *os << names[int(s.kind())] << "(" << s.label().toStdString();
    if (s.kind() == LinkKind::retrying) *os << ", " << s.reason().toStdString();
    *os << ")";
}

namespace {

const QString kResetText = QStringLiteral("Verbindung vom Mischer getrennt");
const QString kTimeoutText = QStringLiteral("Zeitüberschreitung – Mischer nicht erreichbar");
const QString kEndText = QStringLiteral("Mischer hat die Verbindung beendet");
const QString kOverflowText = QStringLiteral("Sendepuffer übergelaufen – älteste Befehle verworfen");

QString refusedText(quint16 port) { return QStringLiteral("Verbindung abgelehnt (Port %1 nicht offen)").arg(port); }

Cmd setCmd(const QString& id, int v) { return Cmd(id, QStringLiteral("set"), {JV(v)}); }
Cmd pushed(const QString& id, int v) { return Cmd(id, QStringLiteral("pus"), {JV(v)}); }
bool isProbe(const Cmd& c) { return c.id == "pgmIndex" && c.type == "get" && c.value.isEmpty(); }

// Bytes the system holds unread for this process's socket connected to
// 127.0.0.1:`port` (the link's end of a fake switcher's connection), -1 when
// there is no such socket.
int unreadFrom(quint16 port) {
    for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
        const int fd = name.toInt();
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 || peer.sin_family != AF_INET ||
            ntohs(peer.sin_port) != port)
            continue;
        int unread = 0;
        if (::ioctl(fd, FIONREAD, &unread) == 0) return unread;
    }
    return -1;
}

// Whether the link's thread ("tavinor.link") of this process sleeps now: it
// waits for its socket, having handed over all it read.
bool linkThreadSleeps() {
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "tavinor.link") continue;
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close >= 0 && line.mid(close + 2, 1) == "S";
    }
    return false;
}

// Blocks the main thread (no events run, so nothing is handed over) until the
// link has read everything the switcher on `port` sent: its socket holds
// nothing unread and its thread sleeps, three looks in a row.
bool linkReadEverything(quint16 port, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    int calm = 0;
    while (calm < 3) {
        if (deadline.hasExpired()) return false;
        calm = unreadFrom(port) == 0 && linkThreadSleeps() ? calm + 1 : 0;
        QThread::msleep(2);
    }
    return true;
}

// Short times for the tests; the pacing and coalescing times stay real.
LinkTiming fastTiming() {
    LinkTiming t;
    t.watchdog = 25ms;
    t.backoff = {25ms};
    t.probeAfter = 60s;
    t.probeEvery = 60s;
    t.silenceDrop = 120s;
    t.notReadyDrop = 60s;
    t.connectTimeout = 60s;
    return t;
}

// Everything the link delivers, in delivery order.
struct Recorder {
    struct Event {
        enum Type { state, log, connected, receive } type;
        qint64 atNs = 0;
        LinkState st;
        QString text;
        QList<Cmd> cmds;
    };

    explicit Recorder(DuRazizaLink& link) {
        link.onState = [this](const LinkState& s) { add({Event::state, 0, s, {}, {}}); };
        link.onLog = [this](const QString& t) { add({Event::log, 0, {}, t, {}}); };
        link.onConnected = [this] { add({Event::connected, 0, {}, {}, {}}); };
        link.onReceive = [this](const QList<Cmd>& c) { add({Event::receive, 0, {}, {}, c}); };
    }

    void add(Event e) {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offMain;
        e.atNs = FakeSwitcher::nowNs();
        events.append(std::move(e));
    }

    QList<LinkState> states() const {
        QList<LinkState> out;
        for (const Event& e : events)
            if (e.type == Event::state) out.append(e.st);
        return out;
    }
    QList<const Event*> statesOf(LinkKind k) const {
        QList<const Event*> out;
        for (const Event& e : events)
            if (e.type == Event::state && e.st.kind() == k) out.append(&e);
        return out;
    }
    int count(LinkKind k) const { return int(statesOf(k).size()); }
    QStringList logs() const {
        QStringList out;
        for (const Event& e : events)
            if (e.type == Event::log) out.append(e.text);
        return out;
    }
    QList<Cmd> received() const {
        QList<Cmd> out;
        for (const Event& e : events)
            if (e.type == Event::receive) out.append(e.cmds);
        return out;
    }
    int batches() const {
        int n = 0;
        for (const Event& e : events) n += e.type == Event::receive;
        return n;
    }
    bool lastIs(LinkKind k) const {
        const auto s = states();
        return !s.isEmpty() && s.last().kind() == k;
    }

    QList<Event> events;
    int offMain = 0;
};

bool connectAndWait(DuRazizaLink& link, Recorder& rec, const QString& address, int timeoutMs = 10000) {
    const int before = rec.count(LinkKind::connected);
    link.connect(address);
    return waitUntil([&] { return rec.count(LinkKind::connected) > before; }, timeoutMs);
}

bool connectAndWait(DuRazizaLink& link, Recorder& rec, const FakeSwitcher& sw) {
    const int accepted = sw.acceptedCount();
    return connectAndWait(link, rec, sw.address()) &&
           waitUntil([&] { return sw.acceptedCount() > accepted && sw.openCount() > 0; });
}

}  // namespace

// ---------------------------------------------------------------------------
// Address text, label and error texts

TEST(LinkAddress, ParsesHostPortAndLabel) {
    struct Case {
        const char* text;
        const char* host;
        quint16 port;
        const char* label;
    };
    const Case cases[] = {
        {"192.168.1.20", "192.168.1.20", 19010, "192.168.1.20"},
        {"127.0.0.1:19110", "127.0.0.1", 19110, "127.0.0.1:19110"},
        {"  10.0.0.7:19010 \n", "10.0.0.7", 19010, "10.0.0.7"},
        {"\t switcher.local\r\n", "switcher.local", 19010, "switcher.local"},
        {"", "", 19010, ""},
        {" \n\t ", "", 19010, ""},
        {"::1", "::1", 19010, "::1"},
        {"fe80::1:19110", "fe80::1:19110", 19010, "fe80::1:19110"},
        {"switcher:", "switcher:", 19010, "switcher:"},
        {"switcher:abc", "switcher:abc", 19010, "switcher:abc"},
        {"switcher:65536", "switcher:65536", 19010, "switcher:65536"},
        {"switcher:-1", "switcher:-1", 19010, "switcher:-1"},
        {"switcher:+80", "switcher:+80", 19010, "switcher:+80"},
        {"switcher:65535", "switcher", 65535, "switcher:65535"},
        {"switcher:0", "switcher", 0, "switcher:0"},
        {"switcher:00080", "switcher", 80, "switcher:80"},
        {"host:019110", "host", 19110, "host:19110"},  // more than five digits
        {"host:0000000000000000000000080", "host", 80, "host:80"},
        {"host:000065535", "host", 65535, "host:65535"},
        {"host:000065536", "host:000065536", 19010, "host:000065536"},
        {"host:99999999999999999999", "host:99999999999999999999", 19010, "host:99999999999999999999"},
        {"host:0000019010", "host", 19010, "host"},
        {"host:12٣", "host:12٣", 19010, "host:12٣"},  // digits of other scripts are no port
        {"a:b:80", "a:b", 80, "a:b:80"},
        {":80", "", 80, ":80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto a = DuRazizaLink::parseAddress(QString::fromUtf8(c.text));
        EXPECT_EQ(a.host, QString::fromUtf8(c.host));
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(DuRazizaLink::label(a.host, a.port), QString::fromUtf8(c.label));
    }
}

TEST(LinkAddress, ErrorDescriptions) {
    struct Case {
        int err;
        const char* text;
    };
    const Case cases[] = {
        {EPIPE, "Verbindung vom Mischer getrennt"},
        {ECONNRESET, "Verbindung vom Mischer getrennt"},
        {ENOTCONN, "Verbindung vom Mischer getrennt"},
        {ENETDOWN, "Mischer nicht erreichbar (Netzwerk)"},
        {ENETUNREACH, "Mischer nicht erreichbar (Netzwerk)"},
        {EHOSTDOWN, "Mischer nicht erreichbar (Netzwerk)"},
        {EHOSTUNREACH, "Mischer nicht erreichbar (Netzwerk)"},
        {ETIMEDOUT, "Zeitüberschreitung – Mischer nicht erreichbar"},
        {ECONNREFUSED, "Verbindung abgelehnt (Port 19110 nicht offen)"},
        {EACCES, "Netzwerkfehler (13)"},
        {0, "Netzwerkfehler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(DuRazizaLink::errorDescription(c.err, 19110), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(DuRazizaLink::resolveErrorDescription(), QStringLiteral("Adresse konnte nicht aufgelöst werden"));
}

TEST(LinkStateValue, EqualWhenSameCaseAndTexts) {
    EXPECT_EQ(LinkState(), LinkState::off());
    EXPECT_EQ(LinkState::connected("a"), LinkState::connected("a"));
    EXPECT_NE(LinkState::connected("a"), LinkState::connecting("a"));
    EXPECT_NE(LinkState::connected("a"), LinkState::connected("b"));
    EXPECT_EQ(LinkState::retrying("a", "x"), LinkState::retrying("a", "x"));
    EXPECT_NE(LinkState::retrying("a", "x"), LinkState::retrying("a", "y"));
    const LinkState r = LinkState::retrying("host:1", "why");
    EXPECT_EQ(r.kind(), LinkKind::retrying);
    EXPECT_EQ(r.label(), "host:1");
    EXPECT_EQ(r.reason(), "why");
    EXPECT_EQ(LinkState::off().label(), QString());
}

// ---------------------------------------------------------------------------
// Connecting, states and the order of the callbacks

TEST(LinkConnect, ReadyConnectionReportsInOrderOnMainThread) {
    FakeSwitcher sw;
    DuRazizaLink link(fastTiming());
    Recorder rec(link);
    link.connect("  " + sw.address() + "\n");
    ASSERT_TRUE(waitUntil([&] {
        return rec.count(LinkKind::connected) == 1 && !rec.events.isEmpty() &&
               rec.events.last().type == Recorder::Event::connected;
    }));
    const QString label = sw.address();
    ASSERT_EQ(rec.events.size(), 4);
    EXPECT_EQ(rec.events[0].st, LinkState::connecting(label));
    EXPECT_EQ(rec.events[1].st, LinkState::connected(label));
    EXPECT_EQ(rec.events[2].type, Recorder::Event::log);
    EXPECT_EQ(rec.events[2].text, "Verbunden mit " + label);
    EXPECT_EQ(rec.events[3].type, Recorder::Event::connected);
    EXPECT_EQ(rec.offMain, 0);
    EXPECT_TRUE(waitUntil([&] { return sw.acceptedCount() == 1; }));

    link.disconnect();
    ASSERT_TRUE(waitUntil([&] { return rec.lastIs(LinkKind::off); }));
    ASSERT_TRUE(waitUntil([&] { return sw.openCount() == 0; }));
    spin(300);  // nothing may happen: the watchdog (25 ms) is gone, no new attempt
    EXPECT_EQ(sw.acceptedCount(), 1);
    EXPECT_EQ(rec.states().last(), LinkState::off());
}

TEST(LinkConnect, BlankAddressReportsOffAndOpensNothing) {
    DuRazizaLink link(fastTiming());
    Recorder rec(link);
    link.connect(" \r\n ");
    ASSERT_TRUE(waitUntil([&] { return !rec.states().isEmpty(); }));
    spin(200);  // nothing more may come: no attempt, no line
    EXPECT_EQ(rec.states(), QList<LinkState>{LinkState::off()});
    EXPECT_TRUE(rec.logs().isEmpty());
}

TEST(LinkConnect, NewAddressClosesOldConnectionWithoutOff) {
    FakeSwitcher a, b;
    DuRazizaLink link(fastTiming());
    Recorder rec(link);
    ASSERT_TRUE(connectAndWait(link, rec, a));
    const qsizetype mark = rec.states().size();
    ASSERT_TRUE(connectAndWait(link, rec, b));
    const QList<LinkState> after = rec.states().mid(mark);
    EXPECT_EQ(after, (QList<LinkState>{LinkState::connecting(b.address()), LinkState::connected(b.address())}));
    ASSERT_TRUE(waitUntil([&] { return a.openCount() == 0; }));

    link.send({setCmd("pvwIndex", 2)});
    ASSERT_TRUE(waitUntil([&] { return b.cmds().size() == 1; }));
    EXPECT_EQ(b.cmds().first(), setCmd("pvwIndex", 2));
    EXPECT_TRUE(a.cmds().isEmpty());
}

TEST(LinkConnect, UnresolvableHostReportsResolveText) {
    // A host text the resolver rejects without asking any name server.
    const QString host = QStringLiteral("[::1]:19110");
    if (!QUrl::toAce(host).isEmpty()) GTEST_SKIP() << "resolver would query the network for this name";
    DuRazizaLink link(fastTiming());
    Recorder rec(link);
    link.connect(host);
    ASSERT_TRUE(waitUntil([&] { return rec.count(LinkKind::retrying) >= 1; }));
    EXPECT_EQ(rec.statesOf(LinkKind::retrying).first()->st,
              LinkState::retrying(host, QStringLiteral("Adresse konnte nicht aufgelöst werden")));
    link.disconnect();
    ASSERT_TRUE(waitUntil([&] { return rec.lastIs(LinkKind::off); }));
}

// ---------------------------------------------------------------------------
// Failures and back-off

// Gap between each failure and the next attempt.
static QList<qint64> retryGapsMs(const Recorder& rec) {
    QList<qint64> gaps;
    qint64 failedAt = -1;
    for (const auto& e : rec.events) {
        if (e.type != Recorder::Event::state) continue;
        if (e.st.kind() == LinkKind::retrying) failedAt = e.atNs;
        if (e.st.kind() == LinkKind::connecting && failedAt >= 0) {
            gaps.append((e.atNs - failedAt) / 1000000);
            failedAt = -1;
        }
    }
    return gaps;
}

TEST(LinkBackoff, RefusedAttemptsFollowRealBackoff) {
    FakeSwitcher sw;
    sw.refuse();
    DuRazizaLink link;  // real times
    Recorder rec(link);
    const qint64 beforeConnect = FakeSwitcher::nowNs();
    link.connect(sw.address());
    ASSERT_TRUE(waitUntil([&] { return rec.count(LinkKind::retrying) >= 6; }, 30000));
    link.disconnect();

    for (const auto* e : rec.statesOf(LinkKind::retrying))
        EXPECT_EQ(e->st, LinkState::retrying(sw.address(), refusedText(sw.port())));
    const QList<qint64> gaps = retryGapsMs(rec);
    ASSERT_GE(gaps.size(), 5);
    const auto attempts = rec.statesOf(LinkKind::connecting);
    ASSERT_GE(attempts.size(), 6);
    // The next attempt starts on the first 1 s tick after the back-off delay.
    // A state is stamped when this thread sees it, at or after it happened: a
    // late failure would shorten the gap after it, so the least times are
    // counted from before the first attempt, adding up the delays.
    const qint64 expected[] = {500, 1000, 2000, 3000, 5000};
    qint64 least = 0;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        least += expected[i];
        EXPECT_GE((attempts[i + 1]->atNs - beforeConnect) / 1000000, least - 200);
        EXPECT_LE(gaps[i], expected[i] + 2500);
    }
    // Only the 1st and 2nd failure in a row are logged.
    EXPECT_EQ(rec.logs(), QStringList({refusedText(sw.port()), refusedText(sw.port())}));
}

TEST(LinkBackoff, LogsFirstSecondAndEveryTenthFailure) {
    FakeSwitcher sw;
    sw.refuse();
    LinkTiming t = fastTiming();
    t.watchdog = 10ms;
    t.backoff = {1ms};
    DuRazizaLink link(t);
    Recorder rec(link);
    link.connect(sw.address());
    ASSERT_TRUE(waitUntil([&] { return rec.count(LinkKind::retrying) >= 21; }, 30000));
    link.disconnect();
    ASSERT_TRUE(waitUntil([&] { return rec.lastIs(LinkKind::off); }));

    // Walk the events: the n-th failure is logged right before its state when
    // n is 1, 2 or a multiple of 10, and not at all otherwise.
    int failure = 0;
    int logged = 0;
    for (qsizetype i = 0; i < rec.events.size(); ++i) {
        const auto& e = rec.events[i];
        if (e.type == Recorder::Event::state && e.st.kind() == LinkKind::retrying) {
            ++failure;
            const bool wantLog = failure < 3 || failure % 10 == 0;
            const bool hasLog = i > 0 && rec.events[i - 1].type == Recorder::Event::log;
            EXPECT_EQ(hasLog, wantLog) << "failure " << failure;
            if (hasLog) {
                EXPECT_EQ(rec.events[i - 1].text, refusedText(sw.port()));
                ++logged;
            }
        }
    }
    EXPECT_GE(failure, 21);
    EXPECT_EQ(rec.logs().size(), logged);
    EXPECT_GE(logged, 4);
}

TEST(LinkBackoff, ReadyConnectionResetsBackoff) {
    FakeSwitcher sw;
    sw.refuse();
    LinkTiming t = fastTiming();
    t.backoff = {300ms, 2500ms};
    DuRazizaLink link(t);
    Recorder rec(link);
    link.connect(sw.address());
    ASSERT_TRUE(waitUntil([&] { return rec.count(LinkKind::retrying) >= 2; }));
    ASSERT_TRUE(sw.listen());
    ASSERT_TRUE(waitUntil([&] { return rec.count(LinkKind::connected) == 1; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return sw.openCount() == 1; }));

    const qsizetype mark = rec.events.size();
    sw.refuse();
    sw.closeClients();
    ASSERT_TRUE(waitUntil([&] { return rec.count(LinkKind::retrying) >= 4; }, 10000));
    const Recorder tail = [&] {
        Recorder r = rec;
        r.events = rec.events.mid(mark);
        return r;
    }();
    const auto failed = tail.statesOf(LinkKind::retrying);
    ASSERT_GE(failed.size(), 2);
    EXPECT_EQ(failed[0]->st.reason(), kEndText);
    EXPECT_EQ(failed[1]->st.reason(), refusedText(sw.port()));
    const QList<qint64> gaps = retryGapsMs(tail);
    ASSERT_GE(gaps.size(), 1);
    EXPECT_GE(gaps[0], 300 - 150);
    EXPECT_LT(gaps[0], 2000);  // without the reset it would wait 2.5 s
    // The first failures after the reset are logged again.
    EXPECT_TRUE(tail.logs().contains(kEndText));
}

TEST(LinkBackoff, PeerEndingOrResettingTheConnection) {
    struct Case {
        const char* name;
        bool reset;
        QString reason;
    };
    const Case cases[] = {
        {"close", false, kEndText},
        {"reset", true, QStringLiteral("Empfangsfehler: ") + kResetText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSwitcher sw;
        DuRazizaLink link(fastTiming());
        Recorder rec(link);
        ASSERT_TRUE(connectAndWait(link, rec, sw));
        if (c.reset)
            sw.resetClients();
        else
            sw.closeClients();
        ASSERT_TRUE(waitUntil([&] { return rec.count(LinkKind::retrying) >= 1; }));
        EXPECT_EQ(rec.statesOf(LinkKind::retrying).first()->st, LinkState::retrying(sw.address(), c.reason));
        EXPECT_TRUE(rec.logs().contains(c.reason));
        // It reconnects by itself.
        ASSERT_TRUE(waitUntil([&] { return rec.count(LinkKind::connected) >= 2; }));
        // The kernel completes the handshake before the fake's thread accepts.
        EXPECT_TRUE(waitUntil([&] { return sw.acceptedCount() == 2; }));
    }
}

// ---------------------------------------------------------------------------
// Watchdog: probes, silence, attempts that never become ready

TEST(LinkWatchdog, ProbesAndSilenceDrop) {
    struct Case {
        const char* name;
        std::function<QByteArray(const Cmd&)> reply;
        bool drops;
    };
    const Case cases[] = {
        {"silent", nullptr, true},
        {"answers with a frame", [](const Cmd&) { return FakeSwitcher::frame(pushed("pgmIndex", 1)); }, false},
        // Any bytes are a sign of life, whole frames or not.
        {"answers with stray bytes", [](const Cmd&) { return QByteArray("\x01\x02\x03", 3); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSwitcher sw;
        sw.setReply(c.reply);
        LinkTiming t = fastTiming();
        t.watchdog = 100ms;
        t.probeAfter = 600ms;
        t.probeEvery = 500ms;
        t.silenceDrop = 2000ms;
        DuRazizaLink link(t);
        Recorder rec(link);
        // The silence starts when the link is ready, which is after this
        // moment; every arrival is stamped when it was seen, at or after it
        // happened. So the times below are lower bounds no scheduling delay
        // can break (a stamp of the ready state taken on this thread may come
        // late and would shorten them).
        const qint64 beforeConnect = FakeSwitcher::nowNs();
        ASSERT_TRUE(connectAndWait(link, rec, sw));

        if (c.drops) {
            ASSERT_TRUE(waitUntil([&] { return rec.count(LinkKind::retrying) >= 1; }, 10000));
            EXPECT_EQ(rec.statesOf(LinkKind::retrying).first()->st.reason(),
                      QStringLiteral("Keine Antwort vom Mischer seit 2 s"));
            const qint64 droppedAt = rec.statesOf(LinkKind::retrying).first()->atNs;
            EXPECT_GE((droppedAt - beforeConnect) / 1000000, 2000 - 150);
            // Probes went out after 0.6 s of silence, then at most every 0.5 s:
            // probe i not before 0.6 s + i * 0.5 s.
            const auto frames = sw.frames();
            ASSERT_GE(frames.size(), 2);
            ASSERT_LE(frames.size(), 4);
            for (const auto& f : frames) EXPECT_TRUE(isProbe(f.cmd)) << f.cmd.text().toStdString();
            for (qsizetype i = 0; i < frames.size(); ++i)
                EXPECT_GE((frames[i].atNs - beforeConnect) / 1000000, 600 + 500 * i - 100) << "probe " << i;
            // And it reconnects.
            ASSERT_TRUE(waitUntil([&] { return rec.count(LinkKind::connected) >= 2; }));
        } else {
            spin(3500);  // nothing may drop the link: 2 s of silence never come while it answers
            EXPECT_EQ(rec.count(LinkKind::retrying), 0);
            const auto frames = sw.frames();
            EXPECT_GE(frames.size(), 3);
            for (const auto& f : frames) EXPECT_TRUE(isProbe(f.cmd));
            EXPECT_TRUE(rec.logs().filter("fehlerhafte").isEmpty());
        }
    }
}

TEST(LinkWatchdog, AttemptThatNeverBecomesReadyIsDropped) {
    StalledListener stalled;
    if (!stalled.ok()) GTEST_SKIP() << "could not fill a listen queue on loopback";
    struct Case {
        const char* name;
        std::chrono::milliseconds notReady, connectTimeout, expect;
    };
    const Case cases[] = {
        {"watchdog", 700ms, 60s, 700ms},
        {"connection timeout", 60s, 500ms, 500ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkTiming t = fastTiming();
        t.watchdog = 50ms;
        t.notReadyDrop = c.notReady;
        t.connectTimeout = c.connectTimeout;
        DuRazizaLink link(t);
        Recorder rec(link);
        // The attempt starts after this moment: the least time it waited is
        // measured from here. The stamp of its "connecting" state, taken when
        // this thread saw it, may come late; it only bounds the most.
        const qint64 beforeConnect = FakeSwitcher::nowNs();
        link.connect(stalled.address());
        ASSERT_TRUE(waitUntil([&] { return rec.count(LinkKind::connecting) >= 1; }));
        link.send({setCmd("pvwIndex", 1)});  // not ready: discarded
        ASSERT_TRUE(waitUntil([&] { return rec.count(LinkKind::retrying) >= 1; }, 10000));
        const qint64 droppedAt = rec.statesOf(LinkKind::retrying).first()->atNs;
        EXPECT_EQ(rec.statesOf(LinkKind::retrying).first()->st, LinkState::retrying(stalled.address(), kTimeoutText));
        EXPECT_GE((droppedAt - beforeConnect) / 1000000, c.expect.count() - 150);
        EXPECT_LT((droppedAt - rec.statesOf(LinkKind::connecting).first()->atNs) / 1000000, c.expect.count() + 3000);
        EXPECT_EQ(rec.count(LinkKind::connected), 0);
        link.disconnect();
        ASSERT_TRUE(waitUntil([&] { return rec.lastIs(LinkKind::off); }));
    }
}

// ---------------------------------------------------------------------------
// Sending

TEST(LinkSend, NothingIsSentOrKeptWhileNotReady) {
    FakeSwitcher sw;
    sw.refuse();
    DuRazizaLink link(fastTiming());
    Recorder rec(link);
    link.send({setCmd("before", 1)});  // off
    link.connect(sw.address());
    ASSERT_TRUE(waitUntil([&] { return rec.count(LinkKind::retrying) >= 1; }));
    link.send({setCmd("retrying", 1)});
    link.sendLatest("k", setCmd("retryingLive", 1));
    spin(100);  // the sends of the retrying link are handled (and dropped) before the switcher is back
    ASSERT_TRUE(sw.listen());
    ASSERT_TRUE(waitUntil([&] { return rec.count(LinkKind::connected) == 1; }));
    link.send({setCmd("ready", 1)});
    ASSERT_TRUE(waitUntil([&] { return !sw.cmds().isEmpty(); }));
    spin(200);  // nothing more may come: what was sent while not ready is gone
    EXPECT_EQ(sw.cmds(), QList<Cmd>{setCmd("ready", 1)});
}

TEST(LinkSend, OverflowDropsOldestAndWritesPacedBatches) {
    FakeSwitcher sw;
    DuRazizaLink link(fastTiming());  // real pacing: 48 frames, 2 ms / 20 ms
    Recorder rec(link);
    ASSERT_TRUE(connectAndWait(link, rec, sw));

    QList<Cmd> cmds;
    for (int i = 0; i < 6010; ++i) cmds.append(setCmd("n", i));
    const qint64 sentAt = FakeSwitcher::nowNs();
    link.send(cmds);
    ASSERT_TRUE(waitUntil([&] { return sw.cmds().size() >= 6000; }, 30000));
    spin(100);  // nothing more may come: the oldest ten were dropped

    const QList<Cmd> got = sw.cmds();
    ASSERT_EQ(got.size(), 6000);
    for (int i = 0; i < 6000; ++i) ASSERT_EQ(got[i], setCmd("n", i + 10)) << i;
    EXPECT_EQ(rec.logs().count(kOverflowText), 1);
    EXPECT_EQ(sw.droppedFrames(), 0);

    // Every write holds 48 frames (6000 = 125 x 48): a read that caught several
    // writes at once still ends on a write boundary.
    const auto chunks = sw.chunks();
    const auto frames = sw.frames();
    QHash<qint64, int> framesAt;
    for (const auto& f : frames) ++framesAt[f.atNs];
    int total = 0;
    for (const auto& c : chunks) {
        total += framesAt.value(c.atNs);
        EXPECT_EQ(total % 48, 0) << "chunk ends inside a write";
    }
    EXPECT_GE(chunks.size(), 20);
    // 124 pauses: 123 under a backlog of 49 or more (20 ms) and one short one.
    const qint64 spanMs = (frames.last().atNs - sentAt) / 1000000;
    EXPECT_GE(spanMs, 123 * 20 + 2 - 5);
    EXPECT_LT(spanMs, 20000);
}

TEST(LinkSend, SecondOverflowLogsAgainPerSend) {
    FakeSwitcher sw;
    LinkTiming t = fastTiming();
    t.backlogPause = 200ms;  // keep the outbox full between the two sends
    DuRazizaLink link(t);
    Recorder rec(link);
    ASSERT_TRUE(connectAndWait(link, rec, sw));
    QList<Cmd> many;
    for (int i = 0; i < 5990; ++i) many.append(setCmd("a", i));
    link.send(many);  // below the cap: no line
    QList<Cmd> more;
    for (int i = 0; i < 100; ++i) more.append(setCmd("b", i));
    link.send(more);  // over the cap
    link.send(more);  // over again
    ASSERT_TRUE(waitUntil([&] { return rec.logs().count(kOverflowText) == 2; }));
    spin(100);  // nothing more may come: no third line
    EXPECT_EQ(rec.logs().count(kOverflowText), 2);
}

TEST(LinkSend, LatestCoalescesPerKeyInFirstArrivalOrder) {
    struct Case {
        const char* name;
        QList<std::pair<QString, int>> calls;
        QList<std::pair<QString, int>> sent;
    };
    QList<std::pair<QString, int>> ten;
    for (int i = 0; i < 10; ++i) ten.append({"K", i});
    const Case cases[] = {
        {"ten values of one key", ten, {{"K", 9}}},
        {"A, B, A", {{"A", 1}, {"B", 1}, {"A", 2}}, {{"A", 2}, {"B", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSwitcher sw;
        LinkTiming t = fastTiming();
        t.coalesce = 150ms;  // one window comfortably holds every call
        DuRazizaLink link(t);
        Recorder rec(link);
        ASSERT_TRUE(connectAndWait(link, rec, sw));
        for (const auto& [key, v] : c.calls) link.sendLatest(key, setCmd(key, v));
        ASSERT_TRUE(waitUntil([&] { return sw.cmds().size() >= c.sent.size(); }));
        spin(400);  // nothing more may come within more than two windows
        QList<Cmd> want;
        for (const auto& [key, v] : c.sent) want.append(setCmd(key, v));
        EXPECT_EQ(sw.cmds(), want);
    }
}

TEST(LinkSend, LatestFlushesAfterWindowWithRealTime) {
    FakeSwitcher sw;
    DuRazizaLink link(fastTiming());
    Recorder rec(link);
    ASSERT_TRUE(connectAndWait(link, rec, sw));
    const qint64 start = FakeSwitcher::nowNs();
    link.sendLatest("gain", setCmd("gain", 1));
    ASSERT_TRUE(waitUntil([&] { return sw.cmds().size() == 1; }));
    EXPECT_GE((sw.frames().first().atNs - start) / 1000000, 33 - 5);
    // A later value opens a new window.
    link.sendLatest("gain", setCmd("gain", 2));
    ASSERT_TRUE(waitUntil([&] { return sw.cmds().size() == 2; }));
    EXPECT_EQ(sw.cmds().last(), setCmd("gain", 2));
}

// ---------------------------------------------------------------------------
// Receiving

TEST(LinkReceive, BatchesArriveOnMainThreadInOrder) {
    FakeSwitcher sw;
    DuRazizaLink link(fastTiming());
    Recorder rec(link);
    ASSERT_TRUE(connectAndWait(link, rec, sw));
    QList<Cmd> burst;
    for (int i = 0; i < 500; ++i) burst.append(pushed("pgmIndex", i));
    sw.sendCmds(burst);
    QList<Cmd> single{pushed("pvwIndex", 1), pushed("pvwIndex", 2), pushed("pvwIndex", 3)};
    for (const Cmd& c : single) sw.sendCmds({c});
    ASSERT_TRUE(waitUntil([&] { return rec.received().size() >= 503; }));
    spin(100);  // nothing more may come
    EXPECT_EQ(rec.received(), burst + single);
    EXPECT_EQ(rec.offMain, 0);
    EXPECT_LE(rec.batches(), 8);  // batched, not one call per command
    for (const auto& e : rec.events) {
        if (e.type == Recorder::Event::receive) {
            EXPECT_FALSE(e.cmds.isEmpty());
        }
    }
}

TEST(LinkReceive, PendingHandOverKeepsNewest20000) {
    // A batch as large as the pending list, and the default one.
    for (const int batch : {20000, LinkTiming().handoverBatch}) {
        SCOPED_TRACE(batch);
        FakeSwitcher sw;
        LinkTiming t = fastTiming();
        t.handoverBatch = batch;
        // Counted in commands only here (their bytes are the next test's).
        t.handoverBytes = std::numeric_limits<qint64>::max();
        DuRazizaLink link(t);
        Recorder rec(link);
        ASSERT_TRUE(connectAndWait(link, rec, sw));
        QList<Cmd> flood;
        for (int i = 0; i < 25000; ++i) flood.append(pushed("n", i));
        // The main thread stays busy while the link reads everything, so the
        // hand-over cannot run before all of it is pending.
        sw.sendCmds(flood);
        ASSERT_TRUE(linkReadEverything(sw.port()));
        ASSERT_TRUE(waitUntil([&] { return rec.received().size() >= 20000; }));
        spin(100);  // nothing more may come: the last batch is in
        EXPECT_EQ(rec.batches(), (20000 + batch - 1) / batch);
        EXPECT_EQ(rec.received(), flood.mid(5000));
    }
}

// Large commands are held and handed over by their bytes: what waits keeps
// the newest that fit the pending bytes, and a hand-over ends with the
// command that reaches its bytes, so a peer sending large commands faster
// than the owner takes them grows neither the queue nor one turn's work.
TEST(LinkReceive, LargeCommandsArePendingAndHandedOverWithinTheirBytes) {
    FakeSwitcher sw;
    LinkTiming t = fastTiming();
    t.rxPendingBytes = 200 * 1024;
    t.handoverBytes = 20 * 1024;
    DuRazizaLink link(t);
    Recorder rec(link);
    ASSERT_TRUE(connectAndWait(link, rec, sw));
    QList<Cmd> flood;
    for (int i = 0; i < 300; ++i)
        flood.append(Cmd(QStringLiteral("n"), QStringLiteral("pus"), {JV(i), JV(QString(2000, QChar(u'a' + i % 26)))}));
    const qint64 each = Wire::heldBytes(flood.first());
    ASSERT_GT(each, 4000);
    // The main thread stays busy while the link reads everything.
    sw.sendCmds(flood);
    ASSERT_TRUE(linkReadEverything(sw.port()));
    const qsizetype kept = qsizetype(t.rxPendingBytes / each);
    ASSERT_TRUE(waitUntil([&] { return rec.received().size() >= kept; }));
    spin(100);  // nothing more may come
    EXPECT_EQ(rec.received(), flood.mid(flood.size() - kept));
    // Each hand-over stops at the command that reaches its bytes.
    const qsizetype perBatch = qsizetype((t.handoverBytes + each - 1) / each);
    for (const auto& e : rec.events) {
        if (e.type == Recorder::Event::receive) {
            EXPECT_LE(e.cmds.size(), perBatch);
        }
    }
    EXPECT_EQ(rec.batches(), (kept + perBatch - 1) / perBatch);
}

// The owner's thread gets its turn between two batches however much is
// pending: a batch is never larger than the limit, the commands keep their
// order, and what the owner posts while it takes one batch runs before the next.
TEST(LinkReceive, AFloodIsHandedOverInBoundedBatchesInOrder) {
    constexpr int batch = 700;
    constexpr int perCall = 64;
    constexpr int calls = 300;  // 19,200 commands: below the pending limit, so none is dropped
    FakeSwitcher sw;
    LinkTiming t = fastTiming();
    t.handoverBatch = batch;
    DuRazizaLink link(t);
    Recorder rec(link);
    ASSERT_TRUE(connectAndWait(link, rec, sw));

    qsizetype largest = 0;
    int batches = 0;
    int postedBehind = 0;  // batches that arrived before what the previous one posted ran
    QList<int> values;
    auto posted = std::make_shared<bool>(true);
    link.onReceive = [&](const QList<Cmd>& cmds) {
        largest = std::max(largest, cmds.size());
        ++batches;
        if (!*posted) ++postedBehind;
        *posted = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [posted] { *posted = true; }, Qt::QueuedConnection);
        for (const Cmd& c : cmds) values.append(c.value.isEmpty() ? -1 : int(c.value.first().asInt().value_or(-1)));
    };
    sw.flood([](qint64 n) {
        QByteArray bytes;
        if (n >= calls) return bytes;
        for (qint64 i = n * perCall; i < (n + 1) * perCall; ++i) bytes += FakeSwitcher::frame(pushed("n", int(i)));
        return bytes;
    });
    // Busy while the link reads: most of the flood waits for one hand-over.
    QThread::msleep(500);
    ASSERT_TRUE(waitUntil([&] { return values.size() >= calls * perCall; }));
    spin(100);  // nothing more may come: the flood ends at its last call
    sw.stopFlood();

    QList<int> expected;
    for (int i = 0; i < calls * perCall; ++i) expected.append(i);
    EXPECT_EQ(values, expected);
    EXPECT_LE(largest, batch);
    EXPECT_GE(batches, calls * perCall / batch);
    EXPECT_EQ(postedBehind, 0);
    EXPECT_EQ(rec.count(LinkKind::retrying), 0);
}

TEST(LinkReceive, FramingOfTheByteStream) {
    const Cmd a = pushed("pgmIndex", 4);
    const Cmd b = pushed("pvwIndex", 5);
    const QByteArray fa = FakeSwitcher::frame(a);
    const QByteArray fb = FakeSwitcher::frame(b);
    struct Case {
        const char* name;
        QList<QByteArray> writes;   // sent one after the other
        QList<int> cmdsAfterWrite;  // commands received after each write
        QList<Cmd> cmds;
        int droppedLines;  // " fehlerhafte(s) Paket(e) verworfen" lines
    };
    const Case cases[] = {
        {"garbage before a frame", {QByteArray("\x00\x13garbage\xEB\x01", 11) + fa}, {1}, {a}, 0},
        {"one and a half frames", {fa + fb.left(fb.size() / 2), fb.mid(fb.size() / 2)}, {1, 2}, {a, b}, 0},
        {"split inside the header", {fa.left(3), fa.mid(3)}, {0, 1}, {a}, 0},
        {"damaged frame, then a good one", {FakeSwitcher::damagedFrame(a) + fb}, {1}, {b}, 1},
        {"only damage", {FakeSwitcher::damagedFrame(a), FakeSwitcher::damagedFrame(b) + fa}, {0, 1}, {a}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSwitcher sw;
        DuRazizaLink link(fastTiming());
        Recorder rec(link);
        ASSERT_TRUE(connectAndWait(link, rec, sw));
        for (qsizetype i = 0; i < c.writes.size(); ++i) {
            sw.sendBytes(c.writes[i]);
            const int want = c.cmdsAfterWrite[i];
            if (want > 0) {
                ASSERT_TRUE(waitUntil([&] { return rec.received().size() >= want; }));
            }
            spin(100);  // nothing more may come from this write
            EXPECT_EQ(rec.received().size(), want) << "after write " << i;
        }
        EXPECT_EQ(rec.received(), c.cmds);
        const QStringList dropped = rec.logs().filter(" fehlerhafte(s) Paket(e) verworfen");
        EXPECT_EQ(dropped.size(), c.droppedLines);
        for (const QString& line : dropped) EXPECT_EQ(line, "1 fehlerhafte(s) Paket(e) verworfen");
        EXPECT_EQ(rec.count(LinkKind::retrying), 0);
    }
}

TEST(LinkReceive, TwoDamagedFramesInOneReadAreOneLine) {
    FakeSwitcher sw;
    DuRazizaLink link(fastTiming());
    Recorder rec(link);
    ASSERT_TRUE(connectAndWait(link, rec, sw));
    const Cmd good = pushed("pgmIndex", 1);
    sw.sendBytes(FakeSwitcher::damagedFrame(good) + FakeSwitcher::damagedFrame(good) + FakeSwitcher::frame(good));
    ASSERT_TRUE(waitUntil([&] { return rec.received().size() == 1; }));
    EXPECT_EQ(rec.logs().filter("verworfen"), QStringList{"2 fehlerhafte(s) Paket(e) verworfen"});
}

// ---------------------------------------------------------------------------
// Lifetime

TEST(LinkLifetime, NoCallbackAfterDestruction) {
    FakeSwitcher sw;
    auto link = std::make_unique<DuRazizaLink>(fastTiming());
    int calls = 0;
    bool ready = false;
    link->onState = [&](const LinkState& s) {
        ++calls;
        ready = ready || s.kind() == LinkKind::connected;
    };
    link->onReceive = [&](const QList<Cmd>&) { ++calls; };
    link->onLog = [&](const QString&) { ++calls; };
    link->onConnected = [&] { ++calls; };
    link->connect(sw.address());
    ASSERT_TRUE(waitUntil([&] { return ready; }));
    ASSERT_TRUE(waitUntil([&] { return sw.openCount() == 1; }));
    sw.sendCmds({pushed("pgmIndex", 1)});
    ASSERT_TRUE(linkReadEverything(sw.port()));  // received on the link thread, hand-over pending
    link->send({setCmd("x", 1)});
    link->disconnect();
    const int before = calls;
    link.reset();
    spin(300);  // nothing may come from a destroyed link
    EXPECT_EQ(calls, before);
    EXPECT_TRUE(waitUntil([&] { return sw.openCount() == 0; }));
}

TEST(LinkSend, AnOrderedWriteWithdrawsTheWaitingValueOfItsKey) {
    FakeSwitcher sw;
    LinkTiming t = fastTiming();
    t.coalesce = 100ms;
    DuRazizaLink link(t);
    Recorder rec(link);
    ASSERT_TRUE(connectAndWait(link, rec, sw));
    link.sendLatest("x", setCmd("x", 1));
    link.sendLatest("y", setCmd("y", 1));
    link.sendOrdered("x", setCmd("x", 2));
    ASSERT_TRUE(waitUntil([&] { return sw.cmds().size() >= 2; }));
    spin(250);  // nothing more may come: the withdrawn value never goes
    // The ordered value goes at once; the waiting one of its key never goes,
    // the other key's still does, at the flush.
    EXPECT_EQ(sw.cmds(), (QList<Cmd>{setCmd("x", 2), setCmd("y", 1)}));
    // A later live value of the key opens a new window as usual.
    link.sendLatest("x", setCmd("x", 3));
    ASSERT_TRUE(waitUntil([&] { return sw.cmds().size() == 3; }));
    EXPECT_EQ(sw.cmds().last(), setCmd("x", 3));
}
