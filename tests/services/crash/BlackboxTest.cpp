// The blackbox record file: its layout, notes, context, scopes and reading back.
#include "plugins/load/CrashKeys.h"
#include "services/crash/Blackbox.h"
#include "services/crash/CrashReports.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <unistd.h>

namespace {

// dir must be declared before crashDir, because members are initialised in order and the
// variable's value is taken from dir's path. Each test then writes its record in its own temporary
// folder.
struct RecordFixture : ::testing::Test
{
    QTemporaryDir dir;
    testsupport::ScopedEnv crashDir { "MORVELLAN_CRASH_DIR", dir.path().toLocal8Bit().constData() };

    // EXPECT_TRUE is used because gtest's ASSERT macros return without a value and cannot be used
    // in a function that returns a reference.
    blackbox::Record& openRecord()
    {
        EXPECT_TRUE(blackbox::open());
        return *blackbox::current();
    }
};

// A file that cannot be opened gives an empty array, which the caller's size check then reports.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString writeRecord(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST_F(RecordFixture, NewRecordFileHasTheHeaderAndIsPrivate)
{
    // Taken before opening, so the record's start time can be checked against the clock with a
    // second of leeway.
    const int64_t before = blackbox::nowMs();
    blackbox::Record& r = openRecord();
    const QString path = QString::fromLocal8Bit(blackbox::currentPath());
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("blackbox-%1-%2.bin").arg(::getpid()).arg(r.startMs));
    const QByteArray bytes = fileBytes(path);
    // The file has its full fixed size from the start, before a single note is written. Changing
    // the layout changes this number, the size field below and the truncated case in the reading
    // test.
    ASSERT_EQ(bytes.size(), 74536);
    EXPECT_TRUE(bytes.startsWith("MVBBOX01"));
    EXPECT_EQ(r.version, 1u);
    EXPECT_EQ(r.size, 74536u);
    EXPECT_EQ(r.build, 22u);
    EXPECT_EQ(r.processId, uint32_t(::getpid()));
    EXPECT_LE(std::abs(r.startMs - before), 1000);
    EXPECT_EQ(std::string(r.versionText), "2027.0.0.0 Beta");
    EXPECT_EQ(r.uiThread, blackbox::threadId());
    // The mask covers Qt's group bits (0x0070) and other bits (0x0007); the owner's bits are left
    // out of the check.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0); // nobody else's
    EXPECT_TRUE(blackbox::recordInUse(path));
    EXPECT_TRUE(blackbox::open()); // once per process
    EXPECT_EQ(QString::fromLocal8Bit(blackbox::currentPath()), path);
}

// There are 256 note slots, used in turn. Sequence 256 falls on slot 256 % 256 = 0 and overwrites
// "n0", so the oldest line left is "n1". The counts hold only if the record has no notes
// beforehand.
TEST_F(RecordFixture, NotesWrapAndAreCut)
{
    blackbox::Record& r = openRecord();
    for (int i = 0; i < 256; ++i)
        blackbox::note("n%d", i);
    blackbox::note("%s", std::string(300, 'x').c_str());
    EXPECT_EQ(r.notes[0].sequence, 256);
    // A long note is cut to 175 characters; the rest does not run on into the next slot.
    EXPECT_EQ(std::string(r.notes[0].text), std::string(175, 'x'));
    EXPECT_EQ(r.notes[0].thread, blackbox::threadId());
    EXPECT_GT(r.notes[0].timeMs, 0);
    EXPECT_EQ(r.noteCounter, 257u);
    const auto lines = blackbox::lines();
    ASSERT_EQ(lines.size(), 256u);
    EXPECT_EQ(lines.front(), "n1");
    EXPECT_EQ(lines.back(), std::string(175, 'x'));
    // A null format is ignored and uses up no sequence number.
    blackbox::note(nullptr);
    EXPECT_EQ(r.noteCounter, 257u);
}

// 24,575 characters fit whole; one more triggers the cut. The 29-character marker counts towards
// the stored length, so a cut context keeps 24,546 characters of the text. The final short case
// checks that nothing of the longer one before it remains.
TEST_F(RecordFixture, ContextIsCutFromTheAreaSizeOn)
{
    blackbox::Record& r = openRecord();
    const struct
    {
        size_t length;
        uint32_t stored;
        bool cut;
    } cases[] = { { 24575, 24575, false }, { 24576, 24575, true }, { 100000, 24575, true }, { 10, 10, false } };
    for (const auto& c : cases) {
        blackbox::setContext(std::string(c.length, 'c'));
        EXPECT_EQ(r.contextLength, c.stored) << c.length;
        const std::string stored = blackbox::context();
        // The size is tested first because subtracting 29 from the 10-character case would wrap
        // round, and compare() would throw on that position.
        EXPECT_EQ(stored.size() >= 29 && stored.compare(stored.size() - 29, 29, "\n[... context truncated ...]\n") == 0,
                  c.cut)
            << c.length;
        EXPECT_GT(r.contextMs, 0);
    }
}

