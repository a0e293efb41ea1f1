// Report folders: listing, pruning, the title and text of a report, and the
// review that turns ended sessions into report folders.
#include "services/crash/Blackbox.h"
#include "services/crash/CrashFolders.h"
#include "services/crash/CrashReports.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <memory>

namespace {

// Stored as the record's uiThread and used as the default thread of note(), so a plain note counts
// as coming from the GUI thread. The golden test passes 12345 and 7 to get notes from other
// threads.
constexpr uint32_t kGui = 4242;
// A fixed start keeps every time derived from it the same on each run, which the comparison with
// the golden file depends on.
constexpr qint64 kStart = 1767225600000; // 2026-01-01 00:00:00 UTC

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets the modification time of a file or a folder. Call it after the last write into a folder,
// because creating an entry there moves the folder's own time to the present.
void setAge(const QString& path, const QDateTime& when)
{
    QFile f(path);
    // QFile cannot open a directory, so the second half of the condition lets folders through to
    // the branch below.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite) || QFileInfo(path).isDir());
    if (QFileInfo(path).isDir()) {
        const QByteArray p = QFile::encodeName(path);
        struct timespec t[2];
        // Both the access and the modification time get the same value, cut to whole seconds. Ages
        // used in a test must therefore differ by at least a second to give a certain order.
        t[0].tv_sec = t[1].tv_sec = when.toSecsSinceEpoch();
        t[0].tv_nsec = t[1].tv_nsec = 0;
        ASSERT_EQ(::utimensat(AT_FDCWD, p.constData(), t, 0), 0);
        return;
    }
    f.setFileTime(when, QFileDevice::FileModificationTime);
}

/** A blackbox record built in memory. */
struct FakeSession
{
    blackbox::Session s;
    int32_t sequence = 0;
    FakeSession(uint32_t state = blackbox::SessionCrashed)
    {
        // Starts from an all-zero buffer of exactly one record, so a field that a test does not
        // set reads as zero or as an empty string.
        s.bytes.assign(blackbox::kRecordSize, 0);
        blackbox::Record& r = rec();
        std::memcpy(r.magic, "MVBBOX01", 8);
        r.version = 1;
        r.size = blackbox::kRecordSize;
        r.build = 21;
        r.startMs = kStart;
        // The session lasts 90000 ms, which the report text shows as 1.5 min.
        r.heartbeatMs = kStart + 90000;
        r.state = state;
        r.uiThread = kGui;
        std::snprintf(r.versionText, sizeof r.versionText, "2027.0.0.0 Beta");
        // The last heartbeat serves as the end of the session. note() and context() count their
        // times back from it, so it has to be set before either is called.
        s.endMs = r.heartbeatMs;
        // The state alone decides the kind: a record still marked as running gives "exit", and a
        // state outside the three listed gives a null string.
        s.kind = state == blackbox::SessionCrashed ? QStringLiteral("crash")
            : state == blackbox::SessionHung       ? QStringLiteral("hang")
            : state == blackbox::SessionRunning    ? QStringLiteral("exit")
                                                   : QString();
    }
    // Views the byte buffer as a record, so writes through the reference land directly in the
    // bytes that save() and reportText() receive. Resizing the buffer would invalidate a reference
    // that a test still holds.
    blackbox::Record& rec() { return *reinterpret_cast<blackbox::Record*>(s.bytes.data()); }
    void note(const char* text, qint64 beforeEndMs, uint32_t thread = kGui)
    {
        // The index wraps at 256 while the sequence number goes on counting: a note with sequence
        // 256 lands in slot 0 again and replaces the first one. Readers therefore need the
        // sequence, not the slot, to find the order.
        blackbox::NoteSlot& slot = rec().notes[sequence & 0xFF];
        slot.sequence = sequence++;
        slot.thread = thread;
        slot.timeMs = s.endMs - beforeEndMs;
        std::snprintf(slot.text, sizeof slot.text, "%s", text);
    }
    void context(const QByteArray& text)
    {
        // The copy stops at kContextBytes, but contextLength below receives the uncut size of the
        // text. No terminating zero is written, so the length is what marks the end.
        std::memcpy(rec().context, text.constData(), std::min<size_t>(text.size(), blackbox::kContextBytes));
        rec().contextLength = uint32_t(text.size());
        rec().contextMs = s.endMs - 1000;
    }
    QString save(const QString& folder, const QString& name)
    {
        const QString path = folder + QLatin1Char('/') + name;
        writeFile(path, QByteArray(reinterpret_cast<const char*>(s.bytes.data()), int(s.bytes.size())));
        return path;
    }
};

QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

class Reports : public ::testing::Test
{
protected:
    QTemporaryDir crash, diag, logs;
    void SetUp() override
    {
        // Fixes the local time zone, so that times written as local time do not depend on the
        // machine running the test.
        qputenv("TZ", "UTC");
        ::tzset();
        // The folders are redirected through the environment before a test body asks for them.
        // Each test gets its own temporary directories, so no reports carry over from one test to
        // the next.
        qputenv("MORVELLAN_CRASH_DIR", crash.path().toLocal8Bit());
        qputenv("MORVELLAN_DIAGNOSTICS_DIR", diag.path().toLocal8Bit());
        crash::setCrashLogFolder(logs.path().toLocal8Bit().constData());
    }
    QString report(const QString& root, const QString& name, const QByteArray& reportJson, const QDateTime& age)
    {
        const QString dir = root + QLatin1Char('/') + name;
        writeFile(dir + QStringLiteral("/report.json"), reportJson);
        // The age is set last, since writing report.json has just changed the folder's time.
        setAge(dir, age);
        return dir;
    }
    QList<QDir> folders(const QString& root)
    {
        QList<QDir> out;
        for (const QFileInfo& f : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            out.append(QDir(f.absoluteFilePath()));
        return out;
    }
};

} // namespace

TEST_F(Reports, ListingSkipsBrokenAndGivenUpReportsOldestFirst)
{
    const QString root = crashreports::pendingFolder();
    EXPECT_EQ(root, crash.path() + QStringLiteral("/pending"));
    const QDateTime now = QDateTime::currentDateTime();
    report(root, QStringLiteral("empty"), "", now.addSecs(-50));
    report(root, QStringLiteral("broken"), "{nope", now.addSecs(-40));
    report(root, QStringLiteral("array"), "[1]", now.addSecs(-30));
    // Six attempts is past the limit and five, in the next folder, is still listed, so the two
    // together pin down the boundary.
    report(root, QStringLiteral("given-up"), R"({"attempts":6})", now.addSecs(-20));
    const QString newer = report(root, QStringLiteral("a-newer"), R"({"attempts":5})", now.addSecs(-10));
    // The names run against the ages: "a-newer" would come first by name, so the expected order
    // can come only from the modification times.
    const QString older = report(root, QStringLiteral("z-older"), R"({"attempts":0,"kind":"hang"})", now.addSecs(-60));
    // On a case-sensitive file system this is a separate file from report.json and is listed like
    // any other. The total of 6 bytes is 1 for "x" plus 5 for "hello"; report.json itself is in
    // neither the list nor the total.
    writeFile(older + QStringLiteral("/REPORT.JSON"), "x");
    writeFile(older + QStringLiteral("/blackbox.txt"), "hello");
    // Adding the two files moved the folder's time to now, which would have made the older report
    // the newest one.
    setAge(older, now.addSecs(-60));
    setAge(newer, now.addSecs(-10));

    const QList<crashreports::Pending> list = crashreports::pendingReports();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].dir, older);
    EXPECT_EQ(list[1].dir, newer);
    EXPECT_EQ(list[0].report.value(QStringLiteral("kind")).toString(), QStringLiteral("hang"));
    EXPECT_EQ(list[0].files, (QStringList{ older + QStringLiteral("/REPORT.JSON"), older + QStringLiteral("/blackbox.txt") }));
    EXPECT_EQ(list[0].totalBytes, 6);
    // Listing passes over unreadable and given-up reports but leaves their folders on disk.
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/broken")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/given-up")));
}

