// The output capture rings are copied by the GUI while the callback writes:
// every copied cell holds a value that was written, never a torn one.
#include "engine/callback/MasterStage.h"
#include "engine/meters/Meters.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace engine;

TEST(ScopeRing, copiesWhileTheCallbackWritesSeeOnlyWrittenValues)
{
    setMasterVolume(1.0f);
    std::atomic<bool> stop { false };
    std::thread audio([&] {
        std::vector<float> post(256, 0.0f);
        std::vector<float> out(512);
        std::vector<float> a(256, 0.5f), b(256, 0.25f);
        for (int block = 0; !stop.load(std::memory_order_relaxed) && block < 200000; ++block) {
            OutputBlockPeaks peaks;
            const std::vector<float>& src = block % 2 ? a : b;
            rtMasterStage(src.data(), src.data(), post.data(), post.data(), out.data(), 0, 256, peaks);
        }
    });
    std::vector<float> mid, side;
    int bad = 0;
    for (int copy = 0; copy < 400; ++copy) {
        scopeHistoryPair(mid, side);
        for (std::size_t i = 0; i < mid.size(); ++i) {
            if (mid[i] != 0.0f && mid[i] != 0.5f && mid[i] != 0.25f)
                ++bad;
            if (side[i] != 0.0f)
                ++bad;
        }
        const std::vector<float> one = scopeHistory();
        ASSERT_EQ(one.size(), 4096u);
    }
    stop = true;
    audio.join();
    EXPECT_EQ(bad, 0);
}
