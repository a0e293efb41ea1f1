// Offline renders spread clips and channels over the mix workers: a 64-track
// session renders bit-identically with one and eight threads, without an
// allocation on any real-time thread; the render's thread count.
#include "../CallbackAllocations.h"
#include "../EngineTestSupport.h"
#include "FakeBackend.h"

#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

using enginetest::g_callbackAllocations;

using namespace engine;

namespace {

constexpr int kTracks = 64;
constexpr int kBus = 64;    // tracks 48..55 go through it
constexpr int kReturn = 65; // fed by a send of track 50

/** Fake effects on the tracks from 48 on, the bus and the return (ids 100 on). */
void installEffects()
{
    fakebe::install();
    for (int id = 100; id < 120; ++id)
        fakebe::makeEffect(id, 0.8f);
}

/** 64 tracks of four 0.25 s clips over 1 s: half resampled, fades, pans, gains and level
    knots; the last 16 tracks have an insert, 8 of them feed a bus. */
void buildSession()
{
    installEffects();
    setChannelCount(kTracks + 2);
    auto knots = std::make_shared<const ClipLevelKnots>(ClipLevelKnots { { 0.0, 0.2f }, { 6000.0, 1.0f } });
    beginClipListUpdate();
    for (int track = 0; track < kTracks; ++track) {
        setChannelVolume(track, 0.4f);
        setChannelPan(track, (track % 9 - 4) / 4.0f);
        const int rate = track % 2 ? 44100 : 48000;
        const int channels = 1 + track % 2;
        auto data = enginetest::sineData(rate, 110.0 + track * 7, 0.2, rate / 4, channels);
        ClipSettings s;
        s.fadeInSeconds = 0.02;
        s.fadeOutSeconds = 0.05;
        s.gain = track % 7 == 0 ? 2.0f : 1.0f;
        for (int k = 0; k < 4; ++k)
            stageArrangementClip(track, k * 0.25, data, channels, rate, -1, s, 1.0, track % 3 ? 0.0 : 0.3,
                                 track * 4 + k + 1, track % 5 == 0 ? knots : nullptr);
    }
    commitClipList();
    for (int track = 48; track < kTracks; ++track) {
        const int inserts[] = { 100 + track - 48 };
        setChannelSourceAndInserts(track, 0, inserts, 1);
        if (track < 56)
            setChannelRoute(track, kBus, 0);
    }
    const int busInserts[] = { 116 };
    setChannelSourceAndInserts(kBus, 0, busInserts, 1);
    const int returnInserts[] = { 117 };
    setChannelSourceAndInserts(kReturn, 0, returnInserts, 1);
    const int target[] = { kReturn };
    const float level[] = { 0.5f };
    const std::uint8_t pre[] = { 0 };
    setChannelSends(50, target, level, pre, 1, 1);
}

struct Render {
    std::vector<float> out;
    std::vector<float> peakLeft = std::vector<float>(kMaxChannels); // held channel meter peaks
    std::vector<float> peakRight = std::vector<float>(kMaxChannels);
    int allocations = 0;
    std::uint64_t workerItems = 0;
};

/** Renders the session in chunks of `chunk` frames; `between` runs after each chunk. */
Render renderSession(const char* threads, int block, int chunk = 4096, void (*between)(int chunkIndex) = nullptr)
{
    ::setenv("MORVELLAN_MIX_THREADS", threads, 1);
    installEffects(); // fresh effect state
    for (int c = 48; c <= kReturn; ++c)
        setChannelCostNs(c, 5000.0f); // the channel levels go to the workers from the first block
    // A stopped device block of `block` frames sets the render's block.
    std::vector<float> device(2 * static_cast<std::size_t>(block));
    audioCallback(nullptr, device.data(), static_cast<unsigned long>(block), nullptr, 0, nullptr);
    Render r;
    const std::uint64_t itemsBefore = workerItemCount();
    EXPECT_TRUE(beginOfflineRender(0.0, 1.0, 0.0, false));
    EXPECT_EQ(offlineRenderBlockFrames(), static_cast<std::uint32_t>(block));
    std::vector<float> frames(2 * static_cast<std::size_t>(chunk));
    takeChannelSidePeaks(r.peakLeft.data(), r.peakRight.data(), kMaxChannels); // clears the held peaks
    g_callbackAllocations = 0;
    for (int index = 0;; ++index) {
        const int n = renderOffline(frames.data(), chunk);
        if (n < 1)
            break;
        r.out.insert(r.out.end(), frames.begin(), frames.begin() + 2 * n);
        if (between)
            between(index);
    }
    r.allocations = g_callbackAllocations.load();
    takeChannelSidePeaks(r.peakLeft.data(), r.peakRight.data(), kMaxChannels);
    finishOfflineRender();
    r.workerItems = workerItemCount() - itemsBefore;
    return r;
}

} // namespace

