#pragma once
/*
 * DynEqEngine: eight bands in series, each a static filter cascade whose gain
 * can follow the level in its own frequency range, then an output gain.
 *
 * - process runs on the audio thread and never allocates, locks or calls the
 *   system. Parameters are sampled every 32 samples (the band update), where
 *   coefficients are redesigned only when settings moved past small thresholds.
 * - The GUI thread sets and reads parameters and reads meters at any time:
 *   each is one 32-bit atomic, written and read whole (relaxed).
 * - Filtering is Direct Form I in doubles; recursive memories are flushed out
 *   of denormal range.
 */

#include "mvp/dynamiceq/Biquad.h"
#include "mvp/dynamiceq/DynEqParameters.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace mvde {

/** What the editor shows of a band: gain moved by the dynamics, detector level. */
struct BandMeter {
    std::atomic<float> dynamicGainDb { 0.f };
    std::atomic<float> levelDb { -120.f };
};

struct DynEqPeaks {
    float inputLeft, inputRight, outputLeft, outputRight;
};

class DynEqEngine {
public:
    static constexpr int kUpdatePeriod = 32;

    DynEqEngine();

    /** [[ gui_thread ]] (never while process runs) */
    void prepare(double sampleRate);
    /** [[ gui_thread ]] (never while process runs) */
    void reset();
    /** in and out hold two channel pointers each. [[ audio_thread ]] */
    void process(float** in, float** out, std::int32_t frames);

    /** Clamped to the row's range; indices of 89 and above are ignored. [[ any_thread ]] */
    void setParameter(std::int32_t index, float value);
    /** 0 for an index outside the table. [[ any_thread ]] */
    float getParameter(std::int32_t index) const;

    /** Exchanges the four peaks with 0: input L, input R, output L, output R. [[ any_thread ]] */
    DynEqPeaks takePeaks();

    const BandMeter& meter(int band) const { return meters_[band]; }
    std::int32_t meterChangeCount() const { return meterChangeCount_.load(std::memory_order_acquire); }
    double sampleRate() const { return sampleRate_; }

private:
    struct Memory {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };

    struct BandState {
        double smoothedFreq = 0, smoothedGain = 0, smoothedQ = 0;
        bool primed = false;
        std::int32_t type = 0, slopeIndex = 0, sectionCount = 1;
        bool on = false;
        double designedFreq = -1, designedGain = 1e9, designedQ = -1;
        std::int32_t designedType = -1, designedSlope = -1;
        BiquadCoeffs sections[kMaxBandSections];
        Memory memory[kMaxBandSections][2];
        bool dynamicActive = false;
        double detectorFreq = -1, detectorQ = -1;
        std::int32_t detectorType = -1;
        BiquadCoeffs detector;
        Memory detectorMemory[2];
        float envelope = 0, levelDb = -120;
        float threshold = -24, kneeWidth = 6, kneeHalfWidth = 3, ratioSlope = -0.6666667f;
        bool kneeOn = true;
        float gainState = 0, attackCoeff = 0, releaseCoeff = 0;
        float currentReduction = 0, range = -6, dynamicOffset = 0;
    };

    void resetBand(BandState& band);
    void updateBands();
    float param(int index) const { return params_[index].load(std::memory_order_relaxed); }

    std::array<std::atomic<float>, kParamCount> params_;
    BandState bands_[kBandCount];
    BandMeter meters_[kBandCount];
    std::atomic<std::int32_t> meterChangeCount_ { 0 };
    double sampleRate_ = 48000.0;
    double smoothCoeff_ = 0.0;
    float detectorCoeff_ = 0.f;
    double outputGain_ = 1.0;
    double outputGainStart_ = 1.0;
    std::int32_t updatePhase_ = 0;
    bool outputPrimed_ = false;
    std::atomic<float> inputPeakL_ { 0.f }, inputPeakR_ { 0.f }, outputPeakL_ { 0.f }, outputPeakR_ { 0.f };
};

} // namespace mvde
