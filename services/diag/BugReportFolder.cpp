/*
 * Saves a bug report as a time-stamped folder with a summary text and copies of the given files.
 * The folder comes first, then the summary, then the copies; trouble with the folder ends the call
 * with an empty path, while a summary or file that cannot be written is left out and the path is
 * still returned.
 */
#include "services/diag/BugReportFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace helpui {

QString createBugReportFolder(const QString& parent, const QString& summary, const QString& notes,
                              const QStringList& files, const QDateTime& now)
{
    if (parent.isEmpty())
        return {};
    const QDateTime when = now.isValid() ? now : QDateTime::currentDateTime();
    if (!QDir().mkpath(parent) || !QFileInfo(parent).isDir())
        return {};
    const QString folder = QDir(parent).absoluteFilePath(
        QStringLiteral("Morvellan-bug-report-%1").arg(when.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return {};
    QFile out(folder + QStringLiteral("/summary.txt"));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QString text = summary;
        if (!notes.trimmed().isEmpty())
            text += QStringLiteral("\n\n--- What happened (from the reporter) ---\n") + notes.trimmed();
        out.write(text.toUtf8());
    }
    for (const QString& file : files) {
        const QFileInfo info(file);
        QString target = folder + QLatin1Char('/') + info.fileName();
        // The summary is already there, so an attached "summary.txt" from the folder "run" becomes
        // "run-summary.txt".
        if (QFileInfo::exists(target))
            target = folder + QLatin1Char('/')
                + QStringLiteral("%1-%2").arg(info.absoluteDir().dirName(), info.fileName());
        QFile::copy(file, target); // fails, and is left out, when the name is taken
    }
    return folder;
}

} // namespace helpui
