// What extensions read of the project through the window's bridge.

#include "ui/mainwindow/project/MainWindowProjectBridge.h"

#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mixer/MixerView.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackTree.h"

#include "model/AudioFile.h"
#include "model/AutomationState.h"
#include "model/ProjectState.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QListWidgetItem>

#include <gtest/gtest.h>

using morvellan::ClipData;

// Reads a project through MainWindowProjectBridge and compares the returned rows and numbers with
// state the tests put into the window. A bridge without a window comes first and answers with
// zeros, empty lists and a 4/4 meter. The remaining tests share a fixture that gives a real window
// and its timeline the same tempo and then attaches the bridge. They change the window, its
// timeline, mixer or piano roll directly and query afterwards with no refresh in between, so the
// answers have to come from the window's current state.
TEST(ProjectBridgeEmpty, EveryOperationWithoutAWindow)
{
    MainWindowProjectBridge bridge;
    EXPECT_EQ(bridge.tempo(), 0.0);
    EXPECT_EQ(bridge.trackCount(), 0);
    EXPECT_TRUE(bridge.name().isEmpty());
    EXPECT_TRUE(bridge.patterns().isEmpty());
    EXPECT_TRUE(bridge.activePattern().isEmpty());
    // The list starts with one row so that a refused call which leaves it alone (size 1) can be
    // told from one that empties it (size 0).
    QList<Scripts::NoteRow> notes { Scripts::NoteRow {} };
    EXPECT_FALSE(bridge.notes(QString(), notes));
    EXPECT_EQ(notes.size(), 1); // left as it was
    EXPECT_TRUE(bridge.tracks().isEmpty());
    EXPECT_TRUE(bridge.clips().isEmpty());
    EXPECT_EQ(bridge.playhead(), 0.0);
    EXPECT_FALSE(bridge.isPlaying());
    EXPECT_TRUE(bridge.samples().isEmpty());
    EXPECT_TRUE(bridge.plugins().isEmpty());
    EXPECT_EQ(bridge.currentInstrument(), 0);
    // Unlike notes and controllers, parameters empties the caller's list even when it then returns
    // false.
    QList<Scripts::ParameterRow> params { Scripts::ParameterRow {} };
    EXPECT_FALSE(bridge.parameters(1, params));
    EXPECT_TRUE(params.isEmpty()); // cleared first
    // A value no successful read would be expected to leave here, so an unchanged -1 shows that
    // the output was not written.
    double value = -1.0;
    EXPECT_FALSE(bridge.parameterValue(1, 2, &value));
    EXPECT_EQ(value, -1.0);
    EXPECT_EQ(bridge.tempoAt(3.0), 0.0);
    EXPECT_EQ(bridge.beatsAt(3.0), 0.0);
    // Turning beats into seconds divides by the tempo, so a tempo of 0 needs its own answer: 0
    // seconds instead of infinity.
    EXPECT_EQ(bridge.secondsAtBeats(8.0), 0.0); // a tempo of 0
    int num = 0, den = 0;
    bridge.meter(10.0, &num, &den);
    EXPECT_EQ(num, 4);
    EXPECT_EQ(den, 4);
    // Either output pointer may be null; the call still has to complete for the other one.
    bridge.meter(10.0, nullptr, &den);
    EXPECT_EQ(bridge.barAt(2.0), 0.0);
    EXPECT_EQ(bridge.secondsAtBar(1.0), 0.0);
    const Scripts::KeyRow key = bridge.key();
    EXPECT_EQ(key.root, 0);
    EXPECT_EQ(key.scaleIndex, 0);
    EXPECT_TRUE(key.rootName.isEmpty());
    EXPECT_EQ(key.scaleMask, 0);
    EXPECT_TRUE(bridge.markers().isEmpty());
    EXPECT_FALSE(bridge.loop(nullptr, nullptr));
    const Scripts::SelectionRow selection = bridge.selection();
    EXPECT_TRUE(selection.clips.isEmpty() && selection.notes.isEmpty() && selection.notesPattern.isEmpty());
    QList<Scripts::ControllerRow> controllers { Scripts::ControllerRow {} };
    EXPECT_FALSE(bridge.controllers(QStringLiteral("p"), controllers));
    EXPECT_EQ(controllers.size(), 1);
}

namespace {

class ProjectBridge : public ::testing::Test
{
protected:
    // The tempo is set in two places because the bridge reads the timeline's while there is one
    // and the window's songTempo otherwise. A failed assertion here keeps the test body from
    // running with a null view.
    void SetUp() override
    {
        view = w.timeline.data();
        ASSERT_TRUE(view);
        view->setTempo(120.0);
        w.songTempo = 120.0;
        bridge.setWindow(&w);
    }

