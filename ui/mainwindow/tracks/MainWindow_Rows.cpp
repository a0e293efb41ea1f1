// Folder and lane changes of the track rows, slid over the timeline and the
// track header list.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/tracks/RowChanges.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"
#include "ui/timeline/TrackTree.h"

#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// Items without this role read as 0 through toInt(), which is why lane ids must be above 0 and a
// track's header row is told apart by a plain "> 0" test.
constexpr int laneIdRole = 317; // a lane header row's lane id

// The list view's protected layout calls, reached through member pointers.
struct ListAccess : QListView
{
    using QListView::contentsSize;
    using QListView::updateEditorGeometries;
    using QListView::updateGeometries;
};

int rowsHeight(const MainWindow* window)
{
    // Without a timeline this is 0 both before and after a change, so the change reports no
    // difference.
    return window->timeline ? window->timeline->trackRows.totalHeight : 0;
}

/** The track's header row in the list, or -1. */
int headerRowOf(const MainWindow* window, int trackIndex)
{
    // The list also holds lane rows, so a track index is not a list row; the row is found by
    // comparing the item widgets with the track's header.
    QListWidget* list = window->trackHeaderList;
    if (!list || trackIndex < 0 || trackIndex >= window->trackHeaders.size() || !window->trackHeaders[trackIndex])
        return -1;
    for (int i = 0; i < list->count(); ++i)
        if (list->itemWidget(list->item(i)) == window->trackHeaders[trackIndex].data())
            return i;
    return -1;
}

/** The header list laid out again, its range with room below the last row. */
void relayoutWithScrollRange(QListWidget* list)
{
    list->doItemsLayout();
    QScrollBar* bar = list->verticalScrollBar();
    int max = 0;
    {
        // Signals stay blocked while the range passes through its in-between values, so listeners
        // don't scroll along with them.
        const QSignalBlocker block(bar);
        // The range grows first so the value is kept; it is clamped only below.
        (list->*&ListAccess::updateGeometries)();
        // The 62 extra pixels hold the button that placeAddTrackButton puts 10 below the contents
        // at a height of 28. With contents of 900 and a viewport of 400, max is 562; a value of
        // 700 first keeps a range up to 700.
        max = std::max(0, (list->*&ListAccess::contentsSize)().height() - list->viewport()->height() + 62);
        bar->setRange(0, std::max(max, bar->value()));
    }
    // Outside the blocker on purpose of order: a value beyond max is clamped here, 700 to 562 in
    // that case, and listeners hear of the final position.
    bar->setMaximum(max);
    {
        const QSignalBlocker block(list->horizontalScrollBar());
        list->horizontalScrollBar()->setRange(0, 0);
    }
    (list->*&ListAccess::updateEditorGeometries)();
}

/** The timeline's viewport and the header list's, split under the track's row. */
QList<rowanim::Target> slideTargets(MainWindow* window, int trackIndex)
{
    QList<rowanim::Target> targets;
    if (TimelineView* view = window->timeline) {
        QWidget* viewport = view;
        int scroll = 0;
        // The scroll offset counts only when both the viewport and its bar exist; otherwise the
        // timeline widget itself is the target, with no offset.
        if (QWidget* shown = window->timelineViewport(); shown && window->timelineVerticalBar()) {
            viewport = shown;
            scroll = window->timelineVerticalBar()->value();
        }
        int edge = 0;
        // A shown row splits at its lower edge, a hidden one at its top. Top 120, height 60 and
        // scroll 50 give 180 - 50 = 130. Without a row, or with the edge scrolled off above, the
        // split is at 0.
        if (const TimelineRows::Row* row = view->trackRows.trackRow(trackIndex))
            edge = row->hidden ? row->top : row->top + row->height;
        targets.append({ viewport, {}, std::max(0, edge - scroll) });
    }
    if (QListWidget* list = window->trackHeaderList) {
        const int row = headerRowOf(window, trackIndex);
        // visualItemRect is already in viewport coordinates, so no scroll is taken off.
        // QRect::bottom() is the last pixel inside, hence the + 1: y 40 and height 60 give 99,
        // then 100.
        const int bottom = row >= 0 ? list->visualItemRect(list->item(row)).bottom() + 1 : 0;
        targets.append({ list->viewport(), {}, std::max(0, bottom) });
    }
    return targets;
}

} // namespace

