// Kept versions read back from the folders the saver and older builds left:
// stems, identities, the listing and its order, guarded expansion.
#include "model/VersionFileBytes.h"
#include "ui/shared/KeptVersions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <chrono>
#include <ctime>
#include <filesystem>

// GoogleTest finds this through the argument's namespace, so it has to sit beside QString in the
// global one. Without it a failed comparison would not print as readable text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The diagnostics folder is read once per process: point it at a private
// folder before anything asks.
struct DiagnosticsRoot
{
    DiagnosticsRoot()
        : path(QDir::tempPath() + QStringLiteral("/morvellan-versions-diag-%1").arg(QCoreApplication::applicationPid()))
    {
        // A crashed run with the same process id may have left this folder behind, and its
        // contents would then show up as kept versions.
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        qputenv("MORVELLAN_DIAGNOSTICS_DIR", path.toUtf8());
    }
    ~DiagnosticsRoot() { QDir(path).removeRecursively(); }
    QString path;
};

// The static is built on the first call and destroyed at normal process exit, which removes the
// folder. The tests in this process share the one path.
const QString& diagnosticsRoot()
{
    static const DiagnosticsRoot root;
    return root.path;
}
// Initialising this global runs before main, so the environment variable is set before a test body
// can make the program read it.
const bool diagnosticsSet = !diagnosticsRoot().isEmpty();

// Bytes that are not valid JSON give an empty name at the end of this chain, so a damaged version
// shows up as a name mismatch and not as a crash.
QString projectName(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object().value("metadata").toObject().value("projectName").toString();
}

