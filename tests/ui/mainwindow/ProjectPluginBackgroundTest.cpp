// Project loads of the fault-injection test VST3: set up in the background while
// the restore waits for it, then loaded from its ready copy; the load of one
// record with its mixer place, queued sound and VST2-to-VST3 handover notes.
// The in-process host first: its rings name members "slots".
#include "plugins/vst3/InProcHost.h"
#include "plugins/vst3/ReadyCopies.h"
#include "tests/plugins/vst3/FaultPluginControl.h"

#include "plugins/readycopy/ReadyCopyRecords.h"

#include "ui/mainwindow/MainWindow.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mixer/MixerView.h"
#include "ui/mainwindow/plugins/PluginRestore.h"
#include "ui/mainwindow/project/ProjectLoadOverlay.h"

#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>

TEST(BackgroundSetup, ASlowVst3WithAPassedTestLoadsFromItsReadyCopy)
{
    const QString bundle = QStringLiteral(FAULT_PLUGIN_BUNDLE);
    const QString binary = bundle + QStringLiteral("/Contents/x86_64-linux/FaultPlugin.so");
    void* handle = ::dlopen(binary.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    auto control = reinterpret_cast<FaultPluginControl* (*)()>(::dlsym(handle, "faultPluginControl"))();
    ASSERT_NE(control, nullptr);
    control->initializeDelayMs = 400;
    // Earlier cases shut the process's host down (it does so once, at the end of a run):
    // this one starts with a host that has not, as in a process of its own.
    vst3host::host().shuttingDown.store(false);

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
    control->initializeDelayMs = 0; // the module stays loaded for later cases
}

TEST(ProjectPluginLoad, HandoverNotesMixerPlacesAndTheQueuedSound)
{
    const QString bundle = QStringLiteral(FAULT_PLUGIN_BUNDLE);
    MainWindow w;
    auto* mixer = new MixerView(&w);
    w.mixerViewWidget = mixer;

    morvellan::PluginState p;
    p.path = bundle;
    p.name = QStringLiteral("Fault");
    p.mixerChannel = -1000;
    const int first = w.loadProjectPlugin(p);
    ASSERT_GT(first, 0);
    std::uint8_t cid[16] = {};
    ASSERT_TRUE(vst3host::instanceClassId(first, cid));
    ASSERT_EQ(mixer->strips.size(), 1);
    EXPECT_TRUE(mixer->strips[0].isMaster);
    EXPECT_EQ(mixer->strips[0].insertIdList(), QList<std::int32_t>{first});

    // The class id in GUID text order only: the VST2's sound is handed over.
    QByteArray guid(reinterpret_cast<const char*>(cid), 16);
    std::reverse(guid.begin(), guid.begin() + 4);
    std::swap(guid[4], guid[5]);
    std::swap(guid[6], guid[7]);
    morvellan::PluginState handover = p;
    handover.mixerChannel = -5; // channel 0, not placed
    handover.handoverName = QStringLiteral("Fault VST2");
    handover.handoverClassIds = QStringLiteral("0123456789ABCDEF0123456789ABCDEF,") + QString::fromLatin1(guid.toHex().toUpper());
    handover.stateChunk = QByteArray("saved sound");
    const int second = w.loadProjectPlugin(handover);
    ASSERT_GT(second, 0);
    EXPECT_EQ(mixer->strips.size(), 1);
    EXPECT_EQ(w.pluginController()->pendingStateCount(), 1);
    ASSERT_EQ(w.loadNotes.size(), 1);
    EXPECT_EQ(w.loadNotes[0], QStringLiteral("Fault: the VST3 says it can read the VST2's sound, so the project's sound "
                                             "was handed to it - listen to check it"));

    // Without a saved sound it opens with its default sound; the note is not added twice.
    handover.stateChunk.clear();
    handover.name.clear();
    ASSERT_GT(w.loadProjectPlugin(handover), 0);
    ASSERT_GT(w.loadProjectPlugin(handover), 0);
    ASSERT_EQ(w.loadNotes.size(), 2);
    EXPECT_EQ(w.loadNotes[1], QStringLiteral("Fault VST2: the VST3 opens with its default sound (it cannot be given the "
                                             "VST2's saved sound) - load the preset again"));
    EXPECT_EQ(w.pluginController()->pendingStateCount(), 1);

    // Refusals: a stock uid without a path, an Audio Unit.
    morvellan::PluginState stock;
    stock.stockUid = QStringLiteral("morvellan.dynamiceq");
    EXPECT_EQ(w.loadProjectPlugin(stock), -1);
    morvellan::PluginState au;
    au.path = bundle;
    au.auId = QStringLiteral("aufx:dcmp:appl");
    EXPECT_EQ(w.loadProjectPlugin(au), -1);

    vst3host::shutdownAll(vst3host::host());
}
