// Editor pictures of installed plug-ins on a display: the VST2 ZamComp through
// its host program, a module that hangs killed at its limit and remembered
// with it, and the CLAP ZamComp through the program's own picture mode.
#include "ui/mainwindow/PluginPictures.h"
#include "ui/mainwindow/PluginShots.h"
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

TEST(PluginPicturesX11, AVst2EditorIsPicturedAndAHungModuleTimesOut)
{
    const QString zam = QStringLiteral("/usr/lib/vst/ZamComp-vst.so");
    if (!QFileInfo::exists(zam))
        GTEST_SKIP() << "the zam plug-ins are not installed";
    const QString folder = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/x11-harvest");
    QDir().mkpath(folder + QStringLiteral("/pictures"));
    ::setenv("MORVELLAN_PLUGIN_PREVIEW_DIR", (folder + QStringLiteral("/pictures")).toUtf8().constData(), 1);
    ::setenv("MORVELLAN_PREVIEW_SHOT_SETTINGS", (folder + QStringLiteral("/shots.ini")).toUtf8().constData(), 1);
    markHarvestPicturesStale();

    // A module whose shot never ends stands in for a plug-in that hangs on load.
    const QString hang = folder + QStringLiteral("/Hangs-vst.so");
    QFile module(hang);
    ASSERT_TRUE(module.open(QIODevice::WriteOnly));
    module.write("hangs");
    module.close();
    const QString hanging = folder + QStringLiteral("/hang.sh");
    QFile script(hanging);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec sleep 120\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    pluginshot::Harvester harvester;
    harvester.programFor = [&](const pluginshot::Target& t) {
        return t.path == hang ? hanging : pluginshot::shotProgramFor(t);
    };
    harvester.chooseTargets({ { zam, QStringLiteral("ZamComp"), {}, {}, {}, 0 }, { hang, QStringLiteral("Hangs"), {}, {}, {}, 0 } });
    ASSERT_EQ(harvester.queue.size(), 2);
    int captured = -1, attempted = -1;
    harvester.finishedCallback = [&](int c, int a) {
        captured = c;
        attempted = a;
    };
    harvester.maxParallel = 2;
    harvester.start();
    QElapsedTimer timer;
    timer.start();
    while (attempted < 0 && timer.elapsed() < 120000)
        QTest::qWait(20);
    EXPECT_EQ(attempted, 2);
    EXPECT_EQ(captured, 1);

    const QImage picture(folder + QStringLiteral("/pictures/zamcomp.png"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_LE(picture.width(), 640);
    EXPECT_GE(picture.width(), 80);
    EXPECT_FALSE(pluginpictures::isBlankImage(picture));
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    picture.save(QStringLiteral(UI_ARTEFACT_DIR "/harvested-zamcomp-vst2.png"));

    QSettings shots(folder + QStringLiteral("/shots.ini"), QSettings::IniFormat);
    EXPECT_EQ(shots.value(previewSeenKey(zam)).toInt(), 2);
    EXPECT_FALSE(shots.contains(previewShotsKey(zam)));
    EXPECT_EQ(shots.value(previewSeenKey(hang)).toInt(), 2);
    EXPECT_EQ(shots.value(previewShotsKey(hang)).toString(), shotFileStamp(hang));
    EXPECT_EQ(shots.value(previewShotWaitKey(hang)).toInt(), 30000);
    ::unsetenv("MORVELLAN_PLUGIN_PREVIEW_DIR");
    ::unsetenv("MORVELLAN_PREVIEW_SHOT_SETTINGS");
}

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
    EXPECT_EQ(programs, QStringList { QCoreApplication::applicationFilePath() }) << "CLAP plug-ins are pictured by the program";
    // Stored under the plug-in id and under the name the lists look up.
    for (const char* file : { "/pictures/com-zamaudio-zamcomp.png", "/pictures/zamcomp.png" }) {
        const QImage picture(folder + QLatin1String(file));
        ASSERT_FALSE(picture.isNull()) << file;
        EXPECT_LE(picture.width(), 640);
        EXPECT_FALSE(pluginpictures::isBlankImage(picture));
    }
    QImage(folder + QStringLiteral("/pictures/zamcomp.png")).save(QStringLiteral(UI_ARTEFACT_DIR "/harvested-zamcomp-clap.png"));
    QSettings shots(folder + QStringLiteral("/shots.ini"), QSettings::IniFormat);
    EXPECT_EQ(shots.value(previewSeenKey(pluginshot::targetKey(target))).toInt(), 2);
    EXPECT_FALSE(shots.contains(previewShotsKey(pluginshot::targetKey(target))));
    ::unsetenv("MORVELLAN_PLUGIN_PREVIEW_DIR");
    ::unsetenv("MORVELLAN_PREVIEW_SHOT_SETTINGS");
}
