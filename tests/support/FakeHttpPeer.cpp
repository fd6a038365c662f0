/*
 * Serves scripted HTTP answers, well-formed or deliberately broken, from the Qt event loop.
 * accept() numbers a connection and hooks it to read(), which gathers bytes until one request is
 * complete, logs it and asks answerFor() for a Response: from the handler if one is set, else from
 * the first matching route, else the 404 fallback. respond() then writes it, at once or after its
 * delay, and passes the streaming kinds on to stream(). Progress per connection is kept in dynamic
 * properties of the socket, and a connection gets one answer at most.
 */
#include "support/FakeHttpPeer.h"

#include <zlib.h>

#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>

#include <sys/socket.h>

#include "support/TestSupport.h"

namespace {

// Statuses not listed get a placeholder phrase, so the status line keeps its three parts.
const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// `inflated` zero bytes compressed in one go, piece by piece (never the whole
// input in memory): a gzip member or a zlib stream (HTTP's "deflate").
QByteArray compressedZeros(bool gzip, qint64 inflated) {
    z_stream z{};
    // Window bits of 15 produce a zlib stream; adding 16 makes zlib write a gzip header and
    // trailer instead.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 9, Z_DEFAULT_STRATEGY);
    static const QByteArray zeros(1024 * 1024, '\0');
    QByteArray out;
    char buffer[64 * 1024];
    qint64 left = inflated;
    int flush = Z_NO_FLUSH;
    // The body runs at least once, so a size of 0 still gives a complete, empty stream. A size of
    // 2.5 MiB is fed as 1, 1 and 0.5 MiB, the last piece with Z_FINISH.
    do {
        const qint64 n = std::min<qint64>(left, zeros.size());
        left -= n;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        z.avail_in = uInt(n);
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled buffer means deflate may have more to hand out for the same input;
        // room left over means it is done with this piece.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return out;
}

// Per connection: the bytes not yet taken and the connection's number.
const char* const kBuffer = "fakeHttpBuffer";
const char* const kNumber = "fakeHttpConnection";
// Set once a request has been taken; read() throws away whatever arrives after that.
const char* const kAnswered = "fakeHttpAnswered";

}  // namespace

// The target without its query: "/a?b=1" gives "/a". Routes are matched against this.
QByteArray FakeHttpPeer::Request::path() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

// Names compare without regard to case, and the first match wins. A missing header gives nullopt,
// which differs from one sent with an empty value.
std::optional<QByteArray> FakeHttpPeer::Request::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return std::nullopt;
}

FakeHttpPeer::Response FakeHttpPeer::Response::json(const QByteArray& body, int status, int delayMs) {
    Response r;
    r.status = status;
    r.body = body;
    r.headers = {{"Content-Type", "application/json"}};
    r.delayMs = delayMs;
    return r;
}

// Closes the connection after the delay with nothing written, since respond() has no branch for
// this action and goes straight to the disconnect.
FakeHttpPeer::Response FakeHttpPeer::Response::hangUp(int delayMs) {
    Response r;
    r.action = Action::hangUp;
    r.delayMs = delayMs;
    return r;
}

// The request is logged but respond() is not called, so the connection stays open until the client
// or close() ends it.
FakeHttpPeer::Response FakeHttpPeer::Response::silent() {
    Response r;
    r.action = Action::silent;
    return r;
}

FakeHttpPeer::Response FakeHttpPeer::Response::endless() {
    Response r;
    r.action = Action::stream;
    r.headers = {{"Content-Type", "application/json"}};
    return r;
}

// Announces `length` bytes and sends them as blanks, at the pace the client takes them.
FakeHttpPeer::Response FakeHttpPeer::Response::huge(qint64 length) {
    Response r = endless();
    r.declaredLength = length;
    return r;
}

// One byte per tick: a body of 20 bytes at 50 ms takes about a second, with a correct
// Content-Length from the start.
FakeHttpPeer::Response FakeHttpPeer::Response::drip(const QByteArray& body, int everyMs) {
    Response r = endless();
    r.body = body;
    r.declaredLength = body.size();
    r.dripMs = everyMs;
    return r;
}

