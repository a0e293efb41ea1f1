// The window follows the workflow in force: the Patterns tab is hidden under
// the linear and simple workflows, and a change of workflow is re-applied to
// the living window.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/WorkflowState.h"
#include "ui/mainwindow/layout/LeftSidebar.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderList.h"
#include "ui/workflow/simpleface/TutorialGuide.h"

#include <QGraphicsScene>
#include <QStackedWidget>

#include <QListWidget>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>

namespace {

bool linearOrSimpleNumber(int number) { return workflow::linearOrSimple(number); }

} // namespace

// Call once per window, since each call adds further connections and another listener.
void MainWindow::installWorkflowHooks()
{
    const auto onSelection = [this] {
        // Selection signals can still arrive while the window is being torn down, when the parts
        // used below may be going away.
        if (shuttingDown)
            return;
        followSelectionInTrackChain();
        scheduleSimpleFollow();
    };
    if (trackHeaderList)
        connect(trackHeaderList, &QListWidget::itemSelectionChanged, this, onSelection);
    if (timeline && timeline->scene())
        connect(timeline->scene(), &QGraphicsScene::selectionChanged, this, onSelection);
    updatePatternsTab();
    // Waits for the event loop, so it runs after the current setup code has returned. With the
    // window as context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this] { applySimpleFace(false); });
    if (leftSidebar && leftSidebar->tabs)
        connect(leftSidebar->tabs, &QTabWidget::currentChanged, this, [this] {
            // A tab change can make the hidden tab current again.
            if (linearOrSimpleNumber(activeWorkflow ? activeWorkflow() : 0))
                QTimer::singleShot(0, this, [this] { updatePatternsTab(); });
        });
    // The listener list is shared and this entry stays in it, so the guarded pointer turns the
    // call into a no-op once the window is gone.
    QPointer<MainWindow> self(this);
    workflow::listeners().push_back([self] {
        if (self)
            self->reapplyWorkflow();
    });
}

// Selected track rows come before selected clips. With neither, or with the same track as before,
// the chain keeps what it shows.
void MainWindow::followSelectionInTrackChain()
{
    if (!timeline)
        return;
    int wanted = -1;
    const QList<int> rows = selectedTrackIdsInOrder();
    if (!rows.isEmpty() && rows.first() >= 0)
        wanted = rows.first();
    // The scene returns selected items in no set order, so with clips on several tracks any one of
    // them may decide the track.
    if (wanted < 0 && timeline->scene())
        for (QGraphicsItem* item : timeline->scene()->selectedItems())
            if (auto* clipItem = dynamic_cast<ClipItem*>(item); clipItem && clipItem->clip) {
                wanted = clipItem->clip->trackIndex;
                break;
            }
    if (wanted >= 0 && wanted != chainTrack) {
        chainTrack = wanted;
        trackChainRefreshMs = 0;
        updateTrackChain();
    }
}

void MainWindow::updatePatternsTab()
{
    QTabWidget* tabs = leftSidebar ? leftSidebar->tabs : nullptr;
    QWidget* bin = leftSidebar ? leftSidebar->patternList : nullptr;
    if (!tabs || !bin || tabs->count() == 0)
        return;
    int binTab = -1;
    int other = -1;
    for (int i = 0; i < tabs->count(); ++i) {
        QWidget* page = tabs->widget(i);
        // The tab's page may be the list itself or a container around it, hence the ancestor test.
        const bool holdsBin = page && (page == bin || page->isAncestorOf(bin));
        if (holdsBin && binTab < 0)
            binTab = i;
        else if (!holdsBin && other < 0)
            other = i;
    }
    if (binTab < 0)
        return;
    if (linearOrSimpleNumber(activeWorkflow ? activeWorkflow() : 0)) {
        // Moves to the first other tab before hiding, so the choice of the next page is not left
        // to the tab widget. If there is no other tab, the Patterns tab is hidden all the same.
        if (tabs->currentIndex() == binTab && other >= 0)
            tabs->setCurrentIndex(other);
        tabs->setTabVisible(binTab, false);
    } else {
        tabs->setTabVisible(binTab, true);
    }
}

void MainWindow::reapplyWorkflow()
{
    // A running tutorial was built from the steps of the previous workflow, so it ends before
    // anything else changes.
    if (tutorialGuide && tutorialGuide->isVisible())
        tutorialGuide->finish();
    updatePatternsTab();
    reapplyHeaderLayout();
    applySimpleFace(false);
    const int flow = activeWorkflow ? activeWorkflow() : 0;
    // The track chain is closed only on entering workflow 0; the other workflows leave it open.
    if (flow == 0 && trackChainShown)
        hideBottomPane();
    if (linearOrSimpleNumber(flow)) {
        setTransportMode(QStringLiteral("song"));
        // The roll filling the centre gives the song back; the roll keeps its clip.
        if (centreStack && pianoRoll && centreStack->currentWidget() == pianoRoll) {
            // Both are reset before the song workspace is shown, so that the switch finds no
            // earlier page or pending reopening of the roll.
            pageBeforePianoRoll = nullptr;
            reopenRollInBottomPane = false;
            showSongWorkspace();
        }
        patternclips::offerMakeClipsUnique(*this);
    }
    if (pianoRollView) {
        pianoRollView->applyWorkflowHeader();
        if (pianoRollView->grid)
            pianoRollView->grid->update();
    }
}
