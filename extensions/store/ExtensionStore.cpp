/*
 * Reads the signed list of extensions, downloads chosen packages and installs them, telling the
 * owner through callbacks. A list entry goes through downloadEntry, a pasted GitHub link through
 * fetchGithubRelease and then onGithubReply; both fill in what is expected of the package and
 * start the same FileDownload. Its end reaches downloadFinished, which hands the archive to
 * installArchive for the checks, the question to the user, the install and the start of the
 * scripts. A non-empty currentId marks the store as busy, so one package is handled at a time, and
 * each path must end by clearing it.
 */
#include "extensions/store/ExtensionStore.h"

#include "extensions/packages/PackageArchive.h"
#include "extensions/packages/PackageRecord.h"
#include "extensions/packages/PackageState.h"
#include "extensions/scripting/SkinScriptHost.h"
#include "extensions/updates/FeedRequests.h"
#include "extensions/updates/GithubRelease.h"
#include "extensions/updates/UpdateFeed.h"
#include "platform/PrivateFolder.h"
#include "ui/skin/SkinScriptSide.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The most that is read of a list answer, 8 * 1048576 = 8388608 bytes; anything longer is cut
// there before parsing.
constexpr qint64 kMaxListBytes = 8ll << 20;
// Qt's transfer timeout ends a request when no bytes move for this long, here 20 seconds; it is
// not a limit on the whole download.
constexpr int kTransferTimeoutMs = 20000;
constexpr qint64 kMaxGithubAnswerBytes = 4ll << 20;

// Drops the tag and the letter case, so "Ann/Pack@v1" and "ann/pack@v2" both give "ann/pack" and
// count as one repository in installArchive.
QString repositoryOf(const QString& source)
{
    return source.section(QLatin1Char('@'), 0, 0).toLower();
}

} // namespace

namespace extcat {

// The part of the source before its first slash: "ann/pack@v1" gives "ann". A source with no
// slash, or one that starts with it, gives an empty string.
QString Entry::owner() const
{
    const int slash = source.indexOf(QLatin1Char('/'));
    return slash >= 1 ? source.left(slash) : QString();
}

// Compares the entry with the installed package of the same id and returns the codes of
// installButtonText. An unusable package counts as not installed, so the entry is offered afresh.
int Entry::installState(const Packages::PackageList& packages) const
{
    const Packages::Package* installed = Packages::findById(packages, id);
    const bool usable = installed && installed->usable();
    // Tested before the build limits, so a package that is already as new as the list stays
    // "installed" even when the listed entry asks for a newer build.
    if (usable && Packages::compareVersions(installed->version, version) >= 0)
        return 1;
    const int candidate = usable ? 2 : 0;
    // Overrides both "get" and "update", as neither could run here. The API level matters for code
    // alone; a data package is held to minBuild only.
    if (minBuild > kBuildNumber || (code && apiLevel > kApiLevel))
        return 3;
    return candidate;
}

} // namespace extcat

