#pragma once
// The search skeleton of the patch search run over knob vectors: records,
// scoring, the coordinate search, CMA-ES starts and the seed refinement.

#include "tools/matching/KnobTable.h"
#include "tools/matching/Search.h"
#include "tools/matching/SoundDescription.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace mvsynth::search {

/** What a running search reports: its count, a cancel flag and the best vector so far. */
template<typename Policy>
struct BasicProgress {
    std::atomic<std::int32_t> evaluations { 0 };
    std::atomic<std::int32_t> cancel { 0 };
    std::mutex mutex;
    typename Policy::Vector best = Policy::initial();
    float bestScore = 0.0f;
    bool hasBest = false;
};

} // namespace mvsynth::search

namespace a2ie::search {

struct Policy {
    using Vector = KnobVector;
    static Vector initial() { return defaultKnobs(); }
};

using KnobProgress = mvsynth::search::BasicProgress<Policy>;

struct KnobSearchSettings {
    double rate = 48000.0;
    std::int32_t note = 60;
    std::int32_t velocity = 100;
    double hold = 1000.0;
    double release = 1000.0;
    std::int32_t block = 128;
    std::int32_t rounds = 4;
    std::int32_t gridPoints = 9;
    std::int32_t localSteps = 4;
    float initialStep = 0.18f;
    float envelopeWeight = 12.0f;
    std::int32_t budget = 0;
    std::int32_t threads = 1;
    KnobProgress* progress = nullptr;
    /** Test seam: when set, scores knobs in place of render, describe and compare. */
    std::function<float(const KnobVector& knobs)> objective;
};

struct KnobCandidate {
    KnobVector knobs = defaultKnobs();
    float score = 0.0f;
    std::int32_t evaluations = 0;
    bool budgetHit = false;
};

/** Renders, describes and scores knobs; 1.0e9 when cancelled (uncounted) or not comparable. [[ any_thread ]] */
float evaluateKnobs(const SoundDescription& target, const KnobVector& knobs, const KnobSearchSettings& settings);

KnobCandidate cmaesSearchKnobs(const SoundDescription& target, const KnobVector& start,
    const std::vector<ParamRange>& ranges, const KnobSearchSettings& settings, const CmaesOptions& options);
KnobCandidate coordinateSearchKnobs(const SoundDescription& target, const KnobVector& start,
    const std::vector<std::vector<ParamRange>>& groups, const KnobSearchSettings& settings);
std::vector<KnobCandidate> scanKnobChoices(const SoundDescription& target, const KnobVector& start,
    const std::vector<std::vector<ParamRange>>& groups, const std::vector<ParamRange>& discrete,
    const KnobSearchSettings& settings);
KnobCandidate refineKnobs(const SoundDescription& target, const KnobVector& start,
    const std::vector<std::vector<ParamRange>>& groups, const std::vector<ParamRange>& discrete,
    const std::vector<ParamRange>& ranges, const KnobSearchSettings& settings, int starts, std::uint64_t salt);

} // namespace a2ie::search
