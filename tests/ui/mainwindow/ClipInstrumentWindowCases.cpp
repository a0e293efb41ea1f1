// Pattern clips and the instruments that play them: under the linear workflow
// which placed clips follow their track, when an empty track takes a clip's own
// instrument, and a placement heard through the track's instrument in an
// offline render across undo and redo; a take on an armed instrument track; live MIDI
// and the roll aiming only at a loaded track instrument; a drum instrument's notes left out of
// the song's pitch profile; the drum header's track.
#include "ui/mainwindow/MainWindow.h"

#include "../../engine/sequencer/FakeInstrument.h"

#include "app/core/ActionRegistry.h"
#include "engine/devices/DeviceState.h"
#include "engine/offline/OfflineRender.h"
#include "engine/sequencer/SeqSnapshots.h"
#include "engine/sequencer/SequencerProgress.h"
#include "engine/sequencer/SequencerThread.h"
#include "engine/transport/TransportControl.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/patterns/StepSeqWindow.h"
#include "ui/mixer/MixerView.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/stepseq/StepSequencerPanel.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include "support/WaitFor.h"

#include <QUndoStack>

#include <gtest/gtest.h>

#include <vector>

using morvellan::ClipData;

namespace {

constexpr std::int32_t kKeys = 900005;

morvellan::Note noteOn(int pitch, double step, std::int32_t plugin = 0)
{
    morvellan::Note n;
    n.note = pitch;
    n.startStep = step;
    n.lengthSteps = 1;
    n.velocity = 100;
    n.pluginId = plugin;
    return n;
}

class ClipInstrumentWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { audiodev::startRenderOnly(48000, 512); }

    void SetUp() override
    {
        view = w.timeline.data();
        ASSERT_TRUE(view);
        view->setTempo(120.0);
        w.activeWorkflow = [] { return 1; };
        w.undoStack->clear();
    }

    void TearDown() override
    {
        if (engine::isOfflineRendering())
            engine::finishOfflineRender();
        engine::stopSequencerThread();
    }

    QString pattern(const QList<morvellan::Note>& notes, std::int32_t plugin = 0)
    {
        const QString id = w.createPattern(QColor(), QString());
        auto& entry = w.patterns[id];
        entry.steps = 16;
        entry.beats = 4.0;
        entry.durationSeconds = 2.0;
        entry.pluginId = plugin;
        entry.notes.assign(notes.begin(), notes.end());
        return id;
    }

    ClipData* place(const QString& id, int track)
    {
        QVariant uid;
        if (!Actions::trigger(QStringLiteral("clip.placePattern"),
                              { { QStringLiteral("patternId"), id }, { QStringLiteral("track"), track },
                                { QStringLiteral("startSeconds"), 0.0 } },
                              &uid))
            return nullptr;
        ClipItem* item = view->clipItemForId(uid.toInt());
        return item ? item->clip : nullptr;
    }

    // Publishes as Play does, lets the sequencer take it in and renders two seconds:
    // the note-ons of the pitch that the instrument got.
    int heardOn(std::int32_t instrument, int pitch)
    {
        if (!engine::beginOfflineRender(0.0, 2.0, 0.0, false))
            return -1;
        const std::uint64_t passes = engine::sequencerProgress().passCount.load();
        w.publishSequencerSnapshot();
        if (!waitForEvents([&] { return engine::sequencerProgress().passCount.load() >= passes + 3; }, 10000))
            return -2;
        std::vector<float> buffer(2 * 512);
        while (engine::renderOffline(buffer.data(), 512) > 0) {
        }
        engine::finishOfflineRender();
        int ons = 0;
        for (const seqtest::Received& e : fake.take())
            ons += e.kind == seqtest::Received::NoteOn && e.id == instrument && e.a == pitch ? 1 : 0;
        return ons;
    }

    // The notes of the engine's current song snapshot that sound on the instrument.
    static int songNotesOn(std::int32_t instrument, int pitch)
    {
        const auto snapshot = engine::currentSeqSnapshot();
        int n = 0;
        if (snapshot)
            for (const engine::SeqNote& note : snapshot->songNotes)
                n += note.target == instrument && note.pitch == pitch ? 1 : 0;
        return n;
    }

