#pragma once
// The user's plug-in preferences kept beside the catalogue: favourites, the
// category a plug-in was filed under, and whether every format of a plug-in is
// listed. Plug-in keys are opaque texts made by the lists. [[ gui_thread ]]

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>

namespace plugins {

/** The favourite keys and a revision that grows with every change. */
struct Favorites {
    QSet<QString> keys;
    std::uint64_t revision = 1;
};

/** Loaded from "plugins/favorites" on first use. */
Favorites& favorites();

/** Makes the key a favourite or not; writes the sorted keys when it changed. */
void setFavorite(const QString& key, bool on);

/** "plugins/showEveryFormat", else the older spotlight keys; false by default. */
bool showsEveryFormat();

} // namespace plugins

namespace pluginscan {

/** Category by plug-in key, read from "plugins/kindOverrides" once. */
QHash<QString, QString>& kindOverrides();

/** Sets the key's category; an empty category removes it. Writes the whole map. */
void setKindOverride(const QString& key, const QString& category);

} // namespace pluginscan
