#include "engine/clips/ClipPlayback.h"

#include "engine/graph/ClipChains.h"

#include "engine/devices/DeviceState.h"
#include "engine/meters/Meters.h"
#include "engine/mixer/ChannelActivity.h"
#include "engine/offline/OfflineRender.h"
#include "engine/workers/MixWorkers.h"
#include "model/Curves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace engine {
namespace {

struct ContinuityEntry {
    std::int32_t clipId = 0;
    std::uint64_t nextOffset = 0;
    double nextSource = 0.0;
};
ContinuityEntry g_continuity[256];

void finishBatchOfOtherList(const ClipListSnapshot& list);

int effectiveSourceRate(const ArrangementClip& c, int rate) { return c.sourceRate < 1 ? rate : c.sourceRate; }
double effectiveSpeed(const ArrangementClip& c) { return c.speedRatio > 1e-6 ? c.speedRatio : 1.0; }

// A clip gain from 0 to 64 applies as given; anything else plays at 1.
float applicableGain(float gain) { return (std::isfinite(gain) && gain >= 0.0f && gain <= 64.0f) ? gain : 1.0f; }

} // namespace

float levelKnotGain(const ClipLevelKnots& knots, double pos, std::size_t* cursorPtr)
{
    const std::size_t size = knots.size();
    if (size == 0)
        return 1.0f;
    std::size_t local = 0;
    std::size_t& cursor = cursorPtr ? *cursorPtr : local;
    if (cursor > size)
        cursor = 0;
    if (cursor > 0 && pos < knots[cursor - 1].sourceFrame)
        cursor = 0;
    while (cursor < size && knots[cursor].sourceFrame <= pos)
        ++cursor;
    if (cursor == 0)
        return knots.front().gain;
    if (cursor == size)
        return knots.back().gain;
    const ClipLevelKnot& a = knots[cursor - 1];
    const ClipLevelKnot& b = knots[cursor];
    if (a.gain == b.gain || a.sourceFrame == b.sourceFrame)
        return b.gain;
    const double t = (pos - a.sourceFrame) / (b.sourceFrame - a.sourceFrame);
    return static_cast<float>(a.gain + (b.gain - a.gain) * t * t * (3.0 - 2.0 * t));
}

std::uint64_t rtComputeClipWindows(const ClipListSnapshot& list, std::uint64_t songFrame, std::uint32_t frameCount)
{
    finishBatchOfOtherList(list);
    const int rate = sampleRate();
    std::uint64_t latest = 0;
    const std::size_t n = list.clips.size();
    for (std::size_t i = 0; i < n; ++i) {
        const ArrangementClip& c = list.clips[i];
        ClipWork& w = list.work[i];
        // A snapshot's clips never change: window, fades and step follow from the rate alone.
        if (w.windowRate != rate) {
            const int srcRate = effectiveSourceRate(c, rate);
            const double speed = effectiveSpeed(c);
            const double start = std::llround(static_cast<double>(rate) * std::max(c.startSeconds, 0.0));
            w.windowStart = static_cast<std::uint64_t>(start);
            std::uint64_t length = c.sourceFrames;
            w.direct = srcRate == rate && speed == 1.0;
            if (!w.direct)
                length = static_cast<std::uint64_t>(static_cast<double>(c.sourceFrames) * rate / srcRate / speed);
            w.windowEnd = w.windowStart + length;
            w.fadeInFrames = c.fadeInSeconds > 0.0 ? std::min<std::uint64_t>(static_cast<std::uint64_t>(c.fadeInSeconds * rate), length) : 0;
            w.fadeOutFrames = c.fadeOutSeconds > 0.0 ? std::min<std::uint64_t>(static_cast<std::uint64_t>(c.fadeOutSeconds * rate), length) : 0;
            w.step = speed * srcRate / rate;
            w.windowRate = rate;
            w.anchorOffset = 1; // reset below
        }
        if (w.windowEnd > latest)
            latest = w.windowEnd;
        if (c.clipId != 0 && songFrame >= w.windowStart && songFrame < w.windowEnd) {
            const std::uint64_t offset = songFrame - w.windowStart;
            ContinuityEntry& e = g_continuity[static_cast<std::uint32_t>(c.clipId) & 0xFFu];
            w.anchorSource = (e.clipId == c.clipId && e.nextOffset == offset) ? e.nextSource
                                                                              : static_cast<double>(offset) * w.step;
            w.anchorOffset = offset;
            w.anchorExact = w.anchorSource == static_cast<double>(offset);
            e = { c.clipId, offset + frameCount, w.anchorSource + w.step * frameCount };
        } else if (w.anchorOffset != 0 || w.anchorSource != 0.0 || !w.anchorExact) {
            // Written only when set, so the records of clips outside the block stay unchanged.
            w.anchorOffset = 0;
            w.anchorSource = 0.0;
            w.anchorExact = true;
        }
    }
    return latest;
}

