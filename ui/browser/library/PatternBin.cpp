/*
 * Formats the pattern bin's texts. patternPropertiesText collects a clip's values and the caller's
 * facts into HTML lines, using formatClockTime for its start and length. Names are escaped, since
 * they may contain characters that HTML would read as markup.
 */
#include "ui/browser/library/PatternBin.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace patternbin {

QString formatClockTime(double seconds)
{
    // Rounding to hundredths before splitting lets carries work: 59.999 becomes 6000 and prints
    // "1:00.00". Likewise 75.5 gives 7550 and "1:15.50".
    qint64 n = std::llround(seconds * 100.0);
    if (n < 1)
        n = 0;
    return QStringLiteral("%1:%2.%3")
        .arg(n / 6000)
        .arg((n / 100) % 60, 2, 10, QLatin1Char('0'))
        .arg(n % 100, 2, 10, QLatin1Char('0'));
}

QString patternPropertiesText(const morvellan::ClipData* clip, const PropertiesFacts& facts)
{
    if (!clip)
        return {};
    QString instrument = facts.instrument;
    if (instrument.isEmpty())
        instrument = QStringLiteral("None");
    // A 6/8 metre has 3 quarters per bar, so 12 beats make 4 bars. A denominator of zero or less
    // falls back to 4 quarters, and the lower limit below prevents division by zero.
    const double quartersPerBar = facts.metreDenominator > 0 ? facts.metreNumerator * 4.0 / facts.metreDenominator : 4.0;
    const double bars = clip->patternBeats / std::max(quartersPerBar, 0.25);
    const QString name = clip->name.isEmpty() ? QStringLiteral("(unnamed)") : clip->name.toHtmlEscaped();
    // A clip without a pattern id stands for itself, whatever count was passed.
    const int placed = clip->patternId.isEmpty() ? 1 : std::max(1, facts.placed);
    QString text = QStringLiteral("<b>%1</b><hr>").arg(name);
    // The pattern's name is shown only where it adds something to the clip's own.
    if (!facts.patternName.isEmpty() && facts.patternName != clip->name)
        text += QStringLiteral("Pattern: %1<br>").arg(facts.patternName.toHtmlEscaped());
    text += QStringLiteral("Instrument: %1<br>").arg(instrument.toHtmlEscaped());
    text += QStringLiteral("Track: %1<br>").arg(clip->trackIndex + 1);
    text += QStringLiteral("Starts at: %1<br>").arg(formatClockTime(clip->timelinePositionSeconds));
    text += QStringLiteral("Length: %1 bar%2 (%3 steps, %4)<br>")
                .arg(QString::number(bars, 'g', 4), qFuzzyCompare(bars, 1.0) ? QString() : QStringLiteral("s"))
                .arg(clip->patternSteps)
                .arg(formatClockTime(clip->clipLengthSeconds));
    text += QStringLiteral("Notes: %1<br>").arg(clip->midiNotes.size());
    if (!clip->stepLanes.isEmpty())
        text += QStringLiteral("Step lanes: %1<br>").arg(clip->stepLanes.size());
    text += QStringLiteral("Placed: %1 time%2<br>").arg(placed).arg(placed == 1 ? QString() : QStringLiteral("s"));
    text += QStringLiteral("Loops: %1<br>Muted: %2")
                .arg(clip->patternLoops ? QStringLiteral("yes") : QStringLiteral("no"),
                     clip->isMuted ? QStringLiteral("yes") : QStringLiteral("no"));
    return text;
}

} // namespace patternbin
