// The review of earlier sessions on fixture crash folders.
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

#include <sys/file.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

namespace {

void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray get(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds record bytes for the review to find on disk. By default the session began an hour ago and
// ran for ten minutes, so it ended 50 minutes before the test. Fill in the fields first and then
// pass it to record(), which writes a copy of the bytes as they are at that moment.
struct Rec
{
    std::vector<unsigned char> bytes = std::vector<unsigned char>(blackbox::kRecordSize, 0);
    int32_t sequence = 0;
    blackbox::Record& r() { return *reinterpret_cast<blackbox::Record*>(bytes.data()); }
    explicit Rec(uint32_t state, qint64 start = QDateTime::currentMSecsSinceEpoch() - 3600000)
    {
        std::memcpy(r().magic, "MVBBOX01", 8);
        r().version = 1;
        r().size = blackbox::kRecordSize;
        r().build = 21;
        r().startMs = start;
        // 600000 ms after the start, which comes back as an uptimeSeconds of 600 in the report.
        r().heartbeatMs = start + 600000;
        r().state = state;
        r().uiThread = 1;
        std::snprintf(r().versionText, sizeof r().versionText, "2027.0.0.0 Beta");
    }
    void note(const char* text)
    {
        // The sequence is used as the index without wrapping, so a record can take only as many
        // notes as it has slots.
        blackbox::NoteSlot& slot = r().notes[sequence];
        slot.sequence = sequence++;
        slot.thread = 1;
        slot.timeMs = r().heartbeatMs - 100;
        std::snprintf(slot.text, sizeof slot.text, "%s", text);
    }
    // snprintf cuts a path that is longer than the field and still terminates it, so the
    // neighbouring fields stay intact.
    void dump(const QString& path) { std::snprintf(r().dumpPath, sizeof r().dumpPath, "%s", path.toLocal8Bit().constData()); }
    QByteArray data() const { return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())); }
};

class Review : public ::testing::Test
{
protected:
    QTemporaryDir crashDir, diag, logs, wer;
    void SetUp() override
    {
        qputenv("MORVELLAN_CRASH_DIR", crashDir.path().toLocal8Bit());
        qputenv("MORVELLAN_DIAGNOSTICS_DIR", diag.path().toLocal8Bit());
        crash::setCrashLogFolder(logs.path().toLocal8Bit().constData());
        // werRoots() hands out a reference to a list that outlives the test. Pointing it at a
        // temporary folder keeps real reports out of the result, and TearDown() empties it so that
        // the next test does not search a deleted folder.
        crash::werRoots() = { wer.path() };
    }
    void TearDown() override { crash::werRoots().clear(); }
    // Writes the record into the crash folder under a blackbox name. A test with two sessions
    // needs two different names, or the second would overwrite the first.
    QString record(Rec& rec, const char* name = "blackbox-1-1.bin")
    {
        const QString path = crashDir.path() + QLatin1Char('/') + QLatin1String(name);
        put(path, rec.data());
        return path;
    }
    QList<crashreports::Pending> reports() { return crashreports::pendingReports(); }
    QStringList names(const crashreports::Pending& p)
    {
        QStringList out;
        for (const QString& f : p.files)
            out << QFileInfo(f).fileName();
        return out;
    }
    /** A Windows report folder of this program (or `app`) modified at `when`. */
    QString werFolder(const QString& name, qint64 when, const QString& app, bool wide, qint64 dumpBytes = -1)
    {
        const QString dir = wer.path() + QStringLiteral("/Microsoft/Windows/WER/ReportArchive/") + name;
        // The program name fills every %1, in the path as well as in the application name. The
        // signature entries are deliberately out of numerical order, so a reader has to pair each
        // Name with its Value by index.
        const QString text = QStringLiteral("Version=1\r\nEventType=APPCRASH\r\nAppPath=C:\\Program Files\\%1\r\n"
                                             "Sig[0].Name=Application Name\r\nSig[0].Value=%1\r\n"
                                             "Sig[6].Name=Exception Code\r\nSig[6].Value=c0000409\r\n"
                                             "Sig[7].Name=Exception Offset\r\nSig[7].Value=000000000009a1b2\r\n"
                                             "Sig[3].Name=Fault Module Name\r\nSig[3].Value=ucrtbase.dll\r\n")
                                 .arg(app);
        QByteArray bytes;
        // The wide form is UTF-16 in little-endian order behind a byte order mark, at two bytes
        // per code unit. The other form is plain 8-bit text, so both encodings can be fed to the
        // reader.
        if (wide) {
            bytes = QByteArray("\xFF\xFE", 2);
            bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        } else {
            bytes = text.toLatin1();
        }
        put(dir + QStringLiteral("/Report.wer"), bytes);
        // The default of -1 leaves the minidump out. For other sizes resize() sets the length
        // without the test writing any content, which keeps even a 50 MB file cheap.
        if (dumpBytes >= 0) {
            QFile dump(dir + QStringLiteral("/memory.mdmp"));
            EXPECT_TRUE(dump.open(QIODevice::WriteOnly) && dump.resize(dumpBytes));
        }
        const QByteArray p = QFile::encodeName(dir);
        struct timespec t[2];
        // The time arrives in milliseconds and is cut to seconds. It is set after both files are
        // written, because creating them changes the folder's time, and that time is what a
        // session's end is compared with.
        t[0].tv_sec = t[1].tv_sec = when / 1000;
        t[0].tv_nsec = t[1].tv_nsec = 0;
        ::utimensat(AT_FDCWD, p.constData(), t, 0);
        return dir;
    }
    // The name of the running test program, so that a report made with it counts as belonging to
    // this program.
    static QString exe() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }
};

} // namespace

