// Onsets, the pitch analysis cache and the sound pieces.
#include "devtools/hooks/PitchAnalysisCore.h"
#include "model/ClipData.h"
#include "ui/editors/cliprender/OnsetDetection.h"
#include "ui/editors/cliprender/PitchAnalysis.h"
#include "ui/editors/cliprender/SoundPieces.h"

#include "AudioFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace {

// Tests onset detection, the cached pitch analysis and the cutting of audio into sound pieces,
// using signals built sample by sample so that the right answer is known beforehand. The cache
// tests swap the analysis core for countingCore, whose counter and copy of its input show when the
// cache was bypassed and what the mix to mono produced. That swap is global, so each test that
// makes it puts the default back with a null core at its end. Many cases come in pairs just either
// side of a limit, which pins the limit without naming it.
std::vector<float> clicks(const std::vector<double>& at, double seconds, int rate)
{
    std::vector<float> v(std::size_t(seconds * rate), 0.0f);
    // A click is 200 frames of alternating sign, falling by a factor e every 40 frames. The index
    // is not checked, so a click must start at least 200 frames before the end.
    for (double t : at)
        for (int i = 0; i < 200; ++i)
            v[std::size_t(t * rate) + std::size_t(i)] = 0.8f * float(std::exp(-i / 40.0)) * (i % 2 ? -1.0f : 1.0f);
    return v;
}

// Tests set this to 0 just before the call they watch: still 0 afterwards means a cache hit, 1
// means the core ran.
std::atomic<int> coreCalls { 0 };
std::vector<float> lastMono;

pitchedit::Analysis countingCore(const float* mono, std::int64_t frames, double rate, const pitchedit::AnalysisParams&)
{
    ++coreCalls;
    lastMono.assign(mono, mono + frames);
    pitchedit::Analysis a;
    if (frames > 63) {
        a.sampleRate = rate;
        a.pitch.assign(10, 60.0f);
        a.level.assign(10, 0.1f);
        a.confidence.assign(10, 1.0f);
    }
    return a;
}

} // namespace

TEST(OnsetDetection, theHopAndFrameRateFollowTheRate)
{
    struct Case {
        int rate;
        double frameRate;
    };
    // The hop is the rate over 200, rounded: 44100 gives 220.5, so 221 frames and a frame rate of
    // about 199.55; 48000 gives exactly 240 and 200. Only whole hops count, so one second at 44100
    // has 199 values.
    for (const Case& c : { Case { 44100, 44100.0 / 221.0 }, Case { 48000, 200.0 } }) {
        const std::vector<float> noise(std::size_t(c.rate), 0.01f);
        double fr = 0.0;
        const auto env = onsetEnvelope(noise.data(), std::int64_t(noise.size()), c.rate, fr);
        EXPECT_DOUBLE_EQ(fr, c.frameRate);
        EXPECT_EQ(env.size(), std::size_t(c.rate / std::lround(c.rate / 200.0)));
    }
    // Seven hops are too few for an envelope, but the frame rate is still reported; null input
    // sets it to 0 as well.
    const std::vector<float> shortSignal(221 * 7, 0.1f);
    double fr = 0.0;
    EXPECT_TRUE(onsetEnvelope(shortSignal.data(), std::int64_t(shortSignal.size()), 44100, fr).empty());
    EXPECT_NEAR(fr, 199.5475, 1e-3);
    EXPECT_TRUE(onsetEnvelope(nullptr, 100, 44100, fr).empty());
    EXPECT_EQ(fr, 0.0);
}

TEST(OnsetDetection, attacksCloserThanSixtyMillisecondsCountOnce)
{
    const int rate = 44100;
    const std::vector<float> silence(std::size_t(rate), 0.0f);
    EXPECT_TRUE(detectOnsets(silence.data(), rate, rate).empty());
    struct Case {
        double gap;
        std::size_t onsets;
    };
    for (const Case& c : { Case { 0.04, 1 }, Case { 0.07, 2 } }) {
        const auto sig = clicks({ 0.5, 0.5 + c.gap }, 1.5, rate);
        const auto on = detectOnsets(sig.data(), std::int64_t(sig.size()), rate);
        EXPECT_EQ(on.size(), c.onsets) << c.gap;
        for (auto o : on) {
            EXPECT_GE(o, 0);
            EXPECT_LT(o, std::int64_t(sig.size()));
        }
        if (!on.empty())
            EXPECT_NEAR(double(on[0]) / rate, 0.5, 0.02);
    }
}

