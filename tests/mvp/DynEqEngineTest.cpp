// The dynamic equaliser's signal path: transparency, static bands, the dynamic
// gain computer and the 32-sample update clock.
#include "mvp/dynamiceq/DynEqEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace mvde;

namespace {

constexpr double kRate = 48000.0;

// Uniform noise in -1 to 1 from a fixed seed, so a failing comparison can be repeated with the
// same samples.
std::vector<float> noise(int frames, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.f, 1.f);
    std::vector<float> v(static_cast<std::size_t>(frames));
    for (float& x : v)
        x = d(rng);
    return v;
}

std::vector<float> sine(int frames, double freq, double amplitude)
{
    std::vector<float> v(static_cast<std::size_t>(frames));
    for (int n = 0; n < frames; ++n)
        v[std::size_t(n)] = float(amplitude * std::sin(2.0 * std::numbers::pi * freq * n / kRate));
    return v;
}

// Runs a stereo signal (the same on both sides) through the engine in blocks.
std::vector<float> run(DynEqEngine& e, const std::vector<float>& input, int block, std::vector<float>* right = nullptr)
{
    // The engine takes non-const pointers, so it works on copies and the caller's input stays
    // intact for comparison. The engine is not reset here: filter, detector and gain state carry
    // over from one run to the next.
    std::vector<float> l(input), r(input), outL(input.size()), outR(input.size());
    for (std::size_t at = 0; at < input.size(); at += std::size_t(block)) {
        // The last block takes what is left: 5000 frames in blocks of 512 make nine full blocks
        // and one of 392.
        const int n = int(std::min<std::size_t>(std::size_t(block), input.size() - at));
        float* in[2] = { l.data() + at, r.data() + at };
        float* out[2] = { outL.data() + at, outR.data() + at };
        e.process(in, out, n);
    }
    if (right)
        *right = outR;
    return outL;
}

// Level of the mean square from frame `from` to the end, which lets callers skip the settling
// time. `from` must be smaller than the size, or the mean divides by zero.
double rmsDb(const std::vector<float>& v, std::size_t from)
{
    double sum = 0;
    for (std::size_t i = from; i < v.size(); ++i)
        sum += double(v[i]) * v[i];
    return 10.0 * std::log10(sum / double(v.size() - from));
}

// Switches the band on and sends every value as a float, flags as 1 or 0. Attack and release are
// not written, so on a new engine they stay at their defaults.
void setBand(DynEqEngine& e, int band, int type, float freq, float gain, float q, bool dynamic, float threshold,
             float range)
{
    e.setParameter(bandParam(band, FieldOn), 1.f);
    e.setParameter(bandParam(band, FieldType), float(type));
    e.setParameter(bandParam(band, FieldFreq), freq);
    e.setParameter(bandParam(band, FieldGain), gain);
    e.setParameter(bandParam(band, FieldQ), q);
    e.setParameter(bandParam(band, FieldDynamic), dynamic ? 1.f : 0.f);
    e.setParameter(bandParam(band, FieldThreshold), threshold);
    e.setParameter(bandParam(band, FieldRange), range);
}

} // namespace

TEST(DynEqEngine, DefaultsPassAudioBitForBit)
{
    DynEqEngine e;
    e.prepare(kRate);
    // 5000 is a multiple of neither the block size nor the 32-sample period, so partial blocks and
    // periods are covered too. The comparisons are exact: even a rounding difference fails.
    const auto in = noise(5000, 1);
    std::vector<float> right;
    EXPECT_EQ(run(e, in, 512, &right), in);
    EXPECT_EQ(right, in);

    // A Bell at 0 dB that is not dynamic changes nothing either.
    setBand(e, 3, 0, 1000.f, 0.f, 2.f, false, -24.f, -6.f);
    EXPECT_EQ(run(e, in, 333), in);
}

TEST(DynEqEngine, StaticBellBoostsItsFrequencyByItsGain)
{
    DynEqEngine e;
    e.prepare(kRate);
    setBand(e, 0, 0, 1000.f, 6.f, 1.f, false, -24.f, -6.f);
    // Half a second of signal, measured over its second half only, so that the filter's start-up
    // does not count.
    const auto in = sine(24000, 1000.0, 0.1);
    const auto out = run(e, in, 256);
    EXPECT_NEAR(rmsDb(out, 12000) - rmsDb(in, 12000), 6.0, 0.05);
}

