/*
 * Builds signed update feeds and serves them over HTTP from inside the test process. A description
 * made from the installer's bytes is signed and wrapped in an envelope by a TestKey, and a
 * LocalServer sends it as the Answer stored for a path. The server works through the event loop of
 * the test's own thread, so requests move on while that loop runs, which is what waitFor()
 * provides. Answers have to be stored before the request for their path arrives, since an unknown
 * path gets a 404. Afterwards a test can read back the hit counts and the last user agent.
 */
#pragma once
// Shared by the update tests: a signing key made for the test, envelopes signed
// with it, and a small HTTP server on 127.0.0.1 whose answers a test scripts.

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <sodium.h>

#include <functional>

namespace updtest {

/** A fresh Ed25519 key pair; nothing of it outlives the test. */
struct TestKey {
    // Both buffers need their full length before the key pair is made, because libsodium writes
    // fixed sizes through the bare pointers and cannot check them.
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
    QString id = QStringLiteral("test-1");

    TestKey()
    {
        // sodium_init() returns 1 when the library is already initialised, so just a negative
        // result is a failure and several keys can be made in one process.
        if (sodium_init() < 0)
            return;
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    // Returns a detached signature: the bare crypto_sign_BYTES bytes, with the payload sent
    // separately.
    QByteArray sign(const QByteArray& payload) const
    {
        QByteArray sig(crypto_sign_BYTES, '\0');
        // The null pointer skips the signature length, which is fixed for this scheme.
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(payload.constData()),
                             static_cast<unsigned long long>(payload.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return sig;
    }
    /** "id:hex", the form of MORVELLAN_UPDATE_EXTRA_KEY. */
    QByteArray extraKeyValue() const { return id.toLatin1() + ':' + publicKey.toHex(); }

    // The signature covers the raw payload bytes, not their Base64 text, and neither format nor
    // keyId. Returning the object lets a test alter a field before it is turned into text.
    QJsonObject envelopeObject(const QByteArray& payload) const
    {
        QJsonObject o;
        o.insert(QStringLiteral("format"), 1);
        o.insert(QStringLiteral("keyId"), id);
        o.insert(QStringLiteral("payload"), QString::fromLatin1(payload.toBase64()));
        o.insert(QStringLiteral("signature"), QString::fromLatin1(sign(payload).toBase64()));
        return o;
    }
    QByteArray envelope(const QByteArray& payload) const
    {
        return QJsonDocument(envelopeObject(payload)).toJson(QJsonDocument::Compact);
    }
};

/** One scripted answer. */
struct Answer {
    Answer(int status = 200, QByteArray body = {}, qint64 sendBytes = -1, bool stall = false,
           QByteArray contentLength = {})
        : status(status), body(std::move(body)), sendBytes(sendBytes), stall(stall), contentLength(std::move(contentLength))
    {
    }
    int status;
    QByteArray body;
    // The announced Content-Length stays that of the whole body. With a body of 1000 bytes and
    // sendBytes 400, the client is promised 1000 and the connection closes after 400, like a
    // broken download.
    qint64 sendBytes;         // send only this many body bytes (-1: all)
    bool stall;               // then keep the connection open without sending more
    QByteArray contentLength; // empty: the body's length
    int chunkDelayMs = 0;     // above 0: the body goes out in chunks this far apart
    qint64 chunkSize = 65536;
};

/** An HTTP/1.1 server on 127.0.0.1 answering GETs from a table of paths. */
class LocalServer
{
public:
    LocalServer()
    {
        // Port 0 lets the system pick a free port, so servers in parallel test runs do not
        // collide; url() reads the chosen one back.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                socket->setParent(&server);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            }
        });
    }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path));
    }
    void answer(const QString& path, const Answer& a) { answers.insert(path, a); }
    // value() gives 0 for a path that was not requested and adds no entry.
    int hits(const QString& path) const { return requests.value(path); }
    QByteArray lastUserAgent;

    QTcpServer server;
    QHash<QString, Answer> answers;
    QHash<QString, int> requests;

