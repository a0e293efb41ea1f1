// The transport ring: capacity, dropped payloads, play scheduling, the stop path.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace engine;

namespace {

// Builds transport commands by hand, posts them through the ring and checks what the consumer
// applies and who frees the sample payloads. With the stream flag set, commands wait until a drain
// or a callback takes them; with it clear, posting applies them at once. Payload ownership travels
// with the command: the consumer only retires a payload, and a later sweep under the control mutex
// deletes it. The live payload count, compared with its value at the start of a test, exposes
// leaks on each path.
TransportCommand command(TransportCommandKind kind, std::int64_t frames = 0)
{
    TransportCommand c;
    c.kind = static_cast<std::uint8_t>(kind);
    c.frames = frames;
    return c;
}

// Posting happens with the control mutex held, so callers must not already own it: std::mutex is
// not recursive.
void post(const TransportCommand& c)
{
    std::lock_guard<std::mutex> lock(controlMutex());
    postTransportCommand(c);
}

// The caller gives up ownership once the command is posted. Sixteen equal samples make a finished
// swap easy to tell from a slot that was left alone.
SampleSwapPayload* payloadFor(SampleSlot* slot, float value)
{
    auto* p = new SampleSwapPayload;
    p->left.assign(16, value);
    p->right.assign(16, value);
    p->sampleRate = 48000;
    p->rootKey = 64;
    p->target = slot;
    return p;
}

} // namespace

TEST(TransportRing, holds255CommandsAndDropsTheNextFreeingItsPayloadAtOnce)
{
    // Only the flag is set and no callback runs, so nothing empties the ring while it is being
    // filled.
    transportState().streamRunning = true;
    for (int i = 0; i < 255; ++i)
        post(command(TransportCommandKind::ResetStepPosition));
    EXPECT_EQ(queuedTransportCommands(), 255);

    const auto before = liveSampleSwapPayloads();
    TransportCommand swap = command(TransportCommandKind::SwapSample);
    swap.payload = payloadFor(&sampleSlot(3), 0.5f);
    EXPECT_EQ(liveSampleSwapPayloads(), before + 1);
    post(swap);
    EXPECT_EQ(queuedTransportCommands(), 255);
    EXPECT_EQ(liveSampleSwapPayloads(), before) << "the dropped payload is freed on the posting thread";

    // A limit of 256 covers the full ring of 255. The slot is still empty afterwards, which shows
    // that the dropped swap was never applied.
    drainTransportCommands(256);
    EXPECT_EQ(queuedTransportCommands(), 0);
    EXPECT_TRUE(sampleSlot(3).left.empty());
}

TEST(TransportRing, appliedPayloadsAreFreedByTheGuiSideSweepNotTheConsumer)
{
    transportState().streamRunning = true;
    SampleSlot& slot = sampleSlot(5);
    // Four old samples make the swap visible: the size goes from 4 to 16 and the first value from
    // 0.25 to 0.75.
    slot.left.assign(4, 0.25f);
    const auto before = liveSampleSwapPayloads();
    TransportCommand swap = command(TransportCommandKind::SwapSample);
    swap.payload = payloadFor(&slot, 0.75f);
    post(swap);
    drainTransportCommands(128);
    EXPECT_EQ(slot.left.size(), 16u);
    EXPECT_EQ(slot.left[0], 0.75f);
    EXPECT_EQ(slot.sampleRate, 48000);
    EXPECT_EQ(slot.rootKey, 64);
    EXPECT_EQ(liveSampleSwapPayloads(), before + 1) << "the consumer never frees";

    // The sweep needs the control mutex. It both deletes the payload and empties the retired list.
    std::lock_guard<std::mutex> lock(controlMutex());
    collectRetired();
    EXPECT_EQ(liveSampleSwapPayloads(), before);
    EXPECT_EQ(retiredCount(), 0u);
}

