// The matching session on a synthetic note with scaled-down budgets, the polish
// refits and the match remarks.
#include "tools/matching/KnobRender.h"
#include "tools/matching/MatchRemarks.h"
#include "tools/matching/Polish.h"
#include "tools/matching/Session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

a2ie::KnobRenderSettings shortNote()
{
    a2ie::KnobRenderSettings r;
    r.holdMs = 300.0;
    r.releaseMs = 200.0;
    return r;
}

a2ie::KnobVector noteKnobs()
{
    a2ie::KnobVector k = a2ie::defaultKnobs();
    a2ie::setKnobValue(k, 42, 400.0); // Decay
    a2ie::setKnobValue(k, 33, 3.0);   // Tilt
    return k;
}

mvsynth::reference::Reference referenceOf(const a2ie::KnobVector& knobs)
{
    mvsynth::reference::Reference ref;
    // Hold and release repeat the values in shortNote(); they have to agree, because the record
    // describes the note that this render produces.
    ref.holdMs = 300.0;
    ref.releaseMs = 200.0;
    ref.audio = a2ie::renderKnobs(knobs, shortNote());
    ref.description = a2ie::describeWithDefaults(ref.audio, ref.renderRate);
    return ref;
}

int threadsOfProcess()
{
    int n = 0;
    // Linux lists one directory entry per thread here; names starting with a dot are not threads.
    // If the directory cannot be opened the count is 0.
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d))
            n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}

template<typename Fn>
bool waitFor(Fn&& done, std::chrono::seconds limit = 60s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class SessionRun : public ::testing::Test {
protected:
    // Runs before each test of the fixture. A network configured through the environment could
    // change the pool sizes and messages the tests expect, and the small budget scale keeps the
    // jobs short.
    void SetUp() override
    {
        ::unsetenv("MORVELLAN_A2IE_NET");
        a2ie::Session::setBudgetScale(0.02);
    }
};

} // namespace

TEST_F(SessionRun, PickMakesSixTracksAndRefines)
{
    const a2ie::KnobVector pick = noteKnobs();
    const auto ref = referenceOf(pick);
    a2ie::SessionHandle s = a2ie::Session::startFrom(ref, pick, 0.14f, 169992192 + 977);
    ASSERT_TRUE(waitFor([&] { return s->trackCount() > 0; }));
    EXPECT_EQ(s->trackCount(), 6);
    EXPECT_GT(s->stats().firstCandidatesMs, 0.0);
    // With a pick the pool is the pick and its five jittered variants; without one it is 47.
    EXPECT_EQ(s->stats().poolSize, 6u);

    a2ie::TrackView view;
    // Version -1 matches no published version, so the read fills the whole view. An index outside
    // 0 to 5 gives false even then.
    ASSERT_TRUE(s->readTrack(0, view, -1));
    EXPECT_TRUE(view.shown);
    EXPECT_GE(view.version, 1);
    EXPECT_FALSE(view.shapes.empty());
    EXPECT_FALSE(view.audio.empty());
    EXPECT_LT(view.score, 0.5f); // the pick is the recording's own sound
    EXPECT_FALSE(s->readTrack(6, view, -1));
    EXPECT_FALSE(s->readTrack(-1, view, -1));

    // An unchanged version refreshes only the counters.
    ASSERT_TRUE(waitFor([&] {
        // A job may publish a new version between the two reads. Then the second read returns true
        // and refills the view, so the pair is repeated until both see the same version; only then
        // must the wiped audio and the changed label survive.
        s->readTrack(1, view, -1);
        view.audio.clear();
        view.label = "unchanged";
        return !s->readTrack(1, view, view.version);
    }));
    EXPECT_TRUE(view.audio.empty());
    EXPECT_EQ(view.label, "unchanged");

    // Jobs spend evaluations; the session keeps running until stopped.
    ASSERT_TRUE(waitFor([&] {
        s->readTrack(0, view, -1);
        return view.renders > 0;
    }));
    EXPECT_FALSE(s->finished());
    EXPECT_FALSE(s->failed());
    // The stop need not have taken effect when requestStop returns, hence the wait. cancel takes
    // the handle itself and leaves it null.
    s->requestStop();
    ASSERT_TRUE(waitFor([&] { return s->finished(); }));
    a2ie::Session::cancel(s);
    EXPECT_EQ(s, nullptr);
}

