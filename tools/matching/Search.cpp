/*
 * Looks for the patch whose rendered note scores lowest against a target description. findPatch
 * turns a reference into settings and passes the preset seeds to searchFromSeeds, which ranks them
 * with evaluatePatch and refines the best ones. The refining algorithms are templates that reach
 * patches through PatchSpace, whose evaluate hook leads back to evaluatePatch. Progress, the best
 * patch so far and the cancel flag are shared through PatchProgress, with a mutex around the best
 * patch.
 */
#include "tools/matching/Search.h"

#include "platform/WorkerCount.h"
#include "tools/matching/CompareSounds.h"
#include "tools/matching/SearchSkeleton.h"
#include "tools/wavetables/WavetableBank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <system_error>
#include <thread>

namespace a2ie::search {

float ParamRange::valueAt(double position) const
{
    const double p = std::clamp(position, 0.0, 1.0);
    // The log scale interpolates by ratio, so lo and hi must be nonzero and of the same sign: 60
    // to 18000 at 0.5 gives 60 * sqrt(300), about 1039.
    double v = logScale ? lo * std::pow(static_cast<double>(hi) / lo, p) : lo + (static_cast<double>(hi) - lo) * p;
    // Halves round away from zero: 1 to 8 at 0.5 is 4.5 and becomes 5.
    if (integer)
        v = std::round(v);
    // The bounds are ordered first because std::clamp requires low <= high, so a range may also
    // run downwards.
    return static_cast<float>(std::clamp(v, static_cast<double>(std::min(lo, hi)), static_cast<double>(std::max(lo, hi))));
}

// Inverse of valueAt, except that an integer range returns the position of the rounded value, not
// the one that produced it.
double ParamRange::positionOf(float value) const
{
    const double v = std::clamp(static_cast<double>(value), static_cast<double>(std::min(lo, hi)),
        static_cast<double>(std::max(lo, hi)));
    double p = 0.0;
    if (logScale)
        p = std::log(v / lo) / std::log(static_cast<double>(hi) / lo);
    else if (hi != lo)
        p = (v - lo) / (static_cast<double>(hi) - lo);
    // A log range with lo equal to hi divides 0 by 0; the NaN becomes position 0, matching the
    // linear case.
    return std::isnan(p) ? 0.0 : std::clamp(p, 0.0, 1.0);
}

PatchProgress::PatchProgress()
{
    // bestValues is a complete patch even while hasBest is still false.
    morvsynth::defaultPatch(bestValues);
}

Candidate::Candidate()
{
    // The patch array has no initializer of its own, so a fresh candidate is filled here.
    morvsynth::defaultPatch(patch);
}

int defaultThreadCount()
{
    return std::max(1, platform::availableCores() - 1);
}

int threadLimit(const SearchSettings& settings)
{
    // Unlike defaultThreadCount, the fallback leaves no core free.
    return settings.threads > 0 ? settings.threads : std::max(1, platform::availableCores());
}

const std::vector<ParamRange>& matchedParameters()
{
    // Columns are patch index, low, high, log scale and integer. Every log row needs a low bound
    // above zero for valueAt and positionOf.
    static const std::vector<ParamRange> list = {
        { 20, 60.0f, 18000.0f, true, false },
        { 21, 0.0f, 95.0f, false, false },
        { 23, -6.0f, 6.0f, false, false },
        { 25, 0.5f, 2000.0f, true, false },
        { 26, 1.0f, 4000.0f, true, false },
        { 27, 0.0f, 100.0f, false, false },
        { 28, 1.0f, 4000.0f, true, false },
        { 30, 1.0f, 4000.0f, true, false },
        { 2, 0.0f, 100.0f, false, false },
        { 6, 1.0f, 8.0f, false, true },
        { 7, 0.0f, 100.0f, false, false },
        { 14, 0.0f, 100.0f, false, false },
        { 10, 0.0f, 4.0f, false, true },
        { 12, -24.0f, 24.0f, false, true },
        { 15, 1.0f, 8.0f, false, true },
        { 16, 0.0f, 100.0f, false, false },
        { 33, 0.05f, 12.0f, true, false },
        { 34, 0.0f, 5.0f, false, true },
        { 45, -1.0f, 1.0f, false, false },
        { 47, -2.0f, 2.0f, false, false },
    };
    return list;
}

const std::vector<std::vector<ParamRange>>& parameterGroups()
{
    // Each parameter forms a group of its own, apart from 6 with 7 and 15 with 16, which are
    // searched jointly. The 20 parameters thus become 16 single groups and 2 pairs.
    static const std::vector<std::vector<ParamRange>> groups = [] {
        std::vector<std::vector<ParamRange>> out;
        const auto& params = matchedParameters();
        auto find = [&](int index) {
            // The result is dereferenced unchecked, so 6, 7, 15 and 16 must stay in
            // matchedParameters.
            return *std::find_if(params.begin(), params.end(), [&](const ParamRange& p) { return p.index == index; });
        };
        for (const ParamRange& p : params)
            if (p.index != 6 && p.index != 7 && p.index != 15 && p.index != 16)
                out.push_back({ p });
        out.push_back({ find(6), find(7) });
        out.push_back({ find(15), find(16) });
        return out;
    }();
    return groups;
}

const std::vector<ParamRange>& discreteParameters()
{
    // Five choices, 0 to 4, for patch index 1; seedPresets filters the same index to the same
    // span.
    static const std::vector<ParamRange> list = { { 1, 0.0f, 4.0f, false, true } };
    return list;
}

const std::vector<SeedPreset>& seedPresets()
{
    static const std::vector<SeedPreset> seeds = [] {
        std::vector<SeedPreset> out;
        const morvsynth::Preset* presets = morvsynth::factoryPresets();
        for (int i = 0; i < morvsynth::kPresetCount; ++i) {
            const morvsynth::Preset& p = presets[i];
            // The limit of 4.5 admits everything that rounds to 4 or less, and the negated
            // comparison also rejects NaN.
            if (std::strcmp(p.name, "Init") == 0 || !(p.values[1] <= 4.5f) || !(p.values[10] <= 4.5f))
                continue;
            SeedPreset s;
            // Only the pointer is copied, so the name stays owned by the preset table.
            s.name = p.name;
            std::copy_n(p.values, kPatchSize, s.patch);
            out.push_back(s);
        }
        return out;
    }();
    return seeds;
}

float evaluatePatch(const SoundDescription& target, const float* patch, const SearchSettings& settings)
{
    PatchProgress* progress = settings.progress;
    // A cancelled call returns before rendering and is not counted. Relaxed order is enough
    // because the flag guards no other data.
    if (progress != nullptr && progress->cancel.load(std::memory_order_relaxed))
        return kNotComparable;
    float score = kNotComparable;
    if (settings.objective) {
        score = settings.objective(patch);
    } else {
        const std::vector<float> samples = renderPatch(patch, settings);
        const SoundDescription candidate
            = describeCandidate(target, samples.data(), static_cast<std::int32_t>(samples.size()), settings.rate);
        const SoundDistance d = compareSounds(target, candidate);
        if (d.valid) {
            // Lower is better. With the default envelope weight of 12, distances of envelope 0.1,
            // spectral 2, partials 1, onset 0.4 and transient 0.4 give 1.2 + 2 + 0.25 + 0.1 + 0.1
            // = 3.65.
            const double sum = static_cast<double>(settings.envelopeWeight) * d.envelope + d.spectral
                + 0.25 * d.partials + 0.25 * d.onset + 0.25 * d.transient;
            score = static_cast<float>(sum);
        }
    }
    if (progress != nullptr) {
        progress->evaluations.fetch_add(1);
        // Workers may finish at the same time, so values, score and flag change together under the
        // lock; a reader needs the same lock to see a matching set.
        std::lock_guard lock(progress->mutex);
        // The first result is taken whatever its score, even kNotComparable; later ones must be
        // strictly lower, so a tie keeps the earlier patch.
        if (!progress->hasBest || progress->bestScore > score) {
            std::copy_n(patch, kPatchSize, progress->bestValues);
            progress->bestScore = score;
            progress->hasBest = true;
        }
    }
    return score;
}

CmaesSizes cmaesSizes(int n, int lambdaOption)
{
    CmaesSizes s;
    // For 20 parameters, 3 * ln 20 is about 8.99, so lambda is 4 + 8 = 12 and mu is 6. Raising n
    // to at least 1 keeps the logarithm defined.
    s.lambda = lambdaOption >= 1 ? lambdaOption : 4 + static_cast<int>(std::floor(3.0 * std::log(std::max(n, 1))));
    s.mu = s.lambda / 2;
    return s;
}

// Cyclic Jacobi method: each rotation zeroes one off-diagonal pair, and repeated sweeps shrink the
// rest until the diagonal holds the eigenvalues. They come out in diagonal order, not sorted.
void jacobiEigen(double* a, int n, double* v, double* values)
{
    // The vectors start as the identity and collect every rotation applied to the matrix.
    for (int i = 0; i < n * n; ++i)
        v[i] = 0.0;
    for (int i = 0; i < n; ++i)
        v[i * n + i] = 1.0;
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0.0;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q)
                off += a[p * n + q] * a[p * n + q];
        // Stops once the squared sum above the diagonal is negligible; 100 sweeps is the hard
        // limit.
        if (off < 1e-24)
            break;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                const double apq = a[p * n + q];
                // An entry this small is as good as zero, and dividing by it below could overflow
                // theta.
                if (std::fabs(apq) < 1e-300)
                    continue;
                const double theta = (a[q * n + q] - a[p * n + p]) / (2.0 * apq);
                const double sign = theta < 0.0 ? -1.0 : 1.0;
                // Takes the smaller root of t * t + 2 * theta * t - 1 = 0, which keeps the
                // rotation within 45 degrees. For the matrix 2, 1, 1, 2, theta is 0 and t is 1,
                // leaving 1 and 3 on the diagonal.
                const double t = sign / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                // Columns first, then rows: the second loop must read what the first wrote, as
                // together they apply the rotation from both sides. Both halves of the matrix are
                // updated, so it stays symmetric.
                for (int k = 0; k < n; ++k) {
                    const double akp = a[k * n + p], akq = a[k * n + q];
                    a[k * n + p] = c * akp - s * akq;
                    a[k * n + q] = s * akp + c * akq;
                }
                for (int k = 0; k < n; ++k) {
                    const double apk = a[p * n + k], aqk = a[q * n + k];
                    a[p * n + k] = c * apk - s * aqk;
                    a[q * n + k] = s * apk + c * aqk;
                }
                // Only columns are rotated here, which is why eigenvectors end up in columns.
                for (int k = 0; k < n; ++k) {
                    const double vkp = v[k * n + p], vkq = v[k * n + q];
                    v[k * n + p] = c * vkp - s * vkq;
                    v[k * n + q] = s * vkp + c * vkq;
                }
            }
    }
    for (int i = 0; i < n; ++i)
        values[i] = a[i * n + i];
}

