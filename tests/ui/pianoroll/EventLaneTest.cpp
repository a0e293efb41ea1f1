// The event lane under the window's roll: velocity dots and strokes,
// controller strokes, erasing and restoring, note-expression strokes with
// their thinning, and play-mode chips; each gesture one undo step that
// undoes and redoes the clip.
#include "RollTestSupport.h"
#include "app/core/FrameCost.h"
#include "model/ArticulationMap.h"
#include "model/ClipData.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/pianoroll/PatternUndo.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QUndoStack>

using morvellan::ClipData;
using morvellan::MidiCcPoint;
using mpe::ExprPoint;

namespace {

using rolltest::mouse;
using rolltest::note;

// Sends a press at from, evenly spaced moves of which the last lies exactly on to, and a release
// there. With 4 steps the moves fall at a quarter, a half, three quarters and the end, so a stroke
// has in-between points to join up.
void drag(QWidget* w, QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {},
          int steps = 4)
{
    mouse(w, QEvent::MouseButtonPress, from, button, mods);
    for (int i = 1; i <= steps; ++i)
        mouse(w, QEvent::MouseMove, from + (to - from) * (double(i) / steps), button, mods);
    mouse(w, QEvent::MouseButtonRelease, to, button, mods);
}

// Gives each test its own window with a ten-note clip open in the roll. The tests send mouse
// events to the lane, then read the result from the clip and the undo stack. The coordinate
// helpers hold only for the zoom and lane size that SetUp chooses.
class EventLane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uiprefs::current().animatePanels = false;
        w.timeline->setTempo(120.0);
        roll = w.pianoRollView;
        lane = roll->eventLane;
        clip = rolltest::addFourBarPattern(w);
        // Ten notes, one every four steps, all at velocity 64.
        for (int i = 0; i < 10; ++i)
            clip->midiNotes.append(note(60 + i, i * 4.0, 16.0, 64));
        // The clip is filled before it is shown, so the roll takes in all ten notes. They are 16
        // steps long but only 4 apart, so neighbours overlap; the expression tests rely on that.
        w.showClipInRoll(clip);
        // 24 px a step and a 150 px lane are what dotX() and velocityY() assume. A test that
        // changes either has to work out its own positions.
        roll->setZoom(24.0, 20.0);
        lane->setFixedSize(1200, 150);
        // Adding the pattern may leave steps behind, and checkOneStep() wants exactly one on the
        // stack.
        w.undoStack->clear();
    }
    // The preference outlives the window, so it is set back here, which also happens when a test
    // stops at a failed ASSERT.
    void TearDown() override { uiprefs::current().animatePanels = true; }

    // Read from the clip, not from the grid, so the tests see what a gesture really stored.
    QList<int> velocities() const
    {
        QList<int> out;
        for (const NoteData& n : clip->midiNotes)
            out.append(n.velocity);
        return out;
    }
    // Selections and hovering use ids. The index is a place in the grid's note list, which for the
    // notes of SetUp follows the clip's order.
    int idOf(int index) const { return roll->grid->notes()[index].id; }
    // Notes are 4 steps of 24 px apart and a dot's centre lies 3 px right of its note's start, so
    // note 3 is at 291.
    double dotX(int index) const { return 24.0 * index * 4 + 3.0; }
    /** The y of a velocity in the 150-px lane. */
    double velocityY(int v) const { return 144.0 - 136.0 * (v - 1) / 126.0; }
    QList<MidiCcPoint> events(int param) const { return roll->eventsForLane(param); }
    // Carries the roll's instrument id, so a start event belongs to the instrument whose lane is
    // shown.
    MidiCcPoint event(int param, double step, int value) const
    {
        return MidiCcPoint {param, step, value, roll->instrumentId};
    }

    /** The last step is named text; undo gives back before, redo after. */
    void checkOneStep(const QString& text, const ClipData& before)
    {
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_EQ(w.undoStack->count(), 1) << text.toStdString();
        EXPECT_EQ(w.undoStack->text(0), text);
        // A copy, since undo and redo change the clip in place. The helper ends after redo, so the
        // clip keeps the edit and the stack still holds its step.
        const ClipData after = *clip;
        w.undoStack->undo();
        EXPECT_TRUE(patternundo::notesEqual(clip->midiNotes, before.midiNotes)) << text.toStdString();
        EXPECT_TRUE(patternundo::eventsEqual(clip->midiEvents, before.midiEvents)) << text.toStdString();
        w.undoStack->redo();
        EXPECT_TRUE(patternundo::notesEqual(clip->midiNotes, after.midiNotes)) << text.toStdString();
        EXPECT_TRUE(patternundo::eventsEqual(clip->midiEvents, after.midiEvents)) << text.toStdString();
    }

    // The window owns the roll, the lane and the clip; the pointers below only refer to them and
    // are set in SetUp.
    MainWindow w;
    PianoRollView* roll = nullptr;
    PianoRollEventLane* lane = nullptr;
    ClipData* clip = nullptr;
};

} // namespace

