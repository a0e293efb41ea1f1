// Sample slots and voices: uploads, pitched starts (root, cents, offsets),
// stealing, step hits with choke and lengths, releases and the transport fade.
#include "../EngineTestSupport.h"
#include "SourcesTestSupport.h"

#include "engine/Engine.h"
#include "model/AudioFile.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

// Frame sums of `frames` frames of every voice.
std::vector<float> renderVoices(int frames, float transportGain = 1.0f, bool playing = true)
{
    // Collects the left channel one frame per call. Voices carry over between calls, so a test can
    // render a few frames, change something and render on.
    std::vector<float> out(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k) {
        float l = 0.0f, r = 0.0f;
        // The sums start from zero for each frame, so an entry holds that frame alone. The null
        // lists and zero count leave the main output as the destination.
        renderSampleVoices(l, r, nullptr, nullptr, 0, k, transportGain, playing, false);
        out[static_cast<std::size_t>(k)] = l;
    }
    return out;
}

// Posts a mono sample with an empty right channel. The check confirms that the slot already holds
// it on return, so a voice may be started straight away.
void fillSlot(int index, std::vector<float> left, int rate = 48000, int root = 60)
{
    postSlotSample(&sampleSlot(index), left, rate, root, {});
    ASSERT_EQ(sampleSlot(index).left.size(), left.size());
}

// Reads one of four running counts. In these tests index 1 rises when a release finds a voice, and
// index 2 when a start steals one.
std::uint64_t counter(int index)
{
    std::uint64_t c[4] = {};
    sampleVoiceCounters(c);
    return c[index];
}

// Sample i has the value i / frames, so an output value tells which position was read.
std::vector<float> ramp(int frames)
{
    std::vector<float> v(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        v[static_cast<std::size_t>(i)] = static_cast<float>(i) / static_cast<float>(frames);
    return v;
}

} // namespace

TEST(SampleVoices, uploadsConvertSixteenBitChannelsAndRefuseBadCounts)
{
    REQUIRE_SOX();
    audiodev::startRenderOnly(48000, 1024);
    const std::string dir = sourcestest::freshFolder("slots");
    ASSERT_TRUE(sourcestest::sox("-D -r 48000 -c 2 -n -b 16 " + dir + "/s.wav synth 1000s sine 0 sine 0 remix 1v0.5 2v0.25 dcshift 0.5"));
    int channels = 0, rate = 0;
    const auto frames = sourcestest::readFrames(dir + "/s.wav", &channels, &rate);
    ASSERT_EQ(channels, 2);
    AudioFile file;
    file.channels = 2;
    file.sampleRate = rate;
    // Turns the floats back into 16-bit values using 32768, whereas the upload divides by 32767.
    // The check below therefore compares with the stored integers.
    for (float f : frames)
        file.samples.push_back(static_cast<std::int16_t>(std::lround(f * 32768.0f)));
    ASSERT_TRUE(uploadSlotSample(3, file, 2, rate));
    EXPECT_EQ(sampleSlot(3).left.size(), 1000u);
    EXPECT_EQ(sampleSlot(3).right.size(), 1000u);
    // The file is interleaved, so frame 10 of the left channel is sample 20.
    EXPECT_NEAR(sampleSlot(3).left[10], file.samples[20] / 32767.0f, 1e-7);
    EXPECT_EQ(sampleSlot(3).rootKey, 60);

    file.samples.push_back(0); // odd count for two channels
    EXPECT_FALSE(uploadSlotSample(3, file, 2, rate));
    EXPECT_FALSE(setKeyboardSample(file, 2, rate, 60));
    // An odd count is valid for one channel, so here it is slot number 128 that causes the
    // refusal.
    EXPECT_FALSE(uploadSlotSample(128, file, 1, rate));

    const float warmUp[441] = {};
    // Root keys are limited to 0 to 127: 200 becomes 127, and -5 below becomes 0.
    ASSERT_TRUE(setKeyboardSampleFloat(warmUp, 441, 1, 44100, 200));
    EXPECT_EQ(sampleSlot(kKeyboardSampleSlot).rootKey, 127);
    ASSERT_TRUE(setKeyboardSampleFloat(warmUp, 441, 1, 44100, -5));
    EXPECT_EQ(sampleSlot(kKeyboardSampleSlot).rootKey, 0);
}

