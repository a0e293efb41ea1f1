// Opening editors through the plug-in controller (offscreen: no native editor attaches).
#include "plugins/mvphost/InHousePluginHost.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginEditorSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QtTest/QTest>

/** A controller whose editor windows go with the case: a controller without a
    host leaves its windows to whoever made it. */
class PluginEditorOpening : public ::testing::Test
{
protected:
    // Runs after the case body has returned and before the controller goes, so the windows are
    // deleted while the controller can still react to it.
    void TearDown() override
    {
        // The listeners are lambdas that hold references to locals of the case. Deleting the
        // windows may send signals, so they are cut off first.
        QObject::disconnect(&controller, nullptr, nullptr, nullptr); // the case's listeners are gone
        qDeleteAll(controller.containerWindows());
        // A pointer whose editor is already gone reads as null, and deleting null does nothing.
        for (const QPointer<QWidget>& w : std::as_const(controller.floatingEditors))
            delete w.data();
    }

    // The test framework makes a new fixture for each case, so no windows or pending states carry
    // over through it.
    PluginController controller;
};

// Opening is reported at once with a tab in the global window. When no editor attaches, the tab's
// page is exchanged and a second message follows. The shown name is the file name without its
// suffix.
TEST_F(PluginEditorOpening, AnEditorThatCannotAttachShowsTheNoWindowPage)
{
    QStringList statuses;
    int buttonUpdates = 0;
    QObject::connect(&controller, &PluginController::statusMessage, [&](const QString& t) { statuses << t; });
    QObject::connect(&controller, &PluginController::pluginsButtonStateChanged, [&] { ++buttonUpdates; });
    controller.openPluginEditor(42, QStringLiteral("/p/Odd Comp.vst3"));
    PluginContainerWindow* w = controller.containerWindowFor(42);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Global Plugins"));
    // The second message needs the event loop, so the case keeps it running until both are there,
    // for at most 5 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(statuses.size(), 2, 5000);
    EXPECT_EQ(statuses, (QStringList {"Opened Odd Comp's window", "Odd Comp has no window of its own"}));
    EXPECT_NE(dynamic_cast<PluginNoEditorPage*>(w->tabList()[0].page), nullptr);
    EXPECT_EQ(pluginui::editorSettingsKey(42), QStringLiteral("/p/odd comp.vst3"));

    // Reopening only selects the tab; the named instance is titled by its name.
    controller.openPluginEditor(42, QString());
    EXPECT_EQ(statuses.size(), 2);
    EXPECT_EQ(buttonUpdates, 2);
    // The name map is shared by the whole process, which is why the entry is taken out again at
    // the end of the case.
    pluginui::instanceNames()[43] = QStringLiteral("Glue");
    controller.openPluginEditor(43, QString());
    // With neither a path nor a name, the tab falls back on the id.
    controller.openPluginEditor(44, QString());
    EXPECT_EQ(w->tabBar()->tabText(1), QStringLiteral("2 - Glue"));
    EXPECT_EQ(w->tabBar()->tabText(2), QStringLiteral("3 - Plugin 44"));

    // An unloaded id's editor is closed and its file forgotten.
    controller.forgetPluginEditor(42);
    EXPECT_EQ(controller.containerWindowFor(42), nullptr);
    EXPECT_TRUE(pluginui::editorSettingsKey(42).isEmpty());
    pluginui::instanceNames().remove(43);
}

