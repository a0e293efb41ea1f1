// A project into the window and back out: the tracks, strips, clips, song
// settings, markers and lanes a state gives the window are the ones its build
// writes, edits made in the window reach the build, and the rows a project
// needs.

#include "ui/mainwindow/project/ProjectLive.h"

#include "app/core/ActionRegistry.h"
#include "model/ClipData.h"
#include "services/crash/Blackbox.h"
#include "ui/mainwindow/layout/LeftSidebar.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/plugins/PluginRestoreJob.h"
#include "ui/mainwindow/project/ProjectLoadOverlay.h"
#include "ui/shared/ScriptBridge.h"
#include "ui/mainwindow/tracks/TrackSlots.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QListWidget>

#include "ProjectApplyTestSupport.h"

#include <gtest/gtest.h>

namespace {

using projecttest::json;
using projecttest::waitFor;

// Builds an audio clip as a project file holds it; fields not set here stay at the ClipState
// defaults. A build numbers clips 1..n across the song, so a test that compares a built song with
// its input has to hand out ids the same way, as smallSong() does with 1, 2 and 3.
morvellan::ClipState clip(int id, int track, double at, double length, const QString& name)
{
    morvellan::ClipState c;
    c.clipId = id;
    c.kind = QStringLiteral("audio");
    c.name = name;
    c.trackIndex = track;
    c.timelinePositionSeconds = at;
    c.clipLengthSeconds = length;
    // 2.0 s gives 88200 samples and 1.5 s gives 66150; the cast drops any fraction.
    c.sourceSampleOffsetEnd = std::int64_t(length * 44100.0); // as a saved file has it
    return c;
}

// The row number serves as both id and sort key. Whole-song comparisons count on both coming back
// unchanged, so keep them equal for tracks that go through a window.
morvellan::TrackState track(int id, const QString& name)
{
    morvellan::TrackState t;
    t.trackId = id;
    t.trackName = name;
    t.sortKey = id;
    return t;
}

/** The song of the round trips: named, coloured and mixed tracks, clips, markers, a loop and a lane. */
morvellan::ProjectState smallSong()
{
    morvellan::ProjectState s;
    s.metadata.tempo = 97.5;
    s.metadata.timeSignatureNumerator = 3;
    s.metadata.timeSignatureDenominator = 4;
    s.metadata.scaleRoot = 2;
    s.metadata.scaleIndex = 1;
    // Row 19 ("Keys") is the last of these twenty. A smaller count would still give twenty rows,
    // because rows stretch to the highest track id.
    s.metadata.activeTrackCount = 20;
    s.metadata.loopEnabled = true;
    s.metadata.loopStartSeconds = 2.0;
    s.metadata.loopEndSeconds = 6.0;
    morvellan::TrackState drums = track(0, QStringLiteral("Drums"));
    drums.trackColorHex = QStringLiteral("#e05a47");
    drums.volumeLevel = 0.8;
    drums.panLevel = -0.25;
    drums.clips = { clip(1, 0, 0.0, 2.0, QStringLiteral("Kick")), clip(2, 0, 4.0, 1.5, QStringLiteral("Snare")) };
    // The ids jump from 0 to 3 to 19 on purpose of the comparison: the rows between exist in the
    // window but hold nothing, so a build that wrote them out would no longer equal this song.
    morvellan::TrackState bass = track(3, QStringLiteral("Bass"));
    bass.trackColorHex = QStringLiteral("#5aa469");
    bass.isMuted = true;
    bass.widthLevel = 0.5;
    bass.clips = { clip(3, 3, 1.0, 3.0, QStringLiteral("Line")) };
    morvellan::TrackState keys = track(19, QStringLiteral("Keys"));
    keys.isSoloed = true;
    s.tracks = { drums, bass, keys };
    morvellan::MarkerState verse;
    verse.id = 1;
    verse.name = QStringLiteral("Verse");
    verse.beats = 8.0;
    s.markers = { verse };
    // The lane hangs on the clip "Line": parent and row are Bass's id 3, and clipUid and
    // sourceClipUid are that clip's number 3. Its part covers the same 1.0 to 4.0 s as the clip,
    // so renumbering or moving the clip means changing these fields as well.
    morvellan::AutomationLaneState lane;
    lane.laneId = 4;
    lane.name = QStringLiteral("Gain");
    lane.parentTrack = 3;
    lane.trackIndex = 3;
    lane.targetKind = Automation::ClipGain;
    lane.clipUid = 3;
    lane.colorHex = QStringLiteral("#5aa469"); // a lane without one takes its track's at load
    morvellan::AutomationClipState part;
    part.startSeconds = 1.0;
    part.durationSeconds = 3.0;
    part.sourceClipUid = 3;
    part.points = { { 1.5, 0.25 } };
    lane.clips = { part };
    s.automation = { lane };
    return s;
}

// Counts the headers that exist, not the size of the list, since entries of trackHeaders can be
// null. Tests compare the result with the timeline's row count to show that both were resized
// together.
int headerCount(const MainWindow& w)
{
    int n = 0;
    for (const auto& h : w.trackHeaders)
        n += h ? 1 : 0;
    return n;
}

} // namespace

TEST(ProjectApply, AFreshSongWritesNoTrackAndSixteenRows)
{
    MainWindow w;
    w.applyProjectState(morvellan::ProjectState());
    const morvellan::ProjectState built = w.buildProjectState();
    // Sixteen rows are on screen, yet none counts as a track until something on it differs from a
    // fresh row. The row count travels in activeTrackCount instead.
    EXPECT_TRUE(built.tracks.isEmpty()) << json(built);
    EXPECT_EQ(built.metadata.activeTrackCount, 16);
    EXPECT_EQ(built.metadata.tempo, 120.0);
    EXPECT_EQ(built.metadata.timeSignatureNumerator, 4);
    EXPECT_EQ(w.timeline->trackCount(), 16);
    EXPECT_EQ(w.trackName(0), "Track 1");
    EXPECT_EQ(w.trackName(15), "Track 16");
}

TEST(ProjectApply, ASongAppliedThenBuiltIsTheSameSong)
{
    const morvellan::ProjectState song = smallSong();
    MainWindow w;
    w.applyProjectState(song);
    EXPECT_EQ(w.timeline->trackCount(), 20);
    EXPECT_EQ(w.trackName(3), "Bass");
    ASSERT_TRUE(w.mixerViewWidget);
    EXPECT_TRUE(w.mixerViewWidget->strips[3].muted);
    // Through the strip setters: the widgets show the mix too.
    EXPECT_EQ(w.mixerViewWidget->stripWidgets().size(), w.mixerViewWidget->strips.size());

    const morvellan::ProjectState built = w.buildProjectState();
    // The whole song is compared, so a lost field, a changed clip number or an empty row written
    // as a track all fail here.
    EXPECT_EQ(json(built), json(song));

    // Written and read again, in a second window: still the same.
    MainWindow other;
    // The first window still holds the song and could hide something the JSON leaves out. A second
    // window knows only what was written.
    other.applyProjectState(morvellan::ProjectState::fromJson(built.toJson()));
    EXPECT_EQ(json(other.buildProjectState()), json(song));
}

