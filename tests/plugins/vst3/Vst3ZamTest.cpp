// Real VST3 plug-ins of Debian's zam-plugins, loaded in process.

#include "engine/Vst3EngineHooks.h"
#include "plugins/vst3/InProcHost.h"
#include "plugins/vst3/Vst3Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

using namespace vst3host;

namespace {

constexpr const char* kZamComp = "/usr/lib/vst3/ZamComp.vst3";

// The host reached through host() outlives a single test, so each test has to leave it without
// instances. The fixture object itself is new for each test, which starts frame_ at 0 again.
class ZamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp leaves out the test body, but googletest still runs TearDown, so the
        // shutdown there must cope with nothing having been loaded.
        if (!std::filesystem::exists(kZamComp))
            GTEST_SKIP() << "zam-plugins is not installed";
        engine::setProcessing(false);
    }
    void TearDown() override
    {
        // The flag goes off before the shutdown because an instance removed while the engine runs
        // is parked in retired instead of being released.
        engine::setProcessing(false);
        vst3host::shutdownAll();
    }

    /** Renders seconds of a 440 Hz sine through processInChain; returns the output's peak. */
    float render(int id, double seconds, bool addNotes)
    {
        const int block = 256;
        std::vector<float> inL(block), inR(block), outL(block), outR(block);
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        float peak = 0.0f;
        // Only whole blocks are rendered and the rest is cut off: 1.0 s gives 187 blocks (187.5),
        // 0.2 s gives 37 and 0.05 s gives 9.
        const int blocks = static_cast<int>(seconds * 48000 / block);
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < block; ++i) {
                // The phase comes from the running frame count, so the sine continues without a
                // jump from block to block and from one render call to the next.
                inL[static_cast<std::size_t>(i)] =
                    0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * (frame_ + i) / 48000.0));
                inR[static_cast<std::size_t>(i)] = inL[static_cast<std::size_t>(i)];
            }
            engine::BlockTransport t;
            t.blockStartFrame = frame_;
            t.blockFrames = block;
            t.songFrame = frame_;
            t.playing = true;
            engine::setBlockTransport(t);
            // One note-on every 20 blocks makes ten in a second, and a single one in a 0.05 s
            // render. No note-off follows.
            if (addNotes && b % 20 == 0) {
                MidiRingEvent on;
                on.noteOn = 1;
                on.number = 60;
                on.value = 100;
                queueMidiEvent(host(), id, on);
            }
            // The ASSERT macros return without a value and so do not compile in a function that
            // returns float; a failed block is recorded and rendering goes on.
            EXPECT_TRUE(processInChain(host(), id, ins, outs, block, false, nullptr, nullptr));
            for (int i = 0; i < block; ++i) {
                EXPECT_TRUE(std::isfinite(outL[static_cast<std::size_t>(i)]));
                // Only the left channel is measured and checked for finite values.
                peak = std::max(peak, std::fabs(outL[static_cast<std::size_t>(i)]));
            }
            frame_ += block;
            // Counted once the block is done, as retired instances wait for this count to move on.
            engine::countProcessedBlock();
        }
        return peak;
    }

    std::uint64_t frame_ = 0;
};

} // namespace

TEST_F(ZamTest, ZamCompLoadsProcessesTakesParametersAndIsRemoved)
{
    const int id = loadInProcess(host(), kZamComp, -1, 48000.0, nullptr);
    ASSERT_GT(id, 0);
    {
        // findLive returns a bare pointer into the host's instances, so the lock is held for as
        // long as r is read. The scope ends before render is called.
        std::lock_guard<std::recursive_mutex> lock(host().instancesLock);
        InProcInstance* r = findLive(host(), id);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ("ZamComp", r->name);
        EXPECT_TRUE(r->processingReady);
        EXPECT_NE(nullptr, r->controller);
        EXPECT_TRUE(r->separateController);
        EXPECT_GE(r->mainOutputChannels, 1);
    }
    // The input peaks at 0.5, so this asks for a clearly present signal and not for a certain
    // gain.
    EXPECT_GT(render(id, 1.0, true), 0.01f);
    EXPECT_EQ(0, instanceIsInstrument(host(), id)); // its class is in the "Fx" sub-categories

    const int count = parameterCount(host(), id);
    ASSERT_GT(count, 0);
    char name[64];
    std::uint32_t pid = 0;
    // Parameters are listed by index but set by id, so the id of index 0 is fetched here for the
    // call below.
    ASSERT_TRUE(parameterInfo(host(), id, 0, name, sizeof name, &pid, nullptr, nullptr));
    EXPECT_GT(std::strlen(name), 0u);
    EXPECT_TRUE(setParameterFromHost(host(), id, pid, 0.75));
    // The changed parameter may move the level, so only complete silence fails.
    EXPECT_GT(render(id, 0.2, false), 0.0f);

    // Summed into a bus as well.
    std::vector<float> l(256, 0.0f), r(256, 0.0f), wl(256), wr(256), in(256, 0.25f);
    float* ins[2] = {in.data(), in.data()};
    float* dst[2] = {l.data(), r.data()};
    processAdding(host(), ins, dst, wl.data(), wr.data(), 256, nullptr, 0);
    for (float v : l)
        ASSERT_TRUE(std::isfinite(v));

    // Removed while the engine runs: released after two more blocks.
    engine::setProcessing(true);
    EXPECT_TRUE(removeInstance(host(), id));
    EXPECT_FALSE(host().retired.empty());
    engine::countProcessedBlock();
    engine::countProcessedBlock();
    {
        std::lock_guard<std::recursive_mutex> lock(host().instancesLock);
        // Both counted blocks must come before this call, or the instance would still be in
        // retired at the check below.
        reclaimRetired(host());
    }
    EXPECT_TRUE(host().retired.empty());

    // Removed while the engine is stopped: released at once.
    engine::setProcessing(false);
    const int second = loadInProcess(host(), kZamComp, -1, 48000.0, nullptr);
    // Ids keep rising after a removal, so an old id cannot reach a newer instance.
    ASSERT_GT(second, id);
    EXPECT_GT(render(second, 0.1, false), 0.0f);
    EXPECT_TRUE(removeInstance(host(), second));
    EXPECT_TRUE(host().retired.empty());
}

TEST_F(ZamTest, EveryInstalledZamPluginLoadsAndShutsDown)
{
    int loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/vst3")) {
        const std::string path = entry.path().string();
        // rfind with position 0 can match only at the start of the name, so anything without that
        // prefix or without the .vst3 ending is passed over.
        if (entry.path().filename().string().rfind("Za", 0) != 0 || entry.path().extension() != ".vst3")
            continue;
        const int id = loadInProcess(host(), path.c_str(), -1, 48000.0, nullptr);
        EXPECT_GT(id, 0) << path;
        if (id > 0) {
            // The peak is ignored here; the checks inside render are what count. The instance
            // stays loaded, so later plug-ins are loaded beside the earlier ones.
            render(id, 0.05, true);
            ++loaded;
        }
    }
    // Without this the test would pass when the filter matched nothing.
    EXPECT_GT(loaded, 0);
    // TearDown calls this again, so a second shutdown with nothing loaded has to work.
    vst3host::shutdownAll();
    std::vector<std::pair<std::int32_t, std::string>> list;
    appendInstanceList(host(), list);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(vst3host::mustEndAtOnce());
}
