// What a deleted track leaves behind in the rest of the window: step lanes and
// pads that played into it, automation lanes of other plug-ins on its row,
// clips frozen from it and the stored arrangements' content on it; each goes
// direct or out while the delete holds and comes back as it was on undo.
#include "ui/mainwindow/MainWindow.h"

#include "model/ClipData.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/mainwindow/patterns/Arrangements.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineRows.h"
#include "ui/timeline/TimelineView.h"

#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

using morvellan::ClipData;

// Counted from 0, so the status text calls it "Track 4".
constexpr int kTaken = 3;

// The lanes differ only in their channel, so a test can tell them apart by that number alone.
morvellan::PatternStepLane stepLane(int channel)
{
    morvellan::PatternStepLane lane;
    lane.assetPath = QStringLiteral("/tmp/kick.wav");
    lane.mixerChannel = channel;
    return lane;
}

/** The references into track 3 and the ones beside them that must stay as they are. */
struct Refs {
    QList<int> libraryChannels;
    QList<int> clipChannels;
    // -1 means direct, with no track in between.
    int padOutput = -1;
    int otherPadOutput = -1;
    int pluginLaneParent = 0;
    QColor pluginLaneColour;
    // The lane's position in the view's list, not its id; it stays -1 if the lane is not found.
    int pluginLanePlace = -1;
    int frozenFrom = -1;
    QList<int> liveClipTracks;
    // Taken from the live arrangement's clip on track 1, which stays but was frozen from the taken
    // track.
    int liveFrozenFrom = -1;
    int liveLanes = 0;
    QList<int> liveComps;
    QList<int> storedClipTracks;
    int storedLanes = 0;
    // The comparison covers every field, so a field added here is checked in all rounds as soon as
    // `read` fills it.
    bool operator==(const Refs&) const = default;
};

} // namespace

