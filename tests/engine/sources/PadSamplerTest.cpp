// Pad-sampler voices: requests, a timed step pattern with choke and ratchets,
// stealing, release, and samples replaced while the audio side plays them.
#include "../EngineTestSupport.h"
#include "SourcesTestSupport.h"

#include "engine/pads/PadSampler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace engine;

namespace {

// The gain per side of a centred pad, the square root of one half. A 0.5 sample at velocity 127
// therefore gives about 0.354 on each side.
constexpr float kCentre = 0.70710678f;

// Left and right are kept apart because the pad renderer takes two separate buffers, unlike the
// interleaved callback output.
struct Block {
    std::vector<float> left, right;
};

// Renders `total` frames in sub-blocks of `block`, starting at clock 0.
Block render(int total, int block, std::uint64_t startClock = 0)
{
    // A total that is not a multiple of the block ends in a shorter one: 1000 frames in blocks of
    // 256 give 256, 256, 256 and 232.
    Block out { std::vector<float>(static_cast<std::size_t>(total)), std::vector<float>(static_cast<std::size_t>(total)) };
    for (int done = 0; done < total; done += block) {
        const int n = std::min(block, total - done);
        // Timed notes are matched against the clock passed here, so a test that renders in several
        // calls must continue startClock where the last call ended. The null channel lists send
        // all pads to the main output.
        renderPadVoices(out.left.data() + done, out.right.data() + done, nullptr, nullptr, 0, n, startClock + done);
    }
    return out;
}

// A constant sample makes the output level equal to the applied gain, whatever the play position.
// The ASSERT inside returns from this helper alone; the calling test continues.
void loadConstant(int pad, float value, int frames, int rate = 48000)
{
    std::vector<float> s(static_cast<std::size_t>(frames), value);
    ASSERT_TRUE(loadPadSample(pad, s.data(), frames, 1, rate));
}

// setPadParams takes the whole structure, so the pad's default note, 36 plus its index, is filled
// in here to keep the note mapping unchanged.
PadParams paramsFor(int pad)
{
    PadParams p;
    p.note = 36 + pad;
    return p;
}

} // namespace

TEST(PadSampler, requestsOutsideThePadsAreIgnoredAndNotesMapToTheLowestPad)
{
    setPadSampleRate(48000);
    loadConstant(3, 0.5f, 48000);
    // 16 and -1 lie just outside the valid pads 0 to 15. Pad 3 holds a sample, so a request
    // wrongly mapped onto it could sound.
    padNoteOn(16, 100);
    padNoteOn(-1, 100);
    render(256, 256);
    EXPECT_EQ(activePadVoices(), 0);
    EXPECT_FALSE(loadPadSample(16, nullptr, 0, 0, 0));

    EXPECT_EQ(padForNote(36), 0);
    EXPECT_EQ(padForNote(51), 15);
    EXPECT_EQ(padForNote(52), -1);
    PadParams p = paramsFor(7);
    // Note 40 is already the default of pad 4, so pads 4 and 7 now share it and the lower index
    // must win.
    p.note = 40;
    setPadParams(7, p);
    setPadParams(-1, p);
    EXPECT_EQ(padForNote(40), 4);
    // Queries for a bad pad index return fixed values: -1 for position and channel, 0 for the
    // meter.
    EXPECT_EQ(padPlayPosition(16), -1.0f);
    EXPECT_EQ(padMeterLevel(-2), 0.0f);
    EXPECT_EQ(padOutputChannel(99), -1);

    int pad = -1, velocity = -1;
    // The two refused note-ons must not leave a hit to be collected either.
    EXPECT_FALSE(takePadHit(pad, velocity));
}

