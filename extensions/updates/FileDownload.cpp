/*
 * Streams one network reply to disk and reports a single outcome to its owner. start() opens the
 * part file and connects the reply, onData() writes and hashes what has arrived, and onFinish()
 * reads the rest, checks it and puts the file in place. m_reply marks the transfer that counts:
 * both handlers compare their reply with it and ignore a different one.
 */
#include "extensions/updates/FileDownload.h"

#include "extensions/updates/FeedRequests.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstdio>

FileDownload::~FileDownload()
{
    abort();
}

void FileDownload::start(const Request& request)
{
    // The old part file is closed and removed before the new one is opened, which matters when
    // both downloads have the same target.
    abort();
    m_url = request.url;
    m_size = request.size;
    m_sha256 = request.sha256;
    m_target = request.target;
    m_what = request.what;
    m_source = request.source;

    const QFileInfo target(m_target);
    // A folder that cannot be created shows up as the failed open below.
    QDir().mkpath(target.absolutePath());
    m_part = std::make_unique<QFile>(m_target + QStringLiteral(".part"));
    if (!m_part->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_part.reset();
        // onFinished can run before start() returns, so the owner must have its state ready before
        // calling start().
        finish(false, QStringLiteral("cannot write to %1").arg(QDir::toNativeSeparators(target.absolutePath())));
        return;
    }
    m_hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
    m_received = 0;
    if (!network) {
        discardPart();
        finish(false, QStringLiteral("the download failed (%1)").arg(QStringLiteral("no network")));
        return;
    }
    QNetworkRequest netRequest = makeNetworkRequest ? makeNetworkRequest(m_url) : net::makeRequest(m_url);
    netRequest.setTransferTimeout(transferTimeoutMs);
    QNetworkReply* reply = network->get(netRequest);
    m_reply = reply;
    m_readyRead = QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, reply] { onData(reply); });
    m_finished = QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] { onFinish(reply); });
}

void FileDownload::abort()
{
    if (QNetworkReply* reply = m_reply.data()) {
        // QNetworkReply::abort() emits finished(), so the reply is forgotten and both handlers are
        // disconnected first; otherwise onFinish() would report a failure for a silent stop.
        m_reply.clear();
        QObject::disconnect(m_readyRead);
        QObject::disconnect(m_finished);
        reply->abort();
        reply->deleteLater();
    }
    discardPart();
}

void FileDownload::onData(QNetworkReply* reply)
{
    // An aborted reply is closed, so the call from onFinish() reads nothing more from it.
    if (reply != m_reply.data() || !m_part || !reply->isOpen())
        return;
    // One buffer for the whole transfer: fresh chunks would fault in new pages each time.
    if (m_buffer.size() != kChunk)
        m_buffer.resize(kChunk);
    bool progressed = false;
    for (;;) {
        const qint64 got = reply->read(m_buffer.data(), kChunk);
        if (got <= 0)
            break;
        m_received += got;
        if (m_received > m_size || m_part->write(m_buffer.constData(), got) != got) {
            // More than promised, or a short write: Qt finishes the reply with an error.
            reply->abort();
            // The abort can already have run onFinish(), which drops the part file, so nothing may
            // be touched after it.
            return;
        }
        m_hash->addData(QByteArrayView(m_buffer.constData(), got));
        progressed = true;
    }
    // Reported once per call, however many chunks were read: 256 KiB of a 1 MiB file gives 0.25.
    if (progressed && onProgress)
        onProgress(m_size > 0 ? double(m_received) / double(m_size) : 1.0);
}

void FileDownload::onFinish(QNetworkReply* reply)
{
    // Comes before the check so that a reply which is no longer current is released too; deletion
    // waits for the event loop, so the reply stays usable below.
    reply->deleteLater();
    if (reply != m_reply.data())
        return;
    onData(reply);
    m_reply.clear();
    QObject::disconnect(m_readyRead);
    QObject::disconnect(m_finished);
    if (!m_part) // a nested callback started something else
        return;

    if (reply->error() != QNetworkReply::NoError || m_received > m_size) {
        // The size is looked at first because onData() aborts an oversized transfer itself, and
        // the reply's own error text would then only speak of a cancelled operation.
        const QString message = m_received > m_size
            ? QStringLiteral("the download was larger than the %1 says it is").arg(m_source)
            : QStringLiteral("the download failed (%1)").arg(reply->errorString());
        discardPart();
        finish(false, message);
        return;
    }
    m_part->close();
    const bool digestMatches = m_sha256.isEmpty() || m_hash->result() == m_sha256;
    // A reply can end without an error and still be short: 990 bytes of a promised 1000 are
    // refused here even when no digest was given.
    if (m_received != m_size || !digestMatches) {
        discardPart();
        finish(false, QStringLiteral("the downloaded %1 does not match the %2, so it was deleted").arg(m_what, m_source));
        return;
    }
    // One rename replaces the target, so a failure leaves the old file in place.
    const QByteArray from = QFile::encodeName(m_part->fileName());
    const QByteArray to = QFile::encodeName(m_target);
    if (std::rename(from.constData(), to.constData()) != 0) {
        discardPart();
        finish(false, QStringLiteral("could not finish writing the %1").arg(m_what));
        return;
    }
    m_part.reset();
    m_hash.reset();
    m_buffer = QByteArray();
    finish(true, QString());
}

void FileDownload::discardPart()
{
    if (!m_part)
        return;
    m_part->close();
    m_part->remove();
    m_part.reset();
}

// Callers make this their last step, because onFinished may start() the next download on this same
// object.
void FileDownload::finish(bool ok, const QString& message)
{
    if (onFinished)
        onFinished(ok, message);
}