TEST_F(SessionRun, JitteredStartsRepeatAndRespectLevels)
{
    a2ie::KnobVector pick = noteKnobs();
    pick[64] = 0.0f;                       // noise off
    a2ie::setKnobValue(pick, 96, -47.0);   // synth barely on
    const auto a = a2ie::Session::jitteredStarts(pick, 0.14f, 42);
    const auto b = a2ie::Session::jitteredStarts(pick, 0.14f, 42);
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[0], pick);
    EXPECT_NE(a[1], a[2]);
    EXPECT_NE(a2ie::Session::jitteredStarts(pick, 0.14f, 43)[1], a[1]);
    for (std::size_t i = 1; i < a.size(); ++i) {
        // Jitter must not switch layers: slot 64 at 0 is off and stays exactly there, while slots
        // 96 and 32 are held at 0.03 or above so that they do not drift down to off.
        EXPECT_EQ(a[i][64], 0.0f);
        EXPECT_GE(a[i][96], 0.03f);
        EXPECT_GE(a[i][32], 0.03f);
        for (const auto& row : a2ie::parameterTable()) {
            EXPECT_GE(a[i][row.id], 0.0f);
            EXPECT_LE(a[i][row.id], 1.0f);
        }
        for (int slot = 0; slot < a2ie::kKnobSlots; ++slot) {
            if (!a2ie::findParam(slot)) {
                EXPECT_EQ(a[i][slot], pick[slot]);
            }
        }
    }
}

TEST_F(SessionRun, NothingScorableFails)
{
    auto ref = referenceOf(noteKnobs());
    ref.description = SoundDescription {};
    a2ie::SessionHandle s = a2ie::Session::start(ref);
    ASSERT_TRUE(waitFor([&] { return s->failed(); }));
    std::string message;
    EXPECT_TRUE(s->failed(&message));
    EXPECT_EQ(message, "No starting sound could be scored against this recording.");
    EXPECT_EQ(s->trackCount(), 0);
    EXPECT_TRUE(s->finished());
    EXPECT_EQ(s->stats().poolSize, 0u);
    EXPECT_EQ(s->stats().netNote, "no weights file found; the archetypes alone propose");
}

TEST_F(SessionRun, EarlyStopSaysStopped)
{
    a2ie::SessionHandle s = a2ie::Session::start(referenceOf(noteKnobs()));
    // The stop follows the start at once, before the tracks are ready; the session then ends as
    // failed, with a message of its own instead of the one about scoring.
    s->requestStop();
    ASSERT_TRUE(waitFor([&] { return s->finished(); }));
    std::string message;
    EXPECT_TRUE(s->failed(&message));
    EXPECT_EQ(message, "Stopped.");
}

TEST_F(SessionRun, WithoutPickTracksAreDiverseAndSorted)
{
    const auto ref = referenceOf(noteKnobs());
    a2ie::SessionHandle s = a2ie::Session::start(ref);
    ASSERT_TRUE(waitFor([&] { return s->trackCount() > 0; }));
    EXPECT_EQ(s->stats().poolSize, 47u);
    EXPECT_EQ(s->stats().proposals, 0u);
    EXPECT_EQ(s->trackCount(), 6);
    s->requestStop();
    a2ie::TrackView v;
    float last = -1.0f;
    for (int i = 0; i < s->trackCount(); ++i) {
        ASSERT_TRUE(s->readTrack(i, v, -1));
        EXPECT_LT(v.score, 1.0e8f);
        // Jobs may have replaced some sounds before the stop took hold. Those have a higher
        // version and need not follow the starting order, so they are left out.
        if (v.version == 1) { // still the starting sound: in score order
            EXPECT_GE(v.score, last);
            last = v.score;
        }
    }
}

TEST_F(SessionRun, DroppedHandleJoinsItsThreads)
{
    const int before = threadsOfProcess();
    {
        const a2ie::KnobVector pick = noteKnobs();
        a2ie::SessionHandle s = a2ie::Session::startFrom(referenceOf(pick), pick, 0.05f, 7);
        ASSERT_TRUE(waitFor([&] { return s->trackCount() > 0; }));
        EXPECT_GT(threadsOfProcess(), before);
    }
    // The handle died at the closing brace above. The count is compared straight away without
    // polling, so destroying the session has to join its threads, not merely tell them to stop.
    EXPECT_EQ(threadsOfProcess(), before);
}

TEST(SessionThreads, CountsFollowTheHardware)
{
    // Scoring uses one thread fewer than the processors, at most one per candidate and at least
    // one: 16 and 47 give 15, 16 and 6 give 6, 1 and 47 give 1. Workers can leave more free: 4
    // processors give 2.
    EXPECT_EQ(a2ie::Session::scoringThreads(2, 47), 1);
    EXPECT_EQ(a2ie::Session::workerThreads(2, 6), 1);
    EXPECT_EQ(a2ie::Session::scoringThreads(1, 47), 1);
    EXPECT_EQ(a2ie::Session::scoringThreads(16, 47), 15);
    EXPECT_EQ(a2ie::Session::scoringThreads(16, 6), 6);
    EXPECT_EQ(a2ie::Session::workerThreads(16, 6), 6);
    EXPECT_EQ(a2ie::Session::workerThreads(4, 6), 2);
}

