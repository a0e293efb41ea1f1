#pragma once
// One search folder as a list of plug-in files: every ".vst3" file and every
// program file that exports a VST2 entry point, found by walking the folder.
// Results are kept for 30 seconds per folder; headers of new or changed files
// are read on up to 8 threads and remembered in the facts cache. [[ any_thread ]]

#include "plugins/scan/PluginCaches.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace pluginscan {

struct FolderEntry {
    std::int64_t stamp = 0;
    QList<FileRecord> pluginFiles;
    QList<FileRecord> allFiles;
};

struct FolderListingCache {
    FolderListingCache() { clock.start(); }
    std::mutex mutex;
    QElapsedTimer clock;
    QHash<QString, FolderEntry> folders; // by normalised folder path
};

FolderListingCache& folderListingCache();

/** Drops every folder entry; the next listing walks the disk. */
void dropFolderListings();

/** Walks the folder and its subfolders (links not followed) for the walk's file names. */
QList<FileRecord> walkPluginFolder(const QString& folder);

/** The folder's plug-in files, from the cache when under 30 seconds old. */
QList<FileRecord> listPluginFiles(const QString& folder);

/** Every listed file of the folder, unfiltered (after listing it). */
QList<FileRecord> listFolderFiles(const QString& folder);

/** How many folder walks this process made. */
std::int64_t folderWalkCount();

} // namespace pluginscan