TEST(TransportRing, aPayloadWithoutTargetIsStillFreed)
{
    transportState().streamRunning = true;
    const auto before = liveSampleSwapPayloads();
    TransportCommand swap = command(TransportCommandKind::SwapSample);
    // With no slot to swap into, the payload must still take the normal route through retirement,
    // or it would leak.
    swap.payload = payloadFor(nullptr, 1.0f);
    post(swap);
    drainTransportCommands(64);
    std::lock_guard<std::mutex> lock(controlMutex());
    collectRetired();
    EXPECT_EQ(liveSampleSwapPayloads(), before);
}

TEST(TransportRing, swapWithoutStreamAppliesAndFreesBeforeThePostReturns)
{
    SampleSlot& slot = sampleSlot(kKeyboardSampleSlot);
    const auto before = liveSampleSwapPayloads();
    TransportCommand swap = command(TransportCommandKind::SwapSample);
    swap.payload = payloadFor(&slot, 0.5f);
    post(swap);
    // No drain and no sweep is called here, so both the swap and the deletion happened inside the
    // post.
    EXPECT_EQ(slot.left.size(), 16u);
    EXPECT_EQ(liveSampleSwapPayloads(), before);
}

TEST(TransportRing, playThroughTheRingStartsOneBlockAfterTheDrainingBlock)
{
    audiodev::startRenderOnly(48000, 256);
    transportState().streamRunning = true;
    startTransport();
    EXPECT_TRUE(isTransportActive());
    // The play command is still in the ring: the transport already counts as active, though the
    // callback has not begun to play.
    EXPECT_FALSE(isPlaying());

    enginetest::runCallback(256);
    EXPECT_FALSE(transportState().playing);
    EXPECT_TRUE(transportState().startScheduled);
    // The drain happens in the block covering frames 0 to 255, so the start is set for its end,
    // clock 256.
    EXPECT_EQ(transportState().scheduledStartClock, 256u);
    EXPECT_EQ(transportState().songFrame, 0u) << "positions hold while the start waits";

    enginetest::runCallback(256);
    EXPECT_TRUE(transportState().playing);
    EXPECT_FALSE(transportState().startScheduled);
    EXPECT_EQ(transportState().songFrame, 256u);
}

TEST(TransportRing, aScheduledStartInsideABlockBeginsAtTheNextBlock)
{
    audiodev::startRenderOnly(48000, 256);
    auto& t = transportState();
    t.streamRunning = true;
    startTransport();
    enginetest::runCallback(100); // scheduled for clock 100
    enginetest::runCallback(50);  // clock 100 reached at the start of this block
    EXPECT_TRUE(t.playing);
    // The first 100 frames only scheduled the start; the song position counts just the 50 frames
    // of the second block.
    EXPECT_EQ(t.songFrame, 50u);
}

TEST(TransportRing, playWithoutStreamAppliesAtOnceAndRepeatedPlayOnlyClearsPendingFlags)
{
    auto& t = transportState();
    startTransport();
    EXPECT_TRUE(t.playing);
    EXPECT_FALSE(t.startPending);
    t.stopPending = true;
    // Taken after the first play, so the comparison below shows that a second play does not
    // restart the step clock.
    const auto clock = t.stepClockFrame.load();
    post(command(TransportCommandKind::Play));
    EXPECT_TRUE(t.playing);
    EXPECT_FALSE(t.stopPending);
    EXPECT_EQ(t.stepClockFrame, clock);
}

TEST(TransportRing, stoppingTheStreamAppliesQueuedCommandsAndStartsAScheduledPlay)
{
    audiodev::startRenderOnly(48000, 256);
    auto& t = transportState();
    t.streamRunning = true;
    startTransport();
    enginetest::runCallback(256);
    ASSERT_TRUE(t.startScheduled);
    // This seek is still queued when the stream stops. Stopping has to drain it as well as release
    // the waiting start, since no further callback will come to do either.
    post(command(TransportCommandKind::SeekSong, 4800));
    onStreamStopped();
    EXPECT_FALSE(t.streamRunning);
    EXPECT_TRUE(t.playing);
    EXPECT_FALSE(t.startScheduled);
    EXPECT_EQ(t.songFrame, 4800u);
    EXPECT_EQ(queuedTransportCommands(), 0);
}