TEST(OnsetDetection, theExcerptClampsToTheClipAndFollowsItsLevels)
{
    morvellan::ClipData clip;
    clip.channels = 2;
    clip.sampleRate = 1000;
    auto pcm = std::make_shared<std::vector<std::int16_t>>();
    for (int i = 0; i < 1000; ++i) {
        pcm->push_back(16000);
        // The right channel is -16000 + 16000 = 0, so the mono mean is 8000 / 32767, about 0.244,
        // and a left-only read would show up as double that.
        pcm->push_back(-16000 + 2 * 8000);
    }
    clip.sourceAudio.pcm = pcm;
    // The two times are start and end, so an end before the start gives an empty excerpt.
    EXPECT_TRUE(clipMonoExcerpt(clip, 0.5, 0.2, false).empty());
    // The end is clamped to the clip's 1 s, leaving 0.1 s or 100 frames at 1000 Hz.
    const auto tail = clipMonoExcerpt(clip, 0.9, 5.0, false);
    ASSERT_EQ(tail.size(), 100u);
    EXPECT_NEAR(tail[0], (16000.0f + 0.0f) / 2.0f / 32767.0f, 1e-6f);
    clip.levels = { cliplevel::Level { 0.2, 0.6, -100.0, 0.0, 0.0 } };
    const auto shaped = clipMonoExcerpt(clip, 0.0, 1.0, true);
    ASSERT_EQ(shaped.size(), 1000u);
    EXPECT_NEAR(shaped[100], tail[0], 1e-6f);
    // Exactly zero: -100 dB taken as a plain gain of 0.00001 would leave a small remainder here.
    EXPECT_EQ(shaped[400], 0.0f);
    EXPECT_NEAR(shaped[800], tail[0], 1e-6f);

    const auto knots = cliplevel::levelKnots({ { 0.0, 1.0, -6.0, 0.1, 0.1 }, { 1.0005, 2.0, 0.0, 0.0, 0.2 } });
    ASSERT_EQ(knots.size(), 6u); // the second entry touches the first: no unity knots between
    EXPECT_DOUBLE_EQ(knots[2].time, 1.0);
    EXPECT_DOUBLE_EQ(knots[3].time, 1.0005);
}

TEST(PitchAnalysis, mixesToMonoCachesByBufferAndEvictsTheOldest)
{
    pitchedit::setAnalysisCore(&countingCore);
    auto stereo = std::make_shared<const std::vector<std::int16_t>>(std::vector<std::int16_t> { 1000, -1000, 1000, -1000 });
    pitchedit::analyse(stereo, 2, 44100);
    // Opposite channels cancel in the mean, and four interleaved samples make two frames.
    EXPECT_EQ(lastMono, (std::vector<float> { 0.0f, 0.0f }));
    auto full = std::make_shared<const std::vector<std::int16_t>>(std::vector<std::int16_t>(3, 32767));
    pitchedit::analyse(full, 1, 44100);
    EXPECT_EQ(lastMono, std::vector<float>(3, 1.0f));

    auto shortOne = std::make_shared<const std::vector<std::int16_t>>(std::vector<std::int16_t>(63, 5));
    coreCalls = 0;
    const auto a = pitchedit::analyse(shortOne, 1, 44100);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->sampleRate, 0.0);
    EXPECT_EQ(a->hopSeconds, 0.005);
    EXPECT_TRUE(a->pitch.empty());
    // The same pointer comes back, so a result too short to be useful is cached too and does not
    // run the core again.
    EXPECT_EQ(pitchedit::analyse(shortOne, 1, 44100).get(), a.get());
    EXPECT_EQ(coreCalls, 1);

    // Holding every buffer here keeps all 13 alive, so an entry can only vanish by eviction and
    // not because its audio was freed.
    std::vector<std::shared_ptr<const std::vector<std::int16_t>>> sources;
    for (int i = 0; i < 13; ++i) {
        sources.push_back(std::make_shared<const std::vector<std::int16_t>>(std::vector<std::int16_t>(100, std::int16_t(i))));
        pitchedit::analyse(sources.back(), 1, 44100);
    }
    coreCalls = 0;
    // The newest is checked first, since analysing the first buffer again adds an entry and could
    // push out another. The first being gone means the cache keeps at most 12.
    pitchedit::analyse(sources[12], 1, 44100);
    EXPECT_EQ(coreCalls, 0);
    pitchedit::analyse(sources[0], 1, 44100);
    EXPECT_EQ(coreCalls, 1);
    EXPECT_EQ(pitchedit::analyse(nullptr, 1, 44100), nullptr);
    pitchedit::setAnalysisCore(nullptr);
}

