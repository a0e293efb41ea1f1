// Out-of-process VST2 client: state, parameter list, sample rate and editor
// commands, and the small header services for the editor windows and the mixer.

#include "plugins/oopvst2/Vst2OopProcess.h"

#include "hosts/common/StateFile.h"
#include "platform/MonotonicClock.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace morvellan::plugins {

using namespace hostproto;

// Sends text commands to the child process and picks up the answers through counters and result
// codes in the shared header, while bulk data travels in files. State saves, state loads and rate
// changes share one counter, stateAck, so requestState, saveState, loadState and setSampleRate
// hold m_stateLock while they run, and a save left unanswered has to be settled before the next
// such command. That open save is remembered in the instance with its old counter value, journal
// mark and time, and collectState or saveState can finish it. The remaining functions exchange
// small header fields for editors, keys, sidechain and bus routing.
void Vst2OopProcess::leaveSaveOpen(Vst2OopInstance& inst, std::uint32_t seq, std::uint64_t mark)
{
    inst.savePending = true;
    inst.stateSeqAtSave = seq;
    inst.saveMark = mark;
    inst.saveTick = platform::getTickCount64();
}

// Starts a save without waiting for it; collectState fetches the answer later. Asking again while
// the save is unanswered sends no second command and still returns true.
bool Vst2OopProcess::requestState(std::int32_t id)
{
    std::lock_guard<std::mutex> stateLock(m_stateLock);
    InstancePtr inst = findReady(id);
    if (!inst)
        return false;
    Vst2Header& h = inst->block->header;
    if (inst->savePending) {
        if (loadAcquire(h.stateAck) == inst->stateSeqAtSave)
            return true;
        // The counter has moved, so the earlier save was answered but not collected. Its answer is
        // given up for a fresh one.
        inst->savePending = false;
    }
    // Mark and counter are both read before the command goes out. Read afterwards, the counter
    // might already include a quick answer and the save would look unanswered, and the mark might
    // cover values set after the save.
    const std::uint64_t mark = journalMark(*inst);
    const std::uint32_t q = loadAcquire(h.stateAck);
    if (!sendCommand("SAVESTATE " + std::to_string(id)))
        return false;
    leaveSaveOpen(*inst, q, mark);
    return true;
}

// Expects the answer to have arrived. keepState runs only if the result code is 0 and the file
// could be read, so a failed save does not replace the kept state.
bool Vst2OopProcess::takeSavedState(Vst2OopInstance& inst, std::vector<std::uint8_t>& out, std::uint64_t mark)
{
    if (loadAcquire(inst.block->header.stateResult) != 0 || !readStateFile(stateFile(inst.id), out))
        return false;
    keepState(inst, out.data(), out.size(), mark);
    return true;
}

// Saves like saveState but hands nothing to keepState. It backs off while another save is open,
// because that answer would move the same counter and be taken for this one. It does not lock
// m_stateLock itself.
bool Vst2OopProcess::takeStateQuietly(Vst2OopInstance& inst, std::vector<std::uint8_t>& out)
{
    if (inst.savePending || !inst.blockIs(kStateReady))
        return false;
    const std::uint32_t q = loadAcquire(inst.block->header.stateAck);
    if (!sendCommand("SAVESTATE " + std::to_string(inst.id)))
        return false;
    if (!inst.waitStateAck(q, 4000)) {
        // A late answer is still the GUI side's to collect, holding nothing of the journal.
        leaveSaveOpen(inst, q, 0);
        return false;
    }
    return loadAcquire(inst.block->header.stateResult) == 0 && readStateFile(stateFile(inst.id), out);
}

// Returns 1 with the bytes, 0 while the answer is outstanding, and -1 if no save is open or it
// failed.
std::int32_t Vst2OopProcess::collectState(std::int32_t id, std::vector<std::uint8_t>& out)
{
    std::lock_guard<std::mutex> stateLock(m_stateLock);
    out.clear();
    InstancePtr inst = find(id);
    if (!inst || !inst->savePending || inst->block == nullptr)
        return -1;
    if (loadAcquire(inst->block->header.stateAck) == inst->stateSeqAtSave) {
        // A dead child will not answer, so the save is closed here instead of reporting 0 to a
        // polling caller for good. An answer given before the crash is still collected below.
        if (inst->crashed.load() != 0 || inst->blockIs(kStateDead)) {
            inst->savePending = false;
            return -1;
        }
        return 0;
    }
    inst->savePending = false;
    return takeSavedState(*inst, out, inst->saveMark) ? 1 : -1;
}