TEST(PadSampler, aVelocityZeroNoteOnReleasesOnlyInGateMode)
{
    setPadSampleRate(48000);
    loadConstant(3, 0.5f, 48000);
    padNoteOn(3, 127);
    render(256, 256);
    ASSERT_EQ(activePadVoices(), 1);
    int pad = -1, velocity = -1;
    ASSERT_TRUE(takePadHit(pad, velocity));
    EXPECT_EQ(pad, 3);
    EXPECT_EQ(velocity, 127);

    padNoteOn(3, 0); // one-shot: nothing happens
    render(2048, 256);
    EXPECT_EQ(activePadVoices(), 1);

    // The release length is taken when a voice starts.
    PadParams p = paramsFor(3);
    p.mode = 1;
    p.releaseMs = 10.0f; // 480 frames
    setPadParams(3, p);
    // This voice started before the parameters changed, so it ends with its earlier release
    // length. The 10 ms release can be measured only on a voice started afterwards.
    padNoteOn(3, 0);
    render(1024, 256);
    ASSERT_EQ(activePadVoices(), 0);
    padNoteOn(3, 127);
    render(256, 256);
    padNoteOn(3, 0);
    const Block b = render(1024, 256);
    // The release has already taken one step at its first frame. Frame n has the factor 1 - (n +
    // 1)/480, which gives one half at frame 239.
    EXPECT_NEAR(b.left[0], 0.5f * kCentre * (1.0f - 1.0f / 480.0f), 1e-6);
    EXPECT_NEAR(b.left[239], 0.5f * kCentre * 0.5f, 1e-4);
    EXPECT_EQ(b.left[481], 0.0f);
    EXPECT_EQ(activePadVoices(), 0);
}

// One bar at 120 BPM, 48 kHz: 16 steps of 6000 frames. Pads 0 and 1 share
// choke group 2; pad 1 plays a ratchet of 2 on step 4; pad 2 (no group) on
// step 8 leaves pad 1 sounding. The hits go through the timed ring the
// sequencer side uses.
TEST(PadSampler, aOneBarStepPatternWithChokeAndRatchetsRendersSampleExactly)
{
    REQUIRE_SOX();
    const std::string dir = sourcestest::freshFolder("pads");
    ASSERT_TRUE(sourcestest::sox("-D -r 48000 -c 1 -n -e floating-point -b 32 " + dir + "/a.wav synth 40000s sine 0 dcshift 0.5"));
    ASSERT_TRUE(sourcestest::sox("-D -r 48000 -c 1 -n -e floating-point -b 32 " + dir + "/b.wav synth 40000s sine 0 dcshift 0.25"));
    ASSERT_TRUE(sourcestest::sox("-D -r 48000 -c 2 -n -e floating-point -b 32 " + dir + "/c.wav synth 1000s sine 0 dcshift 0.125"));
    setPadSampleRate(48000);
    const char* names[] = { "a", "b", "c" };
    for (int pad = 0; pad < 3; ++pad) {
        int channels = 0, rate = 0;
        const auto frames = sourcestest::readFrames(dir + "/" + names[pad] + ".wav", &channels, &rate);
        ASSERT_FALSE(frames.empty());
        // The loader wants frames per channel, so the interleaved count is divided by the number
        // of channels.
        ASSERT_TRUE(loadPadSample(pad, frames.data(), static_cast<std::int64_t>(frames.size()) / channels, channels, rate));
        PadParams p = paramsFor(pad);
        p.chokeGroup = pad < 2 ? 2 : 0;
        setPadParams(pad, p);
    }
    constexpr std::uint64_t step = 6000;
    // The hits are queued in clock order, since an entry waits behind any later one queued before
    // it.
    padNoteAt(0, 127, 0);
    padNoteAt(1, 127, 4 * step);
    // The ratchet's second hit comes half a step later, at 24000 + 3000 = 27000.
    padNoteAt(1, 127, 4 * step + step / 2);
    padNoteAt(2, 127, 8 * step);

    // With blocks of 256 the hit at 24000 falls 192 frames into its block, so the checks below
    // fail if hits are rounded to block starts.
    const Block b = render(static_cast<int>(16 * step), 256);
    const float a = 0.5f * kCentre, bv = 0.25f * kCentre, c = 0.125f * kCentre;
    EXPECT_FLOAT_EQ(b.left[0], a);
    EXPECT_FLOAT_EQ(b.right[23999], a);
    // Choke at 24000: pad 0 fades over 144 frames under pad 1's first hit.
    EXPECT_NEAR(b.left[24000], bv + a * (1.0f - 1.0f / 144.0f), 1e-5);
    // 72 of the 144 fade steps are done at this frame, so half of pad 0 remains under pad 1.
    EXPECT_NEAR(b.left[24071], bv + a * 0.5f, 1e-4);
    EXPECT_NEAR(b.left[24144], bv, 1e-6);
    // The ratchet's second hit chokes the first.
    EXPECT_FLOAT_EQ(b.left[26999], bv);
    EXPECT_NEAR(b.left[27000], bv + bv * (1.0f - 1.0f / 144.0f), 1e-5);
    EXPECT_NEAR(b.left[27144], bv, 1e-6);
    // Pad 2 is in no group: both sound; its 1000 frames end with a 64-frame de-click.
    EXPECT_FLOAT_EQ(b.left[47999], bv);
    EXPECT_FLOAT_EQ(b.left[48000], bv + c);
    EXPECT_FLOAT_EQ(b.left[48000 + 935], bv + c);
    // The de-click factor is the number of frames left after this one, divided by 64. Frame 967 of
    // 1000 leaves 32, hence one half; frame 935 leaves 64 and is still at full level.
    EXPECT_NEAR(b.left[48000 + 967], bv + c * 32.0f / 64.0f, 1e-6);
    EXPECT_FLOAT_EQ(b.left[49000], bv);
    // Pad 1's 40000 frames from 27000 end at 67000.
    EXPECT_FLOAT_EQ(b.left[66999], 0.0f);
    EXPECT_FLOAT_EQ(b.left[67000], 0.0f);
    // Shows that pad 1 was still sounding 1000 frames before its end, so the zeros above come from
    // the sample running out and not from an earlier cut.
    EXPECT_GT(b.left[66000], 0.0f);
    EXPECT_EQ(activePadVoices(), 0);
}

