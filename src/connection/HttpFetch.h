#pragma once
// HttpFetch: one GET to an untrusted HTTP peer, bounded on every side.
//
// - The answer's size is capped: a declared length above the cap ends the
//   request as soon as the head arrives, and the body is read as it comes, in
//   small pieces, and dropped at the cap. Nothing unbounded is ever buffered.
// - The request has one deadline, counted from its start (not from the last
//   byte), so a peer that drips a byte now and then is given up on.
// - A request that carries an Authorization value follows no redirect at all;
//   any other follows at most `maxRedirects`, and only to the same scheme,
//   host and port.
// - The fetch is a child of its owner: when the owner ends, the request is
//   aborted and its callback never runs. `abort()` or deleting the fetch does
//   the same.
//
// The callback runs once, on the owner's thread, with the outcome. The fetch
// deletes itself after it.

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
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
        // Cut off early (deadline, cap): the manager's idle connections are
        // dropped too, so that none of them goes on reading what the peer
        // still sends. For managers that carry one request at a time.
        bool dropConnectionsWhenCut = false;
    };

    enum class Outcome {
        answered,    // an HTTP answer arrived whole (any status)
        failed,      // no usable HTTP answer: refused, reset, cut off, not HTTP ...
        timedOut,    // the deadline passed first
        tooLarge,    // the answer is longer than the cap
        redirected,  // a redirect that was not followed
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

    // Sends a GET through `net` (which must outlive the fetch or be its
    // owner's child) and returns the fetch, a child of `owner`.
    static HttpFetch* get(QNetworkAccessManager& net, const Request& request, QObject* owner, Done done);

    // A manager for peers: no cookies are kept or sent, nothing is cached.
    static QNetworkAccessManager* makeManager(QObject* parent);

    // Ends the request without calling back.
    void abort();
    ~HttpFetch() override;

    static QString outcomeName(Outcome outcome);  // for log lines and test messages

private:
    HttpFetch(const Request& request, Done done, QObject* owner);
    void start(QNetworkAccessManager& net);
    void readSome();
    void headArrived();
    void finished();
    void end(Outcome outcome);

    Request request_;
    Done done_;
    QPointer<QNetworkReply> reply_;
    QPointer<QNetworkAccessManager> net_;
    QTimer* deadline_ = nullptr;
    QByteArray body_;
    qint64 received_ = 0;
    bool ended_ = false;
};