TEST_F(Review, EndedInOrderLeavesNothing)
{
    Rec ended(blackbox::SessionEnded);
    const QString path = record(ended);
    // Five bytes are too few for a record. Such a file is removed as well and does not count as a
    // session.
    put(crashDir.path() + QStringLiteral("/blackbox-2-2.bin"), "short");
    EXPECT_EQ(reviewPreviousSession(), 0);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(crashDir.path() + QStringLiteral("/blackbox-2-2.bin")));
    EXPECT_TRUE(reports().isEmpty());
}

TEST_F(Review, ACrashBecomesOneReportFolder)
{
    Rec crashed(blackbox::SessionCrashed);
    crashed.r().exceptionCode = 0xC0000005;
    crashed.r().faultOffset = 0x1f0;
    std::snprintf(crashed.r().module, sizeof crashed.r().module, "libc.so.6");
    // The dump lies in the folder given to setCrashLogFolder(). That matters, as a dump path
    // outside it is ignored.
    const QString dump = logs.path() + QStringLiteral("/crash-b21-20260101-000000.dmp");
    put(dump, "MDMP dump bytes");
    crashed.dump(dump);
    const QString path = record(crashed);
    // 70004 bytes in all, more than the report keeps. The last 65536 are copied behind a marker
    // line of 32 bytes, so 4468 bytes at the front are left out.
    put(diag.path() + QStringLiteral("/pdc_log.txt"), QByteArray(70000, 'x') + "tail");
    put(diag.path() + QStringLiteral("/crash_report.txt"), "short log");

    ASSERT_EQ(reviewPreviousSession(), 1);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(dump)); // copied, not moved
    const QList<crashreports::Pending> list = reports();
    ASSERT_EQ(list.size(), 1);
    // The names come back sorted, and report.json is not among them because the listing holds it
    // separately as the parsed report.
    EXPECT_EQ(names(list[0]), (QStringList{ "blackbox.bin", "blackbox.txt", "crash-b21-20260101-000000.dmp",
                                           "log-crash_report.txt", "log-pdc_log.txt" }));
    const QByteArray tail = get(list[0].dir + QStringLiteral("/log-pdc_log.txt"));
    EXPECT_EQ(tail.size(), 65536 + 32);
    EXPECT_TRUE(tail.startsWith("[... earlier lines omitted ...]\n"));
    EXPECT_TRUE(tail.endsWith("tail"));
    // A log under the limit is copied whole and gets no marker line.
    EXPECT_EQ(get(list[0].dir + QStringLiteral("/log-crash_report.txt")), QByteArray("short log"));

    const QJsonObject o = list[0].report;
    // The folder's name and the report's id are the same string, so either one leads to the other.
    EXPECT_EQ(QFileInfo(list[0].dir).fileName(), o.value(QStringLiteral("reportId")).toString());
    EXPECT_EQ(o.value(QStringLiteral("kind")).toString(), QStringLiteral("crash"));
    EXPECT_EQ(o.value(QStringLiteral("exceptionCode")).toString(), QStringLiteral("0xc0000005"));
    EXPECT_EQ(o.value(QStringLiteral("faultOffset")).toString(), QStringLiteral("0x1f0"));
    // The signature joins kind, exception code, module and offset from the record, so two crashes
    // at the same place give the same text.
    EXPECT_EQ(o.value(QStringLiteral("signature")).toString(), QStringLiteral("crash|0xc0000005|libc.so.6+0x1f0"));
    EXPECT_EQ(o.value(QStringLiteral("platform")).toString(), QStringLiteral("linux-x64"));
    EXPECT_DOUBLE_EQ(o.value(QStringLiteral("uptimeSeconds")).toDouble(), 600.0);
    // A missing key is undefined and fails isDouble() too, so this checks both that the key is
    // there and that it is stored as a number rather than as text.
    for (const char* key : { "schema", "build", "stallCount", "longestStallSeconds", "attempts" })
        EXPECT_TRUE(o.value(QLatin1String(key)).isDouble()) << key;
    EXPECT_EQ(o.value(QStringLiteral("attempts")).toInt(), 0);
    EXPECT_EQ(o.value(QStringLiteral("schema")).toInt(), 1);
    for (const char* key : { "reportId", "installId", "version", "channel", "sessionStart", "sessionEnd" })
        EXPECT_TRUE(o.value(QLatin1String(key)).isString()) << key;
    EXPECT_TRUE(o.value(QStringLiteral("machine")).isObject());
    EXPECT_TRUE(get(list[0].dir + QStringLiteral("/blackbox.txt")).startsWith("Morvellan 2027.0.0.0 Beta (build 21)"));
}

