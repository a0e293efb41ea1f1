#pragma once
// Effect racks: an insert holding up to 8 chains run side by side, split by
// mode (Parallel, Bands, Mid / Side, Left / Right), realigned by their chain
// delays, summed with gain and pan and blended with the delayed dry signal.

#include "engine/graph/PluginSlots.h"

#include <atomic>
#include <cstdint>

namespace engine {

inline constexpr int kRackDelayFrames = 32768;

struct StereoDelayLine {
    float left[kRackDelayFrames] = {};
    float right[kRackDelayFrames] = {};
    std::uint32_t writePos = 0;
};

/** In place; the delay is clamped to 0..32767 frames. */
void delayLineProcess(StereoDelayLine& line, float* left, float* right, int frames, std::int64_t delay);

/** Allocates a rack's runtime block once (GUI side); it is never freed. */
void ensureRackRuntime(int rackIndex);
bool hasRackRuntime(int rackIndex);

/** Chain and dry delays of a rack, written by the delay-compensation plan. */
void setRackDelays(int rackIndex, std::uint32_t dryDelay, const std::int32_t* chainDelays);

void splitRackInput(int mode, int chain, const float* inL, const float* inR, float* outL, float* outR, int frames);
void sumRackChain(int mode, int chain, const float* chainL, const float* chainR, float gain, float pan, float* sumL,
                  float* sumR, int frames);
void decodeMidSide(int mode, float* sumL, float* sumR, int frames);

/** Renders a rack in place. channel: its mixer channel (-1 on the master
    chain); sidechainSet: the set being published, -1 without sidechains. */
void renderRack(std::int32_t rackId, float* left, float* right, int frames, int channel, int sidechainSet);

/** Skip step for every plug-in of every chain of a rack. */
void skipRackBlock(std::int32_t rackId);

/** Clears the sleep state of every rack slot (smart disable switched off). [[ audio_thread ]] */
void rtWakeRackSlots();

} // namespace engine
