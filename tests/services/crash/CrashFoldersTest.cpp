// Crash folders, dump pruning, module lookup and plug-in identity.
#include "plugins/load/CrashKeys.h"
#include "services/crash/CrashFolders.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <utime.h>

namespace {

// Checks how plug-in paths become keys and formats, which dumps pruning keeps, where the crash log
// and crash folder end up, and how a path or address gets its module name. touch() makes empty
// files of a given age in a temporary folder, and namesIn() lists what pruning left. The log
// folder is state of the whole process, so each test that depends on it sets or chooses it first
// instead of relying on an earlier test.
void touch(const QString& path, int ageSeconds)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The time is set after the file is closed, so that writing it cannot move the time again.
    const time_t t = ::time(nullptr) - ageSeconds;
    const struct utimbuf times { t, t };
    ::utime(QFile::encodeName(path).constData(), &times);
}

// Sorted by name, so the result can be compared with a fixed list.
QStringList namesIn(const QString& dir, const QString& pattern)
{
    return QDir(dir).entryList({ pattern }, QDir::Files, QDir::Name);
}

} // namespace

// A key is the path with forward slashes, lower case and ".." resolved, unless an id takes over: a
// uid gives "uid:abc" whatever the path is, and an au id gives "au:aufx:1". An unknown extension
// falls back to the format "plugin".
TEST(CrashIdentity, KeysFormatsAndHashes)
{
    const struct
    {
        const char* path;
        const char* uid;
        const char* au;
        const char* key;
        const char* format;
    } cases[] = {
        { "C:\\Plugins\\Synth.VST3", "", "", "c:/plugins/synth.vst3", "vst3" },
        { "C:\\Plugins\\Synth.VST3", "abc", "", "uid:abc", "stock" },
        { "D:\\x\\Eq.MVP", "", "", "mvp:d:/x/eq.mvp", "stock" },
        { "/a/b/../Pad.clap", "", "", "/a/pad.clap", "clap" },
        { "/a/Old.so", "", "", "/a/old.so", "vst2" },
        { "/a/Old.dll", "", "", "/a/old.dll", "vst2" },
        { "/a/x.component", "", "", "/a/x.component", "au" },
        { "/a/x.component", "", "aufx:1", "au:aufx:1", "au" },
        { "/a/readme.txt", "", "", "/a/readme.txt", "plugin" },
    };
    for (const auto& c : cases) {
        const QString path = QString::fromLatin1(c.path), uid = QString::fromLatin1(c.uid),
                      au = QString::fromLatin1(c.au);
        EXPECT_EQ(crash::pluginKey(path, uid, au), QString::fromLatin1(c.key)) << c.path;
        EXPECT_EQ(crash::pluginFormat(path, uid, au), QString::fromLatin1(c.format)) << c.path;
    }
    EXPECT_EQ(crash::keyHash(QString()), QStringLiteral("811c9dc5"));
    // Fixed values, because suspects are matched by their hash: a changed function would no longer
    // recognise hashes stored earlier.
    EXPECT_EQ(crash::keyHash(QStringLiteral("a")), QStringLiteral("e40c292c"));
    EXPECT_EQ(crashHash(QStringLiteral("a")), crash::keyHash(QStringLiteral("a")));
}

// Age decides, not the name. File 0 is 100 seconds old and file 6 is 700, so the two with the
// latest dates in their names, 5 and 6, are the ones to go. Five crash dumps stay, and three stall
// dumps.
TEST(CrashFolders, PruningKeepsTheNewestDumps)
{
    QTemporaryDir dir;
    crash::setCrashLogFolder(dir.path().toLocal8Bit().constData());
    for (int i = 0; i < 7; ++i)
        touch(dir.filePath(QStringLiteral("crash-b22-2026010%1-000000.dmp").arg(i)), 100 * (i + 1));
    for (int i = 0; i < 4; ++i)
        touch(dir.filePath(QStringLiteral("stall-b22-2026010%1-000000.dmp").arg(i)), 100 * (i + 1));
    // The oldest file of all, yet it stays, since neither pruning call handles hang dumps.
    touch(dir.filePath(QStringLiteral("hang-b22-20260101-000000.dmp")), 1000);
    crash::pruneCrashDumps();
    crash::pruneStallDumps();
    EXPECT_EQ(namesIn(dir.path(), QStringLiteral("crash-b*.dmp")),
              (QStringList{ "crash-b22-20260100-000000.dmp", "crash-b22-20260101-000000.dmp",
                            "crash-b22-20260102-000000.dmp", "crash-b22-20260103-000000.dmp",
                            "crash-b22-20260104-000000.dmp" }));
    EXPECT_EQ(namesIn(dir.path(), QStringLiteral("stall-b*.dmp")),
              (QStringList{ "stall-b22-20260100-000000.dmp", "stall-b22-20260101-000000.dmp",
                            "stall-b22-20260102-000000.dmp" }));
    EXPECT_EQ(namesIn(dir.path(), QStringLiteral("hang-b*.dmp")).size(), 1);
}

