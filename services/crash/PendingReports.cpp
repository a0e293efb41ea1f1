#include "services/crash/PendingReports.h"

#include "services/diag/DiagnosticsFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

namespace crashreports {

QString pendingFolder()
{
    const QString diag = diag::diagnosticsFolder();
    return diag.isEmpty() ? QString() : diag + QStringLiteral("/pending");
}

QList<Pending> pendingReportsIn(const QString& root)
{
    QList<Pending> out;
    if (root.isEmpty())
        return out;
    QFileInfoList folders =
        QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Time | QDir::Reversed);
    for (const QFileInfo& f : folders) {
        QFile json(f.absoluteFilePath() + QStringLiteral("/report.json"));
        if (!json.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject report = QJsonDocument::fromJson(json.readAll()).object();
        if (report.isEmpty() || report.value(QStringLiteral("attempts")).toInt() >= 6)
            continue;
        Pending p;
        p.folder = f.absoluteFilePath();
        p.report = report;
        for (const QFileInfo& file : QDir(p.folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
            if (file.fileName() == QLatin1String("report.json"))
                continue;
            p.files.append(file.absoluteFilePath());
            p.totalBytes += file.size();
        }
        out.append(p);
    }
    return out;
}

QString reportHeadline(const QJsonObject& report)
{
    const QString kind = report.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("hang"))
        return QStringLiteral("Morvellan stopped responding and had to be closed");
    if (kind == QLatin1String("manual"))
        return QStringLiteral("Bug report");
    if (kind == QLatin1String("exit"))
        return QStringLiteral("Morvellan closed unexpectedly");
    const QString module = report.value(QStringLiteral("faultModule")).toString();
    return module.isEmpty() ? QStringLiteral("Morvellan crashed") : QStringLiteral("Morvellan crashed in %1").arg(module);
}

} // namespace crashreports