TEST(SampleVoices, pitchedVoicesFollowRootKeyTuningAndOffsets)
{
    audiodev::startRenderOnly(48000, 1024);
    fillSlot(0, ramp(48000));
    startPitchedVoice(72, 127, 0, 0.0, false, -1, &sampleSlot(0)); // an octave up: ratio 2
    auto out = renderVoices(4);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    // Note 72 is twelve semitones above root 60, so each output frame advances two sample frames
    // and frame 3 reads position 6.
    EXPECT_FLOAT_EQ(out[3], 6.0f / 48000.0f);
    releaseSampleVoices(72, &sampleSlot(0), -1);
    // 200 frames outlast the 144-frame release, so the next start is measured without a remainder
    // of this voice.
    renderVoices(200);
    EXPECT_EQ(activeSampleVoices(), 0);
    EXPECT_EQ(counter(1), 1u);

    setGlobalTuningCents(100);
    startPitchedVoice(60, 127, 0, 0.0, false, -1, &sampleSlot(0));
    out = renderVoices(2);
    // One hundred cents raise the ratio to the twelfth root of 2, about 1.0595, which is the
    // position read at frame 1.
    EXPECT_NEAR(out[1], std::pow(2.0, 1.0 / 12.0) / 48000.0, 1e-7);
    releaseSampleVoices(60, &sampleSlot(0), -1);
    renderVoices(200);
    // The tuning applies to all pitched voices, so it is reset before the offset checks.
    setGlobalTuningCents(0);

    // 1.5 s into a 1 s sample: 0.5 s, with a 3 ms (144-frame) fade-in.
    startPitchedVoice(60, 127, 0, 1.5, false, -1, &sampleSlot(0));
    out = renderVoices(200);
    // The offset wraps to frame 24000, whose value is 0.5. The fade-in starts at 1/145 and not at
    // zero, and frame 150 lies beyond it.
    EXPECT_NEAR(out[0], 0.5f / 145.0f, 1e-6);
    EXPECT_NEAR(out[150], (24000.0f + 150.0f) / 48000.0f, 1e-6);
    releaseSampleVoices(60, &sampleSlot(0), -1);
    renderVoices(200);
    // Exactly 1 s wraps to 0 with no fade-in.
    startPitchedVoice(60, 127, 0, 1.0, false, -1, &sampleSlot(0));
    out = renderVoices(2);
    EXPECT_FLOAT_EQ(out[1], 1.0f / 48000.0f);
}

TEST(SampleVoices, heldNotesLoopUntilReleasedAndThe97thNoteStealsTheOldest)
{
    audiodev::startRenderOnly(48000, 1024);
    fillSlot(0, std::vector<float>(100, 0.5f));
    startPitchedVoice(60, 127, 0, 0.0, false, -1, &sampleSlot(0));
    auto out = renderVoices(1000);
    EXPECT_FLOAT_EQ(out[999], 0.5f); // loops past the 100-frame sample
    releaseSampleVoices(60, nullptr, -1); // a live note-off without a slot leaves slot notes alone
    renderVoices(10);
    EXPECT_EQ(activeSampleVoices(), 1);
    releaseSampleVoices(60, &sampleSlot(0), -1);
    out = renderVoices(200);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    // A release that falls evenly over 144 frames would be near 0.15 here, well under half the
    // level.
    EXPECT_LT(out[100], 0.25f);
    EXPECT_EQ(out[144], 0.0f); // 3 ms
    EXPECT_EQ(activeSampleVoices(), 0);

    // Fills the whole voice table with rising start times, so note 0 is the oldest.
    for (int i = 0; i < kSampleVoices; ++i)
        startPitchedVoice(static_cast<std::uint8_t>(i % 128), 100, 1000 + static_cast<std::uint64_t>(i), 0.0, false, -1,
                          &sampleSlot(0));
    EXPECT_EQ(counter(2), 0u);
    startPitchedVoice(120, 100, 5000, 0.0, false, -1, &sampleSlot(0));
    EXPECT_EQ(counter(2), 1u);
    EXPECT_EQ(activeSampleVoices(), kSampleVoices);
    // The stolen one was note 0 (started first): releasing note 0 finds nothing.
    releaseSampleVoices(0, &sampleSlot(0), -1);
    // The count still stands at 1 from the release above, and note 1 then raises it. This shows
    // that one voice was stolen, and which one.
    EXPECT_EQ(counter(1), 1u);
    releaseSampleVoices(1, &sampleSlot(0), -1);
    EXPECT_EQ(counter(1), 2u);
}

