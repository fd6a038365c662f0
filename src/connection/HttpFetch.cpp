#include "connection/HttpFetch.h"

#include <QLocale>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#include "connection/HttpAnswer.h"

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// How much the socket may hold for us before it waits until we read: the
// answer reaches this object in pieces of at most this size.
constexpr qint64 kFetchReadPiece = 64 * 1024;

int fetchDefaultPort(const QString& scheme) { return scheme == QLatin1String("https") ? 443 : 80; }

// Scheme, host and port, the port written out.
bool fetchSameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(fetchDefaultPort(a.scheme())) == b.port(fetchDefaultPort(b.scheme()));
}

bool fetchIsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The error the network stack reports beside an answer of this status.
QNetworkReply::NetworkError fetchStatusError(int status) {
    switch (status) {
        case 401:
            return QNetworkReply::AuthenticationRequiredError;
        case 403:
            return QNetworkReply::ContentAccessDenied;
        case 404:
            return QNetworkReply::ContentNotFoundError;
        case 405:
            return QNetworkReply::ContentOperationNotPermittedError;
        case 407:
            return QNetworkReply::ProxyAuthenticationRequiredError;
        case 409:
            return QNetworkReply::ContentConflictError;
        case 410:
            return QNetworkReply::ContentGoneError;
        case 500:
            return QNetworkReply::InternalServerError;
        case 501:
            return QNetworkReply::OperationNotImplementedError;
        case 503:
            return QNetworkReply::ServiceUnavailableError;
        default:
            if (status >= 400 && status <= 499) return QNetworkReply::UnknownContentError;
            if (status >= 500) return QNetworkReply::UnknownServerError;
            return QNetworkReply::NoError;
    }
}

QNetworkReply::NetworkError fetchSocketError(QAbstractSocket::SocketError e) {
    switch (e) {
        case QAbstractSocket::ConnectionRefusedError:
            return QNetworkReply::ConnectionRefusedError;
        case QAbstractSocket::RemoteHostClosedError:
            return QNetworkReply::RemoteHostClosedError;
        case QAbstractSocket::HostNotFoundError:
            return QNetworkReply::HostNotFoundError;
        case QAbstractSocket::SocketTimeoutError:
            return QNetworkReply::TimeoutError;
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            return QNetworkReply::SslHandshakeFailedError;
        case QAbstractSocket::ProxyAuthenticationRequiredError:
            return QNetworkReply::ProxyAuthenticationRequiredError;
        case QAbstractSocket::ProxyConnectionRefusedError:
            return QNetworkReply::ProxyConnectionRefusedError;
        case QAbstractSocket::ProxyConnectionClosedError:
            return QNetworkReply::ProxyConnectionClosedError;
        case QAbstractSocket::ProxyConnectionTimeoutError:
            return QNetworkReply::ProxyTimeoutError;
        case QAbstractSocket::ProxyNotFoundError:
            return QNetworkReply::ProxyNotFoundError;
        default:
            return QNetworkReply::UnknownNetworkError;
    }
}

// The languages asked for, from the system's locale, as the network stack
// has always sent them.
QByteArray fetchAcceptLanguage() {
    const QString locale = QLocale::system().name().replace(u'_', u'-');
    if (locale == QLatin1String("C")) return "en,*";
    if (locale.startsWith(QLatin1String("en-"))) return locale.toLatin1() + ",*";
    return locale.toLatin1() + ",en,*";
}

}  // namespace

HttpFetch* HttpFetch::get(const Request& request, QObject* owner, Done done) {
    auto* fetch = new HttpFetch(request, std::move(done), owner);
    fetch->start();
    return fetch;
}

bool HttpFetch::safeHeaderValue(const QByteArray& value) {
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

HttpFetch::HttpFetch(const Request& request, Done done, QObject* owner)
    : QObject(owner), request_(request), done_(std::move(done)) {}

HttpFetch::~HttpFetch() {
    ended_ = true;
    dropSocket();
}

void HttpFetch::abort() {
    done_ = nullptr;  // also when the outcome is in but its callback still to come
    ended_ = true;
    dropSocket();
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
        case Outcome::cut:
            return QStringLiteral("cut short");
        case Outcome::unsafeHeader:
            return QStringLiteral("unsafe header");
    }
    return QString();
}

