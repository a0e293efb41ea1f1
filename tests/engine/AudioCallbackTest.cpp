// The block callback: sub-blocks, clocks, wraps, loops, the stop fade and publication.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;
using enginetest::runCallback;
using enginetest::runFrames;

namespace {

// Collects the transport info of the sub-blocks in the order in which the callback reports them.
struct SubBlocks {
    std::vector<BlockTransportInfo> seen;
    // The listener is a plain function with a user pointer, so the static method casts that
    // pointer back to the collector, which must outlive the registration.
    static void record(const BlockTransportInfo& info, void* user) { static_cast<SubBlocks*>(user)->seen.push_back(info); }
};

} // namespace

TEST(AudioCallback, aLargeDeviceBufferIsSplitIntoSubBlocksOf2048)
{
    audiodev::startRenderOnly(48000, 1024);
    SubBlocks blocks;
    // Room for eight entries is made beforehand, so the three push_back calls inside the callback
    // do not allocate.
    blocks.seen.reserve(8);
    // Runs before the listener is set: the clock then starts from 1000, and this block is not
    // recorded.
    runCallback(1000);
    setSubBlockListener(&SubBlocks::record, &blocks);
    runCallback(5000);
    setSubBlockListener(nullptr, nullptr);
    ASSERT_EQ(blocks.seen.size(), 3u);
    // 5000 frames split into 2048 + 2048 + 904. The clock at the start of each goes from 1000 to
    // 3048 and 5096, and ends at 6000.
    const std::uint32_t frames[] = { 2048, 2048, 904 };
    const std::uint64_t clocks[] = { 1000, 3048, 5096 };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(blocks.seen[i].frames, frames[i]);
        EXPECT_EQ(blocks.seen[i].clock, clocks[i]);
        EXPECT_TRUE(blocks.seen[i].valid);
        EXPECT_EQ(blocks.seen[i].sampleRate, 48000.0);
    }
    EXPECT_EQ(transportState().engineClock, 6000u);
    // This is the size of the whole device buffer, not of the last sub-block with its 904 frames.
    EXPECT_EQ(lastDeviceFrames(), 5000u);
}

TEST(AudioCallback, anEmptyBlockRepublishesAndCounts)
{
    audiodev::startRenderOnly(48000, 1024);
    startTransport();
    // A marker value that silence or rendered sound would overwrite.
    std::vector<float> out(4, 7.0f);
    const auto seq = transportState().stampSequence.load();
    audioCallback(nullptr, out.data(), 0, nullptr, 0, nullptr);
    EXPECT_EQ(out[0], 7.0f) << "nothing written";
    EXPECT_EQ(transportState().processedBlocks, 1u);
    // One publication moves the sequence by two, even when no frame was played.
    EXPECT_EQ(transportState().stampSequence, seq + 2);
    EXPECT_EQ(transportState().songFrame, 0u);
}

TEST(AudioCallback, outputUnderflowIsOnlyCounted)
{
    audiodev::startRenderOnly(48000, 1024);
    // The second argument carries the status flags. Flag 4 is counted, flag 2 is not, and 4
    // together with 1 counts once, which makes two.
    runCallback(64, 4);
    runCallback(64, 2);
    runCallback(64, 4 | 1);
    EXPECT_EQ(outputUnderflowCount(), 2u);
    EXPECT_EQ(transportState().engineClock, 192u);
}

TEST(AudioCallback, anEmptySongRepeatsItsFirstBarWithoutCounting)
{
    audiodev::startRenderOnly(44100, 1024);
    setTempo(120);
    startTransport();
    std::uint64_t wrapAt = 0;
    // Walks in blocks of 100 frames and notes the start of the block that wrapped. Four beats at
    // 120 BPM last 2 s, or 88200 frames at 44100 Hz; the loop limit lies beyond that.
    for (std::uint64_t f = 0; f < 100000 && wrapAt == 0; f += 100) {
        const std::uint64_t before = transportState().songFrame;
        runCallback(100);
        if (transportState().songFrame < before + 100)
            wrapAt = before;
    }
    ASSERT_NE(wrapAt, 0u);
    EXPECT_NEAR(static_cast<double>(wrapAt), 88200.0, 100.0);
    // The wrap itself lands within one frame of 88200.
    audiodev::startRenderOnly(44100, 1024);
    seekSeconds(0);
    // Blocks of a single frame narrow the wrap down: 88199 frames stop just short of the bar, and
    // three more cross it.
    runFrames(88199, 1);
    const std::uint64_t before = transportState().songFrame;
    runFrames(3, 1);
    EXPECT_LT(transportState().songFrame, before);
    EXPECT_EQ(songWrapCount(), 0u);
}

