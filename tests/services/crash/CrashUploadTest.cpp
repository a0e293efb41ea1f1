// Uploading report folders to an endpoint on this machine that reads the
// multipart body.
#include "services/crash/CrashFolders.h"
#include "services/crash/CrashReports.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

struct Part
{
    QString name, fileName;
    QByteArray body;
};

/** A one-shot-per-connection HTTP endpoint that keeps the requests it read. */
class Endpoint : public QObject
{
public:
    struct Request
    {
        QByteArray head, body;
        QList<Part> parts;
        // Finds a header by name at the start of a line, ignoring case. Splitting at '\n' leaves a
        // '\r' at each end, which trimmed() removes. An absent header gives empty bytes, so an
        // absent Content-Length reads as 0.
        QByteArray header(const QByteArray& name) const
        {
            for (const QByteArray& line : head.split('\n'))
                if (line.toLower().startsWith(name.toLower() + ':'))
                    return line.mid(name.size() + 1).trimmed();
            return {};
        }
        QJsonObject meta() const
        {
            for (const Part& p : parts)
                if (p.name == QLatin1String("meta"))
                    return QJsonDocument::fromJson(p.body).object();
            return {};
        }
        // Keeps the order in which the parts arrived, so a test can check the upload order as well
        // as the names.
        QStringList files() const
        {
            QStringList out;
            for (const Part& p : parts)
                if (p.name == QLatin1String("file"))
                    out << p.fileName;
            return out;
        }
    };
    QList<Request> requests;
    // Receives the zero-based number of the request and returns status and body. Tests replace it
    // to make chosen requests fail.
    std::function<QPair<int, QByteArray>(int index)> answer = [](int) { return qMakePair(201, QByteArray(R"({"id":"abc"})")); };

    Endpoint()
    {
        // No port is given, so the system picks a free one; url() asks the server for it
        // afterwards.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so all of them
            // are taken.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                // A request can arrive in several pieces. Each connection has its own buffer,
                // shared with the handler so that it lives as long as the handler does.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const int end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    Request r;
                    r.head = buffer->left(end);
                    const qsizetype length = r.header("Content-Length").toLongLong();
                    // Waits until the whole body is in. With a head of 200 bytes and a
                    // Content-Length of 5000, nothing happens until 200 + 4 + 5000 = 5204 bytes
                    // have arrived.
                    if (buffer->size() < end + 4 + length)
                        return;
                    r.body = buffer->mid(end + 4, length);
                    parse(r);
                    requests.append(r);
                    // The request is appended first, so size minus one is its own index and the
                    // first request gets 0.
                    const auto [status, body] = answer(int(requests.size()) - 1);
                    socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n"
                                  "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Qt writes out the pending reply before it closes, so the answer is not cut
                    // off. This matches the "Connection: close" header.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/reports").arg(server.serverPort()); }

private:
    QTcpServer server;
    // Splits a multipart body into parts. Each pass starts with pos at a delimiter, and the loop
    // ends at the closing delimiter or where a part is incomplete.
    static void parse(Request& r)
    {
        const QByteArray type = r.header("Content-Type");
        const int at = type.indexOf("boundary=");
        if (at < 0)
            return;
        // 9 is the length of "boundary=". The rest of the header is taken as the value, so
        // boundary has to be its last parameter; surrounding quotes are removed next.
        QByteArray boundary = type.mid(at + 9);
        if (boundary.startsWith('"'))
            boundary = boundary.mid(1, boundary.size() - 2);
        const QByteArray dash = "--" + boundary;
        qsizetype pos = r.body.indexOf(dash);
        while (pos >= 0) {
            pos += dash.size();
            // Two more dashes directly after the delimiter mark the end of the body.
            if (r.body.mid(pos, 2) == "--")
                break;
            pos += 2; // CRLF
            const qsizetype headEnd = r.body.indexOf("\r\n\r\n", pos);
            // The line break before a delimiter belongs to the delimiter, so searching for both
            // together keeps it out of the part's bytes.
            const qsizetype next = r.body.indexOf("\r\n" + dash, headEnd);
            if (headEnd < 0 || next < 0)
                break;
            const QByteArray head = r.body.mid(pos, headEnd - pos);
            Part p;
            // This pattern would also match inside filename="...", and the first match is used, so
            // it relies on name standing before filename in the part's header.
            const QRegularExpression name(QStringLiteral("name=\"([^\"]*)\""));
            const QRegularExpression file(QStringLiteral("filename=\"([^\"]*)\""));
            p.name = name.match(QString::fromUtf8(head)).captured(1);
            p.fileName = file.match(QString::fromUtf8(head)).captured(1);
            // Skips the 4 bytes of the blank line: with headEnd at 100 and next at 120, the body
            // is the 16 bytes from 104 to 119.
            p.body = r.body.mid(headEnd + 4, next - headEnd - 4);
            r.parts.append(p);
            // Steps over the line break so that pos is on the dashes again, as the top of the loop
            // expects.
            pos = next + 2;
        }
    }
};

class Upload : public ::testing::Test
{
protected:
    QTemporaryDir crashDir, logs;
    Endpoint endpoint;
    void SetUp() override
    {
        qputenv("MORVELLAN_CRASH_DIR", crashDir.path().toLocal8Bit());
        // The endpoint is a member and already listens by the time SetUp() runs, so its port is
        // known here.
        qputenv("MORVELLAN_CRASH_URL", endpoint.url().toUtf8());
        crash::setCrashLogFolder(logs.path().toLocal8Bit().constData());
    }
    // Writes a pending folder and returns it as pendingReports() sees it, so its file list and
    // sizes are produced by the real listing rather than by the test.
    crashreports::Pending folder(const QString& id, const QList<QPair<QString, QByteArray>>& files)
    {
        const QString dir = crashreports::pendingFolder() + QLatin1Char('/') + id;
        QDir().mkpath(dir);
        for (const auto& [name, bytes] : files) {
            QFile f(dir + QLatin1Char('/') + name);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        EXPECT_TRUE(crashreports::writeReport(
            dir, QJsonObject{ { "reportId", id }, { "kind", "crash" }, { "attempts", 0 } }));
        for (const crashreports::Pending& p : crashreports::pendingReports())
            if (p.dir == dir)
                return p;
        ADD_FAILURE() << "not listed";
        return {};
    }
    std::pair<bool, QString> send(const crashreports::Pending& p, const QString& notes = {}, const QString& email = {})
    {
        bool called = false;
        std::pair<bool, QString> result;
        // The callback writes to locals by reference, so send() has to run the event loop until it
        // has been called before it can return.
        uploadCrashReport(p, notes, email, [&](bool ok, const QString& text) {
            called = true;
            result = { ok, text };
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return called; }, 10000));
        return result;
    }
};

} // namespace

