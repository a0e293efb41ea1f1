// runMidiFxChain: its draws against the Python reference beside this file
// (splitmix_reference.py), the chord builder, lengths and velocities, and that
// it is processChain under the note tools' own records.
#include "model/edits/MidiFxProcess.h"
#include "model/edits/NoteEffectsApply.h"
#include "MidiFxTestEffects.h"

#include <gtest/gtest.h>

#include <vector>

using namespace midifx;
using midifxtest::fx;

namespace {

// The parameter order differs from the record's: index comes before slide here because more rows
// set it, while the braces below follow Note's own field order.
Note note(double start, double length, int pitch, int velocity = 100, int index = -1, bool slide = false)
{
    return {start, length, pitch, velocity, slide, index};
}

// Leaves the key and metre fields at their defaults, so a test that depends on them has to set
// them itself or build its context with patternRunContext.
Context context(double patternSteps = 0.0, std::uint32_t seed = 0)
{
    Context c;
    c.patternSteps = patternSteps;
    c.seed = seed;
    return c;
}

std::vector<int> pitches(const std::vector<Note>& notes)
{
    std::vector<int> out;
    for (const Note& n : notes)
        out.push_back(n.pitch);
    return out;
}

} // namespace

TEST(MidiFxRun, drawsEqualThePythonReference)
{
    // Rows printed by splitmix_reference.py: seed, place (1 = first effect), start,
    // pitch, salt, the 64-bit draw, and the velocity a spread of 20 gives 100.
    struct Row { std::uint32_t seed; int place; double start; int pitch; int salt; std::uint64_t value; int velocity; };
    // Rows two and three differ in place alone, 1 against 2, and still have different draws, so an
    // effect's position has to enter the hash.
    const Row rows[] = {
        {0u, 1, 0.0, 60, 1, 0x6F252D787C9E23B5ull, 97},
        {7u, 1, 0.5, 64, 1, 0xC28EC27D97D9509Dull, 110},
        {7u, 2, 0.5, 64, 1, 0xC50C8C937F0D097Eull, 111},
        {1234u, 3, 12.25, 0, 2, 0xE9EF44AA5781372Aull, 117},
        {4294967295u, 1, 3.0, 127, 3, 0xAA4FF144C8F4A396ull, 107},
        {99u, 8, -1.5, 40, 1, 0x473B1F75DB0DC957ull, 91},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        // The hash takes a zero-based place and a start in whole 1/1024 steps: 0.5 becomes 512,
        // 12.25 becomes 12544 and -1.5 becomes -1536. Changing that scale would change the draws.
        EXPECT_EQ(hash(r.seed, std::uint64_t(r.place - 1), std::llround(r.start * 1024), r.pitch, std::uint64_t(r.salt)),
                  r.value);
        // The run below compares the salt 1 draws. Rows with salt 2 or 3 check the hash alone, and
        // their velocity is not read.
        if (r.salt != 1)
            continue;
        // The spread drawn in a run: the places before it hold effects that are off.
        Chain chain(r.place - 1, fx(1, {{0, 3}}, false));
        // The velocities fit 100 + 20 * (2 * draw / 2^64 - 1), rounded. The first draw is about
        // 0.434 of the range, which gives 97.4 and so 97. If the effects that are off did not
        // count as places, row three would give row two's 110 instead of 111.
        chain.append(fx(3, {{6, 20}}));
        const auto out = runMidiFxChain(chain, {note(r.start, 1, r.pitch)}, context(0, r.seed));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].velocity, r.velocity);
    }
}

TEST(MidiFxRun, buildChordGivesPitchesAndLevelsInChordOrder)
{
    struct Row { std::initializer_list<std::pair<int, float>> settings; std::vector<int> pitches; std::vector<float> levels; };
    // A positive setting 12 lifts the lowest pitch by an octave, a negative one drops the highest,
    // and the moved voice keeps its place in the list. With {0, 12} and two rises, 60, 72 becomes
    // 72, 72 and then 84, 72. An interval of 0 adds no voice, and a repeated pitch appears once.
    // Settings 7 and 8 are the levels of the second and third added voices.
    const Row rows[] = {
        {{}, {60, 64, 67}, {1, 1, 1}},
        {{{12, 1}}, {72, 64, 67}, {1, 1, 1}},
        {{{12, -1}}, {60, 64, 55}, {1, 1, 1}},
        {{{0, 4}, {1, 4}, {2, 7}}, {60, 64, 67}, {1, 1, 1}},
        {{{0, 12}, {1, 0}, {12, 2}}, {84, 72}, {1, 1}},        // the lowest (first of equals) rises twice
        {{{0, -36}, {1, 7}, {7, 0.5f}}, {60, 24, 67}, {1, 1, 0.5f}}, // outside 0..127 is left to the caller
        {{{0, 0}, {1, 0}, {2, 3}, {8, 0.25f}}, {60, 63}, {1, 0.25f}},
    };
    for (const Row& r : rows) {
        Effect e = fx(4, r.settings);
        e.normalise();
        // Starts filled so that a buildChord that appended to the vector instead of replacing its
        // contents would fail.
        std::vector<int> p {1, 2};
        std::vector<float> l;
        buildChord(e, 60, p, l);
        EXPECT_EQ(p, r.pitches);
        EXPECT_EQ(l, r.levels);
    }
}

