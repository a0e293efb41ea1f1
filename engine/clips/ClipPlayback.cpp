#include "engine/clips/ClipPlayback.h"

#include "engine/graph/ClipChains.h"

#include "engine/devices/DeviceState.h"
#include "engine/meters/Meters.h"
#include "engine/mixer/ChannelActivity.h"
#include "model/Curves.h"

#include <cmath>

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
        w.anchorOffset = 0;
        w.anchorSource = 0.0;
        w.anchorExact = true;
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
[[gnu::always_inline]] inline void renderClipFrame(const ArrangementClip& c, ClipWork& w, const ChannelActivity& activity, Peaks& peaks,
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
        gain *= levelKnotGain(*c.levelKnots, pos, &w.knotCursor);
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
        renderClipFrame(list.clips[index], list.work[index], activity, peaks, songFrame, transportGain, x, s, sumLeft,
                        sumRight);
    }
}

void rtRenderClipsSpan(const ClipListSnapshot& list, int selectedCount, std::uint64_t firstSongFrame,
                       const float* transportGains, std::uint32_t frames, std::uint32_t done, std::uint32_t frameCount,
                       float* sumLeft, float* sumRight)
{
    const ChannelActivity& activity = channelActivity();
    BlockPeaks& peaks = blockPeaks();
    const float inv = inverseFrames(frameCount);
    for (int k = 0; k < selectedCount; ++k) {
        const auto index = static_cast<std::size_t>(list.selected[k]);
        const ArrangementClip& c = list.clips[index];
        ClipWork& w = list.work[index];
        const std::uint64_t last = firstSongFrame + frames;
        if (w.windowEnd <= firstSongFrame || w.windowStart >= last)
            continue;
        const auto from = static_cast<std::uint32_t>(w.windowStart > firstSongFrame ? w.windowStart - firstSongFrame : 0);
        const auto to = static_cast<std::uint32_t>(std::min(w.windowEnd, last) - firstSongFrame);
        SpanPeaks span;
        for (std::uint32_t s = from; s < to; ++s)
            renderClipFrame(c, w, activity, span, firstSongFrame + s, transportGains[s], static_cast<float>(done + s) * inv,
                            s, sumLeft[s], sumRight[s]);
        if (w.validTarget && !w.toInput && w.chainIndex < 0) {
            BlockPeaks& p = peaks;
            p.peak[w.target] = maxOf(p.peak[w.target], span.peak);
            p.peakLeft[w.target] = maxOf(p.peakLeft[w.target], span.left);
            p.peakRight[w.target] = maxOf(p.peakRight[w.target], span.right);
        }
    }
}

} // namespace engine