namespace {

using PatchVector = std::array<float, kPatchSize>;

PatchVector vectorFrom(const float* patch)
{
    PatchVector v;
    std::copy_n(patch, kPatchSize, v.data());
    return v;
}

// Adapter that lets the skeleton templates work on 88-value patches: it scores a vector, converts
// between vectors and candidates, and answers for the thread limit and cancellation.
struct PatchSpace {
    using Vector = PatchVector;
    using Candidate = search::Candidate;
    using Settings = SearchSettings;
    static float evaluate(const SoundDescription& target, const Vector& v, const Settings& s)
    {
        return evaluatePatch(target, v.data(), s);
    }
    static Candidate make(const Vector& v, float score, int evaluations, bool budgetHit)
    {
        Candidate c;
        std::copy_n(v.data(), kPatchSize, c.patch);
        c.score = score;
        c.evaluations = evaluations;
        c.budgetHit = budgetHit;
        return c;
    }
    static Vector vectorOf(const Candidate& c) { return vectorFrom(c.patch); }
    static void store(Candidate& c, const Vector& v) { std::copy_n(v.data(), kPatchSize, c.patch); }
    static int threads(const Settings& s) { return threadLimit(s); }
    static bool stopped(const Settings& s) { return s.progress != nullptr && s.progress->cancel.load(); }
};

} // namespace

