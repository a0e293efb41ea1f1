#pragma once
/*
 * The crew of a host program's audio threads: a few threads serve every loaded
 * instance, so that the parent's block wakes one host thread instead of one per
 * instance, and host threads spin while the next block is due.
 *
 * Design
 * - Each instance is a member: its request event (the doorbell the parent rings),
 *   a serve call (answers whatever is due) and a tick call (heartbeat and latency
 *   while no request comes, every 10 ms). A worker claims a member before calling
 *   it, so one instance is never served by two threads at once, and its calls see
 *   each other's writes.
 * - The lead worker watches the doorbells. Between blocks it learns the blocks'
 *   spacing, sleeps until shortly before the next one is due and then spins, so
 *   the parent's request finds it awake and rings in user space. When no block
 *   has come for a while it sleeps on the doorbells of up to 127 members (more:
 *   it wakes every millisecond to look). Helpers sleep on their own bell; the lead
 *   rings them when a block brings more than one request.
 * - A plug-in that hangs keeps only its own worker: watch(), called by the host's
 *   main thread, gives the crew a fresh worker (and a fresh lead) for each worker
 *   stuck in one call for longer than a quarter of a second. A member whose serve
 *   reports its end (a fault) is never called again.
 * - Members live in a fixed table; workers never allocate or lock. A scan peeks
 *   at a member's doorbell before claiming it, so remove() waits until every
 *   worker has ended the scan it was in before it lets the member's memory go.
 *
 * Threads: add, remove, watch and the destructor on the host's main thread; the
 * member calls on the crew's workers.
 */

#include "platform/SharedEvent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace hostcommon {

class HostCrew
{
public:
    enum class Served { Idle, Done, Finished };
    /** Answers what is due; Finished when the member must never be called again. */
    using ServeFn = Served (*)(void* context);
    /** Heartbeat and the like while no request comes. */
    using TickFn = void (*)(void* context);

    static constexpr int kMaxMembers = 2048;
    static constexpr int kMaxWorkers = 64;
    static constexpr std::uint64_t kStuckMs = 250;

    /** helpers: the workers beside the lead once two or more members exist
        (negative: from the machine's cores). */
    explicit HostCrew(int helpers = -1);
    /** Ends the workers; every member must have been removed. */
    ~HostCrew();
    HostCrew(const HostCrew&) = delete;
    HostCrew& operator=(const HostCrew&) = delete;

    /** Adds a member and starts the workers it needs; its slot, or -1 when the
        table is full or no worker could start. */
    int add(platform::SharedEvent* doorbell, ServeFn serve, TickFn tick, void* context);
    /** Takes a member out: waits until no worker is inside it, after which none
        calls it or touches its doorbell again. */
    void remove(int slot);
    /** Replaces workers stuck inside one call (see above). */
    void watch();

    /** Workers started and not stuck (tests and diagnostics). */
    int liveWorkers() const;
    int memberCount() const { return m_members.load(std::memory_order_relaxed); }

private:
    struct alignas(64) Member
    {
        std::atomic<bool> claimed{false};
        std::atomic<bool> active{false};
        std::atomic<bool> finished{false};
        std::atomic<std::uint64_t> lastTickUs{0};
        platform::SharedEvent* doorbell = nullptr;
        ServeFn serve = nullptr;
        TickFn tick = nullptr;
        void* context = nullptr;
        bool vacant = false; ///< removed, its claim kept by the main thread
    };
    struct alignas(64) Worker
    {
        std::uint32_t bellWord = 0;
        platform::SharedEvent bell;
        std::atomic<std::uint64_t> busySinceUs{0};
        std::atomic<std::uint64_t> scans{0}; ///< +1 at the end of every scan
        std::atomic<bool> stuck{false};
        std::atomic<bool> retired{false};
        std::thread thread;
        int scanFrom = 0;
    };

    void ensureWorkers();
    bool startWorker();
    void workerMain(int index);
    int scan(Worker& self, std::uint64_t nowUs);
    void leadSleep(Worker& self, std::int64_t timeoutUs);
    void ringHelpers(int except);
    /** The lead saw a block start at now: the spacing and its jitter. */
    void learnBlockStart(std::uint64_t now);
    bool tryClaim(Member& m) { bool f = false; return m.claimed.compare_exchange_strong(f, true, std::memory_order_acquire); }
    static void release(Member& m) { m.claimed.store(false, std::memory_order_release); }

    const int m_helpers;
    std::unique_ptr<Member[]> m_table;
    std::atomic<int> m_highWater{0};
    std::atomic<int> m_members{0};
    std::unique_ptr<Worker[]> m_workers;
    std::atomic<int> m_workerCount{0};
    std::atomic<int> m_lead{0};
    std::atomic<bool> m_stopping{false};
    // The lead's view of the block spacing (a new lead takes it over).
    std::atomic<std::uint64_t> m_burstStartUs{0};
    std::atomic<std::uint64_t> m_intervalUs{0};
    std::atomic<std::uint64_t> m_lastWorkUs{0};
    std::atomic<std::uint64_t> m_jitterUs{0};
};

} // namespace hostcommon
