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
    // The characters of those keys together; past them too, they are dropped.
    qint64 maxExtraKeyChars = StateBound::defaultMaxExtraChars;
    // Characters one received value may hold, and all values together beyond
    // a small allowance each (see ValueBudget); past them a value is dropped.
    qsizetype maxValueChars = StateBound::defaultMaxValueChars;
    qint64 maxExcessChars = StateBound::defaultMaxExcessChars;
    // Indices a source list or count makes known after a read-out, read at
    // most per list id and connection (each connection starts anew, so one
    // peer's list never costs the next); further ones are not read.
    int maxNewIndices = StateBound::defaultMaxExtras;

    // The real parts, with the simulator port from the environment.
    static MixerDeps fromEnvironment();
};

// A Mixer made of `deps`.
std::unique_ptr<MixerFace> makeMixer(MixerDeps deps, QObject* parent = nullptr);
