// The main window's update controller: a notice from an automatic check
// reaches the HELP menu's update entry and the bubble, the entry and the
// action "help.checkUpdates" run the manual check, and a window without a
// controller (or a build without a feed) does nothing.
#include "extensions/updates/UpdateBanner.h"
#include "extensions/updates/UpdateBubble.h"
#include "extensions/updates/UpdateController.h"
#include "extensions/updates/UpdateWindow.h"
#include "extensions/updates/WindowAttach.h"
#include "app/core/ActionRegistry.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/actions/WindowUpdates.h"
#include "ui/topbar/TopHeaderBar.h"
#include "ui/theme/UiPrefs.h"

#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QMenu>
#include <QTimer>
#include <QWidgetAction>

namespace {

// Each test builds a WindowRig, which points the updater at a local HTTP server through
// environment variables, then a MainWindow, and reads the outcome off the window, its controller
// and the header bar. The order matters: the rig sets the environment in its constructor, and
// attachToNewWindows() must run before a window is constructed for that window to get a
// controller. Checks finish through the event loop, so the tests poll with waitFor() for an effect
// instead of asserting right after starting one.
const QString kFeed = QStringLiteral("/feed/beta/latest.json");

struct WindowRig {
    updtest::LocalServer server;
    updtest::TestKey key;

    explicit WindowRig(bool configured = true)
    {
        uiprefs::current().animatePanels = false;
        // Starts without an updates folder, so nothing stored by an earlier test or run can
        // influence this one.
        QDir(updatesFolder()).removeRecursively();
        if (configured) {
            // The updater has to fill {channel} with "beta" for a request to land on kFeed, the
            // path that serve() answers and the tests count.
            qputenv("MORVELLAN_UPDATE_URL", "http://127.0.0.1:" + QByteArray::number(server.server.serverPort())
                                                + "/feed/{channel}/latest.json");
            qputenv("MORVELLAN_UPDATE_EXTRA_KEY", key.extraKeyValue());
        } else {
            // Unset rather than left alone: a value inherited from the shell would make this rig
            // count as configured.
            qunsetenv("MORVELLAN_UPDATE_URL");
            qunsetenv("MORVELLAN_UPDATE_EXTRA_KEY");
        }
        qputenv("MORVELLAN_UPDATE_ALLOW_DEV", "1");
    }
    ~WindowRig()
    {
        // The attacher is global and outlives the window, so without this reset a later test's
        // window would get a controller it did not ask for.
        windowupdates::attacher() = nullptr;
        qunsetenv("MORVELLAN_UPDATE_URL");
        qunsetenv("MORVELLAN_UPDATE_EXTRA_KEY");
        qunsetenv("MORVELLAN_UPDATE_ALLOW_DEV");
    }
    // Publishes a release by replacing the answer for kFeed. The envelope is made with the same
    // key that the constructor exports, and a second call with a higher build stands for a newer
    // release.
    void serve(int build, const QString& display)
    {
        const QByteArray installer(1000, '#');
        const QJsonObject o = updtest::feedDescription(build, display, installer);
        server.answer(kFeed, {200, key.envelope(QJsonDocument(o).toJson())});
    }
};

upd::Controller* controllerOf(MainWindow& w)
{
    // The cast is unchecked, so it relies on upd::attachToNewWindows() having installed the
    // controller. A null link stays null, which the callers assert on.
    return static_cast<upd::Controller*>(windowupdates::linkOf(w).controller.data());
}

TopHeaderBar* barOf(MainWindow& w)
{
    return w.topHeaderBar();
}

} // namespace