private:
    // Answers once the blank line that ends the header has arrived. A request may come in several
    // pieces, so the bytes are gathered per socket; a GET has no body to wait for.
    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = pending[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> lines = buffer.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        // For "GET /latest.json HTTP/1.1" this is /latest.json. A query string would be part of it
        // and must then be in the stored path too; a malformed line gives an empty path.
        const QString path = QString::fromLatin1(first.value(1));
        // Header names are matched in any case, but the value is cut from the unchanged line,
        // after the 11 characters of the name and colon.
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("user-agent:"))
                lastUserAgent = line.mid(11).trimmed();
        // Ends the life of the buffer reference above, so nothing may use it after this line.
        pending.remove(socket);
        requests[path] += 1;
        // Copied, so a test can store another answer for the path while this one is still going
        // out in chunks.
        const Answer a = answers.value(path, Answer{404, "not here"});
        const QByteArray reason = a.status == 200 ? "OK" : a.status == 404 ? "Not Found" : "Error";
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reason + "\r\n";
        head += "Content-Length: " + (a.contentLength.isEmpty() ? QByteArray::number(a.body.size()) : a.contentLength)
            + "\r\nConnection: close\r\n\r\n";
        socket->write(head);
        const QByteArray body = a.sendBytes < 0 ? a.body : a.body.left(a.sendBytes);
        if (a.chunkDelayMs > 0) {
            drip(socket, body, 0, a);
            return;
        }
        socket->write(body);
        // Qt sends what is still queued before it closes, so the body just written is not cut off.
        if (!a.stall)
            socket->disconnectFromHost();
    }
    // Sends one chunk and schedules the next. A body of 150000 bytes in chunks of 65536 goes out
    // from 0, 65536 and 131072, the last with 18928 bytes. The arguments are values because the
    // timer fires after the caller has returned, and the QPointer turns null if the socket is
    // deleted meanwhile.
    void drip(QPointer<QTcpSocket> socket, QByteArray body, qint64 at, Answer a)
    {
        if (!socket)
            return;
        socket->write(body.mid(at, a.chunkSize));
        // Tested after the write, so an empty body finishes at once and an exact multiple of the
        // chunk size causes no extra empty chunk.
        if (at + a.chunkSize >= body.size()) {
            if (!a.stall)
                socket->disconnectFromHost();
            return;
        }
        QTimer::singleShot(a.chunkDelayMs, socket, [=, this] { drip(socket, body, at + a.chunkSize, a); });
    }
    QHash<QTcpSocket*, QByteArray> pending;
};

/** Runs the event loop until done() or about 30 s have passed. */
inline bool waitFor(const std::function<bool()>& done, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline, so it is checked at least once and a result
    // that arrives in the last round still counts.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

/** A beta feed's description of build `build` whose installer is `installer`. */
inline QJsonObject feedDescription(int build, const QString& display, const QByteArray& installer)
{
    QJsonObject o;
    o.insert(QStringLiteral("format"), 1);
    o.insert(QStringLiteral("product"), QStringLiteral("morvellan"));
    o.insert(QStringLiteral("platform"), QStringLiteral("linux-x64"));
    o.insert(QStringLiteral("channel"), QStringLiteral("beta"));
    o.insert(QStringLiteral("build"), build);
    o.insert(QStringLiteral("version"), QStringLiteral("2027.1.0"));
    o.insert(QStringLiteral("display"), display);
    // Size and hash come from the same bytes, so serving exactly this installer matches the
    // description.
    o.insert(QStringLiteral("size"), installer.size());
    o.insert(QStringLiteral("sha256"),
             QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex()));
    // The leading slash keeps the feed's host and port and replaces its whole path, so the
    // download goes to the same server wherever the feed lies on it.
    o.insert(QStringLiteral("url"), QStringLiteral("/files/Morvellan-build%1-Setup.exe").arg(build));
    return o;
}

} // namespace updtest
