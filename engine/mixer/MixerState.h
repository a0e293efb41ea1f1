#pragma once
// Mixer state handed from the GUI side to the audio side.
//
// Levels and switches are plain atomic words that the callback reads every
// block. The structure (MixerChannelRecord, group masks) is written under the
// mixer-state mutex followed by an increment of the routing generation; the
// audio side copies it whole under a try-lock when the generation moved and
// never waits for the mutex.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <type_traits>

namespace engine {

inline constexpr int kMaxChannels = 128;

/** A 128-bit channel set: bit k % 64 of word k / 64 stands for channel k. */
struct ChannelMask {
    std::uint64_t words[2] = { 0, 0 };
    bool test(int channel) const
    {
        return channel >= 0 && channel < kMaxChannels && ((words[channel >> 6] >> (channel & 63)) & 1u);
    }
    void set(int channel) { words[channel >> 6] |= (std::uint64_t(1) << (channel & 63)); }
    void clear(int channel) { words[channel >> 6] &= ~(std::uint64_t(1) << (channel & 63)); }
    bool empty() const { return words[0] == 0 && words[1] == 0; }
    bool operator==(const ChannelMask&) const = default;
};

struct ChannelSend {
    std::int32_t target = -1;  // channel index, -1 = free slot
    float level = 1.0f;        // linear gain
    std::uint8_t preFader = 0;
};

struct MixerChannelRecord {
    std::int32_t sourceId = 0;            // instrument PluginId; <= 0 none
    std::int32_t insertIds[128] = {};     // insert chain; racks 1,800,000,000..+63
    std::int32_t insertCount = 0;         // 0..128
    std::int32_t routeTarget = -1;        // channel fed; -1 = master bus
    std::int32_t groupDepth = 0;          // 0..128
    ChannelSend sends[8] = {};            // first sendCount used
    std::int32_t sendCount = 0;           // 0..8
    std::uint8_t mainOutput = 1;          // 0: leaves only through its sends
    std::int32_t extraOutputTargets[31] = {};
    std::int32_t extraOutputCount = 0;    // 0..31
    ChannelMask linkedMask;               // other channels the instrument sounds on
    std::int32_t extraSourceIds[8] = {};
    std::int32_t extraSourceCount = 0;    // 0..8
};
static_assert(std::is_trivially_copyable_v<MixerChannelRecord>);

/** The mixer-state mutex; the audio side only tries it. */
std::mutex& mixerStateMutex();

/** The routing generation (incremented after every structural change). [[ any_thread ]] */
std::uint64_t routingGeneration();
/** Increments the routing generation; side-table writers call it under the mutex. */
void bumpRoutingGeneration();
/** The GUI-side group mask of a channel (empty outside 0..127). [[ gui_thread ]] */
ChannelMask groupMaskOf(int channel);

// Per-channel words (no mutex, no generation). Channels outside 0..127 are ignored.
void setChannelVolume(int channel, float volume);  ///< 0..4 [[ gui_thread ]]
void setChannelPan(int channel, float pan);        ///< -1..1 [[ gui_thread ]]
void setTrackWidth(int channel, float width);      ///< 0..2 [[ gui_thread ]]
void setChannelMuted(int channel, bool muted);     ///< [[ gui_thread ]]
void setChannelSoloed(int channel, bool soloed);   ///< keeps the solo count [[ gui_thread ]]
void setMasterVolume(float volume);                ///< 0..2 [[ gui_thread ]]
void setChannelCount(int count);                   ///< 1..128, bumps the generation [[ gui_thread ]]

// Channel records (mixer-state mutex, then the routing generation).
void setChannelSourceAndInserts(int channel, int sourceId, const int* insertIds, int count);
void setChannelExtraSources(int channel, const int* ids, int count);
void setChannelRoute(int channel, int target, int groupDepth);
void setChannelSends(int channel, const int* targets, const float* levels, const std::uint8_t* preFaderFlags,
                     int count, int mainOutput);
void setChannelLinkedMask(int channel, const int* channels, int count);
void setChannelGroupMask(int channel, const int* channels, int count);

/** The extra-output table: an instrument's output buses 1..count routed to
    channels (-1 = not routed); the channel records of the instrument take the
    targets. An entry exists only while some bus is routed. [[ gui_thread ]] */
void storeExtraOutputRoutes(int id, const int* targets, int count);
/** Copies the instrument's stored routes (-1 = not routed) into out, at most
    max; their number, 0 without an entry. [[ gui_thread ]] */
int extraOutputRoutesOf(int id, int* out, int max);

/** Clears every mute and solo flag and the solo count. [[ gui_thread ]] */
void resetMuteSolo();

// Readers of the plain words. [[ any_thread ]]
float channelVolume(int channel);
float channelPan(int channel);
float channelWidth(int channel);
bool channelMutedFlag(int channel);
bool channelSoloedFlag(int channel);
int soloCount();
float masterVolume();
bool masterVolumeSet();
int channelCount();

/** Copies the records and group masks; the caller holds the mixer-state mutex. */
void copyMixerStructure(MixerChannelRecord* records, ChannelMask* groupMasks);

} // namespace engine
