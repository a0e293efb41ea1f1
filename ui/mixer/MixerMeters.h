#pragma once
// The mixer's meter ballistics for the 128 track channels and the master:
// peaks that fall with an accelerating rate, holds that wait 1.1 s before they
// fall, and clip latches. Fixed arrays, no allocation; advanced once per
// interface update with the engine's peaks (or a developer override).

#include <cstdint>

/** One decay step: 0 at or below 0.001; else from at least 20 dB/s, 160 dB/s faster every second. */
float meterFall(float level, float& fallRate, double dt);

struct MixerMeterState
{
    static constexpr int kChannels = 128;
    static constexpr double kHoldSeconds = 1.1;

    float peakL[kChannels] = {}, peakR[kChannels] = {};
    float peakFallL[kChannels] = {}, peakFallR[kChannels] = {};
    float holdL[kChannels] = {}, holdR[kChannels] = {};
    float holdFallL[kChannels] = {}, holdFallR[kChannels] = {};
    double holdAgeL[kChannels] = {}, holdAgeR[kChannels] = {};
    std::uint8_t clip[kChannels] = {};
    std::uint8_t masterClip = 0;
    float overrideL[kChannels] = {}, overrideR[kChannels] = {};
    float overrideHoldL[kChannels] = {}, overrideHoldR[kChannels] = {};
    bool overrideOn = false;
    bool overrideHoldsOn = false;
    float masterPeakL = 0, masterPeakR = 0, masterPeakFallL = 0, masterPeakFallR = 0;
    float masterHoldL = 0, masterHoldR = 0, masterHoldFallL = 0, masterHoldFallR = 0;
    double masterHoldAgeL = 0, masterHoldAgeR = 0;

    /** One step with the engine's peaks (taken, so cleared, also under an override). */
    void advance(double dt);
    /** One step with given inputs: `count` channels (the rest silent) and the master's. */
    void advanceWith(double dt, const float* inL, const float* inR, int count, float masterInL, float masterInR);
    /** Clears a track's latch (0..127), the master's for a negative index. */
    void clearClip(int track);
    /** Levels replacing the engine's (count of them, the rest 0); holds when given. */
    void setOverride(const float* left, const float* right, int count, const float* holdsLeft = nullptr,
                     const float* holdsRight = nullptr);
    void clearOverride();
};
