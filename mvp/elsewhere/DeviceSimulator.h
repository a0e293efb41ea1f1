#pragma once
/*
 * DeviceSimulator: turns a stereo block into the sound of one playback device
 * (mono fold or narrower image, filter cascade, limiter, output gain) and
 * crossfades over 30 ms whenever the device changes. It keeps a ring of the
 * recent mono mix for the editor's analysis.
 *
 * Threads: process on the audio thread. The editor reads the parameters,
 * currentDevice, blockCounter, the ring and writePosition without locks; all
 * of them are relaxed atomics. Nothing on the block path allocates.
 */

#include "mvp/elsewhere/DeviceModels.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace mvew {

enum ElsewhereParam : std::int32_t { ParamDevice = 0, ParamTour, ParamOutput, kParamCount };

struct ParamRow {
    const char* name;
    const char* unit;
    float min, max, defaultValue;
    bool stepped;
};

inline constexpr std::array<ParamRow, kParamCount> kParamRows { {
    { "Device", "", 0.f, 7.f, 0.f, true },
    { "Tour", "", 0.f, 4.f, 0.f, true },
    { "Output", "dB", -24.f, 12.f, 0.f, false },
} };

struct Biquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

struct DeviceChain {
    std::int32_t device = -1;
    std::array<Biquad, 16> sections {}; // 0..7 left, 8..15 right
    std::int32_t stageCount = 0;
    bool mono = false;
    double width = 1.0;
    double limiterCeiling = 0.0;
    double envelope = 0.0;

    void configure(int device, double sampleRate);
    void clearHistory();
    void processFrame(float& left, float& right, double attack, double release);
};

class DeviceSimulator {
public:
    static constexpr int kRingSize = 16384;

    DeviceSimulator();

    void setSampleRate(double rate);
    void reset();
    void setParameter(int index, float value);
    float parameter(int index) const;
    /** [[ audio_thread ]] */
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames, bool passThrough);

    double sampleRate = 48000.0;
    std::array<std::atomic<float>, kParamCount> parameters;
    std::int32_t deviceOverride = -1;
    std::atomic<std::int32_t> currentDevice { 0 };
    std::atomic<std::int64_t> blockCounter { 0 };
    std::array<DeviceChain, 2> chains {};
    std::int32_t activeChain = 0;
    std::int32_t fadeRemaining = 0;
    std::int32_t fadeLength = 1440;
    double gain = 1.0;
    double attackCoefficient = 0.0;
    double releaseCoefficient = 0.0;
    std::array<std::atomic<float>, kRingSize> analysisRing;
    std::atomic<std::uint64_t> writePosition { 0 };

private:
    int chosenDevice() const;
};

} // namespace mvew
