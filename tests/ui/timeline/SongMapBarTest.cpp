// The arrangement's scroll bar: its range, zoom answers, the song map and the zoom log line.

#include "TimelineTestSupport.h"

#include "ui/theme/ThemePalette.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineScrollExtendBar.h"

#include <QApplication>
#include <QDir>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// Checks the scroll bar under the arrangement against a real timeline view at 120 BPM with 8
// tracks, plus the free functions that place the song map's rows and blocks and format the zoom
// log line. Each test that needs the bar builds its own view and bar; clips go into the view, a
// relayout follows, and the bar is then asked for ranges, zooms or pictures. The bar is declared
// after the view's fixture, so it is destroyed first, and its colour callback captures the struct,
// which must therefore stay in place.
struct Bar
{
    tltest::Fixture f;
    TimelineScrollExtendBar bar;
    quint64 colours = 1;

    Bar()
    {
        f.view->setTempo(120.0);
        f.view->setTrackCount(8);
        f.view->relayoutRows();
        bar.trackColourRevision = [this] { return colours; };
        bar.resize(400, 22);
        bar.setTimelineView(f.view.get());
    }
};

// The end of the last clip is rounded up to a whole bar before four bars are added: 40.2 bars
// become 41 and give 45, as does exactly 41.0. An end at 10.2 bars would give only 15, so the 30
// bars of the scene win.
TEST(SongMapBar, TheRangeReachesFourBarsPastTheLastClipAndNeverBelowTheScene)
{
    struct Case { double endBars; double rangeBars; };
    for (const Case c : { Case { 0.0, 30.0 }, Case { 40.2, 45.0 }, Case { 10.2, 30.0 }, Case { 41.0, 45.0 } }) {
        Bar b;
        const double bar = b.f.view->secondsPerBarAt(0.0);
        ASSERT_DOUBLE_EQ(bar, 2.0);
        if (c.endBars > 0)
            b.f.add(0.0, c.endBars * bar, 1);
        b.f.view->relayoutClips();
        EXPECT_NEAR(b.bar.contentLength() / bar, c.rangeBars, 1e-6) << c.endBars;
        if (c.endBars == 0) {
            EXPECT_DOUBLE_EQ(b.bar.contentLength(), b.f.view->sceneEndSeconds());
            EXPECT_EQ(b.bar.musicLength(), 0.0);
        }
    }
}

// At zoom 1 a bar of 2 s takes 100 px, or 0.02 s per pixel. At zoom 100 that is 0.0002 s per
// pixel, so the smallest span is this times the viewport width, and smaller requests stop there.
TEST(SongMapBar, SpansMapToZoomAtOneBarPerHundredPixels)
{
    Bar b;
    const int width = b.f.view->viewport()->width();
    EXPECT_NEAR(b.bar.minVisibleSpan(), 2.0 / 100 * width / 100, 1e-12) << "10000 %";
    b.bar.applyView(0.0, 0.0);
    EXPECT_NEAR(b.f.view->zoomFactor(), 100.0, 1e-9) << "a span of 0 zooms to 10000 %";
    EXPECT_TRUE(b.bar.lastZoomLogLine().startsWith("RULER reqVis=0.000 reqStart=0.000 | bars 1.00 -> "));
    EXPECT_TRUE(b.bar.lastZoomLogLine().contains(" zoom%=10000.0 "));

    b.bar.applyView(1e6, 0.0);
    EXPECT_NEAR(b.f.view->zoomFactor(), b.f.view->minimumZoomFactor(), 1e-9) << "more than the scene: the fit";

    b.bar.applyView(8.0, 10.0);
    EXPECT_NEAR(b.bar.visibleSpan(), 8.0, b.f.view->secondsPerPixel() * 2);
    EXPECT_NEAR(b.bar.scrollPosition(), 10.0, b.f.view->secondsPerPixel());
    b.bar.applyScroll(4.0);
    EXPECT_NEAR(b.bar.scrollPosition(), 4.0, b.f.view->secondsPerPixel());
}

// Up to 12 rows get whole pixels: 5 rows in 12 px are 2 px apart, 7 rows are 1 px apart. With more
// rows than pixels they share: row 39 of 40 still lands on pixel 11, inside the band.
TEST(SongMapBar, RowsAndBlocksFitTheBand)
{
    struct Row { int rows, row, y, height; };
    for (const Row r : { Row { 5, 4, 8, 2 }, Row { 6, 5, 10, 2 }, Row { 7, 6, 6, 1 }, Row { 12, 11, 11, 1 },
                         Row { 13, 12, 11, 1 }, Row { 13, 7, 6, 1 }, Row { 40, 39, 11, 1 } }) {
        EXPECT_EQ(songMapRowY(r.row, r.rows, 12), r.y) << r.rows << " " << r.row;
        EXPECT_EQ(songMapRowHeight(r.rows, 12), r.height) << r.rows;
    }
    struct Block { double start, length; bool shown; int left, width; const char* what; };
    const Block blocks[] = {
        { 10.0, 0.01, true, 10, 1, "shorter than two pixels: one" },
        { 10.0, 2.0, true, 10, 2, "two pixels" },
        { 10.0, 10.0, true, 10, 9, "longer: a pixel's gap after it" },
        { -20.0, 10.0, false, 0, 0, "before the range" },
        { 100.0, 5.0, false, 0, 0, "after it" },
        { 95.0, 20.0, true, 95, 5, "cut at the right edge" },
    };
    // The range is 100 s over 100 px, so a second is a pixel. A block from 95 to 115 s is cut at
    // 100 and fills its 5 px with no gap. For a hidden block just the return value counts.
    for (const Block& c : blocks) {
        int left = -1, width = -1;
        EXPECT_EQ(songMapBlockPixels(c.start, c.length, 0.0, 100.0, 100, &left, &width), c.shown) << c.what;
        if (c.shown) {
            EXPECT_EQ(left, c.left) << c.what;
            EXPECT_EQ(width, c.width) << c.what;
        }
    }
}

