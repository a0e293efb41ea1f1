// Verified downloads against a local server: the part file, the size limit,
// the digest, and what is left on disk after each ending.
#include "extensions/updates/FileDownload.h"

#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

namespace {

// 131 is odd, so the pattern goes through all 256 byte values, starting 7, 138, 13.
QByteArray bytesOf(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 131 + 7) & 0xff);
    return b;
}

// A file that cannot be opened reads as "<missing>", which keeps it apart from an empty file. The
// test with an empty body depends on that difference.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct Outcome {
    bool finished = false;
    bool ok = false;
    QString message;
    // Counts the calls of onFinished, since a download must report its end exactly once.
    int calls = 0;
};

struct Fixture {
    updtest::LocalServer server;
    QNetworkAccessManager network;
    QTemporaryDir dir;
    // Declared after `network` and `dir`, so it is destroyed before them and its pointer to the
    // network manager stays valid for its whole life.
    FileDownload download;
    Outcome outcome;
    QList<double> progress;

    Fixture()
    {
        download.network = &network;
        download.onFinished = [this](bool ok, const QString& message) {
            outcome.finished = true;
            outcome.ok = ok;
            outcome.message = message;
            ++outcome.calls;
        };
        download.onProgress = [this](double f) { progress << f; };
    }
    // The folder "sub" does not exist at first. Tests that need an old copy make it themselves; in
    // the others the download has to create it.
    QString target() const { return dir.filePath(QStringLiteral("sub/pack.mvpkg")); }
    FileDownload::Request request(const QString& path, qint64 size, const QByteArray& digest)
    {
        FileDownload::Request r;
        r.url = server.url(path);
        r.size = size;
        r.sha256 = digest;
        r.target = target();
        // `what` and `source` are worked into the error texts, as in "the downloaded extension
        // does not match the signed extension list".
        r.what = QStringLiteral("extension");
        r.source = QStringLiteral("signed extension list");
        return r;
    }
    // True means that the download ended, not that it succeeded; that is in outcome.ok. The
    // outcome is cleared before start(), so an end reported from within start() would still be
    // counted.
    bool run(const FileDownload::Request& r)
    {
        outcome = {};
        download.start(r);
        return updtest::waitFor([this] { return outcome.finished; });
    }
};

QByteArray sha(const QByteArray& b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Sha256);
}

} // namespace

TEST(FileDownload, VerifiedBytesReplaceTheTargetAndNoPartIsLeft)
{
    Fixture f;
    const QByteArray body = bytesOf(300000);
    f.server.answer(QStringLiteral("/x"), {200, body});
    // The old file can only be opened for writing once its folder exists.
    QDir().mkpath(QFileInfo(f.target()).absolutePath());
    QFile old(f.target());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old copy");
    old.close();

    ASSERT_TRUE(f.run(f.request(QStringLiteral("/x"), body.size(), sha(body))));
    EXPECT_TRUE(f.outcome.ok) << f.outcome.message.toStdString();
    EXPECT_TRUE(f.outcome.message.isEmpty());
    EXPECT_EQ(readFile(f.target()), body);
    EXPECT_FALSE(QFileInfo::exists(f.target() + QStringLiteral(".part")));
    ASSERT_FALSE(f.progress.isEmpty());
    EXPECT_DOUBLE_EQ(f.progress.last(), 1.0);
    EXPECT_EQ(f.server.lastUserAgent, QByteArray("Morvellan"));
}

TEST(FileDownload, FailuresLeaveTheTargetAloneAndDeleteThePart)
{
    const QByteArray body = bytesOf(5000);
    const QString larger = QStringLiteral("the download was larger than the signed extension list says it is");
    const QString mismatch =
        QStringLiteral("the downloaded extension does not match the signed extension list, so it was deleted");
    struct Case {
        const char* name;
        updtest::Answer answer;
        qint64 size;
        QByteArray digest;
        QString startsWith;
    };
    // The first three cases carry no digest and are refused by size alone, the third with 5000
    // bytes against a promised 4999. "Fewer bytes than promised" has the right digest for its 5000
    // bytes but promises 5001, so the size by itself must be enough to refuse it. The last case
    // sends 1000 bytes under a declared length of 5000, which is a failed transfer and not a
    // mismatch.
    const Case cases[] = {
        {"size 0, one byte sent", {200, "x"}, 0, {}, larger},
        {"one byte promised, two sent", {200, "xy"}, 1, {}, larger},
        {"one byte more than promised", {200, body}, body.size() - 1, {}, larger},
        {"a wrong digest", {200, body}, body.size(), sha("other"), mismatch},
        {"fewer bytes than promised", {200, body}, body.size() + 1, sha(body), mismatch},
        {"not found", {404, "gone"}, body.size(), sha(body), QStringLiteral("the download failed (")},
        {"cut off mid-way", {200, body, 1000, false, QByteArray::number(body.size())}, body.size(), sha(body),
         QStringLiteral("the download failed (")},
    };
    for (const Case& c : cases) {
        // A new fixture for each case gives it an empty folder and a call count of zero.
        Fixture f;
        f.server.answer(QStringLiteral("/x"), c.answer);
        QDir().mkpath(QFileInfo(f.target()).absolutePath());
        QFile old(f.target());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old copy");
        old.close();
        ASSERT_TRUE(f.run(f.request(QStringLiteral("/x"), c.size, c.digest))) << c.name;
        EXPECT_FALSE(f.outcome.ok) << c.name;
        EXPECT_TRUE(f.outcome.message.startsWith(c.startsWith)) << c.name << ": " << f.outcome.message.toStdString();
        EXPECT_EQ(readFile(f.target()), QByteArray("old copy")) << c.name;
        EXPECT_FALSE(QFileInfo::exists(f.target() + QStringLiteral(".part"))) << c.name;
        // Aborting a QNetworkReply makes it emit finished() too, so a download stopped for its
        // size could easily report its end twice.
        EXPECT_EQ(f.outcome.calls, 1) << c.name;
    }
}

