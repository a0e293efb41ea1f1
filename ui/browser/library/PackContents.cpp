#include "ui/browser/library/PackContents.h"

#include "model/media/AudioFiles.h"
#include "model/media/VideoFiles.h"
#include "ui/browser/library/LibraryFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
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
        const QFileInfo info = it.fileInfo();
        if (!isMidi && !isInstrument) {
            const QString suffix = info.suffix().toLower();
            if (suffix.isEmpty() || !media::audioFileSuffixes().contains(suffix)
                || media::videoFileSuffixes().contains(suffix))
                continue;
        }
        const QString rel = base.relativeFilePath(path);
        if (!isInstrument && rel.contains(QLatin1String("Samples/"), Qt::CaseInsensitive))
            continue;
        const qsizetype slash = rel.indexOf(QLatin1Char('/'));
        out.append({ info.completeBaseName(), path, slash < 0 ? QString() : rel.left(slash), isMidi, isInstrument });
    }
    std::stable_sort(out.begin(), out.end(), [](const FileEntry& a, const FileEntry& b) {
        const int bySub = a.subfolder.compare(b.subfolder, Qt::CaseInsensitive);
        if (bySub != 0)
            return bySub < 0;
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return out;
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
