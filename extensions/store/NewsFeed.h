#pragma once

// The news feed: a plain JSON document on the maker's site, read into a
// record, and the rules for which links and pictures the panel may use.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QByteArray;

namespace newsfeed {

struct Item
{
    QString title;
    QString meta;
    QString url;
};

struct Section
{
    QString title;
    QString topic;
    QString summary;
    QString url;
    QString image;
    QString badge;
    QColor tint;
    QList<Item> items;
};

struct Feed
{
    bool ok = false;
    QString title = QStringLiteral("Morvellan News");
    QString intro;
    QString channel;
    QStringList topics;
    QList<Section> sections;
};

/** Reads the feed. Ok only for an object of "version" 1 (absent or not a whole
    number counts as 1) with a non-empty "sections" array; anything else gives
    a record that is not ok. */
Feed readFeed(const QByteArray& json);

/** MORVELLAN_NEWS_URL when set and not empty, else the address this build
    was configured with (empty when none). */
QUrl newsUrl();

/** The name of the news site in the panel's texts. */
QString siteName();

/** Whether `link` is on the news address's own site (see the body for the rule). */
bool onFeedSite(const QUrl& link);

/** Whether the panel may open `link`: the feed's own site, or the video
    service over https. */
bool linkAllowed(const QUrl& link);

} // namespace newsfeed
