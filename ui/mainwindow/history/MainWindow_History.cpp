// The window's side of the history views: the history popup and window, the
// changes window, the recent versions popup, the undo step notes and the
// project info strip at the top of the left sidebar.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/Shortcuts.h"
#include "engine/transport/TransportControl.h"
#include "services/crash/Blackbox.h"
#include "ui/mainwindow/history/HistoryPanel.h"
#include "ui/mainwindow/project/SaveStatus.h"
#include "ui/mainwindow/transport/TransportCalls.h"
#include "ui/mainwindow/layout/ShellWidgets.h"
#include "ui/mainwindow/history/ChangesPanel.h"
#include "ui/mainwindow/history/HistoryPopup.h"
#include "ui/mainwindow/history/ProjectInfoStrip.h"
#include "ui/shared/RecentVersionsPopup.h"
#include "ui/shared/KeptVersions.h"
#include "ui/mainwindow/versions/VersionsOverlay.h"
#include "ui/theme/Icons.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/topbar/TopHeaderBar.h"

#include <QFileInfo>
#include <QKeySequence>
#include <QTimer>
#include <QUndoStack>
#include <QUndoView>
#include <QVBoxLayout>

#include <cmath>

// Installs the popup opener and the undo hook before it looks at the sidebar, so both still work
// when the sidebar is null or has another kind of layout; in that case just the strip and its
// timer are left out. undoStack has to exist by now, or its index changes are not connected here.
void MainWindow::setupHistoryViews(QWidget* sidebar)
{
    showHistoryPopup = [this](const QRect& anchor) {
        auto* popup = new historypopup::Popup(this);
        popup->model = [this] { return buildHistoryModel(); };
        popup->now = [this] { return historyClock ? historyClock() : QDateTime::currentDateTime(); };
        // The zero timer puts the save off to the next turn of the event loop, after the popup's
        // click handler has returned. With the window as context object, the call is dropped if
        // the window is destroyed first.
        popup->onSave = [this] { QTimer::singleShot(0, this, [this] { saveProject(); }); };
        popup->onGoTo = [this](int index) {
            // Undoes or redoes step by step until the stack stands at index; the indexChanged
            // handler below then refreshes the strip.
            if (undoStack)
                undoStack->setIndex(index);
        };
        popup->onShowAll = [this] {
            QTimer::singleShot(0, this, [this] {
                // toggleHistory closes a visible window, so it is called just when the window is
                // missing or hidden.
                if (!historyWindow || !historyWindow->isVisible())
                    toggleHistory();
            });
        };
        popup->onOpenVersion = [this](const projectversions::Entry& entry) {
            // The deferred call runs after this handler has returned, so it holds its own copy of
            // the entry instead of the reference.
            const projectversions::Entry copy = entry;
            QTimer::singleShot(0, this, [this, copy] { restoreProjectVersion(copy, true); });
        };
        popup->onSeeAllVersions = [this] { requestProjectVersions(); };
        popup->onRevert = [this] { QTimer::singleShot(0, this, [this] { revertToLastSave(true); }); };
        popup->anchor = anchor;
        // The order matters: rebuild needs the model and clock callbacks set above, and placement
        // needs the anchor and the laid-out rows.
        popup->rebuild();
        popup->placeNearAnchor();
        popup->show();
    };
    if (undoStack)
        connect(undoStack, &QUndoStack::indexChanged, this, [this](int index) {
            noteUndoStep(index);
            refreshInfoStripStatus();
        });

    // The cast gives null for a null layout as well as for one of another class, so one test
    // covers both.
    auto* layout = sidebar ? qobject_cast<QVBoxLayout*>(sidebar->layout()) : nullptr;
    if (!layout)
        return;
    auto* strip = new projectinfo::Strip(sidebar);
    layout->insertWidget(0, strip);
    infoStrip = strip;
    strip->onPickArtwork = [this] { chooseCoverArt(); };
    strip->onRemoveArtwork = [this] {
        // Without a cover there is nothing to remove, and leaving here keeps the project from
        // being marked as modified.
        if (appliedState.metadata.coverArt.isEmpty())
            return;
        appliedState.metadata.coverArt.clear();
        // Hands the now empty cover to the strip at once, which goes back to the miniature or the
        // placeholder.
        refreshThumbnail();
        markProjectModified();
        showToast(QStringLiteral("Cover art removed"), 4500);
    };
    strip->onKeyClicked = [this](const QPoint& at) { showProjectKeyMenu(at); };
    strip->onUseSuggestion = [this] {
        // Checked at click time, because the suggestion or the key mode may have changed since the
        // strip was last painted.
        if (keySuggestion.found && songKeyMode == 0)
            setSongKey(keySuggestion.root, keySuggestion.scale);
    };
    strip->onHistoryClicked = [this](const QRect& anchor) {
        if (showHistoryPopup)
            showHistoryPopup(anchor);
    };
    // The strip's slow refresh: twice a second.
    auto* slow = new QTimer(strip);
    slow->setInterval(500);
    // Title, tempo, track count and clips are polled here, not pushed by signals. The timer is a
    // child of the strip, so it ends with it.
    connect(slow, &QTimer::timeout, this, [this] { refreshThumbnail(); });
    slow->start();
    refreshThumbnail();
}