TEST(ProjectApply, EditsMadeInTheWindowReachTheBuild)
{
    MainWindow w;
    w.applyProjectState(smallSong());
    // Row 1 holds no track in the song, so the built state can contain track 1 only through the
    // edits that follow: a name, a strip volume and a clip.
    w.renameTrack(1, QStringLiteral("Vocals"));
    w.mixerViewWidget->setStripVolume(1, 0.5f);
    w.setProjectTempo(140.0);
    // No clip id is set here; the number in the built state has to come from the build.
    morvellan::ClipData extra;
    extra.kind = QStringLiteral("audio");
    extra.name = QStringLiteral("Take");
    extra.trackIndex = 1;
    extra.timelinePositionSeconds = 8.0;
    extra.clipLengthSeconds = 2.0;
    ASSERT_TRUE(w.timeline->createClipFromData(extra, false));

    const morvellan::ProjectState built = w.buildProjectState();
    EXPECT_EQ(built.metadata.tempo, 140.0);
    // Looked up by id, because rows without content are left out of the build and a track's
    // position in the list is not its row.
    const auto it = std::find_if(built.tracks.begin(), built.tracks.end(),
                                 [](const morvellan::TrackState& t) { return t.trackId == 1; });
    ASSERT_NE(it, built.tracks.end());
    EXPECT_EQ(it->trackName, "Vocals");
    EXPECT_DOUBLE_EQ(it->volumeLevel, 0.5);
    ASSERT_EQ(it->clips.size(), 1);
    EXPECT_EQ(it->clips[0].name, "Take");
    // Clip numbers run 1..n across the song.
    QList<int> ids;
    for (const morvellan::TrackState& t : built.tracks)
        for (const morvellan::ClipState& c : t.clips)
            ids << c.clipId;
    // Sorting leaves open which clip gets which number. What counts is that the song's three clips
    // and the new one share 1 to 4 without gap or repeat.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<int> { 1, 2, 3, 4 }));
}

TEST(ProjectApply, TempoIsHeldToTheSongRange)
{
    struct Case {
        double file, applied;
    };
    // Values outside 20 to 999 move to the nearer limit: 5 becomes 20 and 2000 becomes 999. The
    // limit 20 itself and 97.5 pass unchanged. Each case has its own window, so no earlier tempo
    // can carry over.
    for (const Case c : { Case { 5.0, 20.0 }, Case { 2000.0, 999.0 }, Case { 97.5, 97.5 }, Case { 20.0, 20.0 } }) {
        MainWindow w;
        morvellan::ProjectState s;
        s.metadata.tempo = c.file;
        w.applyProjectState(s);
        EXPECT_EQ(w.songTempo, c.applied) << c.file;
        // The held value is also the one written, so a tempo outside the range does not survive
        // opening and saving.
        EXPECT_EQ(w.buildProjectState().metadata.tempo, c.applied) << c.file;
    }
}

TEST(ProjectApply, RowsFollowTheTracksAndClipsUpTo128)
{
    // A trackId or clipTrack of -1 means the project has no such track or clip.
    struct Case {
        int activeTracks, trackId, clipTrack, rows;
    };
    // The row count is the largest of 16, the saved count, the highest track id + 1 and the
    // highest clip row + 1, limited to 128. Rows count from 0, so track 24 needs 25 rows and a
    // clip on row 30 needs 31; 300 saved tracks and a clip on row 200 both end at 128.
    const Case cases[] = {
        { 0, -1, -1, 16 }, { 40, -1, -1, 40 }, { 0, 24, -1, 25 }, { 10, -1, 30, 31 }, { 300, -1, -1, 128 },
        { 0, -1, 200, 128 },
    };
    for (const Case& c : cases) {
        morvellan::ProjectState s;
        s.metadata.activeTrackCount = c.activeTracks;
        if (c.trackId >= 0)
            s.tracks.append(track(c.trackId, QStringLiteral("T")));
        if (c.clipTrack >= 0) {
            // The clip sits in track 0's list but names another row. Its own trackIndex decides
            // where it lands, so the row count has to look into the clips and not just at the
            // tracks that hold them.
            morvellan::TrackState holder = track(0, QStringLiteral("Holder"));
            holder.clips.append(clip(1, c.clipTrack, 1.0, 1.0, QStringLiteral("Far")));
            s.tracks.append(holder);
        }
        EXPECT_EQ(projectlive::rowsFor(s), c.rows) << c.activeTracks << " " << c.trackId << " " << c.clipTrack;
        MainWindow w;
        w.applyProjectState(s);
        EXPECT_EQ(w.timeline->trackCount(), c.rows);
        // One header for each row, no more and no fewer, whichever field asked for the rows.
        EXPECT_EQ(headerCount(w), c.rows);
        if (c.clipTrack >= 0) {
            // Never dropped: a clip beyond the last row lands on it.
            ASSERT_EQ(w.timeline->clips.size(), 1);
            // With 128 rows the last is 127, so the clip saved on row 200 is found there; the one
            // on row 30 stays on 30.
            EXPECT_EQ(w.timeline->clips[0]->trackIndex, std::min(c.clipTrack, c.rows - 1));
        }
    }
}

TEST(ProjectApply, ASecondProjectReplacesTheFirst)
{
    MainWindow w;
    // The first song brings clips, a marker, a lane, a mute and extra rows, so the checks after
    // the second apply have something that must have gone.
    morvellan::ProjectState big = smallSong();
    big.metadata.activeTrackCount = 40;
    w.applyProjectState(big);
    ASSERT_EQ(w.timeline->trackCount(), 40);
    w.applyProjectState(morvellan::ProjectState());
    EXPECT_EQ(w.timeline->trackCount(), 16);
    EXPECT_EQ(headerCount(w), 16);
    EXPECT_TRUE(w.timeline->clips.isEmpty());
    EXPECT_TRUE(w.timeline->automationLanes.isEmpty());
    EXPECT_TRUE(w.timeline->markers().isEmpty());
    EXPECT_EQ(w.trackName(0), "Track 1");
    // Row 3 exists in both songs, so its strip is not removed with the surplus rows. The mute set
    // by "Bass" has to be reset.
    EXPECT_FALSE(w.mixerViewWidget->strips[3].muted);
    EXPECT_TRUE(w.buildProjectState().tracks.isEmpty());
}

TEST(ProjectApply, AnInvalidNestingIsRepairedAndSaid)
{
    morvellan::ProjectState s;
    morvellan::TrackState a = track(0, QStringLiteral("A"));
    a.trackKind = 1;
    // A names B as its parent and B names A. Code that walks up the parents would never stop on
    // such a pair, which is why the tree is repaired while the project is applied.
    a.parentTrack = 1;
    morvellan::TrackState b = track(1, QStringLiteral("B"));
    b.trackKind = 1;
    b.parentTrack = 0; // a loop of parents
    s.tracks = { a, b };
    MainWindow w;
    w.applyProjectState(s);
    // The repair changes the user's grouping, so the window has to say so in its status text.
    EXPECT_EQ(w.statusText, QString::fromLatin1(trackslots::kGroupingRepaired));
    const TrackTree& tree = w.timeline->tree;
    // The chain ends: walking up from either folder reaches the top.
    for (int start : { 0, 1 }) {
        int t = start, steps = 0;
        // The walk ends at a negative parent. The limit of ten lets the test fail instead of
        // hanging if the loop is still there; with two tracks a sound tree needs two steps at
        // most.
        while (t >= 0 && steps < 10) {
            t = tree.parent(t);
            ++steps;
        }
        EXPECT_LT(steps, 10) << start;
    }
}

