/*
 * Holds memory that the audio side may still be using and frees it from non-audio threads.
 * Replaced snapshots wait for the block counter to advance, and sample payloads wait for their own
 * flag; both share one unlocked list, so callers must hold the control mutex for every call.
 */
#include "engine/transport/RetireList.h"

#include "engine/transport/CommandRing.h"
#include "engine/transport/TransportState.h"

#include <vector>

namespace engine {
namespace {

// An entry holds either a payload or an object with its destroy function, never both;
// collectRetired tells them apart by the payload pointer.
struct RetireEntry {
    SampleSwapPayload* payload = nullptr;
    const void* object = nullptr;
    RetireDestroy destroy = nullptr;
    std::uint64_t stamp = 0;
};

std::vector<RetireEntry>& entries()
{
    static std::vector<RetireEntry> list;
    return list;
}

} // namespace

void retireSnapshot(const void* object, RetireDestroy destroy)
{
    if (!object || !destroy)
        return;
    // The stamp is taken at this call, so the replacement must already be published; otherwise a
    // later block could still pick up the old object.
    entries().push_back({ nullptr, object, destroy, transportState().processedBlocks.load(std::memory_order_acquire) });
}

void retirePayload(SampleSwapPayload* payload)
{
    if (payload)
        entries().push_back({ payload, nullptr, nullptr, 0 });
}

void collectRetired()
{
    auto& list = entries();
    if (list.empty())
        return;
    const auto& t = transportState();
    const std::uint64_t processed = t.processedBlocks.load(std::memory_order_acquire);
    const bool running = t.streamRunning.load() || t.offlineRendering.load();
    std::size_t keep = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        RetireEntry& e = list[i];
        bool drop = false;
        if (e.payload) {
            if (e.payload->applied.load(std::memory_order_acquire)) {
                delete e.payload;
                drop = true;
            }
        } else if (!running || processed >= e.stamp + 2) {
            e.destroy(e.object);
            drop = true;
        }
        // Survivors move down over freed entries in their old order, and the resize then cuts off
        // the leftover tail.
        if (!drop)
            list[keep++] = e;
    }
    list.resize(keep);
}

std::size_t retiredCount() { return entries().size(); }

} // namespace engine