TEST(OfflineSpread, sixtyFourTracksRenderBitIdenticalWithOneAndEightThreads)
{
    ::setenv("XDG_STATE_HOME", (testsupport::sandboxDir() + "/state").c_str(), 1);
    ::unsetenv("MORVELLAN_OFFLINE_BLOCK");
    audiodev::startRenderOnly(48000, 512);
    setMasterVolume(1.0f);
    buildSession();
    for (const int block : { 512, 2048 }) {
        SCOPED_TRACE(block);
        const Render serial = renderSession("1", block);
        const std::uint64_t dispatches = graphState().parallelDispatches;
        const Render parallel = renderSession("8", block);
        EXPECT_EQ(serial.workerItems, 0u);
        EXPECT_GT(parallel.workerItems, 0u) << "clip ranges and channel batches ran on the workers";
        EXPECT_GT(graphState().parallelDispatches, dispatches) << "channel levels went to the workers";
        EXPECT_EQ(parallel.allocations, 0) << "the callback or a worker allocated";
        EXPECT_EQ(serial.allocations, 0);
        ASSERT_EQ(serial.out.size(), 2u * 48000u);
        ASSERT_EQ(parallel.out.size(), serial.out.size());
        EXPECT_EQ(std::memcmp(serial.out.data(), parallel.out.data(), sizeof(float) * serial.out.size()), 0);
        EXPECT_EQ(serial.peakLeft, parallel.peakLeft) << "the channel meters see the same peaks";
        EXPECT_EQ(serial.peakRight, parallel.peakRight);
        EXPECT_GT(serial.peakLeft[kTracks - 17], 0.0f) << "a direct-path track's meter moved";
        float peak = 0.0f;
        for (float s : serial.out)
            peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.1f) << "the session makes sound";
    }
    stopMixWorkers();
}

// Eight threads render the clips of the blocks ahead while the render goes on; a mixer
// change that lands on one of those blocks must still sound from the block it lands on,
// also when it lands on every block.
TEST(OfflineSpread, mixerChangesBetweenBlocksSoundAtTheSameFrameWithOneAndEightThreads)
{
    ::setenv("XDG_STATE_HOME", (testsupport::sandboxDir() + "/state").c_str(), 1);
    ::unsetenv("MORVELLAN_OFFLINE_BLOCK");
    audiodev::startRenderOnly(48000, 512);
    setMasterVolume(1.0f);
    buildSession();
    constexpr int kTrack = 3; // on the direct path
    struct Case {
        const char* name;
        int chunk;
        void (*change)(int chunkIndex);
    };
    // Chunks of three blocks: the changes fall inside the blocks rendered ahead.
    const Case cases[] = {
        { "volume", 3 * 512, [](int i) { setChannelVolume(kTrack, i == 0 ? 0.9f : i == 2 ? 0.1f : 0.4f); } },
        { "pan", 3 * 512,
          [](int i) { setChannelPan(kTrack, i == 0 ? -1.0f : i == 2 ? 0.6f : (kTrack % 9 - 4) / 4.0f); } },
        { "mute", 3 * 512, [](int i) { setChannelMuted(kTrack, i == 0 || i == 4); } },
        { "volume on every block", 512,
          [](int i) { setChannelVolume(kTrack, i < 0 ? 0.4f : i % 2 ? 0.3f : 0.5f + 0.001f * static_cast<float>(i)); } },
    };
    const Render unchanged = renderSession("1", 512, 3 * 512);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Render serial = renderSession("1", 512, c.chunk, c.change);
        c.change(-1);
        const Render parallel = renderSession("8", 512, c.chunk, c.change);
        c.change(-1);
        ASSERT_EQ(serial.out.size(), 2u * 48000u);
        ASSERT_EQ(parallel.out.size(), serial.out.size());
        EXPECT_NE(std::memcmp(serial.out.data(), unchanged.out.data(), sizeof(float) * serial.out.size()), 0)
            << "the change is heard";
        EXPECT_EQ(std::memcmp(serial.out.data(), parallel.out.data(), sizeof(float) * serial.out.size()), 0);
        EXPECT_EQ(parallel.allocations, 0);
    }
    stopMixWorkers();
}

