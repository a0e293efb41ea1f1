// The track chain page on the real window: opening it in the bottom pane, the
// track it falls back to, plug-in drops reaching the controller (and a real
// ZamVerb landing in the strip), and "Move Effect" through undo and redo.
// The back ends' headers name members "slots": before any Qt header.
#include "plugins/vst3/InProcHost.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "support/PluginBackendsShutdown.h"
#include "engine/Vst3EngineHooks.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/TimelineView.h"
#include "ui/workflow/chain/TipBubble.h"
#include "ui/workflow/chain/TrackChainPage.h"
#include "app/core/WorkflowState.h"

#include <QApplication>
#include <QFileInfo>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QSettings>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace morvellan::plugins;

namespace {

// Sends enter, move and drop in the order of a real drag, straight to the page and without a
// pointer. The position is in the page's own coordinates. The mime data lives on the stack, which
// is enough because sendEvent returns only after the event has been handled.
void dropOn(QWidget* page, QPoint at, const QByteArray& data)
{
    QMimeData mime;
    mime.setData(QStringLiteral("application/x-morvellan-plugin"), data);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &drop);
}

// Gives each test a shown window with panel animation off. The preference is shared by the whole
// process, so SetUp saves it before any assertion can fail and TearDown, which gtest runs even
// after a failed SetUp, puts it back. The window is a member and so is built before SetUp changes
// the preference.
class ChainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        animate = uiprefs::current().animatePanels;
        uiprefs::current().animatePanels = false;
        w.resize(1400, 900);
        w.show();
        ASSERT_TRUE(w.timeline && w.mixerViewWidget);
        // The tests open tracks 0 and 1, so both must exist.
        ASSERT_GE(w.timeline->trackCount(), 2);
    }
    void TearDown() override { uiprefs::current().animatePanels = animate; }
    // Runs the pending events before returning, so callers read a page that has handled its show
    // and layout. The result is null when the window made no page.
    trackchain::Page* open(int track)
    {
        w.openTrackChain(track);
        QApplication::processEvents();
        return w.trackChainPage.data();
    }
    bool animate = false;
    MainWindow w;
};

} // namespace

TEST_F(ChainWindow, OpeningHidesTheOtherPagesAndFallsBack)
{
    trackchain::Page* page = open(1);
    ASSERT_TRUE(page);
    EXPECT_TRUE(w.trackChainShown);
    EXPECT_FALSE(w.clipEditorShown || w.automationEditorShown || w.effectRackShown || w.dockedEditorShown);
    EXPECT_EQ(page->currentContent().track, 1);
    EXPECT_FALSE(page->currentContent().name.isEmpty());

    w.hideTrackChain();
    EXPECT_FALSE(w.trackChainShown);
    EXPECT_TRUE(page->isHidden());
    page = open(-1);
    EXPECT_EQ(page->currentContent().track, 1) << "no selected row: the track shown before";
    EXPECT_EQ(w.trackChainPage.data(), page) << "one page for the window's life";

    // Written directly to stand for a track that has since been removed.
    w.chainTrack = 999;
    // Clearing the time of the last rebuild lifts the throttle, so the next update rebuilds at
    // once instead of keeping the old content.
    w.trackChainRefreshMs = 0;
    w.updateTrackChain();
    EXPECT_EQ(page->currentContent().track, w.trackChainTrack());
    EXPECT_GE(page->currentContent().track, 0) << "a gone track falls back to the first that takes clips";
}

TEST_F(ChainWindow, RefreshIsThrottled)
{
    trackchain::Page* page = open(0);
    ASSERT_TRUE(page);
    // Added after the page was built, so the page can learn of it only through a rebuild. The
    // first update comes right after open and is held back; the second, with the time cleared,
    // goes through.
    ASSERT_TRUE(w.mixerViewWidget->addLoadedInsert(0, 41, QStringLiteral("Comp"), QString()));
    w.updateTrackChain();
    EXPECT_TRUE(page->currentContent().effects.isEmpty()) << "within 150 ms of the last rebuild";
    w.trackChainRefreshMs = 0;
    w.updateTrackChain();
    ASSERT_EQ(page->currentContent().effects.size(), 1);
    EXPECT_EQ(page->currentContent().effects[0].name, QStringLiteral("Comp"));
}

