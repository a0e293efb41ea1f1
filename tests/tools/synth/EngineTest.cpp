/*
 * Drives the synth engine with note and table calls and then reads its slots, voices and settings
 * to see what they did. Note events act at once on the slots and the list of held notes, while
 * envelopes, glides and the freeing of voices advance only in render(). Wavetables may still be
 * under construction when they are selected, so the table cases accept both states until the
 * engine has caught up. The last cases leave the engine out and work on a Voice or its filter pair
 * directly, which then need their own init() or prepare() first.
 */
#include "tools/synth/Engine.h"
#include "tools/synth/Voice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <memory>
#include <numbers>
#include <vector>

using namespace mvsynth;

namespace {

// Each case gets a new engine at 48 kHz with 32 voices. A failed assertion in SetUp() keeps the
// case from running on an unprepared engine.
class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.prepare(48000, 32));
        left.assign(4096, 0.0f);
        right.assign(4096, 0.0f);
    }
    // n must not exceed the 4096 samples of the buffers. Each call writes from index 0 again, so
    // only the latest block can be inspected.
    void render(int n = 512) { engine.render(left.data(), right.data(), n); }

    Engine engine;
    std::vector<float> left, right;
};

} // namespace

// Notes 40 to 56 are 17 keys for a list of 16, so the oldest, 40, drops out and 41 becomes entry
// 0.
TEST_F(EngineFixture, SeventeenHeldNotesKeepTheSixteenNewest)
{
    for (int i = 0; i < 17; ++i)
        engine.noteOn(40 + i, 100);
    EXPECT_EQ(engine.heldCount(), 16);
    EXPECT_EQ(engine.heldNote(0), 41);
    EXPECT_EQ(engine.heldNote(15), 56);
    engine.noteOff(50);
    EXPECT_EQ(engine.heldCount(), 15);
    // The held list and the voices are separate. Note 40 still has its voice, and 50 is in its
    // release, which cannot finish before a render, so 17 voices remain active.
    EXPECT_EQ(engine.activeVoices(), 17);
}

TEST_F(EngineFixture, MonoLegatoGlidesWithoutRestartingTheEnvelopes)
{
    engine.setPolyphony(1);
    engine.setLegatoGlide(true);
    engine.setGlide(100.0f);
    engine.noteOn(60, 100);
    render(2048);
    const Voice& v = engine.voice(0);
    // 2048 samples are about 43 ms, enough to get past the attack. A restarted envelope would then
    // be visible as a return to the Attack stage.
    ASSERT_EQ(v.ampStage, Envelope::Decay);
    const float level = v.ampLevel;
    engine.noteOn(62, 100);
    EXPECT_EQ(v.note, 62);
    EXPECT_EQ(v.ampStage, Envelope::Decay);
    EXPECT_EQ(v.ampLevel, level);
    // The note changes at once and the offset makes up the difference: 60 - 62 = -2 semitones, so
    // the pitch starts where it was and runs up to 0.
    EXPECT_FLOAT_EQ(v.glideOffset, -2.0f);
    render(128);
    EXPECT_GT(v.glideOffset, -2.0f);
    EXPECT_LT(v.glideOffset, 0.0f);
    // Two calls because the buffers hold 4096 samples. By then 8320 samples, about 173 ms, have
    // passed since the key, and the offset must have landed on exactly 0 and not just near it.
    render(4096);
    render(4096);
    EXPECT_EQ(v.glideOffset, 0.0f);
    // Releasing D glides back to the held C.
    engine.noteOff(62);
    EXPECT_EQ(v.note, 60);
    EXPECT_FLOAT_EQ(v.glideOffset, 2.0f);
    EXPECT_NE(v.ampStage, Envelope::Release);
    EXPECT_EQ(engine.slot(0).note, 60);
}

TEST_F(EngineFixture, WithoutGlideThePitchJumpsStillWithoutRestart)
{
    engine.setPolyphony(1);
    engine.setLegatoGlide(true);
    engine.noteOn(60, 100);
    render(2048);
    const Voice& v = engine.voice(0);
    // Copied by value, because v refers to the live voice and would show the new stage after the
    // next noteOn.
    const std::int32_t stage = v.ampStage;
    engine.noteOn(67, 100);
    EXPECT_EQ(v.note, 67);
    EXPECT_EQ(v.glideOffset, 0.0f);
    EXPECT_EQ(v.ampStage, stage);
    // Poly with glide 0 never glides either.
    Engine poly;
    // A new engine is polyphonic, so the second key gets a voice of its own, number 1, instead of
    // moving the first.
    ASSERT_TRUE(poly.prepare(48000, 8));
    poly.noteOn(60, 100);
    poly.noteOn(72, 100);
    EXPECT_EQ(poly.voice(1).glideOffset, 0.0f);
}

