/*
 * Rebuilds the shared plug-in catalogue in place: VST files from the search folders, CLAP
 * descriptors and Audio Units are sorted together by name, and the in-house entries go in front.
 * For the VST part the folders are walked first, then one job brings the facts of the listed files
 * up to date, and after that each file is classified and added. The catalogue, its flags and the
 * figures are shared without a lock here, and the catalogue is incomplete while a scan runs. The
 * derived lists are rebuilt before the loaded flag is set and the result saved.
 */
#include "plugins/scan/PluginScan.h"

#include "plugins/router/EngineListings.h"
#include "plugins/scan/BinaryInspection.h"
#include "plugins/scan/FolderListing.h"
#include "plugins/scan/PlatformFiles.h"
#include "plugins/scan/PluginCatalogue.h"
#include "plugins/scan/PluginClassification.h"
#include "plugins/scan/SearchFolders.h"
#include "plugins/scan/TimingMarks.h"
#include "plugins/scan/Vst3Bundles.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>

#include <optional>
#include <vector>

namespace pluginscan {

namespace {

// Hands out a reference to one function-local static, so the setter assigns through it and
// progress() sees the new callback at once.
std::function<void(const QString&)>& progressCallback()
{
    static std::function<void(const QString&)> callback;
    return callback;
}

QMap<QString, QVariant>& statistics()
{
    static QMap<QString, QVariant> stats;
    return stats;
}

// Runs the callback inside the scan, which waits for it to return. Texts must be Latin-1.
void progress(const char* text)
{
    if (progressCallback())
        progressCallback()(QString::fromLatin1(text));
}

// Cuts at the first "/Contents/" in any letter case:
// "/p/Synth.vst3/Contents/x86_64-linux/Synth.so" gives "/p/Synth.vst3". An empty result means the
// file stands alone.
QString bundleFolderOf(const QString& path)
{
    const qsizetype at = path.indexOf(QLatin1String("/Contents/"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        return path.left(at);
    // A ".vst3" that is a plain file is not a bundle and falls through to the empty result.
    if (path.endsWith(QLatin1String(".vst3"), Qt::CaseInsensitive) && QFileInfo(path).isDir())
        return path;
    return {};
}

// Both size and time must match; a difference in either makes the cached record stale.
bool isCurrent(const FactRecord& r, const FileRecord& f)
{
    return r.size == f.size && r.modified == f.modifiedMs;
}

} // namespace

void setScanProgressCallback(std::function<void(const QString&)> callback)
{
    progressCallback() = std::move(callback);
}

QMap<QString, QVariant> lastScanTimings()
{
    return statistics();
}

// Collects the files to read and hands them over as one job. A record that is absent, stale or
// holds -2 in the field tested counts as lacking the fact.
void primeFileFacts(const QList<FileRecord>& files, bool forced)
{
    FactsJob job;
    for (const FileRecord& file : files) {
        const bool vst3 = isVst3BundlePath(file.path);
        const bool vst2 = isVst2Candidate(file.path);
        // Forced runs never consult the cached records, but still leave out files of neither
        // format.
        if (forced) {
            if (vst3 || vst2)
                job.files.append(file);
            continue;
        }
        FactRecord record;
        const bool known = factRecordFor(file.path, record) && isCurrent(record, file);
        if (vst3 && (!known || record.i == -2)) {
            job.files.append(file);
            continue;
        }
        // A file that passes both format tests is judged by the VST3 test alone, hence the !vst3.
        if (vst2 && !vst3 && (!known || record.x == -2))
            job.files.append(file);
    }
    if (!job.files.isEmpty())
        runFactsJob(job, &primeFileFactsWorker);
}

} // namespace pluginscan

using namespace pluginscan;

void scanVstPlugins(bool forced)
{
    QElapsedTimer total;
    total.start();
    QList<PluginDescriptor>& list = catalogue();
    list.clear();
    const QStringList folders = pluginSearchFolders();
    const QVariantMap overrides = typeOverrides();
    progress("Scanning VST plugins...");
    std::optional<perfLogMark> vstMark(std::in_place, QStringLiteral("cat-vst"));

    QElapsedTimer phase;
    phase.start();
    // The same records are kept twice: flat for the single reading job, groups for the classifying
    // loop.
    QList<QList<FileRecord>> groups;
    QList<FileRecord> flat;
    QSet<QString> found;
    for (const QString& folder : folders) {
        const QList<FileRecord> files = listPluginFiles(folder);
        groups.append(files);
        flat += files;
        // This set comes from the wider-named folder listing, not from files, and decides at the
        // end which facts pruneFileFacts may keep.
        for (const FileRecord& f : listFolderFiles(folder))
            found.insert(normalisedPath(f.path));
    }
    const qint64 walkMs = phase.restart();

    progress("Reading plugin files...");
    primeFileFacts(flat, forced);
    const qint64 primeMs = phase.elapsed();

    qint64 typeMs = 0, archMs = 0;
    int fileCount = 0;
    QSet<QString> addedFiles, addedBundles;
    QElapsedTimer step;
    for (const QList<FileRecord>& group : groups) {
        for (const FileRecord& file : group) {
            // Counted before duplicates are skipped, so a file reached through two overlapping
            // folders counts twice but gives one entry.
            ++fileCount;
            const QString bundle = bundleFolderOf(file.path);
            QString name;
            if (bundle.isEmpty()) {
                const QString key = normalisedPath(file.path);
                if (addedFiles.contains(key))
                    continue;
                addedFiles.insert(key);
                name = displayNameForFile(file.path);
            } else {
                // Several listed files of one bundle share this key; the first supplies the
                // entry's path, and the bundle folder supplies its name.
                const QString key = normalisedPath(bundle);
                if (addedBundles.contains(key))
                    continue;
                addedBundles.insert(key);
                name = QFileInfo(bundle).completeBaseName();
            }
            step.start();
            // The kind is derived from the plain name, so this has to come before " (32-bit)" is
            // appended.
            const std::uint32_t kind = kindFromAnswer(typeAnswerForListedFile(overrides, file), name);
            typeMs += step.restart();
            // A 32-bit VST2 needs the 32-bit host program; bundle modules are never VST2 files.
            if (bundle.isEmpty() && isVst2Candidate(file.path) && isPe32Bit(file, false))
                name += QStringLiteral(" (32-bit)");
            archMs += step.elapsed();
            PluginDescriptor d;
            d.name = name;
            d.path = file.path;
            d.kind = kind;
            list.append(d);
        }
    }

    pruneFileFacts(found);
    saveFactsCache();
    // Ends the timing mark here; otherwise it would last until the function returns and include
    // the CLAP and Audio Unit work.
    vstMark.reset();
    addStartupTimingMark(QStringLiteral("cat-vst-walk=%1ms cat-vst-prime=%2ms cat-vst-type=%3ms cat-vst-arch=%4ms "
                                        "cat-vst-files=%5")
                             .arg(walkMs)
                             .arg(primeMs)
                             .arg(typeMs)
                             .arg(archMs)
                             .arg(fileCount));
    QMap<QString, QVariant>& stats = statistics();
    // The previous scan's figures stay readable up to this point. The new set is complete once
    // totalMs is in.
    stats.clear();
    stats.insert(QStringLiteral("walkMs"), walkMs);
    stats.insert(QStringLiteral("readMs"), primeMs);
    stats.insert(QStringLiteral("typeMs"), typeMs + archMs);
    stats.insert(QStringLiteral("vstFiles"), fileCount);

    phase.restart();
    progress("Scanning CLAP plugins...");
    {
        perfLogMark mark(QStringLiteral("cat-clap"));
        // Each text buffer is cut into 512 slots of 260 bytes, so entry 2 starts at byte 520. The
        // loop relies on a count of at most 512 and on zero-terminated texts.
        constexpr int kSlots = 512, kLen = 260;
        std::vector<char> ids(kSlots * kLen), names(kSlots * kLen), paths(kSlots * kLen);
        std::vector<int> flags(kSlots);
        const int n = engine::listClapPluginDescriptors(ids.data(), names.data(), paths.data(), nullptr, flags.data(),
                                                        kLen, kSlots);
        for (int i = 0; i < n; ++i) {
            PluginDescriptor d;
            d.clapId = QString::fromUtf8(ids.data() + i * kLen);
            d.name = QString::fromUtf8(names.data() + i * kLen);
            d.path = QString::fromUtf8(paths.data() + i * kLen);
            // Only a flag of 1 gives kind 0; other values give 1.
            d.kind = flags[std::size_t(i)] == 1 ? 0 : 1;
            if (!d.clapId.isEmpty() && !d.name.isEmpty() && !d.path.isEmpty())
                list.append(d);
        }
    }
    stats.insert(QStringLiteral("clapMs"), phase.restart());

    progress("Scanning Audio Units...");
    {
        perfLogMark mark(QStringLiteral("cat-au"));
        list += audioUnitEntries();
    }
    // Sorted before the in-house entries are put in front, so those keep their own order.
    sortByName(list);
    progress("Loading Morvellan plugins...");
    QList<PluginDescriptor> inHouse;
    {
        perfLogMark mark(QStringLiteral("cat-mvp"));
        inHouse = inHouseEntries();
    }
    stats.insert(QStringLiteral("stockAndAuMs"), phase.elapsed());
    catalogueFlags().lazyAdded = true;

    // The fallback entries are added only when neither the in-house list nor the scan gave
    // anything.
    if (!inHouse.isEmpty() || !list.isEmpty())
        list = inHouse + list;
    else
        addStockFallbackEntries();

    rebuildInstrumentAndEffectLists();
    catalogueFlags().loaded = true;
    catalogueFlags().needsScan = false;
    progress("Saving plugin list...");
    saveCatalogCache();
    stats.insert(QStringLiteral("totalMs"), total.elapsed());
}