bool Vst2OopProcess::saveState(std::int32_t id, std::vector<std::uint8_t>& out)
{
    std::lock_guard<std::mutex> stateLock(m_stateLock);
    out.clear();
    InstancePtr inst = findReady(id);
    if (!inst)
        return false;
    if (inst->savePending) {
        // On a timeout the save stays open, so its late answer can still be matched to it.
        if (!inst->waitStateAck(inst->stateSeqAtSave, 4000))
            return false;
        inst->savePending = false;
        // A save left open less than 5 seconds ago is recent enough to return: one from 3000 ms
        // ago is used, while one from 6000 ms ago is dropped and a new save requested.
        if (platform::getTickCount64() - inst->saveTick < 5000)
            return takeSavedState(*inst, out, inst->saveMark);
    }
    const std::uint64_t mark = journalMark(*inst);
    const std::uint32_t q = loadAcquire(inst->block->header.stateAck);
    if (!sendCommand("SAVESTATE " + std::to_string(id)))
        return false;
    if (!inst->waitStateAck(q, 4000)) {
        leaveSaveOpen(*inst, q, mark);
        return false;
    }
    return takeSavedState(*inst, out, mark);
}

bool Vst2OopProcess::loadState(std::int32_t id, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> stateLock(m_stateLock);
    InstancePtr inst = findReady(id);
    if (!inst)
        return false;
    Vst2Header& h = inst->block->header;
    // Saving and loading use the same file for an id, so an open save gets up to 20 seconds to
    // finish before the file is rewritten. Its answer is then dropped.
    if (inst->savePending) {
        inst->waitStateAck(inst->stateSeqAtSave, 20000);
        inst->savePending = false;
    }
    if (!writeStateFile(stateFile(id), bytes))
        return false;
    const std::uint32_t q = loadAcquire(h.stateAck);
    if (!sendCommand("LOADSTATE " + std::to_string(id)))
        return false;
    if (!inst->waitStateAck(q, 20000) || loadAcquire(h.stateResult) != 0)
        return false;
    // A given state replaces every value set before it.
    keepState(*inst, bytes.data(), bytes.size(), ~std::uint64_t{0});
    return true;
}

// Reads one parameter per line, split at tabs: value, name, then optionally index, minimum,
// maximum and stepped flag. "0.5, Cutoff, 7, 0, 1, 0" with tabs for the commas gives index 7,
// range 0 to 1, not stepped. Empty lines have a single field and are skipped.
std::vector<Vst2ParameterEntry> parseParameterFile(const std::string& text)
{
    std::vector<Vst2ParameterEntry> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        std::vector<std::string> fields;
        std::size_t f = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', f);
            fields.push_back(line.substr(f, tab == std::string::npos ? std::string::npos : tab - f));
            if (tab == std::string::npos)
                break;
            f = tab + 1;
        }
        if (fields.size() < 2)
            continue;
        Vst2ParameterEntry e;
        e.value = std::atof(fields[0].c_str());
        e.name = fields[1];
        // Without an index field the entry is numbered by its place among the accepted ones, so
        // skipped lines leave no gap.
        e.index = static_cast<std::int32_t>(out.size());
        if (fields.size() >= 6) {
            e.index = static_cast<std::int32_t>(std::strtoul(fields[2].c_str(), nullptr, 10));
            e.minimum = std::atof(fields[3].c_str());
            e.maximum = std::atof(fields[4].c_str());
            e.stepped = std::atoi(fields[5].c_str()) != 0;
        }
        out.push_back(std::move(e));
    }
    return out;
}

