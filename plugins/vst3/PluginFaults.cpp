/*
 * Runs plug-in calls under the platform's fault guard and keeps the records around them: a
 * thread-local stack of the plug-in ids being called, and two process-wide fault lists. A recorder
 * claims a slot by raising the count, then stores the entry, so no lock is taken. Lookups scan the
 * filled part from the front. Entries are not removed, so a listed id stays listed.
 */
#include "plugins/vst3/PluginFaults.h"

#include "platform/FaultGuard.h"

#include <atomic>

namespace {

struct CallStack
{
    std::int32_t depth = 0;
    PluginId ids[8] = {};
};

thread_local CallStack tCallStack;

struct FaultList
{
    std::atomic<std::int32_t> count{0};
    std::atomic<std::int32_t> ids[kFaultListCapacity] = {};
    std::atomic<std::int32_t> kinds[kFaultListCapacity] = {};
};

FaultList gFaults;
FaultList gStateReadFaults;
std::atomic<std::uint32_t> gLastLoadFaultCode{0};

int findIn(const FaultList& list, PluginId id)
{
    // The count grows past the capacity, so it is clamped first: after 70 faults it reads 70, but
    // only slots 0 to 63 exist.
    int n = list.count.load(std::memory_order_acquire);
    if (n > kFaultListCapacity)
        n = kFaultListCapacity;
    for (int i = 0; i < n; ++i)
        if (list.ids[i].load(std::memory_order_acquire) == id)
            return i;
    return -1;
}

} // namespace

bool callPluginGuarded(void (*fn)(void*), void* context, std::uint32_t* outCode)
{
    return platform::callGuarded(fn, context, outCode);
}

void enterPluginCall(PluginId id)
{
    CallStack& s = tCallStack;
    if (s.depth >= 0 && s.depth < 8)
        s.ids[s.depth] = id;
    // Depth rises even when the id found no room, so leavePluginCall stays balanced. A ninth
    // nested call takes depth from 8 to 9 unstored, and leaving it clears nothing.
    ++s.depth;
}

void leavePluginCall()
{
    CallStack& s = tCallStack;
    const std::int32_t old = s.depth;
    --s.depth;
    if (old >= 1 && old <= 8)
        s.ids[old - 1] = 0;
}

bool isInPluginCall(PluginId id)
{
    const CallStack& s = tCallStack;
    const int n = s.depth < 8 ? s.depth : 8;
    for (int i = 0; i < n; ++i)
        if (s.ids[i] == id)
            return true;
    return false;
}

bool anyPluginCallActive()
{
    return tCallStack.depth > 0;
}

void recordPluginFault(PluginId id, std::int32_t kind)
{
    const std::int32_t n = gFaults.count.fetch_add(1, std::memory_order_acq_rel);
    if (n < kFaultListCapacity) {
        // The kind is stored before the id: a reader that matches the id with acquire is then sure
        // to see its kind.
        gFaults.kinds[n].store(kind, std::memory_order_release);
        gFaults.ids[n].store(id, std::memory_order_release);
    }
}

bool isPluginFaulted(PluginId id)
{
    return findIn(gFaults, id) >= 0;
}

std::int32_t pluginFaultKind(PluginId id)
{
    const int i = findIn(gFaults, id);
    return i < 0 ? -1 : gFaults.kinds[i].load(std::memory_order_acquire);
}

std::int32_t pluginFaultCount()
{
    return gFaults.count.load(std::memory_order_acquire);
}

void recordStateReadFault(PluginId id)
{
    const std::int32_t n = gStateReadFaults.count.fetch_add(1, std::memory_order_acq_rel);
    if (n < kFaultListCapacity)
        gStateReadFaults.ids[n].store(id, std::memory_order_release);
}

bool hasStateReadFault(PluginId id)
{
    return findIn(gStateReadFaults, id) >= 0;
}

std::uint32_t lastLoadFaultCode()
{
    return gLastLoadFaultCode.load(std::memory_order_relaxed);
}

void setLastLoadFaultCode(std::uint32_t code)
{
    gLastLoadFaultCode.store(code == 0 ? 0xC0000005u : code, std::memory_order_relaxed);
}
