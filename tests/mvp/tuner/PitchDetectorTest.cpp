// The tuner's detector and engine against sox sines and fluidsynth notes.
#include "mvp/tuner/PitchDetector.h"
#include "support/CountingNew.h"
#include "tests/mvp/tuner/TunerSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace mvtu;

namespace {

// Checks TunerEngine's published pitch, its configuration and its audio output against sox sines,
// fluidsynth notes, a computed tone, silence and non-finite samples. Each test configures an
// engine first and then streams blocks into it. The engine keeps its state between feeds, and
// several tests depend on that to join one signal to the next without a gap. A published 0 stands
// for no pitch. Tests whose signals come from sox or fluidsynth skip themselves when the tool
// gives nothing.
double cents(double f, double ref)
{
    return 1200.0 * std::log2(f / ref);
}

// Equal temperament counted from note 69 at 440 Hz: note 57 is twelve semitones lower, so 440 x
// 2^-1 = 220 Hz. Dividing by 12.0 keeps the fraction that an integer division would drop.
double midiHz(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Feeds mono samples in blocks; returns the published frequency at the end.
float feedMono(TunerEngine& e, const float* x, std::size_t n, int block = 128)
{
    // One buffer serves both outputs, left in the first half and right in the second. The audio is
    // thrown away; only the published pitch matters here.
    std::vector<float> out(std::size_t(block) * 2);
    for (std::size_t at = 0; at < n; at += std::size_t(block)) {
        const int frames = int(std::min<std::size_t>(std::size_t(block), n - at));
        e.process(x + at, nullptr, out.data(), out.data() + block, frames);
    }
    return e.published();
}

} // namespace

TEST(PitchDetector, ConfiguresForEachRate)
{
    struct Row {
        double rate;
        int decimation, minLag, maxLag, window, frameLength, hop, ring, radius;
        double decimatedRate;
    };
    // The expected figures hang together: the window is twice maxLag and the frame is window +
    // maxLag + 2, as in 432 + 216 + 2 = 650. The ring is a power of two with room for a frame at
    // the input rate, 650 x 8 = 5200 in 8192. The rate of 0 must give the same figures as 48000.
    const Row rows[] = {
        { 44100, 7, 5, 226, 452, 680, 31, 8192, 9, 6300 },
        { 48000, 8, 5, 216, 432, 650, 30, 8192, 10, 6000 },
        { 96000, 16, 5, 216, 432, 650, 30, 16384, 18, 6000 },
        { 11025, 1, 9, 395, 790, 1187, 55, 2048, 3, 11025 },
        { 0, 8, 5, 216, 432, 650, 30, 8192, 10, 6000 },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.rate);
        TunerEngine e;
        e.configure(r.rate);
        const PitchDetector& d = e.detector;
        EXPECT_EQ(d.decimation, r.decimation);
        EXPECT_DOUBLE_EQ(d.decimatedRate, r.decimatedRate);
        EXPECT_EQ(d.minLag, r.minLag);
        EXPECT_EQ(d.maxLag, r.maxLag);
        EXPECT_EQ(d.window, r.window);
        EXPECT_EQ(d.frameLength, r.frameLength);
        EXPECT_EQ(d.hop, r.hop);
        EXPECT_EQ(d.ringSize, r.ring);
        EXPECT_EQ(d.refineRadius, r.radius);
        EXPECT_EQ(e.sampleRate, r.rate > 0 ? r.rate : 48000.0);
        // At a decimated rate of 6000 the first term is 2400, so the second is the smaller one,
        // and 1560 / 1.3 puts maxFrequency at 1200 Hz.
        if (r.rate != 11025) {
            EXPECT_NEAR(std::min(0.4 * d.decimatedRate, 1.3 * d.maxFrequency), 1560.0, 1e-3);
        }
    }
}

