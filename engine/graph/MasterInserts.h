#pragma once
// The master bus insert chain: plug-ins and racks in order, each plug-in with
// its wet/dry mix ramp.

#include <atomic>
#include <cstdint>

namespace engine {

/** Runs the chain in place on the master bus (n frames). [[ audio_thread ]] */
void rtMasterInsertChain(float* left, float* right, int n);
/** Clears the sleep state of the master slots. [[ audio_thread ]] */
void rtWakeMasterSlots();
/** Frames processed by each master insert position during offline renders. [[ any_thread ]] */
std::uint64_t masterStageFrames(int position);
void resetMasterStageFrames();

} // namespace engine
