// The Ontime client against a fake Ontime server on 127.0.0.1: connecting,
// the failure counter and the waiting state, strict replies, the commands,
// the real one-second rhythm and a superseded loop that never writes.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <functional>
#include <optional>

#include "support/FakeHttpPeer.h"
#include "support/TestSupport.h"
#include "timers/TimerTestSupport.h"

using testsupport::spin;
using testsupport::waitUntil;
using timertest::HubRig;
using timertest::ontimePoll;
using Response = FakeHttpPeer::Response;

namespace {

class Ontime : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        Settings::shared().setText("timerKind", "ontime");
        Settings::shared().setText("ontimeHost", peer.address());
    }
    void TearDown() override {
        onPoll = nullptr;
        Settings::shared().clear();
    }

    // Answers the polls in order from `script`; the last entry repeats.
    void script(QList<Response> answers) {
        peer.setHandler([this, answers](const FakeHttpPeer::Request& r) {
            if (r.path() != "/api/poll") return Response::json("{}", 404);
            const int n = polls++;
            stamps.append(clock.elapsed());
            if (onPoll) onPoll();
            return answers.at(std::min<qsizetype>(n, answers.size() - 1));
        });
        clock.start();
    }
    static Response good(double ms = 61000) { return Response::json(ontimePoll(ms)); }

    FakeHttpPeer peer;
    int polls = 0;
    QElapsedTimer clock;
    QList<qint64> stamps;
    std::function<void()> onPoll;  // as each poll arrives, before it is answered
};

}  // namespace

TEST_F(Ontime, ConnectsOnTheFirstAnswer) {
    script({good()});
    HubRig hub;
    hub->connect();
    EXPECT_TRUE(hub->connecting());
    EXPECT_EQ(hub->status(), "Verbinde mit Ontime …");
    ASSERT_TRUE(waitUntil([&] { return hub->connected(); }));
    EXPECT_FALSE(hub->connecting());
    EXPECT_EQ(hub->status(), "Verbunden mit Ontime");
    EXPECT_EQ(hub->remainingMs(), 61000);
    EXPECT_EQ(hub->durationMs(), 600000);
    EXPECT_EQ(hub->playback(), "play");
    EXPECT_EQ(hub->title(), "Keynote");
    EXPECT_TRUE(Settings::shared().flag("timerWasConnected"));
    // It goes on polling.
    ASSERT_TRUE(waitUntil([&] { return polls >= 4; }));
    EXPECT_EQ(peer.requests().first().method, "GET");
    EXPECT_EQ(peer.requests().first().target, "/api/poll");
}

TEST_F(Ontime, TwoFailuresKeepItConnectedTheThirdWaits) {
    const Response fail = Response::json("oops", 500);
    script({good(5000), fail, fail, fail, fail, good(4000)});
    // A long retry pause here: a short gap is told from a long one by a margin
    // no scheduling delay reaches.
    TimerTimings timing = timertest::shortTimings();
    timing.ontimeRetryMs = 1500;
    const qint64 longPause = timing.ontimePollMs + timing.ontimeRetryMs;
    HubRig hub(timing);
    // A poll goes out only once the answer before it is handled: what the hub
    // shows as a poll arrives is its state after all the answers before.
    QList<bool> connectedAtPoll;
    QList<std::optional<double>> remainingAtPoll;
    onPoll = [&] {
        connectedAtPoll.append(hub->connected());
        remainingAtPoll.append(hub->remainingMs());
    };
    hub->connect();
    ASSERT_TRUE(waitUntil([&] { return polls >= 4; }));
    ASSERT_TRUE(waitUntil([&] { return !hub->connected(); }));
    EXPECT_TRUE(connectedAtPoll[3]);  // after two failures in a row
    EXPECT_EQ(remainingAtPoll[3], 5000);
    EXPECT_EQ(polls, 4);
    EXPECT_FALSE(hub->connecting());
    EXPECT_EQ(hub->remainingMs(), std::nullopt);
    EXPECT_EQ(hub->status(), "Ontime nicht erreichbar – neuer Versuch alle 30 s");
    EXPECT_EQ(hub->title(), "Keynote");  // kept
    EXPECT_EQ(hub->playback(), "play");
    ASSERT_TRUE(waitUntil([&] { return hub->connected(); }, 20000));
    EXPECT_EQ(hub->status(), "Verbunden mit Ontime");
    EXPECT_EQ(hub->remainingMs(), 4000);
    // From the third failure on, every attempt waits the long pause. A poll is
    // stamped when the server reads it, before its answer starts the pause, so
    // a long gap is at least the pause whatever the load; a short gap below
    // the long pause shows the short rhythm.
    ASSERT_GE(stamps.size(), 6);
    EXPECT_LT(stamps[2] - stamps[1], longPause);
    EXPECT_GE(stamps[4] - stamps[3], longPause - 1);
    EXPECT_GE(stamps[5] - stamps[4], longPause - 1);
    // Back to the short rhythm after the success.
    ASSERT_TRUE(waitUntil([&] { return stamps.size() >= 8; }));
    EXPECT_LT(stamps[7] - stamps[6], longPause);
}

