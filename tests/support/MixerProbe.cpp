/*
 * Reads a Mixer's inner state for tests: each function downcasts the face it is given and forwards
 * to the Mixer's own accessor, except for one sum made here over the id cache.
 */
#include "support/MixerProbe.h"

#include "connection/Mixer.h"

namespace {
// The cast checks nothing at run time, so a face that is not a Mixer is undefined behaviour.
const Mixer& probedMixer(const MixerFace& face) { return static_cast<const Mixer&>(face); }
}  // namespace

const QHash<QString, qint64>& MixerProbe::hold(const MixerFace& mixer) { return probedMixer(mixer).hold(); }
int MixerProbe::syncToken(const MixerFace& mixer) { return probedMixer(mixer).syncToken(); }
const ProcessActivity& MixerProbe::activity(const MixerFace& mixer) { return probedMixer(mixer).activity(); }
qint64 MixerProbe::nowMs(const MixerFace& mixer) { return probedMixer(mixer).nowMs(); }
const ExtraKeys& MixerProbe::extraKeys(const MixerFace& mixer) { return probedMixer(mixer).extraKeys(); }
const ValueBudget& MixerProbe::valueBudget(const MixerFace& mixer) { return probedMixer(mixer).valueBudget(); }
qint64 MixerProbe::droppedIndices(const MixerFace& mixer) { return probedMixer(mixer).droppedIndices(); }
qsizetype MixerProbe::chargedIndices(const MixerFace& mixer) { return probedMixer(mixer).chargedIndices(); }
// Adds up key lengths only; an empty cache gives 0.
qint64 MixerProbe::cachedIdChars(const MixerFace& mixer) {
    qint64 n = 0;
    for (auto it = probedMixer(mixer).idFlags_.cbegin(); it != probedMixer(mixer).idFlags_.cend(); ++it)
        n += it.key().size();
    return n;
}
