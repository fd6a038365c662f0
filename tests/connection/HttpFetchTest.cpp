// One bounded request against loopback peers that misbehave: an endless
// chunked body, a huge declared length, a dripping server, silence, a hang-up,
// the cap's exact edge; redirects with and without a key, to the same origin
// and to a second local address; and the request's end with its owner.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>

#include "connection/HttpFetch.h"
#include "support/FakeHttpPeer.h"
#include "support/TestSupport.h"

using Outcome = HttpFetch::Outcome;
using Response = FakeHttpPeer::Response;
using testsupport::spin;
using testsupport::waitUntil;

namespace {

class HttpFetchPeers : public ::testing::Test {
protected:
    // Runs one request to `url` and waits for its outcome.
    std::optional<HttpFetch::Result> fetch(const QUrl& url, int deadlineMs = 400, qint64 maxBytes = 64 * 1024,
                                           const QByteArray& authorization = {}) {
        HttpFetch::Request r;
        r.url = url;
        r.deadlineMs = deadlineMs;
        r.maxBytes = maxBytes;
        r.authorization = authorization;
        std::optional<HttpFetch::Result> out;
        int calls = 0;
        HttpFetch::get(*net, r, &owner, [&](const HttpFetch::Result& result) {
            out = result;
            ++calls;
        });
        waitUntil([&] { return calls > 0; }, 5000);
        spin(20);  // nothing more may come: one call at most
        EXPECT_LE(calls, 1);
        return out;
    }
    static QUrl at(const FakeHttpPeer& peer, const char* path = "/x") {
        return QUrl(QStringLiteral("http://") + peer.address() + QString::fromLatin1(path));
    }

    QObject owner;
    QNetworkAccessManager* net = HttpFetch::makeManager(&owner);
};

}  // namespace

