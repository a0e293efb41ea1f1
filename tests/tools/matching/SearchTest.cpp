// Scoring, the position mapping, the coordinate search and the whole patch search.
#include "tools/matching/Search.h"

#include "tools/matching/CompareSounds.h"
#include "tools/matching/RenderPatch.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

using namespace a2ie::search;

namespace {

// Copies the named seed's patch so that a test can alter it. An unknown name gives an empty
// vector, whose data() must not reach the renderer.
std::vector<float> preset(const char* name)
{
    for (const SeedPreset& s : seedPresets())
        if (std::strcmp(s.name, name) == 0)
            return std::vector<float>(s.patch, s.patch + kPatchSize);
    return {};
}

// A note rendered from a patch and described the way the recording analysis describes one.
SoundDescription targetOf(const float* patch, const SearchSettings& s)
{
    const std::vector<float> x = a2ie::renderPatch(patch, s);
    SoundDescription d = a2ie::describeWithDefaults(x, s.rate);
    d.hasHarmonic = true;
    // The fundamental follows equal temperament with note 69 at 440 Hz: note 57 gives 440 x 2^-1 =
    // 220 Hz.
    a2ie::measurePartials(x.data(), static_cast<std::int32_t>(x.size()), s.rate, 440.0 * std::pow(2.0, (s.note - 69) / 12.0), d);
    a2ie::measureTransient(x.data(), static_cast<std::int32_t>(x.size()), s.rate, d);
    return d;
}

SearchSettings shortNote()
{
    SearchSettings s;
    s.note = 57;
    s.holdMs = 200.0;
    s.releaseMs = 150.0;
    return s;
}

// Only the description is carried over, not the audio, and renderRate stays at its default. Note,
// hold and release must match the settings the description was rendered with, otherwise candidates
// would be rendered at another pitch or length than the target.
mvsynth::reference::Reference referenceOf(const SoundDescription& d, const SearchSettings& s)
{
    mvsynth::reference::Reference r;
    r.renderNote = s.note;
    r.holdMs = s.holdMs;
    r.releaseMs = s.releaseMs;
    r.description = d;
    return r;
}

} // namespace

TEST(PatchScore, WeightsTheDistanceTerms)
{
    SearchSettings s = shortNote();
    const std::vector<float> bells = preset("Glass Bells");
    const std::vector<float> pluck = preset("Bright Pluck");
    ASSERT_FALSE(bells.empty());
    ASSERT_FALSE(pluck.empty());
    const SoundDescription target = targetOf(bells.data(), s);
    const std::vector<float> x = a2ie::renderPatch(pluck.data(), s);
    const SoundDescription c = a2ie::describeCandidate(target, x.data(), static_cast<std::int32_t>(x.size()), s.rate);
    const a2ie::SoundDistance d = a2ie::compareSounds(target, c);
    ASSERT_TRUE(d.valid);
    ASSERT_TRUE(d.harmonic);
    EXPECT_GT(d.partials + d.onset + d.transient, 0.0);
    // An envelope distance of 0.1 costs 1.2, as much as a spectral distance of 1.2 or 4.8 shared
    // among the three quarter-weight terms.
    const float expected = static_cast<float>(12.0 * d.envelope + d.spectral + 0.25 * (d.partials + d.onset + d.transient));
    EXPECT_FLOAT_EQ(evaluatePatch(target, pluck.data(), s), expected);
    // Exactly 0 requires that the evaluator renders and describes the patch the same way as
    // targetOf, with repeatable results.
    EXPECT_EQ(evaluatePatch(target, bells.data(), s), 0.0f);
}

