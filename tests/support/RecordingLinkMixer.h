#pragma once
// A Mixer of given parts on a RecordingLink, for tests of the Mixer itself.

#include <memory>

#include "connection/Mixer.h"
#include "support/RecordingLink.h"

namespace testsupport {

// A Mixer over a new RecordingLink, built from `deps` (their link is
// replaced); `link` points at the link afterwards. The link reports
// "connected" at once unless `connected` is false.
inline std::unique_ptr<Mixer> mixerOnRecordingLink(RecordingLink*& link, Mixer::Deps deps = {}, bool connected = true) {
    auto l = std::make_unique<RecordingLink>();
    link = l.get();
    deps.link = std::move(l);
    auto mixer = std::make_unique<Mixer>(std::move(deps));
    if (connected) link->report(LinkState::connected(QStringLiteral("sw")));
    return mixer;
}

}  // namespace testsupport