// The first request for a track makes its window and later ones return the same. Renaming a track
// without a window does nothing, and -1 and -1000 both lead to one window that belongs to no
// track.
TEST_F(PluginEditorOpening, TrackWindowsFollowRenames)
{
    PluginContainerWindow* w = controller.containerWindowForTrack(2);
    EXPECT_EQ(controller.containerWindowForTrack(2), w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Track 3"));
    controller.renameTrackWindows(2, QStringLiteral("Bass"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Track 3: Bass"));
    controller.renameTrackWindows(5, QStringLiteral("Nobody"));
    EXPECT_NE(controller.containerWindowForTrack(-1), w);
    EXPECT_EQ(controller.containerWindowForTrack(-1000), controller.containerWindowForTrack(-1));
}

// An editor may attach only when no saved state is waiting for its instance and the instance is
// ready. Until then the tab shows a loading page, and revealReadyEditors is the call that looks
// again.
TEST_F(PluginEditorOpening, AnInstanceWhoseStateWaitsGetsALoadingTabUntilItIsReady)
{
    QStringList statuses;
    QObject::connect(&controller, &PluginController::statusMessage, [&](const QString& t) { statuses << t; });
    // The time lies a minute ahead, so the state cannot run out during the case.
    controller.queuePendingState(46, QByteArray("state"), QDateTime::currentMSecsSinceEpoch() + 60000);
    EXPECT_FALSE(controller.editorCanAttach(46));
    EXPECT_TRUE(controller.editorCanAttach(47));
    controller.openPluginEditor(46, QStringLiteral("/p/Slow Synth.vst3"));
    PluginContainerWindow* w = controller.containerWindowFor(46);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->tabList().size(), 1);
    EXPECT_TRUE(w->tabList()[0].loading);
    EXPECT_EQ(statuses, (QStringList {"Opened Slow Synth's window"})); // at once, loading or not

    controller.revealReadyEditors(); // the state still waits
    EXPECT_TRUE(w->tabList()[0].loading);
    // Both conditions are met by hand here, first the state and then readiness. The next call to
    // revealReadyEditors ends the loading.
    controller.clearPendingStates();
    controller.instanceReady = [](std::int32_t) { return true; };
    controller.revealReadyEditors();
    EXPECT_FALSE(w->tabList()[0].loading);
    controller.forgetPluginEditor(46);
}

#ifdef FAKE_METER_MODULE
// This plug-in opens in a window of its own that stays on top, not in a tab. Closing it destroys
// the widget but keeps its geometry under the instance id, so the next opening puts it back.
TEST_F(PluginEditorOpening, TheMeterFloatsAndComesBackWhereItWas)
{
    using morvellan::plugins::InHousePluginHost;
    InHousePluginHost& host = InHousePluginHost::instance();
    host.openModule(QStringLiteral(FAKE_METER_MODULE));
    const std::int32_t id = host.createInstance("morvellan.meter", -1);
    // Instances of this host have ids from 900000 up.
    ASSERT_GE(id, 900000);
    const std::int32_t other = host.createInstance("morvellan.meter.1", -1); // not on the list: no
    int buttonUpdates = 0;
    QObject::connect(&controller, &PluginController::pluginsButtonStateChanged, [&] { ++buttonUpdates; });
    EXPECT_TRUE(controller.opensFloating(id));
    EXPECT_FALSE(controller.opensFloating(other));
    EXPECT_FALSE(controller.opensFloating(42));

    controller.openPluginEditor(id, QString());
    EXPECT_EQ(controller.containerWindowFor(id), nullptr);
    // The guarded pointer turns null when the widget is destroyed, which is how the close is
    // recognised below.
    QPointer<QWidget> floating = controller.floatingEditors.value(id);
    ASSERT_TRUE(floating);
    EXPECT_TRUE(floating->isVisible());
    EXPECT_TRUE(floating->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(buttonUpdates, 1);
    controller.openPluginEditor(id, QString()); // shown again, not made again
    EXPECT_EQ(controller.floatingEditors.value(id), floating);

    floating->move(140, 90);
    floating->close();
    // Closing does not delete the widget on the spot, so the case waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(!floating, 5000);
    EXPECT_FALSE(controller.floatingEditors.value(id));
    EXPECT_EQ(controller.floatingGeometry.value(id).topLeft(), QPoint(140, 90));
    controller.openPluginEditor(id, QString());
    QPointer<QWidget> again = controller.floatingEditors.value(id);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pos(), QPoint(140, 90));
    // The editor goes before its instance is removed, so no window is left showing a plug-in that
    // no longer exists. The host is a single shared object, so both instances have to be handed
    // back.
    delete again.data();
    host.removeInstance(id);
    host.removeInstance(other);
}
#endif
