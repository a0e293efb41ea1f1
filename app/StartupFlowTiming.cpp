/*
 * Fills the start-up flow's hook table with small forwarding functions, so the flow reaches the
 * clock, the time base and the reports through the table alone.
 */
#include "app/StartupFlowTiming.h"

#include "app/StartupTiming.h"
#include "ui/startscreen/StartupTimingHooks.h"

namespace app {

void connectStartupFlowTiming()
{
    startflow::TimingHooks& hooks = startflow::timingHooks();
    hooks.uptimeMs = [] { return uptimeTimer().elapsed(); };
    hooks.phaseBase = [] { return startuptiming::timingBase(); };
    hooks.setPhaseBase = [](qint64 ms) { startuptiming::setTimingBase(ms); };
    hooks.writeTiming = [](const char* label) { writeStartupTiming(label); };
    hooks.loadTimingMark = [](const char* text) { startup::loadTimingMark(text); };
    // The environment is read at each call, and a variable that is set but empty means off.
    hooks.loadTimingOn = [] { return !qEnvironmentVariableIsEmpty("MORVELLAN_LOAD_TIMING"); };
}

} // namespace app
