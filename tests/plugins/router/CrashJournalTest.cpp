// Bridged plug-ins killed with their host program come back with the values set
// or reported since their last state: ZamComp in the VST2 and the VST3 host set
// through the engine, the VST2 fixture's own edit, and a second kill during the
// reload.

#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/vst3/InProcHost.h"

#include "engine/Engine.h"
#include "engine/clips/ArrangementClip.h"
#include "engine/graph/PluginBackend.h"
#include "engine/devices/DeviceState.h"
#include "engine/mixer/MixerState.h"
#include "engine/offline/OfflineRender.h"
#include "plugins/PluginStateEntries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace morvellan::plugins;

namespace {

// Rate of the engine, of the clip and of the buffer arithmetic alike: one second is 48000 frames,
// or 96000 interleaved stereo floats.
constexpr int kRate = 48000;
constexpr const char* kZamVst2 = "/usr/lib/vst/ZamComp-vst.so";
constexpr const char* kZamVst3 = "/usr/lib/vst3/ZamComp.vst3";

// Polls every 2 ms. The condition is tested before the clock, so one that already holds returns at
// once. A timeout comes back as false, for the caller to assert on.
bool waitFor(const std::function<bool()>& done, int seconds = 20)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One second of 220 Hz as interleaved stereo, the same value left and right. The peak is 0.25 *
// 32767, rounded to 8192, reached for example at frame 1800 (220 * 1800 / 48000 = 8.25 cycles).
std::shared_ptr<const engine::ClipSampleData> sine()
{
    auto data = std::make_shared<engine::ClipSampleData>();
    data->samples.resize(std::size_t(kRate) * 2);
    for (int i = 0; i < kRate; ++i)
        data->samples[std::size_t(i) * 2] = data->samples[std::size_t(i) * 2 + 1] =
            static_cast<std::int16_t>(std::lround(0.25 * 32767.0 * std::sin(2.0 * M_PI * 220.0 * i / kRate)));
    return data;
}

/** The root mean square of a from frame `from` on, and of a - b. */
std::pair<double, double> rmsAndDifference(const std::vector<float>& a, const std::vector<float>& b, std::size_t from)
{
    double sum = 0, diff = 0;
    // The longer signal's tail is left out, so lengths that differ do not read past either end.
    const std::size_t n = std::min(a.size(), b.size());
    // i steps over single floats, left and right alike: from = 24000 starts at frame 12000, a
    // quarter of a second in.
    for (std::size_t i = from; i < n; ++i) {
        sum += double(a[i]) * a[i];
        diff += double(a[i] - b[i]) * (a[i] - b[i]);
    }
    // With nothing past from, the divisor 1 gives {0, 0} instead of 0 / 0, and a caller's check
    // for a minimum level then fails plainly.
    const double count = double(n > from ? n - from : 1);
    return {std::sqrt(sum / count), std::sqrt(diff / count)};
}

/** One bridged instance as the test sees it: its client's log, host and state. */
struct Bridged
{
    std::int32_t id = 0;
    // Functions rather than values, because the log, the pid and the readiness change while the
    // host is killed and started again.
    std::function<std::vector<std::string>()> log;
    std::function<std::int32_t()> hostPid;
    std::function<bool()> ready;

