// The view's own pointer gestures on the offscreen viewport, scripted with
// QTest: rubber band, eraser drag against the deferred right click, a pattern's
// effect flags, the automation pencil and curve bend, double-clicks and the edit keys; every edit
// checked through undo and redo.
#include "TimelineTestSupport.h"

#include "ui/pianoroll/PatternFxRegions.h"
#include "ui/timeline/ClipItem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using tltest::Fixture;

namespace {

// Adds viewport-level mouse gestures to the base fixture. The helpers take viewport pixels, which
// `at()` derives from seconds and a track, so a test can state a gesture in musical positions.
struct PointerFixture : Fixture
{
    PointerFixture()
    {
        // QTest remembers pressed buttons for the whole process. Releasing all three on a
        // throwaway widget clears what an earlier test left held, without the view receiving those
        // releases.
        QWidget sink;
        for (Qt::MouseButton b : { Qt::LeftButton, Qt::RightButton, Qt::MiddleButton })
            QTest::mouseRelease(&sink, b);
        // This is an application-wide setting. The view waits out this interval before it commits
        // a pencil click, so a short value keeps the tests quick; waits meant to outlast it must
        // stay above 120 ms.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(120);
        // With snapping on, drags and clicks could land on grid lines instead of the exact seconds
        // the tests compare with.
        view->setSnapEnabled(false);
        view->show();
        QApplication::processEvents();
    }
    // A right click may leave its menu open when a test ends. Closing one popup can uncover
    // another, so the loop runs until no popup is active and the next test starts without one.
    ~PointerFixture()
    {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
    QWidget* vp() const { return view->viewport(); }
    // `dy` is measured in scene pixels below the top of the track's lane. The result is rounded to
    // whole viewport pixels, which is why time checks allow a tolerance of about one pixel's worth
    // of seconds.
    QPoint at(double seconds, int track, double dy = 30.0) const
    {
        return view->mapFromScene(QPointF(seconds / view->secondsPerPixel(), view->laneTopForTrack(track) + dy));
    }
    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {})
    {
        QTest::mousePress(vp(), b, m, p);
    }
    void move(QPoint p) { QTest::mouseMove(vp(), p); }
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {})
    {
        QTest::mouseRelease(vp(), b, m, p);
    }
    /** A press and its move, sent as events so the held button is reported on the move. */
    void moveHeld(QPoint p, Qt::MouseButton b)
    {
        // For a move, Qt gives no causing button and lists the held ones separately, hence
        // `Qt::NoButton` followed by `b`. No modifier is sent either, so a drag begun with Ctrl or
        // Alt has to continue on the strength of its press.
        QMouseEvent e(QEvent::MouseMove, QPointF(p), vp()->mapToGlobal(QPointF(p)), Qt::NoButton, b, Qt::NoModifier);
        QApplication::sendEvent(vp(), &e);
    }
    /** The platform's order of a double-click: press, release, double-click, release. */
    void doubleClick(QPoint p)
    {
        // The first press and release form a complete click, so whatever a single click starts has
        // already happened or is pending when the double-click event arrives.
        press(p);
        release(p);
        QMouseEvent d(QEvent::MouseButtonDblClick, QPointF(p), vp()->mapToGlobal(QPointF(p)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp(), &d);
        release(p);
    }
    // Also returns false when the clip has no item, so a false result does not prove that the clip
    // still exists.
    bool selected(const morvellan::ClipData* c) const
    {
        for (ClipItem* item : view->clipItems())
            if (item->clip == c)
                return item->isSelected();
        return false;
    }
    // Returns null when no item shows the clip. Callers that dereference the result directly rely
    // on the clip having been added and not erased.
    ClipItem* itemOf(const morvellan::ClipData* c) const
    {
        for (ClipItem* item : view->clipItems())
            if (item->clip == c)
                return item;
        return nullptr;
    }
    // Counts the items in the view, not the entries of the model's clip list.
    int clipCount() const { return int(view->clipItems().size()); }
};

/** A lane on track 0 whose single clip spans 0..8 s. */
struct AutoFixture : PointerFixture
{
    int lane = 0;
    // The lane is given no id here. `addAutomationLane` returns the one that `points()` and
    // `laneAt()` use for their lookups, so `lane` has to be set before either is called.
    explicit AutoFixture(QList<Automation::Point> points, int curveType = 0)
    {
        Automation::Lane l;
        l.target.kind = Automation::TrackVolume;
        l.target.trackIndex = 0;
        l.parentTrack = 0;
        l.curveType = curveType;
        Automation::Clip clip;
        clip.name = QStringLiteral("Level");
        clip.durationSeconds = 8.0;
        clip.points = std::move(points);
        l.clips.append(clip);
        lane = view->addAutomationLane(l);
        QApplication::processEvents();
    }
    // Returns a reference into the live lane, looked up again on each call. A test that compares
    // before and after must copy the list first, or it would compare the list with itself.
    const QList<Automation::Point>& points() { return view->laneForId(lane)->clips[0].points; }
    QPoint laneAt(double t, double v)
    {
        const TimelineRows::Row& row = view->trackRows.rows[view->trackRows.rowOfLane(lane)];
        // Leaves 6 px free above and below the value range: in a row 60 px high, 1.0 lies at top +
        // 6, 0.5 at top + 30 and 0.0 at top + 54. The floor of 4 px keeps a usable span in very
        // low rows.
        const double y = row.top + 6 + (1.0 - v) * std::max(row.height - 12.0, 4.0);
        return view->mapFromScene(QPointF(t / view->secondsPerPixel(), y));
    }
};

// Polls instead of sleeping once, because `qWait` runs the event loop and lets the view's timers
// fire. It gives up after 20 s and then asks `done` a last time, so the condition must be free of
// side effects.
bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000)
        QTest::qWait(5);
    return done();
}

} // namespace

