/*
 * Measures consecutive steps with a single timer and passes the slow ones to the start-up timing
 * marks.
 */
#include "services/diag/TimingScope.h"

#include "plugins/scan/TimingMarks.h"

#include <QStandardPaths>

#include <utility>

namespace startup {

QString startupTimingLogPath()
{
    const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return generic.isEmpty() ? QString() : generic + QStringLiteral("/Morvellan/startup-timing.log");
}

TimingScope::TimingScope(QString name, int thresholdMs) : m_name(std::move(name)), m_thresholdMs(thresholdMs)
{
    m_step.start();
}

void TimingScope::mark(const QString& step)
{
    // restart reads and resets in one go, so a step under the threshold is not added to the next:
    // at 50 ms, steps of 30 and 40 leave no mark.
    const qint64 took = m_step.restart();
    if (took < m_thresholdMs)
        return;
    pluginscan::addStartupTimingMark(
        QStringLiteral("%1.%2=%3ms@%4").arg(m_name, step).arg(took).arg(pluginscan::appElapsedMs()));
}

} // namespace startup