bool Vst2OopProcess::fetchParameterInfo(std::int32_t id, std::vector<Vst2ParameterEntry>& out)
{
    out.clear();
    InstancePtr inst = findReady(id);
    if (!inst)
        return false;
    Vst2Header& h = inst->block->header;
    // Parameter info has its own counter, so this needs neither m_stateLock nor the settling of an
    // open save.
    const std::uint32_t q = loadAcquire(h.paramInfoAck);
    if (!sendCommand("PARAMINFO " + std::to_string(id)))
        return false;
    const std::uint64_t deadline = platform::getTickCount64() + 3000;
    while (loadAcquire(h.paramInfoAck) == q) {
        if (platform::getTickCount64() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (loadAcquire(h.paramInfoResult) != 0)
        return false;
    std::vector<std::uint8_t> bytes;
    if (!readStateFile(vst2ParamsFilePath(static_cast<std::uint32_t>(::getpid()), id), bytes))
        return false;
    out = parseParameterFile(std::string(bytes.begin(), bytes.end()));
    return true;
}

std::int32_t Vst2OopProcess::setSampleRate(std::int32_t rate)
{
    std::lock_guard<std::mutex> stateLock(m_stateLock);
    std::int32_t confirmed = 0;
    for (const InstancePtr& inst : retargetRate(rate)) {
        // SETRATE is answered through stateAck as well. An open save must be settled first, or its
        // answer would be counted as confirming the new rate.
        if (inst->savePending) {
            inst->waitStateAck(inst->stateSeqAtSave, 5000);
            inst->savePending = false;
        }
        const std::uint32_t q = loadAcquire(inst->block->header.stateAck);
        if (sendCommand("SETRATE " + std::to_string(inst->id) + " " + std::to_string(static_cast<std::uint32_t>(rate)))
            && inst->waitStateAck(q, 5000) && loadAcquire(inst->block->header.stateResult) == 0)
            ++confirmed;
    }
    return confirmed;
}

bool Vst2OopProcess::editorMissing(const Vst2OopInstance& inst)
{
    return inst.block != nullptr && loadAcquire(inst.block->header.editorKind) == 2;
}

bool Vst2OopProcess::lastTouchedParameter(std::int32_t id, std::int32_t& index)
{
    InstancePtr inst = find(id);
    if (!inst || inst->block == nullptr)
        return false;
    const std::int32_t touched = loadAcquire(inst->block->header.lastTouched);
    if (touched == 0)
        return false;
    // The header stores the index plus one so that 0 can mean nothing touched: 5 stands for
    // parameter 4.
    index = touched - 1;
    return true;
}

// Hands out one key per call, from the first instance that has one waiting; callers repeat until
// it returns false to drain the rings.
bool Vst2OopProcess::popForwardedKey(std::uint32_t& key)
{
    std::lock_guard<std::mutex> lock(m_instancesLock);
    for (auto& [id, inst] : m_instances) {
        if (inst->block == nullptr)
            continue;
        Vst2Header& h = inst->block->header;
        const std::uint32_t r = loadAcquire(h.keyRead);
        if (r == loadAcquire(h.keyWrite))
            continue;
        key = h.keyRing[r % kVst2KeyRing].key;
        // Advanced after the key is copied, since this releases the ring entry to the writer.
        storeRelease(h.keyRead, r + 1);
        return true;
    }
    return false;
}

bool Vst2OopProcess::setStretchState(std::uint64_t window, const std::int32_t* values, std::int32_t count)
{
    std::lock_guard<std::mutex> lock(m_instancesLock);
    for (auto& [id, inst] : m_instances) {
        if (inst->editorParent.load() != window)
            continue;
        if (inst->block != nullptr && values != nullptr) {
            Vst2Header& h = inst->block->header;
            // The counter moves once before and once after the values, letting a reader that
            // compares it on both sides notice a half-written set. Entries past count become 0.
            incrementShared(h.stretchSeq);
            for (int i = 0; i < 15; ++i)
                std::atomic_ref<std::int32_t>(h.stretch[i]).store(i < count ? values[i] : 0, std::memory_order_relaxed);
            incrementShared(h.stretchSeq);
        }
        return true;
    }
    return false;
}

bool Vst2OopProcess::setSidechainSource(std::int32_t id, std::int32_t source)
{
    Vst2OopInstance* inst = findPublished(id);
    if (inst == nullptr)
        return false;
    inst->sidechainSource = source;
    std::int32_t old = inst->flags.load();
    std::int32_t now = 0;
    do {
        // Bit 0 is the sidechain flag and the bits above it hold the routed buses. The exchange
        // loop preserves a concurrent change to those: flags 6 become 7 with a source and 6 again
        // without.
        now = source >= 0 ? (old | 1) : (old & ~1);
    } while (!inst->flags.compare_exchange_weak(old, now));
    if (inst->block != nullptr)
        storeRelease(inst->block->header.flags, now);
    return true;
}

bool Vst2OopProcess::setRoutedBuses(std::int32_t id, std::uint32_t mask)
{
    Vst2OopInstance* inst = findPublished(id);
    if (inst == nullptr)
        return false;
    std::int32_t old = inst->flags.load();
    std::int32_t now = 0;
    do {
        // The mask sits one bit up, beside the sidechain flag: mask 5 gives 10, or 11 if a
        // sidechain is set.
        now = (old & 1) | static_cast<std::int32_t>(mask << 1);
    } while (!inst->flags.compare_exchange_weak(old, now));
    if (inst->block != nullptr)
        storeRelease(inst->block->header.flags, now);
    return true;
}

// The stored source is reported only while the plugin has four inputs and is not suspended; it is
// kept in the meantime.
std::int32_t Vst2OopProcess::sidechainSource(std::int32_t id)
{
    Vst2OopInstance* inst = findPublished(id);
    if (inst == nullptr || inst->block == nullptr || loadAcquire(inst->block->header.pluginInputs) < 4
        || inst->suspended.load())
        return -1;
    return inst->sidechainSource;
}

std::string Vst2OopProcess::outputBusName(std::int32_t id, std::int32_t bus)
{
    Vst2OopInstance* inst = findPublished(id);
    if (inst == nullptr || inst->block == nullptr || bus < 0 || bus > 6)
        return {};
    const char* name = inst->block->header.busNames[bus];
    // A name may fill its 48 bytes without a terminator, so the length is bounded.
    return std::string(name, strnlen(name, 48));
}

} // namespace morvellan::plugins
