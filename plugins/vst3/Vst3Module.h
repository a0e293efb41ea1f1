#pragma once
// VST3 modules on Linux: a bundle "X.vst3" resolves to "X.vst3/Contents/x86_64-linux/X.so"
// (a plain module file resolves to itself). ModuleEntry runs once per module however
// many users it has (instances, ready copies, the pin) and ModuleExit after the last;
// pinned modules stay loaded for the session.
//
// Threads: [[ gui_thread ]] and ready-copy builder threads. moduleLock is never held
// while ModuleEntry or ModuleExit runs; lock order pinnedLock, then moduleLock.

#include "hosts/vst3sdk/Vst3Interfaces.h"

#include <cstdint>
#include <string>

namespace vst3host {

struct ModuleResult
{
    void* module = nullptr;
    vst3sdk::IPluginFactory* factory = nullptr;
    std::int32_t status = 0; ///< 0, -2 load failed, -3 no GetPluginFactory, -4 null factory, -7 entry failed,
                             ///< -9 the module faulted in ModuleEntry or GetPluginFactory (it stays loaded)
    std::uint32_t faultCode = 0;
};

/** The module file to load for path (UTF-8), empty when there is none. */
std::u16string bundleBinaryPath(const std::string& path);

ModuleResult openModule(const std::u16string& modulePath);
/** Counts one more user; runs ModuleEntry (guarded) for the first. A fault stores its
    code in *faultCode and leaves the module loaded for good. */
bool initModule(void* module, std::uint32_t* faultCode = nullptr);
void callExitDll(void* module);
/** When set: the exit countdown, then the library reference is dropped and module cleared. */
void releaseModule(void*& module);
void pinModule(const std::u16string& modulePath);
void releasePinnedModules();
/** Lexically normal form with "/" separators, trailing separators removed (length above 3).
    Case is kept: the file system is case-sensitive. */
std::u16string moduleKey(const std::u16string& path);

/** Whether a live in-process instance uses the module of path; false when the table is busy. */
bool isPluginModuleInUse(const char* path);

std::string toUtf8(const std::u16string& s);
std::u16string toUtf16(const std::string& s);

} // namespace vst3host