void HttpFetch::start() {
    url_ = request_.url;
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    deadline_->setTimerType(Qt::PreciseTimer);
    connect(deadline_, &QTimer::timeout, this, [this] { end(Outcome::timedOut); });
    deadline_->start(std::max(0, request_.deadlineMs));
    // A value that would end its header line early is never written: not a
    // byte of the request goes out, not even a connection.
    if (!safeHeaderValue(request_.authorization)) {
        finish(Outcome::unsafeHeader, 0, QNetworkReply::ProtocolInvalidOperationError);
        return;
    }
    connectTo();
}

void HttpFetch::connectTo() {
    const QString scheme = url_.scheme();
    const bool tls = scheme == QLatin1String("https");
    if ((!tls && scheme != QLatin1String("http")) || url_.host().isEmpty() || (tls && !QSslSocket::supportsSsl())) {
        finish(Outcome::failed, 0, QNetworkReply::ProtocolUnknownError);
        return;
    }
    HttpAnswer::Limits limits;
    limits.maxBytes = request_.maxBytes;
    limits.maxHeadBytes = kMaxHeadBytes;
    limits.keepBody = request_.keepBody;
    answer_ = std::make_unique<HttpAnswer>(limits);
    const quint16 port = quint16(url_.port(fetchDefaultPort(scheme)));
    QAbstractSocket* socket = tls ? static_cast<QAbstractSocket*>(new QSslSocket(this)) : new QTcpSocket(this);
    socket_ = socket;
    socket->setProxy(request_.proxy);
    socket->setReadBufferSize(kFetchReadPiece);
    connect(socket, &QAbstractSocket::readyRead, this, &HttpFetch::readSome);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpFetch::peerClosed);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpFetch::socketFailed);
    connect(socket, &QAbstractSocket::connected, this, &HttpFetch::connected);
    if (tls) {
        // The certificate is checked against the host as usual; an error
        // that is not ignored fails the handshake.
        auto* ssl = static_cast<QSslSocket*>(socket);
        connect(ssl, &QSslSocket::encrypted, this, &HttpFetch::sendRequest);
        ssl->connectToHostEncrypted(url_.host(), port);
    } else {
        connect(socket, &QAbstractSocket::connected, this, &HttpFetch::sendRequest);
        socket->connectToHost(url_.host(), port);
    }
}

// The socket closes its own handle as soon as the peer's end arrives, and
// it reports a reset as a close. A second handle keeps the connection's
// state readable until the request ends.
void HttpFetch::connected() {
#ifdef Q_OS_LINUX
    if (watchFd_ < 0 && socket_) {
        const qintptr fd = socket_->socketDescriptor();
        if (fd >= 0) watchFd_ = ::fcntl(int(fd), F_DUPFD_CLOEXEC, 0);
    }
#endif
}

