// The waveform canvas under scripted mouse, key and wheel input, and its
// menus: every change must leave through a hook, previews with commit false
// and one commit at the end of a gesture.
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"

#include "ClipEditorFixtures.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

/** A 10-s clip, 1000 px wide (one pixel is 10 ms), with editable levels. */
struct Canvas {
    ClipWaveformCanvas c;
    clipfx::CanvasRecorder rec;

    // The waveform, its length and the levels go in before the recorder is attached, so the call
    // list starts with what a test does and not with the set-up. At 1000 px for 10 s, x 300 is
    // second 3.0 throughout these tests.
    explicit Canvas(const QList<cliplevel::Level>& levels = {})
    {
        c.resize(1000, 240);
        c.setWaveform(clipfx::tone(10.0, 1000, 1, 31.0), 1, 1000, {}, 10.0, QColor(80, 160, 200));
        c.setLevels(levels, true);
        rec.attach(c);
    }
    // Asks the canvas itself for the height of a gain, so the tests need no copy of its vertical
    // scale.
    double yAt(double db) const { return c.yForGainDb(db); }
};

// The QTest mouse calls take whole pixels, while the canvas gives heights as doubles. Rounding to
// the nearest pixel keeps a press within half a pixel of the line it aims at; cutting off the
// fraction could miss by almost a whole one.
QPoint at(double x, double y)
{
    return QPoint(int(std::lround(x)), int(std::lround(y)));
}

// Sends one wheel event with only a vertical angle and no pixel delta. An angle of 120 is one
// notch of an ordinary wheel.
void wheel(QWidget& w, const QPointF& pos, int dy, Qt::KeyboardModifiers mods, bool* accepted = nullptr)
{
    QWheelEvent e(pos, w.mapToGlobal(pos), QPoint(), QPoint(0, dy), Qt::NoButton, mods, Qt::NoScrollPhase, false);
    // A new Qt event counts as accepted, so the flag is cleared first; otherwise a canvas that
    // ignored the wheel could look as if it had taken it.
    e.setAccepted(false);
    QCoreApplication::sendEvent(&w, &e);
    if (accepted)
        *accepted = e.isAccepted();
}

} // namespace

