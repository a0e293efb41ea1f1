#pragma once
// The update feed: its address, the keys it may be signed with, and the reader
// that turns a verified feed into one release. GUI thread; the reader is pure.

#include "extensions/updates/SignedJson.h"
#include "extensions/updates/UpdateManifest.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace upd {

/** MORVELLAN_UPDATE_URL when set and not empty; else the built-in address, which
    is empty when this build names no update host. */
QString feedUrl();

/** Replaces "{build}" with the number and "{version}", "{channel}",
    "{platform}" with their percent-encoded texts, in that order. */
QString expandFeedTemplate(const QString& address, int build, const QString& version, const QString& channel,
                           const QString& platform);

/** The built-in key table and MORVELLAN_UPDATE_EXTRA_KEY. */
QList<signedjson::TrustedKey> builtInTrustedKeys();

/** A feed address and at least one trusted key. */
bool updatesConfigured();

/** Verifies the envelope and checks the description (product, platform,
    channel, build, size, digest, a safe download address). */
FeedResult readUpdateFeed(const QByteArray& bytes, const QUrl& replyUrl, const QList<signedjson::TrustedKey>& keys,
                          int ownBuild, const QString& channel, const QString& platform);

} // namespace upd