TEST(FileDownload, SizeZeroAcceptsAnEmptyBodyAndNoDigestSkipsOnlyTheDigest)
{
    Fixture f;
    f.server.answer(QStringLiteral("/empty"), {200, QByteArray()});
    // The folder is not made beforehand here, and a promised size of 0 is a real size, not a sign
    // that the size is unknown.
    ASSERT_TRUE(f.run(f.request(QStringLiteral("/empty"), 0, sha(QByteArray()))));
    EXPECT_TRUE(f.outcome.ok) << f.outcome.message.toStdString();
    EXPECT_EQ(readFile(f.target()), QByteArray());

    const QByteArray body = bytesOf(777);
    f.server.answer(QStringLiteral("/nodigest"), {200, body});
    ASSERT_TRUE(f.run(f.request(QStringLiteral("/nodigest"), body.size(), {})));
    EXPECT_TRUE(f.outcome.ok);
    // 777 bytes against a promised 782: without a digest the size is still checked.
    ASSERT_TRUE(f.run(f.request(QStringLiteral("/nodigest"), body.size() + 5, {})));
    EXPECT_FALSE(f.outcome.ok);
}

TEST(FileDownload, AStalledTransferTimesOut)
{
    Fixture f;
    const QByteArray body = bytesOf(4000);
    f.server.answer(QStringLiteral("/slow"), {200, body, 100, true});
    // The server sends 100 of the 4000 bytes and then goes quiet. The short limit lets the
    // download give up by itself before the wait in run() does.
    f.download.transferTimeoutMs = 300;
    ASSERT_TRUE(f.run(f.request(QStringLiteral("/slow"), body.size(), sha(body))));
    EXPECT_FALSE(f.outcome.ok);
    EXPECT_TRUE(f.outcome.message.startsWith(QStringLiteral("the download failed ("))) << f.outcome.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(f.target() + QStringLiteral(".part")));
}

TEST(FileDownload, ASecondStartAbortsTheFirstSilently)
{
    Fixture f;
    const QByteArray body = bytesOf(4000);
    f.server.answer(QStringLiteral("/slow"), {200, body, 100, true});
    f.server.answer(QStringLiteral("/fast"), {200, body});
    f.download.start(f.request(QStringLiteral("/slow"), body.size(), sha(body)));
    // Makes sure the first transfer is really under way, so that the second start() has something
    // to abort.
    ASSERT_TRUE(updtest::waitFor([&] { return f.server.hits(QStringLiteral("/slow")) == 1; }));
    ASSERT_TRUE(f.run(f.request(QStringLiteral("/fast"), body.size(), sha(body))));
    EXPECT_TRUE(f.outcome.ok);
    // One call, for /fast: the aborted transfer must not report an end of its own.
    EXPECT_EQ(f.outcome.calls, 1);
    f.download.start(f.request(QStringLiteral("/slow"), body.size(), sha(body)));
    // The part file is there as soon as start() returns, before any events are processed, and
    // abort() must likewise have deleted it by the time it returns. The target still holds the
    // bytes from /fast.
    EXPECT_TRUE(QFileInfo::exists(f.target() + QStringLiteral(".part")));
    f.download.abort();
    EXPECT_FALSE(QFileInfo::exists(f.target() + QStringLiteral(".part")));
    EXPECT_EQ(readFile(f.target()), body);
}

TEST(FileDownload, AnUnwritableFolderIsReported)
{
    Fixture f;
    QFile blocker(f.dir.filePath(QStringLiteral("sub")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    // The server has no answer set for /x, and none is needed: the folder cannot be made, and the
    // message names that folder and not the file.
    ASSERT_TRUE(f.run(f.request(QStringLiteral("/x"), 1, {})));
    EXPECT_EQ(f.outcome.message, QStringLiteral("cannot write to %1").arg(QDir::toNativeSeparators(f.dir.filePath(QStringLiteral("sub")))));
}
