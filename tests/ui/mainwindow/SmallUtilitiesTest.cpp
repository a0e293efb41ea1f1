// Small widget utilities: smoothing, hover-tip validity, the pane cover, the
// shared tree-view scrolling, the gathered header relayout and stopping a
// version comparison.
#include "ui/mainwindow/MainWindow.h"
#include "ui/kit/PaneCover.h"
#include "ui/browser/FilesPane.h"
#include "ui/browser/PluginCatalogue.h"
#include "ui/kit/PixelScrollTreeView.h"
#include "ui/kit/UiMotion.h"
#include "ui/mainwindow/versions/VersionComparePanel.h"
#include "ui/theme/HoverTip.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QResizeEvent>
#include <QStandardItemModel>

#include <cmath>

// Tests small widget helpers with fixed inputs and events sent by hand, reading the results
// straight from the objects. Where a helper puts work off to a later turn of the event loop, the
// test runs that turn itself, so it can check the state both before and after. The version
// comparison tests use real child processes, and files that touch() makes in the sandbox
// directory, to see what stopping kills, deletes and keeps.
TEST(UiMotion, ApproachStepsTowardsTheTargetAndSnapsWithinTolerance)
{
    EXPECT_DOUBLE_EQ(uikit::approach(0.0, 10.0, 0.0, 0.1, 0.01), 0.0); // no time passed
    // The gap of 0.005 is under the tolerance of 0.01, so the result is exactly the target even
    // though no time has passed.
    EXPECT_DOUBLE_EQ(uikit::approach(9.995, 10.0, 0.0, 0.1, 0.01), 10.0);
    // The arguments are the current value, the target, the time passed, the time constant and the
    // tolerance. After one time constant about 63.2% of the way is covered, here 6.32 of 10.
    EXPECT_NEAR(uikit::approach(0.0, 10.0, 0.1, 0.1, 0.01), 10.0 * (1.0 - std::exp(-1.0)), 1e-12);
    // After a hundred time constants the remaining gap is far below the tolerance, so the value
    // lands exactly on the target.
    EXPECT_DOUBLE_EQ(uikit::approach(0.0, 10.0, 10.0, 0.1, 0.01), 10.0);
    // Moving down follows the same curve: half a time constant covers about 39.3% of the 10
    // between 5 and -5, which gives about 1.07. The tolerance of zero keeps snapping out of it.
    EXPECT_NEAR(uikit::approach(5.0, -5.0, 0.05, 0.1, 0.0), 5.0 - 10.0 * (1.0 - std::exp(-0.5)), 1e-12);
}

TEST(HoverTips, ValidOnlyWithALiveWidgetAndAText)
{
    using hovertip::detail::Tip;
    // It has no parent because the test deletes it midway, to see what becomes of the tips that
    // point at it.
    auto* widget = new QWidget;
    Tip alive { widget, QStringLiteral("Volume"), QRect() };
    EXPECT_TRUE(alive.isValid()); // a null area takes no part
    Tip silent { widget, QString(), QRect(0, 0, 10, 10) };
    EXPECT_FALSE(silent.isValid());
    // This tip has a widget, a text and an area, so the deletion below is the only thing that can
    // make it invalid.
    Tip orphan { widget, QString(500, QLatin1Char('x')), QRect(0, 0, 10, 10) };
    EXPECT_FALSE(Tip().isValid());

    // The controller remembers the tip on show, else the pending one, else keeps the last.
    hovertip::detail::Controller controller;
    controller.pending = alive;
    controller.rememberCancelled();
    EXPECT_EQ(controller.cancelled.text, QStringLiteral("Volume"));
    // Both tips are valid now, so this shows that the one on show wins over the pending one.
    controller.shown = Tip { widget, QStringLiteral("Pan"), QRect() };
    controller.rememberCancelled();
    EXPECT_EQ(controller.cancelled.text, QStringLiteral("Pan"));

    delete widget;
    EXPECT_FALSE(orphan.isValid());
    controller.rememberCancelled(); // neither is valid now
    EXPECT_EQ(controller.cancelled.text, QStringLiteral("Pan"));
}