TEST(TimelinePointer, RubberBandSelectsWhatItTouchesAndAnEmptyClickClearsThenSeeks)
{
    PointerFixture f;
    morvellan::ClipData* a = f.add(2.0, 2.0, 0);
    morvellan::ClipData* b = f.add(2.5, 2.0, 1);
    morvellan::ClipData* c = f.add(10.0, 2.0, 2);
    // The press is at 1.0 s, before clip `a` begins at 2.0 s, so it lands on empty space and
    // starts a band instead of dragging a clip.
    f.press(f.at(1.0, 0, 10));
    f.moveHeld(f.at(2.0, 1, 20), Qt::LeftButton);
    // The band now covers 1.0 to 3.0 s over tracks 0 and 1. It overlaps only part of `a` (2.0 to
    // 4.0) and of `b` (2.5 to 4.5), which is enough to select them; `c` lies outside in both time
    // and track.
    f.moveHeld(f.at(3.0, 1, 30), Qt::LeftButton);
    EXPECT_TRUE(f.view->rubberBandRunning());
    f.release(f.at(3.0, 1, 30));
    EXPECT_FALSE(f.view->rubberBandRunning());
    EXPECT_TRUE(f.selected(a));
    EXPECT_TRUE(f.selected(b));
    EXPECT_FALSE(f.selected(c));

    // With a selection, a click on empty space only clears it; the next click seeks and commits.
    const double before = f.view->playheadSeconds();
    // A position no seek in this test can produce, so any commit to the engine shows up as a
    // changed value.
    timeline::engineSeekMirror() = -1.0;
    f.press(f.at(7.0, 0));
    f.release(f.at(7.0, 0));
    EXPECT_FALSE(f.selected(a) || f.selected(b));
    EXPECT_DOUBLE_EQ(f.view->playheadSeconds(), before);
    f.press(f.at(7.0, 0));
    f.release(f.at(7.0, 0));
    EXPECT_NEAR(f.view->playheadSeconds(), 7.0, f.view->secondsPerPixel());
    EXPECT_NEAR(timeline::engineSeekMirror(), 7.0, f.view->secondsPerPixel()) << "committed to the engine";
    // The counters run over the whole test: band, clearing click and seeking click together may
    // cause just one pause and one matching resume.
    EXPECT_EQ(f.host.scrubPauses, 1);
    EXPECT_EQ(f.host.scrubResumes, 1);
}

