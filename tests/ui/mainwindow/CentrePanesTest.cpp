// The window's centre: the browser and plug-in panes, the piano-roll and
// song workspaces, the mixer docked or as a page, extension pages that bring
// the mixer, the clip-launcher placeholder, the layout report, and the row
// height and scrolling that couple the timeline with the track headers.
#include "ui/browser/BrowserPanel.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"
#include "support/FreshProcess.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTabBar>
#include <QTest>

#include <algorithm>

namespace {

// The macro has to be a plain string literal, since it is joined with the slash at compile time.
// The folder is made first because saving a picture does not create it.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

/** A shown window at the size of a 1920 x 1040 screen. */
struct Shown
{
    MainWindow window;
    Shown()
    {
        // The size is set before the window is shown, and the pending events are then handled, so
        // that the splitters have their final sizes when a test reads them.
        window.resize(1700, 920);
        window.show();
        QApplication::processEvents();
    }
    // A hidden pane reads as 0. So does a widget that is not in the splitter, because value()
    // returns 0 for the index -1.
    int paneWidth(QWidget* pane) const
    {
        return window.workspaceSplitter->sizes().value(window.workspaceSplitter->indexOf(pane));
    }
    // Despite its name, paneIndexInSplitter returns the pane widget itself, or null for an unknown
    // name.
    QWidget* timelinePane() const { return window.paneIndexInSplitter(QStringLiteral("timeline")); }
    // Pending layout and paint work is handled first, so the picture shows the state the test has
    // just set.
    void shot(const QString& name)
    {
        QApplication::processEvents();
        EXPECT_TRUE(window.grab().save(artefact(name))) << name.toStdString();
    }
};

} // namespace

TEST(CentrePanes, TheWorkspaceHasItsFourNamedPanesAndTheMixerDocksBelow)
{
    Shown s;
    MainWindow& w = s.window;
    EXPECT_EQ(w.outerSplitter->orientation(), Qt::Vertical);
    EXPECT_EQ(w.outerSplitter->handleWidth(), 6);
    EXPECT_EQ(w.centerSplitter->handleWidth(), 10);
    EXPECT_EQ(w.outerSplitter->widget(1), w.mixerDock);
    EXPECT_FALSE(w.outerSplitter->isCollapsible(1));
    // These are object names. The last pane is looked up under the different name "browser", as
    // the check after the loop shows.
    const QStringList names { "assets", "trackHeaders", "timeline", "RightSidebarPanel" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w.workspaceSplitter->widget(i)->objectName(), names[i]);
    EXPECT_EQ(w.paneIndexInSplitter(QStringLiteral("browser")), w.rightSidebar);
    EXPECT_EQ(w.paneIndexInSplitter(QStringLiteral("nothing")), nullptr);
    EXPECT_EQ(w.markVersionsWidth(), 622);
    EXPECT_EQ(w.headerColumn->width(), 180);
    s.shot(QStringLiteral("centre-arrangement.png"));
}

TEST(CentrePanes, TheBrowserOpensAt320ThePluginsAt340AndThePartnerKeeps200)
{
    Shown s;
    MainWindow& w = s.window;
    QWidget* pane = w.rightSidebar;
    ASSERT_TRUE(pane->isVisible());
    const int before = s.paneWidth(pane);
    EXPECT_GT(before, 0);

    // A size above 0 is kept when it shows again.
    w.toggleBrowser();
    EXPECT_FALSE(pane->isVisible());
    EXPECT_EQ(s.paneWidth(pane), 0);
    // Measured while the sidebar is hidden, so the check below proves that its 320 px come from
    // the timeline alone and the other panes keep their widths.
    const int timelineWide = s.paneWidth(s.timelinePane());
    w.toggleBrowser();
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(s.paneWidth(pane), 320);
    EXPECT_EQ(s.paneWidth(s.timelinePane()), timelineWide - 320);
    s.shot(QStringLiteral("centre-browser.png"));

    // The plug-ins: hidden at 0, they open at 340 on the first tab.
    w.toggleBrowser();
    // The second tab is chosen on purpose, so togglePlugins has to go back to the first tab by
    // itself.
    w.sidebarTabs->setCurrentIndex(1);
    w.togglePlugins();
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(s.paneWidth(pane), 340);
    EXPECT_EQ(w.sidebarTabs->currentIndex(), 0);
    EXPECT_TRUE(w.browserPanel->pluginsLevelOnTop());
    s.shot(QStringLiteral("centre-plugins.png"));
    w.togglePlugins();
    EXPECT_FALSE(pane->isVisible());

    // Visible on files, not plug-ins: the plug-ins come instead of hiding.
    w.toggleBrowser();
    // Leaves the plug-ins level while the pane stays visible. Only then can the next toggle show
    // whether it switches the content or hides the pane.
    w.browserPanel->returnToRoot();
    w.togglePlugins();
    EXPECT_TRUE(pane->isVisible());
    EXPECT_TRUE(w.browserPanel->pluginsLevelOnTop());

    // The timeline pane never drops below 200.
    w.toggleBrowser();
    QList<int> sizes = w.workspaceSplitter->sizes();
    const int t = w.workspaceSplitter->indexOf(s.timelinePane());
    // The first pane takes what the timeline gives up, so the total stays the same and the
    // splitter has no reason to spread the sizes anew. This has to come before the timeline's
    // entry is overwritten.
    sizes[0] += sizes[t] - 250;
    sizes[t] = 250;
    w.workspaceSplitter->setSizes(sizes);
    EXPECT_EQ(s.paneWidth(s.timelinePane()), 250);
    w.toggleBrowser();
    // The usual 320 px do not fit into a timeline of 250 px that must keep 200, so only the lower
    // limits are checked here.
    EXPECT_GT(s.paneWidth(pane), 0);
    EXPECT_GE(s.paneWidth(s.timelinePane()), 200);
}

