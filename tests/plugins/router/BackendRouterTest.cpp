// The router and the engine's per-id entries across the five back ends.

#include "plugins/vst3/InProcHost.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/vst3/PluginFaults.h"
#include "tests/plugins/vst3/FaultPluginControl.h"

#include "engine/EngineSettings.h"
#include "engine/Vst3EngineHooks.h"
#include "engine/graph/PluginBackend.h"
#include "engine/instances/PluginId.h"
#include "engine/instances/PluginInstances.h"
#include "plugins/PluginStateEntries.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "tests/plugins/router/BlockPosition.h"
#include "tests/plugins/router/RouterBackends.h"
#include "tests/plugins/clap/TestClapProbe.h"
#include "support/PluginBackendsShutdown.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace morvellan::plugins;

namespace {

// Loads installed and test plug-ins through five hosts and then addresses them by number, through
// the engine's entries for sound, notes, parameters, state and removal. The number's range tells
// which host holds an instance: 1 to 99999 in-process VST3, 100000 to 199999 VST2, 200000 to
// 699999 out-of-process VST3, 810000 to 899999 CLAP and 900000 upward in-house. The fixture starts
// the hosts before a case and shuts them down after it. Cases that need plug-ins which are not
// installed skip themselves.
constexpr const char* kZamVst2 = "/usr/lib/vst/ZamComp-vst.so";
constexpr const char* kZamVst3 = "/usr/lib/vst3/ZamComp.vst3";
constexpr const char* kZamClap = "/usr/lib/clap/ZamComp.clap";
constexpr int kFrames = 512;

class RouterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hosts get the same block size that block() later runs with. The sine is there
        // because an effect fed with silence would give a peak of 0, which play() cannot tell from
        // no answer.
        routertest::startBackends(kFrames);
        routertest::fillSine(input_.data(), kFrames);
    }

    void TearDown() override
    {
        // The crash case and the state-size case leave instances loaded; this shutdown deals with
        // them before the next SetUp starts the hosts again.
        testsupport::shutdownPluginBackends();
    }

    /** One block through the engine's table for id, as the mixer runs it; the output's peak. */
    float block(std::int32_t id, bool* produced = nullptr)
    {
        float peak = 0;
        const bool ok = routertest::runBlock(id, input_.data(), kFrames, clock_, first_, &peak);
        if (produced)
            *produced = ok;
        return ok ? peak : 0.0f;
    }

    /** Blocks until one gives sound (host programs start and answer late); the last peak. */
    float play(std::int32_t id)
    {
        float peak = 0;
        // Ten seconds at most. An instance that stays silent returns 0 and the caller's check
        // fails, instead of the test hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (peak <= 0.0f && std::chrono::steady_clock::now() < deadline) {
            peak = block(id);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return peak;
    }

    static std::vector<std::uint8_t> state(std::int32_t id)
    {
        // The first call, without a buffer, asks for the size; the second fills a buffer of that
        // size. A size of 0 or below, -1 among them, gives an empty vector.
        const std::int32_t size = engine::getPluginState(id, nullptr, 0);
        if (size <= 0)
            return {};
        std::vector<std::uint8_t> blob(static_cast<std::size_t>(size));
        EXPECT_EQ(engine::getPluginState(id, blob.data(), size), size);
        return blob;
    }

    static std::string zamClapId() { return routertest::clapIdIn(kZamClap); }

    std::uint64_t clock_ = 4096;
    bool first_ = true;
    std::array<float, kFrames> input_{};
};

std::string tempFile(const std::string& name, const std::vector<unsigned char>& bytes)
{
    const fs::path p = fs::path(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") / name;
    // The unnamed stream is destroyed at the end of this statement, so the bytes are in the file
    // before its path is returned. An existing file of that name is overwritten.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p.string();
}

} // namespace

