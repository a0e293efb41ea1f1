// Clip gestures on the offscreen viewport, scripted with QTest: moves with
// their automatic crossfades, hit zones, clicks against drags, edge drags,
// the tools; each edit checked through undo and redo.
#include "TimelineTestSupport.h"

#include "ui/timeline/ClipItem.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using tltest::Fixture;

namespace {

/** A view with snapping off (unless asked), shown so the viewport takes QTest's events. */
struct GestureFixture : Fixture
{
    // Releases the three mouse buttons, sets snapping, then shows the view and runs the event loop
    // once, so that pending show and layout events are handled before a test maps its first point.
    explicit GestureFixture(bool snap = false)
    {
        // QTest remembers held buttons across tests; start with none.
        QWidget sink;
        // The releases go to a throwaway widget instead of the viewport, so the view under test
        // receives no stray release of its own.
        for (Qt::MouseButton b : { Qt::LeftButton, Qt::RightButton, Qt::MiddleButton })
            QTest::mouseRelease(&sink, b);
        view->setSnapEnabled(snap);
        view->show();
        QApplication::processEvents();
    }
    /** The viewport point of a time on a track, dy px below the row's clip top. */
    QPoint at(double seconds, int track, double dy = 30.0) const
    {
        // Dividing by seconds per pixel gives the scene x: at the default 50 px per second, 6.0 s
        // is x 300. The result is a whole-pixel QPoint, so times that are not multiples of 0.02 s
        // get rounded. The default dy of 30 stays below the fade handles at the clip's top.
        return view->mapFromScene(QPointF(seconds / view->secondsPerPixel(), view->laneTopForTrack(track) + dy));
    }
    void press(QPoint p, Qt::KeyboardModifiers mods = {}, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mousePress(view->viewport(), b, mods, p);
    }
    void move(QPoint p) { QTest::mouseMove(view->viewport(), p); }
    void release(QPoint p, Qt::KeyboardModifiers mods = {}, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mouseRelease(view->viewport(), b, mods, p);
    }
    // Goes through the halfway point first, so the view sees two moves and the last one lies
    // exactly on the release point. The modifiers go to the press and the release; move() has no
    // way to pass them.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
    {
        press(from, mods);
        move(from + (to - from) / 2);
        move(to);
        release(to, mods);
    }
    /** An audio clip with a mono source of `sourceSeconds` at 1 kHz. */
    morvellan::ClipData* audio(double start, double length, int track, double sourceSeconds)
    {
        // At 1 kHz one sample is one millisecond, so 8 s of source is 8000 samples. The source may
        // be longer than the clip, which leaves material for an edge drag to uncover.
        morvellan::ClipData* c = add(start, length, track);
        c->channels = 1;
        c->sampleRate = 1000;
        c->sourceAudio = morvellan::Pcm16Buffer::fromFloats(std::vector<float>(std::size_t(sourceSeconds * 1000), 0.25f));
        return c;
    }
};

} // namespace

TEST(ClipGestures, DraggingAClipOverAnotherCrossfadesBothInOneMoveStep)
{
    GestureFixture f;
    morvellan::ClipData* a = f.add(0.0, 4.0, 0);
    morvellan::ClipData* b = f.add(4.0, 4.0, 0);
    // Grabs b in its middle and pulls it 50 px left, which is 1 s. It then starts at 3.0 while a
    // still ends at 4.0, so the overlap, and with it each fade, is 1 s.
    f.drag(f.at(6.0, 0), f.at(5.0, 0));
    EXPECT_DOUBLE_EQ(b->timelinePositionSeconds, 3.0);
    EXPECT_NEAR(a->fadeOutSeconds, 1.0, 1e-9);
    EXPECT_NEAR(b->fadeInSeconds, 1.0, 1e-9);
    EXPECT_EQ(a->fadeOutCurve, 1) << "Equal Power";
    EXPECT_EQ(b->fadeInCurve, 1);
    EXPECT_TRUE(a->fadeOutAuto && b->fadeInAuto);
    // An ASSERT, because the next line uses command(0), which is null on an empty stack.
    ASSERT_EQ(f.host.texts(), QStringList { "Move Clip" }) << "one step";
    EXPECT_EQ(f.host.stack.command(0)->childCount(), 3) << "the move and one crossfade change per clip";

    f.host.stack.undo();
    EXPECT_DOUBLE_EQ(b->timelinePositionSeconds, 4.0);
    EXPECT_EQ(a->fadeOutSeconds, 0.0);
    EXPECT_EQ(b->fadeInSeconds, 0.0);
    // Undo has to take back the automatic flags along with the lengths, or a clip without a fade
    // would still count as automatically faded.
    EXPECT_FALSE(a->fadeOutAuto || b->fadeInAuto);
    f.host.stack.redo();
    EXPECT_DOUBLE_EQ(b->timelinePositionSeconds, 3.0);
    EXPECT_NEAR(a->fadeOutSeconds, 1.0, 1e-9);
    EXPECT_NEAR(b->fadeInSeconds, 1.0, 1e-9);

    // Moving it away again drops both automatic halves inside the move.
    f.drag(f.at(5.0, 0), f.at(7.0, 0));
    // Two seconds to the right puts b at 5.0, past the end of a at 4.0, so no overlap is left to
    // fade.
    EXPECT_DOUBLE_EQ(b->timelinePositionSeconds, 5.0);
    EXPECT_EQ(a->fadeOutSeconds, 0.0);
    EXPECT_EQ(b->fadeInSeconds, 0.0);
    // The first move and this one: dropping the fades must not push a step of its own.
    EXPECT_EQ(f.host.stack.count(), 2);
}