TEST(PadSampler, timedNotesWaitForTheirSubBlockAndCancelDropsOnlyNoteOns)
{
    setPadSampleRate(48000);
    loadConstant(0, 0.5f, 48000);
    PadParams p = paramsFor(0);
    p.mode = 1;
    setPadParams(0, p);
    padNoteAt(0, 100, 5000);
    padNoteAt(0, 100, 100); // behind a later one: waits with it
    Block b = render(4096, 256);
    EXPECT_EQ(activePadVoices(), 0);
    b = render(1024, 256, 4096);
    EXPECT_EQ(activePadVoices(), 2);
    // The silent frame before 5000 shows that the overdue note for clock 100 did not start early.
    // Index 904 of this render is clock 5000.
    EXPECT_EQ(b.left[5000 - 4096 - 1], 0.0f);
    EXPECT_GT(b.left[5000 - 4096], 0.0f);

    padNoteAt(0, 0, 6000); // note-off, survives the cancel
    padNoteAt(0, 100, 6000);
    cancelTimedPadNotes();
    render(2048, 256, 5120);
    // Both outcomes are needed to reach zero. A lost note-off would leave the two held voices
    // sounding, and a note-on that survived the cancel would add a new one.
    EXPECT_EQ(activePadVoices(), 0);
}

TEST(PadSampler, withAllVoicesBusyTheFirstStartedIsStolen)
{
    setPadSampleRate(48000);
    // Samples of 480000 frames outlast the test, so a voice can disappear only by being stolen.
    for (int pad = 0; pad < 3; ++pad)
        loadConstant(pad, 0.1f, 480000);
    // Pad 2 gets exactly one voice, the first. Its play position turning to -1 then proves which
    // voice was taken.
    padNoteOn(2, 100);
    for (int i = 0; i < kPadVoices - 1; ++i)
        padNoteOn(0, 100);
    render(256, 256);
    ASSERT_EQ(activePadVoices(), kPadVoices);
    EXPECT_GE(padPlayPosition(2), 0.0f);
    padNoteOn(1, 100);
    render(256, 256);
    EXPECT_EQ(activePadVoices(), kPadVoices);
    EXPECT_EQ(padPlayPosition(2), -1.0f);
    EXPECT_GE(padPlayPosition(1), 0.0f);
}