TEST(DynEqEngine, DynamicBellSettlesAtItsRange)
{
    // A sine at -12 dB on the detector against a -24 dB threshold asks for
    // -8 dB at 3:1; the range caps it at 6 dB either way.
    struct Case {
        // The sign of the range sets the direction and its size the limit. The signal is 12 dB
        // over the threshold, and 3:1 asks for 12 * (1 - 1/3) = 8 dB. A range of 6 caps that at 6,
        // a range of 0 leaves no change, and -24 lets the full -8 through.
        float range;
        double expectedDb;
    } cases[] = { { -6.f, -6.0 }, { 6.f, 6.0 }, { 0.f, 0.0 }, { -24.f, -8.0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        DynEqEngine e;
        e.prepare(kRate);
        // The static gain is 0 dB, so any change in level comes from the dynamic part alone.
        setBand(e, 2, 0, 1000.f, 0.f, 1.f, true, -24.f, c.range);
        const auto in = sine(48000, 1000.0, std::pow(10.0, -12.0 / 20.0));
        const auto out = run(e, in, 128);
        EXPECT_NEAR(e.meter(2).dynamicGainDb.load(), c.expectedDb, 0.1);
        // The detector reads close to the sine's peak of -12 dB rather than its RMS level of about
        // -15 dB; the tolerance leaves room for ripple.
        EXPECT_NEAR(e.meter(2).levelDb.load(), -12.0, 0.6);
        EXPECT_NEAR(rmsDb(out, 36000) - rmsDb(in, 36000), c.expectedDb, 0.15);
    }
}

TEST(DynEqEngine, CutBandsAreNeverDynamic)
{
    DynEqEngine e;
    e.prepare(kRate);
    // Type 3 is a low cut. The dynamic flag is set and the signal is far above the -60 dB
    // threshold, so a band that could be dynamic would react. A cut band must instead show no
    // dynamic gain and the meter's resting level of -120 dB.
    setBand(e, 0, 3, 100.f, 0.f, 1.f, true, -60.f, -12.f);
    run(e, sine(9600, 1000.0, 0.5), 64);
    EXPECT_EQ(e.meter(0).dynamicGainDb.load(), 0.f);
    EXPECT_EQ(e.meter(0).levelDb.load(), -120.f);
}

TEST(DynEqEngine, UpdatesRunEvery32SamplesWhateverTheBlockSize)
{
    // The same parameter moves applied between the same samples give the same
    // output for blocks of 1, 100 and 512 frames.
    const auto in = noise(4096, 7);
    std::vector<float> outputs[3];
    const int blocks[3] = { 1, 100, 512 };
    for (int k = 0; k < 3; ++k) {
        DynEqEngine e;
        e.prepare(kRate);
        // A dynamic band is used so that the detector and gain updates, not just the filter, have
        // to match across block sizes.
        setBand(e, 1, 0, 2000.f, 0.f, 1.f, true, -30.f, -6.f);
        std::vector<float> l(in), r(in), outL(in.size()), outR(in.size());
        for (std::size_t at = 0; at < in.size();) {
            // 1024 is a multiple of 32, so the new values arrive exactly on an update boundary in
            // all three runs.
            if (at == 1024) {
                e.setParameter(kOutputParam, -6.f);
                e.setParameter(bandParam(1, FieldGain), 4.f);
            }
            std::size_t n = std::min<std::size_t>(std::size_t(blocks[k]), in.size() - at);
            // Ends a block at frame 1024 so the change falls between the same two samples each
            // time. With blocks of 100, the one starting at 1000 is cut to 24 frames; otherwise it
            // would run past the change.
            if (at < 1024)
                n = std::min<std::size_t>(n, 1024 - at);
            float* pin[2] = { l.data() + at, r.data() + at };
            float* pout[2] = { outL.data() + at, outR.data() + at };
            e.process(pin, pout, int(n));
            at += n;
        }
        outputs[k] = outL;
    }
    // Equality is exact. With one-frame blocks this can only hold if the position within the
    // 32-sample period survives from one call to the next.
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
}

TEST(DynEqEngine, OutputGainRampsSmoothlyToItsTarget)
{
    DynEqEngine e;
    e.prepare(kRate);
    // A constant 1 with no band on makes the output equal to the gain itself. These 960 frames are
    // 30 whole periods, so the next run starts on a period boundary and its periods begin at
    // multiples of 32.
    std::vector<float> ones(960, 1.f);
    run(e, ones, 64);
    e.setParameter(kOutputParam, -6.f);
    const auto out = run(e, std::vector<float>(9600, 1.f), 64);
    // The gain must fall without ever turning back. ASSERT stops at the first bad sample instead
    // of reporting thousands.
    for (std::size_t i = 1; i < out.size(); ++i)
        ASSERT_LE(out[i], out[i - 1]) << i;
    const double target = std::pow(10.0, -6.0 / 20.0);
    EXPECT_NEAR(20.0 * std::log10(out[4799]), -6.0, 0.1); // 100 ms later
    EXPECT_NEAR(out.back(), target, 1e-4);
    // Inside one 32-sample period the steps are equal.
    const double step = out[33] - out[32];
    for (int i = 33; i < 63; ++i)
        EXPECT_NEAR(out[std::size_t(i) + 1] - out[std::size_t(i)], step, 1e-6);
}

TEST(DynEqEngine, PeaksAreTakenOnce)
{
    DynEqEngine e;
    e.prepare(kRate);
    e.setParameter(kOutputParam, 6.f);
    // The right channel is negative to show that peaks are absolute values: -0.25 is reported as
    // 0.25.
    std::vector<float> l(64, 0.5f), r(64, -0.25f), ol(64), orr(64);
    float* in[2] = { l.data(), r.data() };
    float* out[2] = { ol.data(), orr.data() };
    e.process(in, out, 64);
    const DynEqPeaks p = e.takePeaks();
    EXPECT_FLOAT_EQ(p.inputLeft, 0.5f);
    EXPECT_FLOAT_EQ(p.inputRight, 0.25f);
    // The gain was set before the first block, so the peak must already show it in full, 0.5 *
    // 1.995 = 0.998, with no ramp up from 0 dB.
    EXPECT_NEAR(p.outputLeft, 0.5 * std::pow(10.0, 6.0 / 20.0), 1e-5);
    // Reading the peaks also clears them, so a second read with no audio in between gives zeros.
    const DynEqPeaks again = e.takePeaks();
    EXPECT_EQ(again.inputLeft + again.inputRight + again.outputLeft + again.outputRight, 0.f);
}

TEST(DynEqEngine, MissingChannelsAreHandled)
{
    DynEqEngine e;
    e.prepare(kRate);
    std::vector<float> l = noise(100, 3), ol(100), orr(100, 9.f);
    // With only a left input, both outputs receive it. The right output is filled with 9 first, so
    // a channel left unwritten would show.
    float* monoIn[2] = { l.data(), nullptr };
    float* out[2] = { ol.data(), orr.data() };
    e.process(monoIn, out, 100);
    EXPECT_EQ(ol, l);
    EXPECT_EQ(orr, l);

    std::vector<float> onlyLeft(100);
    // A null right output is skipped while the left one is still written.
    float* leftOut[2] = { onlyLeft.data(), nullptr };
    e.process(monoIn, leftOut, 100);
    EXPECT_EQ(onlyLeft, l);

    // With no input at all, or with zero frames, the call must leave the 7 in the output buffer.
    float* noIn[2] = { nullptr, nullptr };
    std::fill(ol.begin(), ol.end(), 7.f);
    e.process(noIn, out, 100);
    e.process(monoIn, out, 0);
    EXPECT_EQ(ol[0], 7.f);
}

TEST(DynEqEngine, ParametersAreClampedAndBounded)
{
    DynEqEngine e;
    // Parameters can be set and read before prepare() is called. 40 dB is clamped to the upper
    // limit of 24.
    e.setParameter(bandParam(0, FieldGain), 40.f);
    EXPECT_EQ(e.getParameter(bandParam(0, FieldGain)), 24.f);
    // The parameter's lower limit is 20 Hz, tighter than the 5 Hz at which the filter design
    // itself clamps.
    e.setParameter(bandParam(0, FieldFreq), 1.f);
    EXPECT_EQ(e.getParameter(bandParam(0, FieldFreq)), 20.f);
    e.setParameter(bandParam(0, FieldGain), std::nanf("")); // not a value: ignored
    EXPECT_EQ(e.getParameter(bandParam(0, FieldGain)), 24.f);
    // Eight bands of eleven fields plus the output make 89 parameters, so 88 is the last valid
    // index. Writes beyond it are ignored, and reads outside the range give 0.
    e.setParameter(89, 1.f);
    EXPECT_EQ(e.getParameter(89), 0.f);
    EXPECT_EQ(e.getParameter(-1), 0.f);
    EXPECT_EQ(e.getParameter(bandParam(7, FieldFreq)), 12000.f);
}