TEST(TimelinePointer, RightPressBecomesAnEraserDragPastFourPixels)
{
    // The travel is |dx| + |dy| and must exceed 4. The case (3, 2) shows this: the straight-line
    // distance is about 3.6, yet the sum is 5, so it erases, while (2, 2) sums to exactly 4 and
    // stays a click.
    const struct { int dx, dy; bool erases; } cases[] = {
        { 4, 0, false }, { 2, 2, false }, { 0, -4, false }, { 5, 0, true }, { 3, 2, true }, { -1, 4, true },
    };
    for (const auto& k : cases) {
        // Each case gets a new fixture, so the undo stack is empty and no menu from the previous
        // case is open.
        PointerFixture f;
        morvellan::ClipData* a = f.add(2.0, 2.0, 0);
        f.add(6.0, 2.0, 0);
        // Near the clip's right end, so a drag leaves it: the press point is erased first.
        const QPoint p = f.at(3.95, 0);
        f.press(p, Qt::RightButton);
        f.moveHeld(p + QPoint(k.dx, k.dy), Qt::RightButton);
        // Checked while the button is still down, because the release ends the drag and would hide
        // whether one had started.
        EXPECT_EQ(f.view->eraseDragRunning(), k.erases) << k.dx << "," << k.dy;
        f.release(p + QPoint(k.dx, k.dy), Qt::RightButton);
        EXPECT_FALSE(f.view->eraseDragRunning());
        EXPECT_EQ(f.clipCount(), k.erases ? 1 : 2) << k.dx << "," << k.dy;
        if (k.erases) {
            // The item count alone covers the view, so the model's list is checked for the erased
            // clip as well.
            EXPECT_FALSE(f.view->clips.contains(a));
            f.host.stack.undo();
            EXPECT_EQ(f.clipCount(), 2);
            f.host.stack.redo();
            EXPECT_EQ(f.clipCount(), 1);
        } else {
            // The release has returned while the menu is still showing, so the menu must open
            // without blocking. An `exec()` here would hang the test. The fixture's destructor
            // closes it.
            QWidget* menu = QApplication::activePopupWidget();
            EXPECT_TRUE(qobject_cast<QMenu*>(menu)) << "a click opens the clip's menu";
            EXPECT_EQ(f.host.stack.count(), 0);
        }
    }
}

TEST(TimelinePointer, RightClickDeletesUnderTheConventionAndCtrlErasesAtOnce)
{
    {
        PointerFixture f;
        f.view->setRightClickDeletes(true);
        f.add(2.0, 2.0, 0);
        f.press(f.at(3.0, 0), Qt::RightButton);
        // Even when a right click deletes, the press must not do it yet, since the same press
        // could still turn into an eraser drag.
        EXPECT_EQ(f.clipCount(), 1) << "the click waits for its release";
        f.release(f.at(3.0, 0), Qt::RightButton);
        EXPECT_EQ(f.clipCount(), 0);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        f.host.stack.undo();
        EXPECT_EQ(f.clipCount(), 1);
    }
    {
        PointerFixture f;
        f.add(2.0, 2.0, 0);
        f.add(4.5, 2.0, 0);
        f.press(f.at(3.0, 0), Qt::RightButton, Qt::ControlModifier);
        EXPECT_EQ(f.clipCount(), 1) << "Ctrl erases at the press";
        // The second clip spans 4.5 to 6.5 s, so the move to 5.0 s lands on it. This move carries
        // no Ctrl, which shows that the eraser keeps running once the press has started it.
        f.moveHeld(f.at(5.0, 0), Qt::RightButton);
        EXPECT_EQ(f.clipCount(), 0) << "and along the drag";
        f.release(f.at(5.0, 0), Qt::RightButton, Qt::ControlModifier);
        // Two undos are issued for the two erased clips, and after both the view must hold the two
        // clips again.
        f.host.stack.undo();
        f.host.stack.undo();
        EXPECT_EQ(f.clipCount(), 2);
    }
}

