#pragma once
// The files tree's pinned folders (defaults, the one-time move to the current
// defaults, the automatic pin of the Splice sample folder), the user library's
// folders and the two file-tree style sheets with their chevron pictures.
// [[ gui_thread ]]

#include <QString>
#include <QStringList>

class QAbstractItemView;
class QSettings;
class QTreeView;

namespace favourites {

/** Cleaned, empty entries dropped, case-insensitive duplicates dropped, order kept. */
QStringList normalisedFolders(const QStringList& folders);
/** True when both hold the same folders, ignoring order and case (duplicates count). */
bool sameFolderSet(const QStringList& a, const QStringList& b);

/** Downloads, Documents, Music: normalised, only existing folders. */
QStringList oldDefaultFolders();
/** Documents, Music, Downloads and the program's folder under Documents. */
QStringList currentDefaultFolders();
/** The Splice sample folder from its settings, else Documents/Splice; empty when none. */
QString spliceAutoPinFolder();

/** The favourites read from `settings` against the given defaults, migrating and
    pinning `autoPin` once (empty: no pin); writes what changes. */
QStringList favoriteFoldersIn(QSettings& settings, const QStringList& oldDefaults,
                              const QStringList& currentDefaults, const QString& autoPin);

/** The pinned folders of the user's settings. */
QStringList favoriteFolders();

/** Pins an existing folder at the end of the favourites unless it is there
    already (case aside). True when it was added. */
bool addFavoriteFolderIn(QSettings& settings, const QString& folder);
/** Unpins the folder (case aside). True when it was pinned. */
bool removeFavoriteFolderIn(QSettings& settings, const QString& folder);
/** The same on the user's settings. */
bool addFavoriteFolder(const QString& folder);
bool removeFavoriteFolder(const QString& folder);

/** Appends `folder` to "library/folders" of `settings` unless it is already
    there (separators, cleaning and case aside). True when it was added. */
bool storeLibraryFolderIn(QSettings& settings, const QString& folder);

/** The chevron picture in `colour` ("#rrggbb") written under `cacheDir`; the
    path, or empty when it cannot be written. */
QString chevronFileIn(const QString& cacheDir, bool open, const QString& colour);
/** The chevron for a branch in the palette's muted text colour; the themed
    branch picture when the cache folder cannot be used. */
QString fileTreeChevronIcon(bool open);

void applyBrowserTreeStyle(QAbstractItemView* view);
void applyLibraryTreeStyle(QTreeView* view);

} // namespace favourites
