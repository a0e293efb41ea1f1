// The pattern position in seconds, whether the song plays, and the stop of
// capture and playback: a pattern a take grew is cut back to its notes' bars.
#include "ui/mainwindow/MainWindow.h"
#include "ui/pianoroll/PianoRollView.h"

#include <gtest/gtest.h>

// Two small questions the stop code and the displays rely on: where the playhead is inside a
// pattern, and whether the song runs.
TEST(WindowPatternStop, ThePlayheadInsideAPatternAndTheSongPlaying)
{
    MainWindow w;
    w.songTempo = 120.0; // a step is 0.125 s
    morvellan::ClipData clip;
    clip.kind = QStringLiteral("pattern");
    clip.patternSteps = 32;
    // Without a clip there is no pattern to be inside, so the answer is 0.
    EXPECT_EQ(w.patternPlayheadSeconds(nullptr), 0.0);
    w.patternPositionSteps = 8.0;
    EXPECT_DOUBLE_EQ(w.patternPlayheadSeconds(&clip), 1.0);
    // The pattern has 32 steps, so step 40 lies outside it. The position falls back to the start
    // instead of being held at the end.
    w.patternPositionSteps = 40.0;
    EXPECT_EQ(w.patternPlayheadSeconds(&clip), 0.0) << "past the pattern's end";

    bool enginePlays = true;
    w.transportCalls.isPlaying = [&] { return enginePlays; };
    w.engineReady = false;
    w.playing = true;
    w.transportMode = QStringLiteral("song");
    EXPECT_TRUE(w.songIsPlaying()) << "the window's own flag without an engine";
    w.engineReady = true;
    // The window's own flag is still true here, so the engine's answer must win.
    enginePlays = false;
    EXPECT_FALSE(w.songIsPlaying()) << "the engine's flag with one";
    enginePlays = true;
    // Both flags now say playing; the mode alone makes the answer false.
    w.transportMode = QStringLiteral("pattern");
    EXPECT_FALSE(w.songIsPlaying());
    w.transportMode = QStringLiteral("Song");
    EXPECT_FALSE(w.songIsPlaying()) << "the mode text is compared as it is";
}

// A take has stretched the pattern to 48 steps. Stopping cuts it to the whole bars its notes need
// and settles whether the length stays locked.
TEST(WindowPatternStop, AGrownPatternIsCutBackToItsNotesWhenTheTakeStops)
{
    struct Case {
        const char* name;
        double lastNoteEnd;
        bool lockedBefore;
        int steps;
        bool locked;
    };
    // A bar has 16 steps. Notes up to step 20 need two bars, 32, which differs from the 16 before
    // the take, so the length stays locked. Notes up to step 10 need 16, the old length, so the
    // old lock comes back, off or on.
    for (const Case c : {Case{"notes in 20 steps", 20.0, false, 32, true},
                         Case{"notes in 10 steps", 10.0, false, 16, false},
                         Case{"back to a locked length", 10.0, true, 16, true}}) {
        MainWindow w;
        morvellan::ClipData clip;
        clip.kind = QStringLiteral("pattern");
        clip.patternSteps = 48;
        clip.patternBeats = 12.0;
        clip.patternLengthLocked = true;
        morvellan::Note n;
        // Starts two steps before the wanted end and lasts two, so the note ends exactly at
        // lastNoteEnd.
        n.startStep = c.lastNoteEnd - 2.0;
        n.lengthSteps = 2.0;
        clip.midiNotes = {n};
        // The clip as it was before the take. Stopping compares the new length with this and takes
        // the old lock from it.
        miditake::MidiTakeBaseline before;
        before.clip = &clip;
        before.patternSteps = 16;
        before.patternLengthLocked = c.lockedBefore;
        w.midiTake.baseline = before;
        w.midiRecording = true;
        w.transportMode = QStringLiteral("song");
        w.engineReady = true;
        int stops = 0;
        w.transportCalls.isPlaying = [] { return true; };
        w.transportCalls.stop = [&] { ++stops; };
        w.playing = true;
        w.stopCaptureAndPlayback();
        EXPECT_EQ(clip.patternSteps, c.steps) << c.name;
        EXPECT_DOUBLE_EQ(clip.patternBeats, c.steps / 4.0) << c.name;
        EXPECT_EQ(clip.patternLengthLocked, c.locked) << c.name;
        EXPECT_EQ(stops, 1) << c.name;
        // The scripted engine goes on saying that it plays, so the window must clear its own flag.
        EXPECT_FALSE(w.playing) << c.name;
        EXPECT_TRUE(w.userStopped) << c.name << ": a requested stop never repeats the song";
    }
}

TEST(WindowPatternStop, StoppingThePatternPlayerSendsThePositionAgainAndMovesTheViews)
{
    MainWindow w;
    if (!w.pianoRollView)
        GTEST_SKIP() << "no piano roll in this window";
    w.songTempo = 120.0; // a step is 0.125 s
    morvellan::ClipData clip;
    clip.kind = QStringLiteral("pattern");
    clip.patternSteps = 32;
    // The view only points at this local clip and does not own it.
    w.pianoRollView->clip = &clip;
    w.engineReady = true;
    w.transportMode = QStringLiteral("pattern");
    QList<double> seeks;
    QList<double> lengths;
    int stops = 0;
    w.transportCalls.stop = [&] { ++stops; };
    w.transportCalls.seekPattern = [&](double s) { seeks.append(s); };
    w.transportCalls.changePatternLengthBeats = [&](double b) { lengths.append(b); };
    struct Case {
        double position;
        double seconds;
    };
    // Step 8 is inside the 32 steps and seeks to 1 s. Step 40 is outside and seeks to 0, while the
    // view is still moved to 40 * 0.125 = 5 s.
    for (const Case c : {Case{8.0, 1.0}, Case{40.0, 0.0}}) {
        w.patternPositionSteps = c.position;
        w.patternPlaying = true;
        w.followedNotes = {60};
        // Emptied for each case, so the checks below see only what this stop has sent.
        seeks.clear();
        lengths.clear();
        w.stopEnginePlayback();
        EXPECT_FALSE(w.patternPlaying);
        EXPECT_TRUE(w.followedNotes.isEmpty());
        ASSERT_FALSE(seeks.isEmpty()) << c.position;
        EXPECT_DOUBLE_EQ(seeks.last(), c.seconds) << c.position << ": past the pattern's end seeks its start";
        // The whole pattern, 32 steps or 8 beats, is sent exactly once per stop, wherever the
        // playhead was.
        EXPECT_EQ(lengths, QList<double>{8.0}) << c.position;
        EXPECT_DOUBLE_EQ(w.pianoRollView->playheadSeconds, c.position * 0.125) << c.position;
    }
    EXPECT_EQ(stops, 2);
    // The clip is destroyed before the window, so the view has to let go of it first.
    w.pianoRollView->clip = nullptr;
}
