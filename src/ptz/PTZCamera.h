#pragma once
// PTZCamera: one of the operator's PTZ cameras, a value. Two records are equal
// when all six fields are equal; lists and the preset memory know a camera by
// its `id`.
//
// Stored form (one element of the setting "ptzCameras"): a JSON object with
// "id" (the UUID as 36 characters, upper-case hex), "name", "ip", "proto"
// ("udp", "tcp" or "sony"), "port" and "slot" (JSON integers). Reading takes
// each field on its own: a field that is missing, of the wrong JSON type or,
// for "proto", an unknown text, takes its default, where the default port is
// that of the transport just read.

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include "connection/CameraProto.h"

struct PTZCamera {
    using Proto = CameraProto;

    QUuid id = QUuid::createUuid();          // identity, key of the preset memory
    QString name = defaultName();            // shown for the camera
    QString ip;                              // address as typed or found, stored exactly as entered
    Proto proto = Proto::udp;                // transport to the camera
    qint64 port = Proto(Proto::udp).port();  // usable values 1 to 65535
    qint64 slot = 0;                         // 0: no number; 1 to 7: CAM 1 to CAM 7

    friend bool operator==(const PTZCamera&, const PTZCamera&) = default;

    // The translated "Kamera".
    static QString defaultName();

    QJsonObject toJson() const;
    static PTZCamera fromJson(const QJsonObject& object);

    // "5F0C…" form: 36 characters, no braces, upper-case hex.
    static QString idText(const QUuid& id);
};
