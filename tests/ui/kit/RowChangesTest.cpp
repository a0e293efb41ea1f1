// Row slides in the main window: a folder closing and a track's lanes showing
// slide the timeline and the header list, then leave the new layout.
#include "MotionTestSupport.h"

#include "ui/kit/RowSlides.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QScrollArea>

namespace {

using Row = TimelineRows::Row;

/** A folder (0) holding tracks 1 and 2, track 3 with two automation lanes
    (ids 11, 12, hidden), track 4 with a take-lane group; rows of 60, lanes of 40. */
struct RowsWindow
{
    MainWindow window;
    TimelineView* view = new TimelineView;

    RowsWindow()
    {
        window.resize(1200, 800);
        window.show();
        window.timelineScroll->setWidget(view);
        view->resize(900, 600);
        window.timeline = view;
        TimelineRows& rows = view->trackRows;
        rows.tracks = { { TimelineRows::Folder, -1 }, { 0, 0 }, { 0, 0 }, { 0, -1 }, { 0, -1 } };
        rows.rows = { { TimelineRows::TrackRow, 0 }, { TimelineRows::TrackRow, 1 }, { TimelineRows::TrackRow, 2 }, { TimelineRows::TrackRow, 3 },
                      { TimelineRows::LaneRow, 3, 11, 40 }, { TimelineRows::LaneRow, 3, 12, 40 }, { TimelineRows::TrackRow, 4 },
                      { TimelineRows::GroupRow, 4, 0, 50 } };
        for (int t = 0; t < rows.tracks.size(); ++t) {
            auto* header = new TrackHeaderWidget;
            auto* item = new QListWidgetItem(window.trackHeaderList);
            item->setSizeHint(QSize(160, 60));
            window.trackHeaderList->setItemWidget(item, header);
            window.trackHeaders.append(header);
        }
        view->relayoutRows();
        window.syncAutomationHeaders();
        window.syncFolderHeaders();
    }

    /** The header list's lane rows: lane id and hidden flag, in list order. */
    QList<QPair<int, bool>> laneHeaders() const
    {
        QList<QPair<int, bool>> out;
        for (int i = 0; i < window.trackHeaderList->count(); ++i)
            if (const int id = window.trackHeaderList->item(i)->data(317).toInt(); id > 0)
                out.append({ id, window.trackHeaderList->item(i)->isHidden() });
        return out;
    }

    QListWidgetItem* headerItem(int track) const
    {
        for (int i = 0; i < window.trackHeaderList->count(); ++i)
            if (window.trackHeaderList->itemWidget(window.trackHeaderList->item(i)) == window.trackHeaders[track].data())
                return window.trackHeaderList->item(i);
        return nullptr;
    }

    /** Runs the slide to its end and lets the overlays go. */
    void finishSlide()
    {
        ASSERT_TRUE(window.rowSlides.animation);
        const QList<QPointer<rowanim::SlideOverlay>> overlays = window.rowSlides.overlays;
        window.rowSlides.animation->setCurrentTime(150);
        EXPECT_TRUE(window.rowSlides.overlays.isEmpty());
        EXPECT_FALSE(window.rowSlides.animation);
        for (const QPointer<rowanim::SlideOverlay>& overlay : overlays)
            EXPECT_TRUE(overlay.isNull() || overlay->isHidden()); // hidden now, deleted later
    }
};

} // namespace

