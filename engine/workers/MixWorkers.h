#pragma once
// Mix workers: threads that render mix-graph items beside the audio thread.
// Items are claimed from one 64-bit word (low half: next index, high half:
// items published); idle workers spin MORVELLAN_MIX_SPIN_US before they
// sleep on the wake generation; surplus workers park.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace engine {

inline constexpr int kMaxMixWorkers = 15;

/** An item function: renders item on the thread with the given index (0 = audio thread). */
using MixItemFunction = void (*)(void* context, int item, int threadIndex);

struct MixWorkerPool {
    std::atomic<std::uint64_t> claim { 0 };
    std::atomic<std::int32_t> completed { 0 };
    std::atomic<std::int32_t> wakeGeneration { 0 };
    std::atomic<std::int32_t> waitingWorkers { 0 };
    std::atomic<std::int32_t> activeWorkers { 0 };
    std::atomic<std::int32_t> parkGeneration { 0 };
    std::atomic<std::uint8_t> stop { 0 };
    std::atomic<std::int32_t> spinMicros { 100 };
    /** Set during offline renders: spinning workers yield the processor now and then. */
    std::atomic<std::uint8_t> yieldWhileSpinning { 0 };
    std::atomic<std::uint64_t> workerItems { 0 };
    std::atomic<MixItemFunction> itemFunction { nullptr };
    std::atomic<void*> itemContext { nullptr };
    std::atomic<const std::int32_t*> items { nullptr };
    /** Items of a dispatch started without waiting (the dispatching thread's own record). */
    std::atomic<std::int32_t> pendingItems { 0 };
    void (*beforeFinish)() = nullptr; // the dispatching thread's own
    std::vector<std::thread> threads;
};

MixWorkerPool& mixWorkerPool();

/** n counts mix threads including the audio thread; -1 = automatic.
    MORVELLAN_MIX_THREADS overrides n. [[ gui_thread ]] */
void startMixWorkers(int n);
/** Stops and joins every worker. [[ gui_thread ]] */
void stopMixWorkers();

/** Mix threads an offline render uses, its own thread included: from
    MORVELLAN_MIX_THREADS, else (or "auto") the physical cores; 1..16. */
int offlineMixThreadCount();
/** Gives the pool the offline render's workers, starting threads as needed;
    the live count returns with endOfflineMixWorkers. [[ render_thread ]] */
void beginOfflineMixWorkers();
void endOfflineMixWorkers();

/** The audio thread's dispatch: publishes count items, renders the main list
    itself (through mainFunction), claims items too, and spins until all are done. */
void runItemsParallel(MixWorkerPool& pool, MixItemFunction function, void* context, const std::int32_t* items,
                      int count, void (*mainFunction)(void* context), void* mainContext);
/** The same without rendering or waiting: workers take the items while the caller
    goes on. Any later dispatch, and the end of an offline render, first finishes them,
    calling beforeFinish (if given) on the dispatching thread first. */
void startItemsParallel(MixWorkerPool& pool, MixItemFunction function, void* context, const std::int32_t* items,
                        int count, void (*beforeFinish)() = nullptr);
/** Runs what is left of a started dispatch and waits until all of it is done. */
void finishItemsParallel(MixWorkerPool& pool);
void mixWorkerLoop(MixWorkerPool& pool, int index);

int physicalCoreCount();
int defaultMixThreadCount();
int mixThreadsInUse();
int requestedMixThreads();
std::uint64_t workerItemCount();
void mixWorkgroupStatus(int& joinedWorkgroup, int& realtime);
/** Worker threads the pool holds (parked ones included). */
int mixWorkerThreadCount();

/** Real-time priority for the calling thread, once per thread: 2 critical, 1 high.
    Falls back to normal priority where real-time scheduling is refused. */
void promoteAudioThread(int priority);

// Plug-ins that must run on the audio thread.
void setPluginOnMainAudioThread(std::int32_t id, bool on);
bool isPluginOnMainAudioThread(std::int32_t id);
std::uint32_t mainAudioThreadListGeneration();

} // namespace engine