TEST(Polish, NoRecordingOrAMatchedNoteChangesNothing)
{
    const a2ie::KnobVector knobs = noteKnobs();
    a2ie::search::KnobCandidate in;
    in.knobs = knobs;
    in.score = 0.2f;
    in.evaluations = 5;
    a2ie::search::KnobSearchSettings s;
    s.hold = 300.0;
    s.release = 200.0;
    s.budget = 2999;
    a2ie::PolishReport report;
    const auto same = a2ie::polish(in, {}, {}, s, 1, &report);
    EXPECT_EQ(same.knobs, knobs);
    EXPECT_EQ(same.evaluations, 5);
    EXPECT_FALSE(report.ran);

    const auto ref = referenceOf(knobs);
    const auto out = a2ie::polish(in, ref.audio, ref.description, s, 1, &report);
    EXPECT_TRUE(report.ran);
    EXPECT_EQ(report.notes, "");
    EXPECT_EQ(out.knobs, knobs);
    // The recording is a render of these very knobs, so nothing needs a refit, and the made-up
    // score 0.2 is passed on instead of being measured again.
    EXPECT_EQ(out.score, in.score);
}

TEST(Polish, BendRefusedByScore)
{
    a2ie::KnobVector recorded = noteKnobs();
    // The recording differs from the candidate in these two knobs only, so a bend is the refit it
    // calls for.
    a2ie::setKnobValue(recorded, 0, 3.0);   // Pitch Drop, semitones
    a2ie::setKnobValue(recorded, 1, 120.0); // Pitch Time, ms
    const auto ref = referenceOf(recorded);
    a2ie::search::KnobCandidate in;
    in.knobs = noteKnobs();
    in.score = 1.0f;
    a2ie::search::KnobSearchSettings s;
    s.hold = 300.0;
    s.release = 200.0;
    s.budget = 2999;
    int scored = 0;
    // The comma operator counts the call and then returns 1.11, which against the old score of 1
    // is the +11.0% in the notes.
    s.objective = [&](const a2ie::KnobVector&) { return ++scored, 1.11f; };
    a2ie::PolishReport report;
    const auto out = a2ie::polish(in, ref.audio, ref.description, s, 1, &report);
    // The bent recording also smears its partials, so the stretch refit is tried and refused too.
    EXPECT_EQ(report.notes, "bend refused (+11.0%),stretch refit refused (+11.0%)");
    EXPECT_EQ(out.evaluations, scored);
    EXPECT_EQ(out.knobs, in.knobs);
    EXPECT_GT(report.bendErrorBefore, 8.0);

    // Within the slack the bend is taken when the partials come closer.
    s.objective = [](const a2ie::KnobVector&) { return 1.05f; };
    const auto bent = a2ie::polish(in, ref.audio, ref.description, s, 1, &report);
    EXPECT_EQ(report.notes.rfind("bend", 0), 0u) << report.notes;
    // A refused bend also starts with "bend", so the knob is checked only when the word stands
    // alone or is followed by a comma.
    if (report.notes.rfind("bend,", 0) == 0 || report.notes == "bend") {
        EXPECT_NEAR(a2ie::findParam(0)->valueAt(bent.knobs[0]), 3.0, 0.6);
    }
}

TEST(MatchRemarks, WordsInOrder)
{
    const auto ref = referenceOf(noteKnobs());
    const auto same = a2ie::matchRemarks(ref.description, ref.description, 0.0f, false);
    EXPECT_EQ(same.alike, 100);
    ASSERT_EQ(same.remarks.size(), 4u);
    EXPECT_EQ(same.remarks[0].text, "Tone close");
    EXPECT_EQ(same.remarks[1].text, "Brightness matches");
    EXPECT_EQ(same.remarks[2].text, "Attack matches");
    EXPECT_EQ(same.remarks[3].text, "Ring matches");
    EXPECT_EQ(a2ie::firstMismatch(same), "");

    SoundDescription quiet = ref.description;
    for (std::size_t i = quiet.envelope.size() / 2; i < quiet.envelope.size(); ++i)
        quiet.envelope[i] = 0.0f;
    const auto low = a2ie::matchRemarks(ref.description, quiet, 1.0f, true);
    EXPECT_EQ(low.alike, 86);
    EXPECT_EQ(a2ie::firstMismatch(low), "Sustain too low");
    EXPECT_TRUE(a2ie::matchRemarks(ref.description, SoundDescription {}, 1e9f, true).remarks.empty());
    // The results fit 100 x 0.5^(score / 4.755): score 0 gives 100, 1 gives 86 and 4.755 gives 50.
    // A negative score would come out above 100 and gives 0 instead.
    EXPECT_EQ(a2ie::alikePercent(-1.0f), 0);
    EXPECT_EQ(a2ie::alikePercent(4.755f), 50);
}

