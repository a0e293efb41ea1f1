/*
 * Answers HTTP on a loopback port picked by the system, from the event loop of the thread it lives
 * in, so that loop must run while a client waits. Bytes gather in one buffer per socket; once a
 * whole request is there it is cut out, logged in requests and passed to handler, whose answer
 * goes back on the same socket. A test may put its own handler in place before the request it
 * should meet. The built-in one fills parts, from which reassembled joins the upload.
 */
#pragma once
// A stand-in of the sharing service on 127.0.0.1: records every request
// (method, path with query, headers, body) and answers through a handler;
// by default it creates shares, takes parts and reassembles them.

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

struct ShareRequest
{
    QByteArray method;
    QString path; // with the query
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

struct ShareAnswer
{
    int status = 200;
    QByteArray body;
    // Goes out as it stands just before the blank line that ends the headers, so each line needs
    // its own CRLF.
    QByteArray extraHeaders; // "Name: value\r\n" lines
};

class ShareServer : public QTcpServer
{
public:
    ShareServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { take(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

    static ShareAnswer json(const QJsonObject& o, int status = 200)
    {
        return ShareAnswer{status, QJsonDocument(o).toJson(QJsonDocument::Compact), {}};
    }

    std::function<ShareAnswer(const ShareRequest&)> handler = [this](const ShareRequest& r) { return standard(r); };
    QList<ShareRequest> requests;
    QMap<int, QByteArray> parts; // reassembled by part number
    qint64 partBytes = 1000;

    ShareAnswer standard(const ShareRequest& r)
    {
        const QUrl url(QStringLiteral("http://x") + r.path);
        if (url.path() == QLatin1String("/share/create"))
            return json({{"id", "abcdefghjkmnpqrs"}, {"owner", "owner-token"}, {"url", base() + "/l/abcdefghjkmnpqrs"},
                         {"expires", "2099-01-31T18:00:00Z"}, {"partBytes", double(partBytes)}});
        if (url.path() == QLatin1String("/share/part")) {
            const int n = QUrlQuery(url).queryItemValue(QStringLiteral("n")).toInt();
            // A part sent twice under one number replaces the earlier one.
            parts.insert(n, r.body);
            return json({{"etag", QStringLiteral("e%1").arg(n)}});
        }
        return json({{"ok", true}});
    }

    QByteArray reassembled() const
    {
        QByteArray all;
        // QMap iterates by key, so parts arriving as 2, 10, 1 are joined as 1, 2, 10.
        for (const QByteArray& p : parts)
            all += p;
        return all;
    }

private:
    void take(QTcpSocket* s)
    {
        QByteArray& buf = m_buffers[s];
        buf += s->readAll();
        // One read may hold several requests or a piece of one; the loop answers the complete ones
        // and leaves the rest buffered.
        for (;;) {
            const int end = buf.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buf.left(end).split('\n');
            ShareRequest r;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            r.method = first.value(0);
            r.path = QString::fromLatin1(first.value(1));
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0)
                    r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const int length = r.headers.value("content-length").toInt();
            // With the blank line at 60 and a length of 10 the request takes 74 bytes; at 70
            // nothing is consumed and the next readyRead parses it again. A missing Content-Length
            // counts as 0.
            if (buf.size() < end + 4 + length)
                return;
            r.body = buf.mid(end + 4, length);
            buf.remove(0, end + 4 + length);
            requests.append(r);
            const ShareAnswer a = handler(r);
            QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Type: application/json\r\n"
                + "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n" + a.extraHeaders + "\r\n" + a.body;
            s->write(out);
        }
    }

    QHash<QTcpSocket*, QByteArray> m_buffers;
};
