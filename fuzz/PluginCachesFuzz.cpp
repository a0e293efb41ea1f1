// libFuzzer target for the plug-in caches and moduleinfo.json: the bytes as the
// facts, class listing, probe and catalogue caches (each read afresh, then
// looked up and written back), and as a VST3 bundle's moduleinfo.json.
#include "fuzz/FuzzFiles.h"
#include "plugins/router/EngineListings.h"
#include "plugins/scan/PluginCaches.h"
#include "plugins/scan/PluginCatalogue.h"
#include "ui/plugins/PluginEditorSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// No in-house plug-in library is loaded here: the catalogue lists none.
int engine::listInHousePluginDescriptors(char*, char*, char*, int*, int, int) { return 0; }

namespace {

// The static's initialiser sets the variables once, on the first call, so the target calls this
// before any loader. The four cache names must match those the target writes, or the loaders would
// be pointed at files that never receive the bytes.
const QString& folder()
{
    static const QString path = [] {
        const QString f = fuzzfiles::scratch();
        qputenv("MORVELLAN_PLUGIN_FACTS_CACHE", (f + QStringLiteral("/facts.json")).toUtf8());
        qputenv("MORVELLAN_PLUGIN_SHELL_CACHE", (f + QStringLiteral("/shells.json")).toUtf8());
        qputenv("MORVELLAN_PLUGIN_SCAN_CACHE", (f + QStringLiteral("/scan.json")).toUtf8());
        qputenv("MORVELLAN_PLUGIN_CATALOG_CACHE", (f + QStringLiteral("/catalog.json")).toUtf8());
        qputenv("MORVELLAN_PLUGIN_FOLDERS", (f + QStringLiteral("/plugins")).toUtf8());
        return f;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString& f = folder();
    fuzzfiles::application("plugin_caches_fuzz");
    const QByteArray bytes = fuzzfiles::bytesOf(data, size);
    for (const char* name : {"/facts.json", "/shells.json", "/scan.json", "/catalog.json"})
        fuzzfiles::write(f + QLatin1String(name), bytes);

    // A local cache starts empty for each input; the lock covers the load and is released before
    // the lookups.
    pluginscan::FactsCache facts;
    {
        std::lock_guard lock(facts.mutex);
        pluginscan::loadFactsCache(facts);
    }
    // Each lookup uses the size and time from the record itself, so the stamps come from the input
    // too.
    for (auto it = facts.records.cbegin(); it != facts.records.cend(); ++it) {
        const pluginscan::FileRecord file{it.key(), it->size, it->modified};
        (void)pluginscan::fileFact(file, pluginscan::Fact::X);
    }

    // This cache outlives the call, so it is emptied first; otherwise records from an earlier
    // input could remain and a crash would not repeat from its bytes alone.
    pluginscan::shellsCache() = {};
    pluginscan::loadShellsCache();
    for (auto it = pluginscan::shellsCache().records.cbegin(); it != pluginscan::shellsCache().records.cend(); ++it)
        for (const pluginscan::ShellClass& c : it->classes)
            if (c.classId.isEmpty() && c.name.isEmpty() && c.vendor.isEmpty() && c.subCategories.isEmpty())
                (void)c;

    pluginscan::scanCache() = {};
    pluginscan::loadScanCache();
    // The stored m is multiplied by 1000 for the lookup: 5 goes in as 5000.
    for (auto it = pluginscan::scanCache().records.cbegin(); it != pluginscan::scanCache().records.cend(); ++it)
        (void)pluginscan::probedKindFor({it.key(), it->s, it->m * 1000});
    pluginscan::saveScanCache();

    // List and flags are reset together before the load. The JSON round trip discards its result,
    // so only the conversions themselves are exercised.
    pluginscan::catalogue().clear();
    pluginscan::catalogueFlags() = {};
    if (pluginscan::loadCatalogCache())
        for (const PluginDescriptor& d : pluginscan::catalogue())
            (void)pluginscan::catalogEntryFromJson(pluginscan::catalogEntryToJson(d));

    // The bundle lies under the plug-in folder set above; the write creates its missing parent
    // folders.
    const QString bundle = f + QStringLiteral("/plugins/Fuzz.vst3");
    fuzzfiles::write(bundle + QStringLiteral("/Contents/Resources/moduleinfo.json"), bytes);
    // A vendor of 160 passes, 161 aborts.
    if (pluginui::pluginModuleVendor(bundle).size() > 160)
        std::abort();
    return 0;
}
