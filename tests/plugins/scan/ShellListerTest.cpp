// Class listings of VST3 modules through the VST3 host, two at a time: the
// classes file reader, runs whose starts fail, and the installed Zam bundles.
#include "plugins/scan/PluginCaches.h"
#include "plugins/scan/PluginProbes.h"
#include "plugins/scan/ShellLister.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cstdlib>

namespace {

QString sandboxPath(const QString& name)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/lister/") + name;
}

// Gives a test an empty folder and a cache file of its own. Clearing the cache in memory is needed
// as well, or listings of an earlier test would still be answered from there.
void useCaches(const QString& name)
{
    const QString folder = sandboxPath(name);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    ::setenv("MORVELLAN_PLUGIN_SHELL_CACHE", (folder + QStringLiteral("/plugin-shells.json")).toUtf8().constData(), 1);
    pluginscan::shellsCache() = {};
}

// The end of a child process is reported through the event loop, so waiting without
// processEvents() would never see it. Returns false if the lister is still busy when the time is
// up.
bool runUntilIdle(vst3shell::Lister& lister, int ms = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (lister.busy() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    // One more round delivers what was queued while the last child ended.
    QCoreApplication::processEvents();
    return !lister.busy();
}

// 32 characters is the length of a valid class id; the parser test passes 31 and 33 to get invalid
// ones.
QString id(char fill, int length = 32) { return QString(length, QLatin1Char(fill)); }

} // namespace

TEST(ShellListing, ClassesFileLines)
{
    struct Case { QByteArray text; QStringList names; };
    // Fields are separated by tabs: class id, name, sub-categories, vendor. A line counts if its
    // id has exactly 32 characters and its name is not blank; the last two fields may be missing.
    // A bad line is skipped, and the "\r" of a Windows line end must not stick to the name.
    const QList<Case> cases {
        { ("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\tComp\tFx|Dynamics\tZam\n"), { "Comp" } },
        { id('a', 31).toLatin1() + "\tShort\tFx\tV\n" + id('b', 33).toLatin1() + "\tLong\tFx\tV\n", {} },
        { id('c').toLatin1() + "\t  \tFx\tV\n", {} },                            // blank name
        { id('d').toLatin1() + "\tTwo fields\r\n", { "Two fields" } },
        { id('e').toLatin1() + "\n", {} },                                      // one field
        { id('f').toLatin1() + "\tFirst\n" + id('1').toLatin1() + "\tSecond\tInstrument\tV\n", { "First", "Second" } },
    };
    for (const Case& c : cases) {
        const QList<vst3shell::ShellClass> classes = vst3shell::parseClassesTsv(c.text);
        QStringList names;
        for (const auto& k : classes)
            names << k.name;
        EXPECT_EQ(names, c.names) << c.text.toStdString();
    }
    const auto one = vst3shell::parseClassesTsv(id('a').toLatin1() + "\tComp\tFx|Dynamics\t Zam \n");
    ASSERT_EQ(one.size(), 1);
    // Ids come out in capitals, whatever the file has.
    EXPECT_EQ(one[0].classId, id('A'));
    EXPECT_EQ(one[0].subCategories, QStringLiteral("Fx|Dynamics"));
    EXPECT_EQ(one[0].vendor, QStringLiteral("Zam"));
    const auto two = vst3shell::parseClassesTsv(id('d').toLatin1() + "\tTwo\n");
    ASSERT_EQ(two.size(), 1);
    EXPECT_TRUE(two[0].subCategories.isEmpty() && two[0].vendor.isEmpty());
}

TEST(ShellListing, ARunWhoseStartsFailEndsOnceWithASavedCache)
{
    useCaches(QStringLiteral("fail"));
    vst3shell::Lister lister;
    // useCaches() has just emptied this folder, so there is certainly no program at this path.
    lister.hostProgram = sandboxPath(QStringLiteral("fail/no-such-host"));
    // A counter and not a flag, so that one call per failed bundle would be noticed.
    int done = 0;
    lister.doneCallback = [&](int listed, bool changed) {
        ++done;
        EXPECT_EQ(listed, 0);
        EXPECT_FALSE(changed);
    };
    lister.list({ QStringLiteral("/x/A.vst3"), QStringLiteral("/x/B.vst3") });
    // No event loop has run since list(), so failed starts are dealt with before it returns.
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(QFileInfo::exists(pluginscan::pluginShellsCachePath()));
}

