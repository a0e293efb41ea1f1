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

/** Fills the engine's back-end and note tables for the five back ends and listens to the audio
    callback's sub-blocks, telling every back end the block clock and the transport. Call at
    start-up while no block runs. */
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

/** Asks the VST2 host to save the instance's state now, without waiting. */
bool saveVst2State(std::int32_t id);
/** A state the host saved since the last call: its size, 0 when none yet, -1 unknown id. */
std::int32_t takeVst2SavedState(std::int32_t id, std::vector<std::uint8_t>& out);
/** The stretch values (up to 15) of the host instance whose editor lives in that page; false when none. [[ gui_thread ]] */
bool setEditorStretch(std::uint64_t page, const std::int32_t* block, std::int32_t count);

// The parameter list of a VST2 instance, cached per id. [[ gui_thread ]]
/** Fetches the list from the host (replacing the cached one); its count, 0 on failure. */
std::int32_t vst2ParameterCount(std::int32_t id);
/** The row whose parameter index matches, or -1. */
std::int32_t vst2ParameterIndexOf(std::int32_t id, std::int32_t parameterIndex);
/** Name cut to capacity - 1 bytes, parameter index and value of a cached row. */
bool vst2ParameterName(std::int32_t id, std::int32_t row, char* buffer, std::int32_t capacity,
                       std::int32_t* parameterIndex, double* value);
bool vst2ParameterValues(std::int32_t id, std::int32_t row, double* minimum, double* maximum, bool* stepped);

// In-process VST3 parameters: 0 or false for VST2 ids and ids of the VST3 client.
std::int32_t vst3ParameterCount(std::int32_t id);
bool vst3ParameterInfo(std::int32_t id, std::int32_t index, char* nameBuffer, std::int32_t bufferSize,
                       std::uint32_t* paramId, double* defaultValue, std::int32_t* flags);
bool setVst3ParameterById(std::int32_t id, std::uint32_t paramId, double value);
bool vst3LastTouchedParameter(std::int32_t id, std::uint32_t* paramId);

// Broadcasts to the out-of-process hosts.
/** The audio callback's block start and size, for the VST3 client and the nine VST2 objects. [[ audio_thread ]] */
void setBlockPosition(std::uint64_t blockStartFrame, std::uint32_t blockFrames);
void setVst2Transport(double tempoBpm, double positionFrames, bool playing);
/** Every engine start: the VST2 objects re-plan their pipelines, then the CLAP host. */
void setVst2BlockSize(std::int32_t frames);
std::int32_t maxVst2PipelineDepth();
void listVst3Instances(std::vector<std::pair<std::int32_t, std::string>>& list);
void listVst2Instances(std::vector<std::pair<std::int32_t, std::string>>& list);
/** End the host programs and forget their instances; automatic reload stays on. */
void removeAllVst3Instances();
void removeAllVst2Instances();
/** Engine stop. */
void shutdownVst3Host();
void shutdownVst2Hosts();
/** Configures the hosts and starts the VST3 host program ahead of a project's loads. */
void prestartVst3Host();

} // namespace oophost

namespace engine {

/** A changed engine rate, after the in-process host: every VST2 object, the VST3
    client, the CLAP host, the in-house host. [[ gui_thread ]] */
void setBackendSampleRate(std::int32_t rate);
/** Adds the working set and processor time of every running host program. */
void hostProcessUsage(std::uint64_t& memoryBytes, std::uint64_t& cpuTime);

} // namespace engine
