// The clip editor panel on a timeline with a real undo stack: its header
// facts, hints, the song playhead, its own audition, the routing of canvas
// requests into undoable edits, closing when the clip goes, and pictures.
#include "ClipEditorFixtures.h"
#include "ControlsFixture.h"

#include "engine/audition/Audition.h"
#include "ui/shared/MediaDecode.h"
#include "ui/editors/clipeditor/ClipEditorPanel.h"
#include "ui/editors/clipeditor/ClipPitchView.h"
#include "ui/editors/clipeditor/TuneSlider.h"
#include "ui/timeline/ClipCommands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

using morvellan::ClipData;

namespace {

// The escape spells a middle dot, which the header sets between its facts with two spaces on both
// sides. The note count is the exception: the notes view joins it on with a bar.
const QString kSep = QStringLiteral("  \u00B7  ");

/** The sox-made 75.4 s stereo 44.1 kHz file, decoded; empty when sox is missing. */
morvellan::Pcm16Buffer soxStereo(const QString& path)
{
    // execute() gives back the exit code, or a negative number when the program could not be
    // started, so a missing sox and a failing sox both end in the empty buffer that makes the
    // caller skip. The two sine arguments fill one channel with 220 Hz and the other with 330 Hz.
    if (QProcess::execute(QStringLiteral("sox"), { "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", "75.4",
                                                   "sine", "220", "sine", "330", "tremolo", "2", "60", "gain", "-6" })
        != 0)
        return {};
    // A file that cannot be decoded also yields the empty buffer, so the caller's skip covers that
    // case too.
    const mf::DecodedAudio audio = mf::decodeAudioFile(path);
    return audio.ok ? morvellan::Pcm16Buffer::fromFloats(audio.samples) : morvellan::Pcm16Buffer {};
}

/** Eight held notes a little apart, with a light vibrato: what the notes view finds. */
morvellan::Pcm16Buffer melody(double seconds, int rate)
{
    // Semitones above 220 Hz, one per note. The picture test repeats this table when it writes the
    // same tune as note pitches, so the two have to change together.
    const double steps[] = { 0, 2, 4, 5, 7, 5, 4, 2 };
    std::vector<float> f(std::size_t(seconds * rate));
    // The phase is summed sample by sample. Working it out from t times a changing frequency would
    // make the wave jump at every vibrato step and note change.
    double phase = 0.0;
    for (std::size_t j = 0; j < f.size(); ++j) {
        const double t = double(j) / rate;
        // With 6 seconds a note lasts 0.75 s, so t = 1.6 falls in note 2. The cap at 7 keeps a
        // rounding error at the very end from reading past the table.
        const int note = std::min(7, int(t / (seconds / 8.0)));
        const double inNote = t - note * (seconds / 8.0);
        // The vibrato swings five times a second by 0.4 percent, about 7 cents either way, far
        // less than the smallest step of the tune, one semitone.
        const double hz = 220.0 * std::pow(2.0, steps[note] / 12.0) * (1.0 + 0.004 * std::sin(2.0 * M_PI * 5.0 * t));
        phase += 2.0 * M_PI * hz / rate;
        // A note rises over 50 ms and is silent for its last 120 ms. In a 0.75 s slot it therefore
        // sounds until 0.63 s, and the silence parts it from the next note even where the pitch
        // step is small.
        const double env = inNote < 0.05 ? inNote / 0.05 : (inNote > seconds / 8.0 - 0.12 ? 0.0 : 1.0);
        // The second harmonic adds at most 0.3, so the peak stays below 0.5 * 1.3 = 0.65 and the
        // conversion to 16 bits has nothing to clip.
        f[j] = float(0.5 * env * (std::sin(phase) + 0.3 * std::sin(2.0 * phase)));
    }
    return morvellan::Pcm16Buffer::fromFloats(f);
}

// The panel is built from the fixture's view, so the fixture must be declared first: members are
// built in this order and destroyed in reverse, which takes the panel down while the view still
// exists.
struct PanelRig {
    ctltest::Fixture f;
    ClipEditorPanel panel { f.view.get(), nullptr };
    int closed = 0;
    PanelRig()
    {
        // The lambda holds this rig's address, so a rig has to stay where it was made. The count
        // lets a test tell one close request from two.
        QObject::connect(&panel, &ClipEditorPanel::closeRequested, [this] { ++closed; });
        panel.resize(1400, 360);
    }
};

} // namespace

