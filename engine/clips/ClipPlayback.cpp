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

namespace engine {
namespace {

struct ContinuityEntry {
    std::int32_t clipId = 0;
    std::uint64_t nextOffset = 0;
    double nextSource = 0.0;
};
ContinuityEntry g_continuity[256];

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
        const ArrangementClip& c = list.clips[i];
        list.work[i].chainIndex = clipChainIndex(c.clipId);
        if (c.pan != 0.0 || applicableGain(c.gain) != 1.0f)
            stageOn = true;
    }
    const ChannelActivity& activity = channelActivity();
    const int v = activity.usedChannels;
    for (int k = 0; k < count; ++k) {
        const ArrangementClip& c = list.clips[static_cast<std::size_t>(list.selected[k])];
        ClipWork& w = list.work[static_cast<std::size_t>(list.selected[k])];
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
                            const ChannelActivity& activity, Peaks& peaks,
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
        l *= activity.panStartLeft[target] + (activity.panEndLeft[target] - activity.panStartLeft[target]) * x;
        r *= activity.panStartRight[target] + (activity.panEndRight[target] - activity.panStartRight[target]) * x;
        peaks.raise(target, l, r);
    }
    sumLeft += l;
    sumRight += r;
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
        renderClipFrame(list.clips[index], w, &w.knotCursor, activity, peaks, songFrame, transportGain, x, s, sumLeft,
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

/** Asks the caches for the sample data of frames [from, to) of every clip at
    once, so a range's first reads of each clip overlap instead of queueing. */
void prefetchClipData(const ClipListSnapshot& list, int selectedCount, std::uint64_t firstSongFrame,
                      std::uint32_t from, std::uint32_t to)
{
    const std::uint64_t a = firstSongFrame + from;
    const std::uint64_t b = firstSongFrame + to;
    for (int k = 0; k < selectedCount; ++k) {
        const auto index = static_cast<std::size_t>(list.selected[k]);
        const char* work = reinterpret_cast<const char*>(&list.work[index]);
        __builtin_prefetch(work);
        __builtin_prefetch(work + sizeof(ClipWork) - 1);
    }
    for (int k = 0; k < selectedCount; ++k) {
        const auto index = static_cast<std::size_t>(list.selected[k]);
        const ArrangementClip& c = list.clips[index];
        const ClipWork& w = list.work[index];
        if (w.windowEnd <= a || w.windowStart >= b || !c.samples || c.channels < 1)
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
void renderClipsRange(const ClipListSnapshot& list, int selectedCount, std::uint64_t firstSongFrame,
                      const float* transportGains, std::uint32_t frames, std::uint32_t from, std::uint32_t to,
                      std::uint32_t done, float inv, float* sumLeft, float* sumRight, float* peak, float* peakLeft,
                      float* peakRight)
{
    const ChannelActivity& activity = channelActivity();
    const std::uint64_t last = firstSongFrame + frames;
    prefetchClipData(list, selectedCount, firstSongFrame, from, to);
    for (int k = 0; k < selectedCount; ++k) {
        const auto index = static_cast<std::size_t>(list.selected[k]);
        const ArrangementClip& c = list.clips[index];
        ClipWork& w = list.work[index];
        if (w.windowEnd <= firstSongFrame || w.windowStart >= last)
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
        for (std::uint32_t s = a; s < b; ++s)
            renderClipFrame(c, w, &cursor, activity, span, firstSongFrame + s, transportGains[s],
                            static_cast<float>(done + s) * inv, s, sumLeft[s], sumRight[s]);
        if (b == clipTo && c.levelKnots)
            w.knotCursorNext = cursor;
        if (w.validTarget && !w.toInput && w.chainIndex < 0)
            mergePeaks(peak, peakLeft, peakRight, w.target, span);
    }
}

// Up to this many ranges per thread, so threads that start late or run slower take fewer.
constexpr int kRangesPerThread = 4;
constexpr int kMaxRanges = kRangesPerThread * (kMaxMixWorkers + 1);

struct SpanJob {
    const ClipListSnapshot* list = nullptr;
    int selectedCount = 0;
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
const std::int32_t* spanItems()
{
    static const auto items = [] {
        std::array<std::int32_t, kMaxRanges> a {};
        for (int i = 0; i < kMaxRanges; ++i)
            a[static_cast<std::size_t>(i)] = i;
        return a;
    }();
    return items.data();
}

void runSpanItem(void* context, int item, int threadIndex)
{
    const SpanJob& job = *static_cast<const SpanJob*>(context);
    RangePeaks& p = g_rangePeaks[threadIndex];
    const std::uint32_t from = job.bounds[item];
    const std::uint32_t to = job.bounds[item + 1];
    RangeSums& sums = g_rangeSums[threadIndex];
    std::memcpy(sums.left + from, job.sumLeft + from, sizeof(float) * (to - from));
    std::memcpy(sums.right + from, job.sumRight + from, sizeof(float) * (to - from));
    renderClipsRange(*job.list, job.selectedCount, job.firstSongFrame, job.transportGains, job.frames, from, to,
                     job.done, job.inv, sums.left, sums.right, p.peak, p.left, p.right);
    std::memcpy(job.sumLeft + from, sums.left + from, sizeof(float) * (to - from));
    std::memcpy(job.sumRight + from, sums.right + from, sizeof(float) * (to - from));
}

// A range is worth handing to another thread from about this many clip frames on.
constexpr std::uint64_t kClipFramesPerRange = 2048;
// Ranges start on 16-frame boundaries and hold at least 32 frames.
constexpr std::uint32_t kRangeAlign = 16;
constexpr std::uint32_t kMinRangeFrames = 32;

} // namespace

void rtRenderClipsSpan(const ClipListSnapshot& list, int selectedCount, std::uint64_t firstSongFrame,
                       const float* transportGains, std::uint32_t frames, std::uint32_t done, std::uint32_t frameCount,
                       float* sumLeft, float* sumRight)
{
    BlockPeaks& peaks = blockPeaks();
    const float inv = inverseFrames(frameCount);
    int peakTargets = 0; // direct-path targets lie below this
    for (int k = 0; k < selectedCount; ++k) {
        const auto index = static_cast<std::size_t>(list.selected[k]);
        const ClipWork& w = list.work[index];
        if (list.clips[index].levelKnots)
            list.work[index].knotCursorNext = w.knotCursor;
        if (w.validTarget && !w.toInput && w.chainIndex < 0)
            peakTargets = std::max(peakTargets, w.target + 1);
    }
    const int threads = rtOfflineMixThreads();
    int ranges = 1;
    if (threads > 1) {
        const std::uint64_t work = static_cast<std::uint64_t>(selectedCount) * frames;
        ranges = static_cast<int>(std::min<std::uint64_t>({ static_cast<std::uint64_t>(kRangesPerThread * threads),
                                                             work / kClipFramesPerRange, frames / kMinRangeFrames }));
    }
    if (ranges <= 1) {
        renderClipsRange(list, selectedCount, firstSongFrame, transportGains, frames, 0, frames, done, inv, sumLeft,
                         sumRight, peaks.peak, peaks.peakLeft, peaks.peakRight);
    } else {
        SpanJob& job = g_spanJob;
        job.list = &list;
        job.selectedCount = selectedCount;
        job.firstSongFrame = firstSongFrame;
        job.transportGains = transportGains;
        job.frames = frames;
        job.done = done;
        job.inv = inv;
        job.sumLeft = sumLeft;
        job.sumRight = sumRight;
        const std::uint32_t units = (frames + kRangeAlign - 1) / kRangeAlign;
        for (int r = 0; r <= ranges; ++r)
            job.bounds[r] = std::min(frames, static_cast<std::uint32_t>(units * static_cast<std::uint32_t>(r) / ranges) * kRangeAlign);
        const std::size_t peakBytes = sizeof(float) * static_cast<std::size_t>(peakTargets);
        for (int r = 0; r < threads; ++r) {
            std::memset(g_rangePeaks[r].peak, 0, peakBytes);
            std::memset(g_rangePeaks[r].left, 0, peakBytes);
            std::memset(g_rangePeaks[r].right, 0, peakBytes);
        }
        runItemsParallel(mixWorkerPool(), runSpanItem, &job, spanItems(), ranges, nullptr, nullptr);
        for (int r = 0; r < threads; ++r)
            for (int t = 0; t < peakTargets; ++t) {
                const RangePeaks& p = g_rangePeaks[r];
                peaks.peak[t] = maxOf(peaks.peak[t], p.peak[t]);
                peaks.peakLeft[t] = maxOf(peaks.peakLeft[t], p.left[t]);
                peaks.peakRight[t] = maxOf(peaks.peakRight[t], p.right[t]);
            }
    }
    // The cursors the ranges left become the clips' cursors.
    for (int k = 0; k < selectedCount; ++k) {
        const auto index = static_cast<std::size_t>(list.selected[k]);
        if (list.clips[index].levelKnots)
            list.work[index].knotCursor = list.work[index].knotCursorNext;
    }
}

} // namespace engine