TEST(PitchAnalysis, aFreedBufferIsNeverFoundAgain)
{
    pitchedit::setAnalysisCore(&countingCore);
    auto source = std::make_shared<const std::vector<std::int16_t>>(std::vector<std::int16_t>(200, 7));
    const void* address = source.get();
    pitchedit::analyse(source, 1, 44100);
    source.reset();
    // Whatever lands at the address now, the old entry is gone.
    auto fresh = std::make_shared<const std::vector<std::int16_t>>(std::vector<std::int16_t>(200, 9));
    // findCached does not lock for itself, so a direct caller must hold the cache mutex.
    std::lock_guard<std::mutex> lock(pitchedit::analysisCacheMutex());
    EXPECT_EQ(pitchedit::findCached(fresh), nullptr) << (fresh.get() == address ? "same address" : "");
    pitchedit::setAnalysisCore(nullptr);
}

TEST(PitchAnalysis, lookupsAndTheMedianOfAnEdit)
{
    pitchedit::Analysis a;
    a.sampleRate = 44100;
    a.hopSeconds = 0.01;
    a.firstFrameTime = 0.0;
    // Frames are 10 ms apart and a pitch of 0 marks one without a note.
    a.pitch = { 0, 69, 69.5f, 70, 0, 60, 61, 62, 63, 64, 65, 66, 67, 68, 100 };
    EXPECT_EQ(a.pitchAt(0.01), 69.0f);
    EXPECT_EQ(a.pitchAt(-1.0), 0.0f);
    EXPECT_NEAR(a.periodAt(0.01, 44100), 44100.0 / 440.0, 1e-9);
    // Halfway between 69 and 69.5 the pitch is 69.25, interpolated in semitones before it becomes
    // a period.
    EXPECT_NEAR(a.periodAt(0.015, 44100), 44100.0 / (440.0 * std::pow(2.0, 0.25 / 12.0)), 1e-9);
    // Frame 4 has no pitch, so there is no blending towards 0: the period is that of frame 5, note
    // 60.
    EXPECT_EQ(a.periodAt(0.045, 44100), 0.0 + 44100.0 / (440.0 * std::pow(2.0, (60.0 - 69.0) / 12.0)));
    // 10 frames 0.05..0.15 -> trimmed by one each end: 61..68, median element 65.
    EXPECT_EQ(a.medianPitch({ 0.05, 0.15, 0, 0, 0 }), 65.0f);
    // The end is exclusive, so this edit holds only frame 0, which has no pitch.
    EXPECT_EQ(a.medianPitch({ 0.0, 0.01, 0, 0, 0 }), 0.0f);
}

TEST(PitchAnalysisCore, findsTheNoteOfASungLikeTone)
{
    const auto tone = fixtures::sine(220.0, 1.0, 44100, 0.4f);
    auto a = pitchedit::analyseSignal(tone.data(), std::int64_t(tone.size()), 44100.0, {});
    EXPECT_EQ(a.sampleRate, 44100.0);
    ASSERT_FALSE(a.notes.empty());
    // 220 Hz is an octave below 440 Hz, note 69, hence 57.
    EXPECT_NEAR(a.notes[0].pitch, 57.0, 0.1);
    EXPECT_EQ(a.pitch.size(), a.level.size());
    EXPECT_EQ(a.pitch.size(), a.confidence.size());
    EXPECT_EQ(pitchedit::analyseSignal(tone.data(), 63, 44100.0, {}).sampleRate, 0.0);
}

TEST(SoundPieces, quietClipsAndShortOnesHaveNoPieces)
{
    soundpieces::Context ctx;
    const std::vector<float> silence(44100, 0.0f);
    EXPECT_TRUE(soundpieces::segment(silence.data(), 44100, 44100, ctx, {}).empty());
    // The peak is at -66 dB and a sine's RMS level lies 3 dB lower.
    const auto faint = fixtures::sine(300.0, 1.0, 44100, 0.0005f); // about -69 dB
    EXPECT_TRUE(soundpieces::segment(faint.data(), std::int64_t(faint.size()), 44100, ctx, {}).empty());
    const auto loud = fixtures::sine(300.0, 1.0, 44100, 0.5f);
    // Three hops of a loud tone are still too short to segment.
    EXPECT_TRUE(soundpieces::segment(loud.data(), 221 * 3, 44100, ctx, {}).empty());
    EXPECT_EQ(soundpieces::kindName(2), QString("breath"));
    EXPECT_EQ(soundpieces::kindName(1), QString("quiet sound"));
    EXPECT_EQ(soundpieces::kindName(9), QString("sound"));
}

