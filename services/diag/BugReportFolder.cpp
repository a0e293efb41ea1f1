#include "services/diag/BugReportFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

QString writeBugReportFolder(const QString& destination, const QString& details, const QString& description,
                             const QStringList& attachments, const QDateTime& now)
{
    if (destination.isEmpty())
        return {};
    const QDateTime when = now.isValid() ? now : QDateTime::currentDateTime();
    const QString folder = QDir(destination).absoluteFilePath(
        QStringLiteral("Morvellan-bug-report-%1").arg(when.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return {};
    QFile summary(folder + QStringLiteral("/summary.txt"));
    const QByteArray text = (details + QStringLiteral("\n\n--- What happened (from the reporter) ---\n") + description).toUtf8();
    if (!summary.open(QIODevice::WriteOnly | QIODevice::Truncate) || summary.write(text) != text.size()) {
        summary.close();
        return {};
    }
    summary.close();
    QSet<QString> taken { QStringLiteral("summary.txt") };
    for (const QString& file : attachments) {
        const QFileInfo info(file);
        if (!info.isFile())
            continue;
        QString name = info.fileName();
        for (int n = 2; taken.contains(name.toLower()); ++n) {
            const QString suffix = info.suffix();
            name = suffix.isEmpty() ? QStringLiteral("%1-%2").arg(info.fileName()).arg(n)
                                    : QStringLiteral("%1-%2.%3").arg(info.completeBaseName()).arg(n).arg(suffix);
        }
        taken.insert(name.toLower());
        QFile::copy(file, folder + QLatin1Char('/') + name);
    }
    return folder;
}