// 700000 and 799999 are the ends of the block between the out-of-process VST3 range and 800000.
// Nothing may answer there: a wrong range test would pass the call to a neighbouring host.
TEST_F(RouterTest, ReservedIdsAndUnclaimedIdsAnswerNothing)
{
    for (const std::int32_t id : {700000, 750123, 799999}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(engine::getPluginState(id, nullptr, 0), -1);
        const std::uint8_t bytes[4] = {1, 2, 3, 4};
        EXPECT_FALSE(engine::applyPluginState(id, bytes, 4));
        EXPECT_FALSE(engine::setPluginParamNormalized(id, 0, 0.5));
        EXPECT_FALSE(engine::noteOnLive(id, 60, 100));
        EXPECT_FALSE(engine::noteOffLive(id, 60));
        EXPECT_FALSE(engine::sendControlChange(id, 7, 100));
        EXPECT_EQ(engine::pluginLatency(id, true, kFrames), 0);
        EXPECT_EQ(engine::backendFor(id), nullptr);
        EXPECT_FALSE(removePluginInstance(id));
    }
    // No parameter set for bad values, the out-of-process VST3 range and the pad sampler.
    EXPECT_FALSE(engine::setPluginParamNormalized(0, 0, 0.5));
    EXPECT_FALSE(engine::setPluginParamNormalized(5, 0, std::nan("")));
    EXPECT_FALSE(engine::setPluginParamNormalized(250000, 0, 0.5));
    EXPECT_FALSE(engine::setPluginParamNormalized(800000, 0, 0.5));
    // Ids no back end holds.
    for (const std::int32_t id : {0, -4, 42, 150000, 300000, 820000, 950000})
        EXPECT_EQ(engine::getPluginState(id, nullptr, 0), -1) << id;
}

TEST_F(RouterTest, UnreadableOrForeignBinaryGivesMinusThreeWithTheHeaderLine)
{
    std::vector<unsigned char> elfArm64(64, 0);
    // The ELF magic, then 2 for 64-bit, 1 for little-endian and 1 for the version. The machine
    // number follows at byte 18, low byte first, so 183 fits into that one byte.
    const unsigned char ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::copy(std::begin(ident), std::end(ident), elfArm64.begin());
    elfArm64[18] = 183; // AArch64
    std::vector<unsigned char> peArm64(128, 0);
    peArm64[0] = 'M';
    peArm64[1] = 'Z';
    // Byte 60 of the DOS header holds the offset of the PE signature, 64 here. The signature takes
    // four bytes, so the machine number stands at 68 and 69, low byte first: 0x64, 0xAA is 0xAA64.
    peArm64[60] = 64;
    peArm64[64] = 'P';
    peArm64[65] = 'E';
    peArm64[68] = 0x64;
    peArm64[69] = 0xAA; // ARM64
    const std::vector<std::string> paths = {
        tempFile("arm64.so", elfArm64), tempFile("arm64.dll", peArm64),
        tempFile("text.so", {'h', 'e', 'l', 'l', 'o', '\n'}), tempFile("short.so", {0x7F, 'E', 'L'}),
        (fs::path(std::getenv("HOME")) / "missing.so").string()};
    for (const auto& path : paths) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(loadVst2(path, -1), -3) << path;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Morvellan loadVst2: unsupported/unreadable PE header: " + path + "\n"), std::string::npos)
            << err;
    }
    EXPECT_EQ(loadVst2("", -1), -1);
    // paths[0] alone would give -3, so -1 shows that the second argument is checked before the
    // file is judged.
    EXPECT_EQ(loadVst2(paths[0], -2), -1);
    // 0xC3 starts a two-byte UTF-8 character, but the bracket after it cannot continue one. The
    // path is refused with -2 rather than the -3 for a missing file.
    EXPECT_EQ(loadVst2("bad\xC3(.so", -1), -2);

    // A 64-bit PE header reads as x64 (placement only; the host cannot load it here).
    std::vector<unsigned char> peX64 = peArm64;
    // Machine 0x8664 is x64 and gives 2; 0x014C below is 32-bit x86 and gives 1.
    peX64[68] = 0x64;
    peX64[69] = 0x86;
    EXPECT_EQ(vst2FileArch(tempFile("x64.dll", peX64)), 2);
    peX64[68] = 0x4C;
    peX64[69] = 0x01;
    EXPECT_EQ(vst2FileArch(tempFile("x86.dll", peX64)), 1);
}

