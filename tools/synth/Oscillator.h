#pragma once
// Reads a mip-mapped multi-frame wavetable with unison, phase modulation and the
// warp modes (rendered at twice the rate and decimated).

#include "tools/wavetables/WavetableBank.h"

#include <cstdint>

namespace mvsynth {

class Oscillator
{
public:
    static constexpr int kMaxUnison = 16;
    static constexpr int kWarpPiece = 64;

    const Wavetable* table = nullptr;
    double sampleRate = 48000.0;
    float frequencyTarget = 440.0f;
    float positionTarget = 0.0f;
    float frequencyPrevious = 440.0f;
    float positionPrevious = 0.0f;
    std::int32_t unisonCount = 1;
    float detuneCents = 0.0f;
    float spread = 0.0f;
    float ratio[kMaxUnison] = {};
    float gainLeft[kMaxUnison] = {};
    float gainRight[kMaxUnison] = {};
    double phase[kMaxUnison] = {};
    bool unisonDirty = true;
    std::int32_t warpMode = 0;
    float warpAmountPrevious = 0.0f;
    float warpAmountTarget = 0.0f;
    bool decimatorPrimed = false;

    struct Section {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    Section decimator[2][6];

    void prepare(double rate);
    /** Golden-ratio start phases; resetPhases(true) also copies the targets into the
        previous values and marks the unison tables dirty. */
    void resetPhases(bool full = true);
    void setUnison(int count, float detune, float spreadAmount);
    void setWarp(int mode, float amount);
    /** Overwrites n samples of left and right. */
    void render(float* left, float* right, int n, const float* fmSignal, float fmDepth);

    /** The mip level of a frequency in the current table. */
    float levelFor(float hz) const;
    /** One interpolated value at phase p, mip level, frames a and b with weight w. */
    float sampleAt(double p, float level, int a, int b, float w) const;
    /** Number of pieces a warp block of n samples is cut into. */
    static int warpPieces(int n) { return (n + kWarpPiece - 1) / kWarpPiece; }

private:
    void updateUnison();
    void renderPlain(float* left, float* right, int n, const float* fm, float fmDepth);
    void renderWarpPiece(float* left, float* right, int n, float fPrev, float fTarget, float posPrev, float posTarget,
        float warpPrev, float warpTarget, const float* fm, float fmDepth);
    template <int Mode>
    void renderWarpMode(float* streamL, float* streamR, int n, float fPrev, float fTarget, float posPrev,
        float posTarget, float warpPrev, float warpTarget, const float* fm, float fmDepth);
    void clearDecimator();
};

/** Test hook: true renders the warp modes on the plain per-sample path even where
    the vector reads are available; false (the default) chooses by processor. */
void forceScalarWarp(bool scalar);

} // namespace mvsynth
