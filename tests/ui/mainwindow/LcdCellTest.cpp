/*
 * Checks the header's song display in both directions: values set on the window must show on the
 * display, and edits, clicks and menu requests from the display must reach the window, its undo
 * stack and the engine. Signals are mostly emitted on the display directly, so no typing or
 * pointer position is involved. A new window is built for each test, but the engine's transport
 * state is shared by the whole process, so the metronome test switches it off when done.
 */
#include "ui/mainwindow/MainWindow.h"

#include "app/core/ActionRegistry.h"
#include "engine/transport/TransportControl.h"
#include "engine/transport/TransportState.h"
#include "ui/timeline/TimelineView.h"
#include "ui/topbar/AudioLCDDisplay.h"
#include "ui/topbar/HoverButton.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QUndoStack>

#include <gtest/gtest.h>

TEST(LcdCell, TheHeaderShowsTheDisplayAndTheTickFeedsIt)
{
    MainWindow w;
    w.resize(1700, 920);
    w.show();
    QApplication::processEvents();
    AudioLCDDisplay* lcd = w.lcdDisplay;
    ASSERT_NE(lcd, nullptr);
    EXPECT_EQ(w.headerCellWidget(QStringLiteral("lcd")), lcd);
    EXPECT_TRUE(lcd->isVisible());
    EXPECT_TRUE(w.topBar->isAncestorOf(lcd));

    // A fixed position replaces the running clock. The display takes over these values in
    // updateUi, which is called by hand here instead of waiting for a tick.
    w.songPositionSeconds = [] { return 2.5; };
    w.songTempo = 96.0;
    w.timeSigNumerator = 7;
    w.timeSigDenominator = 8;
    w.updateUi();
    EXPECT_DOUBLE_EQ(lcd->timeSeconds, 2.5);
    EXPECT_DOUBLE_EQ(lcd->tempo, 96.0);
    EXPECT_EQ(lcd->meterLabel()->text(), QStringLiteral("7/8"));
    EXPECT_EQ(lcd->beatsPerBar, 7);
}

TEST(LcdCell, TempoEditsReachTheSongTempoOrTheChangeInForce)
{
    MainWindow w;
    ASSERT_NE(w.lcdDisplay, nullptr);
    ASSERT_NE(w.timeline, nullptr);
    w.timeline->setPlayheadSeconds(0.0);

    // No tempo change: the song tempo, clamped.
    struct Case {
        double typed;
        double song;
    };
    // Typed tempos are limited to 20 to 999: 5000 becomes 999, 3 becomes 20, and 133.5 passes
    // unchanged.
    for (const Case c : { Case { 133.5, 133.5 }, Case { 5000.0, 999.0 }, Case { 3.0, 20.0 } }) {
        emit w.lcdDisplay->tempoChanged(c.typed);
        EXPECT_DOUBLE_EQ(w.songTempo, c.song) << c.typed;
    }

    // A change in force at the playhead: one undoable marker edit, the song tempo kept.
    w.setProjectTempo(120.0);
    const int id = w.timeline->addTempoChange(0.0, 100.0, 0);
    ASSERT_GT(id, 0);
    // Read after the marker has been added, so only steps recorded by the tempo edit itself are
    // counted.
    const int index = w.undoStack->index();
    emit w.lcdDisplay->tempoChanged(150.0);
    EXPECT_DOUBLE_EQ(w.songTempo, 120.0);
    ASSERT_NE(w.timeline->tempoMarkerAt(0.0), nullptr);
    EXPECT_DOUBLE_EQ(w.timeline->tempoMarkerAt(0.0)->tempo, 150.0);
    ASSERT_EQ(w.undoStack->index(), index + 1);
    // The stack's index points at the next command to redo, so the one just done is at index - 1.
    EXPECT_EQ(w.undoStack->text(w.undoStack->index() - 1), QStringLiteral("Change Tempo"));
    w.undoStack->undo();
    EXPECT_DOUBLE_EQ(w.timeline->tempoMarkerAt(0.0)->tempo, 100.0);
    w.undoStack->redo();
    EXPECT_DOUBLE_EQ(w.timeline->tempoMarkerAt(0.0)->tempo, 150.0);

    // The same tempo again records no step.
    emit w.lcdDisplay->tempoChanged(150.0);
    EXPECT_EQ(w.undoStack->index(), index + 1);
}

TEST(LcdCell, MetronomeTogglesFromTheDisplayAndTheActionAgree)
{
    MainWindow w;
    ASSERT_NE(w.lcdDisplay, nullptr);
    ASSERT_NE(w.lcdDisplay->metronomeButton(), nullptr);
    EXPECT_FALSE(w.lcdDisplay->metronomeOn);
    QSignalSpy toggled(&w, &MainWindow::metronomeToggled);

    // Each step flips the state; both ways must leave window, engine and display alike.
    enum class From { Button, Action };
    struct Case {
        From from;
        bool on;
    };
    // The order makes each way switch on what the other switched off, and the reverse, so a state
    // kept privately by the button or the action would show up.
    const Case cases[] = { { From::Button, true }, { From::Action, false }, { From::Action, true },
        { From::Button, false }, { From::Action, true }, { From::Action, false } };
    int step = 0;
    for (const Case c : cases) {
        if (c.from == From::Button)
            w.lcdDisplay->metronomeButton()->click();
        else
            ASSERT_TRUE(Actions::trigger(QStringLiteral("transport.metronome"))) << step;
        EXPECT_EQ(w.metronomeOn, c.on) << step;
        EXPECT_EQ(engine::transportState().metronomeEnabled.load(), c.on) << step;
        EXPECT_EQ(w.lcdDisplay->metronomeOn, c.on) << step;
        // Exactly one signal per step. It must hold before the next line reads the signal at this
        // step.
        ASSERT_EQ(toggled.count(), step + 1);
        EXPECT_EQ(toggled.at(step).at(0).toBool(), c.on) << step;
        ++step;
    }
    engine::setMetronomeEnabled(false);
}

TEST(LcdCell, TheTempoContextMenuIsTheTempoLaneMenu)
{
    MainWindow w;
    ASSERT_NE(w.lcdDisplay, nullptr);
    QStringList texts;
    QPoint at;
    int runs = 0;
    // Takes the place of opening the menu, which would wait for a user. The texts are copied
    // during the call, so the menu need not outlive it.
    w.runMenu = [&](QMenu* menu, const QPoint& p) {
        ++runs;
        at = p;
        for (QAction* a : menu->actions())
            texts << a->text();
    };
    emit w.lcdDisplay->tempoContextMenuRequested(QPoint(40, 12));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(at, QPoint(40, 12));
    EXPECT_EQ(texts, QStringList({ QStringLiteral("Add Tempo Change at Playhead..."),
                         QStringLiteral("Add Time Signature Change at Playhead...") }));
}
