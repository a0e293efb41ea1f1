#pragma once
// The start screen's short time texts. Each takes a local date-time and a
// "now" (the clock is the caller's, so tests can fix it); the one-argument
// forms use the current time. Today and yesterday are calendar dates.
// [[ gui_thread ]]

#include <QDateTime>
#include <QString>

namespace starttime {

/** "just now", "%1 minutes ago", "an hour ago", "%1 hours ago", "yesterday", "on %1". */
QString relativeOpenedText(const QDateTime& when, const QDateTime& now);
QString relativeOpenedText(const QDateTime& when);

/** "Last opened today, %1", "Last opened yesterday, %1", "Last opened %1". */
QString lastOpenedText(const QDateTime& when, const QDateTime& now);
QString lastOpenedText(const QDateTime& when);

/** "Today", "Yesterday", a short weekday within six days, else "MMM d". */
QString shortDayText(const QDateTime& when, const QDateTime& now);
QString shortDayText(const QDateTime& when);

/** "Today %1", "Yesterday %1", "MMM d" this year, else "MMM d, yyyy". */
QString dayAndTimeText(const QDateTime& when, const QDateTime& now);
QString dayAndTimeText(const QDateTime& when);

/** "Today %1", "Yesterday %1" or "ddd d MMM, HH:mm" in English; never translated. */
QString recoveryTimeText(const QDateTime& when, const QDateTime& now);
QString recoveryTimeText(const QDateTime& when);

} // namespace starttime

using starttime::dayAndTimeText;
using starttime::lastOpenedText;
using starttime::recoveryTimeText;
using starttime::relativeOpenedText;
using starttime::shortDayText;
