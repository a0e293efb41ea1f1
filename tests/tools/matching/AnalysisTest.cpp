// Recording analysis on sox and fluidsynth notes.
#include "tools/matching/RecordingAnalysis.h"

#include "MatchingFixtures.h"
#include "engine/dsp/PitchTracker.h"
#include "tools/matching/RenderPatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

using mvsynth::reference::Reference;

namespace {

// Wraps the samples as a one-channel clip for matchClip. The rate only labels the samples and
// nothing is resampled here, so x must already be at that rate. The channel array holds a bare
// pointer into x, which has to stay alive and unchanged during the call.
Reference analyse(const std::vector<float>& x, double rate = matchtest::kRate)
{
    const float* ch[1] = { x.data() };
    return a2ie::matchClip(ch, 1, static_cast<std::int64_t>(x.size()), rate);
}

std::vector<float> silence(double seconds)
{
    return std::vector<float>(static_cast<std::size_t>(seconds * matchtest::kRate), 0.0f);
}

// Takes the first part by value, so appending grows a private copy and the caller's vector is left
// as it was. Nested calls can therefore build silence, tone and silence in one expression.
std::vector<float> join(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Feeds the clip sample by sample and returns the median of the clear readings. The median keeps a
// few octave slips from moving the answer, as a mean would. With no clear reading it returns 0,
// which makes the log2 in the caller minus infinity and so fails the check instead of passing
// unnoticed.
float trackedPitch(const std::vector<float>& x, double rate)
{
    a2ie::PitchTracker t;
    t.prepare(rate, 27.5f, 1400.0f);
    std::vector<float> f;
    // Readings from the first 0.1 s are dropped, 4800 samples at 48 kHz, so the start of the note
    // does not count.
    for (std::size_t i = 0; i < x.size(); ++i)
        if (t.push(x[i]) && t.clarity() > 0.8f && i > 0.1 * rate)
            f.push_back(t.frequency());
    if (f.empty())
        return 0.0f;
    std::sort(f.begin(), f.end());
    // For an even count this takes the upper of the two middle values: with 10 readings it is
    // index 5, the sixth.
    return f[f.size() / 2];
}

// A sustained note: silence, a held tone with a short fade-out, silence.
std::vector<float> heldSquare(double hz, double seconds, const std::string& extra = "")
{
    // The sox fade has a 5 ms rise and a 50 ms fall that ends at the given length. The extra text
    // goes last on the command line, so an effect such as a pitch shift runs on the already faded
    // tone.
    const std::vector<float> tone
        = matchtest::soxTone("synth " + std::to_string(seconds) + " square " + std::to_string(hz) + " vol 0.4 fade 0.005 "
            + std::to_string(seconds) + " 0.05" + extra);
    // With 0.2 s of silence in front, the tone starts at 0.2 s and ends at 0.2 + seconds. The
    // onset and hold end expected by the tests come from this sum.
    return join(join(silence(0.2), tone), silence(0.4));
}

} // namespace

TEST(RecordingAnalysis, StatusForSilenceShortTonesAndNoise)
{
    EXPECT_EQ(analyse(silence(1.0)).status, 1);
    // Status 1 covers input with nothing to analyse: silence, a null channel of length 0, a null
    // channel array with a non-zero length, and a real tone with a sample rate of 0.
    const float* none[1] = { nullptr };
    EXPECT_EQ(a2ie::matchClip(none, 1, 0, 48000.0).status, 1);
    EXPECT_EQ(a2ie::matchClip(nullptr, 1, 100, 48000.0).status, 1);
    const std::vector<float> tone = matchtest::soxTone("synth 0.5 sine 440 vol 0.5");
    // 0.5 s at 48 kHz is 24000 samples. The assertion stops the test if sox gave no tone, so the
    // status check that follows really tests the zero rate and not an empty buffer.
    ASSERT_EQ(tone.size(), 24000u);
    EXPECT_EQ(a2ie::matchClip(std::array<const float*, 1> { tone.data() }.data(), 1, 100, 0.0).status, 1);

    // 25 ms at 48 kHz is 1200 samples. The tone is audible, so it gets past status 1 and is turned
    // down for its length with status 2.
    const std::vector<float> shortTone = matchtest::soxTone("synth 0.025 sine 440 vol 0.5");
    ASSERT_EQ(shortTone.size(), 1200u);
    EXPECT_EQ(analyse(shortTone).status, 2);

    // Noise is loud and long enough but has no steady pitch, so it reaches the pitch step and
    // fails there with status 3. The 0.35 bound equals the voiced share that the strict pass in
    // PitchAcceptancePasses asks for.
    const Reference noise = analyse(join(matchtest::soxTone("synth 1 whitenoise vol 0.5"), silence(0.3)));
    EXPECT_EQ(noise.status, 3);
    EXPECT_LT(noise.voicedFraction, 0.35f);
}

TEST(RecordingAnalysis, SquareAt110HzIsNote45)
{
    const std::vector<float> x = heldSquare(110.0, 1.0);
    ASSERT_FALSE(x.empty());
    const Reference r = analyse(x);
    ASSERT_EQ(r.status, 0);
    // 69 + 12·log2(110/440) = 69 - 24 = 45.
    EXPECT_EQ(r.note, 45);
    EXPECT_EQ(r.renderNote, 45);
    EXPECT_NEAR(r.pitchHz, 110.0f, 0.5f);
    EXPECT_NEAR(r.cents, 0.0f, 5.0f);
    EXPECT_FALSE(r.loosePitchPass);
    EXPECT_EQ(r.octaveShifts, 0); // odd harmonics only
    EXPECT_LT(r.evenOddDb, 0.0f);
    EXPECT_TRUE(r.sustained);
    EXPECT_NEAR(r.onsetTime, 0.2, 0.01);
    // The tolerance is wider than for the onset because the tone fades over its last 50 ms, from
    // 1.15 s to 1.2 s, so the end of the hold may be placed before the tone is fully silent.
    EXPECT_NEAR(r.holdEndTime, 1.2, 0.08);
    EXPECT_FALSE(r.tooLong);
    // Hold and release are converted to samples separately and then added. Converting the summed
    // milliseconds once could differ by a sample through rounding.
    EXPECT_EQ(r.audio.size(), static_cast<std::size_t>(a2ie::renderLength(r.holdMs, 48000.0) + a2ie::renderLength(r.releaseMs, 48000.0)));
    EXPECT_GT(r.description.frames, 0);
    EXPECT_TRUE(r.description.hasHarmonic);
    EXPECT_GT(r.description.partialCount, 0);
    EXPECT_GT(r.description.transientFrames, 0);
    // The noise floor is optional: it is either empty or has one value for each of the 24 bands.
    EXPECT_FALSE(r.description.noiseFloor.size() > 0 && r.description.noiseFloor.size() != 24u);
}

TEST(RecordingAnalysis, FluidsynthNotes)
{
    struct Case {
        const char* name;
        int program, note;
    };
    for (const Case c : { Case { "piano A2", 0, 45 }, Case { "harp C4", 46, 60 }, Case { "trumpet C4", 56, 60 } }) {
        const std::vector<float> x = matchtest::fluidNote(c.program, c.note, 1.0);
        ASSERT_GT(x.size(), 48000u) << c.name;
        const Reference r = analyse(x);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.note, c.note) << c.name << " " << r.pitchHz << " Hz";
        EXPECT_GT(r.description.frames, 0) << c.name;
    }
}

