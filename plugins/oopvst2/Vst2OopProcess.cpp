// Out-of-process VST2 client: the host programs, loads and the block reset, the
// nine processes and placement. The shared client parts are instantiated here.

#include "plugins/oopvst2/Vst2OopProcess.h"

#include "engine/devices/AudioDevices.h"
#include "engine/tuning/Tuning.h"
#include "plugins/oopcommon/OopClientMethods.h"
#include "plugins/router/BackendRouter.h"

#include <algorithm>
#include <fcntl.h>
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

constexpr std::int32_t kFirstId = 100000;
constexpr std::int32_t kLastId = 199999;

std::atomic<std::int32_t>& idCounter()
{
    static std::atomic<std::int32_t> next{kFirstId};
    return next;
}

const char* archName(std::int32_t arch)
{
    return arch == 1 ? "x86" : "x64";
}

constexpr OopHostNames kNames{"Morvellan VST2 OOP: ", kVst2PipePrefix, kVst2ShmPrefix, kVst2BlockBytes, kVst2ReqPrefix,
                              kVst2RespPrefix, vst2StateFilePath};

} // namespace

template class OopClient<Vst2OopInstance>;

Vst2OopInstance::~Vst2OopInstance() = default;

Vst2OopProcess::Vst2OopProcess(std::int32_t arch) : OopClient(kNames), m_arch(arch == 1 ? 1 : 2) {}

Vst2OopProcess::~Vst2OopProcess()
{
    shutdown();
}

std::string Vst2OopProcess::locateHostExe(std::int32_t arch)
{
    const char* var = arch == 1 ? "MORVELLAN_VST2_HOST_EXE_X86" : "MORVELLAN_VST2_HOST_EXE_X64";
    const std::string file = arch == 1 ? kVst2HostX86 : kVst2HostX64;
    const std::string exe = locateOopHost(var, 2047, file, false);
    if (exe.empty()) {
        const std::string msg = std::string("Morvellan VST2 OOP: could not locate ") + file + ". Set " + var + ".\n";
        if (::write(2, msg.data(), msg.size()) < 0) {
            // best effort
        }
    }
    return exe;
}

std::string Vst2OopProcess::missingHostNote()
{
    return std::string(" for arch ") + archName(m_arch);
}

std::string Vst2OopProcess::hostNote()
{
    return std::string("arch=") + archName(m_arch) + " ";
}

std::string Vst2OopProcess::loadLine(std::int32_t id, const Vst2OopInstance::Config& c)
{
    std::string line = "LOAD " + std::to_string(id) + " " + std::to_string(static_cast<std::uint32_t>(c.sampleRate))
                       + " " + std::to_string(static_cast<std::uint32_t>(c.maxBlock)) + " " + c.path;
    if (!c.extra.empty())
        line += "\t" + c.extra;
    return line;
}

void Vst2OopProcess::reportCrash(std::int32_t id)
{
    if (crashListener)
        crashListener(id, 0);
}

std::int32_t Vst2OopProcess::nextId()
{
    const std::int32_t id = idCounter().fetch_add(1);
    if (id <= kLastId)
        return id;
    log("load: VST2 id range used up");
    return -1;
}

void Vst2OopProcess::published(const PublishedList& list)
{
    std::uint32_t deepest = 0;
    for (const auto& entry : list.entries)
        deepest = std::max(deepest, entry.second->depth.load());
    maxDepth.store(deepest);
}

std::string Vst2OopProcess::instanceExtra(std::int32_t id)
{
    InstancePtr inst = find(id);
    return inst ? inst->config.extra : std::string();
}

std::uint64_t Vst2OopProcess::committedMemory()
{
    const std::int32_t pid = hostPid();
    return pid == 0 ? 0 : oopStatusBytes(pid, "RssAnon") + oopStatusBytes(pid, "VmSwap");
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
    lastOutputSeq = 0;
    eventCount = 0;
    lastChildBeat = 0;
    sameBeatEpisodes = 0;
    consecutiveMisses.store(0);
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