namespace extstore {

// Hands out a reference to one list for the whole process, so a caller can put its own keys in;
// checkKeys reads it anew each time.
QList<signedjson::TrustedKey>& listKeys()
{
    static QList<signedjson::TrustedKey> keys;
    return keys;
}

// Keys put into listKeys() replace the built-in ones and are not added to them; with none there,
// the built-in keys apply.
QList<signedjson::TrustedKey> checkKeys()
{
    return listKeys().isEmpty() ? upd::builtInTrustedKeys() : listKeys();
}

QUrl extensionListUrl()
{
    // The environment variable wins over the update feed. Its value still has to pass
    // acceptableFeedUrl in fetchList.
    const QString env = qEnvironmentVariable("MORVELLAN_EXTENSIONS_URL").trimmed();
    if (!env.isEmpty())
        return QUrl(env);
    const QString feed = upd::feedUrl();
    if (feed.isEmpty())
        return QUrl();
    // Resolved relative to the feed, so the list lives beside it: a feed at /app/feed.json gives
    // /app/extensions/extensions.json.
    return QUrl(feed).resolved(QUrl(QStringLiteral("extensions/extensions.json")));
}

// Returns an empty string on failure, which callers must test before building a path from it. The
// error text is written on failure only.
QString downloadsFolder(QString* error)
{
    // A private folder of the user's cache, never the shared temporary one.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString folder = QDir::cleanPath(base + QStringLiteral("/Morvellan-extensions"));
    std::string why;
    // The empty base is tested first; without that, the path would begin at the file system's root
    // and a folder would be asked for there.
    if (base.isEmpty() || !platform::ensurePrivateFolder(QFile::encodeName(folder).toStdString(), &why)) {
        if (error)
            *error = QStringLiteral("the downloads folder is not safe to use (%1)").arg(QString::fromStdString(why));
        return QString();
    }
    return folder;
}

// Makes one flat file name from text that comes from outside. Everything but ASCII letters,
// digits, dot, underscore and hyphen becomes an underscore, so no path separator survives: "a/b"
// and "1.0+2" give "a_b-1.0_2.mvpkg".
QString archiveFileName(const QString& id, const QString& version)
{
    auto keep = [](QString text) {
        for (QChar& c : text)
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('_')
                && c != QLatin1Char('-'))
                c = QLatin1Char('_');
        return text;
    };
    return QStringLiteral("%1-%2.mvpkg").arg(keep(id), keep(version));
}

// The two script actions installArchive needs, kept as replaceable functions behind a shared
// reference. installArchive tolerates either one being empty.
ScriptSide& scriptSide()
{
    static ScriptSide side {
        [](const QString& id) { Scripts::Host::instance().unloadExtension(id); },
        // The one start of a package's scripts, with its MIDI output grants.
        [](const Packages::Package& package) -> std::pair<bool, QString> {
            // A package without scripts counts as started, so a data package never reports a
            // script error.
            if (!PackageInstall::carriesScripts(package))
                return { true, QString() };
            const Scripts::LoadResult r = Scripts::activatePackageScripts(package, true);
            return { r.ok, r.ok ? QString() : r.message };
        },
    };
    return side;
}

bool isReleaseSpec(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9-]{1,39}/[A-Za-z0-9._-]{1,100}@\\S{1,128}$"));
    return form.match(text).hasMatch();
}

namespace {

/** Base64 read leniently: characters outside the alphabet are skipped. */
QByteArray lenientBase64(const QString& text)
{
    QByteArray kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        // Tested as a full 16-bit unit before it is narrowed to a char. Narrowing first would turn
        // U+0141 into 0x41, the letter A, and corrupt the data.
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/'
            || u == '=')
            kept.append(char(u));
    }
    return QByteArray::fromBase64(kept);
}

// A value that is not an array gives an empty list, and an element that is not a string becomes an
// empty string instead of being dropped.
QStringList textList(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& v : value.toArray())
        list << v.toString();
    return list;
}

} // namespace