// The blank line that ends a header section is not sent, so a client keeps parsing fields. A
// dripMs of 0 sends them at full speed.
FakeHttpPeer::Response FakeHttpPeer::Response::endlessHead(int dripMs) {
    Response r = endless();
    r.headWithoutEnd = true;
    r.dripMs = dripMs;
    return r;
}

// resetAtEnd is looked at only for raw answers, which is why this builds on raw().
FakeHttpPeer::Response FakeHttpPeer::Response::rawThenReset(const QByteArray& bytes) {
    Response r = raw(bytes);
    r.resetAtEnd = true;
    return r;
}

// Aborting discards what is still buffered, so the reset has to wait until the socket has handed
// over its last byte. With nothing left to write it happens at once, as no further signal would
// trigger it.
void testsupport::resetWhenWritten(QAbstractSocket* socket) {
    auto resetNow = [socket] {
        // No lingering: closing sends a reset instead of the end of the stream.
        const linger hard{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        socket->abort();
    };
    if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
        // With TLS, bytes leave the plain buffer when they are encrypted but may still wait as
        // ciphertext, so both counts have to reach zero.
        auto left = [tls] { return tls->bytesToWrite() + tls->encryptedBytesToWrite(); };
        if (left() == 0) {
            resetNow();
            return;
        }
        QObject::connect(tls, &QSslSocket::encryptedBytesWritten, tls, [left, resetNow] {
            if (left() == 0) resetNow();
        });
        return;
    }
    if (socket->bytesToWrite() == 0) {
        resetNow();
        return;
    }
    QObject::connect(socket, &QAbstractSocket::bytesWritten, socket, [socket, resetNow] {
        if (socket->bytesToWrite() == 0) resetNow();
    });
}

// The bytes go out exactly as given: no status line and no headers are added.
FakeHttpPeer::Response FakeHttpPeer::Response::raw(const QByteArray& bytes) {
    Response r;
    r.body = bytes;
    r.rawBytes = true;
    return r;
}

// "gzip" selects a gzip member and other names a zlib stream, while the header carries the name as
// given. Content-Length is the compressed size, so the client learns the inflated size only by
// decoding.
FakeHttpPeer::Response FakeHttpPeer::Response::compressed(const QByteArray& encoding, qint64 inflated) {
    Response r = json(compressedZeros(encoding == "gzip", inflated));
    r.headers.append({"Content-Encoding", encoding});
    return r;
}

FakeHttpPeer::FakeHttpPeer(QObject* parent) : FakeHttpPeer(QHostAddress(QHostAddress::LocalHost), 0, parent) {}

FakeHttpPeer::FakeHttpPeer(const QHostAddress& host, quint16 port, QObject* parent) : QObject(parent) {
    fallback_.status = 404;
    connect(&server_, &QTcpServer::newConnection, this, &FakeHttpPeer::accept);
    server_.listen(host, port);
    HeldPort::share(server_.socketDescriptor());
    // Kept in a member because a closed QTcpServer reports port 0, while address() has to stay
    // valid after close().
    port_ = server_.serverPort();
    host_ = host.toString();
}

FakeHttpPeer::~FakeHttpPeer() { close(); }

QString FakeHttpPeer::address() const { return host_ + u':' + QString::number(port_); }

// Order matters: the first route that fits wins, so a later one for the same method and path has
// no effect. An empty method fits every request.
void FakeHttpPeer::route(const QByteArray& method, const QByteArray& path, const Response& response) {
    routes_.append({method, path, response});
}

void FakeHttpPeer::close() {
    // The port stays taken: attempts to it are refused, never answered by
    // another process that took it.
    if (server_.isListening() && !held_) held_ = std::make_unique<HeldPort>(port_, server_.serverAddress());
    server_.close();
    // Aborting drops unsent data, and deletion is left to the event loop because a slot of the
    // socket may still be running.
    for (QTcpSocket* s : findChildren<QTcpSocket*>()) {
        s->abort();
        s->deleteLater();
    }
}

QList<QByteArray> FakeHttpPeer::targets() const {
    QList<QByteArray> out;
    for (const auto& r : requests_) out.append(r.target);
    return out;
}

