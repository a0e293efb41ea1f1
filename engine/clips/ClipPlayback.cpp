#include "engine/clips/ClipPlayback.h"

#include "engine/graph/ClipChains.h"

#include "engine/devices/DeviceState.h"
#include "engine/meters/Meters.h"
#include "engine/mixer/ChannelActivity.h"
#include "engine/offline/OfflineRender.h"
#include "engine/workers/MixWorkers.h"
#include "model/Curves.h"
#include "platform/FutexWord.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>

#include <sched.h>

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

void endStreamOfOtherList(const ClipListSnapshot& list);

int effectiveSourceRate(const ArrangementClip& c, int rate) { return c.sourceRate < 1 ? rate : c.sourceRate; }
double effectiveSpeed(const ArrangementClip& c) { return c.speedRatio > 1e-6 ? c.speedRatio : 1.0; }

// A clip gain from 0 to 64 applies as given; anything else plays at 1.
float applicableGain(float gain) { return (std::isfinite(gain) && gain >= 0.0f && gain <= 64.0f) ? gain : 1.0f; }

/** A clip's anchors at the start of a block from songFrame, following on from the
    table's record of the clip's last block. */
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
    } else if (w.anchorOffset != 0 || w.anchorSource != 0.0 || !w.anchorExact) {
        // Written only when set, so the records of clips outside the block stay unchanged.
        w.anchorOffset = 0;
        w.anchorSource = 0.0;
        w.anchorExact = true;
    }
}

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
    endStreamOfOtherList(list);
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
        anchorAt(c, w, songFrame, frameCount, g_continuity);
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

/** The source position of the frame offset frames into the clip's window. */
[[gnu::always_inline]] inline double sourcePosition(const ClipWork& w, std::uint64_t offset)
{
    if (w.direct && w.anchorExact)
        return static_cast<double>(offset);
    if (offset < w.anchorOffset)
        return static_cast<double>(offset) * w.step;
    return w.anchorSource + static_cast<double>(offset - w.anchorOffset) * w.step;
}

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
    const double pos = sourcePosition(w, offset);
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

/** A direct-path clip of a streamed block: its work record as the block will have it,
    and what else its frames read, to check against the block when it comes. */
struct StreamClip {
    ClipWork work;
    std::int32_t index = 0;
    std::int32_t clipId = 0;
    const void* samples = nullptr;
    const void* knots = nullptr;
    float pans[4] = {};
};

struct StreamClips {
    const ClipListSnapshot* list;
    StreamClip* clips;
    int count;
    const ArrangementClip& clip(int k) const { return list->clips[static_cast<std::size_t>(clips[k].index)]; }
    ClipWork& work(int k) const { return clips[k].work; }
    bool takes(const ClipWork&) const { return true; }
    // Workers may still render a block while the next block entry rewrites the channel pans.
    void pans(int k, float* p) const { std::memcpy(p, clips[k].pans, sizeof clips[k].pans); }
};

// The block path of a clip without level knots: sample values a chunk at a time,
// then gain, pan and sum over whole runs of frames. Every frame's operations come
// in the same order as in renderClipFrame, so the sums are the same to the bit.
constexpr std::uint32_t kChunkFrames = 256;

/** The fade gain at offset as renderClipFrame forms it before the transport gain. */
inline float fadeGainAt(const ArrangementClip& c, const ClipWork& w, std::uint64_t offset)
{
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
    return gain;
}

struct ClipBlock {
    const ArrangementClip& c;
    const ClipWork& w;
    const float* pans;
    std::uint64_t firstSongFrame;
    const float* transportGains;
    std::uint32_t done;
    float inv;
    float* sumLeft;
    float* sumRight;
};

#if defined(__x86_64__)
// Eight frames at a time where the processor has AVX2: the same operations in the
// same order as the four-lane loops below (no fused multiply-add), so the same bits.
const bool g_avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

struct DirectStage {
    float pl, pr, cg, vol, p0, pd, p2, pe, inv;
    std::uint32_t x0;
    bool panned;
};

/** The direct-path stage of frames [0, n & ~7); returns the frames done and raises the peaks. */
[[gnu::target("avx2")]] std::uint32_t stageDirectAvx2(const DirectStage& d, const float* l, const float* r,
                                                      const float* g, std::uint32_t n, float* outLeft,
                                                      float* outRight, float& peakLeft, float& peakRight)
{
    const __m256 vpl = _mm256_set1_ps(d.pl), vpr = _mm256_set1_ps(d.pr), vcg = _mm256_set1_ps(d.cg);
    const __m256 vvol = _mm256_set1_ps(d.vol);
    const __m256 vp0 = _mm256_set1_ps(d.p0), vpd = _mm256_set1_ps(d.pd), vp2 = _mm256_set1_ps(d.p2), vpe = _mm256_set1_ps(d.pe);
    const __m256 vinv = _mm256_set1_ps(d.inv);
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    __m256 ml = _mm256_setzero_ps(), mr = _mm256_setzero_ps();
    __m256i xi = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(d.x0)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i eight = _mm256_set1_epi32(8);
    std::uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 vg = _mm256_loadu_ps(g + i);
        __m256 vl = _mm256_mul_ps(_mm256_loadu_ps(l + i), _mm256_mul_ps(_mm256_mul_ps(vg, vpl), vcg));
        __m256 vr = _mm256_mul_ps(_mm256_loadu_ps(r + i), _mm256_mul_ps(_mm256_mul_ps(vg, vpr), vcg));
        vl = _mm256_mul_ps(vl, vvol);
        vr = _mm256_mul_ps(vr, vvol);
        if (d.panned) {
            const __m256 x = _mm256_mul_ps(_mm256_cvtepi32_ps(xi), vinv);
            vl = _mm256_mul_ps(vl, _mm256_add_ps(vp0, _mm256_mul_ps(vpd, x)));
            vr = _mm256_mul_ps(vr, _mm256_add_ps(vp2, _mm256_mul_ps(vpe, x)));
            ml = _mm256_max_ps(ml, _mm256_and_ps(vl, absMask));
            mr = _mm256_max_ps(mr, _mm256_and_ps(vr, absMask));
        }
        xi = _mm256_add_epi32(xi, eight);
        _mm256_storeu_ps(outLeft + i, _mm256_add_ps(_mm256_loadu_ps(outLeft + i), vl));
        _mm256_storeu_ps(outRight + i, _mm256_add_ps(_mm256_loadu_ps(outRight + i), vr));
    }
    alignas(32) float lanes[16];
    _mm256_store_ps(lanes, ml);
    _mm256_store_ps(lanes + 8, mr);
    for (int j = 0; j < 8; ++j) {
        peakLeft = maxOf(peakLeft, lanes[j]);
        peakRight = maxOf(peakRight, lanes[8 + j]);
    }
    return i;
}