TEST(CentrePanes, HidingThePaneThatHoldsTheFocusLeavesItOnTheTimeline)
{
    Shown s;
    MainWindow& w = s.window;
    w.activateWindow();
    // A widget gets the application's focus only in the active window, so the focus checks mean
    // nothing before the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QWidget* inPane = w.sidebarTabs->tabBar();
    inPane->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), inPane);
    w.toggleBrowser();
    // Left to itself, Qt would pass the focus of a hidden widget on to the next one in the tab
    // order, which could be any control.
    EXPECT_EQ(QApplication::focusWidget(), w.timeline.data());
    // A pane without the focus leaves it where it is.
    w.takeFocusOutOf(w.headerColumn);
    EXPECT_EQ(QApplication::focusWidget(), w.timeline.data());
}

TEST(CentrePanes, TheDockedMixerTakesAThirdRaisedToWhatItsStripsNeed)
{
    // A third between 300 and 340, raised to the 416 px that the toolbar, the
    // top scroll bar and the 340 px strips with their margins need, as long
    // as the centre keeps 160.
    struct Case { int outer; QList<int> sizes; };
    // Each pair adds up to the outer height less the 6 px handle. At 500 there are 494 px to
    // share, and a mixer of 416 would leave the centre 78, so the centre gets its 160 and the
    // mixer 334. At 600 the centre still has 178 beside the full 416.
    for (const Case& c : { Case { 500, { 160, 334 } }, Case { 600, { 178, 416 } }, Case { 1200, { 778, 416 } },
                           Case { 1500, { 1078, 416 } } }) {
        SCOPED_TRACE(c.outer);
        Shown s;
        MainWindow& w = s.window;
        // The height the window needs around the splitter is measured and added again, so the
        // splitter itself comes out at the asked height.
        const int around = w.height() - w.outerSplitter->height();
        w.resize(1700, c.outer + around);
        QApplication::processEvents();
        // The expected sizes hold for this height only, so the case stops here if the window did
        // not take it.
        ASSERT_EQ(w.outerSplitter->height(), c.outer);
        w.openMixer(0);
        QApplication::processEvents();
        EXPECT_TRUE(w.mixerDock->isVisible());
        EXPECT_EQ(w.outerSplitter->sizes(), c.sizes);
        // The button names the state it leads to, not the present one: docked it offers the full
        // page, and on the page it says Dock.
        EXPECT_EQ(w.mixerViewWidget->viewStateButton->text(), QStringLiteral("Fullscreen"));
    }
}

