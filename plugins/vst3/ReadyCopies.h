#pragma once
// Ready copies: plug-in components that a background thread has already loaded and
// initialised, so that the next in-process load of that plug-in only connects the
// controller, sets up buses and switches processing on.
//
// Threads: requests, queries, take and drop run on the GUI thread under
// readyCopiesLock; each builder thread touches only its own record and publishes its
// result through state, written last; the reaper joins a thread before it touches the
// record's copy. readyCopiesLock may be taken while instancesLock is held, never the
// other way round.

#include "plugins/vst3/Vst3HostContext.h"
#include "hosts/vst3sdk/Vst3Interfaces.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace vst3host {

struct InProcHost;

enum ReadyCopyState : std::int32_t {
    kReadyCopyNew = 0,
    kReadyCopyBuilding = 1,
    kReadyCopyBuilt = 2,
    kReadyCopyFailed = 3,
};

struct ReadyCopy
{
    std::u16string modulePath;
    std::u16string key;
    std::thread thread;
    std::atomic<std::int32_t> state{kReadyCopyNew};
    std::atomic<bool> urgent{false};
    std::int64_t startTime = 0; ///< steady-clock milliseconds when requested
    bool unwanted = false;
    void* module = nullptr;
    IPluginFactory* factory = nullptr;
    IComponent* component = nullptr;
    MorvellanHostContext* hostContext = nullptr;
    std::uint8_t classId[16] = {};
    std::atomic<int> priorityRaises{0}; ///< times the running builder was raised to normal priority
};

/** What takeReadyCopy hands to the loader. */
struct TakenReadyCopy
{
    void* module = nullptr;
    IPluginFactory* factory = nullptr;
    IComponent* component = nullptr;
    MorvellanHostContext* hostContext = nullptr;
    std::uint8_t classId[16] = {};
};

/** Asks for a copy built at background priority; false for a null or empty path. [[ gui_thread ]] */
bool requestReadyCopy(const char* path);
/** The same at normal priority (a project's plug-ins are being restored). [[ gui_thread ]] */
bool requestReadyCopyUrgent(const char* path);
bool startReadyCopyBuild(InProcHost& h, const char* path, bool urgent);
/** Waits while a copy of modulePath is still being built; false at once when none is. */
bool waitForReadyCopy(InProcHost& h, const std::u16string& modulePath);
bool takeReadyCopy(InProcHost& h, const std::u16string& modulePath, TakenReadyCopy& out);
/** 0 none, 1 building, 2 built, 3 failed (first matching record that is still wanted). */
std::int32_t readyCopyState(const char* path);
/** Milliseconds since a matching build began; -1 when none is building. */
std::int64_t readyCopyBuildAgeMs(const char* path);
void dropReadyCopy(const char* path);
void releaseAllReadyCopies();
/** Replaces the hook the loader calls with the plug-in's path when a load takes over a
    ready copy; null removes it. [[ any_thread ]] */
void setReadyCopyHandoverHook(void (*hook)(const char*));
/** The class id of an in-process instance; false when it has none. [[ gui_thread ]] */
bool instanceClassId(std::int32_t id, std::uint8_t out[16]);
/** Reaps ended builds; releases the unwanted ones. readyCopiesLock held. */
void finishReadyCopyBuild(InProcHost& h);
/** The builder thread's body. */
void readyCopyBuilderThread(ReadyCopy* copy);

/** The longest wait for a copy that is still being built (120 s); tests shorten it. */
void setReadyCopyWaitLimitMs(std::int64_t ms);

/** Marks every copy unwanted, gives running builds up to waitMs to end, reaps; true
    when a build was still running (it is left to the end of the process). */
bool shutdownReadyCopies(InProcHost& h, std::int64_t waitMs);

} // namespace vst3host
