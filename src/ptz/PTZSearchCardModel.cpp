/*
 * Sets one found camera against the operator's list and turns it into the texts of its row, a list
 * entry or a drag payload. look() matches by address for the badge and menu title and by number
 * for the menu items. take() and dragText() both go through transport(), so the menu and a drag
 * hand over the same transport and port.
 */
#include "ptz/PTZSearchCardModel.h"

#include "base/L10n.h"
#include "ptz/CamDrag.h"
#include "ptz/PTZStore.h"

namespace PTZSearchCardModel {

QString protoKey(PTZCamera::Proto proto) {
    switch (proto) {
        case PTZCamera::Proto::udp:
            return QStringLiteral("VISCA UDP (1259)");
        case PTZCamera::Proto::tcp:
            return QStringLiteral("VISCA TCP (5678)");
        case PTZCamera::Proto::sony:
            return QStringLiteral("Sony VISCA over IP (52381)");
    }
    // Reached when the value matches none of the cases; it is then labelled like udp.
    return QStringLiteral("VISCA UDP (1259)");
}

QString protoLabels(const QList<PTZCamera::Proto>& protos) {
    QStringList labels;
    for (PTZCamera::Proto p : protos) labels << L10n::tr(protoKey(p));
    return labels.join(QStringLiteral(" · "));
}

PTZCamera::Proto transport(const FoundCamera& found) {
    return found.protos.isEmpty() ? PTZCamera::Proto(PTZCamera::Proto::udp) : found.protos.first();
}

RowLook look(const QList<PTZCamera>& cameras, const FoundCamera& found) {
    RowLook out;
    const PTZCamera* listed = nullptr;
    for (const PTZCamera& c : cameras)
        if (c.ip == found.ip) {
            listed = &c;
            break;
        }
    if (listed && listed->slot >= 1) {
        out.number = listed->slot;
        out.badge = L10n::trFormat("ist CAM {0}", listed->slot);
    }
    out.menuTitle = listed ? L10n::tr("Ändern …") : L10n::tr("Übernehmen als …");
    for (int n = 1; n <= kNumbers; ++n) {
        const PTZCamera* holder = nullptr;
        for (const PTZCamera& c : cameras)
            if (c.slot == n) {
                holder = &c;
                break;
            }
        out.items << (holder && holder->ip != found.ip ? L10n::trFormat("CAM {0} – ersetzt {1}", n, holder->ip)
                                                       : L10n::trFormat("CAM {0}", n));
    }
    return out;
}

void take(PTZStore& ptz, const FoundCamera& found, int number) {
    const PTZCamera::Proto p = transport(found);
    ptz.assign(number, L10n::trFormat("CAM {0}", number), found.ip, p, p.port());
}

QString dragText(const FoundCamera& found) {
    const PTZCamera::Proto p = transport(found);
    return CamDrag::payload(found.ip, p, p.port(), found.name);
}

}  // namespace PTZSearchCardModel
