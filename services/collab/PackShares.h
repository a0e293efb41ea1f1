#pragma once
// Sound packs shared by link: the remembered shares ("library/sharedPacks"),
// the sharing service's requests (JSON posts, part uploads, stop, link info)
// and the reading of its answers. GUI thread; replies arrive through the
// event loop.

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace libshare {

/** One remembered share. */
struct SharedPack
{
    QString id;
    QString owner; // the token that may change or stop the share
    QString dir;
    QString name;
    QString url;
    QDateTime expires;
};

/** The records with an id whose expiry lies ahead. */
QList<SharedPack> loadSharedPacks();
void saveSharedPacks(const QList<SharedPack>& packs);
/** Replaces records of the same id or the same folder text. */
void rememberSharedPack(const SharedPack& pack);
void forgetSharedPack(const QString& id);
/** The record for a pack folder (both sides clean-path normalised). */
std::optional<SharedPack> findSharedPack(const QString& folder);

/** What a link's info request tells. */
struct LinkInfo
{
    QString id;
    QString name;
    qint64 bytes = 0;
    QByteArray sha256;
    int sounds = 0;
};

/** A request to the service: base address + path, User-Agent "Morvellan",
    120 s transfer time-out. Redirects never go from HTTPS to HTTP; a request
    that carries the owner token follows them only to the same scheme, host
    and port. */
QNetworkRequest makeRequest(const QString& path, bool carriesOwner = false);

using ReplyHandler = std::function<void(int status, const QJsonObject& body, const QString& error)>;

/** When the reply finishes: schedules its deletion, reads the status and the
    body and makes the error text for a status outside 200..299. */
void describeServerError(QNetworkReply* reply, ReplyHandler handler);

/** POSTs the object as compact JSON; the reply may be aborted by the caller. */
QNetworkReply* postJson(QNetworkAccessManager* network, const QString& path, const QJsonObject& object,
                        ReplyHandler handler);

/** Forgets the record, then asks the service to stop the share; nothing is shown. */
void stopQuietly(const SharedPack& pack);

/** The info answer read: a message, or the info when it holds together. */
std::optional<LinkInfo> readLinkInfo(const QString& id, const QJsonObject& answer);

/** Uploads a packed file in parts after the share was created, then asks to
    complete it. */
class PartUpload
{
public:
    QPointer<QNetworkAccessManager> network;
    QString zipPath;
    qint64 fileBytes = 0;
    QString id;
    QString owner;
    qint64 partBytes = 0;
    QJsonArray parts;
    QPointer<QNetworkReply> reply;
    bool cancelled = false;

    std::function<void(int permille)> progress;
    /** The complete answer, or the error text of the attempt (empty on success). */
    std::function<void(const QString& error, const QJsonObject& answer)> finished;

    /** Sends part n (from 1), or asks to complete once every part went. */
    void sendPart(int n);
    /** Aborts the running request; its answer is ignored. */
    void cancel();
};

} // namespace libshare