// Gathers the inputs afresh for each call and leaves the layout of the model to buildModel. For a
// project without a path, the file time and the version list keep their defaults and the disk is
// not read.
historypopup::Model MainWindow::buildHistoryModel() const
{
    historypopup::ModelInputs in;
    in.stack = undoStack;
    in.projectPath = currentProjectPath;
    // Passed beside the stack because the stack's clean state covers just those changes that were
    // pushed as undo commands.
    in.forcedUnsaved = projectModified;
    in.now = historyClock ? historyClock() : QDateTime::currentDateTime();
    if (!currentProjectPath.isEmpty()) {
        in.fileTime = QFileInfo(currentProjectPath).lastModified();
        in.versions = versions::list(currentProjectPath, {});
    }
    const QString binding = shortcuts::bindingFor(QStringLiteral("view.versions"));
    // Bindings are read as portable text such as "Ctrl+H" and shown in the platform's own
    // notation, which on macOS means key symbols.
    in.versionsShortcut = QKeySequence::fromString(binding, QKeySequence::PortableText).toString(QKeySequence::NativeText);
    return historypopup::buildModel(in);
}

void MainWindow::noteUndoStep(int index)
{
    undoStepNotes.note(undoStack, index);
}

// Builds the window on the first call and keeps it, so later calls just switch between showing and
// closing it. Without an undo stack there is nothing to list and no window is made.
void MainWindow::toggleHistory()
{
    if (!historyWindow) {
        if (!undoStack)
            return;
        auto* panel = new HistoryPanel(undoStack, nullptr);
        auto* window = new DawToolWindow(QStringLiteral("Morvellan - Project History"), this);
        window->setResizable(true);
        window->setWindowIcon(QIcon(themedIcon(QStringLiteral("history-icon.svg"))));
        // The panel was made without a parent; adding it to the layout gives it to the content
        // widget, which then owns it.
        window->content->layout()->addWidget(panel);
        window->resize(300, 460);
        new ViewStateWatcher(window, this, &MainWindow::scheduleViewButtonRefresh, false);
        historyWindow = window;
        historyPanel = panel;
    }
    if (historyWindow->isVisible()) {
        historyWindow->close();
        return;
    }
    historyWindow->show();
    historyWindow->raise();
    if (historyPanel && historyPanel->view && historyPanel->stack && historyPanel->view->model()) {
        // QUndoView's row 0 is the state before the first command, so the stack index is also the
        // row: index 3 selects the row of the third command. This runs after show.
        const QModelIndex now = historyPanel->view->model()->index(historyPanel->stack->index(), 0);
        if (now.isValid())
            historyPanel->view->scrollTo(now, QAbstractItemView::PositionAtCenter);
    }
    historyWindow->activateWindow();
}

