/*
 * Estimates a beat grid from mono samples through a replaceable estimator, falling back to the
 * browser's own and translating options and results between the two sets of types.
 */
#include "ui/editors/clipeditor/BeatGridEstimate.h"

#include "ui/browser/BeatGrid.h"

// Returned by reference, so assigning to it swaps the estimator for later calls.
BeatGridEstimator& beatGridEstimator()
{
    static BeatGridEstimator estimator;
    return estimator;
}

BeatGridResult estimateBeatGrid(const float* mono, std::int64_t count, int sampleRate, const BeatGridOptions& options)
{
    // An installed estimator receives the arguments as they are; the checks below apply to the
    // fallback.
    if (const BeatGridEstimator& e = beatGridEstimator())
        return e(mono, count, sampleRate, options);
    if (!mono || count <= 0 || sampleRate <= 0)
        return {};
    beatgrid::BeatGridOptions o;
    o.minBpm = options.lowestBpm;
    o.maxBpm = options.highestBpm;
    o.songBpm = options.songBpm;
    o.hintBpm = options.hintBpm;
    o.loopAware = options.loop;
    o.maxLoopSeconds = options.loopLimitSeconds;
    const beatgrid::BeatGridResult r = beatgrid::estimateBeatGrid(mono, count, sampleRate, o);
    BeatGridResult out;
    out.found = r.ok;
    out.bpm = r.bpm;
    out.confidence = r.confidence;
    out.fromFileName = r.fromFileName;
    out.exactLoop = r.exactLoop;
    out.loopBeats = r.loopBeats;
    return out;
}

double tempoHintFromPath(const QString& path)
{
    return beatgrid::tempoHintFromPath(path);
}
