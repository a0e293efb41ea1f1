#pragma once
// Onsets for tempo detection and beat markers: a four-band onset-strength
// envelope at about 200 frames a second, a peak picker refined to the sample,
// and a mono excerpt of a clip shaped by its level curve. [[ any_thread ]]

#include "model/ClipEdits.h"
#include "model/edits/ClipLevels.h"

#include <QList>

#include <cstdint>
#include <vector>

namespace morvellan {
struct ClipData;
}

/** Mean-removed onset strength per envelope frame; frameRate receives frames per second. */
std::vector<double> onsetEnvelope(const float* mono, std::int64_t frames, int sampleRate, double& frameRate);

/** Sample positions of the onsets, increasing. */
std::vector<std::int64_t> detectOnsets(const float* mono, std::int64_t frames, int sampleRate);

/** The clip's source (or playing) audio from..to seconds, mixed to mono, optionally times its level curve. */
std::vector<float> clipMonoExcerpt(const morvellan::ClipData& clip, double fromSeconds, double toSeconds,
                                   bool applyLevels);

namespace cliplevel {
/** The knots of level entries: (start, 1), (start + fadeIn, g), (end - fadeOut, g), (end, 1), with
    the unity knots left out where entries touch. */
std::vector<TimeKnot> levelKnots(const QList<Level>& levels);
} // namespace cliplevel
