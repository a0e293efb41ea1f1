// MorvPoly's engine: decimation, envelopes, voice allocation and modes,
// filters and the oscillators' band limiting.
#include "PolyEngineRig.h"

#include "mvp/poly/Envelope.h"
#include "mvp/poly/HalfbandDecimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

using namespace mpoly;
using mpolytest::EngineRig;

namespace {

// scipy.signal.firwin(41, 0.5, window=('kaiser', 9.62046)); its even offsets
// other than the centre are rounding noise there and exactly 0 here.
constexpr double kReferenceTaps[41] = {
    0.0, -4.1743590114e-05, 0.0, 2.7578496068e-04,
    0.0, -1.0123786007e-03, 0.0, 2.8025282452e-03,
    0.0, -6.5034211134e-03, 0.0, 1.3396861273e-02,
    0.0, -2.5591974817e-02, 0.0, 4.7689527084e-02,
    0.0, -9.5719539591e-02, 0.0, 3.1470473966e-01,
    4.9999923297e-01, 3.1470473966e-01, 0.0, -9.5719539591e-02,
    0.0, 4.7689527084e-02, 0.0, -2.5591974817e-02,
    0.0, 1.3396861273e-02, 0.0, -6.5034211134e-03,
    0.0, 2.8025282452e-03, 0.0, -1.0123786007e-03,
    0.0, 2.7578496068e-04, 0.0, -4.1743590114e-05,
    0.0,
};

// from must lie below x.size(): at equality the mean is 0/0, and beyond it the unsigned
// subtraction wraps.
double rms(const std::vector<float>& x, std::size_t from = 0)
{
    double s = 0;
    for (std::size_t i = from; i < x.size(); ++i)
        s += double(x[i]) * x[i];
    return std::sqrt(s / double(x.size() - from));
}

} // namespace

