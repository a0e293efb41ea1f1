/*
 * Routes state and parameter calls to the back end that holds an instance, chosen by id range or
 * by asking oophost, with vst3host taking the ids left over in the state calls. getPluginState()
 * keeps one blob in gCachedId and gCachedBlob between a size query and the call that copies it.
 * These globals have no lock, so the calls must stay on one thread.
 */
#include "plugins/PluginStateEntries.h"

// The VST3 headers come before any Qt header (Qt defines "slots").
#include "plugins/vst3/InProcHost.h"
#include "plugins/vst3/StateVault.h"

#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace engine {

namespace {

using morvellan::plugins::ClapHost;
using morvellan::plugins::InHousePluginHost;

bool isReserved(std::int32_t id) { return id >= 700000 && id <= 799999; }
// The same range as ClapHost::kFirstId up to, but not including, kIdLimit.
bool isClap(std::int32_t id) { return id >= 810000 && id <= 899999; }

// The in-house plug-in's first row for the parameter; false when none or its range is empty.
bool inHouseRange(InHousePluginHost& host, std::int32_t id, std::int32_t parameter, morvellan::mvp::ParameterInfo& info)
{
    const std::int32_t count = host.parameterCount(id);
    for (std::int32_t row = 0; row < count; ++row) {
        info = {};
        if (!host.parameterInfo(id, row, info) || info.id != parameter)
            continue;
        // The strict comparison keeps max - min above zero, which pluginParamNormalized() divides
        // by.
        return info.min < info.max;
    }
    return false;
}

// GUI thread only.
std::int32_t gCachedId = 0;
// An empty blob means that nothing is kept, whatever gCachedId says.
std::vector<std::uint8_t> gCachedBlob;

// Reads the state from the instance's back end; false on failure.
bool readState(std::int32_t id, std::vector<std::uint8_t>& out)
{
    if (id >= InHousePluginHost::kFirstId)
        return InHousePluginHost::instance().getState(id, out);
    if (isClap(id))
        return ClapHost::saveState(id, out);
    if (isReserved(id))
        return false;
    if (oophost::isVst2Instance(id))
        return oophost::getVst2State(id, out);
    if (oophost::isVst3Instance(id))
        return oophost::getVst3State(id, out);
    // Every id that no test above claimed ends here.
    return statevault::captureOne(vst3host::host(), id, out);
}

} // namespace

// For a 500-byte state, a call without a buffer returns 500 and keeps the blob; a second call with
// capacity 500 copies it and drops it, so a third reads the plug-in again.
std::int32_t getPluginState(std::int32_t id, std::uint8_t* buffer, std::int32_t capacity)
{
    if (id == gCachedId && !gCachedBlob.empty()) {
        const auto size = std::int32_t(gCachedBlob.size());
        if (!buffer || capacity < size)
            return size;
        std::memcpy(buffer, gCachedBlob.data(), gCachedBlob.size());
        // Swapping with a temporary frees the memory at once, where clear() would keep the
        // capacity.
        std::vector<std::uint8_t>().swap(gCachedBlob);
        gCachedId = 0;
        return size;
    }
    // Only one state is kept at a time, so asking for another id discards it.
    std::vector<std::uint8_t>().swap(gCachedBlob);
    gCachedId = 0;

    std::vector<std::uint8_t> blob;
    if (!readState(id, blob))
        return -1;
    if (blob.empty())
        return 0;
    const auto size = std::int32_t(blob.size());
    if (buffer && capacity >= size) {
        std::memcpy(buffer, blob.data(), blob.size());
        return size;
    }
    gCachedBlob = std::move(blob);
    gCachedId = id;
    return size;
}

bool applyPluginState(std::int32_t id, const std::uint8_t* bytes, std::int32_t length)
{
    if (isReserved(id))
        return false;
    // The back ends in the next branch need at least one byte; restoreOne() at the end receives
    // the pointer and length as they came, even null or zero.
    const bool given = bytes && length >= 1;
    if (id >= InHousePluginHost::kFirstId || isClap(id) || oophost::isVst2Instance(id) ||
        oophost::isVst3Instance(id)) {
        if (!given)
            return false;
        const std::vector<std::uint8_t> copy(bytes, bytes + length);
        if (id >= InHousePluginHost::kFirstId)
            return InHousePluginHost::instance().setState(id, copy);
        if (isClap(id))
            return ClapHost::loadState(id, copy);
        if (oophost::isVst2Instance(id))
            return oophost::setVst2State(id, copy);
        return oophost::setVst3State(id, copy);
    }
    return statevault::restoreOne(vst3host::host(), id, bytes, length);
}

bool requestFreshVst2State(std::int32_t id)
{
    return oophost::isVst2Instance(id) && oophost::saveVst2State(id);
}

bool setPluginParamNormalized(std::int32_t id, std::int32_t parameter, double value)
{
    // The finite test must come before the clamp, because std::clamp lets a NaN through.
    if (id <= 0 || !std::isfinite(value) || isReserved(id))
        return false;
    value = std::clamp(value, 0.0, 1.0);
    if (isClap(id))
        return ClapHost::setParamNormalized(id, static_cast<std::uint32_t>(parameter), value);
    if (id >= InHousePluginHost::kFirstId) {
        auto& host = InHousePluginHost::instance();
        morvellan::mvp::ParameterInfo info{};
        if (!inHouseRange(host, id, parameter, info))
            return false;
        // For a range of -12 to 12, a value of 0.75 sets -12 + 24 * 0.75 = 6.
        host.setParameter(id, parameter, static_cast<float>(info.min + (info.max - info.min) * value));
        return true;
    }
    // The id range alone picks the VST2 route here, without asking isVst2Instance().
    if (id >= 100000 && id <= 199999)
        return oophost::setVst2ParameterNormalized(id, parameter, value);
    if (id < 100000)
        return vst3host::setParameterFromHost(vst3host::host(), id, static_cast<std::uint32_t>(parameter), value);
    return false;
}

bool pluginParamNormalized(std::int32_t id, std::int32_t parameter, double* value)
{
    if (id <= 0 || !value || isReserved(id))
        return false;
    if (isClap(id)) {
        *value = ClapHost::paramNormalized(id, static_cast<std::uint32_t>(parameter));
        // A result that is not finite counts as failure, but *value has already been overwritten
        // by then.
        return std::isfinite(*value);
    }
    if (id >= InHousePluginHost::kFirstId) {
        auto& host = InHousePluginHost::instance();
        morvellan::mvp::ParameterInfo info{};
        if (!inHouseRange(host, id, parameter, info))
            return false;
        // The inverse of the mapping in setPluginParamNormalized(): 6 in a range of -12 to 12
        // gives 18 / 24 = 0.75. The clamp covers a plug-in that reports a value outside its own
        // range.
        const double v = (double(host.getParameter(id, parameter)) - info.min) / (info.max - info.min);
        *value = std::clamp(v, 0.0, 1.0);
        return true;
    }
    // Ids from 100000 to 199999 can be set but have no read route, so they fall through to false.
    if (id < 100000)
        return vst3host::parameterNormalized(vst3host::host(), id, static_cast<std::uint32_t>(parameter), value);
    return false;
}

} // namespace engine
