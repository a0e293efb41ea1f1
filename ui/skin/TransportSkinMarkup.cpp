#include "ui/mainwindow/TransportSkinMarkup.h"

QString transportSkinMarkup(const QString&, const QString&, int)
{
    return QString();
}
