// The collaboration client against a loopback service (collab_service.py):
// the requests of a send and a receive, parts, de-duplicated uploads,
// cancelling, error answers, the inbox, and the guards on redirects, the base
// address, service ids and downloads that do not arrive whole.
#include "services/collab/CollabClient.h"
#include "services/collab/CollabPlaces.h"
#include "services/collab/CollabRecords.h"

#include "model/ProjectState.h"
#include "support/TestSandbox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Runs the client against a python process and judges it by the requests that process logged. One
// Service lasts for the suite: SetUp clears it and points sharing/serviceUrl at it, a test may can
// an answer with set(), starts a client call, and turns the event loop until the callback has
// filled an Outcome. Network answers arrive only while a loop runs, so a test that checked at once
// would see nothing. The constructor reads the port from the first line the script prints; a port
// of 0 means none could be read.
class Service
{
public:
    explicit Service(const QString& host = QStringLiteral("127.0.0.1"))
        : host(host)
    {
        process.start(QStringLiteral("python3"), {QStringLiteral(COLLAB_SERVICE_SCRIPT), host});
        process.waitForReadyRead(10000);
        port = process.readLine().trimmed().toInt();
    }
    ~Service()
    {
        // Kills and then waits, since a QProcess should not be destroyed while its program still
        // runs.
        process.kill();
        process.waitForFinished(3000);
    }
    QString base() const { return QStringLiteral("http://%1:%2").arg(host).arg(port); }

    // Sends one control request and blocks in a loop of its own until it is answered. The client's
    // pending events are handled in that loop too, so a callback may run during a call to log() or
    // set().
    QByteArray call(const QString& path, const QJsonObject& body = {})
    {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(base() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
        // Reading the log is the one GET; other control paths are posted, even with an empty body.
        QNetworkReply* reply = body.isEmpty() && path == QLatin1String("/_log")
            ? network.get(request)
            : network.post(request, QJsonDocument(body).toJson());
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // deleteLater acts only once control is back in an event loop, so the reply can still be
        // read on the next line.
        reply->deleteLater();
        return reply->readAll();
    }
    void reset() { call(QStringLiteral("/_reset"), QJsonObject{{"x", 1}}); }
    // The object names a path and what to answer there, such as status, body, headers or changed
    // fields; "times" limits how many requests get it.
    void set(const QJsonObject& canned) { call(QStringLiteral("/_set"), canned); }
    QJsonArray log() { return QJsonDocument::fromJson(call(QStringLiteral("/_log"))).array(); }
    /** "METHOD /path?query keys" of each logged request. */
    QStringList requests()
    {
        QStringList out;
        for (const QJsonValue& v : log()) {
            const QJsonObject o = v.toObject();
            QString line = o["method"].toString() + ' ' + o["path"].toString();
            const QJsonObject q = o["query"].toObject();
            if (q.contains("n"))
                line += " n=" + q["n"].toString();
            // On /collab/get the sha tells a media file from the archive, which is asked for
            // without one. The digest itself is left out, so expected lists stay short.
            if (q.contains("sha") && o["path"].toString() == "/collab/get")
                line += " sha";
            out.append(line);
        }
        return out;
    }

    QString host;
    int port = 0;
    QProcess process;
};

// Keeps the event loop turning without pauses: uploads are fed from this
// thread, one chunk per turn, so the sleeps of QTest::qWaitFor would slow them.
bool spinUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    // WaitForMoreEvents sleeps until something happens. The 5 ms tick makes sure something does,
    // so the time limit is checked even when the network is silent.
    QTimer tick;
    tick.start(5);
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Asks once more, so a condition met by the very last events counts even if the time has run
    // out.
    return done();
}

// Holds what a done callback reported. called separates "no answer yet" from an answer with ok
// false, and cancelling relies on that difference.
struct Outcome
{
    bool called = false;
    int calls = 0;
    bool ok = false;
    QString message;
    QJsonObject result;
};

// The callback keeps a reference to the Outcome, which must therefore live until the client has
// answered or was cancelled.
collab::DoneFn recordInto(Outcome& o)
{
    return [&o](bool ok, const QString& message, const QJsonObject& result) {
        o.called = true;
        ++o.calls;
        o.ok = ok;
        o.message = message;
        o.result = result;
    };
}

// Returns the absolute path, so the result can serve as a clip path or package source whatever the
// working directory is.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return QFileInfo(path).absoluteFilePath();
}