// All or nothing: the first bad entry rejects the whole list and returns it empty with a reason.
// An empty result may also be a valid list without entries, so the caller must look at the error
// text to tell them apart.
QList<extcat::Entry> readExtensionList(const QByteArray& bytes, const QUrl& listUrl, QString* error)
{
    auto failed = [error](const QString& why) {
        if (error)
            *error = why;
        return QList<extcat::Entry>();
    };
    const signedjson::Result envelope = signedjson::parse(bytes, checkKeys(), listUrl);
    if (!envelope.ok)
        return failed(QStringLiteral("the extension list could not be trusted: ") + envelope.error);
    // From here on only the payload handed back by the envelope check is read, not the raw bytes.
    const QJsonDocument doc = QJsonDocument::fromJson(envelope.payload);
    if (!doc.isObject())
        return failed(QStringLiteral("the extension list is not valid JSON"));
    const QJsonObject root = doc.object();
    // A correctly signed document of another kind stops here. The format test below also refuses a
    // missing number, which reads as 0.
    if (root.value(QLatin1String("kind")).toString() != QLatin1String("extensions"))
        return failed(QStringLiteral("the extension list is not an extension list"));
    if (root.value(QLatin1String("format")).toDouble() != 1.0)
        return failed(QStringLiteral("the extension list is a newer format than this build understands"));
    QList<extcat::Entry> entries;
    QSet<QString> ids;
    int number = 0;
    for (const QJsonValue& value : root.value(QLatin1String("extensions")).toArray()) {
        ++number;
        const QJsonObject o = value.toObject();
        extcat::Entry e;
        e.id = o.value(QLatin1String("id")).toString();
        e.name = o.value(QLatin1String("name")).toString();
        e.version = o.value(QLatin1String("version")).toString();
        const QString kind = o.value(QLatin1String("kind")).toString();
        e.code = kind == QLatin1String("code");
        // A missing or non-numeric level reads as 0, which the check below refuses for code
        // entries.
        e.apiLevel = o.value(QLatin1String("apiLevel")).toInt();
        e.permissions = textList(o.value(QLatin1String("permissions")));
        e.provides = textList(o.value(QLatin1String("provides")));
        e.blurb = o.value(QLatin1String("blurb")).toString();
        e.author = o.value(QLatin1String("author")).toString();
        // Whole bytes; a number past any archive size is kept out of range instead of overflowing.
        const double size = std::trunc(o.value(QLatin1String("size")).toDouble());
        // 1.9 becomes 1 and a missing size 0. The bound of 9.0e15 lies below 2^53, where a double
        // still holds whole numbers exactly; anything beyond becomes -1, which fails the size
        // check.
        e.size = std::isfinite(size) && std::abs(size) < 9.0e15 ? qint64(size) : -1;
        e.sha256 = QByteArray::fromHex(o.value(QLatin1String("sha256")).toString().toLatin1());
        e.thumb = lenientBase64(o.value(QLatin1String("thumb")).toString());
        e.minBuild = o.value(QLatin1String("minBuild")).toInt();
        e.source = o.value(QLatin1String("source")).toString();
        e.category = o.value(QLatin1String("category")).toString();
        const QString tier = o.value(QLatin1String("tier")).toString();
        e.community = tier == QLatin1String("community");
        const QJsonValue featured = o.value(QLatin1String("featured"));
        // A plain true ranks 1000, while a whole number from 1 up is its own rank, so 3 gives 3. A
        // fraction such as 2.5, or a number too large for an int, keeps the entry featured with
        // rank 0.
        if (featured.isBool() && featured.toBool()) {
            e.featured = true;
            e.featuredRank = 1000;
        } else if (featured.isDouble() && featured.toDouble() >= 1.0) {
            const double n = featured.toDouble();
            e.featured = true;
            e.featuredRank = std::floor(n) == n && n <= 2147483647.0 ? int(n) : 0;
        }
        const QString urlText = o.value(QLatin1String("url")).toString();
        // A relative address is taken from the list's own place. An empty one would resolve to the
        // list itself, which is why urlText is tested separately below.
        e.url = listUrl.resolved(QUrl(urlText));

        // The first failing rule gives the reason, and the id is tested first because the
        // duplicate check and the error text lean on it.
        QString why;
        if (!Packages::isValidId(e.id))
            why = QStringLiteral(" has an unusable id");
        else if (ids.contains(e.id))
            why = QStringLiteral(" is listed twice");
        else if (e.name.trimmed().isEmpty() || e.version.trimmed().isEmpty())
            why = QStringLiteral(" has no name or version");
        else if (kind != QLatin1String("code") && kind != QLatin1String("data"))
            why = QStringLiteral(" is neither code nor data");
        else if (e.code && e.apiLevel < 1)
            why = QStringLiteral(" carries code but names no API level");
        else if (e.size < 1 || e.size > (64ll << 20))
            why = QStringLiteral(" has an impossible size");
        else if (e.sha256.size() != 32)
            why = QStringLiteral(" has no SHA-256");
        else if (e.minBuild < 0)
            why = QStringLiteral(" has a negative minBuild");
        else if (urlText.isEmpty() || !acceptableFeedUrl(e.url))
            why = QStringLiteral(" has a download address that is not https");
        else if (tier == QLatin1String("reviewed")) {
            // A reviewed entry may leave its source out, but one that is given must be well
            // formed. A community entry must have one.
            if (!e.source.isEmpty() && !isReleaseSpec(e.source))
                why = QStringLiteral(" names a malformed source");
        } else if (tier == QLatin1String("community")) {
            // A relative address would point to the list's own host, so a community entry has to
            // spell out a full one.
            if (QUrl(urlText).isRelative())
                why = QStringLiteral(" is community but not hosted by its author");
            else if (!isReleaseSpec(e.source))
                why = QStringLiteral(" is community but names no owner/repo@tag");
            else if (e.permissions.contains(QStringLiteral("network")))
                why = QStringLiteral(" is community and asks for network access");
        } else {
            why = QStringLiteral(" has an unknown tier");
        }
        // Entries are counted from 1, so the first in the array is reported as "entry 1".
        if (!why.isEmpty())
            return failed(QStringLiteral("entry %1 (%2)").arg(number).arg(e.id.isEmpty() ? QStringLiteral("no id") : e.id)
                          + why);
        ids.insert(e.id);
        entries.append(e);
    }
    // Cleared on success, so a reason left from an earlier call cannot be taken for a new failure.
    if (error)
        error->clear();
    return entries;
}

