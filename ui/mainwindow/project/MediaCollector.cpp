/*
 * Turns a project's absolute media paths into ones relative to its folder, copying outside files
 * in on the way. The caller passes each path to collect on one MediaCollector; it rewrites the
 * string in place, handing SFZ instruments to collectSfz and other files to collectFile. Results
 * kept in done let repeated sources share one copy, while sources that could not be copied go into
 * failed and keep their old path. Existing files are not overwritten: the same bytes are reused,
 * and different content under the same name leads to a numbered one.
 */
#include "ui/mainwindow/project/MediaCollector.h"

#include "model/SfzFiles.h"
#include "model/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

Qt::CaseSensitivity caseOf(const QString& path)
{
    return winpath::isCaseInsensitive(path) ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

bool under(const QString& path, const QString& folder)
{
    // The added slash keeps "/p/Song2/a.wav" from counting as inside "/p/Song".
    return !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'), caseOf(path));
}

/** The target may take the source: nothing there, or the same bytes already. */
bool takes(const QString& target, const QString& source, bool* present)
{
    *present = QFileInfo::exists(target);
    return !*present || sameFileContent(target, source);
}

} // namespace

bool sameFileContent(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kBlock = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(kBlock);
        // An empty read before the end is a read error: it counts as different and also keeps the
        // loop from spinning.
        if (x.isEmpty() || x != fb.read(kBlock))
            return false;
    }
    return fb.atEnd();
}

QString commonFolderOf(const QStringList& files)
{
    if (files.isEmpty())
        return QString();
    QStringList common = QFileInfo(files.first()).absolutePath().split(QLatin1Char('/'));
    for (const QString& file : files) {
        const QString folder = QFileInfo(file).absolutePath();
        const QStringList parts = folder.split(QLatin1Char('/'));
        qsizetype keep = 0;
        // Cuts the result to the leading parts both share: "/s/kit/kicks" and "/s/kit/snares" have
        // "", "s" and "kit" in common, so keep is 3 and the join gives "/s/kit".
        while (keep < common.size() && keep < parts.size() &&
               common[keep].compare(parts[keep], caseOf(folder)) == 0)
            ++keep;
        common = common.mid(0, keep);
    }
    return common.join(QLatin1Char('/'));
}

MediaCollector::MediaCollector(const QString& folder, QHash<QString, QString>* copyTable)
    : projectFolder(QDir::cleanPath(folder)), audioFolder(QDir::cleanPath(folder) + QStringLiteral("/Audio")),
      copies(copyTable)
{
}

void MediaCollector::collect(QString& path)
{
    if (path.isEmpty() || !winpath::isAbsoluteAnyPlatform(path))
        return;
    const QString clean = winpath::clean(path);
    if (const auto it = done.constFind(clean); it != done.constEnd()) {
        path = *it;
        return;
    }
    // A source that is not there keeps its stored path and is not counted as failed.
    if (!QFileInfo(clean).isFile())
        return;
    for (const QString& data : std::as_const(flDataFolders))
        if (under(clean, QDir::cleanPath(data)))
            return;
    if (under(clean, projectFolder)) {
        path = QDir(projectFolder).relativeFilePath(clean);
        done.insert(clean, path);
        return;
    }
    const bool sfz = QFileInfo(clean).suffix().compare(QLatin1String("sfz"), Qt::CaseInsensitive) == 0;
    const QString collected = sfz ? collectSfz(clean) : collectFile(clean);
    if (collected.isEmpty()) {
        failed << clean;
        return;
    }
    path = collected;
    done.insert(clean, path);
}

QString MediaCollector::collectFile(const QString& clean)
{
    const QFileInfo info(clean);
    QString name = info.fileName();
    bool present = false;
    // If "kick.wav" is taken by other content, "kick_1.wav" is tried next, then "kick_2.wav". On
    // leaving, present tells whether the accepted name already holds these bytes, in which case
    // the copy below is skipped.
    for (int n = 1; !takes(audioFolder + QLatin1Char('/') + name, clean, &present); ++n)
        name = info.completeBaseName() + QStringLiteral("_%1.").arg(n) + info.suffix();
    const QString target = audioFolder + QLatin1Char('/') + name;
    if (!present && (!QDir().mkpath(audioFolder) || !QFile::copy(clean, target)))
        return QString();
    if (copies)
        copies->insert(clean, QDir::cleanPath(target));
    return QStringLiteral("Audio/") + name;
}

QString MediaCollector::collectSfz(const QString& clean)
{
    QString error;
    const auto known = sfzFiles.constFind(clean);
    const QStringList files = known != sfzFiles.constEnd() ? *known : sfzReferencedFiles(clean, &error);
    if (!error.isEmpty())
        qWarning("media: %s", qPrintable(error));
    const QString root = commonFolderOf(files);
    // The copies mirror the layout below the common folder, so files that share nothing but the
    // disk root are refused and collect records a failure.
    if (root.isEmpty() || QDir(root).isRoot())
        return QString();
    const QDir from(root);
    const QString base = QFileInfo(clean).completeBaseName() + QStringLiteral(" (SFZ)");
    // A folder whose files all match, or are not there yet: numbered until one is found.
    QString folderName = base;
    for (int n = 1;; ++n) {
        bool fits = true, present = false;
        for (const QString& file : files)
            if (!takes(audioFolder + QLatin1Char('/') + folderName + QLatin1Char('/') + from.relativeFilePath(file),
                       file, &present)) {
                fits = false;
                break;
            }
        if (fits)
            break;
        folderName = base + QStringLiteral("_%1").arg(n);
    }
    const QString target = audioFolder + QLatin1Char('/') + folderName;
    for (const QString& file : files) {
        const QString copy = target + QLatin1Char('/') + from.relativeFilePath(file);
        // The loop above accepted this folder, so a file already here has the same bytes.
        if (QFileInfo::exists(copy))
            continue;
        if (!QDir().mkpath(QFileInfo(copy).absolutePath()) || !QFile::copy(file, copy))
            return QString(); // files already copied stay
    }
    // Names the copied SFZ itself, so the file list has to include it: with root "/s/kit",
    // "/s/kit/a.sfz" becomes "Audio/a (SFZ)/a.sfz".
    const QString result = QStringLiteral("Audio/") + folderName + QLatin1Char('/') + from.relativeFilePath(clean);
    if (copies)
        copies->insert(clean, QDir::cleanPath(projectFolder + QLatin1Char('/') + result));
    return result;
}
