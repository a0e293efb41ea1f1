// Editor pictures of installed plug-ins on a display: the VST2 ZamComp through
// its host program, a module that hangs killed at its limit and remembered
// with it, the CLAP ZamComp through the program's own picture mode, and the
// benchmark runner's forced harvest of a catalogue, waited for to its end.
#include "devtools/harness/PictureHarvest.h"
#include "plugins/scan/PluginCatalogue.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/shared/PluginPictures.h"
#include "ui/plugins/controller/PluginShots.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QTest>

#include <cstdlib>

// Two targets go through one harvester: the ZamComp module with the program the harvester would
// choose itself, and a dummy module whose program is swapped for a script that only sleeps. The
// first has to give a picture, the second has to run into the time limit, and both outcomes are
// then read back from the settings file.
TEST(PluginPicturesX11, AVst2EditorIsPicturedAndAHungModuleTimesOut)
{
    const QString zam = QStringLiteral("/usr/lib/vst/ZamComp-vst.so");
    // The skip comes before any variable is set, so there is nothing to restore on this way out.
    if (!QFileInfo::exists(zam))
        GTEST_SKIP() << "the zam plug-ins are not installed";
    const QString folder = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/x11-harvest");
    QDir().mkpath(folder + QStringLiteral("/pictures"));
    ::setenv("MORVELLAN_PLUGIN_PREVIEW_DIR", (folder + QStringLiteral("/pictures")).toUtf8().constData(), 1);
    ::setenv("MORVELLAN_PREVIEW_SHOT_SETTINGS", (folder + QStringLiteral("/shots.ini")).toUtf8().constData(), 1);
    markHarvestPicturesStale();

    // A module whose shot never ends stands in for a plug-in that hangs on load.
    const QString hang = folder + QStringLiteral("/Hangs-vst.so");
    // Five bytes of text are enough, since the script is started in place of a program that would
    // load the module. The file has to exist all the same: its stamp is compared at the end.
    QFile module(hang);
    ASSERT_TRUE(module.open(QIODevice::WriteOnly));
    module.write("hangs");
    module.close();
    const QString hanging = folder + QStringLiteral("/hang.sh");
    QFile script(hanging);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // With exec the shell becomes the sleep process, so killing the started process leaves no
    // child behind. 120 seconds is four times the 30000 ms limit recorded below, so the script
    // cannot end by itself before that limit.
    script.write("#!/bin/sh\nexec sleep 120\n");
    script.close();
    // A file written through QFile is not executable; without the owner's execute bit the script
    // could not be started, and the case would see a failed start instead of a hang.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    pluginshot::Harvester harvester;
    // Only the dummy is diverted. ZamComp keeps the answer of shotProgramFor, so that choice is
    // tested as well.
    harvester.programFor = [&](const pluginshot::Target& t) {
        return t.path == hang ? hanging : pluginshot::shotProgramFor(t);
    };
    harvester.chooseTargets({ { zam, QStringLiteral("ZamComp"), {}, {}, {}, 0 }, { hang, QStringLiteral("Hangs"), {}, {}, {}, 0 } });
    // The counts at the end rest on both modules being queued, so the case stops here if
    // chooseTargets dropped one.
    ASSERT_EQ(harvester.queue.size(), 2);
    // No count can be -1, so a harvest that ended with 0 pictures is still told apart from one
    // that has not ended.
    int captured = -1, attempted = -1;
    harvester.finishedCallback = [&](int c, int a) {
        captured = c;
        attempted = a;
    };
    // With both shots allowed at once, ZamComp need not wait for the hanging module to reach its
    // limit.
    harvester.maxParallel = 2;
    harvester.start();
    QElapsedTimer timer;
    timer.start();
    // qWait keeps the event loop turning while the harvest runs. The loop ends with the callback,
    // or after 120 seconds, in which case attempted is still -1 and the next check fails.
    while (attempted < 0 && timer.elapsed() < 120000)
        QTest::qWait(20);
    // A module killed at its limit counts as attempted but not as captured, hence 2 and 1.
    EXPECT_EQ(attempted, 2);
    EXPECT_EQ(captured, 1);

    // The file is named after the plug-in in lower case: ZamComp becomes zamcomp.png. A missing or
    // unreadable file loads as a null image, and the checks after that would mean nothing.
    const QImage picture(folder + QStringLiteral("/pictures/zamcomp.png"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_LE(picture.width(), 640);
    EXPECT_GE(picture.width(), 80);
    EXPECT_FALSE(pluginpictures::isBlankImage(picture));
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    // A copy for people to look at; its result is not checked, so a failed save does not fail the
    // case.
    picture.save(QStringLiteral(UI_ARTEFACT_DIR "/harvested-zamcomp-vst2.png"));

    QSettings shots(folder + QStringLiteral("/shots.ini"), QSettings::IniFormat);
    // Both modules carry the same seen value, pictured or not. What tells them apart is the shots
    // entry: ZamComp has none, while the hung module keeps the stamp of its file and the limit it
    // was given, 30000 ms.
    EXPECT_EQ(shots.value(previewSeenKey(zam)).toInt(), 2);
    EXPECT_FALSE(shots.contains(previewShotsKey(zam)));
    EXPECT_EQ(shots.value(previewSeenKey(hang)).toInt(), 2);
    EXPECT_EQ(shots.value(previewShotsKey(hang)).toString(), shotFileStamp(hang));
    EXPECT_EQ(shots.value(previewShotWaitKey(hang)).toInt(), 30000);
    ::unsetenv("MORVELLAN_PLUGIN_PREVIEW_DIR");
    ::unsetenv("MORVELLAN_PREVIEW_SHOT_SETTINGS");
}

// The program chosen for a CLAP target is the running executable, which here is the test binary.
// The case therefore records that choice for a later check and starts the real program in its
// place.
TEST(PluginPicturesX11, AClapEditorIsPicturedByTheProgramItself)
{
    const QString zam = QStringLiteral("/usr/lib/clap/ZamComp.clap");
    if (!QFileInfo::exists(zam))
        GTEST_SKIP() << "the zam plug-ins are not installed";
    const QString folder = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/x11-clap");
    QDir().mkpath(folder + QStringLiteral("/pictures"));
    ::setenv("MORVELLAN_PLUGIN_PREVIEW_DIR", (folder + QStringLiteral("/pictures")).toUtf8().constData(), 1);
    ::setenv("MORVELLAN_PREVIEW_SHOT_SETTINGS", (folder + QStringLiteral("/shots.ini")).toUtf8().constData(), 1);
    markHarvestPicturesStale();

    pluginshot::Harvester harvester;
    QStringList programs;
    harvester.programFor = [&](const pluginshot::Target& t) {
        programs << pluginshot::shotProgramFor(t);
        return QStringLiteral(MORVELLAN_PROGRAM);
    };
    // The target carries a plug-in id besides its path, and is put straight into the queue,
    // without chooseTargets deciding whether it needs a picture.
    const pluginshot::Target target { zam, QStringLiteral("ZamComp"), QStringLiteral("com.zamaudio.ZamComp"), {}, {}, 0 };
    harvester.queue.append(target);
    int captured = -1;
    harvester.finishedCallback = [&](int c, int) { captured = c; };
    harvester.start();
    QElapsedTimer timer;
    timer.start();
    while (captured < 0 && timer.elapsed() < 60000)
        QTest::qWait(20);
    EXPECT_EQ(captured, 1);
    // Comparing the whole list also shows that the program was asked for once for the one target.
    EXPECT_EQ(programs, QStringList { QCoreApplication::applicationFilePath() }) << "CLAP plug-ins are pictured by the program";
    // Stored under the plug-in id and under the name the lists look up.
    for (const char* file : { "/pictures/com-zamaudio-zamcomp.png", "/pictures/zamcomp.png" }) {
        // The id com.zamaudio.ZamComp turns into com-zamaudio-zamcomp: lower case, with dashes for
        // the dots.
        const QImage picture(folder + QLatin1String(file));
        ASSERT_FALSE(picture.isNull()) << file;
        EXPECT_LE(picture.width(), 640);
        EXPECT_FALSE(pluginpictures::isBlankImage(picture));
    }
    QImage(folder + QStringLiteral("/pictures/zamcomp.png")).save(QStringLiteral(UI_ARTEFACT_DIR "/harvested-zamcomp-clap.png"));
    QSettings shots(folder + QStringLiteral("/shots.ini"), QSettings::IniFormat);
    // The entries are looked up by targetKey here, not by the plain module path as for the VST2
    // module.
    EXPECT_EQ(shots.value(previewSeenKey(pluginshot::targetKey(target))).toInt(), 2);
    EXPECT_FALSE(shots.contains(previewShotsKey(pluginshot::targetKey(target))));
    ::unsetenv("MORVELLAN_PLUGIN_PREVIEW_DIR");
    ::unsetenv("MORVELLAN_PREVIEW_SHOT_SETTINGS");
}

TEST(PluginPicturesX11, TheBenchmarkRunnerWaitsForTheForcedHarvestOfTheCatalogue)
{
    const QString vst2 = QStringLiteral("/usr/lib/vst/ZamComp-vst.so");
    const QString clap = QStringLiteral("/usr/lib/clap/ZamGate.clap");
    if (!QFileInfo::exists(vst2) || !QFileInfo::exists(clap))
        GTEST_SKIP() << "the zam plug-ins are not installed";
    const QString folder = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/x11-bench-harvest");
    // Pictures left from an earlier run would count as done, as the second harvest below shows,
    // and the first would then attempt fewer than 2.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder + QStringLiteral("/pictures"));
    ::setenv("MORVELLAN_PLUGIN_PREVIEW_DIR", (folder + QStringLiteral("/pictures")).toUtf8().constData(), 1);
    ::setenv("MORVELLAN_PREVIEW_SHOT_SETTINGS", (folder + QStringLiteral("/shots.ini")).toUtf8().constData(), 1);
    markHarvestPicturesStale();
    ASSERT_TRUE(harness::pictureHarvestWanted());

    PluginDescriptor effect;
    effect.name = QStringLiteral("ZamComp");
    effect.path = vst2;
    PluginDescriptor gate;
    gate.name = QStringLiteral("ZamGate");
    gate.path = clap;
    gate.clapId = QStringLiteral("com.zamaudio.ZamGate");
    // The catalogue is filled by hand and flagged as loaded, so that the harvest works on these
    // two entries. The instrument and effect lists are derived from it and have to be rebuilt
    // after each change.
    pluginscan::catalogueFlags().loaded = true;
    pluginscan::catalogueFlags().lazyAdded = true;
    pluginscan::catalogue() = { effect, gate };
    pluginscan::rebuildInstrumentAndEffectLists();

    PluginController controller;
    // Started as a benchmark run: an ordinary queueing would skip the harvest.
    controller.launchArguments = [] { return QStringList { "morvellan", "--bench-scroll", "p.morvellan" }; };
    controller.harvester = new pluginshot::Harvester(&controller);
    // An empty CLAP id marks the VST2 target, which keeps its usual program. The CLAP one gets the
    // built program, because the usual choice would name the test binary.
    controller.harvester->programFor = [](const pluginshot::Target& t) {
        return t.clapPluginId.isEmpty() ? pluginshot::shotProgramFor(t) : QStringLiteral(MORVELLAN_PROGRAM);
    };
    QStringList messages;
    // Connected before the run, as the closing message is sent while runPictureHarvest is still
    // waiting.
    QObject::connect(&controller, &PluginController::statusMessage, [&](const QString& m) { messages << m; });
    const harness::PictureHarvestResult first = harness::runPictureHarvest(controller, 180000);
    EXPECT_TRUE(first.finished);
    EXPECT_FALSE(first.timedOut);
    EXPECT_FALSE(controller.harvesting);
    EXPECT_EQ(first.attempted, 2);
    EXPECT_EQ(first.captured, 2);
    EXPECT_TRUE(messages.contains(QStringLiteral("Took pictures of 2 plug-ins for the browser"))) << messages.join(QLatin1Char('|')).toStdString();
    for (const char* file : { "/pictures/zamcomp.png", "/pictures/zamgate.png" })
        EXPECT_FALSE(QImage(folder + QLatin1String(file)).isNull()) << file;
    const QJsonObject report = harness::pictureHarvestReport(first);
    EXPECT_EQ(report.value(QStringLiteral("previewHarvestCaptured")).toInt(), 2);
    EXPECT_EQ(report.value(QStringLiteral("previewHarvestAttempted")).toInt(), 2);
    EXPECT_GT(report.value(QStringLiteral("previewHarvestMs")).toDouble(), 0.0);
    EXPECT_EQ(report.value(QStringLiteral("previewHarvestStats")).toString(), controller.previewHarvestStats());
    // The time-out key is left out of the report of a harvest that finished, not written as false.
    EXPECT_FALSE(report.contains(QStringLiteral("previewHarvestTimedOut")));

    // Everything pictured: the next forced queueing finds nothing and ends at once with (0, 0).
    const harness::PictureHarvestResult second = harness::runPictureHarvest(controller, 180000);
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(second.attempted, 0);
    EXPECT_EQ(second.captured, 0);
    // Far below the 180000 ms limit: an empty queue has to report its end too, or the runner would
    // wait the whole time for nothing.
    EXPECT_LT(second.ms, 5000.0);

    // The catalogue outlives this case, so it is emptied and the derived lists are rebuilt for the
    // cases that follow.
    pluginscan::catalogue().clear();
    pluginscan::rebuildInstrumentAndEffectLists();
    ::unsetenv("MORVELLAN_PLUGIN_PREVIEW_DIR");
    ::unsetenv("MORVELLAN_PREVIEW_SHOT_SETTINGS");
}
