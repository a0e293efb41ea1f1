#pragma once
/*
 * The tuner's pitch detector and its engine. The detector finds a coarse
 * period by the cumulative-mean-normalised difference on a low-passed,
 * decimated frame, then refines it on the full-rate ring with a parabola.
 * The engine gates, smooths and publishes the frequency the editor shows.
 *
 * Threads: configure on the GUI thread before audio runs; everything else on
 * the audio thread. The published frequency and the parameters are relaxed
 * atomics, read by the editor without locks.
 */

#include "mvp/tuner/TunerParameters.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace mvtu {

/** One direct-form-I section run in double precision. */
struct LowPassSection {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    float run(float x)
    {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        if (y > -1e-200 && y < 1e-200)
            y = 0.0;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return float(y);
    }
};

class PitchDetector {
public:
    void configure(double sampleRate, float lowest, float highest);
    void reset();
    void differenceFunction();
    float refinePeriod(int coarsePeriod);

    /** Feeds one mono sample; true when an analysis ran. [[ audio_thread ]] */
    bool push(float x);
    /** Gives the buffers back (the plug-in's destroy). */
    void release();

    double sampleRate = 48000.0;
    double decimatedRate = 6000.0;
    float minFrequency = 65.f;
    float maxFrequency = 1100.f;
    float minFrequencyFloor = 65.f;
    std::int32_t frameCapacity = 0;
    std::int32_t decimation = 8;
    std::int32_t minLag = 5;
    std::int32_t maxLag = 92;
    std::int32_t window = 184;
    std::int32_t frameLength = 278;
    std::int32_t hop = 30;
    std::int32_t frameFill = 0;
    std::int32_t decimationPhase = 0;
    std::int32_t ringSize = 0;
    std::int32_t ringMask = 0;
    std::int32_t ringWrite = 0;
    std::int32_t refineRadius = 10;
    std::array<LowPassSection, 2> lowPass {};
    std::vector<float> frame;
    std::vector<float> difference;
    std::vector<float> normalised;
    std::vector<float> ring;
    std::vector<float> refineValues;
    float frequency = 0.f;
    float confidence = 0.f;
    float level = 0.f;
};

class TunerEngine {
public:
    TunerEngine();

    void configure(double sampleRate);
    void reset();
    /** Analyses and passes through (or mutes). [[ audio_thread ]] */
    void process(const float* left, const float* right, float* outLeft, float* outRight, int frames);

    float parameter(int index) const;
    /** Stores a value as given; the plug-in clamps and rounds. [[ any_thread ]] */
    void setParameter(int index, float value);
    float published() const { return publishedFrequency.load(std::memory_order_relaxed); }

    double sampleRate = 48000.0;
    PitchDetector detector;
    std::array<std::atomic<float>, kParamCount> parameters;
    std::array<float, 5> history {};
    std::int32_t historyCount = 0;
    std::int32_t historyPos = 0;
    std::int64_t samplesSinceAccepted = std::int64_t(1) << 40;
    std::atomic<float> publishedFrequency { 0.f };

private:
    void clearHistory();
    void gate();
};

} // namespace mvtu
