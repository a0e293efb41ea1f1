// The timeline column and the vertical coupling of the timeline with the
// track-header list: one row height for both, each view's scroll value copied
// to the other, the scene length the arrangement scrolls over, and the
// timeline's own horizontal scroll bar kept usable.
#include "ui/mainwindow/MainWindow.h"

#include "engine/transport/TransportControl.h"

#include "ui/kit/ScrollExtendBar.h"
#include "ui/mainwindow/layout/ShellWidgets.h"
#include "ui/timeline/TimelineView.h"
#include "ui/mainwindow/header/TopHeaderBar.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/TimelineEditingToolbar.h"
#include "ui/theme/LookOptions.h"
#include "ui/timeline/TimelineRuler.h"
#include "ui/timeline/TimelineScrollExtendBar.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>
#include <cmath>

int MainWindow::sharedRowHeight()
{
    return TimelineView::sharedTrackHeight();
}

// Null when there is no timeline, so callers test the result before use.
QScrollBar* MainWindow::timelineVerticalBar() const
{
    return timeline ? timeline->verticalScrollBar() : nullptr;
}

QScrollBar* MainWindow::timelineHorizontalBar() const
{
    return timeline ? timeline->horizontalScrollBar() : nullptr;
}

QWidget* MainWindow::timelineViewport() const
{
    return timeline ? timeline->viewport() : nullptr;
}

// Builds the column from top to bottom: seek row, ruler, then the timeline in its scroll area. The
// seek bar is made before the view and is given it afterwards. Stored view settings are applied at
// the end, when the view and toolbar exist.
void MainWindow::setupTimeline()
{
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("timeline"));
    column->setMinimumWidth(200); // the partner of the sidebar panes keeps 200
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* seekRow = new QWidget(column);
    seekRow->setObjectName(QStringLiteral("TimelineSeekRow"));
    seekRow->setFixedHeight(22);
    seekRow->setStyleSheet(QStringLiteral("#TimelineSeekRow { background: transparent; }"));
    auto* seekLayout = new QHBoxLayout(seekRow);
    seekLayout->setContentsMargins(0, 0, 0, 0);
    seekLayout->setSpacing(0);
    auto* extendBar = new TimelineScrollExtendBar(seekRow);
    scrollExtendBar = extendBar;
    scrollExtendBar->setFixedHeight(22);
    scrollExtendBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    seekLayout->addWidget(scrollExtendBar, 1);
    trackHeightBox = new TrackHeightBox(seekRow);
    trackHeightBox->currentHeight = [] { return sharedRowHeight(); };
    // Passing true keeps the scroll position and marks the project as modified, as for any change
    // made by the user.
    trackHeightBox->applyHeight = [this](int h) { setTrackRowHeight(h, true); };
    seekLayout->addWidget(trackHeightBox, 0, Qt::AlignVCenter);

    auto* view = new TimelineView(this, column);
    timeline = view;
    extendBar->setTimelineView(view);
    extendBar->trackColourRevision = [this] { return trackColourRevision(); };
    extendBar->setSongMapShown(theme::lookTestHolds(u"scrollBar.songMap=on"));
    connectPluginSignals(nullptr, view, nullptr, nullptr);
    auto* timelineRuler = new TimelineRuler(view, column);
    timelineRuler->statusFlash = [this](const QString& text) { flashStatus(text); };
    // These two calls belong together: the first stops playback when a ruler drag begins, the
    // second restarts it only if it was running.
    timelineRuler->pauseForScrub = [this] { pausePlaybackForScrub(); };
    timelineRuler->resumeAfterScrub = [this] { resumePlaybackAfterScrub(); };
    ruler = timelineRuler;
    ruler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ruler->setContentsMargins(0, 0, 0, 0);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(seekRow);
    layout->addWidget(ruler);
    // The view scrolls itself; the window's scroll area only holds it (tests put their own view there).
    timelineScroll = new QScrollArea(column);
    timelineScroll->setObjectName(QStringLiteral("TimelineScroll"));
    timelineScroll->setFrameShape(QFrame::NoFrame);
    timelineScroll->setWidgetResizable(true);
    timelineScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    timelineScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    timelineScroll->setWidget(view);
    layout->addWidget(timelineScroll, 1);
    // Hiding the bars does not disable them: their ranges and values still drive the scrolling and
    // are what the sync methods below read and set.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The editing toolbar of the context row.
    if (!editingToolbar)
        setupContextToolbar();
    auto* toolbar = qobject_cast<TimelineEditingToolbar*>(editingToolbar);
    connect(toolbar, &TimelineEditingToolbar::toolChanged, this, &MainWindow::selectEditingTool);
    connect(toolbar, &TimelineEditingToolbar::snapSettingsChanged, this, &MainWindow::applySnapSettings);
    connect(toolbar, &TimelineEditingToolbar::autoScrollChanged, this, [this](bool on) {
        if (timeline)
            timeline->setFollowPlayback(on);
        QSettings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan")).setValue(QStringLiteral("timeline/autoScroll"), on);
    });

    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    const bool autoScroll = settings.value(QStringLiteral("timeline/autoScroll"), false).toBool();
    {
        // Blocked so that showing the stored value does not fire autoScrollChanged and write the
        // setting again. The view therefore has to be told directly below.
        const QSignalBlocker block(toolbar);
        toolbar->applyAutoScroll(autoScroll);
    }
    view->setFollowPlayback(autoScroll);
    const bool solid = settings.value(QStringLiteral("timeline/solidClips"), true).toBool();
    view->setSolidClips(solid);
    topHeaderBar()->setClipStyleAction(solid);
    typingKeyboard = settings.value(QStringLiteral("midi/typingKeyboard"), false).toBool();

    workspaceSplitter->addWidget(column);
}

