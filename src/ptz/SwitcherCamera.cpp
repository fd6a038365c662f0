/*
 * Checks the request, then hands one five-value camera entry to the mixer.
 */
#include "ptz/SwitcherCamera.h"

#include "connection/MixerFace.h"
#include "connection/ParamIds.h"

bool setSwitcherCamera(MixerFace& mixer, int slot, const QString& ip, CameraProto proto) {
    if (mixer.link().kind() != LinkState::Kind::connected || slot < 1 || slot > 7 || proto == CameraProto::tcp ||
        ip.isEmpty())
        return false;
    const QString name =
        proto == CameraProto::sony ? QStringLiteral("Sony VISCA over IP") : QStringLiteral("PTZ Optics Visca UDP");
    // Slots count from 1 but the index from 0, so slot 7 is written at index 6.
    mixer.setAndReadBack(Id::ptzInfo, slot - 1, {JV(name), JV(ip), JV(proto.port()), JV(QString()), JV(QString())});
    return true;
}
