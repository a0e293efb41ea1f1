#pragma once

// The collaboration service client: single JSON requests, raw downloads, the
// send job (announce, upload missing media, upload the package, complete) and
// the receive job (package, unpack, missing media, each checked by size and
// SHA-256). Each job ends with one `done` call unless it is dropped. GUI
// thread only; the network replies deliver their signals there.

#include "services/collab/CollabPackage.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

namespace collab {

using ProgressFn = std::function<void(double fraction, const QString& text)>;
using DoneFn = std::function<void(bool ok, const QString& message, const QJsonObject& result)>;
using JsonFn = std::function<void(int status, const QJsonObject& answer, const QString& error)>;
using BytesFn = std::function<void(int status, const QByteArray& body)>;

/** An upload or download in progress. */
struct Job
{
    QString id;
    int v = 0;
    ProgressFn progress; // may be empty
    double lastFraction = 0.0;
    QString lastText;
    bool deliveryPending = false;
    std::int64_t totalBytes = 0;
    std::int64_t completedBytes = 0; // bytes counted as done
    DoneFn done;                     // may be empty

    // Sending.
    Package package;
    QStringList need;
    QJsonObject answer;

    // Receiving: what the job wrote and received.
    QString folder;
    QStringList reuseFolders;
    QString projectFile;
    QJsonObject manifest;
    QList<QJsonObject> toFetch;
    std::int64_t expectBytes = 0; // the version's package size, 0 when unknown
    QString expectSha256;         // the version's package digest, empty when unknown
};
using SendJob = Job;
using GetJobW = Job;

/** One file of a download: streamed into a save-file that replaces the
    target only when committed, hashed as it arrives. */
struct FileDownload
{
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QSaveFile> target;
    QCryptographicHash sha256 { QCryptographicHash::Sha256 };
    std::int64_t received = 0;
    std::int64_t limit = -1; // more than this many bytes aborts the reply
    bool overflow = false;
    std::shared_ptr<Job> job;
    QString path;
};

class Client
{
public:
    /** Makes a network access manager of its own, a child of `owner`. */
    explicit Client(QObject* owner);
    /** Works through a manager the caller keeps. */
    explicit Client(QNetworkAccessManager* network);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    /** The request for a path of the service: user agent, install key,
        same-origin redirects only, 180 s transfer time-out. */
    static QNetworkRequest request(const QString& path);
    /** Empty when the base address may carry the install key (https or
        loopback); else the failure text. */
    static QString baseRefusal();

    /** Lets go of both jobs and aborts every reply in flight without running
        its handlers; the replies are deleted later. */
    void cancelAll();

    void postJson(const QString& path, QJsonObject body, JsonFn callback);
    void getJson(const QString& path, JsonFn callback);
    void getBytes(const QString& path, BytesFn callback);

    /** Sends a package: a new share when `id` is empty, else a version of it
        made from `base` (sent when above 0). */
    void send(const QString& id, QJsonObject body, const Package& package, int base, ProgressFn progress, DoneFn done);
    /** Receives version `v` into `folder`; a known package size and digest
        are checked. */
    void getJob(const QString& id, int v, const QString& folder, const QStringList& reuseFolders, ProgressFn progress,
                DoneFn done, std::int64_t packageBytes = 0, const QString& packageSha256 = {});

    /** The download step, on each ready-read of a file's reply. */
    void onDownloadReadyRead(FileDownload& file);
    /** Queues a progress report; several in one turn of the event loop give
        one callback with the last fraction and the last non-empty text. */
    void reportProgress(const std::shared_ptr<Job>& job, double fraction, const QString& text);
    /** Ends a receive job, whatever the outcome: the job stops being current,
        the reply in flight is let go, and the job's callback (when set) gets
        the outcome and {"projectPath", "manifest"} once. */
    void finishGet(const std::shared_ptr<Job>& job, bool ok, const QString& message);
    /** Downloads the next media file of a receive job, or ends it. */
    void nextDownload(const std::shared_ptr<Job>& job);

    QPointer<QNetworkAccessManager> network;
    std::shared_ptr<Job> sendJob;
    std::shared_ptr<Job> receiveJob;
    std::shared_ptr<QNetworkReply> getReply; // a receive's reply held by its caller; destroyed with its last holder
    QList<QPointer<QNetworkReply>> pendingReplies;

private:
    QNetworkReply* start(const QByteArray& verb, const QString& path, const QByteArray& body, const QString& type);
    void refuseLater(const std::function<void(const QString&)>& fail);
    void answerJson(QNetworkReply* reply, JsonFn callback);
    void nextFile(const std::shared_ptr<Job>& job, int i);
    void sendPart(const std::shared_ptr<Job>& job, int i, int n, QJsonArray parts);
    void sendPackage(const std::shared_ptr<Job>& job);
    void putBytes(const std::shared_ptr<Job>& job, const QString& path, const QByteArray& bytes,
                  std::function<void(const QJsonObject&)> success);
    void failSend(const std::shared_ptr<Job>& job, const QString& message);
    void receivePackage(const std::shared_ptr<Job>& job, const QByteArray& zip);

    bool m_ownsNetwork = false;
    std::shared_ptr<char> m_alive = std::make_shared<char>(); // queued deliveries check it
};

/** Takes a received package apart into the job's folder, fills what is left
    to fetch and continues the job (or ends it with the reason). */
void unpackPackage(Client& client, const std::shared_ptr<Job>& job, const QByteArray& zip);

} // namespace collab