TEST_F(Upload, SendsTheFilesInRankOrderAndMovesTheSentFolder)
{
    const QByteArray dump(5000, 'D');
    // The files are given in a different order from the one expected on the wire. Two of them,
    // blackbox.bin and the empty file, are not sent at all.
    const crashreports::Pending p = folder(QStringLiteral("r1"), { { "blackbox.txt", "text" },
                                                                  { "blackbox.bin", "record" },
                                                                  { "crash-1.dmp", dump },
                                                                  { "log-pdc_log.txt", "pdc" },
                                                                  { "attachment-1.png", "png" },
                                                                  { "empty.txt", "" } });
    // Notes of nothing but spaces are left out of the meta part, and the address of 300 characters
    // is cut to 200.
    const auto [ok, id] = send(p, QStringLiteral("   "), QString(300, QLatin1Char('e')));
    EXPECT_TRUE(ok);
    EXPECT_EQ(id, QStringLiteral("abc"));
    ASSERT_EQ(endpoint.requests.size(), 1);
    const Endpoint::Request& r = endpoint.requests[0];
    ASSERT_FALSE(r.parts.isEmpty());
    EXPECT_EQ(r.parts[0].name, QStringLiteral("meta"));
    EXPECT_EQ(r.files(), (QStringList{ "blackbox.txt", "attachment-1.png", "crash-1.dmp.zlib", "log-pdc_log.txt" }));
    for (const Part& part : r.parts) {
        if (part.fileName == QLatin1String("crash-1.dmp.zlib")) {
            ASSERT_GE(part.body.size(), 4);
            // qCompress() puts the uncompressed length in front as four bytes, highest first. For
            // 5000 they are 00 00 13 88, and 0x1388 is 5000.
            const quint32 length = (quint8(part.body[0]) << 24) | (quint8(part.body[1]) << 16)
                | (quint8(part.body[2]) << 8) | quint8(part.body[3]);
            EXPECT_EQ(length, 5000u);
            EXPECT_EQ(qUncompress(part.body), dump);
        }
    }
    const QJsonObject meta = r.meta();
    EXPECT_FALSE(meta.contains(QStringLiteral("notes")));
    EXPECT_EQ(meta.value(QStringLiteral("email")).toString(), QString(200, QLatin1Char('e')));
    EXPECT_EQ(meta.value(QStringLiteral("sentFromBuild")).toInt(), 22);
    // The files skipped on purpose are not reported as dropped; that list is for files that did
    // not fit.
    EXPECT_FALSE(meta.contains(QStringLiteral("droppedForSize")));
    EXPECT_EQ(r.header("X-Morvellan-Build"), QByteArray("22"));
    EXPECT_EQ(QString::fromUtf8(r.header("User-Agent")),
              QStringLiteral("Morvellan/2027.0.0 (build 22; linux-x64; %1)").arg(QSysInfo::prettyProductName()));

    const QString sent = crashreports::sentFolder() + QStringLiteral("/r1");
    EXPECT_FALSE(QFileInfo::exists(p.dir));
    const QJsonObject stored = crashreports::readReport(sent);
    EXPECT_EQ(stored.value(QStringLiteral("serverId")).toString(), QStringLiteral("abc"));
    EXPECT_FALSE(stored.value(QStringLiteral("sentAt")).toString().isEmpty());
    QStringList left = QDir(sent).entryList(QDir::Files, QDir::Name);
    // After a successful upload the record, the dump and the attachment are removed from the
    // folder. The small texts stay, including the empty file that was not sent.
    EXPECT_EQ(left, (QStringList{ "blackbox.txt", "empty.txt", "log-pdc_log.txt", "report.json" }));
}

