#pragma once
// Targeted refits after a search phase: pitch bend, partial stretch and a guard
// against a strongest partial off pitch, each kept only when the partials get closer.

#include "tools/matching/KnobSearch.h"
#include "tools/matching/Partials.h"

#include <cstdint>
#include <string>
#include <vector>

namespace a2ie {

struct PolishReport {
    bool ran = false;
    double fundamental = 0.0;
    float startScore = 0.0f;
    float finalScore = 0.0f;
    double longBefore = 0.0, longAfter = 0.0, shortBefore = 0.0, shortAfter = 0.0;
    int longCommon = 0, shortCommon = 0;
    double inharmonicity = 0.0;
    double stretchBefore = 0.0, stretchAfter = 0.0;
    double bendErrorBefore = 0.0, bendErrorAfter = 0.0;
    double pitchDropBefore = 0.0, pitchDropAfter = 0.0, pitchTimeBefore = 0.0, pitchTimeAfter = 0.0;
    double offsetBefore = 0.0, offsetAfter = 0.0;
    int evaluations = 0;
    std::string notes;
};

/** Pitch Drop and Pitch Time left out, Stretch limited to lo..hi; empty groups dropped. */
void restrictSearchList(std::vector<search::ParamRange>& list, std::vector<std::vector<search::ParamRange>>& groups,
                        float lo, float hi);

class Polisher {
public:
    struct Check {
        double longDistance = 0.0;
        double shortDistance = 0.0;
        double offset = 0.0;
    };

    Polisher(const std::vector<float>& samples, const SoundDescription& target,
             const search::KnobSearchSettings& settings, std::uint64_t trackSeed);

    /** Renders knobs and measures its partials against the recording's. */
    Check checkPartials(const KnobVector& knobs) const;
    /** One knob search from start around the stretch target; its evaluations go to counter. */
    search::KnobCandidate research(const KnobVector& start, float stretchTarget, double fraction, int minimum,
                                   std::uint64_t salt) const;
    search::KnobCandidate run(const search::KnobCandidate& input, PolishReport* report);

private:
    const std::vector<float>& m_samples;
    const SoundDescription& m_target;
    search::KnobSearchSettings m_settings;
    std::uint64_t m_seed;
    double m_f0 = 0.0;
    HarmonicPartials m_long, m_short;
};

search::KnobCandidate polish(const search::KnobCandidate& best, const std::vector<float>& samples,
                             const SoundDescription& target, const search::KnobSearchSettings& settings,
                             std::uint64_t trackSeed, PolishReport* report = nullptr);

} // namespace a2ie
