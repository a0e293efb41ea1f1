// Clip launcher: quantised starts, replacement, stops and fades, the voice
// limit and the published state, rendered sample-exactly through the callback.
#include "../EngineTestSupport.h"
#include "SourcesTestSupport.h"

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

constexpr std::uint64_t kBar = 96000; // 120 BPM, 4/4, 48 kHz

std::shared_ptr<const std::vector<std::int16_t>> constantClip(int frames, int channels, std::int16_t value)
{
    return std::make_shared<const std::vector<std::int16_t>>(static_cast<std::size_t>(frames) * channels, value);
}

std::uint64_t clockNow() { return transportState().engineClock.load(); }

// Playing from 0 with a song end far away, so the song does not wrap at its first bar.
void playLongSong()
{
    enginetest::playFromStart(48000);
    setSongEndSeconds(600.0);
    launchrt::setSequencerLead(4);
}

} // namespace

TEST(ClipLaunch, launchTimesLandOnTheQuantisedBar)
{
    enginetest::playFromStart(48000);
    const std::uint64_t c = 5000;
    // From song frame 100,000 with a lead of 4 blocks of 256 frames: the third bar.
    EXPECT_EQ(launchrt::launchTime(c, 100000, 5 * 256, 1), c + 92000);
    // n = 4: inside bar 5 lands on bar 8; exactly at bar 8 stays there.
    EXPECT_EQ(launchrt::launchTime(c, 5 * kBar + 1000, 0, 4), c + 8 * kBar - (5 * kBar + 1000));
    EXPECT_EQ(launchrt::launchTime(c, 8 * kBar, 0, 4), c);
    // No quantisation: at the lookahead.
    EXPECT_EQ(launchrt::launchTime(c, 100000, 1280, 0), c + 1280);
    double tempo = 0;
    launchrt::launchTime(c, 0, 0, 1, &tempo);
    EXPECT_DOUBLE_EQ(tempo, 120.0);
}

TEST(ClipLaunch, invalidDefinitionsAndEmptySlotsAreRefused)
{
    EXPECT_FALSE(launchrt::defineAudioSlot(0, 0, 4.0, constantClip(5, 1, 1), 2, 48000, 1.0f)); // 5 samples, 2 channels
    EXPECT_FALSE(launchrt::defineAudioSlot(1024, 0, 4.0, constantClip(4, 1, 1), 1, 48000, 1.0f));
    EXPECT_FALSE(launchrt::defineAudioSlot(0, 0, 4.0, nullptr, 1, 48000, 1.0f));
    EXPECT_FALSE(launchrt::defineAudioSlot(0, 0, 4.0, constantClip(4, 1, 1), 1, 0, 1.0f));
    EXPECT_FALSE(launchrt::launchSlot(5, 1));
    EXPECT_EQ(queuedTransportCommands(), 0);
    EXPECT_EQ(launchrt::slotState(-1), 0);
}

