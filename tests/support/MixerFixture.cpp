/*
 * Builds a mixer whose simulator hooks start and stop the fixture's own simulator, and keeps it in
 * `mixers`, so the returned reference holds until that list is cleared.
 */
#include "support/MixerFixture.h"

#include "connection/MixerDeps.h"

namespace testsupport {

MixerFace& MixerFixture::makeMixer(MixerTiming timing, std::unique_ptr<LinkPort> link) {
    MixerDeps deps;
    deps.link = link ? std::move(link) : std::make_unique<DuRazizaLinkPort>(quickLinkTiming());
    deps.timing = timing;
    deps.simulatorPort = 0;
    deps.startSimulator = [this](quint16) -> quint16 {
        if (!sim->isServing()) sim->start();
        return sim->port();
    };
    deps.stopSimulator = [this] { sim->stop(); };
    auto mixer = ::makeMixer(std::move(deps));
    // Taken before the move below empties `mixer`.
    MixerFace& made = *mixer;
    mixers.push_back(std::move(mixer));
    return made;
}

}  // namespace testsupport
