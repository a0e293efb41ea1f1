#pragma once
// Reading and applying the state of in-process VST3 instances, each under the fault
// guard. Both keep the instance's last good state (lastAppliedState): a plug-in that
// faults while being read keeps running and answers that state from then on; one that
// faults while a state is applied is quarantined with that state. [[ gui_thread ]]

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vst3host {
struct InProcHost;
}

namespace statevault {

/** Reads one instance's state as an MVV3 blob; false when there is nothing to answer. */
bool captureOne(vst3host::InProcHost& h, std::int32_t id, std::vector<std::uint8_t>& out);

/** Applies a state blob (MVV3, or a whole component state); true when the plug-in accepted it. */
bool restoreOne(vst3host::InProcHost& h, std::int32_t id, const std::uint8_t* bytes, std::int64_t length);

// ---- the vault: every instance's state kept across a restart of the audio device ----

/** Lists (id, name) of every back end's instances in the engine's order (in-process
    VST3, out-of-process VST3, out-of-process VST2, in-house, CLAP). */
using InstanceLister = std::function<void(std::vector<std::pair<std::int32_t, std::string>>&)>;
/** Replaces the lister; an empty one restores the default (in-process VST3, then in-house). */
void setInstanceLister(InstanceLister lister);

/** Reads the state of every in-process VST3 and in-house instance into the vault. */
void captureAll();
/** Applies the vault's states again and empties it. */
void restoreAll();
/** Empties the vault without applying anything (the device came back at the same rate). */
void discardVault();
/** The vault's entries in capture order. */
const std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>>& vaultEntries();

/** "Morvellan vault: " + line to the debugger output, and line to plugin_state_log.txt. Always on. */
void log(const std::string& line);

} // namespace statevault
