#pragma once
// The address rule of every feed and of every download a feed names, and the
// requests they are fetched with. GUI thread.

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

/** True for a valid https address with a host, or http to this machine
    ("localhost", "127.0.0.1", "::1"). */
bool acceptableFeedUrl(const QUrl& url);

namespace net {

/** A request with the User-Agent "Morvellan" that follows redirects except to a less safe scheme. */
QNetworkRequest makeRequest(const QUrl& url);

/** "Morvellan/<version> (build <n>; <platform>; <system>)" */
QString versionedUserAgent();

/** makeRequest with the versioned User-Agent. */
QNetworkRequest makeUpdateRequest(const QUrl& url);

} // namespace net
