#pragma once
// The application's start-up steps when its window is first shown, in order.
// The conditional steps depend on two settings and two environment variables
// (presence alone counts; an empty value is present).

#include <QList>

enum class StartupStep {
    debugLog,         // DebugLog starts with the language code
    selfTest,         // the headless modes, if requested
    webMixer,         // WebRemote gets the Mixer
    ptzMixer,         // PTZStore gets the Mixer
    transitionHooks,  // Mixer's transition hooks go to the MultiSource presets
    webStart,         // the web remote starts ("webEnabled")
    timerConnect,     // the timer hub reconnects ("timerWasConnected")
    simulator,        // the simulator is connected (TAVINOR_SIM)
    msDemo,           // the MultiSource demo is scheduled (TAVINOR_MSDEMO)
};

struct StartupInputs {
    bool webEnabled = false;
    bool timerWasConnected = false;
    bool simulator = false;
    bool msDemo = false;

    // The settings "webEnabled" and "timerWasConnected", the variables
    // TAVINOR_SIM and TAVINOR_MSDEMO.
    static StartupInputs current();
};

namespace StartupPlan {
// The MultiSource demo runs this long after the window first appeared.
inline constexpr int msDemoDelayMs = 2500;

// Every step to run, in order. Each runs whatever the previous one did.
QList<StartupStep> steps(const StartupInputs& in);
}  // namespace StartupPlan
