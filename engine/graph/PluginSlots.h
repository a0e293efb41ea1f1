#pragma once
// Running one plug-in instance on audio: the back-end call with the output
// gain, the sleep logic and pass detection of a slot, the wet/dry blend,
// post-effect chains, and the per-instance mix and gain tables.

#include "engine/graph/PluginBackend.h"
#include "engine/mixer/SideTables.h"

#include <atomic>
#include <cstdint>

namespace engine {

/** Per-position state of a slot. A different id at the position resets it. */
struct ChannelSlotState {
    std::int32_t pluginId = 0;
    std::uint8_t sleepEnabled = 1;
    std::uint8_t asleep = 0;
    std::int32_t silentBlocks = 0;
    std::int32_t sleepAfterBlocks = 200;
    std::int32_t passState = 0;   // 0 unknown, 1 passes audio, 2 stays silent
    std::int32_t silentFrames = 0;

    void reset(std::int32_t id)
    {
        pluginId = id;
        asleep = 0;
        silentBlocks = 0;
        passState = 0;
        silentFrames = 0;
    }
};

struct PostFxSlotState : ChannelSlotState {
    float smoothedWet = 0.0f;
    std::int32_t slotPluginId = 0;
};

inline constexpr float kSleepLevel = 3.16e-5f;

// Mix and gain tables. [[ gui_thread ]] setters, [[ any_thread ]] readers.
void setPluginMix(std::int32_t id, float mix);
float pluginMix(std::int32_t id);
void setPluginGain(std::int32_t id, float gain);
float pluginGain(std::int32_t id);
/** Frees the id's mix and gain entries (instance removed). */
void forgetPluginMixAndGain(std::int32_t id);
void clearAllPluginMixAndGain();

/** True when id is among the instances that stay silent while fed. [[ any_thread ]] */
bool isPluginSilent(std::int32_t id);
/** Times an instance was listed as silent (may pass 256). */
int silentPluginCount();

/** Stall test: every call of id spins `micros` longer; micros <= 0 clears. */
void setSimulatedPluginLoad(std::int32_t id, std::int32_t micros);
/** The developer slow-down: every block of id takes `ms` longer; an id below 1
    or ms <= 0 clears it. [[ gui_thread ]] */
void setDebugSlowPlugin(std::int32_t id, std::int32_t ms);
/** The instance the slow-down holds back (0 = none) and its delay in microseconds. */
std::int32_t simulatedLoadPlugin();
std::int32_t simulatedLoadMicros();

// Audio side (audio thread or a mix worker).
bool processInstance(std::int32_t id, const float* const* inputs, float* const* outputs, std::int32_t frames,
                     bool firstBlock, const float* const* sidechain, const ExtraOutputs* extra);
bool outputGainRamp(std::int32_t id, std::int32_t frames, float& startLeft, float& startRight, float& endLeft,
                    float& endRight);
/** Processes id from (curL, curR) into (scrL, scrR); when it produced output
    the pairs swap so that the output is current. */
bool processSlot(ChannelSlotState& slot, std::int32_t id, float*& curL, float*& curR, float*& scrL, float*& scrR,
                 std::int32_t frames, const float* const* sidechain);
void passDetector(ChannelSlotState& slot, std::int32_t id, float inputPeak, const float* outL, const float* outR,
                  std::int32_t frames);
/** Blends the wet pair in place with the dry pair by the instance's mix. */
void wetDryStage(bool processed, std::int32_t id, std::int32_t frames, float* wetL, float* wetR, const float* dryL,
                 const float* dryR);
float smoothTowards(float& value, float target, std::int32_t frames, double rate);
void crossfadeRamp(const float* dry, const float* wet, float* out, std::int32_t frames, float from, float to);
/** The instrument owner's post-effect chain, in place on (left, right). */
void runPostFxChain(const AuxChain* table, int count, std::int32_t owner, float* left, float* right,
                    std::int32_t frames);

/** Largest magnitude of both channels. */
float stereoPeak(const float* left, const float* right, int frames);
/** Non-finite samples and magnitudes below 1e-18 become 0. */
void sanitize(float* data, int frames);

/** MORVELLAN_PERFLOG begins with "1" (read once). [[ any_thread ]] */
bool perfLogEnabled();
/** Raises the instrument peak meter to the pair's largest magnitude x 1000 while the performance log is on. */
void raiseInstrumentPeak(const float* left, const float* right, int frames);
/** Takes (and clears) the largest instrument output sample x 1000. [[ any_thread ]] */
std::int32_t takeInstrumentPeakMilli();

/** Whether the current render is offline (slots never sleep then). */
bool offlineRenderRunning();

} // namespace engine
