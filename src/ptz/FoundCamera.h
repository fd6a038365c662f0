#pragma once
// FoundCamera: one result of the camera search, a value. `ip` is a dotted
// IPv4 address and the record's identity in lists; `name` comes from the
// camera's enquiry reply, else it is the translated default name; `protos`
// names the transports that answered, never empty, without repeats, always in
// the order udp, sony, tcp.

#include <QList>
#include <QString>

#include "ptz/PTZCamera.h"

struct FoundCamera {
    QString ip;
    QString name;
    QList<PTZCamera::Proto> protos;

    friend bool operator==(const FoundCamera&, const FoundCamera&) = default;
};
