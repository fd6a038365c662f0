#pragma once
// A mixer of given parts on a RecordingLink, for tests of the Mixer itself
// and of what drives it.

#include <memory>
#include <type_traits>

#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "support/RecordingLink.h"

namespace testsupport {

// A mixer over a new RecordingLink, built from `deps` (their link is
// replaced); `link` points at the link afterwards. The link reports
// "connected" at once unless `connected` is false. `M` is the face, or the
// Mixer itself for a test of what only it offers (that test includes
// connection/Mixer.h).
template <class M = MixerFace>
std::unique_ptr<M> mixerOnRecordingLink(RecordingLink*& link, MixerDeps deps = {}, bool connected = true) {
    auto l = std::make_unique<RecordingLink>();
    link = l.get();
    deps.link = std::move(l);
    std::unique_ptr<M> mixer;
    if constexpr (std::is_same_v<M, MixerFace>)
        mixer = makeMixer(std::move(deps));
    else
        mixer = std::make_unique<M>(std::move(deps));
    if (connected) link->report(LinkState::connected(QStringLiteral("sw")));
    return mixer;
}

}  // namespace testsupport
