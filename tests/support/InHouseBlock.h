#pragma once

// Runs one 256-frame block of an in-house instance through the engine's
// plug-in table, as the mixer runs an insert.

#include "engine/graph/PluginBackend.h"
#include "plugins/mvphost/InHousePluginHost.h"

#include <cstdint>
#include <vector>

namespace testsupport {

/** Whether the engine runs the instance for one block (a bypassed one it does not). */
inline bool inHouseBlockRuns(std::int32_t id)
{
    static std::uint64_t clock = 0;
    morvellan::plugins::InHousePluginHost::instance().setBlockPosition(clock, 256);
    clock += 256;
    std::vector<float> l(256, 0.25f), r = l, ol(256), orr(256);
    const float* in[2] = { l.data(), r.data() };
    float* out[2] = { ol.data(), orr.data() };
    const engine::PluginBackend* b = engine::backendFor(id);
    return b && b->process && b->process(b->user, id, in, out, 256, false, nullptr, nullptr);
}

} // namespace testsupport
