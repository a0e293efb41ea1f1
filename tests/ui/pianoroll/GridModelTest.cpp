// The grid's state: defaults, clamps of length, extent and zoom, the widget
// size limits, the hit test, snapping, ids and loading.
#include "GridTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace gridtest;

// A grid built with no view already has usable values. The pattern is 256 steps long, but the grid
// reaches four times as far, to 1024. Later tests that build a bare grid rely on the 24 px steps
// and 20 px rows.
TEST(GridModel, freshGridHoldsTheStartingValues)
{
    PianoRollGridWidget grid;
    EXPECT_DOUBLE_EQ(grid.pixelsPerStep(), 24.0);
    EXPECT_DOUBLE_EQ(grid.rowHeight(), 20.0);
    EXPECT_EQ(grid.lengthSteps(), 256);
    EXPECT_EQ(grid.gridExtent(), 1024);
    EXPECT_DOUBLE_EQ(grid.snap(), 1.0);
    EXPECT_DOUBLE_EQ(grid.lastLength(), 1.0);
    EXPECT_EQ(grid.lastVelocity(), 100);
    EXPECT_EQ(grid.tool(), PianoRollGridWidget::Draw);
}

TEST(GridModel, patternLengthAndExtentAreClamped)
{
    struct Case { int asked; int stored; int extent; };
    // The length is held between 16 and 4096 steps, and the extent is four times the stored
    // length, held between 512 and 8192. So 8 is stored as 16, whose 64 steps rise to 512; 300
    // gives 1200; 4096 would give 16384 and stops at 8192.
    const Case cases[] = {{8, 16, 512}, {16, 16, 512}, {300, 300, 1200}, {4096, 4096, 8192}, {5000, 4096, 8192}};
    for (const Case& c : cases) {
        PianoRollGridWidget grid;
        grid.setLengthSteps(c.asked);
        EXPECT_EQ(grid.lengthSteps(), c.stored) << c.asked;
        EXPECT_EQ(grid.gridExtent(), c.extent) << c.asked;
    }
}

TEST(GridModel, zoomIsClampedAndTheSmallestZoomFitsThePattern)
{
    Fixture f;
    f.grid->setZoom(200, 5);
    EXPECT_DOUBLE_EQ(f.grid->pixelsPerStep(), 120.0);
    EXPECT_DOUBLE_EQ(f.grid->rowHeight(), 10.0);
    f.grid->setZoom(24, 80);
    EXPECT_DOUBLE_EQ(f.grid->rowHeight(), 56.0);
    // No viewport: 0.1.
    EXPECT_DOUBLE_EQ(f.grid->minPixelsPerStep(), 0.1);
    // Setting this field tells the grid nothing, so the changed minimum shows that the viewport
    // width is asked from the view when the limit is worked out. At the minimum, 512 steps fill
    // the 1000 px, about 1.95 px a step, and the 0.5 asked for below is raised to it.
    f.view.viewport = 1000;
    EXPECT_DOUBLE_EQ(f.grid->minPixelsPerStep(), 1000.0 / 512.0);
    f.grid->setZoom(0.5, 20);
    EXPECT_DOUBLE_EQ(f.grid->pixelsPerStep(), 1000.0 / 512.0);
}

TEST(GridModel, widgetSizeStaysInsideTheLimits)
{
    struct Case { double pps; int extent; int viewport; int width; };
    // The width is zoom times extent, raised to at least 640 px or the viewport and cut at 300000
    // px. For example 0.05 * 8192 is about 410 and becomes 640, while 120 * 8192 is 983040 and is
    // cut.
    const Case cases[] = {
        {0.5, 8192, 0, 4096},     // 4096 px of steps
        {0.05, 8192, 0, 640},     // never narrower than 640
        {0.05, 8192, 900, 900},   // or than the viewport
        {120, 8192, 0, 300000},   // 2500 steps reach the limit
        {300000.0 / 8192, 8192, 0, 300000},
        {24, 1024, 0, 24576},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PianoRollGridWidget::contentWidthFor(c.pps, c.extent, c.viewport), c.width) << c.pps;
    EXPECT_EQ(PianoRollGridWidget::stepsShownFor(120, 8192), 2500);

    PianoRollGridWidget grid;
    struct Rows { double row; int height; };
    // The height is 128 rows, one for each pitch, times the row height: 128 * 56 = 7168.
    for (const Rows& r : {Rows {10, 1280}, Rows {20, 2560}, Rows {56, 7168}}) {
        grid.setZoom(24, r.row);
        EXPECT_EQ(grid.height(), r.height);
    }
}

