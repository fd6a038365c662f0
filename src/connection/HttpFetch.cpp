#include "connection/HttpFetch.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace {

// Takes no cookie, so none is ever kept or sent.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// How much the socket may hold for us before it waits until we read: the
// answer reaches this object in pieces of at most this size.
constexpr qint64 kFetchReadPiece = 64 * 1024;

// A chunk's size line ("1a2b;name=value"): far less than this.
constexpr qsizetype kFetchMaxChunkLine = 1024;

int fetchDefaultPort(const QString& scheme) { return scheme == QLatin1String("https") ? 443 : 80; }

// Scheme, host and port, the port written out.
bool fetchSameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(fetchDefaultPort(a.scheme())) == b.port(fetchDefaultPort(b.scheme()));
}

bool fetchIsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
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

// Where a head ends: the index just past its blank line, or -1. A bare LF
// ends a line as well as CRLF.
qsizetype fetchHeadEnd(const QByteArray& bytes, qsizetype from) {
    for (qsizetype i = bytes.indexOf('\n', from); i >= 0; i = bytes.indexOf('\n', i + 1)) {
        if (i + 1 < bytes.size() && bytes.at(i + 1) == '\n') return i + 2;
        if (i + 2 < bytes.size() && bytes.at(i + 1) == '\r' && bytes.at(i + 2) == '\n') return i + 3;
    }
    return -1;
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
    }
    return QString();
}

void HttpFetch::start(QNetworkAccessManager& net) {
    proxy_ = net.proxy();
    url_ = request_.url;
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    deadline_->setTimerType(Qt::PreciseTimer);
    connect(deadline_, &QTimer::timeout, this, [this] { end(Outcome::timedOut); });
    deadline_->start(std::max(0, request_.deadlineMs));
    connectTo();
}

void HttpFetch::connectTo() {
    const QString scheme = url_.scheme();
    const bool tls = scheme == QLatin1String("https");
    if ((!tls && scheme != QLatin1String("http")) || url_.host().isEmpty() || (tls && !QSslSocket::supportsSsl())) {
        finish(Outcome::failed, 0, QNetworkReply::ProtocolUnknownError);
        return;
    }
    const quint16 port = quint16(url_.port(fetchDefaultPort(scheme)));
    QAbstractSocket* socket = tls ? static_cast<QAbstractSocket*>(new QSslSocket(this)) : new QTcpSocket(this);
    socket_ = socket;
    socket->setProxy(proxy_);
    socket->setReadBufferSize(kFetchReadPiece);
    connect(socket, &QAbstractSocket::readyRead, this, &HttpFetch::readSome);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpFetch::peerClosed);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpFetch::socketFailed);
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
        QByteArray piece = socket_->read(std::min(socket_->bytesAvailable(), kFetchReadPiece));
        if (piece.isEmpty()) break;
        take(std::move(piece));
    }
}

// Takes one piece of the answer, whatever phase it starts in; may end the
// request or start a redirect's.
void HttpFetch::take(QByteArray bytes) {
    while (!ended_ && !bytes.isEmpty()) {
        switch (phase_) {
            case Phase::head: {
                const qsizetype from = std::max<qsizetype>(0, pending_.size() - 2);
                pending_ += bytes;
                bytes.clear();
                const qsizetype headEnd = fetchHeadEnd(pending_, from);
                if (headEnd < 0) {
                    if (headBytes_ + pending_.size() > kMaxHeadBytes) end(Outcome::tooLarge);
                    break;
                }
                headBytes_ += headEnd;
                if (headBytes_ > kMaxHeadBytes) {
                    end(Outcome::tooLarge);
                    break;
                }
                const QByteArray head = pending_.left(headEnd);
                bytes = pending_.mid(headEnd);
                pending_.clear();
                if (!takeHead(head)) return;  // ended, or a redirect's request under way
                break;
            }
            case Phase::sized: {
                const qint64 n = std::min<qint64>(left_, bytes.size());
                if (!takeBody(bytes.left(n))) return;
                bytes.remove(0, n);
                left_ -= n;
                if (left_ == 0) {
                    finish(Outcome::answered, status_, fetchStatusError(status_));
                    return;
                }
                break;
            }
            case Phase::untilClose:
                if (!takeBody(bytes)) return;
                bytes.clear();
                break;
            case Phase::chunkSize: {
                QByteArray line;
                if (!takeLine(bytes, line)) break;
                const qsizetype semicolon = line.indexOf(';');
                bool ok = false;
                const QByteArray digits = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
                const qint64 size = digits.size() <= 15 ? digits.toLongLong(&ok, 16) : -1;
                if (!ok || size < 0) {
                    finish(Outcome::failed, 0, QNetworkReply::ProtocolFailure);
                    return;
                }
                left_ = size;
                phase_ = size == 0 ? Phase::trailer : Phase::chunkData;
                break;
            }
            case Phase::chunkData: {
                const qint64 n = std::min<qint64>(left_, bytes.size());
                if (!takeBody(bytes.left(n))) return;
                bytes.remove(0, n);
                left_ -= n;
                if (left_ == 0) phase_ = Phase::chunkEnd;
                break;
            }
            case Phase::chunkEnd: {
                QByteArray line;
                if (!takeLine(bytes, line)) break;
                if (!line.trimmed().isEmpty()) {
                    finish(Outcome::failed, 0, QNetworkReply::ProtocolFailure);
                    return;
                }
                phase_ = Phase::chunkSize;
                break;
            }
            case Phase::trailer: {
                QByteArray line;
                if (!takeLine(bytes, line)) break;
                headBytes_ += line.size() + 1;
                if (headBytes_ > kMaxHeadBytes) {
                    end(Outcome::tooLarge);
                    return;
                }
                if (line.trimmed().isEmpty()) {
                    finish(Outcome::answered, status_, fetchStatusError(status_));
                    return;
                }
                break;
            }
        }
    }
}