TEST(TimelinePointer, RightClickOnAPatternEffectFlagOpensThatEffectInsteadOfTheMenuOrTheEraser)
{
    // Crosses the place of the click with the delete convention. The flag wins under both
    // settings; the convention decides only what a click on the clip's body does.
    const struct { bool onFlag, deletes; } cases[] = {
        { true, false }, { true, true }, { false, false }, { false, true },
    };
    for (const auto& k : cases) {
        PointerFixture f;
        f.view->setRightClickDeletes(k.deletes);
        morvellan::ClipData* clip = f.add(2.0, 8.0, 0, 1, QStringLiteral("pattern"));
        clip->patternSteps = 64;
        // Puts a region of plug-in 700 at step 16. The same id is expected back from the host when
        // the flag is clicked.
        PatternFxRegions::setRegions(clip->midiEvents, 700, { { 700, 16, -1, 127 } });
        ClipItem* item = f.view->clipItemForId(1);
        ASSERT_TRUE(item);
        const QRectF body = item->clipRect();
        // On the flag at step 16, or below it in the clip's body.
        const QPointF local(item->stepX(16) + 3, k.onFlag ? body.top() + 3 : body.center().y());
        const QPoint p = f.view->mapFromScene(item->mapToScene(local));
        f.press(p, Qt::RightButton);
        f.release(p, Qt::RightButton);
        const char* what = k.onFlag ? (k.deletes ? "flag, deletes" : "flag") : (k.deletes ? "body, deletes" : "body");
        EXPECT_EQ(f.host.pluginEditors, k.onFlag ? QList<int> { 700 } : QList<int> {}) << what;
        EXPECT_EQ(f.clipCount(), k.deletes && !k.onFlag ? 0 : 1) << what;
        // The menu appears in one of the four cases: body clicked, convention off. On a flag the
        // plug-in editor takes its place, and with the convention on the clip is deleted instead.
        EXPECT_EQ(qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr, !k.onFlag && !k.deletes) << what;
        if (k.onFlag) {
            // Opening an effect is not an edit, so there must be nothing to undo.
            EXPECT_EQ(f.host.stack.count(), 0) << what;
        } else if (k.deletes) {
            f.host.stack.undo();
            EXPECT_EQ(f.clipCount(), 1) << what;
            f.host.stack.redo();
            EXPECT_EQ(f.clipCount(), 0) << what;
        }
    }
}

