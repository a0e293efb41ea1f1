#pragma once
// Sample edits of an audio clip baked into its playing audio and its peaks
// (reverse, normalise, phase invert, a gain below unity), each buffer copied
// first when someone else shares it; and the tempo estimate of a clip's audio.
// [[ gui_thread ]]

#include "model/ClipData.h"

#include <memory>
#include <vector>

namespace beatgrid { struct BeatGridResult; }
class TempoMap;

namespace clipedit {

using Peaks = std::shared_ptr<const std::vector<float>>;

/** Gives the clip a private copy of its playing audio when the buffer is shared; true when it copied. */
bool detachSamples(morvellan::Pcm16Buffer& buffer);
bool detachPeaks(Peaks& peaks);

/** Applies the clip's reverse, normalise, invert and gain to its playing audio and to `peaks`;
    returns how many buffers were copied before writing. */
int applySampleEdits(morvellan::ClipData& clip, Peaks& peaks);

/** The clip's tempo in BPM from at most 90 s of its source window, 0 when none;
    the estimator's record goes to `out` when given. */
double detectTempo(const morvellan::ClipData& clip, const TempoMap& tempo,
                   beatgrid::BeatGridResult* out = nullptr);

} // namespace clipedit