TEST_F(HttpFetchPeers, EveryAnswerIsBoundedInSizeAndTime) {
    const qint64 cap = 64 * 1024;
    struct Case {
        const char* what;
        Response answer;
        Outcome outcome;
        int status;
    };
    const QByteArray exact(int(cap), 'a');
    const Case cases[] = {
        {"a small answer", Response::json(R"({"ok":true})"), Outcome::answered, 200},
        {"an error status is still an answer", Response::json("[]", 404), Outcome::answered, 404},
        {"exactly at the cap", Response::json(exact), Outcome::answered, 200},
        {"one byte past the cap", Response::json(exact + 'a'), Outcome::tooLarge, 0},
        {"a chunked body without end", Response::endless(), Outcome::tooLarge, 0},
        {"500 MB with its length", Response::huge(500LL * 1024 * 1024), Outcome::tooLarge, 0},
        {"a byte every 40 ms", Response::drip(QByteArray(200, 'x'), 40), Outcome::timedOut, 0},
        {"silence", Response::silent(), Outcome::timedOut, 0},
        {"hung up", Response::hangUp(), Outcome::failed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHttpPeer peer;
        peer.setFallback(c.answer);
        QElapsedTimer clock;
        clock.start();
        const auto result = fetch(at(peer), 400, cap);
        ASSERT_TRUE(result);
        EXPECT_EQ(HttpFetch::outcomeName(result->outcome), HttpFetch::outcomeName(c.outcome));
        EXPECT_EQ(result->status, c.status);
        EXPECT_LE(result->body.size(), cap);
        if (c.outcome == Outcome::answered) {
            EXPECT_EQ(result->body, c.answer.body);
        }
        // A timed-out request ends at its deadline from the start, however
        // the bytes trickle in; nothing ends much later than that.
        if (c.outcome == Outcome::timedOut) {
            EXPECT_GE(clock.elapsed(), 380);
        }
        EXPECT_LT(clock.elapsed(), 3000);
        // Whatever was cut off is closed at the peer, and the peer streamed
        // no more than the network buffers hold beyond the cap.
        EXPECT_TRUE(waitUntil([&] { return peer.openConnections() == 0; }, 2000));
        EXPECT_LT(peer.streamedBytes(), 16 * 1024 * 1024);
    }
    // Nothing listening at all.
    const auto refused = fetch(QUrl(QStringLiteral("http://") + FakeHttpPeer::unusedAddress() + "/x"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->outcome, Outcome::failed);
}

TEST_F(HttpFetchPeers, AKeyNeverFollowsARedirectOthersStayOnTheirOrigin) {
    FakeHttpPeer first;
    FakeHttpPeer second(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    ASSERT_TRUE(second.isListening());
    second.setFallback(Response::json(R"({"elsewhere":true})"));
    const QByteArray elsewhere = "http://" + second.address().toLatin1() + "/x";
    auto redirect = [](const QByteArray& location) {
        Response r = Response::json("", 302);
        r.headers = {{"Location", location}};
        return r;
    };
    first.setHandler([&](const FakeHttpPeer::Request& r) {
        if (r.path() == "/away") return redirect(elsewhere);
        if (r.path() == "/near") return redirect("/target");
        if (r.path() == "/loop") return redirect("/loop");
        return Response::json(R"({"here":true})");
    });
    struct Case {
        const char* what;
        const char* path;
        QByteArray authorization;
        Outcome outcome;
        int requestsHere;
    };
    const Case cases[] = {
        {"a key, to another address", "/away", "Bearer secret-key", Outcome::redirected, 1},
        {"a key, even to the same origin", "/near", "Bearer secret-key", Outcome::redirected, 1},
        {"no key, to another address", "/away", {}, Outcome::redirected, 1},
        {"no key, to the same origin", "/near", {}, Outcome::answered, 2},
        {"no key, without end", "/loop", {}, Outcome::redirected, 4},  // the first and three more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        first.clearRequests();
        const auto result = fetch(at(first, c.path), 2000, 64 * 1024, c.authorization);
        ASSERT_TRUE(result);
        EXPECT_EQ(HttpFetch::outcomeName(result->outcome), HttpFetch::outcomeName(c.outcome));
        EXPECT_EQ(first.requests().size(), c.requestsHere);
        if (c.outcome == Outcome::answered) {
            EXPECT_EQ(result->body, R"({"here":true})");
        } else {
            EXPECT_TRUE(result->body.isEmpty());
        }
    }
    spin(100);  // nothing may come: the redirect is not followed
    EXPECT_TRUE(second.requests().isEmpty());
}

TEST_F(HttpFetchPeers, TheRequestEndsWithItsOwnerAndNeverCallsBack) {
    struct Case {
        const char* what;
        bool deleteOwner;
    };
    for (const Case c : {Case{"abort()", false}, Case{"the owner is deleted", true}}) {
        SCOPED_TRACE(c.what);
        FakeHttpPeer peer;
        peer.setFallback(Response::endless());
        auto* owner2 = new QObject;
        QNetworkAccessManager* net2 = HttpFetch::makeManager(owner2);
        HttpFetch::Request r;
        r.url = at(peer);
        r.deadlineMs = 60000;
        r.maxBytes = 1LL << 40;  // no cap to end it
        r.keepBody = false;
        bool called = false;
        HttpFetch* f = HttpFetch::get(*net2, r, owner2, [&](const HttpFetch::Result&) { called = true; });
        ASSERT_TRUE(waitUntil([&] { return peer.streamedBytes() > 1024 * 1024; }));
        if (c.deleteOwner)
            delete owner2;
        else
            f->abort();
        EXPECT_TRUE(waitUntil([&] { return peer.openConnections() == 0; }, 2000));
        const qint64 streamed = peer.streamedBytes();
        spin(200);  // nothing more may be streamed once it ended
        EXPECT_LT(peer.streamedBytes() - streamed, 1024 * 1024);
        EXPECT_FALSE(called);
        if (!c.deleteOwner) delete owner2;
    }
}