TEST(ClipGestures, AHandSetFadeLongerThanTheOverlapStaysUnflagged)
{
    GestureFixture f;
    morvellan::ClipData* a = f.add(0.0, 4.0, 0);
    // Written straight into the clip without its automatic flag, which is what makes it a fade set
    // by hand. It is 3 s long against an overlap of 1 s.
    a->fadeOutSeconds = 3.0;
    morvellan::ClipData* b = f.add(4.0, 4.0, 0);
    f.drag(f.at(6.0, 0), f.at(5.0, 0));
    EXPECT_NEAR(a->fadeOutSeconds, 3.0, 1e-9);
    EXPECT_FALSE(a->fadeOutAuto);
    // The crossfade still sets the curve on this side; just the length and the flag are left as
    // they were.
    EXPECT_EQ(a->fadeOutCurve, 1);
    EXPECT_NEAR(b->fadeInSeconds, 1.0, 1e-9);
    EXPECT_TRUE(b->fadeInAuto);
}

TEST(ClipGestures, HitZonesFollowTheItemsWidth)
{
    Fixture f;
    // Widths are seconds times 50: 4, 16, 23, 24 and 200 px. The edge zone is a quarter of the
    // width up to 6 px, so 23 px gives 5.75 and 200 px still gives 6. Fade handles exist from 24
    // px on.
    struct Case { double seconds; double zone; bool handles; };
    // 50 px per second at the default zoom.
    for (const Case c : { Case { 0.08, 1.0, false }, Case { 0.32, 4.0, false }, Case { 0.46, 5.75, false },
                          Case { 0.48, 6.0, true }, Case { 4.0, 6.0, true } }) {
        // The clips of earlier rounds stay on the same spot of track 0. That does no harm, as the
        // item is asked directly and no mouse event has to find it.
        ClipItem* item = f.view->clipItemForId(f.add(0.0, c.seconds, 0)->id);
        const double w = item->width;
        EXPECT_EQ(item->edgeAt(c.zone), "left") << w;
        EXPECT_EQ(item->edgeAt(w - c.zone), "right") << w;
        // Half a pixel past the left zone is already the clip's middle. For the 4 px clip that is
        // x 1.5, with the right zone starting at 3.
        if (w > 2 * c.zone + 1)
            EXPECT_EQ(item->edgeAt(c.zone + 0.5), "") << w;
        EXPECT_EQ(item->fadeHandleAt(QPointF(0.0, 5.0)) != 0, c.handles) << w;
        EXPECT_EQ(item->fadeHandleAt(QPointF(0.0, 14.0)), 0) << "14 px down is no fade press";
    }
}

