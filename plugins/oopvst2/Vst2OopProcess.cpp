// Out-of-process VST2 client: the nine processes, host start and pipe, loads and
// unloads, the published instance list, the crash monitor, reloads and placement.

#include "plugins/oopvst2/Vst2OopProcess.h"

#include "engine/Vst3EngineHooks.h"
#include "engine/devices/AudioDevices.h"
#include "engine/tuning/Tuning.h"
#include "hosts/common/StateFile.h"
#include "platform/MonotonicClock.h"
#include "plugins/router/BackendRouter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace morvellan::plugins {

using namespace hostproto;

namespace {

// Diagnostics go to the debugger output (standard error), one line each.
void debugLine(const std::string& text)
{
    const std::string line = text + "\n";
    if (::write(2, line.data(), line.size()) < 0) {
        // best effort
    }
}

bool validUtf8(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
        else return false;
        if (i + extra >= s.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static const std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

constexpr std::uint32_t kHangExitCode = 0xDEAD0001u;
constexpr std::int32_t kFirstId = 100000;
constexpr std::int32_t kLastId = 199999;

bool exists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

std::atomic<std::int32_t>& hostSequence()
{
    static std::atomic<std::int32_t> seq{0};
    return seq;
}

std::atomic<std::int32_t>& idCounter()
{
    static std::atomic<std::int32_t> next{kFirstId};
    return next;
}

const char* archName(std::int32_t arch)
{
    return arch == 1 ? "x86" : "x64";
}

std::string loadLine(std::int32_t id, const Vst2OopInstance::Config& c)
{
    std::string line = "LOAD " + std::to_string(id) + " " + std::to_string(static_cast<std::uint32_t>(c.sampleRate))
                       + " " + std::to_string(static_cast<std::uint32_t>(c.maxBlock)) + " " + c.path;
    if (!c.extra.empty())
        line += "\t" + c.extra;
    return line;
}

} // namespace

Vst2OopInstance::~Vst2OopInstance() = default;

Vst2OopProcess::Vst2OopProcess(std::int32_t arch) : m_arch(arch == 1 ? 1 : 2)
{
    m_published.store(emptyList());
    m_token = oopNameToken();
}

Vst2OopProcess::~Vst2OopProcess()
{
    shutdown();
    std::lock_guard<std::mutex> lock(m_instancesLock);
    for (auto& r : m_retired)
        delete r.first;
    m_retired.clear();
    PublishedList* current = m_published.exchange(nullptr);
    if (current != emptyList())
        delete current;
}

Vst2OopProcess::PublishedList* Vst2OopProcess::emptyList()
{
    static PublishedList empty;
    return &empty;
}

void Vst2OopProcess::log(const std::string& text)
{
    m_log.add("Morvellan VST2 OOP: ", text);
}

std::vector<std::string> Vst2OopProcess::logLines()
{
    return m_log.lines();
}

std::string Vst2OopProcess::locateHostExe(std::int32_t arch)
{
    const char* var = arch == 1 ? "MORVELLAN_VST2_HOST_EXE_X86" : "MORVELLAN_VST2_HOST_EXE_X64";
    if (const char* env = std::getenv(var)) {
        const std::string p(env, std::min<std::size_t>(std::strlen(env), 2047));
        if (exists(p))
            return p;
    }
    const std::string file = arch == 1 ? kVst2HostX86 : kVst2HostX64;
    const std::string d = oopProgramFolder();
    if (!d.empty())
        for (const std::string& candidate : {d + "/" + file, oopParentFolder(d) + "/Release/" + file,
                                             oopParentFolder(d) + "/Debug/" + file, oopParentFolder(oopParentFolder(d)) + "/x64/Debug/" + file})
            if (exists(candidate))
                return candidate;
    const std::string msg =
        std::string("Morvellan VST2 OOP: could not locate ") + file + ". Set " + var + ".\n";
    if (::write(2, msg.data(), msg.size()) < 0) {
        // best effort
    }
    return {};
}

bool Vst2OopProcess::isHostAlive()
{
    return m_process.isValid() && m_process.isRunning();
}

std::int32_t Vst2OopProcess::hostPid()
{
    std::lock_guard<std::mutex> lock(m_processLock);
    return isHostAlive() ? m_process.pid() : 0;
}

bool Vst2OopProcess::spawnProcess()
{
    const std::string exe = locateHostExe(m_arch);
    if (exe.empty()) {
        log(std::string("spawnProcess: child exe NOT FOUND for arch ") + archName(m_arch));
        return false;
    }
    const std::int32_t hostSeq = ++hostSequence();
    m_hostSeq.store(hostSeq);
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    m_pipeName = hostTempFolder() + kVst2PipePrefix + std::to_string(pid) + "_" + std::to_string(hostSeq);
    std::string error;
    platform::ChildProcess child = spawnOopHost(exe, hostSeq, m_pipeName, m_token, &error);
    if (!child.isValid()) {
        log("spawnProcess: CreateProcess FAILED gle=" + error);
        return false;
    }
    m_process = std::move(child);
    log(std::string("spawnProcess: arch=") + archName(m_arch) + " hostSeq=" + std::to_string(hostSeq)
        + " pid=" + std::to_string(m_process.pid()));
    platform::LocalSocket socket = connectOopHost(m_pipeName, m_process);
    if (!socket.isOpen()) {
        log("spawnProcess: connectPipe FAILED -> terminating child");
        abandonOopHost(m_process);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_pipeLock);
        m_pipe = std::move(socket);
    }
    startMonitorLocked();
    return true;
}

void Vst2OopProcess::endHostProcess()
{
    endOopHost(m_pipe, m_pipeLock, m_process);
}

bool Vst2OopProcess::sendCommand(const std::string& line)
{
    return sendOopLine(m_pipe, m_pipeLock, line);
}

bool Vst2OopProcess::sendLoad(std::int32_t id, const Vst2OopInstance::Config& config)
{
    return sendCommand(loadLine(id, config));
}

std::int32_t Vst2OopProcess::load(const Vst2OopInstance::Config& config)
{
    if (config.path.empty())
        return -1;
    const std::int32_t id = idCounter().fetch_add(1);
    if (id > kLastId) {
        log("load: VST2 id range used up");
        return -1;
    }
    const std::string line = loadLine(id, config);
    if (line.size() > kMaxCommandLine || !isSafeLineText(line) || !isSafeLineText(config.extra)) {
        log("load: path refused (line break or longer than one command line) id=" + std::to_string(id));
        return -1;
    }
    auto inst = std::make_shared<Vst2OopInstance>();
    if (!createIpc(*inst, id, config))
        return -1;
    inst->onCrashed = [this](std::int32_t crashedId) {
        if (crashListener)
            crashListener(crashedId, 0);
    };
    {
        std::lock_guard<std::mutex> lock(m_processLock);
        if (m_shuttingDown.load() || (!isHostAlive() && !spawnProcess())) {
            log("load: ensureProcess FAILED");
            return -1;
        }
        if (!sendLoad(id, config)) {
            log("load: sendLoad FAILED (child did not accept)");
            return -1;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_instancesLock);
        m_instances[id] = inst;
        publishLocked();
    }
    log("load: OK id=" + std::to_string(id));
    return id;
}

void Vst2OopProcess::publishLocked()
{
    auto* list = new PublishedList();
    std::uint32_t deepest = 0;
    for (auto& [id, inst] : m_instances) {
        list->entries.emplace_back(id, inst.get());
        list->owners.push_back(inst);
        deepest = std::max(deepest, inst->depth.load());
    }
    std::sort(list->entries.begin(), list->entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    maxDepth.store(deepest);
    PublishedList* old = m_published.exchange(list, std::memory_order_acq_rel);
    if (old != nullptr && old != emptyList())
        m_retired.emplace_back(old, engine::processedBlockCount());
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

Vst2OopInstance* Vst2OopProcess::findPublished(std::int32_t id) const
{
    const PublishedList* list = m_published.load(std::memory_order_acquire);
    if (list == nullptr)
        return nullptr;
    auto it = std::lower_bound(list->entries.begin(), list->entries.end(), id,
                               [](const auto& e, std::int32_t v) { return e.first < v; });
    return it != list->entries.end() && it->first == id ? it->second : nullptr;
}

Vst2OopProcess::InstancePtr Vst2OopProcess::find(std::int32_t id)
{
    std::lock_guard<std::mutex> lock(m_instancesLock);
    auto it = m_instances.find(id);
    return it == m_instances.end() ? nullptr : it->second;
}

Vst2OopProcess::InstancePtr Vst2OopProcess::findReady(std::int32_t id)
{
    InstancePtr inst = find(id);
    if (!inst || inst->block == nullptr || !inst->active.load() || inst->crashed.load() != 0
        || loadAcquire(inst->block->header.state) != kStateReady)
        return nullptr;
    return inst;
}

bool Vst2OopProcess::unload(std::int32_t id)
{
    sendCommand("UNLOAD " + std::to_string(id));
    std::lock_guard<std::mutex> lock(m_instancesLock);
    const bool held = m_instances.erase(id) > 0;
    publishLocked();
    return held;
}

void Vst2OopProcess::unloadAll()
{
    stopMonitor();
    {
        std::lock_guard<std::mutex> lock(m_processLock);
        endHostProcess();
    }
    std::lock_guard<std::mutex> lock(m_instancesLock);
    m_instances.clear();
    publishLocked();
}

void Vst2OopProcess::shutdown()
{
    m_shuttingDown.store(true);
    autoReload.store(false);
    unloadAll();
}

bool Vst2OopProcess::hasInstance(std::int32_t id)
{
    return find(id) != nullptr;
}

bool Vst2OopProcess::isCrashed(std::int32_t id)
{
    InstancePtr inst = find(id);
    return inst && (inst->crashed.load() != 0 || (inst->block != nullptr && loadAcquire(inst->block->header.state) == kStateDead));
}

bool Vst2OopProcess::isReady(std::int32_t id)
{
    InstancePtr inst = find(id);
    return inst && inst->active.load() && inst->block != nullptr
           && loadAcquire(inst->block->header.state) == kStateReady;
}

std::size_t Vst2OopProcess::instanceCount()
{
    std::lock_guard<std::mutex> lock(m_instancesLock);
    return m_instances.size();
}

void Vst2OopProcess::instanceNames(std::vector<std::pair<std::int32_t, std::string>>& out)
{
    std::lock_guard<std::mutex> lock(m_instancesLock);
    for (auto& [id, inst] : m_instances) {
        std::string name = inst->config.path;
        const auto slash = name.find_last_of("/\\");
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
        const auto dot = name.find_last_of('.');
        if (dot != std::string::npos && dot > 0)
            name = name.substr(0, dot);
        out.emplace_back(id, name);
    }
}

std::string Vst2OopProcess::pluginPath(std::int32_t id)
{
    InstancePtr inst = find(id);
    return inst ? inst->config.path : std::string();
}

std::string Vst2OopProcess::instanceExtra(std::int32_t id)
{
    InstancePtr inst = find(id);
    return inst ? inst->config.extra : std::string();
}

namespace {

/** A field of /proc/<pid>/status in bytes ("VmRSS", "RssAnon"...), 0 when absent. */
std::uint64_t statusBytes(std::int32_t pid, const char* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::strtoull(line.c_str() + key.size(), nullptr, 10) * 1024;
    return 0;
}

} // namespace

std::uint64_t Vst2OopProcess::committedMemory()
{
    const std::int32_t pid = hostPid();
    return pid == 0 ? 0 : statusBytes(pid, "RssAnon") + statusBytes(pid, "VmSwap");
}

void Vst2OopProcess::addHostUsage(std::uint64_t& workingSet, std::uint64_t& cpuTime)
{
    const std::int32_t pid = hostPid();
    if (pid == 0)
        return;
    workingSet += statusBytes(pid, "VmRSS");
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return;
    // Fields after the command: state is field 3; utime and stime are 14 and 15.
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < text.size()) {
        const auto space = text.find(' ', at);
        fields.push_back(text.substr(at, space == std::string::npos ? std::string::npos : space - at));
        if (space == std::string::npos)
            break;
        at = space + 1;
    }
    if (fields.size() > 12) {
        const long ticks = ::sysconf(_SC_CLK_TCK);
        const std::uint64_t t = std::strtoull(fields[11].c_str(), nullptr, 10) + std::strtoull(fields[12].c_str(), nullptr, 10);
        if (ticks > 0)
            cpuTime += t * 10000000ull / static_cast<std::uint64_t>(ticks);
    }
}

// Crash monitor and reloads.

void Vst2OopProcess::startMonitorLocked()
{
    m_monitor.startLocked([this] { monitorThreadMain(); });
}

void Vst2OopProcess::stopMonitor()
{
    m_monitor.stop(m_processLock);
}

void Vst2OopProcess::monitorThreadMain()
{
    m_monitor.run(
        m_processLock, m_process, [this](std::uint32_t code) { monitorHost(code); },
        [this] { return !m_shuttingDown.load() && autoReload.load(); });
}

void Vst2OopProcess::monitorHost(std::uint32_t exitCode)
{
    {
        std::lock_guard<std::mutex> lock(m_instancesLock);
        for (auto& entry : m_instances)
            entry.second->active.store(false);
    }
    std::vector<std::pair<InstancePtr, std::uint32_t>> restoring;
    {
        std::lock_guard<std::mutex> processLock(m_processLock);
        endHostProcess();
        const bool mayReload = m_crashes.countCrash();
        bool reloaded = false;
        if (autoReload.load() && !m_shuttingDown.load() && mayReload) {
            log("host process crashed (exit=" + std::to_string(static_cast<std::int32_t>(exitCode))
                + "); auto-reloading instances");
            if (spawnProcess()) {
                reloaded = true;
                std::lock_guard<std::mutex> lock(m_instancesLock);
                for (auto& [id, inst] : m_instances) {
                    quiesce(*inst);
                    inst->resetBlock();
                    if (sendLoad(id, inst->config)) {
                        std::uint32_t snapshot = 0;
                        if (sendLastState(*inst, snapshot))
                            restoring.emplace_back(inst, snapshot);
                        if (const std::uint64_t window = inst->editorParent.load())
                            sendCommand("SHOW " + std::to_string(id) + " " + std::to_string(window));
                        inst->crashed.store(0);
                        inst->hangFlag.store(false);
                        inst->consecutiveMisses.store(0);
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
        if (!reloaded) {
            std::lock_guard<std::mutex> lock(m_instancesLock);
            for (auto& entry : m_instances)
                entry.second->markCrashed();
        }
    }
    confirmRestores(restoring);
}

void Vst2OopProcess::quiesce(Vst2OopInstance& inst)
{
    inst.active.store(false);
    oopWaitForExchanges(inst.inExchange);
}

void Vst2OopProcess::keepState(Vst2OopInstance& inst, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(m_instancesLock);
    inst.lastState = bytes;
    inst.hasLastState = true;
}

bool Vst2OopProcess::sendLastState(Vst2OopInstance& inst, std::uint32_t& snapshot)
{
    if (!inst.hasLastState || inst.lastState.empty() || inst.block == nullptr)
        return false;
    const std::string id = std::to_string(inst.id);
    if (!writeStateFile(vst2StateFilePath(static_cast<std::uint32_t>(::getpid()), inst.id), inst.lastState)) {
        log("reload: id=" + id + " state could not be restored (state file not written)");
        return false;
    }
    snapshot = loadAcquire(inst.block->header.stateAck);
    if (!sendCommand("LOADSTATE " + id)) {
        log("reload: id=" + id + " state could not be restored (command not sent)");
        return false;
    }
    return true;
}

void Vst2OopProcess::confirmRestores(const std::vector<std::pair<InstancePtr, std::uint32_t>>& restoring)
{
    // The host loads in command order: each answer follows its LOAD.
    const std::uint64_t deadline = platform::getTickCount64() + 15000 + 100 * restoring.size();
    for (const auto& [inst, snapshot] : restoring) {
        bool answered = false;
        while (!m_shuttingDown.load() && inst->crashed.load() == 0 && platform::getTickCount64() < deadline) {
            if (loadAcquire(inst->block->header.stateAck) != snapshot) {
                answered = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::string id = std::to_string(inst->id);
        std::size_t bytes = 0;
        {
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

void Vst2OopInstance::markCrashed()
{
    std::uint8_t expected = 0;
    if (!crashed.compare_exchange_strong(expected, 1))
        return;
    active.store(false);
    if (block != nullptr)
        storeRelease(block->header.state, std::int32_t{kStateDead});
    if (responseEvent.isValid())
        responseEvent.set();
    if (onCrashed)
        onCrashed(id);
}

void Vst2OopInstance::resetBlock()
{
    if (block != nullptr) {
        initVst2Block(*block, config.sampleRate, config.maxBlock, config.inputs, config.outputs, id);
        block->header.flags = flags.load();
    }
    savePending = false;
    stateSeqAtSave = 0;
    saveTick = 0;
    submitSeq = 0;
    haveLastOutput = false;
    lastOutputFrames = 0;
    lastOutputChannels = 0;
    eventCount = 0;
    lastChildBeat = 0;
    sameBeatEpisodes = 0;
    consecutiveMisses.store(0);
}

bool Vst2OopProcess::reloadInstance(std::int32_t id)
{
    Vst2OopInstance::Config config;
    std::uint64_t window = 0;
    bool hang = false;
    {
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
        m_process.terminate(kHangExitCode);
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
        inst->resetBlock();
        inst->crashed.store(0);
        inst->hangFlag.store(false);
        inst->consecutiveMisses.store(0);
    }
    const bool sent = sendLoad(id, config);
    std::vector<std::pair<InstancePtr, std::uint32_t>> restoring;
    {
        std::lock_guard<std::mutex> lock(m_instancesLock);
        std::uint32_t snapshot = 0;
        if (sent && sendLastState(*inst, snapshot))
            restoring.emplace_back(inst, snapshot);
        inst->active.store(true);
    }
    if (!sent)
        return false;
    if (window != 0)
        sendCommand("SHOW " + std::to_string(id) + " " + std::to_string(window));
    processLock.unlock();
    confirmRestores(restoring);
    return true;
}

// The nine processes and placement.

std::array<Vst2OopProcess*, 9> vst2Processes()
{
    static Vst2OopProcess x64(2);
    static Vst2OopProcess x86[8] = {Vst2OopProcess(1), Vst2OopProcess(1), Vst2OopProcess(1), Vst2OopProcess(1),
                                    Vst2OopProcess(1), Vst2OopProcess(1), Vst2OopProcess(1), Vst2OopProcess(1)};
    return {&x64, &x86[0], &x86[1], &x86[2], &x86[3], &x86[4], &x86[5], &x86[6], &x86[7]};
}

std::int32_t vst2FileArch(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    unsigned char h[64] = {};
    const ssize_t n = ::read(fd, h, sizeof h);
    std::int32_t arch = 0;
    if (n >= 20 && h[0] == 0x7F && h[1] == 'E' && h[2] == 'L' && h[3] == 'F' && h[5] == 1) {
        const unsigned machine = h[18] | (h[19] << 8);
        if (h[4] == 1 && machine == 3)
            arch = 1;
        else if (h[4] == 2 && machine == 62)
            arch = 2;
    } else if (n == 64 && h[0] == 'M' && h[1] == 'Z') {
        // PE: the COFF header's machine field after the "PE\0\0" signature.
        const std::uint32_t offset = h[60] | (h[61] << 8) | (h[62] << 16) | (std::uint32_t(h[63]) << 24);
        unsigned char pe[24] = {};
        if (::pread(fd, pe, sizeof pe, static_cast<off_t>(offset)) == static_cast<ssize_t>(sizeof pe) &&
            pe[0] == 'P' && pe[1] == 'E' && pe[2] == 0 && pe[3] == 0) {
            const unsigned machine = pe[4] | (pe[5] << 8);
            if (machine == 0x8664)
                arch = 2;
            else if (machine == 0x014C)
                arch = 1;
        }
    }
    ::close(fd);
    return arch;
}

Vst2OopProcess* placeVst2(std::int32_t arch)
{
    const auto all = vst2Processes();
    if (arch == 2)
        return all[0];
    if (arch != 1)
        return nullptr;
    for (std::size_t i = 1; i < all.size(); ++i)
        if (all[i]->instanceCount() < 8 && all[i]->committedMemory() < 2147483648ull)
            return all[i];
    Vst2OopProcess* fewest = all[1];
    for (std::size_t i = 2; i < all.size(); ++i)
        if (all[i]->instanceCount() < fewest->instanceCount())
            fewest = all[i];
    return fewest;
}

std::int32_t loadVst2(const std::string& path, std::int32_t channel)
{
    if (channel < -1 || path.empty())
        return -1;
    if (!validUtf8(path))
        return -2;
    ensureOopConfigured();
    const std::int32_t arch = vst2FileArch(path);
    Vst2OopProcess* process = placeVst2(arch);
    if (process == nullptr) {
        debugLine("Morvellan loadVst2: unsupported/unreadable PE header: " + path);
        return -3;
    }
    debugLine(std::string("Morvellan loadVst2: arch=") + (arch == 2 ? "x64" : "x86") + " path=" + path);
    Vst2OopInstance::Config config;
    config.path = path;
    const std::int32_t rate = engine::sampleRate();
    config.sampleRate = rate > 0 ? rate : 44100;
    config.runwayMs = engine::bridgeRunwayMs();
    const std::uint32_t frames = engine::lastCallbackFrames();
    config.blockFrames = frames > 0 ? static_cast<std::int32_t>(std::min<std::uint32_t>(frames, 2048)) : 512;
    const std::int32_t id = process->load(config);
    if (id < 0) {
        debugLine("Morvellan loadVst2: load() FAILED -> returning -4");
        return -4;
    }
    debugLine("Morvellan loadVst2: load() OK id=" + std::to_string(id));
    engine::retunePlugin(id);
    return id;
}

Vst2OopProcess* vst2ProcessOf(std::int32_t id)
{
    for (Vst2OopProcess* p : vst2Processes())
        if (p->hasInstance(id))
            return p;
    return nullptr;
}

} // namespace morvellan::plugins
