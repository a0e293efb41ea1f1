#pragma once
// The extension store behind the browser's shelf: the signed extension list,
// one download at a time into a private folder, and the install of the
// downloaded archive checked against what the list promised. Every end of a
// download reaches `finished` as one outcome. Not a QObject. [[ gui_thread ]]

#include "extensions/updates/FileDownload.h"
#include "extensions/updates/SignedJson.h"
#include "ui/browser/ExtensionLevels.h"
#include "ui/theme/PackageServices.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace extcat {

/** This build's number and scripting API level, against which entries are held. */
constexpr int kBuildNumber = 22;
constexpr int kApiLevel = 14;

struct Entry
{
    QString id;
    QString name;
    QString version;
    bool code = false;
    int apiLevel = 0;
    QStringList permissions;
    QStringList provides;
    QString blurb;
    QString author;
    qint64 size = 0;
    QByteArray sha256;   // 32 bytes
    QUrl url;            // resolved against the list's address
    QByteArray thumb;    // picture bytes
    int minBuild = 0;
    bool community = false; // tier "community"; false for "reviewed"
    QString source;      // "owner/repo@tag" on GitHub
    QString category;
    bool featured = false;
    int featuredRank = 0; // the number given as "featured", 1000 for true, else 0

    /** 0 not installed, 1 installed and current, 2 update, 3 cannot be installed in this build. */
    int installState(const Packages::PackageList& packages) const;
    /** The source's text before its first "/", empty when that is not at position 1 or later. */
    QString owner() const;
};

} // namespace extcat

namespace extstore {

using Confirm = std::function<bool(const Packages::Package& package, const QString& note)>;

class Store
{
public:
    explicit Store(QObject* parent);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    std::function<void()> changed;
    std::function<void(const QString& id, double fraction)> progress;
    std::function<void(const QString& id, const Outcome& outcome)> finished;
    Confirm confirm;

    QObject* parent = nullptr;
    QNetworkAccessManager* network = nullptr;
    FileDownload download;
    QPointer<QNetworkReply> listReply;
    QList<extcat::Entry> entries;
    bool loaded = false;
    QString error;
    QString errorDetail;
    QString currentId;
    Expect expect;
    QPointer<QNetworkReply> releaseReply;
    bool linkRunning = false;
    QString linkOwner, linkRepo, linkTag, linkAssetName, linkAssetUrl;
    QString archivePath;

    void fetchList(bool force);
    /** Claims the download slot for `id`; a busy slot finishes `id` at once. */
    bool beginDownload(const QString& id);
    /** Ends the running download with an outcome that carries only the error. */
    void failDownload(const QString& message);

    /** GitHub's answer to the running release lookup; other replies are only deleted. */
    void onGithubReply(QNetworkReply* reply, const QString& tag, const QString& asset);

private:
    void listFinished(QNetworkReply* reply);
    void downloadFinished(bool ok, const QString& message);
};

void downloadEntry(Store& store, const extcat::Entry& entry);

/** A store's download over its network with the stores' transfer timeout: progress is
    passed on at once, the end later from the owner's event loop (never once the owner is gone). */
void wireDownload(FileDownload& download, QNetworkAccessManager* network, QObject* owner,
                  std::function<void(double fraction)> onProgress,
                  std::function<void(bool ok, const QString& message)> onFinished);

/** A going store's end of its transfers: the download and the list request stop
    unanswered, and a downloaded archive left behind is removed. */
void closeTransfers(FileDownload& download, QPointer<QNetworkReply>& listReply, const QString& archivePath);

/** Installs the package asset of a GitHub release ("owner/repo", "owner/repo@tag"
    or a release address) under the id "link". */
void fetchGithubRelease(Store& store, const QString& link);

/** owner/repo@tag as GitHub names them: 1-39 of [A-Za-z0-9-], 1-100 of [A-Za-z0-9._-], 1-128 non-blanks. */
bool isReleaseSpec(const QString& text);

/** The pieces of a GitHub link; false with the reason in *error. */
bool parseGithubLink(const QString& link, QString& owner, QString& repo, QString& tag, QString* error);

Outcome installArchive(const QString& path, const Expect& expect, const Confirm& confirm);

/** Verifies the signed envelope and reads the entries; on failure no entries and *error set. */
QList<extcat::Entry> readExtensionList(const QByteArray& bytes, const QUrl& listUrl, QString* error);

/** The category when it is a known kind, else "themes", "layouts" or "tools" by what it provides. */
QString kindLabel(const extcat::Entry& entry);

/** The tooltip of an entry: blurb, version and size, author, source, kind, permissions. */
QString describeEntry(const extcat::Entry& entry);

/** "community" when the flag is set, else "reviewed". */
QString tierWord(bool community);

/** The entries with their state against the installed packages, for the extensions check. */
QJsonArray catalogueSummary(const QList<extcat::Entry>& entries);

/** MORVELLAN_EXTENSIONS_URL, else "extensions/extensions.json" beside the update feed. */
QUrl extensionListUrl();

/** Keys a test trusts instead of the update feed's; empty in the program. */
QList<signedjson::TrustedKey>& listKeys();

/** The keys a list is checked against: the test's, else the update feed's
    built-in keys and extra key as the environment has them now. */
QList<signedjson::TrustedKey> checkKeys();

/** The private downloads folder; empty with *error when it cannot be made safe. */
QString downloadsFolder(QString* error);

/** "%1-%2.mvpkg" with the id and version kept to [A-Za-z0-9._-]. */
QString archiveFileName(const QString& id, const QString& version);

/** The script side of an install; tests put a fake in. */
struct ScriptSide
{
    std::function<void(const QString& id)> unload;
    /** Starts a package's scripts: {started, message}. */
    std::function<std::pair<bool, QString>(const Packages::Package& package)> launch;
};
ScriptSide& scriptSide();

} // namespace extstore