namespace {

/** The routing, volume and gains of a selected clip for the coming sub-block. */
void fillSelectedWork(const ArrangementClip& c, ClipWork& w, const ChannelActivity& activity, bool stageOn)
{
    const int v = activity.usedChannels;
    w.chainIndex = clipChainIndex(c.clipId);
    // Audibility, routing and fader volume hold for the whole device block.
    w.audible = isChannelAudible(c.channel);
    w.target = (c.outputChannel >= 0 && c.outputChannel < v) ? c.outputChannel : c.channel;
    w.validTarget = w.target >= 0 && w.target < kMaxChannels;
    w.toInput = w.validTarget && w.target < v && activity.hasInput[w.target];
    w.volume = channelVolumeAt(w.target, 0.0f);
    w.availableFrames = c.sourceFrames;
    if (c.samples && c.samples->reading)
        w.availableFrames = std::min<std::uint64_t>(
            c.sourceFrames, c.samples->reading->readyFrames.load(std::memory_order_acquire));
    if (w.validTarget && activity.anyGroupMask) {
        const ChannelMask& m = activity.groupMasks[w.target];
        for (int g = 0; g < kMaxChannels; ++g)
            if (m.test(g))
                w.volume *= channelVolumeAt(g, 0.0f);
    }
    if (stageOn) {
        w.clipGain = applicableGain(c.gain);
        panGains(c.pan, w.panLeft, w.panRight);
    } else {
        w.clipGain = 1.0f;
        w.panLeft = 1.0f;
        w.panRight = 1.0f;
    }
}

bool needsClipStage(const ArrangementClip& c) { return c.pan != 0.0 || applicableGain(c.gain) != 1.0f; }

} // namespace

int rtSelectClips(const ClipListSnapshot& list, std::uint64_t songFrame, std::uint32_t n, std::uint64_t songEndFrame)
{
    int count = 0;
    bool stageOn = false;
    const std::size_t total = list.clips.size();
    const std::uint64_t spanEnd = songFrame + n;
    for (std::size_t i = 0; i < total; ++i) {
        const ClipWork& w = list.work[i];
        if (w.windowEnd <= w.windowStart)
            continue;
        const bool overlaps = w.windowStart < spanEnd && w.windowEnd > songFrame;
        if (!overlaps && !(songEndFrame < spanEnd))
            continue;
        list.selected[count++] = static_cast<std::int32_t>(i);
        if (needsClipStage(list.clips[i]))
            stageOn = true;
    }
    const ChannelActivity& activity = channelActivity();
    for (int k = 0; k < count; ++k) {
        const auto index = static_cast<std::size_t>(list.selected[k]);
        fillSelectedWork(list.clips[index], list.work[index], activity, stageOn);
    }
    return count;
}

namespace {

// One frame of one selected clip at songFrame (steps 1 to 9 of the per-frame clip rules).
// Peaks of one clip's span, merged into the block peaks once at its end.
inline float maxOf(float a, float b) { return a > b ? a : b; }

struct SpanPeaks {
    float peak = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    void raise(int, float l, float r)
    {
        l = std::fabs(l);
        r = std::fabs(r);
        peak = maxOf(peak, maxOf(l, r));
        left = maxOf(left, l);
        right = maxOf(right, r);
    }
};

template <typename Peaks>
[[gnu::always_inline]] inline void renderClipFrame(const ArrangementClip& c, const ClipWork& w, std::size_t* knotCursor,
                            const float* pans, Peaks& peaks,
                            std::uint64_t songFrame, float transportGain, float x, std::uint32_t s,
                            float& sumLeft, float& sumRight)
{
    constexpr float kScale = 1.0f / 32767.0f;
    if (songFrame < w.windowStart || songFrame >= w.windowEnd || c.channels < 1 || !w.audible)
        return;
    const std::uint64_t offset = songFrame - w.windowStart;
    double pos;
    if (w.direct && w.anchorExact)
        pos = static_cast<double>(offset);
    else if (offset < w.anchorOffset)
        pos = static_cast<double>(offset) * w.step;
    else
        pos = w.anchorSource + static_cast<double>(offset - w.anchorOffset) * w.step;
    // Source positions are never negative, so truncation is the integer part.
    const auto whole = static_cast<std::int64_t>(pos);
    const auto i0 = static_cast<std::uint64_t>(whole);
    const float f = static_cast<float>(pos - static_cast<double>(whole));
    if (!c.samples || i0 >= c.sourceFrames)
        return;
    const std::uint64_t i1 = i0 + 1 < c.sourceFrames ? i0 + 1 : i0;
    if (i1 >= w.availableFrames)
        return; // not read from its file yet: silence
    const std::int16_t* data = c.samples->samples.data();
    const auto ch = static_cast<std::uint64_t>(c.channels);
    if ((i1 + 1) * ch > c.samples->samples.size())
        return; // data shorter than the frame count: silence
    float l;
    float r;
    if (c.channels == 1) {
        const float a = data[i0] * kScale;
        const float b = data[i1] * kScale;
        l = r = a + (b - a) * f;
    } else {
        const float la = data[i0 * ch] * kScale;
        const float lb = data[i1 * ch] * kScale;
        const float ra = data[i0 * ch + 1] * kScale;
        const float rb = data[i1 * ch + 1] * kScale;
        l = la + (lb - la) * f;
        r = ra + (rb - ra) * f;
    }
    float gain = 1.0f;
    if (w.fadeInFrames > 0 && offset < w.fadeInFrames)
        gain *= fades::curveGain(c.fadeInKind, static_cast<float>(offset) / static_cast<float>(w.fadeInFrames), c.fadeInBend);
    const std::uint64_t length = w.windowEnd - w.windowStart;
    if (w.fadeOutFrames > 0 && offset + w.fadeOutFrames >= length) {
        const std::uint64_t d = offset + w.fadeOutFrames - length;
        if (d >= w.fadeOutFrames)
            gain = 0.0f;
        else
            gain *= fades::curveGain(c.fadeOutKind, 1.0f - static_cast<float>(d) / static_cast<float>(w.fadeOutFrames), c.fadeOutBend);
    }
    if (c.levelKnots)
        gain *= levelKnotGain(*c.levelKnots, pos, knotCursor);
    gain *= transportGain;
    l *= gain * w.panLeft * w.clipGain;
    r *= gain * w.panRight * w.clipGain;

    if (w.chainIndex >= 0) {
        clipChainInputLeft(w.chainIndex)[s] += l;
        clipChainInputRight(w.chainIndex)[s] += r;
        return;
    }
    const int target = w.target;
    if (w.toInput) {
        channelInputLeft(target)[s] += l;
        channelInputRight(target)[s] += r;
        return;
    }
    l *= w.volume;
    r *= w.volume;
    if (w.validTarget) {
        l *= pans[0] + (pans[1] - pans[0]) * x;
        r *= pans[2] + (pans[3] - pans[2]) * x;
        peaks.raise(target, l, r);
    }
    sumLeft += l;
    sumRight += r;
}

/** The target's pan gains at the block's start and end: left start, left end, right start, right end. */
void targetPans(const ChannelActivity& activity, const ClipWork& w, float* pans)
{
    if (!w.validTarget)
        return;
    const int t = w.target;
    pans[0] = activity.panStartLeft[t];
    pans[1] = activity.panEndLeft[t];
    pans[2] = activity.panStartRight[t];
    pans[3] = activity.panEndRight[t];
}

inline float inverseFrames(std::uint32_t frameCount) { return frameCount > 0 ? 1.0f / static_cast<float>(frameCount) : 0.0f; }

} // namespace