TEST(GridModel, theLastStepOfALongPatternStaysReachableAtTheLargestZoom)
{
    PianoRollGridWidget grid;
    grid.setLengthSteps(4096); // extent 8192
    // The usual ceiling of 120 px a step would need 983040 px for 8192 steps, so the extent lowers
    // it to 300000 / 8192, about 36.6 px.
    grid.setZoom(200, 20);
    EXPECT_LE(grid.pixelsPerStep(), 300000.0 / 8192 + 1e-9);
    EXPECT_LE(grid.width(), 300000);
    // This note fills the last step of the extent, so its right edge lies on the widget's edge;
    // the small tolerance allows for rounding.
    const NoteData last = note(60, 8192 - 1, 1);
    EXPECT_LE(grid.noteRect(last).right(), grid.width() + 1e-6);
    EXPECT_EQ(PianoRollGridWidget::stepsShownFor(grid.pixelsPerStep(), grid.gridExtent()), 8192);
    // A short pattern keeps the full 120.
    grid.setLengthSteps(256);
    // The extent is back to 1024 steps, which need only 122880 px at 120.
    grid.setZoom(200, 20);
    EXPECT_DOUBLE_EQ(grid.pixelsPerStep(), 120.0);
    // Growing the pattern under a high zoom lowers the zoom with it.
    grid.setLengthSteps(4096);
    EXPECT_LE(grid.pixelsPerStep() * 8192, 300000.0 + 1e-6);
}

TEST(GridModel, cellsSnapsAndHits)
{
    PianoRollGridWidget grid;
    struct Cell { QPointF point; double step; int pitch; };
    // A point outside the grid goes to the nearest cell: y above the top gives pitch 127, y below
    // the last row gives pitch 0, and a far x gives the last 1/256 step before the extent. Inside,
    // 36 / 24 is step 1.5, and y 100 is row 5, pitch 122.
    const Cell cells[] = {{{36, 10}, 1.5, 127}, {{36, -30}, 1.5, 127}, {{0, 2560 + 50}, 0, 0},
                          {{1e7, 100}, 1024 - 1.0 / 256, 122}};
    for (const Cell& c : cells) {
        const auto [step, pitch] = grid.cellAt(c.point);
        EXPECT_DOUBLE_EQ(step, c.step);
        EXPECT_EQ(pitch, c.pitch);
    }
    struct Snap { double snap, phase, x, out; };
    // Snapping rounds down to a line shifted by the bar phase, and a snap of 0 leaves the step as
    // it is. With snap 1 and phase 0.5, 3.4 falls to 2.5. With snap 4 and phase 2, step 1 would
    // fall to -2 and is held at 0.
    const Snap snaps[] = {{1, 0, 3.9, 3}, {4, 0, 7.99, 4}, {1, 0.5, 3.4, 2.5}, {0, 0, 3.3, 3.3}, {0, 0, -1, 0},
                          {4, 2, 1, 0}};
    for (const Snap& s : snaps) {
        grid.setSnap(s.snap);
        grid.setBarPhase(s.phase);
        EXPECT_DOUBLE_EQ(grid.snapStep(s.x), s.out) << s.snap << " " << s.phase << " " << s.x;
    }
    grid.setSnap(1);
    grid.setBarPhase(0);
    // The later note wins; a zero-length note is 1/256 step, at least 2 px.
    grid.setNotes({note(60, 0, 4), note(60, 2, 4), note(62, 10, 0)});
    // Step 3 lies in both notes of pitch 60, and row 67 is 127 - 60; step 1 below lies in the
    // first note alone.
    EXPECT_EQ(grid.noteAt(QPointF(3 * 24, 67.5 * 20)), 1);
    EXPECT_EQ(grid.noteAt(QPointF(1 * 24, 67.5 * 20)), 0);
    EXPECT_DOUBLE_EQ(grid.noteRect(grid.notes()[2]).width(), 2.0);
    EXPECT_EQ(grid.noteAt(QPointF(10 * 24 + 1.5, 65.5 * 20)), 2);
    // Notes of a locked instrument are not hit.
    QList<NoteData> locked = {note(60, 0, 4)};
    locked[0].pluginId = 7;
    grid.setNotes(locked);
    grid.setLockedInstruments({7});
    EXPECT_EQ(grid.noteAt(QPointF(24, 67.5 * 20)), -1);
    // Instrument 7 is still locked here; showing all instruments makes its notes hittable again.
    grid.setShowAllInstruments(true);
    EXPECT_EQ(grid.noteAt(QPointF(24, 67.5 * 20)), 0);
}

