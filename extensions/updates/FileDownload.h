#pragma once
// One verified download: the bytes stream into "<target>.part" while a SHA-256
// runs over them, no more than the promised size is accepted, and only a part
// file of exactly that size and digest replaces the target (in one rename).
// Not a QObject; its owner keeps it by value and keeps the network manager
// alive for as long as it lives. GUI thread.

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QMetaObject>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

class FileDownload
{
public:
    struct Request {
        QUrl url;
        std::int64_t size = 0;  // exact number of bytes
        QByteArray sha256;      // 32 raw bytes; empty: no digest check
        QString target;         // final path
        QString what = QStringLiteral("file");          // the file, in messages
        QString source = QStringLiteral("signed list"); // what promised size and digest
    };

    FileDownload() = default;
    ~FileDownload();
    FileDownload(const FileDownload&) = delete;
    FileDownload& operator=(const FileDownload&) = delete;

    std::function<void(double)> onProgress;                      // fraction 0..1
    std::function<void(bool ok, const QString& message)> onFinished; // message empty on success
    QNetworkAccessManager* network = nullptr;                     // not owned
    /** Builds the network request; empty: net::makeRequest. */
    std::function<QNetworkRequest(const QUrl&)> makeNetworkRequest;
    int transferTimeoutMs = 60000;

    /** Aborts a running download silently, then starts this one. */
    void start(const Request& request);
    /** Stops without any callback and deletes the part file. */
    void abort();

    bool isRunning() const { return !m_reply.isNull(); }
    std::int64_t received() const { return m_received; }
    std::int64_t size() const { return m_size; }
    const QString& target() const { return m_target; }

private:
    void onData(QNetworkReply* reply);
    void onFinish(QNetworkReply* reply);
    void discardPart();
    void finish(bool ok, const QString& message);

    QPointer<QNetworkReply> m_reply;
    QMetaObject::Connection m_readyRead, m_finished;
    QUrl m_url;
    std::int64_t m_size = 0;
    QByteArray m_sha256;
    QString m_target, m_what, m_source;
    std::unique_ptr<QFile> m_part;
    std::unique_ptr<QCryptographicHash> m_hash;
    std::int64_t m_received = 0;
    QByteArray m_buffer;
    static constexpr qint64 kChunk = 256 * 1024;
};
