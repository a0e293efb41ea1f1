#pragma once
// Report folders waiting for upload ("pending" under the crash folder) and the
// sent ones ("sent"): each holds a report.json and the files sent with it.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace crashreports {

struct Pending
{
    QString dir;
    QJsonObject report;
    QStringList files; // regular files of the folder, report.json excluded, by name
    qint64 totalBytes = 0;
};

/** The crash folder + "/pending" and + "/sent"; made on every call. */
QString pendingFolder();
QString sentFolder();

/** The object in `folder`/report.json; empty when missing or not an object. */
QJsonObject readReport(const QString& folder);
/** Writes `folder`/report.json (indented) through a temporary file; true when
    the new file is in place. */
bool writeReport(const QString& folder, const QJsonObject& report);

/** The report folders below `root`, oldest first by modification time; only
    those whose report.json is a non-empty object with "attempts" below 6.
    Links are not followed. */
QList<Pending> pendingReportsIn(const QString& root);
/** The same for the pending folder. */
QList<Pending> pendingReports();

/** "attachment-..." (case-sensitive). */
bool isAttachmentFile(const QString& name);
/** "....dmp" or "....mdmp", any case. */
bool isDumpFile(const QString& name);

/** Keeps the 10 newest pending folders younger than 30 days and the 20 newest
    sent folders. `now` invalid: the current time. */
void pruneReports(const QString& pendingRoot, const QString& sentRoot, qint64 nowMs = 0);

/** The one-line title of a report: a crash (" in %1" with its fault module), a
    hang, an unexpected end or a bug report. */
QString reportTitle(const QJsonObject& report);

} // namespace crashreports