TEST_F(RouterTest, ClassReferencesAndTheOutOfProcessDefault)
{
    std::uint8_t cid[16] = {};
    // 32 hex digits fill the 16 bytes in the order they are written, so the last pair, 0F, ends up
    // in cid[15]. The vst3: prefix may be left out, as the next reference shows.
    EXPECT_TRUE(parseVst3ClassReference("vst3:000102030405060708090A0B0C0D0E0F", cid));
    EXPECT_EQ(cid[0], 0);
    EXPECT_EQ(cid[15], 15);
    EXPECT_TRUE(parseVst3ClassReference("ffffffffffffffffffffffffffffffff", cid));
    EXPECT_EQ(cid[3], 0xFF);
    EXPECT_FALSE(parseVst3ClassReference("vst3:0001", cid));
    EXPECT_FALSE(parseVst3ClassReference("zz0102030405060708090A0B0C0D0E0F", cid));

    ::unsetenv("MORVELLAN_USE_OOP_VST3");
    // Without the variable the argument decides. With it set, 1 wins over false and 0 wins over
    // true in the two calls below.
    initVst3OutOfProcessDefault(true);
    EXPECT_TRUE(engine::vst3OutOfProcessDefault());
    ::setenv("MORVELLAN_USE_OOP_VST3", "1", 1);
    initVst3OutOfProcessDefault(false);
    EXPECT_TRUE(engine::vst3OutOfProcessDefault());
    ::setenv("MORVELLAN_USE_OOP_VST3", "0", 1);
    initVst3OutOfProcessDefault(true);
    EXPECT_FALSE(engine::vst3OutOfProcessDefault());
    ::unsetenv("MORVELLAN_USE_OOP_VST3");
    // The default is shared by the whole process, so it is set to false again for the cases that
    // follow.
    engine::setVst3OutOfProcessDefault(false);
}