void rtRenderClipsFrame(const ClipListSnapshot& list, int selectedCount, std::uint64_t songFrame,
                        float transportGain, std::uint32_t done, std::uint32_t s, std::uint32_t frameCount,
                        float& sumLeft, float& sumRight)
{
    const ChannelActivity& activity = channelActivity();
    BlockPeaks& peaks = blockPeaks();
    const float x = static_cast<float>(done + s) * inverseFrames(frameCount);
    for (int k = 0; k < selectedCount; ++k) {
        const auto index = static_cast<std::size_t>(list.selected[k]);
        ClipWork& w = list.work[index];
        float pans[4] = {};
        targetPans(activity, w, pans);
        renderClipFrame(list.clips[index], w, &w.knotCursor, pans, peaks, songFrame, transportGain, x, s, sumLeft,
                        sumRight);
    }
}

namespace {

/** Peaks of the direct-path targets of one thread's frame ranges. */
struct alignas(64) RangePeaks {
    float peak[kMaxChannels];
    float left[kMaxChannels];
    float right[kMaxChannels];
};

void mergePeaks(float* peak, float* left, float* right, int target, const SpanPeaks& span)
{
    peak[target] = maxOf(peak[target], span.peak);
    left[target] = maxOf(left[target], span.left);
    right[target] = maxOf(right[target], span.right);
}

/** A clip that sums into the frame sums (no clip chain, no channel input). */
inline bool onDirectPath(const ClipWork& w) { return w.chainIndex < 0 && !w.toInput; }

enum class ClipPath : std::uint8_t { all, direct, others };

/** The span's selection as a range renders it: every clip, or those on or off the direct path. */
struct SelectionClips {
    const ClipListSnapshot* list;
    int count;
    ClipPath path;
    const ArrangementClip& clip(int k) const { return list->clips[static_cast<std::size_t>(list->selected[k])]; }
    ClipWork& work(int k) const { return list->work[static_cast<std::size_t>(list->selected[k])]; }
    bool takes(const ClipWork& w) const { return path == ClipPath::all || (path == ClipPath::direct) == onDirectPath(w); }
    void pans(int k, float* p) const { targetPans(channelActivity(), work(k), p); }
};

/** A direct-path clip of a batch block: its work record as the block will have it,
    and what else its frames read, to check against the block when it comes. */
struct BatchClip {
    ClipWork work;
    std::int32_t index = 0;
    std::int32_t clipId = 0;
    const void* samples = nullptr;
    const void* knots = nullptr;
    float pans[4] = {};
};

struct BatchClips {
    const ClipListSnapshot* list;
    BatchClip* clips;
    int count;
    const ArrangementClip& clip(int k) const { return list->clips[static_cast<std::size_t>(clips[k].index)]; }
    ClipWork& work(int k) const { return clips[k].work; }
    bool takes(const ClipWork&) const { return true; }
    // Workers may still render a batch while the next block entry rewrites the channel pans.
    void pans(int k, float* p) const { std::memcpy(p, clips[k].pans, sizeof clips[k].pans); }
};

/** Asks the caches for the sample data of frames [from, to) of every clip at
    once, so a range's first reads of each clip overlap instead of queueing. */
template <typename Clips>
void prefetchClipData(const Clips& clips, std::uint64_t firstSongFrame, std::uint32_t from, std::uint32_t to)
{
    const std::uint64_t a = firstSongFrame + from;
    const std::uint64_t b = firstSongFrame + to;
    for (int k = 0; k < clips.count; ++k) {
        const char* work = reinterpret_cast<const char*>(&clips.work(k));
        __builtin_prefetch(work);
        __builtin_prefetch(work + sizeof(ClipWork) - 1);
    }
    for (int k = 0; k < clips.count; ++k) {
        const ArrangementClip& c = clips.clip(k);
        const ClipWork& w = clips.work(k);
        if (w.windowEnd <= a || w.windowStart >= b || !c.samples || c.channels < 1 || !clips.takes(w))
            continue;
        const std::uint64_t o0 = (a > w.windowStart ? a : w.windowStart) - w.windowStart;
        const std::uint64_t o1 = (b < w.windowEnd ? b : w.windowEnd) - w.windowStart;
        const auto ch = static_cast<std::uint64_t>(c.channels);
        const std::uint64_t s0 = std::min(static_cast<std::uint64_t>(static_cast<double>(o0) * w.step), c.sourceFrames);
        const std::uint64_t s1 = std::min(static_cast<std::uint64_t>(static_cast<double>(o1) * w.step) + 2, c.sourceFrames);
        const std::size_t size = c.samples->samples.size();
        const char* base = reinterpret_cast<const char*>(c.samples->samples.data());
        const std::size_t begin = std::min<std::size_t>(s0 * ch, size) * sizeof(std::int16_t);
        const std::size_t end = std::min<std::size_t>(s1 * ch, size) * sizeof(std::int16_t);
        for (std::size_t off = begin & ~std::size_t(63); off < end; off += 64)
            __builtin_prefetch(base + off);
    }
}

/** Frames [from, to) of a span, clip by clip. Every frame's sums take the clips
    in selection order whatever the range, so a span split into ranges over
    several threads sums exactly as one range does. */
template <typename Clips>
void renderClipsRange(const Clips& clips, std::uint64_t firstSongFrame, const float* transportGains,
                      std::uint32_t frames, std::uint32_t from, std::uint32_t to, std::uint32_t done, float inv,
                      float* sumLeft, float* sumRight, float* peak, float* peakLeft, float* peakRight)
{
    const std::uint64_t last = firstSongFrame + frames;
    prefetchClipData(clips, firstSongFrame, from, to);
    for (int k = 0; k < clips.count; ++k) {
        const ArrangementClip& c = clips.clip(k);
        ClipWork& w = clips.work(k);
        if (w.windowEnd <= firstSongFrame || w.windowStart >= last || !clips.takes(w))
            continue;
        const auto clipFrom = static_cast<std::uint32_t>(w.windowStart > firstSongFrame ? w.windowStart - firstSongFrame : 0);
        const auto clipTo = static_cast<std::uint32_t>(std::min(w.windowEnd, last) - firstSongFrame);
        const std::uint32_t a = std::max(clipFrom, from);
        const std::uint32_t b = std::min(clipTo, to);
        if (a >= b)
            continue;
        // Each range starts from the cursor of the span's start; the range that
        // holds the clip's last frame leaves its cursor for the next span.
        std::size_t cursor = w.knotCursor;
        SpanPeaks span;
        float pans[4] = {};
        clips.pans(k, pans);
        for (std::uint32_t s = a; s < b; ++s)
            renderClipFrame(c, w, &cursor, pans, span, firstSongFrame + s, transportGains[s],
                            static_cast<float>(done + s) * inv, s, sumLeft[s], sumRight[s]);
        if (b == clipTo && c.levelKnots)
            w.knotCursorNext = cursor;
        if (w.validTarget && onDirectPath(w))
            mergePeaks(peak, peakLeft, peakRight, w.target, span);
    }
}

// Up to this many ranges per thread, so threads that start late or run slower take fewer.
constexpr int kRangesPerThread = 4;
constexpr int kMaxRanges = kRangesPerThread * (kMaxMixWorkers + 1);

struct SpanJob {
    const ClipListSnapshot* list = nullptr;
    int selectedCount = 0;
    ClipPath path = ClipPath::all;
    std::uint64_t firstSongFrame = 0;
    const float* transportGains = nullptr;
    std::uint32_t frames = 0;
    std::uint32_t done = 0;
    float inv = 0.0f;
    float* sumLeft = nullptr;
    float* sumRight = nullptr;
    std::uint32_t bounds[kMaxRanges + 1] = {};
};

SpanJob g_spanJob;
// Each range sums into its own lines, copied in and out once, so neighbouring ranges never share a line.
struct alignas(64) RangeSums {
    float left[kBlockFrames];
    float right[kBlockFrames];
};
RangeSums g_rangeSums[kMaxMixWorkers + 1];
RangePeaks g_rangePeaks[kMaxMixWorkers + 1];

// An offline render's clips of the next blocks on the direct path render with the
// current block's in one pass (one hand-over for several blocks). A later block
// takes its part only when its clip work turned out as the batch assumed.
constexpr int kBatchFrames = 8192; // frames a batch aims at
constexpr int kBatchBlocks = 16;
constexpr int kBatchClips = 4096;
constexpr int kMaxBatchItems = kBatchBlocks * kMaxRanges + kMaxRanges;

struct BatchBlock {
    int items = 0;   // its items and, for the first block, the span's other clips
    int itemEnd = 0; // every item of the blocks up to this one lies below this
    std::uint64_t songFrame = 0;
    float gain = 0.0f; // every frame's transport gain after the first block
    int first = 0;     // into g_batchClips
    int count = 0;
    int peakTargets = 0;
    int ranges = 0;
    std::uint32_t bounds[kMaxRanges + 1] = {};
};

struct Batch {
    const ClipListSnapshot* list = nullptr;
    std::uint64_t publications = 0;
    std::uint32_t frames = 0;
    float inv = 0.0f;
    int threads = 0;
    int blocks = 0;
    int next = 0; // the block the next span takes
    const float* firstGains = nullptr;
    BatchBlock block[kBatchBlocks];
};

Batch g_batch;
BatchClip g_batchClips[kBatchClips];
std::int32_t g_candidates[kBatchClips];
ContinuityEntry g_batchContinuity[256];
struct alignas(64) BatchSums {
    float left[kBlockFrames];
    float right[kBlockFrames];
};
BatchSums g_batchSums[kBatchBlocks];
RangePeaks g_batchPeaks[kMaxMixWorkers + 1][kBatchBlocks];
float g_batchGains[kBlockFrames];
std::atomic<std::int32_t> g_blockDone[kBatchBlocks]; // items of each block done
std::int16_t g_itemBlock[kMaxBatchItems]; // -1: a range of the current block's other clips
std::int16_t g_itemRange[kMaxBatchItems];

const std::int32_t* itemIndices()
{
    static const auto items = [] {
        std::array<std::int32_t, kMaxBatchItems> a {};
        for (int i = 0; i < kMaxBatchItems; ++i)
            a[static_cast<std::size_t>(i)] = i;
        return a;
    }();
    return items.data();
}
const std::int32_t* const g_itemIndices = itemIndices();

void runSpanItem(void* context, int item, int threadIndex)
{
    const SpanJob& job = *static_cast<const SpanJob*>(context);
    RangePeaks& p = g_rangePeaks[threadIndex];
    const std::uint32_t from = job.bounds[item];
    const std::uint32_t to = job.bounds[item + 1];
    const SelectionClips clips { job.list, job.selectedCount, job.path };
    if (job.path == ClipPath::others) { // these never touch the frame sums
        renderClipsRange(clips, job.firstSongFrame, job.transportGains, job.frames, from, to, job.done, job.inv,
                         job.sumLeft, job.sumRight, p.peak, p.left, p.right);
        return;
    }
    RangeSums& sums = g_rangeSums[threadIndex];
    std::memcpy(sums.left + from, job.sumLeft + from, sizeof(float) * (to - from));
    std::memcpy(sums.right + from, job.sumRight + from, sizeof(float) * (to - from));
    renderClipsRange(clips, job.firstSongFrame, job.transportGains, job.frames, from, to, job.done, job.inv,
                     sums.left, sums.right, p.peak, p.left, p.right);
    std::memcpy(job.sumLeft + from, sums.left + from, sizeof(float) * (to - from));
    std::memcpy(job.sumRight + from, sums.right + from, sizeof(float) * (to - from));
}

void runBatchItem(void*, int item, int threadIndex)
{
    const int b = g_itemBlock[item];
    if (b < 0) {
        runSpanItem(&g_spanJob, g_itemRange[item], threadIndex);
        g_blockDone[0].fetch_add(1, std::memory_order_release);
        return;
    }
    const Batch& batch = g_batch;
    const BatchBlock& block = batch.block[b];
    const int r = g_itemRange[item];
    RangePeaks& p = g_batchPeaks[threadIndex][b];
    // Ranges start on 64-byte lines of the block's own sums: no thread shares a line.
    renderClipsRange(BatchClips { batch.list, g_batchClips + block.first, block.count }, block.songFrame,
                     b == 0 ? batch.firstGains : g_batchGains, batch.frames, block.bounds[r], block.bounds[r + 1], 0,
                     batch.inv, g_batchSums[b].left, g_batchSums[b].right, p.peak, p.left, p.right);
    g_blockDone[b].fetch_add(1, std::memory_order_release);
}

/** Waits until block b of the batch is rendered, taking its items that no worker took yet. */
void waitForBatchBlock(int b)
{
    MixWorkerPool& pool = mixWorkerPool();
    const BatchBlock& block = g_batch.block[b];
    while (g_blockDone[b].load(std::memory_order_acquire) < block.items) {
        if (!runItemBelow(pool, block.itemEnd)) {
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
        }
    }
}

void finishBatchOfOtherList(const ClipListSnapshot& list)
{
    // Workers may still render blocks ahead from the batch's list: done before it can be retired.
    if (g_batch.list != &list)
        finishItemsParallel(mixWorkerPool());
}

// A range is worth handing to another thread from about this many clip frames on.
constexpr std::uint64_t kClipFramesPerRange = 2048;
// Ranges start on 16-frame boundaries and hold at least 32 frames.
constexpr std::uint32_t kRangeAlign = 16;
constexpr std::uint32_t kMinRangeFrames = 32;

int rangeCount(int threads, std::uint64_t clipFrames, std::uint32_t frames, int perThread)
{
    return static_cast<int>(std::min<std::uint64_t>(
        { static_cast<std::uint64_t>(perThread), clipFrames / kClipFramesPerRange, frames / kMinRangeFrames,
          static_cast<std::uint64_t>(kMaxRanges) }))
        * (threads > 1 ? 1 : 0);
}

void splitRanges(std::uint32_t* bounds, int ranges, std::uint32_t frames)
{
    const std::uint32_t units = (frames + kRangeAlign - 1) / kRangeAlign;
    for (int r = 0; r <= ranges; ++r)
        bounds[r] = std::min(frames, static_cast<std::uint32_t>(units * static_cast<std::uint32_t>(r) / ranges) * kRangeAlign);
}

void mergeRangePeaks(BlockPeaks& peaks, const RangePeaks& p, int targets)
{
    for (int t = 0; t < targets; ++t) {
        peaks.peak[t] = maxOf(peaks.peak[t], p.peak[t]);
        peaks.peakLeft[t] = maxOf(peaks.peakLeft[t], p.left[t]);
        peaks.peakRight[t] = maxOf(peaks.peakRight[t], p.right[t]);
    }
}

void clearRangePeaks(RangePeaks& p, int targets)
{
    const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(targets);
    std::memset(p.peak, 0, bytes);
    std::memset(p.left, 0, bytes);
    std::memset(p.right, 0, bytes);
}

/** Fills the span job for the ranges of path's clips; returns the number of ranges. */
int prepareSpanJob(const ClipListSnapshot& list, int selectedCount, ClipPath path, int pathClips,
                   std::uint64_t firstSongFrame, const float* transportGains, std::uint32_t frames,
                   std::uint32_t done, float inv, float* sumLeft, float* sumRight, int threads)
{
    const int ranges = std::max(1, rangeCount(threads, static_cast<std::uint64_t>(pathClips) * frames, frames,
                                              kRangesPerThread * threads));
    SpanJob& job = g_spanJob;
    job.list = &list;
    job.selectedCount = selectedCount;
    job.path = path;
    job.firstSongFrame = firstSongFrame;
    job.transportGains = transportGains;
    job.frames = frames;
    job.done = done;
    job.inv = inv;
    job.sumLeft = sumLeft;
    job.sumRight = sumRight;
    splitRanges(job.bounds, ranges, frames);
    return ranges;
}

/** The span's clips of path, in ranges over the threads. */
void renderSelection(const ClipListSnapshot& list, int selectedCount, ClipPath path, int pathClips,
                     std::uint64_t firstSongFrame, const float* transportGains, std::uint32_t frames,
                     std::uint32_t done, float inv, float* sumLeft, float* sumRight, int threads, int peakTargets)
{
    BlockPeaks& peaks = blockPeaks();
    const int ranges = prepareSpanJob(list, selectedCount, path, pathClips, firstSongFrame, transportGains, frames,
                                      done, inv, sumLeft, sumRight, threads);
    if (ranges <= 1) {
        renderClipsRange(SelectionClips { &list, selectedCount, path }, firstSongFrame, transportGains, frames, 0,
                         frames, done, inv, sumLeft, sumRight, peaks.peak, peaks.peakLeft, peaks.peakRight);
        return;
    }
    for (int r = 0; r < threads; ++r)
        clearRangePeaks(g_rangePeaks[r], peakTargets);
    runItemsParallel(mixWorkerPool(), runSpanItem, &g_spanJob, g_itemIndices, ranges, nullptr, nullptr);
    for (int r = 0; r < threads; ++r)
        mergeRangePeaks(peaks, g_rangePeaks[r], peakTargets);
}

template <typename T>
bool sameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

/** The fields of a work record the frames read. */
bool sameWork(const ClipWork& a, const ClipWork& b)
{
    return a.windowStart == b.windowStart && a.windowEnd == b.windowEnd && a.fadeInFrames == b.fadeInFrames
        && a.fadeOutFrames == b.fadeOutFrames && a.anchorOffset == b.anchorOffset
        && sameBits(a.anchorSource, b.anchorSource) && a.anchorExact == b.anchorExact && sameBits(a.step, b.step)
        && a.direct == b.direct && sameBits(a.clipGain, b.clipGain) && sameBits(a.panLeft, b.panLeft)
        && sameBits(a.panRight, b.panRight) && a.chainIndex == b.chainIndex && a.availableFrames == b.availableFrames
        && a.audible == b.audible && a.toInput == b.toInput && a.validTarget == b.validTarget && a.target == b.target
        && sameBits(a.volume, b.volume);
}

void recordClip(BatchClip& bc, const ArrangementClip& c, const ChannelActivity& activity, std::int32_t index)
{
    bc.index = index;
    bc.clipId = c.clipId;
    bc.samples = c.samples.get();
    bc.knots = c.levelKnots.get();
    targetPans(activity, bc.work, bc.pans);
}

bool sameClip(const BatchClip& bc, const ArrangementClip& c, const ClipWork& w, const ChannelActivity& activity,
              std::int32_t index)
{
    if (bc.index != index || bc.clipId != c.clipId || bc.samples != c.samples.get() || bc.knots != c.levelKnots.get()
        || !sameWork(bc.work, w))
        return false;
    if (!w.validTarget)
        return true;
    const int t = w.target;
    return sameBits(bc.pans[0], activity.panStartLeft[t]) && sameBits(bc.pans[1], activity.panEndLeft[t])
        && sameBits(bc.pans[2], activity.panStartRight[t]) && sameBits(bc.pans[3], activity.panEndRight[t]);
}

bool startsSilent(const float* left, const float* right, std::uint32_t frames)
{
    std::uint32_t bits = 0;
    for (std::uint32_t s = 0; s < frames; ++s) {
        std::uint32_t l;
        std::uint32_t r;
        std::memcpy(&l, left + s, sizeof l);
        std::memcpy(&r, right + s, sizeof r);
        bits |= l | r;
    }
    return bits == 0;
}

/** The batch's next block for this span, when the span's direct-path clip work is
    exactly what the batch rendered it with: its sums and peaks, and true. */
bool takeBatchBlock(const ClipListSnapshot& list, int selectedCount, std::uint64_t firstSongFrame,
                    const float* transportGains, std::uint32_t frames, float* sumLeft, float* sumRight)
{
    Batch& batch = g_batch;
    if (batch.next >= batch.blocks)
        return false;
    const int b = batch.next;
    const int blocks = batch.blocks;
    const BatchBlock& block = batch.block[b];
    batch.blocks = 0; // stale from here unless this span takes its block
    if (batch.list != &list || batch.publications != clipListPublications() || batch.frames != frames
        || block.songFrame != firstSongFrame)
        return false;
    for (std::uint32_t s = 0; s < frames; ++s)
        if (!sameBits(transportGains[s], block.gain))
            return false;
    const ChannelActivity& activity = channelActivity();
    int m = 0;
    for (int k = 0; k < selectedCount; ++k) {
        const auto index = list.selected[k];
        const ClipWork& w = list.work[static_cast<std::size_t>(index)];
        if (!onDirectPath(w))
            continue;
        if (m >= block.count
            || !sameClip(g_batchClips[block.first + m], list.clips[static_cast<std::size_t>(index)], w, activity, index))
            return false;
        ++m;
    }
    if (m != block.count)
        return false;
    waitForBatchBlock(b);
    std::memcpy(sumLeft, g_batchSums[b].left, sizeof(float) * frames);
    std::memcpy(sumRight, g_batchSums[b].right, sizeof(float) * frames);
    BlockPeaks& peaks = blockPeaks();
    for (int r = 0; r < batch.threads; ++r)
        mergeRangePeaks(peaks, g_batchPeaks[r][b], block.peakTargets);
    batch.blocks = blocks;
    batch.next = b + 1;
    return true;
}

/** Anchors of a clip at the start of a block, as the block entry sets them. */
void anchorAt(const ArrangementClip& c, ClipWork& w, std::uint64_t songFrame, std::uint32_t frameCount,
              ContinuityEntry* table)
{
    if (c.clipId != 0 && songFrame >= w.windowStart && songFrame < w.windowEnd) {
        const std::uint64_t offset = songFrame - w.windowStart;
        ContinuityEntry& e = table[static_cast<std::uint32_t>(c.clipId) & 0xFFu];
        w.anchorSource = (e.clipId == c.clipId && e.nextOffset == offset) ? e.nextSource
                                                                          : static_cast<double>(offset) * w.step;
        w.anchorOffset = offset;
        w.anchorExact = w.anchorSource == static_cast<double>(offset);
        e = { c.clipId, offset + frameCount, w.anchorSource + w.step * frameCount };
    } else {
        w.anchorOffset = 0;
        w.anchorSource = 0.0;
        w.anchorExact = true;
    }
}

/** Builds a batch from the current span (block 0) and the blocks that follow it as
    they will be if nothing changes, and renders its direct-path clips, with the
    current span's other clips, in one pass. */
void runBatch(const ClipListSnapshot& list, int selectedCount, std::uint64_t firstSongFrame,
              const float* transportGains, std::uint32_t frames, float inv, float* sumLeft, float* sumRight,
              int threads, int others)
{
    finishItemsParallel(mixWorkerPool()); // the last batch's blocks ahead
    Batch& batch = g_batch;
    const ChannelActivity& activity = channelActivity();
    batch.list = &list;
    batch.publications = clipListPublications();
    batch.frames = frames;
    batch.inv = inv;
    batch.threads = threads;
    batch.firstGains = transportGains;
    batch.next = 1;
    const int wanted = std::clamp(kBatchFrames / static_cast<int>(frames), 1, kBatchBlocks);

    // Block 0: the span's own work records.
    int used = 0;
    BatchBlock& first = batch.block[0];
    first.songFrame = firstSongFrame;
    first.first = 0;
    first.peakTargets = 0;
    for (int k = 0; k < selectedCount && used < kBatchClips; ++k) {
        const auto index = list.selected[k];
        const ClipWork& w = list.work[static_cast<std::size_t>(index)];
        if (!onDirectPath(w))
            continue;
        BatchClip& bc = g_batchClips[used++];
        bc.work = w;
        recordClip(bc, list.clips[static_cast<std::size_t>(index)], activity, index);
        if (w.validTarget)
            first.peakTargets = std::max(first.peakTargets, w.target + 1);
    }
    first.count = used;
    int blocks = 1;

    // The blocks after it: every frame plays at the span's last transport gain, the
    // anchors follow on from the block entry's, routing and volumes stay.
    if (wanted > 1) {
        const float gain = transportGains[frames - 1];
        for (std::uint32_t s = 0; s < frames; ++s)
            g_batchGains[s] = gain;
        std::memcpy(g_batchContinuity, g_continuity, sizeof g_continuity);
        const std::uint64_t from = firstSongFrame + frames;
        const std::uint64_t to = firstSongFrame + static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(wanted);
        int candidates = 0;
        const std::size_t total = list.clips.size();
        for (std::size_t i = 0; i < total && candidates < kBatchClips; ++i) {
            const ClipWork& w = list.work[i];
            if (w.windowEnd > w.windowStart && w.windowStart < to && w.windowEnd > from)
                g_candidates[candidates++] = static_cast<std::int32_t>(i);
        }
        for (int b = 1; b < wanted; ++b) {
            const std::uint64_t songFrame = firstSongFrame + static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(b);
            const std::uint64_t spanEnd = songFrame + frames;
            bool stageOn = false;
            for (int k = 0; k < candidates; ++k) {
                const ClipWork& w = list.work[static_cast<std::size_t>(g_candidates[k])];
                if (w.windowStart < spanEnd && w.windowEnd > songFrame
                    && needsClipStage(list.clips[static_cast<std::size_t>(g_candidates[k])]))
                    stageOn = true;
            }
            BatchBlock& block = batch.block[b];
            block.songFrame = songFrame;
            block.gain = gain;
            block.first = used;
            block.peakTargets = 0;
            bool full = false;
            for (int k = 0; k < candidates; ++k) {
                const auto index = static_cast<std::size_t>(g_candidates[k]);
                const ClipWork& w = list.work[index];
                if (!(w.windowStart < spanEnd && w.windowEnd > songFrame))
                    continue;
                if (used >= kBatchClips) {
                    full = true;
                    break;
                }
                const ArrangementClip& c = list.clips[index];
                BatchClip& bc = g_batchClips[used];
                bc.work = w;
                anchorAt(c, bc.work, songFrame, frames, g_batchContinuity);
                fillSelectedWork(c, bc.work, activity, stageOn);
                if (!onDirectPath(bc.work))
                    continue;
                recordClip(bc, c, activity, static_cast<std::int32_t>(index));
                if (bc.work.validTarget)
                    block.peakTargets = std::max(block.peakTargets, bc.work.target + 1);
                ++used;
            }
            if (full)
                break;
            block.count = used - block.first;
            blocks = b + 1;
        }
    }
    batch.blocks = blocks;

    // Items: the ranges of the span's other clips, then each block's ranges.
    int items = 0;
    if (others > 0) {
        const int ranges = prepareSpanJob(list, selectedCount, ClipPath::others, others, firstSongFrame,
                                          transportGains, frames, 0, inv, sumLeft, sumRight, threads);
        for (int r = 0; r < ranges; ++r) {
            g_itemBlock[items] = -1;
            g_itemRange[items++] = static_cast<std::int16_t>(r);
        }
    }
    const int perBlock = std::max(1, (kRangesPerThread * threads + blocks - 1) / blocks);
    for (int b = 0; b < blocks; ++b) {
        BatchBlock& block = batch.block[b];
        block.ranges = std::max(1, rangeCount(threads, static_cast<std::uint64_t>(block.count) * frames, frames, perBlock));
        splitRanges(block.bounds, block.ranges, frames);
        std::memset(g_batchSums[b].left, 0, sizeof(float) * frames);
        std::memset(g_batchSums[b].right, 0, sizeof(float) * frames);
        for (int r = 0; r < threads; ++r)
            clearRangePeaks(g_batchPeaks[r][b], block.peakTargets);
        for (int r = 0; r < block.ranges; ++r) {
            g_itemBlock[items] = static_cast<std::int16_t>(b);
            g_itemRange[items++] = static_cast<std::int16_t>(r);
        }
        block.items = b == 0 ? items : block.ranges;
        block.itemEnd = items;
        g_blockDone[b].store(0, std::memory_order_relaxed);
    }
    // The blocks ahead go on rendering on the workers while this block goes on.
    startItemsParallel(mixWorkerPool(), runBatchItem, nullptr, g_itemIndices, items);
    waitForBatchBlock(0);

    std::memcpy(sumLeft, g_batchSums[0].left, sizeof(float) * frames);
    std::memcpy(sumRight, g_batchSums[0].right, sizeof(float) * frames);
    BlockPeaks& peaks = blockPeaks();
    for (int r = 0; r < threads; ++r)
        mergeRangePeaks(peaks, g_batchPeaks[r][0], first.peakTargets);
}

} // namespace

