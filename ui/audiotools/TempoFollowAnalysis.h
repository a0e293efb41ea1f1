#pragma once
// The tempo analysis of a long recording for tempo follow. This build finds no
// beats: it answers why a signal cannot be followed, so nothing is ever asked.

#include "ui/audiotools/TempoFollowResult.h"

#include <cstdint>
#include <vector>

namespace audiotools {

struct TempoFollowOptions {
    double minBpm = 60.0;
    double maxBpm = 200.0;
    double segmentToleranceMs = 10.0;
    int beatsPerBar = 4;
    double tightness = 1000.0;
};

/** "no audio" without frames or rate, "shorter than 10 s", else "no tempo found"; never ok. */
audioclips::TempoFollowResult analyseTempoFollow(const std::vector<float>& mono, std::int64_t frames, int rate,
                                                 const TempoFollowOptions& options);

} // namespace audiotools
