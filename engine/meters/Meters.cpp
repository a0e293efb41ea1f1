/*
 * Carries measurements from the audio callback to the GUI side through process-wide atomics. Peaks
 * collect in BlockPeaks during a block; the publish calls then raise held maxima from them, and
 * the GUI takes a maximum with an exchange that resets it to 0. The slowest call has to be cleared
 * at block entry, because rtRecordBlockTiming copies it into the record of an overrun. Those
 * records pass through a 64-entry ring whose write index moves on only after a record is filled.
 */
#include "engine/meters/Meters.h"

#include "engine/core/ControlMutex.h"
#include "engine/devices/DeviceState.h"
#include "engine/transport/RetireList.h"
#include "engine/tuning/Tuning.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine {
namespace {

struct HeldMeters {
    std::array<std::atomic<float>, kMaxChannels> channelPeak {};
    std::array<std::atomic<float>, kMaxChannels> channelPeakLeft {};
    std::array<std::atomic<float>, kMaxChannels> channelPeakRight {};
    std::array<std::atomic<float>, kMaxChannels> lastChannelPeak {};
    std::atomic<float> masterLeft { 0.0f };
    std::atomic<float> masterRight { 0.0f };
    std::atomic<std::uint32_t> songWraps { 0 };
    std::atomic<std::uint32_t> loadPeak { 0 };
    std::atomic<std::uint64_t> slowestCall { 0 };
    std::array<OverrunRecord, 64> overruns {};
    // Counts the records written and is not wrapped at 64; the ring place is the count modulo 64.
    // Since 2^32 is a multiple of 64, the places stay in step when the counter overflows.
    std::atomic<std::uint32_t> overrunWrite { 0 };
    std::uint32_t overrunRead = 0; // GUI side
};

HeldMeters& held()
{
    static HeldMeters h;
    return h;
}

// A failed exchange reloads cur, so the loop ends once the stored value is at least v or v has
// been stored. A plain load and store could overwrite a higher peak from another thread.
void raiseMax(std::atomic<float>& a, float v)
{
    float cur = a.load(std::memory_order_relaxed);
    while (v > cur && !a.compare_exchange_weak(cur, v, std::memory_order_relaxed)) {
    }
}

void raiseMax(std::atomic<std::uint32_t>& a, std::uint32_t v)
{
    std::uint32_t cur = a.load(std::memory_order_relaxed);
    while (v > cur && !a.compare_exchange_weak(cur, v, std::memory_order_relaxed)) {
    }
}

std::uint32_t micros(std::uint64_t ns)
{
    const std::uint64_t us = ns / 1000;
    return us > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(us);
}

// The output capture rings, zeroed and aligned for vector copies.
alignas(32) ScopeCell g_scopeMid[kScopeLength] {};
alignas(32) ScopeCell g_scopeSide[kScopeLength] {};
std::atomic<std::uint32_t> g_scopeIndex { 0 };

} // namespace

BlockPeaks& blockPeaks()
{
    static BlockPeaks p;
    return p;
}

void rtClearBlockPeaks(int /*usedChannels*/)
{
    // All 128: a clip may meter a channel above the count in use.
    BlockPeaks& p = blockPeaks();
    std::memset(p.peak, 0, sizeof p.peak);
    std::memset(p.peakLeft, 0, sizeof p.peakLeft);
    std::memset(p.peakRight, 0, sizeof p.peakRight);
}

// Held peaks fall only when the GUI takes them: block peaks of 0.3, 0.8 and 0.5 between two reads
// leave channelPeak at 0.8 and lastChannelPeak at 0.5. Channels at v and above keep their values.
void rtPublishChannelPeaks(int v)
{
    HeldMeters& h = held();
    const BlockPeaks& p = blockPeaks();
    for (int c = 0; c < v && c < kMaxChannels; ++c) {
        h.lastChannelPeak[c].store(p.peak[c], std::memory_order_relaxed);
        raiseMax(h.channelPeak[c], p.peak[c]);
        raiseMax(h.channelPeakLeft[c], p.peakLeft[c]);
        raiseMax(h.channelPeakRight[c], p.peakRight[c]);
    }
}

void rtPublishMasterPeaks(float left, float right)
{
    raiseMax(held().masterLeft, left);
    raiseMax(held().masterRight, right);
}

bool silentOutput()
{
    // Only the first character counts: an unset or empty variable, "0" and "01" give false, while
    // "1" and "no" give true.
    static const bool value = [] {
        const char* v = std::getenv("MORVELLAN_SILENT_OUTPUT");
        return v && *v && *v != '0';
    }();
    return value;
}