TEST(RecordingAnalysis, SharpNoteIsResampledOntoItsNote)
{
    const Reference plain = analyse(heldSquare(220.0, 0.8));
    // The sox pitch effect shifts by cents and keeps the duration: 30 cents above 220 Hz is about
    // 223.85 Hz, still nearest to note 57.
    const Reference sharp = analyse(heldSquare(220.0, 0.8, " pitch 30"));
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(sharp.status, 0);
    EXPECT_EQ(sharp.note, 57);
    EXPECT_NEAR(sharp.cents, 30.0f, 3.0f);
    // Resampled by 2^(-cents/1200): the pitch lands on the note and the hold lengthens.
    const double k = std::exp2(-sharp.cents / 1200.0);
    // Measures the rendered audio itself rather than the reported numbers. Three cents at 220 Hz
    // is about 0.38 Hz.
    EXPECT_NEAR(1200.0 * std::log2(trackedPitch(sharp.audio, 48000.0) / 220.0), 0.0, 3.0);
    const double o = sharp.onsetTime, h = sharp.holdEndTime;
    // Reading the source in steps of k, about 0.983 for 30 cents, takes more output samples to
    // cover the same stretch: a 800 ms hold becomes about 814 ms. The onset and hold end stay in
    // source time, which is why the division is needed here.
    EXPECT_NEAR(sharp.holdMs, (h - o) * 1000.0 / k, 1e-6);
    EXPECT_GT(sharp.holdMs, (h - o) * 1000.0);
}

