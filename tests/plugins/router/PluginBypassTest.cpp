// engine::setPluginBypassed across the five back ends: a bypassed instance is
// not processed (the chain passes its input on), and comes back when cleared.

#include "plugins/vst3/InProcHost.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"

#include "engine/EngineSettings.h"
#include "engine/Vst3EngineHooks.h"
#include "engine/graph/PluginBackend.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/router/PluginBypass.h"
#include "support/PluginBackendsShutdown.h"
#include "tests/plugins/router/BlockPosition.h"
#include "tests/plugins/router/RouterBackends.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace morvellan::plugins;

namespace {

constexpr const char* kZamVst2 = "/usr/lib/vst/ZamComp-vst.so";
constexpr const char* kZamVst3 = "/usr/lib/vst3/ZamComp.vst3";
constexpr const char* kZamClap = "/usr/lib/clap/ZamComp.clap";
constexpr int kFrames = 512;

class BypassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        routertest::startBackends(kFrames);
        routertest::fillSine(input_.data(), kFrames);
    }
    void TearDown() override { testsupport::shutdownPluginBackends(); }

    /** One block through the engine's table, as the mixer runs an insert: whether it processed. */
    bool block(std::int32_t id, float* peak = nullptr)
    {
        float ignored = 0;
        return routertest::runBlock(id, input_.data(), kFrames, clock_, first_, peak ? peak : &ignored);
    }

    /** Blocks until one gives sound (host programs answer late). */
    bool sounds(std::int32_t id)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            float peak = 0;
            if (block(id, &peak) && peak > 0.0f)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    static std::string zamClapId() { return routertest::clapIdIn(kZamClap); }

    std::uint64_t clock_ = 4096;
    bool first_ = true;
    std::array<float, kFrames> input_{};
};

} // namespace

TEST_F(BypassTest, EachBackEndStopsProcessingABypassedInstanceAndResumesIt)
{
    const bool dynEq = fs::exists(fs::path(MVP_PLUGIN_DIR) / "MorvellanDynamicEq.mvp");
    if (!fs::exists(kZamVst2) || !fs::exists(kZamVst3) || !fs::exists(kZamClap) || !dynEq)
        GTEST_SKIP() << "zam-plugins or the built dynamic equaliser missing";

    const std::int32_t ids[] = {
        InHousePluginHost::instance().createInstance("morvellan.dynamiceq", -1),
        ClapHost::createInstance(kZamClap, zamClapId().c_str(), -1),
        loadVst2(kZamVst2, -1),
        loadVst3(kZamVst3, -1, 1),
        loadVst3(kZamVst3, -1, 0),
    };
    for (const std::int32_t id : ids) {
        SCOPED_TRACE(id);
        ASSERT_GT(id, 0);
        ASSERT_TRUE(sounds(id));
        engine::setPluginBypassed(id, true);
        // A few blocks: none is processed while the flag is set (the pipelined hosts included).
        for (int i = 0; i < 8; ++i)
            EXPECT_FALSE(block(id)) << "block " << i;
        engine::setPluginBypassed(id, false);
        EXPECT_TRUE(sounds(id));
    }
    // Bypassing one instance leaves another of the same plug-in playing.
    engine::setPluginBypassed(ids[4], true);
    EXPECT_TRUE(sounds(ids[3]));
    EXPECT_FALSE(block(ids[4]));
    engine::setPluginBypassed(ids[4], false);
    for (const std::int32_t id : ids)
        EXPECT_TRUE(removePluginInstance(id)) << id;
}

TEST_F(BypassTest, ReservedUnknownAndRemovedIdsAreIgnored)
{
    for (const std::int32_t id : {0, -5, 700000, 799999, 12345, 150000, 300000, 850000, 950000}) {
        SCOPED_TRACE(id);
        engine::setPluginBypassed(id, true);
        engine::setPluginBypassed(id, false);
        EXPECT_FALSE(block(id));
    }
    // A fresh instance that happens to reuse nothing starts unbypassed.
    if (!fs::exists(fs::path(MVP_PLUGIN_DIR) / "MorvellanDynamicEq.mvp"))
        GTEST_SKIP() << "the built dynamic equaliser missing";
    const std::int32_t a = InHousePluginHost::instance().createInstance("morvellan.dynamiceq", -1);
    engine::setPluginBypassed(a, true);
    ASSERT_TRUE(removePluginInstance(a));
    const std::int32_t b = InHousePluginHost::instance().createInstance("morvellan.dynamiceq", -1);
    ASSERT_GT(b, 0);
    EXPECT_TRUE(sounds(b));
    EXPECT_TRUE(removePluginInstance(b));
}
