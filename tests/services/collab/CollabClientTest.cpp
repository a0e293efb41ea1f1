// The collaboration client against a loopback server: a streamed download
// with its hash and progress, coalesced progress reports, cancelling, and the
// two dialog steps; the end of a receive job.
#include "services/collab/CollabClient.h"
#include "services/collab/CollabDialogSteps.h"

#include "support/TestSandbox.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QJsonObject>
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
        // Port 0 lets the system choose a free port, which url() then reads back, so parallel runs
        // do not collide.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied. The
            // sockets are children of the server and go with it.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    // A request may arrive in pieces, so it is collected until the blank line that
                    // ends its header. m_started keeps later bytes from starting a second answer.
                    // Both members are shared by all connections, so one server answers one
                    // request.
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
    // arg() takes %20 for a place marker as well, but it replaces only the lowest number present,
    // which is %1, so the escaped space survives. A second arg() call would overwrite it.
    QUrl url() const { return QUrl(QString("http://127.0.0.1:%1/files/take%202.wav").arg(serverPort())); }

private:
    // Writes one chunk and schedules the next. 700 KiB go out as 14 full chunks and one of 28 KiB;
    // 150 KiB as three full ones and one of 6 KiB.
    void sendFrom(QTcpSocket* socket, qsizetype at)
    {
        const qsizetype n = std::min<qsizetype>(48 * 1024, m_body.size() - at);
        socket->write(m_body.mid(at, n));
        if (at + n >= m_body.size()) {
            // Qt sends what is still buffered before it closes the connection, so the last chunk
            // is not lost.
            socket->disconnectFromHost();
            return;
        }
        // With the socket as context the timer's call is dropped if the socket is destroyed first,
        // so an aborted download ends the chain.
        QTimer::singleShot(3, socket, [this, socket, at, n] { sendFrom(socket, at + n); });
    }

    QByteArray m_body;
    QByteArray m_request;
    bool m_started = false;
};

QByteArray someBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // A fixed start gives the same bytes on each run, so a failure can be repeated, while the
    // noise makes a lost or swapped chunk show in content and hash. The start must not be zero,
    // since these shifts and XORs would then yield only zeros.
    quint32 x = 2463534242u;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

// The callback holds a reference to the list, which must therefore be alive whenever the job
// reports.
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
    client.receiveJob = jobReporting(reports);
    // 100 KiB done out of 800 KiB means that progress starts from 0.125, and the 700 KiB of this
    // file bring it to exactly 1.
    client.receiveJob->completedBytes = 100 * 1024; // an earlier file of the package
    client.receiveJob->totalBytes = body.size() + 100 * 1024;

    const QString path = QString::fromStdString(testsupport::sandboxDir()) + "/take 2.wav";
    collab::FileDownload file;
    file.path = path;
    file.job = client.receiveJob;
    // QSaveFile writes to a temporary file, and the data appears under path only after commit().
    file.target = std::make_unique<QSaveFile>(path);
    ASSERT_TRUE(file.target->open(QIODevice::WriteOnly));
    QNetworkReply* reply = manager.get(QNetworkRequest(server.url()));
    file.reply = reply;
    client.pendingReplies.append(reply);
    bool finished = false;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { client.onDownloadReadyRead(file); });
    QObject::connect(reply, &QNetworkReply::finished, [&] {
        // The last bytes may come in together with the end of the reply, so they are read once
        // more before the commit; otherwise the file could lack its tail.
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
    // Equal neighbours are allowed; progress just must not go back.
    for (int i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].fraction, reports[i - 1].fraction);
    // The bound is the 0.125 from the earlier file, less a little for rounding, so a report that
    // ignored completedBytes would fall below it.
    EXPECT_GT(reports.first().fraction, 100.0 * 1024 / double(client.receiveJob->totalBytes) - 1e-9);
    reply->deleteLater();
}

