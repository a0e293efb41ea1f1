// A 16-channel offline scene rendered with one and with eight mix threads, and
// the mix workers' claiming, waking and parking.
#include "../CallbackAllocations.h"
#include "../EngineTestSupport.h"
#include "FakeBackend.h"

#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

using enginetest::g_callbackAllocations;

using namespace engine;

namespace {

/** Instruments 1..14, effects from 20 on; sets up the mixer once. */
void buildScene()
{
    fakebe::install();
    for (int c = 1; c < 15; ++c)
        fakebe::makeInstrument(c, 110.0 * c, 0.05f);
    for (int id = 20; id < 40; ++id)
        fakebe::makeEffect(id, 0.9f);
    // Effect 40 is the one with a latency of 512 frames. It makes the delay plan non-trivial: the
    // other lanes must be delayed to stay aligned with channel 3.
    fakebe::makeEffect(40, 1.0f, 512);

    // Channel 0: a bus fed by channels 1 and 2, with a Mid / Side rack.
    EffectRackConfig rack;
    rack.mode = 2;
    rack.chainCount = 2;
    rack.chains[0].ids[0] = 20;
    rack.chains[0].count = 1;
    rack.chains[1].ids[0] = 21;
    rack.chains[1].count = 1;
    rack.chains[1].gain = 0.5f;
    setEffectRack(0, &rack);
    // The bus addresses its rack as if it were an insert, through the rack id base, and has source
    // 0 because it only sums what is routed into it.
    const int busInserts[] = { kRackIdBase };
    setChannelSourceAndInserts(0, 0, busInserts, 1);
    for (int c = 1; c < 15; ++c) {
        // Channel c gets effect 20 + c, so 21 to 34 over the loop. The second entry counts only on
        // channel 3, where the insert count is 2; elsewhere the 0 lies past the count.
        const int inserts[] = { 20 + c, c == 3 ? 40 : 0 };
        setChannelSourceAndInserts(c, c, inserts, c == 3 ? 2 : 1);
    }
    setChannelRoute(1, 0, 0);
    setChannelRoute(2, 0, 0);
    // Channel 3 has the latent insert and a post-fader send to the return 15.
    const int target[] = { 15 };
    const float level[] = { 0.5f };
    const std::uint8_t pre[] = { 0 };
    setChannelSends(3, target, level, pre, 1, 1);
    const int returnInserts[] = { 36 };
    setChannelSourceAndInserts(15, 0, returnInserts, 1);
    setChannelPan(5, -0.5f);

    // A volume lane on channel 4.
    AutomationLaneSpec lane;
    // The two points put the ramp across the whole rendered second, so the automated level keeps
    // moving in each block of both renders.
    lane.kind = 0;
    lane.target = 4;
    lane.endSeconds = 10.0;
    lane.pointCount = 2;
    const AutomationPoint points[] = { { 0.0, 0.0 }, { 1.0, 1.0 } };
    publishAutomationSnapshot(&lane, 1, points, 2);
}

// Renders one second of the scene with the given thread count and returns interleaved stereo.
// Everything with memory is rebuilt first, because the second render must start from the same
// state as the first for a bitwise comparison to mean anything.
std::vector<float> renderScene(const char* threads)
{
    ::setenv("MORVELLAN_MIX_THREADS", threads, 1);
    // The variable has to be set before this call, and it decides the count: "8" gives 8 threads
    // in use although the argument is -1.
    startMixWorkers(-1);
    fakebe::install(); // fresh instrument phases and effect lines
    for (int c = 1; c < 15; ++c)
        fakebe::makeInstrument(c, 110.0 * c, 0.05f);
    for (int id = 20; id < 40; ++id)
        fakebe::makeEffect(id, 0.9f);
    fakebe::makeEffect(40, 1.0f, 512);
    applyDelayCompensation();
    EXPECT_TRUE(beginOfflineRender(0.0, 1.0, 0.0, false));
    std::vector<float> out;
    std::vector<float> chunk(2 * 4096);
    // Reset only after the setup and the begin call, which may allocate. The growth of `out` in
    // the loop does not count either: zero is expected although this thread enlarges it there.
    g_callbackAllocations = 0;
    for (;;) {
        const int n = renderOffline(chunk.data(), 4096);
        if (n < 1)
            break;
        // n is in frames and the chunk is interleaved, hence 2 * n floats; the last chunk may be
        // shorter than 4096 frames.
        out.insert(out.end(), chunk.begin(), chunk.begin() + 2 * n);
    }
    EXPECT_EQ(g_callbackAllocations.load(), 0) << "the callback allocated with " << threads << " mix threads";
    finishOfflineRender();
    return out;
}

} // namespace

