#pragma once
// Tempo and loop length of mono audio from the autocorrelation of its onset
// envelope, and the tempo written in a file's path. Pure functions without
// state. [[ any_thread ]]

#include <QString>

#include <cstdint>

namespace beatgrid {

struct BeatGridOptions {
    double minBpm = 50.0;
    double maxBpm = 220.0;
    double songBpm = 0.0;        ///< 0: none
    double hintBpm = 0.0;        ///< tempo read from the file name; 0: none
    bool loopAware = true;       ///< consider tempos that make the audio whole beats
    double maxLoopSeconds = 64.0;
};

struct BeatGridResult {
    bool ok = false;             ///< false: every other field is 0
    double bpm = 0.0;
    double confidence = 0.0;     ///< 0..1
    bool exactLoop = false;
    int loopBeats = 0;
    bool fromFileName = false;
    double audioBpm = 0.0;       ///< best tempo of the audio alone
};

BeatGridResult estimateBeatGrid(const float* samples, std::int64_t count, int sampleRate,
                                const BeatGridOptions& options);

/** A tempo written in the path, the file name first ("128 BPM", "bpm_128", "pl_128_", "Drum Loop 92"); 0 when none. */
double tempoHintFromPath(const QString& path);

} // namespace beatgrid