TEST(PaneCover, BottomEdgeFollowsTheGivenLineAtTheHostsWidth)
{
    QWidget host;
    host.resize(400, 300);
    auto* cover = new QWidget(&host);
    cover->resize(100, 30);
    PaneCover pane(&host, cover, 40);
    // The cover is not as wide as the host, so it becomes 400 by 40, and its top is 200 - 40 =
    // 160.
    pane.alignTo(200);
    EXPECT_EQ(cover->geometry(), QRect(0, 160, 400, 40));
    cover->resize(400, 10); // same width: the height is left as it is
    // The top is again worked out from the 40 given to the constructor, 50 - 40 = 10, and not from
    // the cover's present height of 10.
    pane.alignTo(50);
    EXPECT_EQ(cover->geometry(), QRect(0, 10, 400, 10));
    delete cover;
    pane.alignTo(100); // the cover is gone: nothing happens
}

namespace {

/** A tree whose scroll handler the test can call. */
template <class Tree>
class ProbeTree : public Tree
{
public:
    using Tree::Tree;
    using Tree::scrollContentsBy;
};

// Runs the same checks on any tree type. A child widget in the viewport serves as a marker, and
// its y tells whether a call moved the contents. The first call takes it from 20 to 20 + 12 = 32;
// the later ones scroll by nothing, per item or partly sideways, and must leave it there.
template <class Tree>
void expectPixelScrolling(const char* what)
{
    ProbeTree<Tree> tree;
    tree.resize(300, 200);
    tree.show();
    auto* marker = new QWidget(tree.viewport());
    marker->setGeometry(10, 20, 5, 5);
    // An empty tree view's own handling moves nothing; the shared override does.
    tree.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree.scrollContentsBy(0, 12);
    EXPECT_EQ(marker->y(), 32) << what;
    tree.scrollContentsBy(0, 0);
    EXPECT_EQ(marker->y(), 32) << what;
    tree.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    tree.scrollContentsBy(0, 12);
    EXPECT_EQ(marker->y(), 32) << what;
    tree.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree.scrollContentsBy(3, 12); // not purely vertical
    EXPECT_EQ(marker->y(), 32) << what;
}

} // namespace

TEST(TreeViewScrolling, PerPixelVerticalScrollMovesTheViewportContents)
{
    // The text names the tree type in a failure message, since all three share the same checking
    // lines.
    expectPixelScrolling<PixelScrollTreeView>("the shared tree");
    expectPixelScrolling<filestree::View>("the files tree");
    expectPixelScrolling<pluginbrowser::PluginTreeView>("the plug-in tree");
}

TEST(HeaderRelayout, ManyResizeEventsInOneTurnGiveOneRelayout)
{
    MainWindow window;
    QWidget a(&window), b(&window);
    window.watchHeaderWidget(&a);
    window.watchHeaderWidget(&b);
    // Each pass sends a resize to one of the two widgets in turn and a layout request to a, a
    // hundred events in all. sendEvent delivers them at once, so they all arrive before the event
    // loop turns.
    for (int i = 0; i < 50; ++i) {
        QResizeEvent resize(QSize(10 + i, 10), QSize(10, 10));
        QApplication::sendEvent(i % 2 ? &a : &b, &resize);
        QEvent layout(QEvent::LayoutRequest);
        QApplication::sendEvent(&a, &layout);
    }
    EXPECT_EQ(window.headerRelayouts, 0); // deferred to the next turn
    QApplication::processEvents();
    EXPECT_EQ(window.headerRelayouts, 1);
    // A resize after the first relayout must start a new one, so the mark that one is pending has
    // to be reset once it has run.
    QResizeEvent again(QSize(30, 10), QSize(10, 10));
    QApplication::sendEvent(&a, &again);
    QApplication::processEvents();
    EXPECT_EQ(window.headerRelayouts, 2);
    // Another turn without a new event shows that a relayout does not set off the next.
    QApplication::processEvents();
    EXPECT_EQ(window.headerRelayouts, 2);
}