/** Sample values of frames [0, n & ~7) from source frame i0 of mono or stereo data; returns the frames done. */
[[gnu::target("avx2")]] std::uint32_t directSamplesAvx2(const std::int16_t* data, int channels, std::uint64_t i0,
                                                        std::uint32_t n, float* l, float* r)
{
    const __m256 vs = _mm256_set1_ps(1.0f / 32767.0f);
    std::uint32_t i = 0;
    if (channels == 1) {
        const std::int16_t* src = data + i0;
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            _mm256_storeu_ps(l + i, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(v)), vs));
        }
    } else if (channels == 2) {
        const std::int16_t* src = data + i0 * 2;
        for (; i + 8 <= n; i += 8) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i));
            _mm256_storeu_ps(l + i, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16)), vs));
            _mm256_storeu_ps(r + i, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srai_epi32(v, 16)), vs));
        }
    }
    return i;
}

/** The interpolated sample values of frames [0, n & ~7) of a checked chunk (see
    interpolatedChunk); a stereo frame is read as one 32-bit word. */
[[gnu::target("avx2")]] std::uint32_t interpolatedAvx2(const std::int16_t* data, int channels, double anchorSource,
                                                       double stepSize, std::int32_t d0, std::int32_t lastIndex,
                                                       std::uint32_t n, float* l, float* r)
{
    const __m256d anchor = _mm256_set1_pd(anchorSource);
    const __m256d step = _mm256_set1_pd(stepSize);
    const __m256 scale = _mm256_set1_ps(1.0f / 32767.0f);
    const int* base = reinterpret_cast<const int*>(data);
    std::uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i dLo = _mm_add_epi32(_mm_set1_epi32(d0 + static_cast<std::int32_t>(i)), _mm_setr_epi32(0, 1, 2, 3));
        const __m128i dHi = _mm_add_epi32(dLo, _mm_set1_epi32(4));
        const __m256d posLo = _mm256_add_pd(anchor, _mm256_mul_pd(_mm256_cvtepi32_pd(dLo), step));
        const __m256d posHi = _mm256_add_pd(anchor, _mm256_mul_pd(_mm256_cvtepi32_pd(dHi), step));
        const __m128i wholeLo = _mm256_cvttpd_epi32(posLo);
        const __m128i wholeHi = _mm256_cvttpd_epi32(posHi);
        const __m128 fLo = _mm256_cvtpd_ps(_mm256_sub_pd(posLo, _mm256_cvtepi32_pd(wholeLo)));
        const __m128 fHi = _mm256_cvtpd_ps(_mm256_sub_pd(posHi, _mm256_cvtepi32_pd(wholeHi)));
        const __m256 f = _mm256_set_m128(fHi, fLo);
        const __m256i i0 = _mm256_set_m128i(wholeHi, wholeLo);
        // Loads one by one: the gather instruction is slower than them on some processors.
        alignas(32) std::int32_t x[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(x), i0);
        auto next = [lastIndex](std::int32_t j) { return j < lastIndex ? j + 1 : j; };
        if (channels == 2) {
            auto at = [base](std::int32_t j) { return base[j]; };
            const __m256i va = _mm256_setr_epi32(at(x[0]), at(x[1]), at(x[2]), at(x[3]), at(x[4]), at(x[5]), at(x[6]), at(x[7]));
            const __m256i vb = _mm256_setr_epi32(at(next(x[0])), at(next(x[1])), at(next(x[2])), at(next(x[3])),
                                                 at(next(x[4])), at(next(x[5])), at(next(x[6])), at(next(x[7])));
            const __m256 la = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(va, 16), 16)), scale);
            const __m256 lb = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(vb, 16), 16)), scale);
            const __m256 ra = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srai_epi32(va, 16)), scale);
            const __m256 rb = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srai_epi32(vb, 16)), scale);
            _mm256_storeu_ps(l + i, _mm256_add_ps(la, _mm256_mul_ps(_mm256_sub_ps(lb, la), f)));
            _mm256_storeu_ps(r + i, _mm256_add_ps(ra, _mm256_mul_ps(_mm256_sub_ps(rb, ra), f)));
        } else {
            auto at = [data](std::int32_t j) { return static_cast<std::int32_t>(data[j]); };
            const __m256i va = _mm256_setr_epi32(at(x[0]), at(x[1]), at(x[2]), at(x[3]), at(x[4]), at(x[5]), at(x[6]), at(x[7]));
            const __m256i vb = _mm256_setr_epi32(at(next(x[0])), at(next(x[1])), at(next(x[2])), at(next(x[3])),
                                                 at(next(x[4])), at(next(x[5])), at(next(x[6])), at(next(x[7])));
            const __m256 fa = _mm256_mul_ps(_mm256_cvtepi32_ps(va), scale);
            const __m256 fb = _mm256_mul_ps(_mm256_cvtepi32_ps(vb), scale);
            _mm256_storeu_ps(l + i, _mm256_add_ps(fa, _mm256_mul_ps(_mm256_sub_ps(fb, fa), f)));
        }
    }
    return i;
}
#endif

