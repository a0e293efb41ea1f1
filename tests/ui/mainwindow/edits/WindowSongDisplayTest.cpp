// The window's song display driven tick by tick with a scripted engine: the
// repeat of a song that ended by itself (never after a user stop), the song end
// while recording, the smoothed playhead snapping after a stall, and the notes
// played through the song sampler stopping before a move back starts new ones.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mixer/MixerView.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A scripted transport with its own clock. A test sets position and playing, calls tick, and then
// reads what the window sent back in seeks, starts, songEnds and notes. The hooks set by attach
// capture this, so an Engine has to outlive the ticks of the window it is attached to.
struct Engine
{
    double position = 0.0;
    bool playing = false;
    // Display time in seconds, kept apart from position: tick advances only the clock, so time can
    // pass while the song position stands still, as it does between two audio blocks.
    double clock = 100.0;
    QList<double> seeks;
    int starts = 0;
    QList<double> songEnds;
    QStringList notes; // "on 60" / "off 60" in the order sent

    void attach(MainWindow& w)
    {
        w.songPositionSeconds = [this] { return position; };
        w.transportCalls.isPlaying = [this] { return playing; };
        // The seek moves position at once, so a read later in the same tick already gets the new
        // place.
        w.transportCalls.seek = [this](double s) {
            seeks.append(s);
            position = s;
        };
        w.transportCalls.start = [this] {
            ++starts;
            playing = true;
        };
        w.displayClockSeconds = [this] { return clock; };
        w.setEngineSongEnd = [this](double s) { songEnds.append(s); };
        // Note-offs and note-ons go into one list, because the tests check their order against
        // each other and not just their number.
        w.releaseNote = [this](std::int32_t, int pitch) { notes.append(QStringLiteral("off %1").arg(pitch)); };
        w.liveMidi.calls.samplerNoteOn = [this](int note, int, double, bool, int) {
            notes.append(QStringLiteral("on %1").arg(note));
            return true;
        };
    }
    void tick(MainWindow& w, double advance)
    {
        clock += advance;
        w.updateUi();
    }
};

// The local data ends with this call. The pointer returned is the clip of the item that the
// timeline made from it.
morvellan::ClipData* addAudio(MainWindow& w, double start, double length)
{
    morvellan::ClipData c;
    c.kind = QStringLiteral("audio");
    c.timelinePositionSeconds = start;
    c.clipLengthSeconds = length;
    return w.timeline->createClipFromData(c, false)->clip;
}

} // namespace

TEST(WindowSongDisplay, ASongEndingByItselfStartsAgainAUserStopNearTheEndDoesNot)
{
    struct Case {
        const char* name;
        double lastPosition;
        bool userStop;
        bool repeats;
    };
    // The clip added below ends the song at 4.0 s. A stop seen at 3.97 is 0.03 s before that and
    // counts as the song ending by itself, unless the user flag is set. At 2.0 the end is 2 s
    // away, so it is a plain stop even without the flag.
    for (const Case c : {Case{"ended by itself", 3.97, false, true}, Case{"user stop 30 ms before", 3.97, true, false},
                         Case{"stopped mid-song", 2.0, false, false}}) {
        MainWindow w;
        ASSERT_TRUE(w.timeline);
        Engine e;
        e.attach(w);
        addAudio(w, 0.0, 4.0);
        e.playing = true;
        e.position = c.lastPosition;
        // Two ticks are needed: this one shows the window a running transport at the last
        // position, the next one a stopped transport. The window reacts to the change between
        // them.
        e.tick(w, 0.016);
        if (c.userStop)
            w.userStopped = true; // what the pause and stop slots set
        e.playing = false;
        e.tick(w, 0.016);
        EXPECT_EQ(e.starts, c.repeats ? 1 : 0) << c.name;
        EXPECT_EQ(e.seeks, c.repeats ? QList<double>{0.0} : QList<double>{}) << c.name;
        // A flag left set would make the next natural end look like a user stop, and the song
        // would not repeat.
        EXPECT_FALSE(w.userStopped) << c.name << ": the stop consumed the flag";
        if (c.repeats)
            EXPECT_DOUBLE_EQ(w.lastPlayheadSeconds, 0.0);
    }
}

