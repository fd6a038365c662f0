// One bounded request against loopback peers that misbehave: an endless
// chunked body, a huge declared length, a dripping server, silence, a hang-up,
// the cap's exact edge, a head without end, a compressed bomb; redirects with
// and without a key, to the same origin and to a second local address; and the
// request's end with its owner.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <algorithm>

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
        return fetch(r);
    }
    std::optional<HttpFetch::Result> fetch(const HttpFetch::Request& r) {
        std::optional<HttpFetch::Result> out;
        int calls = 0;
        HttpFetch::get(r, &owner, [&](const HttpFetch::Result& result) {
            out = result;
            ++calls;
        });
        waitUntil([&] { return calls > 0; }, std::max(5000, r.deadlineMs + 2000));
        spin(20);  // nothing more may come: one call at most
        EXPECT_LE(calls, 1);
        return out;
    }
    static QUrl at(const FakeHttpPeer& peer, const char* path = "/x") {
        return QUrl(QStringLiteral("http://") + peer.address() + QString::fromLatin1(path));
    }

    QObject owner;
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

TEST_F(HttpFetchPeers, AnswersAreReadByTheirFraming) {
    struct Case {
        const char* what;
        QByteArray answer;
        Outcome outcome;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"chunked, with an extension and a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n6\r\n world\r\n0\r\nX-T: 1\r\n\r\n",
         Outcome::answered, 200, "hello world"},
        {"a chunk size that is not hex",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n", Outcome::failed, 0, ""},
        {"a chunk size written 0x5", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x5\r\nhello\r\n0\r\n\r\n",
         Outcome::failed, 0, ""},
        {"a chunk size written +5", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n+5\r\nhello\r\n0\r\n\r\n",
         Outcome::failed, 0, ""},
        {"a chunk size after a blank", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n 5\r\nhello\r\n0\r\n\r\n",
         Outcome::failed, 0, ""},
        {"a chunk size in capitals, with a blank before its extension",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0A ;x\r\n0123456789\r\n0\r\n\r\n", Outcome::answered,
         200, "0123456789"},
        {"an interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok",
         Outcome::answered, 201, "ok"},
        {"no length: up to the close", "HTTP/1.0 200 OK\r\n\r\nto the end", Outcome::answered, 200, "to the end"},
        {"lines ended by LF alone", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", Outcome::answered, 200, "ok"},
        {"204 without a body", "HTTP/1.1 204 No Content\r\n\r\n", Outcome::answered, 204, ""},
        {"a length written +2", "HTTP/1.1 200 OK\r\nContent-Length: +2\r\n\r\nok", Outcome::failed, 0, ""},
        {"two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok",
         Outcome::failed, 0, ""},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", Outcome::failed, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHttpPeer peer;
        peer.setFallback(Response::raw(c.answer));
        const auto result = fetch(at(peer), 2000);
        ASSERT_TRUE(result);
        EXPECT_EQ(HttpFetch::outcomeName(result->outcome), HttpFetch::outcomeName(c.outcome));
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->body, c.body);
    }
}

