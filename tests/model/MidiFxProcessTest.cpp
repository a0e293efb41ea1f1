// The MIDI effect chain: each kind on small inputs, the rate table, the hash
// and the chain's order and sorting.
#include "model/edits/MidiFxProcess.h"
#include "MidiFxTestEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace midifx;
using midifxtest::fx;

namespace {

// Times are in steps, where one step is a 1/16 note. A pass-through note should leave the effects
// untouched.
MidiFxNote n(double start, double length, int pitch, int velocity = 100, bool pass = false)
{
    MidiFxNote x;
    x.start = start;
    x.length = length;
    x.pitch = pitch;
    x.velocity = velocity;
    x.passThrough = pass;
    return x;
}

std::vector<int> pitches(const std::vector<MidiFxNote>& notes)
{
    std::vector<int> out;
    for (const MidiFxNote& x : notes)
        out.push_back(x.pitch);
    return out;
}

std::vector<double> starts(const std::vector<MidiFxNote>& notes)
{
    std::vector<double> out;
    for (const MidiFxNote& x : notes)
        out.push_back(x.start);
    return out;
}

// Runs a single effect with a fixed seed. A length of 0 sets no end, so nothing is cut or wrapped
// unless a test passes one.
std::vector<MidiFxNote> run(const std::vector<MidiFxNote>& in, const Effect& e, double length = 0.0)
{
    MidiFxContext c;
    c.lengthSteps = length;
    c.seed = 77;
    return processChain(in, Chain {e}, c);
}

// Three notes held for four steps, so an arpeggio at 1/16 gives exactly four notes.
const std::vector<MidiFxNote> kTriad {n(0, 4, 60), n(0, 4, 64), n(0, 4, 67)};

} // namespace

TEST(MidiFxChain, anInactiveChainReturnsTheCopyUnsorted)
{
    // Deliberately out of time order, to show whether the chain sorted its output.
    const std::vector<MidiFxNote> in {n(8, 1, 60), n(0, 1, 62)};
    Effect off = fx(1, {{0, 5}});
    off.on = false;
    // An empty chain, an effect switched off and a default-constructed effect all count as
    // inactive, so the notes come back in the order given.
    for (const Chain& chain : {Chain {}, Chain {off}, Chain {Effect {}}}) {
        const auto out = processChain(in, chain, MidiFxContext());
        EXPECT_EQ(starts(out), (std::vector<double> {8, 0}));
        EXPECT_EQ(pitches(out), (std::vector<int> {60, 62}));
    }
    // An active effect that changes nothing still sorts.
    EXPECT_EQ(starts(run(in, fx(1))), (std::vector<double> {0, 8}));
}

TEST(MidiFxChain, transposeDropsNotesOutsideTheRangeButNeverPassThrough)
{
    const std::vector<MidiFxNote> in {n(0, 1, 120), n(1, 1, 60), n(2, 1, 125, 100, true)};
    // One octave up takes 120 to 132, above the MIDI limit of 127, so that note is dropped while
    // 60 becomes 72. The pass-through note keeps 125.
    EXPECT_EQ(pitches(run(in, fx(1, {{1, 1}}))), (std::vector<int> {72, 125}));
    // Semitones and octaves add up: -7 - 12 = -19 takes 120 to 101 and 60 to 41.
    EXPECT_EQ(pitches(run(in, fx(1, {{0, -7}, {1, -1}}))), (std::vector<int> {101, 41, 125}));
}

