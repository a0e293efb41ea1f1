#pragma once
/*
 * The client of one plug-in host program, whatever the plug-in format: it owns the
 * host process, its pipe, the crash monitor and the table of instances, and does
 * what the VST3 and the VST2 clients do alike: start the host, load and unload,
 * publish the instance list to the audio path, rebuild every instance in a new
 * host when the host ends, reload one instance, hand an instance's last known
 * state to the new host, and answer from the block header (readiness, editor size,
 * edits, latency changes). Each format's client derives from OopClient<instance>
 * and adds its block layout, its commands and its audio exchange; the hooks below
 * are its part of the shared work.
 *
 * Design
 * - Locks, always taken in this order: processLock (the host process, spawning,
 *   ending), instancesLock (the map, the published lists, instance fields written
 *   off the audio path), pipeLock (the pipe and every write to it).
 * - The audio path takes none of them: it reads an immutable published list
 *   through an atomic pointer. A replaced list, and the instances only it still
 *   names, are freed on the GUI side once the engine has processed two more blocks
 *   (or at once while it does not process).
 * - The monitor thread waits on the host's process descriptor; when the host ends
 *   it rebuilds every instance in a new host, at most four times in 15 s.
 * - Command lines are refused when they would not arrive as one line (a line feed,
 *   carriage return or NUL inside, or longer than 512 bytes), so a plug-in path can
 *   never smuggle a second command; object names carry a per-client random token.
 * - The member definitions are in OopClientMethods.h, which only the source file
 *   that instantiates a client (one per format) includes.
 *
 * Threads: tagged per function. The monitor thread calls the hooks, so a derived
 * client calls shutdown() in its destructor.
 */

#include "hosts/common/HostProtocol.h"
#include "platform/ChildProcess.h"
#include "platform/LocalSocket.h"
#include "platform/MonotonicClock.h"
#include "platform/SharedEvent.h"
#include "platform/SharedMemory.h"
#include "plugins/oopcommon/OopChild.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morvellan::plugins {

/** What every out-of-process instance has, whatever its block (Block has a header
    with state, stateAck and the other common answers). */
template <class Block>
struct OopInstanceBase
{
    std::int32_t id = 0;
    platform::SharedMemory mapping;
    platform::SharedEvent requestEvent;
    platform::SharedEvent responseEvent;
    Block* block = nullptr;

    std::atomic<std::uint8_t> crashed{0};
    std::atomic<bool> active{true};
    std::atomic<bool> suspended{false};
    std::atomic<std::int32_t> consecutiveMisses{0};
    std::atomic<bool> hangFlag{false};
    std::function<void(std::int32_t)> onCrashed;
    std::uint32_t lastEditorSizeSeq = 0;
    std::uint32_t lastEditSeq = 0;
    std::atomic<std::uint64_t> editorParent{0};
    /** Set by the audio path around its work on the instance (events and exchange);
        a reset waits for it to clear after clearing active. */
    std::atomic<std::uint8_t> inExchange{0};
    /** The last state this instance was given or gave (instancesLock); a reload
        hands it to the new host. */
    std::vector<std::uint8_t> lastState;
    bool hasLastState = false;

    /** Declares the instance crashed once: inactive, block state Dead, the response
        raised so that no exchange waits, then onCrashed. [[ any_thread ]] */
    void markCrashed()
    {
        std::uint8_t expected = 0;
        if (!crashed.compare_exchange_strong(expected, 1))
            return;
        active.store(false);
        if (block != nullptr)
            hostproto::storeRelease(block->header.state, std::int32_t{hostproto::kStateDead});
        if (responseEvent.isValid())
            responseEvent.set();
        if (onCrashed)
            onCrashed(id);
    }