TEST_F(Ontime, UnreadableAnswersAreFailedPolls) {
    struct Case {
        const char* name;
        Response answer;
    };
    const Case cases[] = {
        {"500", Response::json(ontimePoll(1000), 500)},
        {"no payload", Response::json(R"({"timer":{"current":1000}})")},
        {"payload null", Response::json(R"({"payload":null})")},
        {"text for a number", Response::json(R"({"payload":{"timer":{"current":"1000"}}})")},
        {"boolean as text", Response::json(R"({"payload":{"message":{"timer":{"visible":"yes"}}}})")},
        {"not JSON", Response::json("<html></html>")},
        {"hang-up", Response::hangUp()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        polls = 0;
        stamps.clear();
        script({good(9000), c.answer});
        HubRig hub;
        hub->connect();
        ASSERT_TRUE(waitUntil([&] { return hub->connected(); }));
        ASSERT_TRUE(waitUntil([&] { return !hub->connected(); }));
        // One good poll and three failed ones (the HTTP client tries a hang-up twice on its own).
        EXPECT_GE(polls, 4);
        EXPECT_EQ(hub->remainingMs(), std::nullopt);
    }
}

TEST_F(Ontime, VisibleDecidesTheMessage) {
    QByteArray body = R"({"payload":{"message":{"timer":{"text":"Bitte kürzen","visible":true}}}})";
    script({Response::json(body)});
    HubRig hub;
    hub->connect();
    ASSERT_TRUE(waitUntil([&] { return hub->connected(); }));
    EXPECT_EQ(hub->message(), "Bitte kürzen");
    EXPECT_EQ(hub->remainingMs(), std::nullopt);  // no timer: connected without a time
    script({Response::json(R"({"payload":{"message":{"timer":{"text":"Bitte kürzen","visible":false}}}})")});
    ASSERT_TRUE(waitUntil([&] { return hub->message().isEmpty(); }));
}

TEST_F(Ontime, CommandsOnlyWhileConnectedToOntime) {
    script({good()});
    HubRig hub;
    hub->ontimeCommand("start");  // not connected
    hub->connect();
    ASSERT_TRUE(waitUntil([&] { return hub->connected(); }));
    hub->ontimeCommand("start");
    hub->ontimeCommand("reset");  // not one of the six
    hub->ontimeCommand("Start");
    hub->ontimeCommand("next");
    ASSERT_TRUE(waitUntil([&] { return peer.targets().contains("/api/next"); }));
    spin(30);  // nothing more may go out
    QList<QByteArray> commands;
    for (const QByteArray& t : peer.targets())
        if (t != "/api/poll") commands.append(t);
    EXPECT_EQ(commands, (QList<QByteArray>{"/api/start", "/api/next"}));

    // The kind set to Stagetimer meanwhile: nothing is sent.
    Settings::shared().setText("timerKind", "stagetimer");
    peer.clearRequests();
    hub->ontimeCommand("pause");
    spin(60);  // nothing may go out
    for (const QByteArray& t : peer.targets()) EXPECT_NE(t, "/api/pause");
}

TEST_F(Ontime, ASupersededLoopNeverWrites) {
    // The first server answers late with a time; the second one at once.
    FakeHttpPeer slow;
    slow.setHandler([](const FakeHttpPeer::Request&) { return Response::json(ontimePoll(111000), 200, 300); });
    script({good(222000)});
    Settings::shared().setText("ontimeHost", slow.address());
    HubRig hub;
    hub->connect();
    ASSERT_TRUE(slow.waitForRequests(1));
    Settings::shared().setText("ontimeHost", peer.address());
    hub->connect();
    ASSERT_TRUE(waitUntil([&] { return hub->connected(); }));
    spin(450);  // the late answer would have come by now
    EXPECT_EQ(hub->remainingMs(), 222000);
    EXPECT_EQ(slow.requests().size(), 1);
    // And after disconnect nothing at all.
    hub->disconnect();
    const int before = polls;
    // Nothing more may go out.
    spin(100);
    EXPECT_LE(polls, before + 1);  // at most the one already on its way
    EXPECT_FALSE(hub->connected());
    EXPECT_EQ(hub->remainingMs(), std::nullopt);
}

TEST_F(Ontime, KeepsTheRealOneSecondRhythm) {
    // Each answer a new time, so that the hub tells when it took each one in.
    script({good(61000), good(60000), good(59000), good(58000), good(57000), good(56000)});
    HubRig hub(TimerTimings{});  // the real timings
    QList<qint64> takenIn;
    QObject::connect(&*hub, &TimerHub::remainingChanged, [&] { takenIn.append(clock.elapsed()); });
    hub->connect();
    ASSERT_TRUE(waitUntil([&] { return polls >= 5; }, 15000));
    ASSERT_GE(takenIn.size(), 4);
    for (int i = 1; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The pause starts after the server stamped the poll before: at least a second.
        EXPECT_GE(stamps[i] - stamps[i - 1], 999);
        // And it starts before the hub publishes that answer: from there the
        // next poll comes after one second, not after a second pause.
        EXPECT_LT(stamps[i] - takenIn[i - 1], 1000 + 800);
    }
}

TEST_F(Ontime, HostileAnswersAreFailedPollsAndTheTimeGoesAfterThree) {
    struct Case {
        const char* name;
        Response answer;
    };
    const Case cases[] = {
        {"a chunked body without end", Response::endless()},
        {"500 MB with its length", Response::huge(500LL * 1024 * 1024)},
        {"a head without end", Response::endlessHead()},
        {"256 MB of zeros in 256 kB of gzip", Response::compressed("gzip", 256LL << 20)},
        {"a good poll, one byte every 50 ms", Response::drip(ontimePoll(1000), 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        polls = 0;
        stamps.clear();
        script({good(9000), c.answer});
        TimerTimings t = timertest::shortTimings();
        t.requestTimeoutMs = 300;
        t.maxAnswerBytes = 64 * 1024;
        t.ontimeRetryMs = 5000;  // no attempt while the state is looked at
        HubRig hub(t);
        int pollsWhenDropped = -1;
        QObject::connect(hub.hub.get(), &TimerHub::connectedChanged, [&] {
            if (!hub->connected()) pollsWhenDropped = polls;
        });
        hub->connect();
        ASSERT_TRUE(waitUntil([&] { return hub->connected(); }));
        EXPECT_EQ(hub->remainingMs(), 9000);
        ASSERT_TRUE(waitUntil([&] { return !hub->connected(); }, 5000));
        // The chip shows the time no longer than the third failed poll: the
        // first answer and three hostile ones, each given up on.
        EXPECT_EQ(pollsWhenDropped, 4);
        EXPECT_EQ(hub->remainingMs(), std::nullopt);
        EXPECT_EQ(hub->status(), "Ontime nicht erreichbar – neuer Versuch alle 30 s");
        EXPECT_TRUE(waitUntil([&] { return peer.openConnections() == 0; }, 2000));
        EXPECT_LT(peer.streamedBytes(), 64 * 1024 * 1024);
    }
}

TEST_F(Ontime, ACommandEndsAtItsCapAndWithTheHub) {
    peer.setHandler([this](const FakeHttpPeer::Request& r) {
        if (r.path() == "/api/poll") return good();
        return r.path() == "/api/start" ? Response::endless() : Response::drip("{}", 1000);
    });
    TimerTimings t = timertest::shortTimings();
    t.requestTimeoutMs = 60000;
    t.maxAnswerBytes = 64 * 1024;
    t.ontimePollMs = 60000;  // one poll: the commands are alone on the wire
    auto hub = std::make_unique<HubRig>(t);
    (*hub)->connect();
    ASSERT_TRUE(waitUntil([&] { return (*hub)->connected(); }));
    (*hub)->ontimeCommand("start");  // cut off at the cap
    ASSERT_TRUE(waitUntil([&] { return peer.streamedBytes() > 0; }));
    EXPECT_TRUE(waitUntil([&] { return peer.openConnections() == 0; }, 3000));
    (*hub)->ontimeCommand("stop");  // drips; ends with the hub
    ASSERT_TRUE(waitUntil([&] { return peer.targets().contains("/api/stop"); }));
    ASSERT_TRUE(waitUntil([&] { return peer.openConnections() == 1; }));
    hub.reset();
    EXPECT_TRUE(waitUntil([&] { return peer.openConnections() == 0; }, 3000));
    EXPECT_LT(peer.streamedBytes(), 16 * 1024 * 1024);
}
