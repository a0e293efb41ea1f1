#pragma once
// The clip editor's pitch-analysis core: a YIN tracker on a decimated copy of
// the signal, a voicing pass with hold and minimum-length rules, and notes cut
// at pitch jumps. Installed into the clip render back end with
// `installPitchAnalysisCore`.

#include "ui/editors/cliprender/PitchAnalysis.h"

namespace pitchedit {

/** The analysis of a mono signal (samples in -1..1). Signals of 63 frames or fewer,
    a null signal or a rate not above 0 give an empty record. [[ any_thread ]] */
Analysis analyseSignal(const float* mono, std::int64_t frames, double sampleRate, const AnalysisParams& params);

/** Makes `pitchedit::analyse` use analyseSignal. */
void installPitchAnalysisCore();

} // namespace pitchedit
