#pragma once
// The router from PluginId ranges to the plug-in back ends: it owns the one
// out-of-process VST3 client, loads VST3 plug-ins in or out of process,
// configures the out-of-process hosts once and fills the engine's per-range
// back-end tables. It keeps no instance state of its own.

#include <cstdint>
#include <string>
#include <vector>

namespace morvellan::plugins {

class Vst3OopProcess;

/** The process-wide out-of-process VST3 client. */
Vst3OopProcess& vst3OopClient();

/** Turns on automatic reload with a crash notice line in the VST3 client and the
    nine VST2 objects; runs at most once per process, concurrent callers wait. */
void ensureOopConfigured();

/** Loads a VST3 plug-in: useOop negative takes the process-wide default, 0 loads
    in process, anything else out of process. The new id or a negative code. [[ gui_thread ]] */
std::int32_t loadVst3(const char* path, std::int32_t channel, std::int32_t useOop);

/** Start-up: the VST3 out-of-process default from MORVELLAN_USE_OOP_VST3 when it is
    set (true when its first character is "1"), else from the setting. */
void initVst3OutOfProcessDefault(bool settingOutOfProcess);

/** A reference naming one VST3 class: "vst3:" and 32 hex digits, or the digits alone. */
bool parseVst3ClassReference(const std::string& reference, std::uint8_t classId[16]);

/** Fills the engine's back-end and note tables for the five back ends. Call at start-up while
    no block runs. */
void registerPluginBackends();
void unregisterPluginBackends();

/** Removes the instance from whichever back end holds it; false when none does. [[ gui_thread ]] */
bool removePluginInstance(std::int32_t id);

} // namespace morvellan::plugins

namespace oophost {

bool isVst2Instance(std::int32_t id);
bool isVst3Instance(std::int32_t id);
bool getVst2State(std::int32_t id, std::vector<std::uint8_t>& out);
bool setVst2State(std::int32_t id, const std::vector<std::uint8_t>& bytes);
bool getVst3State(std::int32_t id, std::vector<std::uint8_t>& out);
bool setVst3State(std::int32_t id, const std::vector<std::uint8_t>& bytes);
/** Parameter index of a VST2 instance from a normalized value. */
bool setVst2ParameterNormalized(std::int32_t id, std::int32_t index, double value);
bool removeVst2Instance(std::int32_t id);
bool removeVst3Instance(std::int32_t id);

} // namespace oophost