TEST_F(Upload, SentFoldersKeepCapitalBinFiles)
{
    // The suffix is matched with its case when a sent folder is thinned out: blackbox.bin was
    // removed in the test above, while KEEP.BIN stays.
    const crashreports::Pending p = folder(QStringLiteral("r2"), { { "blackbox.txt", "t" }, { "KEEP.BIN", "k" } });
    EXPECT_TRUE(send(p).first);
    EXPECT_TRUE(QFileInfo::exists(crashreports::sentFolder() + QStringLiteral("/r2/KEEP.BIN")));
}

TEST_F(Upload, TwelveFilesAtMost)
{
    QList<QPair<QString, QByteArray>> files;
    // Two digits with a leading zero make the order by name equal to the order by number, so it is
    // known in advance that 12 and 13 are left over.
    for (int i = 0; i < 14; ++i)
        files.append({ QStringLiteral("log-%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x" });
    const crashreports::Pending p = folder(QStringLiteral("r3"), files);
    ASSERT_TRUE(send(p).first);
    EXPECT_EQ(endpoint.requests[0].files().size(), 12);
    // Files over the count limit are listed under the same key as those over the size limit.
    EXPECT_EQ(endpoint.requests[0].meta().value(QStringLiteral("droppedForSize")).toArray(),
              (QJsonArray{ "log-12.txt", "log-13.txt" }));
}

TEST_F(Upload, ABigDumpIsDroppedAndSmallerFilesStillGo)
{
    // Random bytes do not compress: the dump stays above the budget.
    QByteArray noise(25200000, Qt::Uninitialized);
    // A fixed starting value gives the same bytes on every run. The top byte is used because the
    // low bits of such a generator repeat after a short period.
    quint32 x = 12345;
    for (char& c : noise) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    QStringList dropped;
    const crashreports::Pending p = folder(QStringLiteral("r4"), { { "crash-9.dmp", noise }, { "log-a.txt", "small" } });
    const QList<crashreports::UploadFile> chosen = crashreports::chooseUploadFiles(p.files, dropped);
    // The name listed is the one the file would have been sent under, with the .zlib suffix.
    EXPECT_EQ(dropped, QStringList{ QStringLiteral("crash-9.dmp.zlib") });
    // The small log ranks after the dump and is still chosen, so a file that does not fit is
    // passed over and does not end the selection.
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].partName, QStringLiteral("log-a.txt"));
}

TEST_F(Upload, AFailureCountsAnAttemptAndKeepsTheReport)
{
    endpoint.answer = [](int) { return qMakePair(500, QByteArray(R"({"error":"store is down"})")); };
    const crashreports::Pending p = folder(QStringLiteral("r5"), { { "blackbox.txt", "t" } });
    const auto [ok, text] = send(p, QStringLiteral("notes"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, QStringLiteral("store is down"));
    const QJsonObject stored = crashreports::readReport(p.dir);
    EXPECT_EQ(stored.value(QStringLiteral("attempts")).toInt(), 1);
    // The stored error begins with the HTTP status, while the text handed to the callback is just
    // the server's message.
    EXPECT_TRUE(stored.value(QStringLiteral("lastError")).toString().startsWith(QStringLiteral("500 ")));
    // The user's notes go out with the upload but are not written to the stored report, so a later
    // attempt has to be given them again.
    EXPECT_FALSE(stored.contains(QStringLiteral("notes")));
}

TEST_F(Upload, APassReportsSentAndFailed)
{
    endpoint.answer = [](int i) {
        // Just the first request fails. All three must still arrive, which shows that a failure
        // does not end the pass.
        return i == 0 ? qMakePair(500, QByteArray("{}")) : qMakePair(201, QByteArray(R"({"id":"abc"})"));
    };
    QList<crashreports::Pending> list;
    for (int i = 0; i < 3; ++i)
        list.append(folder(QStringLiteral("p%1").arg(i), { { "blackbox.txt", "t" } }));
    // -1 marks "not called yet", since 0 is a valid count.
    std::pair<int, int> counts{ -1, -1 };
    crashreports::uploadAll(list, {}, {}, [&](int sent, int failed) { counts = { sent, failed }; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return counts.first >= 0; }, 15000));
    EXPECT_EQ(counts, std::make_pair(2, 1));
    EXPECT_EQ(endpoint.requests.size(), 3);

    bool empty = false;
    // With nothing to upload the callback runs before uploadAll() returns, so callers must be
    // ready for it during the call itself.
    crashreports::uploadAll({}, {}, {}, [&](int sent, int failed) { empty = sent == 0 && failed == 0; });
    EXPECT_TRUE(empty);
}

