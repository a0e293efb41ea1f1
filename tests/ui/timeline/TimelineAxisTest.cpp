// The timeline's time axis and track API: seconds per pixel from tempo and
// zoom, the snap grid, track count and row height limits, grouping and the
// Ctrl+wheel zoom around the pointer.
#include "TimelineTestSupport.h"

#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineScrollExtendBar.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

using tltest::Fixture;

namespace {

// Drives a timeline view through its public calls and through wheel events, then compares the
// resulting times, pixels, counts and signals with worked numbers. Metre and row height are shared
// by every view in the process, so tests that change them hold a guard whose destructor restores
// 4/4 and 72 px, even when a failed assertion leaves the test early. The tests of playback
// following replace the view's clock with a counter and call the glide tick by hand, so that their
// timing does not depend on the machine.
struct MetreGuard
{
    ~MetreGuard()
    {
        timeline::songNumerator() = 4;
        timeline::songDenominator() = 4;
        timeline::trackRowHeight() = 72;
    }
};

} // namespace

// At zoom 1 a beat is 25 px wide, so 120 BPM gives 0.5 / 25 = 0.02 s per pixel. Tempos of zero or
// below become 120. A tempo of 1500 is stored as given, but the axis works with at most 999.
TEST(TimelineAxis, SecondsPerPixelFollowTempoAndZoom)
{
    struct Case {
        double tempo;
        double storedTempo;
        double spp;
    };
    for (const Case c : { Case { 0.0, 120.0, 0.02 }, { 60.0, 60.0, 0.04 }, { 1500.0, 1500.0, 60.0 / 999.0 / 25.0 },
                          { -3.0, 120.0, 0.02 } }) {
        Fixture f;
        f.view->setTempo(c.tempo);
        EXPECT_EQ(f.view->tempoBpm(), c.storedTempo) << c.tempo;
        EXPECT_NEAR(f.view->secondsPerPixel(), c.spp, 1e-12) << c.tempo;
    }
    Fixture f;
    EXPECT_EQ(f.view->xForSeconds(-5), 0.0);
    EXPECT_EQ(f.view->secondsForX(-10), 0.0);
    // A percentage is limited at both ends: 1000 % stops at a factor of 8, and 0 % cannot go below
    // the view's own minimum. A percentage that is not a number falls back to 100 %.
    f.view->setZoomPercent(1000);
    EXPECT_DOUBLE_EQ(f.view->zoomFactor(), 8.0);
    f.view->zoomToPercent(std::nan(""), -1);
    EXPECT_DOUBLE_EQ(f.view->zoomFactor(), 1.0);
    f.view->setZoomPercent(0);
    EXPECT_GE(f.view->zoomFactor(), f.view->minimumZoomFactor(0));
}

TEST(TimelineAxis, SnappingFollowsTheGridOfTheBar)
{
    MetreGuard guard;
    Fixture f;
    f.view->setSnapDivision(1); // Beat
    struct Case {
        double seconds, snapped;
    };
    // A beat lasts 0.5 s. 1.3 s is 2.6 beats and goes to beat 3; 1.25 s lies exactly halfway and
    // goes to the earlier line at 1.0 s. Times before zero snap to zero.
    for (const Case c : { Case { 1.3, 1.5 }, { 1.25, 1.0 }, { 0.1, 0.0 }, { -2.0, 0.0 }, { 2.0, 2.0 } })
        EXPECT_NEAR(f.view->snapSeconds(c.seconds), c.snapped, 1e-9) << c.seconds;
    f.view->setSnapEnabled(false);
    EXPECT_EQ(f.view->snapSeconds(1.3), 1.3);
    f.view->setSnapEnabled(true);

    // Beat cells of 12.5 px at zoom 0.5 widen to two beats.
    f.view->setZoomPercent(50);
    ASSERT_DOUBLE_EQ(f.view->zoomFactor(), 0.5);
    EXPECT_DOUBLE_EQ(f.view->gridFor(f.view->meterMap().barBounds(0)).cellBeats, 2.0);
    EXPECT_NEAR(f.view->gridStepSeconds(), 1.0, 1e-12);

    // In 3/4 at 8 px a beat, two beats do not divide the bar: the grid takes whole bars.
    timeline::songNumerator() = 3;
    Fixture g;
    g.view->setSnapDivision(1);
    g.view->setZoomPercent(32);
    // The numerator is a shared value outside the view, so the maps are rebuilt before the grid is
    // read. The assertion on 3 beats confirms that the metre map has taken it.
    g.view->rebuildTempoAndMetreMaps();
    ASSERT_DOUBLE_EQ(g.view->meterMap().barBounds(0).lengthBeats, 3.0);
    const TimelineView::Grid grid = g.view->gridFor(g.view->meterMap().barBounds(0));
    EXPECT_DOUBLE_EQ(grid.cellBeats, 3.0);
    EXPECT_EQ(grid.barsPerCell, 1);
    EXPECT_NEAR(g.view->snapSeconds(2.0), 1.5, 1e-9) << "the nearer bar line of 0, 1.5 and 3 s";
}

