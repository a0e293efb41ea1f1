/*
 * Forwards plug-in calls to registered tables of function pointers, picking the table by the
 * numeric range of the instance id. The registry stores pointers with release and reads them with
 * acquire, so a thread that sees a table also sees what was filled in before it was registered.
 * Calls for one instance resolve through backendFor; the signature, restart and free-standing
 * calls walk the kinds instead. An absent table or function turns a call into nothing or a neutral
 * result, such as latency 0 or sidechain -1.
 */
#include "engine/graph/PluginBackend.h"

#include "engine/mixer/MixerState.h"

#include <algorithm>
#include <atomic>

namespace engine {
namespace {

// Only the address is kept, so a table has to outlive its registration.
std::atomic<const PluginBackend*> g_backends[static_cast<int>(BackendKind::Count)] {};

const PluginBackend* backendOf(BackendKind k) { return g_backends[static_cast<int>(k)].load(std::memory_order_acquire); }

} // namespace

void setPluginBackend(BackendKind kind, const PluginBackend* backend)
{
    const int k = static_cast<int>(kind);
    // Count itself is refused too, since it would index one past the last entry.
    if (k >= 0 && k < static_cast<int>(BackendKind::Count))
        g_backends[k].store(backend, std::memory_order_release);
}

const PluginBackend* backendFor(std::int32_t id)
{
    // Rack ids start at 1800000000, so without this early exit they would fall into the in-house
    // range below.
    if (id < 1 || isRackId(id))
        return nullptr;
    // The tests run from the highest bound down, so each needs only a lower limit: 850000 fails
    // this one, passes 810000 and goes to CLAP.
    if (id >= 900000)
        return backendOf(BackendKind::InHouse);
    if (id >= 810000)
        return backendOf(BackendKind::Clap);
    if (id >= 700000)
        return nullptr; // reserved
    if (id >= 200000)
        return backendOf(BackendKind::OutOfProcessVst3);
    if (id >= 100000)
        return backendOf(BackendKind::Vst2);
    // What remains is 1..99999.
    return backendOf(BackendKind::InProcessVst3);
}

std::int32_t pluginLatency(std::int32_t id, bool withPipeline, std::int32_t blockFrames)
{
    const PluginBackend* b = backendFor(id);
    if (!b || !b->latency)
        return 0;
    const std::int32_t l = b->latency(b->user, id, withPipeline, blockFrames);
    // A negative report counts as no latency.
    return l > 0 ? l : 0;
}

std::uint64_t pluginLatencySignature()
{
    // Folds the kinds into one number in a fixed order. If kind 0 reports 5 and kind 2 reports 7,
    // sig is 5, then 5 * 1000003 + 7 + 2 = 5000024. Unsigned overflow just wraps.
    std::uint64_t sig = 0;
    for (int k = 0; k < static_cast<int>(BackendKind::Count); ++k)
        if (const PluginBackend* b = g_backends[k].load(std::memory_order_acquire); b && b->latencySignature)
            sig = sig * 1000003u + b->latencySignature(b->user) + static_cast<std::uint64_t>(k);
    return sig;
}

void handlePluginRestartRequests()
{
    for (int k = 0; k < static_cast<int>(BackendKind::Count); ++k)
        if (const PluginBackend* b = g_backends[k].load(std::memory_order_acquire); b && b->handleRestartRequests)
            b->handleRestartRequests(b->user);
}

void skipPluginBlock(std::int32_t id)
{
    if (const PluginBackend* b = backendFor(id); b && b->skipBlock)
        b->skipBlock(b->user, id);
}

std::int32_t pluginSidechainChannel(std::int32_t id)
{
    // Out-of-process VST3 instances take no sidechain.
    if (id >= 200000 && id <= 699999)
        return -1;
    const PluginBackend* b = backendFor(id);
    return (b && b->sidechainChannel) ? b->sidechainChannel(b->user, id) : -1;
}

void setPluginParameterValue(std::int32_t id, std::int32_t index, double value)
{
    if (const PluginBackend* b = backendFor(id); b && b->setParameter)
        b->setParameter(b->user, id, index, value);
}

void setPluginOutputRoutes(std::int32_t id, const std::int32_t* targets, int count)
{
    if (id < 1)
        return;
    // The upper limit matches the size of routed, so the loop below stays inside it.
    count = std::clamp(count, 0, 31);
    std::uint8_t routed[31] = {};
    for (int k = 0; k < count; ++k)
        routed[k] = (targets && targets[k] >= 0 && targets[k] <= 127) ? 1 : 0;
    // Only instrument hosts with output buses take the bus step.
    const bool busStep = id <= 99999 || (id >= 100000 && id <= 199999);
    if (const PluginBackend* b = backendFor(id); busStep && b && b->setOutputRoutes)
        b->setOutputRoutes(b->user, id, routed, count);
    // The routes are stored for each id from 1 up, even when the bus step was skipped.
    storeExtraOutputRoutes(id, targets, count);
}

int pluginOutputTargets(std::int32_t id, std::int32_t* buffer, int maximum)
{
    return extraOutputRoutesOf(id, buffer, maximum);
}

void setPluginSidechain(std::int32_t id, std::int32_t channel)
{
    // An out-of-range channel is still forwarded, as -1, which clears an earlier choice.
    if (channel >= 128 || channel < 0)
        channel = -1;
    // In-house and out-of-process VST3 instances have no sidechain choice here.
    if (id < 1 || id > 899999 || (id >= 200000 && id <= 799999))
        return;
    if (const PluginBackend* b = backendFor(id); b && b->setSidechain)
        b->setSidechain(b->user, id, channel);
}

void rtRunFreeStandingPasses(const float* directLeft, const float* directRight, float* masterLeft, float* masterRight,
                             std::int32_t frames, const std::int32_t* processList, int processCount)
{
    // The passes share one master pair and add into it, so the output of earlier passes must stay
    // in place.
    static constexpr BackendKind order[] = { BackendKind::InProcessVst3, BackendKind::OutOfProcessVst3,
                                             BackendKind::Vst2, BackendKind::InHouse, BackendKind::Clap };
    const float* direct[2] = { directLeft, directRight };
    float* master[2] = { masterLeft, masterRight };
    for (BackendKind k : order)
        if (const PluginBackend* b = backendOf(k); b && b->freeStandingPass)
            b->freeStandingPass(b->user, direct, master, frames, processList, processCount);
}

} // namespace engine
