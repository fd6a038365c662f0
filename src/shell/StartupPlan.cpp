/*
 * Gathers two stored settings and two environment variables into one value and turns that value
 * into the ordered list of start-up steps; steps() reads nothing but its argument, so equal inputs
 * give equal plans.
 */
#include "shell/StartupPlan.h"

#include <QtGlobal>

#include "base/Settings.h"
#include "timers/TimerHub.h"
#include "webremote/WebRemote.h"

StartupInputs StartupInputs::current() {
    StartupInputs in;
    in.webEnabled = Settings::shared().get(WebSettings::enabled);
    in.timerWasConnected = Settings::shared().get(TimerSettings::wasConnected);
    in.simulator = qEnvironmentVariableIsSet("TAVINOR_SIM");
    in.msDemo = qEnvironmentVariableIsSet("TAVINOR_MSDEMO");
    return in;
}

namespace StartupPlan {

QList<StartupStep> steps(const StartupInputs& in) {
    QList<StartupStep> out{StartupStep::debugLog, StartupStep::selfTest, StartupStep::webMixer, StartupStep::ptzMixer,
                           StartupStep::transitionHooks};
    // With only webEnabled and msDemo set, the list has seven entries: the five fixed steps,
    // webStart, then msDemo.
    if (in.webEnabled) out.append(StartupStep::webStart);
    if (in.timerWasConnected) out.append(StartupStep::timerConnect);
    if (in.simulator) out.append(StartupStep::simulator);
    if (in.msDemo) out.append(StartupStep::msDemo);
    return out;
}

}  // namespace StartupPlan
