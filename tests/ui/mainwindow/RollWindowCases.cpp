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
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QPushButton>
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
        w.timeline->setTempo(120.0);
        w.instrumentKindProbe = [](std::int32_t, const QString&) { return 1; };
        // The browser's double-click reaches the controller, whose load makes instrument 42.
        PluginController* c = w.pluginController();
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
        return QPoint(int(step * g->pixelsPerStep()) + 3, int((127 - pitch + 0.5) * g->rowHeight()));
    }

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
    ASSERT_EQ(roll()->clip, clip);
    EXPECT_EQ(clip->pluginId, 42);
    const int before = w.undoStack->count();

    QTest::mouseClick(roll()->grid, Qt::LeftButton, {}, at(2, 60));
    QTest::mouseClick(roll()->grid, Qt::LeftButton, {}, at(6, 64));
    ASSERT_EQ(pitchesIn(clip->midiNotes), QList<int>({ 60, 64 }));
    ASSERT_EQ(w.undoStack->count(), before + 2);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Draw Note"));

    w.undoStack->undo();
    EXPECT_EQ(pitchesIn(clip->midiNotes), QList<int>({ 60 }));
    EXPECT_EQ(roll()->grid->notes().size(), 1);
    w.undoStack->undo();
    EXPECT_TRUE(clip->midiNotes.isEmpty());
    EXPECT_EQ(clip->pluginId, 42) << "the instrument stays: only the notes were undone";
    w.undoStack->redo();
    w.undoStack->redo();
    ASSERT_EQ(pitchesIn(clip->midiNotes), QList<int>({ 60, 64 }));
    EXPECT_EQ(pitchesIn(roll()->grid->notes()), QList<int>({ 60, 64 }));

    ASSERT_TRUE(Actions::trigger(QStringLiteral("transport.play")));
    EXPECT_GT(starts, 0);
    QTest::qWait(30);
    ASSERT_TRUE(Actions::trigger(QStringLiteral("transport.play")));
    QTest::qWait(30);
    ClipData* shown = roll()->clip;
    ASSERT_TRUE(shown);
    EXPECT_EQ(pitchesIn(shown->midiNotes), QList<int>({ 60, 64 }));
    EXPECT_EQ(pitchesIn(roll()->grid->notes()), QList<int>({ 60, 64 }));
    EXPECT_EQ(w.patterns[id].notes.size(), 2u);
}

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
    roll()->setDocked(true);
    ASSERT_TRUE(roll()->closeButton->isVisibleTo(roll()));
    w.showPianoRollWorkspace(true);
    EXPECT_FALSE(roll()->docked);
    EXPECT_FALSE(roll()->closeButton->isVisibleTo(roll()));
}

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
    QTest::mouseClick(roll()->grid, Qt::LeftButton, {}, at(20, 60));
    EXPECT_EQ(clip->patternSteps, 32);
    EXPECT_NEAR(clip->clipLengthSeconds, 4.0, 1e-6);
    EXPECT_NEAR(item->boundingRect().width(), 2 * width, 2.0);
    w.undoStack->undo();
    EXPECT_EQ(clip->patternSteps, 16);
    EXPECT_NEAR(item->boundingRect().width(), width, 2.0);
    w.undoStack->redo();
    EXPECT_EQ(clip->patternSteps, 32);
}