TEST(WindowUpdates, ANoticeLightsTheHelpEntryAndPopsTheBubbleUnlessBusy)
{
    WindowRig rig;
    upd::attachToNewWindows();
    MainWindow w;
    w.resize(1440, 860);
    w.show();
    upd::Controller* controller = controllerOf(w);
    ASSERT_NE(controller, nullptr);
    // Being a Qt child, the controller is deleted together with the window.
    EXPECT_EQ(controller->parent(), &w);
    EXPECT_TRUE(controller->checkTimer()->isActive()) << "a configured build checks on its own";
    TopHeaderBar* bar = barOf(w);
    ASSERT_NE(bar, nullptr);
    // The two HELP entries take turns: the plain check shows until there is a notice, then the
    // update entry replaces it.
    EXPECT_FALSE(bar->updateEntryAction->isVisible());
    EXPECT_TRUE(bar->checkUpdatesAction->isVisible());

    // Busy (recording): the offer waits.
    w.recordingAudio = true;
    rig.serve(23, QStringLiteral("2027.1 beta"));
    controller->autoCheck();
    // The check must have ended and its queued events must have run, otherwise the "not visible"
    // expectations below would pass merely by being early.
    ASSERT_TRUE(updtest::waitFor([&] { return !controller->isChecking(); }));
    QApplication::processEvents();
    auto* bubble = static_cast<updnotice::Bubble*>(w.findChild<QWidget*>(QStringLiteral("UpdateBubble")));
    ASSERT_NE(bubble, nullptr);
    // A busy window holds the offer back: no notice, no bubble yet.
    EXPECT_FALSE(bubble->isVisible());
    EXPECT_FALSE(bar->updateEntryAction->isVisible());
    w.recordingAudio = false;

    // A different build from the held-back 23, so the text and build number below prove that the
    // fresh answer is the one on offer.
    rig.serve(24, QStringLiteral("2027.2"));
    controller->autoCheck();
    ASSERT_TRUE(updtest::waitFor([&] { return bubble->isVisible(); }));
    EXPECT_TRUE(bar->updateEntryAction->isVisible());
    EXPECT_FALSE(bar->checkUpdatesAction->isVisible());
    EXPECT_TRUE(bubble->secondLine().startsWith(QStringLiteral("2027.2")));
    EXPECT_FALSE(controller->window()->isVisible());

    // Opening HELP starts the bubble's fade.
    QMenu* help = nullptr;
    // The HELP menu is recognised by the action it holds, so its title and position do not matter.
    for (QMenu* m : bar->findChildren<QMenu*>())
        if (m->actions().contains(bar->updateEntryAction))
            help = m;
    ASSERT_NE(help, nullptr);
    // Emitting the signal by hand runs the connected slots without opening a real popup.
    emit help->aboutToShow();
    EXPECT_EQ(bubble->phase(), 2);

    // The update entry runs "help.checkUpdates": the noticed release is offered without a fetch.
    const int fetches = rig.server.hits(kFeed);
    bar->updateEntryAction->trigger();
    ASSERT_TRUE(updtest::waitFor([&] { return controller->window()->isVisible(); }));
    EXPECT_EQ(rig.server.hits(kFeed), fetches);
    EXPECT_EQ(controller->window()->build(), 24);
    controller->window()->close();

    // The action itself brings the offer back; then the picture mode's stages.
    ASSERT_TRUE(updtest::waitFor([&] { return !controller->window()->isVisible(); }));
    EXPECT_TRUE(Actions::trigger(QStringLiteral("help.checkUpdates")));
    ASSERT_TRUE(updtest::waitFor([&] { return controller->window()->isVisible(); }));
    EXPECT_EQ(controller->window()->build(), 24);
    ASSERT_TRUE(windowupdates::linkOf(w).showForShot);
    // Stage 2 swaps the offer for a sample one, build 23 shown as "1.4", in place of the 24 that
    // came from the feed.
    windowupdates::linkOf(w).showForShot(2);
    EXPECT_EQ(controller->offered().build, 23);
    EXPECT_EQ(controller->offered().display, QStringLiteral("1.4"));
}

TEST(WindowUpdates, WithoutAControllerOrAFeedNothingRuns)
{
    {
        // The feed is configured here, so zero hits can only come from the missing controller.
        WindowRig rig;
        MainWindow w; // no attacher
        EXPECT_TRUE(windowupdates::linkOf(w).controller.isNull());
        EXPECT_FALSE(windowupdates::checkNow(w));
        // Triggering succeeds even though checkNow() returned false, so this result does not tell
        // whether a check started.
        EXPECT_TRUE(Actions::trigger(QStringLiteral("help.checkUpdates")));
        QApplication::processEvents();
        EXPECT_EQ(rig.server.hits(kFeed), 0);
    }
    {
        WindowRig rig(false);
        upd::attachToNewWindows();
        MainWindow w;
        w.show();
        upd::Controller* controller = controllerOf(w);
        ASSERT_NE(controller, nullptr);
        EXPECT_FALSE(controller->checkTimer()->isActive()) << "no feed in this build: no automatic checks";
        // True means that a controller took the request, not that a fetch began.
        EXPECT_TRUE(windowupdates::checkNow(w));
        // The manual check says updates are not set up, through the banner.
        ASSERT_TRUE(updtest::waitFor([&] { return controller->banner() && controller->banner()->isVisible(); }));
        EXPECT_EQ(rig.server.hits(kFeed), 0);
    }
}

TEST(WindowUpdates, InstallWaitsForRecordingsAndClosesTheWindow)
{
    WindowRig rig;
    upd::attachToNewWindows();
    auto* w = new MainWindow;
    // closeForInstall() closes the window, which is still read afterwards and deleted by hand;
    // deletion on close would leave a dangling pointer.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    // Either kind of recording makes the window busy; the first test uses recordingAudio.
    w->midiRecording = true;
    EXPECT_TRUE(windowupdates::isBusy(*w));
    EXPECT_FALSE(windowupdates::mayCloseForInstall(*w));
    w->midiRecording = false;
    EXPECT_FALSE(windowupdates::isBusy(*w));
    EXPECT_TRUE(windowupdates::mayCloseForInstall(*w)) << "nothing unsaved";
    windowupdates::closeForInstall(*w);
    EXPECT_TRUE(w->closingForInstall);
    EXPECT_FALSE(w->isVisible());
    delete w;
}
