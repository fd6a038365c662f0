/*
 * Supplies the decisions behind the camera page as free functions that keep no state. Mixer values
 * are filtered into entries, and camera lists are checked or copied with a change. An edit leaves
 * the list it was given untouched, and an empty result tells the caller that there is nothing to
 * publish.
 */
#include "ptz/PTZPageModel.h"

#include "base/L10n.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"

namespace PTZPageModel {

QList<StoredEntry> stored(const MixerFace& mixer) {
    QList<StoredEntry> out;
    for (int i = 0; i < kMenuSlots; ++i) {
        const QList<JV> values = mixer.val(Id::ptzInfo, i);
        if (values.size() < 3) continue;
        const QString ip = values[1].asString();
        if (ip.isEmpty() || ip == QLatin1String("0.0.0.0")) continue;
        const std::optional<qint64> port = values[2].asInt();
        if (!port) continue;
        // The entry keeps its menu index rather than its place in the list: if only slots 0 and 2
        // are filled, the result holds slots 0 and 2.
        out.append(StoredEntry{i, values[0].asString(), ip, *port});
    }
    return out;
}

PTZCamera::Proto protoForPort(qint64 port) {
    if (port == 52381) return PTZCamera::Proto::sony;
    if (port == 5678) return PTZCamera::Proto::tcp;
    return PTZCamera::Proto::udp;
}

std::optional<QString> storedMessage(bool connected, bool empty) {
    // Tested first, so a lost connection is reported even if entries are still there.
    if (!connected) return QStringLiteral("Nicht mit dem Mischer verbunden.");
    if (empty) return QStringLiteral("Im PTZ-Menü des Mischers ist keine Kamera zugewiesen.");
    return std::nullopt;
}

bool canSendAll(bool connected, const QList<PTZCamera>& cameras) {
    if (!connected) return false;
    // Slot 0 marks a camera without a number; an empty list gives false.
    return std::any_of(cameras.begin(), cameras.end(), [](const PTZCamera& c) { return c.slot != 0; });
}

bool canAdd(const QList<PTZCamera>& cameras) { return cameras.size() < kMaxCameras; }

PTZCamera newCamera(const QList<PTZCamera>& cameras) {
    PTZCamera cam;
    cam.ip.clear();
    cam.proto = PTZCamera::Proto::udp;
    cam.port = PTZCamera::Proto(PTZCamera::Proto::udp).port();
    cam.slot = 0;
    // With 1, 2 and 4 taken, the loop stops at 3 and the name is "CAM 3". With all seven taken,
    // the slot stays 0 and an eighth camera is called "Kamera 8".
    for (int n = 1; n <= kMenuSlots; ++n) {
        const bool taken = std::any_of(cameras.begin(), cameras.end(), [n](const PTZCamera& c) { return c.slot == n; });
        if (!taken) {
            cam.slot = n;
            break;
        }
    }
    cam.name =
        cam.slot > 0 ? L10n::trFormat("CAM {0}", cam.slot) : L10n::trFormat("Kamera {0}", qint64(cameras.size()) + 1);
    return cam;
}

std::optional<QList<PTZCamera>> edited(const QList<PTZCamera>& cameras, const QUuid& id,
                                       const std::function<void(PTZCamera&)>& change) {
    for (qsizetype i = 0; i < cameras.size(); ++i) {
        if (cameras[i].id != id) continue;
        QList<PTZCamera> out = cameras;
        // `change` works on the copy and must be callable, since calling an empty std::function
        // throws.
        change(out[i]);
        return out;
    }
    return std::nullopt;
}

std::optional<QList<PTZCamera>> removed(const QList<PTZCamera>& cameras, const QUuid& id) {
    QList<PTZCamera> out;
    out.reserve(cameras.size());
    for (const PTZCamera& c : cameras)
        if (c.id != id) out.append(c);
    // An unchanged length means that no camera had this id.
    if (out.size() == cameras.size()) return std::nullopt;
    return out;
}

QString portText(qint64 port, const QLocale& locale) {
    QLocale l = locale;
    // Keeps a German locale from showing 1259 as "1.259", which readPort() would refuse.
    l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
    return l.toString(port);
}

std::optional<qint64> readPort(const QString& text, const QLocale& locale) {
    QLocale l = locale;
    l.setNumberOptions(l.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const qint64 v = l.toLongLong(text, &ok);
    if (!ok) return std::nullopt;
    // The range is not checked here: 70000 is returned as it is, and PTZStore::send() refuses it
    // later.
    return v;
}

}  // namespace PTZPageModel
