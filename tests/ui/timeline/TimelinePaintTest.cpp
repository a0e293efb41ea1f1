// The timeline's picture, read back from offscreen renders: grid columns,
// folder summaries, wallpaper caching, hints, the zoom snapshot, the undo
// flash, automation lanes and their drawing, and the screenshots.
#include "TimelineTestSupport.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/ClipItem.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tltest::Fixture;

// The palette is looked up on each call rather than kept, so an expected colour follows whatever
// palette is current at that moment.
QColor role(PaletteRole r) { return currentPalette()[r]; }

/** c painted over base, as fillRect blends it. */
QColor over(const QColor& base, const QColor& c)
{
    // The pixel has the same RGB32 format that shot() returns, so a translucent colour is blended
    // and rounded here much as it is in the render it is compared with.
    QImage img(1, 1, QImage::Format_RGB32);
    img.fill(base);
    QPainter p(&img);
    p.fillRect(0, 0, 1, 1, c);
    p.end();
    return img.pixelColor(0, 0);
}

QImage shot(TimelineView& view)
{
    // Pending layout, scroll and paint events are handled before the grab, otherwise the picture
    // could show the state before the last change. Only the viewport is grabbed, so pixel
    // coordinates start at its top left corner, without scroll bars.
    QApplication::processEvents();
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

/** Restores the song metre the grid cases change. */
struct MetreGuard
{
    // The metre is shared state that outlives the view. The guard puts back 4/4 rather than the
    // values it found, and as a destructor it also runs when an ASSERT leaves the test early.
    ~MetreGuard()
    {
        timeline::songNumerator() = 4;
        timeline::songDenominator() = 4;
    }
};

/** A view whose zoom may go far out: one short clip far right widens the scene. */
struct GridFixture : Fixture
{
    // As a member of the derived struct this is destroyed before the Fixture base, so the metre is
    // back at 4/4 by the time the base is torn down.
    MetreGuard metre;
    GridFixture()
    {
        add(4000.0, 1.0, 0);
        view->show();
    }
    // Both numbers are written before the maps are rebuilt, so the view never builds its bars from
    // a mix of the old and the new metre.
    void metreTo(int n, int d)
    {
        timeline::songNumerator() = n;
        timeline::songDenominator() = d;
        view->rebuildTempoAndMetreMaps();
    }
    /** Pixels per quarter note at 120 bpm: zoom x 25. */
    void pixelsPerQuarter(double px)
    {
        // At 120 bpm a quarter lasts 0.5 s and takes 25 px at 100 percent. Asking for 10 px gives
        // 10 / 25 * 100 = 40 percent, and 80 px gives 320 percent.
        view->setZoomPercent(px / 25.0 * 100.0);
        view->setPlayheadSeconds(5000.0); // out of the way of the columns read
    }
};

// None means the bare lane colour is expected in that column. Off is a line between beats, drawn
// in the beat colour but fainter.
enum Line { None, Bar, Beat, Off };

// Each case sets a metre, a snap division and a zoom, then reads single columns of the render. The
// x positions follow from the bar length: 4/4 at 10 px per quarter has bars every 40 px, 3/4 at 8
// px every 24 px, and 6/8 at 80 px has eighths of 40 px and bars of 240 px.
TEST(TimelineGrid, ColumnsByMetreAndZoom)
{
    struct Case
    {
        const char* what;
        int num, den, division;
        double ppq;
        // Pairs of a viewport x and the line expected there. Columns with None matter as much as
        // the others: at 2 px per quarter a 4/4 bar is 8 px wide, and x 8, 16 and 24 must stay
        // empty because only every fourth bar, at 32 px, is drawn.
        std::vector<std::pair<int, Line>> columns;
    };
    const std::vector<Case> cases = {
        { "4/4 beat at 10 px: beats 1 and 3", 4, 4, 1, 10.0,
          { { 0, Bar }, { 10, None }, { 20, Beat }, { 30, None }, { 40, Bar }, { 60, Beat } } },
        { "3/4 beat at 8 px: bars only", 3, 4, 1, 8.0, { { 0, Bar }, { 8, None }, { 16, None }, { 24, Bar }, { 48, Bar } } },
        { "4/4 at 2 px: every fourth bar from bar 0", 4, 4, 1, 2.0,
          { { 0, Bar }, { 8, None }, { 16, None }, { 24, None }, { 32, Bar }, { 64, Bar }, { 72, None } } },
        { "6/8 quarter steps: beats and off-beats", 6, 8, 3, 80.0,
          { { 0, Bar }, { 20, Off }, { 40, Beat }, { 60, Off }, { 80, Beat }, { 100, Off }, { 240, Bar } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GridFixture f;
        f.metreTo(c.num, c.den);
        f.view->setSnapDivision(c.division);
        f.pixelsPerQuarter(c.ppq);
        // Checks that the requested zoom was really reached and not clamped. The inverse of
        // secondsPerPixel is pixels per second, and half of that is pixels per quarter; without
        // this the columns below would be read at the wrong places.
        ASSERT_NEAR(1.0 / f.view->secondsPerPixel() * 0.5, c.ppq, 1e-9);
        const QImage img = shot(*f.view);
        const QColor lane = role(PaletteRole::trackLane);
        for (const auto& [x, kind] : c.columns) {
            // The expected colour starts as the plain lane and a grid colour is blended over it.
            // Off-beats take the red, green and blue of gridBeat with their own alpha of 110,
            // whatever alpha the palette gives that role.
            QColor want = lane;
            if (kind == Bar)
                want = over(lane, role(PaletteRole::gridBar));
            else if (kind == Beat)
                want = over(lane, role(PaletteRole::gridBeat));
            else if (kind == Off)
                want = over(lane, QColor(role(PaletteRole::gridBeat).red(), role(PaletteRole::gridBeat).green(),
                                         role(PaletteRole::gridBeat).blue(), 110));
            // The three channel differences are summed and may reach 3 in total, which leaves room
            // for one step of rounding per channel but not for a different kind of line.
            const QColor got = img.pixelColor(x, 30);
            EXPECT_LE(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green())
                          + std::abs(got.blue() - want.blue()),
                      3)
                << "x " << x << " got " << got.name().toStdString() << " want " << want.name().toStdString();
        }
    }
}

TEST(TimelineGrid, NoRowsIsWorkspaceWithLinesDownTo62)
{
    GridFixture f;
    f.pixelsPerQuarter(10.0);
    // The count is changed first, the rows are laid out from it, and the scene is refreshed last,
    // so that it sees a total height of 0.
    f.view->trackRows.setTrackCount(0);
    f.view->trackRows.layout();
    f.view->refreshScene();
    ASSERT_EQ(f.view->trackRows.totalHeight, 0);
    const QImage img = shot(*f.view);
    const QColor ws = role(PaletteRole::workspaceBg);
    EXPECT_EQ(img.pixelColor(5, 10), ws);
    // At 10 px per quarter in 4/4 the second bar line falls on x 40. Rows 61 and 62 pin the exact
    // end of the line: 61 is the last painted row and 62 is background again.
    EXPECT_EQ(img.pixelColor(40, 61), over(ws, role(PaletteRole::gridBar)));
    EXPECT_EQ(img.pixelColor(40, 62), ws);
    EXPECT_EQ(img.pixelColor(40, 200), ws);
}

TEST(TimelineFolders, SummaryBlocksMergeSmallGaps)
{
    struct Case
    {
        double gap;
        int blocks;
    };
    // The first clip ends at 4.0 s and the second starts after the gap. A gap of 0.01 s is merged
    // into one block, while 0.05 s leaves two.
    for (const Case c : { Case{ 0.01, 1 }, Case{ 0.05, 2 } }) {
        Fixture f;
        ASSERT_TRUE(f.view->setTrackKind(0, TimelineView::Folder));
        ASSERT_TRUE(f.view->moveTrackIntoFolder(1, 0));
        ASSERT_TRUE(f.view->moveTrackIntoFolder(2, 0));
        f.add(0.0, 4.0, 1);
        // The length shrinks by the gap so that the end stays at 6.0 s in both cases: with 0.05
        // the clip starts at 4.05 and lasts 1.95. The check on the last range can then be the same
        // for both.
        f.add(4.0 + c.gap, 6.0 - 4.0 - c.gap, 2);
        f.add(1.0, 1.0, 5); // not inside the folder
        const auto ranges = f.view->folderClipRanges(0);
        ASSERT_EQ(ranges.size(), c.blocks) << c.gap;
        EXPECT_DOUBLE_EQ(ranges.front().first, 0.0);
        EXPECT_DOUBLE_EQ(ranges.back().second, 6.0);
        // Track 1 is a child and not a folder, so it has no summary of its own even though it
        // holds a clip.
        EXPECT_TRUE(f.view->folderClipRanges(1).isEmpty());
    }
}

TEST(TimelineFolders, BlockOnlyWhenCollapsedAndShown)
{
    Fixture f;
    ASSERT_TRUE(f.view->setTrackKind(0, TimelineView::Folder));
    ASSERT_TRUE(f.view->moveTrackIntoFolder(1, 0));
    f.add(0.0, 4.0, 1);
    f.view->show();
    const QPoint inBlock(40, 36); // 0..4 s at 0.02 s/px is 0..200 px; the folder row is on top
    const QColor lane = role(PaletteRole::trackLane);

    EXPECT_EQ(shot(*f.view).pixelColor(inBlock), lane) << "open folder";
    // The same pixel is read before and after closing. While the folder is open its children show
    // their own clips and the folder row stays plain lane.
    f.view->setFolderCollapsed(0, true);
    EXPECT_NE(shot(*f.view).pixelColor(inBlock), lane) << "closed folder";

    // A closed folder inside another closed folder is hidden: no block where its row would be.
    ASSERT_TRUE(f.view->setTrackKind(5, TimelineView::Folder));
    ASSERT_TRUE(f.view->moveTrackIntoFolder(0, 5));
    f.view->setFolderCollapsed(5, true);
    // Track 0 now sits in the closed folder 5, so its row must be marked hidden. The row still has
    // a top, which tells where a wrongly painted block would appear.
    const TimelineRows::Row* row = f.view->trackRows.trackRow(0);
    ASSERT_TRUE(row && row->hidden);
    // Row positions are in scene coordinates, so the vertical scroll is taken off to get a
    // viewport y. The offset of 36 px into the row is the one used for inBlock above.
    const QPoint where(40, row->top + 36 - f.view->verticalScrollBar()->value());
    const QImage img = shot(*f.view);
    // pixelColor needs a coordinate inside the image, so the pixel is read only when the row
    // position falls above the bottom of the viewport. The colour ruled out is the accent at alpha
    // 70 over the lane.
    if (where.y() < img.height())
        EXPECT_NE(img.pixelColor(where), over(lane, QColor(role(PaletteRole::accent).red(), role(PaletteRole::accent).green(),
                                                           role(PaletteRole::accent).blue(), 70)));
}

/** A JPEG whose pixels lie on their side, with the orientation tag that stands them up. */
QString writeTurnedJpeg(const QString& path, int w, int h, const QColor& colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QImageWriter writer(path, "jpeg");
    // The transformation is stored as orientation metadata and the pixels stay as they are. A 60 x
    // 30 image is therefore 60 x 30 in the file, and a reader that applies the tag gets 30 x 60.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    EXPECT_TRUE(writer.write(img)) << writer.errorString().toStdString();
    return path;
}

// The two counters separate the costly steps: decodes counts reading the file, compositions counts
// building a pixmap for a given size, strength and pixel ratio. Each request below changes one
// thing and checks which counter moves.
TEST(TimelineWallpaper, DecodesOncePerFileAndComposesPerLook)
{
    QTemporaryDir dir;
    const QString path = writeTurnedJpeg(dir.filePath("wall.jpg"), 60, 30, QColor(200, 40, 40));
    Wallpaper w{ path, 0.5, 0.0, 0 };
    const QImage decoded = WallpaperCache::loadPicture(w);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), QSize(30, 60)) << "orientation 6 stands the picture up";

    WallpaperCache cache;
    const QColor base(20, 20, 30);
    ASSERT_FALSE(cache.pixmapFor(w, QSize(100, 50), 1.0, base).isNull());
    EXPECT_EQ(cache.decodes, 1);
    EXPECT_EQ(cache.compositions, 1);
    // An identical request must be answered from the cache, so the composition count stays at 1.
    cache.pixmapFor(w, QSize(100, 50), 1.0, base);
    EXPECT_EQ(cache.compositions, 1);
    w.strength = 0.9;
    const QImage strong = cache.pixmapFor(w, QSize(100, 50), 1.0, base).toImage();
    EXPECT_EQ(cache.decodes, 1) << "strength alone composes again";
    EXPECT_EQ(cache.compositions, 2);
    // The base has red 20 and the picture about 200. A linear mix at strength 0.9 gives roughly
    // 0.9 * 200 + 0.1 * 20 = 182, whereas at 0.5 it would be 110, so the limit of 150 tells a
    // fresh composition from the earlier one.
    EXPECT_GT(strong.pixelColor(50, 25).red(), 150);
    // With a device pixel ratio of 2 the pixmap holds twice the pixels each way, 200 x 100 for a
    // logical 100 x 50. The decoded picture is reused for it.
    const QPixmap twice = cache.pixmapFor(w, QSize(100, 50), 2.0, base);
    EXPECT_EQ(twice.size(), QSize(200, 100));
    EXPECT_EQ(cache.decodes, 1);

    // The pause gives the rewritten file a later modification time where the file system resolves
    // milliseconds. The new picture also differs in width and colour, while its path stays the
    // same.
    QTest::qWait(20);
    writeTurnedJpeg(path, 80, 30, QColor(40, 200, 40));
    cache.pixmapFor(w, QSize(100, 50), 2.0, base);
    EXPECT_EQ(cache.decodes, 2) << "a touched file decodes again";

    // A file that cannot be read yields a null pixmap, which a caller has to expect.
    Wallpaper missing{ dir.filePath("none.jpg"), 0.5, 0.0, 0 };
    EXPECT_TRUE(cache.pixmapFor(missing, QSize(100, 50), 1.0, base).isNull());
}

