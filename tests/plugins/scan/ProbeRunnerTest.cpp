// Probes in the background over the installed VST2 plug-ins through the real
// host program, one file per plug-in name, and a module that hangs.
#include "plugins/scan/FolderListing.h"
#include "plugins/scan/PluginCaches.h"
#include "plugins/scan/PluginProbes.h"
#include "plugins/scan/ProbeRunner.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QThread>

#include <cstdlib>

namespace {

// Drives ProbeRunner by handing files to enqueue and turning the Qt event loop until doneCallback
// sets a flag, then checks what resultCallback gathered and what the scan cache holds. One test
// starts the real host program, one puts a shell script in its place, and one names no program at
// all, so that only answers known beforehand can arrive. The scan cache is shared by the whole
// process, so each test sets its own cache path and empties the records before it enqueues.
QString sandboxPath(const QString& name)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/runner/") + name;
}

// The flag is taken by reference because a callback changes it while this loop runs; a copy would
// stay false until the time is up. Returns false when the limit passes without the flag being set.
bool runUntilDone(const bool& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns as soon as nothing is pending, so without this pause the loop
        // would spin at full load while the probes run.
        QThread::msleep(2);
    }
    // One more pass handles events that were still queued when the loop ended, and may yet set the
    // flag after a timeout.
    QCoreApplication::processEvents();
    return done;
}

} // namespace

TEST(ProbeRunner, TheInstalledVst2PluginsAreSortedIntoInstrumentsAndEffects)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/vst/Kars-vst.so")))
        GTEST_SKIP() << "the installed plug-ins are missing";
    QDir().mkpath(sandboxPath(QStringLiteral("real")));
    ::setenv("MORVELLAN_PLUGIN_SCAN_CACHE", sandboxPath(QStringLiteral("real/plugin-scan.json")).toUtf8().constData(), 1);
    ::setenv("MORVELLAN_PLUGIN_FACTS_CACHE", sandboxPath(QStringLiteral("real/plugin-facts.json")).toUtf8().constData(), 1);
    // Drops records that other tests in the same process left in memory.
    pluginscan::scanCache() = {};
    const QStringList candidates = pluginscan::collectProbeCandidates({ QStringLiteral("/usr/lib/vst") }, true);
    ASSERT_GE(candidates.size(), 20);
    pluginscan::ProbeRunner runner;
    QHash<QString, int> answers;
    bool done = false;
    // Answers are keyed by bare file name. Two candidates with the same name in different folders
    // would share one entry, and the size comparison with the candidates below would then fail.
    runner.resultCallback = [&](const QString& path, int answer) { answers.insert(QFileInfo(path).fileName(), answer); };
    runner.doneCallback = [&] { done = true; };
    runner.enqueue(candidates);
    ASSERT_TRUE(runUntilDone(done, 240000));
    // mostRunning is the highest number of probes that ran at the same time.
    EXPECT_LE(runner.mostRunning, runner.maxParallel);
    struct Case { const char* file; int answer; };
    const QList<Case> cases {
        { "Kars-vst.so", 1 }, { "Nekobi-vst.so", 1 }, { "ZynAddSubFX.so", 1 },
        { "ZamComp-vst.so", 0 }, { "ZamEQ2-vst.so", 0 }, { "ZamVerb-vst.so", 0 }, { "ZamGate-vst.so", 0 },
    };
    // The default of -2 marks a file that was never answered. It differs from 1 for an instrument,
    // 0 for an effect and -1 for no answer, so a missing result cannot pass as one of them.
    for (const Case& c : cases)
        EXPECT_EQ(answers.value(QLatin1String(c.file), -2), c.answer) << c.file;
    EXPECT_EQ(answers.size(), candidates.size()) << "every file is decided once";
    pluginscan::saveScanCache();
    QFile file(pluginscan::pluginScanCachePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    // The saved file is keyed by full path, with the answer under "t" and the file's size under
    // "s".
    const QJsonObject kars = root.value(QStringLiteral("/usr/lib/vst/Kars-vst.so")).toObject();
    EXPECT_EQ(kars.value(QStringLiteral("t")).toInt(), 1);
    EXPECT_EQ(kars.value(QStringLiteral("s")).toInteger(), QFileInfo(QStringLiteral("/usr/lib/vst/Kars-vst.so")).size());
}

