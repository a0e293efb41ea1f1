#pragma once
// Measurements that the audio callback hands to the GUI side: held peaks
// (raised with compare-and-swap maxima on the audio thread, taken with
// exchanges on the GUI thread), output counters, the scope rings, load and
// overrun records.

#include "engine/mixer/MixerState.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace engine {

/** The block's peaks per channel (audio thread only; cleared at block entry). */
struct BlockPeaks {
    float peak[kMaxChannels] = {};
    float peakLeft[kMaxChannels] = {};
    float peakRight[kMaxChannels] = {};
    void raise(int channel, float left, float right)
    {
        const float l = std::fabs(left);
        const float r = std::fabs(right);
        const float m = l > r ? l : r;
        if (m > peak[channel]) peak[channel] = m;
        if (l > peakLeft[channel]) peakLeft[channel] = l;
        if (r > peakRight[channel]) peakRight[channel] = r;
    }
};
BlockPeaks& blockPeaks();

/** An over-budget callback block: where the time went. */
struct OverrunRecord {
    std::int32_t loadPercent = 0;
    std::int32_t deviceFrames = 0;
    std::uint32_t callbackMicros = 0;
    std::uint32_t vst3InProcessMicros = 0;
    std::uint32_t vst3OutOfProcessMicros = 0;
    std::uint32_t vst2Micros = 0;
    std::uint32_t inHouseMicros = 0;
    std::uint32_t clapMicros = 0;
    std::uint32_t afterPassesMicros = 0;
    std::uint32_t slowestCallId = 0;
    std::uint32_t slowestCallMicros = 0;
    std::uint32_t playing = 0;
    std::uint64_t blockCount = 0;
};
static_assert(sizeof(OverrunRecord) == 56);
static_assert(std::is_trivially_copyable_v<OverrunRecord>);

/** The start of a timed plug-in instance call. */
struct PluginCallTimer {
    std::int32_t pluginId = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

/** Ends a timed call: raises the block's slowest call to (elapsed ns, all ones
    from 2^32 on) << 32 | PluginId with a compare-and-swap maximum. [[ audio_thread ]] or a mix worker. */
void raiseSlowestCall(const PluginCallTimer& timer);

/** The block's slowest call record. [[ audio_thread ]] */
std::uint64_t slowestCall();

// Block-exit steps of the callback. [[ audio_thread ]]
void rtClearBlockPeaks(int usedChannels);
void rtPublishChannelPeaks(int usedChannels);
void rtPublishMasterPeaks(float left, float right);
/** Blanks the output when MORVELLAN_SILENT_OUTPUT asks for it (read once per process). */
void rtApplySilenceGuard(float* output, unsigned long frameCount, bool offline);
/** Load, load peak and overrun record of a block that took elapsedNs. */
void rtRecordBlockTiming(unsigned long frameCount, std::uint64_t elapsedNs, bool offline, bool playing,
                         std::uint64_t processedBlocks);
/** Clears the slowest-call record at block entry. */
void rtClearSlowestCall();

/** The silence guard's value (MORVELLAN_SILENT_OUTPUT read on first use). [[ any_thread ]] */
bool silentOutput();

// Output counters of the master stage. [[ any_thread ]]
struct OutputCounters {
    std::atomic<std::uint64_t> clippedFrames { 0 };
    std::atomic<std::uint32_t> outputPeakMilli { 0 };
    std::atomic<std::uint64_t> outputHoles { 0 };
    std::uint32_t silentRun = 0;   // audio thread only
    bool hasSounded = false;       // audio thread only
};
OutputCounters& outputCounters();

std::uint64_t clippedSampleCount();
std::uint32_t takeOutputPeakMilli();
std::uint64_t outputHoleCount();
std::uint32_t takeCallbackLoadPeak();

/** Master scope rings (mid and side, 4096 each) and their write index. The
    cells are relaxed atomics: the GUI copies them while the callback writes. */
inline constexpr int kScopeLength = 4096;
using ScopeCell = std::atomic<float>;
static_assert(ScopeCell::is_always_lock_free);
ScopeCell* scopeMidRing();
ScopeCell* scopeSideRing();
std::atomic<std::uint32_t>& scopeWriteIndex();

// Queries of the GUI side. [[ gui_thread ]]
void takeMasterPeaks(float* left, float* right);
int takeChannelPeaks(float* out, int count);
int takeChannelSidePeaks(float* left, float* right, int count);
std::int32_t loopPassCount();
std::int32_t tuningCentsRemainder();
std::uint64_t processPrivateBytes();
std::vector<float> scopeHistory();
void scopeHistoryPair(std::vector<float>& mid, std::vector<float>& side);
/** Sweeps the retire list when the control mutex is free, then takes the last block peaks. */
std::vector<float> takeChannelBlockPeaks();
/** Overrun records written since the last call, oldest first, at most max (64 newest). */
int takeOverrunRecords(OverrunRecord* records, int max);

/** Counts one song wrap (audio thread). */
void rtCountSongWrap();
/** Song wraps so far. [[ any_thread ]] */
std::uint32_t songWrapCount();

} // namespace engine

/** A back end's per-block MIDI slot record for the performance log. */
struct MidiSlotsRecord {
    std::uint32_t value = 0;
    std::int64_t slots[64] = {};
};

/** Stores value in the record's first word; with the performance log on
    ("MORVELLAN_PERFLOG" exactly "1" at program start) marks all 64 slots empty (-1). [[ any_thread ]] */
void midiSlotsInit(MidiSlotsRecord& record, std::uint32_t value);
