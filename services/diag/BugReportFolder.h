#pragma once
// A bug report saved as a folder the user can send themselves.

#include <QDateTime>
#include <QString>
#include <QStringList>

/** Makes "Morvellan-bug-report-<yyyyMMdd-HHmmss>" in `destination` with
    "summary.txt" (the details, then the reporter's words) and copies of the
    attachments (a name taken twice gets "-2", "-3" before its extension).
    The subfolder's path, or empty when it could not be made or written.
    `now` invalid: the current time. */
QString writeBugReportFolder(const QString& destination, const QString& details, const QString& description,
                             const QStringList& attachments, const QDateTime& now = {});