    // Adds a clip through the view and returns the clip held by the created item, not the local
    // one, so that changes made by a test reach the timeline. The result is null when the view
    // makes no item. The 3 seconds and the 16 steps disagree on purpose at 120 BPM, which shows
    // which of the two a row's length is taken from.
    ClipData* addClip(int track, double start, const QString& kind)
    {
        ClipData clip;
        clip.kind = kind;
        clip.trackIndex = track;
        clip.timelinePositionSeconds = start;
        clip.clipLengthSeconds = 3.0;
        clip.patternSteps = 16;
        ClipItem* item = view->createClipFromData(clip, false);
        return item ? item->clip : nullptr;
    }

    // Declared before the bridge and so destroyed after it; the bridge never holds a pointer to a
    // window that is already gone.
    MainWindow w;
    TimelineView* view = nullptr;
    MainWindowProjectBridge bridge;
};

} // namespace

TEST_F(ProjectBridge, TracksKeepTheirIndexPastLaneKind4)
{
    // Rows 0 to 3 are used below, so the window must offer at least four.
    const int count = patternclips::rowCount(w);
    ASSERT_GE(count, 4);
    view->tree.setTrackCount(count);
    view->tree.setKind(1, TrackTree::Folder);
    view->tree.setKind(2, TrackTree::TakenOut);
    const QList<Scripts::TrackRow> rows = bridge.tracks();
    // The lane taken out is missing from the list but keeps its number: the row after lane 1 has
    // index 3, not 2. A script can therefore use index to address a lane, while the position in
    // the list would be wrong. trackCount still counts the missing lane.
    ASSERT_EQ(rows.size(), count - 1);
    EXPECT_EQ(rows[0].index, 0);
    EXPECT_EQ(rows[1].index, 1);
    EXPECT_EQ(rows[1].kind, QStringLiteral("folder"));
    EXPECT_EQ(rows[2].index, 3);
    EXPECT_EQ(rows[2].kind, QStringLiteral("track"));
    EXPECT_EQ(bridge.trackCount(), count);
}

TEST_F(ProjectBridge, ClipsInTimeThenTrackOrder)
{
    // Created in an order that matches neither time nor track. The clip at 0.5 s must come first,
    // and the two at 1.0 s are then decided by track: 1 before 2.
    ClipData* audio = addClip(2, 1.0, QStringLiteral("audio"));
    ClipData* pattern = addClip(1, 1.0, QStringLiteral("pattern"));
    ClipData* early = addClip(3, 0.5, QStringLiteral("audio"));
    ASSERT_TRUE(audio && pattern && early);
    pattern->patternId = QStringLiteral("p9");
    audio->filePath = QStringLiteral("/tmp/a.wav");
    const QList<Scripts::ClipRow> rows = bridge.clips();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].uid, early->id);
    EXPECT_EQ(rows[1].uid, pattern->id);
    EXPECT_EQ(rows[2].uid, audio->id);
    // Four steps make a beat, so 16 steps are 4 beats of 0.5 s. The pattern's stored length of 3 s
    // is ignored, while the audio clip below does report its own 3 s.
    EXPECT_DOUBLE_EQ(rows[1].lengthSeconds, 2.0); // 16 steps at 120 BPM
    EXPECT_TRUE(rows[1].pattern);
    EXPECT_EQ(rows[1].patternId, QStringLiteral("p9"));
    EXPECT_TRUE(rows[1].path.isEmpty());
    EXPECT_DOUBLE_EQ(rows[2].lengthSeconds, 3.0);
    EXPECT_EQ(rows[2].path, QStringLiteral("/tmp/a.wav"));

    view->clipItemForId(audio->id)->setSelected(true);
    view->clipItemForId(early->id)->setSelected(true);
    // Selected clips come back by ascending id, whatever order they were selected in and wherever
    // they lie in time.
    QList<int> want { early->id, audio->id };
    std::sort(want.begin(), want.end());
    EXPECT_EQ(bridge.selection().clips, want);
}

