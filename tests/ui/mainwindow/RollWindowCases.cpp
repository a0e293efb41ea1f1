// The piano roll in the window: a pattern given an instrument from the browser,
// drawn with the mouse, undone, redone and played; the names of new patterns;
// the roll leaving its docked mode when it fills the window; a pattern clip
// following its notes on the timeline.
#include "app/core/ActionRegistry.h"
#include "model/ClipData.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/transport/TransportCalls.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUndoStack>

using morvellan::ClipData;

namespace {

class RollWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w.resize(1400, 900);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // At 120 a step lasts 0.125 s, so a clip of 16 steps takes 2 s and one of 32 steps takes 4
        // s.
        w.timeline->setTempo(120.0);
        w.instrumentKindProbe = [](std::int32_t, const QString&) { return 1; };
        // The browser's double-click reaches the controller, whose load makes instrument 42.
        PluginController* c = w.pluginController();
        // The signal goes out before the loader returns, so the window hears of instrument 42
        // within the double-click call itself.
        c->pluginLoader = [c](const QString& path, int, const QString&) {
            emit c->instrumentInstantiated(42, path);
            return 0;
        };
        transportcalls::Calls t;
        t.start = [this] { ++starts; };
        t.stop = [] {};
        t.seek = [](double) {};
        t.seekPattern = [](double) {};
        t.switchPatternMode = [](bool) {};
        t.changePatternLengthBeats = [](double) {};
        // True from the first start on, because the stop callback leaves the counter alone. A
        // second press of play therefore meets a running transport.
        t.isPlaying = [this] { return starts > 0; };
        t.positionSeconds = [] { return 0.0; };
        t.releaseAllNotes = [] {};
        w.transportCalls = t;
        w.undoStack->clear();
    }

    PianoRollView* roll() { return w.pianoRollView; }

    /** The middle of a grid cell. */
    QPoint at(double step, int pitch)
    {
        PianoRollGridWidget* g = roll()->grid;
        // Pitch 127 is row 0, so pitch 60 lies 67 rows down and its middle at 67.5 row heights.
        // Sideways the point is 3 pixels right of the step's left edge, which keeps it inside the
        // step after the cut to whole pixels.
        return QPoint(int(step * g->pixelsPerStep()) + 3, int((127 - pitch + 0.5) * g->rowHeight()));
    }

    // Keeps the order of the list, so the comparisons check the order of the notes as well as
    // their pitches.
    QList<int> pitchesIn(const QList<NoteData>& notes)
    {
        QList<int> out;
        for (const NoteData& n : notes)
            out.append(n.note);
        return out;
    }

    MainWindow w;
    int starts = 0;
};

} // namespace

// Loads the instrument first and draws afterwards, so that undoing the notes can be told apart
// from undoing the instrument.
TEST_F(RollWindow, APatternGivenABrowserInstrumentKeepsItsDrawnNotesThroughUndoRedoAndPlay)
{
    const QString id = w.createPattern(QColor(), QString());
    w.openPatternById(id);
    w.showPianoRollWorkspace(true);
    QTest::qWait(20);
    ClipData* clip = roll()->clip;
    ASSERT_TRUE(clip);
    EXPECT_NE(clip->id, 0) << "the roll records its edits by clip id";
    ASSERT_TRUE(w.browserPanel && w.browserPanel->activatePlugin);
    w.browserPanel->activatePlugin(QStringLiteral("/x/Synth.so"), QString());
    // The load must bind the clip the roll already shows. A new clip object would leave the
    // pointer held here stale.
    ASSERT_EQ(roll()->clip, clip);
    EXPECT_EQ(clip->pluginId, 42);
    // Counted after the load, so whatever the binding put on the stack is left out and the two
    // clicks account for exactly two steps.
    const int before = w.undoStack->count();

    QTest::mouseClick(roll()->grid, Qt::LeftButton, {}, at(2, 60));
    QTest::mouseClick(roll()->grid, Qt::LeftButton, {}, at(6, 64));
    ASSERT_EQ(pitchesIn(clip->midiNotes), QList<int>({ 60, 64 }));
    ASSERT_EQ(w.undoStack->count(), before + 2);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Draw Note"));

    w.undoStack->undo();
    EXPECT_EQ(pitchesIn(clip->midiNotes), QList<int>({ 60 }));
    // The grid has a note list of its own beside the clip's, so both are checked after an undo and
    // after the redos.
    EXPECT_EQ(roll()->grid->notes().size(), 1);
    w.undoStack->undo();
    EXPECT_TRUE(clip->midiNotes.isEmpty());
    EXPECT_EQ(clip->pluginId, 42) << "the instrument stays: only the notes were undone";
    w.undoStack->redo();
    w.undoStack->redo();
    ASSERT_EQ(pitchesIn(clip->midiNotes), QList<int>({ 60, 64 }));
    EXPECT_EQ(pitchesIn(roll()->grid->notes()), QList<int>({ 60, 64 }));

    // The same action is triggered twice: first with nothing started, then while isPlaying answers
    // true. The notes must outlast both.
    ASSERT_TRUE(Actions::trigger(QStringLiteral("transport.play")));
    EXPECT_GT(starts, 0);
    QTest::qWait(30);
    ASSERT_TRUE(Actions::trigger(QStringLiteral("transport.play")));
    QTest::qWait(30);
    // Read from the roll again and not from the earlier pointer, so the check holds for whichever
    // clip the roll shows after playing.
    ClipData* shown = roll()->clip;
    ASSERT_TRUE(shown);
    EXPECT_EQ(pitchesIn(shown->midiNotes), QList<int>({ 60, 64 }));
    EXPECT_EQ(pitchesIn(roll()->grid->notes()), QList<int>({ 60, 64 }));
    // The pattern's entry in the window's own map must have both notes too, not just the clip.
    EXPECT_EQ(w.patterns[id].notes.size(), 2u);
}

