// The waveform canvas's geometry, setters, rulers, drawing methods and caches.
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"

#include "ClipEditorFixtures.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

/** A mono canvas at 1000 frames a second, so frames per pixel come out exact. */
void feedMono(ClipWaveformCanvas& c, std::int64_t frames, int width, int height = 240)
{
    // The canvas starts with a minimum height of 120, which would overrule a smaller resize.
    c.setMinimumHeight(0);
    c.resize(width, height);
    // At 1000 frames a second the length in seconds is frames / 1000, so 10000 frames in 1000
    // pixels are exactly 10 frames a pixel.
    c.setWaveform(clipfx::tone(double(frames) / 1000.0, 1000, 1, 31.0), 1, 1000, {}, double(frames) / 1000.0,
                  QColor(70, 150, 220));
}

// Counts the pixels that differ from the background. Both loops include the end value, because
// QRect's bottom() and right() are the last row and column inside the area.
int changedPixels(const QImage& image, const QRect& area, QRgb background)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixel(x, y) != background ? 1 : 0;
    return n;
}

} // namespace

TEST(CanvasGeometry, isBuiltAsTheEditorsCanvas)
{
    ClipWaveformCanvas c;
    EXPECT_EQ(c.objectName(), "ClipWaveCanvas");
    EXPECT_EQ(c.minimumHeight(), 120);
    EXPECT_EQ(c.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(c.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    // With this attribute Qt does not clear the widget before painting, so the canvas has to fill
    // every pixel itself.
    EXPECT_TRUE(c.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_FALSE(c.hasMouseTracking());
}

TEST(CanvasGeometry, levelScaleOverTheLane)
{
    ClipWaveformCanvas c;
    c.resize(800, 336); // with the marker strip: a 300-pixel lane from y 36
    c.setBeatMarkers({}, true);
    // The scale stops at y 41, 5 pixels below the lane's top, and at y 330, 6 above its bottom. So
    // 30 dB lands where 12 does, and -80 where -36 does.
    const struct { double db, y; } table[] = { { 0, 76 }, { 12, 41 }, { 30, 41 }, { -36, 330 }, { -80, 330 } };
    for (const auto& row : table)
        EXPECT_DOUBLE_EQ(c.yForGainDb(row.db), row.y) << row.db;
    // These levels lie inside the scale and outside the snap around 0 dB, where the two
    // conversions are exact inverses.
    for (double db : { -30.0, -12.0, -3.0, 4.0, 9.5 })
        EXPECT_NEAR(c.gainDbForY(c.yForGainDb(db)), db, 1e-9) << db;
    EXPECT_EQ(c.gainDbForY(c.yForGainDb(0.3)), 0.0);          // within 0.35 dB snaps to 0
    // The stretch from 0 dB to the bottom is 254 pixels. At 0.986 of it, past the 98.5 % mark, the
    // answer jumps to -100; at 0.98 it is still a level above -36.
    EXPECT_EQ(c.gainDbForY(76 + 0.986 * (330 - 76)), -100.0);  // the last 1.5 % is silence
    EXPECT_GT(c.gainDbForY(76 + 0.98 * (330 - 76)), -36.0);

    c.setMinimumHeight(0);
    // Without the marker strip the lane starts at y 20 instead of 36.
    c.setBeatMarkers({}, false);
    c.resize(800, 70); // a 50-pixel lane from y 20: headroom 12
    // 20 + 12 = 32: a low lane gets less headroom than the 40 pixels of the tall one above.
    EXPECT_DOUBLE_EQ(c.yForGainDb(0.0), 32.0);
}

TEST(CanvasGeometry, stereoSplitsIntoTwoLanesFrom98Pixels)
{
    ClipWaveformCanvas c;
    c.setMinimumHeight(0);
    c.setWaveform(clipfx::tone(1.0, 44100, 2), 2, 44100, {}, 1.0, QColor(200, 120, 60));
    // The ruler takes the first 20 pixels, so the lanes have 97 here and 98 below, one on each
    // side of the limit.
    c.resize(400, 20 + 97);
    EXPECT_EQ(c.laneCount(), 1);
    c.resize(400, 20 + 98);
    EXPECT_EQ(c.laneCount(), 2);
    // Two lanes of 47.5 make 95, which leaves 3 of the 98 pixels outside them.
    EXPECT_DOUBLE_EQ(c.laneHeight(), 47.5);
    // Same height but one channel: the split needs stereo audio as well as room.
    c.setWaveform(clipfx::tone(1.0, 44100, 1), 1, 44100, {}, 1.0, QColor(200, 120, 60));
    EXPECT_EQ(c.laneCount(), 1);
}

TEST(CanvasGeometry, zoomAndViewStartStayInRange)
{
    ClipWaveformCanvas c;
    feedMono(c, 10000, 1000);
    int viewCalls = 0;
    c.onViewChanged = [&] { ++viewCalls; };
    // Zoom 1 shows the whole clip and is the lower limit, for negative values too. At the upper
    // limit the 10 seconds shrink to a view of 20 microseconds.
    const struct { double in, out; } zooms[] = { { 0.5, 1.0 }, { 1e7, 500000.0 }, { 4.0, 4.0 }, { -3.0, 1.0 } };
    for (const auto& z : zooms) {
        c.setZoom(z.in);
        EXPECT_DOUBLE_EQ(c.zoom, z.out) << z.in;
    }
    c.setZoom(2.0);
    c.setViewStart(50.0);
    // At zoom 2 the view covers 5 of the 10 seconds, so its latest start is 10 - 5 = 5.
    EXPECT_DOUBLE_EQ(c.viewStart, 5.0); // length - visible span
    c.setViewStart(-1.0);
    EXPECT_DOUBLE_EQ(c.viewStart, 0.0);
    EXPECT_GT(viewCalls, 0);
    c.setZoom(2.0 + 1e-14); // fuzzy-equal: nothing happens
    const int before = viewCalls;
    c.setZoom(2.0);
    // Setting the zoom it already has makes no call, so a listener that passes the value back does
    // not start a loop.
    EXPECT_EQ(viewCalls, before);
    EXPECT_TRUE(canvasFuzzyEqual(1.0, 1.0 + 1e-13));
    EXPECT_FALSE(canvasFuzzyEqual(1.0, 1.0 + 1e-9));
}

TEST(CanvasGeometry, timeAndXConvertBothWays)
{
    ClipWaveformCanvas c;
    // An empty canvas has no time span to convert with, so both directions give fixed answers;
    // -1000 lies well off the left edge.
    EXPECT_EQ(c.xForSeconds(1.0), -1000.0); // nothing shown
    EXPECT_EQ(c.secondsForX(10.0), 0.0);
    feedMono(c, 10000, 1000);
    c.setZoom(2.0);
    c.setViewStart(2.5);
    // The view runs from 2.5 to 7.5 s, so 5 s is in the middle of the 1000 pixels.
    EXPECT_DOUBLE_EQ(c.xForSeconds(5.0), 500.0);
    EXPECT_DOUBLE_EQ(c.secondsForX(500.0), 5.0);
    EXPECT_DOUBLE_EQ(c.pointFor(5.0, 0.0).y(), c.yForGainDb(0.0));
}

TEST(CanvasGeometry, timeRulerStepsAndLabels)
{
    // stepPixels is the distance between two ruler lines. For 130 s a 20-second step gives about
    // 123 pixels, while 10 seconds would give about 62.
    const struct {
        double length;
        double stepPixels;
        const char* second;
    } table[] = {
        { 10.0, 80.0, "1.0s" },   // 10 s in 800 px: 1-s steps with one decimal
        { 1.0, 80.0, "0.10s" },   // sub-second steps: two decimals
        { 130.0, 800.0 * 20 / 130, "0:20" }, // the view reaches 120 s: minutes
        { 0.001, 80.0, "0.0001s" },          // close up: as many decimals as the step needs
    };
    for (const auto& row : table) {
        ClipWaveformCanvas c;
        c.resize(800, 200);
        // One millisecond at 1000 Hz would be a single frame, too little to draw. At 1 MHz it has
        // 1000.
        const int rate = row.length < 1.0 ? 1000000 : 1000;
        c.setWaveform(clipfx::tone(row.length, rate, 1), 1, rate, {}, row.length, QColor(90, 160, 90));
        // Labels and lines are filled in while painting, and grab() forces a paint without showing
        // the widget.
        c.grab();
        ASSERT_GE(c.rulerLabels.size(), 2u) << row.length;
        EXPECT_EQ(c.rulerLabels[1].second, QString::fromLatin1(row.second)) << row.length;
        // One pixel of tolerance leaves room for lines placed on whole pixels.
        EXPECT_NEAR(c.barLines[1] - c.barLines[0], row.stepPixels, 1.0) << row.length;
    }
}

TEST(CanvasGeometry, barRulerLabelsEveryFourthBarAt20PixelsABar)
{
    ClipWaveformCanvas c;
    c.resize(800, 200);
    c.setWaveform(clipfx::tone(80.0, 1000, 1), 1, 1000, {}, 80.0, QColor(90, 160, 90)); // a 2-s bar is 20 px
    ClipWaveformCanvas::GridModel grid;
    // The grid's default values give a two-second bar of four beats, so marking it valid is enough
    // here.
    grid.valid = true;
    c.setBeatGrid(grid);
    c.grab();
    ASSERT_GE(c.rulerLabels.size(), 3u);
    EXPECT_EQ(c.rulerLabels[0].second, "1");
    // Numbering each 20-pixel bar would crowd the labels; every fourth one puts them 80 pixels
    // apart.
    EXPECT_EQ(c.rulerLabels[1].second, "5");
    EXPECT_EQ(c.rulerLabels[2].second, "9");
    EXPECT_NEAR(c.barLines[1] - c.barLines[0], 20.0, 1.0);
    EXPECT_TRUE(c.beatLines.empty()); // a beat of 5 px gets no tick

    c.setZoom(8.0); // 160 px bars: every bar numbered, 40-px beats ticked
    c.grab();
    ASSERT_GE(c.rulerLabels.size(), 2u);
    // Compares two neighbouring numbers, so it does not matter at which bar the zoomed view
    // starts.
    EXPECT_EQ(c.rulerLabels[1].second.toInt() - c.rulerLabels[0].second.toInt(), 1);
    EXPECT_FALSE(c.beatLines.empty());
}

TEST(CanvasGeometry, drawingMethodFollowsFramesPerPixel)
{
    // In 1000 pixels these are 1, 100, 367 and 368 frames a pixel; the last two sit on either side
    // of the switch to the peak table.
    const struct {
        std::int64_t frames;
        ClipWaveformCanvas::DrawMethod method;
    } table[] = {
        { 1000, ClipWaveformCanvas::SampleLine },
        { 100000, ClipWaveformCanvas::ColumnsFromSamples },
        { 367000, ClipWaveformCanvas::ColumnsFromSamples },
        { 368000, ClipWaveformCanvas::ColumnsFromPeaks },
    };
    for (const auto& row : table) {
        ClipWaveformCanvas c;
        feedMono(c, row.frames, 1000);
        EXPECT_DOUBLE_EQ(c.framesPerPixel(), double(row.frames) / 1000.0);
        EXPECT_EQ(c.drawMethod(), row.method) << row.frames;
        const QImage shot = c.grab().toImage();
        // The background colour is read from mid-width just above the bottom edge, below the area
        // that is counted.
        const QRgb bg = shot.pixel(500, c.height() - 2);
        EXPECT_GT(changedPixels(shot, QRect(0, 40, 1000, 180), bg), 1000) << "lane drawn for " << row.frames;
    }
}

TEST(CanvasGeometry, stereoColumnsInOnePassMatchEachChannel)
{
    ClipWaveformCanvas c;
    c.resize(700, 240);
    c.setWaveform(clipfx::tone(3.0, 44100, 2, 150.0), 2, 44100, {}, 3.0, QColor(1, 2, 3));
    // The odd zoom and start keep column edges off whole frames: 132300 / 1.7 / 700 is about 111.2
    // frames a column. Rounding that differs between the two paths would show up here.
    c.setZoom(1.7);
    c.setViewStart(0.4);
    // Reused for all three counts, so going from 700 to 50 columns also shows that old entries are
    // not left behind.
    ClipWaveformCanvas::Columns left, right, one;
    for (int count : { 700, 50, 3000 }) { // 3000 columns: under four frames each, the tail path alone
        c.stereoColumnsFromSamples(count, left, right);
        ASSERT_TRUE(c.columnsFromSamples(0, count, one));
        // Compared exactly, without tolerance: the stereo pass must give the very values of the
        // single-channel one.
        EXPECT_EQ(one.minimum, left.minimum) << count;
        EXPECT_EQ(one.maximum, left.maximum) << count;
        ASSERT_TRUE(c.columnsFromSamples(1, count, one));
        EXPECT_EQ(one.minimum, right.minimum) << count;
        EXPECT_EQ(one.maximum, right.maximum) << count;
    }
}

TEST(CanvasGeometry, nothingDrawableSaysNoAudio)
{
    const auto one = std::make_shared<const std::vector<std::int16_t>>(1, std::int16_t(100));
    // It takes at least two values to draw: one overview value or one sample counts as no audio,
    // and so does a length of 0 even when samples are there.
    const struct {
        clipfx::Pcm samples;
        std::vector<float> overview;
        double length;
        ClipWaveformCanvas::DrawMethod method;
    } table[] = {
        { nullptr, {}, 5.0, ClipWaveformCanvas::NoAudio },
        { nullptr, { 0.5f }, 5.0, ClipWaveformCanvas::NoAudio },
        { nullptr, { 0.5f, 0.2f }, 5.0, ClipWaveformCanvas::ColumnsFromOverview },
        { one, {}, 5.0, ClipWaveformCanvas::NoAudio },
        { clipfx::tone(1.0, 1000, 1), {}, 0.0, ClipWaveformCanvas::NoAudio },
    };
    for (const auto& row : table) {
        ClipWaveformCanvas c;
        c.resize(400, 200);
        c.setWaveform(row.samples, 1, 1000, row.overview, row.length, QColor(90, 160, 90));
        EXPECT_EQ(c.drawMethod(), row.method);
    }
    ClipWaveformCanvas c;
    feedMono(c, 5000, 400);
    // Filled first and then cleared, so leftovers from the old waveform would show in the checks
    // below.
    c.clear();
    ClipWaveformCanvas::Columns cols;
    EXPECT_FALSE(c.columnsFromSamples(-1, 100, cols));
    EXPECT_FALSE(c.columnsFromPeaks(-1, 100, cols));
    EXPECT_FALSE(c.columnsFromOverview(100, cols));
    c.grab();
    EXPECT_TRUE(c.rulerLabels.empty());
}

TEST(CanvasGeometry, playheadDrawsWithinTwoPixelsOfTheEdge)
{
    ClipWaveformCanvas c;
    c.resize(1024, 200);
    c.setWaveform(clipfx::tone(10.0, 1000, 1), 1, 1000, {}, 10.0, QColor(90, 160, 90));
    c.setZoom(1.25); // 8 s in 1024 px: 128 px a second
    c.setViewStart(2.0);
    // In pixels these are -3, -2, 384 and 1024. The last is one past the final column and is still
    // drawn. Dividing by 128 is exact in binary, so the limit is hit without rounding.
    const struct { double t; bool drawn; } table[] = { { 2.0 - 3.0 / 128, false }, { 2.0 - 2.0 / 128, true },
                                                       { 5.0, true }, { 10.0, true } };
    for (const auto& row : table) {
        c.setPlayheadSeconds(row.t);
        c.grab();
        EXPECT_EQ(c.playheadDrawn, row.drawn) << c.xForSeconds(row.t);
    }
}

TEST(CanvasGeometry, playheadMovesRebuildNoCache)
{
    ClipWaveformCanvas c;
    feedMono(c, 100000, 1000);
    // A level range is set so that the cached picture includes level shading too.
    c.setLevels({ { 20.0, 40.0, -12.0, 0.01, 0.01 } }, true);
    c.grab();
    // Read after the first paint, which has to build the caches once.
    const int images = c.imageBuilds, columns = c.columnBuilds;
    for (double t : { 1.0, 2.5, 30.0, 99.0 }) {
        c.setPlayheadSeconds(t);
        c.grab();
    }
    // The playhead is painted over the cached picture; a rebuild at every step would make playback
    // costly.
    EXPECT_EQ(c.imageBuilds, images);
    EXPECT_EQ(c.columnBuilds, columns);
    c.setViewStart(1.0); // a view change does rebuild
    c.setZoom(2.0);
    c.grab();
    EXPECT_GT(c.imageBuilds, images);
}

TEST(CanvasGeometry, waveformKeepsItsPeakTableForTheSameAudio)
{
    ClipWaveformCanvas c;
    const auto pcm = clipfx::tone(4.0, 44100, 2);
    c.setWaveform(pcm, 2, 44100, {}, 4.0, QColor(1, 2, 3));
    EXPECT_EQ(c.peaks.size(), 2u);
    // 4 s x 120 = 480.
    EXPECT_EQ(c.peaks.front().minimum.size(), 480u); // 120 bins a second
    const int built = c.peakTableBuilds;
    c.setPlayheadSeconds(1.0);
    // The same sample buffer with a new colour: the peaks depend on neither the colour nor the
    // playhead, so the table stays.
    c.setWaveform(pcm, 2, 44100, {}, 4.0, QColor(9, 9, 9));
    EXPECT_EQ(c.peakTableBuilds, built);
    EXPECT_EQ(c.playhead, -1.0); // a new waveform hides the playhead
    // The bins are spread over the clip's length, so a new length needs a new table even for the
    // same samples.
    c.setWaveform(pcm, 2, 44100, {}, 3.0, QColor(9, 9, 9));
    EXPECT_EQ(c.peakTableBuilds, built + 1);
    c.setWaveform(clipfx::tone(400.0, 1000, 1), 1, 1000, {}, 400.0, QColor(9, 9, 9));
    // 400 s x 120 would be 48000 bins.
    EXPECT_EQ(c.peaks.front().minimum.size(), 12000u); // capped
}

TEST(CanvasGeometry, levelsAreNormalisedAndShadeTheColumns)
{
    ClipWaveformCanvas c;
    feedMono(c, 10000, 1000);
    // The second range overlaps the first between 3 and 4 s, and the third changes nothing at 0
    // dB.
    c.setLevels({ { 2.0, 4.0, -100.0, 0.002, 0.002 }, { 3.0, 6.0, -6.0, 0.01, 0.01 }, { 7.0, 8.0, 0.0, 0.0, 0.0 } },
                true);
    ASSERT_EQ(c.levelRanges.size(), 2); // 0 dB dropped
    EXPECT_DOUBLE_EQ(c.levelRanges[1].start, 4.0); // cut where the one before ends
    ClipWaveformCanvas::Columns cols;
    // 1000 columns over 10 s are 10 ms each, so columns 300, 500 and 900 are 3, 5 and 9 s.
    ASSERT_TRUE(c.columnsFromSamples(-1, 1000, cols));
    c.applyLevelsToColumns(cols.minimum, cols.maximum);
    // Exactly zero, where the plain formula for -100 dB would leave a factor of 0.00001.
    EXPECT_EQ(cols.maximum[300], 0.0f);                  // 3 s: silenced
    EXPECT_NEAR(cols.maximum[500] / std::max(1e-6f, cols.maximum[500]), 1.0f, 1e-6f);
    ClipWaveformCanvas::Columns plain;
    // The same columns without levels, as the reference for the two checks below.
    c.columnsFromSamples(-1, 1000, plain);
    // 10 to the power of -6 / 20 is 0.501187.
    EXPECT_NEAR(cols.maximum[500], plain.maximum[500] * 0.501187f, 1e-4f); // -6 dB
    EXPECT_EQ(cols.maximum[900], plain.maximum[900]);
}

TEST(CanvasGeometry, selectionIsOrderedClampedAndAtLeastTwoMilliseconds)
{
    ClipWaveformCanvas c;
    feedMono(c, 10000, 1000);
    int changes = 0;
    c.onSelectionChanged = [&] { ++changes; };
    // In turn: ends given in reverse, a start before the clip, a span of 1 ms that clears the
    // selection, and an end past the clip.
    const struct { double a, b, start, end; bool owns; } table[] = {
        { 3.0, 1.0, 1.0, 3.0, true },
        { -2.0, 4.0, 0.0, 4.0, true },
        { 5.0, 5.001, 0.0, 0.0, false },
        { 9.0, 12.0, 9.0, 10.0, true },
    };
    for (const auto& row : table) {
        c.setSelection(row.a, row.b);
        EXPECT_DOUBLE_EQ(c.selectionStart, row.start);
        EXPECT_DOUBLE_EQ(c.selectionEnd, row.end);
        // The property is true while there is a selection and goes back to false when a short span
        // clears it.
        EXPECT_EQ(c.property("morvellanOwnsDelete").toBool(), row.owns);
    }
    // One call for each row; clearing the selection counts as a change.
    EXPECT_EQ(changes, 4);
    c.setSelection(9.0, 10.0); // unchanged: nothing reported
    EXPECT_EQ(changes, 4);
    c.extraRanges = { { 1.0, 2.0 } };
    // The selection itself and one stored range.
    EXPECT_EQ(c.selectedRangeCount(), 2);
    c.clearSelection();
    EXPECT_EQ(c.selectedRangeCount(), 0);
    c.extraRanges = { { 1.0, 2.0 } }; // stored ranges count only beside a selection
    EXPECT_EQ(c.selectedRangeCount(), 0);
}

TEST(CanvasGeometry, newLengthScalesTheSelectionAndKeepsTheViewFraction)
{
    ClipWaveformCanvas c;
    feedMono(c, 10000, 1000);
    c.setZoom(4.0);
    c.setViewStart(5.0);
    c.setSelection(2.0, 4.0);
    // The length doubles from 10 to 20 s, so the times double with it. The view started at half
    // the clip and still does.
    c.setLength(20.0);
    EXPECT_DOUBLE_EQ(c.selectionStart, 4.0);
    EXPECT_DOUBLE_EQ(c.selectionEnd, 8.0);
    EXPECT_DOUBLE_EQ(c.viewStart, 10.0);
    // 10 s x 120 made 1200 bins. They are kept and now cover 20 s, so the rate falls to 60 a
    // second.
    EXPECT_DOUBLE_EQ(c.peakRate, 1200.0 / 20.0);
}

TEST(CanvasGeometry, windowEdgesAreHitWithinSevenPixels)
{
    ClipWaveformCanvas c;
    feedMono(c, 10000, 1000);
    c.setClipRange(2.0, 6.0);
    EXPECT_EQ(c.rangeHandleAt(QPointF(200, 100)), 0); // edges not editable yet
    c.setRangeHandlesShown(true);
    // 100 pixels a second puts the edges at x 200 and 600; 1 stands for the start, 2 for the end
    // and 0 for none. The last row is in the ruler, y below 20, where no edge can be grabbed.
    const struct { double x, y; int edge; } table[] = {
        { 200, 100, 1 }, { 207, 100, 1 }, { 208, 100, 0 }, { 595, 100, 2 }, { 200, 10, 0 },
    };
    for (const auto& row : table)
        EXPECT_EQ(c.rangeHandleAt(QPointF(row.x, row.y)), row.edge) << row.x << "," << row.y;
    c.resize(1024, 240); // 8 s in 1024 px: 128 px a second, exact
    c.setLength(8.0);
    c.setClipRange(2.0, 2.0625); // edges at 256 and 264: midway is equally near both
    // At 260 both edges are 4 pixels away and the start wins. At 260.5 the end is nearer, 3.5
    // against 4.5, so a narrow window can still be grabbed at either side.
    EXPECT_EQ(c.rangeHandleAt(QPointF(260, 100)), 1);
    EXPECT_EQ(c.rangeHandleAt(QPointF(260.5, 100)), 2);
}