TEST(PatchScore, NotComparableAndCancelled)
{
    SearchSettings s = shortNote();
    PatchProgress progress;
    s.progress = &progress;
    const std::vector<float> bells = preset("Glass Bells");
    const SoundDescription target = targetOf(bells.data(), s);

    // An empty target cannot be compared: 1e9, counted, the best only while nothing better exists.
    EXPECT_EQ(evaluatePatch(SoundDescription(), bells.data(), s), 1.0e9f);
    EXPECT_EQ(progress.evaluations.load(), 1);
    EXPECT_TRUE(progress.hasBest);
    const std::vector<float> pluck = preset("Bright Pluck");
    const float real = evaluatePatch(target, pluck.data(), s);
    EXPECT_LT(real, 1.0e9f);
    EXPECT_EQ(progress.bestScore, real);
    EXPECT_EQ(evaluatePatch(SoundDescription(), bells.data(), s), 1.0e9f);
    EXPECT_EQ(progress.bestScore, real);
    // Score and values have to be replaced together; after the second failed comparison both still
    // belong to the pluck patch.
    EXPECT_EQ(0, std::memcmp(progress.bestValues, pluck.data(), sizeof(float) * kPatchSize));

    // A render of no length describes as empty: 1e9 too.
    SearchSettings silent = s;
    silent.holdMs = 0.0;
    silent.releaseMs = 0.0;
    EXPECT_EQ(evaluatePatch(target, pluck.data(), silent), 1.0e9f);
    EXPECT_EQ(progress.evaluations.load(), 4);
    EXPECT_EQ(progress.bestScore, real);

    // Cancelled: 1e9 at once, no render (the seam is never called) and no count.
    int calls = 0;
    s.objective = [&](const float*) { return static_cast<float>(++calls); };
    progress.cancel = true;
    EXPECT_EQ(evaluatePatch(target, bells.data(), s), 1.0e9f);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(progress.evaluations.load(), 4);
}

TEST(PatchScore, OnlyAStrictlyLowerScoreReplacesTheBest)
{
    PatchProgress progress;
    SearchSettings s;
    s.progress = &progress;
    // The objective stands in for rendering and comparison, so the empty target gets the score 2
    // here rather than 1e9.
    s.objective = [](const float*) { return 2.0f; };
    std::vector<float> a(kPatchSize, 1.0f), b(kPatchSize, 2.0f);
    evaluatePatch(SoundDescription(), a.data(), s);
    evaluatePatch(SoundDescription(), b.data(), s);
    EXPECT_EQ(progress.bestValues[0], 1.0f);
    s.objective = [](const float*) { return 1.5f; };
    evaluatePatch(SoundDescription(), b.data(), s);
    EXPECT_EQ(progress.bestValues[0], 2.0f);
    EXPECT_EQ(progress.bestScore, 1.5f);
}

TEST(ParamRangeMapping, LogLinearAndInteger)
{
    const ParamRange cutoff { 20, 60.0f, 18000.0f, true, false };
    // Halfway along a log range is the geometric mean, about 1039; a linear range would give 9030.
    EXPECT_NEAR(cutoff.valueAt(0.5), std::sqrt(60.0 * 18000.0), 0.01);
    EXPECT_EQ(cutoff.valueAt(-1.0), 60.0f);
    EXPECT_EQ(cutoff.valueAt(2.0), 18000.0f);
    EXPECT_NEAR(cutoff.positionOf(static_cast<float>(std::sqrt(60.0 * 18000.0))), 0.5, 1e-6);
    const ParamRange linear { 23, -6.0f, 6.0f, false, false };
    EXPECT_EQ(linear.valueAt(0.25), -3.0f);
    EXPECT_EQ(linear.positionOf(100.0f), 1.0);
    const ParamRange steps { 0, -1.0f, 1.0f, false, true };
    EXPECT_EQ(steps.valueAt(0.25), -1.0f); // -0.5 rounds away from zero
    EXPECT_EQ(steps.valueAt(0.75), 1.0f); // 0.5 too
    EXPECT_EQ(steps.valueAt(0.7), 0.0f);
    const ParamRange pitch { 12, -24.0f, 24.0f, false, true };
    // One semitone is 1/48 of the range; half of that above the centre gives 0.5, which rounds up
    // to 1.
    EXPECT_EQ(pitch.valueAt(0.5 + 0.5 / 48.0), 1.0f);
}