TEST(TimelineWallpaper, AnyScrollRepaintsTheWholeViewport)
{
    QTemporaryDir dir;
    const QString path = writeTurnedJpeg(dir.filePath("wall.jpg"), 60, 30, QColor(200, 40, 40));
    Fixture f;
    f.view->show();
    ThemePalette& pal = currentPalette();
    // The palette is global, so a full copy is kept and written back at the end. Only EXPECT
    // checks stand between the change and the restore, so a failed check cannot skip it and leave
    // the wallpaper on for later tests.
    const ThemePalette kept = pal;
    pal.wallpaperImage = path;
    f.view->syncWallpaper();
    // This render gets the first full paint with the wallpaper out of the way, so the regions read
    // in the loop come from the scrolls.
    shot(*f.view);
    const QRect whole = f.view->viewport()->rect();
    // One step is purely horizontal and one purely vertical, because either alone must trigger a
    // full repaint instead of shifting old pixels and painting only the uncovered strip.
    for (const QPoint by : { QPoint(3, 0), QPoint(0, 5) }) {
        f.view->horizontalScrollBar()->setValue(f.view->horizontalScrollBar()->value() + by.x());
        f.view->verticalScrollBar()->setValue(f.view->verticalScrollBar()->value() + by.y());
        QApplication::processEvents();
        EXPECT_EQ(f.view->lastPaintRegion().boundingRect(), whole) << by.x() << "," << by.y();
        // The bounding box alone would also match scattered pieces that happen to span the
        // viewport. Together with a count of one rectangle it proves that the whole area was
        // painted.
        EXPECT_EQ(f.view->lastPaintRegion().rectCount(), 1);
    }
    EXPECT_EQ(f.view->wallpaperCache().decodes, 1);
    pal = kept;
    f.view->syncWallpaper();
}

