#pragma once
// The mix graph: mixer channels ordered by depth into levels (a channel that
// feeds another is rendered before it), each level rendered on the audio
// thread or spread over the mix workers, then routed into the channels and
// buses it feeds on the audio thread.

#include "engine/mixer/ChannelActivity.h"
#include "engine/mixer/SideTables.h"

#include <atomic>
#include <cstdint>

namespace engine {

struct LevelTiming {
    float parallelNsPerFrame = 0.0f;
    float serialNsPerFrame = 0.0f;
    std::uint8_t hasParallel = 0;
    std::uint8_t hasSerial = 0;
    std::int32_t blockCounter = 0;
};

/** What every channel item of a sub-block reads. */
struct GraphContext {
    const MixerChannelRecord* channels = nullptr;
    const std::uint8_t* hasInput = nullptr;
    std::uint8_t done[kMaxChannels] = {};
    float* masterLeft = nullptr;
    float* masterRight = nullptr;
    int sidechainSet = 0;
    int channelCount = 1;
    int frames = 0;
    std::uint64_t blockOffset = 0;
    float inverseBlockFrames = 0.0f;
    std::uint64_t delayWritePos = 0;
    bool measureCost = false;
    std::uint64_t blockClock = 0;
};

/** The graph's per-block state (audio thread). */
struct GraphState {
    std::uint64_t seenRoutingGeneration = ~std::uint64_t(0);
    std::int32_t depth[kMaxChannels] = {};
    std::int32_t order[kMaxChannels] = {};
    int orderCount = 0;
    std::int32_t levelStart[kMaxChannels + 1] = {};
    int levelCount = 0;
    std::int32_t fedByLevel[kMaxChannels] = {};
    std::int32_t mainList[kMaxChannels] = {};
    std::int32_t parallelList[kMaxChannels] = {};
    std::int32_t emptyList[kMaxChannels] = {};
    int mainCount = 0, parallelCount = 0, emptyCount = 0;
    std::uint8_t mainThreadFlags[kMaxChannels] = {};
    std::uint64_t flagsGeneration = ~std::uint64_t(0);
    std::uint32_t flagsMainList = ~0u;
    int flagsChannels = -1;
    int timingWorkers = -1;
    std::int32_t timingBlockCounter = 0;
    std::uint32_t seenWakeRequests = 0;
    LevelTiming levels[kMaxChannels + 1];
    /** Levels dispatched to the workers so far. */
    std::uint64_t parallelDispatches = 0;
    /** Which way each level of the latest sub-block went (1 parallel). */
    std::uint8_t lastLevelParallel[kMaxChannels + 1] = {};
    /** Offline renders: a level's channels dealt into batches, one worker item each. */
    std::int32_t batchOf[kMaxChannels] = {};
    std::int32_t batchMembers[kMaxChannels] = {};
    std::int32_t batchStart[kMaxChannels + 1] = {};
    std::int32_t batchIndex[kMaxChannels] = {};
};
GraphState& graphState();

/** Post-fader output of a channel (2048 frames per side). */
float* channelOutputLeft(int channel);
float* channelOutputRight(int channel);

/** Exponential average of a channel item's time, in nanoseconds. */
float channelCostNs(int channel);
void setChannelCostNs(int channel, float ns);

/** Depth, order and levels for v channels from the audio-side records. */
void computeGraphOrder(GraphState& g, const MixerChannelRecord* records, int v);
int channelNodeDepth(const GraphState& g, int channel, int v);
/** Channels that must render on the audio thread (shared, out-of-process or listed plug-ins). */
void markMainThreadChannels(const MixerChannelRecord* records, int v, std::uint8_t* flags, const AuxChain* aux,
                            int auxCount);

/** Renders one channel of the sub-block; sets done when it produced output. */
void processChannel(GraphContext& ctx, int channel, int threadIndex);
/** Adds a finished channel into its route target (or master) and its sends. [[ audio_thread ]] */
void routeChannel(GraphContext& ctx, int channel);
/** True when the channel is audible, or sounds through an audible linked channel. */
bool channelNeedsProcessing(const MixerChannelRecord& r, int channel);

/** Wake records: slot 0 source, 1..8 extra sources. */
struct WakeRecord {
    std::uint64_t clock = 0;
    std::int32_t pluginId = 0;
};
const WakeRecord& wakeRecord(int channel, int slot);
std::uint64_t wakeCount();

/** Renders the shared instruments into the channel each one plays on now. [[ audio_thread ]] */
void rtRenderSharedInstruments(int frames);
/** The channel chosen for the shared instrument at excluded position j, -1 for none. */
int sharedInstrumentChannel(int position);

/** Renders instruments with extra outputs routed to other channels into the
    channels' inputs, before the graph. [[ audio_thread ]] */
void rtRenderMultiOutputInstruments(int frames, std::uint64_t clock);

/** Block entry, after the mixer copy: automation, audibility, delay set, graph order. [[ audio_thread ]] */
void rtBeginMixBlock(int usedChannels, std::uint64_t engineClock, double startSeconds, double endSeconds);

/** One sub-block from the direct sum to the finished master bus: free-standing
    passes, master delay, sidechain sets, the graph's levels, the master
    insert chain. [[ audio_thread ]] */
void rtMixSubBlock(const float* directLeft, const float* directRight, float* masterLeft, float* masterRight,
                   std::uint32_t frames, std::uint32_t done, std::uint32_t frameCount, std::uint64_t blockClock);

} // namespace engine