TEST(MidiFxChain, snapToScaleModes)
{
    struct Case { int pitch, root, mask, mode, expected; };
    // Bit i of the mask stands for the note i semitones above the root. 2741 has bits 0, 2, 4, 5,
    // 7, 9 and 11 set, which is a major scale; moving the root moves the whole pattern.
    const Case cases[] = {
        {61, 0, 2741, 0, 60},  // C# in C major: tie, goes down
        {61, 0, 2741, 1, 62},  // up only
        {66, 0, 2741, 2, 65},  // down only
        {61, 0, 2741, 3, -1},  // dropped
        {62, 0, 2741, 3, 62},  // in the scale
        {61, 0, 0, 3, 61},     // no scale
        {63, 2, 2741, 0, 62},  // D major: D# goes to D
        {1, 0, 1, 2, 0},       // only C: down to it
    };
    for (const Case& c : cases)
        EXPECT_EQ(snapToScale(c.pitch, c.root, c.mask, c.mode), c.expected) << c.pitch << " mode " << c.mode;

    const std::vector<MidiFxNote> in {n(0, 1, 61), n(1, 1, 64), n(2, 1, 66, 100, true)};
    // 61 snaps down to 60 and 64 is already in the scale. 66 is outside it but passes through, as
    // it also does in the dropping mode below.
    EXPECT_EQ(pitches(run(in, fx(2, {{0, 0}, {1, 2741}, {2, 0}}))), (std::vector<int> {60, 64, 66}));
    EXPECT_EQ(pitches(run(in, fx(2, {{0, 0}, {1, 2741}, {2, 3}}))), (std::vector<int> {64, 66}));
    // Following the song key: E major's root and mask from the context.
    MidiFxContext c;
    c.keyRoot = 4;
    c.keyMask = 2741;
    // In E major 65 lies midway between 64 and 66, and the tie goes down. With C as the root it
    // would be in the scale and stay 65, so this result needs the context's key.
    EXPECT_EQ(pitches(processChain({n(0, 1, 65)}, Chain {fx(2, {{1, 2741}, {3, 1}})}, c)), (std::vector<int> {64}));
}

TEST(MidiFxChain, chordVoicesCountFromThePlayedPitchAndInversionsMoveTheEnds)
{
    struct Case { float a, b, inversion; std::vector<int> expected; };
    // Inversion 1 lifts the lowest note an octave, 60 to 72; inversion -1 lowers the highest, 67
    // to 55. The moved note keeps its place in the list, so the result isn't in pitch order.
    const Case cases[] = {
        {4, 7, 0, {60, 64, 67}},
        {4, 7, 1, {72, 64, 67}},
        {4, 7, -1, {60, 64, 55}},
        {4, 4, 0, {60, 64}},   // a repeated pitch is added once
        {12, 0, 0, {60, 72}},
        {0, 0, 0, {60}},
    };
    for (const Case& c : cases) {
        const Effect e = fx(4, {{0, c.a}, {1, c.b}, {12, c.inversion}});
        std::vector<int> got;
        for (const ChordPitch& p : chordPitches(normalizeParams(e), 60))
            got.push_back(p.pitch);
        EXPECT_EQ(got, c.expected) << c.a << "," << c.b << " inv " << c.inversion;
    }
    // Velocity factors, and chord tones above 127 are left out.
    const auto out = run({n(0, 2, 121, 100)}, fx(4, {{0, 4}, {1, 7}, {6, 0.5f}, {7, 0.25f}}));
    // 121 + 7 = 128 is out of range and left out, while 121 + 4 = 125 stays with half the
    // velocity, 100 * 0.5 = 50.
    EXPECT_EQ(pitches(out), (std::vector<int> {121, 125}));
    EXPECT_EQ(out[1].velocity, 50);
}

TEST(MidiFxChain, arpeggiatorOrdersAndSwing)
{
    struct Case { int order, octaves; float swing; std::vector<int> pitches; std::vector<double> starts; };
    // Up-Down and Down-Up don't play the turning note twice: after 67 comes 64 again. With two
    // octaves the fourth step is 60 + 12 = 72, and swing 0.5 moves steps 1 and 3 to 1.5 and 3.5.
    const Case cases[] = {
        {2, 1, 0, {60, 64, 67, 64}, {0, 1, 2, 3}},                  // Up-Down
        {0, 2, 0, {60, 64, 67, 72}, {0, 1, 2, 3}},                  // Up, two octaves
        {1, 1, 0, {67, 64, 60, 67}, {0, 1, 2, 3}},                  // Down
        {3, 1, 0, {67, 64, 60, 64}, {0, 1, 2, 3}},                  // Down-Up
        {0, 1, 0.5f, {60, 64, 67, 60}, {0, 1.5, 2, 3.5}},           // swing delays odd steps
    };
    for (const Case& c : cases) {
        const auto out = run(kTriad, fx(7, {{0, float(c.order)}, {1, 11}, {3, float(c.octaves)}, {4, c.swing}}));
        EXPECT_EQ(pitches(out), c.pitches) << "order " << c.order;
        EXPECT_EQ(starts(out), c.starts) << "order " << c.order;
    }
    std::vector<int> twoOctaves;
    // Each step names a held note by index and an octave to add. The order covers one full cycle,
    // here three notes in two octaves.
    for (const ArpStep& s : arpOrder(kTriad, 0, 2))
        twoOctaves.push_back(kTriad[std::size_t(s.held)].pitch + 12 * s.octave);
    EXPECT_EQ(twoOctaves, (std::vector<int> {60, 64, 67, 72, 76, 79}));
    // Gate 0.8 of a 1/16 step; the context length cuts the last step.
    const auto gated = run(kTriad, fx(7, {{1, 11}, {2, 0.8f}}), 2.5);
    ASSERT_EQ(gated.size(), 3u);
    // The gate is stored as a float, and 0.8f is not exactly 0.8 as a double, hence the tolerance.
    EXPECT_NEAR(gated[0].length, 0.8, 1e-6);
    // The third note starts at step 2 and would last 0.8, but the length of 2.5 leaves it 0.5.
    EXPECT_DOUBLE_EQ(gated[2].length, 0.5);
}