TEST(ProjectApply, FortyTracksOnScreen)
{
    morvellan::ProjectState s = smallSong();
    s.metadata.activeTrackCount = 40;
    for (int t = 4; t < 40; t += 5) {
        morvellan::TrackState extra = track(t, QStringLiteral("Part %1").arg(t));
        extra.trackColorHex = QStringLiteral("#4f8fd0");
        // Ids of 100 + t stay clear of the song's own 1 to 3. The start moves with the row, 1.0 s
        // on row 4 and 9.75 s on row 39, so the clips form a staircase in the picture.
        extra.clips = { clip(100 + t, t, t * 0.25, 3.0, QStringLiteral("Clip %1").arg(t)) };
        s.tracks.append(extra);
    }
    MainWindow w;
    w.resize(1700, 920);
    w.applyProjectState(s);
    w.show();
    // Showing a window only queues its layout and paint work. A few passes of the event loop let
    // it settle before the picture is taken.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // QPixmap::save() does not create missing folders, so the folder has to exist first.
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    EXPECT_TRUE(w.grab().save(QStringLiteral(UI_ARTEFACT_DIR "/apply-40-tracks-1700x920.png")));
    EXPECT_EQ(w.timeline->trackCount(), 40);
    EXPECT_EQ(w.trackName(9), "Part 9");
}

TEST(ProjectApply, ANewProjectEmptiesTheWindow)
{
    MainWindow w;
    w.headless = true;
    w.applyProjectState(smallSong());
    ASSERT_FALSE(w.timeline->clips.isEmpty());
    // The action is triggered by name through the registry, the way a menu would do it, so a
    // handler must be registered under that name for this to return true.
    ASSERT_TRUE(Actions::trigger(QStringLiteral("file.new")));
    EXPECT_TRUE(w.timeline->clips.isEmpty());
    EXPECT_EQ(w.timeline->trackCount(), 16);
    // The song had 97.5 and 3/4, so 120 and 4 show that the song settings were reset along with
    // the tracks and clips.
    EXPECT_EQ(w.songTempo, 120.0);
    EXPECT_EQ(w.timeSigNumerator, 4);
    EXPECT_EQ(w.trackName(0), "Track 1");
    EXPECT_TRUE(w.buildProjectState().tracks.isEmpty());
}

namespace {

// lastNoteEnd is in steps: above zero it adds one note of two steps that ends there, so 20.0 gives
// a note from 18 to 20, and zero leaves the pattern empty. Four steps make a beat, so 16 steps are
// 4 beats. The duration is 2.0 s whatever the step count, which the cases on growing patterns
// scale from.
morvellan::PatternState pattern(const QString& id, const QString& name, int steps, double lastNoteEnd)
{
    morvellan::PatternState p;
    p.id = id;
    p.name = name;
    p.patternSteps = steps;
    p.patternBeats = steps * 0.25;
    p.durationSeconds = 2.0;
    if (lastNoteEnd > 0.0) {
        morvellan::Note n;
        n.startStep = lastNoteEnd - 2.0;
        n.lengthSteps = 2.0;
        p.midiNotes = { n };
    }
    return p;
}

// The state chunk is made from the name given here, so a test can tell which record a chunk came
// from even after the effect has been renamed.
morvellan::PluginState clipEffect(int refId, const QString& path, const QString& name, int slot, bool bypassed)
{
    morvellan::PluginState p;
    p.refId = refId;
    p.path = path;
    p.name = name;
    p.role = QStringLiteral("clipEffect");
    p.slotIndex = slot;
    p.bypassed = bypassed;
    p.stateChunk = QByteArray("state of ") + name.toUtf8();
    return p;
}

} // namespace

TEST(ProjectApply, APatternMadeInTheBinAndNeverPlacedIsSaved)
{
    MainWindow w;
    w.applyProjectState(morvellan::ProjectState());
    // An empty name leaves the choice to the window. The checks further down compare against the
    // name it picked instead of expecting a fixed one.
    const QString id = w.createPattern(QColor(QStringLiteral("#3f7fbf")), QString());
    ASSERT_FALSE(id.isEmpty());
    // With no clip in the song, the pattern can reach the build only from the window's own table.
    // A build that gathered patterns from the clips would lose it.
    ASSERT_TRUE(w.timeline->clips.isEmpty());

    const morvellan::ProjectState built = w.buildProjectState();
    ASSERT_EQ(built.patterns.size(), 1) << json(built);
    EXPECT_EQ(built.patterns[0].id, id);
    EXPECT_EQ(built.patterns[0].color, "#3f7fbf");

    // Written, read and opened in a second window: the pattern is in its table and bin.
    MainWindow other;
    other.applyProjectState(morvellan::ProjectState::fromJson(built.toJson()));
    ASSERT_EQ(other.patterns.count(id), 1u);
    EXPECT_EQ(other.patterns.at(id).name, w.patterns.at(id).name);
    EXPECT_EQ(other.patternBook.orderedIds(), QStringList { id });
    // Both windows must build the same song, so loading may not rename, recolour or resize the
    // pattern.
    EXPECT_EQ(json(other.buildProjectState()), json(built));
    // The next pattern made there takes a fresh number.
    EXPECT_NE(other.createPattern(QColor(), QString()), id);

    // A new project drops it.
    other.applyProjectState(morvellan::ProjectState());
    EXPECT_TRUE(other.patterns.empty());
    EXPECT_TRUE(other.buildProjectState().patterns.isEmpty());
}

TEST(ProjectApply, PatternsTheirOrderAndNamesGoThroughTheWindow)
{
    morvellan::ProjectState s;
    // In the table's (text) order, as a build writes them.
    s.patterns = { pattern(QStringLiteral("library_pattern_10"), QStringLiteral("Fill"), 32, 20.0),
                   pattern(QStringLiteral("library_pattern_2"), QStringLiteral("Beat"), 16, 8.0) };
    // The lock and the colour are set on one pattern only, so the round trip shows both states of
    // each. The notes fit the saved lengths (20 of 32 steps, 8 of 16), so neither pattern grows
    // and the comparison holds.
    s.patterns[0].patternLengthLocked = true;
    s.patterns[0].color = QStringLiteral("#e05a47");
    struct Case {
        QStringList order, written;
    };
    // Natural order goes by the number in the id: 2 comes before 10. Text order puts 10 first,
    // because '1' sorts before '2'.
    const QStringList natural { QStringLiteral("library_pattern_2"), QStringLiteral("library_pattern_10") };
    const QStringList reversed { natural[1], natural[0] };
    // An order is written only when it differs from the natural one. An empty order and a
    // spelled-out natural one both come back empty; the reversed one comes back as it was.
    for (const Case& c : { Case { {}, {} }, Case { natural, {} }, Case { reversed, reversed } }) {
        s.metadata.patternOrder = c.order;
        MainWindow w;
        w.applyProjectState(s);
        const morvellan::ProjectState built = w.buildProjectState();
        EXPECT_EQ(built.metadata.patternOrder, c.written) << c.order.join(u',').toStdString();
        morvellan::ProjectState expected = s;
        expected.metadata = built.metadata; // the song settings have their own cases
        EXPECT_EQ(json(built), json(expected)) << c.order.join(u',').toStdString();
    }

    // Two patterns of one name: the first id in text order keeps it.
    morvellan::ProjectState twins;
    // pattern_3 stands first in the file, so an outcome based on file order would leave it the
    // name. The id decides instead: pattern_1 keeps "Bass" and pattern_3 gets another name that is
    // not empty.
    twins.patterns = { pattern(QStringLiteral("pattern_3"), QStringLiteral("Bass"), 16, 0.0),
                       pattern(QStringLiteral("pattern_1"), QStringLiteral("Bass"), 16, 0.0) };
    MainWindow w;
    w.applyProjectState(twins);
    EXPECT_EQ(w.patterns.at(QStringLiteral("pattern_1")).name, "Bass");
    EXPECT_NE(w.patterns.at(QStringLiteral("pattern_3")).name, "Bass");
    EXPECT_FALSE(w.patterns.at(QStringLiteral("pattern_3")).name.isEmpty());
}