TEST(ProbeRunner, AHangingModuleIsKilledAtItsLimitAndFiledWithItsSiblings)
{
    const QString folder = sandboxPath(QStringLiteral("hang"));
    // Starts from an empty folder, so a plugin-scan.json from an earlier run cannot supply
    // answers.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    ::setenv("MORVELLAN_PLUGIN_SCAN_CACHE", (folder + QStringLiteral("/plugin-scan.json")).toUtf8().constData(), 1);
    pluginscan::scanCache() = {};
    QStringList files;
    // Five files but three plug-ins: "Hangs-vst" and "Hangs" count as one name, as do the two
    // Crashes files, and Lone stands alone.
    for (const char* name : { "Hangs-vst.so", "Hangs.so", "Crashes.so", "Crashes-vst.so", "Lone.so" }) {
        files << folder + QLatin1Char('/') + QLatin1String(name);
        QFile f(files.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("module");
    }
    // Hangs, crashes, or answers "effect", by the file's name.
    const QString host = folder + QStringLiteral("/host.sh");
    QFile f(host);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script takes the module path as its second argument. "exec" turns the shell itself into
    // sleep, so killing the started process ends the sleep too. The pattern *Crashes.so does not
    // match Crashes-vst.so, which falls through to exit code 11 and is answered as 0.
    f.write("#!/bin/sh\ncase \"$2\" in *Hangs*) exec sleep 60 ;; *Crashes.so) kill -SEGV $$ ;; esac\nexit 11\n");
    // Linux refuses to run a file that is still open for writing, so it is closed before the first
    // probe starts.
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    pluginscan::ProbeRunner runner;
    runner.programFor = [&](const QString&) { return host; };
    // Far below the 60 seconds the script sleeps, so a hanging probe ends by its limit and not by
    // itself.
    runner.timeLimitMs = 1500;
    QHash<QString, int> answers;
    bool done = false;
    runner.resultCallback = [&](const QString& path, int answer) { answers.insert(QFileInfo(path).fileName(), answer); };
    runner.doneCallback = [&] { done = true; };
    runner.enqueue(files);
    // Checked before the event loop turns: files already started and files still waiting add up to
    // one for each name, and the siblings are held back.
    EXPECT_EQ(runner.queue.size() + runner.running, 3) << "one file per plug-in name";
    ASSERT_TRUE(runUntilDone(done, 60000));
    EXPECT_EQ(answers.value(QStringLiteral("Hangs-vst.so"), -2), -1);
    EXPECT_EQ(answers.value(QStringLiteral("Hangs.so"), -2), -1) << "filed with its sibling, never started";
    EXPECT_EQ(answers.value(QStringLiteral("Crashes.so"), -2), -1);
    EXPECT_EQ(answers.value(QStringLiteral("Crashes-vst.so"), -2), 0) << "after a crash the other file is probed";
    EXPECT_EQ(answers.value(QStringLiteral("Lone.so"), -2), 0);
    // Both records carry the answer -1 and the limit of 1500 ms, although only the first file was
    // ever started.
    for (const QString& name : { QStringLiteral("Hangs-vst.so"), QStringLiteral("Hangs.so") }) {
        const pluginscan::ProbeRecord r = pluginscan::scanCache().records.value(folder + QLatin1Char('/') + name);
        EXPECT_EQ(r.t, -1);
        EXPECT_EQ(r.g, 1500) << "the limit it ran into";
    }
}

TEST(ProbeRunner, EarlierAnswersFileOtherFilesOfThePluginByName)
{
    const QString folder = sandboxPath(QStringLiteral("known"));
    QDir(folder).removeRecursively();
    for (const char* sub : { "a", "b", "new" })
        QDir().mkpath(folder + QLatin1Char('/') + QLatin1String(sub));
    ::setenv("MORVELLAN_PLUGIN_SCAN_CACHE", (folder + QStringLiteral("/plugin-scan.json")).toUtf8().constData(), 1);
    pluginscan::scanCache() = {};
    // A listing kept from an earlier walk could lack the files made below.
    pluginscan::dropFolderListings();
    // The file is closed before its details are read, so the record holds the final size of 6
    // bytes and the final time in milliseconds.
    const auto make = [&](const QString& relative) {
        const QString path = folder + QLatin1Char('/') + relative;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("module");
        f.close();
        const QFileInfo info(path);
        return pluginscan::FileRecord { info.absoluteFilePath(), info.size(), info.lastModified().toMSecsSinceEpoch() };
    };
    // What each file of the search folders says about its plug-in.
    struct Case { const char* file; int moduleInfo; int probed; bool stale; };
    // In both number columns 1 is an instrument, 0 an effect and -1 no answer. A probed value of
    // -2 means that no probe record is made for the file.
    const QList<Case> cases {
        { "a/Alpha.vst3", 1, -2, false },  // the module information
        { "a/Beta.vst3", -1, 0, false },   // no module information: the probe answer
        { "a/Gamma.vst3", -1, 1, true },   // the file changed since its probe
        { "a/Delta.vst3", -1, -1, false }, // the probe found no answer
        { "a/Zeta.vst3", -1, 1, false },   // the first folder's file wins...
        { "b/Zeta.vst3", 0, -2, false },   // ...over the second one's
    };
    for (const Case& c : cases) {
        const pluginscan::FileRecord file = make(QLatin1String(c.file));
        pluginscan::setFileFact(file, pluginscan::Fact::I, c.moduleInfo);
        if (c.probed != -2)
            pluginscan::recordProbeResult(file.path, c.probed, 0);
        // Raises the recorded size from 6 to 7, so the record no longer matches the file and its
        // answer must be ignored.
        if (c.stale)
            pluginscan::scanCache().records[file.path].s += 1;
    }
    const QStringList folders { folder + QStringLiteral("/a"), folder + QStringLiteral("/b") };
    // The keys are lower-case names without the extension. Gamma is absent because its record is
    // stale and Delta because -1 tells nothing, while Zeta keeps the 1 from the first folder.
    const QMap<QString, int> known = pluginscan::knownKindsByName(folders);
    EXPECT_EQ(known, (QMap<QString, int> { { QStringLiteral("alpha"), 1 }, { QStringLiteral("beta"), 0 },
                                           { QStringLiteral("zeta"), 1 } }));

    // New files of known plug-ins are filed at once; the others wait for a probe.
    const QStringList candidates { make(QStringLiteral("new/Alpha.vst3")).path, make(QStringLiteral("new/Beta.vst3")).path,
                                   make(QStringLiteral("new/Gamma.vst3")).path };
    pluginscan::ProbeRunner runner;
    QStringList started;
    // Notes which files would be probed. The empty program name makes the runner drop the file
    // without an answer, so Gamma shows up in started but not in answers.
    runner.programFor = [&](const QString& path) {
        started << QFileInfo(path).fileName();
        return QString(); // nothing to run: dropped
    };
    QHash<QString, int> answers;
    bool done = false;
    runner.resultCallback = [&](const QString& path, int answer) { answers.insert(QFileInfo(path).fileName(), answer); };
    runner.doneCallback = [&] { done = true; };
    runner.enqueue(candidates, folders);
    ASSERT_TRUE(runUntilDone(done, 10000));
    EXPECT_EQ(answers, (QHash<QString, int> { { QStringLiteral("Alpha.vst3"), 1 }, { QStringLiteral("Beta.vst3"), 0 } }));
    EXPECT_EQ(runner.resolved, 2);
    EXPECT_EQ(started, QStringList { QStringLiteral("Gamma.vst3") });
    // An answer taken over by name is stored like a probe's own, with the new file's size.
    const pluginscan::ProbeRecord filed = pluginscan::scanCache().records.value(candidates.at(0));
    EXPECT_EQ(filed.t, 1);
    EXPECT_EQ(filed.s, QFileInfo(candidates.at(0)).size());
    EXPECT_EQ(filed.w, 0);

    // Without folders nothing is known: every plug-in is probed.
    started.clear();
    // The same runner is used again; with the flag still true, the wait would end at once.
    done = false;
    runner.enqueue(candidates);
    ASSERT_TRUE(runUntilDone(done, 10000));
    EXPECT_EQ(started.size(), 3);
    ::unsetenv("MORVELLAN_PLUGIN_SCAN_CACHE");
}
