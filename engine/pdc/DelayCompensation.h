#pragma once
// Plug-in delay compensation: the plan (computed on the GUI side from the
// reported latencies along the routing), the published delay-line set that
// the audio side reads lock-free, the delay step and the plan log.

#include "engine/mixer/MixerState.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace engine {

inline constexpr std::uint32_t kLatencyCap = 262144;

/** The published record; immutable after publication except the ring contents,
    which only the audio side writes. Lane l < lanes is channel l, lane `lanes`
    is the master lane. Each lane has its own ring, sized to its delay. */
struct DelayLineSet {
    std::uint32_t version = 0;
    std::uint32_t maxLatency = 0;
    std::uint32_t ringFrames = 0;   // longest lane ring; 0 when nothing is delayed
    std::uint32_t lanes = 0;
    std::uint32_t delays[kMaxChannels] = {};
    std::uint32_t masterDelay = 0;
    std::uint32_t overCap = 0;
    std::uint32_t laneFrames[kMaxChannels + 1] = {};   // ring length per lane (power of two, 0 = none)
    std::uint64_t laneOffset[kMaxChannels + 1] = {};   // left ring start; the right ring follows
    /** Part of a channel's delay applied to its main output only, after the
        fader, so that its sends reach the returns earlier (at their arrival). */
    std::uint32_t mainExtra[kMaxChannels] = {};
    std::uint32_t extraFrames[kMaxChannels] = {};
    std::uint64_t extraOffset[kMaxChannels] = {};
    std::vector<float> buffer;
    float* data = nullptr;
};

/** Ring length for a delay: the smallest power of two that is at least
    delay + max(blockFrames, 2048) + 1; 0 for no delay. */
std::uint32_t delayRingFrames(std::uint32_t delay, std::uint32_t blockFrames);

void setDelayCompensationEnabled(bool on);
bool delayCompensationEnabled();
/** Computes the plan and publishes a new set when it differs. [[ gui_thread ]] */
void applyDelayCompensation();
/** The periodic tick: replans when the latency signature, the routing or the switch changed. */
void refreshDelayCompensation();
void publishDelayLines(std::uint32_t maxLatency, const std::uint32_t* delays, std::uint32_t masterDelay,
                       std::uint32_t lanes, std::uint32_t overCap, std::uint32_t blockFrames,
                       const std::uint32_t* mainExtra = nullptr);
void logDelayCompensationPlan(std::uint32_t maxLatency, std::uint32_t lanes, std::uint32_t overCap,
                              const std::uint32_t* channelLatency, const std::uint32_t* channelDelay,
                              std::uint32_t blockFrames);

/** The current set (never null). [[ any_thread ]] */
const DelayLineSet* publishedDelayLines();

// Plan results. [[ any_thread ]]
std::uint32_t pdcLatency();                 // L_max
std::uint32_t masterInsertLatency();
std::uint32_t channelLatencyFrames(int channel);
std::uint32_t channelDelayFrames(int channel);
std::uint32_t rackLatencyFrames(int rack);
std::int32_t rackChainDelayFrames(int rack, int chain);

/** One signal of one lane: writes n frames at write position p into the ring
    (length ring, power of two) and reads them back delay frames later,
    cross-fading from previousDelay over the fade frames. */
void delayStep(float* ring, std::uint32_t ringLength, std::uint64_t p, std::uint32_t delay,
               std::uint32_t previousDelay, std::uint32_t fadeFrames, float* signal, int n);

/** Audio-side bookkeeping of the block. */
struct DelayRuntime {
    const DelayLineSet* set = nullptr;
    bool active = false;
    std::uint32_t lastVersion = 0;
    std::uint32_t fadeFrames = 0;
    std::uint32_t previousDelays[kMaxChannels] = {};
    std::uint32_t previousMainExtra[kMaxChannels] = {};
    std::uint32_t previousMasterDelay = 0;
    std::uint64_t writePos = 0;
};
DelayRuntime& delayRuntime();

/** Block entry: load the set once, restart the fade on a new version. [[ audio_thread ]] */
void rtBeginDelayBlock(std::uint64_t engineClock);
/** Delays a channel lane in place (no-op without a ring for it). */
void rtDelayChannel(int channel, float* left, float* right, int n, std::uint64_t writePos);
/** A channel's main output delayed by its extra delay into (left, right);
    false when it has none (the output slot is the main output then). */
bool rtDelayMainOutput(int channel, const float* inL, const float* inR, float* left, float* right, int n,
                       std::uint64_t writePos);
/** Delays the master lane in place. */
void rtDelayMaster(float* left, float* right, int n, std::uint64_t writePos);
/** After each sub-block: count down the fade. */
void rtEndDelaySubBlock(int n);

} // namespace engine
