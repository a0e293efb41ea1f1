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
#include <QStandardPaths>
#include <QTimer>

namespace {

constexpr qint64 kMaxListBytes = 8ll << 20;
constexpr int kTransferTimeoutMs = 20000;
constexpr qint64 kMaxGithubAnswerBytes = 4ll << 20;

QStringList stringList(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& v : value.toArray())
        if (v.isString())
            list << v.toString();
    return list;
}

QString kindOfTier(int tier)
{
    return tier == 0 ? QStringLiteral("reviewed") : QStringLiteral("community");
}

QString repositoryOf(const QString& source)
{
    return source.section(QLatin1Char('@'), 0, 0).toLower();
}

} // namespace

namespace extcat {

QString Entry::owner() const
{
    const int slash = source.indexOf(QLatin1Char('/'));
    return slash >= 1 ? source.left(slash) : QString();
}

int Entry::installState(const Packages::PackageList& packages) const
{
    const Packages::Package* installed = Packages::findById(packages, id);
    const bool usable = installed && installed->usable();
    if (usable && Packages::compareVersions(installed->version, version) >= 0)
        return 1;
    const int candidate = usable ? 2 : 0;
    if (minBuild > kBuildNumber || (code && apiLevel > kApiLevel))
        return 3;
    return candidate;
}

} // namespace extcat

namespace extstore {

QList<signedjson::TrustedKey>& listKeys()
{
    static QList<signedjson::TrustedKey> keys;
    return keys;
}

QList<signedjson::TrustedKey> checkKeys()
{
    return listKeys().isEmpty() ? upd::builtInTrustedKeys() : listKeys();
}

QUrl extensionListUrl()
{
    const QString env = qEnvironmentVariable("MORVELLAN_EXTENSIONS_URL").trimmed();
    if (!env.isEmpty())
        return QUrl(env);
    const QString feed = upd::feedUrl();
    if (feed.isEmpty())
        return QUrl();
    return QUrl(feed).resolved(QUrl(QStringLiteral("extensions/extensions.json")));
}

QString downloadsFolder(QString* error)
{
    // A private folder of the user's cache, never the shared temporary one.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString folder = QDir::cleanPath(base + QStringLiteral("/Morvellan-extensions"));
    std::string why;
    if (base.isEmpty() || !platform::ensurePrivateFolder(QFile::encodeName(folder).toStdString(), &why)) {
        if (error)
            *error = QStringLiteral("the downloads folder is not safe to use (%1)").arg(QString::fromStdString(why));
        return QString();
    }
    return folder;
}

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

ScriptSide& scriptSide()
{
    static ScriptSide side {
        [](const QString& id) { Scripts::Host::instance().unloadExtension(id); },
        [](const Packages::Package& package) -> std::pair<bool, QString> {
            if (!PackageInstall::carriesScripts(package))
                return { true, QString() };
            if (!skinparts::scriptingEnabled())
                return { false, QStringLiteral("scripting is not enabled in this build") };
            if (Packages::inSafeMode() || !package.usable())
                return { false, QString() };
            const Scripts::LoadResult r = Scripts::Host::instance().loadExtension(package);
            return { r.ok, r.ok ? QString() : r.message };
        },
    };
    return side;
}

QList<extcat::Entry> readExtensionList(const QByteArray& bytes, const QUrl& listUrl, QString* error)
{
    auto failed = [error](const QString& why) {
        if (error)
            *error = why;
        return QList<extcat::Entry>();
    };
    const signedjson::Result envelope = signedjson::parse(bytes, checkKeys());
    if (!envelope.ok)
        return failed(QStringLiteral("the extension list could not be trusted: ") + envelope.error);
    const QJsonDocument doc = QJsonDocument::fromJson(envelope.payload);
    if (!doc.isObject() || !doc.object().value(QLatin1String("entries")).isArray())
        return failed(QStringLiteral("it is not a list of extensions"));
    QList<extcat::Entry> entries;
    for (const QJsonValue& value : doc.object().value(QLatin1String("entries")).toArray()) {
        const QJsonObject o = value.toObject();
        extcat::Entry e;
        e.id = o.value(QLatin1String("id")).toString();
        e.name = o.value(QLatin1String("name")).toString();
        e.version = o.value(QLatin1String("version")).toString();
        e.code = o.value(QLatin1String("code")).toBool();
        e.apiLevel = o.value(QLatin1String("apiLevel")).toInt();
        e.permissions = stringList(o.value(QLatin1String("permissions")));
        e.provides = stringList(o.value(QLatin1String("provides")));
        e.blurb = o.value(QLatin1String("blurb")).toString();
        e.author = o.value(QLatin1String("author")).toString();
        e.size = qint64(o.value(QLatin1String("size")).toDouble());
        e.sha256 = QByteArray::fromHex(o.value(QLatin1String("sha256")).toString().toLatin1());
        e.url = listUrl.resolved(QUrl(o.value(QLatin1String("url")).toString()));
        e.thumbnail = QByteArray::fromBase64(o.value(QLatin1String("thumbnail")).toString().toLatin1());
        e.minBuild = o.value(QLatin1String("minBuild")).toInt();
        e.tier = o.value(QLatin1String("tier")).toString() == QLatin1String("reviewed") ? 0 : 1;
        e.source = o.value(QLatin1String("source")).toString();
        e.category = o.value(QLatin1String("category")).toString();
        e.featured = o.value(QLatin1String("featured")).toBool();
        e.order = o.value(QLatin1String("order")).toInt();
        // An entry the download could not hold to its promise is left out.
        if (!Packages::isValidId(e.id) || e.version.isEmpty() || e.sha256.size() != 32 || e.size <= 0
            || !acceptableFeedUrl(e.url))
            continue;
        entries.append(e);
    }
    if (error)
        error->clear();
    return entries;
}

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
    lines << QStringLiteral("Version %1, %2").arg(e.version, QLocale::system().formattedDataSize(e.size));
    if (!e.author.isEmpty())
        lines << QStringLiteral("By %1").arg(e.author);
    if (!e.source.isEmpty())
        lines << QStringLiteral("Source: %1").arg(e.source);
    lines << (e.code ? QStringLiteral("Runs code") : QStringLiteral("Data only, no code"));
    if (!e.permissions.isEmpty())
        lines << QStringLiteral("Asks for: %1").arg(e.permissions.join(QStringLiteral(", ")));
    return lines.join(QLatin1Char('\n'));
}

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
    closeTransfers(download, listReply, archivePath);
}