TEST(ProjectApply, AppliedPatternNamesShowInTheBin)
{
    // Alone, placed as clips without names of their own, and played by a plug-in that cannot load.
    for (const int variant : { 0, 1, 2 }) {
        SCOPED_TRACE(variant);
        morvellan::ProjectState s;
        s.patterns = { pattern(QStringLiteral("library_pattern_1"), QStringLiteral("Verse Drums"), 16, 0.0),
                       pattern(QStringLiteral("library_pattern_2"), QStringLiteral("Chorus Keys"), 16, 6.0) };
        if (variant >= 1) {
            s.tracks = { track(0, QStringLiteral("Drums")), track(1, QStringLiteral("Keys")) };
            for (int t = 0; t < 2; ++t) {
                // The clip's name is empty. Loading must not let it replace the name of the
                // pattern the clip plays.
                morvellan::ClipState c = clip(t + 1, t, 0.0, 2.0, QString());
                c.kind = QStringLiteral("pattern");
                c.patternId = s.patterns[t].id;
                s.tracks[t].clips.append(c);
            }
        }
        if (variant == 2) {
            morvellan::PluginState gone;
            gone.refId = 13;
            gone.path = QStringLiteral("/nonexistent/Gone.clap");
            gone.mixerChannel = 2;
            gone.role = QStringLiteral("instrument");
            s.plugins = { gone };
            s.patterns[1].pluginId = 13;
        }
        MainWindow w;
        w.headless = true;
        w.applyProjectState(s);
        EXPECT_EQ(w.patterns.at(QStringLiteral("library_pattern_1")).name, "Verse Drums");
        EXPECT_EQ(w.patterns.at(QStringLiteral("library_pattern_2")).name, "Chorus Keys");
        QListWidget* bin = w.leftSidebar ? w.leftSidebar->patternList : nullptr;
        ASSERT_NE(bin, nullptr);
        QStringList shown;
        // The rows are read in display order, so this checks the order of the bin as well as its
        // texts.
        for (int row = 0; row < bin->count(); ++row)
            shown << bin->item(row)->text();
        EXPECT_EQ(shown, QStringList({ "Verse Drums", "Chorus Keys" }));
        EXPECT_EQ(w.patternDisplayName(QStringLiteral("library_pattern_2")), "Chorus Keys");
    }
}

TEST(ProjectApply, TheMixerReadsTheWindowsTrackKinds)
{
    MainWindow w;
    w.applyProjectState(morvellan::ProjectState());
    MixerView* mixer = w.mixerViewWidget;
    ASSERT_NE(mixer, nullptr);
    // The addresses are compared: the mixer has to read the timeline's own tree, not a copy. That
    // is why the changes made to the tree below show in the mixer without another apply.
    EXPECT_EQ(mixer->trackTree(), &w.timeline->tree);
    // Track 2 inside folder 1: a send from the folder into its child would feed back.
    w.timeline->tree.setKind(1, TrackTree::Folder);
    // The parent is written straight into the table, so the order has to be rebuilt by hand
    // afterwards.
    w.timeline->tree.parents[2] = 1;
    w.timeline->tree.rebuildOrder();
    QString reason;
    // Mind the return value: true means the send is allowed. When it is blocked the call returns
    // false and puts the cause in reason.
    EXPECT_FALSE(mixer->sendBlockReason(1, 2, &reason));
    EXPECT_EQ(reason, "would feed back into itself");
    // Track 3 lies outside the folder, so the same folder may send to it. Once its kind changes to
    // a take lane, the very same send is refused for a different cause.
    EXPECT_TRUE(mixer->sendBlockReason(1, 3, &reason)) << reason.toStdString();
    w.timeline->tree.setKind(3, TrackTree::TakeLane);
    EXPECT_FALSE(mixer->sendBlockReason(1, 3, &reason));
    EXPECT_EQ(reason, "a take lane is not a mixer channel");
}

TEST(ProjectApply, AnUnlockedPatternGrowsToWholeBarsOverItsNotes)
{
    struct Case {
        int num, den, steps;
        double lastNoteEnd;
        bool locked;
        int grownSteps;
        double grownBeats, grownSeconds;
    };
    // Growth goes up to whole bars over the last note. In 3/4 a bar is 12 steps, and notes ending
    // at 30 need 2.5 bars, so 3 bars: 36 steps, 9 beats. Time per step stays the same, so 2.0 s
    // for 16 steps becomes 2.0 * 36 / 16 = 4.5 s. The 8-step pattern without notes rises to 16
    // steps and doubles to 4.0 s.
    const Case cases[] = {
        { 3, 4, 16, 30.0, false, 36, 9.0, 2.0 * 36 / 16 },     // 12 steps a bar
        { 4, 4, 16, 30.0, false, 32, 8.0, 4.0 },
        { 4, 4, 16, 30.0, true, 16, 4.0, 2.0 },                // locked: as saved
        { 4, 4, 16, 12.0, false, 16, 4.0, 2.0 },               // fits already
        { 4, 4, 8, 0.0, false, 16, 4.0, 4.0 },                 // never below a new pattern
        { 6, 8, 12, 13.0, false, 24, 6.0, 4.0 },               // 6/8: 12 steps a bar
        { 4, 4, 16, 9000.0, false, 4096, 1024.0, 2.0 * 256 },  // at most 4096 steps
    };
    for (const Case& c : cases) {
        morvellan::PatternState p = pattern(QStringLiteral("p_1"), QStringLiteral("P"), c.steps, c.lastNoteEnd);
        p.patternLengthLocked = c.locked;
        const morvellan::PatternInfo info = projectlive::patternForWindow(p, c.num, c.den);
        EXPECT_EQ(info.steps, c.grownSteps) << c.num << "/" << c.den << " " << c.lastNoteEnd;
        EXPECT_DOUBLE_EQ(info.beats, c.grownBeats) << c.num << "/" << c.den << " " << c.lastNoteEnd;
        EXPECT_DOUBLE_EQ(info.durationSeconds, c.grownSeconds) << c.num << "/" << c.den << " " << c.lastNoteEnd;
    }
    // Through the window, in the song's metre.
    morvellan::ProjectState s;
    // Only the numerator is set; over the default 4 it gives bars of 12 steps, so the 16-step
    // pattern grows to 36 as in the first case above. In 4/4 it would have been 32.
    s.metadata.timeSignatureNumerator = 3;
    s.patterns = { pattern(QStringLiteral("p_1"), QStringLiteral("P"), 16, 30.0) };
    MainWindow w;
    w.applyProjectState(s);
    EXPECT_EQ(w.patterns.at(QStringLiteral("p_1")).steps, 36);
    // The grown length is written too: opening and saving a song can lengthen a pattern that is
    // not locked.
    EXPECT_EQ(w.buildProjectState().patterns[0].patternSteps, 36);
}