TEST(PolyDecimator, TapsMatchTheReferenceDesignAndDelayTenFrames)
{
    EXPECT_NEAR(HalfbandDecimator::kaiserBeta(96.0), 9.62046, 1e-5);
    HalfbandDecimator d;
    d.design(41, 96.0);
    ASSERT_EQ(d.tapCount(), 41);
    int nonZero = 0;
    for (int i = 0; i < 41; ++i) {
        EXPECT_NEAR(d.coefficients()[std::size_t(i)], kReferenceTaps[i], 2e-7) << i;
        nonZero += d.coefficients()[std::size_t(i)] != 0.f;
    }
    // The centre tap and the ten odd offsets on either side of it: 1 + 2 * 10. Comparing with
    // exactly 0 also fails on rounding noise left in the even offsets, which the 2e-7 tolerance
    // above would let through.
    EXPECT_EQ(nonZero, 21);
    EXPECT_EQ(d.latency(), 10);

    // The output starts at 1 so that frames left unwritten would win the search for the loudest
    // and move it off frame 10. The impulse peaks at the centre tap, 20 input frames in, which is
    // 10 frames after halving the rate.
    std::vector<float> in(128, 0.f), out(64, 1.f);
    in[0] = 1.f;
    d.decimate(in.data(), out.data(), 64);
    const auto loudest = std::max_element(out.begin(), out.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_EQ(loudest - out.begin(), 10);

    std::fill(in.begin(), in.end(), 1.f);
    // Drops the impulse's history. The 128 ones of a block then cover all 41 taps, so the last
    // output is the sum of the taps, the gain at 0 Hz.
    d.clear();
    for (int block = 0; block < 3; ++block)
        d.decimate(in.data(), out.data(), 64);
    EXPECT_NEAR(out[63], 1.f, 1e-6f);

    // Even requests are made odd, tiny ones become 3 taps.
    d.design(20, 96.0);
    EXPECT_EQ(d.tapCount(), 21);
    d.design(2, 96.0);
    EXPECT_EQ(d.tapCount(), 3);
}

TEST(PolyEnvelope, AttackDecayAndReleaseTakeTheirTimes)
{
    Envelope e;
    e.setTimes(0.002f, 1.f, 0.3f, 0.3f, 48000.0);
    e.retrigger();
    // An attack of 0.002 s is 96 frames at 48 kHz, so 9.6 frames are a tenth of it and the level
    // is 0.1^1.84, about 0.014. The next advances reach frame 64, still below the top, and frame
    // 96, the end.
    e.advance(9.6);
    EXPECT_NEAR(e.level, std::pow(0.1f, 1.84f), 1e-4f); // the curve starts slowly
    e.advance(54.4);
    EXPECT_LT(e.level, 0.99f);
    e.advance(32);
    EXPECT_NEAR(e.level, 1.f, 1e-5f);

    // The decay aims 0.005 below the sustain and lands on it after ln(141)/5 s.
    e.stage = Envelope::Decay;
    e.level = 1.f;
    int frames = 0;
    // From 1 towards 0.295 the distance shrinks from 0.705 to 0.005, a ratio of 141; at a rate of
    // 5 per second that takes about 0.99 s. The limit of 96000 frames makes a decay that never
    // ends fail instead of hang, and stepping by 32 sets the tolerance.
    while (e.stage == Envelope::Decay && frames < 96000) {
        e.advance(32);
        frames += 32;
    }
    EXPECT_EQ(e.stage, Envelope::Sustain);
    EXPECT_EQ(e.level, 0.3f);
    EXPECT_NEAR(frames / 48000.0, std::log(141.0) / 5.0, 32.0 / 48000.0);

    // Changing times moves neither level nor stage.
    e.setTimes(0.5f, 2.f, 0.6f, 1.f, 48000.0);
    EXPECT_EQ(e.stage, Envelope::Sustain);
    EXPECT_EQ(e.level, 0.3f);
    // The new sustain is taken up by the next advance, in one step and without a ramp.
    e.advance(1);
    EXPECT_EQ(e.level, 0.6f);

    // A retrigger while releasing continues from the present level.
    e.startRelease();
    while (e.level > 0.25f)
        e.advance(1);
    const float from = e.level;
    e.retrigger();
    e.advance(1);
    EXPECT_GT(e.level, from);
    // The upper bound catches a jump: with an attack of 0.5 s a single frame can only add a
    // little.
    EXPECT_LT(e.level, from + 0.01f);

    // A sustain of 0 ends the decay idle, without a release.
    Envelope pluck;
    pluck.setTimes(0.001f, 0.05f, 0.f, 1.f, 48000.0);
    pluck.retrigger();
    // One call spans the attack and the whole decay, so advance has to carry on through the stages
    // within it.
    pluck.advance(48000);
    EXPECT_EQ(pluck.stage, Envelope::Idle);
    EXPECT_EQ(pluck.level, 0.f);
    // The shortest times are raised, an idle envelope does not release.
    pluck.setTimes(0.f, 0.f, 2.f, 0.f, 48000.0);
    EXPECT_EQ(pluck.attack, 0.0005f);
    EXPECT_EQ(pluck.decay, 0.001f);
    EXPECT_EQ(pluck.sustain, 1.f);
    pluck.startRelease();
    EXPECT_EQ(pluck.stage, Envelope::Idle);
}

TEST(PolyEngine, HighPassCornersFollowTheBreakpointCurve)
{
    struct Case {
        float value;
        double hz;
    } cases[] = {
        { 0.f, 0.0 }, { -1.f, 0.0 }, { 0.05f, 99.5 }, { 0.1f, 199.0 }, { 0.2f, std::sqrt(199.0 * 668.0) },
        { 0.3f, 668.0 }, { 0.6f, 1699.0 }, { 1.f, 2508.0 }, { 3.f, 2508.0 },
    };
    // From 0 to 0.1 the curve is linear, as 0.05 gives half of 199. Between the later points it is
    // geometric: 0.2 lies midway between 0.1 and 0.3 and gives sqrt(199 * 668), about 364.6, where
    // a straight line would give 433.5. Values outside 0 to 1 take the end points.
    for (const Case& c : cases)
        EXPECT_NEAR(PolyEngine::highPassHz(c.value), c.hz, 0.01) << c.value;
    EXPECT_NEAR(PolyEngine::highPassHz(0.2f), 364.6, 0.1);
}

TEST(PolyEngine, PreparingAtZeroRunsAtFortyEightKilohertz)
{
    PolyEngine e;
    e.prepare(0.0);
    EXPECT_EQ(e.hostRate(), 48000.0);
    EXPECT_EQ(e.internalRate(), 96000.0);
    // The cutoff coefficient is limited below the internal Nyquist frequency.
    EXPECT_NEAR(e.cutoffCoefficient(20.f), std::tan(std::numbers::pi * 0.45), 1e-4);
}

TEST(PolyEngine, BlockSizesDoNotChangeTheSound)
{
    std::vector<float> reference;
    // Size 64 comes first and becomes the reference. Each size gets a fresh rig, and 7 leaves a
    // last block of a single frame. Equality is exact, so nothing audible may depend on where a
    // block or its parameter update falls.
    for (int block : { 64, 1, 7, 32, 500 }) {
        EngineRig rig;
        rig.set(Osc2Level, 0.5f);
        rig.set(LfoRetrigger, 1.f);
        rig.set(Vibrato, 0.4f);
        rig.apply();
        rig.engine->noteOn(48, 0.9f);
        rig.engine->noteOn(55, 0.7f);
        const auto out = rig.render(6000, block);
        if (reference.empty())
            reference = out;
        else
            EXPECT_EQ(out, reference) << "block " << block;
        // Silent renders would also be equal to each other.
        EXPECT_GT(rms(out), 0.01);
    }
}

TEST(PolyEngine, AResetGivesTheSameVoicesAgain)
{
    EngineRig rig;
    rig.set(Character, 1.f);
    rig.set(Age, 1.f);
    rig.set(NoiseLevel, 0.3f);
    rig.set(LfoWave, 5.f);
    rig.apply();
    rig.engine->reset(); // no glide from the old values
    rig.engine->noteOn(60, 1.f);
    const auto first = rig.render(9000);
    // The note is still held here, so the reset has to drop a sounding voice and also restart
    // whatever varies in the sound, or the exact comparison fails.
    rig.engine->reset();
    rig.engine->noteOn(60, 1.f);
    EXPECT_EQ(rig.render(9000), first);
}

TEST(PolyEngine, VolumeChangesGlideWithATenMillisecondConstant)
{
    EngineRig rig;
    rig.set(Volume, -36.f);
    rig.engine->setParameters(rig.values.data());
    // Puts the smoothed values straight on their targets, so the glide below has a known start.
    rig.engine->reset();
    EXPECT_NEAR(rig.engine->smoothed(5), std::pow(10.f, -36.f / 20.f), 1e-6f);
    rig.set(Volume, 12.f);
    rig.render(32, 32);
    const float from = std::pow(10.f, -36.f / 20.f), to = std::pow(10.f, 12.f / 20.f);
    // Ten milliseconds are 480 frames, so 32 frames cover 1 - exp(-32/480), about 0.064 of the
    // way. The glide runs on the linear gain, not on decibels: from 0.016 towards 3.98 it reaches
    // about 0.272.
    const float a = float(1.0 - std::exp(-32.0 / 480.0));
    EXPECT_NEAR(rig.engine->smoothed(5), from + (to - from) * a, 1e-5f);
}