/** Frames [s0, s0 + n) of the clip from their sample values l and r (indexed from s0). */
void stageRun(const ClipBlock& k, const float* l, const float* r, std::uint32_t s0, std::uint32_t n, SpanPeaks& peaks)
{
    const ClipWork& w = k.w;
    float g[kChunkFrames];
    const float* tg = k.transportGains + s0;
    const std::uint64_t o0 = k.firstSongFrame + s0 - w.windowStart;
    const std::uint64_t length = w.windowEnd - w.windowStart;
    const std::uint64_t fadeOutStart = w.fadeOutFrames > 0 ? length - w.fadeOutFrames : length;
    std::memcpy(g, tg, sizeof(float) * n);
    // Frames inside a fade: [0, fadeInEnd) and [fadeOutFrom, n) of the run.
    const std::uint32_t fadeInEnd = o0 < w.fadeInFrames ? static_cast<std::uint32_t>(std::min<std::uint64_t>(n, w.fadeInFrames - o0)) : 0;
    const std::uint32_t fadeOutFrom = o0 >= fadeOutStart ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(n, fadeOutStart - o0));
    for (std::uint32_t i = 0; i < fadeInEnd; ++i)
        g[i] = fadeGainAt(k.c, w, o0 + i) * tg[i];
    for (std::uint32_t i = std::max(fadeOutFrom, fadeInEnd); i < n; ++i)
        g[i] = fadeGainAt(k.c, w, o0 + i) * tg[i];
    const float pl = w.panLeft;
    const float pr = w.panRight;
    const float cg = w.clipGain;
    float* outLeft;
    float* outRight;
    bool direct = false;
    if (w.chainIndex >= 0) {
        outLeft = clipChainInputLeft(w.chainIndex) + s0;
        outRight = clipChainInputRight(w.chainIndex) + s0;
    } else if (w.toInput) {
        outLeft = channelInputLeft(w.target) + s0;
        outRight = channelInputRight(w.target) + s0;
    } else {
        outLeft = k.sumLeft + s0;
        outRight = k.sumRight + s0;
        direct = true;
    }
    std::uint32_t i = 0;
    if (!direct) {
#if defined(__SSE2__)
        const __m128 vpl = _mm_set1_ps(pl), vpr = _mm_set1_ps(pr), vcg = _mm_set1_ps(cg);
        for (; i + 4 <= n; i += 4) {
            const __m128 vg = _mm_loadu_ps(g + i);
            const __m128 vl = _mm_mul_ps(_mm_loadu_ps(l + i), _mm_mul_ps(_mm_mul_ps(vg, vpl), vcg));
            const __m128 vr = _mm_mul_ps(_mm_loadu_ps(r + i), _mm_mul_ps(_mm_mul_ps(vg, vpr), vcg));
            _mm_storeu_ps(outLeft + i, _mm_add_ps(_mm_loadu_ps(outLeft + i), vl));
            _mm_storeu_ps(outRight + i, _mm_add_ps(_mm_loadu_ps(outRight + i), vr));
        }
#endif
        for (; i < n; ++i) {
            outLeft[i] += l[i] * (g[i] * pl * cg);
            outRight[i] += r[i] * (g[i] * pr * cg);
        }
        return;
    }
    const float vol = w.volume;
    const bool panned = w.validTarget;
    const float p0 = k.pans[0], pd = k.pans[1] - k.pans[0];
    const float p2 = k.pans[2], pe = k.pans[3] - k.pans[2];
    const std::uint32_t x0 = k.done + s0;
    float peakLeft = 0.0f;
    float peakRight = 0.0f;
#if defined(__x86_64__)
    if (g_avx2)
        i = stageDirectAvx2(DirectStage { pl, pr, cg, vol, p0, pd, p2, pe, k.inv, x0, panned }, l, r, g, n, outLeft,
                            outRight, peakLeft, peakRight);
#endif
#if defined(__SSE2__)
    {
        const std::uint32_t x1 = x0 + i;
        const __m128 vpl = _mm_set1_ps(pl), vpr = _mm_set1_ps(pr), vcg = _mm_set1_ps(cg), vvol = _mm_set1_ps(vol);
        const __m128 vp0 = _mm_set1_ps(p0), vpd = _mm_set1_ps(pd), vp2 = _mm_set1_ps(p2), vpe = _mm_set1_ps(pe);
        const __m128 vinv = _mm_set1_ps(k.inv);
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        __m128 ml = _mm_setzero_ps(), mr = _mm_setzero_ps();
        __m128i xi = _mm_add_epi32(_mm_set1_epi32(static_cast<std::int32_t>(x1)), _mm_setr_epi32(0, 1, 2, 3));
        const __m128i four = _mm_set1_epi32(4);
        for (; i + 4 <= n; i += 4) {
            const __m128 vg = _mm_loadu_ps(g + i);
            __m128 vl = _mm_mul_ps(_mm_loadu_ps(l + i), _mm_mul_ps(_mm_mul_ps(vg, vpl), vcg));
            __m128 vr = _mm_mul_ps(_mm_loadu_ps(r + i), _mm_mul_ps(_mm_mul_ps(vg, vpr), vcg));
            vl = _mm_mul_ps(vl, vvol);
            vr = _mm_mul_ps(vr, vvol);
            if (panned) {
                const __m128 x = _mm_mul_ps(_mm_cvtepi32_ps(xi), vinv);
                vl = _mm_mul_ps(vl, _mm_add_ps(vp0, _mm_mul_ps(vpd, x)));
                vr = _mm_mul_ps(vr, _mm_add_ps(vp2, _mm_mul_ps(vpe, x)));
                ml = _mm_max_ps(ml, _mm_and_ps(vl, absMask));
                mr = _mm_max_ps(mr, _mm_and_ps(vr, absMask));
            }
            xi = _mm_add_epi32(xi, four);
            _mm_storeu_ps(outLeft + i, _mm_add_ps(_mm_loadu_ps(outLeft + i), vl));
            _mm_storeu_ps(outRight + i, _mm_add_ps(_mm_loadu_ps(outRight + i), vr));
        }
        alignas(16) float lanes[8];
        _mm_store_ps(lanes, ml);
        _mm_store_ps(lanes + 4, mr);
        for (int j = 0; j < 4; ++j) {
            peakLeft = maxOf(peakLeft, lanes[j]);
            peakRight = maxOf(peakRight, lanes[4 + j]);
        }
    }
#endif
    for (; i < n; ++i) {
        float vl = l[i] * (g[i] * pl * cg);
        float vr = r[i] * (g[i] * pr * cg);
        vl *= vol;
        vr *= vol;
        if (panned) {
            const float x = static_cast<float>(x0 + i) * k.inv;
            vl *= p0 + pd * x;
            vr *= p2 + pe * x;
            peakLeft = maxOf(peakLeft, std::fabs(vl));
            peakRight = maxOf(peakRight, std::fabs(vr));
        }
        outLeft[i] += vl;
        outRight[i] += vr;
    }
    if (panned && n > 0) {
        peaks.peak = maxOf(peaks.peak, maxOf(peakLeft, peakRight));
        peaks.left = maxOf(peaks.left, peakLeft);
        peaks.right = maxOf(peaks.right, peakRight);
    }
}

