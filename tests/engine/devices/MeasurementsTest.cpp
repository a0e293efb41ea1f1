// CPU meter, memory, callback timing buffer and the statistics line.

#include "../EngineTestSupport.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// HOME has to be set, because a null result from getenv cannot be turned into a std::string. The
// same path goes into MORVELLAN_CALLBACK_STATS and is read back later.
std::string statsFile()
{
    return std::string(std::getenv("HOME")) + "/callback_stats.jsonl";
}

// A file that cannot be opened reads as an empty string, so a statistics line that was not written
// shows up as a mismatch in the calling test.
std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Packs one callback timing: the frame count sits above bit 40 and the nanoseconds fill the low 40
// bits. The time must stay below 2^40 ns, about 1100 s, or it would spill into the frame count.
std::uint64_t sample(std::uint64_t frames, std::uint64_t ns) { return (frames << 40) | ns; }

// Fields as the CPU test uses them: CPU time used, memory in bytes, wall time, number of cores.
// Both times are in 100 ns units, so 10'000'000 is one second.
engine::CpuReading g_readings[3];
int g_next = 0;
// Hands out the readings in order with no bounds check, so at most three reads may happen while
// this source is installed.
engine::CpuReading nextReading() { return g_readings[g_next++]; }

} // namespace

TEST(Measurements, StatisticsLineKeysAndExactFiftyPercent)
{
    audiodev::startRenderOnly(48000, 512);
    setenv("MORVELLAN_CALLBACK_STATS", statsFile().c_str(), 1);
    EXPECT_EQ(engine::callbackStatsPath(), statsFile());
    // 480 frames at 48000 Hz last 10 ms, and 5'000'000 ns is 5 ms of work, hence 0.010 seconds and
    // 50 percent.
    engine::writeCallbackStats({ sample(480, 5'000'000) }, 7);
    char expected[512];
    // With a single sample the mean, all percentiles and the maximum coincide. over50 stays 0
    // because exactly 50 percent does not count as over.
    std::snprintf(expected, sizeof expected,
                  "{\"threads\":1,\"setting\":-1,\"block\":%u,\"callbacks\":1,\"seconds\":0.010,\"bodyMs\":5.00,"
                  "\"meanPct\":50.00,\"p50Pct\":50.00,\"p95Pct\":50.00,\"p99Pct\":50.00,\"maxPct\":50.00,"
                  "\"workerItems\":7,\"over50\":0,\"over100\":0,\"worstAtFraction\":0.000}\n",
                  engine::offlineRenderBlockFrames());
    EXPECT_EQ(readAll(statsFile()), expected);
    // Nothing without samples or with zero-frame samples only.
    engine::writeCallbackStats({}, 0);
    engine::writeCallbackStats({ sample(0, 100) }, 0);
    EXPECT_EQ(readAll(statsFile()), expected);
    unsetenv("MORVELLAN_CALLBACK_STATS");
    engine::writeCallbackStats({ sample(480, 5'000'000) }, 7);
    EXPECT_EQ(readAll(statsFile()), expected);
}