TEST_F(Reports, WritingAndReadingReportJson)
{
    const QString dir = crash.path() + QStringLiteral("/r");
    EXPECT_TRUE(crashreports::readReport(dir).isEmpty());
    EXPECT_FALSE(crashreports::writeReport(dir, json(R"({"a":1})"))); // no folder
    QDir().mkpath(dir);
    ASSERT_TRUE(crashreports::writeReport(dir, json(R"({"a":1,"b":"x"})")));
    EXPECT_EQ(crashreports::readReport(dir), json(R"({"a":1,"b":"x"})"));
    EXPECT_TRUE(readFile(dir + QStringLiteral("/report.json")).contains('\n')); // indented
}

TEST_F(Reports, PruningKeepsTenYoungPendingAndTwentySent)
{
    const QString pending = crashreports::pendingFolder();
    const QString sent = crashreports::sentFolder();
    const QDateTime now = QDateTime::currentDateTime();
    // Ages run from 0 to 10 days, well under the age limit tested further down, so p10 goes purely
    // because it is the eleventh and oldest.
    for (int i = 0; i < 11; ++i)
        report(pending, QStringLiteral("p%1").arg(i), "{}", now.addDays(-i));
    // Ages run from 40 to 61 days. Twenty folders survive although they are older than the 31 days
    // that remove a pending report, so here the count decides; s20 and s21 are the two oldest.
    for (int i = 0; i < 22; ++i)
        report(sent, QStringLiteral("s%1").arg(i), "{}", now.addDays(-40 - i));
    crashreports::pruneReports(pending, sent);
    EXPECT_EQ(folders(pending).size(), 10);
    EXPECT_FALSE(QFileInfo::exists(pending + QStringLiteral("/p10")));
    EXPECT_EQ(folders(sent).size(), 20);
    EXPECT_FALSE(QFileInfo::exists(sent + QStringLiteral("/s20")));
    EXPECT_FALSE(QFileInfo::exists(sent + QStringLiteral("/s21")));

    // With the other pending folders gone, the single one written next is far below the limit of
    // ten and can be removed for its age alone.
    QDir(pending).removeRecursively();
    report(crashreports::pendingFolder(), QStringLiteral("old"), "{}", now.addDays(-31));
    crashreports::pruneReports(pending, sent);
    EXPECT_TRUE(folders(pending).isEmpty());
}