QString sha(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Hash and size come from the same read of the file, so they belong together. The source must
// exist before this is called, and the package path is chosen freely by the test.
collab::PackageFile mediaFile(const QString& source, const QString& packagePath)
{
    std::int64_t size = 0;
    const QString hash = collab::fileSha256(source, &size);
    return collab::PackageFile{packagePath, source, hash, QFileInfo(source).suffix().toLower(), size};
}

// For tests that only send: the archive is never unpacked there, so any bytes will do, but its
// digest is the true one.
collab::Package smallPackage(QList<collab::PackageFile> files)
{
    collab::Package p;
    p.zip = QByteArray("not really a zip");
    p.sha256 = sha(p.zip);
    p.files = std::move(files);
    return p;
}

QString scratch(const QString& name)
{
    return QString::fromStdString(testsupport::sandboxDir()) + "/collab-service/" + name;
}

// Settings outlive a test, so SetUp writes the address again and removes the records and the name.
// Without that, a test that changes the address would break the ones after it, and a left-over
// record would make the inbox ask.
class CollabService : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { service = new Service; }
    static void TearDownTestSuite()
    {
        delete service;
        service = nullptr;
    }
    void SetUp() override
    {
        // Stops here if the script did not start; the tests would otherwise each wait for their
        // full time limit.
        ASSERT_GT(service->port, 0);
        service->reset();
        QSettings().setValue("sharing/serviceUrl", service->base());
        QSettings().remove("collab/records");
        QSettings().remove("collab/myName");
    }
    // Gives up after the limit and returns false, so a callback that never comes fails the test
    // instead of hanging it.
    bool wait(const Outcome& o, int ms = 20000) { return spinUntil([&] { return o.called; }, ms); }

    static Service* service;
    QObject owner;
    collab::Client client{&owner};
};
Service* CollabService::service = nullptr;

// Despite its name this covers the sending half: order of requests, result, headers and the
// announcement. An empty id makes a new share.
TEST_F(CollabService, ASendThenAReceiveOfTheSameVersion)
{
    const QByteArray audio(70000, 'k');
    const QString kick = writeFile(scratch("send/kick.wav"), audio);
    morvellan::ProjectState state;
    morvellan::TrackState track;
    morvellan::ClipState clip;
    clip.filePath = kick;
    track.clips.append(clip);
    state.tracks.append(track);
    const collab::Package package =
        collab::buildPackage(state, scratch("send"), "Song", {}, {}, {}, nullptr);
    ASSERT_FALSE(package.zip.isEmpty());

    Outcome sent;
    QStringList names;
    client.send({}, QJsonObject{{"name", "Song"}, {"days", 7}}, package, 0,
                [&](double, const QString& name) { if (!name.isEmpty()) names.append(name); }, recordInto(sent));
    ASSERT_TRUE(wait(sent));
    ASSERT_TRUE(sent.ok) << sent.message.toStdString();
    EXPECT_EQ(sent.result["id"].toString(), "abcdefghijkmnpqr");
    EXPECT_EQ(sent.result["v"].toInt(), 1);
    EXPECT_EQ(sent.result["expires"].toString(), "2027-02-01T00:00:00Z");
    // The order matters: the announcement says what is needed, the media go before the archive,
    // and complete comes last, so a version is not finished before its content is there.
    EXPECT_EQ(service->requests(), QStringList({"POST /collab/create", "PUT /collab/blob", "PUT /collab/package",
                                                "POST /collab/complete"}));
    // Progress names the bare file, without its folders, as that is the text shown to the user.
    EXPECT_TRUE(names.contains("kick.wav"));

    const QRegularExpression hex64("^[0-9a-f]{64}$");
    for (const QJsonValue& v : service->log()) {
        const QJsonObject r = v.toObject();
        const QJsonObject headers = r["headers"].toObject();
        EXPECT_EQ(headers["user-agent"].toString(), "Morvellan");
        EXPECT_TRUE(hex64.match(headers["x-collab-key"].toString()).hasMatch());
        // The key travels in a header on each request, and a POST repeats it in its JSON body;
        // both must be the same key. Uploads carry raw bytes and have the header alone.
        if (r["method"] == "POST") {
            EXPECT_EQ(r["json"].toObject()["key"].toString(), headers["x-collab-key"].toString());
        }
    }
    const QJsonObject create = service->log()[0].toObject()["json"].toObject();
    // Optional fields are left out, not sent empty: SetUp removed the stored name, and base 0
    // means that there is no earlier version.
    EXPECT_FALSE(create.contains("myName"));
    EXPECT_FALSE(create.contains("base"));
    EXPECT_EQ(create["packageSha256"].toString(), package.sha256);
    EXPECT_EQ(create["files"].toArray().size(), 1);

}