// One mixer widget is moved between the dock and the page stack, so the pointer taken at the start
// stays good throughout. openMixer(0) asks for the dock and openMixer(1) for the page.
TEST(CentrePanes, TheMixerMovesBetweenDockAndPageAndReturnsToThePageBefore)
{
    Shown s;
    MainWindow& w = s.window;
    MixerView* mixer = w.mixerViewWidget.data();
    w.toggleMixerState(); // closed: opens docked
    EXPECT_TRUE(w.mixerShown);
    EXPECT_EQ(w.mixerViewState, 0);
    EXPECT_EQ(mixer->parentWidget(), w.mixerDock);
    s.shot(QStringLiteral("centre-mixer-docked.png"));

    w.toggleMixerState(); // to its page
    EXPECT_EQ(w.centreStack->currentWidget(), mixer);
    EXPECT_FALSE(w.mixerDock->isVisible());
    EXPECT_EQ(mixer->viewStateButton->text(), QStringLiteral("Dock"));
    EXPECT_FALSE(w.editingToolbar->isVisible());
    s.shot(QStringLiteral("centre-mixer-page.png"));

    // The mixer's own buttons reach the window.
    mixer->closeButton->click();
    EXPECT_FALSE(w.mixerShown);
    EXPECT_EQ(w.centreStack->currentWidget(), w.timelinePage);
    // Closing puts the widget back into the dock even when it was last shown as a page.
    EXPECT_EQ(mixer->parentWidget(), w.mixerDock);
    EXPECT_TRUE(w.editingToolbar->isVisible());

    // The page before the mixer comes back; a deleted one gives the timeline.
    auto* page = new QWidget;
    w.addExtensionPage(QStringLiteral("ext.page"), page, false);
    ASSERT_TRUE(w.openExtensionPage(QStringLiteral("ext.page")));
    w.openMixer(1);
    EXPECT_EQ(w.centreStack->currentWidget(), mixer);
    w.closeMixer();
    EXPECT_EQ(w.centreStack->currentWidget(), page);
    w.openMixer(1);
    // The page is deleted while the mixer covers it. The window must notice that the page it wants
    // to return to is gone and must not show a dead pointer.
    delete page;
    w.closeMixer();
    EXPECT_EQ(w.centreStack->currentWidget(), w.timelinePage);

    // A mixer page behind another page comes to the front instead of closing.
    auto* other = new QWidget;
    w.addExtensionPage(QStringLiteral("ext.other"), other, false);
    w.openMixer(1);
    w.openExtensionPage(QStringLiteral("ext.other"));
    // mixerShown stays true while another page covers the mixer, so toggling has to look at which
    // page is in front and not at that flag alone.
    w.toggleMixer();
    EXPECT_TRUE(w.mixerShown);
    EXPECT_EQ(w.centreStack->currentWidget(), mixer);
    w.toggleMixer();
    EXPECT_FALSE(w.mixerShown);
}

TEST(CentrePanes, AnExtensionPageWithTheMixerOptionBringsTheMixerDocked)
{
    Shown s;
    MainWindow& w = s.window;
    auto* page = new QWidget;
    // The last argument says that the page wants the mixer below it. The pages in the other tests
    // pass false and leave the mixer alone.
    w.addExtensionPage(QStringLiteral("ext.mix"), page, true);
    ASSERT_TRUE(w.openExtensionPage(QStringLiteral("ext.mix")));
    EXPECT_TRUE(w.mixerShown);
    EXPECT_EQ(w.mixerViewState, 0);
    // The side panel changes sides only for the time the page is open; leaving for the song
    // workspace puts it back.
    EXPECT_TRUE(w.mixerViewWidget->sidePanelOnRight());
    w.showSongWorkspace();
    EXPECT_FALSE(w.mixerShown);
    EXPECT_FALSE(w.mixerViewWidget->sidePanelOnRight());

    // A page-state mixer is docked on entering and closed on leaving.
    w.openMixer(1);
    w.openExtensionPage(QStringLiteral("ext.mix"));
    EXPECT_TRUE(w.mixerShown);
    EXPECT_EQ(w.mixerViewState, 0);
    EXPECT_EQ(w.centreStack->currentWidget(), page);
    w.showSongWorkspace();
    EXPECT_FALSE(w.mixerShown);

    // A mixer docked before the page stays open after it.
    w.openMixer(0);
    w.openExtensionPage(QStringLiteral("ext.mix"));
    w.showSongWorkspace();
    // Leaving closes a mixer that the page opened or moved to the dock. This one was already
    // docked, so it is not the page's to close.
    EXPECT_TRUE(w.mixerShown);
}

