#pragma once
// The pitch analysis of a clip's source: per-frame pitch, level and confidence
// tracks and the notes found in them. `pitchedit::analyse` mixes the source to
// mono, runs the analysis core with fixed tuning values and keeps the last
// twelve records keyed by the source buffer; an entry is valid only while that
// very buffer lives (weak reference), so a new buffer at a freed address never
// gets an old analysis.
//
// The core itself belongs to the developer hooks, a later layer; it is
// installed here through `setAnalysisCore` at start-up (and by tests).

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace pitchedit {

struct Edit;

struct Note {
    double start = 0.0; // seconds
    double end = 0.0;
    double pitch = 0.0; // MIDI note number
    float level = 0.0f; // mean level over the note's frames
};

struct Analysis {
    double sampleRate = 0.0;      // 0: no analysis
    double firstFrameTime = 0.0;  // centre of frame 0, seconds
    double hopSeconds = 0.005;
    std::vector<float> pitch;     // MIDI note per frame; <= 0 unvoiced
    std::vector<float> level;     // linear amplitude per frame
    std::vector<float> confidence;
    std::vector<Note> notes;      // in time order
    double durationSeconds = 0.0;

    /** The pitch of the frame nearest to t; 0 outside the track. */
    float pitchAt(double t) const;
    /** The period in samples at t for rate r, interpolated between voiced frames; 0 unvoiced. */
    double periodAt(double t, double r) const;
    /** Median voiced pitch over an edit's frames, a sixth trimmed at each end from nine frames on. */
    float medianPitch(const Edit& edit) const;
};

struct AnalysisParams {
    float minHz = 60.0f;
    float maxHz = 1100.0f;
    float voicedConfidence = 0.55f;
    float holdConfidence = 0.32f;
    float minLevel = 0.0015f;
    double minVoicedSeconds = 0.07;
    double minNoteSeconds = 0.09;
    double onsetThreshold = 0.6;
};

using Samples = std::shared_ptr<const std::vector<std::int16_t>>;
using AnalysisCore = Analysis (*)(const float* mono, std::int64_t frames, double sampleRate,
                                  const AnalysisParams& params);

/** Installs the analysis core; without one every analysis is empty (sampleRate 0). [[ any_thread ]] */
void setAnalysisCore(AnalysisCore core);

/** The analysis of a source buffer, cached; null for a null or empty source. [[ any_thread ]] */
std::shared_ptr<const Analysis> analyse(const Samples& samples, int channels, int sampleRate);

/** The cached record of a source or null. The caller holds `analysisCacheMutex()`. */
std::shared_ptr<const Analysis> findCached(const Samples& samples);
std::mutex& analysisCacheMutex();

} // namespace pitchedit
