// Picture mode of the VST3 host program (--shot PATH OUT [MS] [--class CID]).

#include "hosts/vst3/Vst3HostProgram.h"

#include "hosts/common/HostCommon.h"
#include "hosts/common/MessageBoxAnswers.h"
#include "hosts/common/ShotPicture.h"
#include "hosts/vst3/X11Editor.h"
#include "platform/DialogGuard.h"

#include <cstdlib>
#include <cstring>
#include <poll.h>

using hostcommon::logLine;

namespace morvellan::vst3host {

namespace {

struct GuardStop
{
    platform::PluginDialogGuard& guard;
    ~GuardStop() { guard.stop(); }
};

void unloadSwallowingFaults(PluginInstance& plugin)
{
    hostcommon::guardedCall([&] { plugin.unload(); }, nullptr);
}

/** One pass over the editor's run loop and the host's X events, without waiting. */
void serviceEditor()
{
    HostRunLoop& loop = HostRunLoop::instance();
    std::vector<pollfd> fds;
    loop.addPollFds(fds);
    if (!fds.empty())
        ::poll(fds.data(), fds.size(), 0);
    loop.dispatch(fds);
    pumpX11Events();
}

} // namespace

int runShot(const std::string& path, const std::string& outFile, int waitMs, const std::string& classFilter)
{
    const auto log = [](const std::string& text) { logLine("shot: " + text); };
    platform::PluginDialogGuard guard;
    guard.setFocusRepair(true);
    guard.setLog(log);
    const int patched = hostcommon::patchMessageBoxEntryPoints(log);
    logLine("shot: message boxes answered silently (" + std::to_string(patched) + " entry points)");
    guard.start();
    GuardStop stopGuard{guard};

    // The partly loaded plug-in of a failed load is left in place.
    auto* plugin = new PluginInstance();
    if (!plugin->load(path, 44100, 512, classFilter))
        return 2;
    if (!plugin->hasController()) {
        unloadSwallowingFaults(*plugin);
        return 4;
    }
    std::string why;
    const std::uint64_t owner =
        hostcommon::editorDisplay(&why) != nullptr ? hostcommon::createOwnerWindow("MorvellanVst3ShotOwner", 800, 600)
                                                   : 0;
    if (owner == 0) {
        logLine("shot: no owner window (" + (why.empty() ? std::string("X11 error") : why) + ")");
        unloadSwallowingFaults(*plugin);
        return 2;
    }
    guard.addProtectedWindow(owner);

    // A zeroed block in place of the shared one, so the editor can report its size.
    void* memory = std::aligned_alloc(64, hostproto::kVst3BlockBytes);
    if (memory == nullptr)
        return 2;
    std::memset(memory, 0, hostproto::kVst3BlockBytes);
    auto* block = static_cast<hostproto::Vst3SharedBlock*>(memory);

    std::int32_t w = 0, h = 0;
    bool shown = false;
    hostcommon::FaultRecord fault;
    const bool clean =
        hostcommon::guardedCall([&] { shown = plugin->showEditor(owner, &w, &h, &block->header); }, &fault);
    if (!clean || !shown) {
        hostcommon::destroyX11Window(owner);
        if (clean)
            unloadSwallowingFaults(*plugin);
        return !clean && fault.code != 0 ? 3 : 4;
    }
    const std::uint64_t container = plugin->frame.container;
    const std::uint64_t target = isX11Window(container) ? container : owner;
    const hostcommon::Picture picture = hostcommon::takeSettledPicture(target, owner, waitMs, serviceEditor, log);
    int code = 5;
    if (picture.taken && picture.width >= 1 && picture.height >= 1
        && hostcommon::writeBmpFile(outFile, picture.pixels, picture.width, picture.height))
        code = 0;
    unloadSwallowingFaults(*plugin);
    hostcommon::destroyX11Window(owner);
    if (clean)
        std::free(memory);
    return code;
}

} // namespace morvellan::vst3host
