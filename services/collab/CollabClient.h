#pragma once

// The sharing-service client: sends a project package to another user and
// downloads received versions. Here: cancelling everything in flight, the
// step that streams a downloaded file to disk while hashing it, the
// coalesced delivery of progress reports and the end of a receive. GUI
// thread only; the network replies deliver their signals there.

#include <QCryptographicHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

namespace collab {

/** An upload or download in progress. */
struct Job
{
    QString id;
    QString version;
    std::function<void(double fraction, const QString& text)> progress; // may be empty
    double lastFraction = 0.0;
    QString lastText;
    bool deliveryPending = false;
    std::int64_t totalBytes = 0;     // downloads: the package's byte count, 0 when unknown
    std::int64_t completedBytes = 0; // downloads: bytes of the files already completed
    // Receives: what the job wrote and received, and its completion callback
    // (may be empty) with the ok flag, the failure message and the result.
    QString projectFile;
    QJsonObject manifest;
    std::function<void(bool ok, const QString& message, const QJsonObject& result)> done;
};

/** One file of a download: streamed into a save-file that replaces the
    target only when committed, hashed as it arrives. */
struct FileDownload
{
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QSaveFile> target;
    QCryptographicHash sha256 { QCryptographicHash::Sha256 };
    std::int64_t received = 0;
    std::shared_ptr<Job> job;
    QString path;
};

class Client
{
public:
    explicit Client(QNetworkAccessManager* network);

    /** Lets go of both jobs and aborts every reply in flight without running
        its handlers; the replies are deleted later. */
    void cancelAll();
    /** The download step, on each ready-read of a file's reply. */
    void onDownloadReadyRead(FileDownload& file);
    /** Queues a progress report; several in one turn of the event loop give
        one callback with the last fraction and the last non-empty text. */
    void reportProgress(const std::shared_ptr<Job>& job, double fraction, const QString& text);
    /** Ends a receive job, whatever the outcome: the job stops being current,
        the reply in flight is let go, and the job's callback (when set) gets
        the outcome and {"projectPath", "manifest"} once. */
    void finishGet(const std::shared_ptr<Job>& job, bool ok, const QString& message);

    QPointer<QNetworkAccessManager> network;
    std::shared_ptr<Job> sendJob;
    std::shared_ptr<Job> getJob;
    std::shared_ptr<QNetworkReply> getReply; // the receive's reply in flight; destroyed with its last holder
    QList<QPointer<QNetworkReply>> pendingReplies;

private:
    std::shared_ptr<char> m_alive = std::make_shared<char>(); // queued deliveries check it
};

} // namespace collab
