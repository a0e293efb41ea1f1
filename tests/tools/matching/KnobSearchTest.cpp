// The knob search: scoring with its progress record, cancel, fixed knobs and the
// budgets of a quick and a deep job; the search lists, noise seeding and cycle curve.
#include "tools/matching/KnobRender.h"
#include "tools/matching/KnobSearch.h"
#include "tools/matching/SearchLists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using a2ie::search::KnobSearchSettings;

// A bowl around 0.3 on every searched knob: the search never finishes early.
float bowl(const a2ie::KnobVector& k)
{
    // Starting from 1 keeps the lowest possible score at 1 instead of 0.
    float s = 1.0f;
    for (const auto& r : a2ie::fullSearchList())
        s += (k[r.index] - 0.3f) * (k[r.index] - 0.3f);
    return s;
}

KnobSearchSettings jobSettings(int budget)
{
    KnobSearchSettings s;
    s.budget = budget;
    // With one thread the objectives below can write to plain counters and vectors without locks,
    // and the order of calls is fixed.
    s.threads = 1;
    return s;
}

} // namespace

TEST(KnobSearch, ScoresARenderAndKeepsTheBestInProgress)
{
    const a2ie::KnobVector knobs = a2ie::defaultKnobs();
    KnobSearchSettings s = jobSettings(0);
    // The hold and release must equal those of the target's render. Otherwise the same knobs would
    // give a note of another length and not score close to 0.
    s.hold = 300.0;
    s.release = 200.0;
    a2ie::KnobRenderSettings r;
    r.holdMs = 300.0;
    r.releaseMs = 200.0;
    const SoundDescription target = a2ie::describeWithDefaults(a2ie::renderKnobs(knobs, r), s.rate);
    a2ie::search::KnobProgress progress;
    EXPECT_EQ(progress.best, a2ie::defaultKnobs());
    // The settings only point at the record, so it must outlive every evaluation made with them.
    s.progress = &progress;

    const float same = a2ie::search::evaluateKnobs(target, knobs, s);
    EXPECT_LT(same, 0.01f);
    a2ie::KnobVector darker = knobs;
    darker[33] = 0.0f;
    const float other = a2ie::search::evaluateKnobs(target, darker, s);
    EXPECT_GT(other, same + 0.5f);
    // Both evaluations are counted, but the second scored worse, so the best knobs and score stay
    // those of the first. Lower is better.
    EXPECT_EQ(progress.evaluations.load(), 2);
    EXPECT_EQ(progress.best, knobs);
    EXPECT_EQ(progress.bestScore, same);

    // An empty target cannot be compared and gives the worst score. It still counts as an
    // evaluation, which explains the 3 at the end of the test.
    EXPECT_EQ(a2ie::search::evaluateKnobs(SoundDescription{}, knobs, s), 1.0e9f);

    int calls = 0;
    s.objective = [&](const a2ie::KnobVector&) { return static_cast<float>(++calls); };
    // The cancel flag is looked at before anything is scored: the objective is not called, the
    // counter does not move, and the caller gets the worst score.
    progress.cancel = 1;
    EXPECT_EQ(a2ie::search::evaluateKnobs(target, knobs, s), 1.0e9f);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(progress.evaluations.load(), 3);
}

TEST(KnobSearch, KnobsOutsideTheRangesKeepTheirStart)
{
    a2ie::KnobVector start = a2ie::defaultKnobs();
    // Moves knob 42 off its default, so a search that put defaults back would be noticed. Its
    // range is then taken out of the list, and knob 96 is not in the reduced list at all.
    start[42] = 0.77f;
    start[150] = 0.25f;
    std::vector<a2ie::search::ParamRange> ranges = a2ie::reducedSearchList();
    std::erase_if(ranges, [](const auto& r) { return r.index == 42; });
    std::vector<std::vector<a2ie::search::ParamRange>> groups;
    for (const auto& r : ranges)
        groups.push_back({r});
    KnobSearchSettings s = jobSettings(1200);
    int moved = 0;
    s.objective = [&](const a2ie::KnobVector& k) {
        // Checks every vector that is scored, not just the final result, so a fixed knob that
        // moved for a while and came back would still be counted.
        moved += k[42] != 0.77f || k[150] != 0.25f || k[96] != start[96];
        return bowl(k);
    };
    const auto result = a2ie::search::refineKnobs({}, start, groups, {}, ranges, s, 2, 7);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(result.knobs[42], 0.77f);
    EXPECT_LT(result.score, bowl(start));
    EXPECT_NEAR(result.knobs[33], 0.3f, 0.05f);
}

