// Take lanes in the track header list: the list in the timeline's row order,
// default lane names after the owner track, and the header selection that a
// click with Ctrl or Shift makes.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/header/HeaderRowOrder.h"

#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"
#include "ui/timeline/TrackTree.h"

#include <QGraphicsScene>
#include <QListWidget>

#include <algorithm>

namespace {

// Keeps the track header list in step with the timeline: rows take the timeline's order, take
// lanes without a name of their own get one from their owner track, and a click on a header
// becomes a list selection. A track row is known by the header widget set on its item, a lane row
// by an id above zero stored under this role. Selection lives in the list items, and its last step
// copies it to the header widgets.
constexpr int laneIdRole = 317; // a lane header row's lane id: a sub row

bool subRow(const QListWidgetItem* item) { return item && item->data(laneIdRole).toInt() > 0; }

} // namespace

namespace headerrows {

// Gathers the matching items in the timeline's order first and moves them afterwards, so the
// search never runs over a list that is changing. Items that match no timeline row end up behind
// the matched ones.
void followTimelineOrder(MainWindow& w)
{
    QListWidget* list = w.trackHeaderList;
    if (!list || !w.timeline)
        return;
    QList<QListWidgetItem*> wanted;
    for (const TimelineRows::Row& row : w.timeline->trackRows.rows) {
        QListWidgetItem* found = nullptr;
        for (int i = 0; i < list->count() && !found; ++i) {
            QListWidgetItem* item = list->item(i);
            if (row.kind == TimelineRows::TrackRow) {
                if (!subRow(item) && row.track >= 0 && row.track < w.trackHeaders.size() && w.trackHeaders[row.track]
                    && list->itemWidget(item) == w.trackHeaders[row.track].data())
                    found = item;
            } else if (row.kind == TimelineRows::LaneRow && row.laneId > 0 && item->data(laneIdRole).toInt() == row.laneId) {
                found = item;
            }
        }
        // An item found for two rows keeps its first place, as it can stand at one index only.
        if (found && !wanted.contains(found))
            wanted.append(found);
    }
    // Moved through the model, so the items keep their widgets.
    QAbstractItemModel* model = list->model();
    // Places before this index are already settled, so a row only ever moves up. With A, B, C in
    // the list and B, A, C wanted, B goes from 1 to 0, and A and C are then in place.
    for (int at = 0; at < wanted.size(); ++at) {
        const int from = list->row(wanted[at]);
        if (from != at && from >= 0)
            model->moveRow(QModelIndex(), from, QModelIndex(), at);
    }
}

} // namespace headerrows

void MainWindow::nameTakeLaneHeaders()
{
    if (!timeline || !trackHeaderList)
        return;
    const TrackTree& tree = timeline->tree;
    for (int u = 0; u < trackHeaders.size(); ++u) {
        TrackHeaderWidget* header = trackHeaders[u].data();
        const int owner = tree.parent(u);
        if (!header || tree.kind(u) != TrackTree::TakeLane || owner < 0)
            continue;
        const QString saved = header->displayName().trimmed();
        // A lane at index 3 that is still called "Track 4" counts as unnamed.
        if (!saved.isEmpty() && saved != QStringLiteral("Track %1").arg(u + 1))
            continue; // the user's own name stays
        const int place = int(tree.takeLanesOf(owner).indexOf(u));
        if (place < 0)
            continue;
        QString base = owner < trackHeaders.size() && trackHeaders[owner] ? trackHeaders[owner]->displayName().trimmed()
                                                                          : QString();
        if (base.isEmpty())
            base = QStringLiteral("Track %1").arg(owner + 1);
        // The second take lane of an unnamed owner at index 1 becomes "Track 2 - Take 2".
        const QString name = QStringLiteral("%1 - Take %2").arg(base).arg(place + 1);
        header->setName(name);
        for (int i = 0; i < trackHeaderList->count(); ++i)
            if (trackHeaderList->itemWidget(trackHeaderList->item(i)) == header)
                trackHeaderList->item(i)->setText(name);
    }
}

void MainWindow::selectTrackRow(int track, Qt::KeyboardModifiers modifiers)
{
    QListWidget* list = trackHeaderList;
    if (!list || track < 0 || track >= trackHeaders.size() || !trackHeaders[track])
        return;
    int row = -1;
    for (int i = 0; i < list->count() && row < 0; ++i)
        if (!subRow(list->item(i)) && list->itemWidget(list->item(i)) == trackHeaders[track].data())
            row = i;
    if (row < 0)
        return;
    if (activeWorkflow && activeWorkflow() == 2 && timeline && timeline->scene())
        timeline->scene()->clearSelection();
    if (modifiers & Qt::ControlModifier) {
        list->item(row)->setSelected(!list->item(row)->isSelected());
        // The anchor is a row number, not a track. Plain and Ctrl clicks move it; a Shift click
        // leaves it, so the next Shift click stretches from the same row.
        headerShiftAnchor = row;
    } else if ((modifiers & Qt::ShiftModifier) && headerShiftAnchor >= 0) {
        list->clearSelection();
        // The anchor may date from when the list was longer, so the end is capped: anchor 7, row 2
        // and five rows select 2 to 4.
        const int from = std::min(headerShiftAnchor, row), to = std::min(std::max(headerShiftAnchor, row), list->count() - 1);
        for (int i = from; i <= to; ++i)
            if (!subRow(list->item(i)))
                list->item(i)->setSelected(true);
    } else {
        list->clearSelection();
        list->item(row)->setSelected(true);
        headerShiftAnchor = row;
    }
    syncHeaderSelection();
}

void MainWindow::syncHeaderSelection()
{
    if (!trackHeaderList)
        return;
    for (int i = 0; i < trackHeaderList->count(); ++i) {
        QListWidgetItem* item = trackHeaderList->item(i);
        // Rows whose widget is not a track header, such as lane rows, give null here and are
        // skipped.
        if (auto* header = qobject_cast<TrackHeaderWidget*>(trackHeaderList->itemWidget(item)))
            header->setSelected(item->isSelected());
    }
}
