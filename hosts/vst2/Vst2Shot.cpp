// Picture mode of the VST2 host program (--shot PATH OUT [MS]): the plug-in's
// editor in an owner window off the screen, pictured once it has settled.

#include "hosts/vst2/Vst2HostProgram.h"

#include "hosts/common/HostCommon.h"
#include "hosts/common/MessageBoxAnswers.h"
#include "hosts/common/ShotPicture.h"
#include "hosts/common/X11Windows.h"
#include "hosts/vst2/Vst2Editor.h"
#include "platform/DialogGuard.h"
#include "platform/MonotonicClock.h"

#include <cstdlib>
#include <cstring>

using hostcommon::logLine;

namespace morvellan::vst2host {

namespace {

/** Stops the guard however runShot ends. */
struct GuardStop
{
    platform::PluginDialogGuard& guard;
    ~GuardStop() { guard.stop(); }
};

void unloadSwallowingFaults(Vst2Instance& plugin)
{
    hostcommon::guardedCall([&] { plugin.unload(); }, nullptr);
}

} // namespace

int runShot(const std::string& path, const std::string& outPath, int budgetMs)
{
    const auto log = [](const std::string& text) { logLine("shot: " + text); };
    platform::PluginDialogGuard guard;
    guard.setFocusRepair(true);
    guard.setLog(log);
    const int patched = hostcommon::patchMessageBoxEntryPoints(log);
    logLine("shot: message boxes answered silently (" + std::to_string(patched) + " entry points)");
    guard.start();
    GuardStop stopGuard{guard};

    // A private block in place of the shared one; nobody else reads it.
    void* memory = std::aligned_alloc(64, hostproto::kVst2BlockBytes);
    if (memory == nullptr)
        return 2;
    std::memset(memory, 0, hostproto::kVst2BlockBytes);
    auto* block = static_cast<hostproto::Vst2SharedBlock*>(memory);
    // The instance is never freed: after a fault the plug-in may still point into it.
    auto* plugin = new Vst2Instance();
    if (!plugin->load(path, 44100, 512, block))
        return 2;
    if ((plugin->effect()->flags & vst2::effFlagsHasEditor) == 0) {
        unloadSwallowingFaults(*plugin);
        return 4;
    }
    std::string why;
    const std::uint64_t owner =
        hostcommon::editorDisplay(&why) != nullptr ? hostcommon::createOwnerWindow("MorvellanVst2ShotOwner", 800, 600)
                                                   : 0;
    if (owner == 0) {
        logLine("shot: no owner window (" + (why.empty() ? std::string("X11 error") : why) + ")");
        unloadSwallowingFaults(*plugin);
        return 2;
    }
    guard.addProtectedWindow(owner);

    std::int32_t w = 0, h = 0;
    bool shown = false;
    hostcommon::FaultRecord fault;
    const bool clean = hostcommon::guardedCall([&] { shown = plugin->showEditor(owner, &w, &h); }, &fault);
    if (!clean || !shown) {
        hostcommon::destroyX11Window(owner);
        if (clean)
            unloadSwallowingFaults(*plugin);
        return !clean && fault.code != 0 ? 3 : 4;
    }
    const std::uint64_t container = plugin->container();
    const std::uint64_t target = hostcommon::isX11Window(container) ? container : owner;

    std::uint64_t nextIdle = 0;
    const hostcommon::ServiceFn service = [&] {
        serviceEditorWindows();
        const std::uint64_t now = platform::getTickCount64();
        if (now >= nextIdle) {
            nextIdle = now + 16;
            plugin->idle();
        }
    };
    const hostcommon::Picture picture = hostcommon::takeSettledPicture(target, owner, budgetMs, service, log);
    int code = 5;
    if (picture.taken && picture.width >= 1 && picture.height >= 1
        && hostcommon::writeBmpFile(outPath, picture.pixels, picture.width, picture.height))
        code = 0;
    unloadSwallowingFaults(*plugin);
    hostcommon::destroyX11Window(owner);
    std::free(memory);
    return code;
}

} // namespace morvellan::vst2host