// Like the three wrappers after it, copies the start patch into a vector, so the caller's array is
// never modified.
Candidate cmaesSearch(const SoundDescription& target, const float* start, const std::vector<ParamRange>& params,
    const SearchSettings& settings, const CmaesOptions& options)
{
    return skeleton::cmaesRun<PatchSpace>(target, vectorFrom(start), params, settings, options);
}

Candidate coordinateSearch(const SoundDescription& target, const float* start,
    const std::vector<std::vector<ParamRange>>& groups, const SearchSettings& settings)
{
    return skeleton::coordinateRun<PatchSpace>(target, vectorFrom(start), groups, settings);
}

std::vector<Candidate> scanDiscreteChoices(const SoundDescription& target, const float* start,
    const std::vector<std::vector<ParamRange>>& groups, const std::vector<ParamRange>& discrete,
    const SearchSettings& settings)
{
    return skeleton::scanRun<PatchSpace>(target, vectorFrom(start), groups, discrete, settings);
}

Candidate refineSeed(const SoundDescription& target, const float* start, const std::vector<std::vector<ParamRange>>& groups,
    const std::vector<ParamRange>& discrete, const std::vector<ParamRange>& params, const SearchSettings& settings,
    int starts, std::uint64_t salt)
{
    return skeleton::refineRun<PatchSpace>(target, vectorFrom(start), groups, discrete, params, settings, starts, salt);
}

