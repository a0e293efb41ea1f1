#include "ui/skin/TransportSkinMarkup.h"

QString transportSkinMarkup(const QString&, const QString&, int)
{
    return QString();
}
