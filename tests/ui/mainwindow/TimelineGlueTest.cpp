// The window's glue with the timeline: the horizontal scroll bar follows the
// engine's readiness and its range, the arrangement grows past a clip's end,
// headers out of view let go of their pictures, and the patterns bin's
// "Open in Piano Roll".
#include "ui/mainwindow/layout/LeftSidebar.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineHost.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderList.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QAction>
#include <QCoreApplication>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QTimer>
#include <QUndoStack>

#include <gtest/gtest.h>

using morvellan::ClipData;

// The range stays at 0 to 500 after the first check, so engineReady is the only thing that differs
// between the enabled and disabled results. The test calls updateTimelineScrollBar by hand after
// each change to have the new state read.
TEST(TimelineGlue, TheScrollBarIsEnabledOnlyWithAReadyEngineAndARange)
{
    MainWindow w;
    QScrollBar* h = w.timelineHorizontalBar();
    ASSERT_TRUE(h);
    // Compared with the range instead of a fixed true or false, so the check holds for whatever
    // range the constructor left.
    EXPECT_EQ(h->isEnabled(), h->maximum() > h->minimum()); // as construction left it
    h->setRange(0, 500);
    h->setValue(200);
    w.updateTimelineScrollBar();
    EXPECT_TRUE(h->isEnabled());
    w.engineReady = false;
    w.updateTimelineScrollBar();
    EXPECT_FALSE(h->isEnabled());
    EXPECT_EQ(h->maximum(), 500); // a range is kept
    EXPECT_EQ(h->value(), 200);
    w.engineReady = true;
    w.updateTimelineScrollBar();
    EXPECT_TRUE(h->isEnabled());
}

// Goes through the host the view holds, as the timeline does, and reads the result from
// sceneLengthSeconds. The expected lengths use the bar length at time zero, so no tempo is written
// into the test.
TEST(TimelineGlue, AClipEndPastTheArrangementGrowsItSixteenBarsFurther)
{
    MainWindow w;
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view && view->host());
    const double bar = view->secondsPerBarAt(0.0);
    const double before = w.sceneLengthSeconds;
    // With a 2 second bar this asks for an end 40 seconds before the current length; 16 bars add
    // 32, which still falls 8 short, so the arrangement must not shrink either.
    view->host()->extendArrangementTo(before - 20.0 * bar); // 16 bars later is still inside: unchanged
    EXPECT_DOUBLE_EQ(w.sceneLengthSeconds, before);
    view->host()->extendArrangementTo(before + 100.0);
    EXPECT_DOUBLE_EQ(w.sceneLengthSeconds, before + 100.0 + 16.0 * bar);
    QScrollBar* h = w.timelineHorizontalBar();
    EXPECT_EQ(h->isEnabled(), h->maximum() > h->minimum());
    w.engineReady = false; // nothing while the engine is not ready
    // If readiness were ignored, the length would become before + 1000 plus 16 bars. The value
    // expected below is the one the previous call left.
    view->host()->extendArrangementTo(before + 1000.0);
    EXPECT_DOUBLE_EQ(w.sceneLengthSeconds, before + 100.0 + 16.0 * bar);
    w.engineReady = true;
}

TEST(TimelineGlue, HeadersOutOfViewLetGoOfTheirPictures)
{
    MainWindow w;
    // Stopped so that no timer tick can run inside processEvents; the explicit refreshTrackMeters
    // call below is then the step under test.
    w.uiTickTimer->stop();
    w.resize(1400, 800);
    w.show();
    // The loop ends only because each call adds an entry to trackHeaders; the current size serves
    // as the index of the next row. Three rows are needed since the test uses rows 0 and 2.
    while (w.trackHeaders.size() < 3)
        w.addTrackHeaderRow(int(w.trackHeaders.size()), QStringLiteral("Track"));
    QCoreApplication::processEvents();
    if (!w.trackHeaderList->isVisible())
        GTEST_SKIP() << "the track list is not shown in this window";
    for (TrackHeaderWidget* header : w.trackHeaders)
        if (header) {
            // The painted look and one grab give every header a cached picture without waiting for
            // a real paint.
            header->setPaintedLook(true);
            header->grab();
        }
    TrackHeaderWidget* shown = w.trackHeaders[0];
    TrackHeaderWidget* hidden = w.trackHeaders[2];
    // Both pictures must exist first. Otherwise the later check on the hidden header would also
    // pass for one that never had a picture.
    ASSERT_TRUE(shown && hidden && shown->hasCachedPicture() && hidden->hasCachedPicture());
    hidden->hide();
    w.refreshTrackMeters();
    EXPECT_FALSE(hidden->hasCachedPicture());
    EXPECT_TRUE(shown->hasCachedPicture());
}