// A known category decides; otherwise the provides list does, theme before layout, so an entry
// with both lands in "themes". "panels" can come from the category alone.
QString kindLabel(const extcat::Entry& e)
{
    static const QStringList known { QStringLiteral("themes"), QStringLiteral("layouts"), QStringLiteral("panels"),
                                     QStringLiteral("tools") };
    if (known.contains(e.category))
        return e.category;
    if (e.provides.contains(QStringLiteral("theme")))
        return QStringLiteral("themes");
    if (e.provides.contains(QStringLiteral("layout")))
        return QStringLiteral("layouts");
    return QStringLiteral("tools");
}

QString describeEntry(const extcat::Entry& e)
{
    QStringList lines;
    if (!e.blurb.isEmpty())
        lines << e.blurb;
    // Decimal units, with kilobytes rounded down but never below 1: 400 bytes show as "1 KB",
    // 999999 as "999 KB" and 2340000 as "2.3 MB".
    const QString size = e.size < 1000000 ? QStringLiteral("%1 KB").arg(std::max<qint64>(1, e.size / 1000))
                                          : QStringLiteral("%1 MB").arg(double(e.size) / 1000000.0, 0, 'f', 1);
    lines << QStringLiteral("Version %1, %2 download").arg(e.version, size);
    if (!e.author.isEmpty())
        lines << QStringLiteral("By %1").arg(e.author);
    if (e.community && !e.source.isEmpty())
        lines << QStringLiteral("From github.com/") + e.source.section(QLatin1Char('@'), 0, 0);
    lines << (e.code ? QStringLiteral("Contains code (a script)") : QStringLiteral("Data only, no code"));
    if (!e.permissions.isEmpty())
        lines << QStringLiteral("Asks for: %1").arg(e.permissions.join(QStringLiteral(", ")));
    return lines.join(QLatin1Char('\n'));
}

QString tierWord(bool community)
{
    return community ? QStringLiteral("community") : QStringLiteral("reviewed");
}

