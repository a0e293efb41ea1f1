// One offline render in which a plug-in crashes in each of in-process VST3, CLAP,
// the VST2 host and the VST3 host: the channels of the other plug-ins come out
// bit-identical to a render without the crashing ones.

#include "plugins/clap/ClapHost.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/vst3/InProcHost.h"
#include "plugins/vst3/PluginFaults.h"
#include "tests/plugins/clap/TestClapProbe.h"
#include "tests/plugins/vst3/FaultPluginControl.h"

#include "engine/Engine.h"
#include "engine/clips/ArrangementClip.h"
#include "engine/devices/DeviceState.h"
#include "engine/mixer/MixerState.h"
#include "engine/offline/OfflineRender.h"
#include "plugins/PluginStateEntries.h"
#include "tests/plugins/router/RouterBackends.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace morvellan::plugins;

namespace {

constexpr int kRate = 48000;
constexpr const char* kZamVst2 = "/usr/lib/vst/ZamComp-vst.so";
constexpr const char* kZamVst3 = "/usr/lib/vst3/ZamComp.vst3";
constexpr const char* kZamClap = "/usr/lib/clap/ZamComp.clap";

// One second of interleaved stereo, the same value on both sides, peaking at about 0.4 * 32767 =
// 13107.
std::shared_ptr<const engine::ClipSampleData> sine(double hz)
{
    auto data = std::make_shared<engine::ClipSampleData>();
    data->samples.resize(std::size_t(kRate) * 2);
    for (int i = 0; i < kRate; ++i)
        data->samples[std::size_t(i) * 2] = data->samples[std::size_t(i) * 2 + 1] =
            static_cast<std::int16_t>(std::lround(0.4 * 32767.0 * std::sin(2.0 * M_PI * hz * i / kRate)));
    return data;
}

// createInstance wants a plug-in id besides the path; it is read from the module rather than
// written down here.
std::string zamClapId()
{
    return routertest::clapIdIn(kZamClap);
}

// Tests the condition before the 20-second deadline and reports a timeout as false, so the caller
// decides how to fail.
bool waitFor(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Channels 1 to 3 carry the kept plug-ins and are captured; channels 4 to 8 carry the crashing
// ones and are heard in no stem. The same kept strips are rendered alone and then beside the
// crashes, and the two sets of stems are compared sample by sample.
class CrashRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("MORVELLAN_VST3_HOST_EXE", VST3_HOST_EXE, 1);
        ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);
        ::setenv("MORVELLAN_OOP_PIPELINE", "0", 1);
        engine::setSampleRate(kRate);
        // ClapHost is told the rate and block size separately; they have to agree with the 48000
        // and 512 given to the engine's device.
        ClapHost::setSampleRate(kRate);
        ClapHost::setMaxBlockSize(512);
        audiodev::startRenderOnly(kRate, 512);
        engine::setMasterVolume(1.0f);
        registerPluginBackends();
    }

    // Also clears away the crashed instances, which the test leaves loaded. The engine's clips and
    // routes go first, then the hosts behind them.
    void TearDown() override
    {
        engine::clearArrangementClips();
        unregisterPluginBackends();
        vst3OopClient().shutdown();
        for (Vst2OopProcess* p : vst2Processes())
            p->shutdown();
        ClapHost::removeAllInstances();
        vst3host::shutdownAll(vst3host::host());
    }

    /** Channel c plays a sine through the insert id. */
    static void strip(int channel, std::int32_t id)
    {
        // Each channel has its own pitch, 110 Hz on channel 1 up to 880 Hz on channel 8, so a
        // swapped stem would not match.
        engine::addAudioClip(channel, 0.0, sine(110.0 * channel), 2, kRate, -1, {}, 1, 0);
        const int inserts[] = {id};
        engine::setChannelSourceAndInserts(channel, 0, inserts, 1);
    }

    /** The three kept plug-ins on channels 1 to 3, loaded fresh. */
    static std::vector<std::int32_t> keptStrips()
    {
        // The ids return in channel order: VST3, VST2, CLAP. Of the three, just the VST2 plug-in
        // is waited for, as it loads in a separate host process.
        const std::int32_t vst3 = loadVst3(kZamVst3, -1, 0);
        const std::int32_t vst2 = loadVst2(kZamVst2, -1);
        const std::int32_t clap = ClapHost::createInstance(kZamClap, zamClapId().c_str(), -1);
        EXPECT_GT(vst3, 0);
        EXPECT_GT(clap, 0);
        // The id is tested first, so a failed load does not go on to look up its process.
        EXPECT_TRUE(vst2 > 0 && waitFor([&] { return vst2ProcessOf(vst2)->isReady(vst2); }));
        strip(1, vst3);
        strip(2, vst2);
        strip(3, clap);
        return {vst3, vst2, clap};
    }

    /** Renders one second; the captured signal of channels 1 to 3. */
    static std::vector<std::vector<float>> render(const std::function<void()>& midway = {})
    {
        // midway, if given, runs once between two pulls on the rendering thread, so its effect
        // falls inside the render and not before it.
        const std::int32_t channels[] = {1, 2, 3};
        engine::setOfflineCaptureChannels(channels, 3);
        EXPECT_TRUE(engine::beginOfflineRender(0.0, 1.0, 0.0, false));
        std::vector<std::vector<float>> stems(3);
        std::vector<float> chunk(2 * 4096), stem(2 * 8192);
        for (int pull = 0;; ++pull) {
            const int n = engine::renderOffline(chunk.data(), 4096);
            if (n < 1)
                break;
            // Drains each captured channel after each pull; got counts frames, hence 2 * got
            // floats.
            for (int c = 0; c < 3; ++c) {
                const int got = engine::takeCapturedFrames(c + 1, stem.data(), 8192);
                stems[std::size_t(c)].insert(stems[std::size_t(c)].end(), stem.begin(), stem.begin() + 2 * got);
            }
            // After the third pull: with full pulls that is 3 * 4096 = 12288 frames, about a
            // quarter of the one-second render, leaving the rest to show any damage.
            if (pull == 2 && midway)
                midway();
        }
        engine::finishOfflineRender();
        engine::setOfflineCaptureChannels(nullptr, 0);
        return stems;
    }
};

} // namespace

