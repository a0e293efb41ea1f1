/*
 * Opens plug-in binaries, runs their entry and exit functions and hands out their class factory.
 * Two things are counted separately: users of an initialised module, where the first runs
 * ModuleEntry and the last ModuleExit, and library references, one for each open. Plug-in code
 * runs under the fault guard and without the module table's lock; a busy flag makes other threads
 * wait for that module meanwhile. A module that faults in entry, exit or factory creation is
 * listed as abandoned and is not closed from then on. Pins hold an additional reference so that
 * modules stay loaded between uses.
 */
#include "plugins/vst3/Vst3Module.h"

#include "plugins/vst3/InProcHost.h"
#include "plugins/vst3/PluginFaults.h"
#include "platform/DynamicLibrary.h"

#include <QString>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vst3host {

namespace fs = std::filesystem;

namespace {

struct ModuleEntryState
{
    // Users that have to call countDown before ModuleExit runs; pins are counted among them.
    std::int32_t initCount = 0;
    // Set while one thread runs entry or exit with the table's lock released. Others must wait on
    // changed before they touch the entry.
    bool busy = false;
};

struct ModuleTable
{
    std::mutex lock;
    std::condition_variable changed;
    std::unordered_map<void*, ModuleEntryState> entries;
};

ModuleTable& modules()
{
    static ModuleTable* table = new ModuleTable; // lives to the end of the process
    return *table;
}

struct Pins
{
    std::mutex lock;
    // Module path and handle, with at most one entry for each path.
    std::vector<std::pair<std::u16string, void*>> pinned;
};

Pins& pins()
{
    static Pins* p = new Pins; // outlives the host object, whose destruction releases the pins
    return *p;
}

// Modules whose entry or exit faulted: their library references are never dropped.
std::vector<void*>& abandoned()
{
    // Read and extended under the lock of the module table, as it has none of its own.
    static std::vector<void*>* list = new std::vector<void*>;
    return *list;
}

bool isAbandoned(void* module)
{
    for (void* m : abandoned())
        if (m == module)
            return true;
    return false;
}

// On by default; only a value beginning with 0 turns it off.
bool pinningEnabled()
{
    const char* v = std::getenv("MORVELLAN_PIN_VST3_MODULES");
    return !(v != nullptr && v[0] == '0');
}

// Every open reference of a module, so that each close drops exactly one.
struct LibraryRefs
{
    std::mutex lock;
    // Opening the same library again normally gives the same handle, so one key can hold several
    // references.
    std::unordered_multimap<void*, std::unique_ptr<platform::DynamicLibrary>> refs;
};

LibraryRefs& libraries()
{
    static LibraryRefs* refs = new LibraryRefs; // lives to the end of the process
    return *refs;
}

// Loading runs the module's constructors, so it is guarded like any plug-in call.
void* openLibrary(const std::u16string& path, std::uint32_t* faultCode = nullptr)
{
    auto lib = std::make_unique<platform::DynamicLibrary>();
    const std::string utf8 = toUtf8(path);
    bool ok = false;
    std::uint32_t code = 0;
    if (!callPluginGuardedFn([&] { ok = lib->open(utf8); }, &code)) {
        (void)lib.release(); // the half-loaded module is abandoned
        // A code of 0 is replaced by a non-zero one, because openModule tells a fault from an
        // ordinary failure by faultCode being non-zero.
        if (faultCode != nullptr)
            *faultCode = code == 0 ? 0xC0000005u : code;
        return nullptr;
    }
    if (!ok)
        return nullptr;
    void* handle = lib->handle();
    LibraryRefs& l = libraries();
    std::lock_guard<std::mutex> lock(l.lock);
    l.refs.emplace(handle, std::move(lib));
    return handle;
}

// Drops one reference, and only if the module is not abandoned. An unknown handle is ignored.
void closeLibrary(void* module)
{
    if (module == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(modules().lock);
        if (isAbandoned(module))
            return;
    }
    // Moved out of the table first and closed after the lock is gone, so that the module's
    // destructors do not run under it.
    std::unique_ptr<platform::DynamicLibrary> lib;
    {
        LibraryRefs& l = libraries();
        std::lock_guard<std::mutex> lock(l.lock);
        auto it = l.refs.find(module);
        if (it == l.refs.end())
            return;
        lib = std::move(it->second);
        l.refs.erase(it);
    }
    // Unloading runs the module's destructors.
    std::uint32_t code = 0;
    if (!callPluginGuardedFn([&] { lib->close(); }, &code))
        (void)lib.release();
}

void* findSymbol(void* module, const char* name)
{
    if (module == nullptr)
        return nullptr;
    LibraryRefs& l = libraries();
    std::lock_guard<std::mutex> lock(l.lock);
    auto it = l.refs.find(module);
    return it != l.refs.end() ? it->second->symbol(name) : nullptr;
}

// Runs the exit countdown for one user of module.
void countDown(void* module)
{
    ModuleTable& t = modules();
    std::unique_lock<std::mutex> lock(t.lock);
    t.changed.wait(lock, [&] {
        auto it = t.entries.find(module);
        return it == t.entries.end() || !it->second.busy;
    });
    auto it = t.entries.find(module);
    if (it == t.entries.end())
        return;
    // With a count of 2 the first call only lowers it to 1; the second reaches 0 and goes on to
    // run ModuleExit.
    if (--it->second.initCount > 0)
        return;
    // Keeps other threads from initialising or leaving the module while the lock is released for
    // the plug-in's exit function.
    it->second.busy = true;
    lock.unlock();
    bool faulted = false;
    if (auto exitFn = reinterpret_cast<vst3sdk::ModuleExitFunc>(findSymbol(module, "ModuleExit"))) {
        std::uint32_t code = 0;
        faulted = !callPluginGuardedFn([&] { exitFn(); }, &code);
    }
    lock.lock();
    // Removed after a fault too, so that waiting threads find no entry and can go on.
    t.entries.erase(module);
    if (faulted)
        abandoned().push_back(module);
    t.changed.notify_all();
}

} // namespace

