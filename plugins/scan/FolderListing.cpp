/*
 * Walks a search folder, filters out program files without a VST2 entry point, and keeps the
 * filtered and the full list together in one cache entry. listPluginFiles does the work: cache
 * check, walk, inspection of files with no v fact, filtering, store. listFolderFiles runs it first
 * and then takes the full list from the same entry.
 */
#include "plugins/scan/FolderListing.h"

#include "plugins/scan/BinaryInspection.h"
#include "plugins/scan/PlatformFiles.h"
#include "plugins/scan/Vst3Bundles.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>

namespace pluginscan {

namespace {

std::atomic<std::int64_t> g_walks { 0 };

bool insideBundle(const QString& path)
{
    return vst3BundleRoot(path).endsWith(QLatin1String(".vst3"), Qt::CaseInsensitive);
}

/** The module a bundle loads on this system: a ".so" in Contents/x86_64-linux. */
bool isBundleModule(const QString& path)
{
    return path.endsWith(QLatin1String(".so"), Qt::CaseInsensitive) && insideBundle(path)
        && QFileInfo(path).dir().dirName() == QLatin1String("x86_64-linux");
}

} // namespace

FolderListingCache& folderListingCache()
{
    static FolderListingCache cache;
    return cache;
}

void dropFolderListings()
{
    FolderListingCache& cache = folderListingCache();
    std::lock_guard lock(cache.mutex);
    cache.folders.clear();
}

QList<FileRecord> walkPluginFolder(const QString& folder)
{
    ++g_walks;
    QList<FileRecord> files;
    if (!QFileInfo(folder).isDir())
        return files;
    QDirIterator it(folder, walkFilters(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        files.append({ it.filePath(), info.size(), info.lastModified().toMSecsSinceEpoch() });
    }
    return files;
}

QList<FileRecord> listPluginFiles(const QString& folder)
{
    FolderListingCache& cache = folderListingCache();
    const QString key = normalisedPath(folder);
    {
        // The lock ends with this block, so a slow walk does not hold up other folders. Two
        // threads may therefore walk the same folder; the later store replaces the earlier.
        std::lock_guard lock(cache.mutex);
        const auto it = cache.folders.constFind(key);
        if (it != cache.folders.constEnd() && cache.clock.elapsed() - it->stamp < 30000)
            return it->pluginFiles;
    }

    const QList<FileRecord> all = walkPluginFolder(folder);
    FactsJob job;
    // A v of -2 means no answer is stored for this file yet. Files in bundles are skipped, as the
    // filter below decides them without it.
    for (const FileRecord& file : all)
        if (isVst2Candidate(file.path) && !insideBundle(file.path) && fileFact(file, Fact::V) == -2)
            job.files.append(file);
    if (!job.files.isEmpty()) {
        runFactsJob(job, &dllFactsWorker);
        saveFactsCache();
    }

    QList<FileRecord> plugins;
    for (const FileRecord& file : all) {
        if (isBundleModule(file.path)) {
            plugins.append(file); // a VST3 module, never a VST2
            continue;
        }
        // Just a v of 0 drops a file outside a bundle; one that could not be read still has -2 and
        // stays listed.
        if (isVst2Candidate(file.path) && (insideBundle(file.path) || fileFact(file, Fact::V) == 0))
            continue; // inside a bundle, or no VST2 entry point
        plugins.append(file);
    }
    std::lock_guard lock(cache.mutex);
    // The stamp is taken after the walk, so the 30 seconds do not include its duration.
    cache.folders.insert(key, { cache.clock.elapsed(), plugins, all });
    return plugins;
}

QList<FileRecord> listFolderFiles(const QString& folder)
{
    listPluginFiles(folder);
    FolderListingCache& cache = folderListingCache();
    std::lock_guard lock(cache.mutex);
    return cache.folders.value(normalisedPath(folder)).allFiles;
}

std::int64_t folderWalkCount()
{
    return g_walks.load();
}

} // namespace pluginscan
