/*
 * Builds a connected mixer whose hour-long poll and meter intervals outlast a test, then drops
 * what connecting sent.
 */
#include "support/RecordingMixer.h"

#include "support/RecordingLinkMixer.h"

namespace testsupport {

RecordingMixer::RecordingMixer(MixerTiming timing) {
    MixerDeps deps;
    deps.timing = timing;
    deps.timing.pollMs = 3600000;
    deps.timing.meterMs = 3600000;
    deps.timing.holdMs = 0;
    mixer = mixerOnRecordingLink(link, std::move(deps));
    forget();
}

}  // namespace testsupport