namespace rowanim {

// Changes the timeline first, because syncFolderHeaders reads the rows that result, then lays out
// the list, then places the button from the new contents height. Returns the change in total
// height: 600 down to 420 gives -180.
int FolderChange::operator()() const
{
    const int before = rowsHeight(window);
    if (TimelineView* view = window->timeline) {
        if (view->trackRows.hasGroupRow(trackIndex))
            view->setGroupCollapsed(trackIndex, collapsed);
        else
            view->setFolderCollapsed(trackIndex, collapsed);
    }
    window->syncFolderHeaders();
    if (window->trackHeaderList) {
        relayoutWithScrollRange(window->trackHeaderList);
        window->placeAddTrackButton(window->trackHeaderList);
    }
    return rowsHeight(window) - before;
}

// The lane must be switched in the timeline before syncAutomationHeaders, which adds and removes
// header items to match its rows. Returns the height difference as FolderChange does.
int LaneChange::operator()() const
{
    const int before = rowsHeight(window);
    if (window->timeline)
        window->timeline->setLaneVisible(trackIndex, visible);
    window->syncAutomationHeaders();
    if (window->trackHeaderList)
        window->trackHeaderList->doItemsLayout();
    return rowsHeight(window) - before;
}

} // namespace rowanim

void MainWindow::setTrackLanesVisible(int trackIndex, bool visible)
{
    // slideTargets is evaluated before run is entered, so the split positions belong to the layout
    // as it was before the change.
    rowanim::run(rowSlides, this, slideTargets(this, trackIndex), rowanim::LaneChange { this, trackIndex, visible });
}

void MainWindow::setTrackFolderCollapsed(int trackIndex, bool collapsed)
{
    rowanim::run(rowSlides, this, slideTargets(this, trackIndex), rowanim::FolderChange { this, trackIndex, collapsed });
}

void MainWindow::syncFolderHeaders()
{
    if (!trackHeaderList || !timeline)
        return;
    const TimelineRows& rows = timeline->trackRows;
    for (int i = 0; i < trackHeaderList->count(); ++i) {
        QListWidgetItem* item = trackHeaderList->item(i);
        const QWidget* widget = trackHeaderList->itemWidget(item);
        int track = -1;
        // The scan ends at the first match. An item without a widget leaves track at -1 and is
        // then tried as a lane row.
        for (int t = 0; t < trackHeaders.size() && widget && track < 0; ++t)
            if (trackHeaders[t].data() == widget)
                track = t;
        if (track >= 0) {
            // An item whose track has no row in the timeline keeps the visibility it had.
            if (const TimelineRows::Row* row = rows.trackRow(track))
                item->setHidden(row->hidden);
        } else if (const int laneId = item->data(laneIdRole).toInt(); laneId > 0) {
            if (const TimelineRows::Row* row = rows.laneRow(laneId))
                item->setHidden(row->hidden);
        }
    }
    // Each header's indent, kind and folder arrow, from the rows' kinds and owners.
    const QList<TimelineRows::Track>& tracks = rows.tracks;
    // There can be more headers than tracks, so an index out of range gives kind 0.
    auto kindOf = [&](int t) { return t >= 0 && t < tracks.size() ? tracks[t].kind : 0; };
    for (int t = 0; t < trackHeaders.size(); ++t) {
        TrackHeaderWidget* header = trackHeaders[t].data();
        if (!header)
            continue;
        int depth = 0;
        int at = t < tracks.size() ? tracks[t].parent : -1;
        // Climbs the parents and counts folders only: a take lane whose track sits in one folder
        // gets depth 1, not 2. The step limit ends the climb should the parents form a loop.
        for (int steps = 0; at >= 0 && at < tracks.size() && steps < 129; ++steps, at = tracks[at].parent)
            depth += tracks[at].kind == TimelineRows::Folder ? 1 : 0;
        header->setDepth(depth);
        header->setLaneKind(kindOf(t));
        bool holds = rows.hasGroupRow(t); // a take-lane group folds too
        // A track can fold when it has a take lane as a child, or is a folder with at least one
        // child that isn't TakenOut. An empty folder therefore counts as holding nothing.
        for (int c = 0; c < tracks.size() && !holds; ++c)
            holds = tracks[c].parent == t
                && (tracks[c].kind == TrackTree::TakeLane || (kindOf(t) == TimelineRows::Folder && tracks[c].kind != TrackTree::TakenOut));
        header->setFolderState(holds, t < tracks.size() && tracks[t].collapsed);
    }
}

