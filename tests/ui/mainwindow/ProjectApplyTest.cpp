// A project into the window and back out: the tracks, strips, clips, song
// settings, markers and lanes a state gives the window are the ones its build
// writes, edits made in the window reach the build, and the rows a project
// needs.

#include "ui/mainwindow/ProjectLive.h"

#include "app/core/ActionRegistry.h"
#include "model/ClipData.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/TrackSlots.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

std::string json(const morvellan::ProjectState& s)
{
    return QJsonDocument(s.toJson()).toJson(QJsonDocument::Indented).toStdString();
}

morvellan::ClipState clip(int id, int track, double at, double length, const QString& name)
{
    morvellan::ClipState c;
    c.clipId = id;
    c.kind = QStringLiteral("audio");
    c.name = name;
    c.trackIndex = track;
    c.timelinePositionSeconds = at;
    c.clipLengthSeconds = length;
    c.sourceSampleOffsetEnd = std::int64_t(length * 44100.0); // as a saved file has it
    return c;
}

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
    s.metadata.activeTrackCount = 20;
    s.metadata.loopEnabled = true;
    s.metadata.loopStartSeconds = 2.0;
    s.metadata.loopEndSeconds = 6.0;
    morvellan::TrackState drums = track(0, QStringLiteral("Drums"));
    drums.trackColorHex = QStringLiteral("#e05a47");
    drums.volumeLevel = 0.8;
    drums.panLevel = -0.25;
    drums.clips = { clip(1, 0, 0.0, 2.0, QStringLiteral("Kick")), clip(2, 0, 4.0, 1.5, QStringLiteral("Snare")) };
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
    morvellan::AutomationLaneState lane;
    lane.laneId = 4;
    lane.name = QStringLiteral("Gain");
    lane.parentTrack = 3;
    lane.trackIndex = 3;
    lane.targetKind = Automation::ClipGain;
    lane.clipUid = 3;
    morvellan::AutomationClipState part;
    part.startSeconds = 1.0;
    part.durationSeconds = 3.0;
    part.sourceClipUid = 3;
    part.points = { { 1.5, 0.25 } };
    lane.clips = { part };
    s.automation = { lane };
    return s;
}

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
    EXPECT_EQ(json(built), json(song));

    // Written and read again, in a second window: still the same.
    MainWindow other;
    other.applyProjectState(morvellan::ProjectState::fromJson(built.toJson()));
    EXPECT_EQ(json(other.buildProjectState()), json(song));
}

TEST(ProjectApply, EditsMadeInTheWindowReachTheBuild)
{
    MainWindow w;
    w.applyProjectState(smallSong());
    w.renameTrack(1, QStringLiteral("Vocals"));
    w.mixerViewWidget->setStripVolume(1, 0.5f);
    w.setProjectTempo(140.0);
    morvellan::ClipData extra;
    extra.kind = QStringLiteral("audio");
    extra.name = QStringLiteral("Take");
    extra.trackIndex = 1;
    extra.timelinePositionSeconds = 8.0;
    extra.clipLengthSeconds = 2.0;
    ASSERT_TRUE(w.timeline->createClipFromData(extra, false));

    const morvellan::ProjectState built = w.buildProjectState();
    EXPECT_EQ(built.metadata.tempo, 140.0);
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
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<int> { 1, 2, 3, 4 }));
}

TEST(ProjectApply, TempoIsHeldToTheSongRange)
{
    struct Case {
        double file, applied;
    };
    for (const Case c : { Case { 5.0, 20.0 }, Case { 2000.0, 999.0 }, Case { 97.5, 97.5 }, Case { 20.0, 20.0 } }) {
        MainWindow w;
        morvellan::ProjectState s;
        s.metadata.tempo = c.file;
        w.applyProjectState(s);
        EXPECT_EQ(w.songTempo, c.applied) << c.file;
        EXPECT_EQ(w.buildProjectState().metadata.tempo, c.applied) << c.file;
    }
}

TEST(ProjectApply, RowsFollowTheTracksAndClipsUpTo128)
{
    struct Case {
        int activeTracks, trackId, clipTrack, rows;
    };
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
            morvellan::TrackState holder = track(0, QStringLiteral("Holder"));
            holder.clips.append(clip(1, c.clipTrack, 1.0, 1.0, QStringLiteral("Far")));
            s.tracks.append(holder);
        }
        EXPECT_EQ(projectlive::rowsFor(s), c.rows) << c.activeTracks << " " << c.trackId << " " << c.clipTrack;
        MainWindow w;
        w.applyProjectState(s);
        EXPECT_EQ(w.timeline->trackCount(), c.rows);
        EXPECT_EQ(headerCount(w), c.rows);
        if (c.clipTrack >= 0) {
            // Never dropped: a clip beyond the last row lands on it.
            ASSERT_EQ(w.timeline->clips.size(), 1);
            EXPECT_EQ(w.timeline->clips[0]->trackIndex, std::min(c.clipTrack, c.rows - 1));
        }
    }
}

TEST(ProjectApply, ASecondProjectReplacesTheFirst)
{
    MainWindow w;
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
    EXPECT_FALSE(w.mixerViewWidget->strips[3].muted);
    EXPECT_TRUE(w.buildProjectState().tracks.isEmpty());
}

TEST(ProjectApply, AnInvalidNestingIsRepairedAndSaid)
{
    morvellan::ProjectState s;
    morvellan::TrackState a = track(0, QStringLiteral("A"));
    a.trackKind = 1;
    a.parentTrack = 1;
    morvellan::TrackState b = track(1, QStringLiteral("B"));
    b.trackKind = 1;
    b.parentTrack = 0; // a loop of parents
    s.tracks = { a, b };
    MainWindow w;
    w.applyProjectState(s);
    EXPECT_EQ(w.statusText, QString::fromLatin1(trackslots::kGroupingRepaired));
    const TrackTree& tree = w.timeline->tree;
    // The chain ends: walking up from either folder reaches the top.
    for (int start : { 0, 1 }) {
        int t = start, steps = 0;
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
        extra.clips = { clip(100 + t, t, t * 0.25, 3.0, QStringLiteral("Clip %1").arg(t)) };
        s.tracks.append(extra);
    }
    MainWindow w;
    w.resize(1700, 920);
    w.applyProjectState(s);
    w.show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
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
    ASSERT_TRUE(Actions::trigger(QStringLiteral("file.new")));
    EXPECT_TRUE(w.timeline->clips.isEmpty());
    EXPECT_EQ(w.timeline->trackCount(), 16);
    EXPECT_EQ(w.songTempo, 120.0);
    EXPECT_EQ(w.timeSigNumerator, 4);
    EXPECT_EQ(w.trackName(0), "Track 1");
    EXPECT_TRUE(w.buildProjectState().tracks.isEmpty());
}
