/*
 * Turns one sub-block of the master and post buses into the final stereo frames and the figures
 * measured on them. Master volume scales the master bus alone; the post bus is added at unity.
 * Overs and the milli peak are taken from the sum before limiting, while scope, hole detection and
 * the block peaks see the limited samples. The scope index, silent run and counters outlive the
 * call, so consecutive sub-blocks join without a seam.
 */
#include "engine/callback/MasterStage.h"

#include "engine/meters/Meters.h"
#include "engine/callback/AudioCallback.h"
#include "engine/mixer/Automation.h"
#include "engine/mixer/MixerState.h"

#include <algorithm>

#include <cmath>

namespace engine {

void rtMasterStage(const float* masterLeft, const float* masterRight, const float* postLeft, const float* postRight,
                   float* output, std::uint32_t done, std::uint32_t n, OutputBlockPeaks& peaks)
{
    OutputCounters& counters = outputCounters();
    ScopeCell* mid = scopeMidRing();
    ScopeCell* side = scopeSideRing();
    std::uint32_t index = scopeWriteIndex().load(std::memory_order_relaxed);
    float vol = masterVolume();
    float volStep = 0.0f;
    const BlockAutomation& automation = blockAutomation();
    const std::uint32_t frameCount = lastDeviceFrames();
    // The automated ramp spans the whole device buffer, so each sub-block takes its own slice.
    // With done 2048, n 2048, 4096 device frames and a ramp from 0 to 1, vol starts at 0.5 and
    // rises by 0.5/2048 a frame.
    if (automation.automationActive && automation.masterVolumeAutomated && frameCount > 0 && n > 0) {
        const float s0 = automation.masterVolumeStart;
        const float e0 = automation.masterVolumeEnd;
        const float x0 = static_cast<float>(done) / static_cast<float>(frameCount);
        const float x1 = std::min(1.0f, static_cast<float>(done + n) / static_cast<float>(frameCount));
        vol = s0 + (e0 - s0) * x0;
        volStep = (e0 - s0) * (x1 - x0) / static_cast<float>(n);
    }
    std::uint32_t peakMilli = 0;
    std::uint64_t clipped = 0;
    std::uint64_t holes = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
        const float left = vol * masterLeft[k] + postLeft[k];
        const float right = vol * masterRight[k] + postRight[k];
        vol += volStep;
        const float al0 = std::fabs(left);
        const float ar0 = std::fabs(right);
        const float m = (al0 > ar0 || ar0 != ar0) ? al0 : ar0; // a NaN side gives way to the other
        if (m > 1.0f)
            ++clipped;
        // An infinite sum counts as an over above but is kept out of the peak.
        if (std::isfinite(m)) {
            const double milli = static_cast<double>(m) * 1000.0;
            // Capped before the cast, since converting an out-of-range double to an integer is
            // undefined.
            const auto mm = milli >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(milli);
            if (mm > peakMilli)
                peakMilli = mm;
        }
        const float outL = std::isfinite(left) ? (left > 1.0f ? 1.0f : (left < -1.0f ? -1.0f : left)) : 0.0f;
        const float outR = std::isfinite(right) ? (right > 1.0f ? 1.0f : (right < -1.0f ? -1.0f : right)) : 0.0f;
        mid[index].store((outL + outR) * 0.5f, std::memory_order_relaxed);
        side[index].store((outL - outR) * 0.5f, std::memory_order_relaxed);
        index = (index + 1) % kScopeLength;
        if (output) {
            output[2 * (done + k)] = outL;
            output[2 * (done + k) + 1] = outR;
        }
        if (outL != 0.0f || outR != 0.0f) {
            // A hole is counted when sound returns after 64 to 8192 zero frames: 100 count, 63 or
            // 8193 do not.
            if (counters.hasSounded && counters.silentRun >= 64 && counters.silentRun <= 8192)
                ++holes;
            counters.silentRun = 0;
            counters.hasSounded = true;
        } else if (counters.silentRun != 0xFFFFFFFFu) {
            // The run stops at its maximum; wrapping to 0 could bring a long silence back into the
            // hole range.
            ++counters.silentRun;
        }
        const float al = std::fabs(outL);
        const float ar = std::fabs(outR);
        const float both = al > ar ? al : ar;
        if (both > peaks.both) peaks.both = both;
        if (al > peaks.left) peaks.left = al;
        if (ar > peaks.right) peaks.right = ar;
    }
    // Release order lets a reader that acquires the index see the cells stored before it.
    scopeWriteIndex().store(index, std::memory_order_release);
    if (clipped)
        counters.clippedFrames.fetch_add(clipped, std::memory_order_relaxed);
    if (holes)
        counters.outputHoles.fetch_add(holes, std::memory_order_relaxed);
    std::uint32_t cur = counters.outputPeakMilli.load(std::memory_order_relaxed);
    // Atomic maximum: a failed exchange reloads cur, and the loop ends once the stored peak is at
    // least this one.
    while (peakMilli > cur && !counters.outputPeakMilli.compare_exchange_weak(cur, peakMilli, std::memory_order_relaxed)) {
    }
}

} // namespace engine