MatchResult searchFromSeeds(const SoundDescription& target, const std::vector<SeedPreset>& seeds,
    const std::vector<std::vector<ParamRange>>& groups, const std::vector<ParamRange>& discrete,
    const std::vector<ParamRange>& params, const SearchSettings& settings, int finalCount, int startsPerSeed,
    std::uint64_t salt, int preliminaryCount)
{
    // With no seeds the result keeps its defaults, so a seedIndex of -1 marks that nothing was
    // searched.
    MatchResult result;
    if (seeds.empty())
        return result;
    std::vector<std::pair<float, int>> ranked;
    for (std::size_t i = 0; i < seeds.size(); ++i)
        ranked.emplace_back(evaluatePatch(target, seeds[i].patch, settings), static_cast<int>(i));
    // Pairs compare by score and then by index, so equal scores favour the earlier seed.
    std::stable_sort(ranked.begin(), ranked.end());
    result.bestSeedScore = ranked.front().first;
    // Counts refinement only; the seed scoring above goes into the progress counter but not into
    // this total.
    int e = 0;
    std::vector<std::pair<float, int>> list;
    if (preliminaryCount > 0) {
        const int count = std::min(preliminaryCount, static_cast<int>(ranked.size()));
        SearchSettings pre = settings;
        // Each preliminary run gets a tenth of the budget, but at least 200. With a budget of 6000
        // and five seeds that is 600 each, up to 3000 if all of it is used.
        pre.budget = std::max(200, settings.budget / 10);
        for (int i = 0; i < count; ++i) {
            const int seed = ranked[static_cast<std::size_t>(i)].second;
            const Candidate c = refineSeed(target, seeds[static_cast<std::size_t>(seed)].patch, groups, discrete, params, pre, 1, salt);
            // Only the score is carried forward; the final run starts again from the seed's own
            // patch.
            list.emplace_back(c.score, seed);
            e += c.evaluations;
        }
    } else {
        list = ranked;
    }
    std::stable_sort(list.begin(), list.end());
    const int n = std::max(1, std::min(static_cast<int>(list.size()), finalCount));
    SearchSettings each = settings;
    // The finalists share what is left equally: 3000 remaining evaluations and two finalists give
    // 1500 each. The floor of 1 covers a budget already used up.
    each.budget = std::max(1, (settings.budget - e) / n);
    bool kept = false;
    for (int i = 0; i < n; ++i) {
        const int seed = list[static_cast<std::size_t>(i)].second;
        const Candidate c = refineSeed(target, seeds[static_cast<std::size_t>(seed)].patch, groups, discrete, params, each,
            startsPerSeed, salt);
        e += c.evaluations;
        // The kept flag is needed because result.score starts at 0, which a real score might never
        // beat.
        if (!kept || c.score < result.score) {
            // Assigns the base part only, so bestSeedScore and the seed fields survive.
            static_cast<Candidate&>(result) = c;
            result.seedIndex = seed;
            result.seedName = seeds[static_cast<std::size_t>(seed)].name;
            kept = true;
        }
    }
    // Replaces the winner's own count with the total over all refinement runs.
    result.evaluations = e;
    result.budgetHit = false;
    return result;
}

MatchResult findPatch(const mvsynth::reference::Reference& reference, std::int32_t budget, std::uint64_t salt,
    std::int32_t threads, PatchProgress* progress)
{
    SearchSettings settings;
    settings.rate = reference.renderRate;
    settings.note = reference.renderNote;
    settings.velocity = reference.velocity;
    settings.holdMs = reference.holdMs;
    settings.releaseMs = reference.releaseMs;
    settings.blockSize = reference.blockSize;
    settings.engineVoices = reference.engineVoices;
    settings.userTable1 = reference.userTable1;
    settings.userTable2 = reference.userTable2;
    settings.budget = budget;
    settings.threads = threads;
    settings.progress = progress;
    // Held for the whole search, across all the renders it makes.
    const auto bank = mvsynth::WavetableBank::forRate(settings.rate);
    // One finalist, three starts and no preliminary round: the whole budget goes to the seed that
    // scores best unrefined.
    return searchFromSeeds(reference.description, seedPresets(), parameterGroups(), discreteParameters(),
        matchedParameters(), settings, 1, 3, salt, 0);
}

} // namespace a2ie::search
