/*
 * Reads hints from a name with patterns that are compiled once and then shared. The order matters:
 * a bare number counts as tempo only once the name is known to be a loop, and a tempo found makes
 * the sound a loop.
 */
#include "ui/browser/library/NameHints.h"

#include <QRegularExpression>

namespace userlib {

NameHints readNameHints(const QString& name)
{
    // The look-behind stops "1120bpm" from being read as 120.
    static const QRegularExpression withUnit(QStringLiteral("(?<![0-9])([6-9][0-9]|1[0-9]{2}|200)\\s*bpm"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bare(QStringLiteral("(?:^|[_\\-\\s])([6-9][0-9]|1[0-9]{2}|200)(?:$|[_\\-\\s.])"));
    static const QRegularExpression key(QStringLiteral("(?:^|[_\\-\\s])([A-G][#b]?)(maj|min|m)(?:$|[_\\-\\s.])"));

    NameHints hints;
    if (const QRegularExpressionMatch m = withUnit.match(name); m.hasMatch())
        hints.bpm = m.captured(1).toInt();
    hints.isLoop = name.contains(QLatin1String("loop"), Qt::CaseInsensitive);
    if (hints.isLoop && hints.bpm == 0)
        if (const QRegularExpressionMatch m = bare.match(name); m.hasMatch())
            hints.bpm = m.captured(1).toInt();
    if (hints.bpm > 0)
        hints.isLoop = true;
    // Case matters here: "Pad_Am_90bpm" yields A and m, thus "A minor".
    if (const QRegularExpressionMatch m = key.match(name); m.hasMatch())
        hints.key = m.captured(1) + (m.captured(2) == QLatin1String("maj") ? QStringLiteral(" major")
                                                                          : QStringLiteral(" minor"));
    return hints;
}

} // namespace userlib
