// The x64 host program with Debian's VST2 plug-ins (skipped when they are not
// installed): one effect through LOAD, blocks, state and UNLOAD; probes; and every
// installed plug-in loaded, processed and unloaded, in shards that run in parallel.

#include "tests/hosts/vst2/Vst2FakeParent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace hostproto;

namespace {

const char* const kZamComp = "/usr/lib/vst/ZamComp-vst.so";
const char* const kKars = "/usr/lib/vst/Kars-vst.so";
// Serves as both the number of test instances and the stride through the plug-in list. The two
// must agree, or plug-ins would be left out or walked twice.
constexpr int kShards = 8;

bool exists(const char* p)
{
    return std::filesystem::exists(p);
}

// Uses the error-code forms for the folder check and the walk, so a missing folder gives an empty
// list and a failing step ends the walk with what was found so far. The result is sorted because
// directory order is unspecified, and shards in separate processes must index the same list.
std::vector<std::string> installedPlugins()
{
    std::vector<std::string> out;
    std::error_code ec;
    if (!std::filesystem::is_directory("/usr/lib/vst", ec))
        return out;
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/lib/vst", ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (it->is_regular_file(ec) && it->path().extension() == ".so")
            out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Returns the host's exit code, or -1 when it could not be started or ran longer than 30 seconds.
int probe(const std::string& plugin, const std::string& idFile)
{
    platform::ChildProcess p = platform::ChildProcess::spawn(VST2_HOST_X64, {"--probe", plugin, "--id-out", idFile});
    if (!p.isValid() || !p.waitForExit(30000))
        return -1;
    return static_cast<int>(p.exitCode());
}

} // namespace

TEST(Vst2RealPlugins, ZamCompProcessesAndKeepsItsState)
{
    if (!exists(kZamComp))
        GTEST_SKIP() << kZamComp << " is not installed";
    Vst2FakeParent parent(VST2_HOST_X64);
    ASSERT_TRUE(parent.start());
    Vst2TestBlock* blk = parent.createBlock(100000);
    ASSERT_NE(blk, nullptr);
    ASSERT_TRUE(parent.load(100000, kZamComp, *blk)) << parent.logText();
    for (std::uint64_t s = 1; s <= 3; ++s) {
        blk->submit(s, 512);
        ASSERT_TRUE(blk->waitDone(s));
        // The peaks of both channels are added, so sound in either one is enough.
        EXPECT_GT(blk->peak(s, 0) + blk->peak(s, 1), 0.0f) << s;
    }
    // Asserted, because the LOADSTATE that follows needs a saved state to read.
    ASSERT_EQ(parent.command(*blk, "SAVESTATE 100000"), 0);
    EXPECT_EQ(parent.command(*blk, "LOADSTATE 100000"), 0);
    ASSERT_TRUE(parent.send("UNLOAD 100000"));
    EXPECT_TRUE(parent.waitLog("UNLOAD id=100000"));
    EXPECT_EQ(parent.closeAndWait(), 0);
}

TEST(Vst2RealPlugins, ProbeTellsInstrumentsFromEffects)
{
    if (!exists(kZamComp) || !exists(kKars))
        GTEST_SKIP() << "Kars or ZamComp is not installed";
    // The process id keeps test processes that run at the same time from sharing one file.
    const std::string idFile = hostTempFolder() + "vst2realprobe_" + std::to_string(::getpid()) + ".id";
    // A file left from an earlier run could otherwise pass for this probe's result.
    std::filesystem::remove(idFile);
    // Exit code 10 stands for an instrument and 11 for an effect.
    EXPECT_EQ(probe(kKars, idFile), 10);
    const std::string id = readTextFile(idFile);
    EXPECT_EQ(id.size(), 8u);
    EXPECT_NE(id, "00000000");
    EXPECT_EQ(probe(kZamComp, idFile), 11);
    std::filesystem::remove(idFile);
}

class Vst2AllPlugins : public ::testing::TestWithParam<int>
{
};

// One host process serves the whole shard, so each plug-in also has to work after the ones before
// it were loaded and unloaded.
TEST_P(Vst2AllPlugins, EveryInstalledPluginLoadsProcessesAndUnloads)
{
    const std::vector<std::string> all = installedPlugins();
    if (all.empty())
        GTEST_SKIP() << "no VST2 plug-ins are installed in /usr/lib/vst";
    Vst2FakeParent parent(VST2_HOST_X64);
    ASSERT_TRUE(parent.start());
    std::int32_t id = 100000;
    int walked = 0;
    int skipped = 0;
    // With 8 shards, shard 2 takes entries 2, 10, 18 and so on. The id advances in the loop
    // header, so a skipped file uses one up too and no block id repeats.
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < all.size(); i += kShards, ++id) {
        const std::string& path = all[i];
        Vst2TestBlock* blk = parent.createBlock(id);
        ASSERT_NE(blk, nullptr);
        if (!parent.load(id, path, *blk, 60000)) {
            // Support libraries beside the plug-ins (lsp-plugins' core) have no entry point.
            const std::string log = parent.logText();
            // The log keeps growing across plug-ins. Searching backwards finds this path's latest
            // load attempt, and the next search starts there so that an earlier file's message
            // cannot excuse this one.
            const std::size_t at = log.rfind("load: LoadLibrary " + path);
            ASSERT_NE(at, std::string::npos) << path << "\n" << log;
            ASSERT_NE(log.find("load: no VSTPluginMain/main export", at), std::string::npos) << path << "\n" << log;
            ++skipped;
            continue;
        }
        blk->submit(1, 256);
        EXPECT_TRUE(blk->waitDone(1, 20000)) << path;
        EXPECT_EQ(blk->state(), 1) << path;
        ASSERT_TRUE(parent.send("UNLOAD " + std::to_string(id)));
        ASSERT_TRUE(parent.waitLog("UNLOAD id=" + std::to_string(id), 30000)) << path;
        ++walked;
    }
    // Checked once at the end, since the log covers every plug-in this shard loaded.
    EXPECT_EQ(parent.logText().find("FAULTED"), std::string::npos) << parent.logText();
    EXPECT_EQ(parent.closeAndWait(30000), 0);
    std::printf("shard %d: %d plug-ins walked, %d files without an entry point (of %zu)\n", GetParam(), walked,
                skipped, all.size());
}

// The range excludes its end, so the parameters are 0 to 7.
INSTANTIATE_TEST_SUITE_P(Shards, Vst2AllPlugins, ::testing::Range(0, kShards));