TEST(ProjectApply, SongKeyBarStepsAndTheMasterPitchNotice)
{
    struct Key {
        int root, scale, wantRoot, wantScale;
    };
    // The root wraps round in twelves, also below zero: -13 and -1 both give 11, and 14 gives 2.
    // The scale does not wrap and is not moved to the nearest limit: 12 is kept, while 13 and -1
    // both fall back to 0.
    for (const Key k : { Key { -13, 13, 11, 0 }, Key { -1, 1, 11, 1 }, Key { 14, 12, 2, 12 }, Key { 0, -1, 0, 0 } })
        EXPECT_EQ(projectlive::normalizeSongKey(k.root, k.scale), (projectlive::SongKey { k.wantRoot, k.wantScale }))
            << k.root << " " << k.scale;

    struct Bar {
        int num, den, steps;
    };
    // A bar has 16 * num / den steps: 7/8 gives 14 and 5/16 gives 5. For 1/32 that would be half a
    // step, so the result is held to at least 1.
    for (const Bar b : { Bar { 4, 4, 16 }, Bar { 3, 4, 12 }, Bar { 6, 8, 12 }, Bar { 7, 8, 14 }, Bar { 5, 16, 5 },
                         Bar { 1, 32, 1 } })
        EXPECT_EQ(projectlive::stepsPerBar(b.num, b.den), b.steps) << b.num << "/" << b.den;

    const QString cleared = QStringLiteral(" cents). It has been cleared - use Transpose on an instrument's window instead.");
    const QString head = QStringLiteral("This project used the retired global Master Pitch (");
    struct Pitch {
        int cents;
        QString text;
    };
    // The notice shows the pitch held to 1200 cents, so 2500 reads "+1200". Positive values carry
    // their sign, and 0 gives an empty text, meaning there is nothing to say.
    for (const Pitch& p : { Pitch { 2500, head + "+1200" + cleared }, Pitch { 1200, head + "+1200" + cleared },
                            Pitch { -50, head + "-50" + cleared }, Pitch { 0, QString() } }) {
        EXPECT_EQ(projectlive::masterPitchNotice(p.cents), p.text) << p.cents;
        MainWindow w;
        morvellan::ProjectState s;
        s.metadata.masterPitchCents = p.cents;
        // The key lies out of range in these cases as well, so they also show that the window
        // normalises it while applying: -13 becomes 11 and scale 13 becomes 0.
        s.metadata.scaleRoot = -13;
        s.metadata.scaleIndex = 13;
        w.applyProjectState(s);
        EXPECT_EQ(w.statusText, p.text) << p.cents;
        EXPECT_EQ(w.songKeyRoot, 11);
        EXPECT_EQ(w.songKeyMode, 0);
        // The pitch is written as 0 whatever the file held, so a song that has been saved once
        // opens without the notice.
        EXPECT_EQ(w.buildProjectState().metadata.masterPitchCents, 0);
    }
}

TEST(ProjectApply, ClipEffectsAreRestoredAndSaved)
{
    const QString comp = QStringLiteral("/opt/fx/Comp.vst3");
    const QString gone = QStringLiteral("/opt/fx/Gone.vst3");
    morvellan::ProjectState song = smallSong();
    // Kick: a loading compressor (bypassed) then one that is not installed; Snare: none.
    song.tracks[0].clips[0].effects = { clipEffect(31, comp, QStringLiteral("Squash"), 0, true),
                                        clipEffect(32, gone, QStringLiteral("Gone"), 1, false) };

    auto loader = [&](MainWindow& w, QStringList& asked) {
        w.projectPluginLoader = [&w, &asked, comp](const morvellan::PluginState& p, QList<int>*) {
            asked << p.role + QLatin1Char(' ') + QString::number(p.mixerChannel);
            return p.path == comp ? 500 + int(asked.size()) : -1;
        };
    };

    MainWindow w;
    QStringList asked;
    loader(w, asked);
    w.applyProjectState(song);
    // Both effects are asked for, the missing one included. The channel is -1 because a clip's
    // effect sits on no mixer strip.
    EXPECT_EQ(asked, (QStringList { "clipEffect -1", "clipEffect -1" }));
    const auto kick = std::find_if(w.timeline->clips.begin(), w.timeline->clips.end(),
                                   [](const morvellan::ClipData* c) { return c->name == "Kick"; });
    ASSERT_NE(kick, w.timeline->clips.end());
    // Only the effect that loaded joins the clip's live chain. The record of the other has to be
    // kept elsewhere, since the build below must still write it.
    ASSERT_EQ((*kick)->clipEffects.size(), 1);
    const morvellan::ClipEffectEntry live = (*kick)->clipEffects[0];
    EXPECT_EQ(live.name, "Squash");
    EXPECT_TRUE(live.bypassed);
    EXPECT_TRUE(w.isHiddenPluginId(live.instanceId));

    // Both effects are written: the live one as restored, the missing one unchanged.
    const morvellan::ProjectState built = w.buildProjectState();
    // There is no real plug-in behind the live id to ask for its state, so the chunk is expected
    // back as it stood in the file.
    EXPECT_EQ(json(built), json(song));

    // Again through a second window.
    MainWindow other;
    QStringList otherAsked;
    loader(other, otherAsked);
    other.applyProjectState(morvellan::ProjectState::fromJson(built.toJson()));
    EXPECT_EQ(json(other.buildProjectState()), json(song));

    // The chain's own edits reach the file.
    w.setClipEffects((*kick)->id, { { live.instanceId, QStringLiteral("Glue"), false } });
    const morvellan::ProjectState edited = w.buildProjectState();
    const QList<morvellan::PluginState>& fx = edited.tracks[0].clips[0].effects;
    ASSERT_EQ(fx.size(), 2);
    EXPECT_EQ(fx[0].name, "Glue");
    EXPECT_FALSE(fx[0].bypassed);
    // The name and the bypass follow the edit, while the state stays with the instance: the chunk
    // still carries the old name.
    EXPECT_EQ(fx[0].stateChunk, QByteArray("state of Squash"));
    EXPECT_EQ(fx[1], song.tracks[0].clips[0].effects[1]);
}