    // Counts lines, not occurrences: a line that holds the text twice adds one.
    int linesWith(const std::string& text) const
    {
        int n = 0;
        for (const std::string& l : log())
            n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    /** Kills the host and waits for the reload whose log line ends with ending. */
    bool killAndReload(const std::string& ending) const
    {
        // Ends at the parenthesis so that it matches whatever byte and value counts follow. The
        // space after the id keeps id 5 from matching id 50.
        const std::string line = "reload: id=" + std::to_string(id) + " state restored (";
        // Taken before the kill, so that an earlier reload of the same id is not mistaken for the
        // one awaited.
        const int before = linesWith(line);
        const std::int32_t pid = hostPid();
        // A pid of 0 or below must not reach kill: 0 would signal the test's own process group and
        // -1 every process it may signal.
        if (pid <= 0 || ::kill(pid, SIGKILL) != 0)
            return false;
        // A changed pid alone is not enough, since it may read 0 between two hosts; the instance
        // must be ready and a further reload line logged. The ending is looked up after that, in
        // the whole log.
        return waitFor([&] { return hostPid() != pid && ready() && linesWith(line) > before; })
            && linesWith(ending) > 0;
    }
};

// The process object is looked up once and captured by pointer, so it has to outlive the returned
// Bridged. A killed host changes what it reports, not which object is asked.
Bridged vst2Bridged(std::int32_t id)
{
    Vst2OopProcess* p = vst2ProcessOf(id);
    return {id, [p] { return p->logLines(); }, [p] { return p->hostPid(); }, [p, id] { return p->isReady(id); }};
}

// The client, and with it the log and the host pid, is shared by the VST3 instances; the id tells
// them apart in isReady and in the log lines.
Bridged vst3Bridged(std::int32_t id)
{
    Vst3OopProcess& c = vst3OopClient();
    return {id, [&c] { return c.logLines(); }, [&c] { return c.hostPid(); }, [&c, id] { return c.isReady(id); }};
}

// Each test loads a plug-in, puts it on channel 1 with strip, takes a state as the baseline,
// changes something, kills the host and checks what the reloaded instance holds. The offline
// renders between these steps give the plug-in blocks to process.
class CrashJournal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("MORVELLAN_VST3_HOST_EXE", VST3_HOST_EXE, 1);
        ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);
        ::setenv("MORVELLAN_OOP_PIPELINE", "0", 1);
        engine::setSampleRate(kRate);
        audiodev::startRenderOnly(kRate, 512);
        engine::setMasterVolume(1.0f);
        registerPluginBackends();
    }

    // Clips and back ends go before the host processes that serve them. It also runs after a
    // failed ASSERT, so a test may leave its instance loaded.
    void TearDown() override
    {
        engine::clearArrangementClips();
        unregisterPluginBackends();
        vst3OopClient().shutdown();
        for (Vst2OopProcess* p : vst2Processes())
            p->shutdown();
        vst3host::shutdownAll(vst3host::host());
    }

    /** Channel 1 plays a sine through the insert id. */
    static void strip(std::int32_t id)
    {
        // Lets a test call strip again for its next plug-in without a second sine piling up on
        // channel 1.
        engine::clearArrangementClips();
        engine::addAudioClip(1, 0.0, sine(), 2, kRate, -1, {}, 1, 0);
        const int inserts[] = {id};
        engine::setChannelSourceAndInserts(1, 0, inserts, 1);
    }

    /** Renders one second; channel 1's signal. */
    static std::vector<float> render()
    {
        const std::int32_t channels[] = {1};
        engine::setOfflineCaptureChannels(channels, 1);
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(engine::beginOfflineRender(0.0, 1.0, 0.0, false));
        std::vector<float> out, chunk(2 * 4096), stem(2 * 8192);
        // The mix in chunk is dropped; the captured channel is drained after each pull. stem has
        // room for 8192 frames, twice what one pull asks for.
        while (engine::renderOffline(chunk.data(), 4096) > 0) {
            const int got = engine::takeCapturedFrames(1, stem.data(), 8192);
            out.insert(out.end(), stem.begin(), stem.begin() + 2 * got);
        }
        engine::finishOfflineRender();
        engine::setOfflineCaptureChannels(nullptr, 0);
        return out;
    }

    /** ZamComp's Makeup parameter: its VST2 index, or its VST3 id read from an
        in-process instance of the same bundle. */
    static std::int32_t makeupParameter(bool vst3, std::int32_t id)
    {
        // The row is just the position in the list; the index reported for it is what gets
        // returned. A row whose name cannot be read is passed over, and -1 means no match.
        if (!vst3) {
            const std::int32_t rows = oophost::vst2ParameterCount(id);
            for (std::int32_t row = 0; row < rows; ++row) {
                char name[64] = {};
                std::int32_t index = -1;
                double value = 0;
                if (oophost::vst2ParameterName(id, row, name, sizeof name, &index, &value)
                    && std::string(name).find("Makeup") != std::string::npos)
                    return index;
            }
            return -1;
        }
        const std::int32_t probe = loadVst3(kZamVst3, -1, 0);
        std::int32_t found = -1;
        // Stops at the first name containing Makeup. An id of 0x80000000 or above would turn
        // negative in the cast and count as not found.
        for (std::int32_t i = 0; i < oophost::vst3ParameterCount(probe) && found < 0; ++i) {
            char name[64] = {};
            std::uint32_t pid = 0;
            if (oophost::vst3ParameterInfo(probe, i, name, sizeof name, &pid, nullptr, nullptr)
                && std::string(name).find("Makeup") != std::string::npos)
                found = static_cast<std::int32_t>(pid);
        }
        removePluginInstance(probe);
        return found;
    }
};

} // namespace

