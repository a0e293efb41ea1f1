// The synth layer's oscillators, shapes and band-limited bank.
#include "tools/matching/SynthLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Level 1 keeps the layer audible; a level of 0 would leave it inactive after start.
a2ie::synth::Settings layerSettings(double spread = 0.0, double shape = 0.4)
{
    a2ie::synth::Settings s;
    s.level = 1.0;
    s.spread = spread;
    s.shape = shape;
    return s;
}

double cents(double ratio) { return 1200.0 * std::log2(ratio); }

} // namespace

TEST(SynthLayer, SpreadSetsDetunedCopies)
{
    a2ie::synth::Layer layer;
    layer.start(220.0, layerSettings(0.0), {}, 48000.0, {});
    EXPECT_EQ(layer.oscillatorCount(), 1);
    EXPECT_EQ(layer.oscillatorRatio(0), 1.0);

    layer.start(220.0, layerSettings(0.1), {}, 48000.0, {});
    ASSERT_EQ(layer.oscillatorCount(), 3);
    EXPECT_NEAR(layer.oscillatorGain(1), 0.3f, 1e-6);
    EXPECT_NEAR(layer.oscillatorGain(2), 0.3f, 1e-6);
    // The outermost detune is 47 * spread + 3 cents, and the first pair sits at a third of it. For
    // spread 0.1 that is 7.7 / 3, about 2.57 cents up and down.
    EXPECT_NEAR(cents(layer.oscillatorRatio(1)), (47 * 0.1 + 3) / 3, 1e-9);
    EXPECT_NEAR(cents(layer.oscillatorRatio(2)), -(47 * 0.1 + 3) / 3, 1e-9);

    layer.start(220.0, layerSettings(1.0), {}, 48000.0, {});
    ASSERT_EQ(layer.oscillatorCount(), 7);
    // At full spread the outermost pair reaches 47 + 3 = 50 cents. Oscillator 0 stays in tune and
    // the pairs follow at one, two and three thirds, upper copy first.
    const double detune[] = {0.0, 50.0 / 3, -50.0 / 3, 100.0 / 3, -100.0 / 3, 50.0, -50.0};
    for (int i = 0; i < 7; ++i) {
        EXPECT_NEAR(cents(layer.oscillatorRatio(i)), detune[i], 1e-9) << i;
        EXPECT_EQ(layer.oscillatorGain(i), 1.0f) << i;
    }
}

TEST(SynthLayer, ShapeEndsAndStaticPitch)
{
    a2ie::synth::Layer layer;
    layer.start(220.0, layerSettings(0.0, 1.0), {}, 48000.0, {});
    // The top of the shape range is index 4 with a morph of 1, not index 5 with a morph of 0.
    EXPECT_EQ(layer.shapeIndex(), 4);
    EXPECT_EQ(layer.morph(), 1.0);
    EXPECT_TRUE(layer.staticPitch());
    layer.start(220.0, layerSettings(0.0, 0.0), {2.0, 0.03, 0.0}, 48000.0, {});
    EXPECT_EQ(layer.shapeIndex(), 0);
    EXPECT_EQ(layer.morph(), 0.0);
    EXPECT_FALSE(layer.staticPitch());
    // 220 Hz to two semitones up: bands of 220 Hz .. 247 Hz plus the next one.
    EXPECT_EQ(layer.firstBand(), a2ie::synth::bandOf(220.0).first);
    EXPECT_EQ(layer.lastBand(), a2ie::synth::bandOf(220.0 * std::pow(2.0, 2.0 / 12)).first + 1);
}

TEST(SynthLayer, BandsAndTheirHarmonicCounts)
{
    const auto bank = a2ie::synth::bankFor(48000.0);
    // Asking again for the same rate must return the bank already built, not an equal copy.
    EXPECT_EQ(bank, a2ie::synth::bankFor(48000.0));
    EXPECT_EQ(bank->harmonics[0], 1125);
    EXPECT_EQ(bank->harmonics[20], 1);
    EXPECT_EQ(a2ie::synth::harmonicCount(32000.0, 0), 828);

    // Frequencies below 16 Hz, zero included, are held at the start of band 0, so the logarithm of
    // zero never reaches the index.
    EXPECT_EQ(a2ie::synth::bandOf(10.0), std::make_pair(0, 0.0));
    EXPECT_EQ(a2ie::synth::bandOf(0.0), std::make_pair(0, 0.0));
    EXPECT_EQ(a2ie::synth::bandOf(16.0 * std::pow(2.0, 9.75)).first, 19);
    // 10.5 octaves would be position 21. It is held at band 19 with a fraction of 1, so that band
    // + 1 still names the last band, 20.
    EXPECT_EQ(a2ie::synth::bandOf(16.0 * std::pow(2.0, 10.5)), std::make_pair(19, 1.0));
}

