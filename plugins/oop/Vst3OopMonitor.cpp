// Crash monitor and reloads of the out-of-process VST3 client.

#include "plugins/oop/Vst3OopProcess.h"

namespace morvellan::plugins {

using namespace hostproto;

namespace {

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

void Vst3OopProcess::monitorThreadMain()
{
    m_monitor.run(
        m_processLock, m_process, [this](std::uint32_t code) { monitorHost(code); },
        [this] { return !m_shuttingDown.load() && autoReload.load(); });
}

void Vst3OopProcess::monitorHost(std::uint32_t exitCode)
{
    {
        std::lock_guard<std::mutex> lock(m_instancesLock);
        for (auto& entry : m_instances)
            entry.second->active.store(0);
    }
    std::lock_guard<std::mutex> processLock(m_processLock);
    endHostProcess();
    const bool mayReload = m_crashes.countCrash();
    if (autoReload.load() && !m_shuttingDown.load() && mayReload) {
        log("host process crashed (exit=" + std::to_string(static_cast<std::int32_t>(exitCode))
            + "); auto-reloading instances");
        if (spawnProcess()) {
            std::lock_guard<std::mutex> lock(m_instancesLock);
            for (auto& [id, inst] : m_instances) {
                resetBlock(*inst);
                if (sendLoad(*inst)) {
                    if (const std::uint64_t window = inst->parentWindow.load())
                        sendCommand("SHOW " + std::to_string(id) + " " + std::to_string(window));
                    inst->dead.store(0);
                    inst->hangFlagged.store(0);
                    inst->misses.store(0);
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
        return;
    }
    if (!mayReload)
        log("auto-reload throttled (too many crashes in 15s); giving up, marking crashed");
    std::lock_guard<std::mutex> lock(m_instancesLock);
    for (auto& entry : m_instances)
        markCrashed(*entry.second);
}

void Vst3OopProcess::markCrashed(Vst3OopInstance& inst)
{
    std::uint8_t expected = 0;
    if (!inst.dead.compare_exchange_strong(expected, 1))
        return;
    inst.active.store(0);
    if (inst.block != nullptr)
        storeRelease(inst.block->header.state, std::int32_t{kStateDead});
    if (inst.responseEvent.isValid())
        inst.responseEvent.set();
    if (inst.onCrashed)
        inst.onCrashed(inst.id);
}

void Vst3OopProcess::resetBlock(Vst3OopInstance& inst)
{
    if (inst.block != nullptr)
        initBlockHeader(*inst.block, inst.config.sampleRate, inst.config.maxBlock, inst.config.numInputs,
                        inst.config.numOutputs, inst.id);
    inst.pendingSeq = 0;
    inst.hasOutput = 0;
    inst.storedFrames = 0;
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
    std::lock_guard<std::mutex> processLock(m_processLock);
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
        auto it = m_instances.find(id);
        if (it == m_instances.end())
            return false;
        inst = it->second;
        resetBlock(*inst);
        inst->dead.store(0);
        inst->hangFlagged.store(0);
        inst->misses.store(0);
        inst->active.store(1);
    }
    if (!sendCommand("LOAD " + std::to_string(id) + " " + std::to_string(config.sampleRate) + " "
                     + std::to_string(config.maxBlock) + " " + config.path))
        return false;
    if (window != 0)
        sendCommand("SHOW " + std::to_string(id) + " " + std::to_string(window));
    return true;
}

} // namespace morvellan::plugins
