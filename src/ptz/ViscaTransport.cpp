/*
 * Numbers and frames camera commands and queues them on one connection per key, all on a private
 * thread. The calling side builds the key and posts a closure to the worker; there dispatch()
 * finds or creates the connection, frames the message and enqueues it. When a connection ends,
 * ended() forgets it and feeds its unsent commands back into dispatch(). The key and sequence maps
 * belong to the worker's thread alone, while the counters are atomics because stats() reads them
 * from outside.
 */
#include "ptz/ViscaTransport.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QtEndian>
#include <atomic>

#include "ptz/ViscaConnection.h"

// Lives on the transport's thread; owns the connections and the sequence
// numbers, so neither needs a lock.
class ViscaWorker final : public QObject {
public:
    explicit ViscaWorker(ViscaTiming timing) : timing_(timing) {}
    ~ViscaWorker() override {
        // Shut-down: close every socket at once, report nothing.
        closing_ = true;
        // The map is emptied before the deletes, so an end callback arriving meanwhile finds no
        // entry to remove and cannot disturb the list being walked.
        const auto all = conns_;
        conns_.clear();
        for (ViscaConnection* c : all) delete c;
    }

    void send(const QString& key, const QByteArray& bytes, const QString& ip, quint16 port, CameraProto proto,
              std::function<void()> failed) {
        ViscaMessage m;
        m.payload = bytes;
        m.failed = std::move(failed);
        dispatch(key, ip, port, proto, std::move(m));
    }

    // With last = 41 the next Sony command carries 42. A value set while the key has no live
    // connection is lost, because dispatch() restarts the count at 0 when it creates one.
    void setLastSequence(const QString& key, quint32 last) { seq_[key] = last; }

    std::atomic<qint64> opened{0};
    std::atomic<int> open{0};
    std::atomic<qint64> repliesBytes{0};
    std::atomic<qint64> largestRead{0};

private:
    void dispatch(const QString& key, const QString& ip, quint16 port, CameraProto proto, ViscaMessage m) {
        ViscaConnection* c = conns_.value(key);
        // A connection can be over and still be in the map; it then gets a successor under the
        // same key.
        const bool fresh = !c || c->isOver();
        if (fresh) {
            c = new ViscaConnection(
                key, ip, port, proto,
                ViscaConnection::Limits{timing_.connectTimeout, timing_.stopRepeatWindow, timing_.tcpDeliveryBound,
                                        timing_.handshakeRetry},
                m.failed,
                [this](ViscaConnection* conn, ViscaConnection::End how, std::deque<ViscaMessage> unsent) {
                    ended(conn, how, std::move(unsent));
                },
                ViscaConnection::Counters{[this](qint64 n) {
                    repliesBytes += n;
                    qint64 seen = largestRead.load();
                    // A failed exchange reloads `seen`, so the loop ends as soon as the stored
                    // maximum is at least n.
                    while (n > seen && !largestRead.compare_exchange_weak(seen, n)) {
                    }
                }},
                this);
            conns_.insert(key, c);
            // The reset is queued ahead of the command that opened the connection, which then gets
            // 0 + 1 = 1.
            seq_[key] = 0;
            ++opened;
            ++open;
            if (proto == CameraProto::sony) {
                ViscaMessage reset;
                reset.wire = ViscaTransport::sonyReset();
                reset.control = true;
                c->enqueue(std::move(reset));
            }
        }
        if (proto == CameraProto::sony) {
            const quint32 next = seq_.value(key) + 1;  // wraps from 0xFFFFFFFF to 0
            seq_[key] = next;
            m.wire = ViscaTransport::sonyCommand(next, m.payload);
        } else {
            m.wire = m.payload;
        }
        c->enqueue(std::move(m));
        if (fresh) c->start();  // may fail at once (no route): the callback runs, the messages are dropped
    }

    void ended(ViscaConnection* c, ViscaConnection::End how, std::deque<ViscaMessage> unsent) {
        // The entry may already hold a successor, which must stay; hence the pointer comparison.
        if (conns_.value(c->key()) == c) conns_.remove(c->key());
        --open;
        // Deferred, because this runs as the connection's own callback and c is still read below.
        c->deleteLater();
        if (closing_) return;
        if (how == ViscaConnection::End::failed && c->failedCallback()) c->failedCallback()();
        // Commands not yet written go out once more, in order, on a new connection.
        for (ViscaMessage& m : unsent) {
            m.carried = true;
            // A Sony frame holds the old connection's sequence number, so dispatch() must build a
            // new one from the payload.
            m.wire.clear();
            dispatch(c->key(), c->host(), c->port(), c->proto(), std::move(m));
        }
    }

    const ViscaTiming timing_;
    QHash<QString, ViscaConnection*> conns_;
    QHash<QString, quint32> seq_;
    bool closing_ = false;
};

ViscaTransport::ViscaTransport(ViscaTiming timing) {
    thread_.setObjectName(QStringLiteral("tavinor.ptz"));
    worker_ = new ViscaWorker(timing);
    worker_->moveToThread(&thread_);
    // Qt still carries out deferred deletes when a thread finishes, so the worker and its
    // connections die on their own thread before the destructor's wait() returns.
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

ViscaTransport::~ViscaTransport() {
    thread_.quit();
    thread_.wait();
}

QString ViscaTransport::key(CameraProto proto, const QString& ip, quint16 port) {
    return proto.rawValue() + u'|' + ip + u'|' + QString::number(port);
}

// A payload of 6 bytes with sequence 1 gets the header 01 00 00 06 00 00 00 01. The length field
// has 16 bits, so a payload may have at most 65535 bytes.
QByteArray ViscaTransport::sonyCommand(quint32 sequence, const QByteArray& payload) {
    QByteArray out(8, Qt::Uninitialized);
    out[0] = 0x01;
    out[1] = 0x00;
    qToBigEndian(quint16(payload.size()), out.data() + 2);
    qToBigEndian(sequence, out.data() + 4);
    return out + payload;
}

QByteArray ViscaTransport::sonyReset() { return QByteArray::fromHex("020000010000000001"); }

void ViscaTransport::send(const QByteArray& bytes, const QString& ip, quint16 port, CameraProto proto,
                          std::function<void()> failed) {
    QString k = key(proto, ip, port);
    ViscaWorker* w = worker_;
    QMetaObject::invokeMethod(
        w,
        [w, k = std::move(k), bytes, ip, port, proto, failed = std::move(failed)]() mutable {
            w->send(k, bytes, ip, port, proto, std::move(failed));
        },
        Qt::QueuedConnection);
}

// The empty call runs after everything posted before it. Calling this on the transport's own
// thread, for example from a failure callback, would deadlock.
void ViscaTransport::sync() {
    QMetaObject::invokeMethod(
        worker_, [] {}, Qt::BlockingQueuedConnection);
}

void ViscaTransport::setLastSequence(const QString& key, quint32 last) {
    ViscaWorker* w = worker_;
    QMetaObject::invokeMethod(
        w, [w, key, last] { w->setLastSequence(key, last); }, Qt::QueuedConnection);
}

// The counters are loaded one by one, so the four values need not belong to the same moment.
ViscaTransport::Stats ViscaTransport::stats() const {
    return Stats{worker_->opened.load(), worker_->open.load(), worker_->repliesBytes.load(),
                 worker_->largestRead.load()};
}