TEST(CentrePanes, ThePianoRollWorkspaceReturnsToThePageItCameFrom)
{
    Shown s;
    MainWindow& w = s.window;
    w.togglePianoRoll();
    EXPECT_EQ(w.centreStack->currentWidget(), w.pianoRoll);
    // Entering the roll also switches the transport to the pattern and the toolbar to its roll
    // mode. The way back has to undo the transport mode too, or the song page would play a
    // pattern.
    EXPECT_EQ(w.transportMode, QStringLiteral("pattern"));
    EXPECT_TRUE(w.editingToolbarRollMode);
    s.shot(QStringLiteral("centre-pianoroll.png"));
    w.togglePianoRoll();
    EXPECT_EQ(w.centreStack->currentWidget(), w.timelinePage);
    EXPECT_EQ(w.transportMode, QStringLiteral("song"));

    auto* page = new QWidget;
    w.addExtensionPage(QStringLiteral("ext.page"), page, false);
    w.openExtensionPage(QStringLiteral("ext.page"));
    w.togglePianoRoll();
    // Leaving directly has to go back to the same remembered page as toggling a second time does.
    w.leavePianoRollWorkspace();
    EXPECT_EQ(w.centreStack->currentWidget(), page);

    // The page it came from was deleted meanwhile: the song workspace.
    w.togglePianoRoll();
    // As with the mixer, the remembered page can be destroyed while the roll is in front, so the
    // way back needs a page that still exists.
    delete page;
    w.leavePianoRollWorkspace();
    EXPECT_EQ(w.centreStack->currentWidget(), w.timelinePage);
}

TEST(CentrePanes, TheClipLauncherPlaceholderIsMadeOnceAndTellsWhyTheLauncherIsMissing)
{
    Shown s;
    MainWindow& w = s.window;
    EXPECT_FALSE(w.clipLauncherShowing());
    w.openClipLauncher();
    w.openClipLauncher();
    // Counted in the whole stack after two calls, so a second placeholder would be found even if
    // the window only kept a pointer to the newer one.
    EXPECT_EQ(w.centreStack->findChildren<QWidget*>(QStringLiteral("ClipLauncherPlaceholder")).size(), 1);
    EXPECT_TRUE(w.clipLauncherShowing());
    EXPECT_FALSE(w.editingToolbar->isVisible());
    auto* title = w.clipLauncherPlaceholder->findChild<QLabel*>(QStringLiteral("Title"));
    auto* body = w.clipLauncherPlaceholder->findChild<QLabel*>(QStringLiteral("Body"));
    ASSERT_TRUE(title && body);
    EXPECT_EQ(title->text(), QStringLiteral("Clip Launcher"));
    EXPECT_EQ(title->font().pixelSize(), 20);
    EXPECT_TRUE(body->text().contains(QStringLiteral("its package (com.morvellan.clip-launcher) is not running")));
    s.shot(QStringLiteral("clip-launcher-placeholder.png"));

    // The launcher's own page, once registered, is shown instead.
    auto* launcher = new QWidget;
    w.addExtensionPage(QString::fromLatin1(MainWindow::kClipLauncherPageId), launcher, false);
    // The placeholder is left first, so that opening the launcher again has to choose between the
    // two pages.
    w.showSongWorkspace();
    w.openClipLauncher();
    EXPECT_EQ(w.centreStack->currentWidget(), launcher);
    // The launcher counts as showing on either page, the placeholder or the registered one.
    EXPECT_TRUE(w.clipLauncherShowing());
}

TEST(CentrePanes, WithExtensionsSwitchedOffThePlaceholderSaysHowToSwitchThemOn)
{
    // The switch is read once per process: an earlier case may have read it already.
    testsupport::inFreshProcess([] {
        // Set before the window is made, since the switch is read only once. As the window is
        // declared later it is also destroyed first, so the variable covers its whole life.
        const testsupport::ScopedEnv off("MORVELLAN_EXTENSIONS", "0");
        Shown s;
        s.window.openClipLauncher();
        auto* body = s.window.clipLauncherPlaceholder->findChild<QLabel*>(QStringLiteral("Body"));
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(body->text().contains(QStringLiteral("remove the environment variable MORVELLAN_EXTENSIONS=0")));
        s.shot(QStringLiteral("clip-launcher-placeholder-off.png"));
    });
}

