// MorvPoly's voices: allocation and stealing in "POLY" mode, sustain, the
// note stack of the other modes and the spread of "UNISON".
#include "PolyEngineRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace mpoly;
using mpolytest::EngineRig;

namespace {

int voiceWithNote(const PolyEngine& e, int note)
{
    for (int i = 0; i < kVoiceCount; ++i)
        if (e.voice(i).active && e.voice(i).note == note)
            return i;
    return -1;
}

int activeVoices(const PolyEngine& e)
{
    int n = 0;
    for (int i = 0; i < kVoiceCount; ++i)
        n += e.voice(i).active;
    return n;
}

} // namespace

TEST(PolyVoices, TheSeventeenthHeldNoteStealsTheOldest)
{
    EngineRig rig;
    rig.set(Voices, 16.f);
    rig.apply();
    for (int k = 0; k < 16; ++k) {
        rig.engine->noteOn(40 + k, 1.f);
        rig.render(32);
    }
    EXPECT_EQ(activeVoices(*rig.engine), 16);
    rig.engine->noteOn(70, 1.f);
    EXPECT_EQ(rig.engine->voice(0).note, 70);
    EXPECT_EQ(rig.engine->slotTable().entries[0].note, 70);
    EXPECT_EQ(voiceWithNote(*rig.engine, 40), -1);
    for (int k = 1; k < 16; ++k)
        EXPECT_EQ(rig.engine->voice(k).note, 40 + k);
    // A stolen voice is not silenced first: its envelope goes on from its level.
    EXPECT_GT(rig.engine->voice(0).env2.level, 0.5f);
}

TEST(PolyVoices, VoicesFollowTheLimitAndReuseAReleasingNote)
{
    EngineRig rig;
    rig.set(Voices, 2.f);
    rig.apply();
    rig.engine->noteOn(60, 1.f);
    rig.render(64);
    rig.engine->noteOff(60);
    rig.render(64); // still releasing (0.3 s)
    EXPECT_TRUE(rig.engine->voice(0).active);
    EXPECT_FALSE(rig.engine->voice(0).gate);
    rig.engine->noteOn(62, 1.f);
    EXPECT_EQ(voiceWithNote(*rig.engine, 62), 1);
    rig.engine->noteOn(60, 1.f); // the releasing 60 comes back in its own slot
    EXPECT_EQ(voiceWithNote(*rig.engine, 60), 0);
    EXPECT_TRUE(rig.engine->voice(0).gate);
    EXPECT_EQ(rig.engine->voice(0).env2.stage, Envelope::Attack);
    // With both slots held, a third note steals the oldest (62's slot, allocated before the reuse).
    rig.engine->noteOn(64, 1.f);
    EXPECT_EQ(voiceWithNote(*rig.engine, 64), 1);
    EXPECT_EQ(activeVoices(*rig.engine), 2);
}

TEST(PolyVoices, ThePedalHoldsReleasedKeysUntilItGoesUp)
{
    EngineRig rig;
    rig.apply();
    rig.engine->noteOn(60, 1.f);
    rig.engine->sustain(true);
    rig.engine->noteOff(60);
    rig.render(64);
    EXPECT_TRUE(rig.engine->voice(0).gate);
    rig.engine->noteOn(60, 1.f); // played again: a second voice
    EXPECT_TRUE(rig.engine->voice(1).active);
    EXPECT_EQ(rig.engine->voice(1).note, 60);
    rig.engine->sustain(false);
    EXPECT_FALSE(rig.engine->voice(0).gate);
    EXPECT_TRUE(rig.engine->voice(1).gate); // its key is still down

    // Released voices fade out and are freed when their amplifier is idle.
    rig.engine->noteOff(60);
    rig.render(48000);
    EXPECT_EQ(activeVoices(*rig.engine), 0);
    EXPECT_EQ(rig.engine->slotTable().entries[0].note, -1);
}

