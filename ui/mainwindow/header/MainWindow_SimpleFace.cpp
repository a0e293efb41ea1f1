// The simple face: the reduced look of the window under the simple workflow,
// what it remembers to restore on leaving, and the bottom pane following the
// selection.
#include "ui/mainwindow/MainWindow.h"

#include "model/ClipData.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/editors/clipeditor/ClipEditorPanel.h"
#include "ui/mainwindow/header/HeaderStatusCluster.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/topbar/TopHeaderBar.h"
#include "ui/workflow/chain/TrackChainPage.h"
#include "ui/workflow/simpleface/SimpleFaceButtons.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>

namespace {

// Switches the window into and out of its reduced form and keeps the bottom pane on whatever is
// selected. applySimpleFace saves the browser state, splitter sizes and window size on entry and
// uses them to undo its changes on leaving. While the face is on, scheduleSimpleFollow gathers
// requests in a timer, and followSimpleSelection then opens the editor that suits the selection.
// simpleFaceOn gates the following, and simpleFollowBusy keeps it from triggering itself.
QString tr(const char* text) { return QCoreApplication::translate("Simple", text); }

} // namespace

// The width is tested too, because a splitter pane can be collapsed to zero width and still count
// as visible.
bool MainWindow::simpleBrowserShown() const
{
    QWidget* pane = paneIndexInSplitter(QStringLiteral("browser"));
    return pane && pane->isVisible() && pane->width() > 0;
}

// The switch runs when the workflow changes, or again on request while the face is on; force has
// no effect outside it. The simple header is refreshed on every call.
void MainWindow::applySimpleFace(bool force)
{
    const bool simple = (activeWorkflow ? activeWorkflow() : 0) == 2;
    if (simple != simpleFaceOn || (simple && force)) {
        QWidget* assets = paneIndexInSplitter(QStringLiteral("assets"));
        QWidget* headers = paneIndexInSplitter(QStringLiteral("trackHeaders"));
        TopHeaderBar* bar = m_topHeaderBar;
        if (simple) {
            const bool browserShown = simpleBrowserShown();
            // Saved on real entry only. A forced repeat would otherwise record the face's own
            // browser state and sizes as those to restore.
            if (!simpleFaceOn) {
                simpleHidLeftSidebar = false;
                simpleHidTopBar = false;
                simpleBrowserWasShown = browserShown;
                simpleSavedSplitterSizes = workspaceSplitter ? workspaceSplitter->sizes() : QList<int>();
                // The face's wider parts may grow the window; leaving gives the size back.
                setProperty("simpleWindowSize", size());
            }
            buildSimpleHeader();
            if (!browserShown) {
                toggleBrowser();
                if (browserPanel && browserPanel->openLevels().isEmpty())
                    browserPanel->openSection(QStringLiteral("Files"), false);
            }
            // The flag is set only when the face itself hides the sidebar, so one the user had
            // already hidden stays hidden on leaving. The top bar follows the same rule.
            if (assets && assets->isVisible()) {
                simpleHidLeftSidebar = true;
                assets->hide();
            }
            if (bar && bar->isVisible()) {
                simpleHidTopBar = true;
                bar->hide();
            }
            if (headers)
                headers->setFixedWidth(300);
            simpleFaceOn = true;
        } else {
            simpleFaceOn = false;
            if (simpleHidTopBar && bar)
                bar->show();
            if (simpleHidLeftSidebar && assets)
                assets->show();
            if (headers)
                headers->setFixedWidth(180);
            if (simpleBrowserShown() != simpleBrowserWasShown)
                toggleBrowser();
            // Saved sizes fit only the same number of panes, so they are skipped if a pane was
            // added or removed meanwhile.
            if (workspaceSplitter && workspaceSplitter->count() == simpleSavedSplitterSizes.size())
                workspaceSplitter->setSizes(simpleSavedSplitterSizes);
            simpleBrowserWasShown = false;
            simpleHidTopBar = false;
            simpleHidLeftSidebar = false;
        }
        if (statusCluster && statusCluster->simpleFace != simple) {
            statusCluster->simpleFace = simple;
            statusCluster->applyThemeToBadges();
            statusCluster->applyStatusBadges();
            statusCluster->updateGeometry();
            statusCluster->update();
        }
        if (QLabel* title = findChild<QLabel*>(QStringLiteral("TrackHeadersTitle")))
            title->setText(simple ? QString() : tr("Master"));
        if (simpleAddTrackPill)
            simpleAddTrackPill->setVisible(simple);
        if (addTrackButton)
            addTrackButton->setVisible(!simple);
        if (timeline) {
            if (simple) {
                // The timeline keeps this callback, so it holds a guarded pointer and answers -1
                // once the window is gone.
                QPointer<MainWindow> self(this);
                timeline->setEmptyDropHint(tr("Drop a loop or an audio, MIDI or video file"),
                                      [self] { return self ? self->addTrackStep() : -1; });
            } else {
                timeline->setEmptyDropHint(QString(), {});
            }
        }
        applyTrackHeaderLook();
        if (pianoRollView)
            pianoRollView->applyWorkflowHeader();
        if (simple) {
            if (!simpleFollowBusy)
                scheduleSimpleFollow();
            if (!pianoRollDock || !pianoRollDock->isVisible()) {
                QPointer<MainWindow> self(this);
                // The delay lets the switch finish first. The conditions are tested again when it
                // fires, since the face may have been left or the pane opened in those 30 ms.
                QTimer::singleShot(30, this, [self] {
                    if (self && self->simpleFaceOn && !(self->pianoRollDock && self->pianoRollDock->isVisible()))
                        self->openTrackChain(self->trackChainTrack());
                });
            }
        }
        // Runs before the window size is restored, so that the regular header is back in place
        // when the window is resized.
        reapplyHeaderLayout();
        if (!simple) {
            const QSize before = property("simpleWindowSize").toSize();
            if (before.isValid() && before != size() && !isMaximized() && !isFullScreen())
                resize(before);
            // Set a second time because resizing the window makes the splitter share out its width
            // anew. The saved list is cleared only after this, as both restores compare its
            // length.
            if (workspaceSplitter && workspaceSplitter->count() == simpleSavedSplitterSizes.size())
                workspaceSplitter->setSizes(simpleSavedSplitterSizes);
            simpleSavedSplitterSizes.clear();
        }
    }
    refreshSimpleHeader();
}

