/*
 * Turns text command lines into calls on plug-in instances and reports the outcome through the
 * shared block and the log. A LOAD builds an entry, opens its block, loads the plug-in and hands
 * the entry to the crew's workers; later commands look the entry up by id, ask refusal() whether
 * the plug-in may be called, and run most plug-in calls under guardedCall. The flags loaded,
 * faulted and running steer what an entry may still do, and eraseInstance() reads the first two to
 * decide whether its memory is freed or kept.
 */
#pragma once
// The member definitions of HostServer, for the one source file of each format that
// instantiates it ("template class hostcommon::HostServer<...>;").

#include "hosts/common/HostServer.h"

#include "hosts/common/HostCommon.h"
#include "hosts/common/HostProtocol.h"
#include "hosts/common/StateFile.h"

#include <cstdio>

namespace hostcommon {

template <class Entry>
HostServer<Entry>::HostServer(std::uint32_t parentPid, std::string token, const HostServerSetup& setup)
    : m_parentPid(parentPid), m_token(std::move(token)), m_setup(setup)
{
}

// The derived part is already gone here, so beforeErase() resolves to the empty base version.
// Emptying the table in the body also meets the crew's rule that its members are removed before it
// is destroyed.
template <class Entry>
HostServer<Entry>::~HostServer()
{
    destroyAll();
}

template <class Entry>
Entry* HostServer<Entry>::find(std::uint32_t id)
{
    auto it = m_table.find(id);
    return it == m_table.end() ? nullptr : it->second.get();
}

template <class Entry>
Entry* HostServer<Entry>::findForCommand(const char* word, std::uint32_t id)
{
    Entry* e = find(id);
    if (e == nullptr)
        logLine(std::string(word) + " id=" + std::to_string(id) + " no such instance");
    return e;
}

// Three answers: null allows the call, an empty text refuses silently, other text refuses with a
// reason for the log. The fault test comes first, so a faulted entry is refused even when
// callUnloaded is set.
template <class Entry>
const char* HostServer<Entry>::refusal(const Entry& e) const
{
    if (e.faulted.load())
        return m_setup.faultedRefusal;
    return !e.loaded && !m_setup.callUnloaded ? "" : nullptr;
}

template <class Entry>
void HostServer<Entry>::eraseInstance(std::uint32_t id)
{
    auto it = m_table.find(id);
    if (it == m_table.end())
        return;
    // The entry is still in the table at this point, so the hook can find it by id.
    beforeErase(*it->second);
    auto entry = std::move(it->second);
    m_table.erase(it);
    // The order matters: remove() waits for a worker that is still inside the entry, so only after
    // it may the plug-in be unloaded and the block, which holds the crew's doorbell, be closed.
    entry->running.store(false);
    if (entry->crewSlot >= 0)
        m_crew.remove(entry->crewSlot);
    entry->crewSlot = -1;
    if (entry->loaded && !entry->faulted.load())
        entry->plugin.unload();
    entry->block.close();
    // release() gives up ownership without deleting, so the entry's memory stays allocated. This
    // also covers a plug-in whose load merely returned false.
    if (!entry->loaded || entry->faulted.load())
        entry.release();
}

template <class Entry>
void HostServer<Entry>::destroyAll()
{
    // The id is passed by value and begin() is fetched anew on each turn, so erasing the element
    // leaves nothing dangling.
    while (!m_table.empty())
        eraseInstance(m_table.begin()->first);
}

template <class Entry>
void HostServer<Entry>::handleLoadCommand(std::uint32_t id, std::uint32_t sampleRate, std::uint32_t maxBlock,
                                          const std::string& path)
{
    // An old entry of the same id must leave the crew and close its block before the new one is
    // opened.
    eraseInstance(id);
    auto entry = std::make_unique<Entry>();
    Entry& e = *entry;
    e.id = id;
    e.path = path;
    // Zero stands for a default: "LOAD 3 0 0 ..." gives 44100 Hz and blocks of 2048 frames.
    e.sampleRate = sampleRate == 0 ? 44100 : static_cast<decltype(e.sampleRate)>(sampleRate);
    e.maxBlock = maxBlock == 0 ? 2048 : static_cast<decltype(e.maxBlock)>(maxBlock);
    const std::string idText = std::to_string(id);
    std::string error;
    // A failed open leaves no entry in the table, so a later SHOW of this id logs "no such
    // instance". The entry can be freed here because no plug-in code has run yet.
    if (!e.block.open(m_parentPid, static_cast<std::int32_t>(id), m_token, &error)) {
        logLine("LOAD id=" + idText + " ipc.open FAILED gle=" + error);
        e.block.close();
        return;
    }
    auto& h = e.block.view->header;
    FaultRecord fault;
    bool loaded = false;
    // guardedCall() returning false means a fault; an ordinary failure comes back through the
    // captured flag.
    if (!guardedCall([&] { loaded = loadPlugin(e); }, &fault)) {
        logLine("LOAD id=" + idText + " FAULTED " + describeFault(fault));
        e.faulted.store(true);
        hostproto::storeRelease(h.state, std::int32_t{hostproto::kStateDead});
    } else if (!loaded) {
        logLine("LOAD id=" + idText + " FAILED");
        hostproto::storeRelease(h.state, std::int32_t{hostproto::kStateDead});
    } else {
        e.loaded = true;
        // Set before add(), since a worker may serve the entry as soon as it is a member. Ready is
        // stored only after add() succeeded, so a parent that reads it finds the instance served.
        e.running.store(true);
        e.crewSlot = m_crew.add(&e.block.request, m_setup.serve, m_setup.tick, &e);
        if (e.crewSlot >= 0) {
            hostproto::storeRelease(h.state, std::int32_t{hostproto::kStateReady});
            logLine("LOAD id=" + idText + " Ready");
        } else {
            e.running.store(false);
            hostproto::storeRelease(h.state, std::int32_t{hostproto::kStateDead});
            logLine("LOAD id=" + idText + " FAILED (audio thread could not start)");
        }
    }
    // Failed and faulted loads are stored too, so that later commands still find the entry and can
    // answer through its block. Moving the unique_ptr leaves the Entry where it is, so the pointer
    // given to the crew stays valid.
    m_table[id] = std::move(entry);
}

template <class Entry>
void HostServer<Entry>::handlePipeCommand(const std::string& line)
{
    const char* c = line.c_str();
    unsigned id = 0;
    const auto malformed = [&](const char* word) { logLine(std::string(word) + " malformed: " + line); };
    // LOAD is tested before LOADSTATE, which works only while startsWithWord() matches the whole
    // word.
    if (startsWithWord(line, "LOAD")) {
        unsigned rate = 0, block = 0;
        int consumed = -1;
        // %n stores the characters read so far and does not count as a conversion, hence 3. For
        // "LOAD 3 48000 512 /a b" consumed is 17, and the path is the rest, "/a b", with its inner
        // space kept.
        if (std::sscanf(c, "LOAD %u %u %u %n", &id, &rate, &block, &consumed) < 3 || consumed < 0)
            return malformed("LOAD");
        handleLoadCommand(id, rate, block, line.substr(static_cast<std::size_t>(consumed)));
    } else if (startsWithWord(line, "SHOW")) {
        unsigned long long window = 0;
        if (std::sscanf(c, "SHOW %u %llu", &id, &window) != 2)
            return malformed("SHOW");
        if (Entry* e = findForCommand("SHOW", id))
            showEditor(*e, window);
    } else if (startsWithWord(line, "HIDE")) {
        if (std::sscanf(c, "HIDE %u", &id) != 1)
            return malformed("HIDE");
        // Uses find(), not findForCommand(): an unknown id or a refusal gets no line of its own,
        // and the HIDE line is logged either way.
        if (Entry* e = find(id); e != nullptr && refusal(*e) == nullptr)
            e->plugin.hideEditor();
        logLine("HIDE id=" + std::to_string(id));
    } else if (startsWithWord(line, "UNLOAD")) {
        if (std::sscanf(c, "UNLOAD %u", &id) != 1)
            return malformed("UNLOAD");
        eraseInstance(id);
        logLine("UNLOAD id=" + std::to_string(id));
    } else if (startsWithWord(line, "SETRATE")) {
        double rate = 0;
        if (std::sscanf(c, "SETRATE %u %lf", &id, &rate) != 2)
            return malformed("SETRATE");
        if (Entry* e = findForCommand("SETRATE", id))
            setRate(*e, rate);
    } else if (startsWithWord(line, "SAVESTATE")) {
        if (std::sscanf(c, "SAVESTATE %u", &id) != 1)
            return malformed("SAVESTATE");
        if (Entry* e = findForCommand("SAVESTATE", id))
            saveState(*e);
    } else if (startsWithWord(line, "LOADSTATE")) {
        if (std::sscanf(c, "LOADSTATE %u", &id) != 1)
            return malformed("LOADSTATE");
        if (Entry* e = findForCommand("LOADSTATE", id))
            loadState(*e);
    } else {
        handleOtherCommand(line);
    }
}

// The outcome goes to the log only. A fault here does not mark the entry faulted, so later
// commands may still call the plug-in.
template <class Entry>
void HostServer<Entry>::showEditor(Entry& e, std::uint64_t window)
{
    const std::string head = "SHOW id=" + std::to_string(e.id);
    if (const char* why = refusal(e)) {
        logLine(head + " failed" + (*why != 0 ? std::string(" (") + why + "; not called)" : std::string()));
        return;
    }
    std::int32_t w = 0, h = 0;
    bool ok = false;
    FaultRecord fault;
    if (!guardedCall([&] { ok = showPlugin(e, window, &w, &h); }, &fault))
        logLine(head + " FAULTED " + describeFault(fault) + " (editor unavailable, plugin kept)");
    else if (ok)
        logLine(head + " ok " + std::to_string(w) + "x" + std::to_string(h));
    else
        logLine(head + " failed");
}

namespace hostserver {

/** Answers a state command through the block: the status, then the acknowledgement
    count. */
template <class Block>
void writeCommandStatus(Block* view, std::int32_t status)
{
    if (view == nullptr)
        return;
    // The status must be stored first: a reader that sees the new count with an acquire load then
    // also sees the status that belongs to it.
    hostproto::storeRelease(view->header.stateResult, status);
    hostproto::incrementShared(view->header.stateAck);
}

/** Logs a refusal that has a text: "WORD id=N refused: why". */
inline void logRefusal(const char* word, std::uint32_t id, const char* why)
{
    if (*why != 0)
        logLine(std::string(word) + " id=" + std::to_string(id) + " refused: " + why);
}

} // namespace hostserver

// Refusal, fault and plain failure all end in status 1, and each path reaches the acknowledgement,
// so stateAck grows once per call.
template <class Entry>
void HostServer<Entry>::setRate(Entry& e, double rate)
{
    const std::string idText = std::to_string(e.id);
    bool ok = false;
    FaultRecord fault;
    if (const char* why = refusal(e)) {
        hostserver::logRefusal("SETRATE", e.id, why);
    } else if (!guardedCall([&] { ok = e.plugin.setSampleRate(rate); }, &fault)) {
        logLine("SETRATE id=" + idText + " FAULTED " + describeFault(fault));
        // The fault skipped the call's own resume.
        e.plugin.resumeAudio();
    }
    const int status = ok ? 0 : 1;
    hostserver::writeCommandStatus(e.block.view, status);
    logLine("SETRATE id=" + idText + " hz=" + std::to_string(static_cast<long long>(rate))
            + " status=" + std::to_string(status));
}

template <class Entry>
void HostServer<Entry>::saveState(Entry& e)
{
    const std::string idText = std::to_string(e.id);
    std::vector<std::uint8_t> bytes;
    bool ok = false;
    // Starts as failed; it becomes 0 only when getState() succeeded and the file was written.
    int status = 1;
    FaultRecord fault;
    if (const char* why = refusal(e)) {
        hostserver::logRefusal("SAVESTATE", e.id, why);
    } else if (!guardedCall([&] { ok = e.plugin.getState(bytes); }, &fault)) {
        logLine("SAVESTATE id=" + idText + " FAULTED " + describeFault(fault));
        e.plugin.resumeAudio();
        // The faulted call may have left part of a state behind; clearing it makes the log line
        // report 0 bytes.
        bytes.clear();
    } else if (ok) {
        status = hostproto::writeStateFile(m_setup.stateFile(m_parentPid, static_cast<std::int32_t>(e.id)), bytes) ? 0 : 1;
    }
    hostserver::writeCommandStatus(e.block.view, status);
    logLine("SAVESTATE id=" + idText + " status=" + std::to_string(status) + " (" + std::to_string(bytes.size())
            + " bytes)");
}

// Unlike a fault in setRate() or saveState(), one in setState() ends the instance: the block turns
// Dead, refusal() blocks later commands, and eraseInstance() will neither unload nor free it. An
// empty state file counts as missing, so setState() is not called with zero bytes.
template <class Entry>
void HostServer<Entry>::loadState(Entry& e)
{
    const std::string idText = std::to_string(e.id);
    std::vector<std::uint8_t> bytes;
    int status = 1;
    // A silent refusal still reads the file: the line names its size.
    const char* why = refusal(e);
    if (why != nullptr && *why != 0) {
        hostserver::logRefusal("LOADSTATE", e.id, why);
    } else if (!hostproto::readStateFile(m_setup.stateFile(m_parentPid, static_cast<std::int32_t>(e.id)), bytes)
               || bytes.empty()) {
        logLine("LOADSTATE id=" + idText + " temp file missing/unreadable");
    } else if (why == nullptr) {
        bool ok = false;
        FaultRecord fault;
        if (!guardedCall([&] { ok = e.plugin.setState(bytes.data(), bytes.size()); }, &fault)) {
            logLine("LOADSTATE id=" + idText + " FAULTED " + describeFault(fault));
            if (e.block.view != nullptr)
                hostproto::storeRelease(e.block.view->header.state, std::int32_t{hostproto::kStateDead});
            e.faulted.store(true);
            e.running.store(false);
            // The pause flag stays up, so the audio thread never calls it again.
            e.plugin.pauseRequest.store(1);
            afterStateFault(e);
        } else if (ok) {
            status = 0;
        }
    }
    hostserver::writeCommandStatus(e.block.view, status);
    logLine("LOADSTATE id=" + idText + " status=" + std::to_string(status) + " (" + std::to_string(bytes.size())
            + " bytes)");
}

} // namespace hostcommon