void rtRenderClipsSpan(const ClipListSnapshot& list, int selectedCount, std::uint64_t firstSongFrame,
                       const float* transportGains, std::uint32_t frames, std::uint32_t done, std::uint32_t frameCount,
                       float* sumLeft, float* sumRight)
{
    const float inv = inverseFrames(frameCount);
    int peakTargets = 0; // direct-path targets lie below this
    int others = 0;      // clips off the direct path
    for (int k = 0; k < selectedCount; ++k) {
        const auto index = static_cast<std::size_t>(list.selected[k]);
        const ClipWork& w = list.work[index];
        if (list.clips[index].levelKnots)
            list.work[index].knotCursorNext = w.knotCursor;
        if (!onDirectPath(w))
            ++others;
        else if (w.validTarget)
            peakTargets = std::max(peakTargets, w.target + 1);
    }
    const int threads = rtOfflineMixThreads();
    // Batches take whole blocks whose sums start silent (the callback's own spans).
    const bool batched = threads > 1 && done == 0 && frames == frameCount && frames > 0
        && startsSilent(sumLeft, sumRight, frames);
    if (batched && takeBatchBlock(list, selectedCount, firstSongFrame, transportGains, frames, sumLeft, sumRight)) {
        if (others > 0)
            renderSelection(list, selectedCount, ClipPath::others, others, firstSongFrame, transportGains, frames, done,
                            inv, sumLeft, sumRight, threads, 0);
    } else if (batched) {
        runBatch(list, selectedCount, firstSongFrame, transportGains, frames, inv, sumLeft, sumRight, threads, others);
    } else {
        renderSelection(list, selectedCount, ClipPath::all, selectedCount, firstSongFrame, transportGains, frames, done,
                        inv, sumLeft, sumRight, threads, peakTargets);
    }
    // The cursors the ranges left become the clips' cursors.
    for (int k = 0; k < selectedCount; ++k) {
        const auto index = static_cast<std::size_t>(list.selected[k]);
        if (list.clips[index].levelKnots)
            list.work[index].knotCursor = list.work[index].knotCursorNext;
    }
}

} // namespace engine
