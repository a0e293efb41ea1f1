/*
 * Looks up entries of the plug-in catalogue, by path for a tag and by an instance's identifier for
 * its kind. Both lookups load the catalogue first and take the first match in its order. The
 * identifier comes from a replaceable query that setAuIdQuery swaps.
 */
#include "plugins/scan/CatalogueQueries.h"

#include "engine/instances/PluginAuId.h"
#include "plugins/scan/PluginCatalogue.h"
#include "plugins/scan/PluginScan.h"

#include <QDir>

#include <cstring>

namespace pluginscan {

namespace {

AuIdQuery& auIdQuery()
{
    static AuIdQuery query = &engine::pluginAuId;
    return query;
}

// The added slash stops a match in the middle of a name: "/p/Foo" holds "/p/Foo/a.so" but not
// "/p/Foobar".
bool pathMatches(const QString& entry, const QString& path, Qt::CaseSensitivity cs)
{
    return entry.compare(path, cs) == 0 || path.startsWith(entry + QLatin1Char('/'), cs);
}

} // namespace

QString catalogTagForPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    loadPluginCatalogOnce();
    addLazyCatalogEntries();
    const QString clean = QDir::cleanPath(path);
    // Linux file names are case-sensitive: an exact match wins over one that ignores case.
    for (const Qt::CaseSensitivity cs : { Qt::CaseSensitive, Qt::CaseInsensitive })
        for (const PluginDescriptor& d : catalogue()) {
            if (d.path.isEmpty() || d.auId.isEmpty())
                continue;
            if (pathMatches(QDir::cleanPath(d.path), clean, cs))
                return d.auId;
        }
    return QString();
}

void setAuIdQuery(AuIdQuery query)
{
    auIdQuery() = query ? std::move(query) : AuIdQuery(&engine::pluginAuId);
}

int catalogKindForInstance(std::int32_t pluginId)
{
    char buffer[64];
    std::memset(buffer, 0, sizeof buffer);
    const int n = auIdQuery()(pluginId, buffer, int(sizeof buffer));
    // A length of 63 is the most that leaves room for the terminator in 64 bytes. Failure and an
    // empty identifier count as an effect.
    if (n < 1 || n > 63)
        return 1;
    const QString id = QString::fromUtf8(buffer, int(strnlen(buffer, sizeof buffer)));
    loadPluginCatalogOnce();
    for (const PluginDescriptor& d : catalogue())
        if (d.auId == id)
            return int(d.kind);
    return 1;
}

bool notScannedYet()
{
    return pluginCatalogNeedsScan();
}

QVariantMap lastScanSteps()
{
    return lastScanTimings();
}

} // namespace pluginscan