std::string toUtf8(const std::u16string& s)
{
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())).toStdString();
}

std::u16string toUtf16(const std::string& s)
{
    return QString::fromStdString(s).toStdU16String();
}

// A bundle folder is resolved to its Linux binary: "/p/Foo.vst3" gives
// "/p/Foo.vst3/Contents/x86_64-linux/Foo.so". A plain file is returned as it is, and anything
// missing or unreadable gives an empty string.
std::u16string bundleBinaryPath(const std::string& path)
{
    if (path.empty())
        return {};
    try {
        const fs::path p(path);
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            const fs::path bin = p / "Contents" / "x86_64-linux" / (p.stem().string() + ".so");
            if (fs::is_regular_file(bin, ec))
                return toUtf16(bin.string());
            return {};
        }
        if (fs::is_regular_file(p, ec))
            return toUtf16(p.string());
    } catch (...) {
    }
    return {};
}

// Adds one user to the module and runs ModuleEntry for the first. Each success has to be matched
// by one callExitDll. faultCode is written only when the entry faults, not when it merely returns
// false.
bool initModule(void* module, std::uint32_t* faultCode)
{
    ModuleTable& t = modules();
    std::unique_lock<std::mutex> lock(t.lock);
    t.changed.wait(lock, [&] {
        auto it = t.entries.find(module);
        return it == t.entries.end() || !it->second.busy;
    });
    ModuleEntryState& e = t.entries[module];
    if (e.initCount > 0) {
        ++e.initCount;
        return true;
    }
    e.busy = true;
    lock.unlock();
    // A module without a ModuleEntry symbol counts as initialised.
    bool ok = true;
    bool faulted = false;
    if (auto entry = reinterpret_cast<vst3sdk::ModuleEntryFunc>(findSymbol(module, "ModuleEntry"))) {
        std::uint32_t code = 0;
        faulted = !callPluginGuardedFn([&] { ok = entry(module); }, &code);
        if (faulted) {
            ok = false;
            if (faultCode != nullptr)
                *faultCode = code == 0 ? 0xC0000005u : code;
        }
    }
    lock.lock();
    if (ok) {
        t.entries[module] = {1, false};
    } else {
        // With the entry gone, a thread that waited here starts afresh and runs ModuleEntry
        // itself.
        t.entries.erase(module);
        if (faulted)
            abandoned().push_back(module);
    }
    t.changed.notify_all();
    return ok;
}

void callExitDll(void* module)
{
    countDown(module);
}