// Gives the list as JSON with a state word for each entry, against a fresh scan of the packages.
// The states are ranked as in installState: up to date first, then too new for this build, then
// update or get.
QJsonArray catalogueSummary(const QList<extcat::Entry>& entries)
{
    const Packages::PackageList packages = scanPackages();
    QJsonArray out;
    for (const extcat::Entry& e : entries) {
        const Packages::Package* found = Packages::findById(packages, e.id);
        // A disabled package counts as absent here, so its entry reads "Get" or "NeedsNewer" even
        // when the version matches.
        const bool valid = found && found->valid && found->enabled;
        const bool needsNewer = e.minBuild > extcat::kBuildNumber || (e.code && e.apiLevel > extcat::kApiLevel);
        QString state;
        if (valid && Packages::compareVersions(found->version, e.version) >= 0)
            state = QStringLiteral("Installed");
        else if (needsNewer)
            state = QStringLiteral("NeedsNewer");
        else
            state = valid ? QStringLiteral("Update") : QStringLiteral("Get");
        QJsonObject o;
        o.insert(QStringLiteral("id"), e.id);
        o.insert(QStringLiteral("name"), e.name);
        o.insert(QStringLiteral("version"), e.version);
        o.insert(QStringLiteral("tier"), tierWord(e.community));
        o.insert(QStringLiteral("source"), e.source);
        o.insert(QStringLiteral("code"), e.code);
        o.insert(QStringLiteral("state"), state);
        out.append(o);
    }
    return out;
}

// Sets the callbacks and limits that every later start() relies on, so it must run before the
// first download. The owner must be a live QObject, since it is the context of the delayed call.
void wireDownload(FileDownload& download, QNetworkAccessManager* network, QObject* owner,
                  std::function<void(double fraction)> onProgress,
                  std::function<void(bool ok, const QString& message)> onFinished)
{
    download.network = network;
    download.transferTimeoutMs = kTransferTimeoutMs;
    download.onProgress = std::move(onProgress);
    download.onFinished = [owner, finish = std::move(onFinished)](bool ok, const QString& message) {
        // What follows (an install and its question) runs outside the reply's
        // signal; a store whose owner went meanwhile is gone and the call with it.
        QTimer::singleShot(0, owner, [finish, ok, message] { finish(ok, message); });
    };
}

// The network manager belongs to the owner, not to the store. The callbacks hold a bare pointer to
// this store, so it must not move in memory while they are set.
Store::Store(QObject* owner)
    : parent(owner)
    , network(new QNetworkAccessManager(owner))
{
    wireDownload(
        download, network, owner,
        [this](double fraction) {
            if (progress)
                progress(currentId, fraction);
        },
        [this](bool ok, const QString& message) { downloadFinished(ok, message); });
}

// Stops the file download and the list request and deletes a partly written archive. The download
// is aborted before its target file is removed.
void closeTransfers(FileDownload& download, QPointer<QNetworkReply>& listReply, const QString& archivePath)
{
    download.abort();
    // An abort answers at once: the reply is let go first so that answer finds
    // nothing to tell while the store's owner is half gone.
    if (QNetworkReply* reply = listReply.data()) {
        listReply.clear();
        reply->abort();
    }
    if (!archivePath.isEmpty())
        QFile::remove(archivePath);
}

Store::~Store()
{
    // Let go before the abort for the same reason as the list reply: abort() emits finished at
    // once, and onGithubReply then sees a reply that is no longer current and returns.
    if (QNetworkReply* reply = releaseReply.data()) {
        releaseReply.clear();
        reply->abort();
    }
    closeTransfers(download, listReply, archivePath);
}

// Does nothing while a request is running, even when forced, so there is one list reply at a time.
// Without force, a list that has been asked for once is not fetched again, even if that attempt
// failed.
void Store::fetchList(bool force)
{
    if (listReply || (loaded && !force))
        return;
    const QUrl url = extensionListUrl();
    if (!acceptableFeedUrl(url)) {
        // A refused address counts as loaded too, so views stop waiting and show the error.
        loaded = true;
        error = QStringLiteral("the extension list's address is not https");
        if (changed)
            changed();
        return;
    }
    QNetworkRequest request = net::makeRequest(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = network->get(request);
    listReply = reply;
    QObject::connect(reply, &QNetworkReply::finished, parent, [this, reply] { listFinished(reply); });
}

void Store::listFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    // An answer to a request that was let go is thrown away; deleteLater has already been called,
    // so the reply is not leaked.
    if (reply != listReply.data())
        return;
    listReply.clear();
    loaded = true;
    errorDetail.clear();
    // A missing file on the server means no extensions are offered, so it gives an empty list
    // without an error. Other failures also empty the list but set one.
    if (reply->error() == QNetworkReply::ContentNotFoundError) {
        entries.clear();
        error.clear();
    } else if (reply->error() != QNetworkReply::NoError) {
        entries.clear();
        error = QStringLiteral("Morvellan could not reach it. Check the internet connection and try again");
        errorDetail = reply->errorString();
    } else {
        QString why;
        // The reply's address is used, not the requested one: after a redirect it is the final
        // one, and relative download addresses resolve against it.
        entries = readExtensionList(reply->read(kMaxListBytes), reply->url(), &why);
        error = why;
    }
    if (changed)
        changed();
}