TEST(CollabClient, WithoutATotalTheDownloadStillStreamsButReportsNothing)
{
    const QByteArray body = someBytes(150 * 1024);
    ChunkServer server(body);
    QNetworkAccessManager manager;
    collab::Client client(&manager);
    QList<Report> reports;
    client.receiveJob = jobReporting(reports);
    // Neither a target file nor the job's totalBytes is set. The handler has to do without both,
    // and the hash is the proof that all the bytes went through it.
    collab::FileDownload file;
    file.path = "x.wav";
    file.job = client.receiveJob;
    QNetworkReply* reply = manager.get(QNetworkRequest(server.url()));
    file.reply = reply;
    bool finished = false;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { client.onDownloadReadyRead(file); });
    QObject::connect(reply, &QNetworkReply::finished, [&] {
        client.onDownloadReadyRead(file);
        finished = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 20000));
    // Gives a report that was wrongly queued time to arrive, so that the empty list below means
    // something.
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
    // Each call overwrites the values that wait for delivery, except that an empty text keeps the
    // one before it. The result is 0.3 from the third call with "b.wav" from the second.
    client.reportProgress(client.sendJob, 0.1, "a.wav");
    client.reportProgress(client.sendJob, 0.2, "b.wav");
    client.reportProgress(client.sendJob, 0.3, "");
    // Nothing is called from inside reportProgress itself; the callback waits for the event loop.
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
    // An empty body means that no answer comes, so the reply is certain to be unfinished when it
    // is cancelled.
    ChunkServer silent(QByteArray {});
    QNetworkAccessManager manager;
    collab::Client client(&manager);
    client.receiveJob = std::make_shared<collab::Job>();
    // QPointer does not own the reply but turns null when it is deleted, which makes the deletion
    // visible below.
    QPointer<QNetworkReply> reply = manager.get(QNetworkRequest(silent.url()));
    client.pendingReplies.append(reply);
    bool handled = false;
    // QNetworkReply::abort() itself emits finished, so the flag stays false only if the client has
    // silenced the reply before aborting it.
    QObject::connect(reply.data(), &QNetworkReply::finished, [&] { handled = true; });
    // The server's own handler may already have taken the connection out of the queue, so a socket
    // among its children counts as connected too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.hasPendingConnections() || silent.findChild<QTcpSocket*>(); },
                                10000));
    client.cancelAll();
    EXPECT_TRUE(client.pendingReplies.isEmpty());
    EXPECT_FALSE(client.receiveJob);
    ASSERT_FALSE(reply.isNull()); // deleted later, not now
    // deleteLater() waits for control to return to an event loop, which this body does not do, so
    // the delete events are sent by hand. The second round after the wait takes those posted in
    // the meantime.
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
    client.receiveJob = std::make_shared<collab::Job>();
    QDialog receive;
    receive.setWindowTitle("Open a Shared Project");
    // open() returns at once where exec() would block until the dialog was closed.
    receive.open();
    collabui::cancelReceive(&receive, &client);
    EXPECT_EQ(receive.result(), int(QDialog::Rejected));
    EXPECT_FALSE(receive.isVisible());
    EXPECT_FALSE(client.receiveJob);

    QPushButton copy("Copy Link");
    const QString link = "morvellan://project/abcdefgh23456789";
    collabui::copyLink(&copy, link);
    EXPECT_EQ(copy.text(), "Copied");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
}

} // namespace

namespace {

// A reply that only tells when it is destroyed.
class StillReply : public QNetworkReply
{
public:
    // Opened like a live reply, though it has no data: readData reports the end, and abort() does
    // nothing, so no finished signal comes from it.
    explicit StillReply(bool* destroyed) : m_destroyed(destroyed) { open(QIODevice::ReadOnly); }
    // The flag belongs to the test and has to outlive the reply.
    ~StillReply() override { *m_destroyed = true; }
    void abort() override {}

protected:
    qint64 readData(char*, qint64) override { return -1; }

private:
    bool* m_destroyed;
};

struct Ending
{
    // Counted rather than flagged, so that a second callback for the same job is noticed.
    int calls = 0;
    bool ok = false;
    QString message;
    QJsonObject result;
};

std::shared_ptr<collab::Job> receiveJob(Ending& ending)
{
    auto job = std::make_shared<collab::Job>();
    job->done = [&ending](bool ok, const QString& message, const QJsonObject& result) {
        ++ending.calls;
        ending.ok = ok;
        ending.message = message;
        ending.result = result;
    };
    return job;
}

} // namespace