// Status stays at its initial value on success. Failures are -2 when the library does not open, -7
// when its entry refuses, -3 without GetPluginFactory, -4 for a null factory and -9 for a fault,
// with the code in faultCode.
ModuleResult openModule(const std::u16string& modulePath)
{
    ModuleResult r;
    void* module = openLibrary(modulePath, &r.faultCode);
    if (module == nullptr) {
        r.status = r.faultCode != 0 ? -9 : -2;
        return r;
    }
    if (!initModule(module, &r.faultCode)) {
        r.status = r.faultCode != 0 ? -9 : -7;
        closeLibrary(module); // an abandoned module keeps its reference
        return r;
    }
    auto getFactory = reinterpret_cast<vst3sdk::GetFactoryProc>(findSymbol(module, "GetPluginFactory"));
    if (getFactory == nullptr) {
        callExitDll(module);
        closeLibrary(module);
        r.status = -3;
        return r;
    }
    vst3sdk::IPluginFactory* factory = nullptr;
    std::uint32_t code = 0;
    if (!callPluginGuardedFn([&] { factory = getFactory(); }, &code)) {
        r.faultCode = code == 0 ? 0xC0000005u : code;
        r.status = -9;
        // Neither exit nor close follows here: after the fault the module's code is not run again
        // by this function, and its library reference stays.
        std::lock_guard<std::mutex> lock(modules().lock);
        abandoned().push_back(module);
        return r;
    }
    if (factory == nullptr) {
        callExitDll(module);
        closeLibrary(module);
        r.status = -4;
        return r;
    }
    // Done only after the factory was obtained, when this load's own count keeps the entry present
    // for the pin to raise.
    if (pinningEnabled())
        pinModule(modulePath);
    r.module = module;
    r.factory = factory;
    return r;
}

// Exit comes before close, because ModuleExit is code inside the library. The caller's handle is
// cleared, so a second call does nothing.
void releaseModule(void*& module)
{
    if (module == nullptr)
        return;
    callExitDll(module);
    closeLibrary(module);
    module = nullptr;
}

// Takes one more library reference and one more user. A module loaded once goes from count 1 to 2,
// so releasing that load leaves 1 and ModuleExit does not run.
void pinModule(const std::u16string& modulePath)
{
    Pins& p = pins();
    std::lock_guard<std::mutex> pinLock(p.lock);
    for (const auto& entry : p.pinned)
        if (entry.first == modulePath)
            return;
    void* module = openLibrary(modulePath);
    if (module == nullptr)
        return;
    {
        ModuleTable& t = modules();
        std::lock_guard<std::mutex> lock(t.lock);
        auto it = t.entries.find(module);
        if (it != t.entries.end() && !it->second.busy && it->second.initCount > 0)
            ++it->second.initCount;
    }
    p.pinned.emplace_back(modulePath, module);
}

void releasePinnedModules()
{
    std::vector<std::pair<std::u16string, void*>> taken;
    {
        Pins& p = pins();
        std::lock_guard<std::mutex> lock(p.lock);
        // The list is emptied under the lock but worked through outside it, since exit functions
        // and unloading run plug-in code.
        taken.swap(p.pinned);
    }
    for (auto& entry : taken) {
        countDown(entry.second);
        closeLibrary(entry.second);
    }
}

// Normalises by text alone, without looking at the disk: "/a/./b/../x.so" becomes "/a/x.so". Links
// are not resolved, and trailing separators are cut only from strings longer than three
// characters.
std::u16string moduleKey(const std::u16string& path)
{
    std::string s = fs::path(toUtf8(path)).lexically_normal().generic_string();
    while (s.size() > 3 && (s.back() == '/' || s.back() == '\\'))
        s.pop_back();
    return toUtf16(s);
}

bool isPluginModuleInUse(const char* path)
{
    if (path == nullptr || *path == 0)
        return false;
    // Both sides are compared as binary paths, so a bundle folder matches an instance loaded from
    // the binary inside it.
    const std::u16string key = moduleKey(bundleBinaryPath(path));
    InProcHost& h = host();
    // Only tried, so the query does not wait behind a load that holds the lock.
    std::unique_lock<std::recursive_mutex> lock(h.instancesLock, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    for (const InProcInstance& r : h.live)
        if (moduleKey(r.modulePath) == key)
            return true;
    return false;
}

} // namespace vst3host
