#pragma once
// The one-shot search for the 88-value synth patch closest to a recorded note:
// seed presets, a discrete grid polished by coordinate search, then CMA-ES.

#include "interchange/stock/SynthPatchTable.h"
#include "tools/matching/Reference.h"
#include "tools/matching/RenderPatch.h"
#include "tools/matching/SoundDescription.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace a2ie::search {

constexpr int kPatchSize = morvsynth::kPatchSize;
constexpr float kNotComparable = 1.0e9f;

struct ParamRange {
    std::int32_t index = 0;
    float lo = 0.0f;
    float hi = 1.0f;
    bool logScale = false;
    bool integer = false;

    float valueAt(double position) const;
    double positionOf(float value) const;
};

struct PatchProgress {
    std::atomic<std::int32_t> evaluations { 0 };
    std::atomic<bool> cancel { false };
    std::mutex mutex;
    float bestValues[kPatchSize] = {};
    float bestScore = 0.0f;
    bool hasBest = false;

    PatchProgress();
};

struct SearchSettings : RenderSettings {
    std::int32_t rounds = 4;
    std::int32_t gridPoints = 9;
    std::int32_t localSteps = 4;
    float initialStep = 0.18f;
    float envelopeWeight = 12.0f;
    std::int32_t budget = 0;
    std::int32_t threads = 0; // 0 or less: every available core
    PatchProgress* progress = nullptr;
    /** Test seam: when set, scores a patch in place of render, describe and compare. */
    std::function<float(const float* patch)> objective;
};

struct Candidate {
    float patch[kPatchSize];
    float score = 0.0f;
    std::int32_t evaluations = 0;
    bool budgetHit = false;

    Candidate();
};

struct MatchResult : Candidate {
    float bestSeedScore = 0.0f;
    std::int32_t seedIndex = -1;
    const char* seedName = nullptr;
};

struct SeedPreset {
    const char* name = nullptr;
    float patch[kPatchSize] = {};
};

struct CmaesOptions {
    std::int32_t lambda = 0;
    double sigma0 = 0.2;
    std::uint64_t seed = 0;
};

/** The thread count the match dialog passes: available cores less one, at least 1. */
int defaultThreadCount();
/** The settings' thread limit resolved against the available cores. */
int threadLimit(const SearchSettings& settings);

const std::vector<ParamRange>& matchedParameters();
const std::vector<std::vector<ParamRange>>& parameterGroups();
const std::vector<ParamRange>& discreteParameters();
/** Factory presets other than "Init" using only wavetables 0..4, in table order. */
const std::vector<SeedPreset>& seedPresets();

/** Renders, describes and scores a patch; 1.0e9 when cancelled or not comparable. [[ any_thread ]] */
float evaluatePatch(const SoundDescription& target, const float* patch, const SearchSettings& settings);

struct CmaesSizes {
    int lambda = 0;
    int mu = 0;
};
/** Population and parent counts for n parameters; a lambda option of 1 or more is taken as it is. */
CmaesSizes cmaesSizes(int n, int lambdaOption);

/** Eigen-decomposition of a symmetric n×n row-major matrix (destroyed); column j of vectors belongs to values[j]. */
void jacobiEigen(double* matrix, int n, double* vectors, double* values);

Candidate cmaesSearch(const SoundDescription& target, const float* start, const std::vector<ParamRange>& params,
    const SearchSettings& settings, const CmaesOptions& options);
Candidate coordinateSearch(const SoundDescription& target, const float* start,
    const std::vector<std::vector<ParamRange>>& groups, const SearchSettings& settings);
std::vector<Candidate> scanDiscreteChoices(const SoundDescription& target, const float* start,
    const std::vector<std::vector<ParamRange>>& groups, const std::vector<ParamRange>& discrete,
    const SearchSettings& settings);
Candidate refineSeed(const SoundDescription& target, const float* start, const std::vector<std::vector<ParamRange>>& groups,
    const std::vector<ParamRange>& discrete, const std::vector<ParamRange>& params, const SearchSettings& settings,
    int starts, std::uint64_t salt);
MatchResult searchFromSeeds(const SoundDescription& target, const std::vector<SeedPreset>& seeds,
    const std::vector<std::vector<ParamRange>>& groups, const std::vector<ParamRange>& discrete,
    const std::vector<ParamRange>& params, const SearchSettings& settings, int finalCount, int startsPerSeed,
    std::uint64_t salt, int preliminaryCount);

/** The whole search on the calling thread and its workers; blocks until done. */
MatchResult findPatch(const mvsynth::reference::Reference& reference, std::int32_t budget, std::uint64_t salt,
    std::int32_t threads, PatchProgress* progress);

} // namespace a2ie::search