    MainWindow w;
    // Claims the instruments once the window has set up its own back ends.
    seqtest::FakeInstrument fake { engine::BackendKind::InHouse, 900000, 999999 };
    TimelineView* view = nullptr;
};

TEST_F(ClipInstrumentWindow, APlacedPatternIsHeardThroughTheInstrumentOnItsTrack)
{
    MixerView* mixer = w.mixerView();
    ASSERT_TRUE(mixer);
    ASSERT_TRUE(mixer->setTrackInstrument(2, kKeys, QStringLiteral("Keys")));
    const QString id = pattern({ noteOn(60, 2) });

    ClipData* clip = place(id, 2);
    ASSERT_TRUE(clip);
    EXPECT_TRUE(clip->followsTrack);
    EXPECT_EQ(clip->pluginId, 0) << "the clip itself names no instrument";
    EXPECT_EQ(heardOn(kKeys, 60), 1);
    EXPECT_EQ(songNotesOn(kKeys, 60), 1);
    EXPECT_EQ(w.findClipInstrument(*clip), 0) << "only while the engine runs";

    // Undone, the song holds no such note (the roll may still preview the pattern); redone, it plays again.
    const int uid = clip->id;
    w.undoStack->undo();
    EXPECT_FALSE(view->clipItemForId(uid));
    heardOn(kKeys, 60);
    EXPECT_EQ(songNotesOn(kKeys, 60), 0);
    w.undoStack->redo();
    ClipItem* again = view->clipItemForId(uid);
    ASSERT_TRUE(again && again->clip);
    EXPECT_TRUE(again->clip->followsTrack);
    EXPECT_EQ(heardOn(kKeys, 60), 1);
    EXPECT_EQ(songNotesOn(kKeys, 60), 1);

    // In the default workflow the clip is left alone.
    w.activeWorkflow = [] { return 0; };
    ClipData* plain = place(pattern({ noteOn(62, 2) }), 2);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->followsTrack);
}

TEST_F(ClipInstrumentWindow, AnArmedTrackWithAnInstrumentRecordsTheTakeIntoAPatternOnIt)
{
    MixerView* mixer = w.mixerView();
    ASSERT_TRUE(mixer);
    ASSERT_TRUE(mixer->setTrackInstrument(2, kKeys, QStringLiteral("Keys")));
    double position = 0.0;
    w.songPositionSeconds = [&position] { return position; };
    w.midiTake.outputLatencySeconds = [] { return 0.0; };
    w.midiTake.patternPositionSeconds = [&position] { return position; };
    w.midiTake.startMidiInput = [] {};
    w.askDiscardTake = [] { return true; };
    w.transportMode = QStringLiteral("song");
    w.songTempo = 120.0; // a step is 0.125 s
    w.playing = true;
    w.setTrackArmed(4, true);
    w.setTrackArmed(2, true);
    const int steps = w.undoStack->count();

    // The record button, the engine running: track 2 records MIDI, not audio, into a new pattern on it.
    ASSERT_TRUE(engine::beginOfflineRender(0.0, 4.0, 0.0, false));
    EXPECT_EQ(w.armedAudioTracks(), QList<int> { 4 });
    w.onRecordButtonClicked();
    engine::finishOfflineRender();
    EXPECT_FALSE(w.recorder->isActive());
    ASSERT_TRUE(w.midiRecording);
    ClipData* clip = patternclips::activeClip(w);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->kind, QStringLiteral("pattern"));
    EXPECT_EQ(clip->trackIndex, 2);
    EXPECT_TRUE(clip->followsTrack);
    position = 0.5;
    w.recordMidiNote(64, 100);
    position = 1.0;
    w.finishRecordedMidiNote(64);
    w.stopRecordingKeepTake();
    ASSERT_EQ(clip->midiNotes.size(), 1);
    EXPECT_NEAR(clip->midiNotes[0].startStep, 4.0, 1e-9);
    EXPECT_NEAR(clip->midiNotes[0].lengthSteps, 4.0, 1e-9);
    EXPECT_EQ(heardOn(kKeys, 64), 1) << "played back through the track's instrument";
    // A take writes into the live pattern and is no undo step; Discard puts the pattern back.
    EXPECT_EQ(w.undoStack->count(), steps);

    w.setTrackArmed(2, true);
    position = 0.0;
    ASSERT_TRUE(engine::beginOfflineRender(0.0, 4.0, 0.0, false));
    w.onRecordButtonClicked();
    engine::finishOfflineRender();
    ASSERT_TRUE(w.midiRecording);
    EXPECT_EQ(patternclips::activeClip(w), clip) << "the pattern under the playhead on that track";
    position = 1.5;
    w.recordMidiNote(67, 90);
    EXPECT_EQ(clip->midiNotes.size(), 2);
    w.stopRecordingDiscardTake();
    ASSERT_EQ(clip->midiNotes.size(), 1);
    EXPECT_EQ(clip->midiNotes[0].note, 64);
    EXPECT_EQ(w.undoStack->count(), steps);
}