// Whether the connection ended by a reset rather than the peer's close.
bool HttpFetch::wasReset() const {
#ifdef Q_OS_LINUX
    if (watchFd_ < 0) return false;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(watchFd_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
    // A close leaves our side waiting to close; a reset closes it outright.
    return info.tcpi_state == TCP_CLOSE;
#else
    return false;
#endif
}
void HttpFetch::sendRequest() {
    if (ended_ || !socket_) return;
    // The target as the network stack has always written it: the path with
    // its segments normalised (dot segments gone, repeated slashes merged)
    // and the query.
    QUrl copy = url_;
    QUrl::FormattingOptions format(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment |
                                   QUrl::FullyEncoded);
    if (copy.path().isEmpty())
        copy.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;
    const QByteArray target = copy.toEncoded(format);
    QByteArray host = url_.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    const int port = url_.port();
    if (port >= 0 && port != fetchDefaultPort(url_.scheme())) host += ':' + QByteArray::number(port);
    QByteArray out = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    if (!request_.authorization.isEmpty()) out += "Authorization: " + request_.authorization + "\r\n";
    // One request per connection; nothing compressed (a small body inflates
    // to a huge one).
    out += "Connection: close\r\nAccept-Encoding: identity\r\nAccept-Language: " + fetchAcceptLanguage() +
           "\r\nUser-Agent: Mozilla/5.0\r\n\r\n";
    socket_->write(out);
}

void HttpFetch::readSome() {
    while (!ended_ && socket_ && socket_->bytesAvailable() > 0) {
        const QByteArray piece = socket_->read(std::min(socket_->bytesAvailable(), kFetchReadPiece));
        if (piece.isEmpty()) break;
        take(piece);
    }
}

// Takes one piece of the answer; may end the request or start a redirect's.
void HttpFetch::take(const QByteArray& bytes) {
    if (ended_ || !answer_) return;
    answer_->take(bytes);
    afterStep();
}

// Acts on where the answer stands.
void HttpFetch::afterStep() {
    while (!ended_ && answer_) {
        switch (answer_->step()) {
            case HttpAnswer::Step::more:
                return;
            case HttpAnswer::Step::head:
                if (fetchIsRedirect(answer_->status()) && answer_->hasLocation()) {
                    if (!followRedirect()) finish(Outcome::redirected, answer_->status(), QNetworkReply::NoError);
                    return;
                }
                answer_->take({});
                break;
            case HttpAnswer::Step::done: {
                const int status = answer_->status();
                finish(Outcome::answered, status, fetchStatusError(status));
                return;
            }
            case HttpAnswer::Step::failed:
                finish(Outcome::failed, 0, QNetworkReply::ProtocolFailure);
                return;
            case HttpAnswer::Step::tooLarge:
                end(Outcome::tooLarge);
                return;
            case HttpAnswer::Step::cut:
                finish(Outcome::cut, 0, QNetworkReply::RemoteHostClosedError);
                return;
        }
    }
}

// Goes on to a redirect's target when it may; false when it may not.
bool HttpFetch::followRedirect() {
    const QUrl target = url_.resolved(QUrl::fromEncoded(answer_->location()));
    // A key or token is never handed to wherever a redirect points.
    if (!request_.authorization.isEmpty() || redirects_ >= request_.maxRedirects || !target.isValid() ||
        !fetchSameOrigin(url_, target))
        return false;
    ++redirects_;
    dropSocket();
    url_ = target;
    connectTo();
    return true;
}

void HttpFetch::peerClosed() {
    if (ended_ || !socket_) return;
    readSome();  // what arrived before the end
    if (ended_ || !answer_) return;
    answer_->closed(wasReset());
    afterStep();
    if (!ended_) finish(Outcome::failed, 0, QNetworkReply::RemoteHostClosedError);
}

void HttpFetch::socketFailed(QAbstractSocket::SocketError error) {
    if (ended_ || !socket_) return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        peerClosed();
        return;
    }
    finish(Outcome::failed, 0, fetchSocketError(error));
}

// Closes the connection at once: nothing more of it is read, nothing waits.
void HttpFetch::dropSocket() {
    if (QAbstractSocket* s = socket_) {
        socket_ = nullptr;
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
#ifdef Q_OS_LINUX
    if (watchFd_ >= 0) {
        ::close(watchFd_);
        watchFd_ = -1;
    }
#endif
}

void HttpFetch::finish(Outcome outcome, int status, QNetworkReply::NetworkError error) {
    if (ended_) return;
    ended_ = true;
    if (deadline_) deadline_->stop();
    dropSocket();
    Result result;
    result.outcome = outcome;
    result.status = outcome == Outcome::answered || outcome == Outcome::redirected ? status : 0;
    result.error = error;
    if (outcome == Outcome::answered && answer_) result.body = answer_->takeBody();
    answer_.reset();
    // On a turn of its own: the callback may end the owner, and this object
    // with it, which must not happen inside the socket's signal.
    QMetaObject::invokeMethod(
        this,
        [this, result = std::move(result)] {
            Done done = std::move(done_);
            done_ = nullptr;
            deleteLater();
            if (done) done(result);
        },
        Qt::QueuedConnection);
}

void HttpFetch::end(Outcome outcome) {
    finish(outcome, 0,
           outcome == Outcome::timedOut ? QNetworkReply::TimeoutError : QNetworkReply::OperationCanceledError);
}