TEST_F(Review, AHangMovesItsDumpAndAForeignDumpPathIsIgnored)
{
    Rec hung(blackbox::SessionHung);
    const QString dump = logs.path() + QStringLiteral("/hang-b21-1.dmp");
    put(dump, "hang dump");
    hung.dump(dump);
    record(hung, "blackbox-1-1.bin");

    // A record pointing at some other file: it is not pulled in.
    Rec crafted(blackbox::SessionHung);
    // The file name has the same form as a real hang dump. Only its folder differs, so this shows
    // that the location is checked and not just the name.
    const QString secret = diag.path() + QStringLiteral("/hang-b21-2.dmp");
    put(secret, "not a dump of ours");
    crafted.dump(secret);
    record(crafted, "blackbox-2-2.bin");

    // Both sessions are still reported. The refused path costs the second one its dump, not its
    // report.
    ASSERT_EQ(reviewPreviousSession(), 2);
    EXPECT_FALSE(QFileInfo::exists(dump));
    EXPECT_TRUE(QFileInfo::exists(secret));
    int moved = 0;
    for (const crashreports::Pending& p : reports()) {
        EXPECT_FALSE(names(p).contains(QStringLiteral("hang-b21-2.dmp")));
        moved += names(p).contains(QStringLiteral("hang-b21-1.dmp"));
    }
    EXPECT_EQ(moved, 1);
}

TEST_F(Review, VanishedSessionsAreLoggedOrExplained)
{
    // Still marked as running, with no notes and no Windows report: nothing explains the end, so
    // the session gets one line in the log and does not count as a report.
    Rec vanished(blackbox::SessionRunning);
    const QString path = record(vanished, "blackbox-1-1.bin");
    EXPECT_EQ(reviewPreviousSession(), 0);
    EXPECT_FALSE(QFileInfo::exists(path));
    const QByteArray log = get(diag.path() + QStringLiteral("/unexplained_exits.log"));
    EXPECT_EQ(log.count('\n'), 1);
    EXPECT_TRUE(log.contains("  build 21  session ")) << log.constData();
    EXPECT_TRUE(log.endsWith(" ended with no crash record\n"));
    EXPECT_TRUE(reports().isEmpty());

    Rec killed(blackbox::SessionRunning);
    // This note accounts for the end of the session. It is enough to produce a report of kind
    // "exit", with a readable sentence in silentClose instead of a line in the log.
    killed.note("exit: process ended without Morvellan quitting");
    record(killed, "blackbox-2-2.bin");
    EXPECT_EQ(reviewPreviousSession(), 1);
    const QList<crashreports::Pending> list = reports();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].report.value(QStringLiteral("kind")).toString(), QStringLiteral("exit"));
    EXPECT_EQ(list[0].report.value(QStringLiteral("silentClose")).toString(),
              QStringLiteral("Something other than Morvellan ended the process."));
}

