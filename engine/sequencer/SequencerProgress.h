#pragma once
// What the sequencer thread publishes for the offline renderer's wait. The
// sequencer thread writes these; until it has started, `started` is false and
// the renderer does not wait for it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace engine {

struct SequencerProgress {
    std::atomic<bool> started { false };                 // the thread was ever started
    std::atomic<std::uint64_t> passCount { 0 };          // passes completed
    std::atomic<std::uint64_t> nextWakeFrame { ~std::uint64_t(0) }; // all ones: nothing to do
    std::atomic<std::uint64_t> flushSeen { 0 };
    std::atomic<std::uint64_t> flushRequests { 0 };
    std::atomic<std::uint64_t> channelWakesSeen { 0 };
    std::atomic<std::uint64_t> channelWakes { 0 };
    std::atomic<std::uint64_t> launchGenerationSeen { 0 };
    std::atomic<std::uint64_t> launchGeneration { 0 };
    std::atomic<std::uint64_t> publicationsSeen { 0 };  // snapshot publications a whole pass has read
    std::atomic<std::uint64_t> publications { 0 };
    std::atomic<bool> offlineHandshake { false };
    std::atomic<std::uint64_t> processedFrame { 0 };
    std::mutex mutex;
    std::condition_variable wake;
};

/** The sequencer's published progress. [[ any_thread ]] */
SequencerProgress& sequencerProgress();

} // namespace engine