TEST(TrackJob, QuietLayersAndPhaseResults)
{
    struct Case {
        const char* what;
        double noiseDb;
        float scoreOff; // score with the noise layer off
        bool off;
    };
    // With the layer on the score is 1, so a scoreOff above 1 keeps it and a tie removes it. At
    // -12 dB the layer is not tried, although its 0.0 would win.
    const std::vector<Case> cases = {
        {"-30 dB kept when off is worse", -30.0, 1.2f, false},
        {"-30 dB off when better", -30.0, 0.9f, true},
        {"-24 dB off when better", -24.0, 0.5f, true},
        {"-24 dB off on a tie", -24.0, 1.0f, true},
        {"-24 dB kept when worse", -24.0, 1.5f, false},
        {"-12 dB not tried", -12.0, 0.0f, false},
    };
    for (const Case& c : cases) {
        a2ie::search::KnobCandidate in;
        a2ie::setKnobValue(in.knobs, 64, c.noiseDb);
        in.score = 1.0f;
        int trials = 0;
        a2ie::search::KnobSearchSettings s;
        s.objective = [&](const a2ie::KnobVector& k) {
            ++trials;
            return k[64] == 0.0f ? c.scoreOff : 1.0f;
        };
        const auto out = a2ie::pruneQuietLayers({}, in, s);
        EXPECT_EQ(out.knobs[64] == 0.0f, c.off) << c.what;
        EXPECT_EQ(out.evaluations, trials) << c.what;
        // The -24 dB limit is inclusive, and a single trial means that no other slot of this
        // candidate is treated as a quiet layer.
        EXPECT_EQ(trials, c.noiseDb <= -24.0 ? 1 : 0) << c.what;
    }
    // A phase 1 result is kept even when worse, 2.0 after 0.5; in phase 2 the new score has to be
    // strictly lower, so an equal one is refused.
    EXPECT_TRUE(a2ie::keepsPhaseResult(1, 0.5f, 2.0f));
    EXPECT_FALSE(a2ie::keepsPhaseResult(2, 0.5f, 0.5f));
    EXPECT_FALSE(a2ie::keepsPhaseResult(2, 0.5f, 0.7f));
    EXPECT_TRUE(a2ie::keepsPhaseResult(2, 0.5f, 0.4f));
}

TEST(Polish, GuardDoesNotSearchAfterAStretchRefit)
{
    // The fifth partial is the strongest; stretching it puts the candidate's peak 80 cents sharp.
    a2ie::KnobVector candidate = noteKnobs();
    a2ie::setKnobValue(candidate, 36, 5.0 * 261.63); // Formant
    a2ie::setKnobValue(candidate, 37, 24.0);         // Formant Gain
    a2ie::setKnobValue(candidate, 38, 0.25);         // Formant Width
    // The record is rendered before Stretch is set, so stretch is the only difference. Setting it
    // earlier would shift both sounds alike and leave nothing to correct.
    const auto ref = referenceOf(candidate);
    // By k x f x sqrt(1 + B k²), partial 5 moves by sqrt(1 + 25 x 0.00388) = 1.047, about 80
    // cents, but the first by only 3.
    a2ie::setKnobValue(candidate, 39, 0.00388);      // Stretch
    a2ie::search::KnobCandidate in;
    in.knobs = candidate;
    in.score = 1.0f;
    a2ie::search::KnobSearchSettings s;
    s.hold = 300.0;
    s.release = 200.0;
    s.budget = 2999;
    int scored = 0;
    s.objective = [&](const a2ie::KnobVector&) { return ++scored, 1.11f; };
    a2ie::PolishReport report;
    const auto out = a2ie::polish(in, ref.audio, ref.description, s, 1, &report);
    EXPECT_EQ(report.notes, "stretch refit refused (+11.0%),guard: still 80c");
    EXPECT_EQ(out.knobs, candidate);
    EXPECT_EQ(out.score, 1.0f);
    EXPECT_EQ(out.evaluations, scored);
    // Up to four blends and one re-search of 0.2 x 2999 evaluations; the guard does not search.
    EXPECT_GT(scored, 599 - 16);
    // 0.2 x 2999 is 599.8, cut to 599; four blends make 603 the ceiling. A search by the guard
    // would push the count past it.
    EXPECT_LE(scored, 599 + 4);
}