TEST(TimelineHints, DropAndPatternHints)
{
    Fixture f;
    f.view->show();
    EXPECT_TRUE(f.view->dropHintShown());
    EXPECT_FALSE(f.view->patternHintShown());
    f.view->applyPatternMode(true);
    EXPECT_TRUE(f.view->patternHintShown());
    // A media drag hides both hints while it lasts. It is switched off again before the clip is
    // added, so the checks after that show the effect of the clip and not of the drag.
    f.view->setMediaDragActive(true);
    EXPECT_FALSE(f.view->dropHintShown());
    EXPECT_FALSE(f.view->patternHintShown());
    f.view->setMediaDragActive(false);
    morvellan::ClipData* clip = f.add(1.0, 2.0, 0);
    EXPECT_FALSE(f.view->dropHintShown());
    EXPECT_FALSE(f.view->patternHintShown()) << "never with clips";
    // The item is looked up by clip id and removed first, then the clip leaves the list. Both have
    // to go before the timeline counts as empty again.
    f.view->removeClipItem(f.view->clipItemForId(f.view->assignClipId(clip)));
    f.view->clips.removeAll(clip);
    // Pattern mode is left and entered again with no clips present, after which both hints are
    // expected back.
    f.view->applyPatternMode(false);
    f.view->applyPatternMode(true);
    EXPECT_TRUE(f.view->dropHintShown());
    EXPECT_TRUE(f.view->patternHintShown());
}

TEST(TimelineGhost, PeaksMakeAPictureAndALength)
{
    Fixture f;
    f.view->beginRecordingGhost(2, 1.0, QColor(200, 100, 50));
    QVector<float> peaks(8000);
    for (int i = 0; i < peaks.size(); ++i)
        peaks[i] = float((i % 100) / 100.0);
    // Each peak stands for 512 samples, so 8000 peaks at 48000 Hz last 8000 * 512 / 48000 = 85.33
    // s. The picture is limited to 4096 columns, but the length still counts all the peaks.
    f.view->updateRecordingGhost(0, peaks, 48000);
    EXPECT_EQ(f.view->recordingGhostPicture(0).width(), 4096);
    EXPECT_DOUBLE_EQ(f.view->recordingGhostLength(), 8000 * 512.0 / 48000);
    // A sample rate of 0 falls back to 44100, which avoids a division by zero: one peak is then
    // 512 / 44100, about 0.0116 s. A single peak has a length but gives no picture.
    f.view->updateRecordingGhost(0, QVector<float>(1, 0.5f), 0);
    EXPECT_TRUE(f.view->recordingGhostPicture(0).isNull());
    EXPECT_DOUBLE_EQ(f.view->recordingGhostLength(), 512.0 / 44100);
    f.view->addRecordingGhostTrack(2, Qt::red);
    f.view->addRecordingGhostTrack(3, Qt::red);
    // Ghosts are addressed by index here, not by track. Ten peaks are below the width limit and
    // give one column each; index 2 was given no peaks and has a null picture.
    f.view->updateRecordingGhost(1, QVector<float>(10, 0.5f), 48000);
    EXPECT_EQ(f.view->recordingGhostPicture(1).width(), 10);
    EXPECT_TRUE(f.view->recordingGhostPicture(2).isNull());
}

