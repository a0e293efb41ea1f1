/*
 * Turns a recorded session and its report into one plain text for people to read. The record
 * supplies the version, times, exception, open context and notes, while the report is used only
 * for the title line. Times in the list of actions are counted from the session's end, and the
 * record itself is not changed.
 */
#include "services/crash/Blackbox.h"
#include "services/crash/CrashHandling.h"
#include "services/crash/CrashReports.h"

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <vector>

namespace crashreports {

QString reportText(const blackbox::Session& session, const QJsonObject& report)
{
    const blackbox::Record& r = session.record();
    const qint64 end = session.endMs;
    QStringList lines;
    // A text that fills its array may have no terminator, so strnlen bounds the read.
    const QString version = QString::fromLatin1(r.versionText, int(strnlen(r.versionText, sizeof r.versionText)));
    lines << QStringLiteral("Morvellan %1 (build %2)").arg(version, QString::number(r.build));
    // 90000 ms are shown as 1.5 min.
    lines << QStringLiteral("Session: %1  ->  %2  (%3 min)")
                 .arg(blackbox::formatTime(r.startMs), blackbox::formatTime(end),
                      QString::number(double(end - r.startMs) / 60000.0, 'f', 1));
    lines << QStringLiteral("How it ended: %1").arg(reportTitle(report));
    if (r.state == blackbox::SessionCrashed) {
        const QString module = QString::fromLocal8Bit(r.module, int(strnlen(r.module, sizeof r.module)));
        // The texts are put in by a single arg() call, so a "%1" inside a module name is not taken
        // for a placeholder. Code 11 prints as 0x0000000b.
        lines << QStringLiteral("Exception: %1 (code 0x%2) at 0x%3, %4+0x%5")
                     .arg(crash::exceptionName(r.exceptionCode),
                          QStringLiteral("%1").arg(r.exceptionCode, 8, 16, QLatin1Char('0')),
                          QString::number(qulonglong(r.exceptionAddress), 16),
                          module.isEmpty() ? QStringLiteral("?") : module,
                          QString::number(qulonglong(r.faultOffset), 16));
    }
    if (r.stallCount != 0)
        lines << QStringLiteral("UI stalls this session: %1 (longest %2 s)").arg(r.stallCount).arg(r.longestStallSeconds);
    lines << QString();
    lines << QStringLiteral("--- What was open (as of %1) ---").arg(blackbox::formatTime(r.contextMs));
    // The recorded length is capped at the buffer size, so a wrong value cannot lead the read past
    // its end.
    const uint32_t length = std::min(r.contextLength, blackbox::kContextBytes);
    lines << (length == 0 ? QStringLiteral("(no context recorded)") : QString::fromUtf8(r.context, int(length)));
    lines << QString();
    lines << QStringLiteral("--- Last actions, oldest first (seconds before the end; [ui] = GUI thread) ---");

    std::vector<const blackbox::NoteSlot*> entries;
    for (const blackbox::NoteSlot& slot : r.notes)
        if (slot.timeMs > 0)
            entries.push_back(&slot);
    // The position of a slot says nothing certain about its age, so the sequence number sets the
    // order.
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->sequence < b->sequence; });
    for (const blackbox::NoteSlot* slot : entries) {
        // Both labels are seven characters wide to keep the columns straight. Thread 123456
        // becomes [t3456], so two threads can share a label.
        const QString thread = slot->thread == r.uiThread
            ? QStringLiteral("[ui]   ")
            : QStringLiteral("[t%1]").arg(slot->thread % 10000, 4, 10, QLatin1Char('0'));
        // A note made 1500 ms before the end shows as -1.50, padded to nine characters.
        lines << QStringLiteral("%1  %2  %3")
                     .arg(QStringLiteral("%1").arg(double(slot->timeMs - end) / 1000.0, 9, 'f', 2), thread,
                          QString::fromUtf8(slot->text, int(strnlen(slot->text, sizeof slot->text))));
    }
    if (entries.empty())
        lines << QStringLiteral("(none)");
    return lines.join(QLatin1Char('\n'));
}

} // namespace crashreports