class VersionFolders : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Stems without a trailing Z are read as local time. Fixing the zone to UTC gives them one
        // known place among the Z stems; tzset makes the C library take up the change.
        qputenv("TZ", "UTC");
        tzset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(diagnosticsSet);
        // The identity cache outlives a single test, so it is emptied before new fixture files are
        // written.
        versions::clearIdentityCache();
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        // Skipping in SetUp also keeps the test body from running, so no test sees an empty
        // fixture folder.
        if (python.isEmpty())
            GTEST_SKIP() << "no python3";
        QProcess p;
        p.start(python, { QStringLiteral(VERSION_FIXTURES_SCRIPT), dir.path() });
        // This is false on a timeout and also when the process never started. The exit code is
        // only meaningful once it has passed.
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    // Expected paths are compared as whole strings, and one is hashed, so they must be in cleaned
    // form without doubled separators or dot segments.
    QString at(const QString& relative) const { return QDir::cleanPath(dir.filePath(relative)); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(VersionFolders, AProjectAloneListsItsSubfolderAndTheFlatVersionsNewestFirst)
{
    const QList<versions::Entry> kept = versions::list(at("Alone/Song.morvellan"));
    struct Row {
        const char* id;
        const char* name;
        const char* project;
        bool picture;
    };
    // The rows are in the expected order, newest first. The second stem has no Z and counts as
    // local time, so under UTC its 09:15 falls below the 10:15:30.123 of the same day. The backup
    // row comes last because its file is dated 10 March.
    const Row rows[] = {
        { "20250314-101530-123Z", "Chorus idea", "Song v3", true },
        { "20250314-091500-000", "", "Song v2", false },
        { "20250313-080000-000Z", "", "Song flat", false },
        { "20250312-120000-000Z", "", "Song plain", false },
        { "20250311-120000-000Z", "", "Song capitals", false },
        { "backup", "", "Song backup", false },
    };
    // This has to stop the test on a mismatch, because the loop below indexes the list by row
    // number.
    ASSERT_EQ(kept.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const versions::Entry& e = kept[qsizetype(i)];
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(e.id, QString::fromLatin1(rows[i].id));
        EXPECT_EQ(e.name, QString::fromUtf8(rows[i].name));
        EXPECT_TRUE(e.confirmed);
        EXPECT_EQ(e.bytes, QFileInfo(e.path).size());
        EXPECT_EQ(!e.picture.isEmpty(), rows[i].picture);
        EXPECT_EQ(e.pictureBytes > 0, rows[i].picture);
        EXPECT_EQ(projectName(versions::readVersionFile(e.path)), QString::fromLatin1(rows[i].project));
    }
    EXPECT_EQ(kept[0].time, QDateTime(QDate(2025, 3, 14), QTime(10, 15, 30, 123), QTimeZone::utc()));
    EXPECT_EQ(kept[0].picture, at("Alone/Versions/songid/20250314-101530-123Z.png"));
    // A stem the writer did not make is dated by its file.
    EXPECT_EQ(kept[5].time, QDateTime(QDate(2025, 3, 10), QTime(12, 0), QTimeZone::utc()));
}

TEST_F(VersionFolders, ProjectsSharingAFolderListOnlyTheirOwnFlatVersions)
{
    EXPECT_EQ(versions::projectFileCount(at("Shared")), 2);
    struct Case {
        const char* project;
        QStringList ids;
        QList<bool> confirmed;
    };
    // Stems 0303 and 0305 appear under both projects, each time unconfirmed. 0301 and 0304 are
    // listed for A alone and 0302 for B alone, all confirmed. A version that cannot be tied to one
    // project is thus offered to both, while one known to be another project's is left out.
    const Case cases[] = {
        // 0305 claims 4 GB, reads empty and so has no identity.
        { "Shared/A.morvellan",
          { "20250305-100000-000Z", "20250304-100000-000Z", "20250303-100000-000Z", "20250301-100000-000Z" },
          { false, true, false, true } },
        { "Shared/B.morvellan",
          { "20250305-100000-000Z", "20250303-100000-000Z", "20250302-100000-000Z" },
          { false, false, true } },
        { "Multi/Song.morvellan", { "20250301-100000-000Z" }, { true } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project);
        QStringList ids;
        QList<bool> confirmed;
        for (const versions::Entry& e : versions::list(at(QString::fromLatin1(c.project)))) {
            ids << e.id;
            confirmed << e.confirmed;
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(confirmed, c.confirmed);
    }
    EXPECT_TRUE(versions::readVersionFile(at("Shared/Versions/20250305-100000-000Z.mvv")).isEmpty());
    // The second argument is true for compressed version files and false for plain project files.
    EXPECT_EQ(versions::identityOf(at("Shared/Versions/20250304-100000-000Z.mvv"), true), QStringLiteral("aaa"));
}

TEST_F(VersionFolders, AnIdentityThatIsNoFolderNameReadsNoOtherFolder)
{
    const QString evil = at("Evil/Evil.morvellan");
    // The identity is reported just as the file states it; the refusal comes when a folder is
    // built from it. Joined to Evil/Versions, this value would lead to a Music folder beside Evil.
    // Instead the subfolder falls back to Versions itself, and the listing stays empty whether the
    // identity is passed in or read from the project.
    EXPECT_EQ(versions::identityOf(evil, false), QStringLiteral("../../Music"));
    EXPECT_EQ(versions::versionsSubfolder(evil, QStringLiteral("../../Music")), versions::versionsFolder(evil));
    EXPECT_TRUE(versions::list(evil, QStringLiteral("../../Music")).isEmpty());
    EXPECT_TRUE(versions::list(evil).isEmpty());
}

TEST_F(VersionFolders, TheFallbackFolderSitsInTheDiagnosticsFolderByPathDigest)
{
    const QString song = at("Alone/Song.morvellan");
    // The path is lower-cased before hashing, so spellings that differ only in case share one
    // fallback folder.
    const QByteArray digest = QCryptographicHash::hash(song.toLower().toUtf8(), QCryptographicHash::Md5).toHex();
    const QString fallback = versions::fallbackFolder(song);
    EXPECT_EQ(fallback, diagnosticsRoot() + "/project-versions/" + QString::fromLatin1(digest));
    ASSERT_TRUE(QDir().mkpath(fallback));
    QFile f(fallback + "/20250315-000000-000Z.mvv");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(qCompress(QByteArrayLiteral("{\"metadata\":{\"projectName\":\"Fallback\"}}"), 9));
    f.close();
    const QList<versions::Entry> kept = versions::list(song);
    // The six versions of the first test plus the one just written. Its stem, 15 March, is newer
    // than the others, so it comes first.
    ASSERT_EQ(kept.size(), 7);
    EXPECT_EQ(kept[0].path, fallback + "/20250315-000000-000Z.mvv");
    // The diagnostics folder is shared by the whole process, so the test clears its own part. If
    // an assertion above ends the test early, the removal at exit still covers it.
    QDir(fallback).removeRecursively();
}

TEST(VersionNames, StemsGiveTheirTimeOrNone)
{
    const QDateTime utc(QDate(2025, 3, 14), QTime(10, 15, 30, 123), QTimeZone::utc());
    EXPECT_EQ(versions::timeFromStem("20250314-101530-123Z"), utc);
    // Comparing two QDateTime values looks only at the instant, so the check above would pass for
    // a UTC result too. This one pins the conversion to local time.
    EXPECT_EQ(versions::timeFromStem("20250314-101530-123Z").timeSpec(), Qt::LocalTime);
    EXPECT_EQ(versions::timeFromStem("20250314-101530-123"), QDateTime(QDate(2025, 3, 14), QTime(10, 15, 30, 123)));
    // Among these are month 13, hour 25, a two-digit millisecond part and a doubled Z. Each must
    // give an invalid time, not a rolled-over or partly read one.
    for (const char* bad : { "backup", "", "Z", "20250314_101530-123Z", "20251314-101530-123Z", "20250314-101530-12",
                             "20250314-251530-123", "20250314-101530-123ZZ" })
        EXPECT_FALSE(versions::timeFromStem(QString::fromLatin1(bad)).isValid()) << bad;
}

TEST(VersionNames, NameFilesAndFoldersOfAPath)
{
    // Only the last suffix is replaced, and it is matched without regard to case: x.y.MVPROJ
    // becomes x.y.name. Other file types give an empty name.
    EXPECT_EQ(versions::versionName("/a/V/x.mvv"), QStringLiteral("/a/V/x.name"));
    EXPECT_EQ(versions::versionName("/a/V/x.y.MVPROJ"), QStringLiteral("/a/V/x.y.name"));
    EXPECT_TRUE(versions::versionName("/a/V/x.png").isEmpty());
    EXPECT_TRUE(versions::versionsFolder({}).isEmpty());
    EXPECT_TRUE(versions::list({}).isEmpty());
    EXPECT_TRUE(versions::fallbackFolder({}).isEmpty());
    EXPECT_EQ(versions::versionsFolder("/a/b/Song.morvellan"), QStringLiteral("/a/b/Versions"));
    EXPECT_EQ(versions::versionsSubfolder("/a/b/Song.morvellan", "id-1_X"), QStringLiteral("/a/b/Versions/id-1_X"));
    EXPECT_EQ(versions::versionsSubfolder("/a/b/Song.morvellan", {}), QStringLiteral("/a/b/Versions"));
}

TEST(VersionBytes, TheIdentityIsTheFirstUsableProjectIdValue)
{
    const QByteArray long65 = QByteArray(65, 'x');
    const QByteArray long64 = QByteArray(64, 'y');
    // An unusable value does not end the search: after 65 characters, an escaped quote or a
    // number, the next projectId is taken. 64 characters still pass. A missing colon or closing
    // quote with nothing after it gives an empty identity. The single byte E9 is not valid UTF-8
    // and must come out as the Latin-1 letter.
    const struct {
        QByteArray bytes;
        QString identity;
    } cases[] = {
        { R"({"metadata": {"projectId": "abc"}})", "abc" },
        { "{\"projectId\" \r\n\t: \t\n\"spaced\"}", "spaced" },
        { "{\"projectId\": \"" + long65 + "\", \"projectId\": \"second\"}", "second" },
        { "{\"projectId\": \"" + long64 + "\"}", QString::fromLatin1(long64) },
        { R"({"projectId": "a\"b", "projectId": "ok"})", "ok" },
        { R"({"projectId": 12, "projectId": "after"})", "after" },
        { R"({"projectId" "nocolon"})", "" },
        { R"({"projectId": "open)", "" },
        { "{\"projectId\": \"caf\xe9\"}", QStringLiteral("caf\u00e9") },
        { "{}", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readProjectIdFromBytes(c.bytes), c.identity) << c.bytes.toStdString();
        EXPECT_EQ(versions::projectIdOf(c.bytes), c.identity);
    }
}

TEST(VersionBytes, OnlyPlainNamesMayBecomeFolders)
{
    // The digit strings sit on either side of the length limit: 64 characters pass and 65 do not.
    for (const char* good : { "abc", "A-b_9", "0123456789012345678901234567890123456789012345678901234567890123" })
        EXPECT_TRUE(isFolderIdentity(QString::fromLatin1(good))) << good;
    for (const char* bad : { "", ".", "..", "../../Music", "a/b", "a b", "a\\b", "\xc3\xa9",
                             "01234567890123456789012345678901234567890123456789012345678901234" })
        EXPECT_FALSE(isFolderIdentity(QString::fromUtf8(bad))) << bad;
}

TEST(VersionBytes, ExpansionRefusesClaimsBeyondTheLimits)
{
    const QByteArray doc = QByteArray("{\"metadata\":{\"projectName\":\"x\"}}").repeated(20);
    const QByteArray good = qCompress(doc, 9);
    // qCompress puts the expanded size in front of the data as four big-endian bytes. Only those
    // are overwritten here, so the compressed stream stays intact and a refusal can only come from
    // the claimed size.
    auto claiming = [&](quint32 size) {
        QByteArray b = good;
        b[0] = char(size >> 24);
        b[1] = char(size >> 16);
        b[2] = char(size >> 8);
        b[3] = char(size);
        return b;
    };
    EXPECT_EQ(expandVersionBytes(good), doc);
    EXPECT_TRUE(expandVersionBytes(claiming(0xFFFFFFFFu)).isEmpty());
    // One byte over a hundred times the compressed length, prefix included. For 60 compressed
    // bytes the claim would be 6001.
    EXPECT_TRUE(expandVersionBytes(claiming(quint32(good.size()) * 100 + 1)).isEmpty());
    // Cutting six bytes removes the four-byte zlib checksum and the end of the stream, so
    // expansion cannot finish. The three-byte input below is shorter than the size prefix itself.
    EXPECT_TRUE(expandVersionBytes(good.left(good.size() - 6)).isEmpty());
    EXPECT_TRUE(expandVersionBytes("abc").isEmpty());
    EXPECT_TRUE(expandVersionBytes({}).isEmpty());
}

TEST(VersionBytes, IdentitiesAreCachedUntilTheFileChanges)
{
    versions::clearIdentityCache();
    QTemporaryDir dir;
    const QString path = dir.filePath("Song.morvellan");
    // A failed assertion in here leaves only the lambda; the test itself goes on and is still
    // marked as failed.
    auto write = [&](const QByteArray& bytes, const QDateTime& time) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.flush(); // before the time is set, or the close would set it again
        ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
    };
    const QDateTime t(QDate(2025, 1, 1), QTime(8, 0), QTimeZone::utc());
    // The values one and two are equally long, so both texts take 20 bytes and the file size
    // cannot give the change away.
    write(R"({"projectId": "one"})", t);
    EXPECT_EQ(versions::identityOf(path, false), QStringLiteral("one"));
    // Same size and time: the cached identity stands.
    write(R"({"projectId": "two"})", t);
    EXPECT_EQ(versions::identityOf(path, false), QStringLiteral("one"));
    write(R"({"projectId": "two"})", t.addSecs(5));
    EXPECT_EQ(versions::identityOf(path, false), QStringLiteral("two"));
    EXPECT_TRUE(versions::identityOf(dir.filePath("missing.morvellan"), false).isEmpty());
}

TEST(VersionFolderListing, ANewFileInAnOldFolderIsListed)
{
    QTemporaryDir dir;
    const QString song = dir.filePath("Song.morvellan");
    // The unnamed QFile creates an empty project file and closes it at the end of the statement.
    QFile(song).open(QIODevice::WriteOnly);
    const QString folder = dir.filePath("Versions");
    QDir().mkpath(folder);
    auto keep = [&](const QString& stem) {
        QFile f(folder + "/" + stem + ".mvv");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(qCompress(QByteArrayLiteral("{}"), 9));
    };
    keep("20250101-000000-000Z");
    // The folder was last changed an hour ago, so its listing may be kept.
    std::filesystem::last_write_time(std::filesystem::path(folder.toStdString()),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(versions::list(song).size(), 1);
    EXPECT_EQ(versions::list(song).size(), 1);
    // Adding a file moves the folder's modification time from an hour ago to now. A listing kept
    // from the two calls above must then give way to a new one.
    keep("20250102-000000-000Z");
    const QList<versions::Entry> kept = versions::list(song);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].id, QStringLiteral("20250102-000000-000Z"));
}