// The setting is static and shared by all views, so it is undone in a destructor. Declared before
// the fixture in a test, it stays in force until the view is gone.
struct SnapshotOn
{
    SnapshotOn() { TimelineView::zoomSnapshotForced() = 1; }
    ~SnapshotOn() { TimelineView::zoomSnapshotForced() = -1; }
};

TEST(TimelineSnapshot, GestureKeepsOrRebuildsTheSnapshot)
{
    SnapshotOn on;
    Fixture f;
    f.add(2.0, 3.0, 0);
    f.view->show();
    f.view->setZoomPercent(100);
    f.view->horizontalScrollBar()->setValue(200);
    // The counters are static and keep growing across tests, so the starting values are copied and
    // every check is relative to them. stats itself is a reference and shows the live numbers.
    auto& stats = TimelineView::zoomSnapshotStats();
    const qint64 rebuilds = stats.rebuilds, frames = stats.frames;

    f.view->holdZoomGesture(true);
    shot(*f.view);
    EXPECT_EQ(stats.rebuilds, rebuilds + 1);
    EXPECT_TRUE(f.view->hasZoomSnapshot());
    // The snapshot was taken at 100 percent. At 130 the seconds per pixel are 100 / 130 = 0.77 of
    // the snapshot's, still usable; at 195 they are 0.51, which is too much stretching. The limits
    // themselves are tested in CoverRule.
    f.view->zoomToPercent(130, 200);
    shot(*f.view);
    EXPECT_EQ(stats.rebuilds, rebuilds + 1) << "x1.3 stretches the snapshot";
    f.view->zoomToPercent(195, 200);
    shot(*f.view);
    EXPECT_EQ(stats.rebuilds, rebuilds + 2) << "x1.95 makes a new one";
    f.view->verticalScrollBar()->setValue(40);
    shot(*f.view);
    EXPECT_EQ(stats.rebuilds, rebuilds + 3) << "a vertical scroll makes a new one";
    // Four renders were made during the gesture, so at least four frames are counted, while only
    // three of them built a snapshot.
    EXPECT_GE(stats.frames, frames + 4);

    // The playhead is drawn live over the snapshot.
    const double x = f.view->horizontalScrollBar()->value() + 300;
    f.view->setPlayheadSeconds(x);
    const QImage img = shot(*f.view);
    EXPECT_EQ(stats.rebuilds, rebuilds + 3);
    EXPECT_EQ(img.pixelColor(300, 100), role(PaletteRole::playhead));

    // Ending the gesture releases the snapshot, so later paints draw the scene itself again.
    f.view->holdZoomGesture(false);
    EXPECT_FALSE(f.view->hasZoomSnapshot());
}

// Asks directly whether a snapshot taken at scale s, with its left edge at scroll 100, can serve
// another scale and position. q is the new seconds per pixel over the old: 0.75 to 1.6 is
// accepted, 0.73 and 1.61 are not.
TEST(TimelineSnapshot, CoverRule)
{
    SnapshotOn on;
    Fixture f;
    f.view->show();
    f.view->horizontalScrollBar()->setValue(100);
    f.view->holdZoomGesture(true);
    shot(*f.view);
    const double s = f.view->secondsPerPixel();
    const int w = f.view->viewport()->width();
    const double left = 100 * s;
    struct Case { double q; double shiftPx; bool covers; };
    // The shift is given in pixels and turned into seconds by s. At an unchanged scale a move of w
    // - 1 px to the right is still accepted, while w + 1 px in either direction is refused.
    for (const Case c : { Case{ 1.0, 0, true }, Case{ 0.75, 0, true }, Case{ 0.73, 0, false }, Case{ 1.6, 0, true },
                          Case{ 1.61, 0, false }, Case{ 1.0, -w - 1.0, false }, Case{ 1.0, w - 1.0, true },
                          Case{ 1.0, w + 1.0, false } })
        EXPECT_EQ(f.view->canUseZoomSnapshot(s * c.q, left + c.shiftPx * s, w), c.covers) << c.q << " " << c.shiftPx;
    f.view->holdZoomGesture(false);
}

// Replaces the flash clock with a number the test sets, so fades can be checked without waiting.
// Animations are switched on as well, since without them no flash is made.
struct FlashFixture : Fixture
{
    double now = 0.0;
    FlashFixture()
    {
        TimelineView::flashClock() = [this] { return now; };
        uiprefs::current().animatePanels = true;
        view->show();
    }
    ~FlashFixture()
    {
        // The clock function captures this fixture but is stored statically, so it must be cleared
        // before the fixture goes; otherwise the next call would read a destroyed object. The
        // animation setting returns to true even after a test turned it off.
        TimelineView::flashClock() = nullptr;
        uiprefs::current().animatePanels = true;
    }
};

TEST(TimelineFlash, WhatFlashes)
{
    FlashFixture f;
    morvellan::ClipData* a = f.add(1.0, 2.0, 0);
    f.add(4.0, 2.0, 1);
    ClipItem* item = f.view->clipItemForId(f.view->assignClipId(a));
    ASSERT_TRUE(item);

    // A flash comes from comparing a snapshot taken before a change with the clips after it. Each
    // part of this test takes a new snapshot, so only its own change counts.
    auto snap = f.view->snapshotClipsForFlash();
    a->timelinePositionSeconds += 0.4 * f.view->secondsPerPixel();
    // The clip data is moved first and the item then follows it. Without this step the item would
    // stay in place and the 0.4 px tolerance would not be tested.
    item->resync();
    f.view->flashUndoChanges(snap);
    EXPECT_TRUE(f.view->flashEntries().isEmpty()) << "within 0.5 px";

    snap = f.view->snapshotClipsForFlash();
    a->isMuted = true;
    f.view->flashUndoChanges(snap);
    ASSERT_EQ(f.view->flashEntries().size(), 1);
    EXPECT_FALSE(f.view->flashEntries()[0].removed);

    snap = f.view->snapshotClipsForFlash();
    // No clip has the id 999, so this entry looks like a clip that was there at the snapshot and
    // is gone now. The result is again one entry, which shows that the new call replaces the
    // earlier mute flash instead of adding to it.
    snap.insert(999, { QRectF(10, 10, 50, 40), false });
    f.view->flashUndoChanges(snap);
    ASSERT_EQ(f.view->flashEntries().size(), 1);
    EXPECT_TRUE(f.view->flashEntries()[0].removed) << "a clip gone since the snapshot";
}

