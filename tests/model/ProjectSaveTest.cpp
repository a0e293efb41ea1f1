// The all-or-nothing project write, the name cleaner and the lineage.

#include "model/ProjectSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A file that cannot be opened looks like an empty one here, so callers compare with content that
// is not empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ProjectSave, NamesBecomeOneNameInsideTheFolder)
{
    // The suffix is matched in any case after outer blanks are gone. Forbidden characters and
    // control characters each become one underscore, then outer dots are dropped: "../x" turns
    // into ".._x" and then "_x". Dots inside a name stay.
    const std::pair<const char*, const char*> cases[] = {
        {"My Song.MORVELLAN ", "My Song"},
        {"  Beat.mvd", "Beat"},
        {"Beat.morvellan.mvd", "Beat.morvellan"}, // ".morvellan" first, then ".mvd"
        {"Beat.mvd.morvellan", "Beat"},
        {"a:b/c?d", "a_b_c_d"},
        {"<x>|\"y\"*\\", "_x___y___"},
        {"../x", "_x"},
        {"..", ""},
        {" . ", ""},
        {".hidden.", "hidden"},
        {"tab\there", "tab_here"},
        {"line\nbreak", "line_break"},
        {"My..Song", "My..Song"},
        {"", ""},
    };
    QTemporaryDir dir;
    for (const auto& [answer, expected] : cases) {
        const QString name = projectsave::cleanName(QString::fromUtf8(answer));
        EXPECT_EQ(name, QString::fromUtf8(expected)) << answer;
        if (name.isEmpty()) {
            EXPECT_TRUE(projectsave::folderInside(dir.path(), name).isEmpty()) << answer;
            continue;
        }
        const QString folder = projectsave::folderInside(dir.path(), name);
        // The folder must be a direct child of the base, neither the base itself nor something
        // deeper.
        EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir(dir.path()).absolutePath()) << answer;
    }
    // folderInside does not rely on cleaned input: it answers raw names that would climb out or
    // nest with an empty path.
    for (const char* escape : {"..", ".", "../x", "a/b"})
        EXPECT_TRUE(projectsave::folderInside(dir.path(), QString::fromLatin1(escape)).isEmpty()) << escape;
}

TEST(ProjectSave, SafeWriteReplacesWholeOrLeavesTheTarget)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.morvellan"));
    ASSERT_TRUE(writeFileSafely(path, "old bytes").ok);
    const SafeWriteResult good = writeFileSafely(path, "new bytes");
    EXPECT_TRUE(good.ok);
    EXPECT_TRUE(good.error.isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("new bytes"));
    // The listing shows that no temporary file stays behind next to the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("song.morvellan")});

    // A folder in the target's place: the write fails with a reason and the folder stays as it was.
    const QString blocked = dir.filePath(QStringLiteral("blocked.morvellan"));
    // The inner folder lets the test see that the blocking folder was not emptied or replaced.
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inside")));
    const SafeWriteResult bad = writeFileSafely(blocked, "never");
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.error.isEmpty());
    EXPECT_TRUE(QFileInfo(blocked + QStringLiteral("/inside")).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("song.morvellan")});

    // A write cut short (a file size limit, which holds for root too) keeps the old bytes.
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. It has to be ignored before the limit drops, so that
    // the oversized write returns an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const SafeWriteResult cut = writeFileSafely(path, QByteArray(256 * 1024, 'x'));
    // The limit and the handler are restored before anything is checked, so a failing check cannot
    // leave later tests under the 4096-byte limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(cut.ok);
    EXPECT_FALSE(cut.error.isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("new bytes"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("song.morvellan")});

    // A missing folder fails too.
    EXPECT_FALSE(writeFileSafely(dir.filePath(QStringLiteral("no/such/x.morvellan")), "x").ok);
}

TEST(ProjectSave, ReadOnlyFilesAreSavedAndAFailedWriteKeepsOldBytesAndMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ro.morvellan"));
    ASSERT_TRUE(writeFileSafely(path, "first").ok);
    // The read-only mode of the target does not block a save, and the saved file is writable
    // afterwards.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    EXPECT_TRUE(writeFileSafely(path, "second").ok);
    EXPECT_EQ(readAll(path), QByteArray("second"));
    EXPECT_TRUE(QFileInfo(path).isWritable());

    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    // A folder that takes no new file: the temporary file cannot be made, the old file stays.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const SafeWriteResult bad = writeFileSafely(path, "third");
    // Write access returns before the checks, so the temporary folder can be removed whatever they
    // find.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.error.isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("second"));
    // The failed attempt must not have made the old file writable on its way.
    EXPECT_FALSE(QFileInfo(path).permissions() & QFileDevice::WriteOwner);
}

TEST(ProjectSave, LineageGrowsOnChangeAndKeepsTheNewest64)
{
    QStringList lineage;
    // An empty id adds nothing, and an id equal to the newest entry is not added again.
    projectsave::appendLineage(lineage, QString());
    EXPECT_TRUE(lineage.isEmpty());
    projectsave::appendLineage(lineage, QStringLiteral("a"));
    projectsave::appendLineage(lineage, QStringLiteral("a"));
    EXPECT_EQ(lineage, QStringList{QStringLiteral("a")});

    lineage.clear();
    for (int i = 0; i < 64; ++i)
        lineage << QString::number(i);
    // The list holds "0" to "63"; the new id makes 65 entries, so "0" is dropped and "1" becomes
    // the oldest.
    projectsave::appendLineage(lineage, QStringLiteral("new"));
    ASSERT_EQ(lineage.size(), 64);
    EXPECT_EQ(lineage.first(), QStringLiteral("1"));
    EXPECT_EQ(lineage.last(), QStringLiteral("new"));
}