TEST(CollabClient, EndingAReceiveCallsBackOnceWithPathAndManifest)
{
    QNetworkAccessManager manager;
    collab::Client client(&manager);
    const QJsonObject manifest { { "name", "Song" }, { "files", 3 } };
    struct Case {
        const char* what;
        bool ok;
        QString message;
        QString projectFile;
        QJsonObject manifest;
    };
    // The third case fails with a project file and manifest already set. The result carries what
    // the job holds, whatever ok says.
    const Case cases[] = {
        { "success", true, {}, "/tmp/in/Song.mvproj", manifest },
        { "failure before unpacking", false, "The download held no project.", {}, {} },
        { "failure after unpacking", false, "Could not write /tmp/in/a.wav.", "/tmp/in/Song.mvproj", manifest },
    };
    for (const Case& c : cases) {
        Ending ending;
        auto job = receiveJob(ending);
        job->projectFile = c.projectFile;
        job->manifest = c.manifest;
        client.receiveJob = job;
        bool destroyed = false;
        // The client is given the only reference, so the destructor runs as soon as the client
        // lets go.
        client.getReply = std::make_shared<StillReply>(&destroyed);
        client.finishGet(job, c.ok, c.message);
        EXPECT_EQ(client.receiveJob, nullptr) << c.what;
        EXPECT_EQ(client.getReply, nullptr) << c.what;
        // Checked with no event loop turn in between, so a deletion put off until later would fail
        // here.
        EXPECT_TRUE(destroyed) << c.what << ": the last reference to the reply went";
        EXPECT_EQ(ending.calls, 1) << c.what;
        EXPECT_EQ(ending.ok, c.ok) << c.what;
        EXPECT_EQ(ending.message, c.message) << c.what;
        // keys() comes back sorted, hence this order. Both keys are present even when their values
        // are empty.
        EXPECT_EQ(ending.result.keys(), QStringList({ "manifest", "projectPath" })) << c.what;
        EXPECT_EQ(ending.result.value("projectPath").toString(), c.projectFile) << c.what;
        EXPECT_EQ(ending.result.value("manifest").toObject(), c.manifest) << c.what;
        // A second end of the same job calls nobody.
        client.finishGet(job, false, "again");
        EXPECT_EQ(ending.calls, 1) << c.what;
    }
}

TEST(CollabClient, EndingAReceiveWithoutCallbackOrAfterANewerOne)
{
    QNetworkAccessManager manager;
    collab::Client client(&manager);
    // This job has no done callback; ending it must still clear the client's receiveJob.
    auto silent = std::make_shared<collab::Job>();
    client.receiveJob = silent;
    client.finishGet(silent, true, {});
    EXPECT_EQ(client.receiveJob, nullptr);

    // An older job ending late leaves the newer receive and its reply alone.
    Ending older;
    auto stale = receiveJob(older);
    Ending newer;
    auto current = receiveJob(newer);
    client.receiveJob = current;
    bool destroyed = false;
    client.getReply = std::make_shared<StillReply>(&destroyed);
    // The older job still gets its own callback, but the client's job and reply are cleared only
    // when the job that ends is the current one.
    client.finishGet(stale, false, "The project that arrived could not be read.");
    EXPECT_EQ(older.calls, 1);
    EXPECT_EQ(newer.calls, 0);
    EXPECT_EQ(client.receiveJob, current);
    EXPECT_FALSE(destroyed);
    // A null job matches no current receive, so it clears nothing.
    client.finishGet(nullptr, false, {});
    EXPECT_EQ(client.receiveJob, current);
    // The newer receive then ends normally, which shows that the two calls before it left its
    // callback and reply intact.
    client.finishGet(current, true, {});
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(newer.calls, 1);
}
