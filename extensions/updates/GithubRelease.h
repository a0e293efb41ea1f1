#pragma once
// What the user typed as a GitHub release, GitHub's release answer read down to
// the one package file to download, the address it is asked at and the texts
// its refusals are reported with. Pure.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace extstore {

struct GithubLink
{
    bool ok = false;
    QString owner;
    QString repo;
    QString tag;   // empty: the latest release
    QString asset; // the file a download link names, else empty
    QString error;
};

/** "owner/repo", "owner/repo@tag" or a GitHub release link (tag, download or latest). */
GithubLink parseGithubLink(const QString& text);

} // namespace extstore

namespace upd {

struct GithubRelease
{
    bool ok = false;
    QString tag;
    QString assetName;
    QString error;
    QUrl url;
    qint64 size = 0;
};

/** The package to download from a release answer: the asset called `wantedAsset`,
    or with that empty the one ".mvpkg" file (any case); https, 1 byte to 64 MiB. */
GithubRelease readGithubRelease(const QByteArray& body, const QString& wantedAsset);

/** The API root: MORVELLAN_GITHUB_API when set and not empty, else the public one; no trailing "/".
    Empty when the variable names an address other than https or http to this machine. */
QString githubApiBase();

/** The release's address under the API root ("latest" for an empty tag, the tag
    percent-encoded); empty when the root is refused. */
QUrl githubReleaseUrl(const QString& owner, const QString& repo, const QString& tag);

/** The text of a failed lookup: by HTTP status (403/429, 404), else the reply's error text. */
QString githubRefusal(int httpStatus, const QString& errorText, const QString& owner, const QString& repo,
                      const QString& tag);

} // namespace upd