TEST(ClipEditorPanel, InfoLineAndTitle)
{
    ctltest::Fixture f;
    // Below a minute the length has two decimals, from a minute on it is minutes and whole seconds
    // with the rest dropped: 75.4 gives 1:15. The choice is made before rounding, so 59.996 reads
    // 60.00 s and not 1:00. An hour stays in minutes, as 60:00.
    const struct {
        int rate, channels;
        double seconds;
        QString text;
    } lines[] = {
        { 44100, 2, 75.4, "44.1 kHz" + kSep + "Stereo" + kSep + "1:15" },
        { 48000, 1, 12.5, "48 kHz" + kSep + "Mono" + kSep + "12.50 s" },
        { 32000, 6, 59.996, "32 kHz" + kSep + "6 ch" + kSep + "60.00 s" },
        { 96000, 2, 3600.0, "96 kHz" + kSep + "Stereo" + kSep + "60:00" },
    };
    for (const auto& l : lines) {
        ClipData c;
        c.sampleRate = l.rate;
        c.channels = l.channels;
        c.clipLengthSeconds = l.seconds;
        EXPECT_EQ(clipInfoLine(c, nullptr), l.text);
        EXPECT_EQ(clipInfoLine(c, f.view.get()), l.text) << "not synced: no bars";
    }

    // A synced clip at 120 BPM in 4/4: bars from its span on the song, its own tempo from the markers.
    const struct {
        double seconds;
        // A marker pairs a time in the source with a beat. From { 0, 0 } to { 2, 5 } there are 5
        // beats in 2 seconds, so 150 BPM. The third row has both markers at the same second, which
        // leaves no span to divide by, and 120.00 is expected there. Bars come from the clip's
        // length: a 4/4 bar at 120 BPM lasts 2 s, so 3.5 s is 1.75 bars.
        QList<morvellan::WarpMarker> markers;
        QString tail;
    } synced[] = {
        { 4.0, { { 0.0, 0.0 }, { 2.0, 4.0 } }, "2 bars, own tempo 120.00 BPM" },
        { 3.5, { { 0.0, 0.0 }, { 2.0, 5.0 } }, "1.75 bars, own tempo 150.00 BPM" },
        { 4.0, { { 1.0, 0.0 }, { 1.0, 4.0 } }, "2 bars, own tempo 120.00 BPM" },
    };
    for (const auto& s : synced) {
        ClipData c;
        c.clipLengthSeconds = s.seconds;
        c.warp.on = true;
        c.warp.markers = s.markers;
        // The rate and channels are left at the clip's defaults here, so the check covers the tail
        // alone.
        EXPECT_TRUE(clipInfoLine(c, f.view.get()).endsWith(kSep + s.tail)) << qPrintable(clipInfoLine(c, f.view.get()));
        // Without a view there is no song tempo or meter to count bars with, so even a synced clip
        // leaves them out.
        EXPECT_FALSE(clipInfoLine(c, nullptr).contains(QStringLiteral("bars")));
    }

    // The order of choice is the clip's own name, then the file name without its folder, then a
    // fixed text.
    const struct {
        QString name, path, title;
    } titles[] = { { "Lead", "/a/b.wav", "Lead" }, { "", "/a/b.wav", "b.wav" }, { "", "", "Untitled Clip" } };
    for (const auto& t : titles) {
        ClipData c;
        c.name = t.name;
        c.filePath = t.path;
        EXPECT_EQ(clipTitle(c), t.title);
    }
}

