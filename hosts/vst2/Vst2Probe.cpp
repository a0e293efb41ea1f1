// Mode choice and the probe of the VST2 host program.

#include "hosts/vst2/Vst2HostProgram.h"

#include "hosts/common/HostCommon.h"
#include "hosts/common/PrivateDisplayUse.h"
#include "hosts/common/ShotMode.h"
#include "hosts/common/ShotPicture.h"
#include "platform/DialogGuard.h"
#include "platform/DynamicLibrary.h"
#include "platform/FaultGuard.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using hostcommon::logLine;

namespace morvellan::vst2host {

namespace {

vst2::VstIntPtr probeHostCallback(vst2::AEffect*, std::int32_t opcode, std::int32_t, vst2::VstIntPtr, void*, float)
{
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

void writeIdFile(const std::string& path, std::int32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<std::uint32_t>(id));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (::write(fd, text, 8) != 8) {
        // The caller sees a short file and treats the id as unknown.
    }
    ::close(fd);
}

} // namespace

int runProbe(const std::string& path, const std::string& idFile)
{
    // Windows the plug-in opens go to a display of our own, and stray dialogs are
    // closed, so the probe never waits for anyone.
    hostcommon::usePrivateDisplay();
    platform::PluginDialogGuard guard;
    hostcommon::startDialogGuard(guard, "probe: ", true);

    // The module is never freed: a plug-in's threads may outlive effClose.
    auto* module = new platform::DynamicLibrary();
    bool loaded = false;
    hostcommon::guardedCall([&] { loaded = module->open(path); }, nullptr);
    vst2::EntryProc entry = loaded ? findEntryPoint(*module) : nullptr;
    int code = 2;
    std::int32_t uniqueId = 0;
    if (entry != nullptr) {
        const bool clean = hostcommon::guardedCall(
            [&] {
                vst2::AEffect* effect = entry(&probeHostCallback);
                if (effect == nullptr || effect->magic != vst2::kEffectMagic)
                    return;
                uniqueId = effect->uniqueID;
                effect->dispatcher(effect, vst2::effOpen, 0, 0, nullptr, 0.0f);
                code = (effect->flags & vst2::effFlagsIsSynth) != 0 ? 10 : 11;
                effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
            },
            nullptr);
        if (!clean)
            code = 3;
    }
    guard.stop();
    logLine("probe: " + path + " -> " + std::to_string(code));
    if (!idFile.empty() && uniqueId != 0)
        writeIdFile(idFile, uniqueId);
    return code;
}

int hostMain(const std::vector<std::string>& args)
{
    hostcommon::setLogIdentity("MorvellanVST2Child: ", "MorvellanVST2Host_");
    hostcommon::logHostStart(args);

    // Probe: options that have a following argument; the last one is never taken.
    std::string probePath, idFile;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--probe")
            probePath = args[++i];
        else if (args[i] == "--id-out")
            idFile = args[++i];
    }
    if (!probePath.empty())
        return runProbe(probePath, idFile);

    // Picture: the first --shot with two following arguments, and an optional budget.
    for (std::size_t i = 0; i + 2 < args.size(); ++i) {
        if (args[i] != "--shot")
            continue;
        const std::string& plugin = args[i + 1];
        const std::string& out = args[i + 2];
        const int budget = hostcommon::shotBudgetMs(i + 3 < args.size() ? args[i + 3] : std::string());
        if (plugin.empty() || out.empty())
            break;
        const int code = runShot(plugin, out, budget);
        logLine("shot: " + plugin + " -> " + std::to_string(code));
        return code;
    }
    return runServe(args);
}

} // namespace morvellan::vst2host