// A jump in phase or level would be heard as a click. The new attack therefore climbs from the
// level the release had reached, and the phase runs on.
TEST_F(EngineFixture, AReleasingVoiceIsReusedWithItsPhasesAndLevel)
{
    engine.noteOn(60, 100);
    render(2048);
    engine.noteOff(60);
    render(256);
    ASSERT_TRUE(engine.slot(0).releasing);
    const Voice& v = engine.voice(0);
    const double phase = v.oscillatorA.phase[0];
    const float level = v.ampLevel;
    // Without this the level check below would prove nothing: a voice that had faded out would be
    // at 0 anyway.
    ASSERT_GT(level, 0.0f);
    engine.noteOn(60, 100);
    EXPECT_TRUE(engine.slot(0).active);
    EXPECT_FALSE(engine.slot(0).releasing);
    EXPECT_EQ(engine.activeVoices(), 1);
    EXPECT_EQ(v.oscillatorA.phase[0], phase);
    EXPECT_EQ(v.ampLevel, level);
    EXPECT_EQ(v.ampStage, Envelope::Attack);
}

TEST_F(EngineFixture, StealingTakesTheQuietestReleasingVoiceThenTheOldest)
{
    engine.setPolyphony(2);
    engine.noteOn(60, 100);
    engine.noteOn(64, 100);
    engine.noteOn(67, 100); // both held: the oldest (60) goes
    EXPECT_EQ(engine.slot(0).note, 67);
    EXPECT_EQ(engine.slot(1).note, 64);
    render(1024);
    // Slot 1 is now releasing while 67 in slot 0 is still held, so the next key must take slot 1
    // and leave the held note sounding.
    engine.noteOff(64);
    render(256);
    engine.noteOn(72, 100); // 64 is releasing
    EXPECT_EQ(engine.slot(1).note, 72);
    EXPECT_EQ(engine.slot(0).note, 67);
}

TEST_F(EngineFixture, UnknownWavesPlaySaw)
{
    const Wavetable* saw = engine.bank()->published(3);
    // Neither 5 without a user table nor 57 names a usable wave, so both fall back to index 3. A
    // negative index is raised to 0 instead.
    engine.selectTables(5, 57);
    EXPECT_EQ(engine.settings().tableA, saw);
    EXPECT_EQ(engine.settings().tableB, saw);
    EXPECT_EQ(engine.tableIndexB(), 3);
    engine.selectTables(-4, 2);
    EXPECT_EQ(engine.settings().tableA, engine.bank()->published(0));
    // A user table with levels serves slot 5.
    std::vector<float> frame(2048);
    for (int n = 0; n < 2048; ++n)
        frame[std::size_t(n)] = float(std::sin(2.0 * std::numbers::pi * n / 2048.0));
    Wavetable user;
    ASSERT_TRUE(Wavetable::build(user, frame.data(), 1, 48000, 8, 1024));
    // The engine keeps the pointer, not a copy, so the table must outlive its use by the engine.
    engine.setUserTable(1, &user);
    engine.selectTables(3, 5);
    EXPECT_EQ(engine.settings().tableB, &user);
    // A table not built yet is requested and the old one kept meanwhile.
    engine.selectTables(24, 0);
    // Read after selectTables(): a null here means the table was missing at that call too, so the
    // request must be pending. If the builder finished in between, the branch is skipped.
    const Wavetable* chip = engine.bank()->published(24);
    if (!chip) {
        EXPECT_TRUE(engine.tablesPending());
        EXPECT_EQ(engine.settings().tableA, saw);
    }
    engine.ensureTables();
    EXPECT_EQ(engine.settings().tableA, engine.bank()->published(24));
    EXPECT_FALSE(engine.tablesPending());
}

TEST_F(EngineFixture, RenderPicksUpATableTheBuilderFinished)
{
    engine.selectTables(28, 0); // "Choir", built in the background
    if (engine.bank()->published(28) == nullptr) {
        EXPECT_TRUE(engine.tablesPending());
    }
    engine.noteOn(60, 100);
    // render() collects the finished table, so the loop has to keep calling it. The sleep leaves
    // time for the builder, and the count ends the wait after 20 s or somewhat more if no table
    // arrives.
    for (int i = 0; i < 20000 && engine.tablesPending(); ++i) {
        render(128);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(engine.tablesPending());
    EXPECT_EQ(engine.settings().tableA, engine.bank()->published(28));
}

TEST_F(EngineFixture, CentrePanIsUnity)
{
    float l = 0, r = 0;
    // The squares of both gains add up to 2 at the centre (1 + 1) and at the far left (2 + 0), so
    // loudness holds while panning. Positions beyond -1 count as -1.
    panGains(0.0f, l, r);
    EXPECT_EQ(l, 1.0f);
    EXPECT_EQ(r, 1.0f);
    panGains(-1.0f, l, r);
    EXPECT_NEAR(l, std::sqrt(2.0f), 1e-6f);
    EXPECT_NEAR(r, 0.0f, 1e-6f);
    float l2 = 0, r2 = 0;
    panGains(-3.0f, l2, r2);
    EXPECT_EQ(l2, l);
    EXPECT_EQ(r2, r);
    // A centred single copy: both channels equal.
    engine.settings().spreadA = 0.0f;
    engine.noteOn(57, 127);
    render(1024);
    double energy = 0.0;
    for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(left[std::size_t(i)], right[std::size_t(i)]);
        energy += left[std::size_t(i)] * left[std::size_t(i)];
    }
    // Guards against a silent render, which would pass the equality check too.
    EXPECT_GT(energy, 0.0);
}