TEST_F(ChainWindow, MoveEffectUndoesAndRedoesOnTheStrip)
{
    // Reports every id as live, since 51 to 54 are made-up ids with no loaded plug-in behind them.
    w.mixerViewWidget->pluginLiveHook = [](std::int32_t) { return true; };
    for (int id : { 51, 52, 53, 54 })
        ASSERT_TRUE(w.mixerViewWidget->addLoadedInsert(1, id, QStringLiteral("Fx %1").arg(id), QString()));
    trackchain::Page* page = open(1);
    ASSERT_TRUE(page);
    // Reads the ids from the mixer strip itself, skipping empty slots, so the test checks the real
    // order and not the page's copy of it.
    const auto order = [&] {
        QList<int> ids;
        for (const MixerInsert& i : w.mixerViewWidget->stripInserts(1))
            if (i.used())
                ids << i.pluginId;
        return ids;
    };
    ASSERT_EQ(order(), (QList<int> { 51, 52, 53, 54 }));
    page->grab();
    // Card 3 onto card 1's place: its context menu's "Move Earlier" twice would do; the drag does it once.
    const QRect c1 = page->effectCardRect(1), c3 = page->effectCardRect(3);
    QTest::mousePress(page, Qt::LeftButton, {}, c3.center());
    // A move made while a button is held has NoButton as the button that changed and LeftButton in
    // the set of held ones. The target lies 4 pixels inside card 1's left edge, at the height of
    // card 3's centre.
    QMouseEvent move(QEvent::MouseMove, QPointF(c1.left() + 4, c3.center().y()),
                     page->mapToGlobal(QPointF(c1.left() + 4, c3.center().y())), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(page, &move);
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(c1.left() + 4, c3.center().y()));
    // Taking 54 out leaves 51, 52, 53; putting it back at index 1 gives 51, 54, 52, 53.
    EXPECT_EQ(order(), (QList<int> { 51, 54, 52, 53 })) << "those at 1 and 2 go to 2 and 3";
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Move Effect"));
    EXPECT_EQ(page->currentContent().effects[1].pluginId, 54) << "rebuilt at once";
    w.undoStack->undo();
    EXPECT_EQ(order(), (QList<int> { 51, 52, 53, 54 }));
    w.undoStack->redo();
    EXPECT_EQ(order(), (QList<int> { 51, 54, 52, 53 }));
}

TEST_F(ChainWindow, DropsReachTheController)
{
    PluginController* controller = w.pluginController();
    ASSERT_TRUE(controller);
    QStringList loads;
    // Records each request and returns 0 without loading anything, so the made-up paths below are
    // enough.
    controller->pluginLoader = [&](const QString& path, int track, const QString& name) {
        loads << QStringLiteral("%1|%2|%3").arg(path).arg(track).arg(name);
        return 0;
    };
    trackchain::Page* page = open(0);
    ASSERT_TRUE(page);
    page->grab();
    dropOn(page, page->addEffectCardRect().center(), "/plug/Fx.vst3");
    // The payload's first line is the path and the second goes to the loader as the name. With one
    // line, as in the drop before, the name stays empty, which is why that record ends in a bare
    // separator.
    dropOn(page, page->instrumentCardRect().center(), "/plug/Synth.vst3\nvst3:0123ABCD");
    // An empty payload must not reach the loader, so the list holds two entries after three drops.
    dropOn(page, page->addEffectCardRect().center(), "");
    EXPECT_EQ(loads, (QStringList { "/plug/Fx.vst3|0|", "/plug/Synth.vst3|0|vst3:0123ABCD" }));
}

TEST_F(ChainWindow, ARealZamVerbDroppedOnTheAddCardRunsInTheStrip)
{
    constexpr const char* kZamVerb = "/usr/lib/vst3/ZamVerb.vst3";
    if (!QFileInfo::exists(QString::fromLatin1(kZamVerb)))
        GTEST_SKIP() << "zam-plugins is not installed";
    // The sample rate is given to the engine and to each of these hosts separately, before the
    // back ends are registered.
    engine::setSampleRate(48000);
    ClapHost::setSampleRate(48000.0);
    ClapHost::setMaxBlockSize(512);
    InHousePluginHost::instance().setSampleRate(48000.0);
    registerPluginBackends();
    PluginController* controller = w.pluginController();
    // Replaced by a function that does nothing, so loading the plug-in opens no editor through it.
    controller->editorOpener = [](std::int32_t, const QString&) {};
    // Created before the drop, so an instance made while the drop is being handled is counted too.
    QSignalSpy made(controller, &PluginController::instrumentInstantiated);
    trackchain::Page* page = open(2);
    ASSERT_TRUE(page);
    page->grab();
    dropOn(page, page->addEffectCardRect().center(), kZamVerb);
    // QSignalSpy::wait sees only signals that arrive after it is called. The size is checked
    // first, or an instance already made would cost a full minute and then fail.
    ASSERT_TRUE(made.size() > 0 || made.wait(60000));
    const std::int32_t id = made[0][0].toInt();
    EXPECT_GT(id, 0);
    bool inStrip = false;
    for (const MixerInsert& i : w.mixerViewWidget->stripInserts(2))
        inStrip = inStrip || i.pluginId == id;
    EXPECT_TRUE(inStrip);
    EXPECT_TRUE(pluginui::instanceDisplayName(id).contains(QStringLiteral("ZamVerb"), Qt::CaseInsensitive))
        << pluginui::instanceDisplayName(id).toStdString();
    // The instance is unloaded while its back end still runs; the back ends are shut down after
    // that.
    controller->unloadPlugin(id);
    testsupport::shutdownPluginBackends();
}