TEST(Measurements, PercentilesOverHundredCalls)
{
    audiodev::startRenderOnly(48000, 512);
    setenv("MORVELLAN_CALLBACK_STATS", statsFile().c_str(), 1);
    std::vector<std::uint64_t> samples;
    for (int p = 1; p <= 100; ++p)
        samples.push_back(sample(480, static_cast<std::uint64_t>(p) * 100'000));   // p percent of 10 ms
    // The order produced by std::shuffle may differ between standard libraries even with a fixed
    // seed, so the position of the slowest call is looked up instead of written down.
    std::mt19937 rng(7);
    std::shuffle(samples.begin(), samples.end(), rng);
    const auto worst = std::find(samples.begin(), samples.end(), sample(480, 10'000'000)) - samples.begin();
    engine::writeCallbackStats(samples, 0);
    const std::string line = readAll(statsFile());
    EXPECT_NE(line.find("\"callbacks\":100,\"seconds\":1.000,"), std::string::npos) << line;
    // The mean of 1 to 100 is 50.5. The percentiles match the sorted values at zero-based indexes
    // 50, 95 and 99, which hold 51, 96 and 100.
    EXPECT_NE(line.find("\"meanPct\":50.50,\"p50Pct\":51.00,\"p95Pct\":96.00,\"p99Pct\":100.00,\"maxPct\":100.00,"),
              std::string::npos)
        << line;
    // The values 51 to 100 lie over 50, which makes 50 calls; the one at exactly 100 percent is
    // not over 100.
    EXPECT_NE(line.find("\"over50\":50,\"over100\":0,"), std::string::npos) << line;
    char where[64];
    // The fraction is the index of the slowest call divided by the number of calls: index 37 would
    // give 0.370.
    std::snprintf(where, sizeof where, "\"worstAtFraction\":%.3f}", static_cast<double>(worst) / 100.0);
    EXPECT_NE(line.find(where), std::string::npos) << line;
    unsetenv("MORVELLAN_CALLBACK_STATS");
}

TEST(Measurements, TimingBufferRecordsCallbacksUpToCapacity)
{
    audiodev::startRenderOnly(48000, 512);
    // Room for three timings while five callbacks run, so the last two have to be dropped.
    engine::resetCallbackTimings(3);
    for (int i = 0; i < 5; ++i)
        enginetest::runCallback(256);
    const auto samples = engine::takeCallbackTimings();
    ASSERT_EQ(samples.size(), 3u);
    for (const auto s : samples)
        EXPECT_EQ(s >> 40, 256u);
    enginetest::runCallback(256);
    EXPECT_EQ(engine::takeCallbackTimings().size(), 3u);   // unpublished: nothing more recorded
}

TEST(Measurements, CpuMeterPercentOfAllCores)
{
    g_readings[0] = { 0, 1000, 10'000'000, 4.0 };
    g_readings[1] = { 5'000'000, 2000, 20'000'000, 4.0 };      // 0.5 s of CPU in 1 s on 4 cores
    g_readings[2] = { 1'000'000, 3000, 30'000'000, 4.0 };      // a host program ended
    engine::setCpuReadingSource(&nextReading);
    // Starts at a value no reading can give, so the 0.0 expected below must really have been
    // written.
    double percent = -1;
    std::uint64_t ws = 0;
    // A null percent pointer fails without using up a reading: the next call still reports the
    // 1000 bytes of the first one.
    EXPECT_FALSE(engine::processCpuUsage(nullptr, &ws));
    ASSERT_TRUE(engine::processCpuUsage(&percent, &ws));
    EXPECT_EQ(percent, 0.0);
    EXPECT_EQ(ws, 1000u);
    ASSERT_TRUE(engine::processCpuUsage(&percent, &ws));
    // 5'000'000 units of CPU over 10'000'000 units of wall time on 4 cores is 5 / (10 * 4), or
    // 12.5 percent.
    EXPECT_DOUBLE_EQ(percent, 12.5);
    ASSERT_TRUE(engine::processCpuUsage(&percent, &ws));
    // The CPU total fell from 5'000'000 to 1'000'000, and the negative difference has to be
    // reported as 0.
    EXPECT_EQ(percent, 0.0);
    engine::setCpuReadingSource(nullptr);
    // The system's own readings.
    ASSERT_TRUE(engine::processCpuUsage(&percent, &ws));
    EXPECT_GT(ws, 0u);
    EXPECT_GT(engine::totalPhysicalMemory(), 0u);
    EXPECT_LE(engine::availablePhysicalMemory(), engine::totalPhysicalMemory());
}

TEST(Measurements, PeakAbs)
{
    const float v[] = { 0.5f, -0.75f, 0.25f };
    EXPECT_EQ(engine::peakAbs(v, 3), 0.75f);
    EXPECT_EQ(engine::peakAbs(v, 0), 0.0f);
    EXPECT_EQ(engine::peakAbs(nullptr, 3), 0.0f);
}
