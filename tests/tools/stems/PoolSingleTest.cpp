// A pool asked for one thread starts no worker and runs loops in order.
#include "tools/stems/Kernels.h"

#include <gtest/gtest.h>

#include <thread>

TEST(PoolSingle, OneThreadRunsEverythingInOrderOnTheCaller)
{
    sepk::setThreadCount(1);
    EXPECT_EQ(sepk::threadCount(), 1);
    std::vector<int> order;
    const std::thread::id caller = std::this_thread::get_id();
    bool sameThread = true;
    sepk::parallelFor(50, [&](int i) {
        order.push_back(i);
        sameThread = sameThread && std::this_thread::get_id() == caller;
    });
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[std::size_t(i)], i);
    EXPECT_TRUE(sameThread);
}