// The distance is the sum of both directions, not the straight line: from (200, 150) to (202, 151)
// is 2 + 1 = 3 and stays a click, while (203, 151) gives 3 + 1 = 4 and starts the selection.
TEST(CanvasGestures, dragAcrossSelectsOnlyPastFourPixels)
{
    Canvas k;
    QTest::mousePress(&k.c, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    clipfx::dragTo(&k.c, QPointF(202, 151)); // 3 px: still a click
    EXPECT_EQ(k.c.selectedRangeCount(), 0);
    clipfx::dragTo(&k.c, QPointF(203, 151));
    // The range starts where the button went down, at x 200, and not where the threshold was
    // crossed, so the pixels used up by the threshold are not lost.
    EXPECT_NEAR(k.c.selectionStart, 2.0, 1e-9);
    EXPECT_NEAR(k.c.selectionEnd, 2.03, 1e-9);
    clipfx::dragTo(&k.c, QPointF(450, 160));
    QTest::mouseRelease(&k.c, Qt::LeftButton, Qt::NoModifier, QPoint(450, 160));
    EXPECT_NEAR(k.c.selectionEnd, 4.5, 1e-9);
    // An unset dynamic property reads as false, so this passes only if the canvas has set it by
    // the time a range is selected.
    EXPECT_TRUE(k.c.property("morvellanOwnsDelete").toBool());
    // Selecting is not an edit: no level may be requested by a drag that started off the level
    // line.
    EXPECT_TRUE(k.rec.named("levelOnRange").empty());
}

// A levelOnRange call carries start, end, gain in dB and the commit flag, in that order. The press
// is at second 3.0 on the 0 dB line, inside the selected 2 to 4 s, which makes the drag change the
// level and leave the range alone.
TEST(CanvasGestures, levelDragPreviewsThenCommitsOnceAtRelease)
{
    Canvas k;
    k.c.setSelection(2.0, 4.0);
    // Drops whatever the selection change itself may have reported, so that only calls from the
    // drag are counted.
    k.rec.clear();
    const double unity = k.yAt(0.0);
    QTest::mousePress(&k.c, Qt::LeftButton, Qt::NoModifier, at(300, unity));
    clipfx::dragTo(&k.c, QPointF(300, unity + 2)); // under the threshold: nothing sent
    EXPECT_TRUE(k.rec.named("levelOnRange").empty());
    // The pointer goes past its final height and comes back, so the last preview is not the lowest
    // one. A commit that used the extreme instead of the last position would fail the comparison
    // further down.
    for (double dy : { 20.0, 45.0, 70.0, 60.0 })
        clipfx::dragTo(&k.c, QPointF(301, unity + dy));
    QTest::mouseRelease(&k.c, Qt::LeftButton, Qt::NoModifier, at(301, unity + 60));
    // The number of previews is left open; only their order matters. At least two must come before
    // the commit, and the last call alone may carry flag 1.
    const auto calls = k.rec.named("levelOnRange");
    ASSERT_GE(calls.size(), 3u);
    for (std::size_t i = 0; i + 1 < calls.size(); ++i)
        EXPECT_EQ(calls[i].values[3], 0.0) << "preview " << i;
    const clipfx::HookCall& last = calls.back();
    EXPECT_EQ(last.values[3], 1.0);
    EXPECT_DOUBLE_EQ(last.values[0], 2.0);
    EXPECT_DOUBLE_EQ(last.values[1], 4.0);
    EXPECT_LT(last.values[2], -1.0);                                  // pulled down: quieter
    EXPECT_DOUBLE_EQ(last.values[2], calls[calls.size() - 2].values[2]); // the commit repeats the last shown
    // A mode left over from the drag would make the next mouse move act as part of the finished
    // gesture.
    EXPECT_EQ(k.c.mode, ClipWaveformCanvas::Idle);
}

// Pressing Shift in mid-drag must scale only the travel that follows. If the whole distance from
// the press were divided by five, 41 px would become 8.2 px and the level would leap back towards
// 0 dB.
TEST(CanvasGestures, shiftSlowsTheLevelDragWithoutAJump)
{
    Canvas k;
    k.c.setSelection(2.0, 4.0);
    const double unity = k.yAt(0.0);
    QTest::mousePress(&k.c, Qt::LeftButton, Qt::NoModifier, at(300, unity));
    clipfx::dragTo(&k.c, QPointF(300, unity + 40));
    const double before = k.c.dragDb;
    clipfx::dragTo(&k.c, QPointF(300, unity + 41), Qt::ShiftModifier); // re-anchored: one fifth of a pixel
    // effectiveDragY turns a pointer height into the height the drag counts, using the anchor set
    // when Shift came in. One real pixel from 40 to 41 must therefore add 1 / 5 = 0.2.
    EXPECT_NEAR(k.c.effectiveDragY(unity + 41), k.c.effectiveDragY(unity + 40) + 0.2, 1e-9);
    EXPECT_NEAR(k.c.dragDb, before, 0.5);
    QTest::mouseRelease(&k.c, Qt::LeftButton, Qt::ShiftModifier, at(300, unity + 41));
    // The label speaks in words near both special values: -99.5 is already silence and 0.04 still
    // counts as unchanged. 3.25 has an exact binary form, so it is a true tie and must round up to
    // 3.3.
    EXPECT_EQ(levelDragLabel(-99.5), "Silence");
    EXPECT_EQ(levelDragLabel(0.04), "As recorded");
    EXPECT_EQ(levelDragLabel(-6.0), "6.0 dB quieter");
    EXPECT_EQ(levelDragLabel(3.25), "3.3 dB louder");
}

// Press and release on the same spot. What happens to the 2 to 4 s selection depends on whether
// the click hits a level line, and if so, on whether that line lies inside the selection or
// outside it.
TEST(CanvasGestures, aClickClearsTheSelectionExceptOnALevelLine)
{
    const QList<cliplevel::Level> levels { { 6.0, 8.0, -12.0, 0.01, 0.01 } };
    struct Row {
        const char* what;
        double x, db, yOffset;
        double start, end;
    };
    // The columns are the second times 100, the gain whose line is aimed at, pixels below that
    // line, and the selection expected afterwards. An offset of 60 or 80 px is far enough to miss
    // the line; 0.0 to 0.0 means nothing is selected.
    const Row table[] = {
        { "empty lane", 550, 0.0, 60.0, 0.0, 0.0 },
        { "inside, off the line", 300, 0.0, 80.0, 0.0, 0.0 },
        { "a level line outside", 700, -12.0, 0.0, 6.0, 8.0 },
        { "the line inside", 300, 0.0, 0.0, 2.0, 4.0 },
    };
    for (const Row& row : table) {
        // A new canvas for each row, since every click may change the selection that the next row
        // starts from.
        Canvas k(levels);
        k.c.setSelection(2.0, 4.0);
        const QPoint p = at(row.x, k.yAt(row.db) + row.yOffset);
        QTest::mousePress(&k.c, Qt::LeftButton, Qt::NoModifier, p);
        // Only the row that hits the existing level has a new range by now. It is checked before
        // the release because afterwards nobody could tell which of the two events made the
        // selection.
        if (row.x == 700) {
            EXPECT_DOUBLE_EQ(k.c.selectionStart, 6.0) << "selected at the press";
        }
        QTest::mouseRelease(&k.c, Qt::LeftButton, Qt::NoModifier, p);
        EXPECT_DOUBLE_EQ(k.c.selectionStart, row.start) << row.what;
        EXPECT_DOUBLE_EQ(k.c.selectionEnd, row.end) << row.what;
        EXPECT_TRUE(k.rec.named("levelOnRange").empty()) << row.what;
    }
}

// Each menu text is run over a known level, and the numbers sent are compared. This pins down the
// steps and limits of the level actions as well as the order of the values in each hook.
TEST(CanvasGestures, selectionActionsSendTheirLevels)
{
    struct Row {
        const char* text;
        double levelDb;          // existing level over the selection (0: none)
        double start, end;
        const char* hook;
        std::vector<double> values;
    };
    // Steps are 6 dB with limits: -58 would give -64 but stops at -60, and 20 would give 26 but
    // stops at 24. Silence is -100; Quieter leaves it there and Louder lifts it straight to -24.
    // The fades hold -100 dB with a leading and a trailing ramp: a fade-in over 1 s drops in 0.002
    // s and climbs back for 0.998 s. A 3 ms range is too short for a 2 ms edge, so each ramp gets
    // half, 0.0015 s.
    const Row table[] = {
        { "Quieter", -58.0, 2.0, 4.0, "levelOnRange", { 2.0, 4.0, -60.0, 1.0 } },
        { "Quieter", -100.0, 2.0, 4.0, "levelOnRange", { 2.0, 4.0, -100.0, 1.0 } },
        { "Louder", -100.0, 2.0, 4.0, "levelOnRange", { 2.0, 4.0, -24.0, 1.0 } },
        { "Louder", 20.0, 2.0, 4.0, "levelOnRange", { 2.0, 4.0, 24.0, 1.0 } },
        { "Louder", 0.0, 2.0, 4.0, "levelOnRange", { 2.0, 4.0, 6.0, 1.0 } },
        { "Silence", 0.0, 2.0, 4.0, "levelOnRange", { 2.0, 4.0, -100.0, 1.0 } },
        { "Put Back as Recorded", -6.0, 2.0, 4.0, "levelOnRange", { 2.0, 4.0, 0.0, 1.0 } },
        { "Fade In Across It", 0.0, 5.0, 5.003, "levelShape", { 5.0, 5.003, -100.0, 0.0015, 0.0015, 1.0 } },
        { "Fade In Across It", 0.0, 5.0, 6.0, "levelShape", { 5.0, 6.0, -100.0, 0.002, 0.998, 1.0 } },
        { "Fade Out Across It", 0.0, 5.0, 6.0, "levelShape", { 5.0, 6.0, -100.0, 0.998, 0.002, 1.0 } },
        { "Play This Part", 0.0, 2.0, 4.0, "playRange", { 2.0, 4.0 } },
        { "Split the Clip Here", 0.0, 2.0, 4.0, "split", { 2.0, 4.0 } },
    };
    for (const Row& row : table) {
        QList<cliplevel::Level> levels;
        // The level runs from 1 to 7 s and so covers the whole selection. A gain of 0 dB needs no
        // entry, because a clip without levels already plays as recorded.
        if (row.levelDb != 0.0)
            levels.append({ 1.0, 7.0, row.levelDb, 0.01, 0.01 });
        Canvas k(levels);
        k.c.setSelection(row.start, row.end);
        k.rec.clear();
        // Second 9.0 lies outside every selection in the table. It must not turn up in any call:
        // with a range selected, even playing and splitting use the range and not the pointer.
        k.c.runMenuCommand(QString::fromLatin1(row.text), 9.0);
        const auto calls = k.rec.named(row.hook);
        ASSERT_EQ(calls.size(), 1u) << row.text << " " << row.levelDb;
        // Stops here if the value counts differ, so that the loop below cannot read past the end
        // of the shorter list.
        ASSERT_EQ(calls[0].values.size(), row.values.size());
        for (std::size_t i = 0; i < row.values.size(); ++i)
            EXPECT_NEAR(calls[0].values[i], row.values[i], 1e-9) << row.text << " value " << i;
    }
}

// Without a selection the pointer's second takes the place of the start, and 0.0 is sent as the
// end. Actions that need a range must then do nothing at all.
TEST(CanvasGestures, actionsWithoutASelectionPlayAndSplitAtThePointer)
{
    Canvas k;
    k.c.runMenuCommand("Play From Here", 3.5);
    k.c.runMenuCommand("Split the Clip Here", 3.5);
    k.c.runMenuCommand("Silence", 3.5); // needs a selection
    ASSERT_EQ(k.rec.named("playRange").size(), 1u);
    EXPECT_EQ(k.rec.named("playRange")[0].values, (std::vector<double> { 3.5, 0.0 }));
    EXPECT_EQ(k.rec.named("split")[0].values, (std::vector<double> { 3.5, 0.0 }));
    EXPECT_TRUE(k.rec.named("levelOnRange").empty());
    // With the hook gone there is nobody to carry out the change. The command must then end
    // without a call to any other hook, even though a range is selected.
    k.c.onLevelOnRange = nullptr; // level actions need the level request
    k.c.setSelection(1.0, 2.0);
    k.rec.clear();
    k.c.runMenuCommand("Silence", 1.5);
    EXPECT_TRUE(k.rec.calls.empty());
}

// Arrow keys move the range by 20 ms. Plain arrows move both edges, Shift moves only the end and
// Alt only the start, so Shift+Right turns 2.0 to 4.0 into 2.0 to 4.02.
TEST(CanvasGestures, keysActOnTheSelection)
{
    struct Row {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        double start, end;       // selection after
        const char* hook;        // expected call, or ""
    };
    const Row table[] = {
        { Qt::Key_Delete, Qt::NoModifier, 2.0, 4.0, "levelOnRange" },
        { Qt::Key_Backspace, Qt::NoModifier, 2.0, 4.0, "levelOnRange" },
        { Qt::Key_Escape, Qt::NoModifier, 0.0, 0.0, "" },
        { Qt::Key_E, Qt::ControlModifier, 2.0, 4.0, "split" },
        { Qt::Key_Left, Qt::NoModifier, 1.98, 3.98, "" },
        { Qt::Key_Right, Qt::NoModifier, 2.02, 4.02, "" },
        { Qt::Key_Right, Qt::ShiftModifier, 2.0, 4.02, "" },
        { Qt::Key_Left, Qt::AltModifier, 1.98, 4.0, "" },
    };
    for (const Row& row : table) {
        Canvas k;
        k.c.setSelection(2.0, 4.0);
        k.rec.clear();
        QTest::keyClick(&k.c, row.key, row.mods);
        EXPECT_NEAR(k.c.selectionStart, row.start, 1e-9) << row.key;
        EXPECT_NEAR(k.c.selectionEnd, row.end, 1e-9) << row.key;
        // Rows with an empty hook name check only the range. The others must send exactly one
        // call, with the selected start and end first.
        if (*row.hook) {
            const auto calls = k.rec.named(row.hook);
            ASSERT_EQ(calls.size(), 1u) << row.key;
            EXPECT_DOUBLE_EQ(calls[0].values[0], 2.0);
            EXPECT_DOUBLE_EQ(calls[0].values[1], 4.0);
            // Only levelOnRange has a gain and a commit flag. A split call carries just two
            // values, so reading index 2 there would run past the end.
            if (QString(row.hook) == "levelOnRange") {
                EXPECT_EQ(calls[0].values[2], -100.0);
                EXPECT_EQ(calls[0].values[3], 1.0);
            }
        }
    }
    Canvas k;
    QTest::keyClick(&k.c, Qt::Key_Delete); // nothing selected: no silence
    EXPECT_TRUE(k.rec.named("levelOnRange").empty());
    // The range is 3 ms long and one step is 20 ms, so an unchecked step would put the end before
    // the start.
    k.c.setSelection(2.0, 2.003);
    QTest::keyClick(&k.c, Qt::Key_Left, Qt::ShiftModifier); // shrinks to 2 ms and no further
    EXPECT_NEAR(k.c.selectionEnd - k.c.selectionStart, 0.002, 1e-9);
}

// One gesture fills both the main range and extraRanges, and the commands that follow must treat
// them as one selection.
TEST(CanvasGestures, shiftDoubleClickSelectsEverySoundOfThatKind)
{
    Canvas k;
    // Each sound has a start, an end and a kind. The double-click at x 150 falls in the first
    // sound of kind 2; the one of kind 0 must be passed over.
    k.c.setSounds({ { 1.0, 2.0, 2 }, { 3.0, 4.0, 0 }, { 5.0, 6.0, 2 }, { 7.0, 7.001, 2 } });
    QTest::mouseDClick(&k.c, Qt::LeftButton, Qt::ShiftModifier, QPoint(150, 200));
    EXPECT_DOUBLE_EQ(k.c.selectionStart, 1.0);
    EXPECT_DOUBLE_EQ(k.c.selectionEnd, 2.0);
    ASSERT_EQ(k.c.extraRanges.size(), 1u); // the 1-ms breath is dropped
    EXPECT_DOUBLE_EQ(k.c.extraRanges[0].first, 5.0);
    EXPECT_EQ(k.c.selectedRangeCount(), 2);
    k.rec.clear();
    QTest::keyClick(&k.c, Qt::Key_Delete); // several ranges go together
    // Two ranges go out as one call with two levels instead of two levelOnRange calls, so the
    // receiver can handle the deletion as a single change.
    const auto many = k.rec.named("levelsMany");
    ASSERT_EQ(many.size(), 1u);
    EXPECT_EQ(many[0].levels.size(), 2);
    EXPECT_EQ(many[0].levels[1].gain, -100.0);
    QTest::keyClick(&k.c, Qt::Key_Left); // moving drops the extra ranges
    EXPECT_TRUE(k.c.extraRanges.empty());
}

// A copyLevels call holds the source start and end, the new start and the commit flag. Dragging
// from x 300 to x 500 is 2 s, so the copy of 2 to 4 s lands at 4.0.
TEST(CanvasGestures, altDragCopiesTheLevelElsewhere)
{
    Canvas k;
    k.c.setSelection(2.0, 4.0);
    QTest::mousePress(&k.c, Qt::LeftButton, Qt::AltModifier, QPoint(300, 200));
    clipfx::dragTo(&k.c, QPointF(303, 230), Qt::AltModifier); // vertical travel does not count
    // Only 3 px sideways have been covered, which is below the threshold, although the pointer has
    // gone 30 px down. A copy moves in time alone, so the gesture is still waiting.
    EXPECT_EQ(k.c.mode, ClipWaveformCanvas::PressedCopy);
    clipfx::dragTo(&k.c, QPointF(500, 200), Qt::AltModifier);
    QTest::mouseRelease(&k.c, Qt::LeftButton, Qt::AltModifier, QPoint(500, 200));
    const auto copies = k.rec.named("copyLevels");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].values, (std::vector<double> { 2.0, 4.0, 4.0, 1.0 }));
    // The selection goes along with the copy, so the second gesture's press at second 5.0 finds a
    // selected range under it.
    EXPECT_DOUBLE_EQ(k.c.selectionStart, 4.0);

    k.rec.clear();
    QTest::mousePress(&k.c, Qt::LeftButton, Qt::AltModifier, QPoint(500, 200));
    clipfx::dragTo(&k.c, QPointF(560, 200), Qt::AltModifier);
    // The drag did get under way, 60 px out, but it ends with no shift in time. Copying a range
    // onto itself would be an empty edit, so none may be sent.
    clipfx::dragTo(&k.c, QPointF(500, 200), Qt::AltModifier); // back where it was
    QTest::mouseRelease(&k.c, Qt::LeftButton, Qt::AltModifier, QPoint(500, 200));
    EXPECT_TRUE(k.rec.named("copyLevels").empty());
}