// The package is sent first, so the service has an archive and a media file to hand out. Receiving
// twice into the same folder then shows which part of the work is saved.
TEST_F(CollabService, AReceiveUnpacksThenFetchesOnlyWhatIsMissing)
{
    const QByteArray audio(50000, 'r');
    const QString kick = writeFile(scratch("recv-src/kick.wav"), audio);
    morvellan::ProjectState state;
    morvellan::TrackState track;
    morvellan::ClipState clip;
    clip.filePath = kick;
    track.clips.append(clip);
    state.tracks.append(track);
    const collab::Package package = collab::buildPackage(state, scratch("recv-src"), "Tune", {}, {}, {}, nullptr);
    Outcome sent;
    client.send({}, {}, package, 0, nullptr, recordInto(sent));
    ASSERT_TRUE(wait(sent));
    ASSERT_TRUE(sent.ok);

    const QString folder = scratch("received/tune");
    for (int round = 0; round < 2; ++round) {
        // The log keeps growing, so the number of requests made so far marks where this round
        // begins.
        const int before = service->requests().size();
        Outcome got;
        // The size and digest of the archive are passed in, so the client can check the download
        // before it unpacks it.
        client.getJob("abcdefghijkmnpqr", 1, folder, {}, nullptr, recordInto(got), package.zip.size(), package.sha256);
        ASSERT_TRUE(wait(got));
        ASSERT_TRUE(got.ok) << got.message.toStdString();
        EXPECT_EQ(got.result["projectPath"].toString(), folder + "/Tune.morvellan");
        EXPECT_EQ(got.result["manifest"].toObject()["format"].toInt(), 1);
        QFile media(folder + "/Audio/kick.wav");
        ASSERT_TRUE(media.open(QIODevice::ReadOnly));
        // Checked in both rounds: skipping the fetch must leave the media that are already there
        // unharmed.
        EXPECT_EQ(media.readAll(), audio);
        const QStringList made = service->requests().mid(before);
        // The second time the media already lie there: only the archive comes.
        EXPECT_EQ(made, round == 0 ? QStringList({"GET /collab/get", "GET /collab/get sha"})
                                   : QStringList({"GET /collab/get"}))
            << round;
    }
}

// Tests both sides of the limit: a file of exactly kPartBytes goes in one request, while one more
// byte gives a full part, a part of 1 byte and a closing request.
TEST_F(CollabService, FilesAboveThePartSizeGoInParts)
{
    struct Case { std::int64_t size; QStringList uploads; };
    const QList<Case> cases{
        {collab::kPartBytes, {"PUT /collab/blob"}},
        {collab::kPartBytes + 1, {"PUT /collab/blob n=1", "PUT /collab/blob n=2", "POST /collab/blobdone"}}};
    for (const Case& c : cases) {
        service->reset();
        QByteArray bytes(qsizetype(c.size), 'p');
        bytes[0] = char(c.size & 0x7f);
        const QString source = writeFile(scratch(QStringLiteral("parts/%1.wav").arg(c.size)), bytes);
        Outcome sent;
        client.send({}, {}, smallPackage({mediaFile(source, "Audio/big.wav")}), 0, nullptr, recordInto(sent));
        // These files are far larger than in the other tests, hence the longer limit of 60 s.
        ASSERT_TRUE(wait(sent, 60000));
        ASSERT_TRUE(sent.ok) << sent.message.toStdString();
        const QStringList r = service->requests();
        // Cuts off the announcement at the front and the archive and complete at the end. Of 4
        // requests 1 is left, of 6 requests 3 are.
        EXPECT_EQ(r.mid(1, r.size() - 3), c.uploads) << c.size;
        if (c.uploads.size() == 3) {
            // Entry 0 is the announcement, so the parts are entries 1 and 2 and blobdone is entry
            // 3.
            const QJsonArray log = service->log();
            EXPECT_EQ(log[1].toObject()["bytes"].toInteger(), collab::kPartBytes);
            EXPECT_EQ(log[2].toObject()["bytes"].toInteger(), 1);
            const QJsonObject done = log[3].toObject()["json"].toObject();
            // The digest covers the whole file, not one part. Each part is listed with the tag the
            // service gave for it, in order of its number.
            EXPECT_EQ(done["sha"].toString(), sha(bytes));
            EXPECT_EQ(done["parts"].toArray(),
                      QJsonArray({QJsonObject{{"n", 1}, {"etag", "tag1"}}, QJsonObject{{"n", 2}, {"etag", "tag2"}}}));
        }
    }
}