TEST(KnobSearch, QuickAndDeepBudgets)
{
    struct Case {
        int budget;
        int starts;
        int grid;
    };
    // The grid search gets a third of the budget, rounded down: 999 of 2999 and 4000 of 12000.
    for (const Case c : {Case{2999, 1, 999}, Case{12000, 3, 4000}}) {
        KnobSearchSettings s = jobSettings(c.budget);
        a2ie::search::KnobProgress progress;
        s.progress = &progress;
        std::vector<a2ie::KnobVector> seen;
        s.objective = [&](const a2ie::KnobVector& k) {
            seen.push_back(k);
            return bowl(k);
        };
        const auto result = a2ie::search::refineKnobs({}, a2ie::defaultKnobs(), a2ie::fullSearchGroups(), {},
                                                      a2ie::fullSearchList(), s, c.starts, 11);
        EXPECT_EQ(result.evaluations, static_cast<int>(seen.size())) << c.budget;
        EXPECT_EQ(progress.evaluations.load(), result.evaluations);
        // Every CMA-ES start scores the grid's best first.
        ASSERT_GT(static_cast<int>(seen.size()), c.grid);
        const a2ie::KnobVector gridBest = seen[static_cast<std::size_t>(c.grid)];
        int starts = 0;
        // Counts exact repeats of that vector. Each start scores it once, so the number of repeats
        // equals the number of starts.
        for (std::size_t i = static_cast<std::size_t>(c.grid); i < seen.size(); ++i)
            starts += seen[i] == gridBest;
        EXPECT_EQ(starts, c.starts) << c.budget;
        // The rest is shared equally: 2000 for the quick job, and 8000 / 3 = 2666 for each start
        // of the deep one.
        const int perStart = (c.budget - c.grid) / c.starts;
        EXPECT_LE(result.evaluations, c.grid + c.starts * perStart) << c.budget;
        // A start stops when the next whole generation no longer fits, so it may leave a few
        // evaluations unused. For the quick job the total must lie above 2983 and not exceed 2999.
        EXPECT_GT(result.evaluations, c.grid + c.starts * (perStart - 16)) << c.budget;
        EXPECT_EQ(progress.bestScore, result.score);
    }
}

TEST(KnobSearch, CancelledJobDrainsWithoutScoring)
{
    KnobSearchSettings s = jobSettings(2999);
    a2ie::search::KnobProgress progress;
    // Set before the search starts, so not even the start vector is scored.
    progress.cancel = 1;
    s.progress = &progress;
    int calls = 0;
    s.objective = [&](const a2ie::KnobVector& k) { return ++calls, bowl(k); };
    const auto result = a2ie::search::refineKnobs({}, a2ie::defaultKnobs(), a2ie::fullSearchGroups(), {},
                                                  a2ie::fullSearchList(), s, 1, 1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(result.score, 1.0e9f);
    // The shared record counts real scorings only, while the result's own counter also includes
    // the evaluations that were drained after the cancel.
    EXPECT_EQ(progress.evaluations.load(), 0);
    // The coordinate search drains its share; CMA-ES stops after one generation.
    EXPECT_LE(result.evaluations, 999 + 1 + 15);
}

TEST(KnobSearchLists, OrderAndGroups)
{
    const auto full = a2ie::fullSearchList();
    ASSERT_EQ(full.size(), 44u);
    EXPECT_EQ(full[0].index, 32);
    EXPECT_EQ(full[2].index, 96);
    EXPECT_EQ(full[21].index, 97);
    EXPECT_EQ(full[43].index, 5);
    for (const auto& r : full) {
        EXPECT_EQ(r.lo, 0.0f);
        EXPECT_EQ(r.hi, 1.0f);
        EXPECT_FALSE(r.logScale || r.integer);
    }
    const auto groups = a2ie::fullSearchGroups();
    // 32 groups of a single knob come first, then the 7 pairs, which makes 39. The pairs therefore
    // start at index 32, and the order inside each pair matters too.
    ASSERT_EQ(groups.size(), 39u);
    EXPECT_EQ(groups[31].size(), 1u);
    const std::vector<std::pair<int, int>> pairs = {{0, 1}, {2, 4}, {3, 4}, {37, 36}, {46, 47}, {103, 104}, {105, 4}};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        ASSERT_EQ(groups[32 + i].size(), 2u);
        EXPECT_EQ(groups[32 + i][0].index, pairs[i].first);
        EXPECT_EQ(groups[32 + i][1].index, pairs[i].second);
    }
    EXPECT_EQ(a2ie::reducedSearchList().size(), 31u);
    const auto reduced = a2ie::reducedSearchGroups();
    EXPECT_EQ(reduced.size(), 27u);
    // The reduced search must not touch a knob numbered 96 or higher, in its single groups or in
    // its pairs.
    for (const auto& g : reduced)
        for (const auto& r : g)
            EXPECT_TRUE(r.index < 96) << r.index;
}

