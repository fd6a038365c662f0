#include "connection/HttpFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QTimer>
#include <algorithm>

namespace {

// Takes no cookie, so none is ever kept or sent.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// How much the network stack may hold for us before it waits until we read:
// the body reaches this object in pieces of at most this size.
constexpr qint64 kReadPiece = 64 * 1024;

// Whether an error still leaves a whole HTTP answer: the statuses the stack
// turns into errors (4xx, 5xx) do; failures below HTTP (refused, reset, cut
// off, timed out, cancelled) and unreadable answers do not.
bool wholeAnswer(QNetworkReply::NetworkError e) {
    if (e == QNetworkReply::NoError) return true;
    if (e > 0 && e < 200) return false;  // connection and proxy failures
    return e != QNetworkReply::ProtocolFailure && e != QNetworkReply::ProtocolUnknownError;
}

}  // namespace

QNetworkAccessManager* HttpFetch::makeManager(QObject* parent) {
    auto* net = new QNetworkAccessManager(parent);
    net->setCookieJar(new NoCookies(net));
    net->setCache(nullptr);
    return net;
}

HttpFetch* HttpFetch::get(QNetworkAccessManager& net, const Request& request, QObject* owner, Done done) {
    auto* fetch = new HttpFetch(request, std::move(done), owner);
    fetch->start(net);
    return fetch;
}

HttpFetch::HttpFetch(const Request& request, Done done, QObject* owner)
    : QObject(owner), request_(request), done_(std::move(done)) {}

HttpFetch::~HttpFetch() {
    ended_ = true;
    if (QNetworkReply* r = reply_) {
        reply_ = nullptr;
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
}

void HttpFetch::abort() {
    if (ended_) return;
    ended_ = true;
    done_ = nullptr;
    if (QNetworkReply* r = reply_) {
        reply_ = nullptr;
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
    deleteLater();
}

QString HttpFetch::outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::answered:
            return QStringLiteral("answered");
        case Outcome::failed:
            return QStringLiteral("failed");
        case Outcome::timedOut:
            return QStringLiteral("timed out");
        case Outcome::tooLarge:
            return QStringLiteral("too large");
        case Outcome::redirected:
            return QStringLiteral("redirected");
    }
    return QString();
}

void HttpFetch::start(QNetworkAccessManager& net) {
    QNetworkRequest r(request_.url);
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    r.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    const bool keyed = !request_.authorization.isEmpty();
    if (keyed) r.setRawHeader("Authorization", request_.authorization);
    if (keyed || request_.maxRedirects <= 0) {
        // A key or token is never handed to wherever a redirect points.
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    } else {
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        r.setMaximumRedirectsAllowed(request_.maxRedirects);
    }
    // No idle time-out of the stack's own: the deadline below covers the whole request.
    r.setTransferTimeout(0);

    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    deadline_->setTimerType(Qt::PreciseTimer);
    connect(deadline_, &QTimer::timeout, this, [this] { end(Outcome::timedOut); });
    deadline_->start(std::max(0, request_.deadlineMs));

    net_ = &net;
    QNetworkReply* reply = net.get(r);
    reply_ = reply;
    reply->setReadBufferSize(kReadPiece);
    connect(reply, &QNetworkReply::metaDataChanged, this, &HttpFetch::headArrived);
    connect(reply, &QNetworkReply::readyRead, this, &HttpFetch::readSome);
    connect(reply, &QNetworkReply::finished, this, &HttpFetch::finished);
}

void HttpFetch::headArrived() {
    if (ended_ || !reply_) return;
    bool ok = false;
    const qint64 declared = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    if (ok && declared > request_.maxBytes) end(Outcome::tooLarge);
}

void HttpFetch::readSome() {
    while (!ended_ && reply_ && reply_->bytesAvailable() > 0) {
        const QByteArray piece = reply_->read(std::min(reply_->bytesAvailable(), kReadPiece));
        if (piece.isEmpty()) break;
        received_ += piece.size();
        if (received_ > request_.maxBytes) {
            end(Outcome::tooLarge);
            return;
        }
        if (request_.keepBody) body_.append(piece);
    }
}

void HttpFetch::finished() {
    if (ended_ || !reply_) return;
    readSome();
    if (ended_) return;
    QNetworkReply* reply = reply_;
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = code.isValid() ? code.toInt() : 0;
    const QNetworkReply::NetworkError error = reply->error();
    Outcome outcome = Outcome::failed;
    if (error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError ||
        (status >= 300 && status <= 399 && reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid()))
        outcome = Outcome::redirected;
    else if (status != 0 && wholeAnswer(error))
        outcome = Outcome::answered;

    ended_ = true;
    deadline_->stop();
    reply_ = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    Result result;
    result.outcome = outcome;
    result.status = outcome == Outcome::answered || outcome == Outcome::redirected ? status : 0;
    result.error = error;
    if (outcome == Outcome::answered) result.body = std::move(body_);
    Done done = std::move(done_);
    deleteLater();
    if (done) done(result);  // may end the owner, and this object with it
}

void HttpFetch::end(Outcome outcome) {
    if (ended_) return;
    ended_ = true;
    if (deadline_) deadline_->stop();
    if (QNetworkReply* r = reply_) {
        reply_ = nullptr;
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
    body_.clear();
    if (request_.dropConnectionsWhenCut && net_) net_->clearConnectionCache();
    Result result;
    result.outcome = outcome;
    result.error = outcome == Outcome::timedOut ? QNetworkReply::TimeoutError : QNetworkReply::OperationCanceledError;
    Done done = std::move(done_);
    deleteLater();
    if (done) done(result);
}
