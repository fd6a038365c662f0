#pragma once
// A camera transport that records what the camera store hands it. The record
// lives in a shared log, so it can be read after the store (which owns the
// transport) is gone. `fail(i)` plays the transport reporting the connection
// of the i-th command as unreachable, from a thread of its own as the real one
// does.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <functional>
#include <memory>
#include <thread>

#include "ptz/CameraTransport.h"

class RecordingTransport final : public CameraTransport {
public:
    struct Sent {
        QByteArray bytes;
        QString ip;
        quint16 port = 0;
        CameraProto proto;
        std::function<void()> failed;
    };
    struct Log {
        mutable QMutex lock;
        QList<Sent> sent;

        QList<Sent> all() const {
            QMutexLocker g(&lock);
            return sent;
        }
        QStringList hex() const {  // "81 01 04 07 23 FF" per command
            QStringList out;
            for (const Sent& s : all()) out << QString::fromLatin1(s.bytes.toHex(' ').toUpper());
            return out;
        }
        void clear() {
            QMutexLocker g(&lock);
            sent.clear();
        }
        // Calls the failure callback of command i on another thread and waits.
        void fail(int i) const {
            const auto cb = all().value(i).failed;
            std::thread([cb] {
                if (cb) cb();
            }).join();
        }
    };

    explicit RecordingTransport(std::shared_ptr<Log> log = std::make_shared<Log>()) : log_(std::move(log)) {}
    const std::shared_ptr<Log>& log() const { return log_; }

    void send(const QByteArray& bytes, const QString& ip, quint16 port, CameraProto proto,
              std::function<void()> failed) override {
        QMutexLocker g(&log_->lock);
        log_->sent.append(Sent{bytes, ip, port, proto, std::move(failed)});
    }

private:
    std::shared_ptr<Log> log_;
};
