// The sidechain source of a project's plug-in reaches the back end of its id.
#include "engine/graph/PluginBackend.h"
#include "plugins/router/ProjectLoads.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

std::vector<std::pair<std::int32_t, std::int32_t>> g_calls;

void recordSidechain(void*, std::int32_t id, std::int32_t channel)
{
    g_calls.emplace_back(id, channel);
}

} // namespace

TEST(SidechainRoute, VstTwoInstancesTakeTheirSourceThroughTheirHostClient)
{
    const engine::PluginBackend* saved = engine::backendFor(150000);
    engine::PluginBackend fake;
    fake.setSidechain = recordSidechain;
    engine::setPluginBackend(engine::BackendKind::Vst2, &fake);

    struct Case {
        std::int32_t id;
        std::int32_t source;
        std::vector<std::pair<std::int32_t, std::int32_t>> calls;
    };
    const Case cases[] = {
        { 150000, 3, { { 150000, 3 } } },
        { 100000, 127, { { 100000, 127 } } },
        { 199999, 128, { { 199999, -1 } } },  // 128 and above: no source
        { 120000, -1, { { 120000, -1 } } },
        { 200000, 3, {} },                    // out-of-process VST3: no sidechain
        { 99999, 3, {} },                     // in-process VST3 goes to its own host
    };
    for (const Case& c : cases) {
        g_calls.clear();
        engine::setPluginSidechainSource(c.id, c.source);
        EXPECT_EQ(g_calls, c.calls) << c.id << " <- " << c.source;
    }
    engine::setPluginBackend(engine::BackendKind::Vst2, saved);
}
