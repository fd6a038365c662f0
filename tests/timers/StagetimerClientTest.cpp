// The Stagetimer client against a fake service on 127.0.0.1: discovery and
// its three ends, the Authorization header, encoded ids, the clock offset
// with an injected wall clock, the timer's name once per id, a service
// that stops answering, hostile answers, and redirects that the key never follows.

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QUrlQuery>
#include <algorithm>
#include <functional>
#include <optional>

#include "support/FakeHttpPeer.h"
#include "support/TestSupport.h"
#include "timers/TimerTestSupport.h"

using testsupport::spin;
using testsupport::waitUntil;
using timertest::HubRig;
using Response = FakeHttpPeer::Response;

namespace {

// Each test gets its own fixture and so its own fake service, with the process-wide settings
// emptied on both sides of the body. A test sets up the answers of `peer` first, then makes a hub
// with `makeHub`, calls `connect()` and waits on the hub's state. The hub and the fake run in one
// event loop, so nothing moves between two statements unless `waitUntil` or `spin` lets the loop
// run.
class Stagetimer : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        Settings::shared().setText("timerKind", "stagetimer");
        Settings::shared().setText("stagetimerRoom", "room1");
        // With its scheme given, the address yields two candidates over plain HTTP: the address
        // itself, then the same with `/api/v1`. Tests that count discovery requests rely on this.
        Settings::shared().setText("stagetimerServer", "http://" + peer.address());
    }
    void TearDown() override { Settings::shared().clear(); }

    // Returns a rig whose key is already loaded, so a following `connect()` does not race the
    // secret store. The check is an EXPECT because gtest's ASSERT macros return without a value
    // and cannot be used in a function that returns one.
    std::unique_ptr<HubRig> makeHub(const QString& key = "k3y", bool useClock = false,
                                    const TimerTimings& timing = timertest::shortTimings()) {
        auto rig = std::make_unique<HubRig>(timing, useClock);
        rig->secrets.values.insert("stagetimerKey", key);
        // The rig's hub asked the store at creation; make it ask again with the key there.
        rig->hub.reset();
        TimerHub::Options o;
        o.timing = timing;
        o.secrets = &rig->secrets;
        // A loopback address that the tests do not serve: a hub that wrongly fell back to the
        // public base would still stay on this machine.
        o.stagetimerPublicBase = "http://127.0.0.1:9/public-never-used";
        // The clock function outlives this call, so it holds the address of the heap object, which
        // stays the same when the `unique_ptr` is handed to the caller. Capturing the local `rig`
        // by reference would dangle.
        HubRig* raw = rig.get();
        if (useClock) o.wallClockMs = [raw] { return raw->clock; };
        rig->hub = std::make_unique<TimerHub>(o);
        EXPECT_TRUE(waitUntil([&] { return rig->hub->keyLoaded(); }));
        return rig;
    }
    static QList<QByteArray> statusTargets(const FakeHttpPeer& p) {
        QList<QByteArray> out;
        for (const auto& r : p.requests()) out.append(r.target);
        return out;
    }

    // As a member it outlives the locals of the test body, so the hubs made there are gone before
    // their server is.
    FakeHttpPeer peer;
};

// Wraps bare members into the service's envelope: `"running":false` becomes
// `{"data":{"running":false}}`. `inner` carries no braces of its own.
QByteArray status(const char* inner) { return QByteArray(R"({"data":{)") + inner + "}}"; }

}  // namespace

TEST_F(Stagetimer, MissingRoomOrKeySendsNothing) {
    Settings::shared().setText("stagetimerRoom", "");
    auto rig = makeHub();
    TimerHub& hub = **rig;
    hub.connect();
    // The connecting text stands right after the call even though the room is missing; the
    // complaint comes only once the event loop runs.
    EXPECT_EQ(hub.status(), "Verbinde mit Stagetimer …");
    ASSERT_TRUE(waitUntil([&] { return !hub.connecting(); }));
    EXPECT_EQ(hub.status(), "Bitte Raum-ID und API-Key eingeben");
    auto noKey = makeHub("");
    // The room is filled in after the second hub was made, so this half also needs `connect()` to
    // read the settings afresh. Now only the key is missing.
    Settings::shared().setText("stagetimerRoom", "room1");
    (*noKey)->connect();
    ASSERT_TRUE(waitUntil([&] { return !(*noKey)->connecting(); }));
    EXPECT_EQ((*noKey)->status(), "Bitte Raum-ID und API-Key eingeben");
    spin(30);  // nothing may go out
    EXPECT_TRUE(peer.requests().isEmpty());
}