// Claims the store for one download. When it is busy, the refusal is reported under the new id and
// the running download is left alone. After true, the caller must see to it that failDownload or
// downloadFinished runs, or the store stays busy.
bool Store::beginDownload(const QString& id)
{
    if (!currentId.isEmpty()) {
        if (finished) {
            Outcome busy;
            busy.error = QStringLiteral("another extension is still downloading");
            finished(id, busy);
        }
        return false;
    }
    currentId = id;
    if (progress)
        progress(id, 0.0);
    return true;
}

// The common end of every failure before the install: frees the store, deletes the archive and
// reports.
void Store::failDownload(const QString& message)
{
    // Copied and cleared before the callback, so the listener gets the right id and may begin
    // another download from inside it.
    const QString id = currentId;
    currentId.clear();
    linkRunning = false;
    if (!archivePath.isEmpty())
        QFile::remove(archivePath);
    archivePath.clear();
    Outcome outcome;
    outcome.error = message;
    if (finished)
        finished(id, outcome);
}

void Store::downloadFinished(bool ok, const QString& message)
{
    if (!ok) {
        failDownload(message);
        return;
    }
    // The question runs a dialog; should the owner go meanwhile, the store went
    // with it, so nothing of it is touched once the install returns.
    const QPointer<QObject> owner(parent);
    // Local copies, because the members may be gone when installArchive returns; the archive can
    // then still be deleted by its path. currentId stays set meanwhile, so a second download is
    // refused while the question is open.
    const QString path = archivePath;
    const Expect expected = expect;
    const Confirm ask = confirm;
    const Outcome outcome = installArchive(path, expected, ask);
    QFile::remove(path);
    if (!owner)
        return;
    archivePath.clear();
    linkRunning = false;
    const QString id = currentId;
    currentId.clear();
    if (finished)
        finished(id, outcome);
}

// Starts the download of a list entry. Problems are reported through the store's finished
// callback, not by a return value.
void downloadEntry(Store& store, const extcat::Entry& entry)
{
    if (!store.beginDownload(entry.id))
        return;
    // Set only after beginDownload agreed; earlier, a refused click would overwrite what the
    // running download is checked against.
    store.expect = Expect { entry.id, entry.version, tierWord(entry.community), entry.source, entry.sha256 };
    QString why;
    const QString folder = downloadsFolder(&why);
    if (folder.isEmpty()) {
        store.failDownload(why);
        return;
    }
    store.archivePath = folder + QLatin1Char('/') + archiveFileName(entry.id, entry.version);
    FileDownload::Request request;
    request.url = entry.url;
    request.size = entry.size;
    request.sha256 = entry.sha256;
    request.target = store.archivePath;
    request.what = QStringLiteral("extension");
    request.source = QStringLiteral("signed extension list");
    store.download.start(request);
}

// Splits the result into separate values. On failure the owner, repo and tag passed in are left
// untouched.
bool parseGithubLink(const QString& link, QString& owner, QString& repo, QString& tag, QString* error)
{
    const GithubLink parsed = parseGithubLink(link);
    if (!parsed.ok) {
        if (error)
            *error = parsed.error;
        return false;
    }
    owner = parsed.owner;
    repo = parsed.repo;
    tag = parsed.tag;
    return true;
}