// A levelShape call has start, end, gain, leading fade, trailing fade and commit flag. The handle
// of the leading fade sits where that fade ends: 2.0 + 0.1 s, thus x 210.
TEST(CanvasGestures, cornerDragShapesTheFade)
{
    Canvas k({ { 2.0, 4.0, -12.0, 0.1, 0.1 } });
    const QPointF corner = k.c.fadeHandlePoint(0, false);
    EXPECT_NEAR(corner.x(), 210.0, 1e-9);
    QTest::mousePress(&k.c, Qt::LeftButton, Qt::NoModifier, corner.toPoint());
    EXPECT_EQ(k.c.mode, ClipWaveformCanvas::DraggingFade);
    clipfx::dragTo(&k.c, QPointF(250, corner.y()));
    // The pointer is at second 9.0, far beyond the level's end. The level is 2 s long and its
    // trailing fade keeps 0.1 s, so the leading fade stops at 1.9 s.
    clipfx::dragTo(&k.c, QPointF(900, corner.y())); // limited by the other fade
    QTest::mouseRelease(&k.c, Qt::LeftButton, Qt::NoModifier, QPoint(900, int(corner.y())));
    const auto shapes = k.rec.named("levelShape");
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_NEAR(shapes[0].values[3], 0.5, 1e-9);
    EXPECT_EQ(shapes[0].values[5], 0.0);
    EXPECT_NEAR(shapes[1].values[3], 1.9, 1e-9);
    // Nothing in this test answers the previews with setLevels, so the canvas still holds the 0.1
    // s it began with and commits that. Whoever owns the hook must hand the previewed levels back
    // to the canvas, or the release sends the old fade.
    EXPECT_EQ(shapes[2].values[5], 1.0); // the release commits the fades that came back
    EXPECT_NEAR(shapes[2].values[3], 0.1, 1e-9);
}

