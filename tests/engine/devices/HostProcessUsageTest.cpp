// Usage of the plug-in host programs read from /proc and added by the CPU meter's hook.

#include "engine/devices/EngineMeasurements.h"
#include "engine/devices/HostProcessUsage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::int32_t g_child = 0;

void childUsage(std::uint64_t* workingSet, std::uint64_t* cpuTime)
{
    engine::addProcessUsage(g_child, workingSet, cpuTime);
}

// A child that burns about 100 ms of CPU, then sleeps until it is killed.
pid_t spawnBusyChild()
{
    const pid_t pid = fork();
    if (pid == 0) {
        timespec ts {};
        do
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        while (ts.tv_sec == 0 && ts.tv_nsec < 100'000'000);
        for (;;)
            pause();
    }
    return pid;
}

std::uint64_t residentBytes(pid_t pid)
{
    long pages = 0, resident = 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/statm", int(pid));
    if (std::FILE* f = std::fopen(path, "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return std::uint64_t(resident) * std::uint64_t(sysconf(_SC_PAGESIZE));
}

} // namespace

TEST(HostProcessUsage, AddsAChildsResidentMemoryAndCpuTime)
{
    const pid_t pid = spawnBusyChild();
    ASSERT_GT(pid, 0);
    std::uint64_t ws = 1000, cpu = 5;
    // The child's CPU time shows in /proc once it has spun; wait generously.
    for (int i = 0; i < 400; ++i) {
        ws = 1000;
        cpu = 5;
        ASSERT_TRUE(engine::addProcessUsage(pid, &ws, &cpu));
        if (cpu >= 5 + 500'000)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_GE(cpu, 5u + 500'000u);   // at least 50 ms in 100 ns units
    EXPECT_LT(cpu, 5u + 600'000'000u);
    const std::uint64_t resident = residentBytes(pid);
    EXPECT_GT(ws, 1000u);
    EXPECT_NEAR(double(ws - 1000), double(resident), double(resident) / 2);

    // Through the meter's hook: the child's memory is added to our own.
    g_child = pid;
    engine::setHostProcessUsage(nullptr);
    double percent = 0;
    std::uint64_t own = 0, withChild = 0;
    ASSERT_TRUE(engine::processCpuUsage(&percent, &own));
    engine::setHostProcessUsage(&childUsage);
    ASSERT_TRUE(engine::processCpuUsage(&percent, &withChild));
    engine::setHostProcessUsage(nullptr);
    EXPECT_GT(withChild, own + resident / 2);

    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(HostProcessUsage, NothingAddedForNoProcess)
{
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    for (const std::int32_t pid : { 0, -1, std::int32_t(gone) }) {
        std::uint64_t ws = 7, cpu = 9;
        EXPECT_FALSE(engine::addProcessUsage(pid, &ws, &cpu)) << pid;
        EXPECT_EQ(ws, 7u) << pid;
        EXPECT_EQ(cpu, 9u) << pid;
    }
    std::uint64_t cpu = 0;
    EXPECT_FALSE(engine::addProcessUsage(getpid(), nullptr, &cpu));
}