TEST(RowChanges, AFolderClosingSlidesTheRowsBelowUpAndHidesItsTracks)
{
    RowsWindow f;
    EXPECT_EQ(f.view->trackRows.totalHeight, 5 * 60 + 50);
    EXPECT_TRUE(f.window.trackHeaders[0]->folder);
    EXPECT_FALSE(f.window.trackHeaders[3]->folder);
    EXPECT_TRUE(f.window.trackHeaders[4]->folder); // its take-lane group folds

    f.window.setTrackFolderCollapsed(0, true);
    ASSERT_EQ(f.window.rowSlides.overlays.size(), 2); // the timeline and the header list
    EXPECT_EQ(f.window.rowSlides.animation->duration(), 150);
    for (const QPointer<rowanim::SlideOverlay>& overlay : f.window.rowSlides.overlays) {
        EXPECT_EQ(overlay->shift, -120);
        EXPECT_EQ(overlay->splitY, 60); // under the folder's own row
    }
    f.window.rowSlides.animation->setCurrentTime(75);
    const double half = f.window.rowSlides.overlays.first()->progress;
    EXPECT_GT(half, 0.0);
    EXPECT_LT(half, 1.0);
    kittest::save(f.window.rowSlides.overlays.first()->grab(), QStringLiteral("rowslide-folder-mid.png"));
    f.finishSlide();

    // The new layout: the two tracks inside are hidden in both columns.
    EXPECT_EQ(f.view->trackRows.totalHeight, 3 * 60 + 50);
    EXPECT_TRUE(f.view->trackRows.trackRow(1)->hidden);
    EXPECT_TRUE(f.view->trackRows.trackRow(2)->hidden);
    EXPECT_EQ(f.view->trackRows.trackRow(3)->top, 60);
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(f.headerItem(t)->isHidden(), t == 1 || t == 2) << t;
    EXPECT_TRUE(f.window.trackHeaders[0]->folderCollapsed);
    kittest::save(f.window.timelineScroll->viewport()->grab(), QStringLiteral("rowslide-folder-end.png"));

    // Closing it again, or closing a plain track, changes nothing and slides nothing.
    f.window.setTrackFolderCollapsed(0, true);
    f.window.setTrackFolderCollapsed(3, true);
    EXPECT_TRUE(f.window.rowSlides.overlays.isEmpty());
    EXPECT_EQ(f.view->trackRows.totalHeight, 3 * 60 + 50);

    // A track with a take-lane group folds the group instead.
    f.window.setTrackFolderCollapsed(4, true);
    EXPECT_EQ(f.window.rowSlides.overlays.size(), 2);
    f.finishSlide();
    EXPECT_EQ(f.view->trackRows.totalHeight, 3 * 60);
    EXPECT_TRUE(f.window.trackHeaders[4]->folderCollapsed);
}

TEST(RowChanges, ShowingATracksLanesSlidesTheRowsBelowDownAndShowsTheirHeaders)
{
    RowsWindow f;
    const QList<QPair<int, bool>> hidden = { { 11, true }, { 12, true } };
    EXPECT_EQ(f.laneHeaders(), hidden);
    // The lane headers sit under their track's header.
    EXPECT_EQ(f.window.trackHeaderList->item(4)->data(317).toInt(), 11);

    f.window.setTrackLanesVisible(3, true);
    ASSERT_EQ(f.window.rowSlides.overlays.size(), 2);
    EXPECT_EQ(f.window.rowSlides.overlays[0]->shift, 80);
    EXPECT_EQ(f.window.rowSlides.overlays[0]->splitY, 4 * 60); // the bottom of track 3's row
    EXPECT_EQ(f.window.rowSlides.overlays[1]->splitY, 4 * 60);
    f.window.rowSlides.animation->setCurrentTime(75);
    kittest::save(f.window.rowSlides.overlays.first()->grab(), QStringLiteral("rowslide-lanes-mid.png"));
    f.finishSlide();

    const QList<QPair<int, bool>> shown = { { 11, false }, { 12, false } };
    EXPECT_EQ(f.laneHeaders(), shown);
    EXPECT_EQ(f.view->trackRows.totalHeight, 5 * 60 + 50 + 80);
    EXPECT_EQ(f.view->trackRows.trackRow(4)->top, 4 * 60 + 80);

    // Hiding them slides back up; a lane the timeline dropped loses its header.
    f.window.setTrackLanesVisible(3, false);
    EXPECT_EQ(f.window.rowSlides.overlays[0]->shift, -80);
    f.finishSlide();
    f.view->trackRows.rows.removeAt(5);
    f.view->relayoutRows();
    f.window.syncAutomationHeaders();
    const QList<QPair<int, bool>> one = { { 11, true } };
    EXPECT_EQ(f.laneHeaders(), one);
}
