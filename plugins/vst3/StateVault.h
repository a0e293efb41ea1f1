#pragma once
// Reading and applying the state of in-process VST3 instances, each under the fault
// guard. Both keep the instance's last good state (lastAppliedState): a plug-in that
// faults while being read keeps running and answers that state from then on; one that
// faults while a state is applied is quarantined with that state. [[ gui_thread ]]

#include <cstdint>
#include <vector>

namespace vst3host {
struct InProcHost;
}

namespace statevault {

/** Reads one instance's state as an MVV3 blob; false when there is nothing to answer. */
bool captureOne(vst3host::InProcHost& h, std::int32_t id, std::vector<std::uint8_t>& out);

/** Applies a state blob (MVV3, or a whole component state); true when the plug-in accepted it. */
bool restoreOne(vst3host::InProcHost& h, std::int32_t id, const std::uint8_t* bytes, std::int64_t length);

} // namespace statevault