// Counts complete requests, including those that get no answer.
bool FakeHttpPeer::waitForRequests(int count, int timeoutMs) const {
    return testsupport::waitUntil([&] { return requests_.size() >= count; }, timeoutMs);
}

// Sockets that are closing or waiting for their deletion are not counted.
int FakeHttpPeer::openConnections() const {
    int n = 0;
    for (const QTcpSocket* s : findChildren<QTcpSocket*>())
        if (s->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

QString FakeHttpPeer::unusedAddress() { return QStringLiteral("127.0.0.1:") + QString::number(HeldPort::untilExit()); }

void FakeHttpPeer::accept() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // As a child of this object the socket is found by findChildren() in close() and
        // openConnections().
        socket->setParent(this);
        socket->setProperty(kNumber, ++accepted_);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came in before readyRead was connected would otherwise wait for a signal that
        // may not come again.
        read(socket);
    }
}

// May be called many times for one request. Until head and body are complete, the raw bytes are
// stored and parsed from the start again on the next call.
void FakeHttpPeer::read(QTcpSocket* socket) {
    if (socket->property(kAnswered).toBool()) {
        socket->readAll();  // one request per connection
        return;
    }
    QByteArray buffer = socket->property(kBuffer).toByteArray() + socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        socket->setProperty(kBuffer, buffer);
        return;
    }
    Request request;
    request.connection = socket->property(kNumber).toInt();
    // Splitting at the line feed leaves a carriage return on the lines, which trimmed() removes.
    // value() gives empty parts for an incomplete request line instead of failing.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    request.version = first.value(2);
    // Stays 0 without a Content-Length, and the request then counts as complete at the end of its
    // head.
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed(), value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
    }
    const qsizetype bodyStart = headEnd + 4;
    // With a head of 100 bytes including the blank line and a Content-Length of 50, the request is
    // taken once 150 bytes are there.
    if (buffer.size() - bodyStart < length) {
        socket->setProperty(kBuffer, buffer);
        return;
    }
    request.body = buffer.mid(bodyStart, length);
    socket->setProperty(kBuffer, QByteArray());
    // Set before the answer, so that data arriving during a delay cannot start a second request.
    socket->setProperty(kAnswered, true);
    // Logged before the answer is chosen, so a silent response still shows up in the log.
    requests_.append(request);

    const Response response = answerFor(request);
    if (response.action == Response::Action::silent) return;
    if (response.delayMs <= 0) {
        respond(socket, response);
        return;
    }
    QPointer<QTcpSocket> guard(socket);
    // The socket is the timer's context, so destroying the socket cancels the delayed answer.
    QTimer::singleShot(response.delayMs, Qt::PreciseTimer, socket, [this, guard, response] {
        if (guard) respond(guard, response);
    });
}

FakeHttpPeer::Response FakeHttpPeer::answerFor(const Request& request) const {
    // A handler replaces the routes and the fallback altogether.
    if (handler_) return handler_(request);
    const QByteArray path = request.path();
    for (const Route& r : routes_)
        if ((r.method.isEmpty() || r.method == request.method) && r.path == path) return r.response;
    return fallback_;
}

void FakeHttpPeer::respond(QTcpSocket* socket, const Response& response) {
    // The client may have left during the delay, or a handler may have closed the peer.
    if (socket->state() != QAbstractSocket::ConnectedState) return;
    if (response.action == Response::Action::stream) {
        stream(socket, response);
        return;
    }
    if (response.action == Response::Action::answer && response.rawBytes) {
        socket->write(response.body);
        if (response.resetAtEnd) {
            // Returns before the normal disconnect below, which would end the stream in an orderly
            // way instead of with a reset.
            testsupport::resetWhenWritten(socket);
            return;
        }
    } else if (response.action == Response::Action::answer) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        out += "Connection: close\r\n";
        for (const auto& h : response.headers) out += h.first + ": " + h.second + "\r\n";
        out += "\r\n";
        out += response.body;
        socket->write(out);
    }
    // Qt sends what is still buffered before it closes, so the answer just written is not cut off.
    socket->disconnectFromHost();
}