TEST(SynthLayer, BankTablesAreTheFourierSums)
{
    const auto bank = a2ie::synth::bankFor(48000.0);
    for (int shape : {2, 5}) {
        for (int band : {8, 16}) {
            const float* t = bank->table(shape, band);
            for (int n : {0, 1, 777, 4096, 8191}) {
                double want = 0.0;
                // Sums the sine and cosine terms directly, as slow but independent proof of the
                // table. Sample n is stored at index n + 1.
                for (int j = 1; j <= bank->harmonics[band]; ++j) {
                    double o, c;
                    a2ie::synth::shapeCoefficients(shape, j, o, c);
                    const double a = 2.0 * std::numbers::pi * j * n / 8192.0;
                    want += c * std::cos(a) + o * std::sin(a);
                }
                EXPECT_NEAR(t[n + 1], want, 2e-5) << shape << " " << band << " " << n;
            }
            // One copied sample before the period and two after it let an interpolator read from n
            // - 1 to n + 2 without wrapping the index.
            EXPECT_EQ(t[0], t[8192]);
            EXPECT_EQ(t[8193], t[1]);
            EXPECT_EQ(t[8194], t[2]);
        }
    }
    // The 12 % pulse: +1 over the first 12 % of the period and -1 after, less its mean of -0.76.
    const float* pulse = bank->table(5, 0);
    // 6 % of the period is the middle of the high part, away from the ripple at the edges: 1 +
    // 0.76 = 1.76. Half way through, the low part gives -1 + 0.76 = -0.24.
    EXPECT_NEAR(pulse[1 + 8192 * 6 / 100], 1.76, 0.02);
    EXPECT_NEAR(pulse[1 + 8192 / 2], -0.24, 0.02);
}

TEST(SynthLayer, SilentLevelStaysInactive)
{
    a2ie::synth::Settings s = layerSettings();
    s.level = 0.0;
    a2ie::synth::Layer layer;
    EXPECT_EQ(layer.start(220.0, s, {}, 48000.0, {}), 0.0f);
    EXPECT_FALSE(layer.active());
    float out[32] = {};
    // Rendering an inactive layer is allowed and must leave the buffer silent.
    layer.render({}, {0.001, 220.0, 1.0, 1.0, 0.0}, out);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
}

TEST(SynthLayer, CutoffIsClampedBelowNyquist)
{
    a2ie::synth::Settings s = layerSettings();
    // Without an attack the very first block is already loud enough for the peak check.
    s.attack = 0.0;
    a2ie::synth::Layer layer;
    layer.start(220.0, s, {}, 32000.0, {0.0, 220.0, 1.0, 1.0, 0.0});
    float out[32] = {};
    layer.render({0.0, 220.0, 1.0, 1.0, 0.0}, {0.001, 220.0, 1.0, 1.0, 0.0}, out);
    // 14400 Hz is 0.45 times the 32 kHz rate.
    EXPECT_EQ(layer.lastCutoff(), 14400.0);
    float peak = 0.0f;
    for (float v : out)
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.1f);
}

TEST(SynthLayer, UpdateToSilenceFadesAndSwitchesOff)
{
    a2ie::synth::Settings s = layerSettings(0.5);
    s.attack = 0.0;
    a2ie::synth::Layer layer;
    layer.start(220.0, s, {}, 48000.0, {0.0, 220.0, 1.0, 1.0, 0.0});
    float out[32] = {};
    double t = 0.0;
    const auto block = [&] {
        // The buffer is cleared each time, so a later check cannot see samples left from the block
        // before.
        std::fill(std::begin(out), std::end(out), 0.0f);
        const double t1 = t + 32.0 / 48000.0;
        // A block is described by its two end points, and the end of one becomes the start of the
        // next. A gap between them would itself cause a jump.
        layer.render({t, 220.0, 1.0, 1.0, 0.0}, {t1, 220.0, 1.0, 1.0, 0.0}, out);
        t = t1;
    };
    for (int i = 0; i < 10; ++i)
        block();
    const float before = out[31];

    // A new cutoff keeps the running phase: the next block carries on without a jump.
    s.cutoff = 17000.0;
    layer.update(220.0, s, {}, 0.0);
    EXPECT_TRUE(layer.active());
    block();
    EXPECT_LT(std::abs(out[0] - before), 0.3f);

    s.level = 0.0;
    layer.update(220.0, s, {}, 0.0);
    // The layer has to stay active after the level drops to zero, because the next block still has
    // to fade out. The block after that must be exactly silent.
    EXPECT_TRUE(layer.active());
    block();
    EXPECT_LT(std::abs(out[31]), 0.05f);
    block();
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
}