TEST(PitchDetector, SoxSinesWithinOneCent)
{
    struct Case {
        double frequency, rate;
    };
    const Case cases[] = { { 30.87, 48000 }, { 41.2, 44100 }, { 82.41, 48000 }, { 110.0, 96000 },
                           { 440.0, 48000 }, { 440.0, 11025 }, { 659.26, 44100 }, { 1046.5, 48000 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz at " << c.rate);
        const auto x = tunertest::soxSine(c.frequency, c.rate, 0.5);
        if (x.empty())
            GTEST_SKIP() << "sox is not installed";
        TunerEngine e;
        e.configure(c.rate);
        const float f = feedMono(e, x.data(), x.size());
        // Stops here when no pitch was found, since cents would otherwise take the logarithm of 0.
        ASSERT_GT(f, 0.f);
        EXPECT_NEAR(cents(f, c.frequency), 0.0, 1.0);
    }
}

TEST(PitchDetector, FluidsynthNotesWithinFiveCents)
{
    // Nylon and steel guitar E2..E4, fingered bass B0..G2, violin G3..E5. The
    // sound font's samples are off by several cents, so each note is measured on
    // a long DFT as the reference.
    const std::vector<tunertest::MidiNote> notes = { { 24, 40 }, { 25, 64 }, { 33, 23 }, { 33, 43 }, { 40, 55 }, { 40, 76 } };
    const auto stereo = tunertest::fluidNotes(notes, 48000);
    if (stereo.empty())
        GTEST_SKIP() << "fluidsynth or fluid-soundfont-gm is not installed";
    for (std::size_t k = 0; k < notes.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "program " << notes[k].program << " note " << notes[k].note);
        // Notes lie one second apart in the rendering; the first 0.6 s of each is used, 28800
        // frames.
        const std::size_t start = k * 48000, frames = 48000 * 6 / 10;
        ASSERT_LE(2 * (start + frames), stereo.size());
        std::vector<float> l(frames), r(frames), mono(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            l[i] = stereo[2 * (start + i)];
            r[i] = stereo[2 * (start + i) + 1];
            mono[i] = 0.5f * (l[i] + r[i]);
        }
        TunerEngine e;
        e.configure(48000);
        // The readings over the last 0.3 s against the long-window pitch: guitar
        // and bass within five cents; the sound font's violin carries a vibrato of
        // about 15 cents, so there the median reading names the note.
        std::vector<float> out(256);
        // The tail begins at frame 14400, which is not a multiple of 128, so the first reading
        // kept comes from the block at 14464 and the tail yields 112 readings.
        const std::size_t tailStart = frames - 14400;
        std::vector<double> readings;
        for (std::size_t at = 0; at < frames; at += 128) {
            const int n = int(std::min<std::size_t>(128, frames - at));
            e.process(l.data() + at, r.data() + at, out.data(), out.data() + 128, n);
            if (at >= tailStart) {
                ASSERT_GT(e.published(), 0.f) << at;
                readings.push_back(cents(e.published(), midiHz(notes[k].note)));
            }
        }
        const std::vector<float> tail(mono.begin() + std::ptrdiff_t(tailStart), mono.end());
        // Reference and readings are both in cents from the nominal note, so a sample that is
        // itself out of tune cancels out: a reading of 8 against a reference of 6 is an error of
        // 2.
        const double reference = cents(tunertest::referencePitch(tail, 48000, midiHz(notes[k].note)), midiHz(notes[k].note));
        // Guards the reference itself; if the long measurement had locked on to another note or
        // octave, the comparison below would mean nothing.
        EXPECT_NEAR(reference, 0.0, 20.0);
        std::sort(readings.begin(), readings.end());
        const double median = readings[readings.size() / 2];
        if (notes[k].program == 40) {
            EXPECT_NEAR(median, reference, 30.0);
            continue;
        }
        EXPECT_NEAR(median, reference, 5.0);
    }
}

TEST(PitchDetector, FirstResultAfterOneFrameAndNoneAfterSilence)
{
    const auto x = tunertest::soxSine(220.0, 48000, 0.4);
    if (x.empty())
        GTEST_SKIP() << "sox is not installed";
    TunerEngine e;
    e.configure(48000);
    // Frame length counts decimated samples, so it is scaled back to input samples: 650 x 8 =
    // 5200, about 108 ms.
    const std::size_t firstFrame = std::size_t(e.detector.frameLength * e.detector.decimation);
    // Blocks of one sample pin the moment down exactly: 5199 samples publish nothing, and the next
    // call adds the 5200th and must give a reading.
    EXPECT_EQ(feedMono(e, x.data(), firstFrame - 1, 1), 0.f);
    EXPECT_NEAR(cents(feedMono(e, x.data() + firstFrame - 1, 1, 1), 220.0), 0.0, 1.0);
    feedMono(e, x.data() + firstFrame, x.size() - firstFrame);
    ASSERT_GT(e.published(), 0.f);

    // 17280 frames, 0.36 s, fed as 0.1 s in which the reading must still be held and 0.26 s by
    // whose end it must be gone.
    const std::vector<float> silence(48000 * 36 / 100, 0.f);
    EXPECT_GT(feedMono(e, silence.data(), 4800), 0.f); // held a moment after the note ends
    // 0.3 s after the last accepted detection, which comes while the frame still holds the note.
    EXPECT_EQ(feedMono(e, silence.data() + 4800, silence.size() - 4800), 0.f);
}