TEST_F(Stagetimer, NotFoundThenRefusedKeyEndsDiscovery) {
    // A bare server: the https paths fail (the fake speaks plain HTTP), then http /api/v1 and /v1.
    Settings::shared().setText("stagetimerServer", peer.address());
    peer.route("GET", "/api/v1/get_status", Response::json(R"({"message":"no"})", 404));
    peer.route("GET", "/v1/get_status", Response::json(R"({"message":"key"})", 401));
    // A trap: this path would connect, so a search that went on past the 401 would show up as
    // connected.
    peer.route("GET", "/get_status", Response::json(status(R"("running":false)")));
    auto rig = makeHub();
    (*rig)->connect();
    // The longer limit leaves room for the https candidates, which have to fail against a plain
    // HTTP server before the two http ones are tried.
    ASSERT_TRUE(waitUntil([&] { return !(*rig)->connecting(); }, 15000));
    EXPECT_EQ((*rig)->status(), "API-Key ungültig");
    EXPECT_FALSE((*rig)->connected());
    // Only requests read as GET are compared, so whatever the TLS attempts left at the fake does
    // not disturb the expected order.
    QList<QByteArray> plain;
    for (const auto& r : peer.requests())
        if (r.method == "GET") plain.append(r.path());
    EXPECT_EQ(plain, (QList<QByteArray>{"/api/v1/get_status", "/v1/get_status"}));
}

TEST_F(Stagetimer, NullDataMovesOnAndAllFailingIsUnreachable) {
    // Status 200 is not enough: without an object in `data` the candidate is passed over like a
    // failed one.
    peer.route("GET", "/get_status", Response::json(R"({"data":null})"));
    peer.route("GET", "/api/v1/get_status", Response::json(status(R"("running":false)")));
    auto rig = makeHub();
    (*rig)->connect();
    ASSERT_TRUE(waitUntil([&] { return (*rig)->connected(); }));
    EXPECT_EQ((*rig)->status(), "Verbunden mit Stagetimer");
    EXPECT_EQ((*rig)->base(), "http://" + peer.address() + "/api/v1");
    EXPECT_TRUE(Settings::shared().flag("timerWasConnected"));

    FakeHttpPeer broken;
    broken.setFallback(Response::json("{}", 500));
    Settings::shared().setText("stagetimerServer", "http://" + broken.address());
    (*rig)->connect();
    ASSERT_TRUE(waitUntil([&] { return !(*rig)->connecting(); }));
    EXPECT_EQ((*rig)->status(), "Stagetimer nicht erreichbar");
    // One request for each of the two candidates; a 500 moves the search on, and no candidate is
    // asked twice.
    EXPECT_EQ(broken.requests().size(), 2);
    spin(60);
    EXPECT_EQ(broken.requests().size(), 2);  // no retry by itself
}

TEST_F(Stagetimer, AnAnswerThatDoesNotReadCountsAsFailed) {
    // Members of the wrong types: this candidate fails, the next one connects.
    peer.route("GET", "/get_status", Response::json(status(R"("running":"yes","finish":"soon","timer_id":7)")));
    peer.route("GET", "/api/v1/get_status", Response::json(status(R"("running":false)")));
    auto rig = makeHub();
    (*rig)->connect();
    ASSERT_TRUE(waitUntil([&] { return !(*rig)->connecting(); }));
    EXPECT_TRUE((*rig)->connected());
    EXPECT_EQ((*rig)->status(), "Verbunden mit Stagetimer");
    EXPECT_EQ((*rig)->base(), "http://" + peer.address() + "/api/v1");

    // Every candidate answers so: the search ends with its failure text.
    FakeHttpPeer odd;
    odd.setFallback(Response::json(status(R"("server_time":"now")")));
    Settings::shared().setText("stagetimerServer", "http://" + odd.address());
    (*rig)->connect();
    ASSERT_TRUE(waitUntil([&] { return !(*rig)->connecting(); }));
    // The hub was connected to the first server until here, so this also shows that a failed new
    // search does not leave the old connection standing.
    EXPECT_FALSE((*rig)->connected());
    EXPECT_EQ((*rig)->status(), "Stagetimer nicht erreichbar");
}

