#pragma once
// The rules of the camera search card, without a screen: how one found camera
// is labelled against the operator's camera list, the transport it is taken
// over with, the items of its number menu and its drag text.
//
// A found camera is taken over with the first transport it answered on (udp,
// then sony, then tcp, as the search orders them; udp when the list is empty)
// and always with that transport's default port, never one the camera named.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "ptz/FoundCamera.h"
#include "ptz/PTZCamera.h"

class PTZStore;

namespace PTZSearchCardModel {

// The numbers a found camera can be taken over as: CAM 1 … CAM 7.
inline constexpr int kNumbers = 7;

// The German label of a transport: "VISCA UDP (1259)", "VISCA TCP (5678)",
// "Sony VISCA over IP (52381)".
QString protoKey(PTZCamera::Proto proto);
// The translated labels of `protos` in their order, joined by " · ".
QString protoLabels(const QList<PTZCamera::Proto>& protos);

// The transport a found camera is taken over and dragged with.
PTZCamera::Proto transport(const FoundCamera& found);

// How one found camera stands against the camera list (texts translated).
struct RowLook {
    // The number of the first listed camera with the found address, when it
    // has one (1 or more): shown as "ist CAM n".
    std::optional<qint64> number;
    QString badge;      // "ist CAM n", empty without a number
    QString menuTitle;  // "Übernehmen als …" when no camera has the address, else "Ändern …"
    QStringList items;  // kNumbers: "CAM n" or "CAM n – ersetzt <ip>" for n = 1 … 7
};
RowLook look(const QList<PTZCamera>& cameras, const FoundCamera& found);

// Takes the found camera into the list as CAM n (named "CAM n").
void take(PTZStore& ptz, const FoundCamera& found, int number);

// The text a drag of the found camera's row carries.
QString dragText(const FoundCamera& found);

}  // namespace PTZSearchCardModel