TEST(TransportRing, seekPatternTakesTheRemainderAndMovesTheStepClockOnlyInPatternMode)
{
    auto& t = transportState();
    t.patternLengthFrames = 1000;
    t.stepClockFrame = 7;
    // 2500 modulo a length of 1000 leaves frame 500.
    post(command(TransportCommandKind::SeekPattern, 2500));
    EXPECT_EQ(t.patternFrame, 500u);
    EXPECT_EQ(t.publishedPatternFrame, 500u);
    EXPECT_EQ(t.stepClockFrame, 7u) << "song mode leaves the step clock";

    // A zero length must give frame 0, because the remainder would otherwise divide by zero.
    t.patternLengthFrames = 0;
    post(command(TransportCommandKind::SeekPattern, 2500));
    EXPECT_EQ(t.patternFrame, 0u);

    t.patternLengthFrames = 1000;
    TransportCommand mode = command(TransportCommandKind::SwitchPatternMode);
    mode.flag = true;
    post(mode);
    // In pattern mode the step clock follows the seek: 1250 modulo 1000 is 250.
    post(command(TransportCommandKind::SeekPattern, 1250));
    EXPECT_EQ(t.stepClockFrame, 250u);
}

TEST(TransportRing, launchCommandsRecordPendingLaunchesWhileStopped)
{
    TransportCommand launch = command(TransportCommandKind::LaunchSlot);
    launch.target = 12;
    // The value is limited to 254 and stored one higher, as 255, which leaves 0 free to mean that
    // no launch is pending.
    launch.quantizeBars = 1000;
    post(launch);
    EXPECT_EQ(pendingLaunch(12), 255) << "quantisation above 254 is stored as 254 (+1)";
    // A target outside the slot range is ignored, so reading it back gives 0.
    launch.target = 5000;
    post(launch);
    EXPECT_EQ(pendingLaunch(5000), 0);
    post(command(TransportCommandKind::Stop));
    EXPECT_EQ(pendingLaunch(12), 0);
}

TEST(TransportRing, aProducerAndTheAudioConsumerRunConcurrently)
{
    audiodev::startRenderOnly(48000, 64);
    auto& t = transportState();
    t.streamRunning = true;
    std::atomic<bool> producing { true };
    std::thread audio([&] {
        std::vector<float> out(128);
        // The loop goes on until the producer is done and the ring is empty, so commands posted
        // last are consumed too.
        while (producing.load() || queuedTransportCommands() > 0)
            audioCallback(nullptr, out.data(), 64, nullptr, 0, nullptr);
    });
    const auto before = liveSampleSwapPayloads();
    for (int i = 0; i < 2000; ++i) {
        // Every third command carries a payload and the rest are seeks. The producer may outrun
        // the consumer and fill the ring, but a dropped payload is freed as well, so the final
        // count holds whatever the timing.
        if (i % 3 == 0) {
            TransportCommand swap = command(TransportCommandKind::SwapSample);
            swap.payload = payloadFor(&sampleSlot(i % 128), static_cast<float>(i));
            post(swap);
        } else {
            seekSeconds(0.001 * (i % 50));
        }
        if (i % 100 == 0) {
            std::uint64_t clock = 0;
            readTransportStamp(&clock, nullptr);
        }
    }
    producing = false;
    audio.join();
    onStreamStopped();
    {
        // Swept only after the audio thread has joined and the stream is marked stopped, so no
        // block can still hold a payload back.
        std::lock_guard<std::mutex> lock(controlMutex());
        collectRetired();
    }
    EXPECT_EQ(liveSampleSwapPayloads(), before);
    EXPECT_EQ(queuedTransportCommands(), 0);
}
