/*
 * Turns typed text into a release's owner, repository, tag and asset, builds the API address for
 * it, and reads the answer down to one downloadable package. The parts found by parseGithubLink()
 * have the form githubReleaseUrl() takes, and its asset name has the form readGithubRelease()
 * expects as wantedAsset, where empty means no particular file. Both readers return a value whose
 * ok is set only at the very end, so any early return is a refusal with its text in error. No
 * network access happens here.
 */
#include "extensions/updates/GithubRelease.h"

#include "extensions/updates/FeedRequests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace extstore {

// Strips scheme and host, splits the rest at "/", then checks the collected parts with one
// pattern. "a/b/releases/tag/v1" gives owner "a", repo "b" and tag "v1". Callers must test ok,
// since some refusals leave owner and repo filled in.
GithubLink parseGithubLink(const QString& text)
{
    GithubLink link;
    const QString notALink = QStringLiteral("That is not an owner/repo or a GitHub release link.");
    const QString notARelease = QStringLiteral("That GitHub link is not a release.");
    QString t = text.trimmed();
    if (t.isEmpty()) {
        link.error = QStringLiteral("Type owner/repo or paste a GitHub release link.");
        return link;
    }
    for (const QLatin1String prefix : { QLatin1String("https://"), QLatin1String("http://"), QLatin1String("www.") })
        if (t.startsWith(prefix, Qt::CaseInsensitive))
            t.remove(0, prefix.size());
    // Without the GitHub host, a dot in the first part is taken for another site's name, as in
    // "example.com/a/b". No valid owner is lost, because the pattern below allows no dot there.
    if (t.startsWith(QLatin1String("github.com/"), Qt::CaseInsensitive))
        t.remove(0, 11);
    else if (t.section(QLatin1Char('/'), 0, 0).contains(QLatin1Char('.'))) {
        link.error = QStringLiteral("Only GitHub links can be installed this way.");
        return link;
    }
    // Cut before splitting, so that a query or fragment does not end up in the tag or asset name.
    t = t.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    const QStringList parts = t.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 2) {
        link.error = notALink;
        return link;
    }
    link.owner = parts[0];
    link.repo = parts[1];
    if (link.repo.endsWith(QLatin1String(".git")))
        link.repo.chop(4);
    // The short form names its tag after "@".
    if (parts.size() == 2 && link.repo.contains(QLatin1Char('@'))) {
        // Everything after the first "@" is the tag: "b@x@1" gives repo "b" and tag "x@1".
        link.tag = link.repo.section(QLatin1Char('@'), 1);
        link.repo = link.repo.section(QLatin1Char('@'), 0, 0);
    }
    // "releases" alone and "releases/latest" pass through with an empty tag, which stands for the
    // latest release; "releases/tag" without a name is refused.
    if (parts.size() >= 3) {
        if (parts[2] != QLatin1String("releases")) {
            link.error = notARelease;
            return link;
        }
        if (parts.size() >= 5 && parts[3] == QLatin1String("tag")) {
            link.tag = parts[4];
        } else if (parts.size() >= 6 && parts[3] == QLatin1String("download")) {
            link.tag = parts[4];
            link.asset = parts[5];
        } else if (parts.size() >= 4 && parts[3] != QLatin1String("latest")) {
            link.error = notARelease;
            return link;
        }
    }
    static const QRegularExpression source(
        QStringLiteral("^[A-Za-z0-9-]{1,39}/[A-Za-z0-9._-]{1,100}@\\S{1,128}$"));
    // The "x" fills in for an empty tag so that one pattern serves both cases; "a/b@" would fail
    // its demand for at least one character.
    const QString whole = QStringLiteral("%1/%2@%3").arg(link.owner, link.repo,
                                                         link.tag.isEmpty() ? QStringLiteral("x") : link.tag);
    // A repository of dots alone would climb out of the API path.
    const bool dotsOnly = link.repo == QLatin1String(".") || link.repo == QLatin1String("..");
    if (!source.match(whole).hasMatch() || dotsOnly) {
        // A fresh value keeps the parts that failed the check from reaching the caller.
        GithubLink refused;
        refused.error = notALink;
        return refused;
    }
    link.ok = true;
    return link;
}

} // namespace extstore

