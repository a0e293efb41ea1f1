#include "services/collab/Links.h"

#include <QRegularExpression>
#include <QUrl>

namespace links {
namespace {

QString parseLink(const QString& text, QLatin1String host)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("morvellan"), Qt::CaseInsensitive) != 0)
        return {};
    if (url.host(QUrl::FullyDecoded).compare(host, Qt::CaseInsensitive) != 0)
        return {};
    QString id = url.path(QUrl::FullyDecoded);
    while (id.startsWith(QLatin1Char('/')))
        id.remove(0, 1);
    while (id.endsWith(QLatin1Char('/')))
        id.chop(1);
    static const QRegularExpression pattern(QStringLiteral("^[a-z2-9]{16}$"));
    return pattern.match(id).hasMatch() ? id : QString();
}

} // namespace

QString parseProjectLink(const QString& text)
{
    return parseLink(text, QLatin1String("project"));
}

QString parsePackLink(const QString& text)
{
    return parseLink(text, QLatin1String("pack"));
}

} // namespace links
