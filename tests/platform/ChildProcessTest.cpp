/*
 * Runs a small helper program, whose first argument picks what it does, and checks what its owner
 * can learn about it. ChildProcess owns the child and collects its exit code in waitForExit; until
 * then exitCode() reports the still-active value, so the tests wait before reading the real one.
 * ProcessWatch follows a process by pid alone and can see it end separately from the owner.
 */
#include "platform/ChildProcess.h"
#include "platform/FaultGuard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/TestSandbox.h"

using namespace platform;

namespace {

// Keeps blank lines, which the empty argument needs. A missing file gives no lines, so the
// comparison fails.
std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(ChildProcess, ArgumentsReachTheChildVerbatimWithoutAShell)
{
    const std::string out = testsupport::sandboxDir() + "/args.txt";
    const std::string folder = testsupport::sandboxDir();
    SpawnOptions options;
    options.workingFolder = folder;
    options.environment = {"MORVELLAN_TEST_VALUE=from parent"};
    // After the mode and output path, each argument would show a different kind of damage:
    // splitting at a space, expansion by a shell, a dropped empty string, or text taken for an
    // option.
    const std::vector<std::string> args = {"args", out, "two words", "$HOME;echo x", "", "--pipe"};
    std::string error;
    ChildProcess child = ChildProcess::spawn(PLATFORM_TEST_CHILD, args, options, &error);
    ASSERT_TRUE(child.isValid()) << error;
    ASSERT_TRUE(child.waitForExit(5000));
    EXPECT_EQ(child.exitCode(), 0u);
    const std::vector<std::string> expected = {"two words", "$HOME;echo x", "", "--pipe", folder, "from parent"};
    EXPECT_EQ(readLines(out), expected);
}

TEST(ChildProcess, ExitCodesFollowTheWindowsMeaning)
{
    std::string error;
    ChildProcess exits = ChildProcess::spawn(PLATFORM_TEST_CHILD, {"exit", "7"}, {}, &error);
    ASSERT_TRUE(exits.isValid()) << error;
    EXPECT_EQ(exits.exitCode(), 259u) << "STILL_ACTIVE before it is reaped";
    ASSERT_TRUE(exits.waitForExit(5000));
    EXPECT_EQ(exits.exitCode(), 7u);
    EXPECT_FALSE(exits.isRunning());

    ChildProcess crashes = ChildProcess::spawn(PLATFORM_TEST_CHILD, {"crash"}, {}, &error);
    ASSERT_TRUE(crashes.isValid()) << error;
    ASSERT_TRUE(crashes.waitForExit(5000));
    // Death by signal is reported as the matching Windows code, and not as a termination by the
    // owner.
    EXPECT_EQ(crashes.exitCode(), EXCEPTION_ACCESS_VIOLATION);
    EXPECT_FALSE(crashes.status().terminatedByUs);
}

TEST(ChildProcess, ARunningChildIsSeenAliveThenTerminatedWithTheCodeAskedFor)
{
    std::string error;
    ChildProcess child = ChildProcess::spawn(PLATFORM_TEST_CHILD, {"sleep"}, {}, &error);
    ASSERT_TRUE(child.isValid()) << error;
    EXPECT_TRUE(child.isRunning());
    EXPECT_FALSE(child.waitForExit(50));
    EXPECT_FALSE(child.waitForExit(0));

    // Opened while the child still runs, so the pid is sure to mean this process.
    ProcessWatch watch(child.pid());
    ASSERT_TRUE(watch.isValid());
    EXPECT_FALSE(watch.hasEnded(0));

    child.terminate(0xDEAD0001u);
    EXPECT_TRUE(watch.hasEnded(5000));
    ASSERT_TRUE(child.waitForExit(5000));
    EXPECT_FALSE(child.isRunning());
    EXPECT_TRUE(child.status().terminatedByUs);
    EXPECT_EQ(child.exitCode(), 0xDEAD0001u);
    // The full 32 bits survive, although a Unix exit status carries only 8: 3735879681 -
    // 4294967296 = -559087615.
    EXPECT_EQ(std::int32_t(child.exitCode()), -559087615);
}

TEST(ChildProcess, AProgramThatCannotStartFailsAtSpawn)
{
    std::string error;
    EXPECT_FALSE(ChildProcess::spawn("/nonexistent/MorvellanPluginHostVST3", {}, {}, &error).isValid());
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(ChildProcess::spawn(testsupport::sandboxDir(), {}, {}, &error).isValid()) << "a folder";
    EXPECT_FALSE(ProcessWatch(-1).isValid());
}

TEST(ChildProcess, DestroyingTheOwnerEndsAChildStillRunning)
{
    std::int32_t pid = 0;
    {
        ChildProcess child = ChildProcess::spawn(PLATFORM_TEST_CHILD, {"sleep"});
        ASSERT_TRUE(child.isValid());
        pid = child.pid();
    }
    ProcessWatch watch(pid);
    // The pid may already be gone, or the watch must see the end without waiting, so the
    // destructor has to finish the job itself.
    EXPECT_TRUE(!watch.isValid() || watch.hasEnded(0));
}
