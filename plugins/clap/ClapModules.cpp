// CLAP modules: search folders, opening through clap_entry, descriptors, shut-down.

#include "plugins/clap/ClapInternal.h"

#include "engine/core/DebugOut.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace morvellan::plugins {

namespace {

// Searches folder trees for CLAP libraries, starts those it can use and keeps a record of each in
// gModules until shutdown. A path goes from scanFolderTree to openModule, which starts the
// library, reads its descriptors and appends the record; listPluginDescriptors later copies those
// descriptors out. scanFolder, moduleCrashed, listPluginDescriptors and shutdown take
// gRegistryMutex, while the helpers below them rely on the caller holding it and must not lock it
// again, as the mutex is not recursive. A module whose code faulted stays listed as crashed, so
// its path is not started a second time.
std::mutex gRegistryMutex;
std::vector<ClapModule*> gModules; // load order; owned
bool gFoldersScanned = false;
// Reset by openModule and read through threadFaultCode, so a caller must ask on the same thread
// that opened the module.
thread_local std::uint32_t tFaultCode = 0;

constexpr const char* kInstrumentFeatures[] = {"instrument", "synthesizer", "sampler", "drum", "drum-machine"};

/** An environment variable, or empty when unset, empty or longer than 32,767 characters. */
std::string envValue(const char* name)
{
    const char* v = std::getenv(name);
    if (!v)
        return {};
    const std::size_t n = std::strlen(v);
    if (n == 0 || n > 32767)
        return {};
    return std::string(v, n);
}

// Folds ASCII capitals only, so "Synth.CLAP" matches. A name that is just ".clap" has no extension
// under std::filesystem rules and does not match.
bool hasClapExtension(const std::filesystem::path& p)
{
    const std::string ext = p.filename().extension().string();
    if (ext.size() != 5)
        return false;
    const char* want = ".clap";
    for (std::size_t i = 0; i < 5; ++i) {
        char c = ext[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != want[i])
            return false;
    }
    return true;
}

// One exact, case-sensitive match is enough: {"audio-effect", "sampler"} is an instrument,
// "Sampler" alone is not.
bool isInstrumentDescriptor(const clap_plugin_descriptor_t* d)
{
    if (!d->features)
        return false;
    for (const char* const* f = d->features; *f; ++f)
        for (const char* word : kInstrumentFeatures)
            if (std::strcmp(*f, word) == 0)
                return true;
    return false;
}

// Runs plug-in code, so the caller wraps it in the fault guard. The strings are copied, and an
// entry without an id is skipped because nothing could refer to it later.
void readDescriptors(ClapModule& m)
{
    const std::uint32_t n = m.factory->get_plugin_count(m.factory);
    for (std::uint32_t i = 0; i < n; ++i) {
        const clap_plugin_descriptor_t* d =
            m.factory->get_plugin_descriptor ? m.factory->get_plugin_descriptor(m.factory, i) : nullptr;
        if (!d || !d->id)
            continue;
        ClapDescriptorInfo info;
        info.modulePath = m.path;
        info.id = d->id;
        info.name = d->name ? d->name : d->id;
        info.vendor = d->vendor ? d->vendor : "";
        info.isInstrument = isInstrumentDescriptor(d);
        m.descriptors.push_back(std::move(info));
    }
}

/** A module already in the list that holds the same library (another spelling of its path). */
ClapModule* moduleWithLibrary(void* handle)
{
    // Aliases are passed over, so aliasOf points at a primary and isCrashed() needs to follow one
    // link only. A crashed primary does match; its alias then has no descriptors and reports the
    // primary's crash.
    for (ClapModule* m : gModules)
        if (m->library.isOpen() && m->library.handle() == handle && !m->aliasOf)
            return m;
    return nullptr;
}

} // namespace

std::mutex& ClapHost::registryMutex() { return gRegistryMutex; }

std::uint32_t ClapHost::threadFaultCode() { return tFaultCode; }

void ClapHost::log(const std::string& text)
{
    const std::string line = "Morvellan CLAP: " + text + "\n";
    engine::debugOut(line.c_str());
}