TEST(TimelinePointer, AltDragBendsTheSegmentUnderThePress)
{
    // Points: a rising segment 0..4 s, a falling one 4..8 s.
    const struct { double t; int dy; double curve; bool step; } cases[] = {
        { 2.0, -45, 0.5, true },   // up 45 px on a rising segment
        { 6.0, -45, -0.5, true },  // falling segments bend the other way
        { 2.0, -90, 1.0, true },   // 90 px is one full unit
        { 2.0, -180, 1.0, true },  // held to 1
        { 2.0, 45, -0.5, true },
        { 2.0, -2, 0.0, false },   // within 0.03: straight, nothing changed
    };
    // The curve is -dy / 90, negated on the falling segment. Going up 45 px gives 0.5, or -0.5 at
    // 6.0 s; up 180 px would give 2 and is held to 1; up 2 px gives about 0.022, which is under
    // 0.03 and counts as straight.
    for (const auto& k : cases) {
        AutoFixture f({ { 0.0, 0.2 }, { 4.0, 0.8 }, { 8.0, 0.3 } });
        const QList<Automation::Point> before = f.points();
        const QPoint p = f.laneAt(k.t, 0.5);
        f.press(p, Qt::LeftButton, Qt::AltModifier);
        EXPECT_TRUE(f.view->automationBendRunning());
        f.moveHeld(p + QPoint(0, k.dy), Qt::LeftButton);
        f.release(p + QPoint(0, k.dy), Qt::LeftButton, Qt::AltModifier);
        // The bend is read from the point that begins the pressed segment: index 0 for a press at
        // 2.0 s, index 1 for one at 6.0 s.
        const int seg = k.t < 4.0 ? 0 : 1;
        EXPECT_NEAR(f.points()[seg].c, k.curve, 1e-9) << k.t << " " << k.dy;
        EXPECT_EQ(f.points()[seg].s, 0);
        if (!k.step) {
            // A bend that ends up straight must leave no step behind, so a tiny slip during an Alt
            // click does not clutter the undo history.
            EXPECT_EQ(f.host.stack.count(), 0);
            continue;
        }
        // The whole drag becomes a single step, whatever the number of moves between press and
        // release.
        ASSERT_EQ(f.host.texts(), QStringList { QStringLiteral("Bend Automation Curve") });
        const QList<Automation::Point> after = f.points();
        f.host.stack.undo();
        EXPECT_EQ(f.points(), before);
        f.host.stack.redo();
        EXPECT_EQ(f.points(), after);
    }
}

TEST(TimelinePointer, AltDragLeavesNoGestureOnStepLanesOrSinglePoints)
{
    {
        // Curve type 1 makes the lane hold each value until the next point, so there is no slope
        // to bend. Alt must not fall back to drawing either, hence the check for a running stroke.
        AutoFixture f({ { 0.0, 0.2 }, { 4.0, 0.8 } }, 1);
        f.press(f.laneAt(2.0, 0.5), Qt::LeftButton, Qt::AltModifier);
        EXPECT_FALSE(f.view->automationStrokeRunning());
        f.release(f.laneAt(2.0, 0.2), Qt::LeftButton, Qt::AltModifier);
        EXPECT_EQ(f.host.stack.count(), 0);
    }
    {
        // One point forms no segment, so there is nothing under the press to bend. The size check
        // below shows that the Alt click did not add a point instead.
        AutoFixture f({ { 1.0, 0.4 } });
        f.press(f.laneAt(2.0, 0.5), Qt::LeftButton, Qt::AltModifier);
        EXPECT_FALSE(f.view->automationStrokeRunning());
        f.release(f.laneAt(2.0, 0.5), Qt::LeftButton, Qt::AltModifier);
        EXPECT_EQ(f.points().size(), 1);
    }
}