TEST(UploadEndpoint, PlainHttpOnlyOnThisMachine)
{
    // https is accepted for any host and plain http just for the local names and addresses,
    // including ::1 in brackets. ftp is refused even on this machine.
    const struct
    {
        const char* url;
        bool ok;
    } cases[] = { { "https://reports.example.org/x", true }, { "http://127.0.0.1:9/x", true },
                  { "http://localhost/x", true },           { "http://[::1]:80/x", true },
                  { "http://reports.example.org/x", false }, { "ftp://127.0.0.1/x", false },
                  { "not a url", false } };
    for (const auto& c : cases) {
        qputenv("MORVELLAN_CRASH_URL", c.url);
        EXPECT_EQ(crashreports::uploadConfigured(), c.ok) << c.url;
    }
    qputenv("MORVELLAN_CRASH_URL", "http://reports.example.org/x");
    bool called = false;
    // Without a usable endpoint the callback runs before the call returns, so the result can be
    // checked without an event loop.
    uploadCrashReport({}, {}, {}, [&](bool ok, const QString& text) {
        called = !ok && text == QLatin1String("no crash endpoint configured");
    });
    EXPECT_TRUE(called);
}

TEST_F(Upload, ThePostOfOneObjectAndItsFiveAnswers)
{
    // A 200 with an empty body is still a success, with an empty id. For the body that is not JSON
    // the wording is left open, and the test asks just for some text.
    const struct
    {
        int status;
        QByteArray body;
        bool ok;
        const char* text; // null: the reply's own error text
    } cases[] = { { 201, R"({"id":"abc"})", true, "abc" },
                  { 200, "", true, "" },
                  { 400, R"({"error":"bad meta"})", false, "bad meta" },
                  { 500, "not json", false, nullptr } };
    for (const auto& c : cases) {
        endpoint.answer = [&c](int) { return qMakePair(c.status, c.body); };
        bool called = false;
        std::pair<bool, QString> got;
        BugReport::upload(QJsonObject{ { "what", "import" } }, [&](bool ok, const QString& text) {
            called = true;
            got = { ok, text };
        });
        EXPECT_FALSE(called); // later, from the event loop
        ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, 10000)) << c.status;
        EXPECT_EQ(got.first, c.ok) << c.status;
        if (c.text)
            EXPECT_EQ(got.second, QLatin1String(c.text)) << c.status;
        else
            EXPECT_FALSE(got.second.isEmpty());
    }
    ASSERT_EQ(endpoint.requests.size(), 4);
    // This kind of upload carries the object as its meta part and no files.
    EXPECT_EQ(endpoint.requests[0].parts.size(), 1);
    EXPECT_EQ(endpoint.requests[0].meta(), (QJsonObject{ { "what", "import" } }));
    EXPECT_EQ(endpoint.requests[0].header("X-Morvellan-Build"), QByteArray("22"));

    // A destroyed manager is made anew.
    delete crashreports::sharedNetworkManager();
    EXPECT_NE(crashreports::sharedNetworkManager(), nullptr);

    qputenv("MORVELLAN_CRASH_URL", "http://reports.example.org/x");
    // Starts as true, so the comparison also fails if the callback is not called. The refusal
    // comes at once here, unlike the answers above, which arrive from the event loop.
    std::pair<bool, QString> none{ true, {} };
    BugReport::upload({}, [&](bool ok, const QString& text) { none = { ok, text }; });
    EXPECT_EQ(none, std::make_pair(false, QStringLiteral("no report endpoint configured")));
    BugReport::upload({}, {}); // no outcome: nothing at all
}