TEST_F(EventLane, dotDragsMoveTheSelectionAndStemsOnlyTheirNote)
{
    struct Case
    {
        const char* name;
        bool selectThree;
        bool onStem;
        Qt::KeyboardModifiers mods;
        // Indices into the clip's notes; the others must stay at 64.
        QList<int> changed; // note indices that move
        int expected;
    };
    // 34 px up is a quarter of the span: 31.5 velocity, 7.875 with Shift.
    const QList<Case> cases {
        {"a selected dot moves all three", true, false, {}, {2, 3, 4}, 96},
        {"Shift moves a quarter as far", true, false, Qt::ShiftModifier, {2, 3, 4}, 72},
        {"an unselected dot moves only itself", false, false, {}, {3}, 96},
        {"a stem sets the note, then drags only it", true, true, {}, {3}, 45},
    };
    // The cases share one clip, so each has to leave it with all velocities at 64.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        roll->grid->setSelection(c.selectThree ? QSet<int> {idOf(2), idOf(3), idOf(4)} : QSet<int> {});
        const ClipData before = *clip;
        // On the stem the press itself sets a velocity first: y 130 reads as 1 + 126 * 14 / 136,
        // about 14, and the 34 px drag adds 31.5, which gives 45. On the dot the press changes
        // nothing, so 64 + 31.5 gives 96, or 64 + 7.875 gives 72 with Shift.
        const double y = c.onStem ? 130.0 : velocityY(64);
        drag(lane, {dotX(3), y}, {dotX(3), y - 34}, Qt::LeftButton, c.mods);
        QList<int> expected = velocities();
        for (int i = 0; i < 10; ++i)
            expected[i] = c.changed.contains(i) ? c.expected : 64;
        EXPECT_EQ(velocities(), expected);
        // Only asked where one note moved; a dragged group has no single note to take the velocity
        // from.
        if (c.changed.size() == 1)
            EXPECT_EQ(roll->grid->lastVelocity(), c.expected) << "a new note takes the dragged note's velocity";
        checkOneStep(QStringLiteral("Edit Velocity"), before);
        // checkOneStep() ends with the edit redone, so one more undo brings the clip back for the
        // next case.
        w.undoStack->undo();
        w.undoStack->clear();
    }
}

