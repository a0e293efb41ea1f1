// Device input in the callback: test tones, the input tap and monitoring fades.

#include "../EngineTestSupport.h"
#include "engine/Engine.h"
#include "engine/devices/DeviceStreamState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Feeds interleaved buffers to the audio callback and checks the three places where input shows
// up: the input tap, the input peaks and the monitored output. The tap appends each block to one
// growing vector, so several callbacks can be checked as a single signal. The input channel count
// is written straight into the device state, which stands in for an open duplex stream. Tests that
// listen to the output keep to 256-frame fades, whose gain can be computed for each frame.
struct Tapped {
    std::vector<float> samples;
    int channels = 0;
};

// Runs inside the callback, with the context pointing at the test's own record; frames times
// channels gives the number of interleaved samples to copy.
void collectTap(void* context, const float* input, std::uint32_t frames, int channels)
{
    auto* t = static_cast<Tapped*>(context);
    t->channels = channels;
    t->samples.insert(t->samples.end(), input, input + static_cast<std::size_t>(frames) * channels);
}

// Runs one callback with an interleaved device input.
std::vector<float> runWithInput(const std::vector<float>& input, unsigned long frames)
{
    std::vector<float> out(frames * 2, 0.0f);
    engine::audioCallback(input.empty() ? nullptr : input.data(), out.data(), frames, nullptr, 0, nullptr);
    return out;
}

class DeviceInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        audiodev::startRenderOnly(44100, 1024);
        engine::setMasterVolume(1.0f);
    }
    // The tap context is a local of the finished test, so it has to be unhooked before another
    // callback could write through it.
    void TearDown() override
    {
        engine::setInputTap(nullptr, nullptr);
        audiodev::detail::state().inputChannels.store(0);
    }
    static void setDeviceInputChannels(int n) { audiodev::detail::state().inputChannels.store(n); }
    static std::vector<float> constantInput(unsigned long frames, float left, float right)
    {
        std::vector<float> in(frames * 2);
        for (unsigned long i = 0; i < frames; ++i) {
            in[2 * i] = left;
            in[2 * i + 1] = right;
        }
        return in;
    }
};

} // namespace

TEST_F(DeviceInput, SingleToneOnMaskedChannels)
{
    setDeviceInputChannels(2);
    // Bits 0 and 2 are set but only two channels exist, so channel 0 gets the tone and channel 1
    // silence. The 0.9 fed in below must not appear in the tap.
    engine::setTestTone(0b101, 0.5f);
    Tapped tap;
    engine::setInputTap(&collectTap, &tap);
    runWithInput(std::vector<float>(512 * 2, 0.9f), 512);
    ASSERT_EQ(tap.channels, 2);
    ASSERT_EQ(tap.samples.size(), 1024u);
    for (int j = 0; j < 512; ++j) {
        EXPECT_NEAR(tap.samples[2 * j], 0.5 * std::sin(2.0 * M_PI * 440.0 * j / 44100.0), 1e-4) << j;
        EXPECT_EQ(tap.samples[2 * j + 1], 0.0f);
    }
    float peaks[2] = {};
    EXPECT_EQ(audiodev::takeInputPeaks(peaks, 2), 0);   // no device stream: nothing to report
    EXPECT_NEAR(engine::takeInputPeak(0), 0.5f, 1e-3);
    // Taking a peak also resets it, so the second read gives 0.
    EXPECT_EQ(engine::takeInputPeak(0), 0.0f);
    EXPECT_EQ(engine::takeInputPeak(1), 0.0f);
}

