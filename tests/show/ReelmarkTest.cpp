// The Reelmark cue link against a scripted HTTP peer on loopback: the cue
// walk, the request address, the state and its log lines, the cue start with
// its encoded id, time-outs, and overlapping reads.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "connection/DebugLog.h"
#include "connection/HttpFetch.h"
#include "show/ReelmarkCues.h"
#include "show/ShowStore.h"
#include "show/ShowTestSupport.h"
#include "support/FakeHttpPeer.h"
#include "support/TestSupport.h"

using Response = FakeHttpPeer::Response;
using testsupport::spin;
using testsupport::waitUntil;

namespace {

using Cues = QList<ReelmarkCue>;

// Fixture for the link tests. Each test gets its own log directory, and stores with time-outs of
// half a second unless it asks for others, so failures by time-out arrive quickly.
class ReelmarkLink : public ::testing::Test, public showtest::ShowTest {
protected:
    // The log is shared by the process. Pointing it at this test's directory keeps lines of
    // earlier tests out of reelmarkLines().
    void SetUp() override { DebugLog::shared().resetForTesting(logDir.path()); }

    // A store with short time-outs, pointed at `host`.
    ShowStore& store(const QString& host, int cuesTimeoutMs = 500, int playTimeoutMs = 500) {
        Settings::shared().setText(ShowSettings::reelmarkHost, host);
        ShowStore::Options o;
        o.timing.cuesTimeoutMs = cuesTimeoutMs;
        o.timing.playTimeoutMs = playTimeoutMs;
        return makeStore(o);
    }
    // True once a read has ended, well or badly. loadCues() turns the state to "busy" before it
    // returns, so waiting for this right after the call cannot mistake the result of an earlier
    // read for the new one.
    static bool settled(const ShowStore& s) { return s.reelmarkState() == "ok" || s.reelmarkState() == "fail"; }

    QStringList reelmarkLines() {
        // Lines may still wait to be written, so they are flushed before the file is read.
        DebugLog::shared().flush();
        QFile f(DebugLog::shared().file());
        QStringList out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        // What follows the tag is kept with its leading blank: the state "busy" gives " busy", and
        // the empty state after a disconnect gives a single blank.
        for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n'))
            if (line.contains(QStringLiteral(" [reelmark]"))) out << line.section(QStringLiteral("[reelmark]"), 1);
        return out;
    }

    QTemporaryDir logDir;
};

}  // namespace