TEST(ClipGestures, ThreePixelsIsAClickAndFortyDownKeepsTheStart)
{
    GestureFixture f(true);
    morvellan::ClipData* c = f.add(2.0, 2.0, 0);
    const QPoint p = f.at(3.0, 0);
    // Two across and one down add up to three pixels, still a click: the clip stays put, no undo
    // step appears and the clip is armed.
    f.drag(p, p + QPoint(2, 1));
    EXPECT_DOUBLE_EQ(c->timelinePositionSeconds, 2.0);
    EXPECT_EQ(f.host.stack.count(), 0);
    EXPECT_TRUE(f.host.armed.contains(c)) << "a click arms the clip";

    f.drag(p, p + QPoint(2, 40));
    // Compared with EXPECT_EQ because a vertical drag must leave the start untouched. The 2 px
    // sideways would otherwise be worth 0.04 s.
    EXPECT_EQ(c->timelinePositionSeconds, 2.0) << "exactly, snapping on";
    EXPECT_EQ(c->trackIndex, 1);
    EXPECT_EQ(f.host.texts(), QStringList { "Move Clip" });
    f.host.stack.undo();
    EXPECT_EQ(c->trackIndex, 0);
    f.host.stack.redo();
    EXPECT_EQ(c->trackIndex, 1);
}

TEST(ClipGestures, ToolsCutEraseAndMute)
{
    GestureFixture f;
    morvellan::ClipData* c = f.add(0.0, 4.0, 0);
    const int id = c->id;
    // The tools are set by number: 6 mutes, 3 cuts, 5 erases. Each works on a press and release at
    // one point, without a drag.
    f.view->setEditingTool(6);
    f.press(f.at(2.0, 0));
    f.release(f.at(2.0, 0));
    EXPECT_TRUE(c->isMuted);
    f.press(f.at(2.0, 0));
    f.release(f.at(2.0, 0));
    EXPECT_FALSE(c->isMuted);
    EXPECT_EQ(f.host.texts(), QStringList({ "Mute Clip", "Unmute Clip" }));

    f.view->setEditingTool(3);
    f.press(f.at(1.0, 0));
    f.release(f.at(1.0, 0));
    ASSERT_EQ(f.view->clips.size(), 2);
    // The cut at 1.0 s leaves the original clip as the left part, and the new clip takes the rest,
    // 1.0 to 4.0.
    EXPECT_NEAR(c->clipLengthSeconds, 1.0, 1e-9);
    EXPECT_EQ(f.host.texts().last(), "Split Clip");

    f.view->setEditingTool(5);
    // 3.0 s lies in the right part, so the erase removes the new clip and the original remains.
    f.press(f.at(3.0, 0));
    f.release(f.at(3.0, 0));
    EXPECT_EQ(f.view->clips.size(), 1);
    EXPECT_EQ(f.host.texts().last(), "Delete Clip");
    // Two undos take back the delete and the split and leave the mute steps on the stack. The
    // surviving clip is then found by its old id, with its full 4 s.
    f.host.stack.undo();
    f.host.stack.undo();
    ASSERT_EQ(f.view->clips.size(), 1);
    EXPECT_NEAR(f.view->clipItemForId(id)->clip->clipLengthSeconds, 4.0, 1e-9);
}

TEST(ClipGestures, AStretchToolPressAwayFromTheEdgesDoesNothing)
{
    GestureFixture f;
    morvellan::ClipData* c = f.add(0.0, 4.0, 0);
    f.view->setEditingTool(2);
    // The press lands 100 px into a 200 px clip, far from both edge zones. The drag goes right and
    // one row down, so a fallback to an ordinary move would show in the start or in the track.
    f.drag(f.at(2.0, 0), f.at(3.0, 1));
    EXPECT_EQ(c->timelinePositionSeconds, 0.0);
    EXPECT_EQ(c->trackIndex, 0);
    EXPECT_EQ(c->clipLengthSeconds, 4.0);
    EXPECT_EQ(f.host.stack.count(), 0);
}

TEST(ClipGestures, FadeDragsStopAtTheOtherFade)
{
    GestureFixture f;
    morvellan::ClipData* c = f.add(0.0, 3.0, 0);
    c->fadeOutSeconds = 2.0;
    // The fade-in handle sits at the clip's left edge, near its top.
    f.drag(f.at(0.0, 0, 5.0) + QPoint(1, 0), f.at(2.5, 0, 5.0));
    // The drag asks for 2.5 s, but 3 s of clip minus 2 s of fade-out leaves 1 s.
    EXPECT_NEAR(c->fadeInSeconds, 1.0, 1e-9) << "length minus the other fade";
    EXPECT_EQ(f.host.texts(), QStringList { "Change Fade" });
    f.host.stack.undo();
    EXPECT_EQ(c->fadeInSeconds, 0.0);
}