/** Sample values of a clip at the engine rate from its first sample on: n frames from source frame i0. */
void directSamples(const std::int16_t* data, int channels, std::uint64_t i0, std::uint32_t n, float* l, float* r)
{
    constexpr float kScale = 1.0f / 32767.0f;
    std::uint32_t i = 0;
#if defined(__x86_64__)
    if (g_avx2)
        i = directSamplesAvx2(data, channels, i0, n, l, r);
#endif
#if defined(__SSE2__)
    const __m128 vs = _mm_set1_ps(kScale);
    if (channels == 1) {
        const std::int16_t* src = data + i0;
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
            const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
            _mm_storeu_ps(l + i, _mm_mul_ps(_mm_cvtepi32_ps(lo), vs));
            _mm_storeu_ps(l + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), vs));
        }
    } else if (channels == 2) {
        const std::int16_t* src = data + i0 * 2;
        for (; i + 4 <= n; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
            const __m128i left = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
            const __m128i right = _mm_srai_epi32(v, 16);
            _mm_storeu_ps(l + i, _mm_mul_ps(_mm_cvtepi32_ps(left), vs));
            _mm_storeu_ps(r + i, _mm_mul_ps(_mm_cvtepi32_ps(right), vs));
        }
    }
#endif
    const auto ch = static_cast<std::uint64_t>(channels);
    for (; i < n; ++i) {
        const std::uint64_t f = (i0 + i) * ch;
        l[i] = data[f] * kScale;
        if (channels > 1)
            r[i] = data[f + 1] * kScale;
    }
    if (channels == 1 && r != l)
        std::memcpy(r, l, sizeof(float) * n);
}

/** Sample values of n frames from frame s of a resampled clip, four at a time, when
    every frame lies past the anchor and the last one's samples are readable (source
    positions only grow, so then all are); false leaves the chunk to the frame loop. */
bool interpolatedChunk(const ClipBlock& k, std::uint32_t s, std::uint32_t n, float* l, float* r)
{
#if defined(__SSE2__)
    const ArrangementClip& c = k.c;
    const ClipWork& w = k.w;
    if (c.channels > 2 || n < 4)
        return false;
    const std::uint64_t first = k.firstSongFrame + s - w.windowStart;
    const std::uint64_t last = first + n - 1;
    if (first < w.anchorOffset || last - w.anchorOffset >= (1u << 30))
        return false;
    const double lastPos = w.anchorSource + static_cast<double>(last - w.anchorOffset) * w.step;
    if (!(lastPos >= 0.0 && lastPos < 2147483647.0))
        return false;
    const std::uint64_t sf = c.sourceFrames;
    const auto ch = static_cast<std::uint64_t>(c.channels);
    const auto lastI0 = static_cast<std::uint64_t>(static_cast<std::int64_t>(lastPos));
    const std::uint64_t lastI1 = lastI0 + 1 < sf ? lastI0 + 1 : lastI0;
    if (lastI0 >= sf || lastI1 >= w.availableFrames || (lastI1 + 1) * ch > c.samples->samples.size()
        || sf > (1u << 31))
        return false;
    constexpr float kScale = 1.0f / 32767.0f;
    const std::int16_t* data = c.samples->samples.data();
    const __m128d anchor = _mm_set1_pd(w.anchorSource);
    const __m128d step = _mm_set1_pd(w.step);
    const __m128 scale = _mm_set1_ps(kScale);
    const auto d0 = static_cast<std::int32_t>(first - w.anchorOffset);
    const std::uint32_t lastIndex = static_cast<std::uint32_t>(sf - 1);
    std::uint32_t i = 0;
#if defined(__x86_64__)
    if (g_avx2)
        i = interpolatedAvx2(data, c.channels, w.anchorSource, w.step, d0, static_cast<std::int32_t>(lastIndex), n, l, r);
#endif
    for (; i + 4 <= n; i += 4) {
        const __m128i d = _mm_add_epi32(_mm_set1_epi32(d0 + static_cast<std::int32_t>(i)), _mm_setr_epi32(0, 1, 2, 3));
        const __m128d posLo = _mm_add_pd(anchor, _mm_mul_pd(_mm_cvtepi32_pd(d), step));
        const __m128d posHi = _mm_add_pd(anchor, _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(d, 0xEE)), step));
        const __m128i wholeLo = _mm_cvttpd_epi32(posLo);
        const __m128i wholeHi = _mm_cvttpd_epi32(posHi);
        const __m128 fLo = _mm_cvtpd_ps(_mm_sub_pd(posLo, _mm_cvtepi32_pd(wholeLo)));
        const __m128 fHi = _mm_cvtpd_ps(_mm_sub_pd(posHi, _mm_cvtepi32_pd(wholeHi)));
        const __m128 f = _mm_movelh_ps(fLo, fHi);
        // The samples gathered in registers (a round trip through memory would stall the loads).
        const std::uint32_t x0 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(wholeLo));
        const std::uint32_t x1 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(wholeLo, 1)));
        const std::uint32_t x2 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(wholeHi));
        const std::uint32_t x3 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(wholeHi, 1)));
        auto next = [lastIndex](std::uint32_t i0) { return i0 < lastIndex ? i0 + 1 : i0; };
        auto frame = [data, ch](std::uint32_t i) {
            std::int32_t v;
            if (ch == 2)
                std::memcpy(&v, data + 2 * static_cast<std::size_t>(i), 4);
            else
                v = data[i];
            return v;
        };
        const __m128i va = _mm_setr_epi32(frame(x0), frame(x1), frame(x2), frame(x3));
        const __m128i vb = _mm_setr_epi32(frame(next(x0)), frame(next(x1)), frame(next(x2)), frame(next(x3)));
        if (ch == 2) {
            const __m128 la = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(va, 16), 16)), scale);
            const __m128 lb = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(vb, 16), 16)), scale);
            const __m128 ra = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(va, 16)), scale);
            const __m128 rb = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(vb, 16)), scale);
            _mm_storeu_ps(l + i, _mm_add_ps(la, _mm_mul_ps(_mm_sub_ps(lb, la), f)));
            _mm_storeu_ps(r + i, _mm_add_ps(ra, _mm_mul_ps(_mm_sub_ps(rb, ra), f)));
        } else {
            const __m128 fa = _mm_mul_ps(_mm_cvtepi32_ps(va), scale);
            const __m128 fb = _mm_mul_ps(_mm_cvtepi32_ps(vb), scale);
            _mm_storeu_ps(l + i, _mm_add_ps(fa, _mm_mul_ps(_mm_sub_ps(fb, fa), f)));
        }
    }
    for (; i < n; ++i) {
        const double pos = w.anchorSource + static_cast<double>(first + i - w.anchorOffset) * w.step;
        const auto whole = static_cast<std::int64_t>(pos);
        const auto i0 = static_cast<std::uint64_t>(whole);
        const float f = static_cast<float>(pos - static_cast<double>(whole));
        const std::uint64_t i1 = i0 + 1 < sf ? i0 + 1 : i0;
        const float la = data[i0 * ch] * kScale;
        const float lb = data[i1 * ch] * kScale;
        l[i] = la + (lb - la) * f;
        if (ch == 2) {
            const float ra = data[i0 * ch + 1] * kScale;
            const float rb = data[i1 * ch + 1] * kScale;
            r[i] = ra + (rb - ra) * f;
        }
    }
    return true;
