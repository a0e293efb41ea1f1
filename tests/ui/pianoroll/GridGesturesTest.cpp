// Mouse gestures on the grid, scripted with QTest, each finished edit checked
// as one undo step that undo and redo take back and forth.
#include "GridTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWheelEvent>

using namespace gridtest;

namespace {

// Sends a whole gesture: press, evenly spaced moves, release. A higher step count samples the path
// more finely, which matters when a drag has to touch each note it passes.
void drag(PianoRollGridWidget* grid, Qt::MouseButton button, QPoint from, QPoint to,
          Qt::KeyboardModifiers mods = {}, int steps = 4)
{
    QTest::mousePress(grid, button, mods, from);
    // Multiplying before dividing makes the last move land exactly on the end point, where the
    // release follows.
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(grid, from + (to - from) * i / steps);
    QTest::mouseRelease(grid, button, mods, to);
}

} // namespace

TEST(GridGestures, aClickDrawsAtTheSnappedStepWithTheLastLengthAndVelocity)
{
    // The grid must draw and undo without a view too; only the preview sound depends on having
    // one.
    for (const bool withView : {false, true}) {
        Fixture f(withView);
        // A coarse snap shows that drawing rounds down: 6.7 lies in the cell from 4 to 8 and gives
        // 4, where rounding to the nearest multiple would give 8.
        f.grid->setSnap(4);
        // Both signals write to one list, so the check also covers their order: noteAdded comes
        // before notesEdited.
        QStringList order;
        QObject::connect(f.grid, &PianoRollGridWidget::noteAdded, [&](const NoteData&) { order << "added"; });
        QObject::connect(f.grid, &PianoRollGridWidget::notesEdited, [&](const QString& t) { order << t; });
        QTest::mouseClick(f.grid, Qt::LeftButton, {}, f.at(6.7, 64));
        ASSERT_EQ(f.grid->notes().size(), 1) << withView;
        const NoteData n = f.grid->notes()[0];
        EXPECT_DOUBLE_EQ(n.startStep, 4.0);
        EXPECT_EQ(n.note, 64);
        EXPECT_DOUBLE_EQ(n.lengthSteps, 1.0);
        EXPECT_EQ(n.velocity, 100);
        EXPECT_EQ(order, QStringList({"added", "Draw Note"}));
        EXPECT_EQ(f.view.calls.contains("previewNote 64 100"), withView);
        f.undo();
        EXPECT_TRUE(f.grid->notes().isEmpty());
        f.redo();
        EXPECT_EQ(f.grid->notes().size(), 1);
    }
}

TEST(GridGestures, aTouchedNoteGivesTheNextNoteItsLengthAndVelocity)
{
    Fixture f;
    f.load({note(60, 0, 3.5, 77)});
    // Shift-click only toggles the selection, but the note still lends its values.
    QTest::mouseClick(f.grid, Qt::LeftButton, Qt::ShiftModifier, f.at(1, 60));
    EXPECT_EQ(f.grid->selection().size(), 1);
    EXPECT_TRUE(f.edits.isEmpty());
    // Empty space is clicked here, so a note is drawn. It takes 3.5 and 77 from the note touched
    // before instead of the starting values 1 and 100.
    QTest::mouseClick(f.grid, Qt::LeftButton, {}, f.at(10.2, 50));
    ASSERT_EQ(f.grid->notes().size(), 2);
    EXPECT_DOUBLE_EQ(f.grid->notes()[1].lengthSteps, 3.5);
    EXPECT_EQ(f.grid->notes()[1].velocity, 77);
}

TEST(GridGestures, aNoteOnAStepLaneRowTriggersTheLane)
{
    Fixture f;
    f.view.laneRows = {36, 37};
    f.grid->setCurrentInstrument(5);
    // Slide drawing is switched on to show that a lane note ignores it while the ordinary note on
    // row 40 obeys it.
    f.grid->setDrawSlideNotes(true);
    QTest::mouseClick(f.grid, Qt::LeftButton, {}, f.at(2, 37));
    QTest::mouseClick(f.grid, Qt::LeftButton, {}, f.at(2, 40));
    ASSERT_EQ(f.grid->notes().size(), 2);
    const NoteData lane = f.grid->notes()[0];
    EXPECT_EQ(std::uint32_t(lane.pluginId), 1950000000u);
    EXPECT_DOUBLE_EQ(lane.lengthSteps, 1.0);
    EXPECT_FALSE(lane.slide);
    // The 1 is the position of pitch 37 in laneRows, not a pitch; 100 is the velocity.
    EXPECT_TRUE(f.view.calls.contains("auditionStepLane 1 100"));
    EXPECT_EQ(f.grid->notes()[1].pluginId, 5);
    EXPECT_TRUE(f.grid->notes()[1].slide);
}

