/*
 * Lists the usable files of pack folders and fills the pack contents cache from a pool thread.
 * collectFiles filters during the walk and then sorts by precomputed keys; packScanJob runs it for
 * each folder. PackScanner numbers its walks, posts the result back through the application
 * object's event queue and drops it there if a newer walk has begun, so the cache is touched on
 * the GUI thread alone.
 */
#include "ui/browser/library/PackContents.h"

#include "model/media/AudioFiles.h"
#include "model/media/VideoFiles.h"
#include "platform/FileWalk.h"
#include "ui/browser/library/LibraryFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <numeric>

namespace library {

QList<FileEntry> collectFiles(const QString& folder)
{
    QList<FileEntry> out;
    if (folder.isEmpty())
        return out;
    // Built on the first call, with thread-safe initialisation. A suffix that is in both media
    // lists counts as video and is left out.
    static const QSet<QString> sounds = [] {
        QSet<QString> kept;
        for (const QString& s : media::audioFileSuffixes())
            if (!media::videoFileSuffixes().contains(s))
                kept.insert(s);
        return kept;
    }();
    // Each path is the folder given, a slash and the path below it.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QString suffix;    // the lower-case suffix, its buffer kept from file to file
    QString subfolder; // the last one met, shared by the entries below it
    platform::walkFiles(QFile::encodeName(folder).toStdString(), [&](std::string_view relative, std::size_t nameAt) {
        const QString name =
            QString::fromLocal8Bit(QByteArrayView(relative.data() + nameAt, qsizetype(relative.size() - nameAt)));
        const bool isMidi = name.endsWith(QLatin1String(".mid"), Qt::CaseInsensitive)
            || name.endsWith(QLatin1String(".midi"), Qt::CaseInsensitive);
        const bool isInstrument = name.endsWith(QLatin1String(".mvinst"), Qt::CaseInsensitive);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (!isMidi && !isInstrument) {
            if (dot < 0)
                return;
            const QStringView ext = QStringView(name).mid(dot + 1);
            // An ASCII suffix is lowered into the reused buffer, which saves an allocation per
            // file. Other text goes through the full conversion, which may change its length.
            if (std::all_of(ext.begin(), ext.end(), [](QChar c) { return c.unicode() < 128; })) {
                suffix.resize(ext.size());
                QChar* to = suffix.data();
                for (const QChar c : ext)
                    *to++ = c.toLower();
            } else {
                suffix = ext.toString().toLower();
            }
            if (!sounds.contains(suffix))
                return;
        }
        const QString rel = nameAt == 0
            ? name
            : QString::fromLocal8Bit(QByteArrayView(relative.data(), qsizetype(relative.size())));
        // "Samples/" ends with a slash, so only the folders before the name can hold it.
        const qsizetype lastSlash = rel.lastIndexOf(QLatin1Char('/'));
        // The slash that ends "Samples/" has index 7 at the earliest, so shorter folder parts skip
        // the search. Instruments are kept even inside such a folder.
        if (!isInstrument && lastSlash >= 7
            && QStringView(rel).left(lastSlash + 1).contains(QLatin1String("Samples/"), Qt::CaseInsensitive))
            return;
        const qsizetype slash = rel.indexOf(QLatin1Char('/'));
        if (slash < 0)
            subfolder.clear();
        else if (QStringView(subfolder) != QStringView(rel).left(slash))
            subfolder = rel.left(slash);
        out.append({ dot < 0 ? name : name.left(dot), prefix + rel, subfolder, isMidi, isInstrument });
    });
    // Sorted by subfolder and then name, both case-folded: each subfolder's key
    // made once and ranked, each name's key once per entry.
    QList<std::pair<QString, int>> folders; // folded subfolder, its rank
    // For each entry, the position of its subfolder in the folders list.
    QList<int> folderOf(out.size());
    {
        QHash<QString, int> seen;
        for (qsizetype i = 0; i < out.size(); ++i) {
            const QString& sub = out[i].subfolder;
            auto found = seen.constFind(sub);
            if (found == seen.cend()) {
                found = seen.insert(sub, int(folders.size()));
                folders.append({ sub.toCaseFolded(), 0 });
            }
            folderOf[i] = *found;
        }
        // Positions are sorted instead of the list itself, because folderOf refers to places in
        // it.
        QList<int> byKey(folders.size());
        std::iota(byKey.begin(), byKey.end(), 0);
        std::stable_sort(byKey.begin(), byKey.end(),
                         [&](int a, int b) { return folders[a].first < folders[b].first; });
        int rank = 0;
        for (qsizetype k = 0; k < byKey.size(); ++k) {
            // Spellings that differ only in case get the same rank: "Bass", "bass" and "Kicks"
            // become 0, 0 and 1, so the files of both bass folders are sorted together by name.
            if (k > 0 && folders[byKey[k]].first != folders[byKey[k - 1]].first)
                ++rank;
            folders[byKey[k]].second = rank;
        }
    }
    struct Key
    {
        int folder;
        QString name;
        qsizetype index;
    };
    QList<Key> keys;
    keys.reserve(out.size());
    for (qsizetype i = 0; i < out.size(); ++i)
        keys.append({ folders[folderOf[i]].second, out[i].name.toCaseFolded(), i });
    // Being stable, the sort leaves entries with equal keys in walk order.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.folder != b.folder ? a.folder < b.folder : a.name < b.name;
    });
    QList<FileEntry> sorted;
    sorted.reserve(out.size());
    for (const Key& key : std::as_const(keys))
        sorted.append(std::move(out[key.index]));
    return sorted;
}

} // namespace library

namespace userlib {

PackScanResult packScanJob(const QStringList& folders)
{
    PackScanResult result;
    for (const QString& folder : folders)
        result.insert(folder, library::collectFiles(folder));
    return result;
}

PackScanner::PackScanner(QObject* parent)
    : QObject(parent)
{
}

bool PackScanner::scanPackContents(const QList<soundpacks::Pack>& packs)
{
    QStringList folders;
    for (const soundpacks::Pack& pack : packs)
        if (!pack.isFolder && !packInfoCache().contains(pack.path))
            folders << pack.path;
    if (folders.isEmpty())
        return false;
    // Raised only when there is work, so a call with nothing to scan does not invalidate a running
    // walk. A pack still being walked is not cached yet, so a later call can list it again.
    const int generation = ++scanGeneration;
    QPointer<PackScanner> self(this);
    // The pool thread merely carries the guarded pointer along; it is tested and used in the
    // posted call, on the GUI thread, since the scanner may be deleted during the walk.
    QThreadPool::globalInstance()->start([self, folders, generation] {
        PackScanResult result = packScanJob(folders);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // Posted to the application object because the scanner may no longer exist as a receiver.
        QMetaObject::invokeMethod(
            app,
            [self, result = std::move(result), generation] {
                if (self)
                    self->applyPackScan(result, generation);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void PackScanner::applyPackScan(const PackScanResult& result, int generation)
{
    if (generation != scanGeneration)
        return;
    // Contents that reached the cache in the meantime are kept.
    for (auto it = result.cbegin(); it != result.cend(); ++it)
        if (!packInfoCache().contains(it.key()))
            packInfoCache().insert(it.key(), it.value());
    if (applied)
        applied();
}

} // namespace userlib
