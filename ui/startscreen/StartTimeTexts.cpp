/*
 * Words a moment relative to now for the start screen, in several lengths. Each text returns empty
 * for an invalid time, then mostly chooses by daysBetween, which compares local calendar dates;
 * relativeOpenedText looks at elapsed seconds first. Names of days and months follow the app
 * language, except in recoveryTimeText, which stays in English. The overloads at the end supply
 * the current time.
 */
#include "ui/startscreen/StartTimeTexts.h"

#include "ui/kit/AppLanguage.h"
#include "ui/startscreen/StartScreenText.h"

#include <QCoreApplication>
#include <QLocale>

namespace starttime {

namespace {

using startscreen::ts;

QLocale uiLocale()
{
    return QLocale(activeAppLanguage());
}

// Counts midnights passed, not spans of 24 hours: 23:50 to 00:10 is 1. A moment on a later date
// than now gives a negative number.
qint64 daysBetween(const QDateTime& when, const QDateTime& now)
{
    return when.toLocalTime().date().daysTo(now.toLocalTime().date());
}

} // namespace

QString relativeOpenedText(const QDateTime& when, const QDateTime& now)
{
    if (!when.isValid())
        return {};
    // Seconds are tested before dates, so 40 minutes across midnight is still "40 minutes ago". A
    // time in the future is negative and reads "just now".
    const qint64 s = when.secsTo(now);
    if (s < 90)
        return ts("just now");
    if (s < 3000)
        return ts("%1 minutes ago").arg((s + 30) / 60);
    if (s < 5400)
        return ts("an hour ago");
    const qint64 d = daysBetween(when, now);
    if (d < 1)
        return ts("%1 hours ago").arg((s + 1800) / 3600);
    if (d == 1)
        return ts("yesterday");
    const QLocale locale = uiLocale();
    // Stops at six days because a seventh would carry today's own weekday name.
    if (d <= 6)
        return ts("on %1").arg(locale.dayName(when.toLocalTime().date().dayOfWeek(), QLocale::LongFormat));
    // The date pattern is translated too, so a language can set its own order of day and month.
    return ts("on %1").arg(locale.toString(when.toLocalTime().date(), ts("MMM d")));
}

QString lastOpenedText(const QDateTime& when, const QDateTime& now)
{
    if (!when.isValid())
        return {};
    const QLocale locale = uiLocale();
    const QString time = locale.toString(when.toLocalTime().time(), QLocale::ShortFormat);
    const qint64 d = daysBetween(when, now);
    if (d == 0)
        return ts("Last opened today, %1").arg(time);
    if (d == 1)
        return ts("Last opened yesterday, %1").arg(time);
    return ts("Last opened %1").arg(locale.toString(when.toLocalTime().date(), ts("MMM d")));
}

QString shortDayText(const QDateTime& when, const QDateTime& now)
{
    if (!when.isValid())
        return {};
    const qint64 d = daysBetween(when, now);
    if (d == 0)
        return ts("Today");
    if (d == 1)
        return ts("Yesterday");
    const QLocale locale = uiLocale();
    // Without d > 1 a future date, whose d is negative, would pass the second test and show as a
    // bare weekday.
    if (d > 1 && d <= 6)
        return locale.dayName(when.toLocalTime().date().dayOfWeek(), QLocale::ShortFormat);
    return locale.toString(when.toLocalTime().date(), ts("MMM d"));
}

QString dayAndTimeText(const QDateTime& when, const QDateTime& now)
{
    if (!when.isValid())
        return {};
    const QDateTime local = when.toLocalTime();
    const QString time = local.toString(QStringLiteral("HH:mm"));
    const qint64 d = daysBetween(when, now);
    if (d == 0)
        return ts("Today %1").arg(time);
    if (d == 1)
        return ts("Yesterday %1").arg(time);
    const QLocale locale = uiLocale();
    // Compares calendar years, not distance: 30 December seen on 2 January shows its year, though
    // only three days have passed.
    if (local.date().year() == now.toLocalTime().date().year())
        return locale.toString(local.date(), ts("MMM d"));
    return locale.toString(local.date(), ts("MMM d, yyyy"));
}

QString recoveryTimeText(const QDateTime& when, const QDateTime& now)
{
    if (!when.isValid())
        return {};
    const QDateTime local = when.toLocalTime();
    const QString time = local.toString(QStringLiteral("HH:mm"));
    const qint64 d = daysBetween(when, now);
    if (d == 0)
        return QStringLiteral("Today %1").arg(time);
    if (d == 1)
        return QStringLiteral("Yesterday %1").arg(time);
    // Fixed to English whatever the app language, matching the untranslated words above; gives for
    // example "Tue 4 Mar, 09:05".
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(local, QStringLiteral("ddd d MMM, HH:mm"));
}

// Each of these reads the clock anew; pass one shared now to the longer forms when several texts
// must agree around midnight.
QString relativeOpenedText(const QDateTime& when) { return relativeOpenedText(when, QDateTime::currentDateTime()); }
QString lastOpenedText(const QDateTime& when) { return lastOpenedText(when, QDateTime::currentDateTime()); }
QString shortDayText(const QDateTime& when) { return shortDayText(when, QDateTime::currentDateTime()); }
QString dayAndTimeText(const QDateTime& when) { return dayAndTimeText(when, QDateTime::currentDateTime()); }
QString recoveryTimeText(const QDateTime& when) { return recoveryTimeText(when, QDateTime::currentDateTime()); }

} // namespace starttime