// Restarting one single-shot timer merges a burst of selection changes into one follow. Requests
// made while a follow is running are dropped, so a selection change caused by opening an editor
// does not start another.
void MainWindow::scheduleSimpleFollow()
{
    if (!simpleFaceOn || simpleFollowBusy)
        return;
    if (!simpleFollowTimer) {
        simpleFollowTimer = new QTimer(this);
        simpleFollowTimer->setSingleShot(true);
        connect(simpleFollowTimer, &QTimer::timeout, this, [this] {
            const Qt::MouseButtons held = heldMouseButtons ? heldMouseButtons() : QApplication::mouseButtons();
            // While a mouse button is down the timer tries again every 60 ms, so the pane does not
            // switch in the middle of a drag.
            if (held != Qt::NoButton)
                simpleFollowTimer->start(60);
            else
                followSimpleSelection();
        });
    }
    simpleFollowTimer->start(0);
}

// A pattern clip opens the piano roll, another clip the clip editor, and with no clip selected the
// first selected track opens its chain. With nothing selected the pane stays as it is. Each branch
// first checks whether the pane already shows that target, so repeated calls do not reopen it.
void MainWindow::followSimpleSelection()
{
    if (!simpleFaceOn || !timeline || simpleFollowBusy || !timeline->scene())
        return;
    simpleFollowBusy = true;
    morvellan::ClipData* clip = nullptr;
    // Takes the first clip item the scene reports. With several selected, Qt gives no particular
    // order, so which one wins is not fixed.
    for (QGraphicsItem* item : timeline->scene()->selectedItems())
        if (auto* ci = dynamic_cast<ClipItem*>(item); ci && ci->clip) {
            clip = ci->clip;
            break;
        }
    const bool open = pianoRollDock && pianoRollDock->isVisible();
    QWidget* front = bottomPanePage();
    if (clip && clip->kind == QLatin1String("pattern")) {
        if (!(open && front == pianoRollPage && pianoRollView && pianoRollView->clip == clip))
            openPatternInPianoRoll(clip);
    } else if (clip) {
        auto* panel = qobject_cast<ClipEditorPanel*>(clipEditorPage.data());
        if (!(open && front == clipEditorPage && panel && panel->currentClip() == clip))
            showClipEditor(clip);
    } else {
        const QList<int> tracks = selectedTrackIdsInOrder();
        if (!tracks.isEmpty()) {
            const int track = tracks.first();
            if (!(open && trackChainPage && front == trackChainPage.data() && trackChainTrack() == track))
                openTrackChain(track);
        }
    }
    // All branches must reach this line. A return added after the flag is set would leave it on
    // and stop the pane from following.
    simpleFollowBusy = false;
}