void rtApplySilenceGuard(float* output, unsigned long frameCount, bool offline)
{
    if (silentOutput() && output && !offline)
        std::memset(output, 0, sizeof(float) * 2 * frameCount);
}

void rtClearSlowestCall() { held().slowestCall.store(0, std::memory_order_relaxed); }

void raiseSlowestCall(const PluginCallTimer& timer)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - timer.start).count();
    const std::uint64_t high = ns < 0 ? 0 : (static_cast<std::uint64_t>(ns) >= 0xFFFFFFFFull ? 0xFFFFFFFFull : static_cast<std::uint64_t>(ns));
    // With the time on top, one integer comparison ranks calls by duration and the id travels in
    // the same atomic. A call of 5000 ns by plug-in 7 beats one of 4999 ns by any id; the id
    // decides only between equal times.
    const std::uint64_t value = (high << 32) | static_cast<std::uint32_t>(timer.pluginId);
    auto& slot = held().slowestCall;
    std::uint64_t cur = slot.load(std::memory_order_relaxed);
    while (value > cur && !slot.compare_exchange_weak(cur, value, std::memory_order_relaxed)) {
    }
}

std::uint64_t slowestCall() { return held().slowestCall.load(std::memory_order_relaxed); }

void rtRecordBlockTiming(unsigned long frameCount, std::uint64_t elapsedNs, bool offline, bool playing,
                         std::uint64_t processedBlocks)
{
    const int rate = sampleRate();
    if (rate <= 0)
        return;
    // The time the block may take: 480 frames at 48000 Hz give 10 ms, so 12 ms elapsed is a load
    // of 120.
    const double budgetMs = static_cast<double>(frameCount) * 1000.0 / rate;
    if (!(budgetMs > 0.0))
        return;
    double load = (static_cast<double>(elapsedNs) / 1e6) * 100.0 / budgetMs;
    if (load > 999.0)
        load = 999.0;
    // Truncates, so 100.9 becomes 100 and writes no record; 101 is the first load that does. The
    // load peak is raised in either case, offline blocks included.
    const auto loadPercent = static_cast<std::uint32_t>(load);
    HeldMeters& h = held();
    raiseMax(h.loadPeak, loadPercent);
    if (loadPercent < 101 || offline)
        return;
    const std::uint64_t slowest = h.slowestCall.load(std::memory_order_relaxed);
    const std::uint32_t w = h.overrunWrite.load(std::memory_order_relaxed);
    OverrunRecord& r = h.overruns[w % 64];
    r = OverrunRecord {};
    r.loadPercent = static_cast<std::int32_t>(loadPercent);
    r.deviceFrames = static_cast<std::int32_t>(frameCount);
    r.callbackMicros = micros(elapsedNs);
    r.slowestCallId = static_cast<std::uint32_t>(slowest & 0xFFFFFFFFu);
    const std::uint32_t slowestNs = static_cast<std::uint32_t>(slowest >> 32);
    r.slowestCallMicros = slowestNs == 0xFFFFFFFFu ? 4294967u : slowestNs / 1000u;
    r.playing = playing ? 1 : 0;
    r.blockCount = processedBlocks;
    // Must stay after the field writes: the release pairs with the acquire in takeOverrunRecords,
    // which makes those writes visible to the reader.
    h.overrunWrite.store(w + 1, std::memory_order_release);
}

OutputCounters& outputCounters()
{
    static OutputCounters c;
    return c;
}

std::uint64_t clippedSampleCount() { return outputCounters().clippedFrames.load(); }
std::uint32_t takeOutputPeakMilli() { return outputCounters().outputPeakMilli.exchange(0); }
std::uint64_t outputHoleCount() { return outputCounters().outputHoles.load(); }
std::uint32_t takeCallbackLoadPeak() { return held().loadPeak.exchange(0); }

ScopeCell* scopeMidRing() { return g_scopeMid; }
ScopeCell* scopeSideRing() { return g_scopeSide; }
std::atomic<std::uint32_t>& scopeWriteIndex() { return g_scopeIndex; }

void takeMasterPeaks(float* left, float* right)
{
    if (left)
        *left = held().masterLeft.exchange(0.0f);
    if (right)
        *right = held().masterRight.exchange(0.0f);
}

int takeChannelPeaks(float* out, int count)
{
    if (!out || count <= 0)
        return 0;
    const int n = count < kMaxChannels ? count : kMaxChannels;
    for (int i = 0; i < n; ++i)
        out[i] = held().channelPeak[i].exchange(0.0f);
    return n;
}

