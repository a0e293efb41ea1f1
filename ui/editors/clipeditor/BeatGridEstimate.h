#pragma once
// The timeline's tempo estimate of a mono signal and the tempo written in a
// file's path: the browser's beat-grid analysis behind a replaceable
// estimator, so tests may give their own. [[ any_thread ]]

#include <QString>

#include <cstdint>
#include <functional>

struct BeatGridOptions {
    double lowestBpm = 50.0;
    double highestBpm = 220.0;
    double songBpm = 120.0;
    double hintBpm = 0.0;
    bool loop = false;
    double loopLimitSeconds = 64.0;
};

struct BeatGridResult {
    bool found = false;
    double bpm = 0.0;
    double firstBeatSeconds = 0.0;
    double confidence = 0.0;
    bool fromFileName = false;
    bool exactLoop = false;
    int loopBeats = 0;
};

using BeatGridEstimator = std::function<BeatGridResult(const float* mono, std::int64_t count, int sampleRate,
                                                       const BeatGridOptions& options)>;
/** The estimator in use; unset: the beat-grid analysis. [[ gui_thread ]] to set */
BeatGridEstimator& beatGridEstimator();

BeatGridResult estimateBeatGrid(const float* mono, std::int64_t count, int sampleRate, const BeatGridOptions& options);

/** A tempo written in the path's components, the file name first ("... 128 BPM", "128bpm_loop"); 0 when none. */
double tempoHintFromPath(const QString& path);