TEST(PitchDetector, SemitoneJumpShowsTheNewNoteAtOnce)
{
    const auto a = tunertest::soxSine(440.0, 48000, 0.4);
    const auto c = tunertest::soxSine(523.25, 48000, 0.4);
    if (a.empty() || c.empty())
        GTEST_SKIP() << "sox is not installed";
    TunerEngine e;
    e.configure(48000);
    feedMono(e, a.data(), a.size());
    ASSERT_NEAR(cents(e.published(), 440.0), 0.0, 1.0);
    // One frame of the new note and two hops later the median has restarted on it.
    const std::size_t settle = std::size_t((e.detector.frameLength + 2 * e.detector.hop) * e.detector.decimation);
    // That is (650 + 2 x 30) x 8 = 5680 samples, 355 blocks of 16. The two notes are 300 cents
    // apart, so a reading still averaged with the old one would miss the 2 cent limit by far.
    feedMono(e, c.data(), settle, 16);
    EXPECT_NEAR(cents(e.published(), 523.25), 0.0, 2.0);
}

TEST(PitchDetector, NonFiniteInputCountsAsSilenceAndMuteKeepsListening)
{
    const auto x = tunertest::soxSine(330.0, 48000, 0.4);
    if (x.empty())
        GTEST_SKIP() << "sox is not installed";
    TunerEngine e;
    e.configure(48000);
    std::vector<float> bad(4096, std::numeric_limits<float>::quiet_NaN());
    bad[7] = std::numeric_limits<float>::infinity();
    feedMono(e, bad.data(), bad.size());
    EXPECT_EQ(e.published(), 0.f);
    // The filter state is checked as well as the reading, because a NaN kept there could spoil
    // later, valid input.
    for (const auto& s : e.detector.lowPass)
        EXPECT_TRUE(std::isfinite(s.y1) && std::isfinite(s.x1));

    e.setParameter(ParamMute, 1.f);
    // Filled with ones so that the zeros checked below prove the muted engine wrote silence and
    // did not just leave the buffers alone.
    std::vector<float> outL(x.size(), 1.f), outR(x.size(), 1.f);
    for (std::size_t at = 0; at < x.size(); at += 256) {
        const int n = int(std::min<std::size_t>(256, x.size() - at));
        e.process(x.data() + at, nullptr, outL.data() + at, outR.data() + at, n);
    }
    EXPECT_NEAR(cents(e.published(), 330.0), 0.0, 1.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_TRUE(outL[i] == 0.f && outR[i] == 0.f) << i;

    e.setParameter(ParamMute, 0.f);
    // Different values per side would show up swapped or mixed channels. With mute off the samples
    // must pass through bit for bit, and a null right input must repeat the left one.
    std::vector<float> left(64, 0.25f), right(64, -0.5f), oL(64), oR(64);
    e.process(left.data(), right.data(), oL.data(), oR.data(), 64);
    EXPECT_EQ(oL, left);
    EXPECT_EQ(oR, right);
    e.process(left.data(), nullptr, oL.data(), oR.data(), 64);
    EXPECT_EQ(oR, left);
}

TEST(PitchDetector, ProcessingNeverAllocates)
{
    TunerEngine e;
    e.configure(48000);
    std::vector<float> x(2048);
    // The tone is computed here, so this test runs without sox, and the buffers are all allocated
    // before counting starts.
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * float(std::sin(2.0 * M_PI * 196.0 * double(i) / 48000.0));
    std::vector<float> out(4096);
    testsupport::gAllocations = 0;
    testsupport::gCounting = true;
    for (int block = 0; block < 40; ++block) {
        // Block lengths vary between 1 and 2048, wrapping at the buffer size: block 15 gives 1966
        // and block 16 gives 49. Mute is switched along the way so that both output paths are
        // counted.
        e.process(x.data(), x.data(), out.data(), out.data() + 2048, 1 + (block * 131) % 2048);
        e.setParameter(ParamMute, float(block % 2));
    }
    e.reset();
    // Counting ends before the expectation so that the test framework's own allocations stay out
    // of the total.
    testsupport::gCounting = false;
    EXPECT_EQ(testsupport::gAllocations.load(), 0);
}
