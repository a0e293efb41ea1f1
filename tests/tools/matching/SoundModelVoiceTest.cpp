// The sound-model voice and the knob render: determinism, layers and lengths.
#include "tools/matching/KnobRender.h"
#include "tools/matching/Partials.h"
#include "tools/matching/RenderPatch.h"
#include "tools/matching/SoundModelVoice.h"

#include "tests/support/CountingNew.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

// Note 57 is the A at 220 Hz, the fundamental that the harmonic checks below pass in. A change of
// this default must be matched there.
a2ie::KnobRenderSettings renderSettings(double holdMs = 1000.0, double releaseMs = 1000.0, int note = 57)
{
    a2ie::KnobRenderSettings s;
    s.note = note;
    s.holdMs = holdMs;
    s.releaseMs = releaseMs;
    return s;
}

// Only the noise layer, steady at 0 dB after a short attack.
a2ie::KnobVector noiseOnly(double shape)
{
    a2ie::KnobVector k = a2ie::defaultKnobs();
    // Slots 32 and 64 are written as raw knob positions, while setKnobValue takes a value in the
    // parameter's own unit and converts it. Position 0 in slot 32 silences the tone, so what
    // remains is noise.
    k[32] = 0.0f;
    k[64] = 1.0f;
    a2ie::setKnobValue(k, 65, 1000.0);
    a2ie::setKnobValue(k, 66, shape);
    a2ie::setKnobValue(k, 67, 0.0);
    a2ie::setKnobValue(k, 69, 0.5);
    a2ie::setKnobValue(k, 71, 1.0);
    return k;
}

// The range is half open and must not be empty, because the sum is divided by its length.
double rms(const std::vector<float>& v, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// Mean power (dB) of the bins between two frequencies, from several spectra along the note.
double bandPowerDb(const std::vector<float>& v, double lowHz, double highHz)
{
    double sum = 0.0;
    int bins = 0;
    // Starts at 0.1 s to skip the attack and moves on by half a window, which gives eight spectra
    // from 4800 to 33472. The input must reach past sample 41664.
    for (std::int64_t start = 4800; start + 8192 <= 43000; start += 4096) {
        const a2ie::LogSpectrum s = a2ie::logSpectrum(v, 48000.0, start, 8192, 8192);
        for (std::size_t j = 0; j < s.levels.size(); ++j) {
            const double f = j * s.binWidth;
            if (f >= lowHz && f < highHz) {
                // Levels are turned back into power before averaging, since a mean of dB values
                // would be pulled down by the quiet bins of a noise spectrum.
                sum += std::pow(10.0, s.levels[j] / 10.0);
                ++bins;
            }
        }
    }
    return 10.0 * std::log10(sum / bins);
}

} // namespace

TEST(KnobRender, LengthsRoundToWholeSteps)
{
    EXPECT_EQ(a2ie::renderLength(1000.0, 48000.0), 48000);
    // 1 ms is 48 samples, less than a step can hold, so the length becomes 0. In the same way 10
    // ms at 44100 Hz is 441 samples and becomes 384.
    EXPECT_EQ(a2ie::renderLength(1.0, 48000.0), 0);
    EXPECT_EQ(a2ie::renderLength(10.0, 44100.0), 384);
    const a2ie::KnobVector knobs = a2ie::defaultKnobs();
    EXPECT_EQ(a2ie::renderKnobs(knobs, renderSettings()).size(), 96000u);
    // The 1 ms hold rounds to nothing, so the whole second is release.
    const auto released = a2ie::renderKnobs(knobs, renderSettings(1.0, 1000.0));
    ASSERT_EQ(released.size(), 48000u);
    // Released at once: the 300 ms release (with the 1 s decay) fades it to about 3 % by the end.
    EXPECT_LT(rms(released, 40000, 48000), 0.05 * rms(released, 0, 8000));
    // With no release time the render ends while the note is still held, so the last stretch must
    // keep a good part of the starting level.
    const auto held = a2ie::renderKnobs(knobs, renderSettings(1000.0, 0.0));
    EXPECT_GT(rms(held, 40000, 48000), 0.3 * rms(held, 0, 8000));
}

