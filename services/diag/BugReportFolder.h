#pragma once
// A bug report saved as a folder the user can send themselves.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace helpui {

/** Makes "Morvellan-bug-report-<yyyyMMdd-HHmmss>" in `parent` with
    "summary.txt" (the summary, then the reporter's words when not blank) and
    copies of the files; a name already taken becomes "<source folder>-<name>",
    and is left out when that is taken too. The folder's path, or empty when it
    could not be made. `now` invalid: the current time. */
QString createBugReportFolder(const QString& parent, const QString& summary, const QString& notes,
                              const QStringList& files, const QDateTime& now = {});

} // namespace helpui
