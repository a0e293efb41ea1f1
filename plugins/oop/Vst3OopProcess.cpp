// Out-of-process VST3 client: host start and pipe, blocks, commands, state and the
// published instance list.

#include "plugins/oop/Vst3OopProcess.h"

#include "engine/Vst3EngineHooks.h"
#include "hosts/common/StateFile.h"
#include "platform/MonotonicClock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace morvellan::plugins {

using namespace hostproto;

namespace {

bool exists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool pipelineOn()
{
    static const bool on = Vst3OopProcess::pipelineSwitchFor(std::getenv("MORVELLAN_OOP_PIPELINE"));
    return on;
}

std::atomic<std::int32_t>& hostSequence()
{
    static std::atomic<std::int32_t> seq{0};
    return seq;
}

} // namespace

Vst3OopProcess::Vst3OopProcess()
{
    m_published.store(emptyList());
    // The token makes this client's object names unguessable to other users; it
    // reaches the host only through its environment.
    m_token = oopNameToken();
}

Vst3OopProcess::~Vst3OopProcess()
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

Vst3OopProcess::PublishedList* Vst3OopProcess::emptyList()
{
    static PublishedList empty;
    return &empty;
}

bool Vst3OopProcess::pipelineSwitchFor(const char* value)
{
    if (value == nullptr)
        return true;
    const std::size_t n = std::strlen(value);
    return !(n >= 1 && n <= 7 && value[0] == '0');
}

void Vst3OopProcess::log(const std::string& text)
{
    m_log.add("Morvellan OOP: ", text);
}

std::vector<std::string> Vst3OopProcess::logLines()
{
    return m_log.lines();
}

std::string Vst3OopProcess::locateHostExe()
{
    if (const char* env = std::getenv("MORVELLAN_VST3_HOST_EXE")) {
        const std::string p(env, std::min<std::size_t>(std::strlen(env), 2048));
        if (exists(p))
            return p;
    }
    const std::string d = oopProgramFolder();
    const std::string file = kVst3HostProgram;
    for (const std::string& candidate :
         {d + "/" + file, oopParentFolder(d) + "/Release/" + file, oopParentFolder(d) + "/Debug/" + file,
          oopParentFolder(oopParentFolder(d)) + "/x64/Debug/" + file, oopParentFolder(d) + "/bin/" + file})
        if (exists(candidate))
            return candidate;
    const char* msg = "Vst3OopProcess: could not locate MorvellanPluginHostVST3. Set MORVELLAN_VST3_HOST_EXE.\n";
    if (::write(2, msg, std::strlen(msg)) < 0) {
        // best effort
    }
    return {};
}

bool Vst3OopProcess::isHostAlive()
{
    return m_process.isValid() && m_process.isRunning();
}

std::int32_t Vst3OopProcess::hostPid()
{
    std::lock_guard<std::mutex> lock(m_processLock);
    return isHostAlive() ? m_process.pid() : 0;
}

bool Vst3OopProcess::spawnProcess()
{
    const std::string exe = locateHostExe();
    if (exe.empty()) {
        log("spawnProcess: child exe NOT FOUND. Set MORVELLAN_VST3_HOST_EXE.");
        return false;
    }
    const std::int32_t hostSeq = ++hostSequence();
    m_hostSeq.store(hostSeq);
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    m_pipeName = hostTempFolder() + kVst3PipePrefix + std::to_string(pid) + "_" + std::to_string(hostSeq);
    std::string error;
    platform::ChildProcess child = spawnOopHost(exe, hostSeq, m_pipeName, m_token, &error);
    if (!child.isValid()) {
        log("spawnProcess: CreateProcess FAILED gle=" + error);
        return false;
    }
    m_process = std::move(child);
    log("spawnProcess: hostSeq=" + std::to_string(hostSeq) + " pid=" + std::to_string(m_process.pid()));

    platform::LocalSocket socket = connectOopHost(m_pipeName, m_process);
    if (!socket.isOpen()) {
        log("spawnProcess: connectPipe FAILED -> terminating child");
        abandonOopHost(m_process);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_pipeWriteLock);
        m_pipe = std::move(socket);
    }
    startMonitorLocked();
    return true;
}

bool Vst3OopProcess::ensureProcess()
{
    if (m_shuttingDown.load())
        return false;
    std::lock_guard<std::mutex> lock(m_processLock);
    if (isHostAlive())
        return true;
    return spawnProcess();
}

