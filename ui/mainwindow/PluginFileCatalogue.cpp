/*
 * Turns plug-in descriptors into the flat CatalogItem rows that lists show. catalogPlugins loads
 * the catalogue, walks the instrument and effect lists and passes each descriptor to
 * catalogItemFor, which fills the fields through chains of fallbacks where the first non-empty
 * answer wins. The steps there build on each other: the format code steers label and vendor, and
 * the identity must exist before the category override is looked up.
 */
#include "ui/mainwindow/PluginFileCatalogue.h"

#include "interchange/stock/StockPluginTables.h"
#include "plugins/scan/PluginCatalogue.h"
#include "plugins/scan/PluginNames.h"
#include "plugins/scan/PluginPreferences.h"
#include "plugins/scan/Vst3Bundles.h"
#include "ui/browser/PluginCategoryWords.h"

#include <QDir>

namespace {

QString normalisedPath(const QString& path)
{
    // Backslashes are turned first so that cleanPath sees separators it can collapse;
    // "C:\VST\..\A.dll" becomes "c:/a.dll".
    return QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).toLower();
}

/** 1 VST3, 2 VST2, 3 CLAP, 4 built in (entries without an AU id). */
int formatCode(const PluginDescriptor& e)
{
    // Ids outrank the file extension, so an entry with a CLAP id is CLAP whatever its path ends
    // in.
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
    // Whatever matched nothing above lands here, for instance a ".dll" path.
    return 2;
}

QString bundleOf(const QString& path)
{
    // A path outside a bundle has no root and is used as it stands.
    const QString root = pluginscan::vst3BundleRoot(path);
    return root.isEmpty() ? path : root;
}

QStringList tagsOf(const QString& text)
{
    return text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

} // namespace

bool catalogItemFor(const PluginDescriptor& e, bool instrument, CatalogItem* item)
{
    // A VST3 class id alone is not enough, since it needs the module's path. On false, *item is
    // left untouched.
    if (e.path.isEmpty() && e.inHouseId.isEmpty() && e.clapId.isEmpty() && e.auId.isEmpty())
        return false;
    CatalogItem c;
    c.name = e.name;
    c.path = e.path;
    c.isInstrument = instrument;
    // An entry with none of these ids, such as a plain VST2 file, keeps an empty key.
    if (!e.inHouseId.isEmpty())
        c.key = e.inHouseId;
    else if (!e.clapId.isEmpty())
        c.key = e.clapId;
    else if (!e.auId.isEmpty())
        c.key = e.auId;
    else if (!e.vst3ClassId.isEmpty())
        c.key = QStringLiteral("vst3:") + e.vst3ClassId;
    c.id = !e.inHouseId.isEmpty() ? e.inHouseId : e.clapId;
    if (!e.path.isEmpty())
        c.pathIdentity = QStringLiteral("path:") + normalisedPath(e.path);
    // The AU id ranks first here, unlike in the key. The VST3 class id plays no part, so two
    // classes in one module share a path identity.
    if (!e.auId.isEmpty())
        c.identity = QStringLiteral("id:") + e.auId;
    else if (!c.id.isEmpty())
        c.identity = QStringLiteral("id:") + c.id;
    else
        c.identity = c.pathIdentity;

    const int code = formatCode(e);
    if (!e.auId.isEmpty()) {
        c.formatLabel = QStringLiteral("AU");
    } else {
        // formatCode starts at 1, so slot 0 only pads the table.
        static const char* const labels[] = { "", "VST3", "VST2", "CLAP", "Built in" };
        c.formatLabel = QString::fromLatin1(labels[code]);
    }

    const bool vst3 = e.auId.isEmpty() && code == 1;
    if (e.auId.isEmpty() && code == 4) {
        c.vendor = QStringLiteral("Morvellan");
    } else {
        c.vendor = e.vendor;
        // The bundle's module info is parsed only when the descriptor names no vendor; the folder
        // name is the last resort.
        if (c.vendor.isEmpty() && vst3)
            c.vendor = vst3bundle::parseModuleInfo(bundleOf(e.path)).vendor;
        if (c.vendor.isEmpty())
            c.vendor = pluginscan::vendorFromFolder(e.path);
    }

    // The override keyed by identity is asked first, so it beats the stock table, the tags and the
    // guess from the name.
    if (!c.identity.isEmpty())
        c.category = pluginscan::kindOverrides().value(c.identity);
    if (c.category.isEmpty() && !e.inHouseId.isEmpty())
        c.category = stockplugins::categoryForId(e.inHouseId);
    if (c.category.isEmpty())
        c.category = pluginCategoryFromTags(tagsOf(e.subCategories), instrument);
    if (c.category.isEmpty() && vst3)
        c.category = pluginCategoryFromTags(vst3bundle::parseModuleInfo(bundleOf(e.path)).subCategories, instrument);
    if (c.category.isEmpty())
        c.category = pluginCategoryFromName(e.name, instrument);
    *item = std::move(c);
    return true;
}

QList<CatalogItem> catalogPlugins(int kind, QSet<QString>* ids, bool fold)
{
    loadPluginCatalogOnce();
    addLazyCatalogEntries();
    QList<CatalogItem> out;
    const auto add = [&](const QList<PluginDescriptor>& list, bool instrument) {
        for (const PluginDescriptor& e : list) {
            CatalogItem item;
            if (!catalogItemFor(e, instrument, &item))
                continue;
            // The key must be recorded before the item is moved into the list, as its strings
            // can't be relied on afterwards.
            if (ids)
                ids->insert(item.path + QLatin1Char('|') + item.key);
            out.append(std::move(item));
        }
    };
    if (kind != 1)
        add(pluginCatalogInstruments(), true);
    if (kind != 2)
        add(pluginCatalogEffects(), false);
    return fold ? foldCatalogFormats(out) : out;
}

QList<CatalogItem> foldCatalogFormats(const QList<CatalogItem>& items)
{
    // Every format of a plug-in stays listed on its own for now.
    return items;
}
