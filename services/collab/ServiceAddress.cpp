/*
 * Builds the service's address and the public links from one setting, read anew on each call, so a
 * changed address takes effect at once.
 */
#include "services/collab/ServiceAddress.h"

#include <QSettings>

namespace collab {

QString serviceBaseUrl()
{
    QString base = QSettings().value(QStringLiteral("sharing/serviceUrl"), QStringLiteral("https://share.morvellan.app"))
                       .toString()
                       .trimmed();
    // Paths are appended with their own leading slash, so one left here would double it.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString shareLinkUrl(const QString& id)
{
    return serviceBaseUrl() + QStringLiteral("/p/") + id;
}

} // namespace collab

namespace libshare {

QString packShareUrl(const QString& id)
{
    return collab::serviceBaseUrl() + QStringLiteral("/l/") + id;
}

} // namespace libshare
