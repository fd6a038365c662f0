#pragma once
// Shared pieces of the show-timer tests: a hub with short timings and a
// secret store in memory, and the replies of a fake Ontime server.

#include <QByteArray>
#include <memory>

#include "base/Settings.h"
#include "support/MemorySecretStore.h"
#include "timers/TimerHub.h"

namespace timertest {

inline TimerTimings shortTimings() {
    TimerTimings t;
    t.ontimePollMs = 20;
    t.ontimeRetryMs = 150;
    t.stagetimerPollMs = 20;
    t.demoTickMs = 10;
    t.requestTimeoutMs = 1000;
    t.searchTimeoutMs = 300;
    return t;
}

struct HubRig {
    testsupport::MemorySecretStore secrets;
    std::unique_ptr<TimerHub> hub;
    double clock = 0;  // the injected wall clock, when `useClock`

    explicit HubRig(TimerTimings timing = shortTimings(), bool useClock = false, bool storeAvailable = true) {
        secrets.available = storeAvailable;
        TimerHub::Options o;
        o.timing = timing;
        o.secrets = &secrets;
        o.stagetimerPublicBase = QStringLiteral("http://127.0.0.1:9/public-never-used");
        o.searchAddresses = [] { return QStringList(); };
        if (useClock) o.wallClockMs = [this] { return clock; };
        hub = std::make_unique<TimerHub>(o);
    }
    TimerHub& operator*() { return *hub; }
    TimerHub* operator->() { return hub.get(); }
};

inline QByteArray ontimePoll(double current, const char* playback = "play", const char* title = "Keynote") {
    return QByteArray(R"({"payload":{"timer":{"current":)") + QByteArray::number(current, 'f', 0) + R"(,"playback":")" +
           playback + R"(","duration":600000},"eventNow":{"title":")" + title + R"("}}})";
}

}  // namespace timertest
