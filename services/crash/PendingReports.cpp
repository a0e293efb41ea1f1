/*
 * Stores each crash report as a folder of its own under a pending or a sent root, and lists,
 * reads, writes and trims those folders. The report.json in a folder carries its state:
 * pendingReportsIn gets it through readReport and leaves the folder out once too many attempts are
 * noted there. Nothing is cached, so each call looks at the disk again, and a folder's
 * modification time sets its place in the order that listing and pruning follow.
 */
#include "services/crash/PendingReports.h"

#include "services/crash/CrashFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace crashreports {

namespace {

QString madeFolder(const QString& name)
{
    const QString folder = crash::crashFolder() + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    return folder;
}

QFileInfoList subFolders(const QString& root, QDir::SortFlags order)
{
    return QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, order);
}

} // namespace

QString pendingFolder()
{
    return madeFolder(QStringLiteral("pending"));
}

QString sentFolder()
{
    return madeFolder(QStringLiteral("sent"));
}

QJsonObject readReport(const QString& folder)
{
    QFile json(folder + QStringLiteral("/report.json"));
    if (!json.open(QIODevice::ReadOnly))
        return {};
    // Malformed JSON gives a null document whose object() is empty, so callers see it just like a
    // missing file.
    return QJsonDocument::fromJson(json.readAll()).object();
}

bool writeReport(const QString& folder, const QJsonObject& report)
{
    QSaveFile json(folder + QStringLiteral("/report.json"));
    if (!json.open(QIODevice::WriteOnly))
        return false;
    // QSaveFile remembers a failed write and makes commit() return false, which leaves the old
    // report.json as it was.
    json.write(QJsonDocument(report).toJson(QJsonDocument::Indented));
    return json.commit();
}

QList<Pending> pendingReportsIn(const QString& root)
{
    QList<Pending> out;
    // QDir takes an empty path as the working directory, whose sub-folders would then be read as
    // reports.
    if (root.isEmpty())
        return out;
    // QDir::Time alone puts the newest first.
    for (const QFileInfo& f : subFolders(root, QDir::Time | QDir::Reversed)) {
        const QJsonObject report = readReport(f.absoluteFilePath());
        // A missing count reads as 0; 5 attempts still pass, 6 do not.
        if (report.isEmpty() || report.value(QStringLiteral("attempts")).toInt() >= 6)
            continue;
        Pending p;
        p.dir = f.absoluteFilePath();
        p.report = report;
        for (const QFileInfo& file : QDir(p.dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
            if (file.fileName() == QLatin1String("report.json"))
                continue;
            p.files.append(file.absoluteFilePath());
            p.totalBytes += file.size();
        }
        out.append(p);
    }
    return out;
}

QList<Pending> pendingReports()
{
    return pendingReportsIn(pendingFolder());
}

bool isAttachmentFile(const QString& name)
{
    return name.startsWith(QLatin1String("attachment-"));
}

bool isDumpFile(const QString& name)
{
    return name.endsWith(QLatin1String(".dmp"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".mdmp"), Qt::CaseInsensitive);
}

void pruneReports(const QString& pendingRoot, const QString& sentRoot, qint64 nowMs)
{
    const QDateTime now = nowMs > 0 ? QDateTime::fromMSecsSinceEpoch(nowMs) : QDateTime::currentDateTime();
    const QDateTime oldest = now.addDays(-30);
    int n = 0;
    // Newest first, so of 12 fresh folders the 11th and 12th go, while a 31-day-old one goes even
    // when it is alone.
    for (const QFileInfo& f : subFolders(pendingRoot, QDir::Time))
        if (++n > 10 || f.lastModified() < oldest)
            QDir(f.absoluteFilePath()).removeRecursively();
    n = 0;
    // Only the count matters here, not the age.
    for (const QFileInfo& f : subFolders(sentRoot, QDir::Time))
        if (++n > 20)
            QDir(f.absoluteFilePath()).removeRecursively();
}

QString reportTitle(const QJsonObject& report)
{
    const QString kind = report.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("hang"))
        return QStringLiteral("Morvellan stopped responding and had to be closed");
    if (kind == QLatin1String("manual"))
        return QStringLiteral("Bug report");
    if (kind == QLatin1String("exit"))
        return QStringLiteral("Morvellan closed unexpectedly");
    // Any other kind, a missing one included, is titled as a crash.
    const QString module = report.value(QStringLiteral("faultModule")).toString();
    return module.isEmpty() ? QStringLiteral("Morvellan crashed") : QStringLiteral("Morvellan crashed in %1").arg(module);
}

} // namespace crashreports
