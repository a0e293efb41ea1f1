/*
 * Holds the address rule and the request builders, which are separate steps: no builder calls
 * acceptableFeedUrl(), so whoever makes a request applies the rule to its address first.
 */
#include "extensions/updates/FeedRequests.h"

#include "app/core/SettingsStore.h"
#include "extensions/updates/UpdateManifest.h"

#include <QSysInfo>

bool acceptableFeedUrl(const QUrl& url)
{
    if (!url.isValid())
        return false;
    // QUrl::host() returns an IPv6 host without its square brackets, which is why the plain "::1"
    // below can match.
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // The whole host is compared, so plain http to "localhost.example" is refused.
    return scheme == QLatin1String("http")
        && (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1"));
}

namespace net {

QNetworkRequest makeRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Morvellan"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

QString versionedUserAgent()
{
    return QStringLiteral("Morvellan/%1 (build %2; %3; %4)")
        .arg(app::versionString())
        .arg(upd::kOwnBuild)
        .arg(QLatin1String(upd::kPlatform), QSysInfo::prettyProductName());
}

QNetworkRequest makeUpdateRequest(const QUrl& url)
{
    QNetworkRequest request = makeRequest(url);
    // setHeader() replaces the value makeRequest() set, so a single User-Agent goes out.
    request.setHeader(QNetworkRequest::UserAgentHeader, versionedUserAgent());
    return request;
}

} // namespace net