TEST(SongMapBar, MapRowsAreTheRowsThatHoldClipsAndThePictureIsKept)
{
    Bar b;
    b.f.view->setTrackColour(1, QColor(220, 80, 60));
    b.f.view->setTrackColour(4, QColor(60, 160, 220));
    b.f.view->setTrackColour(6, QColor(120, 200, 90));
    b.f.add(0.0, 16.0, 1);
    b.f.add(18.0, 6.0, 1);
    b.f.add(4.0, 30.0, 4);
    b.f.add(40.0, 20.0, 6);
    b.f.add(2.0, 1.0, 6);
    b.f.view->relayoutClips();
    int rows = 0;
    const QList<SongMapBlock> blocks = songMapBlocks(*b.f.view, &rows);
    EXPECT_EQ(rows, 3) << "empty tracks take no row";
    ASSERT_EQ(blocks.size(), 5);
    // Colour tells which track a block came from: tracks 1, 4 and 6 must be packed into rows 0, 1
    // and 2 in track order.
    for (const SongMapBlock& block : blocks)
        EXPECT_EQ(block.row, block.colour == QColor(220, 80, 60).rgb() ? 0
                                 : block.colour == QColor(60, 160, 220).rgb() ? 1 : 2);

    b.bar.setSongMapShown(true);
    b.bar.show();
    b.bar.applyView(30.0, 6.0);
    b.bar.syncFromView();
    QApplication::processEvents();
    const QImage first = b.bar.grab().toImage();
    // Showing the bar may paint it more than once, so later checks count from this number instead
    // of from 1.
    const int renders = b.bar.songMapRenders();
    EXPECT_GE(renders, 1);
    b.bar.grab();
    EXPECT_EQ(b.bar.songMapRenders(), renders) << "nothing changed";
    // No track colour really changes here. The number the callback returns is enough to make the
    // next paint render the map again.
    ++b.colours;
    b.bar.grab();
    EXPECT_EQ(b.bar.songMapRenders(), renders + 1) << "a track colour changed";
    b.f.add(70.0, 4.0, 2);
    b.f.view->relayoutClips();
    b.bar.grab();
    EXPECT_EQ(b.bar.songMapRenders(), renders + 2) << "a clip was added";

    // The theme's clip tones key the picture; colours the map does not use leave it alone.
    const ThemePalette saved = currentPalette();
    const QImage beforeTones = b.bar.grab().toImage();
    currentPalette()[PaletteRole::textMuted] = QColor(1, 2, 3);
    b.bar.grab();
    EXPECT_EQ(b.bar.songMapRenders(), renders + 2) << "a colour the map does not draw with";
    currentPalette().clipTone[15] = 0.9f; // map.light
    const QImage lighter = b.bar.grab().toImage();
    EXPECT_EQ(b.bar.songMapRenders(), renders + 3) << "a clip tone number changed";
    EXPECT_NE(lighter, beforeTones);
    // The clip added on track 2 was given no track colour, so this fallback colour now shows in
    // the map. The palette is shared by the whole process and is put back below.
    currentPalette()[PaletteRole::clipFill] = QColor(200, 30, 200);
    b.bar.grab();
    EXPECT_EQ(b.bar.songMapRenders(), renders + 4) << "the colour of tracks without one changed";
    currentPalette() = saved;

    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    EXPECT_TRUE(first.save(QString(MORVELLAN_ARTEFACTS_DIR) + "/song-map-bar"
                           + qEnvironmentVariable("MORVELLAN_SHOT_SUFFIX") + ".png"));
}

// Bars count from 1 at 2 s each: start 10.02 s gives 10.02 / 2 + 1 = 6.01, and the end 10.02 + 800
// * 0.01 = 18.02 s gives 10.01. The zoom is passed as a percentage but the minimum as a factor, so
// 0.0321 prints as 3.2.
TEST(SongMapBar, TheZoomLogLineNamesTheRequestAndWhatWasApplied)
{
    EXPECT_EQ(timelineZoomLogLine(8.0, 10.0, 10.02, 0.01, 800, 2.0, 125.0, 0.0321, 1002, 5400, 6200.4),
              "RULER reqVis=8.000 reqStart=10.000 | bars 6.01 -> 10.01 | zoom%=125.0 minZoom%=3.2 spp=0.010000 "
              "scroll=1002/5400 sceneW=6200 vpPx=800 barSec=2.000");
}

} // namespace