// Names are counted over library patterns and placed clips together. The first and third patterns
// come from the library and the second from a clip on the timeline, so a count over one source
// alone would give a number twice.
TEST_F(RollWindow, NewPatternsTakeTheNextFreeName)
{
    const QString first = w.createPattern(QColor(), QString());
    ClipData* placed = patternclips::addMidiPatternClip(w, 0, 0.0, false);
    ASSERT_TRUE(placed);
    const QString third = w.createPattern(QColor(), QString());
    EXPECT_EQ(w.patterns[first].name, QStringLiteral("Pattern 1"));
    EXPECT_EQ(placed->name, QStringLiteral("Pattern 2")) << "Pattern 1 is the library's";
    EXPECT_EQ(w.patterns[third].name, QStringLiteral("Pattern 3"));
}

TEST_F(RollWindow, TheWorkspaceShowsTheRollUndocked)
{
    // Docked by hand first, so the workspace has a docked state to leave.
    roll()->setDocked(true);
    // Asked relative to the roll itself, so the answer does not depend on whether the roll's own
    // parents are on screen.
    ASSERT_TRUE(roll()->closeButton->isVisibleTo(roll()));
    w.showPianoRollWorkspace(true);
    EXPECT_FALSE(roll()->docked);
    EXPECT_FALSE(roll()->closeButton->isVisibleTo(roll()));
}

// Follows one click through the clip's step count, its length in seconds and its item's width on
// the timeline, then back and forth through undo.
TEST_F(RollWindow, APatternClipGrowsOnTheTimelineWithNotesDrawnPastItsEnd)
{
    ClipData* clip = patternclips::addMidiPatternClip(w, 0, 0.0, false);
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->patternSteps, 16);
    ClipItem* item = w.timeline->clipItemForId(clip->id);
    ASSERT_TRUE(item);
    const double width = item->boundingRect().width();
    w.showClipInRoll(clip);
    w.showPianoRollWorkspace(true);
    QTest::qWait(20);
    // Step 20 lies past the 16 steps of the clip, which grows to 32 and not just to 21. That makes
    // 32 * 0.125 = 4 seconds and twice the width, give or take two pixels of rounding.
    QTest::mouseClick(roll()->grid, Qt::LeftButton, {}, at(20, 60));
    EXPECT_EQ(clip->patternSteps, 32);
    EXPECT_NEAR(clip->clipLengthSeconds, 4.0, 1e-6);
    EXPECT_NEAR(item->boundingRect().width(), 2 * width, 2.0);
    // The growth belongs to the same undo step as the note, so one undo takes back both.
    w.undoStack->undo();
    EXPECT_EQ(clip->patternSteps, 16);
    EXPECT_NEAR(item->boundingRect().width(), width, 2.0);
    w.undoStack->redo();
    EXPECT_EQ(clip->patternSteps, 32);
}

