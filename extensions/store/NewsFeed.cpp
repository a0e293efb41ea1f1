/*
 * Turns the bytes of a JSON feed into a Feed record and decides which addresses count as part of
 * the news site. readFeed does no networking and returns a record with ok false when the document
 * is refused, so callers test ok before using the rest. The link rules compare against newsUrl,
 * which is worked out anew on each call: onFeedSite is the narrow rule, and linkAllowed widens it
 * by a few video hosts. No state is kept between calls.
 */
#include "extensions/store/NewsFeed.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#ifndef MORVELLAN_NEWS_DEFAULT_URL
#define MORVELLAN_NEWS_DEFAULT_URL ""
#endif

namespace newsfeed {

namespace {

QString text(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString();
}

QString withoutWww(const QString& host)
{
    const QString lower = host.toLower();
    return lower.startsWith(QLatin1String("www.")) ? lower.mid(4) : lower;
}

} // namespace

Feed readFeed(const QByteArray& json)
{
    Feed feed;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return feed;
    const QJsonObject root = doc.object();
    // A version that is missing or not a whole number counts as 1.
    const QJsonValue version = root.value(QLatin1String("version"));
    // A version of 2 is refused, while 1.5 or the string "2" passes as 1.
    if (version.isDouble() && std::floor(version.toDouble()) == version.toDouble() && version.toDouble() != 1.0)
        return feed;
    const QJsonArray sections = root.value(QLatin1String("sections")).toArray();
    if (sections.isEmpty())
        return feed;

    if (root.value(QLatin1String("title")).isString())
        feed.title = text(root, "title");
    feed.intro = text(root, "intro");
    feed.channel = text(root, "channel");
    for (const QJsonValue& topic : root.value(QLatin1String("topics")).toArray())
        if (!topic.toString().isEmpty())
            feed.topics << topic.toString();
    for (const QJsonValue& value : sections) {
        const QJsonObject s = value.toObject();
        // Untitled sections are dropped without failing the feed: ok is still set when none is
        // left.
        if (!value.isObject() || text(s, "title").isEmpty())
            continue;
        Section section;
        section.title = text(s, "title");
        section.topic = text(s, "topic");
        section.summary = text(s, "summary");
        section.url = text(s, "url");
        section.image = text(s, "image");
        section.badge = text(s, "badge");
        // A missing or unreadable colour gives an invalid QColor, which Picture replaces with the
        // highlight colour.
        section.tint = QColor(text(s, "tint"));
        for (const QJsonValue& itemValue : s.value(QLatin1String("items")).toArray()) {
            const QJsonObject i = itemValue.toObject();
            if (itemValue.isObject() && !text(i, "title").isEmpty())
                section.items.append({ text(i, "title"), text(i, "meta"), text(i, "url") });
        }
        feed.sections.append(section);
    }
    feed.ok = true;
    return feed;
}

QUrl newsUrl()
{
    const QByteArray env = qgetenv("MORVELLAN_NEWS_URL");
    if (!env.isEmpty())
        return QUrl(QString::fromUtf8(env));
    return QUrl(QStringLiteral(MORVELLAN_NEWS_DEFAULT_URL));
}

QString siteName()
{
    const QUrl url = newsUrl();
    return url.host().isEmpty() ? QStringLiteral("the news site") : withoutWww(url.host());
}

bool onFeedSite(const QUrl& link)
{
    const QUrl news = newsUrl();
    if (news.scheme() == QLatin1String("file"))
        return link.scheme() == QLatin1String("file");
    if (!link.isValid() || link.host().isEmpty() || news.host().isEmpty())
        return false;
    if (withoutWww(link.host()) != withoutWww(news.host()))
        return false;
    // Plain http passes only when the news address is itself http.
    return link.scheme() == QLatin1String("https")
        || (link.scheme() == QLatin1String("http") && news.scheme() == QLatin1String("http"));
}

bool linkAllowed(const QUrl& link)
{
    if (onFeedSite(link))
        return true;
    if (link.scheme() != QLatin1String("https"))
        return false;
    // The whole host is compared, so a name that merely ends in youtube.com does not match.
    const QString host = link.host(QUrl::FullyDecoded).toLower();
    return host == QLatin1String("youtube.com") || host == QLatin1String("www.youtube.com")
        || host == QLatin1String("youtu.be");
}

} // namespace newsfeed
