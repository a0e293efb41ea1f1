// The device layer on the installed PortAudio: no device at all, and JACK's
// dummy back end as a real device.

#include "JackServer.h"

#include "../EngineTestSupport.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

using namespace devtest;

namespace {

// Waits (bounded) until the callback has run `blocks` more times.
bool blocksAdvance(std::uint64_t blocks, std::chrono::milliseconds limit = std::chrono::milliseconds(3000))
{
    // Counts from the value at the moment of the call, so blocks processed earlier do not help. A
    // false result is also useful: it shows that a stopped stream stays still for the whole limit.
    auto& counter = engine::transportState().processedBlocks;
    const std::uint64_t start = counter.load();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (counter.load() < start + blocks) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Call this only after the engine has started, since the latencies are read from the running
// device at that moment. The rate and block size are fixed, matching the 48000 Hz and the default
// 256-frame period that JackServer::start gives jackd.
std::string expectedJackResult()
{
    char details[160];
    std::snprintf(details, sizeof details, " @ %d Hz, %lu smp (%.1f ms in / %.1f ms out, %.1f ms round trip)", 48000, 256ul,
                  audiodev::inputLatencyMs(), audiodev::outputLatencyMs(), audiodev::roundTripLatencyMs());
    return std::string("Audio Engine Started - system (JACK Audio Connection Kit)") + details;
}

// Runs a server of its own for each test. GoogleTest calls TearDown even after a skip or a failed
// SetUp, so both stop calls must also cope with nothing having been started; JackServer::stop then
// returns at once.
class JackDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!JackServer::available())
            GTEST_SKIP() << "jackd is not installed";
        std::string why;
        ASSERT_TRUE(server.start(&why)) << why;
        // Equal to the server's default period, which the tests then expect as the size of every
        // callback.
        audiodev::setPreferredBlockSize(256);
    }
    void TearDown() override
    {
        // The engine goes first, so that its stream is closed while the server it is connected to
        // still runs.
        audiodev::stopEngine();
        server.stop();
    }
    JackServer server;
};

} // namespace

TEST(NoDevice, StartFailsAndRenderOnlyWorks)
{
    // Has to come before the first start, because JACK clients take the server name from the
    // environment. JackServer::start overwrites the same variables, so the tests with a server are
    // not affected by it.
    useAbsentJackServer();
    EXPECT_EQ(audiodev::startEngine(), "Open stream failed");
    EXPECT_EQ(audiodev::statusText(), "no stream");
    EXPECT_FALSE(audiodev::hasDeviceStream());
    EXPECT_EQ(audiodev::startRenderOnly(44100, 1024), "Audio Engine Started - no device (render only) @ 44100 Hz, 1024 smp");
    // With the render-only engine up, a device start is expected to fail with a different message
    // than the absent server gave.
    EXPECT_EQ(audiodev::startEngine(), "PortAudio init failed");
    audiodev::stopEngine();
}

TEST_F(JackDevice, StartsStopsAndRestarts)
{
    const std::string result = audiodev::startEngine();
    EXPECT_EQ(result, expectedJackResult());
    EXPECT_EQ(audiodev::statusText(), "JACK Audio Connection Kit");
    EXPECT_EQ(engine::sampleRate(), 48000);
    EXPECT_EQ(engine::blockFrames(), 256);
    EXPECT_TRUE(engine::transportState().streamRunning.load());
    // A block of 256 frames at 48000 Hz takes about 5.3 ms, so 20 blocks need about 107 ms of the
    // 3 s allowed.
    EXPECT_TRUE(blocksAdvance(20));
    EXPECT_EQ(engine::lastCallbackFrames(), 256u);

    audiodev::restartDevice();
    EXPECT_EQ(audiodev::resultText(), expectedJackResult());
    EXPECT_EQ(audiodev::deviceChangeCount(), 1u);
    EXPECT_TRUE(blocksAdvance(20));

    audiodev::stopEngine();
    EXPECT_FALSE(audiodev::hasDeviceStream());
    EXPECT_FALSE(engine::transportState().streamRunning.load());
    // A running stream would process about 18 blocks in 100 ms, so even a single one here means
    // that the callback is still active.
    EXPECT_FALSE(blocksAdvance(1, std::chrono::milliseconds(100)));

    const std::string again = audiodev::startEngine();
    EXPECT_EQ(again, expectedJackResult());
    EXPECT_TRUE(blocksAdvance(20));
}

// Overrun counts depend on machine load; their limits live in the benchmarks.
TEST_F(JackDevice, TenSecondsAt256FramesWriteTheStatisticsLine)
{
    const std::string path = std::string(std::getenv("HOME")) + "/device_stats.jsonl";
    setenv("MORVELLAN_CALLBACK_STATS", path.c_str(), 1);
    const std::string result = audiodev::startEngine();
    ASSERT_EQ(result, expectedJackResult());
    // Room for 48000 * 12 / 256 + 64 = 2314 timings. Ten seconds bring about 1875, so the buffer
    // should not fill up before the samples are taken.
    engine::resetCallbackTimings(48000 * 12 / 256 + 64);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const auto samples = engine::takeCallbackTimings();
    // Well below the expected 1875, which leaves room for a slow or loaded machine.
    EXPECT_GT(samples.size(), 1000u);
    for (const auto s : samples)
        ASSERT_EQ(s >> 40, 256u);
    engine::writeCallbackStats(samples, 0);
    std::ifstream in(path);
    std::stringstream line;
    line << in.rdbuf();
    EXPECT_NE(line.str().find("\"over100\":"), std::string::npos) << line.str();
    unsetenv("MORVELLAN_CALLBACK_STATS");
}
