// The worker count follows the affinity mask, not the machine's processors.

#include "platform/CpuFeatures.h"
#include "platform/WorkerCount.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>

TEST(WorkerCount, FollowsTheAffinityMask)
{
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
    EXPECT_EQ(platform::availableCores(), CPU_COUNT(&saved));
    EXPECT_EQ(platform::workerCount(3), 3);
    EXPECT_EQ(platform::workerCount(0), platform::availableCores());
    EXPECT_EQ(platform::workerCount(-2), platform::availableCores());

    // Narrowed to one processor, the count follows; checked on a thread of its own.
    int narrowed = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &saved)) {
                CPU_SET(c, &one);
                break;
            }
        if (sched_setaffinity(0, sizeof(one), &one) == 0)
            narrowed = platform::availableCores();
    }).join();
    EXPECT_EQ(narrowed, 1);
}

TEST(CpuFeatures, Avx2ImpliesAvx)
{
    if (platform::cpuHasAvx2Fma())
        EXPECT_TRUE(platform::cpuHasAvx());
    EXPECT_EQ(platform::cpuHasAvx2Fma(), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"));
}