TEST(GridGestures, pressAndReleaseOnANoteIsAMove)
{
    Fixture f;
    f.load({note(60, 2, 2)});
    QSignalSpy moved(f.grid, &PianoRollGridWidget::noteMoved);
    // The pointer never moves, yet the release still emits noteMoved once and records a step. The
    // press sounds the pitch, and the release clears the view's gesture flag.
    QTest::mouseClick(f.grid, Qt::LeftButton, {}, f.at(2.5, 60));
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(f.texts(), QStringList({"Move Notes"}));
    EXPECT_TRUE(f.view.calls.contains("windowAuditionPitch 60 100"));
    EXPECT_TRUE(f.view.calls.contains("onNotesChanged"));
    EXPECT_TRUE(f.view.calls.contains("refreshZoomLimits"));
    EXPECT_FALSE(f.view.noteGestureActive);
}

TEST(GridGestures, aMoveSnapsOnlyTheDeltaAndTheGroupStaysInside)
{
    // toStep and toPitch are where the note would land without snap or limits. In the first case
    // the delta 2.875 - 0.5 = 2.375 rounds to 2, and 0.5 + 2 = 2.5.
    struct Case { double start; int pitch; double toStep; int toPitch; double snap; double endStart; int endPitch; };
    const Case cases[] = {
        {0.5, 60, 2.875, 60, 1, 2.5, 60},  // dragged about 2.4 steps: keeps its half step
        {0.5, 60, 2.875, 60, 0, 2.875, 60}, // no snap, no rounding
        {4, 60, -3, 58, 1, 0, 58},         // cannot leave the left edge
    };
    for (const Case& c : cases) {
        Fixture f;
        f.grid->setSnap(c.snap);
        f.load({note(c.pitch, c.start, 1)});
        // Adding half a step at both ends grabs the one-step note in its middle, away from the
        // resize zone at its end, and cancels out of the distance.
        drag(f.grid, Qt::LeftButton, f.at(c.start + 0.5, c.pitch), f.at(c.toStep + 0.5, c.toPitch));
        ASSERT_EQ(f.grid->notes().size(), 1);
        EXPECT_NEAR(f.grid->notes()[0].startStep, c.endStart, 1e-9) << c.start << " " << c.toStep;
        EXPECT_EQ(f.grid->notes()[0].note, c.endPitch);
        EXPECT_EQ(f.texts(), QStringList({"Move Notes"}));
        f.undo();
        EXPECT_EQ(layout(f.grid->notes()), (QList<std::pair<double, int>> {{c.start, c.pitch}}));
        f.redo();
        EXPECT_NEAR(f.grid->notes()[0].startStep, c.endStart, 1e-9);
    }

    // A chord whose top note is 120, dragged up ten rows, moves seven.
    Fixture f;
    // 127 is the highest MIDI pitch, so the top note has 7 rows left. The limit applies to the
    // group as a whole: 110 also moves by 7, to 117, and the chord keeps its interval of 10.
    f.load({note(110, 4, 1, 100, 1), note(120, 4, 1, 100, 2)});
    f.grid->setSelection({1, 2});
    drag(f.grid, Qt::LeftButton, f.at(4.5, 110), f.at(4.5, 120));
    EXPECT_EQ(f.grid->notes()[0].note, 117);
    EXPECT_EQ(f.grid->notes()[1].note, 127);
}

TEST(GridGestures, anAltDragCopiesTheSelection)
{
    Fixture f;
    f.load({note(60, 0, 1, 100, 1), note(64, 0, 1, 100, 2), note(70, 8, 1, 100, 3)});
    f.grid->setSelection({1, 2});
    // The drag covers 4 steps and 2 rows, so the copies of 60 and 64 land on 62 and 66 at step 4.
    // The originals stay, and the unselected note at step 8 is not copied.
    drag(f.grid, Qt::LeftButton, f.at(0.5, 60), f.at(4.5, 62), Qt::AltModifier);
    ASSERT_EQ(f.grid->notes().size(), 5);
    EXPECT_EQ(layout(f.grid->notes()),
              (QList<std::pair<double, int>> {{0, 60}, {0, 64}, {8, 70}, {4, 62}, {4, 66}}));
    // The selection passes to the copies, which sit at the end of the list. Their ids are new, so
    // they are read back instead of written out.
    EXPECT_EQ(f.grid->selection(), QSet<int>({f.grid->notes()[3].id, f.grid->notes()[4].id}));
    EXPECT_EQ(f.texts(), QStringList({"Duplicate Notes"}));
    f.undo();
    EXPECT_EQ(f.grid->notes().size(), 3);
}

