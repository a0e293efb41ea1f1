// One-shot modes of the VST3 host program: probe, class listing, load timing, and
// the mode choice of main.

#include "hosts/vst3/Vst3HostProgram.h"

#include "hosts/common/HostCommon.h"
#include "hosts/common/ShotMode.h"
#include "hosts/common/PrivateDisplayUse.h"
#include "hosts/common/ShotPicture.h"
#include "hosts/vst3/StateBlob.h"
#include "platform/DialogGuard.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

using hostcommon::logLine;

namespace morvellan::vst3host {

std::string tsvField(const char* text, std::size_t size)
{
    std::string s;
    // The size test stands before the read, so a fixed-length field that is full and has no
    // terminating zero is not read past its end.
    for (std::size_t i = 0; i < size && text[i] != 0; ++i) {
        const char c = text[i];
        // A tab or line break inside a name would shift the columns or split the line that
        // listFactoryClasses builds: "A\tB" becomes "A B".
        s += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    }
    return s;
}

// Walks the classes until the first instrument, so one instrument among several effects gives 10;
// the answer 11 needs the whole walk. This runs plug-in code, so runProbe calls it under a guard.
int classifyFactory(void* module)
{
    auto getFactory = reinterpret_cast<GetFactoryProc>(::dlsym(module, "GetPluginFactory"));
    IPluginFactory* factory = getFactory != nullptr ? getFactory() : nullptr;
    if (factory == nullptr)
        return 2;
    void* f2 = nullptr;
    // A failed query must leave null here, because the loop and the release below both choose
    // their path by this pointer.
    if (factory->queryInterface(IPluginFactory2_iid.bytes, &f2) != kResultOk)
        f2 = nullptr;
    auto* factory2 = static_cast<IPluginFactory2*>(f2);
    bool audio = false;
    bool instrument = false;
    const int32 count = factory->countClasses();
    for (int32 i = 0; i < count && !instrument; ++i) {
        // Subcategories come only with PClassInfo2. A factory without that interface can therefore
        // reach 11 at best, even if its class is an instrument.
        if (factory2 != nullptr) {
            PClassInfo2 info {};
            if (factory2->getClassInfo2(i, &info) == kResultOk
                && tsvField(info.category, sizeof info.category) == "Audio Module Class") {
                audio = true;
                // A substring is enough, since subcategories are joined in one field:
                // "Instrument|Synth" and "Fx|Instrument" both count.
                if (tsvField(info.subCategories, sizeof info.subCategories).find("Instrument") != std::string::npos)
                    instrument = true;
            }
        } else {
            PClassInfo info {};
            if (factory->getClassInfo(i, &info) == kResultOk
                && tsvField(info.category, sizeof info.category) == "Audio Module Class")
                audio = true;
        }
    }
    // A successful queryInterface hands out a reference of its own, so it is given back separately
    // from the one that getFactory returned.
    if (factory2 != nullptr)
        factory2->release();
    factory->release();
    return instrument ? 10 : (audio ? 11 : 2);
}

// Builds one line per audio class. The text is emptied first and the result is 2 when no class
// qualifies, so a caller that gets 2 also finds out empty.
int listFactoryClasses(void* module, std::string& out)
{
    out.clear();
    auto getFactory = reinterpret_cast<GetFactoryProc>(::dlsym(module, "GetPluginFactory"));
    IPluginFactory* factory = getFactory != nullptr ? getFactory() : nullptr;
    if (factory == nullptr)
        return 2;
    void* f2 = nullptr;
    if (factory->queryInterface(IPluginFactory2_iid.bytes, &f2) != kResultOk)
        f2 = nullptr;
    auto* factory2 = static_cast<IPluginFactory2*>(f2);
    std::string factoryVendor;
    PFactoryInfo fi {};
    if (factory->getFactoryInfo(&fi) == kResultOk)
        factoryVendor = tsvField(fi.vendor, sizeof fi.vendor);
    int lines = 0;
    const int32 count = factory->countClasses();
    for (int32 i = 0; i < count; ++i) {
        // Declared inside the loop so that nothing carries over from the class before; sub stays
        // empty for a factory without PClassInfo2.
        std::string cid, name, sub, vendor;
        if (factory2 != nullptr) {
            PClassInfo2 info {};
            if (factory2->getClassInfo2(i, &info) != kResultOk
                || tsvField(info.category, sizeof info.category) != "Audio Module Class")
                continue;
            cid = classIdHex(info.cid);
            name = tsvField(info.name, sizeof info.name);
            sub = tsvField(info.subCategories, sizeof info.subCategories);
            vendor = tsvField(info.vendor, sizeof info.vendor);
        } else {
            PClassInfo info {};
            if (factory->getClassInfo(i, &info) != kResultOk
                || tsvField(info.category, sizeof info.category) != "Audio Module Class")
                continue;
            cid = classIdHex(info.cid);
            name = tsvField(info.name, sizeof info.name);
        }
        // Covers both branches: a class that names no vendor, and the older class info, from which
        // no vendor is read.
        if (vendor.empty())
            vendor = factoryVendor;
        // Each line has four columns and three tabs even when fields are empty, so a reader can
        // split it by position.
        out += cid + "\t" + name + "\t" + sub + "\t" + vendor + "\n";
        ++lines;
    }
    if (factory2 != nullptr)
        factory2->release();
    factory->release();
    return lines > 0 ? 0 : 2;
}

namespace {

/** Resolve, load and initialise the module under a guard: 0 with *module, else 2
    or 3. */
int prepareModule(const std::string& path, void** module)
{
    *module = nullptr;
    const std::string binary = resolveVst3Binary(path);
    if (binary.empty())
        return 2;
    void* handle = nullptr;
    // dlopen already runs the library's static constructors, which is plug-in code, hence the
    // guard. RTLD_NOW makes an unresolved symbol fail here instead of in some later call.
    if (!hostcommon::guardedCall([&] { handle = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL); }, nullptr)
        || handle == nullptr)
        return 2;
    // A module that does not export ModuleEntry is accepted as it is. A fault inside the entry
    // gives 3, to keep it apart from the 2 of a module that could not be loaded.
    if (auto entry = reinterpret_cast<ModuleEntryFunc>(::dlsym(handle, "ModuleEntry"))) {
        if (!hostcommon::guardedCall([&] { entry(handle); }, nullptr))
            return 3;
    }
    *module = handle;
    return 0;
}

} // namespace