TEST(MidiFxChain, arpeggiatorCounterRestartsAfterASilence)
{
    // Nothing sounds from step 2 to 4, and the second group starts again from its lowest note. Its
    // doubled 60 counts once, so its two steps play 60 and 64.
    const std::vector<MidiFxNote> in {n(0, 2, 60), n(0, 2, 64), n(4, 2, 60), n(4, 2, 64), n(4, 2, 60)};
    const auto out = run(in, fx(7, {{1, 11}}));
    EXPECT_EQ(pitches(out), (std::vector<int> {60, 64, 60, 64}));
    EXPECT_EQ(starts(out), (std::vector<double> {0, 1, 4, 5}));
}

TEST(MidiFxChain, noteRepeatOnTheGrid)
{
    struct Case { double start, length; std::vector<double> starts; };
    // The grid is two steps wide, so a start may be up to 0.5 late: 2.4 is pulled back to 2, while
    // 2.6 is not. The latter ends at 3.6, before the next point at 4, and so is kept as it was.
    const Case cases[] = {
        {0, 4, {0, 2}},         // 1/8 on 0..4
        {2.4, 3.6, {2, 4}},     // within a quarter step after a grid point
        {2.6, 1.0, {2.6}},      // starts too late, ends before the next point: unchanged
        {8, 2, {8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(starts(run({n(c.start, c.length, 60)}, fx(8, {{0, 8}}))), c.starts) << c.start;
    const auto out = run({n(0, 4, 60)}, fx(8, {{0, 8}, {1, 0.5f}}));
    // Half of the two-step repeat.
    EXPECT_DOUBLE_EQ(out[0].length, 1.0);
}

TEST(MidiFxChain, velocityAndNoteLength)
{
    // Fixed 80, compressed halfway toward 100, scaled by 1, offset -5.
    auto out = run({n(0, 1, 60, 20)}, fx(3, {{0, 1}, {1, 80}, {2, 0.5f}, {3, 100}, {5, -5}}));
    // The played 20 is replaced by 80, halfway to 100 gives 90, and the offset of -5 makes 85.
    EXPECT_EQ(out[0].velocity, 85);
    out = run({n(0, 1, 60, 120)}, fx(3, {{4, 2}}));
    // 120 * 2 = 240 is capped at 127.
    EXPECT_EQ(out[0].velocity, 127);

    struct Case { float mode, factor, rate; double total, start, length; double wantStart, wantLength; };
    // Mode 0 scales the length but never below kMinLength. Mode 1 sets it from the rate, 1/8 being
    // two steps. Mode 2 moves the note to its old end: 14 + 4 = 18, which wraps to 2 in a length
    // of 16.
    const Case cases[] = {
        {0, 0.5f, 11, 0, 2, 4, 2, 2},
        {0, 0.05f, 11, 0, 2, 0.01, 2, kMinLength},
        {1, 1, 8, 0, 2, 4, 2, 2},
        {2, 1, 11, 16, 14, 4, 2, 1},    // moved to its end, wrapped
        {1, 1, 5, 16, 14, 1, 14, 2},    // cut at the owner's end
    };
    for (const Case& c : cases) {
        out = run({n(c.start, c.length, 60)}, fx(5, {{0, c.mode}, {1, c.factor}, {2, c.rate}}), c.total);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_DOUBLE_EQ(out[0].start, c.wantStart) << "mode " << c.mode;
        EXPECT_DOUBLE_EQ(out[0].length, c.wantLength) << "mode " << c.mode;
    }
}

TEST(MidiFxChain, randomIsRepeatableAndHashIsSplitMix)
{
    std::vector<MidiFxNote> in;
    for (int i = 0; i < 64; ++i)
        in.push_back(n(i * 0.5, 0.5, 40 + i % 30));
    const Chain chain {fx(6, {{0, 0.3f}, {1, 5}}), fx(3, {{6, 20}})};
    MidiFxContext c;
    c.seed = 1234;
    const auto a = processChain(in, chain, c);
    const auto b = processChain(in, chain, c);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].pitch, b[i].pitch);
        EXPECT_EQ(a[i].velocity, b[i].velocity);
    }
    // The bounds are loose on purpose: fewer than 64 notes but more than 21 must remain, without
    // tying the test to an exact number of dropped notes.
    EXPECT_LT(a.size(), in.size()); // some dropped
    EXPECT_GT(a.size(), in.size() / 3);
    c.seed = 1235;
    const auto other = processChain(in, chain, c);
    // A neighbouring seed has to give a different result, either in the number of notes or in
    // their pitches.
    EXPECT_TRUE(other.size() != a.size() || pitches(other) != pitches(a));

    // SplitMix64 of the state 0 after one increment is its published first output.
    constexpr std::uint64_t phi = 0x9E3779B97F4A7C15ull;
    // Written out here rather than taken from the code under test, so that a change in the
    // library's mixing shows up. Such a change would alter the random result for a given seed.
    auto mix = [](std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    EXPECT_EQ(mix(phi), 0xE220A8397B1DCDAFull);
    std::uint64_t h = 5;
    // The seed starts the state and each value is mixed in turn. The second argument, 2, enters as
    // 3, one higher than passed, and -2 wraps to its 64-bit unsigned form.
    for (std::uint64_t v : {std::uint64_t(3), std::uint64_t(-2), std::uint64_t(9), std::uint64_t(1)})
        h = mix(h + phi) ^ v;
    EXPECT_EQ(hash(5, 2, -2, 9, 1), mix(h + phi));
    // Only the top 53 bits are used, as many as a double holds exactly, so even an input of all
    // ones stays below 1.
    EXPECT_EQ(unit(~0ull), double((1ull << 53) - 1) / double(1ull << 53));
    EXPECT_EQ(unit(0), 0.0);
}

TEST(MidiFxChain, rateTableAndNormalizedParameters)
{
    ASSERT_EQ(rateTable().size(), 17u);
    EXPECT_STREQ(rateTable()[11].name, "1/16");
    EXPECT_DOUBLE_EQ(rateSteps(11), 1.0);
    EXPECT_DOUBLE_EQ(rateSteps(16), 0.25);
    EXPECT_DOUBLE_EQ(rateSteps(3), 16.0 / 3.0);
    // Indexes outside the table are clamped to its ends: 40 reads the last entry, -3 the first.
    EXPECT_DOUBLE_EQ(rateSteps(40), 0.25);
    EXPECT_DOUBLE_EQ(rateSteps(-3), 16.0);

    Effect e = fx(1, {{0, 3.6f}, {1, 99}, {5, 7}});
    e.settings[0] = 3.6f;
    // Whole-number settings are rounded, 3.6 to 4, and then held in range, 99 to 4.
    const Effect norm = normalizeParams(e);
    EXPECT_EQ(norm.settings[0], 4.0f);
    EXPECT_EQ(norm.settings[1], 4.0f);
    EXPECT_EQ(norm.settings[5], 0.0f); // beyond the kind's two slots
    Effect bad = fx(7);
    bad.settings[2] = NAN;
    // NaN compares false with everything, so a range check alone could let it through; the setting
    // falls back to its default instead.
    EXPECT_FLOAT_EQ(normalizeParams(bad).settings[2], 0.8f);
}

TEST(MidiFxChain, effectsRunInChainOrder)
{
    // Transpose then scale snaps the moved pitch; scale then transpose moves the snapped one.
    const Chain a {fx(1, {{0, 1}}), fx(2, {{1, 2741}})};
    // In the first chain 60 moves to 61 and snaps back to 60. In this one 60 is already in the
    // scale, so the transpose has the last word and leaves 61.
    const Chain b {fx(2, {{1, 2741}}), fx(1, {{0, 1}})};
    EXPECT_EQ(pitches(processChain({n(0, 1, 60)}, a, MidiFxContext())), (std::vector<int> {60}));
    EXPECT_EQ(pitches(processChain({n(0, 1, 60)}, b, MidiFxContext())), (std::vector<int> {61}));
}
