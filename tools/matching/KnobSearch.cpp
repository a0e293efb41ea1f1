/*
 * Scores knob vectors against a target sound and hands that scoring to the generic search
 * skeleton. evaluateKnobs is the path for each score: render, describe, compare, then record the
 * result in the shared progress. KnobSpace adapts the knob types to the skeleton, and the four
 * public searches are instantiations of it with their arguments passed on.
 */
#include "tools/matching/KnobSearch.h"

#include "platform/WorkerCount.h"
#include "tools/matching/CompareSounds.h"
#include "tools/matching/KnobRender.h"
#include "tools/matching/SearchSkeleton.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <system_error>
#include <thread>

namespace a2ie::search {

// Lower scores are better. A cancelled call returns before the counter and the best vector are
// touched, so cancelling cannot distort what the progress reports.
float evaluateKnobs(const SoundDescription& target, const KnobVector& knobs, const KnobSearchSettings& settings)
{
    KnobProgress* progress = settings.progress;
    if (progress != nullptr && progress->cancel.load(std::memory_order_relaxed) != 0)
        return kNotComparable;
    float score = kNotComparable;
    // A set objective replaces the whole render and comparison, but its score still goes through
    // the progress bookkeeping below.
    if (settings.objective) {
        score = settings.objective(knobs);
    } else {
        KnobRenderSettings render;
        render.sampleRate = settings.rate;
        render.note = settings.note;
        render.velocity = settings.velocity;
        render.holdMs = settings.hold;
        render.releaseMs = settings.release;
        render.blockSize = settings.block;
        const std::vector<float> samples = renderKnobs(knobs, render);
        const SoundDescription candidate
            = describeCandidate(target, samples.data(), static_cast<std::int32_t>(samples.size()), settings.rate);
        const SoundDistance d = compareSounds(target, candidate);
        if (d.valid) {
            // With the default envelope weight of 12, an envelope distance of 0.1, a spectral one
            // of 2 and 0.4 for each of the other three give 1.2 + 2 + 0.3 = 3.5.
            const double sum = static_cast<double>(settings.envelopeWeight) * d.envelope + d.spectral
                + 0.25 * d.partials + 0.25 * d.onset + 0.25 * d.transient;
            score = static_cast<float>(sum);
        }
    }
    if (progress != nullptr) {
        progress->evaluations.fetch_add(1);
        // The mutex keeps best, bestScore and hasBest consistent with each other when evaluations
        // run on several threads; a reader of these fields needs it too.
        std::lock_guard lock(progress->mutex);
        // The first result is taken whatever its score, even one that was not comparable. On a tie
        // the earlier vector stays.
        if (!progress->hasBest || progress->bestScore > score) {
            progress->best = knobs;
            progress->bestScore = score;
            progress->hasBest = true;
        }
    }
    return score;
}

namespace {

// The set of types and static functions through which the skeleton templates reach knob vectors,
// so a member renamed here must be renamed in the skeleton too.
struct KnobSpace {
    using Vector = KnobVector;
    using Candidate = KnobCandidate;
    using Settings = KnobSearchSettings;
    static float evaluate(const SoundDescription& target, const Vector& v, const Settings& s)
    {
        return evaluateKnobs(target, v, s);
    }
    static Candidate make(const Vector& v, float score, int evaluations, bool budgetHit)
    {
        Candidate c;
        c.knobs = v;
        c.score = score;
        c.evaluations = evaluations;
        c.budgetHit = budgetHit;
        return c;
    }
    static const Vector& vectorOf(const Candidate& c) { return c.knobs; }
    static void store(Candidate& c, const Vector& v) { c.knobs = v; }
    // A thread count below 1 asks for the machine's default.
    static int threads(const Settings& s) { return s.threads >= 1 ? s.threads : defaultThreadCount(); }
    static bool stopped(const Settings& s) { return s.progress != nullptr && s.progress->cancel.load() != 0; }
};

} // namespace

KnobCandidate cmaesSearchKnobs(const SoundDescription& target, const KnobVector& start,
    const std::vector<ParamRange>& ranges, const KnobSearchSettings& settings, const CmaesOptions& options)
{
    return skeleton::cmaesRun<KnobSpace>(target, start, ranges, settings, options);
}

KnobCandidate coordinateSearchKnobs(const SoundDescription& target, const KnobVector& start,
    const std::vector<std::vector<ParamRange>>& groups, const KnobSearchSettings& settings)
{
    return skeleton::coordinateRun<KnobSpace>(target, start, groups, settings);
}

std::vector<KnobCandidate> scanKnobChoices(const SoundDescription& target, const KnobVector& start,
    const std::vector<std::vector<ParamRange>>& groups, const std::vector<ParamRange>& discrete,
    const KnobSearchSettings& settings)
{
    return skeleton::scanRun<KnobSpace>(target, start, groups, discrete, settings);
}

KnobCandidate refineKnobs(const SoundDescription& target, const KnobVector& start,
    const std::vector<std::vector<ParamRange>>& groups, const std::vector<ParamRange>& discrete,
    const std::vector<ParamRange>& ranges, const KnobSearchSettings& settings, int starts, std::uint64_t salt)
{
    return skeleton::refineRun<KnobSpace>(target, start, groups, discrete, ranges, settings, starts, salt);
}

} // namespace a2ie::search