TEST_F(RouterTest, FiveBackEndsLoadPlayTakeParametersStateAndRemoval)
{
    const bool dynEq = fs::exists(fs::path(MVP_PLUGIN_DIR) / "MorvellanDynamicEq.mvp");
    if (!fs::exists(kZamVst2) || !fs::exists(kZamVst3) || !fs::exists(kZamClap) || !dynEq)
        GTEST_SKIP() << "zam-plugins or the built dynamic equaliser missing";

    const std::int32_t inHouse = InHousePluginHost::instance().createInstance("morvellan.dynamiceq", -1);
    const std::int32_t clap = ClapHost::createInstance(kZamClap, zamClapId().c_str(), -1);
    const std::int32_t vst2 = loadVst2(kZamVst2, -1);
    // The last argument picks the host: 1 gives an out-of-process id and 0, for the same file, an
    // in-process one, as the range checks below confirm.
    const std::int32_t oop = loadVst3(kZamVst3, -1, 1);
    const std::int32_t inProc = loadVst3(kZamVst3, -1, 0);
    ASSERT_GE(inHouse, 900000);
    ASSERT_GE(clap, 810000);
    ASSERT_LE(clap, 899999);
    ASSERT_GE(vst2, 100000);
    ASSERT_LE(vst2, 199999);
    ASSERT_GE(oop, 200000);
    ASSERT_LE(oop, 699999);
    ASSERT_GE(inProc, 1);
    ASSERT_LE(inProc, 99999);
    EXPECT_TRUE(oophost::isVst2Instance(vst2));
    EXPECT_TRUE(oophost::isVst3Instance(oop));
    EXPECT_FALSE(oophost::isVst3Instance(vst2));

    // zam-plugins' CLAP builds keep no state: the CLAP state goes through our test synth.
    const std::string synthPath = std::string(CLAP_TEST_MODULES) + "/TestClapSynth.clap";
    const std::int32_t clapSynth = ClapHost::createInstance(synthPath.c_str(), "org.morvellan.test.synth", -1);
    ASSERT_GE(clapSynth, 810000);
    EXPECT_EQ(engine::getPluginState(clap, nullptr, 0), -1);
    std::vector<std::pair<std::int32_t, std::string>> listed;
    // Both calls append to the same vector, hence the VST2 entry first and the VST3 entry second.
    oophost::listVst2Instances(listed);
    oophost::listVst3Instances(listed);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].first, vst2);
    EXPECT_EQ(listed[1].first, oop);

    const std::int32_t ids[] = {inHouse, clap, vst2, oop, inProc};
    for (const std::int32_t id : ids) {
        SCOPED_TRACE(id);
        // Effects take notes without harm; every back end accepts them through the per-id entries.
        EXPECT_TRUE(engine::noteOnLive(id, 60, 100));
        EXPECT_TRUE(engine::noteOffLive(id, 60));
        EXPECT_GT(play(id), 0.0f);
        if (id == clap)
            continue;

        // State: read with the two-call protocol and applied back (PluginSweepTest moves a
        // parameter and carries it to a fresh instance in every format).
        const std::vector<std::uint8_t> before = state(id);
        ASSERT_FALSE(before.empty());
        // The size query is cached: a second one answers the same size.
        const std::int32_t size = engine::getPluginState(id, nullptr, 0);
        EXPECT_EQ(engine::getPluginState(id, nullptr, 0), size);
        std::vector<std::uint8_t> again(std::size_t(std::max(size, 1)));
        EXPECT_EQ(engine::getPluginState(id, again.data(), size), size);
        EXPECT_TRUE(engine::applyPluginState(id, before.data(), std::int32_t(before.size())));
        EXPECT_GT(play(id), 0.0f);
    }
    const std::vector<std::uint8_t> synthState = state(clapSynth);
    ASSERT_FALSE(synthState.empty());
    EXPECT_TRUE(engine::applyPluginState(clapSynth, synthState.data(), std::int32_t(synthState.size())));
    EXPECT_TRUE(removePluginInstance(clapSynth));

    // Latency through the engine's tables: zam's compressor reports none in any format.
    for (const std::int32_t id : ids)
        EXPECT_EQ(engine::pluginLatency(id, false, kFrames), 0) << id;

    // Parameters: the in-house Output (88), the first parameter of the others.
    EXPECT_TRUE(engine::setPluginParamNormalized(inHouse, 88, 1.5));
    EXPECT_FLOAT_EQ(InHousePluginHost::instance().getParameter(inHouse, 88), [&] {
        morvellan::mvp::ParameterInfo info{};
        InHousePluginHost::instance().parameterInfo(inHouse, 88, info);
        return info.max;
    }());
    EXPECT_TRUE(engine::setPluginParamNormalized(vst2, 0, 0.25));
    // The same call that works for VST2 is refused for the out-of-process VST3 range, whose
    // parameters are not set through this entry.
    EXPECT_FALSE(engine::setPluginParamNormalized(oop, 0, 0.25));
    std::uint32_t clapParam = 0;
    ASSERT_GT(ClapHost::paramCount(clap), 0);
    char name[64];
    double def = 0, mn = 0, mx = 0;
    std::uint32_t flags = 0;
    ASSERT_TRUE(ClapHost::paramInfo(clap, 0, name, sizeof name, &clapParam, &def, &flags, &mn, &mx));
    // Parameters are addressed by the plug-in's own id, which need not equal the index, so it is
    // read from paramInfo first. The in-process VST3 check below does the same.
    EXPECT_TRUE(engine::setPluginParamNormalized(clap, std::int32_t(clapParam), 0.25));
    std::uint32_t vst3Param = 0;
    ASSERT_GT(vst3host::parameterCount(vst3host::host(), inProc), 0);
    ASSERT_TRUE(vst3host::parameterInfo(vst3host::host(), inProc, 0, name, sizeof name, &vst3Param, &def, nullptr));
    EXPECT_TRUE(engine::setPluginParamNormalized(inProc, std::int32_t(vst3Param), 0.25));

    // The VST2 parameter list, cached per id.
    const std::int32_t vst2Count = oophost::vst2ParameterCount(vst2);
    ASSERT_GT(vst2Count, 0);
    const std::int32_t row = oophost::vst2ParameterIndexOf(vst2, 0);
    ASSERT_EQ(row, 0);
    // Room for two characters and the terminator: a longer name has to be cut and still end
    // properly, which strlen confirms with 2.
    char shortName[3];
    std::int32_t index = -1;
    double value = -1;
    ASSERT_TRUE(oophost::vst2ParameterName(vst2, row, shortName, sizeof shortName, &index, &value));
    EXPECT_EQ(std::strlen(shortName), 2u);
    EXPECT_EQ(index, 0);
    double lo = -1, hi = -1;
    bool stepped = true;
    EXPECT_TRUE(oophost::vst2ParameterValues(vst2, row, &lo, &hi, &stepped));
    EXPECT_LT(lo, hi);
    EXPECT_FALSE(oophost::vst2ParameterName(vst2, vst2Count, shortName, sizeof shortName, &index, &value));
    EXPECT_EQ(oophost::vst2ParameterIndexOf(vst2, 9999), -1);
    EXPECT_EQ(oophost::vst2ParameterCount(inProc), 0);
    // In-process VST3 parameter entries refuse the out-of-process ids.
    EXPECT_GT(oophost::vst3ParameterCount(inProc), 0);
    EXPECT_EQ(oophost::vst3ParameterCount(oop), 0);
    EXPECT_EQ(oophost::vst3ParameterCount(vst2), 0);
    // A fresh VST2 state is asked for without waiting and arrives later.
    EXPECT_TRUE(engine::requestFreshVst2State(vst2));
    EXPECT_FALSE(engine::requestFreshVst2State(inProc));
    std::vector<std::uint8_t> saved;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The answer comes from another process, so a result of 0 or below means not yet, and the loop
    // asks again for up to ten seconds.
    while (oophost::takeVst2SavedState(vst2, saved) <= 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(saved.empty());

    // Removal: each id is gone from its back end and answers nothing afterwards.
    for (const std::int32_t id : ids) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(removePluginInstance(id));
        EXPECT_EQ(engine::getPluginState(id, nullptr, 0), -1);
        EXPECT_FALSE(engine::noteOnLive(id, 60, 100));
        // The second removal must report false, since the id no longer belongs to a host.
        EXPECT_FALSE(removePluginInstance(id));
    }
}

