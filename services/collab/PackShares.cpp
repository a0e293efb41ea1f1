/*
 * Keeps the list of shared packs and talks to the sharing service. A record is split on saving:
 * its token goes to a private file, the rest to the settings, and loading joins the two again by
 * share id. Changes to the list load it, edit it and write it back whole. Requests are built by
 * makeRequest and their answers pass through describeServerError, which hands the caller a status,
 * a JSON body and an error text that is empty on success. PartUpload chains such requests, each
 * answer starting the next part.
 */
#include "services/collab/PackShares.h"

#include "services/collab/ServiceAddress.h"

#include "platform/PrivateFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace libshare {

namespace {

const QString kRecordsKey = QStringLiteral("library/sharedPacks");

// The owner tokens stay out of the settings: they live in a file only the user
// can read, in a private folder, keyed by share id.
QString ownerFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/private");
}

QString ownerFile()
{
    return ownerFolder() + QStringLiteral("/share-owners.json");
}

QJsonObject readOwners()
{
    // Any text from checkPrivateFolder means the file isn't opened and no tokens are found;
    // readAll then falls back on a token inside the record.
    if (!platform::checkPrivateFolder(ownerFolder().toStdString()).empty())
        return {};
    QFile f(ownerFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

bool writeOwners(const QJsonObject& owners)
{
    if (!platform::ensurePrivateFolder(ownerFolder().toStdString()))
        return false;
    // QSaveFile writes beside the old file and replaces it in commit(), so a failed write leaves
    // the earlier tokens in place.
    QSaveFile f(ownerFile());
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Set before the write, so the tokens don't pass through a file with wider rights.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(QJsonDocument(owners).toJson(QJsonDocument::Compact));
    return f.commit();
}

QList<SharedPack> readAll()
{
    QList<SharedPack> out;
    const QJsonObject owners = readOwners();
    const QJsonDocument doc = QJsonDocument::fromJson(QSettings().value(kRecordsKey).toString().toUtf8());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        SharedPack p;
        p.id = o.value(QStringLiteral("id")).toString();
        // Records saved before the tokens moved out still carry theirs; the next save moves it.
        p.owner = owners.value(p.id).toString(o.value(QStringLiteral("owner")).toString());
        p.dir = o.value(QStringLiteral("dir")).toString();
        p.name = o.value(QStringLiteral("name")).toString();
        p.url = o.value(QStringLiteral("url")).toString();
        p.expires = QDateTime::fromString(o.value(QStringLiteral("expires")).toString(), Qt::ISODate);
        // Records without an id, without a readable date or past their expiry are dropped here. As
        // the list is saved from what was loaded, the next save removes them and their tokens from
        // storage too.
        if (!p.id.isEmpty() && p.expires.isValid() && p.expires > now)
            out.append(p);
    }
    return out;
}

} // namespace

QList<SharedPack> loadSharedPacks()
{
    return readAll();
}

// Replaces both stores, so the list must be complete: a pack left out loses its record and its
// token.
void saveSharedPacks(const QList<SharedPack>& packs)
{
    QJsonArray array;
    QJsonObject owners;
    for (const SharedPack& p : packs) {
        if (!p.id.isEmpty() && !p.owner.isEmpty())
            owners.insert(p.id, p.owner);
        array.append(QJsonObject{{QStringLiteral("id"), p.id},
                                 {QStringLiteral("dir"), p.dir},
                                 {QStringLiteral("name"), p.name},
                                 {QStringLiteral("url"), p.url},
                                 {QStringLiteral("expires"), p.expires.toUTC().toString(Qt::ISODate)}});
    }
    writeOwners(owners);
    QSettings settings;
    settings.setValue(kRecordsKey, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

void rememberSharedPack(const SharedPack& pack)
{
    QList<SharedPack> list = loadSharedPacks();
    // Sharing a folder again leaves just the new record, even though the service gave it another
    // id.
    list.removeIf([&](const SharedPack& p) { return p.id == pack.id || p.dir == pack.dir; });
    list.append(pack);
    saveSharedPacks(list);
}

void forgetSharedPack(const QString& id)
{
    QList<SharedPack> list = loadSharedPacks();
    list.removeIf([&](const SharedPack& p) { return p.id == id; });
    saveSharedPacks(list);
}

std::optional<SharedPack> findSharedPack(const QString& folder)
{
    // Cleaning makes different spellings of a folder equal: "/packs/a/../kit/" becomes
    // "/packs/kit". Letter case still counts.
    const QString wanted = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    for (const SharedPack& p : loadSharedPacks())
        if (QDir::cleanPath(QDir::fromNativeSeparators(p.dir)) == wanted)
            return p;
    return std::nullopt;
}

QNetworkRequest makeRequest(const QString& path, bool carriesOwner)
{
    QNetworkRequest request(QUrl(collab::serviceBaseUrl() + path));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Morvellan"));
    // Qt keeps raw headers across a redirect: the owner token must not reach another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         carriesOwner ? QNetworkRequest::SameOriginRedirectPolicy
                                      : QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(120000);
    return request;
}

void describeServerError(QNetworkReply* reply, ReplyHandler handler)
{
    // The reply is also the context object, so the connection ends with it. deleteLater waits for
    // the event loop, which keeps the reply readable through the handler.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, handler = std::move(handler)] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
        QString error;
        if (status < 200 || status > 299) {
            error = body.value(QStringLiteral("error")).toString();
            // The service's own text comes first. Without one, status 0 means that no HTTP answer
            // came and gives the network error, while a bare 404 gives "The sharing server said no
            // (404)."
            if (error.isEmpty())
                error = status == 0 ? QStringLiteral("Could not reach the sharing server (%1).").arg(reply->errorString())
                                    : QStringLiteral("The sharing server said no (%1).").arg(status);
        }
        if (handler)
            handler(status, body, error);
    });
}