TEST(ClipEditorPanel, ShowsARealFileHintsAndPictures)
{
    QTemporaryDir dir;
    const morvellan::Pcm16Buffer audio = soxStereo(dir.filePath(QStringLiteral("long_take.wav")));
    if (audio.samples().empty())
        GTEST_SKIP() << "sox is not available";
    // This flag is stored between runs and chooses between the beginner's hint and the full one.
    // One left behind by an earlier run would break the first selection hint below, so it is
    // cleared here and again after the hints.
    QSettings().remove(QStringLiteral("clipEditor/pulledOnce"));
    PanelRig r;
    ClipData* clip = r.f.add(1, 2.0, 75.4, 0, audio, 2, 44100);
    // With no name of its own, the clip has to take its title from the file.
    clip->name.clear();
    clip->filePath = dir.filePath(QStringLiteral("long_take.wav"));
    clip->sourceWindowSeconds = 75.4;
    EXPECT_EQ(r.panel.titleLabel->text(), QStringLiteral("No Clip"));
    r.panel.setClip(clip);
    r.panel.show();
    QApplication::processEvents();
    EXPECT_EQ(r.panel.clipId, 1);
    EXPECT_EQ(r.panel.titleLabel->text(), QStringLiteral("long_take.wav"));
    EXPECT_EQ(r.panel.subtitleLabel->text(), "44.1 kHz" + kSep + "Stereo" + kSep + "1:15");
    EXPECT_TRUE(r.panel.controls->isEnabled());
    EXPECT_EQ(r.panel.inspector->height(), 96);

    // Hints follow the canvas.
    ClipWaveformCanvas* c = r.panel.canvas;
    EXPECT_EQ(r.panel.hintLabel->text(), QStringLiteral("Drag across a sound to change it."));
    c->setSelection(10.0, 20.0);
    EXPECT_EQ(r.panel.hintLabel->text(), QStringLiteral("Now pull down to make it quieter."));
    // The hint reads the stored flag when it is rebuilt, and changing a setting does not rebuild
    // it, hence the explicit updateHint().
    QSettings().setValue(QStringLiteral("clipEditor/pulledOnce"), true);
    r.panel.updateHint();
    EXPECT_EQ(r.panel.hintLabel->text(), QStringLiteral("Pull up or down. Delete silences it; right-click for more."));
    // setSelection() above brought the hint up to date by itself. Writing the canvas's fields
    // directly tells nobody, so these steps call updateHint(). The count of 3 is the main
    // selection plus these two ranges.
    c->extraRanges = { { 30.0, 32.0 }, { 40.0, 41.0 } };
    r.panel.updateHint();
    EXPECT_EQ(r.panel.hintLabel->text(), QStringLiteral("3 sounds selected. Pull one and they all move."));
    // Three ranges are still selected, so this also shows that a drag in progress takes precedence
    // over the selection when the hint is chosen.
    c->mode = ClipWaveformCanvas::DraggingLevel;
    r.panel.updateHint();
    EXPECT_EQ(r.panel.hintLabel->text(), QStringLiteral("All the way down is silence."));
    c->mode = ClipWaveformCanvas::Idle;
    // Equal ends mean no selection. It has to go first, or the hovered sound would not be what
    // decides the hint.
    c->setSelection(0.0, 0.0);
    c->setSounds({ { 0.0, 70.0, 2 } });
    // An index into the list set just above; -1 means the pointer is over no sound.
    c->hoveredSound = 0;
    r.panel.updateHint();
    EXPECT_EQ(r.panel.hintLabel->text(),
              QStringLiteral("Double-click selects this breath. Shift+double-click selects every breath."));
    c->hoveredSound = -1;
    r.panel.updateHint();
    EXPECT_EQ(r.panel.hintLabel->text(), QStringLiteral("Drag across a sound to change it."));
    QSettings().remove(QStringLiteral("clipEditor/pulledOnce"));

    c->setSelection(20.0, 35.0);
    r.panel.updateHint();
    clipfx::shoot(r.panel, QStringLiteral("clip_editor_waveform_1400x360.png"), 1.0);

    // The whole file: the clip's window lit over the source, no level editing, no hint.
    clip->sourceWindowStartSeconds = 10.0;
    clip->sourceWindowSeconds = 0.0; // to the end of the file
    r.panel.setWholeFile(true);
    EXPECT_TRUE(r.panel.wholeFile);
    EXPECT_DOUBLE_EQ(c->windowStart, 10.0);
    // A source window of 0 seconds runs to the end of the audio, so the end comes from the file's
    // length, checked to a millisecond.
    EXPECT_NEAR(c->windowEnd, 75.4, 1e-3);
    EXPECT_TRUE(c->windowEditMode);
    EXPECT_FALSE(c->interactive);
    EXPECT_EQ(r.panel.hintLabel->text(), QString());
    QApplication::processEvents();
    clipfx::shoot(r.panel, QStringLiteral("clip_editor_wholefile_1400x360.png"), 1.0);
    r.panel.setWholeFile(false);
    // An end before the start is how the canvas is told that there is no window to light.
    EXPECT_LT(c->windowEnd, c->windowStart);
    EXPECT_TRUE(c->interactive);

    // The notes view hides the strip and the whole-file toggle, shows the tuning slider and the key.
    r.panel.setWholeFile(true);
    r.panel.setNotesView(true);
    EXPECT_TRUE(r.panel.notesMode);
    // The whole-file view was switched on just before, so this proves that entering the notes view
    // switches it off and does not merely hide its button.
    EXPECT_FALSE(r.panel.wholeFileButton->isChecked());
    EXPECT_TRUE(r.panel.wholeFileButton->isHidden());
    EXPECT_TRUE(r.panel.inspector->isHidden());
    EXPECT_FALSE(r.panel.tuneSlider->isHidden());
    EXPECT_EQ(r.panel.keyButton->text(), QStringLiteral("Set the Key"));
    EXPECT_EQ(r.panel.stack->currentIndex(), 1);
    EXPECT_EQ(r.panel.pitchView->source.audio, clip->sourceAudio.pcm);
    // A sung-like line of notes to look at.
    ClipData* line = r.f.add(2, 0.0, 6.0, 0, melody(6.0, 44100), 1, 44100);
    // The panel is in the notes view while the clip changes, so the pitch view has to be handed
    // the new audio too.
    r.panel.setClip(line);
    EXPECT_EQ(r.panel.pitchView->source.audio, line->sourceAudio.pcm);
    // The analysis reports back through the event loop, so the loop must be run while waiting.
    // Running out of the 20 seconds is no failure, because the notes are put in by hand
    // afterwards.
    QElapsedTimer waited;
    waited.start();
    while (r.panel.pitchView->analysing && waited.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The notes as the analysis would find them, so the picture does not hang on the detector.
    const double steps[] = { 0, 2, 4, 5, 7, 5, 4, 2 };
    std::vector<pitchedit::Note> notes;
    // Note 2, for example, lasts from 1.52 to 2.12 s at 57 + 4 + 0.1 = 61.1, where 57 is the MIDI
    // number of 220 Hz. The last term puts the notes 0.1 semitone flat, true or sharp in turn, so
    // the picture has something to tune.
    for (int i = 0; i < 8; ++i)
        notes.push_back({ i * 0.75 + 0.02, i * 0.75 + 0.62, 57.0 + steps[i] + 0.1 * (i % 3 - 1), 0.4f });
    // The view's current request number goes in with the made-up result, so it counts as the
    // answer to the latest request.
    r.panel.pitchView->takeAnalysis(r.panel.pitchView->analysisRequest, clipfx::analysisOf(notes, 6.0));
    r.panel.refreshCanvas();
    EXPECT_EQ(r.panel.subtitleLabel->text(), "44.1 kHz" + kSep + "Mono" + kSep + "6.00 s  |  8 notes");
    EXPECT_EQ(r.panel.hintLabel->text(), QStringLiteral("Double-click a note to tune it, or slide to tune them all."));
    // Notes are selected by their start time and not by index, so these values must equal the
    // starts handed in above.
    r.panel.pitchView->setSelection({ notes[2].start });
    EXPECT_EQ(r.panel.hintLabel->text(), QStringLiteral("Drag its dot down to steady it."));
    r.panel.pitchView->setSelection({ notes[2].start, notes[3].start });
    EXPECT_EQ(r.panel.hintLabel->text(), QStringLiteral("2 notes selected. The slider tunes just these."));
    QApplication::processEvents();
    clipfx::shoot(r.panel, QStringLiteral("clip_editor_notes_1400x360.png"), 1.0);
    r.panel.setNotesView(false);
    EXPECT_FALSE(r.panel.inspector->isHidden());
    EXPECT_EQ(r.panel.stack->currentIndex(), 0);
}

TEST(ClipEditorPanel, SongPlayheadAndItsOwnAudition)
{
    PanelRig r;
    ClipData* clip = r.f.add(1, 10.0, 8.0, 0, {}, 1, 8000);
    r.panel.setClip(clip);
    // The clip covers 10 to 18 s of the song and the playhead is in clip time, so 13.5 becomes
    // 3.5. The start belongs to the clip and the end does not: 10.0 gives 0, 18.0 gives -1, which
    // hides the playhead. A stopped song gives -1 as well.
    const struct {
        double song;
        bool playing;
        double playhead;
    } follows[] = { { 9.0, true, -1.0 }, { 10.0, true, 0.0 }, { 13.5, true, 3.5 }, { 18.0, true, -1.0 },
                    { 13.5, false, -1.0 }, { 17.9, true, 7.9 } };
    for (const auto& s : follows) {
        r.panel.followSongPlayhead(s.song, s.playing);
        EXPECT_NEAR(r.panel.canvas->playhead, s.playhead, 1e-9) << s.song;
    }
    // While the editor's own audition reports, the song playhead is left alone.
    r.panel.controls->onAuditionPosition(2.0);
    EXPECT_TRUE(r.panel.auditioning);
    // Song time 13.5 would put the playhead at 3.5, so a value still at 2.0 shows that the call
    // was ignored.
    r.panel.followSongPlayhead(13.5, true);
    EXPECT_DOUBLE_EQ(r.panel.canvas->playhead, 2.0);
    // A negative position is the report that the audition has ended, which hands the playhead back
    // to the song.
    r.panel.controls->onAuditionPosition(-1.0);
    EXPECT_FALSE(r.panel.auditioning);
    r.panel.followSongPlayhead(13.5, true);
    EXPECT_DOUBLE_EQ(r.panel.canvas->playhead, 3.5);

    // A part plays from its start; an end at or before the start plays to the clip's end.
    const struct {
        double from, to, start, seconds;
    } parts[] = { { 5.0, 2.0, 5.0, 3.0 }, { 2.0, 2.0, 2.0, 6.0 }, { 1.0, 3.0, 1.0, 2.0 }, { -1.0, 0.5, 0.0, 0.5 } };
    for (const auto& p : parts) {
        r.panel.controls->audition(p.from, p.to);
        EXPECT_DOUBLE_EQ(r.panel.controls->auditionStart, p.start) << p.from;
        EXPECT_NEAR(engine::previewDurationSeconds(), p.seconds, 1e-3) << p.from;
        ASSERT_NE(r.panel.controls->auditionTimer, nullptr);
        EXPECT_TRUE(r.panel.controls->auditionTimer->isActive());
        // Stopping between the parts matters: a timer still running from the previous part would
        // let the next isActive() check pass for nothing.
        r.panel.controls->stopAudition();
        EXPECT_FALSE(r.panel.controls->auditionTimer->isActive());
    }
    // One frame or less plays nothing.
    r.panel.controls->audition(8.0 - 1.0 / 8000.0, 9.0);
    // The start is one frame before the end at 8000 Hz, and the end asked for, 9.0, is cut to the
    // clip's 8 s, so a single frame is left.
    EXPECT_FALSE(r.panel.controls->auditionTimer->isActive());
    // The preview belongs to the engine and not to the panel, so it would outlast this test if it
    // were not unloaded.
    engine::unloadPreview();
}

// The test calls the canvas's callbacks itself, in place of pointer gestures, and then reads the
// clip, the undo stack and the canvas to see that a request went the whole way round.
TEST(ClipEditorPanel, CanvasRequestsBecomeUndoableEdits)
{
    PanelRig r;
    ClipData* clip = r.f.add(1, 0.0, 8.0);
    r.panel.setClip(clip);
    ClipWaveformCanvas* c = r.panel.canvas;
    QUndoStack& stack = r.f.host.stack;

    c->onLevelOnRange(1.0, 2.0, -6.0, true);
    ASSERT_EQ(clip->levels.size(), 1);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Make Quieter"));
    // The canvas draws from its own list, which must match what the controls derive from the clip
    // after the edit.
    EXPECT_EQ(c->levelRanges, r.panel.controls->levelsInClipTime());
    stack.undo();
    EXPECT_TRUE(clip->levels.isEmpty());
    // The undo changes the clip; the canvas's copy is brought up to date by this refresh before it
    // is read.
    r.panel.refresh();
    EXPECT_TRUE(c->levelRanges.isEmpty());
    stack.redo();
    EXPECT_EQ(clip->levels.size(), 1);

    c->onLevelShape(3.0, 4.0, -3.0, 0.2, 0.2, true);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Change Fade"));
    // The action gets NaN where others would give a position. The check asks for some message in
    // the host's status list, not for a certain tempo.
    c->onWarpAction(ClipWaveformCanvas::DetectTempo, std::nan(""), 0.0);
    EXPECT_FALSE(r.f.host.statuses.isEmpty());

    c->onSplit(4.0, 4.0);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Split Clip"));
    EXPECT_EQ(r.f.view->clipItems().size(), 2);
    stack.undo();
    EXPECT_EQ(r.f.view->clipItems().size(), 1);
    stack.redo();
    EXPECT_EQ(r.f.view->clipItems().size(), 2);
    // The split shortens the original object from 8 to 4 s, so the pointer taken at the start
    // still names the clip that the panel shows.
    EXPECT_DOUBLE_EQ(clip->clipLengthSeconds, 4.0);
    r.panel.refresh();
    EXPECT_DOUBLE_EQ(c->length, 4.0);
}

TEST(ClipEditorPanel, OpeningAnotherClipStartsFreshAndAGoneClipCloses)
{
    PanelRig r;
    ClipData* a = r.f.add(1, 0.0, 8.0);
    ClipData* b = r.f.add(2, 10.0, 8.0);
    r.panel.setClip(a);
    r.panel.canvas->setZoom(4.0);
    r.panel.canvas->setViewStart(3.0);
    r.panel.canvas->setSelection(1.0, 2.0);
    // Setting the same clip again must not disturb the zoom or the selection; only a different
    // clip resets them.
    r.panel.setClip(a);
    EXPECT_DOUBLE_EQ(r.panel.canvas->zoom, 4.0);
    EXPECT_DOUBLE_EQ(r.panel.canvas->selectionEnd, 2.0);
    r.panel.setClip(b);
    EXPECT_DOUBLE_EQ(r.panel.canvas->zoom, 1.0);
    EXPECT_DOUBLE_EQ(r.panel.canvas->viewStart, 0.0);
    EXPECT_DOUBLE_EQ(r.panel.canvas->selectionEnd, 0.0);
    EXPECT_EQ(r.panel.clipId, 2);

    // The clip's creation undone: the next refresh closes the panel.
    r.f.host.stack.push(new AddClipCommand(r.f.view.get(), *b));
    r.panel.controls->gainKnob->setValue(-3.0);
    // onValueChanged() without the closing onEditFinished() is a drag whose button is still down.
    // Closing the panel has to end that edit as well, which editOpen checks below.
    r.panel.controls->gainKnob->onValueChanged(-3.0); // a gesture left open
    r.f.host.stack.undo();
    r.panel.refresh();
    EXPECT_EQ(r.panel.clipId, 0);
    EXPECT_EQ(r.closed, 1);
    EXPECT_FALSE(r.panel.controls->isEnabled());
    EXPECT_FALSE(r.panel.controls->editOpen);
    // The id was cleared together with the clip, so nothing can reach the removed clip through the
    // panel.
    EXPECT_EQ(r.panel.currentClip(), nullptr);
}

TEST(ClipEditorPanel, HeaderButtonsByPointer)
{
    PanelRig r;
    ClipData* clip = r.f.add(1, 0.0, 8.0);
    r.panel.setClip(clip);
    r.panel.show();
    QApplication::processEvents();

    // The right half of the switch shows the notes, the left half the waveform again.
    QTest::mouseClick(r.panel.viewSwitch, Qt::LeftButton, Qt::NoModifier, QPoint(55, 12));
    EXPECT_TRUE(r.panel.notesMode);
    EXPECT_EQ(r.panel.stack->currentWidget(), r.panel.pitchView);
    QTest::mouseClick(r.panel.viewSwitch, Qt::LeftButton, Qt::NoModifier, QPoint(15, 12));
    EXPECT_FALSE(r.panel.notesMode);
    EXPECT_EQ(r.panel.stack->currentWidget(), r.panel.canvas);

    // A zoom other than 1 is set first, so the check below can see that entering the whole-file
    // view resets it.
    r.panel.canvas->setZoom(3.0);
    QTest::mouseClick(r.panel.wholeFileButton, Qt::LeftButton);
    EXPECT_TRUE(r.panel.wholeFile);
    EXPECT_DOUBLE_EQ(r.panel.canvas->zoom, 1.0);
    QTest::mouseClick(r.panel.wholeFileButton, Qt::LeftButton);
    EXPECT_FALSE(r.panel.wholeFile);

    QTest::mouseClick(r.panel.controlsButton, Qt::LeftButton);
    EXPECT_TRUE(r.panel.controlsButton->isChecked());
    // The sheet is looked up among the panel's children, so it has to be created with the panel
    // above it.
    EXPECT_NE(r.panel.findChild<ClipControlsSheet*>(), nullptr);

    QTest::mouseClick(r.panel.closeButton, Qt::LeftButton);
    EXPECT_EQ(r.closed, 1);
}
