/*
 * Formats and reads the text lines that carry a render's progress. The reader splits a line at
 * blanks into a phase and two numbers, then moves the job along a fixed scale: load covers 0 to
 * 0.35, settle 0.35 to 0.4 and render the rest. State stays in the job between calls, and taking
 * maxima keeps overallFraction from falling on a late line.
 */
#include "plugins/load/LoadProgress.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

QString clockText(double seconds)
{
    const std::int64_t s = seconds > 0.0 ? std::int64_t(seconds) : 0;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QByteArray renderLoadLine(int index, int total, const QString& name)
{
    return QByteArray("MORVELLAN_RENDER_PROGRESS load ") + QByteArray::number(index) + ' ' +
           QByteArray::number(total) + ' ' + name.toUtf8() + '\n';
}

namespace RenderProcess {

void onProgressLine(RenderJobProgress& job, const QString& line)
{
    const QStringList parts = line.split(QLatin1Char(' '));
    if (parts.size() < 4)
        return;
    const QString& phase = parts[1];
    const double a = parts[2].toDouble();
    const double b = parts[3].toDouble();
    const double e = b > 0.0 ? std::clamp(a / b, 0.0, 1.0) : 0.0;
    const double t = job.elapsedMs >= 0.0 ? job.elapsedMs : 0.0;

    if (phase == QLatin1String("load")) {
        // The bar counts the plug-in now loading, overallFraction only those before it: index 1 of
        // 4 shows 2/4 * 0.35 = 0.175 against 0.0875.
        const double l = std::clamp((a + 1.0) / std::max(b, 1.0), 0.0, 1.0) * 0.35;
        if (l > job.shownFraction + 1e-9) {
            job.shownFraction = l;
            job.lastAdvanceMs = t;
        }
        job.overallFraction = std::max(job.overallFraction, e * 0.35);
        // The name is what follows the fourth blank.
        int blanks = 0;
        // A name may itself contain blanks, so parts[4] could hold just its first word.
        qsizetype at = -1;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == QLatin1Char(' ') && ++blanks == 4) {
                at = i + 1;
                break;
            }
        }
        const QString name = at >= 0 ? line.mid(at).trimmed() : QString();
        const qint64 n = qint64(std::trunc(a)) + 1;
        const qint64 count = qint64(b);
        job.statusText = name.isEmpty() ? QStringLiteral("Loading plugins (%1 of %2)").arg(n).arg(count)
                                        : QStringLiteral("Loading plugins: %1 (%2 of %3)").arg(name).arg(n).arg(count);
    } else if (phase == QLatin1String("settle")) {
        job.overallFraction = std::max(job.overallFraction, 0.35 + e * 0.05);
        if (job.shownFraction < 0.4 - 1e-9) {
            job.shownFraction = 0.4;
            job.lastAdvanceMs = t;
        }
        job.statusText = QStringLiteral("Restoring each plugin's sound");
    } else if (phase == QLatin1String("render")) {
        // Half of the frames gives 0.4 + 0.5 * 0.6 = 0.7.
        const double m = std::max(job.overallFraction, 0.4 + e * 0.6);
        job.overallFraction = m;
        job.shownFraction = m;
        if (job.renderStartMs < 0.0)
            job.renderStartMs = t;
        job.renderFraction = e;
        const double rate = job.sampleRate > 0 ? double(job.sampleRate) : 44100.0;
        // Both numbers count sample frames here: 441000 at a rate of 44100 reads "0:10".
        job.statusText = QStringLiteral("Rendering %1 of %2").arg(clockText(a / rate), clockText(b / rate));
    }
}

} // namespace RenderProcess