namespace {

// A faint noise floor (about -70 dB) so the low level sits below the sounds.
std::vector<float> floorNoise(double seconds)
{
    std::vector<float> v(std::size_t(seconds * 44100));
    unsigned x = 12345;
    for (float& s : v) {
        // Unsigned arithmetic wraps by definition, and the fixed seed gives the same noise on
        // every run. The top 24 bits of x, scaled to 0..1 and centred, end up within 0.00015 of
        // zero.
        x = x * 1664525u + 1013904223u;
        s = 0.0003f * (float(x >> 8) / float(1 << 24) - 0.5f);
    }
    return v;
}

void place(std::vector<float>& sig, const std::vector<float>& part, double at)
{
    // Adds to the signal instead of replacing it, so the noise floor stays under the sound. The
    // part must fit, as the index is not checked.
    for (std::size_t i = 0; i < part.size(); ++i)
        sig[std::size_t(at * 44100) + i] += part[i];
}

} // namespace

TEST(SoundPieces, sixQuietFramesAreBridgedSevenEndTheRegion)
{
    for (const auto& [gapFrames, pieces] : { std::pair { 6, 1u }, std::pair { 7, 2u } }) {
        std::vector<float> sig(std::size_t(221 * 140), 0.0f);
        for (std::size_t i = 221 * 20; i < 221 * 110; ++i)
            sig[i] = 0.5f * float(std::sin(2.0 * M_PI * 300.0 * double(i) / 44100.0));
        // The gap starts and ends on multiples of 221, so it covers whole analysis frames: six
        // last about 30 ms, seven about 35 ms.
        for (std::size_t i = 221 * 60; i < std::size_t(221 * (60 + gapFrames)); ++i)
            sig[i] = 0.0f;
        const auto out = soundpieces::segment(sig.data(), std::int64_t(sig.size()), 44100, {}, {});
        EXPECT_EQ(out.size(), pieces) << gapFrames;
        for (std::size_t i = 1; i < out.size(); ++i)
            EXPECT_GE(out[i].start, out[i - 1].end);
    }
}

TEST(SoundPieces, aLongNoteIsSplitAtItsDipAShortOneIsNot)
{
    for (const auto& [seconds, expected] : { std::pair { 2.0, 2u }, std::pair { 0.4, 1u } }) {
        std::vector<float> sig = floorNoise(seconds + 0.2);
        auto note = fixtures::sine(220.0, seconds, 44100, 0.5f);
        // The dip is 3000 frames, about 68 ms, around the middle. It is the same in both cases, so
        // only the note's length decides whether it splits.
        const std::size_t mid = note.size() / 2;
        for (std::size_t i = mid - 1500; i < mid + 1500; ++i)
            note[i] *= 0.3f; // about 10 dB down
        place(sig, note, 0.1);
        const auto out = soundpieces::segment(sig.data(), std::int64_t(sig.size()), 44100, {}, {});
        ASSERT_EQ(out.size(), expected) << seconds;
        if (expected == 2u)
            EXPECT_NEAR(out[1].start, 0.1 + double(mid) / 44100.0, 0.05);
        for (const auto& p : out) {
            // The start goes back to a sample index. The sample there must be past zero and the
            // one before it at zero or on the other side, so a cut begins without a jump.
            const auto at = std::int64_t(std::llround(p.start * 44100));
            EXPECT_TRUE(at >= 1 && ((sig[std::size_t(at - 1)] <= 0 && sig[std::size_t(at)] > 0)
                                    || (sig[std::size_t(at - 1)] >= 0 && sig[std::size_t(at)] < 0)))
                << "start on a zero crossing";
        }
    }
}

TEST(SoundPieces, twoQuietPiecesCloseTogetherMerge)
{
    std::vector<float> sig = floorNoise(2.0);
    place(sig, fixtures::sine(200.0, 0.5, 44100, 0.5f), 0.1);
    // 0.02 against 0.5 is 28 dB down, which makes these pieces kind 1, the quiet sound.
    const auto soft = fixtures::sine(200.0, 0.2, 44100, 0.02f); // far below the loud level
    place(sig, soft, 1.0);
    // The soft sounds run 1.0 to 1.2 and 1.25 to 1.45. Their 50 ms gap is longer than the six
    // frames a region bridges, so it takes the merging step to make one piece of 0.45 s.
    place(sig, soft, 1.25);
    const auto out = soundpieces::segment(sig.data(), std::int64_t(sig.size()), 44100, {}, {});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].kind, 0);
    EXPECT_EQ(out[1].kind, 1);
    EXPECT_NEAR(out[1].end - out[1].start, 0.45, 0.03);
}
