/*
 * Flattens the catalogue's plug-in records into search entries. catalogPlugins has the catalogue
 * loaded first, then passes each record of the wanted lists through catalogItemFor and folds the
 * formats last, if asked. Within an entry the key is made before the category, because a category
 * override is looked up by that key.
 */
#include "ui/browser/spotlight/PluginFileCatalogue.h"

#include "plugins/scan/PluginCatalogue.h"
#include "plugins/scan/PluginNames.h"
#include "plugins/scan/Vst3Bundles.h"

#include <QDir>

namespace {

/** 1 VST3, 2 VST2, 3 CLAP, 4 built in (entries without an AU id). */
int formatCode(const PluginDescriptor& e)
{
    if (!e.inHouseId.isEmpty())
        return 4;
    if (!e.clapId.isEmpty())
        return 3;
    const QString lower = e.path.toLower();
    if (lower.endsWith(QLatin1String(".vst3")) || !pluginscan::vst3BundlePrefix(e.path).isEmpty())
        return 1; // a bundle's entry names the module inside it
    if (lower.endsWith(QLatin1String(".clap")))
        return 3;
    if (lower.endsWith(QLatin1String(".mvp")))
        return 4;
    return 2;
}

// The bundle's root for a module inside a VST3 bundle, otherwise the path unchanged.
QString bundleOf(const QString& path)
{
    const QString root = pluginscan::vst3BundleRoot(path);
    return root.isEmpty() ? path : root;
}

QStringList tagsOf(const QString& text)
{
    return text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

} // namespace

bool catalogItemFor(const PluginDescriptor& e, bool instrument, spotlight::Entry* item)
{
    // A VST3 class id alone does not count, since it needs a path to load from.
    if (e.path.isEmpty() && e.inHouseId.isEmpty() && e.clapId.isEmpty() && e.auId.isEmpty())
        return false;
    spotlight::Entry c;
    c.name = e.name;
    c.path = e.path;
    c.isInstrument = instrument;
    // The first id present wins. A class id alone gets a prefix, and the reference stays empty
    // when the path is all there is.
    if (!e.inHouseId.isEmpty())
        c.pluginRef = e.inHouseId;
    else if (!e.clapId.isEmpty())
        c.pluginRef = e.clapId;
    else if (!e.auId.isEmpty())
        c.pluginRef = e.auId;
    else if (!e.vst3ClassId.isEmpty())
        c.pluginRef = QStringLiteral("vst3:") + e.vst3ClassId;
    c.pictureId = !e.inHouseId.isEmpty() ? e.inHouseId : e.clapId;
    c.pathKey = spotlight::pathKeyFor(e.path);
    // An id makes a key that does not depend on where the file lies; the path is the fallback.
    if (!e.auId.isEmpty())
        c.key = QStringLiteral("id:") + e.auId;
    else if (!c.pictureId.isEmpty())
        c.key = QStringLiteral("id:") + c.pictureId;
    else
        c.key = c.pathKey;

    const int code = formatCode(e);
    if (!e.auId.isEmpty()) {
        c.format = QStringLiteral("AU");
    } else {
        static const char* const labels[] = { "", "VST3", "VST2", "CLAP", "Built in" };
        c.format = QString::fromLatin1(labels[code]);
    }

    const bool vst3 = e.auId.isEmpty() && code == 1;
    if (e.auId.isEmpty() && code == 4) {
        c.maker = QStringLiteral("Morvellan");
    } else {
        c.maker = e.vendor;
        // The maker is sought in the record, then in the VST3 bundle's module info, then in the
        // folder name. The bundle is parsed just for records without a vendor.
        if (c.maker.isEmpty() && vst3)
            c.maker = vst3bundle::parseModuleInfo(bundleOf(e.path)).vendor;
        if (c.maker.isEmpty())
            c.maker = pluginscan::vendorFromFolder(e.path);
    }

    c.category = spotlight::pluginCategory(c.key, e.name, e.path, e.inHouseId, instrument, tagsOf(e.subCategories));
    *item = std::move(c);
    return true;
}

QList<spotlight::Entry> catalogPlugins(int kind, QHash<QString, PluginDescriptor>* table, bool fold)
{
    loadPluginCatalogOnce();
    addLazyCatalogEntries();
    QList<spotlight::Entry> out;
    const auto add = [&](const QList<PluginDescriptor>& list, bool instrument) {
        for (const PluginDescriptor& e : list) {
            spotlight::Entry item;
            if (!catalogItemFor(e, instrument, &item))
                continue;
            // Filled before folding, so formats folded into another entry can still be looked up.
            // Of two records with the same path and reference, the later one stays.
            if (table)
                table->insert(item.path + QLatin1Char('|') + item.pluginRef, e);
            out.append(std::move(item));
        }
    };
    if (kind != 1)
        add(pluginCatalogInstruments(), true);
    if (kind != 2)
        add(pluginCatalogEffects(), false);
    if (fold)
        spotlight::foldFormats(out);
    return out;
}