namespace {

/** The unattended modes' start: a private display, the dialog guard (logging with
    prefix when it is not empty) and the message-box answers. */
void startUnattended(platform::PluginDialogGuard& guard, const std::string& prefix, bool logPatch)
{
    hostcommon::usePrivateDisplay();
    hostcommon::startDialogGuard(guard, prefix, logPatch);
}

} // namespace

int runProbe(const std::string& path)
{
    platform::PluginDialogGuard guard;
    // Must come before prepareModule, since loading the module can already run plug-in code that
    // opens windows.
    startUnattended(guard, "probe: ", true);
    void* module = nullptr;
    const int prepared = prepareModule(path, &module);
    if (prepared != 0)
        return prepared;
    // Stays 2 unless classifyFactory finishes; a fault in it is reported as 3 instead.
    int result = 2;
    if (!hostcommon::guardedCall([&] { result = classifyFactory(module); }, nullptr))
        return 3;
    return result;
}

// The list is complete in memory before any file is opened, so a plug-in that faults or has no
// usable class leaves outFile untouched.
int writeClassList(const std::string& bundle, const std::string& outFile)
{
    platform::PluginDialogGuard guard;
    startUnattended(guard, "classes: ", false);
    void* module = nullptr;
    const int prepared = prepareModule(bundle, &module);
    if (prepared != 0)
        return prepared;
    std::string text;
    int result = 2;
    if (!hostcommon::guardedCall([&] { result = listFactoryClasses(module, text); }, nullptr))
        return 3;
    if (result != 0)
        return result;
    // The part file lies beside the target, so the rename stays within one folder and replaces
    // outFile in a single step. A reader sees the former file or the whole new list, never half of
    // one.
    const std::string part = outFile + ".part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return 2;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Kept out of the condition below so that the descriptor is closed even after a failed or
    // short write.
    const bool closed = ::close(fd) == 0;
    // The rename is tried only when write and close both succeeded; after any of the three
    // failures the part file is removed.
    if (!written || !closed || std::rename(part.c_str(), outFile.c_str()) != 0) {
        ::unlink(part.c_str());
        return 2;
    }
    return 0;
}

// Returns only on failure. On success _exit skips exit handlers and static destructors, the
// plug-in's included, and therefore stdio has to be flushed by hand first.
int runListClasses(const std::string& bundle, const std::string& outFile)
{
    const int result = writeClassList(bundle, outFile);
    if (result != 0)
        return result;
    logLine("classes: " + bundle + " -> listed");
    // The plug-in is not unloaded: its exit code may be all the parent reads.
    std::fflush(nullptr);
    ::_exit(0);
}

