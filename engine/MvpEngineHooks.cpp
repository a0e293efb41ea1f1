/*
 * Passes six position fields from one writer to its readers through a sequence counter instead of
 * a lock. The writer makes the counter odd, stores the fields and makes it even again; a reader
 * keeps its copy only if the counter was even before and unchanged after. The writer never waits,
 * while a reader repeats until it gets an undisturbed copy.
 */
#include "engine/MvpEngineHooks.h"

#include <atomic>

namespace engine {

namespace {

// One writer (the audio callback); odd sequence numbers mark a write in progress.
struct PublishedPosition
{
    std::atomic<std::uint32_t> sequence { 0 };
    std::atomic<double> samplePosition { -1.0 };
    std::atomic<double> beats { 0.0 };
    std::atomic<double> barStartBeats { 0.0 };
    std::atomic<std::int32_t> barNumber { 0 };
    std::atomic<std::int32_t> numerator { 4 };
    std::atomic<std::int32_t> denominator { 4 };
};

PublishedPosition gPosition;

} // namespace

BlockMusicalPosition blockMusicalPosition()
{
    BlockMusicalPosition out;
    for (;;) {
        const std::uint32_t before = gPosition.sequence.load(std::memory_order_acquire);
        if (before & 1u)
            continue;
        out.samplePosition = gPosition.samplePosition.load(std::memory_order_relaxed);
        out.beats = gPosition.beats.load(std::memory_order_relaxed);
        out.barStartBeats = gPosition.barStartBeats.load(std::memory_order_relaxed);
        out.barNumber = gPosition.barNumber.load(std::memory_order_relaxed);
        out.numerator = gPosition.numerator.load(std::memory_order_relaxed);
        out.denominator = gPosition.denominator.load(std::memory_order_relaxed);
        // Keeps the field loads above from moving past the second counter read, which would let a
        // mixed copy pass the check.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (gPosition.sequence.load(std::memory_order_relaxed) == before)
            return out;
    }
}

void publishBlockMusicalPosition(const BlockMusicalPosition& position)
{
    const std::uint32_t seq = gPosition.sequence.load(std::memory_order_relaxed);
    gPosition.sequence.store(seq + 1, std::memory_order_relaxed);
    // Orders the odd counter before the field stores, so a reader that sees a new field also sees
    // the counter changed.
    std::atomic_thread_fence(std::memory_order_release);
    gPosition.samplePosition.store(position.samplePosition, std::memory_order_relaxed);
    gPosition.beats.store(position.beats, std::memory_order_relaxed);
    gPosition.barStartBeats.store(position.barStartBeats, std::memory_order_relaxed);
    gPosition.barNumber.store(position.barNumber, std::memory_order_relaxed);
    gPosition.numerator.store(position.numerator, std::memory_order_relaxed);
    gPosition.denominator.store(position.denominator, std::memory_order_relaxed);
    // One publish takes the counter from 4 through 5 to 6.
    gPosition.sequence.store(seq + 2, std::memory_order_release);
}

} // namespace engine