TEST(MidiFxRun, lengthsAndVelocities)
{
    struct Row { Effect effect; double patternSteps; Note in; Note out; };
    // On release, the note at 14 with length 4 ends at 18, which wraps to 2 in a 16-step pattern.
    // The next one starts at 15 and would last two steps, but only one is left. A gate of 0.05 on
    // a length of 0.004 falls under the floor of 1/256 step. In the second velocity row
    // compression comes first: 5 becomes 90, and doubling it and taking off 10 gives 170, held at
    // 127. The row after it would reach -27 and is held at 1.
    const Row rows[] = {
        {fx(5, {{0, 2}, {2, 11}}), 16, note(14, 4, 60), note(2, 1, 60)},          // on release, wrapped
        {fx(5, {{0, 2}, {2, 8}}), 16, note(13, 2, 60), note(15, 1, 60)},          // cut at the pattern's end
        {fx(5, {{0, 0}, {1, 0.5f}}), 0, note(3, 4, 60), note(3, 2, 60)},
        {fx(5, {{0, 0}, {1, 0.05f}}), 0, note(3, 0.004, 60), note(3, 1.0 / 256, 60)},
        {fx(5, {{0, 1}, {2, 16}}), 0, note(3, 4, 60), note(3, 0.25, 60)},
        {fx(3, {{2, 1}, {3, 90}}), 0, note(0, 1, 60, 20), note(0, 1, 60, 90)},    // compress 1: the target
        {fx(3, {{2, 1}, {3, 90}, {4, 2}, {5, -10}}), 0, note(0, 1, 60, 5), note(0, 1, 60, 127)},
        {fx(3, {{5, -127}}), 0, note(0, 1, 60, 100), note(0, 1, 60, 1)},
        {fx(3, {{0, 1}, {1, 64}, {4, 0.5f}}), 0, note(0, 1, 60, 100), note(0, 1, 60, 32)},
        {fx(1, {{0, 12}}), 0, note(0, 1, 64, 100, 4, true), note(0, 1, 64, 100, 4, true)}, // a slide passes
    };
    for (const Row& r : rows) {
        const auto out = runMidiFxChain({r.effect}, {r.in}, context(r.patternSteps));
        // Stops the test here when the count is wrong, since the checks below read out[0].
        ASSERT_EQ(out.size(), 1u);
        EXPECT_DOUBLE_EQ(out[0].start, r.out.start) << r.effect.kind;
        EXPECT_DOUBLE_EQ(out[0].length, r.out.length) << r.effect.kind;
        EXPECT_EQ(out[0].velocity, r.out.velocity) << r.effect.kind;
        EXPECT_EQ(out[0].pitch, r.out.pitch) << r.effect.kind;
        EXPECT_EQ(out[0].slide, r.out.slide);
        EXPECT_EQ(out[0].index, r.out.index);
    }
}

TEST(MidiFxRun, isProcessChainUnderItsOwnRecords)
{
    std::vector<Note> notes;
    std::vector<MidiFxNote> events;
    // Starts run backwards from 17.25 to 0, so the input arrives unsorted, and the notes at i = 0,
    // 7, 14 and 21 are slides.
    for (int i = 0; i < 24; ++i) {
        const Note n = note((23 - i) * 0.75, 1.5, 48 + (i * 5) % 30, 40 + i * 3, i, i % 7 == 0);
        notes.push_back(n);
        // MidiFxNote has two flags where Note has one, and both get the slide value.
        events.push_back({n.start, n.length, n.pitch, n.velocity, n.slide, n.slide, n.index});
    }
    const Chain chain {fx(2, {{0, 2}, {1, 1709}}), fx(6, {{0, 0.2f}, {1, 3}}), fx(4, {{2, 12}}),
                       fx(7, {{0, 5}, {1, 14}}), fx(3, {{6, 30}})};
    // Both contexts must carry the same length, seed and key, or the runs could differ for reasons
    // that have nothing to do with the chain code.
    Context c = context(24, 4242);
    c.keyRoot = 3;
    c.keyMask = 2741;
    MidiFxContext legacy;
    legacy.lengthSteps = 24;
    legacy.seed = 4242;
    legacy.keyRoot = 3;
    legacy.keyMask = 2741;
    const auto a = runMidiFxChain(chain, notes, c);
    const auto b = processChain(events, chain, legacy);
    ASSERT_EQ(a.size(), b.size());
    // Without a floor on the count, two nearly empty results would agree and the loop would prove
    // little.
    ASSERT_GT(a.size(), 20u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Starts are compared exactly, with no tolerance, because both entry points should do the
        // same arithmetic.
        EXPECT_EQ(a[i].start, b[i].start);
        EXPECT_EQ(a[i].pitch, b[i].pitch);
        EXPECT_EQ(a[i].velocity, b[i].velocity);
        EXPECT_EQ(a[i].index, b[i].source);
    }
    EXPECT_EQ(pitches(runMidiFxChain(chain, notes, c)), pitches(a)); // the same run again
    // A seed one higher must change the pitches, which shows that the context's seed reaches the
    // draws.
    c.seed = 4243;
    EXPECT_NE(pitches(runMidiFxChain(chain, notes, c)), pitches(a));

    // All off: the input order; one effect: sorted by start, equal starts kept in order.
    const std::vector<Note> unsorted {note(4, 1, 60, 100, 0), note(0, 1, 62, 100, 1), note(0, 1, 61, 100, 2)};
    // The transpose that is off and the default Effect leave both the pitches and the order alone.
    EXPECT_EQ(pitches(runMidiFxChain({fx(1, {{0, 1}}, false), Effect {}}, unsorted, c)), (std::vector<int> {60, 62, 61}));
    // A transpose by nothing is still an active effect, so its output is sorted: 62 and 61 at step
    // 0 in input order, then 60 at step 4.
    EXPECT_EQ(pitches(runMidiFxChain({fx(1)}, unsorted, c)), (std::vector<int> {62, 61, 60}));
}