TEST(GridGestures, endDragsKeepOneSnapOrGoFreeWithAlt)
{
    // toStep is where the right edge is dragged to, for a note that starts at 2. The length is
    // rounded, not the end position: with snap 4 and the edge at 9 the length 7 becomes 8, while
    // rounding the edge to 8 would give 6.
    struct Case { double snap; Qt::KeyboardModifiers mods; double toStep; double length; };
    const Case cases[] = {
        {1, {}, 6.3, 4.0},       // 2 -> right edge at 6.3: rounds to 4
        {1, {}, 2.2, 1.0},       // never under one snap
        {4, {}, 9.0, 8.0},
        {1, Qt::AltModifier, 5.5, 3.5},
        {1, Qt::AltModifier, -5, 1.0 / 256},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.grid->setSnap(c.snap);
        f.load({note(60, 2, 2)});
        // The note ends at step 4, and at 24 px per step the last pixel inside it is 4 * 24 - 1 =
        // 95. The target has the same - 1, so the distance stays true.
        const QPoint grab(int(4 * 24) - 1, f.at(0, 60).y());
        drag(f.grid, Qt::LeftButton, grab, QPoint(int(c.toStep * 24) - 1, grab.y()), c.mods);
        EXPECT_NEAR(f.grid->notes()[0].lengthSteps, c.length, 1e-3) << c.snap << " " << c.toStep;
        EXPECT_EQ(f.texts(), QStringList({"Resize Note"}));
        // A resize also sets the length that the next drawn note gets.
        EXPECT_NEAR(f.grid->lastLength(), c.length, 1e-3);
        f.undo();
        EXPECT_DOUBLE_EQ(f.grid->notes()[0].lengthSteps, 2.0);
    }
}

TEST(GridGestures, aBandSelectsWithoutAnUndoStep)
{
    Fixture f;
    f.grid->setTool(PianoRollGridWidget::Select);
    f.load({note(60, 0, 1, 100, 1), note(62, 4, 1, 100, 2), note(80, 20, 1, 100, 3)});
    // The band starts on the empty row 63, 2 px in, and runs to step 6 on row 59. That covers the
    // notes at 0 and 4 but not the one at step 20.
    drag(f.grid, Qt::LeftButton, f.at(-0.0, 63) + QPoint(2, 0), f.at(6, 59));
    EXPECT_EQ(f.grid->selection(), QSet<int>({1, 2}));
    EXPECT_FALSE(f.grid->bandActive());
    // Shift keeps the base; Ctrl with the draw tool bands too.
    f.grid->setTool(PianoRollGridWidget::Draw);
    drag(f.grid, Qt::LeftButton, f.at(19, 81), f.at(22, 79), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.grid->selection(), QSet<int>({1, 2, 3}));
    EXPECT_TRUE(f.texts().isEmpty());
    // The Ctrl drag ran with the draw tool over empty space, so an unchanged count shows that it
    // banded and drew nothing.
    EXPECT_EQ(f.grid->notes().size(), 3);
}