// Media are identified by their digest, not by name or path: a.wav and b.wav hold the same 3000
// bytes and make one entry and one upload.
TEST_F(CollabService, SameContentIsAnnouncedAndUploadedOnceAndHeldContentNotAtAll)
{
    const QString a = writeFile(scratch("same/a.wav"), QByteArray(3000, 's'));
    const QString b = writeFile(scratch("same/b.wav"), QByteArray(3000, 's'));
    const QString c = writeFile(scratch("same/c.wav"), QByteArray(3000, 'c'));
    Outcome sent;
    QList<double> fractions;
    client.send({}, {}, smallPackage({mediaFile(a, "Audio/a.wav"), mediaFile(b, "Audio/b.wav")}), 0,
                [&](double f, const QString&) { fractions.append(f); }, recordInto(sent));
    ASSERT_TRUE(wait(sent));
    ASSERT_TRUE(sent.ok);
    EXPECT_EQ(service->requests().count("PUT /collab/blob"), 1);
    EXPECT_EQ(service->log()[0].toObject()["json"].toObject()["files"].toArray().size(), 1);

    // An empty "need": from the announcement straight to the archive.
    service->reset();
    // "need" is the service's list of digests it lacks. When it is empty, no file may be uploaded
    // even though the announcement named one.
    service->set(QJsonObject{{"path", "/collab/version"}, {"need", QJsonArray()}});
    Outcome second;
    // Passing an id adds a version to that share, so the announcement goes to /collab/version in
    // place of /collab/create.
    client.send("abcdefghijkmnpqr", {}, smallPackage({mediaFile(c, "Audio/c.wav")}), 0, nullptr, recordInto(second));
    ASSERT_TRUE(wait(second));
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(service->requests(), QStringList({"POST /collab/version", "PUT /collab/package", "POST /collab/complete"}));
    const QJsonObject body = service->log()[0].toObject()["json"].toObject();
    EXPECT_EQ(body["id"].toString(), "abcdefghijkmnpqr");
    EXPECT_FALSE(body.contains("base")); // base 0
    EXPECT_EQ(second.result["v"].toInt(), 2);
}

// The file is 10 bytes over one part, so a second part would follow if the upload went on. The
// first part is not checked, as it may or may not have reached the log by the time of cancelling.
TEST_F(CollabService, CancellingMidUploadEndsSilently)
{
    const QString big = writeFile(scratch("cancel/big.wav"), QByteArray(qsizetype(collab::kPartBytes + 10), 'x'));
    Outcome sent;
    bool cancelled = false;
    client.send({}, {}, smallPackage({mediaFile(big, "Audio/big.wav")}), 0,
                [&](double, const QString&) {
                    // cancelAll is called from inside the client's own progress callback, so the
                    // client has to stand being stopped in the middle of its work. The flag keeps
                    // it to one call.
                    if (!cancelled) {
                        cancelled = true;
                        client.cancelAll();
                    }
                },
                recordInto(sent));
    ASSERT_TRUE(spinUntil([&] { return cancelled; }, 20000));
    // Leaves time for a late callback or a further request to show up; without the pause the
    // checks below would pass too early.
    QTest::qWait(1500);
    // Cancelling does not call done at all, neither with success nor with an error, so callers
    // must tidy up themselves.
    EXPECT_FALSE(sent.called);
    const QStringList r = service->requests();
    EXPECT_FALSE(r.contains("PUT /collab/blob n=2"));
    EXPECT_FALSE(r.contains("PUT /collab/package"));
    EXPECT_FALSE(r.contains("POST /collab/complete"));
}