TEST(TimelineFlash, TooManyChangesFlashNothing)
{
    FlashFixture f;
    // The clips start 0.5 s apart, last 0.4 s and rotate through 8 tracks, so none overlap. Muting
    // all 201 counts as 201 changes.
    for (int i = 0; i < 201; ++i)
        f.add(i * 0.5, 0.4, i % 8);
    const auto snap = f.view->snapshotClipsForFlash();
    for (morvellan::ClipData* c : f.view->clips)
        c->isMuted = true;
    f.view->flashUndoChanges(snap);
    EXPECT_TRUE(f.view->flashEntries().isEmpty());
}

TEST(TimelineFlash, FadeByTheClock)
{
    FlashFixture f;
    morvellan::ClipData* a = f.add(1.0, 2.0, 0);
    const auto snap = f.view->snapshotClipsForFlash();
    a->isMuted = true;
    f.view->flashUndoChanges(snap);
    struct Step { double ms; double strength; bool gone; };
    // Times are measured from the flash, which began with now at 0. Full strength holds at 137.5
    // ms, and 343.75 ms is halfway from there to 550, hence 0.5. At 549 a straight line would
    // still be at 1 / 412.5 = 0.0024, outside the tolerance of 0.001, so the fade has to ease out.
    // At 550 the entries are dropped.
    for (const Step s : { Step{ 137.5, 1.0, false }, Step{ 343.75, 0.5, false }, Step{ 549.0, 0.0, false },
                          Step{ 550.0, 0.0, true } }) {
        // The clock is moved before the tick, because flashTick works out the strength, and
        // whether the flash has ended, from the time it reads.
        f.now = s.ms;
        f.view->flashTick();
        EXPECT_NEAR(f.view->flashStrength(), s.strength, 1e-3) << s.ms;
        EXPECT_EQ(f.view->flashEntries().isEmpty(), s.gone) << s.ms;
    }
}

TEST(TimelineFlash, NoneWithAnimationsOff)
{
    FlashFixture f;
    morvellan::ClipData* a = f.add(1.0, 2.0, 0);
    uiprefs::current().animatePanels = false;
    const auto snap = f.view->snapshotClipsForFlash();
    a->isMuted = true;
    f.view->flashUndoChanges(snap);
    EXPECT_TRUE(f.view->flashEntries().isEmpty());
}

TEST(TimelineFlash, OffScreenChangeGetsAChevron)
{
    FlashFixture f;
    // The clip is outside the visible range, so nothing of the flash itself can show. Any change
    // between the two pictures near the edges must come from the marker.
    morvellan::ClipData* far = f.add(200.0, 2.0, 0); // 10,000 px right of the view
    const QImage before = shot(*f.view);
    const auto snap = f.view->snapshotClipsForFlash();
    far->isMuted = true;
    f.view->flashUndoChanges(snap);
    const QImage after = shot(*f.view);
    const int w = before.width(), cy = before.height() / 2;
    // Counts differing pixels in columns x0 up to but not including x1, over the 17 rows around
    // the vertical middle. Comparing with the picture before the change keeps grid lines and other
    // fixed content out of the count.
    auto changed = [&](int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = cy - 8; y <= cy + 8; ++y)
                n += before.pixel(x, y) != after.pixel(x, y);
        return n;
    };
    EXPECT_GT(changed(w - 26, w - 10), 5) << "a chevron at the right edge";
    EXPECT_EQ(changed(0, 40), 0) << "none at the left";
    // The picture is written only when the suffix variable is unset or empty. The folder is
    // created first because saving an image does not create it.
    if (qEnvironmentVariableIsEmpty("MORVELLAN_SHOT_SUFFIX")) {
        QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
        after.save(QString(MORVELLAN_ARTEFACTS_DIR) + "/timeline-flash-chevron.png");
    }
}

// The track index is written both to the target and to the parent, as the checks for duplicates
// and the row layout need a lane that names its track. Tempo and master lanes are passed -1.
Automation::Lane laneOf(int kind, int track, const QString& name = QStringLiteral("Lane"))
{
    Automation::Lane lane;
    lane.target.kind = kind;
    lane.target.trackIndex = track;
    lane.target.paramName = name;
    lane.parentTrack = track;
    return lane;
}

// A positive result is the id of the new lane and 0 means refused. What counts as a duplicate
// depends on the kind: one tempo lane in all, even if another track index is given, one volume
// lane per track, and one lane per parameter of a plug-in.
TEST(TimelineAutomation, AddingAndRefusals)
{
    Fixture f;
    EXPECT_GT(f.view->addAutomationLane(laneOf(Automation::Tempo, -1)), 0);
    EXPECT_EQ(f.view->addAutomationLane(laneOf(Automation::Tempo, 3)), 0) << "second tempo lane";
    EXPECT_GT(f.view->addAutomationLane(laneOf(Automation::MasterVolume, -1)), 0);
    EXPECT_EQ(f.view->addAutomationLane(laneOf(Automation::MasterVolume, -1)), 0) << "second master volume";
    const int v0 = f.view->addAutomationLane(laneOf(Automation::TrackVolume, 0));
    EXPECT_GT(v0, 0);
    EXPECT_GT(f.view->addAutomationLane(laneOf(Automation::TrackVolume, 1)), 0) << "another track";
    EXPECT_EQ(f.view->addAutomationLane(laneOf(Automation::TrackVolume, 0)), 0);
    EXPECT_EQ(f.view->addAutomationLane(laneOf(Automation::TrackVolume, 99)), 0) << "no such track";

    Automation::Lane p = laneOf(Automation::PluginParam, 2);
    p.target.pluginId = 7;
    p.target.paramId = 1;
    EXPECT_GT(f.view->addAutomationLane(p), 0);
    // The same local lane is changed and added again. Only the parameter id differs, which is
    // enough to make it a different target, while a third call with nothing changed is refused.
    p.target.paramId = 2;
    EXPECT_GT(f.view->addAutomationLane(p), 0) << "another parameter of the plug-in";
    EXPECT_EQ(f.view->addAutomationLane(p), 0);

    // The lookup uses the fixed id 1, so it relies on a fresh view numbering its lanes from 1.
    const Automation::Lane* master = f.view->laneForId(1);
    ASSERT_TRUE(master);
    EXPECT_EQ(master->parentTrack, TimelineRows::kMasterTrack);
    EXPECT_EQ(master->name, QStringLiteral("Lane"));
    EXPECT_EQ(f.view->trackRows.rowOfLane(1), 0) << "master lanes sit on top";
    EXPECT_TRUE(f.view->removeAutomationLane(v0));
    EXPECT_FALSE(f.view->removeAutomationLane(v0));
    f.view->clearAutomationLanes();
    EXPECT_TRUE(f.view->automationLanes.isEmpty());
    // With all lanes cleared, their rows are gone as well and only one row per track is left.
    EXPECT_EQ(f.view->trackRows.rows.size(), f.view->trackCount());
}

