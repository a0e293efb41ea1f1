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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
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

    /** A parameter value changed since lastState: the last one set or reported. */
    struct JournalValue
    {
        std::int32_t param = 0;
        double value = 0;
        std::uint64_t seq = 0;
        std::uint64_t answers = 0; ///< blocks the host had answered when it was set
        bool trusted = false;      ///< the plug-in's own edit, or a value a host outlived
    };
    /** Changed values in parameter order, one per parameter (instancesLock). A
        reload replays them after lastState; a fresh state clears what it holds. */
    std::vector<JournalValue> journal;
    std::uint64_t journalSeq = 0;
    /** When lastState was last taken or given, and how long its last take lasted
        (instancesLock). */
    std::uint64_t lastStateTick = 0;
    std::uint64_t stateCostMs = 0;
    std::uint32_t keeperEditSeq = 0;
    /** Something changed that lastState may not hold. */
    std::atomic<bool> dirty{false};

    /** Values set on the audio path, taken into the journal off it. */
    struct AudioSet
    {
        std::int32_t param = 0;
        double value = 0;
        std::uint64_t answers = 0;
    };
    static constexpr std::uint32_t kAudioSets = 512;
    AudioSet audioSets[kAudioSets];
    std::atomic<std::uint32_t> audioSetWrite{0};
    std::atomic<std::uint32_t> audioSetRead{0};

    /** Keeps value as param's latest. The caller holds instancesLock. */
    void journalLocked(std::int32_t param, double value, std::uint64_t answers, bool trusted)
    {
        auto it = std::lower_bound(journal.begin(), journal.end(), param,
                                   [](const JournalValue& v, std::int32_t p) { return v.param < p; });
        if (it == journal.end() || it->param != param)
            it = journal.insert(it, JournalValue{param, value});
        it->value = value;
        it->seq = ++journalSeq;
        it->answers = answers;
        it->trusted = trusted;
        dirty.store(true);
    }

    /** Notes a value set on the audio path with the blocks the host has answered;
        a full ring only leaves the instance dirty. [[ audio_thread ]] */
    void noteAudioSet(std::int32_t param, double value, std::uint64_t answers)
    {
        const std::uint32_t w = audioSetWrite.load(std::memory_order_relaxed);
        if (w - audioSetRead.load(std::memory_order_acquire) < kAudioSets) {
            audioSets[w % kAudioSets] = AudioSet{param, value, answers};
            audioSetWrite.store(w + 1, std::memory_order_release);
        }
        dirty.store(true, std::memory_order_relaxed);
    }

    /** Takes the audio path's values and the plug-in's reported edits into the
        journal; answers: the blocks the host has answered. The caller holds
        instancesLock. */
    void gatherJournalLocked(std::uint64_t answers)
    {
        std::uint32_t r = audioSetRead.load(std::memory_order_relaxed);
        const std::uint32_t w = audioSetWrite.load(std::memory_order_acquire);
        for (; r != w; ++r) {
            const AudioSet& set = audioSets[r % kAudioSets];
            journalLocked(set.param, set.value, set.answers, false);
        }
        audioSetRead.store(r, std::memory_order_release);
        if (block != nullptr)
            hostproto::takeEditReports(block->edits, [this, answers](std::uint32_t param, double value) {
                journalLocked(static_cast<std::int32_t>(param), value, answers, true);
            });
    }

    /** Forgets the values up to seq, which a fresh state holds. */
    void clearJournalLocked(std::uint64_t seq)
    {
        journal.erase(std::remove_if(journal.begin(), journal.end(),
                                     [seq](const JournalValue& v) { return v.seq <= seq; }),
                      journal.end());
    }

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
    /** States the background keeper took (diagnostics and benchmarks). */
    std::atomic<std::uint64_t> statesKeptInBackground{0};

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
    /** Queues one journal value for the instance (a reload's replay); the caller
        holds instancesLock. */
    virtual void replayValue(Instance& inst, std::int32_t param, double value) = 0;
    /** True when no set value waits on its way to the plug-in (queue and ring). */
    virtual bool valuesDelivered(const Instance& inst) = 0;
    /** SAVESTATE and its answer for the background keeper: the state file's bytes.
        Called with stateLock held; false leaves everything as it is. */
    virtual bool takeStateQuietly(Instance& inst, std::vector<std::uint8_t>& out) = 0;
    /** How many blocks the host has answered for the instance. [[ any_thread ]] */
    virtual std::uint64_t answeredBlocks(const Instance& inst) = 0;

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
    /** Keeps data as the instance's last state; the journal's values up to mark
        (journalMark before the request) are in it. */
    void keepState(Instance& inst, const std::uint8_t* data, std::size_t size, std::uint64_t mark);
    /** The journal sequence a state asked for now will hold: its latest when every
        set value has reached the plug-in, else 0. */
    std::uint64_t journalMark(Instance& inst);
    /** Journals a value set through the host; the caller holds instancesLock. */
    void journalSet(Instance& inst, std::int32_t param, double value)
    {
        inst.journalLocked(param, value, answeredBlocks(inst), false);
    }
    /** gatherJournalLocked with the host's answers now. */
    void gatherLocked(Instance& inst) { inst.gatherJournalLocked(answeredBlocks(inst)); }
    /** Clears active and waits until the audio path has left the instance. */
    static void quiesce(Instance& inst);
    void log(const std::string& text);

    /** Serialises the state commands (SAVESTATE, LOADSTATE, SETRATE) of the GUI
        side and the background keeper; taken before instancesLock. */
    std::mutex m_stateLock;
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
    /** A reload's restore still waiting for its answer: then the journal, then SHOW. */
    struct Restore
    {
        InstancePtr inst;
        std::uint32_t snapshot = 0;
        std::uint64_t window = 0;
    };
    /** Waits for the answers of the restores sent by a reload, logs one line each,
        replays each journal and shows the editors that were open. */
    void confirmRestores(const std::vector<Restore>& restoring);
    /** Queues the journal's values in parameter order; their count. The caller
        holds instancesLock. */
    std::size_t replayJournalLocked(Instance& inst);
    /** After the host ended or the plug-in faulted: leaves out (logged) the values
        set through the host that it did not outlive by a few blocks, which may be
        what brought it down. The caller holds instancesLock. */
    void leaveOutSuspectsLocked(Instance& inst);

    // The background keeper: takes the state of dirty instances on its own thread.
    void startKeeper();
    void stopKeeper();
    void keeperMain();
    /** Gathers every journal; the instances whose state is due. */
    std::vector<InstancePtr> dueForState();
    void takeStateInBackground(Instance& inst);
    std::thread m_keeper;
    std::mutex m_keeperLock;
    std::condition_variable m_keeperWake;
    bool m_keeperStop = false;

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
