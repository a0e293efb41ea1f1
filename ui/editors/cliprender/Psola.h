#pragma once
// Pitch-synchronous overlap-add resynthesis of edited ranges: one mark per
// period of voiced sound (a fixed spacing in unvoiced sound), then two-period
// grains added again at a spacing that follows the edited pitch. The duration
// does not change. [[ any_thread ]]

#include "ui/editors/cliprender/PitchAnalysis.h"
#include "model/ClipEdits.h"

#include <QList>

#include <cstdint>
#include <vector>

struct PitchMark {
    std::int64_t position = 0; // clip frame
    bool voiced = false;
};

/** The marks for frames from..to-1 (clamped to the clip); none below 32 frames. */
std::vector<PitchMark> markEpochs(const float* const* inputs, int channels, std::int64_t frames, double sampleRate,
                                  const pitchedit::Analysis& analysis, std::int64_t from, std::int64_t to);

/** Renders frames start..start+length-1 of one channel into output (resized, zeroed). Reads of
    the input outside the clip give 0. */
void psolaRenderChannel(const float* input, std::int64_t frames, const std::vector<PitchMark>& marks,
                        const pitchedit::Analysis& analysis, const QList<pitchedit::Edit>& edits,
                        const std::vector<double>& targets, double margin, double sampleRate, std::int64_t start,
                        std::int64_t length, std::vector<float>& output);
