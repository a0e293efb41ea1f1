// The host program as a process: one-shot modes, exit codes, the pipe's peer check
// and a served instance.

#include "hosts/common/HostProtocol.h"
#include "platform/ChildProcess.h"
#include "platform/LocalSocket.h"
#include "tests/hosts/FakeParentBlock.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

// Starts the real host executable and judges it from outside, by exit code, written files and
// behaviour on its pipe. The one-shot modes go through run(), which blocks until the process ends.
// The serve test spawns the host itself, connects to its pipe, sends a LOAD line and exchanges
// audio through a shared block. Closing the socket is what ends that host.
const std::string kExe = VST3_HOST_EXE;
const std::string kBundle = OOP_FAULT_PLUGIN_BUNDLE;
constexpr const char* kZamComp = "/usr/lib/vst3/ZamComp.vst3";

/** Runs the host program to its end (at most 20 s); its exit code. */
std::uint32_t run(const std::vector<std::string>& args)
{
    platform::ChildProcess child = platform::ChildProcess::spawn(kExe, args);
    // This value and the one used after a timeout differ from the exit codes the tests expect, so
    // neither can pass for a real answer.
    if (!child.isValid())
        return 0xFFFFFFFFu;
    if (!child.waitForExit(20000)) {
        child.terminate(0xEEEEu);
        // The exit code is read after this second wait, once the killed process has had time to
        // end.
        child.waitForExit(5000);
    }
    return child.exitCode();
}

std::string out(const char* name)
{
    return testsupport::sandboxDir() + "/" + name;
}

} // namespace

TEST(HostProgram, ClassListOfZamCompIsOneLine)
{
    if (!std::filesystem::exists(kZamComp))
        GTEST_SKIP() << "zam-plugins is not installed";
    const std::string file = out("zam.tsv");
    EXPECT_EQ(0u, run({"--classes", kZamComp, file}));
    // One tab-separated line: the class id as 32 hex digits, then name, subcategories and vendor.
    EXPECT_EQ("2046504473616C63504D435A00000000\tZamComp\tFx|Dynamics|Mono\tDamien Zammit\n", readWholeFile(file));
    EXPECT_FALSE(std::filesystem::exists(file + ".part"));
    // A bundle that loads answers the probe with 11, not 0; a missing one gives 2.
    EXPECT_EQ(11u, run({"--probe", kZamComp}));
    const std::string timing = out("zam-time.txt");
    EXPECT_EQ(0u, run({"--time-load", kZamComp, timing}));
    const std::string line = readWholeFile(timing);
    ASSERT_FALSE(line.empty());
    EXPECT_NE(std::string::npos, line.find('\t'));
    EXPECT_EQ('\n', line.back());
}

TEST(HostProgram, OneShotModesAnswerWithExitCodes)
{
    const std::string file = out("fault.tsv");
    {
        // Earlier content must be replaced, not appended to.
        std::ofstream old(file);
        old << "old";
    }
    EXPECT_EQ(0u, run({"--classes", kBundle, file}));
    // The tab inside the class name became a blank; the class gives no vendor.
    EXPECT_EQ(readWholeFile(file).substr(32), "\tOop Fault\tFx\tMorvellan Tests\n");
    EXPECT_EQ(11u, run({"--probe", kBundle}));
    EXPECT_EQ(2u, run({"--probe", out("missing.vst3")}));
    EXPECT_EQ(2u, run({"--classes", out("missing.vst3"), out("none.tsv")}));
    EXPECT_FALSE(std::filesystem::exists(out("none.tsv")));
    EXPECT_EQ(2u, run({"--time-load", out("missing.vst3"), out("t.txt")}));
    // Unlike the class list, the timing mode writes its file even when the load fails.
    EXPECT_EQ("fail\t0\n", readWholeFile(out("t.txt")));
    // The pipe option has no value here, so the arguments are incomplete.
    EXPECT_EQ(1u, run({"--host-id", "1", "--pipe"}));
    EXPECT_EQ(10u, run({"--pipe", "/tmp/not-private/x"}));
}

TEST(HostProgram, ServesOnlyItsParentAndEndsWhenThePipeBreaks)
{
    const std::string pipe = hostproto::hostTempFolder() + "MorvellanVST3Pipe_" + std::to_string(::getpid()) + "_1";
    const std::string token = "00112233445566778899aabbccddeeff";
    platform::SpawnOptions options;
    // The token travels in the environment and does not appear among the arguments.
    options.environment.push_back(std::string(hostproto::kHostTokenEnv) + "=" + token);

    // A host started for another parent pid refuses our connection.
    {
        platform::ChildProcess child = platform::ChildProcess::spawn(
            kExe, {"--host-id", "1", "--host-pid", "1", "--pipe", pipe, "--sample-rate", "44100", "--max-block", "2048"},
            options);
        ASSERT_TRUE(child.isValid());
        platform::LocalSocket s;
        // The child needs time to start listening: up to 200 tries, 10 ms apart, give it about two
        // seconds.
        for (int i = 0; i < 200 && !s.isOpen(); ++i) {
            s = platform::LocalSocket::connectTo(pipe);
            if (!s.isOpen())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(s.isOpen());
        // The host drops us at once: the socket breaks without a byte.
        EXPECT_EQ(platform::LocalSocket::Wait::Broken, s.waitReadable(5000));
        // This host must be gone before the next one starts, since both use the same pipe path.
        child.terminate(0);
        child.waitForExit(5000);
    }

    const std::uint32_t me = static_cast<std::uint32_t>(::getpid());
    platform::ChildProcess child = platform::ChildProcess::spawn(
        kExe, {"--host-id", "2", "--host-pid", std::to_string(me), "--pipe", pipe, "--sample-rate", "44100",
               "--max-block", "2048"},
        options);
    ASSERT_TRUE(child.isValid());
    platform::LocalSocket s;
    for (int i = 0; i < 200 && !s.isOpen(); ++i) {
        s = platform::LocalSocket::connectTo(pipe);
        if (!s.isOpen())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(s.isOpen());
    FakeParentBlock block;
    // The block has to exist before LOAD is sent, because the host opens it while handling that
    // line.
    ASSERT_TRUE(block.create(me, 200000, token));
    // On the pipe a newline ends the command.
    const std::string line = "LOAD 200000 48000 256 " + kBundle + "\n";
    ASSERT_TRUE(s.sendAll(line.data(), line.size()));
    // The load runs in the other process, so the state has to be waited for.
    ASSERT_TRUE(block.waitFor([&] { return block.state() != hostproto::kStateLoading; }));
    ASSERT_EQ(hostproto::kStateReady, block.state());
    ASSERT_TRUE(block.requestBlock(128, 0.5f));
    EXPECT_FLOAT_EQ(0.25f, block.b->output[0][5]);

    // No quit command is sent; the broken pipe alone must make the host leave with code 0.
    s.close();
    ASSERT_TRUE(child.waitForExit(10000));
    EXPECT_EQ(0u, child.exitCode());
}
