#pragma once
// A scripted HTTP/1.1 server on an ephemeral 127.0.0.1 port, for the program's
// HTTP clients (Reelmark, the show timers ...).
//
// It runs on the thread that made it (the test's main thread) and answers
// while the test runs the event loop (waitUntil, spin). Every request is
// recorded when it has arrived completely (method, target, headers, body),
// before any delay of its answer. What it answers comes from, in this order:
// the handler, when set; the first route whose method and path match (the
// path is the target without its query); else the fallback (404, empty).
// An answer can be delayed, can hang up without a word, or never come; or it
// can misbehave: a chunked body without end, a huge body with its length, or
// a body dripped one byte at a time, a head that never ends, a compressed body
// that inflates far beyond its size. Streamed bodies (and the endless head) are
// written only as fast as the client takes them, so the peer itself stays small.
// Each answer closes its connection ("Connection: close"). Request bodies are
// read by Content-Length; chunked request bodies are not supported.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <memory>
#include <optional>

#include "support/HeldPort.h"

class QTcpSocket;

class FakeHttpPeer : public QObject {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method;   // "GET"
        QByteArray target;   // "/api/cues?x=1", as sent
        QByteArray version;  // "HTTP/1.1"
        Headers headers;     // as sent, in order
        QByteArray body;
        int connection = 0;  // 1 for the first accepted connection ...

        QByteArray path() const;  // the target without its query
        // The first header of that name (any case), or none.
        std::optional<QByteArray> header(const QByteArray& name) const;
    };

    struct Response {
        enum class Action {
            answer,  // status line, headers and body
            hangUp,  // close the connection without answering
            silent,  // never answer, keep the connection open
            stream,  // the head, then the body piece by piece (see below)
        };
        int status = 200;
        QByteArray body;
        Headers headers;  // besides Content-Length and Connection
        int delayMs = 0;  // before the answer (or the hang-up)
        Action action = Action::answer;
        // stream: the Content-Length sent; below 0 the body is chunked and
        // never ends. The body is `body` followed by blanks up to the length.
        qint64 declaredLength = -1;
        int dripMs = 0;               // stream: one byte every dripMs; 0: as fast as the client reads
        bool headWithoutEnd = false;  // stream: after the status line, header fields without end
        bool rawBytes = false;        // answer: `body` is the whole answer, written as it is
        bool resetAtEnd = false;      // answer: once written, the connection is reset, not closed

        static Response json(const QByteArray& body, int status = 200, int delayMs = 0);
        static Response hangUp(int delayMs = 0);
        static Response silent();
        static Response endless();                                  // 200, chunked, without end
        static Response huge(qint64 length);                        // 200 with that length, sent at full speed
        static Response drip(const QByteArray& body, int everyMs);  // 200 with the body's length, byte by byte
        // "HTTP/1.1 200 OK", then header fields without end, never a blank
        // line: at full speed, or one byte every `dripMs`.
        static Response endlessHead(int dripMs = 0);
        // Exactly these bytes, then the connection closed: any framing,
        // well-formed or not.
        static Response raw(const QByteArray& bytes);
        // Exactly these bytes, then the connection reset (a TCP reset, no close).
        static Response rawThenReset(const QByteArray& bytes);
        // 200 whose body is `inflated` zero bytes compressed ("gzip" or
        // "deflate"), declared so in Content-Encoding, with its length.
        static Response compressed(const QByteArray& encoding, qint64 inflated);
    };

    using Handler = std::function<Response(const Request&)>;

    explicit FakeHttpPeer(QObject* parent = nullptr);  // listens at once
    // Listens on a chosen loopback address and port (inside a test's own
    // network namespace also on the addresses the test gave it there).
    FakeHttpPeer(const QHostAddress& host, quint16 port, QObject* parent = nullptr);
    ~FakeHttpPeer() override;

    bool isListening() const { return server_.isListening(); }
    quint16 port() const { return port_; }
    QString address() const;  // "127.0.0.1:<port>" (the address listened on)

    // Scripting. A route's method may be empty (any method).
    void route(const QByteArray& method, const QByteArray& path, const Response& response);
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    void setFallback(const Response& response) { fallback_ = response; }

    // Stops listening (attempts are refused, the port stays taken) and
    // closes every connection.
    void close();

    // What arrived.
    const QList<Request>& requests() const { return requests_; }
    QList<QByteArray> targets() const;
    bool waitForRequests(int count, int timeoutMs = 5000) const;
    void clearRequests() { requests_.clear(); }

    // Connections the peer holds open now, and the bytes it streamed (the
    // streamed bodies and the endless head).
    int openConnections() const;
    qint64 streamedBytes() const { return streamed_; }

    // A loopback address on which nothing listens (a port held, never
    // listening, until the process ends).
    static QString unusedAddress();

private:
    struct Route {
        QByteArray method;
        QByteArray path;
        Response response;
    };
    void accept();
    void read(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Response& response);
    Response answerFor(const Request& request) const;
    void stream(QTcpSocket* socket, const Response& response);

    QTcpServer server_;
    std::unique_ptr<HeldPort> held_;  // after close()
    quint16 port_ = 0;
    QString host_;
    QList<Route> routes_;
    Handler handler_;
    Response fallback_;
    QList<Request> requests_;
    int accepted_ = 0;
    qint64 streamed_ = 0;
};

class QAbstractSocket;
namespace testsupport {
// Resets the connection (a TCP reset, no orderly close) once everything
// written to it has left, TLS records included.
void resetWhenWritten(QAbstractSocket* socket);
}  // namespace testsupport