#else
    (void)k;
    (void)s;
    (void)n;
    (void)l;
    (void)r;
    return false;
#endif
}

/** Frames [a, b) of a clip without level knots, a chunk at a time. */
void renderClipBlock(const ClipBlock& k, std::uint32_t a, std::uint32_t b, SpanPeaks& peaks)
{
    constexpr float kScale = 1.0f / 32767.0f;
    const ArrangementClip& c = k.c;
    const ClipWork& w = k.w;
    if (c.channels < 1 || !w.audible || !c.samples)
        return;
    const std::int16_t* data = c.samples->samples.data();
    const std::size_t size = c.samples->samples.size();
    const auto ch = static_cast<std::uint64_t>(c.channels);
    const std::uint64_t sf = c.sourceFrames;
    alignas(16) float l[kChunkFrames];
    alignas(16) float r[kChunkFrames];
    float* right = c.channels == 1 ? l : r;
    if (w.direct && w.anchorExact) {
        // Source frame = offset; frame o plays while its second sample is readable.
        const std::uint64_t m = std::min<std::uint64_t>(w.availableFrames, size / ch);
        const std::uint64_t validEnd = m >= sf ? sf : (m >= 1 ? m - 1 : 0);
        const std::uint64_t o0 = k.firstSongFrame + a - w.windowStart;
        if (o0 >= validEnd)
            return;
        b = static_cast<std::uint32_t>(std::min<std::uint64_t>(b, a + (validEnd - o0)));
        for (std::uint32_t s = a; s < b; s += kChunkFrames) {
            const std::uint32_t n = std::min(kChunkFrames, b - s);
            directSamples(data, c.channels, o0 + (s - a), n, l, right);
            stageRun(k, l, right, s, n, peaks);
        }
        return;
    }
    // Resampled or re-anchored: positions and interpolation as the frame rule has them.
    for (std::uint32_t s = a; s < b; s += kChunkFrames) {
        const std::uint32_t n = std::min(kChunkFrames, b - s);
        if (interpolatedChunk(k, s, n, l, right)) {
            stageRun(k, l, right, s, n, peaks);
            continue;
        }
        std::uint32_t runStart = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint64_t offset = k.firstSongFrame + s + i - w.windowStart;
            const double pos = sourcePosition(w, offset);
            const auto whole = static_cast<std::int64_t>(pos);
            const auto i0 = static_cast<std::uint64_t>(whole);
            const float f = static_cast<float>(pos - static_cast<double>(whole));
            const std::uint64_t i1 = i0 + 1 < sf ? i0 + 1 : i0;
            if (i0 >= sf || i1 >= w.availableFrames || (i1 + 1) * ch > size) {
                if (i > runStart)
                    stageRun(k, l + runStart, right + runStart, s + runStart, i - runStart, peaks);
                runStart = i + 1;
                continue;
            }
            if (c.channels == 1) {
                const float va = data[i0] * kScale;
                const float vb = data[i1] * kScale;
                l[i] = va + (vb - va) * f;
            } else {
                const float la = data[i0 * ch] * kScale;
                const float lb = data[i1 * ch] * kScale;
                const float ra = data[i0 * ch + 1] * kScale;
                const float rb = data[i1 * ch + 1] * kScale;
                l[i] = la + (lb - la) * f;
                r[i] = ra + (rb - ra) * f;
            }
        }
        if (n > runStart)
            stageRun(k, l + runStart, right + runStart, s + runStart, n - runStart, peaks);
    }
}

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
        if (c.levelKnots) {
            for (std::uint32_t s = a; s < b; ++s)
                renderClipFrame(c, w, &cursor, pans, span, firstSongFrame + s, transportGains[s],
                                static_cast<float>(done + s) * inv, s, sumLeft[s], sumRight[s]);
        } else {
            renderClipBlock(ClipBlock { c, w, pans, firstSongFrame, transportGains, done, inv, sumLeft, sumRight },
                            a, b, span);
        }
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

// An offline render's direct-path clips of the coming blocks render on the mix
// workers ahead of the render thread, fed without a break: each block the render
// thread takes adds one more ahead. The blocks ahead are built as they will be if
// nothing changes; a block takes its part only when its clip work turned out so.
constexpr int kAheadBlocks = 15;   // blocks rendered ahead of the render thread
constexpr int kAheadFrames = 8192; // of small blocks, as many as make this many frames
constexpr int kRing = 32;          // block slots, a power of two above the blocks ahead
constexpr int kSlotClips = 256;    // direct-path clips a streamed block holds
constexpr int kItemRing = kRing * kMaxRanges;

struct StreamBlock {
    std::uint64_t songFrame = 0;
    const float* gains = nullptr; // the transport gain of each frame
    int count = 0;
    int peakTargets = 0;
    int ranges = 0;
    std::uint32_t bounds[kMaxRanges + 1] = {};
};

struct Stream {
    bool active = false;
    bool running = false; // worker loops were started and not told to leave
    const ClipListSnapshot* list = nullptr;
    std::uint64_t publications = 0;
    std::uint64_t songFrame = 0; // of the first block
    std::uint32_t frames = 0;
    float inv = 0.0f;
    float gain = 0.0f; // every frame's transport gain after the first block
    int threads = 0;
    int ahead = 0;    // blocks kept rendering beyond the one the render thread takes
    int maxAhead = 0;
    int tail = 0;     // the block the next span takes
    int head = 0;     // the next block to build
    std::uint32_t items = 0; // items published
    bool ended = false; // no further block can be built
};