// scrollSyncActive stops the change made to the list from coming back here as a new scroll.
// headersLead remembers which side moved last, for resyncVerticalScroll.
void MainWindow::syncTrackScrollFromTimeline(int value)
{
    if (scrollSyncActive || !trackHeaderList)
        return;
    scrollSyncActive = true;
    headersLead = false;
    QScrollBar* list = trackHeaderList->verticalScrollBar();
    list->setValue(value);
    // The list limits the value to its own range. If the timeline asks for 500 and the list ends
    // at 480, the timeline is pulled back to 480 so the rows stay level.
    if (list->value() != value)
        if (QScrollBar* tv = timelineVerticalBar())
            tv->setValue(list->value());
    scrollSyncActive = false;
}

// The mirror of syncTrackScrollFromTimeline, with the header list in the lead.
void MainWindow::syncTimelineScrollFromTrack(int value)
{
    QScrollBar* tv = timelineVerticalBar();
    if (scrollSyncActive || !tv || !trackHeaderList)
        return;
    scrollSyncActive = true;
    headersLead = true;
    tv->setValue(value);
    if (tv->value() != value)
        trackHeaderList->verticalScrollBar()->setValue(tv->value());
    scrollSyncActive = false;
}

// For when ranges change without a scroll, as after a new row height. The side scrolled last wins;
// if the other cannot reach its value, the leader takes the follower's value, so both end up equal
// where their ranges allow.
void MainWindow::resyncVerticalScroll()
{
    QScrollBar* tv = timelineVerticalBar();
    if (scrollSyncActive || !tv || !trackHeaderList || !timeline)
        return;
    QScrollBar* list = trackHeaderList->verticalScrollBar();
    QScrollBar* leader = headersLead ? list : tv;
    QScrollBar* follower = headersLead ? tv : list;
    if (follower->value() == leader->value())
        return;
    scrollSyncActive = true;
    follower->setValue(leader->value());
    if (follower->value() != leader->value())
        leader->setValue(follower->value());
    scrollSyncActive = false;
}

// Heights are held between 44 and 176. keepPosition also marks a user's change: only then is the
// scroll value scaled and, outside project loading, the project marked as modified.
void MainWindow::setTrackRowHeight(int height, bool keepPosition)
{
    TimelineView* view = timeline.data();
    if (!view)
        return;
    height = std::clamp(height, 44, 176);
    const int shared = sharedRowHeight();
    // Both the shared height and the view's own default must already match; the box is still
    // repainted, as it may show a value that was limited.
    if (height == shared && height == view->defaultRowHeight()) {
        if (trackHeightBox)
            trackHeightBox->update();
        return;
    }
    QScrollBar* tv = timelineVerticalBar();
    // Read before the height changes, since the resize can move the bar.
    const int oldValue = tv ? tv->value() : 0;
    const int oldHeight = shared;
    view->setTrackHeight(height); // its row-height signal resizes the header rows
    if (keepPosition && oldHeight > 0 && tv) {
        // Scales the scroll value with the rows so the same track stays at the top: 300 at height
        // 60 becomes 600 at height 120.
        const int value = int(std::lround(double(height) * oldValue / oldHeight));
        // The timeline must lead here, or the resync could copy the header list's old value over
        // the new one.
        headersLead = false;
        tv->setValue(value);
        resyncVerticalScroll();
    }
    if (trackHeightBox)
        trackHeightBox->update();
    if (keepPosition && !loadingProject)
        projectModified = true;
}

void MainWindow::onTrackHeightChanged(int height)
{
    if (trackHeaderList) {
        for (int i = 0; i < trackHeaderList->count(); ++i) {
            QListWidgetItem* item = trackHeaderList->item(i);
            item->setSizeHint(QSize(180, height));
            if (auto* header = qobject_cast<TrackHeaderWidget*>(trackHeaderList->itemWidget(item)))
                header->setRowHeight(height);
        }
        // The list has to be laid out before the resync, so its scroll range already fits the new
        // rows.
        trackHeaderList->relayoutNow();
    }
    resyncVerticalScroll();
    if (trackHeightBox)
        trackHeightBox->update();
}