TEST(GridGestures, anEraseDragIsOneUndoStep)
{
    struct Case { Qt::MouseButton button; int tool; double fromStep; const char* text; };
    const Case cases[] = {
        {Qt::RightButton, PianoRollGridWidget::Draw, 0.5, "Erase Notes"},    // starts on a note
        {Qt::RightButton, PianoRollGridWidget::Select, -0.9, "Erase Notes"}, // starts off the notes
        {Qt::LeftButton, PianoRollGridWidget::Erase, 0.5, "Erase Notes"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.grid->setTool(c.tool);
        // Three notes share the row that is swept. The fourth, at pitch 72, is off the path and
        // must survive.
        const QList<NoteData> start = {note(60, 1, 1, 100, 1), note(60, 4, 1, 100, 2), note(60, 7, 1, 100, 3),
                                       note(72, 4, 1, 100, 4)};
        f.load(start);
        QSignalSpy removed(f.grid, &PianoRollGridWidget::noteRemoved);
        // fromStep gets 1 added here: 0.5 starts at 1.5, inside the first note, and -0.9 starts at
        // 0.1, before it. With 20 moves each hop is under 0.4 steps, so no one-step note is jumped
        // over.
        drag(f.grid, c.button, f.at(c.fromStep + 1, 60), f.at(7.5, 60), {}, 20);
        // noteRemoved fires once per note, although the whole sweep is a single undo step.
        EXPECT_EQ(removed.count(), 3);
        EXPECT_EQ(f.grid->notes().size(), 1);
        EXPECT_EQ(f.texts(), QStringList({c.text}));
        f.undo();
        EXPECT_EQ(layout(f.grid->notes()), layout(start));
        f.redo();
        EXPECT_EQ(f.grid->notes().size(), 1);
    }
    // One note under a click keeps its own text.
    Fixture f;
    f.load({note(60, 1, 1)});
    QTest::mouseClick(f.grid, Qt::RightButton, {}, f.at(1.5, 60));
    EXPECT_EQ(f.texts(), QStringList({"Erase Note"}));
    // The note is already gone, so this click hits nothing and must not record an empty step.
    QTest::mouseClick(f.grid, Qt::RightButton, {}, f.at(1.5, 60));
    EXPECT_EQ(f.texts().size(), 1);
}

TEST(GridGestures, muteClicksAndOneMuteDrag)
{
    Fixture f;
    f.grid->setTool(PianoRollGridWidget::Mute);
    f.load({note(60, 1, 1), note(60, 4, 1), note(60, 7, 1)});
    QTest::mouseClick(f.grid, Qt::LeftButton, {}, f.at(1.5, 60));
    EXPECT_TRUE(f.grid->notes()[0].mute);
    QTest::mouseClick(f.grid, Qt::LeftButton, {}, f.at(1.5, 60));
    EXPECT_FALSE(f.grid->notes()[0].mute);
    // The note under the press decides the state for the whole drag. It is unmuted here, so all
    // three become muted rather than each being toggled.
    drag(f.grid, Qt::LeftButton, f.at(1.5, 60), f.at(7.5, 60), {}, 20);
    for (const NoteData& n : f.grid->notes())
        EXPECT_TRUE(n.mute);
    EXPECT_EQ(f.texts(), QStringList({"Mute Note", "Unmute Note", "Mute Notes"}));
    f.undo();
    for (const NoteData& n : f.grid->notes())
        EXPECT_FALSE(n.mute);
    // A drag that starts on a muted note unmutes what it passes.
    f.redo();
    // The press lands on the second note, which the redo muted again, so this drag unmutes. The
    // first note lies outside the path and stays muted.
    drag(f.grid, Qt::LeftButton, f.at(4.5, 60), f.at(7.5, 60), {}, 10);
    EXPECT_TRUE(f.grid->notes()[0].mute);
    EXPECT_FALSE(f.grid->notes()[1].mute);
    EXPECT_FALSE(f.grid->notes()[2].mute);
    // A drag has the same text in both directions, unlike single clicks, which tell Mute Note from
    // Unmute Note.
    EXPECT_EQ(f.texts().last(), "Mute Notes");
}

TEST(GridGestures, aRightPressDuringAMoveStopsIt)
{
    Fixture f;
    f.load({note(60, 0, 1)});
    QTest::mousePress(f.grid, Qt::LeftButton, {}, f.at(0.5, 60));
    QTest::mouseMove(f.grid, f.at(5.5, 60));
    EXPECT_TRUE(f.grid->gestureActive());
    // The note has followed the pointer and lies right under this press, yet the press only ends
    // the move. It erases nothing, and the releases after it record no step.
    QTest::mousePress(f.grid, Qt::RightButton, {}, f.at(5.5, 60));
    EXPECT_FALSE(f.grid->gestureActive());
    QTest::mouseRelease(f.grid, Qt::RightButton, {}, f.at(5.5, 60));
    QTest::mouseRelease(f.grid, Qt::LeftButton, {}, f.at(5.5, 60));
    EXPECT_DOUBLE_EQ(f.grid->notes()[0].startStep, 5.0);
    EXPECT_EQ(f.grid->notes().size(), 1);
    EXPECT_TRUE(f.texts().isEmpty());
}

TEST(GridGestures, movesAuditionAtMostEveryFortyMilliseconds)
{
    Fixture f;
    f.load({note(60, 0, 1)});
    QTest::mousePress(f.grid, Qt::LeftButton, {}, f.at(0.5, 60));
    // The moves come at 10, 20 and 30 ms on the fixture's clock. The first sounds at once; the
    // other two fall within 40 ms of it and are held back.
    for (int p : {61, 62, 63}) {
        f.nowMs += 10;
        QTest::mouseMove(f.grid, f.at(0.5, p));
    }
    // The filter is case-sensitive, so the windowAuditionPitch call from the press does not count.
    EXPECT_EQ(f.view.calls.filter("auditionPitch").size(), 1);
    EXPECT_TRUE(f.view.calls.contains("auditionPitch 60 61 100"));
    // The limit is measured on the fixture's clock but the timer is a real one, so the clock is
    // moved on first and the event loop then gets time to run.
    f.nowMs += 40;
    // The held-back pitch sounds from the timer; waits are generous for loaded runs.
    for (int waited = 0; waited < 5000 && !f.view.calls.contains("auditionPitch 61 63 100"); waited += 10)
        QTest::qWait(10);
    EXPECT_TRUE(f.view.calls.contains("auditionPitch 61 63 100"));
    // The held-back call goes from 61, the last pitch that sounded, to 63, the newest. Pitch 62
    // was replaced while waiting and is never heard.
    EXPECT_FALSE(f.view.calls.contains("auditionPitch 61 62 100"));
    QTest::mouseRelease(f.grid, Qt::LeftButton, {}, f.at(0.5, 63));
}

TEST(GridGestures, theWheelZoomsWithCtrl)
{
    struct Case { Qt::KeyboardModifiers mods; int angle; double pps; double row; };
    // An angle of 120 is one wheel notch. Ctrl alone scales the step width from 24 to 26.88 or
    // 21.12 and leaves the rows at 20; adding Shift changes the row height instead and leaves the
    // width.
    const Case cases[] = {
        {Qt::ControlModifier, 120, 24 * 1.12, 20},
        {Qt::ControlModifier, -120, 24 * 0.88, 20},
        {Qt::ControlModifier | Qt::ShiftModifier, 120, 24, 22},
        {Qt::ControlModifier | Qt::ShiftModifier, -120, 24, 18},
    };
    for (const Case& c : cases) {
        Fixture f;
        // The pixel delta is left empty, so only the angle can drive the zoom.
        QWheelEvent wheel(QPointF(50, 50), f.grid->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, c.angle),
                          Qt::NoButton, c.mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.grid, &wheel);
        EXPECT_NEAR(f.grid->pixelsPerStep(), c.pps, 1e-9);
        EXPECT_NEAR(f.grid->rowHeight(), c.row, 1e-9);
        EXPECT_TRUE(f.view.calls.last().startsWith("setZoom"));
    }
}