// Works like toggleHistory, but compares the states again before each showing. The closing path
// returns earlier and skips that work.
void MainWindow::toggleProjectDiff()
{
    if (!projectDiffWindow) {
        auto* panel = new projectdiff::ProjectDiffPanel;
        panel->onChangeActivated = [this](const projectdiff::Change& change) { jumpToChange(change); };
        auto* window = new DawToolWindow(QStringLiteral("Morvellan - Changes"), this);
        window->setResizable(true);
        window->content->layout()->addWidget(panel);
        window->resize(360, 420);
        projectDiffWindow = window;
        projectDiffPanel = panel;
    }
    if (projectDiffWindow->isVisible()) {
        projectDiffWindow->close();
        return;
    }
    refreshProjectDiff();
    projectDiffWindow->show();
    projectDiffWindow->raise();
    projectDiffWindow->activateWindow();
}

// Compares the last saved state with one built from the project as it is now. Before there is a
// saved state, the panel gets an empty result and a hint to save.
void MainWindow::refreshProjectDiff()
{
    if (!projectDiffPanel)
        return;
    if (hasLastSavedState)
        projectDiffPanel->setResult(compareProjectStates(lastSavedState, buildProjectState()),
                                    QStringLiteral("Changes since last save"));
    else
        projectDiffPanel->setResult({}, QStringLiteral("Save the project to compare"));
}

void MainWindow::jumpToChange(const projectdiff::Change& change)
{
    // A negative time marks a change without a place in the song; 0 is a valid target, the very
    // start.
    if (change.seconds < 0)
        return;
    // A seek that throws leaves the song position where it was.
    try {
        if (transportCalls.seek)
            transportCalls.seek(change.seconds);
        else
            engine::seekSeconds(change.seconds);
    } catch (...) {
        return;
    }
    // These three are set together and after the seek has succeeded, so the play start, the last
    // seek and the playhead agree with the transport.
    songPlayFromSeconds = change.seconds;
    transportcalls::lastSeekSeconds = change.seconds;
    playheadSeconds = change.seconds;
}

// Needs a project path, as versions are listed by it; without one the user gets a message and no
// popup.
void MainWindow::showRecentVersionsMenu(const QRect& anchor)
{
    if (currentProjectPath.isEmpty()) {
        statusText = QStringLiteral("Versions are kept from the first save. Save the project to start its history.");
        showToast(statusText, 4500);
        return;
    }
    const QList<projectversions::Entry> all = versions::list(currentProjectPath, {});
    // mid copes with short lists: three versions give three rows, none gives an empty popup with
    // its own header.
    auto* popup = new recentversions::Popup(all.mid(0, 5), 560, this);
    popup->now = [this] { return historyClock ? historyClock() : QDateTime::currentDateTime(); };
    popup->headerText = all.isEmpty() ? QStringLiteral("No versions kept yet") : QStringLiteral("Go back to an earlier save");
    popup->onSeeAll = [this] { requestProjectVersions(); };
    popup->onPick = [this](const projectversions::Entry& entry) {
        const projectversions::Entry copy = entry;
        QTimer::singleShot(0, this, [this, copy] { restoreProjectVersion(copy, true); });
    };
    // Keeps the top and height of the anchor but makes it as wide as the popup, around the same
    // centre: a centre at x 700 gives a left edge of 420.
    popup->anchor = QRect(anchor.center().x() - 280, anchor.top(), 560, anchor.height());
    popup->place();
    popup->show();
}