TEST_F(ProjectBridge, KeyTimeAndLoop)
{
    // Bit n of the mask stands for the note n semitones above the root. Major has 0, 2, 4, 5, 7, 9
    // and 11, so 1 + 4 + 16 + 32 + 128 + 512 + 2048 = 2741. The mask is relative to the root, so A
    // Major gives the same number as any other major key. Scale 0 means that no key is set.
    const struct {
        int root, scale;
        const char* rootName;
        const char* scaleName;
        int mask;
    } keys[] = { { 9, 1, "A", "Major", 2741 }, { 0, 0, "", "", 0 }, { 2, 2, "D", "Natural Minor", 1453 } };
    for (const auto& k : keys) {
        w.songKeyRoot = k.root;
        w.songKeyMode = k.scale;
        const Scripts::KeyRow row = bridge.key();
        EXPECT_EQ(row.root, k.scale > 0 ? k.root : 0);
        EXPECT_EQ(row.rootName, QString::fromLatin1(k.rootName));
        EXPECT_EQ(row.scale, QString::fromLatin1(k.scaleName));
        EXPECT_EQ(row.scaleMask, k.mask);
    }

    EXPECT_DOUBLE_EQ(bridge.barAt(0.0), 0.0);
    EXPECT_DOUBLE_EQ(bridge.barAt(3.0), 1.5); // 6 beats of 4/4
    // The inverse of the line above: 1.5 bars of 4 beats are 6 beats, and at 0.5 s each that is 3
    // s.
    EXPECT_DOUBLE_EQ(bridge.secondsAtBar(1.5), 3.0);
    EXPECT_DOUBLE_EQ(bridge.tempoAt(1.0), 120.0);
    int num = 0, den = 0;
    bridge.meter(1.0, &num, &den);
    EXPECT_EQ(num, 4);
    EXPECT_EQ(den, 4);

    view->setLoopEnabled(true);
    // A loop of 0.00005 s is too short to count, so the bridge reports none although looping is
    // switched on.
    view->setLoopRange(1.0, 1.00005);
    double a = -1.0, b = -1.0;
    EXPECT_FALSE(bridge.loop(&a, &b));
    view->setLoopRange(1.0, 3.0);
    EXPECT_TRUE(bridge.loop(&a, &b));
    EXPECT_DOUBLE_EQ(a, 1.0);
    EXPECT_DOUBLE_EQ(b, 3.0);
    // A caller that wants to know only one end, or just whether there is a loop, may pass null for
    // the rest.
    EXPECT_TRUE(bridge.loop(nullptr, &b));

    // Without a timeline: bars are four beats at the window's tempo, 4/4.
    QPointer<TimelineView> held = w.timeline;
    w.timeline = nullptr;
    w.songTempo = 90.0;
    EXPECT_DOUBLE_EQ(bridge.barAt(2.0), bridge.beatsAt(2.0) / 4.0);
    // Three bars of four beats are beat 12, so both calls must reach the same time.
    EXPECT_DOUBLE_EQ(bridge.secondsAtBar(3.0), bridge.secondsAtBeats(12.0));
    EXPECT_DOUBLE_EQ(bridge.tempoAt(5.0), 90.0);
    bridge.meter(1.0, &num, &den);
    EXPECT_EQ(num, 4);
    EXPECT_FALSE(bridge.loop(&a, &b));
    w.songTempo = 0.0;
    EXPECT_EQ(bridge.secondsAtBeats(4.0), 0.0);
    w.timeline = held;
}

TEST_F(ProjectBridge, PatternNotesAndControllers)
{
    const QString id = w.createPattern(QColor(), QString());
    // A reference into the window's own map: the fields set below are what the bridge reads, with
    // no store step in between.
    auto& entry = w.patterns[id];
    morvellan::Note n;
    n.id = 11;
    n.note = 62;
    n.startStep = 2.0;
    entry.notes = { n };
    // Stored in the wrong order and between steps. The bridge sorts by step and rounds to the
    // nearest one, so 1.2 is reported first as 1 and 6.6 second as 7. The point's param becomes
    // the row's controller number.
    morvellan::MidiCcPoint late, early;
    late.param = 1;
    late.step = 6.6;
    early.param = 7;
    early.step = 1.2;
    entry.controllerPoints = { late, early };
    entry.pluginId = -4;

    QList<Scripts::NoteRow> notes;
    ASSERT_TRUE(bridge.notes(id, notes));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].uid, 11);
    EXPECT_EQ(notes[0].note, 62);
    QList<Scripts::ControllerRow> controllers;
    ASSERT_TRUE(bridge.controllers(id, controllers));
    ASSERT_EQ(controllers.size(), 2);
    EXPECT_EQ(controllers[0].controller, 7);
    EXPECT_EQ(controllers[0].step, 1);
    EXPECT_EQ(controllers[1].step, 7);

    // An empty id means the active pattern. The refusal can be checked only when the window has no
    // active clip, hence the condition.
    if (!patternclips::activeClip(w)) {
        EXPECT_FALSE(bridge.notes(QString(), notes)); // no active pattern
    }
    // An unknown id is refused without touching the list, which still holds the note read before.
    EXPECT_FALSE(bridge.notes(QStringLiteral("nope"), notes));
    EXPECT_EQ(notes.size(), 1);

    // The window may list other patterns too, so the row is looked up by id. The flag makes the
    // test fail if no row matched, where the loop alone would pass without checking anything.
    bool listed = false;
    for (const Scripts::PatternRow& row : bridge.patterns())
        if (row.id == id) {
            listed = true;
            EXPECT_EQ(row.noteCount, 1);
            EXPECT_EQ(row.pluginId, 0); // negative ids read as none
        }
    EXPECT_TRUE(listed);
}

