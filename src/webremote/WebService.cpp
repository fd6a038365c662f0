#include "webremote/WebService.h"

#include <sys/socket.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "webremote/WebHttp.h"

WebService::WebService(QObject* owner, Callbacks callbacks, WebServiceLimits limits)
    : owner_(owner), callbacks_(std::move(callbacks)), limits_(limits) {}

WebService::~WebService() { shutdown(); }

template <typename F>
void WebService::post(F&& f) {
    QMetaObject::invokeMethod(owner_, std::forward<F>(f), Qt::QueuedConnection);
}

void WebService::listen(quint64 generation, const QHostAddress& address, quint16 port) {
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    auto* server = new QTcpServer(this);
    // Accepted sockets are taken at once; the backlog is the kernel's.
    server->setMaxPendingConnections(limits_.maxConnections + 1);
    // Room in the kernel's queue for a burst of phones (and the one past the
    // limit, which is taken only to be closed) while this thread is busy.
    server->setListenBacklogSize(256);
    // On this platform QTcpServer binds with the local address reusable.
    if (!server->listen(address, port)) {
        delete server;
        post([cb = callbacks_.failed, generation] { cb(generation); });
        return;
    }
    server_ = server;
    generation_ = generation;
    connect(server_, &QTcpServer::newConnection, this, &WebService::accept);
    post([cb = callbacks_.ready, generation, p = server_->serverPort()] { cb(generation, p); });
}

void WebService::stopListening(quint64 generation) {
    if (!server_ || generation != generation_) return;
    server_->close();
    delete server_;
    server_ = nullptr;
}

void WebService::shutdown() {
    delete server_;
    server_ = nullptr;
    const auto ids = connections_.keys();
    for (quint64 id : ids) close(id);
}

void WebService::accept() {
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket* s = server_->nextPendingConnection();
        if (!s) break;
        if (connections_.size() >= limits_.maxConnections) {
            s->abort();
            delete s;
            continue;
        }
        const quint64 id = nextConnection_++;
        s->setParent(this);  // outlives the listener: accepted connections run to their end
        s->setReadBufferSize(limits_.readChunk);
        Connection c;
        c.socket = s;
        c.timer = new QTimer(s);
        c.timer->setSingleShot(true);
        connect(c.timer, &QTimer::timeout, this, [this, id] { close(id); });
        c.timer->start(limits_.headTimeoutMs);
        connections_.insert(id, c);
        connect(s, &QTcpSocket::readyRead, this, [this, id] { read(id); });
        connect(s, &QTcpSocket::bytesWritten, this, [this, id](qint64 n) { written(id, n); });
        connect(s, &QTcpSocket::disconnected, this, [this, id] { close(id); });
        connect(s, &QTcpSocket::errorOccurred, this, [this, id] { close(id); });
        read(id);
    }
}

void WebService::read(quint64 id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    QTcpSocket* s = it->socket;
    if (it->phase == Phase::lingering) {
        // Whatever the peer still sends is dropped unread as a request.
        while (!s->read(limits_.readChunk).isEmpty()) {
        }
        return;
    }
    if (it->phase != Phase::reading) return;
    for (;;) {
        const QByteArray chunk = s->read(limits_.readChunk);
        if (chunk.isEmpty()) return;
        const qsizetype from = it->buffer.size() - 3;
        it->buffer.append(chunk);
        const qsizetype end = WebHttp::headEnd(it->buffer, from);
        if (end >= 0) {
            it->phase = Phase::answering;
            it->timer->stop();
            const QString target = WebHttp::requestTarget(QByteArrayView(it->buffer).first(end - 4));
            it->buffer = QByteArray();
            post([cb = callbacks_.request, id, target] { cb(id, target); });
            return;
        }
        if (it->buffer.size() > limits_.maxHead) {
            close(id);
            return;
        }
    }
}

void WebService::answer(quint64 id, const QByteArray& bytes) {
    auto it = connections_.find(id);
    if (it == connections_.end() || it->phase != Phase::answering) return;
    if (it->socket->state() != QAbstractSocket::ConnectedState) {
        close(id);
        return;
    }
    it->phase = Phase::writing;
    it->toWrite = bytes.size();
    if (it->socket->write(bytes) != bytes.size()) close(id);
}

void WebService::written(quint64 id, qint64 bytes) {
    auto it = connections_.find(id);
    if (it == connections_.end() || it->phase != Phase::writing) return;
    it->toWrite -= bytes;
    if (it->toWrite <= 0 && it->socket->bytesToWrite() == 0) finishWrite(id);
}

void WebService::finishWrite(quint64 id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    // The answer is with the system: end our side, then wait briefly for the peer's.
    it->phase = Phase::lingering;
    if (::shutdown(int(it->socket->socketDescriptor()), SHUT_WR) != 0) {
        close(id);
        return;
    }
    it->timer->start(limits_.lingerMs);
    read(id);
}

void WebService::close(quint64 id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    QTcpSocket* s = it->socket;
    connections_.erase(it);
    s->disconnect(this);
    s->abort();
    s->deleteLater();
}
