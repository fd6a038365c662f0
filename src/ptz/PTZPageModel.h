#pragma once
// The rules of the camera page, without a screen: the switcher's PTZ menu as
// the page lists it, the transport a switcher entry is taken over with, the
// message line of that list, the enable rules of the page's buttons, and the
// edits of the camera list (add, change, remove). Edits return the whole new
// list; the page publishes it and saves it at once.

#include <QList>
#include <QLocale>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

#include "ptz/PTZCamera.h"

class MixerFace;

namespace PTZPageModel {

inline constexpr int kMenuSlots = 7;    // the switcher's PTZ menu: CAM 1 to CAM 7
inline constexpr int kMaxCameras = 16;  // the add button stops here

// One camera of the switcher's PTZ menu.
struct StoredEntry {
    int slot = 0;  // menu index 0 … 6; the camera number is slot + 1
    QString type;  // the switcher's type text, shown only
    QString ip;
    qint64 port = 0;  // as reported, never narrowed

    friend bool operator==(const StoredEntry&, const StoredEntry&) = default;
};

// "ptzInfo" 0 … 6 as the mixer reads it: entries with at least three values,
// an address other than "" and "0.0.0.0" and a port that reads as an integer.
QList<StoredEntry> stored(const MixerFace& mixer);

// The transport of a switcher entry, by its port alone: 52381 sony, 5678 tcp,
// anything else udp.
PTZCamera::Proto protoForPort(qint64 port);

// The German message line of "Im Mischer gespeichert"; none while connected
// with entries.
std::optional<QString> storedMessage(bool connected, bool empty);

// "Alle jetzt an den Mischer senden": connected and one camera has a number.
bool canSendAll(bool connected, const QList<PTZCamera>& cameras);
bool canAdd(const QList<PTZCamera>& cameras);

// The camera the add button appends: the smallest free number 1 … 7 named
// "CAM n", else unnumbered and named "Kamera c+1"; empty address, udp, 1259.
PTZCamera newCamera(const QList<PTZCamera>& cameras);

// The list with the first camera of `id` changed by `change`; none when no
// camera has that id any more (the edit then changes nothing).
std::optional<QList<PTZCamera>> edited(const QList<PTZCamera>& cameras, const QUuid& id,
                                       const std::function<void(PTZCamera&)>& change);
// The list without any camera of `id`; none when there is none.
std::optional<QList<PTZCamera>> removed(const QList<PTZCamera>& cameras, const QUuid& id);

// The port field: shown in `locale` without group separators; read back only
// when the whole text is an integer in that locale (group separators refused).
QString portText(qint64 port, const QLocale& locale);
std::optional<qint64> readPort(const QString& text, const QLocale& locale);

}  // namespace PTZPageModel