TEST_F(CrashJournal, AValueSetASecondBeforeAKillIsBackAndHeard)
{
    if (!fs::exists(kZamVst2) || !fs::exists(kZamVst3))
        GTEST_SKIP() << "zam-plugins missing";
    for (const bool vst3 : {false, true}) {
        SCOPED_TRACE(vst3 ? "VST3 host" : "VST2 host");
        const std::int32_t id = vst3 ? loadVst3(kZamVst3, -1, 1) : loadVst2(kZamVst2, -1);
        ASSERT_GT(id, 0);
        const Bridged b = vst3 ? vst3Bridged(id) : vst2Bridged(id);
        ASSERT_TRUE(waitFor(b.ready));
        const std::int32_t makeup = makeupParameter(vst3, id);
        ASSERT_GE(makeup, 0);
        strip(id);
        // Dropped, so that the three renders compared below all come after a first one, which may
        // run at another block size.
        render();
        const std::vector<float> plain = render();
        std::vector<std::uint8_t> state;
        // The baseline for the reload: its size is expected in the log line, and the one value set
        // after it is the "1 values". A 300-byte state gives "state restored (300 bytes, 1
        // values)". A state taken after the move would already hold the new value.
        ASSERT_TRUE(vst3 ? oophost::getVst3State(id, state) : oophost::getVst2State(id, state));

        // The knob moves after the last state (VST2: the host's parameter entry; VST3:
        // the automation entry); a second of play, then the host dies.
        if (vst3)
            engine::setPluginParameterValue(id, makeup, 0.5);
        else
            ASSERT_TRUE(engine::setPluginParamNormalized(id, makeup, 0.5));
        const std::vector<float> moved = render();
        ASSERT_TRUE(b.killAndReload("state restored (" + std::to_string(state.size()) + " bytes, 1 values)"));
        const std::vector<float> reloaded = render();

        // Heard: the move changed the sound, and the reloaded plug-in sounds as before the kill.
        const auto [level, change] = rmsAndDifference(moved, plain, kRate / 2);
        // At a level of 0.1 the move must change the signal by more than 0.02, while the reloaded
        // render may differ by less than 0.0001.
        EXPECT_GT(change, 0.2 * level);
        const auto [movedLevel, difference] = rmsAndDifference(moved, reloaded, kRate / 2);
        EXPECT_GT(movedLevel, 0.01);
        EXPECT_LT(difference, 1e-3 * movedLevel);
        EXPECT_TRUE(removePluginInstance(id));
    }
}