TEST(RecordingAnalysis, ResamplerStepsThroughTheSource)
{
    // A slow ramp is reproduced at every output position p = start + i·d.
    std::vector<float> ramp(4000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = std::sin(2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 400.0f);
    const double d = std::exp2(-30.0 / 1200.0);
    // The last position read is 100 + 999·0.9828, about 1082, far inside the 4000 samples, so the
    // full 1000 outputs are produced.
    const std::vector<float> out = a2ie::resampleNote(ramp.data(), 4000, 100.0, d, 1000);
    ASSERT_EQ(out.size(), 1000u);
    for (int i = 0; i < 1000; i += 37) {
        const double p = 100.0 + i * d;
        EXPECT_NEAR(out[static_cast<std::size_t>(i)], std::sin(2.0 * std::numbers::pi * p / 400.0), 2e-3) << i;
    }
    // Output stops at the end of the source.
    EXPECT_EQ(a2ie::resampleNote(ramp.data(), 4000, 3990.0, 1.0, 1000).size(), 10u);
}

TEST(RecordingAnalysis, LongHoldIsCutTo2Seconds)
{
    // The 3 s hold exceeds the 2 s limit. The cut leaves no natural release, so a tail of 128
    // samples takes its place: 128·1000/48000 is about 2.67 ms, and renderLength must turn that
    // back into exactly 128.
    const Reference r = analyse(heldSquare(110.0, 3.0));
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.tooLong);
    EXPECT_EQ(r.holdMs, 2000.0);
    EXPECT_DOUBLE_EQ(r.releaseMs, 128000.0 / 48000.0);
    EXPECT_EQ(a2ie::renderLength(r.releaseMs, 48000.0), 128);
}

TEST(RecordingAnalysis, PluckHasNoPlateau)
{
    const std::vector<float> pluck = matchtest::soxTone("synth 2 pluck 220 0 0 5 vol 0.6");
    const Reference r = analyse(join(join(silence(0.1), pluck), silence(0.2)));
    ASSERT_EQ(r.status, 0);
    EXPECT_FALSE(r.sustained);
    // A decaying string has no level stretch whose end could mark the release, so the hold runs to
    // the end of the sound and the release is a fixed 150 ms.
    EXPECT_EQ(r.holdEndTime, r.soundEndTime);
    EXPECT_EQ(r.releaseMs, 150.0);
    EXPECT_EQ(r.note, 57);
}

TEST(RecordingAnalysis, EvenHarmonicsRaiseTheNote)
{
    // A tone at 4·110 Hz measured as if it were 110 Hz: its even partials lead twice.
    const double rate = 48000.0;
    std::vector<float> x(48000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        double s = 0.0;
        for (int h = 1; h <= 4; ++h)
            s += std::sin(2.0 * std::numbers::pi * 440.0 * h * static_cast<double>(i) / rate) / h;
        x[i] = static_cast<float>(0.3 * s);
    }
    SoundDescription d = a2ie::describeWithDefaults(x, rate);
    // Reading the partials at multiples of 110 Hz puts the energy of the 440 Hz tone at partials
    // 4, 8, 12 and 16. Read from 220 Hz it sits at 2, 4, 6 and 8, still even, and only from 440 Hz
    // do odd partials appear. That gives two raises, from 45 to 69.
    a2ie::measurePartials(x.data(), static_cast<std::int32_t>(x.size()), rate, 110.0, d);
    std::int32_t note = 45;
    float first = 0.0f;
    EXPECT_EQ(a2ie::correctOctave(x, rate, d, note, first), 2);
    EXPECT_EQ(note, 69);
    EXPECT_GE(first, 6.4f);

    // Never above 108.
    note = 100;
    EXPECT_EQ(a2ie::correctOctave(x, rate, d, note, first), 0);
    EXPECT_EQ(note, 100);
    // 96 + 12 is exactly 108 and allowed, while the second raise to 120 is not. From 100 even the
    // first would give 112, so the note stays.
    note = 96;
    EXPECT_EQ(a2ie::correctOctave(x, rate, d, note, first), 1);
    EXPECT_EQ(note, 108);
}