/** A pan lane on track 0 with one clip over 0..8 s holding edge points. */
struct LaneFixture : Fixture
{
    int lane = 0;
    LaneFixture()
    {
        Automation::Lane l = laneOf(Automation::TrackPan, 0, QStringLiteral("Pan"));
        Automation::Clip clip;
        clip.name = QStringLiteral("Pan sweep");
        clip.startSeconds = 0.0;
        clip.durationSeconds = 8.0;
        clip.points = { { 0.0, 0.2 }, { 2.0, 0.5 }, { 4.0, 0.9 }, { 8.0, 0.3 } };
        l.clips.append(clip);
        lane = view->addAutomationLane(l);
        view->show();
    }
    // This is a reference into the live lane, so it shows each edit at once. A test that needs the
    // earlier state must copy the list first.
    const QList<Automation::Point>& points() { return view->laneForId(lane)->clips[0].points; }
    /** Viewport y of a value in the lane's row. */
    int yFor(double v)
    {
        const TimelineRows::Row& row = view->trackRows.rows[view->trackRows.rowOfLane(lane)];
        // Value 1 lies 6 px below the row's top and value 0 lies 6 px above its bottom. In a row
        // 60 px high the span is 48, so 1.0 is at 6, 0.5 at 30 and 0.0 at 54. The span never goes
        // below 4 px, and the scroll is taken off at the end.
        return int(std::round(row.top + 6 + (1.0 - v) * std::max(row.height - 12.0, 4.0)))
               - view->verticalScrollBar()->value();
    }
    // No horizontal scroll is subtracted, so this holds only while the view is at its left end. At
    // 0.02 s per pixel, 3.0 s is x 150.
    int xFor(double t) { return int(std::round(t / view->secondsPerPixel())); }
    /** A single click is committed once the double-click interval has passed. */
    bool waitForClickCommit()
    {
        // qWait runs the event loop, which the click's timer needs in order to fire. The loop
        // gives up after 20 s, and the return value then tells the test that the click is still
        // pending.
        QElapsedTimer clock;
        clock.start();
        while (view->automationClickPending() && clock.elapsed() < 20000)
            QTest::qWait(5);
        return !view->automationClickPending();
    }
};

TEST(TimelineAutomation, PanPointNearTheMiddleLandsOnIt)
{
    LaneFixture f;
    QWidget* vp = f.view->viewport();
    // The curve runs from 0.5 at 2 s to 0.9 at 4 s, so at 3 s it is at 0.7. A point of exactly 0.5
    // can therefore only come from the click at 0.52 being pulled to the middle.
    const int x = f.xFor(3.0);
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QPoint(x, f.yFor(0.52)));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QPoint(x, f.yFor(0.52)));
    ASSERT_TRUE(f.waitForClickCommit());
    bool found = false;
    for (const Automation::Point& p : f.points())
        if (std::abs(p.t - 3.0) < 0.03) {
            found = true;
            EXPECT_DOUBLE_EQ(p.v, 0.5);
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(f.host.stack.count(), 1);
}

TEST(TimelineAutomation, StrokeIsOneUndoStepAndKeepsEdges)
{
    LaneFixture f;
    const QList<Automation::Point> before = f.points();
    QWidget* vp = f.view->viewport();
    const int y = f.yFor(0.8);
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QPoint(f.xFor(1.0), y));
    // The pointer moves in steps of 0.5 s, 25 px at the default zoom, and runs one second past the
    // clip's end at 8 s. The gaps must be filled along the line and the part past the end must not
    // lengthen the curve.
    for (double t = 1.5; t <= 9.0; t += 0.5)
        QTest::mouseMove(vp, QPoint(f.xFor(t), y));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QPoint(f.xFor(9.0), y));
    const QList<Automation::Point> after = f.points();

    ASSERT_EQ(f.host.texts(), QStringList{ QStringLiteral("Draw Automation") });
    EXPECT_DOUBLE_EQ(after.front().t, 0.0);
    EXPECT_DOUBLE_EQ(after.front().v, 0.2) << "the start point stays";
    EXPECT_DOUBLE_EQ(after.back().t, 8.0);
    for (const Automation::Point& p : after)
        if (p.t > 1.0 && p.t < 8.0)
            EXPECT_NEAR(p.v, 0.8, 0.02) << "t " << p.t;
    // Times must rise strictly. Two points at the same time, which a stroke over existing points
    // could leave behind, would fail here.
    for (int i = 1; i < after.size(); ++i)
        EXPECT_LT(after[i - 1].t, after[i].t);

    f.host.stack.undo();
    EXPECT_EQ(f.points(), before);
    f.host.stack.redo();
    EXPECT_EQ(f.points(), after);
}

TEST(TimelineAutomation, UnchangedStrokePushesNothing)
{
    LaneFixture f;
    QWidget* vp = f.view->viewport();
    // Clicking the middle point at its own value changes nothing.
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QPoint(f.xFor(2.0), f.yFor(0.51)));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QPoint(f.xFor(2.0), f.yFor(0.51)));
    // 0.51 is nearer the middle than the 0.52 that is pulled to 0.5 in the test above, so the
    // click gives the value the point already has.
    ASSERT_TRUE(f.waitForClickCommit());
    EXPECT_EQ(f.host.stack.count(), 0);
    // Equal lists before and after are refused by the push itself, whichever gesture they come
    // from.
    f.view->pushAutomationEdit(f.lane, 0, f.points(), f.points(), QStringLiteral("Nothing"));
    EXPECT_EQ(f.host.stack.count(), 0);
}

