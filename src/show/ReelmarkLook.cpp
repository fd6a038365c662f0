/*
 * Turns the link's state text, compared exactly and case-sensitively, into a dot colour, a status
 * text and the offer to disconnect; an empty or unknown state gets the gray dot and no such offer.
 */
#include "show/ReelmarkLook.h"

#include "base/L10n.h"

namespace ReelmarkLook {

Dot dot(const QString& reelmarkState) {
    if (reelmarkState == QLatin1String("ok")) return Dot::green;
    if (reelmarkState == QLatin1String("busy")) return Dot::yellow;
    return Dot::gray;
}

QString status(const QString& reelmarkState, const QString& cueStatus, qsizetype cueCount) {
    if (reelmarkState == QLatin1String("ok")) return L10n::trFormat("Verbunden – {0} Cues", qint64(cueCount));
    if (!cueStatus.isEmpty()) return L10n::tr(cueStatus);
    return L10n::tr("Nicht verbunden");
}

bool offersDisconnect(const QString& reelmarkState) { return reelmarkState == QLatin1String("ok"); }

}  // namespace ReelmarkLook