TEST_F(ClipInstrumentWindow, LiveMidiAndTheRollAimOnlyAtATrackInstrumentThatIsLoaded)
{
    struct Case {
        const char* what;
        int track;
        std::int32_t instrument; // the mixer's instrument of the track
        bool live;
    };
    const std::int32_t spare = 900041;
    // In this order no lower track plays a loaded instrument before the last case.
    const Case cases[] = {
        { "no instrument", 3, 0, false },
        { "failed to load", 2, 1000040, false }, // the fake claims no such id
        { "loaded", 1, 900040, true },
    };
    MixerView* mixer = w.mixerView();
    ASSERT_TRUE(mixer);
    ASSERT_TRUE(mixer->setTrackInstrument(6, spare, QStringLiteral("Spare")));
    for (const Case& c : cases) {
        if (c.instrument > 0) {
            ASSERT_TRUE(mixer->setTrackInstrument(c.track, c.instrument, QString::fromLatin1(c.what))) << c.what;
        }
        mixer->selectedTrackId = c.track;
        w.armedTracks = { 6, c.track };
        const auto offered = [&] {
            for (const MainWindow::RollTrackChoice& choice : w.rollTrackChoices())
                if (choice.index == c.track)
                    return true;
            return false;
        };
        const std::int32_t expected = c.live ? c.instrument : spare;
        EXPECT_EQ(w.armedTrackInstrument(), 0) << c.what << ": nothing is live while the engine is stopped";

        ASSERT_TRUE(engine::beginOfflineRender(0.0, 1.0, 0.0, false));
        EXPECT_EQ(w.armedTrackInstrument(), expected) << c.what << ": else the next armed track's";
        EXPECT_EQ(w.liveMidiPluginId(), expected) << c.what;
        EXPECT_EQ(w.newPatternInstrumentId(), expected) << c.what << ": else the first track's that is loaded";
        EXPECT_EQ(offered(), c.live) << c.what << ": a track without clips is offered for its instrument";
        w.newClipAtPlayhead(c.track);
        engine::finishOfflineRender();
        const QString name = w.trackName(c.track).isEmpty() ? QStringLiteral("Track %1").arg(c.track + 1)
                                                            : w.trackName(c.track);
        EXPECT_EQ(w.statusText, c.live ? QStringLiteral("A new clip on %1 at the playhead: write notes in it").arg(name)
                                       : QStringLiteral("A new clip on %1: choose an instrument for the track to hear it")
                                             .arg(name))
            << c.what;
    }
}

TEST_F(ClipInstrumentWindow, LayeredNotesKeepTheirInstrumentsAndAnEmptyTrackTakesTheClipsOwn)
{
    struct Case {
        const char* what;
        std::int32_t own;
        QList<morvellan::Note> notes;
        bool follows;
    };
    const Case cases[] = {
        { "notes on the clip's own instrument", 0, { noteOn(60, 0), noteOn(61, 1) }, true },
        { "one other instrument, none of its own", 0, { noteOn(60, 0, 900006) }, true },
        { "one other instrument beside its own", 900008, { noteOn(60, 0, 900006) }, false },
        { "two other instruments", 0, { noteOn(60, 0, 900006), noteOn(61, 1, 900007) }, false },
    };
    MixerView* mixer = w.mixerView();
    ASSERT_TRUE(mixer);
    ASSERT_TRUE(mixer->setTrackInstrument(1, kKeys, QStringLiteral("Keys")));
    for (const Case& c : cases) {
        ClipData* clip = place(pattern(c.notes, c.own), 1);
        ASSERT_TRUE(clip) << c.what;
        EXPECT_EQ(clip->followsTrack, c.follows) << c.what;
    }

    // A clip with its own instrument on an empty track gives the track that instrument...
    const std::int32_t drums = 900009;
    ClipData* first = place(pattern({ noteOn(36, 0) }, drums), 2);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->followsTrack);
    EXPECT_EQ(mixer->instrumentPluginOf(2), drums);
    // ...unless a clip on another track plays it already.
    const std::int32_t bass = 900010;
    ClipData* elsewhere = place(pattern({ noteOn(40, 0, bass) }), 1);
    ASSERT_TRUE(elsewhere);
    ClipData* second = place(pattern({ noteOn(40, 0) }, bass), 3);
    ASSERT_TRUE(second);
    EXPECT_EQ(mixer->instrumentPluginOf(3), 0);
}