namespace {

/** An extension host that listens to the track hooks and keeps what they said. */
class TrackHookListener : public Scripts::Extensions
{
public:
    // The listener registers itself as the one extension host, so it hears hooks exactly as long
    // as it is in scope. The destructor sets the host to none and does not bring back an earlier
    // one.
    TrackHookListener() { Scripts::setExtensions(this); }
    ~TrackHookListener() override { Scripts::setExtensions(nullptr); }
    // One bit for each kind of hook: bits 10 and 11 ask for two kinds, and the test below sees
    // trackAdded and trackRemoved.
    uint32_t hookMask() const override { return (1u << 10) | (1u << 11); }
    // Turns a hook into a short text such as "trackRemoved 39/16", the row's index and then the
    // track count the payload gives, so a test can compare order and values at once.
    void runHook(int kind, const QVariantMap& payload) override
    {
        calls << QStringLiteral("%1 %2/%3")
                     .arg(Scripts::hookName(kind))
                     .arg(payload.value(QStringLiteral("index")).toInt())
                     .arg(payload.value(QStringLiteral("count")).toInt());
    }
    void setProjectBridge(Scripts::ProjectBridge*) override {}
    QList<Scripts::MenuEntry> menuEntriesFor(const QString&, const QString&) const override { return {}; }
    QStringList calls;
};

} // namespace

TEST(ProjectApply, ClearingFortyTracksSaysEachRemovedTrack)
{
    MainWindow w;
    w.headless = true;
    morvellan::ProjectState big;
    big.metadata.activeTrackCount = 40;
    w.applyProjectState(big);
    ASSERT_EQ(w.timeline->trackCount(), 40);

    // Created after the forty rows are in place, so their own trackAdded hooks are not in the
    // list.
    TrackHookListener listener;
    ASSERT_TRUE(Actions::trigger(QStringLiteral("file.new")));
    // From 40 rows down to 16 makes 24 removals, announced from the last row downwards, 39 to 16.
    // The count already reads 16 in the first of them: it is the count after the whole change, not
    // after that one row.
    ASSERT_EQ(listener.calls.size(), 24);
    EXPECT_EQ(listener.calls.first(), "trackRemoved 39/16");
    EXPECT_EQ(listener.calls.last(), "trackRemoved 16/16");
    EXPECT_EQ(w.timeline->trackCount(), 16);

    // The next song's rows come back as added tracks.
    listener.calls.clear();
    morvellan::ProjectState eighteen;
    eighteen.metadata.activeTrackCount = 18;
    w.applyProjectState(eighteen);
    // Added rows differ from removed ones: they come in rising order, and the count grows with
    // each, 17 and then 18.
    EXPECT_EQ(listener.calls, (QStringList { "trackAdded 16/17", "trackAdded 17/18" }));
}

TEST(ProjectApply, ANewProjectMidRestoreLoadsNothingMore)
{
    // The test reads the recorded lines further down, so the log is opened before anything can
    // write to it.
    blackbox::open();
    MainWindow w;
    w.headless = true;
    w.backgroundRestoreAllowed = true; // across passes, as an opening project
    QList<qint64> passes;
    // The passes are only noted, never run by a timer. The test calls continueAsyncPluginRestore()
    // itself and can stop the restore at an exact point.
    w.scheduleRestoreStep = [&](int, qint64 job) { passes << job; };
    QStringList loaded;
    w.projectPluginLoader = [&](const morvellan::PluginState& p, QList<int>*) {
        loaded << p.name;
        return 300 + p.refId;
    };
    morvellan::ProjectState s;
    for (int i = 1; i <= 3; ++i) {
        morvellan::PluginState p;
        p.refId = i;
        p.path = QStringLiteral("/opt/fx/Fx%1.vst3").arg(i);
        p.name = QStringLiteral("Fx%1").arg(i);
        p.mixerChannel = i;
        s.plugins << p;
    }
    w.applyProjectState(s);
    ASSERT_TRUE(w.pendingRestore);
    const std::uint64_t generation = w.pendingRestore->generation;
    w.continueAsyncPluginRestore(passes.last());
    // One of the three plug-ins is loaded and two are waiting, which is the state the new project
    // has to interrupt.
    ASSERT_EQ(loaded, QStringList { "Fx1" });

    // Kept from before the new project, to play a pass that was already on its way when the job
    // was cancelled.
    const qint64 posted = passes.last();
    ASSERT_TRUE(w.pluginIdMap && w.pluginIdMap->value(1) == 301);
    ASSERT_TRUE(Actions::trigger(QStringLiteral("file.new")));
    EXPECT_FALSE(w.pendingRestore);
    EXPECT_TRUE(!w.pluginIdMap || w.pluginIdMap->isEmpty()) << "what it had loaded went with it";
    // Each load has its own number. Raising it here marks everything the earlier load had started
    // as out of date.
    EXPECT_GT(w.loadGeneration, generation);
    const std::vector<std::string> lines = blackbox::lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "plugin restore cancelled"), lines.end());
    // The passes still posted find no job.
    w.continueAsyncPluginRestore(posted);
    // The next id is tried too: with no job pending, neither number may load anything.
    w.continueAsyncPluginRestore(posted + 1);
    EXPECT_EQ(loaded, QStringList { "Fx1" });

    // A job of an older load is dropped even under its own id.
    w.applyProjectState(s);
    ASSERT_TRUE(w.pendingRestore);
    // The job id still matches and only the generation is one too old, so this pass can be refused
    // on the generation alone. Checking the id by itself would let it load.
    w.pendingRestore->generation = w.loadGeneration - 1;
    w.continueAsyncPluginRestore(w.pendingRestore->jobId);
    EXPECT_EQ(loaded, QStringList { "Fx1" });
}