// Opens an empty clip, one with a single low note, and the empty one again. The last case shows
// that the scroll position left by the low note is not kept for a clip without notes.
TEST_F(RollWindow, TheRollOpensOnTheNotesOrAroundMiddleC)
{
    // The pitches at the top and bottom of the grid's viewport.
    auto shownPitches = [&] {
        QScrollArea* area = roll()->gridArea;
        const double row = roll()->grid->rowHeight();
        const int top = area->verticalScrollBar()->value();
        const int bottom = top + area->viewport()->height();
        // Turns pixels into pitches, counting down from 127. With rows 10 pixels high and the bar
        // at 550, the top row is 55 and its pitch 72.
        return std::pair { 127 - int(top / row), 127 - int(bottom / row) };
    };
    ClipData* empty = patternclips::addMidiPatternClip(w, 0, 0.0, false);
    ClipData* low = patternclips::addMidiPatternClip(w, 1, 0.0, false);
    ASSERT_TRUE(empty && low);
    NoteData n;
    n.note = 40;
    n.lengthSteps = 2;
    // Put into the clip before the roll has seen it, so the roll meets the note on opening.
    low->midiNotes.append(n);
    // Both pitches must lie within the view: 48 to 72 is an octave either side of middle C, 40 to
    // 40 is the one low note.
    struct Case { ClipData* clip; int lowest; int highest; };
    for (const Case& c : { Case { empty, 48, 72 }, Case { low, 40, 40 }, Case { empty, 48, 72 } }) {
        // Opened from the timeline: the roll takes the clip, then comes to the front.
        w.showSongWorkspace();
        QTest::qWait(20);
        w.showClipInRoll(c.clip);
        w.showPianoRollWorkspace(true);
        QTest::qWait(50);
        const auto [top, bottom] = shownPitches();
        EXPECT_GE(top, c.highest) << c.clip->name.toStdString();
        EXPECT_LE(bottom, c.lowest) << c.clip->name.toStdString();
    }
}