// With sustain 0 the envelope ends by itself, without a noteOff: 24 samples of attack and 96 of
// decay. It is still running after 64 samples and finished well within the next 1024.
TEST_F(EngineFixture, VoicesAreFreedAtTheEndOfRender)
{
    EngineSettings& s = engine.settings();
    s.ampAttack = 0.5f;
    s.ampDecay = 2.0f;
    s.ampSustain = 0.0f;
    engine.noteOn(60, 100);
    render(64);
    EXPECT_TRUE(engine.slot(0).active);
    EXPECT_GT(engine.slot(0).level, 0.0f);
    render(1024); // the envelope ends inside this call
    EXPECT_FALSE(engine.slot(0).active);
    EXPECT_EQ(engine.slot(0).note, -1);
    EXPECT_EQ(engine.slot(0).level, 0.0f);
    render(256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(left[std::size_t(i)], 0.0f);
}

// The second prepare() asks for 100 voices and gets the limit of 32. It must also drop the
// releasing note, or a stale voice would sound on after a restart.
TEST_F(EngineFixture, ZeroVelocityIsANoteOffAndPrepareResets)
{
    engine.noteOn(60, 100);
    engine.noteOn(60, 0);
    EXPECT_TRUE(engine.slot(0).releasing);
    ASSERT_TRUE(engine.prepare(48000, 100));
    EXPECT_EQ(engine.voiceCount(), 32);
    EXPECT_EQ(engine.activeVoices(), 0);
    EXPECT_EQ(engine.heldCount(), 0);
}

// The ladder runs only for type 0 with a slope above 0, and the slope is handed on as its pole
// setting. Other combinations stay on the Svf.
TEST(Voice, FilterSlopeUsesTheLadderOnlyForLowPass)
{
    struct Case {
        int type;
        int slope;
        bool ladder;
    };
    for (const Case c : { Case{ 0, 0, false }, Case{ 0, 1, true }, Case{ 0, 2, true }, Case{ 1, 1, false },
             Case{ 2, 2, false } }) {
        Voice::FilterPair f;
        f.prepare(48000);
        f.setup(1000.0f, 0.2f, c.type, c.slope);
        EXPECT_EQ(f.ladderLive, c.ladder) << c.type << "/" << c.slope;
        if (c.ladder) {
            EXPECT_EQ(f.ladder[0].poles, c.slope);
        }
    }
}

TEST(Voice, NoiseSeedsPerVoice)
{
    // The subtraction is unsigned and wraps: the first number is the smaller one, so the seed is
    // 0xEA879964.
    EXPECT_EQ(Voice::noiseSeed(1), 0x27D4EB2Fu - 0x3D4D51CBu);
    EXPECT_NE(Voice::noiseSeed(1), Voice::noiseSeed(2));
    for (int i = 0; i < 64; ++i)
        EXPECT_NE(Voice::noiseSeed(i), 0u);
}

TEST(Voice, OscillatorTwoIsSkippedWithoutLevelAndFm)
{
    auto bank = WavetableBank::forRate(48000);
    ASSERT_TRUE(bank);
    EngineSettings s;
    s.tableA = bank->published(3);
    s.tableB = bank->published(0);
    s.levelB = 0.0f;
    ModSettings m;
    LfoPair global;
    global.init(48000, 0);
    // The voice reads the global LFO values for its block, so the pair is stepped by the same 128
    // samples beforehand.
    global.step(m, 128);
    auto scratch = std::make_unique<VoiceScratch>();
    std::vector<float> l(128), r(128);
    Voice v;
    v.init(48000, 1);
    v.noteOn(60, 100, false, m);
    const double phaseB = v.oscillatorB.phase[0];
    v.render(l.data(), r.data(), 128, s, m, global, {}, {}, *scratch);
    EXPECT_EQ(v.oscillatorB.phase[0], phaseB);
    // Oscillator B is still silent, but now it modulates A, so it has to run and its phase moves.
    s.fmDepth = 0.5f;
    v.render(l.data(), r.data(), 128, s, m, global, {}, {}, *scratch);
    EXPECT_NE(v.oscillatorB.phase[0], phaseB);
}