namespace {

// Gives an empty object if the file cannot be opened or does not hold a JSON object. Callers must
// check for that, or they would go on to test an empty project.
QJsonObject readFixture(const QString& name)
{
    QFile f(QStringLiteral(PROJECT_FIXTURE_DIR "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

TEST(ProjectApply, TheCheckedInProjectsComeBackAsTheyAre)
{
    struct Case {
        const char* file;
        int rows, loads;
    };
    for (const Case c : { Case { "empty-song.morvellan", 16, 0 }, Case { "forty-tracks.morvellan", 40, 0 },
                          Case { "ten-plugins.morvellan", 16, 10 } }) {
        const QJsonObject file = readFixture(QString::fromLatin1(c.file));
        ASSERT_FALSE(file.isEmpty()) << c.file;
        QJsonObject written = file;
        // The second pass starts from the output of the first, and both are compared with the file
        // itself, so a small change that adds up from one save to the next also fails.
        for (int pass = 0; pass < 2; ++pass) { // and again from what the first window wrote
            MainWindow w;
            w.headless = true;
            int loads = 0;
            QList<morvellan::PluginState> live; // stand-ins that keep the records they were loaded from
            // The loader keeps each record it is given, and the capture below hands the same
            // records to the build as the live plug-ins' state. Without that pair the build would
            // have no plug-ins to write, and the project with ten of them could not come back
            // whole.
            w.projectPluginLoader = [&loads, &live](const morvellan::PluginState& p, QList<int>*) {
                ++loads;
                live << p;
                return p.refId; // live ids equal to the saved ones
            };
            w.livePluginCapture = [&live](QList<morvellan::PluginState>& out) { out += live; };
            w.applyProjectState(morvellan::ProjectState::fromJson(written));
            EXPECT_EQ(w.timeline->trackCount(), c.rows) << c.file;
            EXPECT_EQ(loads, c.loads) << c.file;
            written = w.buildProjectState().toJson();
            // Compared as text, so a failure prints both versions. Qt keeps the keys of an object
            // sorted, so the order in which fields were written makes no difference.
            EXPECT_EQ(QJsonDocument(written).toJson().toStdString(), QJsonDocument(file).toJson().toStdString())
                << c.file << " pass " << pass;
            if (QLatin1String(c.file) == QLatin1String("forty-tracks.morvellan")) {
                EXPECT_EQ(w.timeline->tree.parent(3), 0);
                EXPECT_EQ(w.timeline->tree.parent(12), 10);
                const bool comped = std::any_of(w.timeline->clips.begin(), w.timeline->clips.end(),
                                                [&](const morvellan::ClipData* clip) {
                                                    return clip->trackIndex == 20 && w.timeline->isCompClip(clip);
                                                });
                EXPECT_TRUE(comped) << "the comp track shows its takes";
                // The output for the next pass has already been taken, so replacing the song here
                // does not touch it. Row 20 is gone in the empty song, and its comp segments must
                // go with it instead of waiting for a later song that has such a row.
                w.applyProjectState(morvellan::ProjectState());
                EXPECT_TRUE(w.timeline->compSegments(20).isEmpty()) << "the next song has no comps";
            }
        }
    }
}

namespace {

// A negative order stands for a plug-in whose window was closed, so tabOpen follows from it. The
// mixer channel repeats refId, which gives each plug-in a channel of its own.
morvellan::PluginState openTab(int refId, int order, bool active)
{
    morvellan::PluginState p;
    p.refId = refId;
    p.path = QStringLiteral("/opt/fx/Tab%1.vst3").arg(refId);
    p.name = QStringLiteral("Tab %1").arg(refId);
    p.mixerChannel = refId;
    p.tabOpen = order >= 0;
    p.tabOrder = order;
    p.tabActive = active;
    return p;
}

} // namespace

TEST(ProjectApply, TheSavedEditorWindowsOpenAgainOneAfterTheOther)
{
    MainWindow w;
    w.resize(1200, 800);
    w.show();
    w.backgroundRestoreAllowed = true;
    // Live ids are 700 + refId, so they differ from the saved ones and the test can see which of
    // the two is used. Plug-in 5 returns -1 and fails.
    w.projectPluginLoader = [](const morvellan::PluginState& p, QList<int>*) { return p.refId == 5 ? -1 : 700 + p.refId; };
    struct Opened {
        std::int32_t id;
        QString text;
        int done, total;
    };
    QList<Opened> opened;
    // Takes the place of opening a real editor. It reads the overlay at the moment of each
    // request, because text and progress have moved on by the time the test could look.
    w.pluginController()->editorOpener = [&](std::int32_t id, const QString&) {
        const ProjectLoadOverlay* overlay = w.projectLoadOverlay();
        opened.append({ id, overlay->text(), overlay->done(), overlay->total() });
        if (opened.size() == 1)
            EXPECT_TRUE(w.grab().save(QStringLiteral(UI_ARTEFACT_DIR "/reopen-windows-1of3.png")));
    };
    // The names are stored under live ids in a table shared beyond this window. They have to be
    // there before the windows open, and they are removed at the end so later tests do not find
    // them.
    for (int id : { 701, 702, 703 })
        pluginui::instanceNames().insert(id, QStringLiteral("Synth %1").arg(id - 700));

    morvellan::ProjectState s;
    // Tab order 2, 0, 1; plug-in 4 had no window; plug-in 5 does not load.
    s.plugins = { openTab(1, 2, false), openTab(2, 0, false), openTab(3, 1, true), openTab(4, -1, false),
                  openTab(5, 3, false) };
    w.projectModified = false;
    w.applyProjectState(s);
    // Restoring and reopening run through the event loop, so the test waits for both: no job left
    // and three windows asked for.
    ASSERT_TRUE(waitFor([&] { return !w.pendingRestore && opened.size() == 3; }));
    // The saved tab order decides, not the order in the file: plug-in 2 has order 0, plug-in 3 has
    // 1 and plug-in 1 has 2. The active tab does not jump the queue.
    EXPECT_EQ(opened[0].id, 702);
    EXPECT_EQ(opened[1].id, 703);
    EXPECT_EQ(opened[2].id, 701);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(opened[i].text, QStringLiteral("Opening Synth %1's window").arg(opened[i].id - 700));
        // The progress counts windows already opened, so the first request shows 0 of 3. The total
        // leaves out plug-in 4, which had no window, and plug-in 5, which did not load.
        EXPECT_EQ(opened[i].done, i);
        EXPECT_EQ(opened[i].total, 3);
    }
    // Plug-in windows take no input while they open; afterwards they do, the overlay goes,
    // and finishing the restore left a clean project clean.
    EXPECT_TRUE(waitFor([&] { return !w.windowReopen.reopening; }));
    EXPECT_TRUE(waitFor([&] { return w.projectLoadOverlay()->isHidden(); }));
    EXPECT_FALSE(w.projectModified);
    for (int id : { 701, 702, 703 })
        pluginui::instanceNames().remove(id);
}

TEST(ProjectApply, TheRestoreOverlayPartWay)
{
    MainWindow w;
    w.resize(1700, 920);
    w.show();
    w.backgroundRestoreAllowed = true;
    QList<qint64> passes;
    // Nothing is run by a timer here, so the restore stands still after the chosen number of
    // passes and the overlay can be checked and pictured.
    w.scheduleRestoreStep = [&](int, qint64 job) { passes << job; };
    w.projectPluginLoader = [](const morvellan::PluginState& p, QList<int>*) { return 800 + p.refId; };
    morvellan::ProjectState s = smallSong();
    for (int i = 1; i <= 10; ++i) {
        morvellan::PluginState p = openTab(i, -1, false);
        p.name = QStringLiteral("Plug-in %1").arg(i);
        s.plugins << p;
    }
    w.applyProjectState(s);
    for (int i = 0; i < 4; ++i) // three loaded, the fourth announced
        w.continueAsyncPluginRestore(passes.last());
    const ProjectLoadOverlay* overlay = w.projectLoadOverlay();
    EXPECT_FALSE(overlay->isHidden());
    // The count covers finished plug-ins only, while the text already names the one about to load;
    // hence 3 done beside "Plug-in 4".
    EXPECT_EQ(overlay->done(), 3);
    EXPECT_EQ(overlay->total(), 10);
    EXPECT_EQ(overlay->text(), "Plug-in 4");
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QStringLiteral(UI_ARTEFACT_DIR "/restore-overlay-3of10.png")));
}

TEST(ProjectApply, PlaceholdersResolveOnceTheRestoreEnds)
{
    MainWindow w;
    w.headless = true;
    w.backgroundRestoreAllowed = true;
    QList<qint64> passes;
    w.scheduleRestoreStep = [&](int, qint64 job) { passes << job; };
    // Live ids are 900 plus the slot, so A, B and C become 900, 901 and 902, and "Gone" fails.
    w.projectPluginLoader = [](const morvellan::PluginState& p, QList<int>*) {
        return p.name == "Gone" ? -1 : 900 + p.slotIndex;
    };
    auto record = [](int refId, int slot, const char* name) {
        morvellan::PluginState p;
        p.refId = refId;
        p.path = QStringLiteral("/opt/fx/%1.vst3").arg(QLatin1String(name));
        p.name = QString::fromLatin1(name);
        p.mixerChannel = 0;
        p.slotIndex = slot;
        return p;
    };
    morvellan::ProjectState s;
    s.plugins = { record(7, 0, "A"), record(7, 1, "B"), record(9, 2, "C"), record(11, 3, "Gone") };
    w.applyProjectState(s);
    // Ids 7, 7, 9 give two placeholders, one after the other.
    EXPECT_EQ(w.pluginIdMap->value(7), 1980000000);
    EXPECT_EQ(w.pluginIdMap->value(9), 1980000001);
    EXPECT_EQ(w.pluginIdMap->value(11), 1980000002);
    EXPECT_EQ(pluginrestore::resolvePlaceholder(1980000001), 1980000001) << "not before the restore ends";
    // Four plug-ins need only a few passes. The limit makes a restore that never finishes fail at
    // the check below instead of hanging the test.
    for (int i = 0; i < 6 && w.pendingRestore; ++i)
        w.continueAsyncPluginRestore(passes.last());
    ASSERT_FALSE(w.pendingRestore);
    // This placeholder stood for saved id 9, which is plug-in C in slot 2, so it now leads to 900
    // + 2.
    EXPECT_EQ(pluginrestore::resolvePlaceholder(1980000001), 902);
    EXPECT_EQ(pluginrestore::resolvePlaceholder(1980000003), 1980000003); // never handed out
    EXPECT_EQ(pluginrestore::resolvePlaceholder(1980000002), 1900000000); // the one that did not load
    // A number that is no placeholder comes back unchanged, so callers can pass any id through.
    EXPECT_EQ(pluginrestore::resolvePlaceholder(42), 42);

    // A new project: no table, and the next plug-in that does not load is 1,900,000,000 again.
    w.applyProjectState(morvellan::ProjectState());
    EXPECT_EQ(pluginrestore::resolvePlaceholder(1980000001), 1980000001);
    // Without background work the restore finishes inside applyProjectState(), so the map holds
    // the final id as soon as the call returns.
    w.backgroundRestoreAllowed = false;
    morvellan::ProjectState gone;
    gone.plugins = { record(5, 0, "Gone") };
    w.applyProjectState(gone);
    // The ids for plug-ins that did not load start again with each project; carrying on from the
    // last song would have given 1900000001.
    EXPECT_EQ(w.pluginIdMap->value(5), 1900000000);
}

TEST(ProjectApply, APatternTakesTheInstrumentItsClipsPlay)
{
    morvellan::ProjectState s;
    morvellan::PatternState p = pattern(QStringLiteral("p_1"), QStringLiteral("Riff"), 16, 4.0);
    // The second note is a copy of the first. The two then differ only in their instrument, which
    // separates "names another" from "names none".
    p.midiNotes.append(p.midiNotes[0]);
    p.midiNotes[0].pluginId = 5; // names another instrument
    p.midiNotes[1].pluginId = 0; // names none: stays
    morvellan::MidiCcPoint sw, cc;
    sw.param = -2; // a switch event keeps its own
    sw.pluginId = 5;
    cc.param = 7;
    cc.pluginId = 5;
    p.midiEvents = { sw, cc };
    morvellan::PatternState alone = pattern(QStringLiteral("p_2"), QStringLiteral("Alone"), 16, 0.0);
    alone.pluginId = 3;
    s.patterns = { p, alone };
    morvellan::TrackState t = track(0, QStringLiteral("Keys"));
    morvellan::ClipState played = clip(1, 0, 0.0, 2.0, QStringLiteral("Riff"));
    played.kind = QStringLiteral("pattern");
    played.patternId = QStringLiteral("p_1");
    played.pluginId = 9;
    // A second clip plays the same pattern with another instrument, so the two disagree and the
    // rule for choosing between them is put to use.
    morvellan::ClipState later = played;
    later.clipId = 2;
    later.pluginId = 4; // the first clip decides
    t.clips = { played, later };
    s.tracks = { t };

    projectlive::bindPatternsToInstruments(s);
    const morvellan::PatternState& bound = s.patterns[0];
    // The pattern takes instrument 9 from the first clip, and the parts that named 5 follow: the
    // note and the controller event move to 9. The note with 0 and the switch event are left as
    // they were.
    EXPECT_EQ(bound.pluginId, 9);
    EXPECT_EQ(bound.midiNotes[0].pluginId, 9);
    EXPECT_EQ(bound.midiNotes[1].pluginId, 0);
    EXPECT_EQ(bound.midiEvents[0].pluginId, 5);
    EXPECT_EQ(bound.midiEvents[1].pluginId, 9);
    EXPECT_EQ(s.patterns[1].pluginId, 3) << "a pattern no clip plays keeps its own";

    // Through an arrangement's tracks too.
    morvellan::ProjectState other;
    // This song has no tracks of its own; the clips sit only in the arrangement. Looking at the
    // song's tracks alone would leave the pattern without its instrument.
    other.patterns = { pattern(QStringLiteral("p_1"), QStringLiteral("Riff"), 16, 0.0) };
    morvellan::ArrangementState arrangement;
    arrangement.tracks = { t };
    other.arrangements = { arrangement };
    projectlive::bindPatternsToInstruments(other);
    EXPECT_EQ(other.patterns[0].pluginId, 9);
}

TEST(ProjectApply, TheColourCursorFollowsTheLongestUnusedRunOfTheWalk)
{
    // The walk takes the even colours first and then the odd ones: places 0 to 23 hold 0, 2, ..,
    // 46 and places 24 to 47 hold 1, 3, .., 47.
    const QList<int> walk = projectlive::paletteWalkOrder(48);
    ASSERT_EQ(walk.size(), 48);
    EXPECT_EQ(walk.mid(0, 3), (QList<int> { 0, 2, 4 }));
    EXPECT_EQ(walk[23], 46);
    EXPECT_EQ(walk[24], 1);
    EXPECT_EQ(walk.last(), 47);

    // The cursor is the used colour with the longest run of unused ones after it, counted along
    // the walk and round its end. For { 1, 47 }, colour 1 is at place 24 and 47 at place 47: 22
    // unused follow the first, while the second wraps to places 0 to 23 and has 24, so 47 wins.
    struct Case {
        QList<int> used;
        int cursor;
    };
    const Case cases[] = {
        { {}, -1 },            // nothing used: no cursor
        { { 4 }, 4 },          // one used colour
        { { 0, 2 }, 2 },       // 2 is followed by 46 unused, 0 by none
        { { 0, 4 }, 4 },       // 0 then one unused; 4 then 45
        { { 0, 1 }, 0 },       // runs of 23 and 23: the earlier wins
        { { 46, 47 }, 46 },    // runs of 23 each: the earlier on the walk wins
        { { 1, 47 }, 47 },     // 47's run wraps round: 0, 2, .., 46
    };
    for (const Case& c : cases) {
        // The flags are indexed by colour, not by place on the walk; colourCursorFor() has to
        // translate between the two.
        QList<bool> used(48, false);
        for (int i : c.used)
            used[i] = true;
        EXPECT_EQ(projectlive::colourCursorFor(used), c.cursor) << c.used.size();
    }
}