// The markers are hit in the strip at the top, here at y 8. The flag in each marker tells whether
// it is pinned; a pinned one can be neither dragged nor deleted.
TEST(CanvasGestures, beatMarkersDragAddAndDelete)
{
    Canvas k;
    k.c.setBeatMarkers({ { 1.0, 1.0, true }, { 3.0, 3.0, false } }, true);
    k.c.setOnsets({ 5.0 });
    QTest::mousePress(&k.c, Qt::LeftButton, Qt::NoModifier, QPoint(300, 8));
    clipfx::dragTo(&k.c, QPointF(350, 8));
    QTest::mouseRelease(&k.c, Qt::LeftButton, Qt::NoModifier, QPoint(350, 8));
    const auto moves = k.rec.named("markerMoved");
    // One move and the release give one preview and one commit. The new time is the second value
    // and the commit flag the fourth.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_NEAR(moves[0].values[1], 3.5, 1e-9);
    EXPECT_EQ(moves[0].values[3], 0.0);
    EXPECT_EQ(moves[1].values[3], 1.0);
    QTest::mousePress(&k.c, Qt::LeftButton, Qt::NoModifier, QPoint(100, 8)); // the pinned one stays
    QTest::mouseRelease(&k.c, Qt::LeftButton, Qt::NoModifier, QPoint(100, 8));
    EXPECT_EQ(k.rec.named("markerMoved").size(), 2u);

    // An onset pulls a new marker to itself from up to 7 px away: x 507 gives 5.0, while x 508
    // keeps its own time, 5.08. Neither onset nor pointer is adjusted further.
    QTest::mouseDClick(&k.c, Qt::LeftButton, Qt::NoModifier, QPoint(507, 8)); // 7 px from the onset
    QTest::mouseDClick(&k.c, Qt::LeftButton, Qt::NoModifier, QPoint(508, 8)); // 8 px: at the pointer
    const auto adds = k.rec.named("addMarker");
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_DOUBLE_EQ(adds[0].values[0], 5.0);
    EXPECT_NEAR(adds[1].values[0], 5.08, 1e-9);
    // The marker is still found at x 300 after the drag to 350, because the canvas waits for its
    // owner to pass changed markers back and none were passed. The second double-click hits the
    // pinned marker and must add nothing to the count.
    QTest::mouseDClick(&k.c, Qt::LeftButton, Qt::NoModifier, QPoint(300, 8));
    QTest::mouseDClick(&k.c, Qt::LeftButton, Qt::NoModifier, QPoint(100, 8));
    ASSERT_EQ(k.rec.named("deleteMarker").size(), 1u);
    EXPECT_DOUBLE_EQ(k.rec.named("deleteMarker")[0].values[0], 3.0);
}