void Vst3OopProcess::endHostProcess()
{
    endOopHost(m_pipe, m_pipeWriteLock, m_process);
}

bool Vst3OopProcess::createIpc(Vst3OopInstance& inst)
{
    const std::string suffix = objectSuffix(static_cast<std::uint32_t>(::getpid()), inst.id, m_token);
    std::string error;
    inst.mapping = platform::SharedMemory::create(kVst3ShmPrefix + suffix, kVst3BlockBytes, &error);
    if (!inst.mapping.isValid()) {
        log("load: createIpc FAILED gle=" + error);
        return false;
    }
    inst.block = static_cast<Vst3SharedBlock*>(inst.mapping.data());
    initBlockHeader(*inst.block, inst.config.sampleRate, inst.config.maxBlock, inst.config.numInputs,
                    inst.config.numOutputs, inst.id);
    inst.pipelined = pipelineOn();
    inst.pendingSeq = 0;
    inst.hasOutput = 0;
    inst.storedFrames = 0;
    inst.requestEvent = platform::SharedEvent::create(kVst3ReqPrefix + suffix, &error);
    inst.responseEvent = platform::SharedEvent::create(kVst3RespPrefix + suffix, &error);
    if (!inst.requestEvent.isValid() || !inst.responseEvent.isValid()) {
        log("load: createIpc FAILED gle=" + error);
        return false;
    }
    return true;
}

bool Vst3OopProcess::sendCommand(const std::string& line)
{
    return sendOopLine(m_pipe, m_pipeWriteLock, line);
}

namespace {

std::string loadLine(const Vst3OopInstance::Config& c, std::int32_t id)
{
    return "LOAD " + std::to_string(id) + " " + std::to_string(c.sampleRate) + " " + std::to_string(c.maxBlock) + " "
        + c.path;
}

} // namespace

bool Vst3OopProcess::loadLineFits(const Vst3OopInstance::Config& config, std::int32_t id)
{
    const std::string line = loadLine(config, id);
    return line.size() <= kMaxCommandLine && isSafeLineText(line);
}

bool Vst3OopProcess::sendLoad(const Vst3OopInstance& inst)
{
    return sendCommand(loadLine(inst.config, inst.id));
}

Vst3OopProcess::InstancePtr Vst3OopProcess::findInstance(std::int32_t id)
{
    std::lock_guard<std::mutex> lock(m_instancesLock);
    auto it = m_instances.find(id);
    return it == m_instances.end() ? nullptr : it->second;
}

