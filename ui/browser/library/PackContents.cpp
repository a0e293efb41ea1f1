#include "ui/browser/library/PackContents.h"

#include "model/media/AudioFiles.h"
#include "model/media/VideoFiles.h"
#include "ui/browser/library/LibraryFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

#include <algorithm>

namespace library {

QList<FileEntry> collectFiles(const QString& folder)
{
    QList<FileEntry> out;
    if (folder.isEmpty())
        return out;
    const QDir base(folder);
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const bool isMidi = path.endsWith(QLatin1String(".mid"), Qt::CaseInsensitive)
            || path.endsWith(QLatin1String(".midi"), Qt::CaseInsensitive);
        const bool isInstrument = path.endsWith(QLatin1String(".mvinst"), Qt::CaseInsensitive);
        const QString name = it.fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (!isMidi && !isInstrument) {
            static const QSet<QString> sounds = [] {
                QSet<QString> kept;
                for (const QString& s : media::audioFileSuffixes())
                    if (!media::videoFileSuffixes().contains(s))
                        kept.insert(s);
                return kept;
            }();
            if (dot < 0 || !sounds.contains(name.mid(dot + 1).toLower()))
                continue;
        }
        // The walk names every file as the folder given, a slash and the rest.
        const QString rel = path.startsWith(folder) && path.size() > folder.size()
                && path.at(folder.size()) == QLatin1Char('/')
            ? path.mid(folder.size() + 1)
            : base.relativeFilePath(path);
        if (!isInstrument && rel.contains(QLatin1String("Samples/"), Qt::CaseInsensitive))
            continue;
        const qsizetype slash = rel.indexOf(QLatin1Char('/'));
        out.append({ dot < 0 ? name : name.left(dot), path, slash < 0 ? QString() : rel.left(slash), isMidi,
                     isInstrument });
    }
    // Sorted on folded keys, made once per entry.
    QList<std::pair<QString, qsizetype>> keys;
    keys.reserve(out.size());
    for (qsizetype i = 0; i < out.size(); ++i)
        keys.append({ out[i].subfolder.toCaseFolded() + QChar(0) + out[i].name.toCaseFolded(), i });
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<FileEntry> sorted;
    sorted.reserve(out.size());
    for (const auto& key : std::as_const(keys))
        sorted.append(std::move(out[key.second]));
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
    const int generation = ++scanGeneration;
    QPointer<PackScanner> self(this);
    QThreadPool::globalInstance()->start([self, folders, generation] {
        PackScanResult result = packScanJob(folders);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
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
    for (auto it = result.cbegin(); it != result.cend(); ++it)
        if (!packInfoCache().contains(it.key()))
            packInfoCache().insert(it.key(), it.value());
    if (applied)
        applied();
}

} // namespace userlib