TEST_F(HttpFetchPeers, AKeyNeverFollowsARedirectOthersStayOnTheirOrigin) {
    FakeHttpPeer first;
    FakeHttpPeer second(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    ASSERT_TRUE(second.isListening());
    second.setFallback(Response::json(R"({"elsewhere":true})"));
    const QByteArray elsewhere = "http://" + second.address().toLatin1() + "/x";
    FakeHttpPeer third;  // the same host, another port
    third.setFallback(Response::json(R"({"otherPort":true})"));
    const QByteArray otherPort = "http://" + third.address().toLatin1() + "/x";
    auto redirect = [](const QByteArray& location) {
        Response r = Response::json("", 302);
        r.headers = {{"Location", location}};
        return r;
    };
    first.setHandler([&](const FakeHttpPeer::Request& r) {
        if (r.path() == "/away") return redirect(elsewhere);
        if (r.path() == "/near") return redirect("/target");
        if (r.path() == "/loop") return redirect("/loop");
        if (r.path() == "/port") return redirect(otherPort);
        if (r.path() == "/proxy") {
            Response use = redirect("/target");
            use.status = 305;  // "use proxy": not a redirect to follow
            return use;
        }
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
        {"no key, same host, another port", "/port", {}, Outcome::redirected, 1},
        {"305 is no redirect: its answer stands", "/proxy", {}, Outcome::answered, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        first.clearRequests();
        const auto result = fetch(at(first, c.path), 2000, 64 * 1024, c.authorization);
        ASSERT_TRUE(result);
        EXPECT_EQ(HttpFetch::outcomeName(result->outcome), HttpFetch::outcomeName(c.outcome));
        EXPECT_EQ(first.requests().size(), c.requestsHere);
        if (c.outcome == Outcome::answered && result->status == 305) {
            EXPECT_TRUE(result->body.isEmpty());
        } else if (c.outcome == Outcome::answered) {
            EXPECT_EQ(result->body, R"({"here":true})");
        } else {
            EXPECT_TRUE(result->body.isEmpty());
        }
    }
    spin(100);  // nothing may come: the redirect is not followed
    EXPECT_TRUE(second.requests().isEmpty());
    EXPECT_TRUE(third.requests().isEmpty());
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
        HttpFetch::Request r;
        r.url = at(peer);
        r.deadlineMs = 60000;
        r.maxBytes = 1LL << 40;  // no cap to end it
        r.keepBody = false;
        bool called = false;
        HttpFetch* f = HttpFetch::get(r, owner2, [&](const HttpFetch::Result&) { called = true; });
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

TEST_F(HttpFetchPeers, AHeadWithoutEndIsCutAtItsCapTheConnectionClosedAndTheNextRequestGoesOut) {
    FakeHttpPeer peer;
    int served = 0;
    peer.setHandler([&](const FakeHttpPeer::Request&) {
        return served++ == 0 ? Response::endlessHead() : Response::json(R"({"next":true})");
    });
    HttpFetch::Request r;
    r.url = at(peer);
    r.deadlineMs = 10000;  // the head's cap ends it long before
    const auto cut = fetch(r);
    ASSERT_TRUE(cut);
    EXPECT_EQ(HttpFetch::outcomeName(cut->outcome), HttpFetch::outcomeName(Outcome::tooLarge));
    EXPECT_EQ(cut->status, 0);
    // The connection is closed at the peer and nothing more of it is read.
    EXPECT_TRUE(waitUntil([&] { return peer.openConnections() == 0; }, 2000));
    const qint64 streamed = peer.streamedBytes();
    EXPECT_LT(streamed, 4 * 1024 * 1024);
    // The same client's next request goes out and is answered.
    const auto next = fetch(r);
    ASSERT_TRUE(next);
    EXPECT_EQ(HttpFetch::outcomeName(next->outcome), HttpFetch::outcomeName(Outcome::answered));
    EXPECT_EQ(next->body, R"({"next":true})");
    EXPECT_EQ(peer.requests().size(), 2);
    EXPECT_EQ(peer.streamedBytes(), streamed);

    // A head that trickles in never reaches the cap: it ends at the deadline,
    // counted from the start.
    peer.setHandler([](const FakeHttpPeer::Request&) { return Response::endlessHead(20); });
    r.deadlineMs = 400;
    QElapsedTimer clock;
    clock.start();
    const auto late = fetch(r);
    ASSERT_TRUE(late);
    EXPECT_EQ(HttpFetch::outcomeName(late->outcome), HttpFetch::outcomeName(Outcome::timedOut));
    EXPECT_GE(clock.elapsed(), 380);
    EXPECT_TRUE(waitUntil([&] { return peer.openConnections() == 0; }, 2000));
}

TEST_F(HttpFetchPeers, ACompressedAnswerIsAskedForWithoutCompressionAndNeverInflated) {
    struct Case {
        const char* what;
        QByteArray encoding;
        qint64 inflated;  // zero bytes before compression
        Outcome outcome;
    };
    const qint64 cap = 16 * 1024;
    const Case cases[] = {
        // About 64 kB on the wire: past the cap as it arrives.
        {"gzip, 64 MB inflated", "gzip", 64LL * 1024 * 1024, Outcome::tooLarge},
        {"deflate, 64 MB inflated", "deflate", 64LL * 1024 * 1024, Outcome::tooLarge},
        // Below the cap on the wire: the bytes as they came, never inflated.
        {"gzip, 1 MB inflated", "gzip", 1024 * 1024, Outcome::answered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHttpPeer peer;
        const Response bomb = Response::compressed(c.encoding, c.inflated);
        peer.setFallback(bomb);
        const auto result = fetch(at(peer), 10000, cap);  // the cap ends it, never the deadline
        ASSERT_TRUE(result);
        EXPECT_EQ(HttpFetch::outcomeName(result->outcome), HttpFetch::outcomeName(c.outcome));
        ASSERT_EQ(peer.requests().size(), 1);
        EXPECT_EQ(peer.requests()[0].header("Accept-Encoding"), QByteArray("identity"));
        if (c.outcome == Outcome::answered) {
            EXPECT_EQ(result->body, bomb.body);
        } else {
            EXPECT_TRUE(result->body.isEmpty());
        }
        EXPECT_TRUE(waitUntil([&] { return peer.openConnections() == 0; }, 2000));
    }
}

namespace {

// A certificate for 127.0.0.1 and localhost, its own issuer, valid from 2000
// to 2999, with its key: made for this test only.
const char* const kLoopbackCertificate =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBWzCCAQGgAwIBAgIUcJfzCwHwKNW5kg3zwc8bi3CGL24wCgYIKoZIzj0EAwIw\n"
    "FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTAwMDEwMTAwMDAwMFoYDzI5OTkxMjMx\n"
    "MDAwMDAwWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
    "PQMBBwNCAAT7aDLZSquY5xImP8K6G6DvziHc4Xo+EXkeQNLj6F+1T6yMTeZwL9hp\n"
    "gfBkObjBZWqTTdLWldYj5UhbvkRZ7EgKoy8wLTAaBgNVHREEEzARhwR/AAABggls\n"
    "b2NhbGhvc3QwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNIADBFAiA7ciUT\n"
    "m1PrmMAzb+pZA9dSYUDR2hwmMnwZTf/NOzRSMwIhAME5Qjv68v1VWAyWYvfHHg6F\n"
    "23870SHAslsJYSbRaX6y\n"
    "-----END CERTIFICATE-----\n";
const char* const kLoopbackKey =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgPDyZSxv7oc4/+rsr\n"
    "y+NZpdM5FKZ0ORtnNf8SAm5MGJmhRANCAAT7aDLZSquY5xImP8K6G6DvziHc4Xo+\n"
    "EXkeQNLj6F+1T6yMTeZwL9hpgfBkObjBZWqTTdLWldYj5UhbvkRZ7EgK\n"
    "-----END PRIVATE KEY-----\n";

// An HTTPS server on an ephemeral loopback port with that certificate:
// answers every whole request with `answer` and closes (or resets).
class TlsPeer {
public:
    explicit TlsPeer(const QByteArray& answer, const QHostAddress& host = QHostAddress(QHostAddress::LocalHost),
                     bool resetAtEnd = false) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(QByteArray(kLoopbackCertificate)));
        tls.setPrivateKey(QSslKey(QByteArray(kLoopbackKey), QSsl::Ec));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(tls);
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [this, answer, resetAtEnd] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, answer, resetAtEnd] {
                    received += s->readAll();
                    if (!received.contains("\r\n\r\n")) return;
                    s->write(answer);
                    if (resetAtEnd)
                        testsupport::resetWhenWritten(s);
                    else
                        s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        server.listen(host, 0);
    }
    QUrl url(const char* host, const char* path) const {
        return QUrl(QStringLiteral("https://%1:%2%3")
                        .arg(QString::fromLatin1(host))
                        .arg(server.serverPort())
                        .arg(QString::fromLatin1(path)));
    }

    QSslServer server;
    QByteArray received;  // the decrypted requests
};

}  // namespace

TEST_F(HttpFetchPeers, HttpsChecksThePeersCertificateAndAnswersThroughIt) {
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nConnection: close\r\n\r\n{\"tls\":true}";
    TlsPeer peer(answer);
    TlsPeer elsewhere(answer, QHostAddress(QStringLiteral("127.0.0.2")));  // a name the certificate does not carry
    ASSERT_TRUE(peer.server.isListening());
    ASSERT_TRUE(elsewhere.server.isListening());
    const QSslConfiguration system = QSslConfiguration::defaultConfiguration();

    // Not trusted by the system: the handshake fails, no request is sent.
    auto refused = fetch(peer.url("127.0.0.1", "/v1/get_status?room_id=r1"), 3000);
    ASSERT_TRUE(refused);
    EXPECT_EQ(HttpFetch::outcomeName(refused->outcome), HttpFetch::outcomeName(Outcome::failed));
    EXPECT_EQ(refused->error, QNetworkReply::SslHandshakeFailedError);
    EXPECT_TRUE(peer.received.isEmpty());

    // Trusted, as a public service's certificate is: the request and the
    // answer pass through TLS; a name the certificate is not for fails.
    QSslConfiguration trusting = system;
    trusting.setCaCertificates({QSslCertificate(QByteArray(kLoopbackCertificate))});
    QSslConfiguration::setDefaultConfiguration(trusting);
    const auto answered = fetch(peer.url("127.0.0.1", "/v1/get_status?room_id=r1"), 3000, 64 * 1024, "Bearer k3y");
    const QByteArray received = peer.received;
    peer.received.clear();
    QSslConfiguration::setDefaultConfiguration(system);
    ASSERT_TRUE(answered);
    EXPECT_EQ(HttpFetch::outcomeName(answered->outcome), HttpFetch::outcomeName(Outcome::answered));
    EXPECT_EQ(answered->body, R"({"tls":true})");
    EXPECT_TRUE(received.startsWith("GET /v1/get_status?room_id=r1 HTTP/1.1\r\n")) << received.toStdString();
    EXPECT_TRUE(received.contains("\r\nAuthorization: Bearer k3y\r\n"));

    QSslConfiguration::setDefaultConfiguration(trusting);
    const auto wrongName = fetch(elsewhere.url("127.0.0.2", "/x"), 3000);
    QSslConfiguration::setDefaultConfiguration(system);
    ASSERT_TRUE(wrongName);
    EXPECT_EQ(HttpFetch::outcomeName(wrongName->outcome), HttpFetch::outcomeName(Outcome::failed));
    EXPECT_EQ(wrongName->error, QNetworkReply::SslHandshakeFailedError);
    EXPECT_TRUE(elsewhere.received.isEmpty());
}

// An answer that ends with its connection before its framing says so is never
// taken as whole, over plain HTTP and over TLS alike; the same bytes ended
// by a clean close read as the whole answer where the close is its end.
TEST_F(HttpFetchPeers, AnAnswerCutShortIsNeverTakenAsWhole) {
    struct Case {
        const char* what;
        QByteArray bytes;
        bool reset;
        Outcome outcome;
        QByteArray body;
    };
    const Case cases[] = {
        {"reset mid-body, read to the close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"half\":", true,
         Outcome::cut, ""},
        {"reset mid-body, with its length", "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n{\"half\":", true,
         Outcome::cut, ""},
        {"reset mid-chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n20\r\n{\"half\":", true, Outcome::cut,
         ""},
        {"closed before the length", "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n{\"half\":", false, Outcome::cut,
         ""},
        {"closed before the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n{\"half\":\r\n",
         false, Outcome::cut, ""},
        {"closed where the answer ends", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"whole\":1}", false,
         Outcome::answered, "{\"whole\":1}"},
    };
    const QSslConfiguration system = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = system;
    trusting.setCaCertificates({QSslCertificate(QByteArray(kLoopbackCertificate))});
    for (const bool tls : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(tls ? "TLS: " : "plain: ") + c.what);
            std::optional<HttpFetch::Result> result;
            if (tls) {
                TlsPeer peer(c.bytes, QHostAddress(QHostAddress::LocalHost), c.reset);
                ASSERT_TRUE(peer.server.isListening());
                QSslConfiguration::setDefaultConfiguration(trusting);
                result = fetch(peer.url("127.0.0.1", "/x"), 3000);
                QSslConfiguration::setDefaultConfiguration(system);
            } else {
                FakeHttpPeer peer;
                peer.setFallback(c.reset ? Response::rawThenReset(c.bytes) : Response::raw(c.bytes));
                result = fetch(at(peer), 3000);
            }
            ASSERT_TRUE(result);
            EXPECT_EQ(HttpFetch::outcomeName(result->outcome), HttpFetch::outcomeName(c.outcome));
            EXPECT_EQ(result->body, c.body);
            EXPECT_EQ(result->status, c.outcome == Outcome::answered ? 200 : 0);
        }
    }
}

// A header value that would end its line early never leaves: no connection,
// no byte; one trimmed of its line break goes out as it is.
TEST_F(HttpFetchPeers, AHeaderValueWithALineBreakIsNeverSent) {
    FakeHttpPeer peer;
    peer.setFallback(Response::json(R"({"ok":true})"));
    struct Case {
        const char* what;
        QByteArray authorization;
        Outcome outcome;
    };
    const Case cases[] = {
        {"an inner CR LF", "Bearer k3y\r\nX-Injected: yes", Outcome::unsafeHeader},
        {"a trailing LF", "Bearer k3y\n", Outcome::unsafeHeader},
        {"a NUL", QByteArray("Bearer k3y\0x", 12), Outcome::unsafeHeader},
        {"a plain key", "Bearer k3y", Outcome::answered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peer.clearRequests();
        const auto result = fetch(at(peer), 2000, 64 * 1024, c.authorization);
        ASSERT_TRUE(result);
        EXPECT_EQ(HttpFetch::outcomeName(result->outcome), HttpFetch::outcomeName(c.outcome));
        if (c.outcome == Outcome::answered) {
            ASSERT_EQ(peer.requests().size(), 1);
            EXPECT_EQ(peer.requests()[0].header("Authorization"), c.authorization);
        } else {
            EXPECT_TRUE(peer.requests().isEmpty());
        }
    }
    spin(50);  // nothing may arrive later: no connection was opened
    EXPECT_EQ(peer.openConnections(), 0);
    EXPECT_EQ(peer.requests().size(), 1);
}