// Has three ways to send: a head that does not end, a body dripped by a timer, and a body pumped
// at full speed. Timers and connections are tied to the socket and vanish with it.
void FakeHttpPeer::stream(QTcpSocket* socket, const Response& response) {
    // The pumps refill while less than 256 KiB waits, in pieces of about 64 KiB, so the unsent
    // backlog stays near 320 KiB however long the answer is.
    constexpr qint64 kPiece = 64 * 1024, kAhead = 256 * 1024;
    if (response.headWithoutEnd) {
        // Field after field, each a few kB, as fast as the client takes them
        // (or one byte of one endless field at a time).
        socket->write("HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n");
        if (response.dripMs > 0) {
            socket->write("X-Field: ");
            auto* timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [this, socket] {
                ++streamed_;
                socket->write("h");
            });
            timer->start(response.dripMs);
            return;
        }
        // Shared because the lambda is copied into the connection; both copies have to continue
        // the same numbering.
        auto count = std::make_shared<qint64>(0);
        auto pumpHead = [this, socket, count] {
            while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < kAhead) {
                QByteArray fields;
                // Fields are a little over 4000 bytes, so the first batch passes 64 KiB with its
                // 17th field.
                while (fields.size() < kPiece)
                    fields += "X-Field-" + QByteArray::number(++*count) + ": " + QByteArray(4000, 'h') + "\r\n";
                streamed_ += fields.size();
                socket->write(fields);
            }
        };
        // bytesWritten reports that the client has taken something, which is when the backlog is
        // filled up again.
        connect(socket, &QTcpSocket::bytesWritten, socket, pumpHead);
        pumpHead();
        return;
    }
    // A negative length means a body without end, which cannot announce its size.
    const bool chunked = response.declaredLength < 0;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    head += chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                    : "Content-Length: " + QByteArray::number(response.declaredLength) + "\r\n";
    head += "Connection: close\r\n";
    for (const auto& h : response.headers) head += h.first + ": " + h.second + "\r\n";
    head += "\r\n";
    socket->write(head);

    // The body: `body`, then blanks, up to the length (or without end).
    struct State {
        qint64 sent = 0;
    };
    // `piece` and `done` are copied into slots but have to see the same position, hence the shared
    // state.
    auto state = std::make_shared<State>();
    const QByteArray start = response.body;
    const qint64 length = response.declaredLength;
    // Returns the next bytes, at most `most`, and moves the position on. A 10-byte body with
    // length 100000 gives 10 bytes plus 65526 blanks, then 34464 blanks.
    auto piece = [state, start, length](qint64 most) {
        QByteArray out;
        if (state->sent < start.size()) out = start.mid(state->sent, most);
        if (out.size() < most) out += QByteArray(int(most - out.size()), ' ');
        if (length >= 0) out.truncate(int(std::min<qint64>(out.size(), length - state->sent)));
        state->sent += out.size();
        return out;
    };
    // With a negative length this stays false, and the stream ends only when the connection does.
    auto done = [state, length] { return length >= 0 && state->sent >= length; };

    if (response.dripMs > 0) {
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket, timer, piece, done] {
            const QByteArray b = piece(1);
            streamed_ += b.size();
            socket->write(b);
            // Checked after the write, so the last byte and the disconnect share a tick.
            if (done()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(response.dripMs);
        return;
    }
    // At full speed, but never more than a little ahead of what the client takes.
    auto pump = [this, socket, piece, done, chunked] {
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < kAhead) {
            // Checked before the write, so a length of 0 closes right after the head. Later
            // bytesWritten signals find the socket no longer connected and do nothing.
            if (done()) {
                socket->disconnectFromHost();
                return;
            }
            const QByteArray b = piece(kPiece);
            // Counts body bytes only, without the head or the chunk framing.
            streamed_ += b.size();
            // A chunk starts with its size in hex, so a full piece of 65536 bytes is announced as
            // 10000.
            if (chunked)
                socket->write(QByteArray::number(b.size(), 16) + "\r\n" + b + "\r\n");
            else
                socket->write(b);
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    pump();
}