Stream g_stream;
// Blocks a new stream keeps ahead: doubled by each block that turned out as built,
// halved by one that did not (a mixer changing every block wastes little work).
int g_aheadWanted = 1;
StreamBlock g_slots[kRing];
StreamClip g_slotClips[kRing][kSlotClips];
std::int32_t g_candidates[4096];
ContinuityEntry g_streamContinuity[256];
ContinuityEntry g_continuityAtHead[256]; // the anchors before the next block to build
struct alignas(64) SlotSums {
    float left[kBlockFrames];
    float right[kBlockFrames];
};
SlotSums g_slotSums[kRing];
RangePeaks g_slotPeaks[kMaxMixWorkers + 1][kRing];
float g_streamGains[kBlockFrames];
std::atomic<std::int32_t> g_slotDone[kRing]; // items of each slot done
std::int8_t g_itemSlot[kItemRing];
std::int8_t g_itemRange[kItemRing];
// Low half: the next item to claim; high half: items published. Claimed by compare and
// swap only, so the low half never passes the high half and appended items are never skipped.
std::atomic<std::uint64_t> g_streamClaim { 0 };
std::atomic<std::uint8_t> g_streamLeave { 0 }; // worker loops return at once
std::atomic<std::uint32_t> g_streamWake { 0 };  // futex word of sleeping loops: bumped to wake them
std::atomic<std::int32_t> g_streamSleepers { 0 };
std::atomic<std::int32_t> g_streamSpinners { 0 }; // loops spinning for an item
// How long a worker loop spins for the next item before it sleeps.
constexpr auto kStreamSpin = std::chrono::microseconds(20);