// The tip depends on a stored setting and on the active workflow, both of which outlive the
// window. The test clears the setting, switches the workflow and puts the workflow back at the
// end. It polls by hand, so it never waits for the timer.
TEST_F(ChainWindow, TheChainTipShowsOnceAfterThePaneCloses)
{
    const int flow = workflow::active();
    QSettings().remove(QStringLiteral("workflow/fxChainTipShown"));
    workflow::setActive(workflow::kLinear);
    open(0);
    w.armFxChainTip(0);
    ASSERT_TRUE(w.fxChainTipTimer && w.fxChainTipTimer->isActive());
    w.pollFxChainTip();
    EXPECT_TRUE(w.fxChainTipTimer->isActive()) << "waits while the bottom pane shows";
    // The bubble has no meta-object of its own: found by its name.
    const auto bubbleOf = [this] {
        // qobject_cast needs a meta-object of the class, so this is a static_cast. It is right
        // only as long as no other widget in the window carries this object name.
        return static_cast<tipbubble::Bubble*>(w.findChild<QWidget*>(QStringLiteral("TipBubble")));
    };
    EXPECT_FALSE(bubbleOf());
    // Both the chain page and the dock have to be hidden before the poll shows the tip.
    w.hideTrackChain();
    w.pianoRollDock->hide();
    w.pollFxChainTip();
    EXPECT_FALSE(w.fxChainTipTimer->isActive());
    auto* bubble = bubbleOf();
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->objectName(), QStringLiteral("TipBubble"));
    EXPECT_EQ(bubble->text(), QStringLiteral("To open Instrument and Effects again, right-click the track and pick the "
                                             "first option, or double-click the track."));
    EXPECT_TRUE(QSettings().value(QStringLiteral("workflow/fxChainTipShown")).toBool());
    // The bubble keeps at least 4 pixels from the top and does not run past the window's right
    // edge.
    EXPECT_GE(bubble->y(), 4);
    EXPECT_LE(bubble->x() + bubble->width(), w.width());
    // Deleted here so that a later search can find only a new bubble.
    delete bubble;

    w.armFxChainTip(0);
    EXPECT_FALSE(w.fxChainTipTimer->isActive()) << "shown once per user";
    // The setting is cleared again, so that only the default workflow can hold the tip back in
    // this part.
    QSettings().remove(QStringLiteral("workflow/fxChainTipShown"));
    workflow::setActive(workflow::kDefault);
    w.armFxChainTip(0);
    w.pollFxChainTip();
    EXPECT_FALSE(bubbleOf()) << "not under the default workflow";
    // A tip that was not shown must not use up its single showing.
    EXPECT_FALSE(QSettings().value(QStringLiteral("workflow/fxChainTipShown")).toBool());
    workflow::setActive(flow);
}

TEST_F(ChainWindow, NoAnimationWhilePanelAnimationIsOff)
{
    trackchain::Page* page = open(0);
    ASSERT_TRUE(page);
    // The card is added after the page is open, which is the case where an entry animation could
    // start.
    ASSERT_TRUE(w.mixerViewWidget->addLoadedInsert(0, 61, QStringLiteral("Comp"), QString()));
    w.trackChainRefreshMs = 0;
    w.updateTrackChain();
    ASSERT_EQ(page->currentContent().effects.size(), 1);
    EXPECT_FALSE(page->animating()) << "a new card is there at once";
    EXPECT_DOUBLE_EQ(page->currentScale(), page->wantedScale());
}
