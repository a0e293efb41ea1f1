/*
 * Pulls 16-character ids out of links and pasted text, and gives an empty string when there is
 * none. Links in the program's own scheme are taken apart with QUrl in parseLink; pasted text is
 * trimmed and tried against patterns, the web form last. A web link counts only if servicePath
 * finds it on the current service address.
 */
#include "services/collab/Links.h"

#include "services/collab/ServiceAddress.h"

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

// The path of a web link on the service's scheme, host and port; empty otherwise.
QString servicePath(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QUrl base(collab::serviceBaseUrl(), QUrl::TolerantMode);
    // port() is -1 when no port is written, so two addresses without one compare equal.
    if (!url.isValid() || url.host().compare(base.host(), Qt::CaseInsensitive) != 0 || url.scheme() != base.scheme()
        || url.port() != base.port())
        return {};
    return url.path();
}

const QRegularExpression& bareId()
{
    static const QRegularExpression re(QStringLiteral("^[a-z2-9]{16}$"));
    return re;
}

} // namespace

QString projectIdFromText(const QString& raw)
{
    const QString text = raw.trimmed();
    if (bareId().match(text).hasMatch())
        return text;
    static const QRegularExpression custom(QStringLiteral("^morvellan://project/([a-z2-9]{16})/?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = custom.match(text);
    // The pattern ignores case, so the id is lower-cased to give the same form as a bare id.
    if (m.hasMatch())
        return m.captured(1).toLower();
    static const QRegularExpression web(QStringLiteral("^/p/([a-z2-9]{16})/?$"));
    const QRegularExpressionMatch w = web.match(servicePath(text));
    return w.hasMatch() ? w.captured(1) : QString();
}

QString packIdFromText(const QString& raw)
{
    const QString text = raw.trimmed();
    if (bareId().match(text).hasMatch())
        return text;
    // Only the first group is the id; "/info" and "/file" are matched and dropped.
    static const QRegularExpression web(QStringLiteral("^/l/([a-z2-9]{16})(/(info|file))?/?$"));
    const QRegularExpressionMatch w = web.match(servicePath(text));
    return w.hasMatch() ? w.captured(1) : QString();
}

QString parseProjectLink(const QString& text)
{
    return parseLink(text, QLatin1String("project"));
}

QString parsePackLink(const QString& text)
{
    return parseLink(text, QLatin1String("pack"));
}

} // namespace links
