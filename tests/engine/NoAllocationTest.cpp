// The audio callback must not allocate: operator new fails the test inside it.
#include "CallbackAllocations.h"
#include "EngineTestSupport.h"
#include "support/TestSandbox.h"

#include "engine/workers/MixWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

using enginetest::g_callbackAllocations;

using namespace engine;

// Counts heap allocations made inside an AudioCallbackScope or on a mix worker and expects none
// from real callbacks. Some tests plant allocations to prove that the counter sees them; without
// those, a zero elsewhere would mean nothing. The others build a demanding session, zero the
// counter, run callbacks or an offline render and read it again. Setup allocates freely, so the
// counter is zeroed after it.
TEST(NoAllocation, theHookSeesAnAllocationInsideTheCallbackScope)
{
    g_callbackAllocations = 0;
    {
        AudioCallbackScope scope;
        // The volatile pointer keeps the compiler from dropping the unused new and delete pair.
        // The delete is not counted, so the total is 1.
        int* volatile p = new int(3);
        delete p;
    }
    EXPECT_EQ(g_callbackAllocations.load(), 1);
}

TEST(NoAllocation, aBusyCallbackAllocatesNothing)
{
    audiodev::startRenderOnly(48000, 1024);
    setMasterVolume(1.0f);
    setTempo(128);
    const TempoSegment points[] = { { 1.0, 90.0, true }, { 2.0, 140.0, false } };
    setTempoChanges(points, 2);
    const MeterChange meters[] = { { 8.0, 3, 4 } };
    setMeterChanges(meters, 1);
    setTrackWidth(4, 0.5f);
    setChannelRoute(6, 4, 0);
    const int group[] = { 2 };
    setChannelGroupMask(1, group, 1);
    setChannelSoloed(1, true);
    setSongLoopRange(0.5, 1.5, true);
    auto knots = std::make_shared<const ClipLevelKnots>(ClipLevelKnots { { 0.0, 0.0f }, { 4000.0, 1.0f } });
    ClipSettings s;
    s.fadeInSeconds = 0.1;
    s.fadeOutSeconds = 0.1;
    s.gain = 2.0f;
    // Mono and stereo clips alternate over eight channels, and their 44.1 kHz data has to be
    // converted to the 48 kHz stream.
    for (int i = 0; i < 12; ++i)
        addAudioClipWithId(i % 8, 0.1 * i, enginetest::sineData(44100, 220.0 + i, 0.3, 44100, 1 + i % 2), 1 + i % 2,
                           44100, i == 3 ? 6 : -1, s, i == 5 ? 1.5 : 1.0, 0.1 * (i % 3), i + 1, knots);
    transportState().streamRunning = true;
    startTransport();
    std::vector<float> out(2 * 5000);
    g_callbackAllocations = 0;
    for (int i = 0; i < 40; ++i) {
        // The seek and the volume change run on this thread but outside the callback, so what they
        // allocate is not counted. The lock ends with this block, before the callback is called.
        if (i == 20) {
            TransportCommand seek;
            seek.kind = static_cast<std::uint8_t>(TransportCommandKind::SeekSong);
            seek.frames = 30000;
            std::lock_guard<std::mutex> lock(controlMutex());
            postTransportCommand(seek);
        }
        if (i == 30)
            setChannelVolume(2, 0.5f);
        // 5000 frames is far above the 1024 the engine was started with, so oversized requests are
        // covered along with small ones.
        audioCallback(nullptr, out.data(), i % 2 ? 5000 : 333, nullptr, 4, nullptr);
    }
    EXPECT_EQ(g_callbackAllocations.load(), 0);
    // Guards against an empty pass: an idle engine would allocate nothing too. The 40 calls ask
    // for 106,660 frames, about 2.2 s, enough to reach the loop end.
    EXPECT_GT(transportState().processedBlocks, 30u);
    EXPECT_GT(songWrapCount(), 0u);
}

TEST(NoAllocation, anOfflineRenderAllocatesNothingInItsCallbacks)
{
    ::setenv("XDG_STATE_HOME", (testsupport::sandboxDir() + "/state").c_str(), 1);
    audiodev::startRenderOnly(48000, 1024);
    setMasterVolume(1.0f);
    addAudioClip(0, 0.0, enginetest::sineData(48000, 330, 0.5, 48000, 2), 2, 48000, -1, {}, 1, 0.2);
    const std::int32_t channels[] = { 0 };
    // Capturing a channel puts the stem path under the same check.
    setOfflineCaptureChannels(channels, 1);
    ASSERT_TRUE(beginOfflineRender(0, 1, 0.5, false));
    std::vector<float> out(2 * 8192);
    g_callbackAllocations = 0;
    while (renderOffline(out.data(), 8192) > 0) {
    }
    EXPECT_EQ(g_callbackAllocations.load(), 0);
    finishOfflineRender();
}

namespace {
// Calling through a volatile pointer stops the compiler from removing a malloc whose result is
// freed at once.
void* (*volatile g_plantedMalloc)(std::size_t) = std::malloc;

// An alignment of 64 is above what plain operator new promises, so creating one goes through the
// aligned overload, which needs its own hook.
struct alignas(64) WideItem {
    float samples[16];
};
// One pointer per thread, since several workers may plant at the same time.
thread_local WideItem* volatile t_plantedItem = nullptr;

/** An aligned new the compiler cannot leave out. */
void plantAlignedNew()
{
    t_plantedItem = new WideItem;
    delete t_plantedItem;
}

void plantOnWorker(void* context, int, int threadIndex)
{
    auto* planted = static_cast<std::atomic<int>*>(context);
    // Index 0 is left out, so plants are made and tallied on workers alone: two each time, one
    // malloc and one aligned new.
    if (threadIndex > 0) {
        std::free(g_plantedMalloc(32));
        plantAlignedNew();
        planted->fetch_add(2);
    }
    // Keeps each item busy long enough for the workers to wake up and get a share.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}
} // namespace

TEST(NoAllocation, theCounterSeesMallocAndAlignedNewOnAMixWorker)
{
    {
        AudioCallbackScope scope;
        g_callbackAllocations = 0;
        std::free(g_plantedMalloc(16));
        void* p = std::calloc(4, 4);
        p = std::realloc(p, 64);
        std::free(p);
        plantAlignedNew();
        // One each for malloc, calloc, realloc and the aligned new; the frees add nothing.
        EXPECT_EQ(g_callbackAllocations.load(), 4);
    }
    startMixWorkers(4);
    std::vector<std::int32_t> items(64);
    std::atomic<int> planted { 0 };
    g_callbackAllocations = 0;
    // Which thread gets an item is up to the scheduler, so rounds repeat until a worker has
    // planted, 50 at most.
    for (int round = 0; round < 50 && planted.load() == 0; ++round)
        runItemsParallel(mixWorkerPool(), plantOnWorker, &planted, items.data(), int(items.size()), nullptr, nullptr);
    stopMixWorkers();
    ASSERT_GT(planted.load(), 0) << "no worker took an item";
    // Equality works both ways: no plant was missed, and the pool itself allocated nothing on the
    // workers.
    EXPECT_EQ(g_callbackAllocations.load(), planted.load());
}