TEST(WindowSongDisplay, TheSongEndIsADayWhileRecording)
{
    MainWindow w;
    Engine e;
    e.attach(w);
    addAudio(w, 1.0, 11.5);
    e.tick(w, 0.016);
    w.recordingAudio = true;
    e.tick(w, 0.016);
    w.recordingAudio = false;
    w.midiRecording = true;
    e.tick(w, 0.016);
    // The first value is the end of the clip, 1.0 + 11.5 = 12.5 s. Audio and MIDI recording both
    // replace it with 24 x 3600 = 86400 s, so the last clip does not limit a take. The value is
    // sent on each of these ticks, even when it has not changed.
    EXPECT_EQ(e.songEnds, (QList<double>{12.5, 86400.0, 86400.0}));
}

TEST(WindowSongDisplay, ThePlayheadMovesBetweenBlocksAndSnapsAfterAStall)
{
    MainWindow w;
    Engine e;
    e.attach(w);
    addAudio(w, 0.0, 60.0);
    e.playing = true;
    e.position = 1.0;
    e.tick(w, 0.016);
    EXPECT_NEAR(w.timeline->playheadSeconds(), 1.0, 1e-6);
    // The engine moves in 1024-frame blocks (21.3 ms at 48 kHz); the playhead moves every tick.
    double last = w.timeline->playheadSeconds();
    bool movedWithoutBlock = false;
    for (int i = 1; i <= 30; ++i) {
        // The position is rounded down to whole blocks. Tick 4 gives floor(0.064 / 0.0213) = 3
        // blocks and tick 5 gives floor(0.080 / 0.0213) = 3 again, so the engine stands still on
        // tick 5 while the clock moves on.
        e.position = 1.0 + std::floor(i * 0.016 / 0.0213) * 0.0213;
        e.tick(w, 0.016);
        const double shown = w.timeline->playheadSeconds();
        EXPECT_GE(shown, last - 1e-9) << "tick " << i;
        EXPECT_NEAR(shown, e.position, 0.08) << "tick " << i;
        // This becomes true on a tick where the playhead moved and yet stands away from the
        // engine's position, which shows that the window worked out the place by itself.
        movedWithoutBlock = movedWithoutBlock || (shown != last && std::abs(shown - e.position) > 1e-6);
        last = shown;
    }
    EXPECT_TRUE(movedWithoutBlock) << "the shown position is predicted between blocks";
    // Clock and position both jump by 0.3 s. The tolerance is 1e-6 here and not the 0.08 of the
    // loop, because the playhead has to land on the engine's position at once instead of gliding
    // towards it.
    e.position += 0.3;
    e.tick(w, 0.3);
    EXPECT_NEAR(w.timeline->playheadSeconds(), e.position, 1e-6) << "a 300 ms stall snaps";
}

