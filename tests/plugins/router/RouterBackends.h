#pragma once
// Set-up and one block as the router's tests run the five back ends: the host
// programs of this build, 48 kHz, the router's table; a block through the
// engine's per-id entry the way the mixer runs an insert.
#include "engine/EngineSettings.h"
#include "engine/Vst3EngineHooks.h"
#include "engine/graph/PluginBackend.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "tests/plugins/router/BlockPosition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace routertest {

/** Points the bridges at this build's host programs, sets 48 kHz and maxBlock, registers the router. */
inline void startBackends(int maxBlock)
{
    using namespace morvellan::plugins;
    ::setenv("MORVELLAN_VST3_HOST_EXE", VST3_HOST_EXE, 1);
    ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);
    engine::setSampleRate(48000);
    ClapHost::setSampleRate(48000.0);
    ClapHost::setMaxBlockSize(maxBlock);
    InHousePluginHost::instance().setSampleRate(48000.0);
    registerPluginBackends();
}

/** A 440 Hz sine at half scale, 48 kHz. */
inline void fillSine(float* out, int frames)
{
    for (int n = 0; n < frames; ++n)
        out[n] = float(0.5 * std::sin(2.0 * 3.14159265358979 * 440.0 * n / 48000.0));
}

/** The id of the first CLAP descriptor the module at path offers; empty when none. */
inline std::string clapIdIn(const char* path)
{
    using namespace morvellan::plugins;
    ClapHost::openModule(path);
    std::vector<ClapDescriptorInfo> list;
    ClapHost::listPluginDescriptors(list);
    for (const auto& d : list)
        if (d.modulePath == path)
            return d.id;
    return {};
}

/** One block of input (both channels) through the engine's table for id, starting at
    clock (moved on); whether it processed, and the left output's peak. */
inline bool runBlock(std::int32_t id, const float* input, int frames, std::uint64_t& clock, bool& first, float* peak)
{
    announceBlock(clock, std::uint32_t(frames));
    clock += std::uint64_t(frames);
    std::vector<float> l(input, input + frames), r = l, ol(std::size_t(frames), 0.0f), orr(std::size_t(frames), 0.0f);
    const float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    const engine::PluginBackend* b = engine::backendFor(id);
    const bool ok = b && b->process && b->process(b->user, id, in, out, frames, first, nullptr, nullptr);
    first = false;
    engine::countProcessedBlock();
    *peak = 0;
    for (float v : ol)
        *peak = std::max(*peak, std::fabs(v));
    return ok;
}

} // namespace routertest
