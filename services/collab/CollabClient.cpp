#include "services/collab/CollabClient.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTimer>

#include <utility>

namespace collab {

Client::Client(QNetworkAccessManager* manager)
    : network(manager)
{
}

void Client::cancelAll()
{
    // Steps still queued find their job no longer current and stay silent.
    sendJob.reset();
    getJob.reset();
    for (const QPointer<QNetworkReply>& reply : pendingReplies) {
        if (!reply)
            continue;
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
    pendingReplies.clear();
}

void Client::onDownloadReadyRead(FileDownload& file)
{
    if (!file.reply)
        return;
    const QByteArray bytes = file.reply->readAll();
    if (file.target)
        file.target->write(bytes);
    file.sha256.addData(bytes);
    file.received += bytes.size();
    if (file.job && file.job->totalBytes > 0)
        reportProgress(file.job, double(file.received + file.job->completedBytes) / double(file.job->totalBytes),
                       QFileInfo(file.path).fileName());
}

void Client::reportProgress(const std::shared_ptr<Job>& job, double fraction, const QString& text)
{
    if (!job || !job->progress || !network)
        return;
    job->lastFraction = fraction;
    if (!text.isEmpty())
        job->lastText = text;
    if (job->deliveryPending)
        return;
    job->deliveryPending = true;
    std::weak_ptr<Job> weak = job;
    std::weak_ptr<char> client = m_alive;
    QTimer::singleShot(0, network.data(), [this, weak, client] {
        const std::shared_ptr<Job> j = weak.lock();
        if (!j || client.expired())
            return;
        j->deliveryPending = false;
        if (j != sendJob && j != getJob)
            return;
        const QString text = std::exchange(j->lastText, QString());
        j->progress(j->lastFraction, text);
    });
}

void Client::finishGet(const std::shared_ptr<Job>& job, bool ok, const QString& message)
{
    // A newer receive keeps its place and its reply.
    if (getJob == job) {
        getJob.reset();
        getReply.reset();
    }
    if (!job)
        return;
    QJsonObject result;
    result.insert(QStringLiteral("projectPath"), job->projectFile);
    result.insert(QStringLiteral("manifest"), job->manifest);
    // Taken out first: a job ends once, and the callback may drop the job.
    if (const auto done = std::exchange(job->done, nullptr))
        done(ok, message, result);
}

} // namespace collab