TEST(ReelmarkCues, TheWalk) {
    struct Case {
        const char* what;
        QByteArray body;
        // An empty list and no value are different results. An empty list means the answer was
        // readable but held no cue, which counts as success; no value means the answer cannot be
        // used, and the read fails.
        std::optional<Cues> cues;
    };
    // An entry becomes a cue when it has an id and a text title, or a name where the title key is
    // absent. A title of 5 or null is present, so the name beside it is not tried. Ids become
    // text: 7.0 gives "7", and a list such as [1,"x"] gives its compact JSON.
    const Case cases[] = {
        {"array of two: title, then name alone", R"([{"id":1,"title":"Intro"},{"id":"b","name":"Outro"}])",
         Cues{{"1", "Intro"}, {"b", "Outro"}}},
        {"playlist > items > children",
         R"({"playlist":{"items":[{"id":"x","title":"A","children":[{"id":"y","title":"B"}]}]}})",
         Cues{{"x", "A"}, {"y", "B"}}},
        {"cues under another key are not found", R"({"data":[{"id":1,"title":"A"}]})", Cues{}},
        {"a non-text title blocks the name", R"([{"id":1,"title":5,"name":"N"},{"id":2,"title":null,"name":"N"}])",
         Cues{}},
        {"no id: no cue, but its lists are walked", R"({"title":"Show","cues":[{"id":"c","title":"C"}]})",
         Cues{{"c", "C"}}},
        {"the four lists in their order, whatever the key order",
         R"({"playlist":[{"id":4,"title":"P"}],"children":[{"id":3,"title":"Ch"}],"items":[{"id":2,"title":"I"}],)"
         R"("cues":[{"id":1,"title":"C"}]})",
         Cues{{"1", "C"}, {"2", "I"}, {"3", "Ch"}, {"4", "P"}}},
        {"a cue before its own items; equal ids kept", R"([{"id":"a","title":"A","items":[{"id":"a","title":"A2"}]}])",
         Cues{{"a", "A"}, {"a", "A2"}}},
        {"id forms",
         R"([{"id":7.0,"title":"a"},{"id":-3,"title":"b"},{"id":2.5,"title":"c"},)"
         R"({"id":12345678901234567,"title":"d"},{"id":null,"title":"e"},{"id":true,"title":"f"},)"
         R"({"id":[1,"x"],"title":"g"},{"id":{"k":1},"title":"h"}])",
         Cues{{"7", "a"},
              {"-3", "b"},
              {"2.5", "c"},
              {"12345678901234567", "d"},
              {"null", "e"},
              {"true", "f"},
              {"[1,\"x\"]", "g"},
              {"{\"k\":1}", "h"}}},
        {"an empty title is a title", R"([{"id":"e","title":""}])", Cues{{"e", ""}}},
        {"empty array", "[]", Cues{}},
        {"a number at the top", "42", std::nullopt},
        {"a text at the top", R"("cues")", std::nullopt},
        {"an HTML page", "<html>404</html>", std::nullopt},
        {"empty body", "", std::nullopt},
        {"trailing garbage", "[] x", std::nullopt},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the description tells which one
    // failed.
    for (const Case& c : cases) EXPECT_EQ(Reelmark::parseCues(c.body), c.cues) << c.what;
}

TEST(ReelmarkCues, RequestAddress) {
    struct Case {
        const char* host;
        std::optional<QString> url;
    };
    const Case cases[] = {
        {"127.0.0.1:8090", "http://127.0.0.1:8090/api/cues"},
        {" \t127.0.0.1:8090\t ", "http://127.0.0.1:8090/api/cues"},
        {"http://127.0.0.1:8090", "http://127.0.0.1:8090/api/cues"},
        {"  http://host:1", "http://host:1/api/cues"},
        {"127.0.0.1:8090/", "http://127.0.0.1:8090//api/cues"},
        // Any other prefix stays: "https" becomes a host with an empty port.
        {"https://host", "http://https//host/api/cues"},
        {"bad host", std::nullopt},
        {"host\n", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto u = Reelmark::url(QString::fromUtf8(c.host), QStringLiteral("api/cues"));
        EXPECT_EQ(u ? std::optional<QString>(u->toString()) : std::nullopt, c.url) << c.host;
    }
}

TEST_F(ReelmarkLink, ReadSucceedsWhateverTheStatus) {
    FakeHttpPeer peer;
    peer.route("GET", "/api/cues", Response::json(R"([{"id":1,"title":"Intro"},{"id":"b","name":"Outro"}])"));
    ShowStore& s = store(peer.address());
    QSignalSpy state(&s, &ShowStore::reelmarkStateChanged);
    s.loadCues();
    // The state and the status text change inside the call, before any answer can arrive, so they
    // are checked without waiting.
    EXPECT_EQ(s.reelmarkState(), "busy");
    EXPECT_EQ(s.cueStatus(), "Lade …");
    ASSERT_TRUE(waitUntil([&] { return settled(s); }));
    EXPECT_EQ(s.reelmarkState(), "ok");
    EXPECT_EQ(s.cues(), (Cues{{"1", "Intro"}, {"b", "Outro"}}));
    EXPECT_EQ(s.cueStatus(), "");
    EXPECT_TRUE(s.reelmarkWasConnected());
    // Exactly two changes: to "busy" and to "ok". Filling the list and clearing the status text
    // must not announce the state again.
    EXPECT_EQ(state.size(), 2);
    ASSERT_EQ(peer.requests().size(), 1);
    EXPECT_EQ(peer.requests()[0].method, "GET");
    EXPECT_EQ(peer.requests()[0].target, "/api/cues");
    EXPECT_FALSE(peer.requests()[0].header("Cookie"));

    // A 404 with an empty list is a successful read that found nothing.
    peer.setHandler([](const FakeHttpPeer::Request&) { return Response::json("[]", 404); });
    s.loadCues();
    ASSERT_TRUE(waitUntil([&] { return settled(s); }));
    EXPECT_EQ(s.reelmarkState(), "ok");
    EXPECT_EQ(s.cueStatus(), "Keine Cues gefunden.");
    EXPECT_TRUE(s.cues().isEmpty());
}

TEST_F(ReelmarkLink, FailuresEmptyTheListAndKeepTheConnectedFlag) {
    FakeHttpPeer peer;
    const QString dead = FakeHttpPeer::unusedAddress();
    struct Case {
        const char* what;
        QString host;
        Response answer;
    };
    // Three ways to fail: an answer that came but cannot be parsed, an answer that is too late or
    // never comes, and a connection that breaks or is refused. The late one takes 1500 ms against
    // a time-out of 400 ms. All have to end in the same state and text.
    const Case cases[] = {
        {"a number at the top", peer.address(), Response::json("42")},
        {"an HTML error page", peer.address(), Response::json("<html>oops</html>", 500)},
        {"later than the time-out", peer.address(), Response::json("[]", 200, 1500)},
        {"no answer at all", peer.address(), Response::silent()},
        {"hung up", peer.address(), Response::hangUp()},
        {"nothing listening", dead, Response::json("[]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before left the connected flag set. A store made with it would start reading by
        // itself, before this case has set up its hosts.
        Settings::shared().clear();
        peer.setHandler([&c](const FakeHttpPeer::Request&) { return c.answer; });
        ShowStore& s = store(c.host, 400);
        // A list from an earlier read, and a link that worked before.
        FakeHttpPeer earlier;
        earlier.route("GET", "/api/cues", Response::json(R"([{"id":1,"title":"A"}])"));
        // A good read comes first. It fills the list and sets the flag, so the checks below can
        // tell "emptied" and "kept" from values that were never set.
        s.setReelmarkHost(earlier.address());
        s.loadCues();
        ASSERT_TRUE(waitUntil([&] { return settled(s); }));
        ASSERT_EQ(s.cues().size(), 1);

        s.setReelmarkHost(c.host);
        s.loadCues();
        ASSERT_TRUE(waitUntil([&] { return settled(s); }, 5000));
        EXPECT_EQ(s.reelmarkState(), "fail");
        EXPECT_EQ(s.cueStatus(), "Reelmark nicht erreichbar.");
        EXPECT_TRUE(s.cues().isEmpty());
        // The flag survives a failure, unlike a disconnect, so the next start tries the link
        // again.
        EXPECT_TRUE(s.reelmarkWasConnected());
    }
}

TEST_F(ReelmarkLink, HostTextDecidesTheRequest) {
    FakeHttpPeer peer;
    // Any path gets a good answer, so a wrong address would also settle with "ok". What proves the
    // address is the target the peer recorded.
    peer.setFallback(Response::json("[]"));
    const QString plain = peer.address();
    struct Case {
        QString host;
        QByteArray target;
    };
    const Case cases[] = {
        {plain, "/api/cues"},
        {"  \t" + plain + " ", "/api/cues"},
        {"http://" + plain, "/api/cues"},
        {" http://" + plain + "\t", "/api/cues"},
        // The address holds the double slash (see RequestAddress); the HTTP
        // stack merges it into one before the request goes out.
        {plain + "/", "/api/cues"},
    };
    ShowStore& s = store(plain);
    for (const Case& c : cases) {
        // Cleared for each case, so that the first recorded request is the one this host caused.
        peer.clearRequests();
        s.setReelmarkHost(c.host);
        s.loadCues();
        ASSERT_TRUE(peer.waitForRequests(1)) << c.host.toStdString();
        EXPECT_EQ(peer.requests()[0].target, c.target) << c.host.toStdString();
        // The read ends before the next host is set; otherwise two reads would overlap and the
        // next wait could concern the wrong one.
        ASSERT_TRUE(waitUntil([&] { return settled(s); }));
    }

    // A host with which no valid address can be built: nothing at all.
    s.reelmarkDisconnect();
    s.setReelmarkHost(QStringLiteral("bad host"));
    // The spy starts after the disconnect and the new host, so it counts what loadCues() alone
    // does. The disconnect also took the "ok" of the last case away, which makes the empty state
    // below a meaningful check.
    QSignalSpy status(&s, &ShowStore::cueStatusChanged);
    s.loadCues();
    EXPECT_EQ(s.reelmarkState(), "");
    EXPECT_EQ(status.size(), 0);
}

TEST_F(ReelmarkLink, AStoredHostIsReadWithoutLineBreaksAtItsEnds) {
    // An older version kept the host as pasted; it is read as a typed one is kept.
    FakeHttpPeer peer;
    peer.setFallback(Response::json("[]"));
    for (const QString& stored : {peer.address() + "\n", " http://" + peer.address() + "\r\n", "\n" + peer.address()}) {
        SCOPED_TRACE(stored.toStdString());
        peer.clearRequests();
        // store() writes the text to the settings as it is, past setReelmarkHost(), which is how a
        // host with a line break can be there at all.
        ShowStore& s = store(stored);
        EXPECT_EQ(s.reelmarkHost(), stored.trimmed());
        s.loadCues();
        ASSERT_TRUE(waitUntil([&] { return settled(s); }));
        EXPECT_EQ(s.reelmarkState(), "ok") << s.cueStatus().toStdString();
        ASSERT_EQ(peer.requests().size(), 1);
        EXPECT_EQ(peer.requests()[0].target, "/api/cues");
        EXPECT_EQ(peer.requests()[0].header("Host"), peer.address().toUtf8());
    }
}

TEST_F(ReelmarkLink, CueIdIsOnePathSegment) {
    FakeHttpPeer peer;
    ShowStore& s = store(peer.address());
    // Letters, digits and "-", "_", ".", "~" go out as they are; other characters become percent
    // codes of their UTF-8 bytes, so "ö" turns into %C3%B6. The percent sign is encoded too: "%2F"
    // goes out as "%252F" and decodes back to the id, not to a slash. An empty id is still sent.
    const std::pair<const char*, const char*> cases[] = {
        {"c1", "/api/play/c1"},
        {"7", "/api/play/7"},
        {"A-z_0.9~", "/api/play/A-z_0.9~"},
        {"", "/api/play/"},
        {"a/b", "/api/play/a%2Fb"},
        {"../admin", "/api/play/..%2Fadmin"},
        {"x?stop=1", "/api/play/x%3Fstop%3D1"},
        {"x#frag", "/api/play/x%23frag"},
        {"a b", "/api/play/a%20b"},
        {"%2F", "/api/play/%252F"},
        {"Größe", "/api/play/Gr%C3%B6%C3%9Fe"},
        {"...", "/api/play/..."},
    };
    for (const auto& [id, target] : cases) {
        peer.clearRequests();
        s.playCue(QString::fromUtf8(id));
        ASSERT_TRUE(peer.waitForRequests(1)) << id;
        EXPECT_EQ(peer.requests()[0].target, QByteArray(target)) << id;
    }
    // Dot segments would name another path however they are written.
    peer.clearRequests();
    s.playCue(QStringLiteral(".."));
    s.playCue(QStringLiteral("."));
    spin(200);  // nothing may go out
    EXPECT_TRUE(peer.requests().isEmpty());
}

TEST_F(ReelmarkLink, CueStartGoesOutEvenAfterAFailureAndEndsAtItsTimeOut) {
    FakeHttpPeer peer;
    // The two paths need different failures: the read gets an answer that is not JSON and fails at
    // once, while the cue start is left waiting for its time-out.
    peer.setHandler([](const FakeHttpPeer::Request& r) {
        return r.path() == "/api/cues" ? Response::json("nope") : Response::silent();
    });
    ShowStore& s = store(peer.address(), 500, 300);
    EXPECT_EQ(s.timing().playTimeoutMs, 300);
    // The defaults differ widely: a read is given up after 3 seconds, a cue start after 60. The
    // store above overrides both to keep the test short.
    EXPECT_EQ(ShowTiming().playTimeoutMs, 60000);
    EXPECT_EQ(ShowTiming().cuesTimeoutMs, 3000);
    s.loadCues();
    ASSERT_TRUE(waitUntil([&] { return settled(s); }));
    ASSERT_EQ(s.reelmarkState(), "fail");

    s.playCue(QStringLiteral("c1"));
    // The peer counts both kinds of request. The first was the read, so the cue start is the
    // second, at index 1.
    ASSERT_TRUE(peer.waitForRequests(2));
    EXPECT_EQ(peer.requests()[1].target, "/api/play/c1");
    // A running request is a child of the store. The fetch of the failed read is gone by now, so
    // the one left belongs to the cue start.
    EXPECT_EQ(s.findChildren<HttpFetch*>().size(), 1);
    // The peer never answers; the request is given up and released.
    EXPECT_TRUE(waitUntil([&] { return s.findChildren<HttpFetch*>().isEmpty(); }, 3000));
    EXPECT_EQ(s.reelmarkState(), "fail");  // a cue start changes nothing
}

TEST_F(ReelmarkLink, OnlyTheNewestReadApplies) {
    FakeHttpPeer slow, fast;
    slow.setFallback(Response::hangUp(600));  // a failure, but late
    fast.route("GET", "/api/cues", Response::json(R"([{"id":"k","title":"Keep"}])"));
    // With 3000 ms the slow peer hangs up, at 600 ms, long before the time-out. The late failure
    // is thus the peer's and arrives within the wait below.
    ShowStore& s = store(slow.address(), 3000);
    s.loadCues();
    // The host may change only after the first request has reached the slow peer; otherwise the
    // two reads would not be under way together.
    ASSERT_TRUE(slow.waitForRequests(1));
    s.setReelmarkHost(fast.address());
    s.loadCues();
    ASSERT_TRUE(waitUntil([&] { return s.reelmarkState() == "ok"; }));
    spin(900);  // the slow failure arrives and is dropped
    EXPECT_EQ(s.reelmarkState(), "ok");
    EXPECT_EQ(s.cues(), (Cues{{"k", "Keep"}}));
    EXPECT_EQ(s.cueStatus(), "");
}

TEST_F(ReelmarkLink, DisconnectForgetsTheListButNotTheStatus) {
    FakeHttpPeer peer;
    // An object without an id and without any of the walked lists gives an empty list, so this
    // read succeeds and leaves its status text behind.
    peer.route("GET", "/api/cues", Response::json("{}"));
    ShowStore& s = store(peer.address());
    s.loadCues();
    ASSERT_TRUE(waitUntil([&] { return settled(s); }));
    ASSERT_EQ(s.cueStatus(), "Keine Cues gefunden.");
    ASSERT_TRUE(s.reelmarkWasConnected());
    s.reelmarkDisconnect();
    EXPECT_EQ(s.reelmarkState(), "");
    EXPECT_TRUE(s.cues().isEmpty());
    EXPECT_FALSE(s.reelmarkWasConnected());
    EXPECT_EQ(s.cueStatus(), "Keine Cues gefunden.");

    // A read under way is not stopped by a disconnect.
    peer.setFallback(Response::json(R"([{"id":1,"title":"A"}])", 200, 200));
    peer.setHandler(nullptr);
    // The longer path, /x/api/cues, misses the route set for /api/cues and gets the fallback: one
    // cue, 200 ms late. The delay keeps the read open while the disconnect happens.
    s.setReelmarkHost(peer.address() + "/x");
    s.loadCues();
    s.reelmarkDisconnect();
    ASSERT_TRUE(waitUntil([&] { return settled(s); }));
    // The disconnect empties the state at once, but the answer that comes later still applies: the
    // state goes to "ok" and the list is filled again.
    EXPECT_EQ(s.reelmarkState(), "ok");
    EXPECT_EQ(s.cues().size(), 1);
}

TEST_F(ReelmarkLink, StartUpReadsAgainWhenTheLastReadSucceeded) {
    FakeHttpPeer peer;
    peer.route("GET", "/api/cues", Response::json(R"([{"id":1,"title":"A"}])"));
    // The flag has to be stored before the store is made, because the store looks at it while
    // starting. No loadCues() follows, so "busy" comes from the start-up alone.
    Settings::shared().setFlag(ShowSettings::reelmarkWasConnected, true);
    ShowStore& s = store(peer.address());
    EXPECT_EQ(s.reelmarkState(), "busy");
    ASSERT_TRUE(waitUntil([&] { return settled(s); }));
    EXPECT_EQ(s.cues().size(), 1);

    // The successful read set the flag again, so it is cleared by hand before the second store
    // starts.
    Settings::shared().setFlag(ShowSettings::reelmarkWasConnected, false);
    peer.clearRequests();
    ShowStore& quiet = store(peer.address());
    spin(200);  // nothing may go out
    EXPECT_EQ(quiet.reelmarkState(), "");
    EXPECT_TRUE(peer.requests().isEmpty());
}

TEST_F(ReelmarkLink, OneLogLinePerChangeOfState) {
    FakeHttpPeer peer;
    // The 300 ms delay makes sure the second loadCues() finds the first one still busy.
    peer.setFallback(Response::json("[]", 200, 300));
    ShowStore& s = store(peer.address(), 2000);
    s.loadCues();
    s.loadCues();  // busy again: no second line
    ASSERT_TRUE(waitUntil([&] { return settled(s); }));
    s.reelmarkDisconnect();
    s.reelmarkDisconnect();
    // Two reads and two disconnects leave three lines. Going from "busy" to "busy" and from empty
    // to empty is no change, so neither is logged.
    EXPECT_EQ(reelmarkLines(), (QStringList{" busy", " ok", " "}));
}

TEST_F(ReelmarkLink, HostileAnswersFailTheReadAndEndTheCueStart) {
    struct Case {
        const char* what;
        Response answer;
    };
    // Each answer runs into the limit on time or on size. The last one is a valid list of 22
    // bytes, which at 50 ms a byte takes about 1100 ms against 300 ms: the time-out covers the
    // whole request and does not start again with each byte.
    const Case cases[] = {
        {"a chunked body without end", Response::endless()},
        {"500 MB with its length", Response::huge(500LL * 1024 * 1024)},
        {"a head without end", Response::endlessHead()},
        {"256 MB of zeros in 256 kB of gzip", Response::compressed("gzip", 256LL << 20)},
        {"a good list, one byte every 50 ms", Response::drip(R"([{"id":1,"title":"A"}])", 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings::shared().clear();
        FakeHttpPeer peer;
        peer.setFallback(c.answer);
        Settings::shared().setText(ShowSettings::reelmarkHost, peer.address());
        ShowStore::Options o;
        o.timing.cuesTimeoutMs = 300;
        o.timing.playTimeoutMs = 300;
        // 64 kB is far above a real list in these tests and far below what the large answers
        // offer, so a reader that collected the whole body would be noticed.
        o.maxAnswerBytes = 64 * 1024;
        ShowStore& s = makeStore(o);
        s.loadCues();
        ASSERT_TRUE(waitUntil([&] { return settled(s); }, 5000));
        EXPECT_EQ(s.reelmarkState(), "fail");
        EXPECT_EQ(s.cueStatus(), "Reelmark nicht erreichbar.");
        // The state alone could change while the transfer runs on. That the peer has no open
        // connection left shows the request was really ended.
        EXPECT_TRUE(waitUntil([&] { return peer.openConnections() == 0; }, 2000));

        // A cue start is given up on the same way; nothing of it stays.
        s.playCue(QStringLiteral("c1"));
        ASSERT_TRUE(peer.waitForRequests(2));
        EXPECT_TRUE(waitUntil([&] { return peer.openConnections() == 0; }, 2000));
        EXPECT_TRUE(waitUntil([&] { return s.findChildren<HttpFetch*>().isEmpty(); }, 2000));
        // The peer may have sent more than the store accepts, as sockets buffer data, so the bound
        // is generous: 64 MB for both requests together, against 500 MB offered in one of them.
        EXPECT_LT(peer.streamedBytes(), 64 * 1024 * 1024);
    }
}

TEST_F(ReelmarkLink, RequestsEndWithTheStoreAndFollowNoRedirectElsewhere) {
    FakeHttpPeer peer;
    FakeHttpPeer elsewhere(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    ASSERT_TRUE(elsewhere.isListening());
    elsewhere.setFallback(Response::json(R"([{"id":1,"title":"Elsewhere"}])"));
    peer.setHandler([&](const FakeHttpPeer::Request& r) {
        if (r.path() == "/api/cues") {
            Response moved = Response::json("", 302);
            moved.headers = {{"Location", "http://" + elsewhere.address().toLatin1() + "/api/cues"}};
            return moved;
        }
        return Response::endless();
    });
    ShowStore::Options o;
    o.timing.cuesTimeoutMs = 2000;
    o.timing.playTimeoutMs = 60000;
    o.maxAnswerBytes = 1LL << 40;  // only the store's end stops the cue start
    o.backupDir = backups.path();
    Settings::shared().setText(ShowSettings::reelmarkHost, peer.address());
    // The test owns this store itself, because it has to destroy it at a chosen moment. The
    // options therefore also name the backup directory here.
    auto store = std::make_unique<ShowStore>(o);
    store->loadCues();
    ASSERT_TRUE(waitUntil([&] { return settled(*store); }));
    // The redirect is not followed, and its own body is empty, which is no list. The read fails,
    // though a good list waits at the other address.
    EXPECT_EQ(store->reelmarkState(), "fail");
    store->playCue(QStringLiteral("c1"));
    // Waiting for more than 1 MB makes sure the answer is streaming when the store goes. The
    // limits of 60 seconds and 1 TB cannot end it in that time.
    ASSERT_TRUE(waitUntil([&] { return peer.streamedBytes() > 1024 * 1024; }));
    store.reset();
    EXPECT_TRUE(waitUntil([&] { return peer.openConnections() == 0; }, 2000));
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}
