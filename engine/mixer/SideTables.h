#pragma once
// Mixer tables that are not per channel: the master insert chain, the
// instruments' post-effect chains, the effect rack configurations, and the
// global switches. Written whole by the GUI side under the mixer-state mutex
// (bumping the routing generation); the audio side copies them at its rebuild.

#include "engine/graph/PluginBackend.h"
#include "engine/mixer/MixerState.h"

#include <atomic>
#include <cstdint>

namespace engine {

struct AuxChain {
    std::int32_t ownerId = 0;  // instrument PluginId, > 0
    std::int32_t count = 0;    // 1..8
    std::int32_t ids[8] = {};
};
inline constexpr int kMaxAuxChains = 64;

struct ClipEffectChain {
    std::int32_t clipId = 0;   // never 0
    std::int32_t channel = 0;  // mixer channel of the clip's track
    std::int32_t count = 0;    // 1..8
    std::int32_t ids[8] = {};
};
inline constexpr int kMaxClipChains = 64;

struct InstrumentSpan {
    double start = 0.0; // song seconds
    double end = 0.0;
    std::int32_t channel = 0;
};
struct SharedInstrument {
    std::int32_t instrumentId = 0;
    std::int32_t spanCount = 0; // 1..128
    InstrumentSpan spans[128] = {};
};
inline constexpr int kMaxSharedInstruments = 64;

struct RackChainConfig {
    std::int32_t ids[32] = {};
    std::int32_t count = 0;   // 0..32
    float gain = 1.0f;
    float pan = 0.0f;
    std::uint8_t mute = 0;
    std::uint8_t solo = 0;
};

struct EffectRackConfig {
    std::uint8_t enabled = 0;
    std::int32_t mode = 0;       // 0 Parallel, 1 Bands, 2 Mid / Side, 3 Left / Right
    std::int32_t chainCount = 0; // 0..8
    float mix = 1.0f;
    float splitLow = 200.0f;
    float splitHigh = 2500.0f;
    std::int32_t splitBands = 3;
    RackChainConfig chains[8] = {};
};

// GUI side. [[ gui_thread ]]
void setMasterInsertChain(const std::int32_t* ids, int count);
void setAuxChains(const std::int32_t* ownerIds, const std::int32_t* counts, const std::int32_t* ids, int n);
/** ids holds 8 entries per clip (row i at ids[8 i]). */
void setClipEffectChains(const std::int32_t* clipIds, const std::int32_t* channels, const std::int32_t* counts,
                         const std::int32_t* ids, int n);
/** The spans of all instruments lie one after another in starts, ends and channels. */
void setSharedInstrumentSpans(const std::int32_t* ids, const std::int32_t* spanCounts, const double* starts,
                              const double* ends, const std::int32_t* channels, int n);
/** Stores a rack's configuration; null resets it. Indices outside 0..63 are ignored. */
void setEffectRack(int rackIndex, const EffectRackConfig* config);
void setIgnoreMuteSolo(bool on);
/** Turning it off wakes every sleeping insert at the next block. */
void setSmartDisable(bool on);
void setAlwaysActiveChannels(int liveChannel, const std::int32_t* channels, int count);
/** Empties the master chain, the aux, clip-effect and shared-instrument tables (mixer rebuild). */
void resetSideTables();

bool ignoreMuteSolo();
/** Channels rendered in every block, and the piano roll's clip channel (-1 none). [[ any_thread ]] */
ChannelMask alwaysActiveChannels();
int liveChannel();
/** True when id stands in some instrument's post-effect chain. [[ any_thread ]] */
bool isPostFxEffect(std::int32_t id);
bool smartDisable();
/** Counts requests to wake every sleeping insert (smart disable switched off). */
std::uint32_t sleepWakeRequests();

/** GUI-side copies for the delay-compensation plan; the caller holds the mixer-state mutex. */
void copyRackConfigs(EffectRackConfig* out);
void copyMasterInserts(std::int32_t* ids, int& count);

/** The audio side's copies, refreshed by the graph rebuild. */
struct SideTableCopy {
    std::int32_t masterInsertIds[128] = {};
    int masterInsertCount = 0;
    AuxChain auxChains[kMaxAuxChains] = {};
    int auxChainCount = 0;
    ClipEffectChain clipChains[kMaxClipChains] = {};
    int clipChainCount = 0;
    SharedInstrument shared[kMaxSharedInstruments] = {};
    int sharedCount = 0;
    EffectRackConfig racks[kRackCount] = {};
};
SideTableCopy& sideTableCopy();
/** Copies the tables; the caller holds the mixer-state mutex. [[ audio_thread ]] */
void rtCopySideTables();

} // namespace engine