// Needs a program folder that can be written to, as only then is it chosen.
TEST(CrashFolders, CrashLogFolderIsNextToTheProgramWhenWritable)
{
    crash::chooseCrashLogFolder();
    const QString exe = QFileInfo(QString::fromLocal8Bit(crash::programPath())).absolutePath() + QLatin1Char('/');
    EXPECT_EQ(QString::fromLocal8Bit(crash::crashLogFolder()), exe);
    EXPECT_EQ(QString::fromLocal8Bit(crash::crashLogPath()), exe + QStringLiteral("crash_report.txt"));
    // The file used to try out writing must not be left behind.
    EXPECT_FALSE(QFile::exists(exe + QStringLiteral("morvellan-crashlog.probe")));
}

// The variable names the folder itself. Without it the folder lies below XDG_DATA_HOME, under the
// program's own name.
TEST(CrashFolders, CrashFolderFollowsTheVariable)
{
    QTemporaryDir dir;
    const QString wanted = dir.filePath(QStringLiteral("crashes"));
    testsupport::ScopedEnv env("MORVELLAN_CRASH_DIR", wanted.toLocal8Bit().constData());
    EXPECT_EQ(crash::crashFolder(), wanted);
    char native[900];
    ASSERT_TRUE(crash::nativeCrashFolder(native, sizeof native));
    EXPECT_EQ(QString::fromLocal8Bit(native), wanted);
    // The test made only the parent folder, so the calls above must have created this one.
    EXPECT_TRUE(QFileInfo(wanted).isDir());

    testsupport::ScopedEnv none("MORVELLAN_CRASH_DIR", nullptr);
    testsupport::ScopedEnv data("XDG_DATA_HOME", dir.path().toLocal8Bit().constData());
    ASSERT_TRUE(crash::nativeCrashFolder(native, sizeof native));
    EXPECT_EQ(QString::fromLocal8Bit(native), dir.filePath(QStringLiteral("Morvellan/Crash Reports")));
}

// A module inside a bundle is named after the bundle folder, so Synth.so in Synth.vst3 becomes
// "Synth.vst3". Other files keep their own name.
TEST(CrashFolders, ModulesAreNamedByTheirPluginBundle)
{
    char name[128];
    crash::moduleName("/usr/lib/vst3/Synth.vst3/Contents/x86_64-linux/Synth.so", name, sizeof name);
    EXPECT_STREQ(name, "Synth.vst3");
    crash::moduleName("/opt/x/Eq.mvp", name, sizeof name);
    EXPECT_STREQ(name, "Eq.mvp");
    crash::moduleName("/usr/lib/libc.so.6", name, sizeof name);
    EXPECT_STREQ(name, "libc.so.6");

    crash::chooseCrashLogFolder();
    // The address of a function in this file lies in the test program itself, so the name has to
    // be the program's and the offset into it more than 0.
    const uint64_t offset = crash::moduleOf(reinterpret_cast<const void*>(&touch), name, sizeof name);
    EXPECT_STREQ(name, QFileInfo(QString::fromLocal8Bit(crash::programPath())).fileName().toLocal8Bit().constData());
    EXPECT_GT(offset, 0u);
    // An address without a module gives 0 and must also clear the buffer, which still holds the
    // name from the call before.
    EXPECT_EQ(crash::moduleOf(nullptr, name, sizeof name), 0u);
    EXPECT_STREQ(name, "");

    const QJsonObject facts = crash::machineFacts();
    for (const char* key : { "os", "kernel", "cpuArch", "cores", "qt", "locale" })
        EXPECT_TRUE(facts.contains(QLatin1String(key))) << key;
    // Compares with the Qt version the test was built against.
    EXPECT_EQ(facts.value(QStringLiteral("qt")).toString(), QStringLiteral(QT_VERSION_STR));
}