TEST(TimelinePointer, PencilClickCommitsAfterTheDoubleClickIntervalAndADoubleClickOpensTheEditor)
{
    AutoFixture f({ { 0.0, 0.2 }, { 8.0, 0.2 } });
    // A spy records only what is emitted after its creation, so it is set up before the first
    // gesture.
    QSignalSpy editor(f.view.get(), &TimelineView::automationEditorRequested);
    f.press(f.laneAt(3.0, 0.7));
    f.release(f.laneAt(3.0, 0.7));
    // The view cannot yet tell a click from the first half of a double-click, so the release
    // leaves the click pending and a timer commits it later.
    EXPECT_TRUE(f.view->automationClickPending());
    EXPECT_EQ(f.points().size(), 2) << "no point before the interval has passed";
    ASSERT_TRUE(waitUntil([&] { return !f.view->automationClickPending(); }));
    ASSERT_EQ(f.host.texts(), QStringList { QStringLiteral("Draw Automation") });
    ASSERT_EQ(f.points().size(), 3);
    // The new point falls between those at 0 and 8 s, so it must sit at index 1: the list stays in
    // time order.
    EXPECT_NEAR(f.points()[1].t, 3.0, f.view->secondsPerPixel());
    const QList<Automation::Point> drawn = f.points();
    f.host.stack.undo();
    EXPECT_EQ(f.points().size(), 2);
    f.host.stack.redo();
    EXPECT_EQ(f.points(), drawn);

    // A double-click cancels the pending click and opens the lane's editor.
    f.doubleClick(f.laneAt(5.0, 0.9));
    EXPECT_FALSE(f.view->automationClickPending());
    // More than twice the 120 ms interval set by the fixture. A click that had not been cancelled
    // would have added its point by now.
    QTest::qWait(300);
    EXPECT_EQ(f.points(), drawn) << "the points stay";
    // The one step is the earlier "Draw Automation", which the redo above put back; the
    // double-click adds none.
    EXPECT_EQ(f.host.stack.count(), 1) << "no step";
    ASSERT_EQ(editor.count(), 1);
    EXPECT_EQ(editor.at(0).at(0).toInt(), f.lane);
}

TEST(TimelinePointer, DraggedPencilDrawsFromThePressAndMarksTheProjectChanged)
{
    AutoFixture f({ { 0.0, 0.2 }, { 8.0, 0.2 } });
    const QPoint p = f.laneAt(2.0, 0.6);
    f.press(p);
    // A small tremble of the hand must not turn a click into a stroke, so the click is still
    // waiting for its timer after this move.
    f.moveHeld(p + QPoint(2, 0), Qt::LeftButton);
    EXPECT_TRUE(f.view->automationClickPending()) << "2 px is still a click";
    f.moveHeld(p + QPoint(60, 0), Qt::LeftButton);
    EXPECT_FALSE(f.view->automationClickPending());
    // Checked before the release: the project counts as changed while the stroke is still being
    // drawn, not just once its undo step exists.
    EXPECT_GE(f.host.changedMarks, 1);
    f.release(p + QPoint(60, 0));
    ASSERT_EQ(f.host.texts(), QStringList { QStringLiteral("Draw Automation") });
    // The lane starts with two points, so at least one new point must remain. The exact number is
    // left open.
    EXPECT_GE(f.points().size(), 3);
}

TEST(TimelinePointer, PencilWithNothingArmedShowsTheHintAndArmedStampsAlongTheDrag)
{
    PointerFixture f;
    f.view->setEditingTool(4);
    // No `placeArmed` handler has been set by the test at this point, so the press has nothing to
    // place and the host receives the hint instead of a clip.
    f.press(f.at(3.0, 0));
    f.release(f.at(3.0, 0));
    ASSERT_EQ(f.host.toasts.size(), 1);
    EXPECT_EQ(f.host.toasts[0].first,
              QStringLiteral("Draw: nothing loaded - click a clip, a pattern, or a bin sample first, then click to place it"));
    EXPECT_EQ(f.host.toasts[0].second, 4500);
    EXPECT_EQ(f.clipCount(), 0);

    QList<double> placed;
    // Stands in for the host's armed source. It notes each requested time and returns a real clip,
    // so the view's stroke carries on as it would in the application.
    f.host.placeArmed = [&](int lane, double seconds) -> morvellan::ClipData* {
        placed.append(seconds);
        return f.add(seconds, 0.5, lane, 0, QStringLiteral("pattern"));
    };
    f.press(f.at(1.0, 1));
    f.moveHeld(f.at(2.0, 1), Qt::LeftButton);
    f.moveHeld(f.at(4.0, 1), Qt::LeftButton);
    f.release(f.at(4.0, 1));
    // One placement each for the press at 1.0 s and the moves to 2.0 and 4.0 s; the release adds
    // none. The clips last 0.5 s, so no stamp overlaps the one before it.
    ASSERT_EQ(placed.size(), 3);
    EXPECT_NEAR(placed[0], 1.0, 0.05);
    EXPECT_NEAR(placed[2], 4.0, 0.05);
}