// One line of the chunked framing out of `bytes` (without its LF); false
// while it is not whole yet. A line without end fails the request.
bool HttpFetch::takeLine(QByteArray& bytes, QByteArray& line) {
    const qsizetype lf = bytes.indexOf('\n');
    pending_ += lf < 0 ? bytes : bytes.left(lf);
    bytes = lf < 0 ? QByteArray() : bytes.mid(lf + 1);
    if (pending_.size() > (phase_ == Phase::trailer ? kMaxHeadBytes : kFetchMaxChunkLine)) {
        if (phase_ == Phase::trailer)
            end(Outcome::tooLarge);
        else
            finish(Outcome::failed, 0, QNetworkReply::ProtocolFailure);
        return false;
    }
    if (lf < 0) return false;
    line = std::move(pending_);
    pending_.clear();
    if (line.endsWith('\r')) line.chop(1);
    return true;
}

// A whole head: its status and framing. False when the request ended or
// went on to a redirect's target.
bool HttpFetch::takeHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QByteArray statusLine = lines.value(0).trimmed();
    bool ok = statusLine.startsWith("HTTP/1.") && statusLine.size() >= 12 && statusLine.at(8) == ' ';
    const int status = ok ? statusLine.mid(9, 3).toInt(&ok) : 0;
    if (!ok || status < 100 || status > 999 || (statusLine.size() > 12 && statusLine.at(12) != ' ')) {
        finish(Outcome::failed, 0, QNetworkReply::ProtocolFailure);
        return false;
    }
    qint64 length = -1;
    bool chunked = false, encoded = false;
    QByteArray location;
    bool hasLocation = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool numeric = false;
            const qint64 n = value.toLongLong(&numeric);
            if (!numeric || n < 0 || (length >= 0 && n != length)) {
                finish(Outcome::failed, 0, QNetworkReply::ProtocolFailure);
                return false;
            }
            length = n;
        } else if (name == "transfer-encoding") {
            encoded = true;
            chunked = value.toLower().split(',').constLast().trimmed() == "chunked";
        } else if (name == "location") {
            location = value;
            hasLocation = true;
        }
    }
    // An interim answer (100 Continue, 103 ...): the real one follows.
    if (status < 200 && status != 101) return true;
    if (status == 101) {
        finish(Outcome::failed, 0, QNetworkReply::ProtocolFailure);
        return false;
    }

    if (fetchIsRedirect(status) && hasLocation) {
        const QUrl target = url_.resolved(QUrl::fromEncoded(location));
        // A key or token is never handed to wherever a redirect points.
        if (!request_.authorization.isEmpty() || redirects_ >= request_.maxRedirects || !target.isValid() ||
            !fetchSameOrigin(url_, target)) {
            finish(Outcome::redirected, status, QNetworkReply::NoError);
            return false;
        }
        ++redirects_;
        dropSocket();
        url_ = target;
        phase_ = Phase::head;
        pending_.clear();
        headBytes_ = 0;
        connectTo();
        return false;
    }

    status_ = status;
    if (status == 204 || status == 304) {
        finish(Outcome::answered, status_, fetchStatusError(status_));
        return false;
    }
    if (chunked) {
        phase_ = Phase::chunkSize;
    } else if (encoded) {
        phase_ = Phase::untilClose;  // a coding other than chunked: up to the end
    } else if (length >= 0) {
        if (length > request_.maxBytes) {
            end(Outcome::tooLarge);
            return false;
        }
        if (length == 0) {
            finish(Outcome::answered, status_, fetchStatusError(status_));
            return false;
        }
        phase_ = Phase::sized;
        left_ = length;
    } else {
        phase_ = Phase::untilClose;
    }
    return true;
}

// Counts body bytes against the cap and keeps them when asked; false when
// the cap ended the request.
bool HttpFetch::takeBody(const QByteArray& bytes) {
    received_ += bytes.size();
    if (received_ > request_.maxBytes) {
        end(Outcome::tooLarge);
        return false;
    }
    if (request_.keepBody) body_.append(bytes);
    return true;
}

void HttpFetch::peerClosed() {
    if (ended_ || !socket_) return;
    readSome();  // what arrived before the end
    if (ended_) return;
    if (phase_ == Phase::untilClose)
        finish(Outcome::answered, status_, fetchStatusError(status_));
    else
        finish(Outcome::failed, 0, QNetworkReply::RemoteHostClosedError);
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
    if (outcome == Outcome::answered) result.body = std::move(body_);
    body_.clear();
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