TEST(NoiseSeeding, LadderOfLevels)
{
    const a2ie::ParamSpec& level = *a2ie::findParam(64);
    struct Case {
        const char* what;
        double bestAt; // the objective's minimum in dB; NaN: nothing beats the record
        std::vector<double> tried;
    };
    // The ladder climbs from -42 to -6 dB in steps of 6, and if a rung beats the record, the
    // levels 3 dB either side of the best one follow. With the minimum at -44 the best rung is
    // -42, so -45 and -39 are tried next. At -5 it is -6, followed by -9 and -3.
    const std::vector<Case> cases = {
        {"none better", NAN, {-42, -36, -30, -24, -18, -12, -6}},
        {"lowest", -44.0, {-42, -36, -30, -24, -18, -12, -6, -45, -39}},
        {"highest", -5.0, {-42, -36, -30, -24, -18, -12, -6, -9, -3}},
    };
    for (const Case& c : cases) {
        a2ie::search::KnobCandidate record;
        // A level of 0 means that the noise layer is off, which is the condition for trying the
        // ladder.
        record.knobs[64] = 0.0f;
        record.score = 5.0f;
        record.evaluations = 100;
        std::vector<double> tried;
        KnobSearchSettings s = jobSettings(0);
        s.objective = [&](const a2ie::KnobVector& k) {
            const double db = level.valueAt(k[64]);
            // Rounded because a level passes through a float knob position and back, and may not
            // return as a whole number.
            tried.push_back(std::round(db));
            EXPECT_EQ(k[67], 1.0f);
            // The record's score is 5, so a constant 6 never improves on it and the refinement is
            // skipped.
            return std::isnan(c.bestAt) ? 6.0f : static_cast<float>(std::fabs(db - c.bestAt));
        };
        const auto out = a2ie::seedNoiseLayer({}, record, s);
        EXPECT_EQ(tried, c.tried) << c.what;
        // The trials are added to the 100 evaluations already spent: 107 without an improvement,
        // 109 with the two extra levels.
        EXPECT_EQ(out.evaluations, 100 + static_cast<int>(c.tried.size())) << c.what;
        if (std::isnan(c.bestAt)) {
            EXPECT_EQ(out.knobs, record.knobs);
            EXPECT_EQ(out.score, 5.0f);
        } else {
            EXPECT_LT(out.score, 5.0f) << c.what;
            EXPECT_GT(out.knobs[64], 0.0f);
        }
    }

    a2ie::search::KnobCandidate on;
    // The layer is already on, so the record comes back as it was. The objective's 0 would have
    // beaten the score of 3, and the evaluation count shows that nothing was tried.
    on.knobs[64] = 0.5f;
    on.score = 3.0f;
    on.evaluations = 9;
    KnobSearchSettings s = jobSettings(0);
    s.objective = [](const a2ie::KnobVector&) { return 0.0f; };
    const auto kept = a2ie::seedNoiseLayer({}, on, s);
    EXPECT_EQ(kept.knobs, on.knobs);
    EXPECT_EQ(kept.evaluations, 9);
    EXPECT_EQ(kept.score, 3.0f);
}

