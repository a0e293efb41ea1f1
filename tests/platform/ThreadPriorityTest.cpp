#include "platform/MonotonicClock.h"
#include "platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>

using namespace platform;

TEST(ThreadPriority, RaisingAndLoweringNeverFailAndSayWhatThreadGot)
{
    AppliedPriority raised = AppliedPriority::Unchanged;
    int policy = -1;
    std::thread([&] {
        raised = raiseThreadPriority(70);
        sched_param param{};
        pthread_getschedparam(pthread_self(), &policy, &param);
    }).join();
    EXPECT_EQ(raised == AppliedPriority::RealTime, policy == SCHED_FIFO);
    EXPECT_NE(raised, AppliedPriority::Idle);

    AppliedPriority lowered = AppliedPriority::Unchanged;
    std::thread([&] {
        lowered = lowerThreadPriority();
        sched_param param{};
        pthread_getschedparam(pthread_self(), &policy, &param);
    }).join();
    EXPECT_EQ(lowered == AppliedPriority::Idle, policy == SCHED_IDLE);
    EXPECT_NE(lowered, AppliedPriority::RealTime);

    for (auto applied : {AppliedPriority::RealTime, AppliedPriority::Nice, AppliedPriority::Idle,
                         AppliedPriority::Unchanged})
        EXPECT_FALSE(std::string(appliedPriorityName(applied)).empty());
}

TEST(MonotonicClock, TickCountIsTheLow32BitsOfTheMillisecondClock)
{
    const std::uint64_t before = getTickCount64();
    const std::uint32_t ticks = getTickCount();
    const std::uint64_t after = getTickCount64();
    EXPECT_GE(std::uint32_t(ticks - std::uint32_t(before)), 0u);
    EXPECT_LE(std::uint32_t(ticks - std::uint32_t(before)), std::uint32_t(after - before));
    EXPECT_LE(before, monotonicNanoseconds() / 1000000u);
}