TEST_F(DeviceInput, HarmonicToneOnForcedChannelsRestartsOnRequest)
{
    engine::setForcedInputChannels(4);
    // Bits 0, 1 and 3 select three of the four channels. Channel c sounds at 220 * (c + 1) Hz, so
    // channel 3 has 880 Hz and the unselected channel 2 stays silent.
    engine::setTestTone(0b1011, 1.0f);
    engine::setTestToneHarmonic(true);
    Tapped tap;
    engine::setInputTap(&collectTap, &tap);
    runWithInput({}, 256);
    runWithInput({}, 256);
    ASSERT_EQ(tap.channels, 4);
    const double hz[4] = { 220.0, 440.0, 0.0, 880.0 };
    // The tap now holds both 256-frame blocks, and one formula covers all 512 frames, so the phase
    // has to run on across the block border.
    for (int j = 0; j < 512; j += 7)
        for (int c = 0; c < 4; ++c) {
            const double x = j * hz[c] / 44100.0;
            EXPECT_NEAR(tap.samples[static_cast<std::size_t>(4 * j + c)], std::sin(2.0 * M_PI * (x - std::floor(x))), 1e-4)
                << j << " " << c;
        }
    tap.samples.clear();
    // Setting the mode again, even to the same value, returns the phase to 0, so the next block
    // begins with a zero sample.
    engine::setTestToneHarmonic(true);
    runWithInput({}, 256);
    EXPECT_EQ(tap.samples[0], 0.0f);
    EXPECT_NEAR(tap.samples[4 * 10 + 3], std::sin(2.0 * M_PI * 10 * 880.0 / 44100.0), 1e-4);
    double seconds = -1;
    EXPECT_TRUE(engine::inputTapStartSeconds(&seconds));
    EXPECT_EQ(seconds, 0.0);
    engine::setForcedInputChannels(0);
}

TEST_F(DeviceInput, NoInputMeansNoTapAndNoPeaks)
{
    engine::setTestTone(1, 1.0f);
    Tapped tap;
    engine::setInputTap(&collectTap, &tap);
    runWithInput({}, 256);
    EXPECT_TRUE(tap.samples.empty());
    EXPECT_FALSE(engine::inputTapStartSeconds(nullptr));
}

TEST_F(DeviceInput, DirectMonitoringFadesInOverTwoHundredFiftySixFramesAndSharedSelectorIsHeardOnce)
{
    setDeviceInputChannels(2);
    engine::setTrackInputSelector(5, 0);
    engine::setTrackMonitorMode(5, 1);
    const auto in = constantInput(512, 0.5f, 0.25f);
    auto out = runWithInput(in, 512);
    // The fade gain at frame k is (k + 1) / 256: 1/256 at frame 0, 255/256 at frame 254 and full
    // level from frame 255.
    EXPECT_NEAR(out[0], 0.5f / 256, 1e-6);
    EXPECT_NEAR(out[1], 0.25f / 256, 1e-6);
    EXPECT_NEAR(out[2 * 254], 0.5f * 255 / 256, 1e-5);
    EXPECT_NEAR(out[2 * 255], 0.5f, 1e-6);
    EXPECT_NEAR(out[2 * 511], 0.5f, 1e-6);

    // Track 3 listens to the same input pair as track 5. Adding both would give 1.0, so a steady
    // 0.5 shows that the pair is mixed once.
    engine::setTrackInputSelector(3, 0);
    engine::setTrackMonitorMode(3, 1);
    out = runWithInput(in, 512);
    for (int k = 0; k < 512; k += 31)
        EXPECT_NEAR(out[2 * k], 0.5f, 1e-6) << k;

    // Switching off fades out.
    engine::setTrackMonitorMode(3, 0);
    engine::setTrackMonitorMode(5, 0);
    out = runWithInput(in, 512);
    // The way down uses (255 - k) / 256, which starts at 255/256 and reaches silence at frame 255.
    EXPECT_NEAR(out[0], 0.5f * 255 / 256, 1e-5);
    EXPECT_NEAR(out[2 * 255], 0.0f, 1e-6);
}

TEST_F(DeviceInput, ChangingDirectToThroughChannelFadesOutThenIn)
{
    setDeviceInputChannels(2);
    engine::setTrackInputSelector(5, 1);   // mono from input 0
    engine::setTrackMonitorMode(5, 1);
    const auto in = constantInput(256, 0.5f, 0.25f);
    runWithInput(in, 256);
    engine::setTrackMonitorMode(5, 2);
    auto out = runWithInput(in, 256);   // the direct path fades out, the channel stays silent
    for (int k = 0; k < 256; k += 15)
        EXPECT_NEAR(out[2 * k], 0.5f * (255 - k) / 256, 1e-5) << k;
    out = runWithInput(in, 256);        // then the channel fades in from 0
    // By now the fade is over, so this block gives the channel's full level as a reference and the
    // test needs no knowledge of its gain. The assertion below keeps two silent blocks from
    // matching.
    const auto steady = runWithInput(in, 256);
    ASSERT_GT(steady[0], 0.0f);
    for (int k = 0; k < 256; k += 15)
        EXPECT_NEAR(out[2 * k], steady[2 * k] * (k + 1) / 256, 1e-5) << k;
}