// Three kinds of answer: a JSON error passes on the server's own sentence, an unreadable error
// body gives a general text with the status, and an unreadable body under 200 is no error but
// leaves the answer empty.
TEST_F(CollabService, ErrorAnswersGiveTheirTexts)
{
    struct Case { int status; QString body; QString error; bool emptyAnswer; };
    const QList<Case> cases{{404, R"({"error":"That share has ended."})", "That share has ended.", false},
                            {500, "<html>oops</html>", "The sharing server said no (500).", true},
                            {200, "plain words", "", true}};
    for (const Case& c : cases) {
        service->set(QJsonObject{{"path", "/collab/stop"}, {"status", c.status}, {"body", c.body}, {"times", 1}});
        bool called = false;
        // Starts from values the client would not report, so a callback that leaves one of them
        // out is noticed.
        int status = -1;
        QString error = "unset";
        QJsonObject answer{{"x", 1}};
        client.postJson("/collab/stop", QJsonObject{{"id", "abcdefghijkmnpqr"}},
                        [&](int s, const QJsonObject& a, const QString& e) {
                            called = true;
                            status = s;
                            answer = a;
                            error = e;
                        });
        ASSERT_TRUE(spinUntil([&] { return called; }, 10000));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(answer.isEmpty(), c.emptyAnswer);
    }
}

