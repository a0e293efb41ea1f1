#include "ui/timeline/TimelineView.h"

#include <QPainter>

TimelineView::TimelineView(QWidget* parent)
    : QWidget(parent)
{
}

void TimelineView::setLaneVisible(int trackIndex, bool visible)
{
    if (trackIndex < 0 || trackIndex >= trackRows.tracks.size())
        return;
    trackRows.tracks[trackIndex].lanesVisible = visible;
    relayoutRows();
}

void TimelineView::setFolderCollapsed(int trackIndex, bool collapsed)
{
    if (trackIndex < 0 || trackIndex >= trackRows.tracks.size())
        return;
    TimelineRows::Track& track = trackRows.tracks[trackIndex];
    if (track.kind != TimelineRows::Folder || track.collapsed == collapsed)
        return;
    track.collapsed = collapsed;
    relayoutRows();
    emit trackVisibilityChanged();
}

void TimelineView::setGroupCollapsed(int trackIndex, bool collapsed)
{
    if (!trackRows.hasGroupRow(trackIndex) || trackIndex >= trackRows.tracks.size()
        || trackRows.tracks[trackIndex].collapsed == collapsed)
        return;
    trackRows.tracks[trackIndex].collapsed = collapsed;
    relayoutRows();
    emit trackVisibilityChanged();
}

void TimelineView::relayoutRows()
{
    trackRows.layout();
    setMinimumHeight(trackRows.totalHeight);
    if (height() < trackRows.totalHeight)
        resize(width(), trackRows.totalHeight);
    update();
}

void TimelineView::paintEvent(QPaintEvent*)
{
    // Row bands only, so the rows' layout shows.
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    for (const TimelineRows::Row& row : trackRows.rows) {
        if (row.hidden)
            continue;
        const QColor band = QColor::fromHsv((row.track * 53) % 360, row.kind == TimelineRows::TrackRow ? 110 : 50, 190);
        p.fillRect(0, row.top, width(), row.height - 1, band);
    }
}