TEST_F(ProjectBridge, PluginsWithTheirPlaceInTheMixer)
{
    // The live list decides which plug-ins are reported and in what order. The three ids are far
    // apart because the format is told from the id: 900001 reads as stock, 5 as vst3 and 150000 as
    // vst2.
    w.scripting.livePlugins = [] { return QList<std::int32_t> { 900001, 5, 150000 }; };
    w.scripting.isInstrument = [](std::int32_t id) { return id == 900001; };
    ASSERT_TRUE(w.mixerViewWidget);
    // The first insert on strip 1, so the row for plug-in 5 must say track 1 and slot 0. The stock
    // instrument has no place in the mixer and is reported as global with track -1.
    ASSERT_TRUE(w.mixerViewWidget->addLoadedInsert(1, 5, QStringLiteral("Comp"), QString()));
    const QList<Scripts::PluginRow> rows = bridge.plugins();
    ASSERT_EQ(rows.size(), 3); // the engine's order
    EXPECT_EQ(rows[0].format, QStringLiteral("stock"));
    EXPECT_TRUE(rows[0].instrument);
    EXPECT_EQ(rows[0].role, QStringLiteral("global"));
    EXPECT_EQ(rows[0].track, -1);
    EXPECT_EQ(rows[1].id, 5);
    EXPECT_EQ(rows[1].role, QStringLiteral("insert"));
    EXPECT_EQ(rows[1].track, 1);
    EXPECT_EQ(rows[1].slot, 0);
    EXPECT_EQ(rows[1].name, QStringLiteral("Comp"));
    EXPECT_EQ(rows[1].format, QStringLiteral("vst3"));
    EXPECT_EQ(rows[2].format, QStringLiteral("vst2"));
    // The default instrument counts only while it is in the live list. No default gives 0, and so
    // does 42, which is set but not live; a script never receives an id it could not address.
    EXPECT_EQ(bridge.currentInstrument(), 0);
    w.scripting.defaultInstrumentId = 900001;
    EXPECT_EQ(bridge.currentInstrument(), 900001);
    w.scripting.defaultInstrumentId = 42; // no longer live
    EXPECT_EQ(bridge.currentInstrument(), 0);
}

TEST_F(ProjectBridge, SamplesAreReadyOnceDecoded)
{
    ASSERT_TRUE(w.assetList);
    w.assetList->clear();
    // The first path has a detour through a parent folder. The bridge must clean it to
    // /s/kick.wav, both for the row and to find the decoded entry, which is stored under the clean
    // path.
    for (const char* path : { "/s/a/../kick.wav", "/s/snare.wav" }) {
        auto* item = new QListWidgetItem(QFileInfo(QString::fromLatin1(path)).fileName());
        item->setData(AssetBinList::PathRole, QString::fromLatin1(path));
        w.assetList->addItem(item);
    }
    AudioFile kick;
    kick.ok = true;
    kick.durationSeconds = 2.5;
    w.audioClips().decodedAudio.insert(QStringLiteral("/s/kick.wav"), kick);
    // An entry in the decoded map is not enough for ready; its ok flag counts as well. The length
    // then stays 0.
    AudioFile failed; // decoding failed: not ready
    w.audioClips().decodedAudio.insert(QStringLiteral("/s/snare.wav"), failed);
    const QList<Scripts::SampleRow> rows = bridge.samples();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].path, QStringLiteral("/s/kick.wav"));
    EXPECT_EQ(rows[0].name, QStringLiteral("kick.wav"));
    EXPECT_TRUE(rows[0].ready);
    EXPECT_DOUBLE_EQ(rows[0].lengthSeconds, 2.5);
    EXPECT_FALSE(rows[1].ready);
    EXPECT_DOUBLE_EQ(rows[1].lengthSeconds, 0.0);
}

