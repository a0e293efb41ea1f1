// A slow-initialising VST3 with a passed safety test is set up in the background
// while the restore waits for it, then loaded from its ready copy.
// The in-process host first: its rings name members "slots".
#include "plugins/vst3/InProcHost.h"
#include "plugins/vst3/ReadyCopies.h"
#include "tests/plugins/vst3/FaultPluginControl.h"

#include "plugins/readycopy/ReadyCopyRecords.h"

#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/PluginRestore.h"
#include "ui/mainwindow/ProjectLoadOverlay.h"

#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(BackgroundSetup, ASlowVst3WithAPassedTestLoadsFromItsReadyCopy)
{
    const QString bundle = QStringLiteral(FAULT_PLUGIN_BUNDLE);
    const QString binary = bundle + QStringLiteral("/Contents/x86_64-linux/FaultPlugin.so");
    void* handle = ::dlopen(binary.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    auto control = reinterpret_cast<FaultPluginControl* (*)()>(::dlsym(handle, "faultPluginControl"))();
    ASSERT_NE(control, nullptr);
    control->initializeDelayMs = 400;

    readycopy::resetProcessStateForTests();
    readycopy::recordSafetyVerdict(bundle, true, QString());
    ASSERT_TRUE(readycopy::mayUse(bundle));

    MainWindow w;
    w.loadingProject = true;
    QList<QPair<int, qint64>> steps;
    w.scheduleRestoreStep = [&](int delay, qint64 job) { steps.append({delay, job}); };
    morvellan::PluginState p;
    p.refId = 3;
    p.path = bundle;
    p.name = QStringLiteral("Fault");
    p.mixerChannel = 0;
    morvellan::ProjectState state;
    state.plugins = {p};
    w.applyProjectState(state);
    ASSERT_EQ(steps.size(), 1);
    EXPECT_EQ(vst3host::readyCopyState(bundle.toUtf8().constData()), 1); // asked for at the start

    w.continueAsyncPluginRestore(steps.last().second);
    EXPECT_EQ(steps.last().first, 50); // waits for the copy
    EXPECT_EQ(w.projectLoadOverlay()->text(), QStringLiteral("Fault (setting it up in the background)"));
    for (int i = 0; i < 600 && w.pendingRestore && w.pendingRestore->nextIndex == 0; ++i) {
        QThread::msleep(10);
        w.continueAsyncPluginRestore(steps.last().second);
    }
    ASSERT_TRUE(w.pendingRestore);
    EXPECT_EQ(w.pendingRestore->nextIndex, 1);
    EXPECT_EQ(w.pendingRestore->backgroundSetups, 1);
    // The overlay's line was not replaced by the plain name.
    EXPECT_EQ(w.projectLoadOverlay()->text(), QStringLiteral("Fault (setting it up in the background)"));
    const std::int32_t id = w.pluginIdMap->value(3);
    EXPECT_GT(id, 0);
    EXPECT_LT(id, 100000);
    EXPECT_TRUE(w.notLoadedPlugins.isEmpty());
    // Taken from its copy: the handover hook marked it.
    const QStringList mark = QSettings().value(QStringLiteral("plugins/readyHandover")).toStringList();
    ASSERT_EQ(mark.size(), 2);
    EXPECT_EQ(mark[0], bundle);
    // A plug-in set up in the background gets no slow-load record.
    EXPECT_FALSE(readycopy::hasSlowLoadRecord(bundle));

    vst3host::shutdownAll(vst3host::host());
}