TEST(TimelinePointer, DoubleClicksOpenEditorsKeepTheSelectionOrMakeAClip)
{
    PointerFixture f;
    morvellan::ClipData* a = f.add(1.0, 2.0, 0);
    morvellan::ClipData* b = f.add(1.0, 2.0, 1);
    morvellan::ClipData* pattern = f.add(5.0, 2.0, 2, 0, QStringLiteral("pattern"));
    morvellan::ClipData* pitched = f.add(8.0, 2.0, 0);
    // This flag sends the double-click to the pitch editor; the clip is otherwise set up like `a`
    // and `b`.
    pitched->pianoRollEnabled = true;
    QSignalSpy clipEditor(f.view.get(), &TimelineView::openClipEditor);
    QSignalSpy patternEditor(f.view.get(), &TimelineView::openPatternEditor);
    QSignalSpy pitchEditor(f.view.get(), &TimelineView::openAudioPitchEditor);

    f.itemOf(a)->setSelected(true);
    f.itemOf(b)->setSelected(true);
    // The double-click begins with a plain click on one of two selected clips. That click must not
    // reduce the selection to `b`, so both are checked afterwards.
    f.doubleClick(f.at(2.0, 1));
    ASSERT_EQ(clipEditor.count(), 1);
    EXPECT_EQ(clipEditor.at(0).at(0).value<morvellan::ClipData*>(), b);
    EXPECT_TRUE(f.selected(a) && f.selected(b)) << "both stay selected";

    f.doubleClick(f.at(6.0, 2));
    ASSERT_EQ(patternEditor.count(), 1);
    EXPECT_EQ(patternEditor.at(0).at(0).value<morvellan::ClipData*>(), pattern);
    f.doubleClick(f.at(9.0, 0));
    EXPECT_EQ(pitchEditor.count(), 1);
    // Still the one request from clip `b`: the pitched clip opened its own editor and not the
    // ordinary one as well.
    EXPECT_EQ(clipEditor.count(), 1);

    f.doubleClick(f.at(14.0, 3));
    ASSERT_EQ(f.host.doubleClicks.size(), 1);
    // The host receives a scene position, so its x has to be multiplied by the seconds per pixel
    // before it can be compared with 14 s.
    EXPECT_NEAR(f.host.doubleClicks[0].x() * f.view->secondsPerPixel(), 14.0, 0.05);
}

TEST(TimelinePointer, DoubleClickOnABentFadeHandleStraightensItAsOneStep)
{
    for (double bend : { 0.0, 0.6 }) {
        PointerFixture f;
        morvellan::ClipData* a = f.add(0.0, 8.0, 0);
        a->fadeInSeconds = 4.0;
        a->fadeInBend = bend;
        ClipItem* item = f.itemOf(a);
        // The fade was written straight into the clip, so a repaint is requested and processed
        // before the handle is looked for.
        item->update();
        QApplication::processEvents();
        // Searches for the fade-in handle by asking the item, so the test does not repeat its
        // geometry. A negative x means not found and keeps both loops going; the first hit ends
        // them. The 2 px offset moves the click off the handle's edge, where rounding to a
        // viewport pixel could miss it.
        QPointF handle(-1, -1);
        for (double y = 0; y < item->boundingRect().height() && handle.x() < 0; y += 0.5)
            for (double x = 0; x < item->boundingRect().width() && handle.x() < 0; x += 1.0)
                if (item->bendHandleAt(QPointF(x, y)) == 1)
                    handle = QPointF(x + 2, y + 2);
        ASSERT_GE(handle.x(), 0.0) << "bend " << bend;
        QSignalSpy clipEditor(f.view.get(), &TimelineView::openClipEditor);
        f.doubleClick(f.view->mapFromScene(item->mapToScene(handle)));
        EXPECT_EQ(clipEditor.count(), 0) << "the handle takes the double-click";
        // Holds for both passes: a fade with bend 0.6 is straightened, and one that was straight
        // already stays at 0.
        EXPECT_DOUBLE_EQ(a->fadeInBend, 0.0);
        if (bend == 0.0) {
            EXPECT_EQ(f.host.stack.count(), 0) << "a straight fade changes nothing";
            continue;
        }
        ASSERT_EQ(f.host.texts().count(QStringLiteral("Straighten Fade")), 1);
        f.host.stack.undo();
        EXPECT_DOUBLE_EQ(a->fadeInBend, bend);
        f.host.stack.redo();
        EXPECT_DOUBLE_EQ(a->fadeInBend, 0.0);
    }
}

