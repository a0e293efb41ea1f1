// Reading back an instrument's extra output targets.
#include "engine/graph/PluginBackend.h"
#include "engine/instances/PluginInstances.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;

TEST(OutputTargets, readBackAsRoutedUntilClearedOrRemoved)
{
    const std::int32_t routes[] = { 5, 200, 9, -3 }; // 200 and -3 are not channels
    setPluginOutputRoutes(7001, routes, 4);
    std::int32_t got[31];
    ASSERT_EQ(pluginOutputTargets(7001, got, 31), 4);
    EXPECT_EQ(std::vector<std::int32_t>(got, got + 4), (std::vector<std::int32_t>{ 5, -1, 9, -1 }));

    struct Case {
        std::int32_t id;
        int maximum;
        int expected;
    };
    for (const Case c : { Case{ 7001, 2, 2 }, Case{ 7001, 0, 0 }, Case{ 0, 31, 0 }, Case{ -7001, 31, 0 },
                          Case{ 7002, 31, 0 } })
        EXPECT_EQ(pluginOutputTargets(c.id, got, c.maximum), c.expected) << c.id << " max " << c.maximum;
    EXPECT_EQ(pluginOutputTargets(7001, nullptr, 31), 0);

    // No bus routed: the entry goes.
    const std::int32_t none[] = { -1, 128 };
    setPluginOutputRoutes(7001, none, 2);
    EXPECT_EQ(pluginOutputTargets(7001, got, 31), 0);

    // A removed instance takes its routes with it.
    setPluginOutputRoutes(7003, routes, 1);
    ASSERT_EQ(pluginOutputTargets(7003, got, 31), 1);
    removePlugin(7003);
    EXPECT_EQ(pluginOutputTargets(7003, got, 31), 0);
}