TEST(GridModel, resizeZoneGrowsWithTheNoteUpToSevenPixels)
{
    PianoRollGridWidget grid;
    struct Case { double pps; double length; double offset; bool inside; };
    // Each pair probes both sides of the zone's edge, measured inward from the note's right end.
    const Case cases[] = {
        {5, 1, 2, true}, {5, 1, 2.5, false},     // 5 px note: 2 px
        {25, 4, 7, true}, {25, 4, 7.5, false},   // 100 px note: 7 px
        {24, 1.0 / 256, 1, true},                // 2 px note: 1 px
    };
    for (const Case& c : cases) {
        grid.setZoom(c.pps, 20);
        const NoteData n = note(60, 2, c.length);
        const double right = grid.noteRect(n).right();
        // The y of 10 lies in the top row, far from pitch 60, so the answer depends on x alone.
        EXPECT_EQ(grid.isInResizeZone(n, QPointF(right - c.offset, 10)), c.inside) << c.pps << " " << c.offset;
    }
}

TEST(GridModel, idsAreMadeUniqueAndLookedUpThroughTheIndex)
{
    PianoRollGridWidget grid;
    // The first note to use an id keeps it; an id of 0 or one already taken is replaced by a new
    // one.
    grid.setNotes({note(60, 0, 1, 100, 5), note(61, 1, 1, 100, 0), note(62, 2, 1, 100, 5)});
    const auto& n = grid.notes();
    EXPECT_EQ(n[0].id, 5);
    EXPECT_NE(n[1].id, 0);
    EXPECT_NE(n[2].id, 5);
    EXPECT_NE(n[1].id, n[2].id);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(grid.indexOfNote(n[i].id), i);
    EXPECT_EQ(grid.indexOfNote(0), -1);
    EXPECT_EQ(grid.indexOfNote(999), -1);

    // A duplicate of a selected id is selected too.
    grid.setSelection({5});
    grid.replaceNotes({note(60, 0, 1, 100, 5), note(62, 2, 1, 100, 5)});
    EXPECT_EQ(grid.selection().size(), 2);
}

TEST(GridModel, loadingKeepsOrClearsTheSelection)
{
    PianoRollGridWidget grid;
    // The spy listens before the first load, so the count of 1 below shows that neither that load
    // nor setting an equal selection sends the signal.
    QSignalSpy changed(&grid, &PianoRollGridWidget::noteSelectionChanged);
    grid.setNotes({note(60, 0, 1, 100, 1), note(62, 2, 1, 100, 2)});
    grid.setSelection({1, 2});
    grid.setSelection({1, 2});
    EXPECT_EQ(changed.count(), 1);
    // replaceNotes keeps the selected ids that still have a note and drops the rest, here 2.
    // setNotes below clears the selection even though note 1 is in the new list.
    grid.replaceNotes({note(60, 0, 1, 100, 1)});
    EXPECT_EQ(grid.selection(), QSet<int>({1}));
    EXPECT_EQ(changed.count(), 2);
    grid.setNotes({note(60, 0, 1, 100, 1)});
    EXPECT_TRUE(grid.selection().isEmpty());
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(grid.selectionRect().isNull());
    grid.selectAll();
    EXPECT_EQ(grid.selectionRect(), grid.noteRect(grid.notes()[0]).adjusted(-3, -3, 3, 3));
}