void fetchGithubRelease(Store& store, const QString& link)
{
    const GithubLink parsed = parseGithubLink(link);
    // The store is claimed before the link's own error is looked at, so that a bad link is
    // reported through failDownload like any other failure. Link installs run under the id "link",
    // as the package's real id is not known yet.
    if (!store.beginDownload(QStringLiteral("link")))
        return;
    if (!parsed.ok) {
        store.failDownload(parsed.error);
        return;
    }
    const QUrl api = upd::githubReleaseUrl(parsed.owner, parsed.repo, parsed.tag);
    if (api.isEmpty()) {
        store.failDownload(upd::githubRefusal(0, QStringLiteral("MORVELLAN_GITHUB_API is not https"), parsed.owner,
                                              parsed.repo, parsed.tag));
        return;
    }
    store.linkRunning = true;
    store.linkOwner = parsed.owner;
    store.linkRepo = parsed.repo;
    store.linkTag = parsed.tag;
    store.linkAssetName = parsed.asset;
    QNetworkRequest request = net::makeRequest(api);
    request.setRawHeader("Accept", "application/vnd.github+json");
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = store.network->get(request);
    store.releaseReply = reply;
    Store* s = &store;
    // Copied into the callback so that it judges the answer by the tag and asset this request was
    // made for.
    const QString tag = parsed.tag, asset = parsed.asset;
    QObject::connect(reply, &QNetworkReply::finished, store.parent,
                     [s, reply, tag, asset] { s->onGithubReply(reply, tag, asset); });
}

// Turns GitHub's description of a release into a package download. A stale reply is dropped, as in
// listFinished.
void Store::onGithubReply(QNetworkReply* reply, const QString& tag, const QString& asset)
{
    reply->deleteLater();
    if (reply != releaseReply.data())
        return;
    releaseReply.clear();
    if (reply->error() != QNetworkReply::NoError) {
        // Reads as 0 when no HTTP answer came at all, for example without a connection.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        failDownload(upd::githubRefusal(status, reply->errorString(), linkOwner, linkRepo, tag));
        return;
    }
    const upd::GithubRelease release = upd::readGithubRelease(reply->read(kMaxGithubAnswerBytes), asset);
    if (!release.ok) {
        failDownload(release.error);
        return;
    }
    // The tag GitHub names is preferred, so a link without one still records the release that was
    // really taken.
    linkTag = release.tag.isEmpty() ? tag : release.tag;
    linkAssetName = release.assetName;
    linkAssetUrl = release.url.toString();
    // The id and version stay empty because a link promises neither, and installArchive skips both
    // comparisons then. The source becomes owner/repo@tag and is compared on the next update.
    expect = Expect { QString(), QString(), QStringLiteral("link"),
                      QStringLiteral("%1/%2@%3").arg(linkOwner, linkRepo, linkTag), QByteArray() };
    QString why;
    const QString folder = downloadsFolder(&why);
    if (folder.isEmpty()) {
        failDownload(why);
        return;
    }
    // "link-%1-%2.mvpkg" of owner and repo, kept to safe characters.
    archivePath = folder + QStringLiteral("/link-") + archiveFileName(linkOwner, linkRepo);
    FileDownload::Request request;
    request.url = release.url;
    request.size = release.size;
    request.target = archivePath;
    request.what = QStringLiteral("package");
    request.source = QStringLiteral("size GitHub gave");
    download.start(request);
}