TEST_F(RouterTest, EngineRemovalTakesAnInHouseInstanceOffItsHostsList)
{
    if (!fs::exists(fs::path(MVP_PLUGIN_DIR) / "MorvellanDynamicEq.mvp"))
        GTEST_SKIP() << "the built dynamic equaliser is missing";
    InHousePluginHost& host = InHousePluginHost::instance();
    const std::int32_t id = host.createInstance("morvellan.dynamiceq", -1);
    ASSERT_GE(id, 900000);
    auto listed = [&host](std::int32_t which) {
        for (const auto& entry : host.instanceList())
            if (entry.first == which)
                return true;
        return false;
    };
    ASSERT_TRUE(listed(id));
    ASSERT_TRUE(engine::pluginExists(id));
    // Goes through the engine, not through removePluginInstance. The host keeps a list of its own,
    // so the checks below look at both sides.
    engine::removePlugin(id);
    EXPECT_FALSE(engine::pluginExists(id));
    EXPECT_FALSE(listed(id));
    EXPECT_FALSE(host.exists(id));
}

TEST_F(RouterTest, CrashInOneBackEndLeavesTheOthersPlaying)
{
    const bool dynEq = fs::exists(fs::path(MVP_PLUGIN_DIR) / "MorvellanDynamicEq.mvp");
    if (!fs::exists(kZamClap) || !dynEq)
        GTEST_SKIP() << "zam-plugins or the built dynamic equaliser missing";

    // The faulting plug-ins: in-process VST3, CLAP and the VST2 host.
    void* faultSo = ::dlopen(FAULT_PLUGIN_BUNDLE "/Contents/x86_64-linux/FaultPlugin.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(faultSo, nullptr) << ::dlerror();
    // The bundle's library is opened here before the host loads it. The dynamic loader keeps one
    // copy per file, so the switch reached through dlsym is the same one the loaded plug-in reads.
    auto* control = reinterpret_cast<FaultPluginControl* (*)()>(::dlsym(faultSo, "faultPluginControl"))();
    const std::string clapFault = std::string(CLAP_TEST_MODULES) + "/TestClapFault.clap";
    void* clapSo = ::dlopen(clapFault.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(clapSo, nullptr) << ::dlerror();
    auto* probe = reinterpret_cast<TestClapProbe* (*)()>(::dlsym(clapSo, "testclap_probe"))();

    const std::int32_t ipFault = loadVst3(FAULT_PLUGIN_BUNDLE, -1, 0);
    const std::int32_t clFault = ClapHost::createInstance(clapFault.c_str(), "org.morvellan.test.fault.process", -1);
    const std::int32_t v2Fault = loadVst2(VST2_FIXTURE_FX, -1);
    const std::int32_t inHouse = InHousePluginHost::instance().createInstance("morvellan.dynamiceq", -1);
    const std::int32_t clap = ClapHost::createInstance(kZamClap, zamClapId().c_str(), -1);
    ASSERT_GE(ipFault, 1);
    ASSERT_GE(clFault, 810000);
    ASSERT_GE(v2Fault, 100000);
    ASSERT_GE(inHouse, 900000);
    ASSERT_GE(clap, 810000);
    // Sound from all five first: a peak of 0 afterwards then comes from the crash and not from a
    // plug-in that was silent from the start.
    for (const std::int32_t id : {ipFault, clFault, v2Fault, inHouse, clap})
        EXPECT_GT(play(id), 0.0f) << id;

    std::snprintf(control->crash, sizeof control->crash, "%s", "process");
    probe->crashInProcess = 1;
    // The VST2 fixture runs in another process, where a variable set here would have no effect, so
    // a parameter has to trigger its fault.
    EXPECT_TRUE(engine::setPluginParamNormalized(v2Fault, 3, 1.0)); // the fixture faults in process
    Vst2OopProcess* v2Host = vst2ProcessOf(v2Fault);
    ASSERT_NE(v2Host, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // At least six rounds, so that the in-process faults have happened; then on for up to ten
    // seconds until the VST2 host's crash, which occurs in another process, is noticed.
    for (int i = 0; i < 6 || (!v2Host->isCrashed(v2Fault) && std::chrono::steady_clock::now() < deadline); ++i) {
        block(ipFault);
        block(clFault);
        block(v2Fault);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(v2Host->isCrashed(v2Fault));
    EXPECT_TRUE(isPluginFaulted(ipFault));
    EXPECT_EQ(block(ipFault), 0.0f);
    EXPECT_EQ(block(clFault), 0.0f);
    // The others keep playing.
    EXPECT_GT(play(inHouse), 0.0f);
    EXPECT_GT(play(clap), 0.0f);
    // Another instance in the same VST2 host program keeps playing too.
    if (fs::exists(kZamVst2)) {
        const std::int32_t vst2 = loadVst2(kZamVst2, -1);
        ASSERT_GE(vst2, 100000);
        EXPECT_GT(play(vst2), 0.0f);
    }
    // The libraries stay open, as no dlclose follows, so a switch left on would make later users
    // of them crash.
    control->crash[0] = 0;
    probe->crashInProcess = 0;
}

TEST_F(RouterTest, StateSizeQueriesReadTheBackEndOnce)
{
    const std::string synthPath = std::string(CLAP_TEST_MODULES) + "/TestClapSynth.clap";
    void* so = ::dlopen(synthPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(so, nullptr) << ::dlerror();
    // Both instances come from the library opened here, so one probe controls them together.
    auto* probe = reinterpret_cast<TestClapProbe* (*)()>(::dlsym(so, "testclap_probe"))();
    const std::int32_t a = ClapHost::createInstance(synthPath.c_str(), "org.morvellan.test.synth", -1);
    const std::int32_t b = ClapHost::createInstance(synthPath.c_str(), "org.morvellan.test.synth", -1);
    ASSERT_GE(a, 810000);
    ASSERT_GE(b, 810000);

    const std::int32_t size = engine::getPluginState(a, nullptr, 0);
    ASSERT_GT(size, 0);
    // From here on a good answer has to come from the cache, because the plug-in itself would
    // fail.
    probe->stateSaveFails = 1; // any further read of the plug-in fails
    EXPECT_EQ(engine::getPluginState(a, nullptr, 0), size);
    std::vector<std::uint8_t> small(std::size_t(size - 1 > 0 ? size - 1 : 1));
    // A buffer one byte too small gets the needed size back and leaves the cache in place, as the
    // full read after it shows.
    EXPECT_EQ(engine::getPluginState(a, small.data(), size - 1), size);
    std::vector<std::uint8_t> blob(static_cast<std::size_t>(size));
    EXPECT_EQ(engine::getPluginState(a, blob.data(), size), size);
    // The cache is empty now: the next read goes to the plug-in.
    EXPECT_EQ(engine::getPluginState(a, nullptr, 0), -1);

    // A read of another id in between empties the cache.
    probe->stateSaveFails = 0;
    ASSERT_EQ(engine::getPluginState(a, nullptr, 0), size);
    probe->stateSaveFails = 1;
    // The cache holds one id at a time: asking for b drops a's entry even though b's own read
    // fails, so a has to be read again and fails too.
    EXPECT_EQ(engine::getPluginState(b, nullptr, 0), -1);
    EXPECT_EQ(engine::getPluginState(a, nullptr, 0), -1);
    probe->stateSaveFails = 0;

    EXPECT_TRUE(engine::applyPluginState(a, blob.data(), size));
    // No data or a length of 0 is refused, rather than taken as an empty state.
    EXPECT_FALSE(engine::applyPluginState(a, nullptr, 0));
    EXPECT_FALSE(engine::applyPluginState(a, blob.data(), 0));
}
