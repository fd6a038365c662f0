#pragma once
// What a Mixer is made of, apart from the Mixer: code that makes a mixer (the
// application, the tests' fixtures) includes this and MixerFace.h and holds
// the result as a `MixerFace`; only what needs the Mixer's own members
// includes Mixer.h.

#include <QtGlobal>
#include <functional>
#include <memory>

#include "connection/MixerTiming.h"
#include "connection/StateBound.h"

class LinkPort;
class MixerFace;
class QObject;

// Everything left empty takes the real part.
struct MixerDeps {
    MixerDeps();
    ~MixerDeps();
    MixerDeps(MixerDeps&&) noexcept;
    MixerDeps& operator=(MixerDeps&&) noexcept;

    std::unique_ptr<LinkPort> link;  // null: a real DuRazizaLink
    MixerTiming timing;
    std::function<qint64()> clockMs;  // monotonic milliseconds; null: steady clock
    quint16 simulatorPort = 19110;    // 0: any free port (tests)
    // Simulator control, handed in by the application. `startSimulator`
    // returns the port the simulator listens on (0: the port asked for);
    // null: `connectSimulator` connects to a simulator already serving.
    std::function<quint16(quint16 port)> startSimulator;
    std::function<void()> stopSimulator;
    // Keys outside the catalog's own (see StateBound) that `state` keeps at
    // most; received ones past it are dropped.
    int maxExtraKeys = StateBound::defaultMaxExtras;

    // The real parts, with the simulator port from the environment.
    static MixerDeps fromEnvironment();
};

// A Mixer made of `deps`.
std::unique_ptr<MixerFace> makeMixer(MixerDeps deps, QObject* parent = nullptr);