TEST(WindowSongDisplay, SongSamplerNotesStopBeforeAMoveBackStartsThem)
{
    MainWindow w;
    Engine e;
    e.attach(w);
    w.engineReady = true;
    w.liveMidi.songSamplerPath = QStringLiteral("/tmp/kick.wav");
    morvellan::ClipData c;
    c.kind = QStringLiteral("pattern");
    c.samplePath = QStringLiteral("/tmp/kick.wav");
    c.timelinePositionSeconds = 0.0;
    c.clipLengthSeconds = 2.0; // 16 steps at 120 BPM
    c.patternSteps = 16;
    morvellan::Note low;
    low.note = 60;
    low.startStep = 0;
    low.lengthSteps = 16;
    morvellan::Note high = low;
    high.note = 72;
    // A step lasts 2.0 / 16 = 0.125 s, so this note sounds from 1.0 s to 1.25 s: on at 1.05,
    // silent at 0.3 and at 1.5.
    high.startStep = 8;
    high.lengthSteps = 2;
    // As a copy of the low note it covers the same 16 steps, so an "on 48" in the lists below
    // would mean that the mute was ignored.
    morvellan::Note muted = low;
    muted.note = 48;
    muted.mute = true;
    c.midiNotes = {low, high, muted};
    w.timeline->createClipFromData(c, false);

    e.playing = true;
    e.position = 0.1;
    e.tick(w, 0.016);
    EXPECT_EQ(e.notes, QStringList{QStringLiteral("on 60")});
    // Steps of 0.1 s stay under the 0.25 s that counts as a jump, so the held note must not be
    // struck again. The high note is not due before 1.0 s.
    for (double at = 0.2; at < 1.0; at += 0.1) {
        e.position = at;
        e.tick(w, 0.016);
    }
    EXPECT_EQ(e.notes.size(), 1) << "a held note starts once";
    e.position = 1.05; // step 8: the high note comes in
    e.tick(w, 0.016);
    EXPECT_EQ(e.notes.mid(1), QStringList{QStringLiteral("on 72")});
    e.notes.clear();
    e.position = 0.3; // a seek back: everything stops first
    e.tick(w, 0.016);
    ASSERT_EQ(e.notes.size(), 3) << e.notes.join(',').toStdString();
    // The two stops may come in either order, so they are sorted before the comparison. What
    // matters is that both come before the new "on 60".
    QStringList offs = e.notes.mid(0, 2);
    offs.sort();
    EXPECT_EQ(offs, (QStringList{QStringLiteral("off 60"), QStringLiteral("off 72")}));
    EXPECT_EQ(e.notes.last(), QStringLiteral("on 60"));
    e.notes.clear();
    e.position = 0.45; // 0.15 s on: what sounds keeps sounding
    e.tick(w, 0.016);
    EXPECT_TRUE(e.notes.isEmpty()) << e.notes.join(',').toStdString();
    e.position = 1.5; // a jump past 0.25 s strikes the song sampler's held note again
    e.tick(w, 0.016);
    // The jump from 0.45 to 1.5 is 1.05 s long. At 1.5 s, step 12, the low note still holds, while
    // steps 8 to 10 of the high note were passed over, so 72 does not appear.
    EXPECT_EQ(e.notes, (QStringList{QStringLiteral("off 60"), QStringLiteral("on 60")}));
    e.notes.clear();
    e.playing = false;
    e.tick(w, 0.016);
    // A stopped transport releases the held note, although 1.5 s still lies inside it.
    EXPECT_EQ(e.notes, QStringList{QStringLiteral("off 60")});
}

TEST(WindowSongDisplay, InPatternModeTheRollsPlayheadFollowsThePatternPlayer)
{
    MainWindow w;
    if (!w.pianoRollView)
        GTEST_SKIP() << "no piano roll in this window";
    Engine e;
    e.attach(w);
    w.songTempo = 120.0; // a step is 0.125 s
    morvellan::ClipData clip;
    clip.kind = QStringLiteral("pattern");
    clip.patternSteps = 16; // a 2 s loop
    w.pianoRollView->clip = &clip;
    w.transportMode = QStringLiteral("pattern");
    double at = 0.0;
    w.midiTake.patternPositionSeconds = [&] { return at; };
    w.patternPositionSteps = 4.0;
    e.tick(w, 0.016);
    // Four stored steps of 0.125 s make 0.5 s. The player's own position, still 0.0, is not used
    // while the pattern is stopped.
    EXPECT_DOUBLE_EQ(w.pianoRollView->playheadSeconds, 0.5) << "stopped: the stored position";
    w.patternPlaying = true;
    at = 2.75; // the player's position runs on past the loop
    e.tick(w, 0.016);
    // The position is wrapped to the loop: 2.75 - 2.0 = 0.75 s.
    EXPECT_DOUBLE_EQ(w.pianoRollView->playheadSeconds, 0.75);
    EXPECT_TRUE(e.songEnds.isEmpty()) << "the song display rests in pattern mode";
    // The clip is a local that is destroyed before the window, so the roll has to let go of its
    // pointer first.
    w.pianoRollView->clip = nullptr;
}