TEST(CentrePanes, TheLayoutReportListsTheWindowItsPanesAndTheScrollPositions)
{
    Shown s;
    MainWindow& w = s.window;
    const QString path = artefact(QStringLiteral("layout-report.png"));
    ASSERT_TRUE(w.writeLayoutReport(path, false));
    // The text report goes beside the picture, under the full picture name with .txt added.
    QFile file(path + QStringLiteral(".txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Empty lines are dropped so that the fixed line numbers below are not shifted by blank or
    // trailing ones.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 8);
    // The size is the one Shown sets. The ratio of 1 holds only on a screen without scaling.
    EXPECT_EQ(lines[0], QStringLiteral("window 1700x920 dpr 1"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("frame "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(" maximized 0 minHint "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("theme ")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^vscroll timeline \\d+/\\d+ viewport \\d+  headers \\d+/\\d+ viewport \\d+$"))
                    .match(lines[3]).hasMatch()) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("pane 0 assets visible=1 x=0 w="))) << lines[4].toStdString();
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("pane 1 trackHeaders visible=1 x=")));
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral("pane 2 timeline visible=1 x=")));
    EXPECT_TRUE(lines[7].startsWith(QStringLiteral("pane 3 browser visible=1 x=")));
    EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^TopBarLeft x=\\d+ w=\\d+ hint=\\d+ min=\\d+$"))).size() == 1);
    EXPECT_FALSE(QImage(path).isNull());

    // Without a timeline there is no scroll line.
    w.timeline = nullptr;
    // The same path is written again, so the old report has to be replaced and not added to, or
    // its scroll line would still be found.
    ASSERT_TRUE(w.writeLayoutReport(path, false));
    QFile again(path + QStringLiteral(".txt"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(again.readAll());
    EXPECT_FALSE(text.contains(QStringLiteral("vscroll")));
    EXPECT_TRUE(text.contains(QStringLiteral("\npane 0 assets")));
}

TEST(CentreScroll, TheRowHeightIsClampedAndSharedByBothViews)
{
    struct Case { int asked; int expected; };
    // 30 is raised to the lower limit of 44, 200 is cut to the upper limit of 176, and 100 lies
    // between them and passes unchanged.
    for (const Case c : { Case { 30, 44 }, Case { 200, 176 }, Case { 100, 100 } }) {
        SCOPED_TRACE(c.asked);
        Shown s;
        MainWindow& w = s.window;
        w.setTrackRowHeight(c.asked, false);
        EXPECT_EQ(MainWindow::sharedRowHeight(), c.expected);
        for (int i = 0; i < w.trackHeaderList->count(); ++i) {
            EXPECT_EQ(w.trackHeaderList->item(i)->sizeHint(), QSize(180, c.expected));
            auto* header = qobject_cast<TrackHeaderWidget*>(w.trackHeaderList->itemWidget(w.trackHeaderList->item(i)));
            ASSERT_NE(header, nullptr);
            EXPECT_EQ(header->height(), c.expected);
            // Half of what the row has beyond 38 px, kept between 2 and 8: a row of 44 gives 3,
            // while 100 would give 31 and 176 would give 69, so both end at 8.
            EXPECT_EQ(header->innerMargin, std::clamp((c.expected - 38) / 2, 2, 8));
        }
    }
}

TEST(CentreScroll, DoublingTheRowHeightKeepsThePlaceInBothViews)
{
    Shown s;
    MainWindow& w = s.window;
    w.setTrackRowHeight(72, false); // the row height is shared: start from the default whatever ran before
    QScrollBar* tv = w.timelineVerticalBar();
    QScrollBar* hv = w.trackHeaderList->verticalScrollBar();
    // Without this much range setValue(300) would be cut short and the doubled position below
    // would be wrong.
    ASSERT_GE(tv->maximum(), 300);
    tv->setValue(300);
    EXPECT_EQ(hv->value(), 300);

    // The same height twice moves nothing and changes nothing.
    w.projectModified = false;
    w.setTrackRowHeight(72, true);
    EXPECT_EQ(tv->value(), 300);
    EXPECT_FALSE(w.projectModified);

    // The place is kept by scaling the offset with the row height: 300 * 144 / 72 = 600, so the
    // same row stays at the top edge.
    w.setTrackRowHeight(144, true);
    EXPECT_EQ(tv->value(), 600);
    EXPECT_EQ(hv->value(), 600);
    EXPECT_TRUE(w.projectModified);

    // The list leads as well; where the timeline cannot follow, the list is pulled back.
    hv->setValue(100);
    EXPECT_EQ(tv->value(), 100);
    hv->setValue(hv->maximum());
    // The list can have a longer range than the timeline, so its maximum may be out of the
    // timeline's reach. Both have to end at the same value, or headers and tracks would no longer
    // line up.
    EXPECT_EQ(hv->value(), tv->value());
    EXPECT_LE(tv->value(), tv->maximum());
}

TEST(CentreScroll, TheFooterSitsTenPixelsUnderTheLastRowAndScrollsWithIt)
{
    Shown s;
    MainWindow& w = s.window;
    TrackHeaderList* list = w.trackHeaderList;
    list->placeFooter();
    const QRect g = w.addTrackButton->geometry();
    EXPECT_EQ(g.x(), 10);
    EXPECT_EQ(g.y(), list->contentHeight() + 10);
    EXPECT_EQ(g.height(), 38); // the classic control style
    // Ten pixels stay free on each side, but the button never gets narrower than 40.
    EXPECT_EQ(g.width(), std::max(40, list->viewport()->width() - 20));
    list->verticalScrollBar()->setValue(120);
    // The offset is read back from the scroll bar instead of using 120, as the bar cuts a value
    // beyond its range.
    EXPECT_EQ(w.addTrackButton->y(), list->contentHeight() - list->verticalScrollBar()->value() + 10);
}

TEST(CentreScroll, TheSceneIsAtLeastThirtyBarsAndFiftySeconds)
{
    struct Case { double tempo; int numerator; int denominator; double expected; };
    // Thirty bars of 4/4 are 120 beats. A tempo of 0 counts as 120 BPM and gives 60 s, while 240
    // BPM gives only 30 s and is raised to 50. In 7/4 the 210 beats last 52.5 s and stand as they
    // are, and in 6/8 the 90 quarters last 22.5 s and are raised as well.
    for (const Case c : { Case { 0.0, 4, 4, 60.0 }, Case { 240.0, 4, 4, 50.0 }, Case { 240.0, 7, 4, 52.5 },
                          Case { 240.0, 6, 8, 50.0 } }) {
        SCOPED_TRACE(c.tempo);
        MainWindow w;
        w.songTempo = c.tempo;
        // The window and the timeline each hold a tempo, so both are set before the limits are
        // worked out.
        w.timeline->setTempo(c.tempo);
        w.setTimeSignature(c.numerator, c.denominator, false);
        w.refreshZoomLimits();
        EXPECT_DOUBLE_EQ(w.sceneLengthSeconds, c.expected);
    }
    // A playhead beyond the scene stretches it.
    MainWindow w;
    w.playheadSeconds = 100.0;
    w.refreshZoomLimits();
    // The scene ends one millisecond after the playhead, so the playhead lies inside it and not on
    // its edge.
    EXPECT_DOUBLE_EQ(w.sceneLengthSeconds, 100.001);
}

TEST(CentreScroll, AnEmptyHorizontalRangeIsDisabledWithoutASignal)
{
    MainWindow w;
    QScrollBar* h = w.timelineHorizontalBar();
    ASSERT_NE(h, nullptr);
    w.timelineReady = false;
    h->setRange(0, 0);
    // The spies are made after setRange, so they count only what updateHScrollEnabled sends.
    QSignalSpy changed(h, &QScrollBar::valueChanged);
    QSignalSpy range(h, &QScrollBar::rangeChanged);
    w.updateHScrollEnabled();
    EXPECT_FALSE(h->isEnabled());
    EXPECT_EQ(h->minimum(), 0);
    EXPECT_EQ(h->maximum(), 1);
    EXPECT_EQ(h->value(), 0);
    // The maximum went from 0 to 1, which would normally send rangeChanged. It has to stay silent,
    // or whatever listens to the bar would take a mere switching off for a real change of range.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(range.count(), 0);
}

TEST(CentreScroll, ASmoothScrollStopsAtTheEndOfTheRange)
{
    Shown s;
    MainWindow& w = s.window;
    QScrollBar* tv = w.timelineVerticalBar();
    w.smoothScrollPos = tv->value();
    // The target lies far past the end on purpose. The fields are set by hand here to put the
    // window in the middle of a scroll, with its clock already running.
    w.smoothScrollTarget = tv->maximum() + 5000;
    w.smoothScrollActive = true;
    w.smoothScrollClock.start();
    // The number of rounds is limited, so a scroll that never settles fails the check below
    // instead of hanging the test. The short wait lets time pass between the steps.
    for (int i = 0; i < 400 && w.smoothScrollActive; ++i) {
        QTest::qWait(2);
        w.smoothScrollStep();
    }
    EXPECT_FALSE(w.smoothScrollActive);
    // The target itself has to be pulled back to the maximum. The bar can never reach a value
    // beyond its range, so a scroll still aiming there would not finish.
    EXPECT_EQ(w.smoothScrollTarget, tv->maximum());
    EXPECT_EQ(tv->value(), tv->maximum());
    EXPECT_EQ(w.trackHeaderList->verticalScrollBar()->value(), tv->value());
}