TEST_F(Review, AWindowsReportTurnsAVanishedSessionIntoACrash)
{
    Rec vanished(blackbox::SessionRunning);
    const qint64 end = vanished.r().heartbeatMs;
    const QString prefix = QStringLiteral("AppCrash_") + exe().left(12);
    // Right program but 16 minutes after the session's end, which is too late to belong to it. Its
    // time is the one thing that rules it out.
    werFolder(prefix + QStringLiteral("_late"), end + 16 * 60000, exe(), true);
    // The closest in time, one second after the end, and its folder name starts like the others.
    // It is ruled out because the text inside names another program.
    const QString other = werFolder(prefix + QStringLiteral("_other"), end + 1000, QStringLiteral("other.exe"), false);
    werFolder(prefix + QStringLiteral("_near"), end + 30000, exe(), true, 1000);
    record(vanished);

    // Called directly first, before the review handles the record, so a wrong match shows up apart
    // from any fault in building the report.
    const crash::WerMatch match = crash::scanWindowsErrorReports(vanished.r().startMs, end);
    EXPECT_TRUE(match.folder.endsWith(QStringLiteral("_near"))) << match.folder.toStdString();
    EXPECT_EQ(match.kind, QStringLiteral("AppCrash"));

    ASSERT_EQ(reviewPreviousSession(), 1);
    const QList<crashreports::Pending> list = reports();
    ASSERT_EQ(list.size(), 1);
    const QJsonObject o = list[0].report;
    // The record itself still says running; the matching Windows report is what changes the kind
    // from "exit" to "crash".
    EXPECT_EQ(o.value(QStringLiteral("kind")).toString(), QStringLiteral("crash"));
    EXPECT_EQ(o.value(QStringLiteral("werKind")).toString(), QStringLiteral("AppCrash"));
    // Values from a Windows report are kept as written there, with no 0x and with leading zeros.
    // Those taken from a record look like 0xc0000005 and 0x1f0, so code comparing the two must
    // expect both forms.
    EXPECT_EQ(o.value(QStringLiteral("exceptionCode")).toString(), QStringLiteral("c0000409"));
    EXPECT_EQ(o.value(QStringLiteral("faultModule")).toString(), QStringLiteral("ucrtbase.dll"));
    EXPECT_EQ(o.value(QStringLiteral("faultOffset")).toString(), QStringLiteral("000000000009a1b2"));
    EXPECT_TRUE(names(list[0]).contains(QStringLiteral("wer-report.txt")));
    EXPECT_TRUE(names(list[0]).contains(QStringLiteral("wer-minidump.mdmp")));
    // The source was UTF-16, where these letters would have zero bytes between them. Finding them
    // side by side shows that the copy was converted to 8-bit text.
    EXPECT_TRUE(get(list[0].dir + QStringLiteral("/wer-report.txt")).contains("AppPath="));
    (void)other;
}

TEST_F(Review, ABigWindowsMinidumpStaysBehind)
{
    Rec vanished(blackbox::SessionRunning);
    const qint64 end = vanished.r().heartbeatMs;
    // The minidump is 50 MiB here against 1000 bytes in the previous test, so the size limit lies
    // somewhere between the two.
    werFolder(QStringLiteral("AppHang_") + exe().left(12) + QStringLiteral("_x"), end + 1000, exe(), false,
              50ll * 1024 * 1024);
    record(vanished);
    ASSERT_EQ(reviewPreviousSession(), 1);
    // value(0) gives an empty report when the list is empty, so the checks below fail cleanly
    // instead of reading past the end.
    const QStringList files = names(reports().value(0));
    EXPECT_TRUE(files.contains(QStringLiteral("wer-report.txt")));
    EXPECT_FALSE(files.contains(QStringLiteral("wer-minidump.mdmp")));
    // The text inside says APPCRASH, so AppHang can only come from the part of the folder name
    // before the first underscore.
    EXPECT_EQ(reports().value(0).report.value(QStringLiteral("werKind")).toString(), QStringLiteral("AppHang"));
}

TEST_F(Review, WindowsReportValuesAndSignatures)
{
    // The indented first line checks that leading spaces are skipped. Its value must win over the
    // lower-case key on the next line.
    const QString text = QStringLiteral("  AppPath=C:\\a.exe\nappPath=lower\nSig[15].Name=EXCEPTION CODE\nSig[15].Value=c0000005\n"
                                        "Sig[16].Name=Other\nSig[16].Value=no\n");
    EXPECT_EQ(crash::werValue(text, QStringLiteral("AppPath")), QStringLiteral("C:\\a.exe"));
    EXPECT_EQ(crash::werValue(text, QStringLiteral("Missing")), QString());
    // Signature names match without regard to case, and 15 is the last index that is looked at.
    EXPECT_EQ(crash::werSignature(text, QStringLiteral("exception code")), QStringLiteral("c0000005"));
    EXPECT_EQ(crash::werSignature(text, QStringLiteral("Other")), QString()); // only 0 to 15
}

TEST_F(Review, ARecordHeldByAnotherInstanceIsKept)
{
    // The state is a crash, which would give a report at once, so a result of 0 while the lock is
    // held can only be due to the lock.
    Rec live(blackbox::SessionCrashed);
    const QString path = record(live);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // flock locks belong to the open file; a second open in this process conflicts too.
    EXPECT_EQ(reviewPreviousSession(), 0);
    EXPECT_TRUE(QFileInfo::exists(path));
    ::close(fd);
    // Closing the descriptor released the lock, and the same untouched file now yields its report.
    // Skipping a held record postpones it rather than losing it.
    EXPECT_EQ(reviewPreviousSession(), 1);
}
