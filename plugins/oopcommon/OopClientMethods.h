/*
 * Gives OopClient its behaviour on three kinds of thread: the caller's, the crash monitor's and
 * the background keeper's. A load prepares a shared block, makes sure a host runs, sends LOAD down
 * the pipe and then publishes the instance in a fresh list for the audio path. The keeper saves
 * states from time to time, while values set since then gather in a journal. When the host ends or
 * one instance is reloaded, the block is reset and LOAD, the saved state, the journal and SHOW go
 * out in that order, because a state applied later would undo the values. Waiting for the hosts'
 * answers happens after the process and instance locks are released.
 */
#pragma once
// The member definitions of OopClient, for the one source file of each format that
// instantiates it ("template class OopClient<...>;").

#include "plugins/oopcommon/OopClient.h"

#include "engine/Vst3EngineHooks.h"
#include "hosts/common/StateFile.h"

#include <algorithm>
#include <unistd.h>

namespace morvellan::plugins {

namespace oopclient {

// Passed to terminate() for a hung host. monitorHost logs exit codes as signed numbers, so this
// value, if it arrives unchanged, reads -559087615 in the log.
constexpr std::uint32_t kHangExitCode = 0xDEAD0001u;

// Limits a number to a MIDI data byte by clamping, not by masking: 130 becomes 127 and -5 becomes
// 0, where a mask would turn 128 into 0.
inline std::uint8_t clamp7(std::int32_t v)
{
    return static_cast<std::uint8_t>(std::clamp(v, 0, 127));
}

inline std::uint32_t parentPid()
{
    return static_cast<std::uint32_t>(::getpid());
}

} // namespace oopclient

template <class Instance>
OopClient<Instance>::OopClient(const OopHostNames& names) : m_names(names)
{
    // A real, empty list stands in before the first load, so the audio path can walk the published
    // list without a null check.
    m_published.store(emptyList());
    // The token makes this client's object names unguessable to other users; it
    // reaches the host only through its environment.
    m_token = oopNameToken();
}

// Frees the lists without the two-block wait of freeRetiredLocked, so the audio path must already
// have stopped reading them. It joins no thread: the derived destructor's shutdown() has to have
// done that.
template <class Instance>
OopClient<Instance>::~OopClient()
{
    std::lock_guard<std::mutex> lock(m_instancesLock);
    for (auto& r : m_retired)
        delete r.first;
    m_retired.clear();
    PublishedList* current = m_published.exchange(nullptr);
    // The empty list is a function static and not from the heap, so it must not be deleted.
    if (current != emptyList())
        delete current;
}

// One list shared by the clients of an instance type. Its address is what marks it: publishLocked
// and the destructor compare against it to tell it from lists they own, so nobody may add entries
// to it.
template <class Instance>
typename OopClient<Instance>::PublishedList* OopClient<Instance>::emptyList()
{
    static PublishedList empty;
    return &empty;
}

template <class Instance>
void OopClient<Instance>::log(const std::string& text)
{
    m_log.add(m_names.logPrefix, text);
}

template <class Instance>
std::vector<std::string> OopClient<Instance>::logLines()
{
    return m_log.lines();
}

// The host process.

template <class Instance>
bool OopClient<Instance>::isHostAlive()
{
    return m_process.isValid() && m_process.isRunning();
}

// The lock keeps m_process from being replaced during the look. A caller may therefore wait as
// long as a host start takes, including the connection to its pipe.
template <class Instance>
std::int32_t OopClient<Instance>::hostPid()
{
    std::lock_guard<std::mutex> lock(m_processLock);
    return isHostAlive() ? m_process.pid() : 0;
}

// The caller holds processLock. The process starts first, then its pipe is connected, and the
// monitor begins once both work; a host that does not connect is ended here and gets no monitor.
template <class Instance>
bool OopClient<Instance>::spawnProcess()
{
    const std::string exe = hostExe();
    if (exe.empty()) {
        log("spawnProcess: child exe NOT FOUND" + missingHostNote());
        return false;
    }
    // One sequence per format: the pipe names of its hosts never repeat.
    static std::atomic<std::int32_t> sequence{0};
    // The count starts at 1 and goes into the pipe name after the process id, so the first two
    // hosts of process 4711 end in 4711_1 and 4711_2.
    const std::int32_t hostSeq = ++sequence;
    m_hostSeq.store(hostSeq);
    m_pipeName = hostproto::hostTempFolder() + m_names.pipePrefix + std::to_string(oopclient::parentPid()) + "_"
                 + std::to_string(hostSeq);
    std::string error;
    platform::ChildProcess child = spawnOopHost(exe, hostSeq, m_pipeName, m_token, &error);
    if (!child.isValid()) {
        log("spawnProcess: CreateProcess FAILED gle=" + error);
        return false;
    }
    m_process = std::move(child);
    log("spawnProcess: " + hostNote() + "hostSeq=" + std::to_string(hostSeq) + " pid="
        + std::to_string(m_process.pid()));
    platform::LocalSocket socket = connectOopHost(m_pipeName, m_process);
    if (!socket.isOpen()) {
        log("spawnProcess: connectPipe FAILED -> terminating child");
        abandonOopHost(m_process);
        return false;
    }
    {
        // unload, showEditor and hideEditor write to the pipe without holding processLock, so the
        // swap needs the pipe's own lock.
        std::lock_guard<std::mutex> lock(m_pipeLock);
        m_pipe = std::move(socket);
    }
    // During a rebuild this is reached from monitorHost, so the monitor thread itself asks for the
    // monitor of the new host.
    startMonitorLocked();
    return true;
}

template <class Instance>
bool OopClient<Instance>::ensureProcess()
{
    if (m_shuttingDown.load())
        return false;
    std::lock_guard<std::mutex> lock(m_processLock);
    if (isHostAlive())
        return true;
    return spawnProcess();
}

template <class Instance>
void OopClient<Instance>::endHostProcess()
{
    endOopHost(m_pipe, m_pipeLock, m_process);
}

// The pipe's lock is handed over for the write. Callers may hold processLock or instancesLock,
// which come earlier in the lock order, but must not hold m_pipeLock.
template <class Instance>
bool OopClient<Instance>::sendCommand(const std::string& line)
{
    return sendOopLine(m_pipe, m_pipeLock, line);
}

template <class Instance>
std::string OopClient<Instance>::stateFile(std::int32_t id) const
{
    return m_names.stateFile(oopclient::parentPid(), id);
}

// Adds to the caller's sums and leaves them alone when no host runs. The process id is fetched
// under the lock but used after it is released, so the host may end in between.
template <class Instance>
void OopClient<Instance>::addHostUsage(std::uint64_t& bytes, std::uint64_t& time)
{
    const std::int32_t pid = hostPid();
    if (pid == 0)
        return;
    bytes += oopStatusBytes(pid, "VmRSS");
    time += oopProcessorTime(pid);
}

// Loads and the instance table.

template <class Instance>
bool OopClient<Instance>::loadLineFits(const std::string& line, std::int32_t id)
{
    // A path that would not arrive as one command line (a line break inside, or too
    // long for the child's line reader) is refused before anything starts.
    if (line.size() <= hostproto::kMaxCommandLine && hostproto::isSafeLineText(line))
        return true;
    log("load: path refused (line break or longer than one command line) id=" + std::to_string(id));
    return false;
}

// The block and both events share one suffix built from process id, instance id and token, and
// differ by prefix. On failure the objects made so far stay in inst, which load then drops.
template <class Instance>
bool OopClient<Instance>::createObjects(Instance& inst)
{
    const std::string suffix = hostproto::objectSuffix(oopclient::parentPid(), inst.id, m_token);
    std::string error;
    inst.mapping = platform::SharedMemory::create(m_names.blockPrefix + suffix, m_names.blockBytes, &error);
    if (inst.mapping.isValid()) {
        inst.block = static_cast<decltype(inst.block)>(inst.mapping.data());
        inst.requestEvent = platform::SharedEvent::create(m_names.requestPrefix + suffix, &error);
        inst.responseEvent = platform::SharedEvent::create(m_names.responsePrefix + suffix, &error);
        if (inst.requestEvent.isValid() && inst.responseEvent.isValid())
            return true;
    }
    log("load: createIpc FAILED gle=" + error);
    return false;
}

// Does not wait for the plug-in: the id comes back once LOAD is sent, possibly before the block is
// Ready, which isReady tells. The table is changed last, so a failed load leaves no entry behind;
// a host started for it keeps running.
template <class Instance>
std::int32_t OopClient<Instance>::load(const Config& config)
{
    if (config.path.empty())
        return -1;
    const std::int32_t id = nextId();
    // The line is checked before the block and events are created, so a refused path costs nothing
    // but the id.
    if (id < 0 || !loadLineFits(loadLine(id, config), id))
        return -1;
    auto inst = std::make_shared<Instance>();
    inst->config = config;
    inst->id = id;
    if (!createObjects(*inst))
        return -1;
    // The block must be complete before LOAD goes out, since the host may open it as soon as it
    // reads the command.
    prepareInstance(*inst);
    // The callback holds a plain pointer to this client, so markCrashed must not run on an
    // instance once the client is gone.
    inst->onCrashed = [this](std::int32_t crashedId) { reportCrash(crashedId); };
    // The keeper counts its interval from here. With no measured cost yet, the first background
    // state of a changed instance comes 5 s after the load at the earliest.
    inst->lastStateTick = platform::getTickCount64();
    {
        // Held over the check, the start and the LOAD, so that monitorHost cannot replace the host
        // between finding it alive and writing to it.
        std::lock_guard<std::mutex> lock(m_processLock);
        if (m_shuttingDown.load() || (!isHostAlive() && !spawnProcess())) {
            log("load: ensureProcess FAILED");
            return -1;
        }
        if (!sendCommand(loadLine(id, config))) {
            log("load: sendLoad FAILED (child did not accept)");
            return -1;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_instancesLock);
        m_instances[id] = inst;
        publishLocked();
    }
    // Called on each successful load because unloadAll stops the keeper; it does nothing while one
    // is running.
    startKeeper();
    log("load: OK id=" + std::to_string(id));
    return id;
}

// Builds a whole new list and swaps it in, so a reader sees either the old table or the new one.
// The entries hold bare pointers for the audio path; owners keeps those instances alive for as
// long as the list exists, even after unload has erased them from the map.
template <class Instance>
void OopClient<Instance>::publishLocked()
{
    auto* list = new PublishedList();
    for (auto& [id, inst] : m_instances) {
        list->entries.emplace_back(id, inst.get());
        list->owners.push_back(inst);
    }
    // The map has no order, and findPublished does a binary search by id.
    std::sort(list->entries.begin(), list->entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // The hook sees the list before the audio path can.
    published(*list);
    // The release side of the exchange makes the filled list visible to the acquire loads of the
    // readers.
    PublishedList* old = m_published.exchange(list, std::memory_order_acq_rel);
    // The block count is read after the swap. Read before it, a block that began in between and
    // took the old list could be counted too early.
    if (old != nullptr && old != emptyList())
        m_retired.emplace_back(old, engine::processedBlockCount());
    freeRetiredLocked();
}

// Runs from publishLocked alone, so a list that is not yet due waits for the next publish or the
// destructor. While the engine processes, a list retired at block count 100 is kept at 100 and 101
// and freed at 102; otherwise it goes at once. Survivors are moved to the front and the tail is
// cut off.
template <class Instance>
void OopClient<Instance>::freeRetiredLocked()
{
    const bool processing = engine::isProcessing();
    const std::uint64_t now = engine::processedBlockCount();
    auto keep = m_retired.begin();
    for (auto it = m_retired.begin(); it != m_retired.end(); ++it) {
        if (processing && now - it->second < 2) {
            *keep++ = *it;
            continue;
        }
        delete it->first;
    }
    m_retired.erase(keep, m_retired.end());
}

// The pointer is borrowed from the published list and carries no ownership, so the audio path must
// not keep it beyond the current block: after two more blocks the list and the instance may be
// freed.
template <class Instance>
Instance* OopClient<Instance>::findPublished(std::int32_t id) const
{
    const PublishedList* list = m_published.load(std::memory_order_acquire);
    if (list == nullptr)
        return nullptr;
    auto it = std::lower_bound(list->entries.begin(), list->entries.end(), id,
                               [](const auto& e, std::int32_t v) { return e.first < v; });
    return it != list->entries.end() && it->first == id ? it->second : nullptr;
}

// The shared pointer lets the caller go on using the instance after the lock is released, even if
// it is unloaded meanwhile.
template <class Instance>
typename OopClient<Instance>::InstancePtr OopClient<Instance>::find(std::int32_t id)
{
    std::lock_guard<std::mutex> lock(m_instancesLock);
    auto it = m_instances.find(id);
    return it == m_instances.end() ? nullptr : it->second;
}

// The checks run after the table's lock is released, so the answer is a snapshot: a crash or a
// reload may change it right after the return.
template <class Instance>
typename OopClient<Instance>::InstancePtr OopClient<Instance>::findReady(std::int32_t id)
{
    InstancePtr inst = find(id);
    if (!inst || !inst->active.load() || inst->crashed.load() != 0 || !inst->blockIs(hostproto::kStateReady))
        return nullptr;
    return inst;
}

template <class Instance>
std::size_t OopClient<Instance>::instanceCount()
{
    std::lock_guard<std::mutex> lock(m_instancesLock);
    return m_instances.size();
}

// UNLOAD is sent even for an unknown id, and its outcome is ignored; the result tells whether the
// table held the instance. Its block stays mapped while the replaced list or another shared
// pointer still owns it.
template <class Instance>
bool OopClient<Instance>::unload(std::int32_t id)
{
    sendCommand("UNLOAD " + std::to_string(id));
    std::lock_guard<std::mutex> lock(m_instancesLock);
    const bool held = m_instances.erase(id) > 0;
    publishLocked();
    return held;
}

// The threads stop before the host does; otherwise the monitor would take the wanted end for a
// crash and rebuild. Call it with no client lock held, because the threads need those locks to
// finish. Without a shutdown, a later load starts host, monitor and keeper again.
template <class Instance>
void OopClient<Instance>::unloadAll()
{
    stopKeeper();
    stopMonitor();
    {
        std::lock_guard<std::mutex> lock(m_processLock);
        endHostProcess();
    }
    std::lock_guard<std::mutex> lock(m_instancesLock);
    m_instances.clear();
    publishLocked();
}

// The flags are set first, so that no new host or keeper starts while unloadAll works and a
// confirmRestores still waiting gives up at its next turn instead of holding the monitor back.
// Nothing here clears them again.
template <class Instance>
void OopClient<Instance>::shutdown()
{
    m_shuttingDown.store(true);
    autoReload.store(false);
    unloadAll();
}

template <class Instance>
bool OopClient<Instance>::hasInstance(std::int32_t id)
{
    return find(id) != nullptr;
}

// A Dead state in the block counts even when markCrashed has not run. An unknown id is reported as
// not crashed.
template <class Instance>
bool OopClient<Instance>::isCrashed(std::int32_t id)
{
    InstancePtr inst = find(id);
    return inst && (inst->crashed.load() != 0 || inst->blockIs(hostproto::kStateDead));
}

template <class Instance>
bool OopClient<Instance>::isReady(std::int32_t id)
{
    InstancePtr inst = find(id);
    return inst && inst->active.load() && inst->blockIs(hostproto::kStateReady);
}

template <class Instance>
std::string OopClient<Instance>::pluginPath(std::int32_t id)
{
    InstancePtr inst = find(id);
    return inst ? inst->config.path : std::string();
}

template <class Instance>
void OopClient<Instance>::instanceNames(std::vector<std::pair<std::int32_t, std::string>>& out)
{
    std::lock_guard<std::mutex> lock(m_instancesLock);
    for (auto& [id, inst] : m_instances)
        out.emplace_back(id, oopInstanceName(inst->config.path));
}

template <class Instance>
void OopClient<Instance>::setSuspended(std::int32_t id, bool suspended)
{
    if (InstancePtr inst = find(id))
        inst->suspended.store(suspended);
}

template <class Instance>
std::vector<typename OopClient<Instance>::InstancePtr> OopClient<Instance>::retargetRate(std::int32_t rate)
{
    std::vector<InstancePtr> ready;
    std::lock_guard<std::mutex> lock(m_instancesLock);
    for (auto& [id, inst] : m_instances) {
        if (inst->crashed.load() == 0 && inst->active.load() && inst->blockIs(hostproto::kStateReady)) {
            // Stored in the configuration so that the LOAD line of a later rebuild carries the new
            // rate. Instances that are not ready keep their old one.
            inst->config.sampleRate = rate;
            ready.push_back(inst);
        }
    }
    return ready;
}

// Values that arrived while the state was being taken stay in the journal: with mark 7 and entries
// numbered 5, 7 and 8, only 8 remains. The instance is not marked clean here, so the keeper may
// still take a state of its own.
template <class Instance>
void OopClient<Instance>::keepState(Instance& inst, const std::uint8_t* data, std::size_t size, std::uint64_t mark)
{
    std::lock_guard<std::mutex> lock(m_instancesLock);
    // Null data gives an empty state, which sendLastState treats like having none.
    inst.lastState.assign(data, data + (data != nullptr ? size : 0));
    inst.hasLastState = true;
    inst.lastStateTick = platform::getTickCount64();
    gatherLocked(inst);
    inst.clearJournalLocked(mark);
}

template <class Instance>
std::uint64_t OopClient<Instance>::journalMark(Instance& inst)
{
    std::lock_guard<std::mutex> lock(m_instancesLock);
    gatherLocked(inst);
    // Journal numbers start at 1, so a mark of 0 clears nothing. A value still on its way may be
    // missing from the state, and keeping it means at worst that it is replayed once more.
    return valuesDelivered(inst) ? inst.journalSeq : 0;
}

// Editor and header services.

template <class Instance>
bool OopClient<Instance>::showEditor(std::int32_t id, std::uint64_t window)
{
    InstancePtr inst = find(id);
    if (!inst || editorMissing(*inst))
        return false;
    // Remembered before the command goes out and whether or not it can be sent, because a rebuild
    // reads it to reopen the editor in the same window.
    inst->editorParent.store(window);
    return sendCommand("SHOW " + std::to_string(id) + " " + std::to_string(window));
}

template <class Instance>
bool OopClient<Instance>::hideEditor(std::int32_t id)
{
    // Forgetting the window keeps a later rebuild from opening the editor again.
    if (InstancePtr inst = find(id))
        inst->editorParent.store(0);
    return sendCommand("HIDE " + std::to_string(id));
}

template <class Instance>
bool OopClient<Instance>::editorSize(std::int32_t id, std::int32_t& width, std::int32_t& height)
{
    InstancePtr inst = find(id);
    if (!inst || inst->block == nullptr)
        return false;
    // Both sides are read into locals first, so the caller's values stay unchanged when the answer
    // is false.
    const std::int32_t w = hostproto::loadAcquire(inst->block->header.editorWidth);
    const std::int32_t h = hostproto::loadAcquire(inst->block->header.editorHeight);
    if (w <= 0 || h <= 0)
        return false;
    width = w;
    height = h;
    return true;
}

template <class Instance>
bool OopClient<Instance>::takeEditorResize(std::int32_t id, std::int32_t& width, std::int32_t& height)
{
    std::lock_guard<std::mutex> lock(m_instancesLock);
    auto it = m_instances.find(id);
    if (it == m_instances.end() || it->second->block == nullptr)
        return false;
    Instance& inst = *it->second;
    const std::uint32_t seq = hostproto::loadAcquire(inst.block->header.editorSizeSeq);
    if (seq == inst.lastEditorSizeSeq)
        return false;
    // The report is used up even when the size turns out not to be positive; the next true answer
    // then needs a new sequence number. The number is read before the sizes, so a change reported
    // in between shows up at the next call.
    inst.lastEditorSizeSeq = seq;
    width = hostproto::loadAcquire(inst.block->header.editorWidth);
    height = hostproto::loadAcquire(inst.block->header.editorHeight);
    return width > 0 && height > 0;
}

// Several edits between two polls count as one touch per instance. lastEditSeq belongs to this
// poll; the keeper has its own keeperEditSeq, so neither takes edits away from the other.
template <class Instance>
void OopClient<Instance>::pollEdits()
{
    std::vector<std::int32_t> touched;
    {
        std::lock_guard<std::mutex> lock(m_instancesLock);
        for (auto& [id, inst] : m_instances) {
            if (inst->block == nullptr)
                continue;
            const std::uint32_t seq = hostproto::loadAcquire(inst->block->header.editSeq);
            if (seq != inst->lastEditSeq) {
                inst->lastEditSeq = seq;
                touched.push_back(id);
            }
        }
    }
    // The engine is told after the lock is released, so its work does not run under instancesLock.
    for (std::int32_t id : touched)
        engine::noteParameterTouched(id);
}

// A changed sum says that a counter moved or the list changed; the number itself has no meaning.
// It wraps around like the unsigned counters it adds.
template <class Instance>
std::uint32_t OopClient<Instance>::latencySeqSum() const
{
    std::uint32_t sum = 0;
    for (const auto& entry : publishedList()->entries)
        if (entry.second->block != nullptr)
            sum += hostproto::loadAcquire(entry.second->block->header.latencySeq);
    return sum;
}

// Events.

template <class Instance>
bool OopClient<Instance>::sendNoteOn(std::int32_t id, std::int32_t note, std::int32_t velocity)
{
    // The low four bits of the status are 0, the first MIDI channel. A velocity of 0 or less goes
    // out as 0, which MIDI treats as a note-off.
    return queueEvent(id, 0x90, oopclient::clamp7(note), oopclient::clamp7(velocity), kAtOnce);
}

template <class Instance>
bool OopClient<Instance>::sendNoteOnAt(std::int32_t id, std::int32_t note, std::int32_t velocity, std::uint64_t time)
{
    return queueEvent(id, 0x90, oopclient::clamp7(note), oopclient::clamp7(velocity), time);
}

template <class Instance>
bool OopClient<Instance>::sendNoteOff(std::int32_t id, std::int32_t note)
{
    return queueEvent(id, 0x80, oopclient::clamp7(note), 0, kAtOnce);
}

template <class Instance>
bool OopClient<Instance>::sendNoteOffAt(std::int32_t id, std::int32_t note, std::uint64_t time)
{
    return queueEvent(id, 0x80, oopclient::clamp7(note), 0, time);
}

template <class Instance>
bool OopClient<Instance>::sendControlChange(std::int32_t id, std::int32_t controller, std::int32_t value)
{
    return queueEvent(id, 0xB0, oopclient::clamp7(controller), oopclient::clamp7(value), kAtOnce);
}

// Takes the unsigned 14-bit form with 8192 as the centre and splits it into low and high seven
// bits: 8192 gives 0 and 64, 16383 gives 127 and 127.
template <class Instance>
bool OopClient<Instance>::sendPitchBend(std::int32_t id, std::int32_t value)
{
    const std::int32_t v = std::clamp(value, 0, 16383);
    return queueEvent(id, 0xE0, static_cast<std::uint8_t>(v % 128), static_cast<std::uint8_t>(v / 128), kAtOnce);
}

// Crash monitor and reloads.

template <class Instance>
void OopClient<Instance>::startMonitorLocked()
{
    m_monitor.startLocked([this] { monitorThreadMain(); });
}

template <class Instance>
void OopClient<Instance>::stopMonitor()
{
    m_monitor.stop(m_processLock);
}

template <class Instance>
void OopClient<Instance>::monitorThreadMain()
{
    m_monitor.run(
        m_processLock, m_process, [this](std::uint32_t code) { monitorHost(code); },
        [this] { return !m_shuttingDown.load() && autoReload.load(); });
}

// Runs on the monitor thread after the host has ended. It either rebuilds the instances in a new
// host or marks them crashed; one whose LOAD cannot be sent is marked on its own while the others
// go on.
template <class Instance>
void OopClient<Instance>::monitorHost(std::uint32_t exitCode)
{
    {
        // Done before waiting for processLock, which another thread may hold for a while, so that
        // the audio path stops using the dead host early.
        std::lock_guard<std::mutex> lock(m_instancesLock);
        for (auto& entry : m_instances)
            entry.second->active.store(false);
    }
    std::vector<Restore> restoring;
    {
        std::lock_guard<std::mutex> processLock(m_processLock);
        endHostProcess();
        // Counted before the other conditions are looked at, so a host end also counts while
        // automatic reload is off.
        const bool mayReload = m_crashes.countCrash();
        bool reloaded = false;
        if (autoReload.load() && !m_shuttingDown.load() && mayReload) {
            log("host process crashed (exit=" + std::to_string(static_cast<std::int32_t>(exitCode))
                + "); auto-reloading instances");
            if (spawnProcess()) {
                reloaded = true;
                std::lock_guard<std::mutex> lock(m_instancesLock);
                for (auto& [id, inst] : m_instances) {
                    // Clearing active above did not wait, so the audio path may still be inside an
                    // exchange begun before.
                    quiesce(*inst);
                    // What the dead host reported last, then a clean ring for the new one.
                    gatherLocked(*inst);
                    // Needs the dead host's count of answered blocks, so it comes before
                    // resetBlock.
                    leaveOutSuspectsLocked(*inst);
                    inst->resetBlock();
                    inst->lastStateTick = platform::getTickCount64();
                    // LOAD, LOADSTATE and SHOW are written one after another without waiting for
                    // the plug-in, since the host takes its commands in order.
                    if (sendCommand(loadLine(id, inst->config))) {
                        std::uint32_t snapshot = 0;
                        const std::uint64_t window = inst->editorParent.load();
                        if (sendLastState(*inst, snapshot)) {
                            // The journal and SHOW are left to confirmRestores, because values
                            // queued now could be overwritten by the state.
                            restoring.push_back(Restore{inst, snapshot, window});
                        } else {
                            replayJournalLocked(*inst);
                            if (window != 0)
                                sendCommand("SHOW " + std::to_string(id) + " " + std::to_string(window));
                        }
                        inst->crashed.store(0);
                        inst->hangFlag.store(false);
                        inst->consecutiveMisses.store(0);
                        // Raised last, when the block is reset and the crash and miss counters are
                        // clear, so the audio path does not enter a half-rebuilt instance.
                        inst->active.store(true);
                    } else {
                        inst->markCrashed();
                    }
                }
            } else {
                log("auto-reload FAILED (could not respawn host); instances marked crashed");
            }
        } else if (!mayReload) {
            log("auto-reload throttled (too many crashes in 15s); giving up, marking crashed");
        }
        // Covers a throttled reload, a failed start and automatic reload being off. markCrashed
        // calls reportCrash with processLock and instancesLock held, so that hook must not call
        // client methods that take either. Instances already marked are not reported twice.
        if (!reloaded) {
            std::lock_guard<std::mutex> lock(m_instancesLock);
            for (auto& entry : m_instances)
                entry.second->markCrashed();
        }
    }
    // Outside both locks: it takes instancesLock and tries processLock itself, and may wait for
    // seconds.
    confirmRestores(restoring);
}

template <class Instance>
void OopClient<Instance>::quiesce(Instance& inst)
{
    // Cleared before the wait, or the audio path could begin another exchange just after it. The
    // caller sets active again when the instance is rebuilt.
    inst.active.store(false);
    oopWaitForExchanges(inst.inExchange);
}

// The bytes travel through the state file and the command names just the id, so the file must be
// complete before LOADSTATE is sent. On false the caller replays the journal without a state.
template <class Instance>
bool OopClient<Instance>::sendLastState(Instance& inst, std::uint32_t& snapshot)
{
    if (!inst.hasLastState || inst.lastState.empty() || inst.block == nullptr)
        return false;
    const std::string id = std::to_string(inst.id);
    if (!hostproto::writeStateFile(stateFile(inst.id), inst.lastState)) {
        log("reload: id=" + id + " state could not be restored (state file not written)");
        return false;
    }
    // Read before the command goes out. Read afterwards, it could already include a quick answer,
    // and confirmRestores would wait in vain for another.
    snapshot = hostproto::loadAcquire(inst.block->header.stateAck);
    beforeStateLoad(inst, snapshot);
    if (!sendCommand("LOADSTATE " + id)) {
        log("reload: id=" + id + " state could not be restored (command not sent)");
        return false;
    }
    return true;
}

// The journal is kept, so a further crash replays it again. Marking the instance dirty makes the
// keeper take a state that holds these values, and that state then clears them.
template <class Instance>
std::size_t OopClient<Instance>::replayJournalLocked(Instance& inst)
{
    for (const auto& v : inst.journal)
        replayValue(inst, v.param, v.value);
    if (!inst.journal.empty())
        inst.dirty.store(true);
    return inst.journal.size();
}

// A value set when the host had answered 100 blocks stays if it reached 126 and is dropped at 125.
// The plug-in's own edits stay whatever the count. Survivors keep their parameter order, which the
// search in journalLocked relies on.
template <class Instance>
void OopClient<Instance>::leaveOutSuspectsLocked(Instance& inst)
{
    // A value reaches the plug-in within the pipeline's depth (at most 22 blocks).
    constexpr std::uint64_t kOutlived = 26;
    const std::uint64_t answers = answeredBlocks(inst);
    auto keep = inst.journal.begin();
    for (auto it = inst.journal.begin(); it != inst.journal.end(); ++it) {
        if (it->trusted || answers >= it->answers + kOutlived) {
            it->trusted = true; // the next host's answers count from 0
            *keep++ = *it;
            continue;
        }
        log("reload: id=" + std::to_string(inst.id) + " value of parameter " + std::to_string(it->param)
            + " left out (set just before the end)");
    }
    inst.journal.erase(keep, inst.journal.end());
}

// The deadline is shared, not granted per instance: three restores have 15300 ms together, counted
// from the start. The caller must hold neither processLock nor instancesLock.
template <class Instance>
void OopClient<Instance>::confirmRestores(const std::vector<Restore>& restoring)
{
    // The host loads in command order: each answer follows its LOAD.
    const std::uint64_t deadline = platform::getTickCount64() + 15000 + 100 * restoring.size();
    for (const Restore& r : restoring) {
        const InstancePtr& inst = r.inst;
        bool answered = false;
        for (int turn = 1; !m_shuttingDown.load() && inst->crashed.load() == 0 && platform::getTickCount64() < deadline;
             ++turn) {
            // A changed count is taken as the answer; whether the plug-in accepted the state is
            // read from stateResult below.
            if (hostproto::loadAcquire(inst->block->header.stateAck) != r.snapshot) {
                answered = true;
                break;
            }
            // A host that died meanwhile answers nothing; its monitor reloads again.
            if (turn % 10 == 0) {
                // Looked at about every ten turns, and without blocking: another thread may hold
                // the lock through a whole host start, and waiting for it could overrun the
                // deadline.
                std::unique_lock<std::mutex> processLock(m_processLock, std::try_to_lock);
                if (processLock.owns_lock() && !isHostAlive())
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::string id = std::to_string(inst->id);
        std::size_t bytes = 0;
        std::size_t values = 0;
        {
            // A refused state still has its values replayed, because the answer shows that the
            // host is past LOADSTATE and nothing can overwrite them now.
            std::lock_guard<std::mutex> lock(m_instancesLock);
            bytes = inst->lastState.size();
            // The values go after the state, which would otherwise undo them; a host
            // that died meanwhile leaves them to the next reload.
            if (answered)
                values = replayJournalLocked(*inst);
        }
        if (answered && hostproto::loadAcquire(inst->block->header.stateResult) == 0)
            log("reload: id=" + id + " state restored (" + std::to_string(bytes) + " bytes"
                + (values > 0 ? ", " + std::to_string(values) + " values" : std::string()) + ")");
        else
            log("reload: id=" + id + " state could not be restored ("
                + (answered ? "the plug-in refused it" : "no answer from the host") + ")");
        // Sent after the values so that the editor opens on the restored instance. A missing
        // answer does not prevent it, a crash does.
        if (r.window != 0 && inst->crashed.load() == 0)
            sendCommand("SHOW " + id + " " + std::to_string(r.window));
    }
}

// For a hung instance, true means just that the host was told to end; the rebuild follows on the
// monitor thread. Otherwise the call waits for the state's answer, up to 15100 ms for its single
// restore.
template <class Instance>
bool OopClient<Instance>::reloadInstance(std::int32_t id)
{
    Config config;
    std::uint64_t window = 0;
    bool hang = false;
    {
        // Copies what is needed and lets go, since processLock has to be taken before
        // instancesLock. The instance may be unloaded in that gap, so it is looked up again below.
        std::lock_guard<std::mutex> lock(m_instancesLock);
        auto it = m_instances.find(id);
        if (it == m_instances.end())
            return false;
        config = it->second->config;
        window = it->second->editorParent.load();
        hang = it->second->hangFlag.load();
    }
    std::unique_lock<std::mutex> processLock(m_processLock);
    if (hang && isHostAlive()) {
        log("reloadInstance: id=" + std::to_string(id) + " hang-flagged; terminating child for monitor-driven rebuild");
        m_process.terminate(oopclient::kHangExitCode);
        return true;
    }
    if (m_shuttingDown.load() || (!isHostAlive() && !spawnProcess()))
        return false;
    sendCommand("UNLOAD " + std::to_string(id));
    InstancePtr inst;
    {
        std::lock_guard<std::mutex> lock(m_instancesLock);
        auto it = m_instances.find(id);
        if (it == m_instances.end())
            return false;
        inst = it->second;
        // Out of the exchange while the counters are rewritten.
        quiesce(*inst);
        gatherLocked(*inst);
        // An instance that has not crashed has no suspect values. They are marked trusted because
        // the block's count restarts: a value set at 5000 answered blocks would otherwise look too
        // recent at the next crash until 5026.
        if (inst->crashed.load() != 0)
            leaveOutSuspectsLocked(*inst);
        else
            for (auto& v : inst->journal)
                v.trusted = true;
        inst->resetBlock();
        inst->lastStateTick = platform::getTickCount64();
        inst->crashed.store(0);
        inst->hangFlag.store(false);
        inst->consecutiveMisses.store(0);
    }
    const bool sent = sendCommand(loadLine(id, config));
    std::vector<Restore> restoring;
    bool showNow = false;
    {
        std::lock_guard<std::mutex> lock(m_instancesLock);
        std::uint32_t snapshot = 0;
        // With a state on its way, journal and SHOW wait for confirmRestores; without one, the
        // values can be queued at once and the editor shown below.
        if (sent && sendLastState(*inst, snapshot)) {
            restoring.push_back(Restore{inst, snapshot, window});
        } else if (sent) {
            replayJournalLocked(*inst);
            showNow = window != 0;
        }
        inst->active.store(true);
    }
    if (!sent)
        return false;
    if (showNow)
        sendCommand("SHOW " + std::to_string(id) + " " + std::to_string(window));
    // confirmRestores tries this lock from the same thread, which a std::mutex does not allow
    // while it is held, and its long wait would keep the monitor out.
    processLock.unlock();
    confirmRestores(restoring);
    return true;
}

// The background keeper.

namespace oopclient {

constexpr std::uint64_t kKeeperPollMs = 100;
constexpr std::uint64_t kFewestMs = 5000;   ///< at most one state per 5 s
constexpr std::uint64_t kLongestMs = 30000; ///< at least one per 30 s while dirty
constexpr std::uint64_t kCostFactor = 50;   ///< a slow state waits 50 times its cost

/** The time between two states of an instance whose last take lasted costMs. */
inline std::uint64_t stateInterval(std::uint64_t costMs)
{
    // A take of 20 ms gives 1000 and is raised to 5000, one of 200 ms gives 10000, and one of 1000
    // ms gives 50000 and is cut to 30000.
    return std::clamp(costMs * kCostFactor, kFewestMs, kLongestMs);
}

} // namespace oopclient

template <class Instance>
void OopClient<Instance>::startKeeper()
{
    std::lock_guard<std::mutex> lock(m_keeperLock);
    // shutdown sets its flag before stopKeeper takes this lock. A keeper started just before is
    // therefore found and joined, and a later call sees the flag and starts none.
    if (m_keeper.joinable() || m_shuttingDown.load())
        return;
    m_keeperStop = false;
    m_keeper = std::thread([this] { keeperMain(); });
}

template <class Instance>
void OopClient<Instance>::stopKeeper()
{
    std::thread keeper;
    {
        std::lock_guard<std::mutex> lock(m_keeperLock);
        m_keeperStop = true;
        // Moved out under the lock and joined outside it, because keeperMain needs the lock to see
        // the stop. A second call finds no thread to join. The join waits for a state take already
        // under way.
        keeper = std::move(m_keeper);
    }
    m_keeperWake.notify_all();
    if (keeper.joinable())
        keeper.join();
}

template <class Instance>
void OopClient<Instance>::keeperMain()
{
    std::unique_lock<std::mutex> lock(m_keeperLock);
    while (!m_keeperStop) {
        // An early wake-up does no harm: it just brings the next pass forward, and the intervals
        // decide what is due.
        m_keeperWake.wait_for(lock, std::chrono::milliseconds(oopclient::kKeeperPollMs));
        if (m_keeperStop)
            break;
        // The work takes other locks and may last long, so stopKeeper must be able to set its flag
        // meanwhile. The returned shared pointers keep the instances alive even if they are
        // unloaded during the pass.
        lock.unlock();
        for (const InstancePtr& inst : dueForState())
            takeStateInBackground(*inst);
        lock.lock();
    }
}

template <class Instance>
std::vector<typename OopClient<Instance>::InstancePtr> OopClient<Instance>::dueForState()
{
    std::vector<InstancePtr> due;
    const std::uint64_t now = platform::getTickCount64();
    std::lock_guard<std::mutex> lock(m_instancesLock);
    for (auto& [id, inst] : m_instances) {
        if (inst->block == nullptr || inst->crashed.load() != 0 || !inst->active.load()
            || !inst->blockIs(hostproto::kStateReady))
            continue;
        // Done on each pass, due or not, so the ring of 512 audio-path values is emptied about
        // every 100 ms and has room for new ones.
        gatherLocked(*inst);
        const std::uint32_t editSeq = hostproto::loadAcquire(inst->block->header.editSeq);
        if (editSeq != inst->keeperEditSeq) {
            inst->keeperEditSeq = editSeq;
            inst->dirty.store(true);
        }
        // An open editor may change what no value reports: its state is taken at the slow pace.
        const bool editorOpen = inst->editorParent.load() != 0;
        const std::uint64_t interval = oopclient::stateInterval(inst->stateCostMs);
        // A dirty instance with a cheap state is due after 5 s; a clean one with its editor open
        // after 30 s, and a clean one without an editor not at all.
        if ((inst->dirty.load() && now - inst->lastStateTick >= interval)
            || (editorOpen && now - inst->lastStateTick >= oopclient::kLongestMs))
            due.push_back(inst);
    }
    return due;
}

template <class Instance>
void OopClient<Instance>::takeStateInBackground(Instance& inst)
{
    // A state command of the GUI side runs: the keeper comes back at its next pass.
    std::unique_lock<std::mutex> stateLock(m_stateLock, std::try_to_lock);
    if (!stateLock.owns_lock())
        return;
    std::uint64_t mark = 0;
    std::uint32_t editSeq = 0;
    {
        // Mark and edit count are taken before the request, so a change that comes during the take
        // is not mistaken for part of the state.
        std::lock_guard<std::mutex> lock(m_instancesLock);
        gatherLocked(inst);
        mark = valuesDelivered(inst) ? inst.journalSeq : 0;
        editSeq = inst.keeperEditSeq;
    }
    const std::uint64_t start = platform::getTickCount64();
    std::vector<std::uint8_t> bytes;
    // Runs without instancesLock, so a slow plug-in does not block the table for the other
    // threads.
    const bool taken = takeStateQuietly(inst, bytes);
    const std::uint64_t end = platform::getTickCount64();
    std::lock_guard<std::mutex> lock(m_instancesLock);
    // Noted for a failed take too, so that an instance that gives no state is retried after its
    // interval and not at the next poll.
    inst.stateCostMs = end - start;
    inst.lastStateTick = end;
    if (!taken)
        return;
    statesKeptInBackground.fetch_add(1);
    inst.lastState = std::move(bytes);
    inst.hasLastState = true;
    gatherLocked(inst);
    inst.clearJournalLocked(mark);
    const bool edited = inst.block != nullptr && hostproto::loadAcquire(inst.block->header.editSeq) != editSeq;
    // Stays dirty when values came in or were still undelivered, which a mark of 0 leaves in the
    // journal, or when the plug-in reported an edit meanwhile; the next interval then brings
    // another take.
    if (inst.journal.empty() && !edited)
        inst.dirty.store(false);
}

} // namespace morvellan::plugins