TEST(ShellListing, AFakeHostTwoAtATimeWithFreshFileNames)
{
    useCaches(QStringLiteral("fake"));
    const QString folder = sandboxPath(QStringLiteral("fake"));
    // Lists two classes for a "Shell" bundle and one for the rest; logs the classes file names.
    const QString host = folder + QStringLiteral("/host.sh");
    QFile f(host);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script gets the bundle as its second argument and the classes file as its third. It logs
    // the file name, then sleeps so that two children really overlap, then writes one line, or two
    // if the path contains "Shell".
    f.write(QStringLiteral("#!/bin/sh\necho \"$3\" >> '%1/names'\nsleep 0.2\n"
                           "printf '%2\\tOne\\tFx\\tV\\n' > \"$3\"\n"
                           "case \"$2\" in *Shell*) printf '%3\\tTwo\\tInstrument\\tV\\n' >> \"$3\" ;; esac\n")
                .arg(folder, id('a'), id('b'))
                .toUtf8());
    // Closed before it is run: the text must be on disk, and Linux refuses to start a file that is
    // still open for writing.
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QStringList bundles;
    for (const char* name : { "A", "B", "C" }) {
        bundles << folder + QStringLiteral("/%1.vst3").arg(QLatin1String(name));
        QDir().mkpath(bundles.last());
    }
    vst3shell::Lister lister;
    lister.hostProgram = host;
    QList<QPair<int, bool>> runs;
    lister.doneCallback = [&](int listed, bool changed) { runs.append({ listed, changed }); };
    lister.list(bundles);
    // Read straight after list(), before any event is handled, so none of the children can have
    // been counted as finished.
    EXPECT_EQ(lister.running, 2) << "two children at once, the third waits";
    ASSERT_TRUE(runUntilIdle(lister));
    EXPECT_EQ(lister.mostRunning, 2);
    const QString shell = folder + QStringLiteral("/Shell.vst3");
    QDir().mkpath(shell);
    // The same lister is used again, so that its file numbering has to carry on over two runs.
    lister.list({ shell });
    ASSERT_TRUE(runUntilIdle(lister));
    // The first run lists three bundles of one class each and reports no change. The second lists
    // one bundle, whose two classes make the flag true.
    EXPECT_EQ(runs, (QList<QPair<int, bool>> { { 3, false }, { 1, true } }));

    QFile names(folder + QStringLiteral("/names"));
    ASSERT_TRUE(names.open(QIODevice::ReadOnly));
    const QStringList used = QString::fromUtf8(names.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(used.size(), 4);
    EXPECT_EQ(QSet<QString>(used.begin(), used.end()).size(), 4) << "no classes file name is used twice";
    // The name ends in the process id and a running number, here 4 for the fourth start: three in
    // the first run and one in the second.
    EXPECT_TRUE(used.last().endsWith(QStringLiteral("-%1-4.tsv").arg(QCoreApplication::applicationPid())));
    EXPECT_EQ(QFileInfo(QFileInfo(used.last()).absolutePath()).permissions()
                  & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::WriteOther),
              0)
        << "classes files live in a private folder";
    EXPECT_EQ(pluginscan::shellClassesForFile(shell).size(), 2);
}

TEST(ShellListing, TheInstalledZamBundlesThroughTheRealHost)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/vst3/ZamComp.vst3")))
        GTEST_SKIP() << "the zam plug-ins are not installed";
    useCaches(QStringLiteral("real"));
    const QStringList files = pluginscan::modulesNeedingClassList({ QStringLiteral("/usr/lib/vst3") });
    ASSERT_EQ(files.size(), 17) << "no Zam bundle carries module information";
    vst3shell::Lister lister;
    // Both start with values the test does not expect, so a callback that never comes makes it
    // fail.
    int listed = -1;
    bool changed = true;
    lister.doneCallback = [&](int n, bool c) {
        listed = n;
        changed = c;
    };
    lister.list(files);
    ASSERT_TRUE(runUntilIdle(lister, 240000));
    EXPECT_EQ(listed, 17);
    // Seventeen new listings and still no change, because each bundle has a single class, as the
    // loop below confirms.
    EXPECT_FALSE(changed);
    EXPECT_EQ(lister.mostRunning, 2);

    QFile file(pluginscan::pluginShellsCachePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(root.size(), 17);
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        // Keys are bundle paths in small letters, so a lookup has to lower its path too.
        EXPECT_TRUE(it.key().endsWith(QStringLiteral(".vst3")) && it.key() == it.key().toLower()) << it.key().toStdString();
        EXPECT_GT(entry.value(QStringLiteral("m")).toInteger(), 0);
        // The default of -1 makes a missing size fail, where a default of 0 would pass unnoticed.
        EXPECT_EQ(entry.value(QStringLiteral("s")).toInteger(-1), 0) << "a bundle folder's size is 0";
        EXPECT_EQ(entry.value(QStringLiteral("c")).toArray().size(), 1) << it.key().toStdString();
    }
    // The saved listings now cover the folder, so a second scan would start no host.
    EXPECT_TRUE(pluginscan::modulesNeedingClassList({ QStringLiteral("/usr/lib/vst3") }).isEmpty());
}
