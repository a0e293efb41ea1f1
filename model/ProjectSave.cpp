/*
 * Writes files so that a failed save leaves the old contents in place, and turns typed names into
 * usable file and folder names. Names pass through stripProjectSuffixes inside cleanName, and
 * folderInside then checks that the result stays directly below its parent. The lineage helper
 * keeps a bounded list of fingerprints, oldest first.
 */
#include "model/ProjectSave.h"

#include "model/ProjectState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

SafeWriteResult writeFileSafely(const QString& path, const QByteArray& bytes)
{
    SafeWriteResult result;
    QFileInfo info(path);
    QFileDevice::Permissions oldPermissions;
    bool permissionsChanged = false;
    // QSaveFile refuses to open over an existing file that is not writable, so write permission is
    // added first and the old set remembered.
    if (info.exists() && info.isFile() && !info.isWritable()) {
        oldPermissions = QFile::permissions(path);
        permissionsChanged =
            QFile::setPermissions(path, oldPermissions | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = file.errorString();
    } else {
        const qint64 written = file.write(bytes);
        if (written != bytes.size()) {
            // A count of 0 or more is a short write and is reported with its numbers; a negative
            // count is an error that the file object describes.
            if (written >= 0)
                result.error = QStringLiteral("only %1 of %2 bytes could be written").arg(written).arg(bytes.size());
            else
                result.error = file.errorString();
            if (result.error.isEmpty())
                result.error = QStringLiteral("the file could not be written");
            // Discards the temporary file, so the target is not replaced by partial data.
            file.cancelWriting();
        } else if (!file.commit()) {
            result.error = file.errorString();
            if (result.error.isEmpty())
                result.error = QStringLiteral("the file could not be finished");
        } else {
            result.ok = true;
        }
    }
    if (!result.ok && result.error.isEmpty())
        result.error = QStringLiteral("the file could not be written");
    // Only a failure puts the old permissions back.
    if (!result.ok && permissionsChanged)
        QFile::setPermissions(path, oldPermissions);
    return result;
}

namespace projectsave {

QString stripProjectSuffixes(const QString& answer)
{
    QString name = answer.trimmed();
    // Each suffix is tried once, in this order: "Song.mvd.morvellan" becomes "Song", but
    // "Song.morvellan.mvd" becomes "Song.morvellan".
    for (const QLatin1String suffix : {QLatin1String(".morvellan"), QLatin1String(".mvd")}) {
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            name = name.left(name.size() - suffix.size()).trimmed();
    }
    return name;
}

QString cleanName(const QString& answer)
{
    QString name = stripProjectSuffixes(answer);
    static const QString kReplaced = QStringLiteral("<>:\"/\\|?*");
    for (QChar& c : name) {
        if (kReplaced.contains(c) || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    qsizetype begin = 0, end = name.size();
    auto outer = [](QChar c) { return c == QLatin1Char('.') || c.isSpace(); };
    // Runs after the replacement, so "..a/b." ends as "a_b". A name of dots alone shrinks to
    // empty, which is why "." and ".." cannot come out.
    while (begin < end && outer(name[begin]))
        ++begin;
    while (end > begin && outer(name[end - 1]))
        --end;
    return name.mid(begin, end - begin);
}

QString folderInside(const QString& parent, const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')))
        return {};
    const QString base = QDir::cleanPath(QDir(parent).absolutePath());
    const QString folder = QDir::cleanPath(base + QLatin1Char('/') + name);
    // Catches what the name test lets through, such as a backslash on platforms where it separates
    // folders: the folder's parent must be exactly the base.
    if (QFileInfo(folder).absolutePath() != base)
        return {};
    return folder;
}

void appendLineage(QStringList& lineage, const QString& fingerprint)
{
    // Only a repeat of the newest entry is skipped, so A, B, A keeps all three.
    if (!fingerprint.isEmpty() && (lineage.isEmpty() || lineage.last() != fingerprint))
        lineage.append(fingerprint);
    // Runs even when nothing was appended, so a list that arrives too long is shortened as well,
    // from its oldest end.
    while (lineage.size() > morvellan::kMaxLineage)
        lineage.removeFirst();
}

} // namespace projectsave