// Goes through three polls in a row, each building on the last: no records, a good answer that is
// stored, and a failed one that falls back on it.
TEST_F(CollabService, TheInboxAsksOnlyWithRecordsAndUpdatesThem)
{
    QWidget context;
    bool answered = false;
    collabui::pollInbox(&context, [&](const QList<collab::Share>& shares, bool ok) {
        answered = true;
        EXPECT_TRUE(shares.isEmpty());
        EXPECT_TRUE(ok);
    });
    // Checked without turning the event loop: with no records the answer comes before pollInbox
    // returns. The wait after it proves that no request follows later.
    EXPECT_TRUE(answered);
    QTest::qWait(200);
    EXPECT_TRUE(service->requests().isEmpty());

    collab::ShareRecord record;
    record.id = "abcdefghijkmnpqr";
    record.role = "sender";
    record.save();
    // The first editor has an empty name, so the record has to take the next one that is filled
    // in, "Ada".
    const QString shares = R"({"shares":[{"id":"abcdefghijkmnpqr","role":"sender","expires":"2027-03-01T10:00:00Z",)"
                           R"("editors":[{"name":""},{"name":"Ada"}],"versions":[{"v":1}]}]})";
    service->set(QJsonObject{{"path", "/collab/inbox"}, {"status", 200}, {"body", shares}, {"times", 1}});
    answered = false;
    QList<collab::Share> got;
    collabui::pollInbox(&context, [&](const QList<collab::Share>& s, bool ok) {
        answered = true;
        got = s;
        EXPECT_TRUE(ok);
    });
    ASSERT_TRUE(spinUntil([&] { return answered; }, 10000));
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(service->requests(), QStringList({"POST /collab/inbox"}));
    collab::ShareRecord stored;
    // The poll writes what it learned back into the saved record: the other person's name and the
    // new end date, read as UTC.
    ASSERT_TRUE(collab::findRecord("abcdefghijkmnpqr", &stored));
    EXPECT_EQ(stored.other, "Ada");
    EXPECT_EQ(stored.expires, QDateTime(QDate(2027, 3, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(collab::storedInbox().size(), 1);

    // A failed poll answers with what the last good one stored.
    service->set(QJsonObject{{"path", "/collab/inbox"}, {"status", 503}, {"body", ""}, {"times", 1}});
    answered = false;
    collabui::pollInbox(&context, [&](const QList<collab::Share>& s, bool ok) {
        answered = true;
        EXPECT_FALSE(ok);
        // ok is false but the list is not empty, so callers must not take a failed poll to mean
        // that the shares are gone.
        EXPECT_EQ(s.size(), 1);
    });
    ASSERT_TRUE(spinUntil([&] { return answered; }, 10000));
}

// The second service listens on another loopback address, so it could be reached if the client
// tried. Status 307 keeps method and body, so following it would hand the key to a different host.
TEST_F(CollabService, ARedirectToAnotherHostIsNotFollowed)
{
    Service other(QStringLiteral("127.0.0.2"));
    ASSERT_GT(other.port, 0);
    service->set(QJsonObject{{"path", "/collab/seen"},
                             {"status", 307},
                             {"body", ""},
                             {"headers", QJsonObject{{"Location", other.base() + "/collab/seen"}}}});
    bool called = false;
    QString error;
    client.postJson("/collab/seen", QJsonObject{{"id", "abcdefghijkmnpqr"}, {"v", 1}},
                    [&](int, const QJsonObject&, const QString& e) {
                        called = true;
                        error = e;
                    });
    ASSERT_TRUE(spinUntil([&] { return called; }, 10000));
    // The redirect has to come back as an error; treated as a plain answer it would look like
    // success.
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(other.log().isEmpty());
}

// Over plain http the key would cross the network readable, so this is accepted for loopback only,
// as the other tests need it.
TEST_F(CollabService, ABaseThatIsNeitherHttpsNorLoopbackGetsNothing)
{
    QSettings().setValue("sharing/serviceUrl", "http://share.example.com");
    bool called = false;
    QString error;
    client.postJson("/collab/inbox", {}, [&](int status, const QJsonObject&, const QString& e) {
        called = true;
        error = e;
        // Status 0 stands for "no HTTP answer", which sets this refusal apart from anything a
        // server said.
        EXPECT_EQ(status, 0);
    });
    ASSERT_TRUE(spinUntil([&] { return called; }, 5000));
    EXPECT_EQ(error, "Could not reach the sharing server (the service address is not https).");
}

// The id from the service goes into later requests, so one with slashes, dots or query signs must
// stop the send right after the announcement, before anything is uploaded.
TEST_F(CollabService, AServiceIdOfAnotherFormEndsTheSend)
{
    service->set(QJsonObject{{"path", "/collab/create"}, {"id", "../../etc?x=1&aa"}});
    Outcome sent;
    client.send({}, {}, smallPackage({}), 0, nullptr, recordInto(sent));
    ASSERT_TRUE(wait(sent));
    EXPECT_FALSE(sent.ok);
    EXPECT_EQ(sent.message, "The sharing server gave an answer Morvellan does not understand.");
    EXPECT_EQ(service->requests(), QStringList({"POST /collab/create"}));
}

// One good package is sent once and then received three times, each with a different thing wrong:
// the expected size, the expected digest, or a media file that is longer than announced.
TEST_F(CollabService, DownloadsThatDoNotArriveWholeAreRefused)
{
    const QByteArray audio(40000, 'w');
    const QString kick = writeFile(scratch("whole/kick.wav"), audio);
    morvellan::ProjectState state;
    morvellan::TrackState track;
    morvellan::ClipState clip;
    clip.filePath = kick;
    track.clips.append(clip);
    state.tracks.append(track);
    const collab::Package package = collab::buildPackage(state, scratch("whole"), "Whole", {}, {}, {}, nullptr);
    Outcome sent;
    client.send({}, {}, package, 0, nullptr, recordInto(sent));
    ASSERT_TRUE(wait(sent));
    ASSERT_TRUE(sent.ok);

    struct Case { const char* what; std::int64_t bytes; QString digest; bool mediaGrows; QString message; };
    // The archive is named "the project" in the message, while a media file goes by its own name.
    const QString projectMsg = "A file did not arrive whole (the project). Try again.";
    const QList<Case> cases{
        {"package size", package.zip.size() + 1, package.sha256, false, projectMsg},
        {"package digest", package.zip.size(), QString(64, 'a'), false, projectMsg},
        {"media too long", package.zip.size(), package.sha256, true, "A file did not arrive whole (kick.wav). Try again."}};
    for (const Case& c : cases) {
        if (c.mediaGrows)
            service->set(QJsonObject{{"path", "/collab/get?sha"}, {"append", "extra"}, {"times", 1}});
        // Each case gets its own folder, so media left by an earlier case could not be reused and
        // hide the fault being tested.
        const QString folder = scratch(QStringLiteral("whole-in/%1").arg(c.what));
        Outcome got;
        client.getJob("abcdefghijkmnpqr", 1, folder, {}, nullptr, recordInto(got), c.bytes, c.digest);
        ASSERT_TRUE(wait(got)) << c.what;
        EXPECT_FALSE(got.ok) << c.what;
        EXPECT_EQ(got.message, c.message) << c.what;
        // A refused download must not stay under its final name, where a later attempt or the
        // project itself would find it.
        EXPECT_FALSE(QFile::exists(folder + "/Audio/kick.wav")) << c.what;
    }
}

// The id is checked before any request is built, and the caller still gets its callback, with ok
// false.
TEST_F(CollabService, ABadShareIdIsNeverRequested)
{
    Outcome got;
    client.getJob("ABC/../x", 1, scratch("bad-id"), {}, nullptr, recordInto(got));
    ASSERT_TRUE(wait(got));
    EXPECT_FALSE(got.ok);
    EXPECT_TRUE(service->requests().isEmpty());
}

} // namespace