// Unlike level and marker drags, an edge drag shows its progress only in the canvas's own
// windowStart, and the range hook is called once at the release.
TEST(CanvasGestures, windowEdgesDragAndReset)
{
    Canvas k;
    k.c.setLevels({}, false);
    k.c.setClipRange(2.0, 6.0);
    k.c.setRangeHandlesShown(true);
    QTest::mousePress(&k.c, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    clipfx::dragTo(&k.c, QPointF(150, 100));
    clipfx::dragTo(&k.c, QPointF(900, 100)); // kept 10 ms before the other edge
    // The other edge is at 6.0, so the start stops at 6.0 - 0.01 = 5.99 however far the pointer
    // goes. The window can thus never become empty or turn round.
    EXPECT_NEAR(k.c.windowStart, 5.99, 1e-9);
    EXPECT_TRUE(k.rec.named("range").empty()); // nothing until the release
    QTest::mouseRelease(&k.c, Qt::LeftButton, Qt::NoModifier, QPoint(900, 100));
    ASSERT_EQ(k.rec.named("range").size(), 1u);
    // The drag has left the start near 6.0, so the window is put back first. The double-click must
    // then reset only the edge it hits: the end goes to the clip's 10 s and the start stays at
    // 2.0.
    k.c.setClipRange(2.0, 6.0);
    QTest::mouseDClick(&k.c, Qt::LeftButton, Qt::NoModifier, QPoint(600, 100));
    EXPECT_EQ(k.rec.named("range").back().values, (std::vector<double> { 2.0, 10.0 }));
}

// One notch with Ctrl multiplies the zoom by 1.2, so 10 s shrink to 8.333 s. The pointer is in the
// middle, over second 5.0, which has to stay there: 5.0 - 8.333 / 2 = 0.833.
TEST(CanvasGestures, ctrlWheelZoomsAboutThePointerAndPlainWheelScrolls)
{
    Canvas k;
    QSignalSpy view(&k.c, &ClipWaveformCanvas::viewChanged);
    wheel(k.c, QPointF(500, 100), 120, Qt::ControlModifier);
    EXPECT_NEAR(k.c.zoom, 1.2, 1e-12);
    EXPECT_NEAR(k.c.visibleSpan(), 8.3333333333, 1e-9);
    EXPECT_NEAR(k.c.viewStart, 0.8333333333, 1e-9);
    EXPECT_EQ(view.count(), 1);
    // At zoom 4 the view shows 2.5 s and a notch scrolls a fifth of that, 0.5 s. These two setters
    // emit no viewChanged: the count of 3 further down is one zoom and two scrolls.
    k.c.setZoom(4.0);
    k.c.setViewStart(5.0);
    wheel(k.c, QPointF(500, 100), -120, Qt::NoModifier); // a notch toward the user scrolls on
    EXPECT_NEAR(k.c.viewStart, 5.5, 1e-9);
    wheel(k.c, QPointF(500, 100), 240, Qt::NoModifier);
    EXPECT_NEAR(k.c.viewStart, 4.5, 1e-9);
    EXPECT_EQ(view.count(), 3);
    bool accepted = true;
    // An event without a vertical angle must stay unaccepted, so that Qt can offer it to the
    // parent widget, and the view must not move.
    wheel(k.c, QPointF(500, 100), 0, Qt::NoModifier, &accepted); // horizontal only: the parent's
    EXPECT_FALSE(accepted);
    EXPECT_EQ(view.count(), 3);
}

// The same method fills the menu for both cases. Without a selection only the two entries that can
// work from the pointer's second are offered.
TEST(CanvasGestures, levelMenuEntriesFollowTheSelection)
{
    Canvas k({ { 6.0, 8.0, -12.0, 0.01, 0.01 } });
    QMenu menu;
    k.c.fillLevelMenu(&menu, 5.0);
    QStringList texts;
    for (QAction* a : menu.actions())
        if (!a->isSeparator())
            texts << a->text();
    EXPECT_EQ(texts, (QStringList { "Play From Here", "Split the Clip Here" }));

    k.c.setSelection(2.0, 4.0);
    QMenu withSelection;
    k.c.fillLevelMenu(&withSelection, 3.0);
    QStringList entries;
    // Separators are kept as "-" this time, because the action indexes used below count them:
    // Louder is 4 and Put Back as Recorded is 7.
    for (QAction* a : withSelection.actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(entries, (QStringList { "Play This Part", "-", "Silence", "Quieter", "Louder", "Fade In Across It",
                                      "Fade Out Across It", "Put Back as Recorded", "-", "Split the Clip Here" }));
    EXPECT_EQ(withSelection.actions()[2]->shortcut().toString(), "Del");
    EXPECT_EQ(withSelection.actions().last()->shortcut().toString(), "Ctrl+E");
    EXPECT_FALSE(withSelection.actions()[7]->isEnabled()); // no level overlaps 2..4
    withSelection.actions()[4]->trigger();                 // "Louder" runs through the command runner
    ASSERT_EQ(k.rec.named("levelOnRange").size(), 1u);
    EXPECT_EQ(k.rec.named("levelOnRange")[0].values[2], 6.0);

    // The range 5 to 7 s shares one second with the level at 6 to 8 s. A partial overlap is enough
    // to give the entry something to put back.
    k.c.setSelection(5.0, 7.0);
    QMenu overlapping;
    k.c.fillLevelMenu(&overlapping, 6.0);
    EXPECT_TRUE(overlapping.actions()[7]->isEnabled());
}

// The last argument is the index of the marker under the pointer, or -1 for none. A warp call
// sends the action, the marker's time and the pointer's second.
TEST(CanvasGestures, beatMarkerMenuSendsWarpActions)
{
    Canvas k;
    k.c.setBeatMarkers({ { 1.0, 1.0, true }, { 3.0, 3.0, false } }, true);
    QMenu none;
    k.c.fillBeatMarkerMenu(&none, QPoint(500, 8), -1);
    QStringList texts;
    for (QAction* a : none.actions())
        if (!a->isSeparator())
            texts << a->text();
    EXPECT_EQ(texts, (QStringList { "Add Beat Marker Here", "Detect Tempo", "Quantize Beat Markers to Grid",
                                    "Clear Beat Markers" }));
    none.actions()[0]->trigger();
    const auto warps = k.rec.named("warp");
    ASSERT_EQ(warps.size(), 1u);
    EXPECT_EQ(warps[0].values[0], double(ClipWaveformCanvas::AddMarker));
    // No marker was hit, and NaN says so, since 0.0 could be a real marker time. NaN is not equal
    // even to itself, so the test has to ask isnan.
    EXPECT_TRUE(std::isnan(warps[0].values[1]));
    EXPECT_DOUBLE_EQ(warps[0].values[2], 5.0);

    QMenu marker;
    k.c.fillBeatMarkerMenu(&marker, QPoint(300, 8), 1);
    EXPECT_EQ(marker.actions()[0]->text(), "Delete Beat Marker");
    EXPECT_EQ(marker.actions()[1]->text(), "Sync From Here (Detect Tempo)");
    EXPECT_EQ(marker.actions()[1]->toolTip(),
              "Detect the tempo from this marker to the end, and play everything after it at that tempo.");
    marker.actions()[1]->trigger();
    EXPECT_EQ(k.rec.named("warp").back().values[1], 3.0);
    QMenu pinned;
    k.c.fillBeatMarkerMenu(&pinned, QPoint(100, 8), 0);
    EXPECT_EQ(pinned.actions()[0]->text(), "Sync From Here (Detect Tempo)"); // no delete for the pinned marker
    // Without a receiver for warp actions the menu stays empty instead of offering entries that do
    // nothing.
    k.c.onWarpAction = nullptr;
    QMenu off;
    k.c.fillBeatMarkerMenu(&off, QPoint(100, 8), -1);
    EXPECT_TRUE(off.actions().isEmpty());
}

// The count of 24 includes the four section headings, so adding or removing any help row means
// changing it here too.
TEST(CanvasGestures, helpListsEverySection)
{
    const auto rows = ClipWaveformCanvas::waveformGestureHelp();
    QStringList sections;
    for (const auto& r : rows)
        if (r.isSection)
            sections << r.keys;
    EXPECT_EQ(sections, (QStringList { "Choose what to change", "Change it", "Look around",
                                       "Beat markers (while Sync Tempo is on)" }));
    EXPECT_EQ(rows.size(), 24u);
}

// Qt sends ShortcutOverride before it looks up a shortcut. Accepting it makes the key arrive as a
// normal key press, so the canvas may take it only when there is a selection to act on; otherwise
// the window's own shortcuts would stop working.
TEST(CanvasGestures, itsKeysOverrideWindowShortcutsOnlyWithASelection)
{
    const struct { Qt::Key key; Qt::KeyboardModifiers mods; bool taken; } table[] = {
        { Qt::Key_Delete, Qt::NoModifier, true }, { Qt::Key_Escape, Qt::NoModifier, true },
        { Qt::Key_E, Qt::ControlModifier, true }, { Qt::Key_Left, Qt::ShiftModifier, true },
        { Qt::Key_Left, Qt::ControlModifier, false }, { Qt::Key_Space, Qt::NoModifier, false },
    };
    for (const auto& row : table) {
        Canvas k;
        QKeyEvent none(QEvent::ShortcutOverride, row.key, row.mods);
        // Key events start out accepted. They are ignored first so that acceptance can only come
        // from the canvas.
        none.ignore();
        QCoreApplication::sendEvent(&k.c, &none);
        EXPECT_FALSE(none.isAccepted()) << row.key;
        k.c.setSelection(2.0, 4.0);
        QKeyEvent with(QEvent::ShortcutOverride, row.key, row.mods);
        with.ignore();
        QCoreApplication::sendEvent(&k.c, &with);
        EXPECT_EQ(with.isAccepted(), row.taken) << row.key;
        EXPECT_TRUE(k.rec.named("levelOnRange").empty()); // the override itself does nothing
    }
}

// With level editing off, a click reports its second through onClicked, along with whether it was
// a double-click.
TEST(CanvasGestures, aClickToHearReportsClicksButNotDrags)
{
    Canvas k;
    k.c.setLevels({}, false);
    std::vector<std::pair<double, bool>> clicks;
    k.c.onClicked = [&](double t, bool isDouble) { clicks.emplace_back(t, isDouble); };
    QTest::mouseClick(&k.c, Qt::LeftButton, Qt::NoModifier, QPoint(250, 150));
    QTest::mousePress(&k.c, Qt::LeftButton, Qt::NoModifier, QPoint(400, 150));
    clipfx::dragTo(&k.c, QPointF(403, 151)); // 4 px: no longer a click
    QTest::mouseRelease(&k.c, Qt::LeftButton, Qt::NoModifier, QPoint(403, 151));
    QTest::mouseDClick(&k.c, Qt::LeftButton, Qt::NoModifier, QPoint(600, 150));
    QTest::mouseRelease(&k.c, Qt::LeftButton, Qt::NoModifier, QPoint(600, 150)); // the double-click's own release
    // Only a lower limit is set, since a double-click may also report its first press as a single
    // click. The last entry must still be the double one: the extra release above may not add a
    // plain click after it.
    ASSERT_GE(clicks.size(), 2u);
    EXPECT_NEAR(clicks.front().first, 2.5, 1e-9);
    EXPECT_FALSE(clicks.front().second);
    EXPECT_NEAR(clicks.back().first, 6.0, 1e-9);
    EXPECT_TRUE(clicks.back().second);
    // 4.03 is the second under the release at x 403, which would show up if the finished drag were
    // taken for a click.
    for (const auto& c : clicks)
        EXPECT_NE(c.first, 4.03);
}