TEST(TimelinePointer, EditKeysCopyCutPasteAndDeleteTheSelection)
{
    PointerFixture f;
    morvellan::ClipData* a = f.add(1.0, 2.0, 0);
    f.add(5.0, 2.0, 1);
    f.itemOf(a)->setSelected(true);
    f.view->setFocus();
    QTest::keySequence(f.view.get(), QKeySequence::Copy);
    ASSERT_EQ(f.view->clipboard().size(), 1);
    // Moves the playhead to 10 s before pasting, clear of the two clips, which end at 3 and 7 s.
    f.view->seekToX(10.0 / f.view->secondsPerPixel(), false, false, false);
    QTest::keySequence(f.view.get(), QKeySequence::Paste);
    EXPECT_EQ(f.clipCount(), 3);
    // The selection is rebuilt so that the cut applies to `a` alone, whatever the paste has left
    // selected.
    f.view->scene()->clearSelection();
    f.itemOf(a)->setSelected(true);
    QTest::keySequence(f.view.get(), QKeySequence::Cut);
    EXPECT_EQ(f.clipCount(), 2);
    f.host.stack.undo();
    EXPECT_EQ(f.clipCount(), 3);
    f.host.stack.redo();
    EXPECT_EQ(f.clipCount(), 2);
    for (ClipItem* item : f.view->clipItems())
        item->setSelected(true);
    QTest::keyClick(f.view.get(), Qt::Key_Delete);
    EXPECT_EQ(f.clipCount(), 0);
    // One undo below brings both clips back, so deleting a selection is one step. The count is
    // compared again at the end to show that undo and redo push no steps of their own.
    const int steps = f.host.stack.count();
    f.host.stack.undo();
    EXPECT_EQ(f.clipCount(), 2);
    f.host.stack.redo();
    EXPECT_EQ(f.clipCount(), 0);
    EXPECT_EQ(f.host.stack.count(), steps);
}

TEST(TimelinePointer, SeekDragWithAnotherToolPausesAndCommitsAtRelease)
{
    PointerFixture f;
    f.view->setEditingTool(1);
    timeline::engineSeekMirror() = -1.0;
    QSignalSpy moved(f.view.get(), &TimelineView::playheadMoved);
    f.press(f.at(2.0, 0));
    EXPECT_EQ(f.host.scrubPauses, 1);
    f.moveHeld(f.at(4.0, 0), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(timeline::engineSeekMirror(), -1.0) << "not committed while dragging";
    // No move to 6 s comes first, so the release has to use its own position and not the last one
    // of the drag.
    f.release(f.at(6.0, 0));
    EXPECT_EQ(f.host.scrubResumes, 1);
    EXPECT_NEAR(timeline::engineSeekMirror(), 6.0, f.view->secondsPerPixel());
    // At least one signal each for press, move and release. The second argument tells them apart:
    // false for the first, true for the last, when the position is committed.
    ASSERT_GE(moved.count(), 3);
    EXPECT_FALSE(moved.at(0).at(1).toBool());
    EXPECT_TRUE(moved.last().at(1).toBool());
}