TEST(ClipEdges, ResizeAndStretchKeepTheirLimits)
{
    GestureFixture f;
    // Right edge far to the left: never below max(6 px, 0.04 s) = 0.12 s.
    morvellan::ClipData* shortest = f.audio(0.0, 2.0, 0, 8.0);
    // Pressing 2 px inside the edge lands in the right edge zone. The target lies 40 px before the
    // clip's start, so without the limit the length would come out negative.
    f.drag(f.at(2.0, 0) - QPoint(2, 0), f.at(0.0, 0) - QPoint(40, 0));
    EXPECT_NEAR(shortest->clipLengthSeconds, 0.12, 1e-9);
    EXPECT_EQ(f.host.texts().last(), "Resize Clip");

    // Audio stops at the end of its file; a pattern grows.
    morvellan::ClipData* sound = f.audio(0.0, 2.0, 1, 4.0);
    // The drag asks for 9.04 s, but the file holds 4.
    f.drag(f.at(2.0, 1) - QPoint(2, 0), f.at(9.0, 1));
    EXPECT_NEAR(sound->clipLengthSeconds, 4.0, 1e-9);
    morvellan::ClipData* pattern = f.add(0.0, 2.0, 2, 0, QStringLiteral("pattern"));
    f.drag(f.at(2.0, 2) - QPoint(2, 0), f.at(9.0, 2));
    // The press is 2 px inside the edge, so the pointer travels 352 px, or 7.04 s, on top of the 2
    // s length. The beats follow at 120 BPM: 9.04 s is 18.08 beats.
    EXPECT_NEAR(pattern->clipLengthSeconds, 9.04, 1e-6);
    EXPECT_NEAR(pattern->patternBeats, pattern->clipLengthSeconds * 2.0, 1e-6);
    EXPECT_TRUE(pattern->patternLengthLocked);

    // Alt stretches; the ratio stays within 0.05 .. 20.
    morvellan::ClipData* stretched = f.audio(0.0, 0.5, 3, 0.5);
    // The drag runs from 23 px to 750 px and adds 14.54 s to the clip's 0.5 s. That would be a
    // ratio of about 30, so the limit of 20 has to step in.
    f.drag(f.at(0.5, 3) - QPoint(2, 0), f.at(15.0, 3), Qt::AltModifier);
    EXPECT_LE(stretched->timeStretchRatio, 20.0);
    // The lower bound shows that the stretch came up to its limit and did not stop early.
    EXPECT_GT(stretched->timeStretchRatio, 19.0);
    EXPECT_EQ(f.host.texts().last(), "Stretch Clip");
    f.host.stack.undo();
    EXPECT_EQ(stretched->timeStretchRatio, 1.0);
}

TEST(ClipEdges, AQuarterBeatLeftTrimOfAPatternAddsOneOffsetStep)
{
    GestureFixture f;
    morvellan::ClipData* pattern = f.add(1.0, 2.0, 0, 0, QStringLiteral("pattern"));
    pattern->patternOffsetSteps = 2.0;
    ClipItem* item = f.view->clipItemForId(pattern->id);
    // A quarter beat at 120 BPM is 0.125 s.
    item->beginEdgeDrag(QStringLiteral("left"), false, 50.0);
    item->applyEdgeDrag(0.125, false);
    item->finishEdgeDrag(true);
    EXPECT_NEAR(pattern->timelinePositionSeconds, 1.125, 1e-9);
    EXPECT_NEAR(pattern->patternOffsetSteps, 3.0, 1e-9);
    // A pattern is trimmed through its step offset, which goes from 2 to 3; the source window
    // belongs to audio and stays at 0.
    EXPECT_EQ(pattern->sourceWindowStartSeconds, 0.0);
    EXPECT_EQ(f.host.texts(), QStringList { "Resize Clip" });
    f.host.stack.undo();
    EXPECT_NEAR(pattern->patternOffsetSteps, 2.0, 1e-9);
    EXPECT_NEAR(pattern->timelinePositionSeconds, 1.0, 1e-9);
}