TEST(MidiFxRun, aPatternClipsContextComesFromItsKeyMetreAndTheSongKey)
{
    // Pinned to fixed values because a pattern's seed is this hash of its id. Another hash would
    // give the same pattern different draws.
    EXPECT_EQ(fnv1a32(""), 0x811C9DC5u);
    EXPECT_EQ(fnv1a32("a"), 0xE40C292Cu);
    struct Row { int numerator, denominator, root, scale; double steps; double bar, beat, pattern; std::int32_t keyRoot; std::uint32_t mask; };
    // A beat is 16 / denominator steps and a bar is numerator beats, so 6/8 gives 2 and 12. Roots
    // wrap into 0 to 11: 14 becomes 2 and -1 becomes 11.
    const Row rows[] = {
        {4, 4, 2, 1, 32, 16, 4, 32, 2, 2741},
        {3, 4, 14, 2, 0, 12, 4, 1, 2, 1453},   // no steps: at least 1
        {6, 8, -1, 0, 12, 12, 2, 12, 11, 0},
        {4, 1, 0, 13, 16, 64, 16, 16, 0, 4095},
        {4, 0, 0, -4, 16, 64, 16, 16, 0, 0},    // a denominator below 2 counts as 1
    };
    for (const Row& r : rows) {
        const Context c = patternRunContext(QStringLiteral("pat-7"), r.steps, r.numerator, r.denominator, r.root, r.scale);
        EXPECT_EQ(c.stepsPerBar, r.bar);
        EXPECT_EQ(c.stepsPerBeat, r.beat);
        EXPECT_EQ(c.patternSteps, r.pattern);
        EXPECT_EQ(c.keyRoot, r.keyRoot);
        EXPECT_EQ(c.keyMask, r.mask);
        EXPECT_EQ(c.seed, fnv1a32("pat-7"));
    }
    // Playback follows the song key through it: D major drops C and keeps C#.
    midifx::Effect follow = fx(2, {{3, 1}, {2, 3}});
    const Context key = patternRunContext(QStringLiteral("p"), 16, 4, 4, 2, 1);
    EXPECT_EQ(pitches(runMidiFxChain({follow}, {note(0, 1, 61), note(1, 1, 60)}, key)), (std::vector<int> {61}));
    // Which chains make a key change republish playback.
    EXPECT_TRUE(followsSongKey({fx(1), follow}));
    EXPECT_FALSE(followsSongKey({fx(2, {{3, 1}}, false)}));
    // A follow setting of 0.4 rounds to off, and setting 3 of another kind of effect does not
    // count as following the key.
    EXPECT_FALSE(followsSongKey({fx(2, {{3, 0.4f}}), fx(6, {{3, 1}})}));
}

TEST(MidiFxRun, playbackHandsSlidesOnUnchangedAndKeepsTheWrittenNote)
{
    const std::vector<morvellan::MidiFxEvent> in {{4, 1, 60, 100, false, 0}, {0, 1, 62, 100, true, 1}};
    // The input is out of order, so position and source differ in the result: the slide comes out
    // first but keeps source 1.
    const auto out = applyNoteEffects({fx(1, {{0, 5}})}, in, patternRunContext(QStringLiteral("p"), 16, 4, 4, 0, 0));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].pitch, 62); // the slide, first by start, not transposed
    EXPECT_TRUE(out[0].slide);
    EXPECT_EQ(out[0].source, 1);
    EXPECT_EQ(out[1].pitch, 65);
    EXPECT_EQ(out[1].source, 0);
}