TEST_F(ProjectBridge, AnAppliedProjectsTempoLaneIsReadAsTempoMarkers)
{
    // Makes a tempo lane that holds one level for 8 seconds. Point values run from 0 to 1 between
    // the lane's limits, so 1.0 means 60 + 1.0 * (180 - 60) = 180 BPM and 0.0 means 60 BPM.
    auto tempoLane = [](int id, double value) {
        morvellan::AutomationLaneState lane;
        lane.laneId = id;
        lane.targetKind = Automation::Tempo;
        lane.minValue = 60.0;
        lane.maxValue = 180.0;
        morvellan::AutomationClipState c;
        c.durationSeconds = 8.0;
        c.points = { { 0.0, value }, { 8.0, value } };
        lane.clips = { c };
        return lane;
    };
    morvellan::ProjectState song;
    song.metadata.tempo = 120.0;
    morvellan::TrackState track;
    track.trackId = 0;
    morvellan::ClipState clip;
    clip.clipId = 1;
    clip.timelinePositionSeconds = 4.0; // beat 8
    clip.clipLengthSeconds = 1.0;
    track.clips = { clip };
    song.tracks = { track };
    // Two lanes compete for the project's tempo. The first one is turned into markers and the
    // second is the one that must be left over.
    song.automation = { tempoLane(1, 1.0), tempoLane(2, 0.0) }; // 180 BPM; a second lane
    w.applyProjectState(song);
    QCoreApplication::processEvents(); // the notice follows on the next turn

    EXPECT_EQ(w.statusText, QStringLiteral("This project's Tempo lane is now 1 tempo marker(s) in the ruler's marker strip"));
    const QList<Scripts::MarkerRow> markers = bridge.markers();
    // The lane has two points of equal value, and one marker is enough to describe a tempo that
    // does not change.
    ASSERT_EQ(markers.size(), 1);
    EXPECT_DOUBLE_EQ(markers[0].tempo, 180.0);
    EXPECT_DOUBLE_EQ(bridge.tempoAt(1.0), 180.0);
    const QList<Scripts::ClipRow> clips = bridge.clips();
    ASSERT_EQ(clips.size(), 1);
    // The clip was at 4 s under 120 BPM, which is beat 8. At 180 BPM the same beat falls at about
    // 2.667 s, so its time changes while its musical place does not.
    EXPECT_NEAR(clips[0].startSeconds, 8.0 * 60.0 / 180.0, 1e-6); // keeps its beat
    // The further tempo lane stays in the project, muted.
    ASSERT_EQ(w.appliedState.automation.size(), 1);
    EXPECT_EQ(w.appliedState.automation[0].laneId, 2);
    EXPECT_TRUE(w.appliedState.automation[0].muted);

    // Applied again, nothing more converts and nothing is said.
    w.statusText.clear();
    // The state the window now holds is fed back in. Its remaining tempo lane is muted and must
    // not be converted in a second round.
    w.applyProjectState(w.appliedState);
    // Applying a project may set some other status text, so only the notice about the tempo lane
    // is ruled out.
    EXPECT_TRUE(w.statusText.isEmpty() || !w.statusText.contains(QLatin1String("Tempo lane")));
}

TEST_F(ProjectBridge, SelectionHoldsThePianoRollsPickedNotes)
{
    EXPECT_TRUE(bridge.selection().notesPattern.isEmpty());
    ClipData* clip = patternclips::addMidiPatternClip(w, 0, 0.0, false);
    ASSERT_TRUE(clip && w.pianoRollView);
    for (int i = 0; i < 3; ++i) {
        morvellan::Note n;
        // Ids fall while the start steps rise, so a result ordered by position would be 30, 10 and
        // one ordered by id is 10, 30. The bridge must give the latter.
        n.id = 30 - i * 10; // 30, 20, 10
        n.note = 60 + i;
        n.startStep = i * 2.0;
        n.lengthSteps = 1.0;
        clip->midiNotes.append(n);
    }
    // The roll has to show the clip before notes are picked, because the selection belongs to the
    // roll's grid and is reported together with the pattern of the clip on show.
    w.showClipInRoll(clip);
    w.pianoRollView->grid->setSelection({ 30, 10 });
    const Scripts::SelectionRow row = bridge.selection();
    EXPECT_EQ(row.notesPattern, clip->patternId);
    EXPECT_EQ(row.notes, (QList<int> { 10, 30 }));
}