TEST(GridGestures, shiftTurnsTheWheelHorizontalAtSixtyPixelsANotch)
{
    // The area is smaller than the grid, so the horizontal bar has room to move.
    Fixture f(true, QSize(800, 400));
    QScrollBar* h = f.area->horizontalScrollBar();
    QWheelEvent wheel(QPointF(50, 50), f.grid->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.grid, &wheel);
    // A downward notch, -120, scrolls to the right, from 0 to 60.
    EXPECT_EQ(h->value(), 60);
}

TEST(GridGestures, draggingTowardTheEdgeScrollsAfterSixPixels)
{
    Fixture f(true, QSize(800, 400));
    f.load({note(120, 2, 1)});
    const int y = f.at(0, 120).y();
    // The viewport's right edge can serve as a grid coordinate only because the area has not been
    // scrolled.
    const int right = f.area->viewport()->rect().right();
    QTest::mousePress(f.grid, Qt::LeftButton, {}, f.at(2.5, 120));
    // 3 px is under the 6 px threshold, so the press does not yet count as a drag that may scroll.
    QTest::mouseMove(f.grid, f.at(2.5, 120) + QPoint(3, 0));
    EXPECT_EQ(f.grid->autoScrollSpeeds(), QPointF(0, 0));
    // 20 px into the right margin (44 px): 9 px per tick.
    QTest::mouseMove(f.grid, QPoint(right - 44 + 20, y));
    EXPECT_NEAR(f.grid->autoScrollSpeeds().x(), 9.0, 1e-9);
    QTest::mouseMove(f.grid, QPoint(right + 400, y));
    // 400 px past the edge the speed is capped: growing at the 9 px per 20 px seen above, it would
    // be close to 200.
    EXPECT_DOUBLE_EQ(f.grid->autoScrollSpeeds().x(), 36.0);
    QTest::mouseRelease(f.grid, Qt::LeftButton, {}, QPoint(right + 400, y));
    // The release must reset the speed, or the view would go on scrolling with no button held.
    EXPECT_EQ(f.grid->autoScrollSpeeds(), QPointF(0, 0));
}