TEST(SampleVoices, stepHitsChokeOver14point5msAndLengthsEndInARelease)
{
    audiodev::startRenderOnly(48000, 1024);
    fillSlot(1, std::vector<float>(48000, 0.5f));
    // Length 100: 100 frames, then a 14.5 ms (696-frame) release.
    startSampleHit(&sampleSlot(1), 36, 127, 0, false, -1, 1.0f, 1.0f, 100, 0);
    auto out = renderVoices(1000);
    EXPECT_FLOAT_EQ(out[99], 0.5f);
    // The release begins after frame 100, still at full level, so envelope step 1 falls on frame
    // 101.
    EXPECT_FLOAT_EQ(out[100], 0.5f);
    EXPECT_NEAR(out[101], 0.5f * sampleReleaseEnvelope(1, 696), 1e-6);
    EXPECT_NEAR(out[100 + 384], 0.5f * 0.499f, 1e-4); // step 8 of the envelope
    EXPECT_EQ(out[100 + 697], 0.0f);

    // Choke group 2: the sounding hit releases over 696 frames while the new one starts at once.
    startSampleHit(&sampleSlot(1), 36, 127, 0, true, -1, 1.0f, 1.0f, 0, 2);
    // A length of 0 sets no end, so this hit is still sounding when the next one of group 2
    // arrives.
    renderVoices(10);
    startSampleHit(&sampleSlot(1), 38, 127, 10, true, -1, 0.5f, 1.0f, 0, 2);
    out = renderVoices(800);
    EXPECT_NEAR(out[0], 0.5f + 0.25f, 1e-6);
    // The old hit is at about half its level while the new one, at gain 0.5, adds a steady 0.25.
    EXPECT_NEAR(out[384], 0.5f * 0.499f + 0.25f, 1e-4);
    EXPECT_FLOAT_EQ(out[700], 0.25f);
    EXPECT_EQ(activeSampleVoices(), 1);
    EXPECT_EQ(sampleSlot(1).sampleRate, 48000);
}

TEST(SampleVoices, sequencedOneShotsFollowTheTransportFadeAndLiveOnesDoNot)
{
    audiodev::startRenderOnly(48000, 1024);
    fillSlot(1, std::vector<float>(48000, 0.5f));
    // The two hits differ in the flag that marks a sequenced hit: true here, false for the live
    // one below.
    startSampleHit(&sampleSlot(1), 36, 127, 0, true, -1, 1.0f, 1.0f, 0, 0);
    startSampleHit(&sampleSlot(1), 37, 127, 0, false, -1, 1.0f, 1.0f, 0, 0);
    float l = 0.0f, r = 0.0f;
    renderSampleVoices(l, r, nullptr, nullptr, 0, 0, 0.5f, false, false);
    // The transport gain of 0.5 halves the sequenced hit to 0.25, while the live one stays at 0.5.
    EXPECT_FLOAT_EQ(l, 0.5f * 0.5f + 0.5f);
    l = r = 0.0f;
    renderSampleVoices(l, r, nullptr, nullptr, 0, 1, 0.0f, false, false);
    EXPECT_FLOAT_EQ(l, 0.5f);
    // A transport gain of 0 ends the sequenced voice instead of leaving it silent in the table,
    // and index 3 counts it.
    EXPECT_EQ(activeSampleVoices(), 1);
    EXPECT_EQ(counter(3), 1u);
}

TEST(SampleVoices, aSampleSwapCutsTheSlotsVoicesAndVoicesRenderThroughTheCallback)
{
    enginetest::playFromStart(48000);
    fillSlot(2, std::vector<float>(48000, 0.25f));
    startSampleHit(&sampleSlot(2), 36, 127, 0, false, -1, 1.0f, 1.0f, 0, 0);
    const auto out = enginetest::runCallback(256);
    EXPECT_NEAR(out[0], 0.25f, 1e-6);
    EXPECT_NEAR(out[1], 0.25f, 1e-6);
    // The voice has played 256 frames and the new sample has 10, so its position would lie far
    // past the end. The swap therefore ends the slot's voices.
    fillSlot(2, std::vector<float>(10, 0.1f));
    EXPECT_EQ(activeSampleVoices(), 0);
    EXPECT_EQ(sampleSwapCutCount(), 1u);
    EXPECT_EQ(counter(0), 1u);
}
