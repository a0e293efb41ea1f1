/*
 * Tests the obstacles in a fixed order and returns the text for the first one found, so plug-ins
 * are looked at just for a linked clip whose pattern exists.
 */
#include "ui/audiotools/BounceLinks.h"

namespace audiotools {

QString bounceBlocker(const QString& bounceOfPattern, bool patternExists, const QStringList& needs,
                      const QStringList& loaded)
{
    if (bounceOfPattern.isEmpty())
        return QStringLiteral("This clip is not linked to a pattern");
    if (!patternExists)
        return QStringLiteral("The pattern it was rendered from is no longer in this project");
    QStringList missing;
    // Keeps the order and spelling of needs, for example "Needs A, B, which is not loaded here".
    for (const QString& name : needs)
        if (!loaded.contains(name, Qt::CaseInsensitive))
            missing << name;
    if (!missing.isEmpty())
        return QStringLiteral("Needs %1, which is not loaded here").arg(missing.join(QStringLiteral(", ")));
    return {};
}

} // namespace audiotools