void MainWindow::syncAutomationHeaders()
{
    if (!trackHeaderList || !timeline)
        return;
    const TimelineRows& rows = timeline->trackRows;
    // Header rows of lanes the timeline no longer has go.
    for (int i = trackHeaderList->count() - 1; i >= 0; --i) {
        // Goes from the last item down because takeItem shifts the rows behind it. takeItem also
        // hands over ownership, so the item is deleted here. Track headers read 0 and are passed
        // over.
        const int laneId = trackHeaderList->item(i)->data(laneIdRole).toInt();
        if (laneId > 0 && !rows.laneRow(laneId))
            delete trackHeaderList->takeItem(i);
    }
    for (const TimelineRows::Row& row : rows.rows) {
        if (row.kind != TimelineRows::LaneRow || row.laneId <= 0)
            continue;
        QListWidgetItem* found = nullptr;
        for (int i = 0; i < trackHeaderList->count() && !found; ++i)
            if (trackHeaderList->item(i)->data(laneIdRole).toInt() == row.laneId)
                found = trackHeaderList->item(i);
        if (!found) {
            // A new lane header goes under its track's header and lanes.
            int at = headerRowOf(this, row.track);
            // With no header for the track in the list there is no place to insert, so the lane is
            // left without an item in this pass.
            if (at < 0)
                continue;
            ++at;
            // Skips the lanes already there: with the header at row 4 and lanes at 5 and 6, the
            // new one goes in at 7.
            while (at < trackHeaderList->count() && trackHeaderList->item(at)->data(laneIdRole).toInt() > 0)
                ++at;
            found = new QListWidgetItem;
            found->setData(laneIdRole, row.laneId);
            found->setFlags(found->flags() & ~Qt::ItemIsSelectable);
            // The item has to be in the list before setItemWidget, which finds its place through
            // the list's index.
            trackHeaderList->insertItem(at, found);
            if (QWidget* header = automationLaneRow(row.laneId))
                trackHeaderList->setItemWidget(found, header);
        }
        // Done for old and new items alike, so the header keeps the height and visibility of its
        // timeline row.
        found->setSizeHint(QSize(180, row.height));
        found->setHidden(row.hidden);
    }
}

void MainWindow::placeAddTrackButton(QListView* headerList)
{
    // A list that has the button as its footer places it itself, and the geometry below is
    // skipped.
    if (auto* list = qobject_cast<TrackHeaderList*>(headerList); list && list->footer == addTrackButton) {
        list->placeFooter();
        return;
    }
    // The geometry is in the list's coordinates, so a button parented elsewhere is left alone.
    if (!headerList || !addTrackButton
        || (addTrackButton->parentWidget() != headerList && addTrackButton->parentWidget() != headerList->viewport()))
        return;
    const int contentsHeight = (headerList->*&ListAccess::contentsSize)().height();
    // Ten pixels below the last row, moving with the scroll: contents of 500 at scroll 120 give y
    // 390. A viewport 240 wide gives a width of 220, and it doesn't go below 40.
    const QRect geometry(10, contentsHeight - headerList->verticalScrollBar()->value() + 10,
                         std::max(40, headerList->viewport()->width() - 20), 28);
    if (addTrackButton->geometry() != geometry)
        addTrackButton->setGeometry(geometry);
}