TEST(MixScene, sixteenChannelsRenderBitIdenticalWithOneAndEightThreads)
{
    ::setenv("XDG_STATE_HOME", (testsupport::sandboxDir() + "/state").c_str(), 1);
    audiodev::startRenderOnly(48000, 512);
    setMasterVolume(1.0f);
    buildScene();
    const auto serial = renderScene("1");
    EXPECT_EQ(mixThreadsInUse(), 1);
    // Seeded costs send the first multi-channel levels to the workers on any machine.
    for (int c = 0; c < 16; ++c)
        setChannelCostNs(c, 5000.0f);
    const auto parallel = renderScene("8");
    EXPECT_EQ(mixThreadsInUse(), 8);
    // Without this check the comparison could pass by setting one serial render against another.
    EXPECT_GT(graphState().parallelDispatches, 0u) << "some levels went to the workers";
    stopMixWorkers();
    // One second at 48000 stereo frames is 96000 floats.
    ASSERT_EQ(serial.size(), 2u * 48000u);
    ASSERT_EQ(parallel.size(), serial.size());
    // Compares bytes rather than values, so even a last-bit rounding difference from summing in
    // another order would fail.
    EXPECT_EQ(std::memcmp(serial.data(), parallel.data(), sizeof(float) * serial.size()), 0);
    float peak = 0.0f;
    for (float s : serial)
        peak = std::max(peak, std::fabs(s));
    // Two silent renders would also be identical, so the scene must be shown to be audible.
    EXPECT_GT(peak, 0.05f) << "the scene makes sound";
    const std::string log = enginetest::readProgramLog("pdc_log.txt");
    EXPECT_NE(log.find("PDC plan  L_max=512 lanes=16"), std::string::npos) << log;
    EXPECT_NE(log.find("export preroll=512 (pdc=512 master=0)"), std::string::npos) << log;
}

TEST(MixWorkers, threadCountsParkingAndTheSpinOption)
{
    ::unsetenv("MORVELLAN_MIX_THREADS");
    // The count in use includes the calling thread, so one mix thread means no worker threads at
    // all.
    startMixWorkers(1);
    EXPECT_EQ(mixThreadsInUse(), 1);
    EXPECT_EQ(mixWorkerThreadCount(), 0);
    startMixWorkers(40);
    // A request for 40 is capped at 16, the caller and 15 workers. Those 15 are still counted
    // after the smaller requests below.
    EXPECT_EQ(mixThreadsInUse(), 16);
    startMixWorkers(8);
    startMixWorkers(2);
    EXPECT_EQ(mixThreadsInUse(), 2);
    EXPECT_EQ(mixWorkerThreadCount(), 15) << "surplus threads park, they are not ended";
    EXPECT_EQ(requestedMixThreads(), 2);
    startMixWorkers(-1);
    // -1 picks the count from the machine: 4 physical cores give 3 + 1 = 4, 16 cores give 8 + 1 =
    // 9.
    EXPECT_EQ(mixThreadsInUse(), std::clamp(physicalCoreCount() - 1, 0, 8) + 1);
    ::setenv("MORVELLAN_MIX_THREADS", "auto", 1);
    startMixWorkers(3);
    // "auto" in the environment wins over the explicit 3 passed above.
    EXPECT_EQ(mixThreadsInUse(), std::clamp(physicalCoreCount() - 1, 0, 8) + 1);
    stopMixWorkers();
    EXPECT_EQ(mixThreadsInUse(), 1);
    EXPECT_EQ(mixWorkerThreadCount(), 0);
}

TEST(MixWorkers, everyItemRunsExactlyOnceAcrossManyDispatches)
{
    ::setenv("MORVELLAN_MIX_THREADS", "8", 1);
    startMixWorkers(8);
    // Static, so that the lambdas below can reach the counters without a capture; the context
    // pointers passed to the pool are null.
    static std::atomic<int> runs[64];
    for (auto& r : runs)
        r.store(0);
    static std::int32_t items[64];
    for (int i = 0; i < 64; ++i)
        items[i] = i;
    auto item = [](void*, int index, int) { runs[index].fetch_add(1); };
    static std::atomic<int> mainRuns { 0 };
    auto mainList = [](void*) { mainRuns.fetch_add(1); };
    MixWorkerPool& pool = mixWorkerPool();
    for (int d = 0; d < 2000; ++d) {
        // Sizes run from 1 to 64 and start over, so single-item lists and full ones are both
        // dispatched many times.
        const int count = 1 + d % 64;
        runItemsParallel(pool, item, nullptr, items, count, mainList, nullptr);
        if (d % 500 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // let workers fall asleep
    }
    int total = 0;
    for (int i = 0; i < 64; ++i)
        total += runs[i].load();
    int expected = 0;
    for (int d = 0; d < 2000; ++d)
        expected += 1 + d % 64;
    // 31 full cycles of 2080 items and a last run of 1 to 16 (136 items) make 64616.
    EXPECT_EQ(total, expected);
    EXPECT_EQ(mainRuns.load(), 2000);
    // Shows that workers took some of the items and the calling thread did not run them all.
    EXPECT_GT(workerItemCount(), 0u);
    stopMixWorkers();
}