TEST(AudioCallback, songEndWrapsToZeroAndCountsOnce)
{
    audiodev::startRenderOnly(48000, 1024);
    setSongEndSeconds(10);
    startTransport();
    // The song end is at frame 480000. The first run stops at 479990; of the next 20 frames, ten
    // reach the end and ten lie after it.
    runFrames(480000 - 10, 2048);
    EXPECT_EQ(transportState().songFrame, 479990u);
    runFrames(20, 20);
    EXPECT_EQ(songWrapCount(), 1u);
    EXPECT_EQ(loopPassCount(), 1);
    EXPECT_EQ(transportState().songFrame, 10u) << "the frame at 0 is rendered in the wrapping frame step";
}

TEST(AudioCallback, aSongLoopBelow100MicrosecondsIsNoLoop)
{
    audiodev::startRenderOnly(48000, 1024);
    setSongEndSeconds(2);
    auto& t = transportState();
    t.songLoopEnabled = true; // forced on, as if set directly
    t.songLoopStartSeconds = 1.0;
    // The loop is 50 microseconds long. If it were honoured, playback would hang near frame 48000
    // and not reach the song end at 96000.
    t.songLoopEndSeconds = 1.00005;
    startTransport();
    runFrames(96000 + 100, 2048);
    EXPECT_EQ(t.songFrame, 100u) << "the end frame came from the song end";
}

TEST(AudioCallback, aSongLoopWrapsToItsStart)
{
    audiodev::startRenderOnly(48000, 1024);
    // The range is frames 24000 to 48000. From its start, 24010 frames pass the end by ten and
    // land on 24010.
    setSongLoopRange(0.5, 1.0, true);
    seekSeconds(0.5);
    startTransport();
    runFrames(24000 + 10, 1024);
    EXPECT_EQ(transportState().songFrame, 24010u);
    EXPECT_EQ(songWrapCount(), 1u);
}

TEST(AudioCallback, stopFadesWithin5MsThenPositionsFreeze)
{
    audiodev::startRenderOnly(48000, 1024);
    setMasterVolume(1.0f);
    ASSERT_TRUE(addAudioClip(0, 0.0, enginetest::constantData(48000, { 16384 }), 1, 48000, -1, {}, 1.0, 0.0));
    startTransport();
    // A tenth of a second is enough for the gain to reach 1 before the stop.
    runFrames(4800, 480);
    EXPECT_FLOAT_EQ(transportGain(), 1.0f);
    stopTransport();
    const std::uint64_t stoppedAt = transportState().songFrame;
    const auto out = runFrames(480, 480);
    EXPECT_EQ(transportGain(), 0.0f);
    // The fade lasts 0.005 x 48000 = 240 frames, and the first frame is already one step down: 0.5
    // x 239/240, about 0.498.
    EXPECT_NEAR(out[0], 0.5f * (1.0f - 1.0f / 240.0f), 1e-4f);
    EXPECT_EQ(out[2 * 240], 0.0f) << "silent after 0.005 x rate frames";
    const std::uint64_t frozen = transportState().songFrame;
    // Playback moves on during the fade, but by no more than its 240 frames.
    EXPECT_LE(frozen - stoppedAt, 240u);
    runFrames(480, 480);
    EXPECT_EQ(transportState().songFrame, frozen);
}

