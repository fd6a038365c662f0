#pragma once
// A Mixer with the real switcher link, wired to a simulator on a free loopback
// port: `connect(address())` reaches the simulator over TCP, and
// `connectSimulator()` (the simulator button) starts and uses that same
// simulator instead of the shared one on the fixed port. The link reconnects
// quickly so tests that watch retries stay short. Settings start empty.

#include <QTcpServer>
#include <chrono>
#include <memory>
#include <vector>

#include "base/Settings.h"
#include "connection/Link.h"
#include "connection/LinkPort.h"
#include "connection/MixerFace.h"
#include "connection/MixerTiming.h"
#include "support/HeldPort.h"
#include "support/SimulatorFixture.h"

namespace testsupport {

inline LinkTiming quickLinkTiming() {
    LinkTiming t;
    t.watchdog = std::chrono::milliseconds(100);
    t.backoff = {std::chrono::milliseconds(100), std::chrono::milliseconds(200)};
    return t;
}

// quickLinkTiming for a link to a fake switcher that records every frame and
// answers none of its own: no keep-alive probe and no drop for silence within
// a test, however long a busy machine makes it, so that what the fake records
// is what the test sent.
inline LinkTiming quietLinkTiming() {
    LinkTiming t = quickLinkTiming();
    t.probeAfter = std::chrono::minutes(10);
    t.probeEvery = std::chrono::minutes(10);
    t.silenceDrop = std::chrono::minutes(20);
    return t;
}

class MixerFixture : public SimulatorFixture {
protected:
    void SetUp() override {
        Settings::shared().clear();
        SimulatorFixture::SetUp();
    }
    void TearDown() override {
        mixers.clear();
        SimulatorFixture::TearDown();
        Settings::shared().clear();
    }

    // A mixer on a real link (quick reconnects) whose simulator is this
    // fixture's; `link` replaces the link, e.g. by one that taps it.
    MixerFace& makeMixer(MixerTiming timing = {}, std::unique_ptr<LinkPort> link = nullptr);

    // A loopback address nothing listens on (a port held, refusing, until the
    // process ends).
    static QString deadAddress() { return QStringLiteral("127.0.0.1:") + QString::number(HeldPort::untilExit()); }

    std::vector<std::unique_ptr<MixerFace>> mixers;
};

}  // namespace testsupport