TEST(TimelineAutomation, ClipMenuStraightensAndClearsAsUndoSteps)
{
    LaneFixture f;
    TimelineView::AutomationHit hit;
    hit.laneId = f.lane;
    // The lane has one clip, so index 1 is just past the end and the builder returns null instead
    // of a menu.
    hit.clipIndex = 1;
    EXPECT_EQ(f.view->buildAutomationClipMenu(hit), nullptr) << "no such clip";
    hit.clipIndex = 0;
    auto texts = [](QMenu* m) {
        QStringList out;
        for (QAction* a : m->actions())
            if (!a->isSeparator())
                out.append(a->text());
        return out;
    };
    auto action = [](QMenu* m, const char* text) {
        for (QAction* a : m->actions())
            if (a->text() == QLatin1String(text))
                return a;
        // The cast is needed because a lambda has a single deduced return type and the loop above
        // already returns QAction*. A null result means that no entry has that text.
        return static_cast<QAction*>(nullptr);
    };
    // The builder hands over a raw pointer and the caller deletes the menu, so it goes straight
    // into a unique_ptr.
    std::unique_ptr<QMenu> menu(f.view->buildAutomationClipMenu(hit));
    ASSERT_TRUE(menu);
    EXPECT_EQ(texts(menu.get()), (QStringList{ "Pan sweep", "Open in Automation Editor", "Save Curve to Library",
                                                "Straighten Curves", "Clear Points" }));
    EXPECT_FALSE(action(menu.get(), "Straighten Curves")->isEnabled()) << "every segment is straight";

    // The bend is written directly into the lane and makes no undo step, so the stack later holds
    // only the two menu actions.
    f.view->laneForId(f.lane)->clips[0].points[1].c = 0.4;
    const QList<Automation::Point> bent = f.points();
    // The menu is built anew because the first one was made while all segments were straight and
    // its entry was disabled.
    menu.reset(f.view->buildAutomationClipMenu(hit));
    ASSERT_TRUE(action(menu.get(), "Straighten Curves")->isEnabled());
    action(menu.get(), "Straighten Curves")->trigger();
    EXPECT_EQ(f.points()[1].c, 0.0);
    action(menu.get(), "Clear Points")->trigger();
    EXPECT_TRUE(f.points().isEmpty());
    EXPECT_EQ(f.host.texts(),
              (QStringList{ "Straighten Automation Curves", "Clear Automation Points" }));
    // Two undos take back the clearing and then the straightening, which returns the bent curve.
    // One redo applies only the straightening, so all the points are there and the bend is 0.
    f.host.stack.undo();
    f.host.stack.undo();
    EXPECT_EQ(f.points(), bent);
    f.host.stack.redo();
    EXPECT_EQ(f.points()[1].c, 0.0);
    EXPECT_EQ(f.points().size(), bent.size());
}

TEST(TimelineAutomation, CurveParts)
{
    // c is the bend and s the shape of the segment that starts at this point. y1 and y2 are set on
    // every point, though only the cases with shape 2 are about the two handles.
    auto point = [](double t, double v, double c = 0.0, int shape = 0) {
        Automation::Point p;
        p.t = t, p.v = v, p.c = c, p.s = shape, p.y1 = 0.3, p.y2 = 0.7;
        return p;
    };
    struct Case { const char* what; QList<Automation::Point> points; int curveType; int vertices; };
    // The scale is 1 px per second, so times read as pixels. A bend over 30 px gives 11 vertices,
    // ten steps of 3 px, while 400 px gives only 49, so the number does not grow in proportion to
    // the width. A hold needs 3: the start, the end of the flat part and the jump. Curve type 1
    // gives the same even with a bend set.
    const std::vector<Case> cases = {
        { "straight", { point(0, 0), point(30, 1) }, 0, 2 },
        { "curve 0.5 over 30 px", { point(0, 0, 0.5), point(30, 1) }, 0, 11 },
        { "two handles over 400 px", { point(0, 0, 0, 2), point(400, 1) }, 0, 49 },
        { "hold", { point(0, 0, 0, 1), point(30, 1) }, 0, 3 },
        { "steps", { point(0, 0, 0.5), point(30, 1) }, 1, 3 },
        { "one point", { point(0, 0) }, 0, 0 },
    };
    for (const Case& c : cases) {
        const auto lines = automationCurvePolylines(c.points, c.curveType, 1.0, 0.0, 100.0, -4.0, 1000.0);
        int n = 0;
        for (const QPolygonF& l : lines)
            n += l.size();
        EXPECT_EQ(n, c.vertices) << c.what;
    }
    // A segment outside the range splits the curve.
    const auto split = automationCurvePolylines({ point(0, 0), point(10, 1), point(500, 1), point(510, 0) }, 0, 1.0, 0,
                                                100, -4, 100);
    // The segments 0 to 10 and 10 to 500 both reach into the range from -4 to 100 and share one
    // polyline. The segment from 500 to 510 lies wholly outside and adds none.
    EXPECT_EQ(split.size(), 1);
    EXPECT_DOUBLE_EQ(automationSegmentShape(point(0, 0, 0, 1), 0.5), 0.0);
    EXPECT_DOUBLE_EQ(automationSegmentShape(point(0, 0, 0, 2), 1.0), 1.0);
}

TEST(TimelineAutomation, HandlesOnlyFor2To256Points)
{
    // 256 is the last count that gets handles and 257 the first that does not.
    for (const int count : { 2, 256, 257 }) {
        LaneFixture f;
        Automation::Lane* lane = f.view->laneForId(f.lane);
        QList<Automation::Point> pts;
        // Every set has a point at exactly 1.0 s, where the pixel is read: index 1 when there are
        // two points, index 5 at steps of 0.2 s otherwise. All values are 0.5, so the curve also
        // passes through that pixel when no handle is drawn.
        for (int i = 0; i < count; ++i)
            pts.append({ (count == 2 ? 1.0 : 0.2) * i, 0.5 }); // 10 px apart or more
        lane->clips[0].points = pts;
        lane->curveType = 0;
        const QImage img = shot(*f.view);
        // The handle's middle is the workspace colour; the bare curve is the lane's.
        const QColor mid = img.pixelColor(f.xFor(1.0), f.yFor(0.5));
        // The mask drops the alpha byte, so only red, green and blue decide whether the two
        // colours match.
        const bool handle = (mid.rgb() & 0xffffff) == (role(PaletteRole::workspaceBg).rgb() & 0xffffff);
        EXPECT_EQ(handle, count <= 256) << count << " " << mid.name().toStdString();
    }
}