// More clips sound at once than the workers' blocks ahead hold: every one is still heard.
TEST(OfflineSpread, aBlockOfMoreClipsThanTheBlocksAheadHoldRendersEveryClip)
{
    ::setenv("XDG_STATE_HOME", (testsupport::sandboxDir() + "/state").c_str(), 1);
    ::unsetenv("MORVELLAN_OFFLINE_BLOCK");
    audiodev::startRenderOnly(48000, 512);
    setMasterVolume(1.0f);
    fakebe::install();
    setChannelCount(kTracks);
    for (int track = 0; track < kTracks; ++track) {
        setChannelVolume(track, 0.05f);
        setChannelSourceAndInserts(track, 0, nullptr, 0);
        setChannelRoute(track, -1, 0);
        setChannelSends(track, nullptr, nullptr, nullptr, 0, 0);
    }
    auto render = [](const char* threads, int clips) {
        beginClipListUpdate();
        for (int k = 0; k < clips; ++k) {
            auto data = enginetest::sineData(48000, 100.0 + k, 0.05, 12000, 1);
            stageArrangementClip(k % kTracks, 0.001 * (k % 7), data, 1, 48000, -1, ClipSettings {}, 1.0, 0.0, k + 1,
                                 nullptr);
        }
        commitClipList();
        return renderSession(threads, 512).out;
    };
    const std::vector<float> serial = render("1", 300);
    const std::vector<float> parallel = render("8", 300);
    ASSERT_EQ(parallel.size(), serial.size());
    EXPECT_EQ(std::memcmp(serial.data(), parallel.data(), sizeof(float) * serial.size()), 0);
    EXPECT_NE(render("8", 299), parallel) << "the last clip is heard";
    clearArrangementClips();
    stopMixWorkers();
}

TEST(OfflineSpread, anAllocationOnAMixWorkerIsCounted)
{
    ::setenv("MORVELLAN_MIX_THREADS", "4", 1);
    startMixWorkers(4);
    static std::atomic<int> onWorkers { 0 };
    static std::atomic<int> entered { 0 };
    onWorkers = 0;
    entered = 0;
    static std::int32_t items[4] = { 0, 1, 2, 3 };
    auto item = [](void*, int, int threadIndex) {
        // Hold every item until a second thread has one, so a worker surely runs some.
        entered.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (entered.load() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        if (threadIndex > 0) {
            int* volatile p = new int(1);
            delete p;
            onWorkers.fetch_add(1);
        }
    };
    g_callbackAllocations = 0;
    runItemsParallel(mixWorkerPool(), item, nullptr, items, 4, nullptr, nullptr);
    EXPECT_GT(onWorkers.load(), 0);
    EXPECT_EQ(g_callbackAllocations.load(), onWorkers.load());
    stopMixWorkers();
}

TEST(OfflineSpread, theRenderUsesTheThreadOptionOrEveryCore)
{
    struct Case {
        const char* option; // null: unset
        int threads;        // -1: the physical cores
    };
    const Case cases[] = { { nullptr, -1 }, { "auto", -1 }, { "1", 1 }, { "0", 1 }, { "8", 8 }, { "40", 16 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option ? c.option : "unset");
        if (c.option)
            ::setenv("MORVELLAN_MIX_THREADS", c.option, 1);
        else
            ::unsetenv("MORVELLAN_MIX_THREADS");
        const int want = c.threads < 0 ? std::clamp(physicalCoreCount(), 1, 16) : c.threads;
        EXPECT_EQ(offlineMixThreadCount(), want);
    }
    // The live setting stays with the pool outside renders.
    ::setenv("XDG_STATE_HOME", (testsupport::sandboxDir() + "/state").c_str(), 1);
    audiodev::startRenderOnly(48000, 512);
    ::setenv("MORVELLAN_MIX_THREADS", "2", 1);
    startMixWorkers(2);
    ::setenv("MORVELLAN_MIX_THREADS", "6", 1);
    EXPECT_EQ(mixWorkerPool().yieldWhileSpinning.load(), 0) << "live workers spin without yielding";
    ASSERT_TRUE(beginOfflineRender(0.0, 0.05, 0.0, false));
    EXPECT_EQ(mixThreadsInUse(), 6);
    EXPECT_EQ(mixWorkerPool().yieldWhileSpinning.load(), 1);
    std::vector<float> out(2 * 4096);
    while (renderOffline(out.data(), 4096) > 0) {
    }
    finishOfflineRender();
    EXPECT_EQ(mixThreadsInUse(), 2);
    EXPECT_EQ(mixWorkerPool().yieldWhileSpinning.load(), 0);
    stopMixWorkers();
}