TEST_F(Stagetimer, SendsTheExactAuthorizationAndEncodedIds) {
    // Unencoded, `&` would cut the room off after `a` and start a second parameter; the blank must
    // go out as `%20`.
    Settings::shared().setText("stagetimerRoom", "a&b=c d");
    peer.route("GET", "/get_status", Response::json(status(R"("timer_id":"x&y","running":false)")));
    peer.route("GET", "/get_timer", Response::json(R"({"data":{"name":"Panel"}})"));
    auto rig = makeHub(" secret  key");
    (*rig)->connect();
    // The name is asked for only after a status has brought its timer id, so once the title is
    // there both kinds of request have been recorded.
    ASSERT_TRUE(waitUntil([&] { return (*rig)->title() == "Panel"; }));
    const auto& first = peer.requests().first();
    // Read trimmed at its ends, as a typed key is kept; the blanks inside stay.
    EXPECT_EQ(first.header("Authorization"), QByteArray("Bearer secret  key"));
    EXPECT_EQ(first.target, "/get_status?room_id=a%26b%3Dc%20d");
    QByteArray timerTarget;
    for (const auto& r : peer.requests())
        if (r.path() == "/get_timer") timerTarget = r.target;
    EXPECT_EQ(timerTarget, "/get_timer?room_id=a%26b%3Dc%20d&timer_id=x%26y");
}