// Slot 5 launched at song frame 100,000, quantised to one bar: it sounds from
// exactly 92,000 frames later, a stop at a bar fades over the last 3 ms, and
// the voice leaves the table 250 ms after its end.
TEST(ClipLaunch, aQuantisedLaunchRendersFromTheBarAndAStopFadesOutBeforeItsEnd)
{
    REQUIRE_SOX();
    const std::string dir = sourcestest::freshFolder("launch");
    ASSERT_TRUE(sourcestest::sox("-D -r 48000 -c 2 -n -b 16 " + dir + "/clip.wav synth 24000s sine 0 dcshift 0.25"));
    int channels = 0, rate = 0;
    const auto frames = sourcestest::readFrames(dir + "/clip.wav", &channels, &rate);
    ASSERT_EQ(channels, 2);
    auto pcm = std::make_shared<std::vector<std::int16_t>>(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        (*pcm)[i] = static_cast<std::int16_t>(std::lround(frames[i] * 32768.0f));
    const float v = static_cast<float>((*pcm)[0]) / 32767.0f;
    ASSERT_TRUE(launchrt::defineAudioSlot(5, -1, 1.0, pcm, 2, rate, 1.0f)); // one beat: loops every 24,000 frames

    playLongSong();
    seekSeconds(100000.0 / 48000.0);
    const std::uint64_t c = clockNow();
    ASSERT_TRUE(launchrt::launchSlot(5, 1));
    EXPECT_EQ(launchrt::slotState(5), 1); // waiting for its start

    const auto out = enginetest::runFrames(92000 + 48000, 500);
    EXPECT_EQ(out[2 * 91999], 0.0f);
    EXPECT_FLOAT_EQ(out[2 * 92000], v);
    EXPECT_FLOAT_EQ(out[2 * 92000 + 1], v);
    EXPECT_FLOAT_EQ(out[2 * (92000 + 24000 + 7)], v); // second cycle
    EXPECT_EQ(launchrt::slotState(5), 2);

    // Stop at the next bar (the song is at 100,000 + 140,000 = 240,000: bar 3 starts at 288,000).
    launchrt::stopSlot(5, 1);
    EXPECT_EQ(launchrt::slotState(5), 2 | 4);
    const std::uint64_t endClock = c + (3 * kBar - 100000);
    const std::uint64_t now = clockNow();
    const auto tail = enginetest::runFrames(endClock - now + 11000, 500);
    const std::uint64_t e = endClock - now;
    EXPECT_FLOAT_EQ(tail[2 * (e - 145)], v);
    EXPECT_NEAR(tail[2 * (e - 72)], v * 72.0f / 144.0f, 1e-6);
    EXPECT_NEAR(tail[2 * (e - 1)], v / 144.0f, 1e-6);
    EXPECT_EQ(tail[2 * e], 0.0f);
    EXPECT_EQ(launchrt::slotState(5), 0);

    launchrt::LaunchVoice voices[launchrt::kLaunchVoices];
    std::uint8_t pending[launchrt::kLaunchSlots];
    ASSERT_TRUE(launchrt::readVoiceMirror(voices, pending));
    EXPECT_EQ(voices[0].slot, 5); // still there within 250 ms of the end
    enginetest::runFrames(1500, 500);
    ASSERT_TRUE(launchrt::readVoiceMirror(voices, pending));
    EXPECT_EQ(voices[0].id, 0);
}

TEST(ClipLaunch, relaunchReplacesTheVoiceWhereTheNewOneStartsAndTheTransportStopFades)
{
    ASSERT_TRUE(launchrt::defineAudioSlot(5, 3, 4.0, constantClip(96000, 1, 8000), 1, 48000, 1.0f));
    playLongSong();
    ASSERT_TRUE(launchrt::launchSlot(5, 0));
    enginetest::runFrames(10000, 500);
    ASSERT_TRUE(launchrt::launchSlot(5, 1));
    launchrt::LaunchVoice voices[launchrt::kLaunchVoices];
    std::uint8_t pending[launchrt::kLaunchSlots];
    ASSERT_TRUE(launchrt::readVoiceMirror(voices, pending));
    ASSERT_NE(voices[1].id, 0);
    EXPECT_EQ(voices[0].endClock, voices[1].startClock);
    EXPECT_EQ(voices[1].group, 3);

    // A transport stop: a waiting voice goes, a sounding one ends 3 ms later.
    stopTransport();
    ASSERT_TRUE(launchrt::readVoiceMirror(voices, pending));
    EXPECT_EQ(voices[1].id, 0);
    EXPECT_EQ(voices[0].endClock, clockNow() + 144);
    EXPECT_EQ(voices[0].stoppedByTransport, 1);

    // Launched while stopped: pending until Play, then at the play position (no quantisation).
    ASSERT_TRUE(launchrt::launchSlot(5, 0));
    EXPECT_EQ(pendingLaunch(5), 1);
    EXPECT_EQ(launchrt::slotState(5), 1);
    startTransport();
    ASSERT_TRUE(launchrt::readVoiceMirror(voices, pending));
    EXPECT_EQ(pendingLaunch(5), 0);
    EXPECT_EQ(voices[0].slot, 5);
    EXPECT_EQ(voices[0].endClock, launchrt::kNoEnd);
    EXPECT_EQ(voices[0].startClock, clockNow());
}

TEST(ClipLaunch, theTwoHundredFiftySeventhVoiceIsRefusedAndCounted)
{
    for (int slot = 0; slot < 257; ++slot)
        ASSERT_TRUE(launchrt::defineAudioSlot(slot, -1, 4.0, constantClip(64, 1, 1), 1, 48000, 1.0f));
    enginetest::playFromStart(48000);
    for (int slot = 0; slot < 257; ++slot)
        ASSERT_TRUE(launchrt::launchSlot(slot, 1));
    EXPECT_EQ(launchrt::voiceOverflowCount(), 1u);
    EXPECT_EQ(launchrt::slotState(255), 1);
    EXPECT_EQ(launchrt::slotState(256), 0);
    launchrt::stopAll(0);
    EXPECT_EQ(launchrt::slotState(0), 0);
}

TEST(ClipLaunch, listsProgressAndTimingReadThePublishedTable)
{
    const launchrt::LaunchNote note { 3.5, 1.0, 60, 100, 1000 };
    EXPECT_FALSE(launchrt::defineMidiSlot(-1, 0, 4.0, &note, 1, nullptr, 0));
    ASSERT_TRUE(launchrt::defineMidiSlot(2, 200, 0.0, &note, 1, nullptr, 0));
    const auto snapshot = launchrt::currentSnapshot();
    ASSERT_TRUE(snapshot && snapshot->slots[2]);
    EXPECT_EQ(snapshot->slots[2]->group, -1);
    EXPECT_DOUBLE_EQ(snapshot->slots[2]->length, 4.0);
    EXPECT_EQ(snapshot->slots[2]->notes.size(), 1u);
    for (int slot : { 0, 1 })
        ASSERT_TRUE(launchrt::defineAudioSlot(slot, -1, 1.0, constantClip(64, 1, 1), 1, 48000, 1.0f));

    playLongSong();
    for (int slot : { 0, 1, 2 })
        ASSERT_TRUE(launchrt::launchSlot(slot, 0));
    enginetest::runFrames(6000 + 12000, 500); // past the lookahead, half a beat into the loop
    int slots[2] = {}, states[2] = {};
    double progress[2] = {};
    EXPECT_EQ(launchrt::listActiveSlots(slots, states, progress, 2), 2);
    EXPECT_EQ(slots[0], 0);
    EXPECT_EQ(slots[1], 1);
    EXPECT_EQ(states[0], 2);
    EXPECT_GE(progress[0], 0.0);
    EXPECT_EQ(launchrt::listActiveSlots(nullptr, states, progress, 2), 0);

    std::uint64_t start = 0, end = 0;
    double period = 0;
    ASSERT_TRUE(launchrt::slotTiming(0, &start, &end, &period));
    EXPECT_EQ(end, launchrt::kNoEnd);
    EXPECT_DOUBLE_EQ(period, 24000.0);
    const std::uint64_t clock = transportState().stampClock.load();
    EXPECT_NEAR(launchrt::slotProgress(0), static_cast<double>((clock - start) % 24000) / 24000.0, 1e-9);
    EXPECT_FALSE(launchrt::slotTiming(9, &start, &end, &period));
    EXPECT_EQ(launchrt::slotProgress(9), -1.0);
}
