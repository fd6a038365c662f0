#pragma once
// What the camera store needs of its transport: hand over one VISCA command
// for one camera endpoint and hear back when that endpoint cannot be reached.
// The real one is ViscaTransport; tests hand the store a recording stand-in.

#include <QByteArray>
#include <QString>
#include <functional>

#include "connection/CameraProto.h"

class CameraTransport {
public:
    virtual ~CameraTransport() = default;

    // Called on the main thread and returns at once. `ip` is trimmed and not
    // empty, `port` is 1 to 65535. `failed` may be called later on any thread,
    // each time the connection this command created cannot reach the camera.
    virtual void send(const QByteArray& bytes, const QString& ip, quint16 port, CameraProto proto,
                      std::function<void()> failed) = 0;
};