void Store::fetchList(bool force)
{
    if (listReply || (loaded && !force))
        return;
    const QUrl url = extensionListUrl();
    if (!acceptableFeedUrl(url)) {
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
    if (reply != listReply.data())
        return;
    listReply.clear();
    loaded = true;
    errorDetail.clear();
    if (reply->error() == QNetworkReply::ContentNotFoundError) {
        entries.clear();
        error.clear();
    } else if (reply->error() != QNetworkReply::NoError) {
        entries.clear();
        error = QStringLiteral("Morvellan could not reach it. Check the internet connection and try again");
        errorDetail = reply->errorString();
    } else {
        QString why;
        entries = readExtensionList(reply->read(kMaxListBytes), reply->url(), &why);
        error = why;
    }
    if (changed)
        changed();
}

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

void Store::failDownload(const QString& message)
{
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

void downloadEntry(Store& store, const extcat::Entry& entry)
{
    if (!store.beginDownload(entry.id))
        return;
    store.expect = Expect { entry.id, entry.version, kindOfTier(entry.tier), entry.source, entry.sha256 };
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
    if (!store.beginDownload(QStringLiteral("link")))
        return;
    if (!parsed.ok) {
        store.failDownload(parsed.error);
        return;
    }
    const QString &owner = parsed.owner, &repo = parsed.repo, &tag = parsed.tag, &asset = parsed.asset;
    const QUrl api = upd::githubReleaseUrl(owner, repo, tag);
    if (api.isEmpty()) {
        store.failDownload(upd::githubRefusal(0, QStringLiteral("MORVELLAN_GITHUB_API is not https"), owner, repo, tag));
        return;
    }
    store.linkRunning = true;
    store.linkOwner = owner;
    store.linkRepo = repo;
    QNetworkRequest request = net::makeRequest(api);
    request.setRawHeader("Accept", "application/vnd.github+json");
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = store.network->get(request);
    Store* s = &store;
    QObject::connect(reply, &QNetworkReply::finished, store.parent, [s, reply, tag, asset] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            s->failDownload(upd::githubRefusal(status, reply->errorString(), s->linkOwner, s->linkRepo, tag));
            return;
        }
        const upd::GithubRelease release = upd::readGithubRelease(reply->read(kMaxGithubAnswerBytes), asset);
        if (!release.ok) {
            s->failDownload(release.error);
            return;
        }
        s->linkTag = release.tag.isEmpty() ? tag : release.tag;
        s->linkAssetName = release.assetName;
        s->linkAssetUrl = release.url.toString();
        s->expect = Expect { QString(), QString(), QStringLiteral("link"),
                             QStringLiteral("%1/%2@%3").arg(s->linkOwner, s->linkRepo, s->linkTag), QByteArray() };
        QString why;
        const QString folder = downloadsFolder(&why);
        if (folder.isEmpty()) {
            s->failDownload(why);
            return;
        }
        s->archivePath = folder + QLatin1Char('/') + archiveFileName(s->linkRepo, s->linkTag);
        FileDownload::Request request;
        request.url = release.url;
        request.size = release.size;
        request.target = s->archivePath;
        request.what = QStringLiteral("extension");
        request.source = QStringLiteral("GitHub release");
        s->download.start(request);
    });
}

Outcome installArchive(const QString& path, const Expect& expect, const Confirm& confirm)
{
    Outcome outcome;
    const Packages::PackageList installedBefore = scanPackages();
    QString checkError;
    bool asked = false;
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
            bool silent = old->usable() && !old->linked && origin.kind == expect.kind;
            // A link install is only the same source when it names the same repository.
            if (expect.kind == QLatin1String("link"))
                silent = silent && repositoryOf(origin.source) == repositoryOf(expect.source);
            if (PackageInstall::carriesScripts(p) && !PackageInstall::carriesScripts(*old))
                silent = false;
            for (const QString& permission : p.permissions)
                silent = silent && old->permissions.contains(permission.trimmed());
            if (silent)
                return true;
        }
        if (!PackageInstall::carriesScripts(p))
            return true;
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
    Packages::rememberOrigin(result.id, Packages::Origin { expect.kind, expect.source,
                                                           QString::fromLatin1(expect.sha256.toHex()),
                                                           now ? now->version : QString() });
    if (scriptSide().unload)
        scriptSide().unload(result.id);
    const Packages::PackageList fresh = scanPackages();
    std::pair<bool, QString> started { false, QStringLiteral("'%1' is not installed").arg(result.id) };
    if (const Packages::Package* p = Packages::findById(fresh, result.id))
        started = scriptSide().launch ? scriptSide().launch(*p) : std::pair<bool, QString> { true, QString() };
    if (!started.first && !started.second.isEmpty())
        outcome.scriptError = started.second;
    outcome.installed = true;
    return outcome;
}

} // namespace extstore