// Each kind of reference is set up twice where possible, once into the taken track and once beside
// it. A snapshot before the delete, after it and after each undo and redo shows what changed and
// that the neighbours did not.
TEST(WindowTrackRefs, TakenTrackReferencesGoDirectOrOutAndComeBackWithUndo)
{
    MainWindow w;
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view && view->tree.count() > 4);
    PadSamplerPanel pads;
    ASSERT_GE(pads.padSlots().size(), 2);
    // The window only borrows the panel. `pads` is declared after `w` and so is destroyed before
    // it, which is why the pointer is taken back at the end.
    w.padSamplerPanel = &pads;
    pads.setPadOutput(0, kTaken);
    pads.setPadOutput(1, 2);

    // A library pattern with two step lanes, one into the taken track, and a clip playing it.
    morvellan::PatternInfo info;
    info.stepLanes = { stepLane(kTaken), stepLane(2) };
    w.patterns[QStringLiteral("pat-steps")] = info;
    ClipData pattern;
    pattern.kind = QStringLiteral("pattern");
    pattern.patternId = QStringLiteral("pat-steps");
    pattern.trackIndex = 1;
    pattern.clipLengthSeconds = 2.0;
    // The clip carries step lanes of its own beside the library pattern's, so the delete has to
    // change both places.
    pattern.stepLanes = { stepLane(kTaken), stepLane(2) };
    ClipItem* patternItem = view->createClipFromData(pattern, false);
    ASSERT_TRUE(patternItem && patternItem->clip);
    ClipData frozen;
    frozen.kind = QStringLiteral("audio");
    frozen.trackIndex = 2;
    frozen.timelinePositionSeconds = 4.0;
    frozen.clipLengthSeconds = 1.0;
    // The clip itself lies on track 2 and survives the delete; only its note of where it was
    // frozen from points at the taken track.
    frozen.freezeOfTrack = kTaken;
    ClipItem* frozenItem = view->createClipFromData(frozen, false);
    ASSERT_TRUE(frozenItem && frozenItem->clip);

    // A lane of a plug-in that stays (it is on no taken strip) sitting on the taken row, after another lane.
    Automation::Lane volume;
    volume.target.kind = Automation::TrackVolume;
    volume.target.trackIndex = 1;
    volume.parentTrack = 1;
    // With this lane ahead of it, the plug-in's lane is not first in the list, so one put back at
    // the front would be noticed.
    ASSERT_GT(view->addAutomationLane(volume), 0);
    Automation::Lane plugLane;
    plugLane.target.kind = Automation::PluginParam;
    plugLane.target.pluginId = 4242;
    plugLane.target.paramId = 7;
    plugLane.target.trackIndex = kTaken;
    plugLane.parentTrack = kTaken;
    // A colour of its own makes it visible that the lane loses it on the master and gets it back
    // with undo.
    plugLane.color = QColor(10, 200, 30);
    const int plugLaneId = view->addAutomationLane(plugLane);
    ASSERT_GT(plugLaneId, 0);

    // Two stored arrangements: one live, one as records from the file.
    ArrangementEntry live;
    live.id = QStringLiteral("arr-live");
    live.name = QStringLiteral("Live");
    for (int track : { kTaken, 1 }) {
        // The entry holds these clips by pointer and is handed to the window below; the test does
        // not delete them.
        auto* clip = new ClipData;
        clip->kind = QStringLiteral("audio");
        clip->trackIndex = track;
        // The clip on the taken track goes out whole, while the one on track 1 stays and only
        // loses its frozen-from reference.
        clip->freezeOfTrack = track == 1 ? kTaken : -1;
        live.clips.append(clip);
    }
    // A copy of the volume lane under a different id, moved to the taken track so that the delete
    // has to take it out.
    Automation::Lane liveLane = volume;
    liveLane.laneId = 900;
    liveLane.parentTrack = kTaken;
    liveLane.target.trackIndex = kTaken;
    live.lanes = { liveLane };
    // These segments are keyed by track, so the delete has to drop one key and leave the other.
    live.compSegments.insert(kTaken, { { 0.0, 1.0, 4 } });
    live.compSegments.insert(1, { { 0.0, 2.0, 5 } });
    w.insertArrangement(int(w.arrangements.size()), live);
    ArrangementEntry stored;
    stored.id = QStringLiteral("arr-file");
    stored.name = QStringLiteral("File");
    // This entry keeps its content as saved records in lists of their own, which the delete has to
    // go through separately from the live clips.
    stored.storedAsState = true;
    for (int track : { 0, kTaken }) {
        morvellan::ClipState clip;
        clip.trackIndex = track;
        stored.storedClips.append(clip);
    }
    morvellan::AutomationLaneState storedLane;
    storedLane.parentTrack = kTaken;
    stored.storedLanes = { storedLane };
    w.insertArrangement(int(w.arrangements.size()), stored);

    // Looks the entry up by id on each call, so no reference is kept across an insert, delete or
    // undo. The id must be one of the two inserted above.
    auto entry = [&](const QString& id) -> ArrangementEntry& { return w.arrangements[w.arrangementIndex(id)]; };
    // Builds the snapshot from the live objects. It follows the two clip items created above,
    // which works because they lie on tracks 1 and 2 and outlast the delete.
    auto read = [&] {
        Refs r;
        for (const auto& lane : w.patterns[QStringLiteral("pat-steps")].stepLanes)
            r.libraryChannels.append(lane.mixerChannel);
        for (const auto& lane : std::as_const(patternItem->clip->stepLanes))
            r.clipChannels.append(lane.mixerChannel);
        r.padOutput = pads.padSlots()[0].params.outChannel;
        r.otherPadOutput = pads.padSlots()[1].params.outChannel;
        // If the lane were gone, the fields would keep their defaults, a parent of 0 and a place
        // of -1, and the comparison would fail.
        if (const Automation::Lane* lane = view->laneForId(plugLaneId)) {
            r.pluginLaneParent = lane->parentTrack;
            r.pluginLaneColour = lane->color;
            for (int i = 0; i < view->automationLanes.size(); ++i)
                if (view->automationLanes[i].laneId == plugLaneId)
                    r.pluginLanePlace = i;
        }
        r.frozenFrom = frozenItem->clip->freezeOfTrack;
        for (const ClipData* c : std::as_const(entry(QStringLiteral("arr-live")).clips)) {
            r.liveClipTracks.append(c->trackIndex);
            if (c->trackIndex == 1)
                r.liveFrozenFrom = c->freezeOfTrack;
        }
        // Sorted because the snapshot asks which tracks still have clips, not in which order the
        // clips come back.
        std::sort(r.liveClipTracks.begin(), r.liveClipTracks.end());
        r.liveLanes = int(entry(QStringLiteral("arr-live")).lanes.size());
        r.liveComps = entry(QStringLiteral("arr-live")).compSegments.keys();
        std::sort(r.liveComps.begin(), r.liveComps.end());
        for (const auto& c : std::as_const(entry(QStringLiteral("arr-file")).storedClips))
            r.storedClipTracks.append(c.trackIndex);
        std::sort(r.storedClipTracks.begin(), r.storedClipTracks.end());
        r.storedLanes = int(entry(QStringLiteral("arr-file")).storedLanes.size());
        return r;
    };
    const Refs before = read();

    ASSERT_TRUE(deleteWindowTracks(w, { kTaken }));
    // The expected state. The lane's colour is left at its default, which is an invalid colour.
    Refs out;
    out.libraryChannels = { -1, 2 };
    out.clipChannels = { -1, 2 };
    out.padOutput = -1;
    out.otherPadOutput = 2;
    out.pluginLaneParent = TimelineRows::kMasterTrack;
    // The lane changes its parent but keeps its place in the list.
    out.pluginLanePlace = before.pluginLanePlace;
    out.frozenFrom = -1;
    out.liveClipTracks = { 1 };
    out.liveFrozenFrom = -1;
    out.liveLanes = 0;
    out.liveComps = { 1 };
    out.storedClipTracks = { 0 };
    out.storedLanes = 0;
    const Refs taken = read();
    // The single checks come before the comparison of the whole, so that a failure names the
    // field.
    EXPECT_EQ(taken.libraryChannels, out.libraryChannels);
    EXPECT_EQ(taken.clipChannels, out.clipChannels);
    EXPECT_EQ(taken.padOutput, -1);
    EXPECT_EQ(taken.otherPadOutput, 2);
    EXPECT_EQ(taken.pluginLaneParent, TimelineRows::kMasterTrack) << "a staying plug-in's lane moves to the master";
    EXPECT_FALSE(taken.pluginLaneColour.isValid());
    EXPECT_TRUE(taken == out);
    EXPECT_EQ(w.statusText, QStringLiteral("Deleted Track 4")) << "the pads go direct quietly";

    // The second round shows that undo still has everything it needs after a redo has taken the
    // references out again.
    for (int round = 0; round < 2; ++round) {
        w.undoStack->undo();
        const Refs back = read();
        EXPECT_EQ(back.libraryChannels, before.libraryChannels);
        EXPECT_EQ(back.clipChannels, before.clipChannels);
        EXPECT_EQ(back.padOutput, kTaken);
        EXPECT_EQ(back.pluginLaneParent, kTaken);
        EXPECT_EQ(back.pluginLaneColour, QColor(10, 200, 30));
        EXPECT_EQ(back.liveClipTracks, before.liveClipTracks);
        EXPECT_EQ(back.liveFrozenFrom, kTaken);
        EXPECT_TRUE(back == before) << "round " << round;
        w.undoStack->redo();
        EXPECT_TRUE(read() == out) << "round " << round;
    }
    w.undoStack->clear(); // the bundle goes: its arrangement clips are freed
    w.padSamplerPanel = nullptr;
}