TEST(ClipEdges, TheWaveformFollowsATrimLiveAlsoReversed)
{
    // A rising ramp: the peaks grow along the file, 16 of them over 4 s.
    for (const bool reversed : { false, true }) {
        SCOPED_TRACE(reversed ? "reversed" : "forwards");
        GestureFixture f;
        morvellan::ClipData* c = f.audio(0.0, 4.0, 0, 4.0);
        std::vector<float> ramp(4000);
        for (std::size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = 0.9f * float(i) / float(ramp.size());
        // Replaces the flat audio from the helper before the peaks are first read in this test.
        c->sourceAudio = morvellan::Pcm16Buffer::fromFloats(ramp);
        c->reversed = reversed;
        ClipItem* item = f.view->clipItemForId(c->id);
        // A copy of the whole file's peaks, one per 0.25 s, taken before the trim as the reference
        // for the live ones.
        const std::vector<float> file = *item->filePeaks();
        ASSERT_EQ(file.size(), 16u);

        // Forwards the left edge trims 2.1 s; reversed the right edge does (the source's end goes).
        const QPoint from = reversed ? f.at(4.0, 0) - QPoint(2, 0) : f.at(0.0, 0) + QPoint(2, 0);
        f.press(from);
        // First about half of the trim, then all of it at 105 px. Reversed, the same distance runs
        // to the left from the right edge.
        f.move(from + QPoint(int(std::lround(1.05 / f.view->secondsPerPixel())) * (reversed ? -1 : 1), 0));
        f.move(from + QPoint(int(std::lround(2.1 / f.view->secondsPerPixel())) * (reversed ? -1 : 1), 0));
        ASSERT_TRUE(item->clipPeaks);
        // Read while the button is still down and copied, so the checks below see the picture
        // during the drag and not the one after the release.
        const std::vector<float> live = *item->clipPeaks;
        f.release(from + QPoint(int(std::lround(2.1 / f.view->secondsPerPixel())) * (reversed ? -1 : 1), 0));
        // The window start moves in both directions, since a reversed clip plays the file's
        // beginning at its right edge. The tolerance is a little over one pixel, 0.02 s.
        EXPECT_NEAR(c->sourceWindowStartSeconds, 2.1, 0.03);
        // The 1.9 s left over hold 7.6 peaks, so 7 or 8. These bounds also keep the index below at
        // 15 or less, the last of the 16 peaks.
        ASSERT_GE(live.size(), 7u);
        ASSERT_LE(live.size(), 8u);
        // The window's peaks from 2.1 s on, in playing order.
        EXPECT_EQ(reversed ? live.back() : live.front(), file[8]);
        EXPECT_EQ(reversed ? live.front() : live.back(), file[8 + live.size() - 1]);
        for (std::size_t i = 1; i < live.size(); ++i)
            EXPECT_EQ(live[i] > live[i - 1], !reversed) << i;

        EXPECT_EQ(f.host.texts(), QStringList { "Resize Clip" });
        f.host.stack.undo();
        EXPECT_EQ(c->sourceWindowStartSeconds, 0.0);
        EXPECT_EQ(c->clipLengthSeconds, 4.0);
        f.host.stack.redo();
        EXPECT_NEAR(c->clipLengthSeconds, 1.9, 0.03);
    }
}

TEST(ClipEdges, ASelectionStretchesAsOneStep)
{
    GestureFixture f;
    morvellan::ClipData* a = f.audio(0.0, 1.0, 0, 1.0);
    morvellan::ClipData* b = f.audio(0.0, 1.0, 1, 1.0);
    f.view->clipItemForId(a->id)->setSelected(true);
    f.view->clipItemForId(b->id)->setSelected(true);
    f.view->setEditingTool(2);
    // Pulls the edge of a alone, from 1 s to 2 s. The selected b takes the same ratio, and the
    // undo stack gets one step for both.
    f.drag(f.at(1.0, 0) - QPoint(2, 0), f.at(2.0, 0) - QPoint(2, 0));
    EXPECT_NEAR(a->timeStretchRatio, 2.0, 1e-9);
    EXPECT_NEAR(b->timeStretchRatio, 2.0, 1e-9);
    ASSERT_EQ(f.host.texts(), QStringList { "Stretch Clips" });
    f.host.stack.undo();
    EXPECT_EQ(a->timeStretchRatio, 1.0);
    EXPECT_EQ(b->timeStretchRatio, 1.0);
    f.host.stack.redo();
    EXPECT_NEAR(b->timeStretchRatio, 2.0, 1e-9);
}

TEST(ClipGestures, MovingASelectionStopsAtZeroAndKeepsItsSpacing)
{
    GestureFixture f;
    morvellan::ClipData* a = f.add(1.0, 1.0, 1);
    morvellan::ClipData* b = f.add(3.0, 1.0, 2);
    f.view->clipItemForId(a->id)->setSelected(true);
    f.view->clipItemForId(b->id)->setSelected(true);
    // Asks for 3 s left and 200 px up, but a sits 1 s from zero and one row below track 0. Both
    // clips therefore move by 1 s and one track, and stay 2 s apart.
    f.drag(f.at(3.5, 2), f.at(0.5, 2) - QPoint(0, 200));
    EXPECT_NEAR(a->timelinePositionSeconds, 0.0, 1e-9);
    EXPECT_NEAR(b->timelinePositionSeconds, 2.0, 1e-9);
    EXPECT_EQ(a->trackIndex, 0) << "the topmost clip stops at track 0";
    EXPECT_EQ(b->trackIndex, 1);
    EXPECT_EQ(f.host.texts(), QStringList { "Move Clips" });
    f.host.stack.undo();
    EXPECT_EQ(a->timelinePositionSeconds, 1.0);
    EXPECT_EQ(b->trackIndex, 2);
}

TEST(ClipGestures, APencilDragPlacesOneClipPerBar)
{
    GestureFixture f(true);
    f.view->setSnapDivision(0); // a bar: 2 s, 100 px
    QList<double> placed;
    // Stands in for the host's placing of the armed clip and records each time it is asked for.
    // The clip is just 0.5 s long, so most of its bar stays empty under the pencil.
    f.host.placeArmed = [&f, &placed](int lane, double seconds) {
        placed.append(seconds);
        return f.add(seconds, 0.5, lane);
    };
    f.view->setEditingTool(4);
    f.press(f.at(0.2, 1));
    // A move every 0.2 s crosses each 2 s bar about ten times, yet the bar must get a single clip.
    for (double t = 0.4; t < 7.9; t += 0.2)
        f.move(f.at(t, 1));
    f.release(f.at(7.9, 1));
    EXPECT_EQ(placed, QList<double>({ 0.0, 2.0, 4.0, 6.0 }));
    for (const morvellan::ClipData* c : f.view->clips)
        EXPECT_EQ(c->trackIndex, 1);
}

TEST(ClipGestures, ASwipeOverATakeGivesItThatRangeOfTheComp)
{
    GestureFixture f;
    // Three tracks, with track 1 as a take lane; the checks below find its comp on track 0.
    f.setTakeLanes(3, { 1 });
    f.add(0.0, 6.0, 1);
    f.drag(f.at(1.0, 1), f.at(3.0, 1));
    ASSERT_EQ(f.view->compSegments(0).size(), 1);
    EXPECT_NEAR(f.view->compSegments(0).first().start, 1.0, 1e-9);
    EXPECT_NEAR(f.view->compSegments(0).first().end, 3.0, 1e-9);
    EXPECT_EQ(f.host.texts(), QStringList { "Comp Takes" });
    // Counts the comp clips on track 0; one swipe must yield exactly one.
    int comps = 0;
    for (const morvellan::ClipData* c : f.view->clips)
        comps += f.view->isCompClip(c) && c->trackIndex == 0;
    EXPECT_EQ(comps, 1);
    f.host.stack.undo();
    EXPECT_TRUE(f.view->compSegments(0).isEmpty());
    for (const morvellan::ClipData* c : f.view->clips)
        EXPECT_FALSE(f.view->isCompClip(c));
    f.host.stack.redo();
    EXPECT_EQ(f.view->compSegments(0).size(), 1);
}

TEST(ClipGestures, AnAltDragLeavesACopyWhereTheClipWas)
{
    GestureFixture f;
    morvellan::ClipData* c = f.add(1.0, 2.0, 0);
    f.drag(f.at(2.0, 0), f.at(4.0, 0), Qt::AltModifier);
    ASSERT_EQ(f.view->clips.size(), 2);
    EXPECT_NEAR(c->timelinePositionSeconds, 3.0, 1e-9);
    // The dragged clip keeps its id and moves on to 3.0. The copy, last in the list, has a new id
    // and stays at 1.0.
    const morvellan::ClipData* copy = f.view->clips.last();
    EXPECT_NEAR(copy->timelinePositionSeconds, 1.0, 1e-9);
    EXPECT_NE(copy->id, c->id);
    EXPECT_EQ(f.host.texts(), QStringList({ "Add Clip", "Move Clip" }));
    // Copy and move are two steps, so it takes two undos to get back to a single clip at 1.0.
    f.host.stack.undo();
    f.host.stack.undo();
    EXPECT_EQ(f.view->clips.size(), 1);
    EXPECT_NEAR(c->timelinePositionSeconds, 1.0, 1e-9);
}