// The value does not pass through the engine's parameter call here, so what comes back after the
// kill rests on the plug-in's own report.
TEST_F(CrashJournal, AnEditThePlugInReportsIsBackAfterAKill)
{
    const std::int32_t id = loadVst2(VST2_FIXTURE_FX, -1);
    ASSERT_GT(id, 0);
    const Bridged b = vst2Bridged(id);
    ASSERT_TRUE(waitFor(b.ready));
    Vst2OopProcess* p = vst2ProcessOf(id);
    strip(id);
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(oophost::getVst2State(id, state));

    // Controller 7 makes the fixture move its own Gain and report it.
    ASSERT_TRUE(p->sendMidi(id, 0xB0, 7, 127, -1));
    // Gives the fixture blocks in which to handle the controller before its host is killed.
    render();
    ASSERT_TRUE(b.killAndReload("state restored (" + std::to_string(state.size()) + " bytes, 1 values)"));
    render();
    std::vector<Vst2ParameterEntry> params;
    ASSERT_TRUE(p->fetchParameterInfo(id, params));
    ASSERT_FALSE(params.empty());
    // Controller value 127 is the top of the MIDI range, hence 1.0.
    EXPECT_NEAR(params[0].value, 1.0, 1e-6);
}

TEST_F(CrashJournal, AHostKilledDuringTheRestoreLeavesTheJournalForTheNextReload)
{
    const std::int32_t id = loadVst2(VST2_FIXTURE_FX, -1);
    ASSERT_GT(id, 0);
    const Bridged b = vst2Bridged(id);
    ASSERT_TRUE(waitFor(b.ready));
    Vst2OopProcess* p = vst2ProcessOf(id);
    strip(id);
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(oophost::getVst2State(id, state));
    ASSERT_TRUE(engine::setPluginParamNormalized(id, 0, 0.9));
    render();

    // The first new host dies as soon as it is there, while it loads and restores.
    const std::int32_t first = b.hostPid();
    // Killed directly, since killAndReload returns once the restore is over, too late for the
    // second kill.
    ASSERT_EQ(0, ::kill(first, SIGKILL));
    std::int32_t second = 0;
    ASSERT_TRUE(waitFor([&] {
        second = b.hostPid();
        // 0 means no new host yet; passing it to kill would hit the test's own process group.
        return second != 0 && second != first;
    }));
    ASSERT_EQ(0, ::kill(second, SIGKILL));
    // Still "1 values": the value set before the first kill has to outlast the host that died
    // while restoring.
    const std::string restored = "reload: id=" + std::to_string(id) + " state restored (" + std::to_string(state.size())
                                 + " bytes, 1 values)";
    ASSERT_TRUE(waitFor([&] {
        const std::int32_t now = b.hostPid();
        return now != 0 && now != second && b.ready() && b.linesWith(restored) > 0;
    }));
    render();
    std::vector<Vst2ParameterEntry> params;
    ASSERT_TRUE(p->fetchParameterInfo(id, params));
    ASSERT_FALSE(params.empty());
    EXPECT_NEAR(params[0].value, 0.9, 1e-6);
}

TEST_F(CrashJournal, AProgramChangeIsKeptByTheNextBackgroundStateAndBackAfterAKill)
{
    const std::int32_t id = loadVst2(VST2_FIXTURE_SYNTH, -1);
    ASSERT_GT(id, 0);
    const Bridged b = vst2Bridged(id);
    ASSERT_TRUE(waitFor(b.ready));
    Vst2OopProcess* p = vst2ProcessOf(id);
    strip(id);
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(oophost::getVst2State(id, state));
    // Searches the raw bytes, as the text sits somewhere inside a binary state.
    const auto holds = [](const std::vector<std::uint8_t>& bytes, const std::string& text) {
        return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
    };
    ASSERT_TRUE(holds(state, "fixture-chunk"));

    // A program change, then six seconds of play: the keeper takes a state meanwhile.
    ASSERT_TRUE(p->sendMidi(id, 0xC0, 5, 0, -1));
    // Real time has to pass, because offline renders alone may finish far sooner than six seconds.
    // No state is requested here, which leaves the taking of it to the keeper.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (std::chrono::steady_clock::now() < end) {
        render();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // " bytes)" matches a line without a value count: "(300 bytes)" fits, "(300 bytes, 1 values)"
    // does not. So the program must have come back within the state itself.
    ASSERT_TRUE(b.killAndReload(" bytes)"));
    ASSERT_TRUE(oophost::getVst2State(id, state));
    EXPECT_TRUE(holds(state, "program 5"));
}