// Counts are held between 1 and 128 and heights between 44 and 176 px, and the track tree must
// keep the same count as the view. A clip on track 9 needs tracks 0 to 9, so asking for 3 leaves
// 10.
TEST(TimelineAxis, TrackCountAndRowHeightStayInTheirLimits)
{
    MetreGuard guard;
    Fixture f;
    EXPECT_EQ(f.view->trackCount(), 16);
    EXPECT_EQ(f.view->trackRows.rows.size(), 16);
    struct Case {
        int asked, got;
    };
    for (const Case c : { Case { 200, 128 }, { 0, 1 }, { -4, 1 }, { 20, 20 } }) {
        f.view->setTrackCount(c.asked);
        EXPECT_EQ(f.view->trackCount(), c.got) << c.asked;
        EXPECT_EQ(f.view->tree.count(), c.got) << c.asked;
    }
    f.add(0.0, 1.0, 9);
    f.view->setTrackCount(3);
    EXPECT_EQ(f.view->trackCount(), 10) << "never below a clip's track";

    QSignalSpy heights(f.view.get(), &TimelineView::trackHeightChanged);
    for (const Case c : { Case { 30, 44 }, { 500, 176 }, { 90, 90 } }) {
        EXPECT_TRUE(f.view->setTrackHeight(c.asked));
        EXPECT_EQ(TimelineView::sharedTrackHeight(), c.got);
        EXPECT_EQ(f.view->trackRows.rows.first().height, c.got);
    }
    // Setting the height it already has is refused and sends no signal, hence three signals for
    // four calls. A clip is 2 px lower than its row.
    EXPECT_FALSE(f.view->setTrackHeight(90)) << "the current height";
    EXPECT_EQ(heights.count(), 3);
    EXPECT_EQ(f.view->clipItems().first()->clipRect().height(), 90 - 2) << "clips follow the row height";
}

// A group needs at least two tracks that can be grouped, and a VCA does not count. A refused group
// returns -1 and must not have asked the host for a new track.
TEST(TimelineAxis, GroupingTracksMakesAFolderBeforeTheFirstInDisplayOrder)
{
    Fixture f;
    QSignalSpy hierarchy(f.view.get(), &TimelineView::trackHierarchyChanged);
    EXPECT_EQ(f.view->groupTracks({ 3 }), -1);
    EXPECT_TRUE(f.view->setTrackKind(5, TrackTree::Vca));
    EXPECT_FALSE(f.view->setTrackKind(5, TrackTree::Vca)) << "the kind it has";
    EXPECT_EQ(f.view->groupTracks({ 3, 5 }), -1) << "one of two is a VCA";
    EXPECT_EQ(f.host.tracksAdded, 0);

    const int folder = f.view->groupTracks({ 3, 1 });
    // The 16 tracks use indices 0 to 15, so the new folder gets index 16. Its place on screen
    // comes from the display order instead, where it stands directly before track 1, although
    // track 3 was named first.
    ASSERT_EQ(folder, 16);
    EXPECT_EQ(f.view->tree.kind(folder), TrackTree::Folder);
    EXPECT_EQ(f.view->tree.parent(1), folder);
    EXPECT_EQ(f.view->tree.parent(3), folder);
    const QList<int> order = f.view->tree.displayOrder;
    EXPECT_EQ(order.indexOf(folder) + 1, order.indexOf(1));
    EXPECT_EQ(f.view->trackRows.rows[f.view->trackRows.rowOfTrack[1]].depth, 1);
    // Five calls have been made so far and two of them changed something, which matches the two
    // signals.
    EXPECT_EQ(hierarchy.count(), 2);
    EXPECT_FALSE(f.view->moveTrackIntoFolder(1, folder)) << "already there";
    EXPECT_TRUE(f.view->moveTrackToTopLevel(1));
}

