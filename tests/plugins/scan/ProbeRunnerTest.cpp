// Probes in the background over the installed VST2 plug-ins through the real
// host program, one file per plug-in name, and a module that hangs.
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
#include <QThread>

#include <cstdlib>

namespace {

QString sandboxPath(const QString& name)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/runner/") + name;
}

bool runUntilDone(const bool& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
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
    pluginscan::scanCache() = {};
    const QStringList candidates = pluginscan::collectProbeCandidates({ QStringLiteral("/usr/lib/vst") }, true);
    ASSERT_GE(candidates.size(), 20);
    pluginscan::ProbeRunner runner;
    QHash<QString, int> answers;
    bool done = false;
    runner.resultCallback = [&](const QString& path, int answer) { answers.insert(QFileInfo(path).fileName(), answer); };
    runner.doneCallback = [&] { done = true; };
    runner.enqueue(candidates);
    ASSERT_TRUE(runUntilDone(done, 240000));
    EXPECT_LE(runner.mostRunning, runner.maxParallel);
    struct Case { const char* file; int answer; };
    const QList<Case> cases {
        { "Kars-vst.so", 1 }, { "Nekobi-vst.so", 1 }, { "ZynAddSubFX.so", 1 },
        { "ZamComp-vst.so", 0 }, { "ZamEQ2-vst.so", 0 }, { "ZamVerb-vst.so", 0 }, { "ZamGate-vst.so", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(answers.value(QLatin1String(c.file), -2), c.answer) << c.file;
    EXPECT_EQ(answers.size(), candidates.size()) << "every file is decided once";
    pluginscan::saveScanCache();
    QFile file(pluginscan::pluginScanCachePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject kars = root.value(QStringLiteral("/usr/lib/vst/Kars-vst.so")).toObject();
    EXPECT_EQ(kars.value(QStringLiteral("t")).toInt(), 1);
    EXPECT_EQ(kars.value(QStringLiteral("s")).toInteger(), QFileInfo(QStringLiteral("/usr/lib/vst/Kars-vst.so")).size());
}

TEST(ProbeRunner, AHangingModuleIsKilledAtItsLimitAndFiledWithItsSiblings)
{
    const QString folder = sandboxPath(QStringLiteral("hang"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    ::setenv("MORVELLAN_PLUGIN_SCAN_CACHE", (folder + QStringLiteral("/plugin-scan.json")).toUtf8().constData(), 1);
    pluginscan::scanCache() = {};
    QStringList files;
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
    f.write("#!/bin/sh\ncase \"$2\" in *Hangs*) exec sleep 60 ;; *Crashes.so) kill -SEGV $$ ;; esac\nexit 11\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    pluginscan::ProbeRunner runner;
    runner.programFor = [&](const QString&) { return host; };
    runner.timeLimitMs = 1500;
    QHash<QString, int> answers;
    bool done = false;
    runner.resultCallback = [&](const QString& path, int answer) { answers.insert(QFileInfo(path).fileName(), answer); };
    runner.doneCallback = [&] { done = true; };
    runner.enqueue(files);
    EXPECT_EQ(runner.queue.size() + runner.running, 3) << "one file per plug-in name";
    ASSERT_TRUE(runUntilDone(done, 60000));
    EXPECT_EQ(answers.value(QStringLiteral("Hangs-vst.so"), -2), -1);
    EXPECT_EQ(answers.value(QStringLiteral("Hangs.so"), -2), -1) << "filed with its sibling, never started";
    EXPECT_EQ(answers.value(QStringLiteral("Crashes.so"), -2), -1);
    EXPECT_EQ(answers.value(QStringLiteral("Crashes-vst.so"), -2), 0) << "after a crash the other file is probed";
    EXPECT_EQ(answers.value(QStringLiteral("Lone.so"), -2), 0);
    for (const QString& name : { QStringLiteral("Hangs-vst.so"), QStringLiteral("Hangs.so") }) {
        const pluginscan::ProbeRecord r = pluginscan::scanCache().records.value(folder + QLatin1Char('/') + name);
        EXPECT_EQ(r.t, -1);
        EXPECT_EQ(r.g, 1500) << "the limit it ran into";
    }
}
