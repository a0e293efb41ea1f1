#pragma once
// Per-instance facts the plug-in controller reads, by id range, from whichever
// back end holds the instance. [[ gui_thread ]]

#include <cstdint>
#include <string>

namespace engine {
/** The module path the instance's back end holds; empty when none does. */
std::string pluginModulePath(std::int32_t id);
/** The descriptor id of an in-house instance ("morvellan.meter", ...); empty otherwise. */
std::string inHouseDescriptorId(std::int32_t id);
/** The CLAP plug-in id of a CLAP instance; empty otherwise or when 256 bytes or longer. */
std::string clapPluginIdOf(std::int32_t id);
/** For VST2-host ids: 3 when the file ends in ".vst3", 4 for ".clap" (trailing
    slashes dropped, any case), else 2; 0 for every other id. */
int bridgedPluginFormat(std::int32_t id);
/** VST2-host ids: asks the host to save the state now; false otherwise. */
bool refreshPluginState(std::int32_t id);
/** The fresh state the VST2 host saved since the request: its size, 0 when not yet, -1 unknown. */
std::int32_t takeRefreshedPluginState(std::int32_t id, std::string& out);
/** The in-process fault list holds the id. */
bool isQuarantined(std::int32_t id);
/** The phase stored with the id in the fault list; -1 when not listed. */
int faultPhase(std::int32_t id);
/** Reading the instance's state faulted. */
bool stateCaptureFaulted(std::int32_t id);
/** Rebuilds an out-of-process instance after a crash; true when rebuilt. */
bool reloadOutOfProcessPlugin(std::int32_t id);
/** 1 instrument, 0 effect for an in-process VST3 instance; -1 for other ids. */
int inProcessPluginIsInstrument(std::int32_t id);
} // namespace engine

namespace engine {
/** An instance (not in-house) on the engine's list of those that, before ever
    passing sound, stayed silent for three seconds of blocks fed sound. */
bool pluginSwallowsAudio(std::int32_t id);
/** An in-process VST3 instance that is loaded, not faulted, has its component
    but is not active (switching on failed); false for every other id. */
bool pluginRefusedActivation(std::int32_t id);
} // namespace engine

namespace engine {
/** CLAP and VST2-host instances with a sidechain input. */
bool pluginHasSidechainInput(std::int32_t id);
/** The instance's sidechain source; -1 when none. */
std::int32_t pluginSidechainSource(std::int32_t id);
} // namespace engine