namespace {

/** A left-button drag in steps: press, moves on the way, release. */
void pencilDrag(QWidget* grid, QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
{
    QTest::mousePress(grid, Qt::LeftButton, mods, from);
    for (int i = 1; i <= 4; ++i) {
        const QPointF p = from + (to - from) * (i / 4.0);
        // Built by hand so that the move carries the held left button and the modifiers. The
        // points lie at a quarter, a half, three quarters and the whole of the way, so the drag
        // has reached its end before the release.
        QMouseEvent move(QEvent::MouseMove, p, grid->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, mods);
        QApplication::sendEvent(grid, &move);
    }
    QTest::mouseRelease(grid, Qt::LeftButton, mods, to);
}

} // namespace

// Runs three drags from step 2.1, each undone and redone, then one plain click that shows which
// length was remembered.
TEST_F(RollWindow, APencilDragDrawsANoteAsLongAsTheDragInOneUndoStep)
{
    ClipData* clip = patternclips::addMidiPatternClip(w, 0, 0.0, false);
    ASSERT_TRUE(clip);
    w.showClipInRoll(clip);
    w.showPianoRollWorkspace(true);
    QTest::qWait(20);
    PianoRollGridWidget* g = roll()->grid;
    g->setSnap(1.0);
    struct Case { double to; Qt::KeyboardModifiers mods; double length; };
    // Snapped to whole steps and never below one; Alt leaves the length free.
    const Case cases[] = { { 6.2, {}, 4.0 }, { 2.3, {}, 1.0 }, { 9.5, Qt::AltModifier, 7.625 } };
    // A new pitch for each drag keeps the notes apart and lets the check after the undo tell by
    // pitch that the newest one has gone.
    int pitch = 60;
    for (const Case& c : cases) {
        const int before = w.undoStack->count();
        pencilDrag(g, at(2.1, pitch), at(c.to, pitch), c.mods);
        ASSERT_FALSE(clip->midiNotes.isEmpty());
        const NoteData n = clip->midiNotes.last();
        EXPECT_EQ(n.note, pitch);
        EXPECT_DOUBLE_EQ(n.startStep, 2.0);
        EXPECT_NEAR(n.lengthSteps, c.length, 0.05) << c.to;
        EXPECT_EQ(w.undoStack->count(), before + 1);
        EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Draw Note"));
        w.undoStack->undo();
        // QUndoStack counts undone steps too until something new is pushed, so the count stays the
        // same here.
        EXPECT_EQ(w.undoStack->count(), before + 1);
        EXPECT_TRUE(clip->midiNotes.isEmpty() || clip->midiNotes.last().note != pitch);
        w.undoStack->redo();
        ASSERT_FALSE(clip->midiNotes.isEmpty());
        EXPECT_NEAR(clip->midiNotes.last().lengthSteps, c.length, 0.05);
        ++pitch;
    }
    // A click without a drag takes the last length.
    QTest::mouseClick(g, Qt::LeftButton, {}, at(20.2, 70));
    EXPECT_NEAR(clip->midiNotes.last().lengthSteps, 7.625, 0.05);
}

// Runs the glow on a clock the test moves by hand, so the fade depends on set milliseconds and not
// on the speed of the machine.
TEST_F(RollWindow, AnAuditionedKeyLightsOnTheKeyboardAndGridAndFadesAfter)
{
    qint64 now = 1000000;
    w.wallClockMs = [&now] { return now; };
    ClipData* clip = patternclips::addMidiPatternClip(w, 0, 0.0, false);
    ASSERT_TRUE(clip);
    NoteData n;
    n.note = 64;
    n.velocity = 127;
    n.lengthSteps = 2;
    clip->midiNotes.append(n);
    w.showClipInRoll(clip);
    w.showPianoRollWorkspace(true);
    QTest::qWait(30);
    PianoRollKeyboardWidget* keys = roll()->keyboard;
    // The keyboard reads its levels through a callback, which must be set and must return a table.
    ASSERT_TRUE(keys->keyTable && keys->keyTable());
    // Moves the clock first, then lets the window refresh the glow, then has the keyboard take it
    // up. In another order the level read afterwards would belong to an earlier moment.
    auto frame = [&](qint64 step) {
        now += step;
        w.refreshKeyboardGlow();
        keys->pulse();
    };
    frame(16);
    EXPECT_EQ(keys->shownLevel(64), 0.0f);
    // Taken before the press, as the picture the lit row is compared with.
    const QImage dark = roll()->grid->grab().toImage();

    // Grabbing the note auditions it: its key lights while the button is held.
    QTest::mousePress(roll()->grid, Qt::LeftButton, {}, at(0.5, 64));
    frame(16);
    EXPECT_GT(keys->shownLevel(64), 0.9f);
    EXPECT_EQ(keys->shownLevel(65), 0.0f);
    frame(200);
    EXPECT_GT(keys->shownLevel(64), 0.9f) << "a held key stays lit";
    const QImage lit = roll()->grid->grab().toImage();
    // Step 10 is well clear of the note, which covers steps 0 to 2, so a changed colour comes from
    // the row and not from the pressed note.
    const QPoint rowPoint = at(10, 64);
    EXPECT_NE(lit.pixelColor(rowPoint), dark.pixelColor(rowPoint)) << "the grid row glows";
    // Keyboard on the left, 600 pixels of grid on the right, 24 rows from pitch 76 down to 53.
    QImage picture(keys->width() + 600, 24 * int(roll()->grid->rowHeight()), QImage::Format_ARGB32);
    {
        // The inner block ends the painter before the picture is saved.
        QPainter p(&picture);
        const int top = int((127 - 76) * roll()->grid->rowHeight());
        p.drawImage(0, 0, keys->grab().toImage().copy(0, top, keys->width(), picture.height()));
        p.drawImage(keys->width(), 0, lit.copy(0, top, 600, picture.height()));
    }
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    EXPECT_TRUE(picture.save(QStringLiteral(UI_ARTEFACT_DIR "/roll_key_lit.png")));

    // Let go: the key fades out over the next frames.
    QTest::mouseRelease(roll()->grid, Qt::LeftButton, {}, at(0.5, 64));
    frame(16);
    // 16 + 85 puts this frame 101 ms after the release, part of the way through the fade. The next
    // one, at 221 ms, finds the key dark.
    frame(85);
    const float half = keys->shownLevel(64);
    EXPECT_GT(half, 0.0f);
    EXPECT_LT(half, 0.9f);
    frame(120);
    EXPECT_EQ(keys->shownLevel(64), 0.0f);
}

// Stands outside the fixture, whose SetUp shows the window first. Here the roll gets its clip
// while the window is still hidden, so a scroll position worked out at that point would not fit
// the later size of the view.
TEST(RollWindowStart, APatternShownBeforeTheWindowOpensIsCentredWhenTheRollOpens)
{
    MainWindow w;
    w.resize(1400, 900);
    ClipData* clip = patternclips::addMidiPatternClip(w, 0, 0.0, false);
    ASSERT_TRUE(clip);
    w.showClipInRoll(clip);
    QTest::qWait(20);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.showPianoRollWorkspace(true);
    QTest::qWait(50);
    QScrollArea* area = w.pianoRollView->gridArea;
    const double row = w.pianoRollView->grid->rowHeight();
    // The same count down from 127 as in the test above; an octave either side of middle C must be
    // in view.
    const int top = 127 - int(area->verticalScrollBar()->value() / row);
    const int bottom = 127 - int((area->verticalScrollBar()->value() + area->viewport()->height()) / row);
    EXPECT_GE(top, 72);
    EXPECT_LE(bottom, 48);
}