// Needs a process in which no record has been opened yet, as the first check states. Notes,
// context and scopes must then do nothing, and reading them back gives empty results.
TEST(Blackbox, WithoutARecordNothingIsWritten)
{
    EXPECT_EQ(blackbox::current(), nullptr);
    blackbox::note("x");
    blackbox::setContext("y");
    {
        const blackbox::PluginScope scope(QStringLiteral("load"), QStringLiteral("/p/A.vst3"), {}, {}, QStringLiteral("A"));
    }
    EXPECT_TRUE(blackbox::lines().empty());
    EXPECT_EQ(blackbox::context(), "");
    EXPECT_EQ(blackbox::formatTime(0), QStringLiteral("?"));
    // A QDateTime built without a time zone is in local time, so the expected text holds in
    // whichever zone the test runs.
    EXPECT_EQ(blackbox::formatTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)).toMSecsSinceEpoch()),
              QStringLiteral("2026-03-04 05:06:07"));
}

TEST_F(RecordFixture, ScopesWriteTheirMarksAndTheirSuspect)
{
    blackbox::Record& r = openRecord();
    {
        // The scopes are named variables so that they live to the end of the block. They are
        // destroyed in reverse order, which is why the mark closing 2 comes before the one closing
        // 1.
        const blackbox::PluginScope outer(QStringLiteral("load"), QStringLiteral("/opt/z/ZamComp.vst3"), {}, {},
                                          QStringLiteral("ZamComp"));
        // With an id given, the mark shows "stock", the id and a hash of "uid:abc" in place of the
        // path. The 70-letter name is cut to 60.
        const blackbox::PluginScope inner(QStringLiteral("sound"), QStringLiteral("/x/y.so"), QStringLiteral("abc"), {},
                                          QString(70, QLatin1Char('n')));
    }
    const auto lines = blackbox::lines();
    ASSERT_EQ(lines.size(), 4u);
    // The hash is taken from the lower-cased path, while the mark itself keeps the file name's own
    // case.
    const std::string hash = crash::keyHash(QStringLiteral("/opt/z/zamcomp.vst3")).toStdString();
    EXPECT_EQ(lines[0], "plugin> 1 load vst3 " + hash + " ZamComp.vst3 | ZamComp");
    EXPECT_EQ(lines[1], "plugin> 2 sound stock " + crash::keyHash(QStringLiteral("uid:abc")).toStdString() + " abc | "
                  + std::string(60, 'n'));
    EXPECT_EQ(lines[2], "plugin< 2");
    EXPECT_EQ(lines[3], "plugin< 1");
    // Both scopes have ended by now, so no plug-in is left open to suspect.
    EXPECT_TRUE(crash::suspectFromRecord(r, QStringLiteral("crash"), 5).module.isEmpty());
}

TEST_F(RecordFixture, ReadingChecksTheHeaderAndTellsTheKind)
{
    blackbox::Record& live = openRecord();
    // Copies the live record's bytes, so the variants below can be altered without touching the
    // open record.
    const QByteArray good(reinterpret_cast<const char*>(&live), blackbox::kRecordSize);
    const QString base = dir.path() + QStringLiteral("/r");
    auto withState = [&](uint32_t state) {
        QByteArray b = good;
        // The state is a 32-bit field at byte 40. Moving it in the record's layout means changing
        // this offset too.
        std::memcpy(b.data() + 40, &state, 4);
        return b;
    };
    QByteArray badMagic = good;
    badMagic[0] = 'X';
    QByteArray badVersion = good;
    // Bytes 0 to 7 hold the magic text, the version starts at 8 and the size at 12. Changing one
    // byte of a field is enough for the reader to refuse the file.
    badVersion[8] = 2;
    QByteArray badSize = good;
    badSize[12] = 0;
    const struct
    {
        QByteArray bytes;
        bool read;
        QString kind;
    } cases[] = {
        { withState(0), true, QStringLiteral("exit") }, { withState(1), true, QStringLiteral("crash") },
        { withState(2), true, QStringLiteral("hang") }, { withState(3), true, QString() },
        { badMagic, false, {} },  { badVersion, false, {} },
        { badSize, false, {} },   { good.left(74535), false, {} },
    };
    int i = 0;
    for (const auto& c : cases) {
        blackbox::Session s;
        EXPECT_EQ(readBlackboxRecord(writeRecord(base + QString::number(i), c.bytes), s), c.read) << i;
        // Kind and end time are checked only for files that were read. State 3 is accepted but
        // gets an empty kind, and a file one byte short is refused.
        if (c.read) {
            EXPECT_EQ(s.kind, c.kind) << i;
            EXPECT_EQ(s.endMs, live.startMs) << i; // no heartbeat, no notes
        }
        ++i;
    }
    // The copy holds the same bytes as the live record, yet only the file this process has open
    // counts as in use.
    EXPECT_FALSE(blackbox::recordInUse(base + QStringLiteral("0")));
}

TEST_F(RecordFixture, SessionEndIsTheLatestTime)
{
    blackbox::Record& r = openRecord();
    // Three times compete: the start, a heartbeat 5 seconds later and a note set by hand to 9
    // seconds later. The latest wins, so the end is start + 9000. The values are set through r and
    // must show in the file while it is still open.
    r.heartbeatMs = r.startMs + 5000;
    blackbox::note("later");
    r.notes[0].timeMs = r.startMs + 9000;
    blackbox::Session s;
    ASSERT_TRUE(readBlackboxRecord(QString::fromLocal8Bit(blackbox::currentPath()), s));
    EXPECT_EQ(s.endMs, r.startMs + 9000);
    blackbox::markEnded();
    EXPECT_EQ(r.state, uint32_t(blackbox::SessionEnded));
}
