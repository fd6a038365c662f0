#pragma once
// The switcher's frame codec.
//
// Frame: EB A6 00, L (u16 LE, payload bytes + 2), JSON payload (see Json.h),
// CRC-16/MODBUS (u16 LE) over everything before it. All functions are pure and
// may run on any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "connection/Json.h"

struct Wire {
    static constexpr int maxPayload = 65533;
    static constexpr int maxFrame = 65540;

    struct Unpacked {
        QList<Cmd> cmds;
        int dropped = 0;
    };

    // One frame, or nothing when the payload cannot be written or is too long.
    static std::optional<QByteArray> pack(const Cmd& cmd);
    // Appends the frame to `out`; false (and `out` unchanged) when it cannot be packed.
    static bool packInto(const Cmd& cmd, QByteArray& out);
    // Reads one JSON payload.
    static std::optional<Cmd> decode(QByteArrayView payload) { return Json::readCommand(payload); }
    // Cuts every complete frame out of `buffer` (changed in place). The work is
    // linear in the buffer's size, however many false starts it holds.
    static Unpacked unpack(QByteArray& buffer);
    static quint16 crc16modbus(QByteArrayView bytes);
    // About the bytes a received command takes in memory: its texts (id,
    // type, text values) and one value slot per value.
    static qint64 heldBytes(const Cmd& cmd);
    // Lenient list readers, number texts: see Json.
    static QList<qint64> ints(const QList<JV>& values) { return Json::ints(values); }
    static QStringList strings(const QList<JV>& values) { return Json::strings(values); }
    static QString numberText(double x) { return Json::numberText(x); }
    static void appendDecimal(QString& out, qint64 n) { Json::appendDecimal(out, n); }
};