TEST_F(Stagetimer, ClockOffsetFromServerTime) {
    struct Step {
        double clock;      // our wall clock at the reply
        QByteArray inner;  // the status members
        std::optional<double> remaining;
    };
    // The service runs 5 s ahead of us; a reply without server_time keeps the offset.
    const Step steps[] = {
        {1'000'000, R"("running":true,"start":900000,"finish":1065000,"server_time":1005000)", 60'000},
        {1'001'000, R"("running":true,"start":900000,"finish":1065000)", 59'000},
        {1'002'000, R"("running":true,"start":900000,"finish":1065000,"server_time":1003000)", 62'000},
        {1'003'000, R"("running":false,"start":900000,"finish":1065000,"pause":1040000)", 25'000},
        {1'004'000, R"("running":false,"start":900000,"finish":1065000)", 165'000},
    };
    // Request 0 is discovery (its payload is not used); request n >= 1 answers step n - 1.
    int served = 0;
    std::unique_ptr<HubRig> rig;
    peer.setHandler([&](const FakeHttpPeer::Request&) {
        const int i = std::clamp(served++ - 1, 0, int(std::size(steps)) - 1);
        // The wall clock is set before the answer leaves, so the hub reads this step's time when
        // it handles the reply. `rig` is still null while the handler is installed, which holds
        // because requests start only with `connect()`.
        rig->clock = steps[i].clock;
        return Response::json(status(steps[i].inner.constData()));
    });
    rig = makeHub("k3y", true);
    QList<std::optional<double>> shown;
    QObject::connect(rig->hub.get(), &TimerHub::remainingChanged, [&] { shown.append((*rig)->remainingMs()); });
    (*rig)->connect();
    // Eight requests: discovery, the five steps, and two that repeat the last step because of the
    // clamp.
    ASSERT_TRUE(waitUntil([&] { return served >= int(std::size(steps)) + 3; }));
    spin(5);  // the last answer is handled (nothing shows it from here)
    QList<std::optional<double>> expected;
    for (const Step& s : steps) expected.append(s.remaining);
    // The lists must match exactly: neither the discovery answer nor the repeated last step may
    // announce a change.
    EXPECT_EQ(shown, expected);
    EXPECT_EQ((*rig)->durationMs(), 165'000);
}

TEST_F(Stagetimer, TimerNameOncePerId) {
    int polls = 0;
    peer.setHandler([&](const FakeHttpPeer::Request& r) {
        if (r.path() == "/get_timer") {
            // The recorded target is only path and query; the made-up scheme and host turn it into
            // a full URL for the parser.
            const QString id =
                QUrlQuery(QUrl(QString::fromUtf8("http://x" + r.target)).query()).queryItemValue("timer_id");
            return id == "t2" ? Response::json("{}", 500)
                              : Response::json(R"({"data":{"name":"Name )" + id.toUtf8() + "\"}}");
        }
        ++polls;
        // `polls` already counts this request, discovery included: 1 to 4 carry t1, 5 to 7 carry
        // t3, 8 and 9 have no id, and from 10 on it is t2, whose name request fails.
        const char* id = polls < 5    ? R"("timer_id":"t1")"
                         : polls < 8  ? R"("timer_id":"t3")"
                         : polls < 10 ? ""
                                      : R"("timer_id":"t2")";
        // The comma is added only behind an id, since a leading comma would make the JSON invalid
        // and turn the absent-id case into a failed poll.
        return Response::json(
            status((QByteArray(id) + (QByteArray(id).isEmpty() ? "" : ",") + R"("running":false)").constData()));
    });
    auto rig = makeHub();
    (*rig)->connect();
    ASSERT_TRUE(waitUntil([&] { return (*rig)->title() == "Name t3"; }));
    // Poll 9 goes out only after answer 8, the first without an id, has been handled.
    ASSERT_TRUE(waitUntil([&] { return polls >= 9; }));
    EXPECT_EQ((*rig)->title(), "Name t3");  // an absent id keeps the title
    ASSERT_TRUE(waitUntil([&] { return polls >= 11; }));
    ASSERT_TRUE(waitUntil([&] { return (*rig)->title().isEmpty(); }));
    EXPECT_EQ((*rig)->title(), "");  // a failed name: empty
    QList<QByteArray> names;
    // `timer_id` is the last parameter, so the text behind the last `=` is the id.
    for (const auto& r : peer.requests())
        if (r.path() == "/get_timer") names.append(r.target.mid(r.target.lastIndexOf('=') + 1));
    // Several status answers carried the same id, yet each name was asked for once.
    EXPECT_EQ(names, (QList<QByteArray>{"t1", "t3", "t2"}));
}

TEST_F(Stagetimer, AServiceThatStopsAnsweringDropsTheTime) {
    int polls = 0;
    bool up = true;
    // The time shown as each poll arrives: a poll goes out only once the
    // answer before it is handled.
    QList<std::optional<double>> shownAtPoll;
    // Empty until the hub exists; the handler then records no time instead of reaching through an
    // unset rig.
    std::function<std::optional<double>()> shownNow;
    peer.setHandler([&](const FakeHttpPeer::Request&) {
        ++polls;
        shownAtPoll.append(shownNow ? shownNow() : std::nullopt);
        if (!up) return Response::hangUp();
        return Response::json(status(R"("running":false,"start":1000,"finish":61000)"));
    });
    auto rig = makeHub();
    shownNow = [&] { return (*rig)->remainingMs(); };
    // Declared after `rig` and so run before the rig is destroyed: a request handled during the
    // teardown no longer reads the hub.
    auto forget = qScopeGuard([&] { shownNow = nullptr; });
    (*rig)->connect();
    ASSERT_TRUE(waitUntil([&] { return (*rig)->remainingMs() == 60000; }));
    up = false;
    const int at = polls;
    // The failing polls have the indexes `at`, `at + 1` and `at + 2` in `shownAtPoll`. With `at` =
    // 4, entry 6 is noted when the third one arrives, before its own failure can count.
    ASSERT_TRUE(waitUntil([&] { return polls >= at + 3; }));
    // The third failing poll arrives after the second failure's answer.
    EXPECT_EQ(shownAtPoll[at + 2], 60000);  // two failures: still shown
    ASSERT_TRUE(waitUntil([&] { return !(*rig)->remainingMs(); }));
    // Losing the time is not losing the connection: polling goes on, which is why the time returns
    // below without another `connect()`.
    EXPECT_TRUE((*rig)->connected());
    EXPECT_EQ((*rig)->status(), "Verbunden mit Stagetimer");
    up = true;
    ASSERT_TRUE(waitUntil([&] { return (*rig)->remainingMs() == 60000; }));
}

TEST_F(Stagetimer, HostileAnswersAreFailedRequests) {
    struct Case {
        const char* name;
        Response answer;
    };
    // Each answer must run into one of the two limits set below. The slow one is harmless in size,
    // but its 54 bytes at 50 ms each take about 2.7 s, far beyond the 300 ms allowed for a
    // request.
    const Case cases[] = {
        {"a chunked body without end", Response::endless()},
        {"500 MB with its length", Response::huge(500LL * 1024 * 1024)},
        {"a head without end", Response::endlessHead()},
        {"256 MB of zeros in 256 kB of gzip", Response::compressed("gzip", 256LL << 20)},
        {"a good status, one byte every 50 ms",
         Response::drip(status(R"("running":false,"start":1000,"finish":61000)"), 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool hostile = false;
        int requests = 0;
        peer.setHandler([&](const FakeHttpPeer::Request&) {
            ++requests;
            if (hostile) return c.answer;
            return Response::json(status(R"("running":false,"start":1000,"finish":61000)"));
        });
        TimerTimings t = timertest::shortTimings();
        t.requestTimeoutMs = 300;
        t.maxAnswerBytes = 64 * 1024;
        auto rig = makeHub("k3y", false, t);
        // While polling: the time is dropped after the failures the stale rule allows.
        (*rig)->connect();
        ASSERT_TRUE(waitUntil([&] { return (*rig)->remainingMs() == 60000; }));
        hostile = true;
        const int at = requests;
        // Stays -1 if no change is announced, so the comparison below cannot pass by accident.
        int requestsWhenDropped = -1;
        QObject::connect(rig->hub.get(), &TimerHub::remainingChanged, [&] { requestsWhenDropped = requests; });
        ASSERT_TRUE(waitUntil([&] { return !(*rig)->remainingMs(); }, 5000));
        // A poll goes out only after the one before it has ended, so the requests since the switch
        // equal the failures handled when the time was dropped.
        EXPECT_EQ(requestsWhenDropped - at, t.stagetimerStaleAfter);
        // Polling continues, so one connection may be open at any moment; more would mean that
        // abandoned answers are still being received.
        EXPECT_TRUE(waitUntil([&] { return peer.openConnections() <= 1; }));
        // In discovery: every candidate fails, the end is "not reachable".
        (*rig)->connect();
        ASSERT_TRUE(waitUntil([&] { return !(*rig)->connecting(); }, 5000));
        EXPECT_EQ((*rig)->status(), "Stagetimer nicht erreichbar");
        EXPECT_TRUE(waitUntil([&] { return peer.openConnections() == 0; }, 2000));
        // Far above the 64 KiB cap because socket buffers take in data the client never reads, yet
        // far below the 500 MB on offer.
        EXPECT_LT(peer.streamedBytes(), 64 * 1024 * 1024);
    }
}

TEST_F(Stagetimer, TheKeyNeverFollowsARedirect) {
    // A second loopback address with a port picked by the system, so a followed redirect leads to
    // another host and is recorded there.
    FakeHttpPeer elsewhere(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    ASSERT_TRUE(elsewhere.isListening());
    // It would answer with a good status, so following the redirect would also show as a
    // successful connection.
    elsewhere.setFallback(Response::json(status(R"("running":false,"start":1000,"finish":61000)")));
    bool redirect = true;
    peer.setHandler([&](const FakeHttpPeer::Request& r) {
        if (!redirect) return Response::json(status(R"("running":false,"start":1000,"finish":61000)"));
        Response moved = Response::json("", 302);
        // The full target is carried over, so the redirect points at a request the other server
        // could answer as it stands.
        moved.headers = {{"Location", "http://" + elsewhere.address().toLatin1() + r.target}};
        return moved;
    });
    const QString redirected = "Stagetimer leitet um – der API-Key wird nicht weitergegeben";
    auto rig = makeHub();
    // Discovery: both candidates redirect; neither is followed.
    (*rig)->connect();
    ASSERT_TRUE(waitUntil([&] { return !(*rig)->connecting(); }));
    EXPECT_EQ((*rig)->status(), redirected);
    EXPECT_FALSE((*rig)->connected());
    // Each candidate was asked once; a redirect ends that attempt and the search moves to the
    // next.
    EXPECT_EQ(peer.requests().size(), 2);
    // Polling: a redirect is a failed poll with the same text, until the next answer.
    redirect = false;
    (*rig)->connect();
    ASSERT_TRUE(waitUntil([&] { return (*rig)->connected(); }));
    redirect = true;
    ASSERT_TRUE(waitUntil([&] { return (*rig)->status() == redirected; }));
    // The redirect text replaces the status line only; the hub stays connected and keeps polling,
    // so the next good answer restores the usual text.
    EXPECT_TRUE((*rig)->connected());
    redirect = false;
    ASSERT_TRUE(waitUntil([&] { return (*rig)->status() == "Verbunden mit Stagetimer"; }));
    spin(50);  // nothing may go elsewhere
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}