TEST_F(EventLane, velocityStrokesInterpolateAcrossNotes)
{
    // Alt+drag from note 0 at velocity ~1 to note 3 at 127 rises linearly.
    const ClipData before = *clip;
    // Twelve moves over 288 px are 24 px apart while the stems are 96 px apart, so the stroke
    // passes each stem on its way. Note 1 is a third along, 1 + 126 / 3 = 43, and note 2 two
    // thirds, 85; the checks allow 3 either way.
    drag(lane, {dotX(0), velocityY(1)}, {dotX(3), 8.0}, Qt::LeftButton, Qt::AltModifier, 12);
    const QList<int> v = velocities();
    EXPECT_EQ(v[0], 1);
    EXPECT_LT(v[0], v[1]);
    EXPECT_LT(v[1], v[2]);
    EXPECT_LT(v[2], v[3]);
    EXPECT_GE(v[3], 120);
    EXPECT_NEAR(v[1], 42, 3);
    EXPECT_NEAR(v[2], 84, 3);
    // The stroke ends at note 3, so the six notes after it keep 64.
    EXPECT_EQ(v.mid(4), QList<int>(6, 64));
    checkOneStep(QStringLiteral("Edit Velocity"), before);

    // A press more than 10 px from any stem changes nothing and records nothing.
    w.undoStack->clear();
    // 40 px right of the last dot, with no later note, so no stem is within reach.
    mouse(lane, QEvent::MouseButtonPress, {dotX(9) + 40, 20}, Qt::LeftButton, Qt::AltModifier);
    mouse(lane, QEvent::MouseButtonRelease, {dotX(9) + 40, 20}, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(w.undoStack->count(), 0);
}

TEST_F(EventLane, controllerStrokesEraseAndRestore)
{
    struct Case
    {
        const char* name;
        int param;
        double snap;
        // Written straight into the clip before the gesture, in step order.
        QList<MidiCcPoint> start;
        std::function<void()> gesture;
        // Empty where the gesture must not record an undo step.
        QString text;
        QList<double> steps; // the param's event steps after
        int value = -1;      // and the value at the last of them
    };
    // y 76 is the middle of the 144..8 span, so a controller stroke there writes 64. The clicks at
    // 8 * 24 + 5 px lie at step 8.2, which snap 1 takes to step 8. A restore goes back to the
    // value before the latest one; with a single earlier event it falls back to 127, or to 8192
    // for pitch bend.
    const QList<Case> cases {
        {"a CC7 stroke over one step at snap 0.25 writes five points", 7, 0.25, {},
         [&] { drag(lane, {0, 76}, {24, 76}); }, QStringLiteral("Edit Events"), {0, 0.25, 0.5, 0.75, 1.0}, 64},
        {"a right click at step 9.5 with snap 4 erases steps 8..11", 7, 4.0,
         {event(7, 7, 10), event(7, 8, 20), event(7, 9, 30), event(7, 11, 40), event(7, 12, 50)},
         [&] {
             // Step 9.5 lies in the 4-step cell from 8 up to but not including 12, so the event at
             // 12 stays, as does the one at 7.
             mouse(lane, QEvent::MouseButtonPress, {9.5 * 24, 60}, Qt::RightButton);
             mouse(lane, QEvent::MouseButtonRelease, {9.5 * 24, 60}, Qt::RightButton);
         },
         QStringLiteral("Erase Events"), {7, 12}, 50},
        {"Alt+click after one CC7 event restores 127", 7, 1.0, {event(7, 0, 40)},
         [&] {
             mouse(lane, QEvent::MouseButtonPress, {8 * 24 + 5, 60}, Qt::LeftButton, Qt::AltModifier);
             mouse(lane, QEvent::MouseButtonRelease, {8 * 24 + 5, 60}, Qt::LeftButton, Qt::AltModifier);
         },
         QStringLiteral("End Change"), {0, 8}, 127},
        {"Alt+click after one pitch-bend event restores 8192", PianoRollEventLane::kPitchBend, 1.0,
         {event(-1, 0, 100)},
         [&] {
             mouse(lane, QEvent::MouseButtonPress, {8 * 24 + 5, 60}, Qt::LeftButton, Qt::AltModifier);
             mouse(lane, QEvent::MouseButtonRelease, {8 * 24 + 5, 60}, Qt::LeftButton, Qt::AltModifier);
         },
         QStringLiteral("End Change"), {0, 8}, 8192},
        {"Alt+click after two events restores the older value", 7, 1.0, {event(7, 0, 40), event(7, 4, 90)},
         [&] {
             mouse(lane, QEvent::MouseButtonPress, {8 * 24 + 5, 60}, Qt::LeftButton, Qt::AltModifier);
             mouse(lane, QEvent::MouseButtonRelease, {8 * 24 + 5, 60}, Qt::LeftButton, Qt::AltModifier);
         },
         QStringLiteral("End Change"), {0, 4, 8}, 40},
        {"Alt+click with no earlier event does nothing", 7, 1.0, {event(7, 12, 40)},
         [&] {
             mouse(lane, QEvent::MouseButtonPress, {8 * 24 + 5, 60}, Qt::LeftButton, Qt::AltModifier);
             mouse(lane, QEvent::MouseButtonRelease, {8 * 24 + 5, 60}, Qt::LeftButton, Qt::AltModifier);
         },
         QString(), {12}, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clip->midiEvents = c.start;
        roll->grid->setSnap(c.snap);
        // The start events were put in without the roll knowing. Taking the baseline again makes
        // the undo step go back to them and not to the events of the previous case.
        roll->captureEditBaseline();
        lane->setParameter(c.param);
        w.undoStack->clear();
        const ClipData before = *clip;
        c.gesture();
        QList<double> steps;
        for (const MidiCcPoint& e : events(c.param))
            steps.append(e.step);
        // The steps can be compared exactly, since multiples of 0.25 have no rounding error in a
        // double.
        EXPECT_EQ(steps, c.steps);
        // Looks at the last event only, which in the restore cases is the one the click added.
        if (!steps.isEmpty())
            EXPECT_EQ(events(c.param).back().value, c.value);
        if (c.text.isEmpty())
            EXPECT_EQ(w.undoStack->count(), 0);
        else
            checkOneStep(c.text, before);
        lane->setParameter(PianoRollEventLane::kVelocity);
    }
}

TEST_F(EventLane, chordDotsSpreadWhenThereIsRoom)
{
    // Three notes at step 40, one step long; the lane shows them in pitch order.
    clip->midiNotes = {note(67, 40, 1, 64), note(60, 40, 1, 64), note(64, 40, 1, 64)};
    // The notes were replaced directly in the clip, so the roll has to load them again.
    roll->showPattern(clip);
    struct Case
    {
        double pps;
        // Expected distances for the three dots, lowest pitch first.
        QList<double> offsets; // from the first dot
    };
    const QList<Case> cases {
        {24.0, {0, 8, 16}},   // (24 - 3 - 2) / 2 = 9.5, at most 8
        {8.0, {0, 3, 6}},     // (8 - 3 - 2) / 2 = 1.5, at least 3
        {2.5, {0, 0, 0}},     // below 3 px a step they overlap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pps);
        roll->setZoom(c.pps, 20.0);
        std::vector<PianoRollEventLane::Dot> dots;
        // The range reaches well beyond both edges of the lane, so the chord is included at each
        // zoom; at 24 px a step it begins at x = 960.
        lane->velocityDots(-100, 5000, dots);
        // ASSERT, because front() below needs at least one dot.
        ASSERT_EQ(dots.size(), 3u);
        QList<double> offsets;
        QList<int> pitches;
        for (const auto& d : dots) {
            offsets.append(d.x - dots.front().x);
            pitches.append(d.pitch);
        }
        EXPECT_EQ(offsets, c.offsets);
        EXPECT_EQ(pitches, (QList<int> {60, 64, 67}));
        // The first dot sits half a dot's width into the step, and a dot is 6 px wide or one step
        // if that is narrower: 960 + 3 at 24 px, 320 + 3 at 8 px, 100 + 1.25 at 2.5 px.
        EXPECT_DOUBLE_EQ(dots.front().x, 40 * c.pps + std::min(c.pps, 6.0) / 2);
    }
}

TEST_F(EventLane, paintsCountInTheFrameCostLog)
{
    // The counters are shared by the whole process, so paints of earlier tests are cleared first.
    perf::resetFrameCosts();
    perf::setFrameCostLog(true);
    QImage image(lane->size(), QImage::Format_ARGB32);
    // render() paints at once into the image, so the number of paints is known without showing the
    // window or running the event loop.
    lane->render(&image);
    lane->render(&image);
    perf::setFrameCostLog(false);
    EXPECT_EQ(perf::frameCost(3).count, 2u);
    lane->render(&image);
    EXPECT_EQ(perf::frameCost(3).count, 2u) << "nothing is counted while the log is off";
    perf::resetFrameCosts();
}

TEST_F(EventLane, hintsFollowThePointer)
{
    // Velocity 64 lies at y = 144 - 136 * 63 / 126 = 76, right on the dot.
    mouse(lane, QEvent::MouseMove, {dotX(2), velocityY(64)}, Qt::NoButton);
    EXPECT_EQ(lane->hintText(), QStringLiteral("Drag the dot to change this note (Shift: finer)"));
    EXPECT_EQ(lane->hoveredNote(), idOf(2));
    // 40 px on is between two stems 96 px apart, so no note is hovered, which hoveredNote()
    // reports as 0.
    mouse(lane, QEvent::MouseMove, {dotX(2) + 40, 20}, Qt::NoButton);
    EXPECT_EQ(lane->hintText(), QStringLiteral("Drag a dot to change one note \u00b7 Alt+drag across notes to draw"));
    EXPECT_EQ(lane->hoveredNote(), 0);

    clip->midiEvents = {event(7, 0, 40), event(7, 4, 90)};
    lane->setParameter(7);
    // Step 8.2 follows both events, so the hint names the older value 40, the same that the
    // Alt+click in the restore case writes.
    mouse(lane, QEvent::MouseMove, {8 * 24 + 5, 60}, Qt::NoButton, Qt::AltModifier);
    EXPECT_EQ(lane->hintText(), QStringLiteral("Alt+click: back to 40"));
    EXPECT_TRUE(lane->restorePreviewShown());
    // Without Alt the offer goes away, and the controller view has no hint of its own to put in
    // its place.
    mouse(lane, QEvent::MouseMove, {5, 60}, Qt::NoButton);
    EXPECT_EQ(lane->hintText(), QString());
    EXPECT_FALSE(lane->restorePreviewShown());
}

// Works on plain point lists and needs no window, hence no fixture.
TEST(SimplifyCurve, thinsByVerticalDistance)
{
    // 200 points on one line, from -2 to 1.98. Float rounding moves them off it by far less than
    // 0.02, so only the two ends are kept.
    QList<ExprPoint> straight;
    for (int i = 0; i < 200; ++i)
        straight.append({float(i * 0.05), float(-2.0 + i * 0.02)});
    EXPECT_EQ(simplifyCurve(straight, 0.02), (QList<ExprPoint> {straight.front(), straight.back()}));

    struct Case
    {
        const char* name;
        // Height of the middle point above the flat line between its neighbours, which is the
        // distance held against the tolerance.
        float bend;
        double tolerance;
        int kept;
    };
    const QList<Case> cases {
        {"a bend over the pitch tolerance stays", 0.03f, 0.02, 3},
        {"a bend under it goes", 0.01f, 0.02, 2},
        {"the pressure tolerance keeps a small bend", 0.005f, 0.004, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<ExprPoint> bent {{0, 0}, {1, c.bend}, {2, 0}};
        EXPECT_EQ(simplifyCurve(bent, c.tolerance).size(), c.kept);
    }
    // A curve's two ends are kept whatever the tolerance, so two points cannot be thinned.
    EXPECT_EQ(simplifyCurve({{0, 0}, {1, 5}}, 0.02).size(), 2);
    // An empty curve gives the third argument. Between points the value is linear, so time 1 of 2
    // gives 0.5, and after the last point its value holds.
    EXPECT_DOUBLE_EQ(expressionValueAt({}, 1.0, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(expressionValueAt({{0, 0}, {2, 1}}, 1.0, 0.0), 0.5);
    EXPECT_DOUBLE_EQ(expressionValueAt({{0, 0}, {2, 1}}, 5.0, 0.0), 1.0);
}

TEST_F(EventLane, expressionStrokesThinCommitAndClear)
{
    lane->setParameter(PianoRollEventLane::kNoteExpression);
    // T = 32, B = 144: the span is 112 px; pitch -4..4.
    auto pitchY = [](double v) { return 144.0 - 112.0 * (v + 4.0) / 8.0; };
    // Strokes draw on selected notes, so note 0 is picked before the first one.
    roll->grid->setSelection({idOf(0)});
    {
        SCOPED_TRACE("a 200-point straight stroke thins to its ends");
        const ClipData before = *clip;
        // The press and 199 moves make 200 points, 1.8 px apart. The last lies at 359.2 px, just
        // under step 15, so the whole stroke stays inside note 0, which is 384 px wide.
        mouse(lane, QEvent::MouseButtonPress, {1.0, pitchY(-2)});
        for (int i = 1; i < 200; ++i)
            mouse(lane, QEvent::MouseMove, {1.0 + i * 1.8, pitchY(-2 + i * 0.02)});
        mouse(lane, QEvent::MouseButtonRelease, {1.0 + 199 * 1.8, pitchY(-2 + 199 * 0.02)});
        const NoteData& n = clip->midiNotes[0];
        // ASSERT, because the next line goes through the pointer, which is null for a note without
        // curves.
        ASSERT_TRUE(n.expression);
        // Index 0 is pitch, 1 pressure and 2 slide, the same numbers that setExpressionTab()
        // takes.
        EXPECT_EQ(n.expression->lanes[0].size(), 2);
        checkOneStep(QStringLiteral("Draw Pitch Note"), before);
    }
    struct Case
    {
        const char* name;
        int tab;
        QSet<int> selected;
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        QString text;
        int touched;          // notes with a curve on the tab after
        // The default runs from step 5 to 7, where both notes sound. The erasing case goes back to
        // 0 and on to 20, the start of note 0 and the end of note 1.
        QList<double> path {5, 5.5, 6, 6.5, 7}; // steps of the drag
    };
    // At step 5 notes 0 and 1 overlap (each is 16 steps long).
    const QList<Case> cases {
        {"a one-note pressure stroke", 1, {0}, Qt::LeftButton, {}, QStringLiteral("Draw Pressure Note"), 1},
        {"a stroke on two selected notes draws both", 1, {0, 1}, Qt::LeftButton, {}, QStringLiteral("Draw Pressure Notes"), 2},
        {"Alt keeps it to the picked note", 2, {0, 1}, Qt::LeftButton, Qt::AltModifier, QStringLiteral("Draw Slide Note"), 1},
        {"erasing across two pitch curves", 0, {0, 1}, Qt::RightButton, {}, QStringLiteral("Erase Pitch Notes"), 0,
         {5, 0, 10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both notes start with a flat pitch curve.
        clip->midiNotes[0].expression = morvellan::makeNoteExpression({{0, 1}, {16, 1}}, {}, {});
        clip->midiNotes[1].expression = morvellan::makeNoteExpression({{0, 1}, {16, 1}}, {}, {});
        // Loads the curves just written into the clip; the baseline taken after it makes them the
        // state that undo returns to.
        roll->showPattern(clip);
        roll->captureEditBaseline();
        w.undoStack->clear();
        lane->setExpressionTab(c.tab);
        QSet<int> ids;
        for (int i : c.selected)
            ids.insert(idOf(i));
        roll->grid->setSelection(ids);
        const ClipData before = *clip;
        for (int i = 0; i < c.path.size(); ++i) {
            // Each point is 10 px higher than the one before, from y 100 up to 60 on the
            // five-point path, so a drawn curve is a slope and not a flat line.
            const QPointF at(c.path[i] * 24, 100 - 10 * i);
            mouse(lane, i == 0 ? QEvent::MouseButtonPress : QEvent::MouseMove, at, c.button, c.mods);
        }
        mouse(lane, QEvent::MouseButtonRelease, {c.path.back() * 24, 60}, c.button, c.mods);
        int touched = 0;
        for (int i = 0; i < 2; ++i) {
            const NoteData& n = clip->midiNotes[i];
            // The pointer is tested first, since a note without curves has no lanes to look at.
            touched += n.expression && !n.expression->lanes[std::size_t(c.tab)].isEmpty() ? 1 : 0;
        }
        EXPECT_EQ(touched, c.touched);
        // When the last curve of a note goes, its expression must become null. An object with
        // three empty lanes would look the same but would not equal a note that never had one.
        if (c.button == Qt::RightButton)
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(clip->midiNotes[i].expression, nullptr) << "no empty expression is left on a note";
        checkOneStep(c.text, before);
    }

    // A double-click on a selected note's curve clears it; an unselected note's does nothing.
    clip->midiNotes[0].expression = morvellan::makeNoteExpression({}, {{0, 0.5f}, {16, 0.5f}}, {});
    roll->showPattern(clip);
    roll->captureEditBaseline();
    w.undoStack->clear();
    lane->setExpressionTab(1);
    roll->grid->setSelection({});
    // Pressure runs 0..1 over the 112 px span, so 0.5 is at y 88, right on the flat curve.
    const double y = 144.0 - 112.0 * 0.5;
    mouse(lane, QEvent::MouseButtonDblClick, {2 * 24, y});
    EXPECT_NE(clip->midiNotes[0].expression, nullptr);
    EXPECT_EQ(w.undoStack->count(), 0);
    // The same double-click again, now with the note selected, so the selection is the only
    // difference between the two.
    roll->grid->setSelection({idOf(0)});
    const ClipData before = *clip;
    mouse(lane, QEvent::MouseButtonDblClick, {2 * 24, y});
    EXPECT_EQ(clip->midiNotes[0].expression, nullptr);
    checkOneStep(QStringLiteral("Clear Note Pressure"), before);
}

TEST_F(EventLane, shiftSnapsPitchToWholeSemitonesOnly)
{
    lane->setParameter(PianoRollEventLane::kNoteExpression);
    roll->grid->setSelection({idOf(0)});
    struct Case
    {
        int tab;
        // In the tab's own unit, semitones for pitch.
        double value; // where the stroke is drawn
        float stored;
    };
    // Pitch -4..4 over the 112 px span; pressure 0..1.
    const QList<Case> cases {{0, 1.3, 1.0f}, {0, -2.6, -3.0f}, {1, 0.3, 0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        lane->setExpressionTab(c.tab);
        // Brings both tabs to 0..1 of the span: pitch 1.3 becomes 5.3 / 8 = 0.6625, so y is about
        // 69.8, while pressure 0.3 is used as it is.
        const double n = c.tab == 0 ? (c.value + 4.0) / 8.0 : c.value;
        const QPointF at(2 * 24, 144.0 - 112.0 * n);
        // A press and release on one spot is enough to leave a point. The second pitch case
        // presses at the same step as the first, so its point has to replace the old one for
        // front() to read -3.
        mouse(lane, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::ShiftModifier);
        mouse(lane, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::ShiftModifier);
        ASSERT_TRUE(clip->midiNotes[0].expression);
        const QList<ExprPoint>& curve = clip->midiNotes[0].expression->lanes[std::size_t(c.tab)];
        ASSERT_FALSE(curve.isEmpty());
        EXPECT_NEAR(curve.front().v, c.stored, 1e-4);
    }
}

TEST_F(EventLane, expressionHintsFollowTheSelectionAndTheInstrument)
{
    struct Case
    {
        const char* name;
        // How many notes are selected, counted from note 0.
        int selected;
        bool plays;
        QString hint;
    };
    // The last case shows the order of the checks: without a selection the lane asks for one first
    // and does not mention the instrument.
    const QList<Case> cases {
        {"nothing selected", 0, true, QStringLiteral("Select notes, then draw their curves here")},
        {"one note", 1, true, QString()},
        {"two notes", 2, true, QStringLiteral("Draws on every selected note under the stroke (hold Alt for just one)")},
        {"an instrument without per-note expression", 2, false,
         QStringLiteral("This instrument plays them only in MPE mode: right-click its Pitch knob")},
        {"no objection without a selection", 0, false, QStringLiteral("Select notes, then draw their curves here")},
    };
    lane->setParameter(PianoRollEventLane::kNoteExpression);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSet<int> ids;
        for (int i = 0; i < c.selected; ++i)
            ids.insert(idOf(i));
        roll->grid->setSelection(ids);
        // Copied into the lambda by value, because the hook stays installed after the loop
        // variable has moved on.
        const bool plays = c.plays;
        roll->playsNoteExpression = [plays] { return plays; };
        EXPECT_EQ(lane->expressionHint(), c.hint);
    }
    // An empty hook again, so the last case's answer does not stay behind.
    roll->playsNoteExpression = {};
}

TEST_F(EventLane, playModeChipsGiveTheSelectionItsMode)
{
    artic::Map map;
    map.defaultId = 1;
    map.items = {{1, QStringLiteral("Sustain")}, {2, QStringLiteral("Staccato")}, {3, QStringLiteral("Pizzicato")}};
    roll->installArticulationHooks([&](int) { return &map; }, [] {}, [] { return true; });
    lane->setParameter(PianoRollEventLane::kPlayModes);
    QImage image(lane->size(), QImage::Format_ARGB32);
    // The chip rectangles are worked out while painting, so the lane has to be rendered before
    // chips can be read or clicked.
    lane->render(&image);
    ASSERT_EQ(lane->chips.size(), 3u);
    // The third entry has no colour of its own and so gets the palette's third.
    EXPECT_EQ(PianoRollEventLane::entryColor(map, map.items[2]), QColor(0xefa831));

    const ClipData before = *clip;
    roll->grid->setSelection({idOf(0), idOf(1)});
    // Kept as a point, because the chips are laid out anew by each later render.
    const QPointF staccato = lane->chips[1].rect.center();
    mouse(lane, QEvent::MouseButtonPress, staccato);
    mouse(lane, QEvent::MouseButtonRelease, staccato);
    EXPECT_EQ(clip->midiNotes[0].artic, 2);
    EXPECT_EQ(clip->midiNotes[1].artic, 2);
    // Note 2 was not selected and keeps 0, which stands for the map's default entry.
    EXPECT_EQ(clip->midiNotes[2].artic, 0);
    ASSERT_EQ(w.undoStack->count(), 1);
    w.undoStack->undo();
    EXPECT_TRUE(patternundo::notesEqual(clip->midiNotes, before.midiNotes));
    w.undoStack->redo();
    EXPECT_EQ(clip->midiNotes[1].artic, 2);

    // Ten entries in a narrow lane: the chips stop before the edit button and the rest are counted.
    artic::Map ten;
    for (int i = 1; i <= 10; ++i)
        ten.items.append({i, QStringLiteral("Mode %1").arg(i)});
    roll->installArticulationHooks([&](int) { return &ten; }, [] {}, [] { return true; });
    lane->setFixedSize(860, 150);
    lane->render(&image);
    EXPECT_LT(lane->chips.size(), 10u);
    // The chips end at least 180 px left of the edit button; the tiny addition allows for
    // rounding.
    EXPECT_LE(lane->chips.back().rect.right(), lane->editButton.left() - 180 + 1e-9);
    // Back to the first map and width, and painted again, so that the saved Staccato point lies on
    // its chip once more.
    lane->setFixedSize(1200, 150);
    roll->installArticulationHooks([&](int) { return &map; }, [] {}, [] { return true; });
    lane->render(&image);
    ASSERT_EQ(lane->chips.size(), 3u);

    // Without a selection a chip becomes the painting mode; a second click stops it.
    roll->grid->setSelection({});
    // A press alone switches the painting mode, so no release is sent; -1 afterwards means that no
    // mode is chosen.
    mouse(lane, QEvent::MouseButtonPress, staccato);
    EXPECT_EQ(roll->grid->brushArticulation(), 2);
    mouse(lane, QEvent::MouseButtonPress, staccato);
    EXPECT_EQ(roll->grid->brushArticulation(), -1);
    // Hovering a chip only highlights its mode in the grid and needs no button.
    mouse(lane, QEvent::MouseMove, staccato, Qt::NoButton);
    EXPECT_EQ(roll->grid->highlightedArticulation(), 2);
}

TEST_F(EventLane, articulationRowsWriteAndChooseTheirEntry)
{
    artic::Map map;
    map.defaultId = 1;
    map.items = {{1, QStringLiteral("Sustain")}, {2, QStringLiteral("Staccato")}, {3, QStringLiteral("Pizzicato")}};
    int setUps = 0;
    roll->installArticulationHooks([&](int) { return &map; }, [&] { ++setUps; }, [] { return true; });
    lane->setParameter(PianoRollEventLane::kPlayModes);
    QImage image(lane->size(), QImage::Format_ARGB32);
    lane->render(&image);
    ASSERT_EQ(lane->articulationRows.size(), 3u);
    EXPECT_EQ(lane->articulationRows[1].id, 2);
    EXPECT_GT(lane->articulationRows[0].rect.top(), lane->chips[0].rect.bottom());
    // Looks up the row when called, so it follows the latest layout. Step 40 is x = 964, inside
    // the lane, and no note starts there.
    auto rowPoint = [&](int row, int step) {
        return QPointF(24.0 * step + 4, lane->articulationRows[std::size_t(row)].rect.center().y());
    };
    auto click = [&](QPointF at) {
        mouse(lane, QEvent::MouseButtonPress, at);
        mouse(lane, QEvent::MouseButtonRelease, at);
    };
    PianoRollGridWidget* g = roll->grid;

    // A row writes its entry into the selected notes and becomes the chosen one.
    const ClipData before = *clip;
    g->setSelection({idOf(0), idOf(1)});
    click(rowPoint(1, 40));
    EXPECT_EQ(clip->midiNotes[0].artic, 2);
    EXPECT_EQ(clip->midiNotes[1].artic, 2);
    EXPECT_EQ(clip->midiNotes[2].artic, 0);
    EXPECT_EQ(g->brushArticulation(), 2);
    EXPECT_EQ(g->newNoteArticulation(), 2);
    // The name is taken from the stack itself, so this checks the single step and its undo and
    // redo, not its wording.
    checkOneStep(w.undoStack->text(0), before);
    w.undoStack->clear();

    // The default entry writes 0; new notes get 0.
    g->setSelection({idOf(0), idOf(1)});
    // The default entry has id 1 but is stored in notes as 0. The brush therefore reports 1 while
    // new notes get 0.
    click(rowPoint(0, 40));
    EXPECT_EQ(clip->midiNotes[0].artic, 0);
    EXPECT_EQ(g->brushArticulation(), 1);
    EXPECT_EQ(g->newNoteArticulation(), 0);
    ASSERT_EQ(w.undoStack->count(), 1);

    // Without a selection: chosen, then cleared by a second click, writing nothing.
    w.undoStack->clear();
    g->setSelection({});
    // Row 2 is the third entry, id 3. Nothing is selected, so no note changes and the undo stack
    // stays empty.
    click(rowPoint(2, 40));
    EXPECT_EQ(g->brushArticulation(), 3);
    EXPECT_EQ(g->newNoteArticulation(), 3);
    click(rowPoint(2, 40));
    EXPECT_EQ(g->brushArticulation(), -1);
    EXPECT_EQ(w.undoStack->count(), 0);

    // The set-up button opens the set-up from the event loop.
    click(lane->editButton.center());
    // Still 0 straight after the click: the opening is queued, so the mouse handler has returned
    // before the set-up runs.
    EXPECT_EQ(setUps, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(setUps, 1);

    // Eleven entries without colours: the palette wraps.
    artic::Map eleven;
    for (int i = 1; i <= 11; ++i)
        eleven.items.append({i, QStringLiteral("M%1").arg(i)});
    EXPECT_EQ(PianoRollEventLane::entryColor(eleven, eleven.items[2]), QColor(0xefa831));
    EXPECT_EQ(PianoRollEventLane::entryColor(eleven, eleven.items[10]), QColor(0x40b2e9));

    // Switching the parameter drops the rows.
    lane->setParameter(7);
    EXPECT_TRUE(lane->articulationRows.empty());
}

TEST_F(EventLane, hoverFadesRunOnTheLanesClock)
{
    // The other tests of the fixture run with this off; fades need it on, and TearDown leaves it
    // on.
    uiprefs::current().animatePanels = true;
    qint64 now = 1000;
    // Time comes from a variable of the test and fadeTick() is called by hand, so the levels do
    // not depend on real time or a running timer.
    lane->clock = [&] { return now; };
    const int id = idOf(2);
    mouse(lane, QEvent::MouseMove, {dotX(2), velocityY(64)}, Qt::NoButton);
    ASSERT_EQ(lane->hoveredNote(), id);
    // Hovering only starts the fade; the level moves with the first tick.
    EXPECT_DOUBLE_EQ(lane->fadeLevel(id), 0.0);
    struct Tick
    {
        qint64 advance;
        double level;
    };
    // In over 90 ms: the first tick counts 16 ms.
    for (const Tick& t : {Tick{0, 16.0 / 90}, Tick{37, 53.0 / 90}, Tick{37, 1.0}, Tick{50, 1.0}}) {
        // The elapsed time adds up to 16, 53 and then 90 ms, which is the full level, and the
        // fourth tick shows that it goes no higher.
        now += t.advance;
        lane->fadeTick();
        EXPECT_NEAR(lane->fadeLevel(id), t.level, 1e-9) << now;
    }
    // Out over 160 ms once the pointer leaves; a long gap counts at most 100 ms.
    QEvent leave(QEvent::Leave);
    // The leave event turns the fade round from its full level while the id stays valid for
    // fadeLevel().
    QApplication::sendEvent(lane, &leave);
    EXPECT_EQ(lane->hoveredNote(), 0);
    for (const Tick& t : {Tick{0, 1.0 - 16.0 / 160}, Tick{500, 1.0 - 116.0 / 160}, Tick{100, 0.0}}) {
        // Here the sum runs 16, then 116 because the 500 ms gap counts as 100, then 216, which is
        // past 160 and stops at 0.
        now += t.advance;
        lane->fadeTick();
        EXPECT_NEAR(lane->fadeLevel(id), t.level, 1e-9) << now;
    }
}
