/*
 * Spreads a batch of items over worker threads, with the publishing thread taking part. Publishing
 * sets the function, context and item list and then a claim word from which threads draw indices;
 * a counter of completed items tells the publisher when the batch is done. Idle workers spin for a
 * while and then sleep on wakeGeneration, while workers beyond the active count park on
 * parkGeneration. The pool handles one batch at a time, so a new one first finishes the one
 * before. Starting, stopping and the offline switch are serialised by g_poolMutex.
 */
#include "engine/workers/MixWorkers.h"

#include "engine/core/EnvOptions.h"
#include "engine/core/RtThread.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <string>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MORVELLAN_PAUSE() _mm_pause()
#else
#define MORVELLAN_PAUSE() ((void)0)
#endif

namespace engine {
namespace {

// The count as passed to startMixWorkers(), before the environment option replaces it.
std::atomic<int> g_requested { -1 };
std::mutex g_poolMutex; // start, stop and the offline switch
int g_liveWorkers = 0;     // workers the latest startMixWorkers asked for
int g_offlineWorkers = -1; // workers of the running offline render, -1 none

/** A worker's scheduling before an offline render put it at the render thread's. */
struct SavedScheduling {
    int policy = SCHED_OTHER;
    sched_param param {};
    bool saved = false;
};
// Indexed like pool.threads, which ensureWorkerThreads() keeps to at most kMaxMixWorkers.
SavedScheduling g_savedScheduling[kMaxMixWorkers];
std::atomic<int> g_startedWorkers { 0 }; // worker threads past their start hook

int workerBoost()
{
    static const int v = envIntOption("MORVELLAN_MIX_WORKER_BOOST", 1);
    return v;
}

int spinOption()
{
    static const int v = envIntOption("MORVELLAN_MIX_SPIN_US", 100);
    return v;
}

// Serialises changes to the list; lookups read the atomic slots without it. A slot of 0 is free.
std::mutex g_mainListMutex;
std::atomic<std::int32_t> g_mainList[256] {};
std::atomic<std::uint32_t> g_mainListGeneration { 0 };

bool hasWork(const MixWorkerPool& pool)
{
    // The upper 32 bits hold the item count and the lower 32 the next index. With 5 items, index 3
    // means work is left and index 5 means none.
    const std::uint64_t c = pool.claim.load(std::memory_order_acquire);
    return (c & 0xFFFFFFFFu) < (c >> 32);
}

/** Claims and runs items until none is left; returns how many were run. */
int claimItems(MixWorkerPool& pool, int threadIndex)
{
    int ran = 0;
    while (hasWork(pool)) {
        const std::uint64_t old = pool.claim.fetch_add(1, std::memory_order_acq_rel);
        const std::uint32_t index = static_cast<std::uint32_t>(old & 0xFFFFFFFFu);
        // Two threads can both see the last item as free; the one that draws an index equal to the
        // count leaves. The lower half may thus end above the count until publishItems() rewrites
        // the word.
        if (index >= (old >> 32))
            break;
        setDenormalMode();
        // Loaded after the claim, so they belong to the batch the index came from: that batch
        // cannot finish, and the fields cannot be replaced, before this item is counted as
        // completed.
        MixItemFunction f = pool.itemFunction.load(std::memory_order_acquire);
        f(pool.itemContext.load(std::memory_order_acquire), pool.items.load(std::memory_order_acquire)[index],
          threadIndex);
        if (threadIndex > 0)
            pool.workerItems.fetch_add(1, std::memory_order_relaxed);
        // Counted after the item has run. The waiting publisher reads this with acquire order and
        // so sees what the item wrote.
        pool.completed.fetch_add(1, std::memory_order_acq_rel);
        ++ran;
    }
    return ran;
}

} // namespace

MixWorkerPool& mixWorkerPool()
{
    static MixWorkerPool pool;
    // Built after the pool, so it is destroyed first: joins workers left running at exit.
    struct Joiner {
        ~Joiner() { stopMixWorkers(); }
    };
    static Joiner joiner;
    return pool;
}

// Counts distinct package and core pairs, so hardware threads of one core count once: 8 logical
// processors on 4 cores give 4. The scan stops at the first processor number without readable
// topology files. If it found none, the logical processor count is used, at least 1.
int physicalCoreCount()
{
    std::set<std::pair<std::string, std::string>> cores;
    for (int cpu = 0; cpu < 4096; ++cpu) {
        const std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        std::ifstream pkg(base + "physical_package_id");
        std::ifstream core(base + "core_id");
        if (!pkg || !core)
            break;
        std::string p, c;
        pkg >> p;
        core >> c;
        cores.emplace(p, c);
    }
    if (!cores.empty())
        return static_cast<int>(cores.size());
    return std::max(1u, std::thread::hardware_concurrency());
}

// The calling thread plus at most 8 workers, the same limit startMixWorkers() applies to a
// negative request.
int defaultMixThreadCount() { return std::clamp(physicalCoreCount(), 1, 9); }

namespace {

/** Grows the pool to want threads (at most kMaxMixWorkers); the caller holds g_poolMutex. */
void ensureWorkerThreads(MixWorkerPool& pool, int want)
{
    // Only grows the pool; surplus threads stay and are parked by applyActiveWorkers().
    want = std::min(want, kMaxMixWorkers);
    if (want <= 0 || static_cast<int>(pool.threads.size()) >= want)
        return;
    pool.wakeGeneration.notify_all();
    while (static_cast<int>(pool.threads.size()) < want) {
        const int index = static_cast<int>(pool.threads.size());
        pool.threads.emplace_back([&pool, index] {
            // Runs before the start counter is raised. A promotion that came later could undo the
            // scheduling beginOfflineMixWorkers() gives the worker.
            if (workerBoost() != 0)
                promoteAudioThread(2);
            g_startedWorkers.fetch_add(1);
            mixWorkerLoop(pool, index);
        });
    }
    // The start hooks have run before anyone changes the new threads' scheduling.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // The wait ends after one second even if a thread has not reported, so the caller is not held
    // up indefinitely.
    while (g_startedWorkers.load() < static_cast<int>(pool.threads.size()) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

/** Publishes the active count (the offline render's while one runs); the caller holds g_poolMutex. */
void applyActiveWorkers(MixWorkerPool& pool)
{
    // An offline count of 0 is a real choice, meaning no workers, and also overrides the live
    // count.
    const int w = g_offlineWorkers >= 0 ? g_offlineWorkers : g_liveWorkers;
    pool.spinMicros.store(std::max(spinOption(), 0));
    pool.yieldWhileSpinning.store(g_offlineWorkers >= 0 ? 1 : 0);
    pool.activeWorkers.store(std::max(0, std::min(static_cast<int>(pool.threads.size()), w)));
    // Both generations move after the new count is stored, so parked and sleeping workers alike
    // wake up and check it again.
    pool.parkGeneration.fetch_add(1);
    pool.parkGeneration.notify_all();
    pool.wakeGeneration.fetch_add(1);
    pool.wakeGeneration.notify_all();
}

} // namespace

void startMixWorkers(int n)
{
    std::lock_guard<std::mutex> lock(g_poolMutex);
    g_requested.store(n);
    n = envIntOption("MORVELLAN_MIX_THREADS", n);
    // A positive n includes the calling thread: 4 gives 3 workers and 1 gives none. A negative n
    // takes one worker fewer than there are cores, at most 8.
    const int w = n < 0 ? std::clamp(physicalCoreCount() - 1, 0, 8) : std::clamp(n - 1, 0, kMaxMixWorkers);
    MixWorkerPool& pool = mixWorkerPool();
    pool.stop.store(0);
    // Remembered even while an offline render runs; it takes effect when endOfflineMixWorkers()
    // applies the count again.
    g_liveWorkers = w;
    ensureWorkerThreads(pool, w);
    applyActiveWorkers(pool);
}

// Includes the render thread. The automatic choice uses as many threads as there are cores,
// without the live limit of 8 workers.
int offlineMixThreadCount()
{
    const int n = envIntOption("MORVELLAN_MIX_THREADS", -1);
    return n < 0 ? std::clamp(physicalCoreCount(), 1, kMaxMixWorkers + 1) : std::clamp(n, 1, kMaxMixWorkers + 1);
}

// Must run on the render thread, whose own scheduling is copied to the workers. Each call needs
// its endOfflineMixWorkers() before the next one, which would otherwise save the borrowed
// scheduling as the original.
void beginOfflineMixWorkers()
{
    const int w = offlineMixThreadCount() - 1;
    std::lock_guard<std::mutex> lock(g_poolMutex);
    MixWorkerPool& pool = mixWorkerPool();
    pool.stop.store(0);
    g_offlineWorkers = w;
    ensureWorkerThreads(pool, w);
    // The render thread runs at normal priority; real-time workers spinning beside
    // it would take the processors it needs, so they share its scheduling meanwhile.
    int policy = SCHED_OTHER;
    sched_param own {};
    pthread_getschedparam(pthread_self(), &policy, &own);
    for (std::size_t i = 0; i < pool.threads.size(); ++i) {
        SavedScheduling& s = g_savedScheduling[i];
        // Marked as saved only if the read succeeded, so the end of the render restores nothing
        // unknown.
        s.saved = pthread_getschedparam(pool.threads[i].native_handle(), &s.policy, &s.param) == 0;
        if (s.saved)
            pthread_setschedparam(pool.threads[i].native_handle(), policy, &own);
    }
    applyActiveWorkers(pool);
}

void endOfflineMixWorkers()
{
    std::lock_guard<std::mutex> lock(g_poolMutex);
    // Without a running offline render there is nothing to restore, so an extra call has no
    // effect.
    if (g_offlineWorkers < 0)
        return;
    g_offlineWorkers = -1;
    MixWorkerPool& pool = mixWorkerPool();
    finishItemsParallel(pool); // items the render left running
    for (std::size_t i = 0; i < pool.threads.size(); ++i) {
        SavedScheduling& s = g_savedScheduling[i];
        if (s.saved)
            pthread_setschedparam(pool.threads[i].native_handle(), s.policy, &s.param);
        s.saved = false;
    }
    applyActiveWorkers(pool);
}

void stopMixWorkers()
{
    std::lock_guard<std::mutex> lock(g_poolMutex);
    MixWorkerPool& pool = mixWorkerPool();
    // Set before the generations move, so a worker woken by them finds the stop request and leaves
    // its loop.
    pool.stop.store(1);
    pool.parkGeneration.fetch_add(1);
    pool.parkGeneration.notify_all();
    pool.wakeGeneration.fetch_add(1);
    pool.wakeGeneration.notify_all();
    // Joining with g_poolMutex held works because the worker loop does not take that mutex.
    for (std::thread& t : pool.threads)
        if (t.joinable())
            t.join();
    pool.threads.clear();
    // Back to 0 with the thread list, because ensureWorkerThreads() compares the two when the pool
    // starts again.
    g_startedWorkers.store(0);
    pool.activeWorkers.store(0);
    pool.stop.store(0);
}

void mixWorkerLoop(MixWorkerPool& pool, int index)
{
    // A worker is a real-time thread like the callback's: it never allocates, locks or does I/O.
    AudioCallbackScope realtime;
    setDenormalMode();
    // Index 0 belongs to the publishing thread, so worker 0 passes 1 to the item function.
    const int threadIndex = index + 1;
    while (!pool.stop.load(std::memory_order_acquire)) {
        if (index >= pool.activeWorkers.load(std::memory_order_acquire)) {
            // Read before the count is checked again: if applyActiveWorkers() steps in between,
            // the generation differs and the wait returns at once.
            const int park = pool.parkGeneration.load(std::memory_order_acquire);
            if (!pool.stop.load() && index >= pool.activeWorkers.load(std::memory_order_acquire))
                pool.parkGeneration.wait(park, std::memory_order_acquire);
            continue;
        }
        if (claimItems(pool, threadIndex) > 0)
            continue;
        // Taken before the spin, so a batch published at some point after this line makes the
        // comparison before the sleep fail.
        const int gen = pool.wakeGeneration.load(std::memory_order_acquire);
        const auto start = std::chrono::steady_clock::now();
        const auto budget = std::chrono::microseconds(pool.spinMicros.load(std::memory_order_relaxed));
        // Offline, a spinning worker may hold the processor a preempted thread of the same
        // render needs (a loaded machine): it yields every 64 pauses.
        const bool yields = pool.yieldWhileSpinning.load(std::memory_order_relaxed) != 0;
        bool restart = false;
        for (unsigned pauses = 1;; ++pauses) {
            if (hasWork(pool) || pool.stop.load(std::memory_order_relaxed)
                || index >= pool.activeWorkers.load(std::memory_order_relaxed)) {
                // Back to the top of the outer loop, which decides between claiming, parking and
                // stopping.
                restart = true;
                break;
            }
            MORVELLAN_PAUSE();
            // The clock is read once per 64 pauses, so the checks for work stay frequent and
            // cheap.
            if ((pauses & 63u) != 0)
                continue;
            if (yields)
                sched_yield();
            if (std::chrono::steady_clock::now() - start >= budget)
                break;
        }
        if (restart)
            continue;
        // Announced before the last checks, because publishItems() notifies nobody when it reads
        // no waiting workers. A worker that sleeps on does not stall a batch, since the finishing
        // thread claims what is left.
        pool.waitingWorkers.fetch_add(1, std::memory_order_acq_rel);
        if (!hasWork(pool) && !pool.stop.load() && index < pool.activeWorkers.load()
            && pool.wakeGeneration.load(std::memory_order_acquire) == gen)
            pool.wakeGeneration.wait(gen, std::memory_order_acquire);
        pool.waitingWorkers.fetch_sub(1, std::memory_order_acq_rel);
    }
}

namespace {

void publishItems(MixWorkerPool& pool, MixItemFunction function, void* context, const std::int32_t* items, int count)
{
    pool.itemFunction.store(function, std::memory_order_relaxed);
    pool.itemContext.store(context, std::memory_order_relaxed);
    pool.items.store(items, std::memory_order_relaxed);
    pool.completed.store(0, std::memory_order_relaxed);
    // Stored last with release order: a thread that draws an index from this word also sees the
    // function, context, list and zeroed counter. A count of 5 is stored as 5 in the upper half
    // with next index 0.
    pool.claim.store(static_cast<std::uint64_t>(count) << 32, std::memory_order_release);
    pool.wakeGeneration.fetch_add(1, std::memory_order_acq_rel);
    const int waiting = pool.waitingWorkers.load(std::memory_order_acquire);
    if (waiting >= 1) {
        // The publisher runs items too, so count - 1 helpers are enough. For 4 items, 6 sleepers
        // get 3 single wake-ups and 2 sleepers are all woken; a single item wakes nobody.
        if (count - 1 >= waiting)
            pool.wakeGeneration.notify_all();
        else
            for (int i = 0; i < count - 1; ++i)
                pool.wakeGeneration.notify_one();
    }
}

} // namespace

// Returns while the items may still be running, so context and items must stay valid until
// finishItemsParallel() has returned. With a count below 1 nothing is published and beforeFinish
// is not called.
void startItemsParallel(MixWorkerPool& pool, MixItemFunction function, void* context, const std::int32_t* items,
                        int count, void (*beforeFinish)())
{
    finishItemsParallel(pool);
    if (count < 1)
        return;
    publishItems(pool, function, context, items, count);
    pool.pendingItems.store(count, std::memory_order_relaxed);
    pool.beforeFinish = beforeFinish;
}

void finishItemsParallel(MixWorkerPool& pool)
{
    const int count = pool.pendingItems.load(std::memory_order_relaxed);
    if (count < 1)
        return;
    // Cleared before the hook runs, so a hook that gets back here returns at once instead of
    // waiting for the same batch.
    pool.pendingItems.store(0, std::memory_order_relaxed);
    if (void (*hook)() = pool.beforeFinish) {
        pool.beforeFinish = nullptr;
        hook();
    }
    // Helps with unclaimed items first. The loop below then waits for those that workers have
    // claimed but not completed.
    claimItems(pool, 0);
    while (pool.completed.load(std::memory_order_acquire) < count)
        MORVELLAN_PAUSE();
}

// Publishes the items, runs mainFunction on the calling thread while workers take items, then
// helps and waits. mainFunction also runs when there are no items.
void runItemsParallel(MixWorkerPool& pool, MixItemFunction function, void* context, const std::int32_t* items,
                      int count, void (*mainFunction)(void* context), void* mainContext)
{
    finishItemsParallel(pool);
    if (count >= 1)
        publishItems(pool, function, context, items, count);
    if (mainFunction)
        mainFunction(mainContext);
    if (count >= 1) {
        claimItems(pool, 0);
        while (pool.completed.load(std::memory_order_acquire) < count)
            MORVELLAN_PAUSE();
    }
}

// Adds the calling thread to the active workers.
int mixThreadsInUse() { return mixWorkerPool().activeWorkers.load() + 1; }
int requestedMixThreads() { return g_requested.load(); }
std::uint64_t workerItemCount() { return mixWorkerPool().workerItems.load(); }

void mixWorkgroupStatus(int& joinedWorkgroup, int& realtime)
{
    // Both outputs are fixed at -1, whatever the pool is doing.
    joinedWorkgroup = -1;
    realtime = -1;
}

int mixWorkerThreadCount()
{
    // The thread list changes under this mutex. The size includes parked workers.
    std::lock_guard<std::mutex> lock(g_poolMutex);
    return static_cast<int>(mixWorkerPool().threads.size());
}

void promoteAudioThread(int priority)
{
    // One attempt per thread, even if it is refused, so repeated calls from a callback cost just
    // this test.
    static thread_local bool done = false;
    if (done)
        return;
    done = true;
    int policy = 0;
    sched_param current {};
    if (pthread_getschedparam(pthread_self(), &policy, &current) == 0 && (policy == SCHED_FIFO || policy == SCHED_RR))
        return; // already real-time (a JACK or PortAudio callback thread)
    sched_param p {};
    // The argument is a level, not a system priority: 2 and above, as the workers pass, gives 80
    // and lower values give 70.
    p.sched_priority = priority >= 2 ? 80 : 70;
    // Refused without real-time rights: the thread stays at normal priority.
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);
}

void setPluginOnMainAudioThread(std::int32_t id, bool on)
{
    if (id < 1)
        return;
    std::lock_guard<std::mutex> lock(g_mainListMutex);
    int freeSlot = -1;
    // Looks through the slots for the id before using a free one, so a gap left by a removal does
    // not lead to a second entry.
    for (int i = 0; i < 256; ++i) {
        const std::int32_t v = g_mainList[i].load();
        if (v == id) {
            if (on)
                return;
            g_mainList[i].store(0);
            g_mainListGeneration.fetch_add(1);
            return;
        }
        if (v == 0 && freeSlot < 0)
            freeSlot = i;
    }
    // With all 256 slots taken the request is dropped and the generation stays the same.
    if (!on || freeSlot < 0)
        return;
    g_mainList[freeSlot].store(id);
    // Raised after the slot is written, so a reader that sees the new generation also finds the
    // changed list.
    g_mainListGeneration.fetch_add(1);
}

bool isPluginOnMainAudioThread(std::int32_t id)
{
    // Ids below 1 are turned away first, since 0 would match a free slot.
    if (id < 1)
        return false;
    for (const auto& v : g_mainList)
        if (v.load(std::memory_order_relaxed) == id)
            return true;
    return false;
}

std::uint32_t mainAudioThreadListGeneration() { return g_mainListGeneration.load(std::memory_order_acquire); }

} // namespace engine
