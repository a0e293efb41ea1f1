// Crash monitor and reloads of the out-of-process VST3 client.

#include "plugins/oop/Vst3OopProcess.h"

#include "hosts/common/StateFile.h"
#include "platform/MonotonicClock.h"

#include <chrono>
#include <thread>
#include <unistd.h>

namespace morvellan::plugins {

using namespace hostproto;

namespace {

// Exit code given to terminate when reloadInstance ends a hung host on purpose.
constexpr std::uint32_t kHangExitCode = 0xDEAD0001u;

} // namespace

void Vst3OopProcess::startMonitorLocked()
{
    m_monitor.startLocked([this] { monitorThreadMain(); });
}

void Vst3OopProcess::stopMonitor()
{
    m_monitor.stop(m_processLock);
}

// The exit callback takes m_processLock itself, and a std::mutex cannot be taken twice by one
// thread, so run must not hold that lock while calling it.
void Vst3OopProcess::monitorThreadMain()
{
    m_monitor.run(
        m_processLock, m_process, [this](std::uint32_t code) { monitorHost(code); },
        [this] { return !m_shuttingDown.load() && autoReload.load(); });
}

// Handles the end of the host process: takes all instances out of audio processing, then either
// respawns the host and loads them again or marks them crashed. Where both locks are needed,
// m_processLock comes before m_instancesLock; reloadInstance keeps the same order, and reversing
// it in one place could deadlock.
void Vst3OopProcess::monitorHost(std::uint32_t exitCode)
{
    {
        std::lock_guard<std::mutex> lock(m_instancesLock);
        for (auto& entry : m_instances)
            entry.second->active.store(0);
    }
    std::vector<InstancePtr> restoring;
    {
        std::lock_guard<std::mutex> processLock(m_processLock);
        endHostProcess();
        const bool mayReload = m_crashes.countCrash();
        if (autoReload.load() && !m_shuttingDown.load() && mayReload) {
            log("host process crashed (exit=" + std::to_string(static_cast<std::int32_t>(exitCode))
                + "); auto-reloading instances");
            if (spawnProcess()) {
                std::lock_guard<std::mutex> lock(m_instancesLock);
                for (auto& [id, inst] : m_instances) {
                    // An audio thread may still be inside an exchange begun before active was
                    // cleared; the block must not be reset under it.
                    quiesce(*inst);
                    resetBlock(*inst);
                    if (sendLoad(*inst)) {
                        if (sendLastState(*inst))
                            restoring.push_back(inst);
                        if (const std::uint64_t window = inst->parentWindow.load())
                            sendCommand("SHOW " + std::to_string(id) + " " + std::to_string(window));
                        inst->dead.store(0);
                        inst->hangFlagged.store(0);
                        inst->misses.store(0);
                        // Set last, because the audio thread may enter as soon as it sees this and
                        // must find the block reset and the crash flags cleared.
                        inst->active.store(1);
                    } else {
                        markCrashed(*inst);
                    }
                }
            } else {
                std::lock_guard<std::mutex> lock(m_instancesLock);
                for (auto& entry : m_instances)
                    markCrashed(*entry.second);
                log("auto-reload FAILED (could not respawn host); instances marked crashed");
            }
        } else {
            if (!mayReload)
                log("auto-reload throttled (too many crashes in 15s); giving up, marking crashed");
            std::lock_guard<std::mutex> lock(m_instancesLock);
            for (auto& entry : m_instances)
                markCrashed(*entry.second);
        }
    }
    // Runs after both locks are released: the wait can last over 15 seconds, and confirmRestores
    // takes m_instancesLock itself.
    confirmRestores(restoring);
}

// Active is cleared before the wait, so no new exchange can slip in once the counter has drained.
// The instance stays inactive; the caller turns it on again.
void Vst3OopProcess::quiesce(Vst3OopInstance& inst)
{
    inst.active.store(0);
    oopWaitForExchanges(inst.inExchange);
}

// Hands the last known state to the host through a file and a command, without waiting for the
// outcome. Callers hold both locks. True means that the command went out and confirmRestores
// should look for the answer.
bool Vst3OopProcess::sendLastState(Vst3OopInstance& inst)
{
    if (!inst.hasLastState || inst.lastState.empty())
        return false;
    const std::string id = std::to_string(inst.id);
    if (!writeStateFile(vst3StateFile(static_cast<std::uint32_t>(::getpid()), inst.id), inst.lastState)) {
        log("reload: id=" + id + " state could not be restored (state file not written)");
        return false;
    }
    // Opened before the command, so that blocks missed while the plug-in restores are not counted
    // as a hang. The file is already written by then, since the host may read it at once.
    startGraceWindow(inst);
    if (!sendCommand("LOADSTATE " + id)) {
        log("reload: id=" + id + " state could not be restored (command not sent)");
        return false;
    }
    return true;
}

void Vst3OopProcess::confirmRestores(const std::vector<InstancePtr>& restoring)
{
    // The host loads in command order: each answer follows its LOAD.
    const std::uint64_t deadline = platform::getTickCount64() + 15000 + 100 * restoring.size();
    for (const InstancePtr& inst : restoring) {
        const std::uint32_t snapshot = inst->ackSnapshot.load();
        bool answered = false;
        while (!m_shuttingDown.load() && !inst->dead.load() && platform::getTickCount64() < deadline) {
            if (loadAcquire(inst->block->header.stateAck) != snapshot) {
                answered = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::string id = std::to_string(inst->id);
        std::size_t bytes = 0;
        {
            // The size is read under the lock because lastState is shared; the wait above runs
            // without it.
            std::lock_guard<std::mutex> lock(m_instancesLock);
            bytes = inst->lastState.size();
        }
        if (answered && loadAcquire(inst->block->header.stateResult) == 0)
            log("reload: id=" + id + " state restored (" + std::to_string(bytes) + " bytes)");
        else
            log("reload: id=" + id + " state could not be restored ("
                + (answered ? "the plug-in refused it" : "no answer from the host") + ")");
    }
}

// The exchange on dead lets one caller through, so onCrashed runs once until a reload clears the
// flag. monitorHost calls this with both locks held, so the callback must not call setPipelined or
// reloadInstance on the same thread.
void Vst3OopProcess::markCrashed(Vst3OopInstance& inst)
{
    std::uint8_t expected = 0;
    if (!inst.dead.compare_exchange_strong(expected, 1))
        return;
    inst.active.store(0);
    if (inst.block != nullptr)
        storeRelease(inst.block->header.state, std::int32_t{kStateDead});
    // Wakes an audio thread asleep in waitForResponse. The dead state is stored first, so the
    // woken thread sees it and gives up instead of sleeping again.
    if (inst.responseEvent.isValid())
        inst.responseEvent.set();
    if (inst.onCrashed)
        inst.onCrashed(inst.id);
}

// Call it only after quiesce. Forgetting pendingSeq matters as much as the header: the pipelined
// path would otherwise wait for an answer that the former host owed.
void Vst3OopProcess::resetBlock(Vst3OopInstance& inst)
{
    if (inst.block != nullptr)
        initBlockHeader(*inst.block, inst.config.sampleRate, inst.config.maxBlock, inst.config.numInputs,
                        inst.config.numOutputs, inst.id);
    inst.pendingSeq = 0;
    inst.hasOutput = 0;
    inst.storedFrames = 0;
}

bool Vst3OopProcess::setPipelined(std::int32_t id, bool on)
{
    std::lock_guard<std::mutex> lock(m_instancesLock);
    auto it = m_instances.find(id);
    if (it == m_instances.end())
        return false;
    Vst3OopInstance& inst = *it->second;
    // Remembered because quiesce clears it; an instance that was inactive must not be started by a
    // change of mode.
    const std::uint8_t wasActive = inst.active.load();
    quiesce(inst);
    inst.pipelined = on;
    inst.pendingSeq = 0;
    inst.hasOutput = 0;
    inst.storedFrames = 0;
    inst.active.store(wasActive);
    return true;
}

bool Vst3OopProcess::reloadInstance(std::int32_t id)
{
    Vst3OopInstance::Config config;
    std::uint64_t window = 0;
    bool hang = false;
    {
        std::lock_guard<std::mutex> lock(m_instancesLock);
        auto it = m_instances.find(id);
        if (it == m_instances.end())
            return false;
        config = it->second->config;
        window = it->second->parentWindow.load();
        hang = it->second->hangFlagged.load() != 0;
    }
    std::unique_lock<std::mutex> processLock(m_processLock);
    // A hung host cannot be trusted to obey UNLOAD, so the process is ended and monitorHost
    // rebuilds its instances. True here means that the rebuild was set off, not that it is done.
    if (hang && isHostAlive()) {
        log("reloadInstance: id=" + std::to_string(id) + " hang-flagged; terminating child for monitor-driven rebuild");
        m_process.terminate(kHangExitCode);
        return true;
    }
    if (!isHostAlive() && !spawnProcess())
        return false;
    sendCommand("UNLOAD " + std::to_string(id));
    InstancePtr inst;
    {
        std::lock_guard<std::mutex> lock(m_instancesLock);
        // Looked up again because m_instancesLock was released in between and the instance may
        // have been removed.
        auto it = m_instances.find(id);
        if (it == m_instances.end())
            return false;
        inst = it->second;
        quiesce(*inst);
        resetBlock(*inst);
        inst->dead.store(0);
        inst->hangFlagged.store(0);
        inst->misses.store(0);
    }
    const bool sent = sendCommand("LOAD " + std::to_string(id) + " " + std::to_string(config.sampleRate) + " "
                                  + std::to_string(config.maxBlock) + " " + config.path);
    bool restoring = false;
    {
        std::lock_guard<std::mutex> lock(m_instancesLock);
        restoring = sent && sendLastState(*inst);
        inst->active.store(1);
    }
    if (!sent)
        return false;
    if (window != 0)
        sendCommand("SHOW " + std::to_string(id) + " " + std::to_string(window));
    // Released before the wait, up to 15.1 seconds for one instance, so that other host commands
    // are not held up. The result of the restore is only logged and does not change the return
    // value.
    processLock.unlock();
    if (restoring)
        confirmRestores({inst});
    return true;
}

} // namespace morvellan::plugins