int takeChannelSidePeaks(float* left, float* right, int count)
{
    if (!left || !right || count <= 0)
        return 0;
    const int n = count < kMaxChannels ? count : kMaxChannels;
    for (int i = 0; i < n; ++i) {
        left[i] = held().channelPeakLeft[i].exchange(0.0f);
        right[i] = held().channelPeakRight[i].exchange(0.0f);
    }
    return n;
}

void rtCountSongWrap() { held().songWraps.fetch_add(1, std::memory_order_relaxed); }
std::uint32_t songWrapCount() { return held().songWraps.load(std::memory_order_relaxed); }
std::int32_t loopPassCount() { return static_cast<std::int32_t>(songWrapCount()); }

std::int32_t tuningCentsRemainder() { return globalTuningCents() % 100; }

// Adds up the clean and dirty private memory the kernel reports in kB. 0 means that the file could
// not be opened or had neither line.
std::uint64_t processPrivateBytes()
{
    std::FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
    if (!f)
        return 0;
    char line[256];
    std::uint64_t kb = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long v = 0;
        if (std::sscanf(line, "Private_Clean: %llu kB", &v) == 1 || std::sscanf(line, "Private_Dirty: %llu kB", &v) == 1) {
            kb += v;
            found = true;
        }
    }
    std::fclose(f);
    return found ? kb * 1024 : 0;
}

std::vector<float> scopeHistory()
{
    std::vector<float> out(kScopeLength);
    // Reading starts at the write index and wraps at the ring's end: with the index at 4095 the
    // cells come in the order 4095, 0, 1. Samples written during the copy can appear in it.
    const std::uint32_t w = g_scopeIndex.load(std::memory_order_acquire);
    for (int i = 0; i < kScopeLength; ++i)
        out[static_cast<std::size_t>(i)] = g_scopeMid[(w + static_cast<std::uint32_t>(i)) % kScopeLength].load(std::memory_order_relaxed);
    return out;
}

void scopeHistoryPair(std::vector<float>& mid, std::vector<float>& side)
{
    mid.resize(kScopeLength);
    side.resize(kScopeLength);
    // One index read serves both rings, so element i of mid and side comes from the same ring
    // position.
    const std::uint32_t w = g_scopeIndex.load(std::memory_order_acquire);
    for (int i = 0; i < kScopeLength; ++i) {
        const std::uint32_t k = (w + static_cast<std::uint32_t>(i)) % kScopeLength;
        mid[static_cast<std::size_t>(i)] = g_scopeMid[k].load(std::memory_order_relaxed);
        side[static_cast<std::size_t>(i)] = g_scopeSide[k].load(std::memory_order_relaxed);
    }
}

std::vector<float> takeChannelBlockPeaks()
{
    {
        // Only tries the lock, so a GUI poll does not wait while another thread holds the control
        // mutex; the sweep is left to a later call. The inner scope frees the mutex before the
        // peaks are copied.
        std::unique_lock<std::mutex> lock(controlMutex(), std::try_to_lock);
        if (lock.owns_lock())
            collectRetired();
    }
    std::vector<float> out(kMaxChannels);
    for (int c = 0; c < kMaxChannels; ++c)
        out[static_cast<std::size_t>(c)] = held().lastChannelPeak[c].exchange(0.0f);
    return out;
}

int takeOverrunRecords(OverrunRecord* records, int max)
{
    HeldMeters& h = held();
    const std::uint32_t w = h.overrunWrite.load(std::memory_order_acquire);
    // The unsigned difference stays right across counter overflow. If 70 records were written
    // since the last read, the oldest 6 have been overwritten, so reading skips to the 64 that
    // remain.
    if (w - h.overrunRead > 64)
        h.overrunRead = w - 64;
    int n = 0;
    // Records beyond max stay queued for the next call, and a null array takes none.
    while (h.overrunRead != w && records && n < max) {
        records[n++] = h.overruns[h.overrunRead % 64];
        ++h.overrunRead;
    }
    return n;
}

} // namespace engine

namespace {
const bool g_perfLogAtStart = [] {
    const char* v = std::getenv("MORVELLAN_PERFLOG");
    return v && std::strcmp(v, "1") == 0;
}();
}

void midiSlotsInit(MidiSlotsRecord& record, std::uint32_t value)
{
    record.value = value;
    // With the log off the slots keep their previous contents, so a reused record still holds its
    // old ones.
    if (g_perfLogAtStart)
        for (auto& slot : record.slots)
            slot = -1;
}