TEST(PadSampler, startPointReverseGainPanAndPitch)
{
    setPadSampleRate(48000);
    // The ramp makes each output value reveal the frame that was read: 0.503 means frame 503.
    std::vector<float> ramp(1000);
    for (int i = 0; i < 1000; ++i)
        ramp[static_cast<std::size_t>(i)] = static_cast<float>(i) / 1000.0f;
    ASSERT_TRUE(loadPadSample(0, ramp.data(), 1000, 1, 24000)); // half rate: step 0.5
    PadParams p = paramsFor(0);
    p.start = 1.0f; // 0.999 of the sample
    p.reversed = 1;
    p.pan = 1.0f;
    p.gain = 2.0f;
    setPadParams(0, p);
    padNoteOn(0, 127);
    Block b = render(8, 8);
    // reversed from 1000 - 1 - 999 = 0: at frame 0, with the 64-frame de-click factor 0.
    EXPECT_EQ(b.left[0], 0.0f);
    EXPECT_EQ(b.right[0], 0.0f);
    // Playing backwards from frame 0 leaves the sample at once, so the voice is gone after a
    // single block.
    EXPECT_EQ(activePadVoices(), 0);

    p.start = 0.5f;
    p.reversed = 0;
    // Twelve semitones double the step of 0.5 that comes from the 24 kHz sample, so successive
    // outputs read frames 500, 501, 502 and 503.
    p.pitch = 12.0f; // step 1.0
    // With sensitivity 0, velocity 1 plays at full level, and gain 2 alone scales the ramp.
    p.velocitySensitivity = 0.0f;
    setPadParams(0, p);
    padNoteOn(0, 1);
    b = render(4, 4);
    EXPECT_NEAR(b.left[0], 0.0f, 1e-7);
    EXPECT_FLOAT_EQ(b.right[0], 0.5f * 2.0f);
    EXPECT_FLOAT_EQ(b.right[3], 0.503f * 2.0f);
}

TEST(PadSampler, aPadRoutedToAChannelRendersIntoThatChannel)
{
    setPadSampleRate(48000);
    loadConstant(0, 0.5f, 4800);
    PadParams p = paramsFor(0);
    p.outputChannel = 2;
    setPadParams(0, p);
    EXPECT_EQ(padOutputChannel(0), 2);
    std::vector<float> mainL(64), mainR(64), chL(64), chR(64);
    // The lists are indexed by channel number, and a null entry means that channel has no buffers.
    float* lefts[4] = { nullptr, nullptr, chL.data(), nullptr };
    float* rights[4] = { nullptr, nullptr, chR.data(), nullptr };
    padNoteOn(0, 127);
    EXPECT_TRUE(renderPadVoices(mainL.data(), mainR.data(), lefts, rights, 4, 64, 0));
    EXPECT_FLOAT_EQ(chL[0], 0.5f * kCentre);
    EXPECT_EQ(mainL[0], 0.0f);
    // A channel without buffers falls back to the main output.
    lefts[2] = nullptr;
    // The same voice continues at clock 64. The routing is looked up again for this block, so a
    // sounding pad can move to the main output.
    EXPECT_TRUE(renderPadVoices(mainL.data(), mainR.data(), lefts, rights, 4, 64, 64));
    EXPECT_FLOAT_EQ(mainL[0], 0.5f * kCentre);
}

TEST(PadSampler, aReplacedSampleFadesWithin144FramesAndIsFreedAfter64Renders)
{
    setPadSampleRate(48000);
    // While the audio side counts as running, a replaced sample is retired instead of freed,
    // because a voice may still be reading it.
    setPadStreamRunning(true);
    // The count is taken relative to this start value, so samples that already exist do not
    // disturb the checks.
    const std::int64_t before = livePadSamples();
    loadConstant(0, 0.5f, 48000);
    padNoteOn(0, 127);
    render(256, 256);
    loadConstant(0, 0.25f, 48000);
    EXPECT_EQ(livePadSamples(), before + 2);
    EXPECT_EQ(retiredPadSampleCount(), 1u);
    const Block b = render(256, 256);
    EXPECT_NEAR(b.left[0], 0.5f * kCentre * (1.0f - 1.0f / 144.0f), 1e-6);
    EXPECT_EQ(b.left[144], 0.0f);
    EXPECT_EQ(activePadVoices(), 0);
    // These 62 renders and the one above make 63, one short of the 64 that must pass before the
    // old sample may be freed.
    render(62 * 256, 256); // 63 renders since the swap
    collectRetiredPadSamples();
    EXPECT_EQ(retiredPadSampleCount(), 1u);
    render(256, 256);
    collectRetiredPadSamples();
    EXPECT_EQ(retiredPadSampleCount(), 0u);
    EXPECT_EQ(livePadSamples(), before + 1);

    // Without a running audio side an old sample goes at once.
    setPadStreamRunning(false);
    loadConstant(0, 0.1f, 100);
    // The replaced sample is freed within the load, so the count stays the same: one out, one in.
    EXPECT_EQ(livePadSamples(), before + 1);
    clearPadSample(0);
    EXPECT_EQ(livePadSamples(), before);
}