QNetworkReply* postJson(QNetworkAccessManager* network, const QString& path, const QJsonObject& object,
                        ReplyHandler handler)
{
    // An "owner" key in the object is what switches on the strict redirect rule, so a token sent
    // under another key would not get it.
    QNetworkRequest request = makeRequest(path, object.contains(QStringLiteral("owner")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network->post(request, QJsonDocument(object).toJson(QJsonDocument::Compact));
    describeServerError(reply, std::move(handler));
    return reply;
}

void stopQuietly(const SharedPack& pack)
{
    // Forgotten first, so the record is gone even if the request fails.
    forgetSharedPack(pack.id);
    // Owned by the application, so the request can outlive the window that asked for it; the
    // manager is deleted once its reply is destroyed.
    auto* network = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkReply* reply = postJson(network, QStringLiteral("/share/stop"),
                                    QJsonObject{{QStringLiteral("id"), pack.id}, {QStringLiteral("owner"), pack.owner}},
                                    [](int, const QJsonObject&, const QString&) {});
    QObject::connect(reply, &QObject::destroyed, network, &QObject::deleteLater);
}

std::optional<LinkInfo> readLinkInfo(const QString& id, const QJsonObject& answer)
{
    LinkInfo info;
    info.id = id;
    info.name = answer.value(QStringLiteral("name")).toString();
    info.bytes = static_cast<qint64>(answer.value(QStringLiteral("bytes")).toDouble());
    info.sha256 = QByteArray::fromHex(answer.value(QStringLiteral("sha256")).toString().toLatin1());
    info.sounds = answer.value(QStringLiteral("sounds")).toInt();
    // Subtracting 1 as unsigned checks both ends at once: 0 wraps to the largest value and fails,
    // as do negative sizes, while 1 to 2147483648 pass. A SHA-256 is 32 bytes, so a missing or
    // shortened hash fails too.
    if (static_cast<quint64>(info.bytes) - 1 > 2147483647ull || info.sha256.size() != 32)
        return std::nullopt;
    return info;
}

// Sends one part at a time; the answer to part n calls this again with n + 1. The callbacks hold
// this, so the object must stay alive until the running reply has finished.
void PartUpload::sendPart(int n)
{
    if (cancelled || !network)
        return;
    const qint64 offset = qint64(n - 1) * partBytes;
    // For 10 bytes in parts of 4, parts 1 to 3 start at 0, 4 and 8, and n = 4 gives 12, past the
    // end, so completion is asked for. A part size of 0 or less also ends here, as its offset
    // would never reach the end.
    if (partBytes <= 0 || offset >= fileBytes) {
        reply = postJson(network, QStringLiteral("/share/complete"),
                         QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("owner"), owner},
                                     {QStringLiteral("parts"), parts}},
                         [this](int, const QJsonObject& body, const QString& error) {
                             reply = nullptr;
                             if (!cancelled && finished)
                                 finished(error, body);
                         });
        return;
    }
    QFile file(zipPath);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) {
        if (finished)
            finished(QStringLiteral("The packed file could not be read back."), {});
        return;
    }
    const QByteArray bytes = file.read(std::min(fileBytes - offset, partBytes));
    QNetworkRequest request = makeRequest(QStringLiteral("/share/part?id=%1&n=%2").arg(id).arg(n), true);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    // The token travels in a header, not in the address, and the body is raw bytes, so makeRequest
    // is told about it by hand.
    request.setRawHeader("x-share-owner", owner.toLatin1());
    reply = network->put(request, bytes);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [this, offset](qint64 sent, qint64 total) {
        // A finished upload reports 0 of 0 once more.
        if (progress && total > 0)
            progress(static_cast<int>((sent + offset) * 1000 / std::max<qint64>(1, fileBytes)));
    });
    describeServerError(reply, [this, n](int, const QJsonObject& body, const QString& error) {
        reply = nullptr;
        if (cancelled)
            return;
        if (!error.isEmpty()) {
            if (finished)
                finished(error, {});
            return;
        }
        // Each etag is kept with its part number for the completion request; they are in rising
        // order because a part starts only after the one before was accepted.
        parts.append(QJsonObject{{QStringLiteral("n"), n}, {QStringLiteral("etag"), body.value(QStringLiteral("etag"))}});
        sendPart(n + 1);
    });
}

void PartUpload::cancel()
{
    // Set before abort(), which makes the reply finish at once: the handler must already see the
    // flag, or it would report the abort as an error.
    cancelled = true;
    if (reply)
        reply->abort();
}

} // namespace libshare