TEST(TimelineAutomation, ALaneIsDrawnFromItsPictureUntilWhatItShowsChanges)
{
    LaneFixture f;
    const QImage first = shot(*f.view);
    const qint64 built = f.view->lanePictureBuilds();
    EXPECT_GE(built, 1);
    // Painting again with nothing changed must neither raise the build count nor alter a single
    // pixel.
    const QImage again = shot(*f.view);
    EXPECT_EQ(f.view->lanePictureBuilds(), built);
    EXPECT_EQ(again, first);
    // A point moved: a new picture, and the curve is where the point now is.
    f.view->laneForId(f.lane)->clips[0].points[2].v = 0.1;
    // The point was changed in the data without telling the view, so the painting code has to
    // notice the difference on its own.
    const QImage moved = shot(*f.view);
    EXPECT_GT(f.view->lanePictureBuilds(), built);
    EXPECT_NE(moved.pixel(f.xFor(4.0), f.yFor(0.1)), again.pixel(f.xFor(4.0), f.yFor(0.1)));
    // A muted lane changes colour: a new picture again.
    const qint64 beforeMute = f.view->lanePictureBuilds();
    f.view->muteAutomationLane(f.lane, true);
    shot(*f.view);
    EXPECT_GT(f.view->lanePictureBuilds(), beforeMute);
}

/** The view the screenshots show: 1200 x 600. */
void saveShot(TimelineView& view, const QString& name)
{
    // The suffix goes into the file name, so runs with different values leave their pictures side
    // by side. It is empty when the variable is not set.
    const QString suffix = qEnvironmentVariable("MORVELLAN_SHOT_SUFFIX");
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    const QImage img = view.grab().toImage();
    EXPECT_FALSE(img.isNull());
    EXPECT_TRUE(img.save(QString(MORVELLAN_ARTEFACTS_DIR) + "/" + name + suffix + ".png"));
}

TEST(TimelinePaintShots, Arrangement)
{
    QTemporaryDir dir;
    QImage pic(320, 200, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the picture is saved.
        QPainter p(&pic);
        QLinearGradient g(0, 0, 320, 200);
        g.setColorAt(0, QColor(40, 90, 160));
        g.setColorAt(1, QColor(160, 60, 90));
        p.fillRect(pic.rect(), g);
        p.setBrush(QColor(240, 200, 80));
        p.drawEllipse(QPointF(220, 70), 40, 40);
    }
    const QString path = dir.filePath("wall.png");
    ASSERT_TRUE(pic.save(path));

    Fixture f;
    f.view->resize(1200, 600);
    // The checks that can leave the test early come before the palette is changed, so the shared
    // palette cannot be left with this wallpaper.
    ASSERT_TRUE(f.view->setTrackKind(3, TimelineView::Folder));
    ASSERT_TRUE(f.view->moveTrackIntoFolder(4, 3));
    f.add(0.5, 3.0, 0);
    f.add(4.0, 6.0, 1);
    f.add(2.0, 4.0, 4);
    f.add(7.0, 3.0, 4);
    f.view->setFolderCollapsed(3, true);
    f.view->setLoopRange(2.0, 6.0);
    f.view->setLoopEnabled(true);
    Automation::Lane vol = laneOf(Automation::TrackVolume, 0, QStringLiteral("Volume"));
    vol.color = QColor(90, 200, 140);
    Automation::Clip c;
    c.name = QStringLiteral("Volume ride");
    c.startSeconds = 0.5;
    c.durationSeconds = 9.0;
    // Point times are on the timeline, not relative to the clip: it starts at 0.5 s and lasts 9 s,
    // and its points run from 0.5 to 9.5.
    c.points = { { 0.5, 0.3, 0.6 }, { 3.0, 0.8 }, { 5.0, 0.5, 0.0, 1 }, { 7.0, 0.9 }, { 9.5, 0.2 } };
    vol.clips.append(c);
    f.view->addAutomationLane(vol);
    Automation::Lane pan = laneOf(Automation::TrackPan, 1, QStringLiteral("Pan"));
    pan.muted = true;
    // The volume lane already holds its own copy, so c can be reused. Only the name and points are
    // replaced; the start and length carry over.
    c.name = QStringLiteral("Pan");
    c.points = { { 0.5, 0.5 }, { 4.0, 0.1 }, { 9.5, 0.7 } };
    pan.clips.append(c);
    f.view->addAutomationLane(pan);
    f.view->beginRecordingGhost(2, 1.0, QColor(220, 80, 80));
    // 600 peaks of 512 samples at 44100 Hz last about 6.97 s, so the ghost reaches from 1.0 to
    // nearly 8 s. The values stay between 0.3 and 0.9.
    QVector<float> peaks(600);
    for (int i = 0; i < peaks.size(); ++i)
        peaks[i] = float(0.3 + 0.6 * std::abs(std::sin(i * 0.05)));
    f.view->updateRecordingGhost(0, peaks, 44100);
    for (ClipItem* item : f.view->clipItems())
        item->resync(); // the window's zoom-limit refresh does this after the rows change
    f.view->show();
    ThemePalette& pal = currentPalette();
    const ThemePalette kept = pal;
    pal.wallpaperImage = path;
    pal.wallpaperStrength = 0.55f;
    pal.wallpaperBlur = 0.1f;
    pal.wallpaperTile = 0;
    f.view->syncWallpaper();
    saveShot(*f.view, "timeline-arrangement");
    // The global palette is put back before the view is synced again, so neither this view nor a
    // later test keeps the wallpaper.
    pal = kept;
    f.view->syncWallpaper();
}

TEST(TimelinePaintShots, EmptyHintAndPatternMode)
{
    Fixture f;
    f.view->resize(1200, 600);
    f.view->show();
    saveShot(*f.view, "timeline-empty-hint");
    f.view->applyPatternMode(true);
    saveShot(*f.view, "timeline-pattern-mode");
}

TEST(TimelinePaintShots, UndoFlash)
{
    // The fixture's clock stays at 0, so the flash cannot fade however long the render takes. Only
    // the first clip is muted, and the second shows the normal look beside it.
    FlashFixture f;
    f.view->resize(1200, 600);
    morvellan::ClipData* a = f.add(1.0, 4.0, 0);
    f.add(6.0, 3.0, 1);
    const auto snap = f.view->snapshotClipsForFlash();
    a->isMuted = true;
    f.view->flashUndoChanges(snap);
    ASSERT_EQ(f.view->flashEntries().size(), 1);
    saveShot(*f.view, "timeline-undo-flash");
}

} // namespace