TEST_F(ClipInstrumentWindow, ADrumInstrumentsNotesStayOutOfTheSongsPitchProfile)
{
    const std::int32_t drums = 900020, keys = 900021;
    w.noteNamesBuilder = [drums](int id) {
        QList<patterncolors::KeyName> names;
        if (id == drums)
            names = { { 36, QStringLiteral("Kick"), QColor() }, { 38, QStringLiteral("Snare"), QColor() } };
        return names;
    };
    ClipData made;
    made.kind = QStringLiteral("pattern");
    made.trackIndex = 0;
    made.clipLengthSeconds = 2.0;
    made.pluginId = keys;
    made.midiNotes = { noteOn(38, 0, drums), noteOn(64, 4), noteOn(67, 8, 800000) };
    for (morvellan::Note& n : made.midiNotes)
        n.lengthSteps = 4.0; // one beat: 0.5 s at 120 BPM
    ClipItem* item = view->createClipFromData(made, false);
    ASSERT_TRUE(item && item->clip);
    ClipData* clip = item->clip;

    // While the engine runs the notes' instruments are known: the drum note and the pads' note are left out.
    ASSERT_TRUE(engine::beginOfflineRender(0.0, 1.0, 0.0, false));
    auto profile = patternclips::songPitchProfile(w);
    engine::finishOfflineRender();
    EXPECT_DOUBLE_EQ(profile[4], 0.5 * 100 / 127.0);
    EXPECT_DOUBLE_EQ(profile[2], 0.0) << "the snare";
    EXPECT_DOUBLE_EQ(profile[7], 0.0) << "the pads";
    EXPECT_DOUBLE_EQ(profile[12], 0.5);

    // With every clip muted the piano roll's clip is measured.
    clip->isMuted = true;
    EXPECT_DOUBLE_EQ(patternclips::songPitchProfile(w)[12], 0.0);
    w.showClipInRoll(clip);
    ASSERT_EQ(w.pianoRollView->clip, clip);
    profile = patternclips::songPitchProfile(w);
    EXPECT_GT(profile[12], 0.0);
    EXPECT_DOUBLE_EQ(profile[7], 0.0);
}

TEST_F(ClipInstrumentWindow, TheDrumHeaderNamesTheTrackOfThePatternsFirstPlacement)
{
    w.activeWorkflow = [] { return 0; }; // a second placement stays linked
    if (!stepseqwin::panelOf(w))
        stepseqwin::buildDock(w);
    StepSequencerPanel* panel = stepseqwin::panelOf(w);
    ASSERT_TRUE(panel);
    const std::int32_t drums = 900031;
    w.noteNamesBuilder = [drums](int id) {
        QList<patterncolors::KeyName> names;
        if (id == drums)
            names = { { 36, QStringLiteral("Kick"), QColor() } };
        return names;
    };
    w.renameTrack(3, QStringLiteral("Drums"));
    w.renameTrack(5, QStringLiteral("Spare"));
    const QString id = pattern({ noteOn(36, 0) }, drums);
    ASSERT_TRUE(patternclips::placeClipAt(w, id, 3, 0.0, false));
    ClipData* later = patternclips::placeClipAt(w, id, 5, 8.0, false);
    ASSERT_TRUE(later);
    ASSERT_EQ(later->patternId, id);
    patternclips::setActiveClip(w, later);
    ASSERT_EQ(patternclips::activeClip(w), later);
    stepseqwin::refreshSounds(w);
    EXPECT_EQ(panel->instrumentSubtitle, QStringLiteral("Drums"));
}

} // namespace