namespace upd {

namespace {

// 67108864 bytes, a limit that a double holds exactly, so the comparison below loses nothing.
constexpr qint64 kMaxPackageBytes = 64ll << 20;

GithubRelease refused(const QString& error)
{
    GithubRelease r;
    r.error = error;
    return r;
}

} // namespace

// Missing or wrongly typed JSON fields read as an empty array, an empty string or 0, so an
// incomplete answer ends in one of the refusals below. An error object without "assets", for
// example, is reported as having no matching file.
GithubRelease readGithubRelease(const QByteArray& body, const QString& wantedAsset)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject() || doc.object().isEmpty())
        return refused(QStringLiteral("GitHub's answer could not be read."));
    const QJsonObject release = doc.object();

    QList<QJsonObject> kept;
    for (const QJsonValue& v : release.value(QLatin1String("assets")).toArray()) {
        const QJsonObject asset = v.toObject();
        const QString name = asset.value(QLatin1String("name")).toString();
        // A named asset must match exactly, including letter case; only the search by extension
        // ignores case.
        const bool fits = wantedAsset.isEmpty() ? name.endsWith(QLatin1String(".mvpkg"), Qt::CaseInsensitive)
                                                : name == wantedAsset;
        if (fits)
            kept.append(asset);
    }
    if (kept.isEmpty())
        return refused(wantedAsset.isEmpty() ? QStringLiteral("That release has no .mvpkg file.")
                                             : QStringLiteral("That release has no file called %1.").arg(wantedAsset));
    if (kept.size() > 1) {
        QStringList names;
        for (const QJsonObject& asset : kept)
            names.append(asset.value(QLatin1String("name")).toString());
        return refused(QStringLiteral("That release has several packages (%1). Paste the link of the one you want.")
                           .arg(names.join(QLatin1String(", "))));
    }

    const QJsonObject& asset = kept.first();
    GithubRelease r;
    r.tag = release.value(QLatin1String("tag_name")).toString();
    r.assetName = asset.value(QLatin1String("name")).toString();
    // Strict mode makes a malformed address invalid instead of repairing it, and
    // acceptableFeedUrl() then refuses it.
    r.url = QUrl(asset.value(QLatin1String("browser_download_url")).toString(), QUrl::StrictMode);
    // A size that is missing or not a number becomes 0 and fails the range test; 67108864 passes,
    // 67108865 and 1.5 do not.
    const double size = asset.value(QLatin1String("size")).toDouble();
    if (!acceptableFeedUrl(r.url))
        return refused(QStringLiteral("The package's download address is not https."));
    // A fractional or out-of-range size is no size at all.
    if (!(size >= 1 && size <= double(kMaxPackageBytes)) || std::floor(size) != size)
        return refused(QStringLiteral("The package is too large to install."));
    r.size = qint64(size);
    r.ok = true;
    return r;
}

QString githubApiBase()
{
    QString base = qEnvironmentVariable("MORVELLAN_GITHUB_API");
    const bool fromEnvironment = !base.isEmpty();
    if (!fromEnvironment)
        base = QStringLiteral("https://api.github.com");
    // The paths appended later begin with "/", so a slash left here would be doubled.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (fromEnvironment && !acceptableFeedUrl(QUrl(base, QUrl::StrictMode)))
        return QString();
    return base;
}

QUrl githubReleaseUrl(const QString& owner, const QString& repo, const QString& tag)
{
    const QString base = githubApiBase();
    if (base.isEmpty())
        return QUrl();
    // Encoding keeps a tag inside one path segment: "v1/beta" becomes "v1%2Fbeta". The arguments
    // must go in through one arg() call, since a chained call would take the "%2" of an encoded
    // tag for a placeholder.
    const QString path = tag.isEmpty()
        ? QStringLiteral("/repos/%1/%2/releases/latest").arg(owner, repo)
        : QStringLiteral("/repos/%1/%2/releases/tags/%3")
              .arg(owner, repo, QString::fromLatin1(QUrl::toPercentEncoding(tag)));
    return QUrl(base + path);
}

QString githubRefusal(int httpStatus, const QString& errorText, const QString& owner, const QString& repo,
                      const QString& tag)
{
    if (httpStatus == 403 || httpStatus == 429)
        return QStringLiteral("GitHub refused the request for now (too many requests). Try again in a while.");
    if (httpStatus == 404)
        return QStringLiteral("GitHub has no release for %1/%2%3.")
            .arg(owner, repo, tag.isEmpty() ? QString() : QStringLiteral(" called ") + tag);
    // Also covers a lookup that got no HTTP status at all, where the error text is the only
    // information.
    return QStringLiteral("GitHub could not be reached (%1).").arg(errorText);
}

} // namespace upd
