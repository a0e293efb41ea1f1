#pragma once
// The engine's calls into the plug-in back ends, by PluginId range.
//
// The back ends link above the engine, so each one fills in a table of
// function pointers and registers it here (while no block runs). The mixer
// calls instances only through these tables; a range without a registered
// back end produces nothing.

#include <cstdint>

namespace engine {

inline constexpr std::int32_t kRackIdBase = 1800000000;
inline constexpr int kRackCount = 64;

inline bool isRackId(std::int32_t id) { return id >= kRackIdBase && id < kRackIdBase + kRackCount; }

/** Extra output buses of an instrument: count pairs of 2048-frame buffers. */
struct ExtraOutputs {
    int count = 0;
    float* const* left = nullptr;
    float* const* right = nullptr;
};

enum class BackendKind : int { InProcessVst3 = 0, OutOfProcessVst3, Vst2, InHouse, Clap, Count };

struct PluginBackend {
    void* user = nullptr;
    /** One block: inputs and outputs are stereo pairs; sidechain a pair or null.
        True when the instance produced output. */
    bool (*process)(void* user, std::int32_t id, const float* const* inputs, float* const* outputs,
                    std::int32_t frames, bool firstBlock, const float* const* sidechain,
                    const ExtraOutputs* extra) = nullptr;
    /** Reported latency in frames; withPipeline adds pipelined host blocks. */
    std::int32_t (*latency)(void* user, std::int32_t id, bool withPipeline, std::int32_t blockFrames) = nullptr;
    /** One block passes without processing: drop the events falling due in it. */
    void (*skipBlock)(void* user, std::int32_t id) = nullptr;
    /** The mixer channel feeding the instance's sidechain, -1 for none. */
    std::int32_t (*sidechainChannel)(void* user, std::int32_t id) = nullptr;
    /** A parameter value from automation. */
    void (*setParameter)(void* user, std::int32_t id, std::int32_t index, double value) = nullptr;
    /** Handles queued component restart requests (a latency change arrives that way). */
    void (*handleRestartRequests)(void* user) = nullptr;
    /** Changes whenever any instance's reported latency changes. */
    std::uint64_t (*latencySignature)(void* user) = nullptr;
    /** Output buses 1..count of an instrument: routed or not (bus activation). */
    void (*setOutputRoutes)(void* user, std::int32_t id, const std::uint8_t* routed, int count) = nullptr;
    /** The mixer channel feeding the instance's sidechain input, -1 for none. */
    void (*setSidechain)(void* user, std::int32_t id, std::int32_t channel) = nullptr;
    /** Processes the back end's instances that are not in processList, adding
        their outputs into master. */
    void (*freeStandingPass)(void* user, const float* const* direct, float* const* master, std::int32_t frames,
                             const std::int32_t* processList, int processCount) = nullptr;
};

/** Registers (or with null removes) the back end of a kind. Call while no block runs. */
void setPluginBackend(BackendKind kind, const PluginBackend* backend);

/** The back end that serves id, or null (ids below 1, reserved ids, racks, unregistered). */
const PluginBackend* backendFor(std::int32_t id);

/** Out-of-process instances (100,000..699,999). */
inline bool isOutOfProcessId(std::int32_t id) { return id >= 100000 && id <= 699999; }

// Routed calls. [[ any_thread ]]
std::int32_t pluginLatency(std::int32_t id, bool withPipeline, std::int32_t blockFrames);
std::uint64_t pluginLatencySignature();
/** Lets every back end handle its queued restart requests. [[ gui_thread ]] */
void handlePluginRestartRequests();
void skipPluginBlock(std::int32_t id);
std::int32_t pluginSidechainChannel(std::int32_t id);
void setPluginParameterValue(std::int32_t id, std::int32_t index, double value);

/** Routes an instrument's extra output buses to channels (targets outside
    0..127 are not routed; count clamped to 0..31): the back end activates its
    buses, the channel records take the targets. [[ gui_thread ]] */
void setPluginOutputRoutes(std::int32_t id, const std::int32_t* targets, int count);
/** The instance's output targets, one per extra output bus (-1 = not routed),
    copied into buffer, at most maximum (and 31); their number. [[ gui_thread ]] */
int pluginOutputTargets(std::int32_t id, std::int32_t* buffer, int maximum);
/** Chooses the channel feeding an instance's sidechain (0..127, else none). [[ gui_thread ]] */
void setPluginSidechain(std::int32_t id, std::int32_t channel);

/** The free-standing passes: in-process VST3, out-of-process VST3, VST2,
    in-house, CLAP, in this order. [[ audio_thread ]] */
void rtRunFreeStandingPasses(const float* directLeft, const float* directRight, float* masterLeft, float* masterRight,
                             std::int32_t frames, const std::int32_t* processList, int processCount);

} // namespace engine