// Repeated calls during one drag do nothing; otherwise a second call would find the transport
// stopped and forget that it was playing.
void MainWindow::pausePlaybackForScrub()
{
    if (scrubMarked)
        return;
    scrubMarked = true;
    resumeAfterScrub = false;
    rulerScrubbing = true;
    try {
        if (engine::isPlaying()) {
            // Set before the stop, so playback is still resumed if stopTransport throws.
            resumeAfterScrub = true;
            engine::stopTransport();
            playing = false;
        }
    } catch (...) {
    }
}

// Does nothing without a pause before it. The marks are cleared even when the engine throws, so
// the next drag starts fresh.
void MainWindow::resumePlaybackAfterScrub()
{
    if (!scrubMarked)
        return;
    rulerScrubbing = false;
    try {
        if (resumeAfterScrub) {
            // Published before the start, so playback begins from the current arrangement.
            publishSequencerSnapshot();
            engine::startTransport();
            playing = engine::isPlaying();
        }
    } catch (...) {
    }
    resumeAfterScrub = false;
    scrubMarked = false;
}

void MainWindow::clearRollInFront()
{
    if (!rollInFront)
        return;
    rollInFront = false;
    updateEditingToolbar();
}

// Makes the scene long enough for its content, 30 bars, 50 seconds and the playhead, whichever is
// longest. The new length is set on the view before the clips, ruler and seek bar are refreshed
// from it.
void MainWindow::refreshZoomLimits()
{
    TimelineView* view = timeline.data();
    if (view && timelineReady) {
        double length = std::max(view->sceneEndSeconds(), 0.001);
        const double tempo = songTempo > 0.0 ? std::clamp(songTempo, 20.0, 999.0) : 120.0;
        // At 120 in 4/4 a bar is 60 / 120 * 4 * 4 / 4 = 2 seconds, so 30 bars give 60. Content
        // ending at 45 then yields 60, and a playhead at 70 raises it to 70.001.
        const double bar = 60.0 / tempo * 4.0 * timeSigNumerator / std::max(1, timeSigDenominator);
        length = std::max({ length, 30.0 * bar, 50.0 });
        if (playheadSeconds > length)
            length = playheadSeconds + 0.001;
        sceneLengthSeconds = length;
        view->setSceneSeconds(length);
        view->relayoutClips();
        if (ruler)
            ruler->update();
        if (auto* bar = dynamic_cast<ScrollExtendBar*>(scrollExtendBar))
            bar->refreshRange();
    }
    updateTimelineScrollBar();
}

void MainWindow::updateTimelineScrollBar()
{
    QScrollBar* h = timelineHorizontalBar();
    if (!h)
        return;
    if (timeline && timelineReady && engineReady && h->maximum() > h->minimum()) {
        h->setEnabled(true);
        return;
    }
    h->setEnabled(false);
    if (h->minimum() >= h->maximum()) {
        // An empty range is widened by one, so 0 to 0 becomes 0 to 1, with signals blocked so
        // nothing reacts as if the user had scrolled.
        const QSignalBlocker block(h);
        h->setRange(h->minimum(), h->minimum() + 1);
        h->setValue(h->minimum());
    }
}

void MainWindow::onTimelineScrollbarChanged(int)
{
    // The ruler draws at the timeline's own scroll value.
    if (ruler)
        ruler->update();
}

void MainWindow::onTimelineZoomChanged(int percent)
{
    if (timeline)
        timeline->setZoomPercent(percent);
}

// One step of an eased scroll; it does nothing unless smoothScrollActive is set, and clears that
// flag on arrival.
void MainWindow::smoothScrollStep()
{
    if (!smoothScrollActive)
        return;
    QScrollBar* bar = timelineVerticalBar();
    if (!timeline || !bar) {
        smoothScrollActive = false;
        return;
    }
    // Limited on every step, because the range can shrink while the scroll is under way.
    smoothScrollTarget = std::clamp(smoothScrollTarget, bar->minimum(), bar->maximum());
    // Seconds since the last step, at least 0.0001. A clock not yet running gives that minimum and
    // is started just below.
    const double dt = std::max(1e-4, smoothScrollClock.isValid() ? smoothScrollClock.restart() / 1000.0 : 1e-4);
    if (!smoothScrollClock.isValid())
        smoothScrollClock.start();
    // Covers a share of the remaining way that depends on the time passed, so the speed does not
    // hang on the frame rate. After 16 ms the share is 1 - exp(-0.016 / 0.045), about 0.3: 100
    // pixels away, it moves 30.
    smoothScrollPos += (1.0 - std::exp(-dt / 0.045)) * (smoothScrollTarget - smoothScrollPos);
    if (std::abs(smoothScrollTarget - smoothScrollPos) >= 0.5) {
        // The bar takes whole pixels while smoothScrollPos keeps the fraction, so small steps add
        // up instead of being rounded away.
        const int value = int(std::lround(smoothScrollPos));
        if (bar->value() != value)
            bar->setValue(value);
        return;
    }
    // Less than half a pixel is left, so it lands exactly on the target; the easing alone would
    // only come ever closer.
    smoothScrollPos = smoothScrollTarget;
    if (bar->value() != smoothScrollTarget)
        bar->setValue(smoothScrollTarget);
    smoothScrollActive = false;
}