    /** Polls stateAck every millisecond until it differs from seq; false after
        timeoutMs, or without a block. */
    bool waitStateAck(std::uint32_t seq, int timeoutMs) const
    {
        if (block == nullptr)
            return false;
        const std::uint64_t deadline = platform::getTickCount64() + static_cast<std::uint64_t>(timeoutMs);
        while (hostproto::loadAcquire(block->header.stateAck) == seq) {
            if (platform::getTickCount64() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    /** True when the block's state is state. */
    bool blockIs(std::int32_t state) const
    {
        return block != nullptr && hostproto::loadAcquire(block->header.state) == state;
    }
};

/** Queues one entry into a single-consumer ring of capacity entries; a full ring
    drops it. The writers hold the client's instancesLock. */
template <class Index, class Entry>
void pushQueued(std::atomic<Index>& write, const std::atomic<Index>& read, Entry* ring, int capacity,
                const Entry& entry)
{
    const Index w = write.load(std::memory_order_relaxed);
    if (static_cast<std::int64_t>(w - read.load(std::memory_order_acquire)) >= capacity)
        return;
    ring[w % capacity] = entry;
    write.store(w + 1, std::memory_order_release);
}

/** The names a client gives its log lines, its host's pipe, an instance's block,
    events and state file. */
struct OopHostNames
{
    const char* logPrefix;   ///< "Morvellan OOP: "
    const char* pipePrefix;  ///< in the host temporary folder
    const char* blockPrefix;
    std::size_t blockBytes;
    const char* requestPrefix;
    const char* responsePrefix;
    /** The file a LOADSTATE or SAVESTATE of an instance goes through. */
    std::string (*stateFile)(std::uint32_t parentPid, std::int32_t id);
};

template <class Instance>
class OopClient
{
public:
    using Config = typename Instance::Config;

    OopClient(const OopClient&) = delete;
    OopClient& operator=(const OopClient&) = delete;

    // Life cycle. [[ gui_thread ]] (or the engine's control paths)
    /** Creates the instance and its block, starts the host when none runs and sends
        LOAD. The new id, or -1 (logged). */
    std::int32_t load(const Config& config);
    bool unload(std::int32_t id);
    /** Ends the host and forgets every instance. */
    void unloadAll();
    void shutdown();
    /** Rebuilds one instance; for a hang-flagged one ends the host (exit code
        0xDEAD0001) so that the monitor rebuilds all. */
    bool reloadInstance(std::int32_t id);

    bool hasInstance(std::int32_t id);
    bool isCrashed(std::int32_t id);
    bool isReady(std::int32_t id);
    std::string pluginPath(std::int32_t id);
    /** The instances as (id, file name without its extension). */
    void instanceNames(std::vector<std::pair<std::int32_t, std::string>>& out);
    /** Adds the host's resident bytes and its processor time (100 ns units). */
    void addHostUsage(std::uint64_t& bytes, std::uint64_t& time);
    /** Process id of the running host, 0 when none (diagnostics and tests). */
    std::int32_t hostPid();
    /** Lines the client logged (also written to standard error), for diagnostics. */
    std::vector<std::string> logLines();

    // Editor and header services. [[ gui_thread ]]
    bool showEditor(std::int32_t id, std::uint64_t window);
    bool hideEditor(std::int32_t id);
    /** The editor's size once both sides are positive. */
    bool editorSize(std::int32_t id, std::int32_t& width, std::int32_t& height);
    /** The editor's size when the host has reported a new one since the last call. */
    bool takeEditorResize(std::int32_t id, std::int32_t& width, std::int32_t& height);
    /** Tells the engine of every instance whose editor edited a parameter. */
    void pollEdits();
    void setSuspended(std::int32_t id, bool suspended);

    // Events. [[ any_thread ]] (a full ring drops the event)
    bool sendNoteOn(std::int32_t id, std::int32_t note, std::int32_t velocity);
    bool sendNoteOnAt(std::int32_t id, std::int32_t note, std::int32_t velocity, std::uint64_t time);
    bool sendNoteOff(std::int32_t id, std::int32_t note);
    bool sendNoteOffAt(std::int32_t id, std::int32_t note, std::uint64_t time);
    bool sendControlChange(std::int32_t id, std::int32_t controller, std::int32_t value);
    bool sendPitchBend(std::int32_t id, std::int32_t value);

    /** Block timing, written by the engine at the start of every audio block. */
    std::atomic<std::uint32_t> blockFrames{0};
    std::atomic<std::int32_t> generation{0};
    std::atomic<bool> autoReload{true};

protected:
    using InstancePtr = std::shared_ptr<Instance>;
    struct PublishedList
    {
        std::vector<std::pair<std::int32_t, Instance*>> entries; ///< by id
        std::vector<InstancePtr> owners;
    };
    /** Sent as the time of an event due at once. */
    static constexpr std::uint64_t kAtOnce = ~std::uint64_t{0};

    explicit OopClient(const OopHostNames& names);
    virtual ~OopClient();

    // The format's part.
    /** The host program's path, empty when it cannot be found. */
    virtual std::string hostExe() = 0;
    /** Appended to the log line of a host program that cannot be found. */
    virtual std::string missingHostNote() = 0;
    /** Put before "hostSeq=" in the log line of a started host. */
    virtual std::string hostNote() = 0;
    /** The id of the next instance; negative (logged) when none is left. */
    virtual std::int32_t nextId() = 0;
    virtual std::string loadLine(std::int32_t id, const Config& config) = 0;
    /** Writes a new instance's block and the fields kept beside it. */
    virtual void prepareInstance(Instance& inst) = 0;
    /** Called for every instance declared crashed. */
    virtual void reportCrash(std::int32_t id) = 0;
    /** Queues one event (time: the engine sample position when due, or kAtOnce). */
    virtual bool queueEvent(std::int32_t id, std::uint8_t status, std::uint8_t d1, std::uint8_t d2,
                            std::uint64_t time) = 0;
    /** Called just before a LOADSTATE goes out, with the acknowledgement count it
        will raise. */
    virtual void beforeStateLoad(Instance& inst, std::uint32_t snapshot) {}
    /** True when the instance has no editor to show. */
    virtual bool editorMissing(const Instance& inst) { return false; }
    /** Called with each newly published list, under instancesLock. */
    virtual void published(const PublishedList& list) {}

    /** Refuses (logged) a LOAD line that would not arrive as one command line. */
    bool loadLineFits(const std::string& line, std::int32_t id);
    /** False while shutting down; true when the host runs or was started. */
    bool ensureProcess();
    /** The caller holds processLock, or asks for a view that may be outdated. */
    bool isHostAlive();
    std::int32_t hostSeq() const { return m_hostSeq.load(); }
    std::size_t instanceCount();

    InstancePtr find(std::int32_t id);
    /** Runs fn(instance) under instancesLock; false when id is unknown. */
    template <class Fn>
    bool withInstance(std::int32_t id, Fn&& fn)
    {
        std::lock_guard<std::mutex> lock(m_instancesLock);
        auto it = m_instances.find(id);
        if (it == m_instances.end())
            return false;
        fn(*it->second);
        return true;
    }
    /** The instance when it is active, not crashed and its block Ready. */
    InstancePtr findReady(std::int32_t id);
    /** The published instance of id, or null. [[ audio_thread ]] */
    Instance* findPublished(std::int32_t id) const;
    /** The published list, never null while the client lives. [[ audio_thread ]] */
    const PublishedList* publishedList() const { return m_published.load(std::memory_order_acquire); }
    /** Publishes the map; the caller holds instancesLock. */
    void publishLocked();
    /** Every ready instance, its configured rate set to rate first. */
    std::vector<InstancePtr> retargetRate(std::int32_t rate);
    /** The sum of every published block's latency counter. [[ any_thread ]] */
    std::uint32_t latencySeqSum() const;
    bool sendCommand(const std::string& line);
    /** The file a LOADSTATE or SAVESTATE of id goes through. */
    std::string stateFile(std::int32_t id) const;
    void keepState(Instance& inst, const std::uint8_t* data, std::size_t size);
    /** Clears active and waits until the audio path has left the instance. */
    static void quiesce(Instance& inst);
    void log(const std::string& text);

    std::mutex m_instancesLock;
    std::unordered_map<std::int32_t, InstancePtr> m_instances;
    std::atomic<bool> m_shuttingDown{false};

private:
    static PublishedList* emptyList();
    bool spawnProcess();
    void endHostProcess();
    bool createObjects(Instance& inst);
    void freeRetiredLocked();
    void startMonitorLocked();
    void stopMonitor();
    void monitorThreadMain();
    void monitorHost(std::uint32_t exitCode);
    /** After the instance's LOAD: sends its last known state (LOADSTATE) and gives
        the acknowledgement count before it; false when it has none or it could not
        be sent. The caller holds instancesLock. */
    bool sendLastState(Instance& inst, std::uint32_t& snapshot);
    /** Waits for the answers of the restores sent by a reload and logs one line each. */
    void confirmRestores(const std::vector<std::pair<InstancePtr, std::uint32_t>>& restoring);

    const OopHostNames m_names;
    std::atomic<std::int32_t> m_hostSeq{0};
    platform::ChildProcess m_process;
    platform::LocalSocket m_pipe;
    std::string m_pipeName;
    std::string m_token;
    OopChildMonitor m_monitor;
    std::mutex m_pipeLock;
    std::mutex m_processLock;
    std::atomic<PublishedList*> m_published;
    std::vector<std::pair<PublishedList*, std::uint64_t>> m_retired;
    OopCrashWindow m_crashes;
    OopLog m_log;
};

} // namespace morvellan::plugins