// With the bar at 300, the pointer is over (300 + 200) * 0.02 = 10 s. One wheel step makes the
// zoom 1.25 and a pixel 0.016 s, so 10 s moves to 625 px and the bar to 425. The bar holds whole
// pixels, hence the tolerance of one.
TEST(TimelineAxis, CtrlWheelZoomKeepsTheTimeUnderThePointer)
{
    Fixture f;
    f.view->show();
    f.view->setZoomPercent(100);
    f.view->horizontalScrollBar()->setValue(300);
    const double px = 200.0;
    const double before = (f.view->horizontalScrollBar()->value() + px) * f.view->secondsPerPixel();
    QWheelEvent up(QPointF(px, 50), f.view->mapToGlobal(QPointF(px, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.view->viewport(), &up);
    EXPECT_NEAR(f.view->zoomFactor(), 1.25, 1e-9);
    const double after = (f.view->horizontalScrollBar()->value() + px) * f.view->secondsPerPixel();
    EXPECT_NEAR(after, before, f.view->secondsPerPixel()) << "within a pixel";

    // Without Control the wheel leaves the zoom alone.
    QWheelEvent plain(QPointF(px, 50), f.view->mapToGlobal(QPointF(px, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.view->viewport(), &plain);
    EXPECT_NEAR(f.view->zoomFactor(), 1.25, 1e-9);
}

// A position past the right edge seeks to the end of the scene and one left of it to zero. Both
// seeks still report a move.
TEST(TimelineAxis, SeekingStaysInsideTheScene)
{
    Fixture f;
    QSignalSpy moved(f.view.get(), &TimelineView::playheadMoved);
    const double width = f.view->scene()->sceneRect().width();
    f.view->seekToX(width + 500, false, false, false);
    EXPECT_NEAR(f.view->playheadSeconds(), width * f.view->secondsPerPixel(), 1e-9);
    f.view->seekToX(-40, false, false, false);
    EXPECT_EQ(f.view->playheadSeconds(), 0.0);
    ASSERT_EQ(moved.count(), 2);
    EXPECT_FALSE(moved.last().at(1).toBool());
}

namespace {

// Sends one wheel step with Control held, straight to the viewport. The event is handled before
// this returns, so the caller can read the new zoom at once; a positive delta zooms in.
void ctrlWheel(TimelineView& view, double px, int delta)
{
    QWheelEvent e(QPointF(px, 50), view.mapToGlobal(QPointF(px, 50)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &e);
}

/** A shown view following a playhead at 700 px whose glide has run a few ticks. */
struct FollowedView
{
    Fixture f;
    qint64 now = 1000000;
    QScrollBar* bar = nullptr;

    FollowedView()
    {
        f.view->resize(820, 400);
        f.view->show();
        f.view->setSceneSeconds(600.0);
        f.view->refreshScene();
        bar = f.view->horizontalScrollBar();
        bar->setValue(0);
        f.view->setFollowPlayback(true);
        // The fake clock goes in before the first tick. It captures this struct, so a FollowedView
        // must not be copied or moved.
        f.view->follow.nowMs = [this] { return now; };
        f.view->setPlayheadSeconds(700.0);
        for (int i = 0; i < 4; ++i) {
            f.view->followPlayhead();
            // The clock moves after the tick, so it ends 17 ms past the last one and the glide
            // still counts as running.
            now += 17;
        }
    }
    /** The playhead line's x on screen. */
    double screenX() const { return f.view->playheadLineSeconds() / f.view->secondsPerPixel() - bar->value(); }
};

} // namespace

// While the glide runs, a zoom must keep the playhead line at the glide's x and move the scroll
// bar to suit: the new value is the playhead's pixel minus that x, rounded and held inside the
// bar's range.
TEST(TimelineAxis, AZoomKeepsAFollowedPlayheadWhereItsGlideHoldsIt)
{
    FollowedView v;
    const double pinned = v.f.view->follow.followX;
    ASSERT_GT(pinned, 420.0);
    ASSERT_LT(pinned, 700.0);
    ASSERT_NEAR(v.screenX(), pinned, 1.0);

    // Ctrl+wheel around a pointer far from the playhead: the playhead, not the pointer's time, stays.
    ctrlWheel(*v.f.view, 100.0, 120);
    ASSERT_NEAR(v.f.view->zoomFactor(), 1.25, 1e-9);
    const double p = v.f.view->playheadSeconds() / v.f.view->secondsPerPixel();
    EXPECT_EQ(v.bar->value(), std::clamp(int(std::lround(p - pinned)), v.bar->minimum(), v.bar->maximum()));
    EXPECT_NEAR(v.screenX(), pinned, 1.0);
    // The zoom has to store its own scale and scroll value in the follow state. The next tick
    // compares against them, and old values would look like a scroll by hand and put following on
    // hold.
    EXPECT_DOUBLE_EQ(v.f.view->follow.lastSecondsPerPixel, v.f.view->secondsPerPixel());
    EXPECT_EQ(v.f.view->follow.lastScrollValue, v.bar->value());
    // The next glide tick does not take the zoom for a hand scroll.
    v.f.view->followPlayhead();
    EXPECT_EQ(v.f.view->follow.holdUntilMs, 0);
    EXPECT_GE(v.f.view->follow.followX, 410.0);

    // The song-map bar's zoom pins it too, whatever start it asked for.
    TimelineScrollExtendBar seek;
    seek.resize(400, 22);
    seek.setTimelineView(v.f.view.get());
    // One more tick keeps the glide fresh and gives the x to compare with. The bar then asks for a
    // start at 0 s, which following overrides.
    v.now += 17;
    v.f.view->followPlayhead();
    const double before = v.f.view->follow.followX;
    seek.applyView(8.0, 0.0);
    EXPECT_NEAR(v.screenX(), before, 1.0);
    EXPECT_GT(v.bar->value(), 0);
}

// Pinning applies only while the glide is live. A scroll by hand puts it on hold, and a gap of 17
// + 300 = 317 ms since the last tick makes it stale. In both cases the zoom goes back to holding
// the time under the pointer.
TEST(TimelineAxis, AZoomAfterAHandScrollOrAStaleGlideKeepsTheTimeUnderThePointer)
{
    for (const bool handScroll : { true, false }) {
        FollowedView v;
        if (handScroll) {
            v.bar->setValue(900);
            // The tick is what notices that the bar moved without the glide, and it sets the hold
            // time.
            v.f.view->followPlayhead();
            ASSERT_GT(v.f.view->follow.holdUntilMs, v.now);
        } else {
            v.now += 300; // no tick for longer than the glide's 250 ms
        }
        const double px = 200.0;
        const double under = (v.bar->value() + px) * v.f.view->secondsPerPixel();
        ctrlWheel(*v.f.view, px, 120);
        ASSERT_NEAR(v.f.view->zoomFactor(), 1.25, 1e-9);
        EXPECT_NEAR((v.bar->value() + px) * v.f.view->secondsPerPixel(), under, v.f.view->secondsPerPixel())
            << (handScroll ? "hand scroll" : "stale glide");
    }
}
