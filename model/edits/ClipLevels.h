#pragma once

#include "model/ClipEdits.h"

#include <QList>

#include <vector>

namespace cliplevel {
// Orders, clamps and de-overlaps level ranges in place.
void normaliseLevels(QList<Level>& levels);

/** One point of a level curve in seconds. */
struct TimeKnot {
    double time = 0.0;
    float gain = 1.0f; // linear
};

/** The gain envelope of normalised ranges: (start, 1), (start + fadeIn, g), (end - fadeOut, g),
    (end, 1), without the return to 1 where ranges touch (gap under 1 ms); -100 dB is gain 0. */
std::vector<TimeKnot> levelsToKnots(const QList<Level>& levels);
} // namespace cliplevel