std::int32_t Vst3OopProcess::load(const Vst3OopInstance::Config& config)
{
    if (config.path.empty())
        return -1;
    const std::int32_t id = m_nextId++;
    // A path that would not arrive as one command line (a line break inside, or too
    // long for the child's line reader) is refused before anything starts.
    if (!loadLineFits(config, id)) {
        log("load: path refused (line break or longer than one command line) id=" + std::to_string(id));
        return -1;
    }
    auto inst = std::make_shared<Vst3OopInstance>();
    inst->config = config;
    inst->id = id;
    if (!createIpc(*inst))
        return -1;
    inst->onCrashed = [this](std::int32_t crashedId) {
        if (onInstanceCrashed)
            onInstanceCrashed(crashedId, 0);
    };
    {
        std::lock_guard<std::mutex> lock(m_processLock);
        if (m_shuttingDown.load() || (!isHostAlive() && !spawnProcess())) {
            log("load: ensureProcess FAILED");
            return -1;
        }
        if (!sendLoad(*inst)) {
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

void Vst3OopProcess::publishLocked()
{
    auto* list = new PublishedList();
    for (auto& [id, inst] : m_instances)
        if (inst)
            list->entries.emplace_back(id, inst);
    std::sort(list->entries.begin(), list->entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    PublishedList* old = m_published.exchange(list, std::memory_order_acq_rel);
    if (old != nullptr && old != emptyList())
        m_retired.emplace_back(old, engine::processedBlockCount());
    freeRetiredLocked();
}

void Vst3OopProcess::freeRetiredLocked()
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

bool Vst3OopProcess::unload(std::int32_t id)
{
    sendCommand("UNLOAD " + std::to_string(id));
    std::lock_guard<std::mutex> lock(m_instancesLock);
    const bool held = m_instances.erase(id) > 0;
    publishLocked();
    return held;
}

void Vst3OopProcess::unloadAll()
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

void Vst3OopProcess::shutdown()
{
    m_shuttingDown.store(true);
    autoReload.store(false);
    unloadAll();
}

bool Vst3OopProcess::showEditor(std::int32_t id, std::uint64_t window)
{
    InstancePtr inst = findInstance(id);
    if (!inst)
        return false;
    inst->parentWindow.store(window);
    return sendCommand("SHOW " + std::to_string(id) + " " + std::to_string(window));
}

bool Vst3OopProcess::hideEditor(std::int32_t id)
{
    if (InstancePtr inst = findInstance(id))
        inst->parentWindow.store(0);
    return sendCommand("HIDE " + std::to_string(id));
}

bool Vst3OopProcess::waitStateAck(Vst3OopInstance& inst, std::uint32_t snapshot, int timeoutMs)
{
    const std::uint64_t deadline = platform::getTickCount64() + static_cast<std::uint64_t>(timeoutMs);
    while (loadAcquire(inst.block->header.stateAck) == snapshot) {
        if (platform::getTickCount64() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void Vst3OopProcess::startGraceWindow(Vst3OopInstance& inst)
{
    inst.ackSnapshot.store(loadAcquire(inst.block->header.stateAck));
    inst.graceDeadline.store(platform::getTickCount64() + 120000);
}

bool Vst3OopProcess::inGraceWindow(const Vst3OopInstance& inst)
{
    const std::uint64_t deadline = inst.graceDeadline.load();
    return deadline != 0 && inst.block != nullptr && loadAcquire(inst.block->header.stateAck) == inst.ackSnapshot.load()
        && platform::getTickCount64() < deadline;
}

bool Vst3OopProcess::saveState(std::int32_t id, std::vector<std::uint8_t>& out)
{
    out.clear();
    InstancePtr inst = findInstance(id);
    if (!inst || !inst->active.load() || inst->block == nullptr || loadAcquire(inst->block->header.state) != kStateReady)
        return false;
    const std::uint32_t snapshot = loadAcquire(inst->block->header.stateAck);
    if (!sendCommand("SAVESTATE " + std::to_string(id)))
        return false;
    if (!waitStateAck(*inst, snapshot, 4000) || loadAcquire(inst->block->header.stateResult) != 0)
        return false;
    if (!readStateFile(vst3StateFile(static_cast<std::uint32_t>(::getpid()), id), out))
        return false;
    keepState(*inst, out.data(), out.size());
    return true;
}

void Vst3OopProcess::keepState(Vst3OopInstance& inst, const std::uint8_t* data, std::size_t size)
{
    std::lock_guard<std::mutex> lock(m_instancesLock);
    inst.lastState.assign(data, data + (data != nullptr ? size : 0));
    inst.hasLastState = true;
}

bool Vst3OopProcess::loadState(std::int32_t id, const std::uint8_t* data, std::size_t size)
{
    InstancePtr inst = findInstance(id);
    if (!inst || !inst->active.load() || inst->block == nullptr || loadAcquire(inst->block->header.state) != kStateReady)
        return false;
    const std::vector<std::uint8_t> bytes(data, data + (data != nullptr ? size : 0));
    if (!writeStateFile(vst3StateFile(static_cast<std::uint32_t>(::getpid()), id), bytes))
        return false;
    const std::uint32_t snapshot = loadAcquire(inst->block->header.stateAck);
    startGraceWindow(*inst);
    if (!sendCommand("LOADSTATE " + std::to_string(id)))
        return false;
    if (waitStateAck(*inst, snapshot, 5000)) {
        if (loadAcquire(inst->block->header.stateResult) != 0)
            return false;
        keepState(*inst, bytes.data(), bytes.size());
        return true;
    }
    if (!inGraceWindow(*inst) || inst->dead.load() || loadAcquire(inst->block->header.state) == kStateDead)
        return false;
    log("LOADSTATE " + std::to_string(id) + " still applying after 5 s; continuing in the child");
    keepState(*inst, bytes.data(), bytes.size());
    return true;
}

std::int32_t Vst3OopProcess::setSampleRate(std::int32_t rate)
{
    std::vector<InstancePtr> targets;
    {
        std::lock_guard<std::mutex> lock(m_instancesLock);
        for (auto& [id, inst] : m_instances) {
            if (!inst->dead.load() && inst->active.load() && inst->block != nullptr
                && loadAcquire(inst->block->header.state) == kStateReady) {
                inst->config.sampleRate = rate;
                targets.push_back(inst);
            }
        }
    }
    std::int32_t confirmed = 0;
    for (InstancePtr& inst : targets) {
        const std::uint32_t snapshot = loadAcquire(inst->block->header.stateAck);
        startGraceWindow(*inst);
        if (!sendCommand("SETRATE " + std::to_string(inst->id) + " " + std::to_string(rate)))
            continue;
        if (waitStateAck(*inst, snapshot, 5000) && loadAcquire(inst->block->header.stateResult) == 0)
            ++confirmed;
    }
    return confirmed;
}

void Vst3OopProcess::setSuspended(std::int32_t id, bool suspended)
{
    if (InstancePtr inst = findInstance(id))
        inst->suspended.store(suspended ? 1 : 0);
}

bool Vst3OopProcess::queueEvent(std::int32_t id, std::uint8_t status, std::uint8_t d1, std::uint8_t d2,
                                std::uint64_t time)
{
    std::lock_guard<std::mutex> lock(m_instancesLock);
    auto it = m_instances.find(id);
    if (it == m_instances.end())
        return false;
    Vst3OopInstance& inst = *it->second;
    const std::int32_t w = inst.pendingWrite.load(std::memory_order_relaxed);
    if (w - inst.pendingRead.load(std::memory_order_acquire) >= Vst3OopInstance::kPendingCapacity)
        return true; // a full ring drops the event
    OopEvent& e = inst.pending[w % Vst3OopInstance::kPendingCapacity];
    e = OopEvent{};
    e.status = status;
    e.data1 = d1;
    e.data2 = d2;
    e.time = time;
    e.generation = generation.load();
    inst.pendingWrite.store(w + 1, std::memory_order_release);
    return true;
}

namespace {
std::uint8_t clamp7(std::int32_t v)
{
    return static_cast<std::uint8_t>(std::clamp(v, 0, 127));
}
} // namespace

bool Vst3OopProcess::sendNoteOn(std::int32_t id, std::int32_t note, std::int32_t velocity)
{
    return queueEvent(id, 0x90, clamp7(note), clamp7(velocity), OopEvent::kAtOnce);
}

bool Vst3OopProcess::sendNoteOnAt(std::int32_t id, std::int32_t note, std::int32_t velocity, std::uint64_t time)
{
    return queueEvent(id, 0x90, clamp7(note), clamp7(velocity), time);
}

bool Vst3OopProcess::sendNoteOff(std::int32_t id, std::int32_t note)
{
    return queueEvent(id, 0x80, clamp7(note), 0, OopEvent::kAtOnce);
}

bool Vst3OopProcess::sendNoteOffAt(std::int32_t id, std::int32_t note, std::uint64_t time)
{
    return queueEvent(id, 0x80, clamp7(note), 0, time);
}

bool Vst3OopProcess::sendControlChange(std::int32_t id, std::int32_t controller, std::int32_t value)
{
    return queueEvent(id, 0xB0, clamp7(controller), clamp7(value), OopEvent::kAtOnce);
}

bool Vst3OopProcess::sendPitchBend(std::int32_t id, std::int32_t value)
{
    const std::int32_t v = std::clamp(value, 0, 16383);
    return queueEvent(id, 0xE0, static_cast<std::uint8_t>(v % 128), static_cast<std::uint8_t>(v / 128),
                      OopEvent::kAtOnce);
}

bool Vst3OopProcess::hasInstance(std::int32_t id)
{
    return findInstance(id) != nullptr;
}

bool Vst3OopProcess::isCrashed(std::int32_t id)
{
    InstancePtr inst = findInstance(id);
    return inst && (inst->dead.load() || (inst->block != nullptr && loadAcquire(inst->block->header.state) == kStateDead));
}

bool Vst3OopProcess::isReady(std::int32_t id)
{
    InstancePtr inst = findInstance(id);
    return inst && inst->active.load() && inst->block != nullptr
        && loadAcquire(inst->block->header.state) == kStateReady;
}

bool Vst3OopProcess::editorSize(std::int32_t id, std::int32_t& width, std::int32_t& height)
{
    InstancePtr inst = findInstance(id);
    if (!inst || inst->block == nullptr)
        return false;
    const std::int32_t w = loadAcquire(inst->block->header.editorWidth);
    const std::int32_t h = loadAcquire(inst->block->header.editorHeight);
    if (w <= 0 || h <= 0)
        return false;
    width = w;
    height = h;
    return true;
}

bool Vst3OopProcess::takeEditorResize(std::int32_t id, std::int32_t& width, std::int32_t& height)
{
    std::lock_guard<std::mutex> lock(m_instancesLock);
    auto it = m_instances.find(id);
    if (it == m_instances.end() || it->second->block == nullptr)
        return false;
    Vst3OopInstance& inst = *it->second;
    const std::uint32_t seq = loadAcquire(inst.block->header.editorSizeSeq);
    if (seq == inst.lastEditorSizeSeq)
        return false;
    inst.lastEditorSizeSeq = seq;
    width = loadAcquire(inst.block->header.editorWidth);
    height = loadAcquire(inst.block->header.editorHeight);
    return width > 0 && height > 0;
}

std::int32_t Vst3OopProcess::latencyOf(std::int32_t id, bool addPipelineBlock, std::int32_t frames)
{
    const PublishedList* list = m_published.load(std::memory_order_acquire);
    if (list == nullptr)
        return 0;
    for (const auto& [entryId, inst] : list->entries) {
        if (entryId != id)
            continue;
        if (inst->block == nullptr)
            return 0;
        std::int32_t latency = loadAcquire(inst->block->header.latency);
        if (addPipelineBlock && inst->pipelined)
            latency += frames;
        return latency;
    }
    return 0;
}

std::int32_t Vst3OopProcess::latencyChangeCount()
{
    const PublishedList* list = m_published.load(std::memory_order_acquire);
    std::int32_t sum = 0;
    if (list != nullptr)
        for (const auto& entry : list->entries)
            if (entry.second->block != nullptr)
                sum += static_cast<std::int32_t>(loadAcquire(entry.second->block->header.latencySeq));
    return sum;
}

void Vst3OopProcess::pollEdits()
{
    std::vector<std::int32_t> touched;
    {
        std::lock_guard<std::mutex> lock(m_instancesLock);
        for (auto& [id, inst] : m_instances) {
            if (inst->block == nullptr)
                continue;
            const std::uint32_t seq = loadAcquire(inst->block->header.editSeq);
            if (seq != inst->lastEditSeq) {
                inst->lastEditSeq = seq;
                touched.push_back(id);
            }
        }
    }
    for (std::int32_t id : touched)
        engine::noteParameterTouched(id);
}

std::string Vst3OopProcess::pluginPath(std::int32_t id)
{
    InstancePtr inst = findInstance(id);
    return inst ? inst->config.path : std::string();
}

void Vst3OopProcess::instanceNames(std::vector<std::pair<std::int32_t, std::string>>& out)
{
    std::lock_guard<std::mutex> lock(m_instancesLock);
    for (auto& [id, inst] : m_instances) {
        std::string name = inst->config.path;
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        const auto slash = name.find_last_of('/');
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
        const auto dot = name.find_last_of('.');
        if (dot != std::string::npos && dot > 0)
            name.resize(dot);
        out.emplace_back(id, name);
    }
}

void Vst3OopProcess::addHostUsage(std::uint64_t& bytes, std::uint64_t& time)
{
    const std::int32_t pid = hostPid();
    if (pid <= 0)
        return;
    const std::string base = "/proc/" + std::to_string(pid);
    if (std::FILE* f = std::fopen((base + "/status").c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr)
            if (std::strncmp(line, "VmRSS:", 6) == 0)
                bytes += std::strtoull(line + 6, nullptr, 10) * 1024;
        std::fclose(f);
    }
    if (std::FILE* f = std::fopen((base + "/stat").c_str(), "r")) {
        char buf[1024];
        const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        buf[n] = 0;
        std::fclose(f);
        // Fields after the command name, which ends with the last ')'.
        if (const char* p = std::strrchr(buf, ')')) {
            unsigned long long utime = 0, stime = 0;
            if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) == 2) {
                const long ticks = ::sysconf(_SC_CLK_TCK);
                if (ticks > 0)
                    time += (utime + stime) * (10000000ull / static_cast<unsigned long long>(ticks));
            }
        }
    }
}

} // namespace morvellan::plugins
