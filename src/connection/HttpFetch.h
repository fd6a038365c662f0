#pragma once
// HttpFetch: one GET to an untrusted HTTP peer, bounded on every side.
//
// It speaks HTTP/1.1 itself over a socket of its own (TLS for https, through
// the proxy the request names), on the owner's thread, one connection per
// request, closed when the request ends:
// - The answer's size is capped: its head at 64 KiB (every field, and any
//   interim or trailing one, counts), its body at `maxBytes`. A declared
//   length above the cap ends the request as soon as the head arrives, and the
//   body is read as it comes, in small pieces, and dropped at the cap. Nothing
//   unbounded is ever buffered; the socket itself holds at most one piece.
// - The answer is asked for without compression and never inflated: a body
//   the peer compresses anyway is taken as the bytes on the wire.
// - The request has one deadline, counted from its start (not from the last
//   byte): name lookup, connection, TLS, the head and the body all count, so a
//   peer that drips a byte now and then is given up on.
// - The answer is whole only when its framing says so: a reset, or a close
//   before the declared length or the last chunk, is `cut`, never `answered`
//   (HttpAnswer reads it). The reset is read from the connection's own state,
//   so through a proxy that relays the bytes a reset there reads as a close.
// - A request that carries an Authorization value follows no redirect at all;
//   any other follows at most `maxRedirects` (301, 302, 303, 307, 308 only),
//   and only to the same scheme, host and port.
// - A header value holding CR, LF or NUL is never sent: the request ends
//   with `unsafeHeader` before it connects, and no byte reaches the peer.
// - The fetch is a child of its owner: when the owner ends, the request is
//   aborted and its callback never runs. `abort()` or deleting the fetch does
//   the same. Ending never waits for anything: the connection is closed at
//   once and nothing more of it is read.
//
// The callback runs once, on the owner's thread, with the outcome, on a turn
// of the event loop of its own. The fetch deletes itself after it.

#include <QAbstractSocket>
#include <QByteArray>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

class HttpAnswer;
class QTimer;

class HttpFetch final : public QObject {
    Q_OBJECT
public:
    // What the peers of this program legitimately send is a few kB to a few
    // hundred kB; the default leaves ample room above that.
    static constexpr qint64 kDefaultMaxBytes = 4 * 1024 * 1024;

    struct Request {
        QUrl url;
        QByteArray authorization;  // non-empty: sent as "Authorization"; then no redirect is followed
        int deadlineMs = 3000;     // the whole request, from its start
        qint64 maxBytes = kDefaultMaxBytes;
        int maxRedirects = 3;  // same scheme, host and port only
        bool keepBody = true;  // false: the body is counted against the cap and dropped
        // The default follows the application's proxy setting; NoProxy for
        // the local network.
        QNetworkProxy proxy = QNetworkProxy(QNetworkProxy::DefaultProxy);
    };

    enum class Outcome {
        answered,      // an HTTP answer arrived whole (any status)
        failed,        // no usable HTTP answer: refused, not HTTP, a framing error ...
        timedOut,      // the deadline passed first
        tooLarge,      // the answer is longer than the cap
        redirected,    // a redirect that was not followed
        cut,           // the connection ended before the answer did (a reset, a close too early)
        unsafeHeader,  // a header value held CR, LF or NUL: nothing was sent
    };

    struct Result {
        Outcome outcome = Outcome::failed;
        int status = 0;   // the HTTP status when an answer arrived, else 0
        QByteArray body;  // the whole body of an answer (when kept); never above the cap
        QNetworkReply::NetworkError error = QNetworkReply::NoError;

        bool answered() const { return outcome == Outcome::answered; }
        bool answeredOk() const { return answered() && status >= 200 && status <= 299; }
    };
    using Done = std::function<void(const Result&)>;

    // Sends a GET and returns the fetch, a child of `owner`.
    static HttpFetch* get(const Request& request, QObject* owner, Done done);

    // The most the head of an answer may take (status line and fields).
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;

    // Whether a header value may be sent: no CR, LF or NUL in it.
    static bool safeHeaderValue(const QByteArray& value);

    // Ends the request without calling back.
    void abort();
    ~HttpFetch() override;

    static QString outcomeName(Outcome outcome);  // for log lines and test messages

private:
    HttpFetch(const Request& request, Done done, QObject* owner);
    void start();
    void connectTo();
    void connected();
    void sendRequest();
    void readSome();
    void take(const QByteArray& bytes);
    void afterStep();
    bool followRedirect();
    void peerClosed();
    void socketFailed(QAbstractSocket::SocketError error);
    bool wasReset() const;
    void dropSocket();
    void finish(Outcome outcome, int status, QNetworkReply::NetworkError error);
    void end(Outcome outcome);

    Request request_;
    Done done_;
    QUrl url_;  // the current target (after redirects)
    int redirects_ = 0;
    QPointer<QAbstractSocket> socket_;
    int watchFd_ = -1;  // a second handle on the connection: tells a reset from a close after the socket closed
    QTimer* deadline_ = nullptr;
    std::unique_ptr<HttpAnswer> answer_;
    bool ended_ = false;
};