TEST(AudioCallback, patternModeWrapsAtTheLengthAndIgnoresALoopPastIt)
{
    audiodev::startRenderOnly(48000, 1024);
    setTempo(120);
    changePatternLengthBeats(1); // 24000 frames
    switchPatternMode(true);
    setLoopRange(1.0, 2.0, true); // starts past the pattern length: ignored
    startTransport();
    runFrames(24000 + 5, 1000);
    EXPECT_EQ(transportState().patternFrame, 5u);
    // Wraps of the pattern do not count as song wraps.
    EXPECT_EQ(songWrapCount(), 0u);

    setLoopRange(0.1, 0.2, true); // 4800..9600
    // 0.19 s is frame 9120. After 480 frames the loop end at 9600 is reached, and the 20 left over
    // lead to 4800 + 20.
    seekPatternSeconds(0.19);
    runFrames(480 + 20, 100);
    EXPECT_EQ(transportState().patternFrame, 4820u);
}

TEST(AudioCallback, patternWrapsStopOnceTheBodyEndClockIsReached)
{
    audiodev::startRenderOnly(48000, 1024);
    setTempo(120);
    changePatternLengthBeats(1);
    switchPatternMode(true);
    startTransport();
    transportState().bodyEndClock = 1; // already reached at the next block
    runFrames(1000, 1000);
    runFrames(24000, 1000);
    // The position runs past the pattern length of 24000; a wrap would have left it at 1000.
    EXPECT_EQ(transportState().patternFrame, 25000u);
}

TEST(AudioCallback, blockTransportInfoCarriesTheBarAndTempo)
{
    audiodev::startRenderOnly(48000, 1024);
    setTempo(120);
    setTimeSignature(3, 4);
    setSongEndSeconds(100);
    seekSeconds(2.0); // beat 4: bar 1 of 3/4
    startTransport();
    runCallback(256);
    const BlockTransportInfo& info = blockTransportInfo();
    // The info describes the start of the sub-block, so it still holds the position of the seek.
    EXPECT_EQ(info.position, 96000u);
    EXPECT_DOUBLE_EQ(info.beats, 4.0);
    EXPECT_DOUBLE_EQ(info.barStartBeats, 3.0);
    EXPECT_EQ(info.numerator, 3);
    EXPECT_TRUE(info.playing);
    EXPECT_EQ(pluginMusicalPosition().positionFrames, 96256.0) << "taken after the sub-block advanced";
    EXPECT_EQ(pluginMusicalPosition().barIndex, 1);
    // At 120 BPM a beat has 24000 frames, so the block adds 256/24000 of a beat to beat 4.
    EXPECT_NEAR(positionBeats(), 4.0 + 256.0 / 24000.0, 1e-9);
}

TEST(AudioCallback, tempoMapDrivesBeatsAndTheCurrentTempo)
{
    audiodev::startRenderOnly(48000, 1024);
    setTempo(120);
    // The change to 60 BPM comes after 1 s: the first second holds two beats and the second one.
    // The 480 frames that follow are 0.01 s, or 0.01 beat at 60 BPM.
    const TempoSegment points[] = { { 1.0, 60.0, false } };
    setTempoChanges(points, 1);
    seekSeconds(2.0); // 2 beats + 1 beat
    startTransport();
    runCallback(480);
    EXPECT_DOUBLE_EQ(currentTempo(), 60.0);
    EXPECT_NEAR(positionBeats(), 3.0 + 0.01, 1e-9);
    stopTransport();
    // Once stopped, the base tempo is reported again, not the tempo at the position.
    EXPECT_EQ(currentTempo(), 120.0);
}

TEST(AudioCallback, globalBendRatioFollowsTheSemitones)
{
    audiodev::startRenderOnly(48000, 1024);
    runCallback(16);
    EXPECT_EQ(globalBendRatio(), 1.0);
    setGlobalBendSemitones(12);
    runCallback(16);
    // Twelve semitones are an octave, hence a ratio of 2. The callback runs between setting the
    // bend and reading the ratio.
    EXPECT_DOUBLE_EQ(globalBendRatio(), 2.0);
}