const std::int32_t* itemIndices()
{
    static const auto items = [] {
        std::array<std::int32_t, kMaxRanges> a {};
        for (int i = 0; i < kMaxRanges; ++i)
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
        && sameBits(a.panRight, b.panRight) && a.chainIndex == b.chainIndex
        && a.audible == b.audible && a.toInput == b.toInput && a.validTarget == b.validTarget && a.target == b.target
        && sameBits(a.volume, b.volume);
}

void recordClip(StreamClip& bc, const ArrangementClip& c, const ChannelActivity& activity, std::int32_t index)
{
    bc.index = index;
    bc.clipId = c.clipId;
    bc.samples = c.samples.get();
    bc.knots = c.levelKnots.get();
    targetPans(activity, bc.work, bc.pans);
}

/** Source frames a block from songFrame reads of the clip: above its last frame's second sample. */
std::uint64_t framesRead(const ArrangementClip& c, const ClipWork& w, std::uint64_t songFrame, std::uint32_t frames)
{
    const std::uint64_t end = std::min(songFrame + frames, w.windowEnd);
    if (end <= w.windowStart || end <= songFrame)
        return 0;
    const double pos = sourcePosition(w, end - 1 - w.windowStart);
    return std::min(c.sourceFrames, static_cast<std::uint64_t>(std::max(pos, 0.0)) + 2);
}

/** The readable frames as the block's frames see them: all it reads, or fewer. */
std::uint64_t availableToBlock(const ArrangementClip& c, const ClipWork& w, std::uint64_t songFrame,
                               std::uint32_t frames)
{
    return std::min(w.availableFrames, framesRead(c, w, songFrame, frames));
}

bool sameClip(const StreamClip& bc, const ArrangementClip& c, const ClipWork& w, const ChannelActivity& activity,
              std::int32_t index, std::uint64_t songFrame, std::uint32_t frames)
{
    // A file still being read counts as the same while both cover the block's frames alike.
    if (bc.index != index || bc.clipId != c.clipId || bc.samples != c.samples.get() || bc.knots != c.levelKnots.get()
        || !sameWork(bc.work, w)
        || availableToBlock(c, bc.work, songFrame, frames) != availableToBlock(c, w, songFrame, frames))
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

/** Claims one published item of the stream and renders it; false when none is left. */
bool runStreamItem(int threadIndex)
{
    std::uint64_t c = g_streamClaim.load(std::memory_order_acquire);
    for (;;) {
        if ((c & 0xFFFFFFFFu) >= (c >> 32))
            return false;
        if (g_streamClaim.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            break;
    }
    const auto seq = static_cast<std::uint32_t>(c & 0xFFFFFFFFu) % kItemRing;
    const int slot = g_itemSlot[seq];
    const int r = g_itemRange[seq];
    const Stream& st = g_stream;
    const StreamBlock& block = g_slots[slot];
    RangePeaks& p = g_slotPeaks[threadIndex][slot];
    // Ranges start on 64-byte lines of the block's own sums: no thread shares a line.
    renderClipsRange(StreamClips { st.list, g_slotClips[slot], block.count }, block.songFrame, block.gains, st.frames,
                     block.bounds[r], block.bounds[r + 1], 0, st.inv, g_slotSums[slot].left, g_slotSums[slot].right,
                     p.peak, p.left, p.right);
    g_slotDone[slot].fetch_add(1, std::memory_order_release);
    return true;
}

bool streamHasItem()
{
    const std::uint64_t c = g_streamClaim.load(std::memory_order_seq_cst);
    return (c & 0xFFFFFFFFu) < (c >> 32);
}

/** A worker's share of the stream: items as they come, until it is told to leave.
    A worker that finds none spins a little, then sleeps on the wake word until the
    feeder publishes more (or the loops are told to leave). */
void runStreamLoop(void*, int, int threadIndex)
{
    auto idleSince = std::chrono::steady_clock::now();
    unsigned pauses = 0;
    while (!g_streamLeave.load(std::memory_order_acquire)) {
        if (runStreamItem(threadIndex)) {
            if (pauses != 0)
                g_streamSpinners.fetch_sub(1, std::memory_order_relaxed);
            pauses = 0;
            continue;
        }
        if (pauses++ == 0) {
            idleSince = std::chrono::steady_clock::now();
            g_streamSpinners.fetch_add(1, std::memory_order_relaxed);
        }
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
        if ((pauses & 15u) != 0 || std::chrono::steady_clock::now() - idleSince < kStreamSpin)
            continue;
        const std::uint32_t wake = g_streamWake.load(std::memory_order_acquire);
        g_streamSleepers.fetch_add(1, std::memory_order_seq_cst);
        g_streamSpinners.fetch_sub(1, std::memory_order_relaxed);
        if (!streamHasItem() && !g_streamLeave.load(std::memory_order_seq_cst))
            platform::futexWait(g_streamWake, wake);
        g_streamSleepers.fetch_sub(1, std::memory_order_relaxed);
        pauses = 0;
    }
    if (pauses != 0)
        g_streamSpinners.fetch_sub(1, std::memory_order_relaxed);
}

/** Wakes as many sleeping loops as there are new items beyond those the spinning
    loops will take (all of them for leaving): the feeder makes no call while the
    spinning ones keep up. */
void wakeStreamLoops(int items, bool leaving = false)
{
    const int sleepers = g_streamSleepers.load(std::memory_order_seq_cst);
    const int wanted = leaving ? sleepers : std::min(items - g_streamSpinners.load(std::memory_order_relaxed), sleepers);
    if (wanted < 1)
        return;
    g_streamWake.fetch_add(1, std::memory_order_release);
    platform::futexWake(g_streamWake, wanted);
}

/** Called by the pool before it finishes the stream's dispatch: the loops return at once;
    items they leave stay published for the render thread or the next loops. */
void leaveStreamLoops()
{
    g_streamLeave.store(1, std::memory_order_seq_cst);
    wakeStreamLoops(kMaxMixWorkers, true);
    g_stream.running = false;
}

/** Starts worker loops on the stream's published items, unless all of them run. */
void runStreamLoops()
{
    Stream& st = g_stream;
    if (st.running || st.threads < 2)
        return;
    MixWorkerPool& pool = mixWorkerPool();
    finishItemsParallel(pool);
    g_streamLeave.store(0, std::memory_order_release);
    startItemsParallel(pool, runStreamLoop, nullptr, g_itemIndices, st.threads - 1, leaveStreamLoops);
    st.running = true;
}

/** Ends the stream: nothing of it runs on return and no later block takes from it. */
void endStream()
{
    Stream& st = g_stream;
    if (st.running)
        finishItemsParallel(mixWorkerPool());
    st.active = false;
    st.running = false;
}

/** Waits until the block in slot is rendered, rendering any published item meanwhile. */
void waitForSlot(int slot)
{
    const int items = g_slots[slot].ranges;
    while (g_slotDone[slot].load(std::memory_order_acquire) < items) {
        if (!runStreamItem(0)) {
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
        }
    }
}

void endStreamOfOtherList(const ClipListSnapshot& list)
{
    // Workers may still render blocks ahead from the stream's list: done before it can be retired.
    if (g_stream.active && g_stream.list != &list)
        endStream();
}

/** Renders the block in slot from its published ranges: sums cleared, then its items. */
void publishBlock(int slot, std::uint64_t songFrame, const float* gains, int count, int peakTargets)
{
    Stream& st = g_stream;
    StreamBlock& block = g_slots[slot];
    block.songFrame = songFrame;
    block.gains = gains;
    block.count = count;
    block.peakTargets = peakTargets;
    const int perBlock = std::max(1, (kRangesPerThread * st.threads + st.ahead) / (st.ahead + 1));
    block.ranges = std::max(1, rangeCount(st.threads, static_cast<std::uint64_t>(count) * st.frames, st.frames, perBlock));
    splitRanges(block.bounds, block.ranges, st.frames);
    std::memset(g_slotSums[slot].left, 0, sizeof(float) * st.frames);
    std::memset(g_slotSums[slot].right, 0, sizeof(float) * st.frames);
    for (int r = 0; r < st.threads; ++r)
        clearRangePeaks(g_slotPeaks[r][slot], peakTargets);
    g_slotDone[slot].store(0, std::memory_order_relaxed);
    for (int r = 0; r < block.ranges; ++r) {
        const std::uint32_t seq = (st.items + static_cast<std::uint32_t>(r)) % kItemRing;
        g_itemSlot[seq] = static_cast<std::int8_t>(slot);
        g_itemRange[seq] = static_cast<std::int8_t>(r);
    }
    st.items += static_cast<std::uint32_t>(block.ranges);
    g_streamClaim.fetch_add(static_cast<std::uint64_t>(block.ranges) << 32, std::memory_order_seq_cst);
    wakeStreamLoops(block.ranges);
}

enum class Built : std::uint8_t { yes, notYet, never };

/** Builds block seq of the stream as the block entry and the selection will build it if
    nothing changes: every frame at the stream's transport gain, the anchors following on,
    routing and volumes as they are now. Not yet while a file has not reached its frames;
    never when the block holds too many clips. */
Built buildStreamBlock(int seq)
{
    Stream& st = g_stream;
    const ClipListSnapshot& list = *st.list;
    const int slot = seq & (kRing - 1);
    const std::uint64_t songFrame = st.songFrame + static_cast<std::uint64_t>(st.frames) * static_cast<std::uint64_t>(seq);
    const std::uint64_t spanEnd = songFrame + st.frames;
    const ChannelActivity& activity = channelActivity();
    int candidates = 0;
    bool stageOn = false;
    const std::size_t total = list.clips.size();
    for (std::size_t i = 0; i < total; ++i) {
        const ClipWork& w = list.work[i];
        if (!(w.windowEnd > w.windowStart && w.windowStart < spanEnd && w.windowEnd > songFrame))
            continue;
        if (candidates >= static_cast<int>(std::size(g_candidates)))
            return Built::never;
        g_candidates[candidates++] = static_cast<std::int32_t>(i);
        if (needsClipStage(list.clips[i]))
            stageOn = true;
    }
    int count = 0;
    int peakTargets = 0;
    for (int k = 0; k < candidates; ++k) {
        const auto index = static_cast<std::size_t>(g_candidates[k]);
        const ArrangementClip& c = list.clips[index];
        if (count >= kSlotClips)
            return Built::never;
        StreamClip& bc = g_slotClips[slot][count];
        bc.work = list.work[index];
        anchorAt(c, bc.work, songFrame, st.frames, g_streamContinuity);
        fillSelectedWork(c, bc.work, activity, stageOn);
        if (!onDirectPath(bc.work))
            continue;
        if (bc.work.availableFrames < framesRead(c, bc.work, songFrame, st.frames)) {
            // Restore the anchors this block moved on: it is built again later.
            std::memcpy(g_streamContinuity, g_continuityAtHead, sizeof g_continuityAtHead);
            return Built::notYet;
        }
        recordClip(bc, c, activity, static_cast<std::int32_t>(index));
        if (bc.work.validTarget)
            peakTargets = std::max(peakTargets, bc.work.target + 1);
        ++count;
    }
    std::memcpy(g_continuityAtHead, g_streamContinuity, sizeof g_streamContinuity);
    publishBlock(slot, songFrame, g_streamGains, count, peakTargets);
    return Built::yes;
}

/** Keeps the stream's blocks ahead built and the workers on them. */
void feedStream()
{
    Stream& st = g_stream;
    while (!st.ended && st.head <= st.tail + st.ahead) {
        const Built built = buildStreamBlock(st.head);
        if (built == Built::notYet)
            break;
        st.ended = built == Built::never;
        if (built == Built::yes)
            ++st.head;
    }
    runStreamLoops();
}

/** The rendered block in slot into the span's sums and the block's peaks. */
void takeSlot(int slot, std::uint32_t frames, float* sumLeft, float* sumRight)
{
    waitForSlot(slot);
    std::memcpy(sumLeft, g_slotSums[slot].left, sizeof(float) * frames);
    std::memcpy(sumRight, g_slotSums[slot].right, sizeof(float) * frames);
    BlockPeaks& peaks = blockPeaks();
    for (int r = 0; r < g_stream.threads; ++r)
        mergeRangePeaks(peaks, g_slotPeaks[r][slot], g_slots[slot].peakTargets);
    ++g_stream.tail;
}

/** The stream's next block for this span, when the span's direct-path clip work is
    exactly what the block was rendered with: its sums and peaks, and true. */
bool takeStreamBlock(const ClipListSnapshot& list, int selectedCount, std::uint64_t firstSongFrame,
                     const float* transportGains, std::uint32_t frames, float* sumLeft, float* sumRight)
{
    Stream& st = g_stream;
    if (!st.active)
        return false;
    if (st.tail >= st.head) { // nothing built ahead: the next stream keeps more
        endStream();
        g_aheadWanted = std::max(1, 2 * g_aheadWanted);
        return false;
    }
    const int slot = st.tail & (kRing - 1);
    const StreamBlock& block = g_slots[slot];
    bool same = st.list == &list && st.publications == clipListPublications()
        && st.frames == frames && block.songFrame == firstSongFrame;
    for (std::uint32_t s = 0; same && s < frames; ++s)
        same = sameBits(transportGains[s], st.gain);
    const ChannelActivity& activity = channelActivity();
    int m = 0;
    for (int k = 0; same && k < selectedCount; ++k) {
        const auto index = list.selected[k];
        const ClipWork& w = list.work[static_cast<std::size_t>(index)];
        if (!onDirectPath(w))
            continue;
        same = m < block.count
            && sameClip(g_slotClips[slot][m], list.clips[static_cast<std::size_t>(index)], w, activity, index,
                        firstSongFrame, frames);
        ++m;
    }
    if (!same || m != block.count) {
        endStream();
        g_aheadWanted /= 2;
        return false;
    }
    g_aheadWanted = std::min(st.maxAhead, std::max(1, 2 * g_aheadWanted));
    st.ahead = g_aheadWanted;
    feedStream();
    takeSlot(slot, frames, sumLeft, sumRight);
    return true;
}

/** Starts a stream at the current span (its first block, with the span's own work
    records) and renders that block; false when the span holds too many clips. */
bool startStream(const ClipListSnapshot& list, int selectedCount, std::uint64_t firstSongFrame,
                 const float* transportGains, std::uint32_t frames, float inv, float* sumLeft, float* sumRight,
                 int threads)
{
    endStream();
    Stream& st = g_stream;
    const ChannelActivity& activity = channelActivity();
    int count = 0;
    int peakTargets = 0;
    for (int k = 0; k < selectedCount; ++k) {
        const auto index = list.selected[k];
        const ClipWork& w = list.work[static_cast<std::size_t>(index)];
        if (!onDirectPath(w))
            continue;
        if (count >= kSlotClips)
            return false;
        StreamClip& bc = g_slotClips[0][count++];
        bc.work = w;
        recordClip(bc, list.clips[static_cast<std::size_t>(index)], activity, index);
        if (w.validTarget)
            peakTargets = std::max(peakTargets, w.target + 1);
    }
    st.list = &list;
    st.publications = clipListPublications();
    st.songFrame = firstSongFrame;
    st.frames = frames;
    st.inv = inv;
    st.threads = threads;
    st.gain = transportGains[frames - 1];
    st.maxAhead = std::clamp(std::max(kAheadBlocks, kAheadFrames / static_cast<int>(frames) - 1), 1, kRing - 2);
    g_aheadWanted = std::min(g_aheadWanted, st.maxAhead);
    st.ahead = g_aheadWanted;
    st.tail = 0;
    st.head = 1;
    st.items = 0;
    st.ended = false;
    st.running = false;
    for (std::uint32_t s = 0; s < frames; ++s)
        g_streamGains[s] = st.gain;
    std::memcpy(g_streamContinuity, g_continuity, sizeof g_continuity);
    std::memcpy(g_continuityAtHead, g_continuity, sizeof g_continuity);
    g_streamClaim.store(0, std::memory_order_relaxed);
    publishBlock(0, firstSongFrame, transportGains, count, peakTargets);
    st.active = true;
    feedStream();
    takeSlot(0, frames, sumLeft, sumRight);
    return true;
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
    // Streams take whole blocks whose sums start silent (the callback's own spans).
    const bool batched = threads > 1 && done == 0 && frames == frameCount && frames > 0 && frames <= kBlockFrames
        && startsSilent(sumLeft, sumRight, frames);
    if (batched
        && (takeStreamBlock(list, selectedCount, firstSongFrame, transportGains, frames, sumLeft, sumRight)
            || startStream(list, selectedCount, firstSongFrame, transportGains, frames, inv, sumLeft, sumRight,
                           threads))) {
        if (others > 0)
            renderSelection(list, selectedCount, ClipPath::others, others, firstSongFrame, transportGains, frames, done,
                            inv, sumLeft, sumRight, threads, 0);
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