TEST(WindowSongDisplay, TheRollFollowsTheClipThatPlaysItsPattern)
{
    MainWindow w;
    if (!w.pianoRollView)
        GTEST_SKIP() << "no piano roll in this window";
    Engine e;
    e.attach(w);
    w.songTempo = 120.0; // a step is 0.125 s
    auto add = [&](double start, double offset) {
        morvellan::ClipData c;
        c.kind = QStringLiteral("pattern");
        c.patternId = QStringLiteral("p1");
        c.patternSteps = 16;
        c.patternOffsetSteps = offset;
        c.timelinePositionSeconds = start;
        c.clipLengthSeconds = 2.0;
        return w.timeline->createClipFromData(c, false)->clip;
    };
    morvellan::ClipData* first = add(0.0, 0.0);
    morvellan::ClipData* copy = add(4.0, 4.0);

    struct Case {
        double at;
        morvellan::ClipData* plays;
        double step;
    };
    // The step is the time since the clip's start divided by 0.125, plus the offset, wrapped at
    // 16. At 4.5 that is 0.5 / 0.125 + 4 = 8, and at 5.75 it is 14 + 4 = 18, which wraps to 2. The
    // clips cover 0 to 2 s and 4 to 6 s, so 3.0 and -0.1 hit neither.
    for (const Case& c : {Case{1.0, first, 8.0}, Case{4.5, copy, 8.0}, Case{5.75, copy, 2.0}, Case{3.0, nullptr, 0.0},
                          Case{-0.1, nullptr, 0.0}}) {
        double step = -1.0;
        EXPECT_EQ(w.patternClipPlayingAt(first, c.at, &step), c.plays) << c.at;
        if (c.plays)
            EXPECT_DOUBLE_EQ(step, c.step) << c.at << ": the offset counts, the pattern's length wraps";
    }
    // An audio clip has no pattern to follow, so the answer is null even at 1.0 s, where the first
    // pattern clip plays.
    morvellan::ClipData audio;
    audio.kind = QStringLiteral("audio");
    EXPECT_EQ(w.patternClipPlayingAt(&audio, 1.0, nullptr), nullptr);

    w.pianoRollView->clip = first;
    e.playing = true;
    e.position = 4.5;
    e.tick(w, 0.016);
    EXPECT_DOUBLE_EQ(w.pianoRollView->playheadSeconds, 1.0) << "the copy's step 8";
    EXPECT_TRUE(w.pianoRollFollows);
    // This puts the playhead at a place that is neither 0 nor the 1.0 of the last tick, so the
    // check can tell staying from a reset.
    w.pianoRollView->setPlayhead(0.25, true, 2.0, false);
    e.position = 3.0; // between the two clips
    e.tick(w, 0.016);
    EXPECT_DOUBLE_EQ(w.pianoRollView->playheadSeconds, 0.25) << "nothing plays it: the roll stays";
    EXPECT_FALSE(w.pianoRollFollows);
    w.pianoRollView->clip = nullptr;
}