TEST(NoiseSeeding, CentreOfTheBandThatFalls)
{
    SoundDescription d;
    d.frames = 100;
    d.bands = 24;
    d.spectrum.assign(100 * 24, -40.0f);
    for (int i = 0; i < 5; ++i) // the first 5 frames are 26.7 ms at 48 kHz
        d.spectrum[static_cast<std::size_t>(i) * 24 + 20] = -10.0f;
    // The middle of band 20 on a logarithmic scale of 24 bands from 40 Hz to 16 kHz, about 6678
    // Hz. Only this band starts loud and then falls, by 30 dB.
    const double expected = 40.0 * std::pow(16000.0 / 40.0, 20.5 / 24.0);
    EXPECT_NEAR(a2ie::noiseCentre(d, 48000.0), expected, 1e-6);
    EXPECT_EQ(a2ie::noiseCentre(SoundDescription{}, 48000.0), 3000.0);
    // With a constant spectrum no band falls, so the centre is the same 3000 Hz default as for an
    // empty description.
    d.spectrum.assign(100 * 24, -40.0f);
    EXPECT_EQ(a2ie::noiseCentre(d, 48000.0), 3000.0);

    a2ie::KnobVector knobs = a2ie::defaultKnobs();
    // Sets the centre and knob 70 but leaves the level at 0, so the layer stays off until the
    // ladder finds a useful level.
    a2ie::prepareNoiseLayer(knobs, 2000.0);
    EXPECT_NEAR(a2ie::findParam(65)->valueAt(knobs[65]), 2000.0, 1.0);
    EXPECT_NEAR(a2ie::findParam(70)->valueAt(knobs[70]), 40.0, 0.1);
    EXPECT_EQ(knobs[64], 0.0f);
    a2ie::KnobVector on = a2ie::defaultKnobs();
    // A layer that is already on is left alone, so settings found earlier are not overwritten.
    on[64] = 0.4f;
    a2ie::KnobVector before = on;
    a2ie::prepareNoiseLayer(on, 2000.0);
    EXPECT_EQ(on, before);
}

TEST(CycleCurve, SineSpansTwoCycles)
{
    const double rate = 48000.0;
    std::vector<float> sine(48000);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 440.0 * i / rate));
    const std::vector<float> curve = a2ie::cycleCurve(sine.data(), sine.size(), rate, 69);
    ASSERT_EQ(curve.size(), 160u);
    const auto [lo, hi] = std::minmax_element(curve.begin(), curve.end());
    EXPECT_NEAR(*lo, 0.03f, 2e-3f);
    EXPECT_NEAR(*hi, 0.97f, 2e-3f);
    // The curve is centred on 0.5 and scaled by its larger swing, so at least one side touches its
    // limit exactly while the other may fall slightly short.
    EXPECT_TRUE(*lo == 0.03f || *hi == 0.97f);
    int crossings = 0;
    // The index wraps, so the step from the last point to the first is tested too. Two cycles with
    // two crossings each make 4.
    for (std::size_t k = 0; k < curve.size(); ++k)
        crossings += (curve[k] >= 0.5f) != (curve[(k + 1) % curve.size()] >= 0.5f);
    EXPECT_EQ(crossings, 4);

    // Aligned to itself, the curve needs no shift and must come back identical.
    EXPECT_EQ(a2ie::cycleCurve(sine.data(), sine.size(), rate, 69, &curve), curve);
    std::vector<float> shifted(160);
    // Turns the curve by 10 of its 160 points, an eighth of a cycle at 80 points per cycle.
    // Alignment has to find this shift again.
    for (int k = 0; k < 160; ++k)
        shifted[static_cast<std::size_t>(k)] = curve[static_cast<std::size_t>((k + 150) % 160)];
    const std::vector<float> aligned = a2ie::cycleCurve(sine.data(), sine.size(), rate, 69, &shifted);
    for (int k = 0; k < 160; ++k)
        EXPECT_NEAR(aligned[static_cast<std::size_t>(k)], shifted[static_cast<std::size_t>(k)], 0.03f) << k;

    // Note 40 is about 82.4 Hz, so one cycle takes about 582 samples at 48 kHz. 200 samples do not
    // hold even one, and the result is a flat line at 0.5.
    const std::vector<float> shortNote(200, 0.1f);
    EXPECT_EQ(a2ie::cycleCurve(shortNote.data(), shortNote.size(), rate, 40), std::vector<float>(160, 0.5f));
}
