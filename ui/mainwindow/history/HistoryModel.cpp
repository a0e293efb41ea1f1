/*
 * Turns the undo stack, the project file's time and the kept versions into a plain snapshot for
 * the popup, and words ages and undo moves as text. The snapshot is built from scratch on each
 * call, while the step notes remember the last index and so must be told of each move.
 */
#include "ui/mainwindow/history/HistoryModel.h"

#include "services/crash/Blackbox.h"

#include <QLocale>
#include <QUndoStack>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

QString ageText(const QDateTime& time, const QDateTime& now)
{
    if (!time.isValid())
        return {};
    // A time in the future counts as 0 s and reads "just now". The minutes are tested before the
    // day, so 23:50 seen at 00:30 gives "40 min ago", not "yesterday".
    const qint64 s = std::max<qint64>(0, time.secsTo(now));
    const QLocale english(QLocale::English);
    if (s <= 59)
        return QStringLiteral("just now");
    if (s < 3600)
        return QStringLiteral("%1 min ago").arg(s / 60);
    const QDate day = time.date();
    if (day == now.date())
        return QStringLiteral("%1 h ago").arg(s / 3600);
    if (day == now.date().addDays(-1))
        return QStringLiteral("yesterday %1").arg(time.toString(QStringLiteral("HH:mm")));
    if (day.year() == now.date().year())
        return english.toString(time, QStringLiteral("MMM d"));
    return english.toString(time, QStringLiteral("MMM d, yyyy"));
}

namespace historypopup {

Model buildModel(const ModelInputs& in)
{
    Model m;
    m.hasFile = !in.projectPath.isEmpty();
    const QUndoStack* stack = in.stack;
    m.unsaved = in.forcedUnsaved || (stack && !stack->isClean());
    // The clean index is -1 when undo and redo can no longer reach the saved state; the count then
    // stays at -1, for unknown.
    if (stack && stack->cleanIndex() >= 0)
        m.changesSinceSave = std::abs(stack->cleanIndex() - stack->index());
    if (m.hasFile) {
        m.savedText = QStringLiteral("Saved %1").arg(ageText(in.fileTime, in.now));
        m.versions = in.versions.mid(0, 3);
        m.versionCount = int(in.versions.size());
    }
    if (stack) {
        const int i = stack->index();
        const int n = stack->count();
        // At most two undone steps are listed, the farther first, then up to eight applied ones
        // from the newest down. With index 12 of 15, positions 13 and 12 are followed by 11 to 4,
        // which leaves 4 earlier steps.
        for (int k = std::min(i + 1, n - 1); k >= i; --k)
            if (k >= 0 && k < n)
                m.steps.append({ stack->text(k), k + 1, 2 });
        int shown = 0;
        for (int k = i - 1; k >= 0 && shown < 8; --k, ++shown)
            m.steps.append({ stack->text(k), k + 1, k == i - 1 ? 1 : 0 });
        m.earlierCount = std::max(0, i - shown);
    }
    m.versionsShortcut = in.versionsShortcut;
    return m;
}

void closeThenRun(QWidget* popup, const std::function<void()>& action)
{
    // The action may be a member of the popup, so it is copied before closing can destroy it.
    const std::function<void()> copy = action;
    if (popup)
        popup->close();
    if (copy)
        copy();
}

} // namespace historypopup

QStringList UndoStepNotes::linesFor(const QUndoStack* stack, int k)
{
    const int last = lastIndex;
    lastIndex = k;
    auto text = [stack](int step) {
        return stack && step >= 0 && step < stack->count() ? stack->text(step) : QString();
    };
    QStringList lines;
    if (k > last) {
        // The cap keeps the steps nearest the new index. A move from 3 to 5 notes steps 3 and 4 as
        // redone; the way back notes 4, then 3, as undone.
        for (int step = std::max(last, k - kMaxLines); step < k; ++step)
            lines << QStringLiteral("%1 %2").arg(QStringLiteral("edit/redo:"), text(step));
    } else if (k < last) {
        for (int step = std::min(last - 1, k + kMaxLines - 1); step >= k; --step)
            lines << QStringLiteral("%1 %2").arg(QStringLiteral("undo:"), text(step));
    }
    return lines;
}

void UndoStepNotes::note(const QUndoStack* stack, int k)
{
    // Runs even when nothing is recorded, so the remembered index is right once recording begins.
    const QStringList lines = linesFor(stack, k);
    if (!blackbox::record())
        return;
    for (const QString& line : lines)
        blackbox::note("%s", line.toUtf8().constData());
}
