/*
 * Asks for the "tray" markup in its rest state, repeating one inset for all four sides: 8 becomes
 * "8,8,8,8".
 */
#include "ui/skin/TransportSkinMarkup.h"

#include "ui/theme/control_kit.h"

QString transportSkinMarkup(const QString& selector, const QString& styleName, int inset)
{
    const QString edges = QStringLiteral("%1,%1,%1,%1").arg(inset);
    return expandSkinMarkup("tray", selector, QString(), edges, { { QString(), QStringLiteral("rest") } },
                            QStringLiteral("style=%1").arg(styleName), QString(), QString());
}