// Run under AddressSanitizer: samples swapped on one thread while another
// renders voices of them must never be read after they are freed.
TEST(PadSampler, samplesReplacedWhileTheAudioSideRendersAreNeverReadFreed)
{
    setPadSampleRate(48000);
    setPadStreamRunning(true);
    loadConstant(0, 0.5f, 4096);
    std::atomic<bool> stop { false };
    std::atomic<int> renders { 0 };
    std::thread audio([&] {
        std::vector<float> l(128), r(128);
        std::uint64_t clock = 0;
        while (!stop.load()) {
            // A new note for each block keeps voices reading the current sample, so a swap nearly
            // always meets a voice in use.
            padNoteOn(0, 100);
            renderPadVoices(l.data(), r.data(), nullptr, nullptr, 0, 128, clock);
            clock += 128;
            renders.fetch_add(1);
        }
    });
    for (int i = 0; i < 300; ++i) {
        loadConstant(0, 0.01f * static_cast<float>(i % 50), 2048 + i);
        collectRetiredPadSamples();
        // Waits for two more completed renders before the next swap, so the swaps cannot all pass
        // while the audio thread is idle.
        const int seen = renders.load();
        while (renders.load() < seen + 2)
            std::this_thread::yield();
    }
    stop.store(true);
    // The thread must be joined before the stream is marked as stopped. From then on, retired
    // samples are freed without waiting for further renders.
    audio.join();
    setPadStreamRunning(false);
    collectRetiredPadSamples();
    EXPECT_EQ(retiredPadSampleCount(), 0u);
}

TEST(PadSampler, padsRenderThroughTheAudioCallbackAndResetAllRestoresDefaults)
{
    enginetest::playFromStart(48000);
    loadConstant(5, 0.5f, 48000);
    padNoteOn(5, 127);
    const auto out = enginetest::runCallback(256);
    EXPECT_NEAR(out[0], 0.5f * kCentre, 1e-4);
    PadParams p = paramsFor(5);
    p.note = 60;
    setPadParams(5, p);
    EXPECT_EQ(padForNote(60), 5);
    resetAllPads();
    EXPECT_EQ(padForNote(60), -1);
    EXPECT_EQ(padForNote(41), 5);
    // The voice is checked after one more callback, which gives the renderer a chance to finish it
    // following the reset.
    enginetest::runCallback(256);
    EXPECT_EQ(activePadVoices(), 0);
}

TEST(PadSampler, anOfflineRenderFadesPadsPlayedBeforeIt)
{
    enginetest::playFromStart(48000);
    stopTransport();
    enginetest::runFrames(2048, 256);
    // Ten seconds of sample would easily outlast the 0.1 s render, so silence can come only from
    // the fade.
    loadConstant(0, 0.5f, 480000);
    padNoteOn(0, 127);
    enginetest::runCallback(256);
    ASSERT_EQ(activePadVoices(), 1);
    ASSERT_TRUE(beginOfflineRender(0.0, 0.1, 0.0, false));
    std::vector<float> chunk(2 * 512), out;
    for (int n; (n = renderOffline(chunk.data(), 512)) > 0;)
        out.insert(out.end(), chunk.begin(), chunk.begin() + 2 * n);
    finishOfflineRender();
    ASSERT_EQ(out.size(), 2u * 4800u);
    // The first 200 frames are left unchecked, as the old voice may still be fading there.
    for (std::size_t f = 200; f < 4800; ++f)
        ASSERT_EQ(out[2 * f], 0.0f) << f;
    EXPECT_EQ(activePadVoices(), 0);
}