TEST(PolyVoices, UnisonSpreadsItsVoicesInPitchAndPan)
{
    EngineRig rig;
    rig.set(VoiceMode, 1.f);
    rig.set(Voices, 8.f);
    rig.set(UnisonDetune, 1.f);
    rig.apply();
    rig.engine->noteOn(57, 1.f);
    EXPECT_EQ(activeVoices(*rig.engine), 8);
    const auto pan = [](float p) {
        const float angle = (p * 0.5f + 0.5f) * std::numbers::pi_v<float> / 2.f;
        return std::pair { std::cos(angle) * std::sqrt(2.f), std::sin(angle) * std::sqrt(2.f) };
    };
    const Voice& first = rig.engine->voice(0);
    const Voice& last = rig.engine->voice(7);
    EXPECT_FLOAT_EQ(first.detune, -25.f);
    EXPECT_FLOAT_EQ(last.detune, 25.f);
    EXPECT_FLOAT_EQ(first.panLeft, pan(-0.7f).first);
    EXPECT_FLOAT_EQ(first.panRight, pan(-0.7f).second);
    EXPECT_FLOAT_EQ(last.panLeft, pan(0.7f).first);
    EXPECT_FLOAT_EQ(last.panRight, pan(0.7f).second);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(rig.engine->voice(k).note, 57);
        EXPECT_EQ(rig.engine->voice(k).slot, -1);
    }
    // Inner voices sit closer to the centre, on alternating sides.
    EXPECT_LT(rig.engine->voice(3).panLeft, rig.engine->voice(3).panRight);
    EXPECT_GT(rig.engine->voice(4).panLeft, rig.engine->voice(4).panRight);
    EXPECT_LT(std::fabs(rig.engine->voice(3).panLeft - 1.f), std::fabs(last.panLeft - 1.f));
}

TEST(PolyVoices, MonoAndLegatoDifferOnlyInRetriggering)
{
    struct Case {
        float mode;
        bool secondKeyRestarts;
    } cases[] = { { 2.f, true }, { 3.f, false } };
    for (const Case& c : cases) {
        EngineRig rig;
        rig.set(VoiceMode, c.mode);
        rig.set(Glide, 0.5f);
        rig.set(Env2Attack, 0.05f);
        rig.apply();
        rig.engine->noteOn(60, 1.f);
        rig.render(9600);
        const Voice& v = rig.engine->voice(0);
        ASSERT_NE(v.env2.stage, Envelope::Attack);
        rig.engine->noteOn(64, 1.f);
        EXPECT_EQ(v.env2.stage == Envelope::Attack, c.secondKeyRestarts) << c.mode;
        EXPECT_EQ(v.targetPitch, 64.f);
        rig.render(480);
        EXPECT_GT(v.pitch, 60.f); // gliding
        EXPECT_LT(v.pitch, 64.f);
        rig.render(4800);
        rig.engine->noteOff(64); // back to the held C, never restarted
        EXPECT_EQ(v.targetPitch, 60.f);
        EXPECT_NE(v.env2.stage, Envelope::Attack);
        EXPECT_TRUE(v.gate);
        EXPECT_EQ(activeVoices(*rig.engine), 1);
        rig.engine->noteOff(60);
        EXPECT_FALSE(v.gate);
    }
}

TEST(PolyVoices, ChangingTheVoiceModeReleasesEverything)
{
    EngineRig rig;
    rig.apply();
    for (int n : { 60, 64, 67 })
        rig.engine->noteOn(n, 1.f);
    rig.render(64);
    rig.set(VoiceMode, 2.f);
    rig.render(64);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(rig.engine->voice(i).active) << i; // fading, not cut
        EXPECT_FALSE(rig.engine->voice(i).gate) << i;
    }
    // The first update after a reset is no mode change.
    rig.engine->reset();
    rig.engine->noteOn(60, 1.f);
    rig.render(64);
    EXPECT_TRUE(rig.engine->voice(0).gate);
}

TEST(PolyVoices, NotesAboveTheKeyboardAreIgnored)
{
    EngineRig rig;
    rig.apply();
    rig.engine->noteOn(128, 1.f);
    rig.engine->noteOn(-1, 1.f);
    EXPECT_EQ(activeVoices(*rig.engine), 0);
}

TEST(PolyVoices, ANoteStartingOnAPeriodBoundaryTakesItsFullAttack)
{
    // Env 2's 0.002 s attack at 48 kHz tops out after 96 frames, whether the
    // note arrives before the block's first period or at a later boundary.
    for (int lead : { 0, 64 }) {
        EngineRig rig;
        rig.set(Env2Attack, 0.002f);
        rig.apply();
        rig.render(lead + 32, 32); // start from a later period
        rig.engine->noteOn(60, 1.f);
        const Envelope& amp = rig.engine->voice(0).env2;
        rig.render(32, 32);
        rig.render(32, 32);
        EXPECT_LT(amp.level, 0.999f) << lead; // the level ends the ramp being played: frame 64 of the note
        rig.render(32, 32);
        EXPECT_NEAR(amp.level, 1.f, 2e-3f) << lead;
    }
}
