// The collaboration client against a loopback server: a streamed download
// with its hash and progress, coalesced progress reports, cancelling, and the
// two dialog steps.
#include "services/collab/CollabClient.h"
#include "services/collab/CollabDialogSteps.h"

#include "support/TestSandbox.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct Report
{
    double fraction;
    QString text;
};

// Answers one GET with `body` in chunks of 48 KiB, one every few ms; with an
// empty body it accepts the connection and never answers.
class ChunkServer : public QTcpServer
{
public:
    explicit ChunkServer(QByteArray body) : m_body(std::move(body))
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n") || m_body.isEmpty() || m_started)
                        return;
                    m_started = true;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                                  + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n");
                    sendFrom(socket, 0);
                });
            }
        });
    }
    QUrl url() const { return QUrl(QString("http://127.0.0.1:%1/files/take%202.wav").arg(serverPort())); }

private:
    void sendFrom(QTcpSocket* socket, qsizetype at)
    {
        const qsizetype n = std::min<qsizetype>(48 * 1024, m_body.size() - at);
        socket->write(m_body.mid(at, n));
        if (at + n >= m_body.size()) {
            socket->disconnectFromHost();
            return;
        }
        QTimer::singleShot(3, socket, [this, socket, at, n] { sendFrom(socket, at + n); });
    }

    QByteArray m_body;
    QByteArray m_request;
    bool m_started = false;
};

QByteArray someBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

std::shared_ptr<collab::Job> jobReporting(QList<Report>& reports)
{
    auto job = std::make_shared<collab::Job>();
    job->progress = [&reports](double f, const QString& t) { reports.append({ f, t }); };
    return job;
}

TEST(CollabClient, ADownloadStreamsToDiskWithItsHashAndReportsProgress)
{
    const QByteArray body = someBytes(700 * 1024);
    ChunkServer server(body);
    ASSERT_TRUE(server.isListening());
    QNetworkAccessManager manager;
    collab::Client client(&manager);
    QList<Report> reports;
    client.getJob = jobReporting(reports);
    client.getJob->completedBytes = 100 * 1024; // an earlier file of the package
    client.getJob->totalBytes = body.size() + 100 * 1024;

    const QString path = QString::fromStdString(testsupport::sandboxDir()) + "/take 2.wav";
    collab::FileDownload file;
    file.path = path;
    file.job = client.getJob;
    file.target = std::make_unique<QSaveFile>(path);
    ASSERT_TRUE(file.target->open(QIODevice::WriteOnly));
    QNetworkReply* reply = manager.get(QNetworkRequest(server.url()));
    file.reply = reply;
    client.pendingReplies.append(reply);
    bool finished = false;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { client.onDownloadReadyRead(file); });
    QObject::connect(reply, &QNetworkReply::finished, [&] {
        client.onDownloadReadyRead(file);
        finished = file.target->commit();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 20000));
    QTest::qWait(10); // the last queued delivery

    EXPECT_EQ(file.received, body.size());
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), body);
    EXPECT_EQ(file.sha256.result(), QCryptographicHash::hash(body, QCryptographicHash::Sha256));

    ASSERT_FALSE(reports.isEmpty());
    EXPECT_DOUBLE_EQ(reports.last().fraction, 1.0);
    EXPECT_EQ(reports.last().text, "take 2.wav");
    for (int i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].fraction, reports[i - 1].fraction);
    EXPECT_GT(reports.first().fraction, 100.0 * 1024 / double(client.getJob->totalBytes) - 1e-9);
    reply->deleteLater();
}

TEST(CollabClient, WithoutATotalTheDownloadStillStreamsButReportsNothing)
{
    const QByteArray body = someBytes(150 * 1024);
    ChunkServer server(body);
    QNetworkAccessManager manager;
    collab::Client client(&manager);
    QList<Report> reports;
    client.getJob = jobReporting(reports);
    collab::FileDownload file;
    file.path = "x.wav";
    file.job = client.getJob;
    QNetworkReply* reply = manager.get(QNetworkRequest(server.url()));
    file.reply = reply;
    bool finished = false;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { client.onDownloadReadyRead(file); });
    QObject::connect(reply, &QNetworkReply::finished, [&] {
        client.onDownloadReadyRead(file);
        finished = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 20000));
    QTest::qWait(10);
    EXPECT_EQ(file.sha256.result(), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
    EXPECT_TRUE(reports.isEmpty());
    reply->deleteLater();
}

TEST(CollabClient, ThreeReportsInOneTurnGiveOneCallbackWithTheLastValues)
{
    QNetworkAccessManager manager;
    collab::Client client(&manager);
    QList<Report> reports;
    client.sendJob = jobReporting(reports);
    client.reportProgress(client.sendJob, 0.1, "a.wav");
    client.reportProgress(client.sendJob, 0.2, "b.wav");
    client.reportProgress(client.sendJob, 0.3, "");
    EXPECT_TRUE(reports.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_DOUBLE_EQ(reports[0].fraction, 0.3);
    EXPECT_EQ(reports[0].text, "b.wav");
    EXPECT_TRUE(client.sendJob->lastText.isEmpty()); // taken out by the delivery
    EXPECT_FALSE(client.sendJob->deliveryPending);

    // Cancelled between a report and its delivery: silent.
    client.reportProgress(client.sendJob, 0.5, "c.wav");
    client.cancelAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.size(), 1);

    // A job that is no longer the client's is not reported either.
    auto stale = jobReporting(reports);
    client.reportProgress(stale, 0.9, "d.wav");
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.size(), 1);
}

TEST(CollabClient, CancellingAbortsRepliesWhoseFinishedHandlersNeverRun)
{
    ChunkServer silent(QByteArray {});
    QNetworkAccessManager manager;
    collab::Client client(&manager);
    client.getJob = std::make_shared<collab::Job>();
    QPointer<QNetworkReply> reply = manager.get(QNetworkRequest(silent.url()));
    client.pendingReplies.append(reply);
    bool handled = false;
    QObject::connect(reply.data(), &QNetworkReply::finished, [&] { handled = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.hasPendingConnections() || silent.findChild<QTcpSocket*>(); },
                                10000));
    client.cancelAll();
    EXPECT_TRUE(client.pendingReplies.isEmpty());
    EXPECT_FALSE(client.getJob);
    ASSERT_FALSE(reply.isNull()); // deleted later, not now
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(reply.isNull());
    EXPECT_FALSE(handled);
}

TEST(CollabClient, TheDialogStepsCancelAndCopy)
{
    QNetworkAccessManager manager;
    collab::Client client(&manager);
    client.getJob = std::make_shared<collab::Job>();
    QDialog receive;
    receive.setWindowTitle("Open a Shared Project");
    receive.open();
    collabui::cancelReceive(&receive, &client);
    EXPECT_EQ(receive.result(), int(QDialog::Rejected));
    EXPECT_FALSE(receive.isVisible());
    EXPECT_FALSE(client.getJob);

    QPushButton copy("Copy Link");
    const QString link = "morvellan://project/abcdefgh23456789";
    collabui::copyLink(&copy, link);
    EXPECT_EQ(copy.text(), "Copied");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
}

} // namespace