TEST(WindowSongDisplay, SongSamplerNotesSkipClipsOnMutedChannels)
{
    MainWindow w;
    ASSERT_TRUE(w.mixerViewWidget);
    ASSERT_GE(w.trackCount(), 2);
    // A target of -1 leaves the clip on its track's strip. A target from 0 up replaces the track:
    // with track 0 and target 1, muting strip 1 silences the clip and muting strip 0 does not.
    // Target 200 does not fall back to the muted track either.
    struct Case {
        const char* what;
        int track;
        int targetChannel;
        int mutedStrip; // -1: none
        bool sounds;
    };
    const Case cases[] = {
        {"nothing muted", 0, -1, -1, true},
        {"its track's strip muted", 0, -1, 0, false},
        {"its target channel muted", 0, 1, 1, false},
        {"another strip muted", 0, 1, 0, true},
        {"a channel above 127 is never muted", 0, 200, 0, true},
    };
    for (const Case& c : cases) {
        Engine e;
        e.attach(w);
        w.engineReady = true;
        w.liveMidi.songSamplerPath = QStringLiteral("/tmp/kick.wav");
        // The window is shared by all cases, so both strips are set each time. Otherwise the mute
        // of the case before would remain.
        for (int strip = 0; strip < 2; ++strip)
            w.mixerViewWidget->setStripMuteSolo(strip, strip == c.mutedStrip, false);
        ASSERT_EQ(w.channelMuted(0), c.mutedStrip == 0) << c.what;
        morvellan::ClipData clip;
        clip.kind = QStringLiteral("pattern");
        clip.samplePath = QStringLiteral("/tmp/kick.wav");
        clip.clipLengthSeconds = 2.0;
        clip.patternSteps = 16;
        clip.trackIndex = c.track;
        clip.targetMixerChannel = c.targetChannel;
        morvellan::Note n;
        n.note = 60;
        n.lengthSteps = 16;
        clip.midiNotes = {n};
        ClipItem* item = w.timeline->createClipFromData(clip, false);
        e.playing = true;
        e.position = 0.1;
        e.tick(w, 0.016);
        EXPECT_EQ(e.notes, c.sounds ? QStringList{QStringLiteral("on 60")} : QStringList{}) << c.what;
        // The stop is seen while this case's Engine is still attached, and the clip is then
        // removed so that the next case plays only its own.
        e.playing = false;
        e.tick(w, 0.016);
        w.timeline->removeClipItem(item);
    }
}

TEST(WindowSongDisplay, ADraggedRollPlayheadIsLeftToTheUser)
{
    MainWindow w;
    if (!w.pianoRollView)
        GTEST_SKIP() << "no piano roll in this window";
    Engine e;
    e.attach(w);
    w.songTempo = 120.0;
    morvellan::ClipData c;
    c.kind = QStringLiteral("pattern");
    c.patternId = QStringLiteral("p1");
    c.patternSteps = 16;
    c.clipLengthSeconds = 2.0;
    morvellan::ClipData* clip = w.timeline->createClipFromData(c, false)->clip;
    w.pianoRollView->clip = clip;
    w.pianoRollView->setPlayhead(0.25, true, 2.0, false);
    // The flag marks a drag on the roll's ruler. The song position of 1.0 s lies inside the shown
    // clip, so without the drag the tick would move the playhead off 0.25.
    w.pianoRollView->rulerSeeking = true;
    e.playing = true;
    e.position = 1.0;
    e.tick(w, 0.016);
    EXPECT_DOUBLE_EQ(w.pianoRollView->playheadSeconds, 0.25) << "song mode";
    EXPECT_FALSE(w.pianoRollFollows);

    e.playing = false;
    w.transportMode = QStringLiteral("pattern");
    w.patternPlaying = true;
    w.midiTake.patternPositionSeconds = [] { return 0.75; };
    e.tick(w, 0.016);
    EXPECT_DOUBLE_EQ(w.pianoRollView->playheadSeconds, 0.25) << "pattern mode";
    // This call sets the roll's playhead outside the tick, so it has to respect the drag by
    // itself.
    w.resyncPatternPosition();
    EXPECT_DOUBLE_EQ(w.pianoRollView->playheadSeconds, 0.25) << "after a stop";

    w.pianoRollView->rulerSeeking = false;
    e.tick(w, 0.016);
    EXPECT_DOUBLE_EQ(w.pianoRollView->playheadSeconds, 0.75) << "let go: the roll follows again";
    w.pianoRollView->clip = nullptr;
}