// Runs twice a second, so each part is compared with what the strip already has, and an idle
// project causes no repaint.
void MainWindow::refreshThumbnail()
{
    if (!infoStrip)
        return;
    projectinfo::Strip& strip = *infoStrip;
    const int tracks = timeline ? timeline->trackCount() : 0;
    const double tempo = songTempo;
    const QString title = m_topHeaderBar ? m_topHeaderBar->projectTitle() : QStringLiteral("Untitled");
    // The tolerance keeps rounding noise in the tempo from counting as a change.
    if (strip.title != title || strip.trackCount != tracks || std::abs(strip.bpm - tempo) > 1e-9) {
        strip.title = title;
        strip.bpm = tempo;
        strip.trackCount = tracks;
        strip.update();
    }
    strip.setCoverData(appliedState.metadata.coverArt);
    if (timeline) {
        // FNV-style fingerprint over what the miniature shows.
        std::uint64_t h = 1469598103934665603ull;
        // Each step depends on the value so far, so order counts too: swapping the colours of two
        // tracks gives another result. Overflow wraps, which is defined for unsigned integers.
        auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
        mix(std::uint64_t(timeline->clipsRevision()));
        const double end = timeline->contentEndSeconds();
        // Rounded to whole milliseconds, so 12.3456 s is mixed in as 12346 and smaller shifts do
        // not count.
        mix(std::uint64_t(std::llround(end * 1000.0)));
        for (int t = 0; t < tracks; ++t)
            mix(timeline->trackColour(t).rgba());
        if (h != strip.miniFingerprint) {
            strip.miniFingerprint = h;
            std::vector<projectinfo::ClipBlock> blocks;
            for (const ClipItem* item : timeline->clipItems()) {
                // A clip without length must be dropped here, since setMiniature gives each block
                // it receives at least one column.
                if (!item || !item->clip || item->clip->clipLengthSeconds <= 0)
                    continue;
                blocks.push_back({ item->clip->trackIndex, item->clip->timelinePositionSeconds,
                                   item->clip->clipLengthSeconds, timeline->trackColour(item->clip->trackIndex) });
            }
            strip.setMiniature(blocks, tracks, end);
        }
    }
    refreshInfoStripStatus();
}

// Also runs on each undo index change, so the status follows an edit at once. The simple header is
// refreshed on both paths, with or without a strip.
void MainWindow::refreshInfoStripStatus()
{
    if (!infoStrip) {
        refreshSimpleHeader();
        return;
    }
    const bool hasFile = !currentProjectPath.isEmpty();
    // The file time and the version list come from disk, so they are read again just after a save
    // or a change of path, not on each timer tick.
    if (hasFile && (currentProjectPath != infoStripPath || saveCounter != infoStripSaves)) {
        infoStripPath = currentProjectPath;
        infoStripSaves = saveCounter;
        infoStripFileTime = QFileInfo(currentProjectPath).lastModified();
        infoStripVersions = int(versions::list(currentProjectPath, {}).size());
    }
    const bool unsaved = projectModified || (undoStack && !undoStack->isClean());
    const int changes = unsavedChangeCount(undoStack);
    QString text = saveStatusText(hasFile, unsaved, changes);
    // An empty text means there is nothing to warn about. The age is worked out on each call so
    // that it keeps growing; the versions follow as "1 version" or "3 versions", or are left out
    // at 0.
    if (text.isEmpty()) {
        const QDateTime now = historyClock ? historyClock() : QDateTime::currentDateTime();
        text = QStringLiteral("Saved %1").arg(ageText(infoStripFileTime, now));
        if (infoStripVersions > 0)
            text += QStringLiteral(" %1 %2 version%3")
                        .arg(QStringLiteral("\u00b7"))
                        .arg(infoStripVersions)
                        .arg(infoStripVersions == 1 ? QString() : QStringLiteral("s"));
    }
    // A project that has no file yet gets the attention look even without changes.
    const bool attention = unsaved || !hasFile;
    if (text != infoStrip->statusText || attention != infoStrip->statusAttention) {
        infoStrip->statusText = text;
        infoStrip->statusAttention = attention;
        infoStrip->update();
    }
    refreshSimpleHeader();
}