// Installs an archive and reports how it went, without touching a Store. The confirm function may
// run a dialog, so the caller must expect its own objects to be gone on return.
Outcome installArchive(const QString& path, const Expect& expect, const Confirm& confirm)
{
    Outcome outcome;
    // Taken before the install, so that the check below compares the new package with the one it
    // would replace.
    const Packages::PackageList installedBefore = scanPackages();
    QString checkError;
    bool asked = false;
    // Handed to installFromArchive to judge the package it read. Returning false with checkError
    // set is a refusal with a reason; false without it means the user said no.
    const auto check = [&](const Packages::Package& p) {
        const QString display = p.name.isEmpty() ? p.id : p.name;
        if (!expect.id.isEmpty() && p.id != expect.id) {
            checkError = QStringLiteral("The package inside is \"%1\", not the \"%2\" the list names, so it was not "
                                        "installed.")
                             .arg(p.id, expect.id);
            return false;
        }
        if (!expect.version.isEmpty() && p.version != expect.version) {
            checkError = QStringLiteral("The package inside is version %1, not the %2 the list names, so it was not "
                                        "installed.")
                             .arg(p.version, expect.version);
            return false;
        }
        const bool reviewed = expect.kind == QLatin1String("reviewed");
        if (!reviewed && p.permissions.contains(QStringLiteral("network"))) {
            checkError = QStringLiteral("\"%1\" asks for network access, which only reviewed extensions may have.")
                             .arg(display);
            return false;
        }
        if (const Packages::Package* old = Packages::findById(installedBefore, p.id)) {
            outcome.updated = true;
            const Packages::Origin origin = Packages::originOf(p.id);
            // An update skips the question only if nothing relevant changed: the old package is
            // usable, not linked, and came by the same route. A package first installed from the
            // list and now from a link is therefore asked about again.
            bool silent = old->usable() && !old->linked && origin.kind == expect.kind;
            // A link install is only the same source when it names the same repository.
            if (expect.kind == QLatin1String("link"))
                silent = silent && repositoryOf(origin.source) == repositoryOf(expect.source);
            // Scripts in a package that had none need a new yes, and so does each permission the
            // old version lacked: going from "midi" to "midi, files" asks again.
            if (PackageInstall::carriesScripts(p) && !PackageInstall::carriesScripts(*old))
                silent = false;
            for (const QString& permission : p.permissions)
                silent = silent && old->permissions.contains(permission.trimmed());
            if (silent)
                return true;
        }
        // Data packages are installed without a question, whether they are new or an update.
        if (!PackageInstall::carriesScripts(p))
            return true;
        // Anything not of kind "reviewed", links included, brings the extra warning text. Without
        // a confirm function, code is refused instead of being installed unasked.
        if (confirm) {
            asked = true;
            return confirm(p, reviewed ? QString() : QStringLiteral("Morvellan hasn't read this one's code yet."));
        }
        checkError = QStringLiteral("\"%1\" contains code and there was nobody to ask.").arg(display);
        return false;
    };
    const PackageInstall::Result result = PackageInstall::installFromArchive(path, check);
    outcome.id = result.id;
    outcome.name = result.name;
    outcome.asked = asked;
    // Looked at before the installer's own result, so the user reads the exact reason and a
    // refusal by the check is not taken for a declined question.
    if (!checkError.isEmpty()) {
        outcome.error = checkError;
        return outcome;
    }
    if (result.cancelled) {
        outcome.declined = true;
        return outcome;
    }
    if (!result.ok) {
        outcome.error = result.message;
        return outcome;
    }
    const Packages::PackageList after = scanPackages();
    const Packages::Package* now = Packages::findById(after, result.id);
    // Recorded only after a successful install. The kind and source saved here are what the next
    // update compares to decide whether it may go ahead silently.
    Packages::rememberOrigin(result.id, Packages::Origin { expect.kind, expect.source,
                                                           QString::fromLatin1(expect.sha256.toHex()),
                                                           now ? now->version : QString() });
    // Scripts of the earlier version are unloaded before the new ones start, so that both do not
    // run under the same id.
    if (scriptSide().unload)
        scriptSide().unload(result.id);
    const Packages::PackageList fresh = scanPackages();
    // Stands as the result if the fresh scan does not find the package, so that case ends in a
    // script error text.
    std::pair<bool, QString> started { false, QStringLiteral("'%1' is not installed").arg(result.id) };
    if (const Packages::Package* p = Packages::findById(fresh, result.id))
        started = scriptSide().launch ? scriptSide().launch(*p) : std::pair<bool, QString> { true, QString() };
    // A failed script start does not undo the install: the outcome carries both installed and the
    // script's error.
    if (!started.first && !started.second.isEmpty())
        outcome.scriptError = started.second;
    outcome.installed = true;
    return outcome;
}

} // namespace extstore