std::vector<std::string> ClapHost::searchFolders()
{
    std::vector<std::string> folders;
    const std::string home = envValue("HOME");
    if (!home.empty())
        folders.push_back(home + "/.clap");
    folders.push_back("/usr/lib/clap");
    const std::string clapPath = envValue("CLAP_PATH");
    std::size_t start = 0;
    // Empty parts are dropped: "/a::/b" gives "/a" (0 to 2), nothing at 3, then "/b" (4 to 6). The
    // next start is 7, past the size of 6, which ends the loop.
    while (start <= clapPath.size() && !clapPath.empty()) {
        std::size_t end = clapPath.find(':', start);
        if (end == std::string::npos)
            end = clapPath.size();
        if (end > start)
            folders.push_back(clapPath.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

// Needs gRegistryMutex held, because openModule reads and extends gModules. A folder that is
// absent or can't be read is skipped silently, as the default search folders need not exist.
void ClapHost::scanFolderTree(const std::string& folder)
{
    namespace fs = std::filesystem;
    if (folder.empty())
        return;
    std::error_code ec;
    if (!fs::is_directory(fs::path(folder), ec))
        return;
    fs::recursive_directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, ec);
    if (ec)
        return;
    for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const fs::directory_entry& e = *it;
        if (!hasClapExtension(e.path()))
            continue;
        std::error_code tec;
        // Follows symbolic links, so a link to a library file is opened like the file itself. An
        // entry whose status can't be read is skipped without ending the scan.
        const fs::file_status st = e.status(tec);
        if (tec)
            continue;
        if (fs::is_directory(st)) {
            // A matching directory is opened as one module; without this the walk would go on
            // inside it and could open its contents separately.
            it.disable_recursion_pending();
            openModule(e.path().string());
        } else if (fs::is_regular_file(st)) {
            openModule(e.path().string());
        }
    }
}

void ClapHost::scanFolder(const char* folderUtf8)
{
    if (!folderUtf8 || !*folderUtf8)
        return;
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    scanFolderTree(folderUtf8);
}

ClapModule* ClapHost::findModule(const std::string& pathUtf8)
{
    for (ClapModule* m : gModules)
        if (m->path == pathUtf8)
            return m;
    return nullptr;
}

bool ClapHost::moduleCrashed(const std::string& pathUtf8)
{
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    ClapModule* m = findModule(pathUtf8);
    return m && m->isCrashed();
}

void ClapHost::openModule(const std::string& path)
{
    // Cleared before the early return, so a path that is already listed doesn't leave the code of
    // an earlier fault behind.
    tFaultCode = 0;
    if (path.empty() || findModule(path))
        return;

    platform::DynamicLibrary lib;
    if (!lib.open(path)) {
        log("open failed: " + path + ": LoadLibrary failed (error " + lib.errorText() + ")");
        return;
    }
    auto* entry = static_cast<const clap_plugin_entry_t*>(lib.symbol("clap_entry"));
    if (!entry) {
        log("not a CLAP module (no clap_entry export): " + path);
        return;
    }
    if (entry->clap_version.major < 1) {
        log("incompatible CLAP version, skipping: " + path);
        return;
    }

    // The same library under another spelling: its entry was initialised already, and
    // CLAP allows init only once per library.
    if (ClapModule* primary = moduleWithLibrary(lib.handle())) {
        auto* m = new ClapModule;
        m->library = std::move(lib);
        m->path = path;
        m->entry = primary->entry;
        m->factory = primary->factory;
        m->aliasOf = primary;
        // Taken by value because modulePath must name this spelling, while the primary's
        // descriptors keep theirs.
        for (ClapDescriptorInfo d : primary->descriptors) {
            d.modulePath = path;
            m->descriptors.push_back(std::move(d));
        }
        gModules.push_back(m);
        log("loaded " + path + " (" + std::to_string(m->descriptors.size()) + " plugin(s))");
        return;
    }

    bool initOk = false;
    const clap_plugin_factory_t* factory = nullptr;
    const bool clean = clapdetail::guarded(
        [&] {
            initOk = entry->init && entry->init(path.c_str());
            if (initOk && entry->get_factory)
                factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
        },
        &tFaultCode);
    if (!clean) {
        // A fault reported without a code still gets a nonzero one, so 0 can't be mistaken for a
        // clean start.
        if (tFaultCode == 0)
            tFaultCode = 0xC0000005u;
        log("CRASHED while starting (caught; left loaded, never called again): " + path);
        // The record keeps the library open and lets findModule stop later attempts. factory stays
        // null and the descriptor list empty, so the module offers no plug-ins.
        auto* m = new ClapModule;
        m->library = std::move(lib);
        m->path = path;
        m->entry = entry;
        m->crashed = true;
        gModules.push_back(m);
        return;
    }
    if (!initOk) {
        log("entry->init() failed: " + path);
        return;
    }
    if (!factory || !factory->get_plugin_count) {
        log("no plugin factory: " + path);
        // init() succeeded here, so it is paired with deinit() before the module is given up.
        // After a failed init() there is nothing to undo.
        if (entry->deinit)
            clapdetail::guarded([&] { entry->deinit(); });
        return;
    }

    auto* m = new ClapModule;
    m->library = std::move(lib);
    m->path = path;
    m->entry = entry;
    m->factory = factory;
    if (!clapdetail::guarded([&] { readDescriptors(*m); }, &tFaultCode)) {
        if (tFaultCode == 0)
            tFaultCode = 0xC0000005u;
        log("CRASHED while listing its plug-ins (caught; left loaded, never called again): " + path);
        // Drops the descriptors read before the fault, so that no plug-in of a crashed module is
        // offered.
        m->descriptors.clear();
        m->crashed = true;
        gModules.push_back(m);
        return;
    }
    log("loaded " + path + " (" + std::to_string(m->descriptors.size()) + " plugin(s))");
    gModules.push_back(m);
}

void ClapHost::listPluginDescriptors(std::vector<ClapDescriptorInfo>& list)
{
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    // The default folders are walked on the first call only. Modules opened later through
    // scanFolder still show up, because the list is taken from gModules each time.
    if (!gFoldersScanned) {
        gFoldersScanned = true;
        for (const std::string& folder : searchFolders())
            scanFolderTree(folder);
    }
    // Appends to whatever the caller's list already holds. Aliases count too, so a library reached
    // by two paths is listed under both.
    for (const ClapModule* m : gModules)
        for (const ClapDescriptorInfo& d : m->descriptors)
            list.push_back(d);
}

void ClapHost::shutdown()
{
    // Instances hold pointers into plug-in code, so they go before any library is closed.
    removeAllInstances();
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    clapdetail::destroyMainThreadTimer();
    clapdetail::discardAllTimers();
    // Aliases first: they only hold a reference on a library their primary de-initialises.
    for (ClapModule* m : gModules) {
        if (m->aliasOf && !m->isCrashed())
            m->library.close();
    }
    for (ClapModule* m : gModules) {
        if (m->aliasOf || m->isCrashed())
            continue;
        bool faulted = false;
        if (m->entry->deinit) {
            const clap_plugin_entry_t* entry = m->entry;
            faulted = !clapdetail::guarded([&] { entry->deinit(); });
        }
        if (faulted) {
            // The record itself is deleted below, so the library handle moves to an object that is
            // never freed.
            new platform::DynamicLibrary(std::move(m->library)); // stays loaded for good
        } else {
            m->library.close();
        }
    }
    // Records of crashed modules are abandoned, so their libraries stay loaded for good.
    std::vector<bool> crashed;
    // Collected before anything is deleted: isCrashed() on an alias reads its primary, which
    // precedes it in gModules and would already be gone.
    for (ClapModule* m : gModules)
        crashed.push_back(m->isCrashed());
    for (std::size_t i = 0; i < gModules.size(); ++i)
        if (!crashed[i])
            delete gModules[i];
    gModules.clear();
}

} // namespace morvellan::plugins