TEST(SearchLists, SeedsGroupsAndDiscreteChoices)
{
    const auto& seeds = seedPresets();
    // Count and order matter: results name a seed by its index, ties go to the earlier seed, and
    // other tests here build their evaluation totals on 71.
    ASSERT_EQ(seeds.size(), 71u);
    EXPECT_STREQ(seeds.front().name, "Sub Ballast");
    EXPECT_STREQ(seeds[17].name, "Glass Bells");
    EXPECT_STREQ(seeds.back().name, "Poly Keys");
    for (const SeedPreset& s : seeds) {
        EXPECT_LE(s.patch[1], 4.5f);
        EXPECT_LE(s.patch[10], 4.5f);
    }
    const auto& groups = parameterGroups();
    ASSERT_EQ(groups.size(), 18u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(groups[static_cast<std::size_t>(i)].size(), 1u);
    // The last two groups are pairs, 6 with 7 and 15 with 16, so the coordinate search can move
    // both values of a pair in one trial.
    EXPECT_EQ(groups[16][0].index, 6);
    EXPECT_EQ(groups[16][1].index, 7);
    EXPECT_EQ(groups[17][0].index, 15);
    EXPECT_EQ(groups[17][1].index, 16);
    ASSERT_EQ(discreteParameters().size(), 1u);
    EXPECT_EQ(discreteParameters()[0].index, 1);
}

TEST(CoordinateSearch, GridThenLocalSteps)
{
    // One linear parameter at position 0.5 that never improves: the tried positions show the plan.
    const std::vector<std::vector<ParamRange>> groups { { ParamRange { 2, 0.0f, 100.0f, false, false } } };
    std::vector<float> start(kPatchSize);
    morvsynth::defaultPatch(start.data());
    start[2] = 50.0f;
    SearchSettings s;
    // The plan needs 1 + 4 x (8 + 8) = 65 evaluations, so 1000 does not cut it short.
    s.budget = 1000;
    std::vector<float> tried;
    // A constant score does not beat the start, so each round works from 50 again and the tried
    // values follow from the plan alone.
    s.objective = [&](const float* p) {
        tried.push_back(p[2]);
        return 1.0f;
    };
    const Candidate c = coordinateSearch(SoundDescription(), start.data(), groups, s);
    std::vector<float> expected { 50.0f };
    double step = 0.18;
    for (int r = 0; r < 4; ++r) {
        for (int i = 0; i < 9; ++i)
            if (i != 4)
                expected.push_back(ParamRange { 2, 0.0f, 100.0f }.valueAt(i / 8.0));
        // Around 0.5 the points go down and then up at quarters of the step. In the first round
        // that is 45.5, 54.5, 41, 59 and so on to 32 and 68.
        for (int i = 1; i <= 4; ++i) {
            expected.push_back(static_cast<float>(100.0 * (0.5 - i * step / 4)));
            expected.push_back(static_cast<float>(100.0 * (0.5 + i * step / 4)));
        }
        // The step halves after each round: 0.18, 0.09, 0.045, 0.0225.
        step *= 0.5;
    }
    ASSERT_EQ(tried.size(), expected.size());
    for (std::size_t i = 0; i < tried.size(); ++i)
        EXPECT_NEAR(tried[i], expected[i], 1e-3) << i;
    EXPECT_NEAR(tried[9], 45.5f, 1e-3); // first round: ±0.045
    EXPECT_NEAR(tried.back(), 50.0f + 100.0f * 0.18f / 8.0f, 1e-3); // fourth round: an eighth of those
    EXPECT_EQ(c.evaluations, static_cast<int>(tried.size()));
    EXPECT_FALSE(c.budgetHit);

    // A budget cuts it short.
    tried.clear();
    // The start counts towards the budget, so the five evaluations are the start and the grid
    // values 0, 12.5, 25 and 37.5.
    s.budget = 5;
    const Candidate cut = coordinateSearch(SoundDescription(), start.data(), groups, s);
    EXPECT_TRUE(cut.budgetHit);
    EXPECT_EQ(cut.evaluations, 5);
    EXPECT_EQ(tried.size(), 5u);
}

TEST(CoordinateSearch, PairGridAndIntegerSkips)
{
    const ParamRange unison { 6, 1.0f, 8.0f, false, true };
    const ParamRange detune { 7, 0.0f, 100.0f, false, false };
    const std::vector<std::vector<ParamRange>> groups { { unison, detune } };
    std::vector<float> start(kPatchSize);
    morvsynth::defaultPatch(start.data());
    // Both values start at the top of their ranges, so upward local steps clamp back to the
    // current value.
    start[6] = 8.0f;
    start[7] = 100.0f; // on a grid point: that combination is skipped
    SearchSettings s;
    s.budget = 100000;
    s.rounds = 2;
    std::vector<std::pair<float, float>> tried;
    s.objective = [&](const float* p) {
        tried.emplace_back(p[6], p[7]);
        return 1.0f;
    };
    coordinateSearch(SoundDescription(), start.data(), groups, s);
    // Round 1, no pair grid: unison (integer, at 8) steps down to 7.68, 7.37, 7.06 and 6.74, of which the
    // first rounds to the current 8 and is skipped, and the clamped upward points stay at 8; detune at 100
    // has only its four downward points.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(tried[static_cast<std::size_t>(i)], std::make_pair(7.0f, 100.0f)) << i;
    // Skipping compares with the current combination only: unison 7 was scored three times in a
    // row although it had been tried already.
    EXPECT_EQ(tried[4].first, 8.0f);
    EXPECT_NEAR(tried[4].second, 95.5f, 1e-3);
    // Round 2 starts with the 9 × 9 grid less the current combination, unison changing fastest.
    const std::size_t gridStart = 1 + 3 + 4;
    // Before the grid come the start, three unison points and four detune points, hence index 8.
    ASSERT_GE(tried.size(), gridStart + 80);
    EXPECT_EQ(tried[gridStart], std::make_pair(1.0f, 0.0f));
    EXPECT_EQ(tried[gridStart + 1], std::make_pair(unison.valueAt(0.125), 0.0f));
    EXPECT_EQ(tried[gridStart + 9], std::make_pair(1.0f, detune.valueAt(0.125)));
    // Offset 79 = 8 x 9 + 7 is the last detune row with unison 7 (7.125 rounded). The next point
    // would be 8 with 100, the current pair, so the grid yields 80 evaluations and not 81.
    EXPECT_EQ(tried[gridStart + 79], std::make_pair(unison.valueAt(0.875), 100.0f));
    EXPECT_NE(tried[gridStart + 80], std::make_pair(8.0f, 100.0f)); // the grid's last point is the current one
    for (std::size_t i = 1; i < tried.size(); ++i)
        EXPECT_NE(tried[i], std::make_pair(8.0f, 100.0f)) << i;
}

TEST(PatchSearch, BudgetZeroStillRunsEveryStage)
{
    PatchProgress progress;
    SearchSettings s;
    s.progress = &progress;
    s.threads = 3;
    // It captures nothing and depends only on the patch, so three workers may call it at once and
    // still get repeatable scores.
    s.objective = [](const float* p) {
        double f = 0.0;
        for (int i = 0; i < kPatchSize; ++i)
            f += std::fabs(std::sin(p[i] * 12.9898 + i));
        return static_cast<float>(f);
    };
    const MatchResult r = searchFromSeeds(SoundDescription(), seedPresets(), parameterGroups(), discreteParameters(),
        matchedParameters(), s, 1, 3, 1, 0);
    // Seeds (not in the result's count), five choices of 60, three CMA-ES runs of at most 300 (289 by generations).
    EXPECT_EQ(r.evaluations, 5 * 60 + 3 * 289);
    EXPECT_EQ(progress.evaluations.load(), 71 + 5 * 60 + 3 * 289);
    EXPECT_FALSE(r.budgetHit);
    // Equality is allowed, because the later stages need not improve on the best seed, but the
    // result must not be worse.
    EXPECT_LE(r.score, r.bestSeedScore);
    EXPECT_GE(r.seedIndex, 0);
    EXPECT_STREQ(r.seedName, seedPresets()[static_cast<std::size_t>(r.seedIndex)].name);
}

TEST(PatchSearch, EarlierSeedWinsATie)
{
    std::vector<SeedPreset> seeds(3);
    for (int i = 0; i < 3; ++i) {
        morvsynth::defaultPatch(seeds[static_cast<std::size_t>(i)].patch);
        seeds[static_cast<std::size_t>(i)].name = i == 0 ? "worse" : i == 1 ? "first" : "second";
    }
    // Only the first seed scores 5. The others score 1 as long as the default patch holds
    // something other than 1 at index 80.
    seeds[0].patch[80] = 1.0f;
    SearchSettings s;
    s.threads = 1;
    s.objective = [](const float* p) { return p[80] == 1.0f ? 5.0f : 1.0f; };
    const MatchResult r = searchFromSeeds(SoundDescription(), seeds, parameterGroups(), discreteParameters(),
        matchedParameters(), s, 1, 3, 0, 0);
    EXPECT_EQ(r.seedIndex, 1);
    EXPECT_STREQ(r.seedName, "first");
    EXPECT_EQ(r.bestSeedScore, 1.0f);

    const MatchResult none = searchFromSeeds(SoundDescription(), {}, parameterGroups(), discreteParameters(),
        matchedParameters(), s, 1, 3, 0, 0);
    // Without seeds the score is 0, the same number as a perfect match, and the name is null;
    // seedIndex -1 is what tells the two apart.
    EXPECT_EQ(none.seedIndex, -1);
    EXPECT_EQ(none.seedName, nullptr);
    EXPECT_EQ(none.score, 0.0f);
}

TEST(PatchSearch, CancelDuringCmaesStopsRendering)
{
    PatchProgress progress;
    SearchSettings s;
    s.progress = &progress;
    s.threads = 3;
    std::atomic<int> calls { 0 };
    std::atomic<int> afterCancel { 0 };
    // 71 seeds and 300 evaluations for the discrete choices come first, so call 401 is the 30th of
    // the CMA-ES stage.
    const int cancelAt = 71 + 5 * 60 + 30;
    s.objective = [&](const float* p) {
        if (progress.cancel.load())
            afterCancel.fetch_add(1);
        // fetch_add returns the count before the addition, so exactly one call sees cancelAt even
        // with three workers.
        if (calls.fetch_add(1) + 1 == cancelAt)
            progress.cancel = true;
        return static_cast<float>(std::fabs(p[20] - 1000.0f) + std::fabs(p[27] - 50.0f));
    };
    const MatchResult r = searchFromSeeds(SoundDescription(), seedPresets(), parameterGroups(), discreteParameters(),
        matchedParameters(), s, 1, 3, 5, 0);
    EXPECT_EQ(afterCancel.load(), 0);
    EXPECT_LE(calls.load(), cancelAt + 2); // at most the calls already under way on other workers
    EXPECT_EQ(progress.evaluations.load(), calls.load());
    EXPECT_TRUE(progress.hasBest);
    EXPECT_LT(progress.bestScore, 1.0e9f);
    (void)r;
}

TEST(PatchSearch, SameResultForOneAndEightThreads)
{
    SearchSettings s = shortNote();
    const std::vector<float> bells = preset("Glass Bells");
    const SoundDescription target = targetOf(bells.data(), s);
    const mvsynth::reference::Reference ref = referenceOf(target, s);
    // The two calls differ in the thread count only. Equal bits mean that neither random numbers
    // nor the choice between equal scores may depend on which worker finishes first.
    const MatchResult one = findPatch(ref, 0, 9, 1, nullptr);
    const MatchResult eight = findPatch(ref, 0, 9, 8, nullptr);
    EXPECT_EQ(one.score, eight.score);
    EXPECT_EQ(one.evaluations, eight.evaluations);
    EXPECT_EQ(one.seedIndex, eight.seedIndex);
    EXPECT_EQ(0, std::memcmp(one.patch, eight.patch, sizeof(float) * kPatchSize));
}

TEST(PatchSearch, BeatsEverySeedOnAMovedGlassBells)
{
    SearchSettings s = shortNote();
    std::vector<float> target = preset("Glass Bells");
    ASSERT_FALSE(target.empty());
    // The three moved values take the target away from the seed it came from. An unmoved Glass
    // Bells would score 0 as a seed, and the search could not get below that.
    target[20] = std::min(18000.0f, target[20] * 0.35f); // Cutoff
    target[26] = std::max(1.0f, target[26] * 0.4f); // Amp Decay
    target[14] = target[14] > 50.0f ? 10.0f : 80.0f; // OSC 2 Level
    const SoundDescription d = targetOf(target.data(), s);
    PatchProgress progress;
    const MatchResult r = findPatch(referenceOf(d, s), 600, 1, defaultThreadCount(), &progress);
    // These settings have no progress attached, so scoring the seeds again leaves the best
    // recorded by findPatch untouched.
    SearchSettings seedScore = s;
    float bestSeed = 1.0e9f;
    for (const SeedPreset& seed : seedPresets())
        bestSeed = std::min(bestSeed, evaluatePatch(d, seed.patch, seedScore));
    // Exact equality holds only if findPatch derives the same note, hold, release and rate from
    // the record as s has.
    EXPECT_EQ(r.bestSeedScore, bestSeed);
    EXPECT_LT(r.score, bestSeed);
    EXPECT_EQ(progress.bestScore, r.score);
    EXPECT_FALSE(r.budgetHit);
    EXPECT_GE(r.seedIndex, 0);
}

TEST(PatchSearch, ThreadCountFollowsTheAffinityMask)
{
    // The mask belongs to the calling thread and outlasts the test, so it is saved here and put
    // back at the end; otherwise later tests on this thread would run on two processors.
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
    cpu_set_t two;
    CPU_ZERO(&two);
    int picked = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && picked < 2; ++cpu)
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &two);
            ++picked;
        }
    if (picked < 2)
        GTEST_SKIP() << "one processor only";
    ASSERT_EQ(sched_setaffinity(0, sizeof(two), &two), 0);
    // The default leaves one of the two processors free, threadLimit allows both, and an explicit
    // count is taken as given even beyond the mask.
    EXPECT_EQ(defaultThreadCount(), 1);
    SearchSettings s;
    EXPECT_EQ(threadLimit(s), 2);
    s.threads = 5;
    EXPECT_EQ(threadLimit(s), 5);
    sched_setaffinity(0, sizeof(saved), &saved);
}