namespace {

// Creates or overwrites a one-byte file in the sandbox and returns its full path, so a test can
// later check whether the file was removed.
QString touch(const QString& name)
{
    const QString path = QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
}

} // namespace

TEST(VersionCompare, StopKillsRunningRendersAndRemovesTheirFiles)
{
    versionab::ComparePanel panel;
    panel.preview = {};
    panel.playPoll->start(1000);
    auto* render = new QProcess(&panel);
    // Thirty seconds is far longer than the steps before stopAll, so the process is still running
    // when it is called. The command must be on the path.
    render->start(QStringLiteral("sleep"), { QStringLiteral("30") });
    ASSERT_TRUE(render->waitForStarted(10000));
    QPointer<QProcess> watched = render;
    panel.sides[0].process = render;
    panel.sides[0].partPath = touch(QStringLiteral("a.wav"));
    panel.sides[0].tempProjectPath = touch(QStringLiteral("a.mvv"));
    panel.sides[0].samples.assign(100, 0.5f);
    panel.sides[0].loaded = true;
    panel.sides[1].partPath = touch(QStringLiteral("b.wav")); // no running render: the file stays
    panel.sides[1].samples.assign(10, 0.1f);
    panel.sides[1].loaded = true;
    panel.state = versionab::CompareState::Rendering;
    panel.playing = true;
    panel.status = QStringLiteral("Rendering A");
    // The paths are copied first, so the checks below do not depend on what stopAll leaves in the
    // panel's fields.
    const QString partA = panel.sides[0].partPath;
    const QString projectA = panel.sides[0].tempProjectPath;

    panel.stopAll();
    EXPECT_FALSE(panel.playPoll->isActive());
    // The process object must still exist here, because render is a plain pointer. It goes only
    // when the deferred deletions are delivered at the end of the test.
    EXPECT_EQ(render->state(), QProcess::NotRunning);
    EXPECT_FALSE(QFileInfo::exists(partA));
    EXPECT_FALSE(QFileInfo::exists(projectA));
    EXPECT_TRUE(QFileInfo::exists(panel.sides[1].partPath));
    for (const auto& side : panel.sides) {
        EXPECT_TRUE(side.samples.empty());
        EXPECT_FALSE(side.loaded);
    }
    EXPECT_EQ(panel.state, versionab::CompareState::Idle);
    EXPECT_FALSE(panel.playing);
    EXPECT_TRUE(panel.status.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

TEST(VersionCompare, StopAfterFinishedRendersOnlyClearsSamplesAndFlags)
{
    versionab::ComparePanel panel;
    panel.preview = {};
    auto* render = new QProcess(&panel);
    render->start(QStringLiteral("true"), {});
    // The process has ended but is still attached to its side, so stopAll has to let go of it
    // without treating it as a running render.
    ASSERT_TRUE(render->waitForFinished(10000));
    panel.sides[0].process = render;
    panel.sides[0].cachePath = touch(QStringLiteral("done.wav"));
    panel.sides[0].samples.assign(5, 1.0f);
    panel.sides[0].loaded = true;
    panel.state = versionab::CompareState::Identical;
    panel.stopAll();
    EXPECT_TRUE(QFileInfo::exists(panel.sides[0].cachePath)); // the finished render stays cached
    EXPECT_TRUE(panel.sides[0].process.isNull());
    EXPECT_TRUE(panel.sides[0].samples.empty());
    EXPECT_FALSE(panel.sides[0].loaded);
    EXPECT_EQ(panel.state, versionab::CompareState::Idle);
}
