#pragma once
// Pending crash-report folders ("pending" under the diagnostics folder): each
// holds a report.json and the files sent with it.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace crashreports {

struct Pending
{
    QString folder;
    QJsonObject report;
    QStringList files; // other files of the folder, report.json excluded
    qint64 totalBytes = 0;
};

/** The diagnostics folder + "/pending". */
QString pendingFolder();

/** The report folders below `root`, oldest first by modification time; only
    those whose report.json is a non-empty object with "attempts" below 6.
    Links are not followed. */
QList<Pending> pendingReportsIn(const QString& root);

/** The headline of a report: a crash (" in %1" with its fault module), a hang,
    an unexpected end or a bug report. */
QString reportHeadline(const QJsonObject& report);

} // namespace crashreports