TEST(ReportNames, TitlesAndFileKinds)
{
    // An absent kind reads as a crash, and an empty module name is treated like an absent one, so
    // no title ends in "crashed in" with nothing after it.
    const struct
    {
        const char* json;
        const char* title;
    } titles[] = {
        { "{}", "Morvellan crashed" },
        { R"({"kind":"crash","faultModule":""})", "Morvellan crashed" },
        { R"({"kind":"crash","faultModule":"x.dll"})", "Morvellan crashed in x.dll" },
        { R"({"kind":"hang"})", "Morvellan stopped responding and had to be closed" },
        { R"({"kind":"manual"})", "Bug report" },
        { R"({"kind":"exit"})", "Morvellan closed unexpectedly" },
    };
    for (const auto& t : titles)
        EXPECT_EQ(crashreports::reportTitle(json(t.json)), QLatin1String(t.title)) << t.json;
    for (const char* yes : { "a.dmp", "A.DMP", "b.mdmp", "wer-minidump.MDMP" })
        EXPECT_TRUE(crashreports::isDumpFile(QLatin1String(yes))) << yes;
    // The last suffix counts, so an already compressed dump is not a dump file, and neither is a
    // bare "dmp" without a dot.
    for (const char* no : { "a.dmp.zlib", "dmp", "a.txt" })
        EXPECT_FALSE(crashreports::isDumpFile(QLatin1String(no))) << no;
    EXPECT_TRUE(crashreports::isAttachmentFile(QStringLiteral("attachment-1.png")));
    // The attachment prefix is matched with its case, unlike the dump suffixes above.
    EXPECT_FALSE(crashreports::isAttachmentFile(QStringLiteral("Attachment-1.png")));
}

TEST_F(Reports, ReportTextMatchesItsGoldenFile)
{
    FakeSession crashed;
    blackbox::Record& r = crashed.rec();
    r.exceptionCode = 0xC0000005;
    r.exceptionAddress = 0x7ffd1234;
    r.faultOffset = 0x1a2b;
    std::snprintf(r.module, sizeof r.module, "Synth.vst3");
    r.stallCount = 2;
    r.longestStallSeconds = 7;
    crashed.context("Project: song.mvp\n[VST3] Synth");
    crashed.note("opened the mixer", 5000);
    crashed.note("worker", 2500, 12345);
    crashed.note("audio", 1000, 7);
    const QString text = crashreports::reportText(crashed.s, json(R"({"kind":"crash","faultModule":"Synth.vst3"})"));
    // readFile() gives empty bytes when the golden file cannot be opened, so that case shows up as
    // a failed comparison.
    const QByteArray golden = readFile(QStringLiteral(MORVELLAN_SOURCE_DIR "/tests/services/crash/golden/report-text.txt"));
    EXPECT_EQ(text.toStdString(), golden.toStdString());
}

TEST_F(Reports, ReportTextOfAQuietHang)
{
    FakeSession hung(blackbox::SessionHung);
    hung.context("one line");
    const QStringList lines = crashreports::reportText(hung.s, json(R"({"kind":"hang"})")).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 9); // eight lines, then the actions
    EXPECT_EQ(lines[1].right(9), QStringLiteral("(1.5 min)"));
    EXPECT_EQ(lines[7], QStringLiteral("--- Last actions, oldest first (seconds before the end; [ui] = GUI thread) ---"));
    // No note was written, so the actions section has to say so instead of ending after its
    // heading.
    EXPECT_EQ(lines[8], QStringLiteral("(none)"));

    FakeSession big(blackbox::SessionHung);
    big.context(QByteArray(24576, 'a'));
    // The record now claims 30000 bytes of context while 24576 were stored. The text must stop at
    // the stored bytes rather than run on into the fields behind them.
    big.rec().contextLength = 30000;
    const QString text = crashreports::reportText(big.s, {});
    EXPECT_TRUE(text.contains(QString(24576, QLatin1Char('a')) + QLatin1Char('\n')));
    EXPECT_FALSE(text.contains(QString(24577, QLatin1Char('a'))));
}