std::string timeLoadLine(bool loaded, double elapsedMs, std::int64_t growthBytes)
{
    if (!loaded)
        return "fail\t0\n";
    // Adding 0.5 before the cut rounds to the nearest millisecond: 12.4 gives 12 and 12.5 gives
    // 13.
    const long long ms = static_cast<long long>(elapsedMs + 0.5);
    // Whole mebibytes, rounded down: 3500000 bytes give 3. Memory that shrank during the load is
    // written as 0, not as a negative number.
    const long long mib = growthBytes > 0 ? growthBytes / 1048576 : 0;
    return std::to_string(ms) + "\t" + std::to_string(mib) + "\n";
}

void runTimeLoad(const std::string& path, const std::string& outFile)
{
    platform::PluginDialogGuard guard;
    startUnattended(guard, "", false);
    // Taken after the unattended start, so the display and the dialog guard do not count towards
    // the plug-in's memory or time.
    const std::uint64_t before = hostcommon::processPrivateBytes();
    const auto start = std::chrono::steady_clock::now();
    // Never deleted: the process leaves through _exit with the plug-in still loaded, so its
    // teardown can neither delay nor change the result.
    auto* plugin = new PluginInstance();
    const bool loaded = plugin->load(path, 44100, 512, {});
    const auto end = std::chrono::steady_clock::now();
    const std::uint64_t after = hostcommon::processPrivateBytes();
    const double ms = std::chrono::duration<double, std::milli>(end - start).count();
    // Both values are made signed before the subtraction; unsigned, a drop in memory would wrap to
    // a huge growth.
    const std::string line = timeLoadLine(loaded, ms, static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before));
    const int fd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (::write(fd, line.data(), line.size()) < 0) {
            // nothing more to do
        }
        ::close(fd);
    }
    // The exit code tells whether the plug-in loaded, independently of the output file.
    std::fflush(nullptr);
    ::_exit(loaded ? 0 : 2);
}

int hostMain(const std::vector<std::string>& args)
{
    hostcommon::setLogIdentity("MorvellanVST3Child: ", "MorvellanVST3Host_");
    hostcommon::logHostStart(args);

    // Gives the index of the first occurrence that has enough arguments after it, else -1. With
    // three arguments and "--classes" at index 1, following = 2 needs index 3, so the answer is
    // -1.
    auto find = [&](const char* option, std::size_t following) -> long {
        for (std::size_t i = 0; i < args.size(); ++i)
            if (args[i] == option && i + following < args.size())
                return static_cast<long>(i);
        return -1;
    };
    // The modes are tried in a fixed order and the first complete one wins. An option with a
    // missing or empty operand is passed over, and if no mode fits, the program serves.
    if (long i = find("--probe", 1); i >= 0 && !args[i + 1].empty()) {
        const int r = runProbe(args[i + 1]);
        logLine("probe: " + args[i + 1] + " -> " + std::to_string(r));
        return r;
    }
    if (long i = find("--classes", 2); i >= 0 && !args[i + 1].empty() && !args[i + 2].empty()) {
        const int r = runListClasses(args[i + 1], args[i + 2]);
        logLine("classes: " + args[i + 1] + " -> " + std::to_string(r));
        return r;
    }
    // Does not return, so nothing is logged or handed back here.
    if (long i = find("--time-load", 2); i >= 0 && !args[i + 1].empty() && !args[i + 2].empty())
        runTimeLoad(args[i + 1], args[i + 2]);
    if (long i = find("--shot", 2); i >= 0 && !args[i + 1].empty() && !args[i + 2].empty()) {
        // The wait time is optional; its index is checked before the read, and an empty text
        // stands for an absent one.
        const int wait = hostcommon::shotBudgetMs(static_cast<std::size_t>(i) + 3 < args.size() ? args[i + 3] : "");
        std::string classFilter;
        // Searches the whole command line, so the option may stand anywhere; when it is repeated,
        // the last value is used.
        for (std::size_t k = 0; k + 1 < args.size(); ++k)
            if (args[k] == "--class")
                classFilter = args[k + 1];
        const int r = runShot(args[i + 1], args[i + 2], wait, classFilter);
        logLine("shot: " + args[i + 1] + " -> " + std::to_string(r));
        return r;
    }
    return runServe(args);
}

} // namespace morvellan::vst3host