// Two patterns get one clip each, and the active clip is compared by address, so the test can tell
// which clip was chosen and not just which pattern.
TEST(TimelineGlue, OpenInPianoRollMakesTheClipOfThePatternActive)
{
    MainWindow w;
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view && w.leftSidebar && w.leftSidebar->patternList && w.leftSidebar->patternMenu);
    const QString verse = w.createPattern(QColor(), QString());
    const QString chorus = w.createPattern(QColor(), QString());
    ASSERT_FALSE(verse.isEmpty());
    ASSERT_FALSE(chorus.isEmpty());
    // Returns the address of the clip held by the new item, or null when none was made. Starts at
    // 0 and 4 seconds with a length of 2 keep the two clips on track 0 apart.
    auto place = [&](const QString& id, double start) {
        ClipData clip;
        clip.kind = QStringLiteral("pattern");
        clip.patternId = id;
        clip.trackIndex = 0;
        clip.timelinePositionSeconds = start;
        clip.clipLengthSeconds = 2.0;
        ClipItem* item = view->createClipFromData(clip, false);
        return item ? item->clip : nullptr;
    };
    ClipData* first = place(verse, 0.0);
    ClipData* second = place(chorus, 4.0);
    ASSERT_TRUE(first && second);
    // Starts on the verse clip, so that opening the chorus has to change something.
    patternclips::setActiveClip(w, first);
    ASSERT_EQ(patternclips::activeClip(w), first);
    w.refreshPatternBin();

    auto openFromMenu = [&](const QString& id) {
        // Menus from an earlier call would still be found as children of the list. With them
        // deleted, exactly one menu afterwards means this call opened it.
        qDeleteAll(w.leftSidebar->patternList->findChildren<QMenu*>());
        w.leftSidebar->patternMenu(id, QPoint(10, 10));
        const QList<QMenu*> menus = w.leftSidebar->patternList->findChildren<QMenu*>();
        if (menus.size() != 1)
            return false;
        for (QAction* action : menus.first()->actions())
            if (action->text() == QStringLiteral("Open in Piano Roll")) {
                action->trigger();
                menus.first()->close();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(openFromMenu(chorus));
    EXPECT_EQ(patternclips::activeClip(w), second);
    // The active clip already plays it: nothing changes.
    ASSERT_TRUE(openFromMenu(chorus));
    EXPECT_EQ(patternclips::activeClip(w), second);
    ASSERT_TRUE(openFromMenu(verse));
    EXPECT_EQ(patternclips::activeClip(w), first);
    // An empty id has no menu.
    qDeleteAll(w.leftSidebar->patternList->findChildren<QMenu*>());
    w.leftSidebar->patternMenu(QString(), QPoint(10, 10));
    EXPECT_TRUE(w.leftSidebar->patternList->findChildren<QMenu*>().isEmpty());
    EXPECT_EQ(patternclips::activeClip(w), first);
}

TEST(TimelineGlue, APatternClipGivesAnUncolouredTrackThePatternsColour)
{
    MainWindow w;
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view);
    if (view->trackCount() < 3)
        view->setTrackCount(3);
    while (w.trackColors.size() < 3)
        w.trackColors.append(QColor());
    // An invalid QColor marks a track as uncoloured.
    w.trackColors[1] = w.trackColors[2] = QColor();
    const QColor own(12, 200, 90);
    // A colour already worn by some track is not handed out again, so the test colour must be new
    // for the first placement to receive it.
    for (const QColor& c : w.trackColors)
        ASSERT_NE(c.rgb(), own.rgb());
    const QString id = w.createPattern(QColor(), QString());
    ASSERT_FALSE(id.isEmpty());
    // Set straight on the stored pattern, because createPattern was given an invalid colour.
    w.patterns[id].color = own;
    auto place = [&](int track) {
        ClipData clip;
        clip.kind = QStringLiteral("pattern");
        clip.patternId = id;
        clip.trackIndex = track;
        clip.clipLengthSeconds = 2.0;
        return view->createClipFromData(clip, false);
    };
    ASSERT_TRUE(place(1));
    EXPECT_EQ(w.trackColors[1], own);
    // Another track placed with it: the colour is worn already, the palette gives one.
    ASSERT_TRUE(place(2));
    EXPECT_TRUE(w.trackColors[2].isValid());
    EXPECT_NE(w.trackColors[2].rgb(), own.rgb());
    // A track that has a colour keeps it.
    const QColor kept(200, 10, 10);
    w.trackColors[0] = kept;
    // The pattern gets a new colour, so the copy cannot be refused just because another track
    // wears the old one; track 0 keeps its own because it already has one.
    w.patterns[id].color = QColor(1, 2, 3);
    ASSERT_TRUE(place(0));
    EXPECT_EQ(w.trackColors[0], kept);
}
