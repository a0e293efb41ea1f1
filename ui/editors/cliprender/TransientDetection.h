#pragma once
// The transient detector shared by the loop slicer, the stretch renderer's
// hit keeping, the sound-piece analysis and the audio tools: drum hits of a
// mono buffer with their sample ranges, a drum class and the measurements the
// class was chosen from. Free functions without state. [[ any_thread ]]

#include <cstdint>
#include <vector>

#include <QString>

enum class DrumClass : std::int32_t { Kick = 0, Snare, ClosedHat, OpenHat, Tom, Ride, Perc, Unclassified };

struct TransientOptions {
    double sensitivity = 0.5; // 0 strict .. 1 permissive
    double minGapMs = 45.0;   // least distance between two hits
    std::int32_t maxHits = 0; // 0 or less: no bound
    double ringOutMs = 350.0; // carried for the callers; does not change the result
};

struct TransientHit {
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;     // one past the last sample of the segment
    std::int32_t drumClass = 7;    // DrumClass 0..6 once classified
    float confidence = 0.05f;      // 0.05..1
    float peak = 0.0f;             // largest |sample| in the first 120 ms
    float lowShare = 0.0f;
    float midShare = 0.0f;
    float highShare = 0.0f;
    float decayMs = 0.0f;
};

/** The hits of a mono buffer in ascending start order. */
std::vector<TransientHit> detectTransients(const float* mono, std::int64_t frameCount, std::int32_t sampleRate,
                                           const TransientOptions& options);

/** The class of a hit from its band shares, decay and zero-crossing rate. */
DrumClass classifyHit(float lowShare, float midShare, float highShare, float decayMs, float zeroCrossingRate,
                      float* confidence = nullptr);

/** "Kick", "Snare", "Closed Hat", "Open Hat", "Tom", "Ride", "Perc"; "Slice" otherwise. */
QString drumClassName(int drumClass);

/** 0xffrrggbb of a class; the given accent for any other value. */
std::uint32_t drumClassColour(int drumClass, std::uint32_t accent);

namespace transientdetail {
/** The window sizes the detector derives from a rate (hop frames, samples). */
struct Windows {
    int hop, meanWindow, maskFrames, sharePre, sharePost, preRoll, peakWindow, zeroCrossWindow;
    int gapFrames(double minGapMs) const;
    int rate;
};
Windows windowsFor(int sampleRate);
} // namespace transientdetail
