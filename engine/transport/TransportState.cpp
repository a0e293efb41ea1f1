/*
 * Holds the single transport record, built on first use, and writes its stamp as the counterpart
 * of readTransportStamp().
 */
#include "engine/transport/TransportState.h"

namespace engine {

TransportState& transportState()
{
    static TransportState state;
    return state;
}

void publishTransportStamp(std::uint64_t clock, std::uint64_t songFrame, std::uint64_t patternFrame)
{
    auto& t = transportState();
    t.stampSequence.fetch_add(1, std::memory_order_acq_rel); // odd: being written
    // Keeps the data stores from becoming visible ahead of the odd count, which would let a reader
    // accept half-written values.
    std::atomic_thread_fence(std::memory_order_release);
    t.stampClock.store(clock, std::memory_order_relaxed);
    t.stampSongFrame.store(songFrame, std::memory_order_relaxed);
    t.stampPatternFrame.store(patternFrame, std::memory_order_relaxed);
    t.stampSequence.fetch_add(1, std::memory_order_release); // even: complete
}

} // namespace engine
