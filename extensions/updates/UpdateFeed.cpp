/*
 * Finds the feed's address and turns the bytes it returns into one checked Manifest.
 * readUpdateFeed() verifies the signed envelope before it looks at the payload, then reads the
 * fields leniently and judges them afterwards: a missing or mistyped field becomes empty or zero,
 * and the checks refuse it where the update depends on it. The first failed check ends the reading
 * with an error text, so a caller gets either a complete release or a reason.
 */
#include "extensions/updates/UpdateFeed.h"

#include "extensions/updates/FeedRequests.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#ifndef MORVELLAN_UPDATE_HOST
#define MORVELLAN_UPDATE_HOST ""
#endif
#ifndef MORVELLAN_UPDATE_KEY
#define MORVELLAN_UPDATE_KEY ""
#endif

namespace upd {
namespace {

// The publisher's key; its hex comes from the build's settings (empty here, so
// only a key from the environment can be trusted, and only by a development copy).
const signedjson::KeyEntry kBuiltInKeys[] = {{"upd-2", MORVELLAN_UPDATE_KEY}};

// 2 GiB; a feed stating exactly this size is accepted, one byte more is refused.
constexpr std::int64_t kLargestInstaller = 2147483648LL;

QString text(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Returns 0 for a missing, non-numeric or out-of-range value, and cuts fractions: 23.9 gives 23.
// The bound is tested before the cast because converting a double that does not fit an int is
// undefined. A build of 0 is refused later, while a minBuild of 0 sets no lower limit.
int integer(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    return std::isfinite(d) && std::fabs(d) < 2147483647.0 ? int(d) : 0;
}

std::int64_t byteCount(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d < 0)
        return 0;
    // Clamped because a double beyond the 64-bit range cannot be converted; the clamped value
    // still exceeds kLargestInstaller and is refused.
    return d > 4.0e18 ? std::int64_t(4e18) : std::int64_t(d);
}

FeedResult refused(const QString& error)
{
    // ok keeps its default of false, which is what marks the result as a refusal.
    FeedResult r;
    r.error = error;
    return r;
}

} // namespace

QString feedUrl()
{
    const QString fromEnvironment = qEnvironmentVariable("MORVELLAN_UPDATE_URL");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString host = QStringLiteral(MORVELLAN_UPDATE_HOST);
    if (host.isEmpty())
        return {};
    return QStringLiteral("https://") + host + QStringLiteral("/beta-Kq3vRt8wXn_LpY2c/latest.json");
}

QString expandFeedTemplate(const QString& address, int build, const QString& version, const QString& channel,
                           const QString& platform)
{
    // Encoding turns "1.2 b" into "1.2%20b". It also encodes braces, so a text already inserted
    // cannot form a placeholder for a later replacement.
    const auto encoded = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
    QString out = address;
    out.replace(QLatin1String("{build}"), QString::number(build));
    out.replace(QLatin1String("{version}"), encoded(version));
    out.replace(QLatin1String("{channel}"), encoded(channel));
    out.replace(QLatin1String("{platform}"), encoded(platform));
    return out;
}

QList<signedjson::TrustedKey> builtInTrustedKeys()
{
    return signedjson::trustedKeys(kBuiltInKeys, int(std::size(kBuiltInKeys)), "MORVELLAN_UPDATE_EXTRA_KEY");
}

bool updatesConfigured()
{
    return !feedUrl().isEmpty() && !builtInTrustedKeys().isEmpty();
}

FeedResult readUpdateFeed(const QByteArray& bytes, const QUrl& replyUrl, const QList<signedjson::TrustedKey>& keys,
                          int ownBuild, const QString& channel, const QString& platform)
{
    Q_UNUSED(ownBuild);
    // Nothing from the payload is parsed until the envelope has been accepted with one of the
    // keys.
    const signedjson::Result envelope = signedjson::parse(bytes, keys, replyUrl);
    if (!envelope.ok)
        return refused(QStringLiteral("the update feed could not be trusted: ") + envelope.error);
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(envelope.payload, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return refused(QStringLiteral("the signed update description is not valid JSON"));
    const QJsonObject o = doc.object();
    const QJsonValue format = o.value(QLatin1String("format"));
    // The format must be the JSON number 1; the string "1" is refused as well.
    if (!format.isDouble() || format.toDouble() != 1.0)
        return refused(QStringLiteral("the update description is a newer format than this build understands"));
    if (text(o, "product") != QLatin1String("morvellan"))
        return refused(QStringLiteral("the update feed describes a different product"));

    Manifest m;
    m.build = integer(o, "build");
    m.version = text(o, "version");
    m.display = text(o, "display");
    m.channel = text(o, "channel");
    m.platform = text(o, "platform");
    m.published = text(o, "published");
    m.notes = text(o, "notes");
    m.size = byteCount(o, "size");
    m.sha256 = signedjson::decodeHex(text(o, "sha256").toLatin1());
    // Only a JSON true counts; the string "true" or the number 1 leaves the release optional.
    m.required = o.value(QLatin1String("required")).isBool() && o.value(QLatin1String("required")).toBool();
    m.minBuild = integer(o, "minBuild");
    m.keyId = envelope.keyId;
    if (m.display.isEmpty())
        m.display = m.version;

    if (m.platform != platform)
        return refused(QStringLiteral("the update is for %1, not %2").arg(m.platform, platform));
    if (m.channel != channel)
        return refused(QStringLiteral("the update is for the %1 channel, not %2").arg(m.channel, channel));
    if (m.build < 1)
        return refused(QStringLiteral("the update description has no build number"));
    if (m.size < 1 || m.size > kLargestInstaller)
        return refused(QStringLiteral("the update description has an implausible size"));
    // SHA-256 is 32 bytes, so the feed must give 64 hex digits; a missing digest fails here too.
    if (m.sha256.size() != 32)
        return refused(QStringLiteral("the update description has no valid SHA-256"));
    const QString address = text(o, "url");
    // A relative address such as "setup.exe" is looked up in the feed's own folder. An empty one
    // would resolve to the feed itself, hence the separate test for it below.
    m.url = replyUrl.resolved(QUrl(address));
    if (address.isEmpty() || !acceptableFeedUrl(m.url))
        return refused(QStringLiteral("the update's download address is not https"));

    FeedResult r;
    r.ok = true;
    r.manifest = m;
    return r;
}

} // namespace upd