TEST_F(CrashRender, ACrashInEveryBackEndLeavesTheOtherChannelsBitIdentical)
{
    if (!fs::exists(kZamVst2) || !fs::exists(kZamVst3) || !fs::exists(kZamClap))
        GTEST_SKIP() << "zam-plugins missing";

    // A session's first render runs at the device's block size and later ones at the
    // size of the last callback (its short final block): both compared renders
    // come after a first one.
    render();
    // The render without the crashing plug-ins.
    std::vector<std::int32_t> kept = keptStrips();
    // The reference stems. The kept plug-ins are then removed and loaded again, because a
    // compressor that remembers earlier signal would not repeat the same samples.
    const std::vector<std::vector<float>> alone = render();
    for (const std::int32_t id : kept)
        EXPECT_TRUE(removePluginInstance(id));
    engine::clearArrangementClips();

    // The same strips again, fresh, beside four plug-ins that crash in the render.
    void* faultSo = ::dlopen(FAULT_PLUGIN_BUNDLE "/Contents/x86_64-linux/FaultPlugin.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(faultSo, nullptr) << ::dlerror();
    // Opening a module that the process loads again yields the same copy, so flags set through
    // this pointer reach the plug-in running in-process. Plug-ins in a host process do not share
    // this memory and are triggered by a parameter, a note or a state instead.
    auto* control = reinterpret_cast<FaultPluginControl* (*)()>(::dlsym(faultSo, "faultPluginControl"))();
    const std::string clapFault = std::string(CLAP_TEST_MODULES) + "/TestClapFault.clap";
    void* clapSo = ::dlopen(clapFault.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(clapSo, nullptr) << ::dlerror();
    auto* probe = reinterpret_cast<TestClapProbe* (*)()>(::dlsym(clapSo, "testclap_probe"))();

    kept = keptStrips();
    const std::int32_t inProcess = loadVst3(FAULT_PLUGIN_BUNDLE, -1, 0);
    const std::int32_t clap = ClapHost::createInstance(clapFault.c_str(), "org.morvellan.test.fault.process", -1);
    const std::int32_t vst2 = loadVst2(VST2_FIXTURE_FX, -1);
    // Two instances of one bundle, as each is to crash in its own way: one while processing, the
    // other while taking a state.
    const std::int32_t hostProcess = loadVst3(OOP_FAULT_PLUGIN_BUNDLE, -1, 1);
    const std::int32_t hostState = loadVst3(OOP_FAULT_PLUGIN_BUNDLE, -1, 1);
    ASSERT_GT(inProcess, 0);
    ASSERT_GT(clap, 0);
    ASSERT_GT(vst2, 0);
    // Both loads ask for the VST3 host, and the test takes an id of 200000 or more as the sign
    // that they got it.
    ASSERT_GE(hostProcess, 200000);
    ASSERT_GE(hostState, 200000);
    Vst3OopProcess& client = vst3OopClient();
    // The triggers below are sent to running instances, so the ones in host processes must have
    // finished loading.
    ASSERT_TRUE(waitFor([&] {
        return vst2ProcessOf(vst2)->isReady(vst2) && client.isReady(hostProcess) && client.isReady(hostState);
    }));
    strip(4, inProcess);
    strip(5, clap);
    strip(6, vst2);
    strip(7, hostProcess);
    strip(8, hostState);

    // Armed after loading and routing, so that the crash falls in the render and not in the setup.
    std::snprintf(control->crash, sizeof control->crash, "%s", "process");
    probe->crashInProcess = 1;
    ASSERT_TRUE(engine::setPluginParamNormalized(vst2, 3, 1.0)); // a null write in its processing
    ASSERT_TRUE(client.sendNoteOn(hostProcess, 1, 100));         // a null write in the host's processing
    const std::vector<std::vector<float>> crashed = render([&] {
        // A state that faults inside the plug-in's setState, in the middle of the render.
        const std::uint8_t bad[] = {'C', 'R', 'S', 'H', 0, 0, 0, 0};
        // The call has to return with a failure rather than hang or take the render down with it.
        EXPECT_FALSE(engine::applyPluginState(hostState, bad, sizeof bad));
    });
    // Disarmed before the teardown, which still deals with these modules in this process.
    control->crash[0] = 0;
    probe->crashInProcess = 0;

    // Without these checks the stems could match simply because a crash did not happen.
    EXPECT_TRUE(isPluginFaulted(inProcess));
    EXPECT_TRUE(vst2ProcessOf(vst2)->isCrashed(vst2));
    EXPECT_TRUE(client.isCrashed(hostProcess));
    EXPECT_TRUE(client.isCrashed(hostState));
    for (std::size_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(c + 1);
        // Equal lengths let the loop below index both signals by the size of one; the next check
        // rules out two empty ones.
        ASSERT_EQ(alone[c].size(), crashed[c].size());
        ASSERT_FALSE(alone[c].empty());
        float peak = 0;
        for (float v : alone[c])
            peak = std::max(peak, std::fabs(v));
        // Two silent channels would also be identical, so the reference must hold real signal.
        EXPECT_GT(peak, 0.01f);
        std::size_t first = 0;
        // Compared with ==, without a tolerance: a single differing float stops the count.
        while (first < alone[c].size() && alone[c][first] == crashed[c][first])
            ++first;
        // The message is built just on failure, when first is a valid index. It counts floats, so
        // first = 2401 is reported as frame 1200.
        EXPECT_EQ(first, alone[c].size()) << "first difference at frame " << first / 2 << ": " << alone[c][first] << " vs "
                                          << (first < crashed[c].size() ? crashed[c][first] : 0.0f);
    }
}
