#pragma once
// A clip's pitch edits rendered into new audio: samples outside the edited
// ranges stay bit-identical; each edited range is resynthesised (pitch-
// synchronous, or the phase-vocoder shifter for pure shifts above nine
// semitones), level-matched to the source and blended in with linear fades.
// Runs on the calling thread. [[ any_thread ]]

#include "ui/editors/cliprender/PitchAnalysis.h"
#include "model/ClipEdits.h"

#include <QList>

#include <cstdint>

struct PitchEditOptions {
    std::int32_t method = 0; // 0: per edit
    double margin = 0.03;    // seconds around each edit
    bool matchLevel = true;
};

void renderPitchEdits(const float* const* inputs, int channels, std::int64_t frames, double sampleRate,
                      const pitchedit::Analysis& analysis, QList<pitchedit::Edit> edits, float* const* outputs,
                      const PitchEditOptions& options);

/** Shifts a whole buffer by a fixed amount, keeping its length and formants. */
void pitchShiftSegment(const float* const* inputs, int channels, int frames, float* const* outputs, double sampleRate,
                       double semitones, double formantBaseHz);

/** Restores the source's loudness envelope (25 ms window) on a rendered range; gain 0.5..2.82. */
void matchSegmentLevel(const float* const* sourceInputs, float* const* segment, int channels,
                       std::int64_t segmentStart, std::int64_t length, double sampleRate);

/** Linear crossfade of a rendered range into the output; its first and last samples stay. */
void blendSegment(const float* const* segment, float* const* outputs, int channels, std::int64_t segmentStart,
                  std::int64_t length, int fade);

/** Which group an edit goes to with method 0: true for the resynthesis, false for the shifter. */
bool editUsesResynthesis(const pitchedit::Edit& edit);
