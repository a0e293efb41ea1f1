/*
 * Turns the peaks taken at each step into falling peak levels, delayed hold levels and clip flags
 * that stay set until they are cleared. advance() takes the engine's peaks and hands them to
 * advanceWith(), which runs the same per-side step for the channels and the master. Fall rates and
 * hold ages stay in MixerMeterState between calls, so each step continues from the one before and
 * needs the time that has really passed.
 */
#include "ui/mixer/MixerMeters.h"

#include "engine/meters/Meters.h"

#include <algorithm>
#include <cmath>

float meterFall(float level, float& fallRate, double dt)
{
    if (level <= 0.001f) {
        fallRate = 0.0f;
        return 0.0f;
    }
    // The rate is raised before it is used. From a rate of 0 with dt 0.05 it becomes 20 + 8 = 28
    // dB/s, so this step takes off 1.4 dB, a factor of about 0.85.
    fallRate = float(std::max(fallRate, 20.0f) + dt * 160.0);
    const float factor = std::pow(10.0f, float(-fallRate * dt / 20.0));
    if (factor * level <= 0.001f) {
        fallRate = 0.0f;
        return 0.0f;
    }
    return factor * level;
}

namespace {

void side(float in, float& peak, float& peakFall, float& hold, float& holdFall, double& holdAge, double dt)
{
    // Equality counts as a new peak, so a steady input keeps the fall rate at zero.
    if (in >= peak) {
        peak = in;
        peakFall = 0.0f;
    } else {
        peak = meterFall(peak, peakFall, dt);
    }
    if (in >= hold) {
        hold = in;
        holdFall = 0.0f;
        holdAge = 0.0;
    } else {
        holdAge += dt;
        if (holdAge > MixerMeterState::kHoldSeconds)
            hold = meterFall(hold, holdFall, dt);
    }
    // A hold that is already falling fast can drop beneath a newer peak whose fall has just
    // restarted. It then takes over the peak's level and rate, which keeps hold >= peak.
    if (peak > hold) {
        hold = peak;
        holdFall = peakFall;
    }
}

} // namespace

void MixerMeterState::advance(double dt)
{
    float inL[kChannels] = {};
    float inR[kChannels] = {};
    const int n = engine::takeChannelSidePeaks(inL, inR, kChannels);
    float masterL = 0.0f, masterR = 0.0f;
    engine::takeMasterPeaks(&masterL, &masterR);
    advanceWith(dt, inL, inR, n, masterL, masterR);
}

void MixerMeterState::advanceWith(double dt, const float* inL, const float* inR, int count, float masterInL,
                                  float masterInR)
{
    // A long pause between updates counts as a quarter of a second at most, and a negative dt as
    // no time.
    dt = std::clamp(dt, 0.0, 0.25);
    count = std::clamp(count, 0, kChannels);
    if (overrideOn) {
        inL = overrideL;
        inR = overrideR;
        count = kChannels;
        masterInL = *std::max_element(overrideL, overrideL + kChannels);
        masterInR = *std::max_element(overrideR, overrideR + kChannels);
    }
    // Channels beyond count still take a step with silence, so their meters fall instead of
    // freezing.
    for (int i = 0; i < kChannels; ++i) {
        const float l = i < count && inL ? inL[i] : 0.0f;
        const float r = i < count && inR ? inR[i] : 0.0f;
        side(l, peakL[i], peakFallL[i], holdL[i], holdFallL[i], holdAgeL[i], dt);
        side(r, peakR[i], peakFallR[i], holdR[i], holdFallR[i], holdAgeR[i], dt);
        // The raw input is tested, not the falling peak. Exactly 1.0 does not set the latch.
        if (l > 1.0f || r > 1.0f)
            clip[i] = 1;
    }
    if (overrideOn && overrideHoldsOn)
        for (int i = 0; i < kChannels; ++i) {
            holdL[i] = overrideHoldL[i] > peakL[i] ? overrideHoldL[i] : peakL[i];
            holdR[i] = overrideHoldR[i] > peakR[i] ? overrideHoldR[i] : peakR[i];
        }
    side(masterInL, masterPeakL, masterPeakFallL, masterHoldL, masterHoldFallL, masterHoldAgeL, dt);
    side(masterInR, masterPeakR, masterPeakFallR, masterHoldR, masterHoldFallR, masterHoldAgeR, dt);
    if (masterInL > 1.0f || masterInR > 1.0f)
        masterClip = 1;
}

void MixerMeterState::clearClip(int track)
{
    if (track < 0)
        masterClip = 0;
    else if (track < kChannels)
        clip[track] = 0;
}

void MixerMeterState::setOverride(const float* left, const float* right, int count, const float* holdsLeft,
                                  const float* holdsRight)
{
    count = std::clamp(count, 0, kChannels);
    for (int i = 0; i < kChannels; ++i) {
        overrideL[i] = left && i < count ? left[i] : 0.0f;
        overrideR[i] = right && i < count ? right[i] : 0.0f;
        overrideHoldL[i] = holdsLeft && i < count ? holdsLeft[i] : 0.0f;
        overrideHoldR[i] = holdsRight && i < count ? holdsRight[i] : 0.0f;
    }
    overrideOn = true;
    // Holds are overridden only when both sides are given; with one side alone they follow the
    // usual ballistics.
    overrideHoldsOn = holdsLeft && holdsRight;
}

void MixerMeterState::clearOverride()
{
    overrideOn = false;
    overrideHoldsOn = false;
}