TEST(KnobRender, RendersRepeatAndIgnoreTheBlockSize)
{
    a2ie::KnobVector knobs = a2ie::archetypes()[4].knobs; // a wobbling synth
    knobs[64] = 0.8f;
    knobs[32] = 0.9f;
    a2ie::setKnobValue(knobs, 0, 3.0);
    a2ie::setKnobValue(knobs, 2, 20.0);
    auto s = renderSettings(300.0, 200.0);
    // Compared sample for sample with no tolerance, so noise and phases must start from the same
    // state in every render. A block size of 0 has to give the same samples too.
    const auto first = a2ie::renderKnobs(knobs, s);
    EXPECT_EQ(a2ie::renderKnobs(knobs, s), first);
    for (int block : {0, 1, 13, 4096}) {
        s.blockSize = block;
        EXPECT_EQ(a2ie::renderKnobs(knobs, s), first) << block;
    }
    // Guards against the comparisons above passing on silence.
    EXPECT_GT(rms(first, 0, first.size()), 0.05);
}

TEST(KnobRender, RestoresTheFloatControlState)
{
    // The low six bits are sticky exception flags that any arithmetic may raise: only
    // the control bits are compared.
    constexpr unsigned kControl = ~0x3Fu;
    const unsigned before = a2ie::floatControlState();
    // 0x8040 are the flush-to-zero and denormals-are-zero bits of the x86 control register. They
    // are cleared first, so that a render which left them set would show up as a difference.
    a2ie::setFloatControlState(before & ~0x8040u);
    const unsigned plain = a2ie::floatControlState() & kControl;
    a2ie::renderKnobs(a2ie::defaultKnobs(), renderSettings(50.0, 50.0));
    EXPECT_EQ(a2ie::floatControlState() & kControl, plain);
    try {
        // The scope must put the old state back from its destructor, because the exception leaves
        // the block before any later statement could do it.
        a2ie::FlushDenormalsScope scope;
#if defined(__x86_64__) || defined(__SSE__)
        EXPECT_EQ(a2ie::floatControlState() & 0x8040u, 0x8040u);
#endif
        throw std::runtime_error("render failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(a2ie::floatControlState() & kControl, plain);
    // The control state belongs to the thread, so it is handed back for the tests that run after
    // this one.
    a2ie::setFloatControlState(before);
}

TEST(SoundModelVoice, ToneLevelZeroHasNoPartials)
{
    a2ie::VoiceSettings s;
    s.toneLevel = 0.0;
    auto voice = std::make_unique<a2ie::SoundModelVoice>();
    voice->noteOn(60, s, 48000.0, a2ie::SoundModelVoice::kDefaultSeed);
    EXPECT_EQ(voice->partialCount, 0);
    voice->renderBlock();
    for (float v : voice->block)
        EXPECT_EQ(v, 0.0f);
    s.toneLevel = 1.0;
    // The same voice is started again without being rebuilt: noteOn has to replace the partial
    // count of 0 left by the previous note.
    voice->noteOn(60, s, 48000.0, a2ie::SoundModelVoice::kDefaultSeed);
    EXPECT_GT(voice->partialCount, 30);
    EXPECT_LE(voice->partialCount, a2ie::SoundModelVoice::kMaxPartials);
}

TEST(SoundModelVoice, NoStretchGivesExactHarmonics)
{
    const auto out = a2ie::renderKnobs(a2ie::defaultKnobs(), renderSettings());
    const a2ie::HarmonicPartials p = a2ie::harmonicPartials(out, 48000.0, 220.0, 0.03, 1.2, false);
    EXPECT_GE(p.count, 10);
    EXPECT_LT(p.inharmonicity, 1e-6);
    // Partials that were not found are skipped, as their frequency means nothing. The others must
    // lie within half a cent of k times 220 Hz.
    for (int k = 1; k <= 12; ++k) {
        if (p.present[k]) {
            EXPECT_NEAR(1200.0 * std::log2(p.frequency[k] / (k * 220.0)), 0.0, 0.5) << k;
        }
    }

    a2ie::KnobVector stretched = a2ie::defaultKnobs();
    // Knob 39 is the stretch itself, so the inharmonicity measured from the rendered audio should
    // come back as the value set, within 10 %.
    a2ie::setKnobValue(stretched, 39, 0.001);
    const auto s = a2ie::harmonicPartials(a2ie::renderKnobs(stretched, renderSettings()), 48000.0, 220.0, 0.03, 1.2, false);
    EXPECT_NEAR(s.inharmonicity, 0.001, 0.0001);
}

TEST(SoundModelVoice, NoiseShapeMorphsTheFilter)
{
    const auto low = a2ie::renderKnobs(noiseOnly(0.0), renderSettings(1000.0, 0.0));
    const auto band = a2ie::renderKnobs(noiseOnly(0.5), renderSettings(1000.0, 0.0));
    const auto high = a2ie::renderKnobs(noiseOnly(1.0), renderSettings(1000.0, 0.0));
    // Every shape is scaled to an RMS of √0.5 at full level.
    for (const auto* v : {&low, &band, &high})
        EXPECT_NEAR(rms(*v, 4800, 48000), std::sqrt(0.5), 0.04);

    // Index 0 is 40 to 200 Hz, 1 is 800 to 1250 Hz and 2 is 6 to 18 kHz. Shape 0 must pass the
    // lower two about equally and drop the top by 30 dB, shape 1 mirrors that, and shape 0.5 must
    // peak in the middle.
    const auto bands = [](const std::vector<float>& v) {
        return std::array<double, 3>{bandPowerDb(v, 40, 200), bandPowerDb(v, 800, 1250), bandPowerDb(v, 6000, 18000)};
    };
    const auto l = bands(low), b = bands(band), h = bands(high);
    EXPECT_GT(l[0], l[2] + 30.0);
    EXPECT_NEAR(l[0], l[1], 6.0);
    EXPECT_GT(b[1], b[0] + 10.0);
    EXPECT_GT(b[1], b[2] + 10.0);
    EXPECT_GT(h[2], h[0] + 30.0);
    EXPECT_NEAR(h[2], h[1], 6.0);
}

TEST(SoundModelVoice, SynthLayerPlaysAtHalfPower)
{
    const auto saw = a2ie::renderKnobs(a2ie::archetypes()[0].knobs, renderSettings(1000.0, 0.0));
    // The first 0.1 s is left out so that the attack does not lower the result.
    EXPECT_NEAR(rms(saw, 4800, 48000), std::sqrt(0.5), 0.03);
    a2ie::KnobVector silent = a2ie::archetypes()[0].knobs;
    silent[96] = 0.0f;
    for (float v : a2ie::renderKnobs(silent, renderSettings(100.0, 0.0)))
        ASSERT_EQ(v, 0.0f);
}

TEST(SoundModelVoice, HighNotesAndReleasedLayersStop)
{
    a2ie::VoiceSettings s;
    auto voice = std::make_unique<a2ie::SoundModelVoice>();
    // At 22050 Hz the roll-off ends at 9922 Hz, below note 127's 12543 Hz.
    voice->noteOn(127, s, 22050.0, a2ie::SoundModelVoice::kDefaultSeed);
    EXPECT_EQ(voice->partialCount, 0);
    EXPECT_EQ(voice->rolloffEnd, 0.45 * 22050.0);

    s.toneLevel = 0.0;
    s.noiseLevel = 1.0;
    s.noiseSustain = 1.0;
    s.release = 0.005;
    voice->noteOn(60, s, 48000.0, a2ie::SoundModelVoice::kDefaultSeed);
    ASSERT_TRUE(voice->noise.active);
    // 100 blocks of 32 samples are about 67 ms. With full sustain the layer has no reason to end
    // before the release.
    for (int i = 0; i < 100; ++i)
        voice->renderBlock();
    EXPECT_TRUE(voice->noise.active);
    voice->released = true;
    // The release time is on the voice's own clock, block index times block length, since the fade
    // is counted from it. Any other origin would shift the blocks counted below.
    voice->releaseTime = voice->blockIndex * voice->blockSeconds;
    // exp(-t / 5 ms) < 1e-5 after 58 ms, 87 blocks.
    for (int i = 0; i < 85; ++i)
        voice->renderBlock();
    EXPECT_TRUE(voice->noise.active);
    for (int i = 0; i < 5; ++i)
        voice->renderBlock();
    EXPECT_FALSE(voice->noise.active);
}

TEST(SoundModelVoice, PendingSettingsChangeSmoothly)
{
    a2ie::VoiceSettings s;
    s.noiseLevel = 0.5;
    auto voice = std::make_unique<a2ie::SoundModelVoice>();
    voice->noteOn(57, s, 48000.0, a2ie::SoundModelVoice::kDefaultSeed);
    float last = 0.0f, largestStep = 0.0f;
    for (int i = 0; i < 200; ++i) {
        voice->renderBlock();
        for (int n = 0; n < 32; ++n) {
            // The largest jump between neighbouring samples in normal play, across block borders
            // too, is the yardstick for a click after the change.
            largestStep = std::max(largestStep, std::abs(voice->block[n] - last));
            last = voice->block[n];
        }
    }
    // The tone switches off and the noise goes quiet: both fade from where they were.
    a2ie::VoiceSettings next = s;
    next.toneLevel = 0.0;
    next.noiseLevel = 0.0;
    // The new settings are written before the flag is raised. The next renderBlock takes them over
    // and clears the flag.
    voice->pendingSettings = next;
    voice->settingsChanged = true;
    const int partials = voice->partialCount;
    voice->renderBlock();
    EXPECT_FALSE(voice->settingsChanged);
    // The partials and the noise must stay in place for this block although their new levels are
    // zero: dropping them at once would cut the waveform and click.
    EXPECT_EQ(voice->partialCount, partials);
    EXPECT_TRUE(voice->noise.active);
    EXPECT_LT(std::abs(voice->block[0] - last), 1.5f * largestStep);
    double energy = 0.0;
    for (int i = 0; i < 50; ++i)
        voice->renderBlock();
    for (float v : voice->block)
        energy += v * v;
    EXPECT_LT(energy, 1e-10);
}

TEST(SoundModelVoice, BlocksAllocateNothing)
{
    a2ie::VoiceSettings s;
    s.noiseLevel = 0.3;
    s.pitchDrop = 3.0;
    auto voice = std::make_unique<a2ie::SoundModelVoice>();
    voice->noteOn(57, s, 48000.0, a2ie::SoundModelVoice::kDefaultSeed);
    // The second settings are built before counting starts, so that the counter sees the blocks
    // and the handover alone.
    a2ie::VoiceSettings next = s;
    next.synthLevel = 0.5;
    next.spread = 1.0;
    next.vibrato = 30.0;
    testsupport::gAllocations = 0;
    testsupport::gCounting = true;
    for (int i = 0; i < 50; ++i)
        voice->renderBlock();
    voice->pendingSettings = next; // switches the synth layer on mid-note
    voice->settingsChanged = true;
    for (int i = 0; i < 50; ++i)
        voice->renderBlock();
    // Counting stops before the checks, since the test library may allocate for its own use.
    testsupport::gCounting = false;
    EXPECT_EQ(testsupport::gAllocations.load(), 0);
    // Shows that the synth layer really came on, without which the zero count would say nothing
    // about switching a layer on mid-note.
    EXPECT_TRUE(voice->synthLayer.active());
}
