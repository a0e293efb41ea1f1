#include "hosts/common/ShotMode.h"

#include "hosts/common/HostCommon.h"
#include "hosts/common/MessageBoxAnswers.h"
#include "hosts/common/ShotPicture.h"
#include "hosts/common/X11Windows.h"
#include "platform/DialogGuard.h"

#include <cstdlib>
#include <cstring>

namespace hostcommon {

namespace {

/** Stops the guard however the mode ends. */
struct GuardStop
{
    platform::PluginDialogGuard& guard;
    ~GuardStop() { guard.stop(); }
};

} // namespace

void startDialogGuard(platform::PluginDialogGuard& guard, const std::string& prefix, bool logPatch)
{
    MessageBoxLog log;
    if (!prefix.empty())
        log = [prefix](const std::string& text) { logLine(prefix + text); };
    guard.setFocusRepair(true);
    guard.setLog(log);
    const int patched = patchMessageBoxEntryPoints(log);
    if (logPatch)
        logLine(prefix + "message boxes answered silently (" + std::to_string(patched) + " entry points)");
    guard.start();
}

int runShotMode(ShotSubject& subject, std::size_t blockBytes, const char* ownerClass, const std::string& outPath,
                int budgetMs)
{
    platform::PluginDialogGuard guard;
    startDialogGuard(guard, "shot: ", true);
    GuardStop stopGuard{guard};

    // The block is never freed after a failure: the plug-in may still point into it.
    void* block = std::aligned_alloc(64, blockBytes);
    if (block == nullptr)
        return 2;
    std::memset(block, 0, blockBytes);
    if (!subject.load(block))
        return 2;
    if (!subject.hasEditor()) {
        subject.unload();
        return 4;
    }
    std::string why;
    const std::uint64_t owner = editorDisplay(&why) != nullptr ? createOwnerWindow(ownerClass, 800, 600) : 0;
    if (owner == 0) {
        logLine("shot: no owner window (" + (why.empty() ? std::string("X11 error") : why) + ")");
        subject.unload();
        return 2;
    }
    guard.addProtectedWindow(owner);

    bool shown = false;
    FaultRecord fault;
    const bool clean = guardedCall([&] { shown = subject.showEditor(owner); }, &fault);
    if (!clean || !shown) {
        destroyX11Window(owner);
        if (clean)
            subject.unload();
        return !clean && fault.code != 0 ? 3 : 4;
    }
    const std::uint64_t container = subject.container();
    const std::uint64_t target = isX11Window(container) ? container : owner;
    const auto log = [](const std::string& text) { logLine("shot: " + text); };
    const Picture picture = takeSettledPicture(target, owner, budgetMs, [&] { subject.service(); }, log);
    int code = 5;
    if (picture.taken && picture.width >= 1 && picture.height >= 1
        && writeBmpFile(outPath, picture.pixels, picture.width, picture.height))
        code = 0;
    subject.unload();
    destroyX11Window(owner);
    std::free(block);
    return code;
}

} // namespace hostcommon