TEST(RecordingAnalysis, ToneWithStrongEvenHarmonicsIsRaisedAnOctave)
{
    // 110 Hz with its odd harmonics 8.5 dB under the even ones: the tracker still reads 110 Hz,
    // the partials say the note sounds an octave up.
    const double rate = 48000.0;
    std::vector<float> x(static_cast<std::size_t>(1.2 * rate), 0.0f);
    // -8.5 dB is a factor of about 0.376. The even partials lead by more than the 6.4 dB limit,
    // but seen from 220 Hz all partials are equally strong, so the raise happens once and stops.
    const double odd = std::pow(10.0, -8.5 / 20.0);
    for (std::size_t i = static_cast<std::size_t>(0.1 * rate); i < static_cast<std::size_t>(1.0 * rate); ++i) {
        const double t = static_cast<double>(i) / rate;
        double s = 0.0;
        for (int h = 1; h <= 20; ++h)
            s += (h % 2 ? odd : 1.0) * std::sin(2.0 * std::numbers::pi * 110.0 * h * t) / 4.0;
        x[i] = static_cast<float>(0.3 * s);
    }
    const Reference r = analyse(x);
    ASSERT_EQ(r.status, 0);
    EXPECT_NEAR(r.pitchHz, 110.0f, 1.0f);
    EXPECT_EQ(r.octaveShifts, 1);
    EXPECT_GE(r.evenOddDb, 6.4f);
    EXPECT_EQ(r.note, 57);
    EXPECT_EQ(r.renderNote, 57);
    EXPECT_NEAR(r.description.fundamental, 110.0, 1e-9); // the description keeps its partials
}

TEST(RecordingAnalysis, EvenOverOddMeasure)
{
    SoundDescription d;
    d.partialFrames = 2;
    d.partialCount = 20;
    d.partials.assign(40, -30.0f);
    // Partials are stored frame by frame, with harmonic h at offset h - 1. The even ones are
    // lifted from -30 to -23.6 dB in both frames.
    for (int t = 0; t < 2; ++t)
        for (int h = 2; h <= 20; h += 2)
            d.partials[static_cast<std::size_t>(t * 20 + h - 1)] = -30.0f + 6.4f;
    float m = 0.0f;
    ASSERT_TRUE(a2ie::evenOverOddDb(d, m));
    EXPECT_NEAR(m, 6.4f, 1e-5f); // seven terms, l = 3 … 15
    // Exactly at the limit the octave goes up; just below it stays.
    std::vector<float> none;
    std::int32_t note = 40;
    float first = 0.0f;
    SoundDescription lower = d;
    // Only the raised even partials lie above -30, so the lead shrinks from 6.4 to 6.39 dB. The
    // audio passed along is empty, so the decision rests on the partials in the description.
    for (float& v : lower.partials)
        if (v > -30.0f)
            v -= 0.01f;
    EXPECT_EQ(a2ie::correctOctave(none, 48000.0, lower, note, first), 0);
    EXPECT_EQ(note, 40);
    // With 9 partials there are too few for the measure, which reports this by returning false.
    // The list is cut to 2·9 values so that it still agrees with the counts.
    d.partialCount = 9;
    d.partials.resize(18);
    EXPECT_FALSE(a2ie::evenOverOddDb(d, m));
}

TEST(RecordingAnalysis, PitchAcceptancePasses)
{
    std::vector<a2ie::PitchFrame> frames(10);
    for (int i = 0; i < 10; ++i)
        frames[static_cast<std::size_t>(i)] = { i < 3 ? 0.8f : 0.65f, 7.0f + 0.01f * i, true };
    // Three of ten frames reach 0.75, a share of 0.3 against the required 0.35. The loose pass
    // lowers both limits, and at 0.6 all ten frames count.
    const a2ie::PitchAcceptance strict = a2ie::acceptPitchTrack(frames, 0.75f, 0.35f);
    EXPECT_FALSE(strict.passed); // three frames are too few
    EXPECT_FLOAT_EQ(strict.voicedFraction, 0.3f);
    const a2ie::PitchAcceptance loose = a2ie::acceptPitchTrack(frames, 0.6f, 0.2f);
    EXPECT_TRUE(loose.passed);
    EXPECT_EQ(loose.accepted.size(), 10u);
    EXPECT_TRUE(std::is_sorted(loose.accepted.begin(), loose.accepted.end()));
    EXPECT_FALSE(a2ie::acceptPitchTrack({}, 0.6f, 0.2f).passed);
}

TEST(RecordingAnalysis, RangeBeyondTheClipIsClamped)
{
    // The clip lasts 0.2 + 0.6 + 0.4 = 1.2 s, so an end of 100 s is pulled back to the clip's end.
    // A start of 100 s leaves an empty range, which is reported like silence with status 1.
    const std::vector<float> x = heldSquare(110.0, 0.6);
    a2ie::AnalysisOptions o;
    o.startSeconds = 0.0;
    o.endSeconds = 100.0;
    const float* ch[1] = { x.data() };
    const Reference whole = a2ie::analyzeRecording(ch, 1, static_cast<std::int64_t>(x.size()), 48000.0, o);
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.note, 45);
    o.startSeconds = 100.0;
    EXPECT_EQ(a2ie::analyzeRecording(ch, 1, static_cast<std::int64_t>(x.size()), 48000.0, o).status, 1);
}
