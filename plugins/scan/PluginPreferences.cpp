/*
 * Keeps favourites and category overrides in memory after one load from the settings, and writes
 * the whole stored value back on a change. An edit made to those settings elsewhere after the load
 * is not noticed and is overwritten by the next write. The references handed out are the live
 * data, so changing it through them skips the save and the favourites' revision.
 */
#include "plugins/scan/PluginPreferences.h"

#include <QSettings>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace {

std::unique_ptr<QSettings> store()
{
    return std::make_unique<QSettings>(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
}

} // namespace

namespace plugins {

Favorites& favorites()
{
    static Favorites f = [] {
        Favorites loaded;
        const QStringList keys = store()->value(QStringLiteral("plugins/favorites")).toStringList();
        loaded.keys = QSet<QString>(keys.begin(), keys.end());
        return loaded;
    }();
    return f;
}

void setFavorite(const QString& key, bool on)
{
    if (key.isEmpty())
        return;
    Favorites& f = favorites();
    // An unchanged state leaves both the revision and the settings alone.
    if (f.keys.contains(key) == on)
        return;
    if (on)
        f.keys.insert(key);
    else
        f.keys.remove(key);
    ++f.revision;
    // A QSet has no fixed order; sorting makes equal sets store equal lists.
    QStringList sorted(f.keys.begin(), f.keys.end());
    sorted.sort(Qt::CaseSensitive);
    store()->setValue(QStringLiteral("plugins/favorites"), sorted);
}

bool showsEveryFormat()
{
    const auto s = store();
    if (s->contains(QStringLiteral("plugins/showEveryFormat")))
        return s->value(QStringLiteral("plugins/showEveryFormat")).toBool();
    // The older keys give true only when hiding was stored as false and the asked key is set; a
    // missing hide key gives false.
    const QVariant hide = s->value(QStringLiteral("plugins/spotlightHideDuplicates"));
    if (hide.isValid() && !hide.toBool())
        return s->value(QStringLiteral("plugins/spotlightDuplicatesAsked"), false).toBool();
    return false;
}

} // namespace plugins

namespace pluginscan {

QHash<QString, QString>& kindOverrides()
{
    static QHash<QString, QString> map = [] {
        QHash<QString, QString> loaded;
        const QVariantMap stored = store()->value(QStringLiteral("plugins/kindOverrides")).toMap();
        for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
            loaded.insert(it.key(), it.value().toString());
        return loaded;
    }();
    return map;
}

void setKindOverride(const QString& key, const QString& category)
{
    if (key.isEmpty())
        return;
    QHash<QString, QString>& map = kindOverrides();
    if (category.isEmpty())
        map.remove(key);
    else
        map.insert(key, category);
    QVariantMap stored;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        stored.insert(it.key(), it.value());
    store()->setValue(QStringLiteral("plugins/kindOverrides"), stored);
}

} // namespace pluginscan
