#pragma once
// What tests look at inside a Mixer beyond its face: the echo holds, the
// read-out token, the process activity, the clock and the extra keys. Each
// takes the face of a mixer made by `makeMixer` (the Mixer itself).

#include <QHash>
#include <QString>

#include "connection/ProcessActivity.h"
#include "connection/StateBound.h"

class MixerFace;

struct MixerProbe {
    // State key -> until when (clock ms) an echo of it is ignored.
    static const QHash<QString, qint64>& hold(const MixerFace& mixer);
    // Counts the read-outs started.
    static int syncToken(const MixerFace& mixer);
    static const ProcessActivity& activity(const MixerFace& mixer);
    // The clock the echo holds are measured on.
    static qint64 nowMs(const MixerFace& mixer);
    // The keys outside the catalog's own that `state` holds, and how many
    // received ones were dropped past the cap.
    static const ExtraKeys& extraKeys(const MixerFace& mixer);
    // The size of the values `state` holds, and the values dropped.
    static const ValueBudget& valueBudget(const MixerFace& mixer);
    // Indices a list made known after the read-out and left unread past the cap.
    static qint64 droppedIndices(const MixerFace& mixer);
    // The indices counted against that cap on the current connection.
    static qsizetype chargedIndices(const MixerFace& mixer);
    // The characters of the ids whose flags the receive path keeps.
    static qint64 cachedIdChars(const MixerFace& mixer);
};
