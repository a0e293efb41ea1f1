// What the view publishes to the engine (automation segments, folder routes,
// VCA sets) read back from the engine, and the view state kept beside it.
#include "TimelineTestSupport.h"

#include "engine/mixer/Automation.h"
#include "engine/mixer/MixerState.h"
#include "ui/timeline/ClipItem.h"

#include <QGraphicsScene>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using tltest::Fixture;

namespace {

// Derives each field from the id with its own offset, so a value copied into the wrong field shows
// up. Lane 5 gets clip 45, plug-in 75, parameter 10, range -5 to 10 and curve type 1.
Automation::Lane lane(int id, int kind, int track, QList<Automation::Clip> clips)
{
    Automation::Lane l;
    l.laneId = id;
    l.target.kind = kind;
    l.target.trackIndex = track;
    l.target.clipUid = 40 + id;
    l.target.pluginId = 70 + id;
    // A plug-in lane names its parameter by id; the engine passes that id on to the back end.
    l.target.paramId = std::uint32_t(5 + id);
    // Plug-in lanes get an index of -1, so the 10 expected for lane 5 in the published row can
    // come only from `paramId`.
    l.target.paramIndex = kind == Automation::PluginParam ? -1 : 5 + id;
    l.target.minimum = -1.0 * id;
    l.target.maximum = 2.0 * id;
    l.curveType = id % 2;
    l.clips = std::move(clips);
    return l;
}

// Point times count from the start of the clip, not from the start of the song.
Automation::Clip clipOf(double start, double length, QList<Automation::Point> pts)
{
    Automation::Clip c;
    c.startSeconds = start;
    c.durationSeconds = length;
    c.points = std::move(pts);
    return c;
}

// A private copy of the mixer's channel records and masks, taken on construction. Each new
// `Routes` shows the state at that moment; an older one does not follow later changes.
struct Routes
{
    std::unique_ptr<engine::MixerChannelRecord[]> records { new engine::MixerChannelRecord[engine::kMaxChannels] };
    std::unique_ptr<engine::ChannelMask[]> masks { new engine::ChannelMask[engine::kMaxChannels] };
    Routes()
    {
        // The copy is made under the mixer's own mutex, so it cannot catch a structure that is
        // half updated.
        std::lock_guard<std::mutex> lock(engine::mixerStateMutex());
        engine::copyMixerStructure(records.get(), masks.get());
    }
};

} // namespace

TEST(TimelineSync, AutomationSegmentsLeaveOutMutedFilteredAndExcludedLanes)
{
    Fixture f;
    // `p1` is later in time than `p2` but comes first in lane 1's list, which lets the test see
    // whether the points are sorted on their way to the engine.
    const Automation::Point p1 { 0.5, 0.25, 0.3, 0, 0.0, 0.0 };
    const Automation::Point p2 { 0.1, 0.75, -0.2, 2, 1.5, -2.5 };
    f.view->automationLanes = {
        lane(1, Automation::TrackVolume, 3, { clipOf(1.0, 4.0, { p1, p2 }), clipOf(6.0, 1.0, {}) }),
        lane(2, Automation::TrackPan, 4, { clipOf(0.0, 2.0, { p1 }) }),         // muted below
        lane(3, Automation::TrackMute, 5, { clipOf(0.0, 2.0, { p1 }) }),        // filtered
        lane(4, Automation::TrackWidth, 6, { clipOf(0.0, 2.0, { p1 }) }),       // excluded
        lane(5, Automation::PluginParam, 7, { clipOf(2.0, 3.0, { p2, p1 }) }),  // resolved to two more ids
    };
    f.view->automationLanes[1].muted = true;
    f.view->automationLaneFilter = [](const Automation::Lane& l) { return l.laneId != 3; };
    f.view->excludedAutomationLaneId = 4;
    // Lane 5 addresses plug-in 75, so the resolver adds 900 and 901. Its segment is then published
    // three times, differing only in the plug-in id.
    f.view->automationTargetResolver = [](int id) { return id == 75 ? QList<int> { 900, 901 } : QList<int> {}; };
    f.view->syncFromModel();

    const engine::AutomationSnapshot* snap = engine::publishedAutomation();
    struct Row { int kind, hold, target, clipId, pluginId, index; double min, max, start, end; int points; };
    // Start and end are song times: lane 1's clip starts at 1.0 and lasts 4.0, so it ends at 5.0;
    // lane 5's runs from 2.0 for 3.0 s. The hold value is 1 because both lanes have an odd id.
    const Row expected[] = {
        { 0, 1, 3, 41, 71, 6, -1.0, 2.0, 1.0, 5.0, 2 },
        { 2, 1, 7, 45, 75, 10, -5.0, 10.0, 2.0, 5.0, 2 },
        { 2, 1, 7, 45, 900, 10, -5.0, 10.0, 2.0, 5.0, 2 },
        { 2, 1, 7, 45, 901, 10, -5.0, 10.0, 2.0, 5.0, 2 },
    };
    // A fatal check, because the loop below indexes the published lanes by the expected count.
    ASSERT_EQ(snap->lanes.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const engine::AutomationLane& got = snap->lanes[i];
        const Row& e = expected[i];
        EXPECT_EQ(got.kind, e.kind) << i;
        EXPECT_EQ(got.holdSteps, e.hold) << i;
        EXPECT_EQ(got.target, e.target) << i;
        EXPECT_EQ(got.clipId, e.clipId) << i;
        EXPECT_EQ(got.pluginId, e.pluginId) << i;
        EXPECT_EQ(got.index, e.index) << i;
        EXPECT_DOUBLE_EQ(got.minValue, e.min) << i;
        EXPECT_DOUBLE_EQ(got.maxValue, e.max) << i;
        EXPECT_DOUBLE_EQ(got.startSeconds, e.start) << i;
        EXPECT_DOUBLE_EQ(got.endSeconds, e.end) << i;
        ASSERT_EQ(int(got.points.size()), e.points) << i;
        // The engine sorts each segment's points by time: p2 (0.1 s) first.
        EXPECT_DOUBLE_EQ(got.points[0].time, 0.1) << i;
        EXPECT_DOUBLE_EQ(got.points[0].value, 0.75) << i;
        EXPECT_DOUBLE_EQ(got.points[0].tension, -0.2) << i;
        EXPECT_EQ(got.points[0].shape, 2) << i;
        EXPECT_DOUBLE_EQ(got.points[0].control1, 1.5) << i;
        EXPECT_DOUBLE_EQ(got.points[0].control2, -2.5) << i;
    }
    // These flags are indexed by track, not by lane id: lane 1 automates the volume of track 3.
    EXPECT_TRUE(snap->volumeLanes[3]);
    EXPECT_FALSE(snap->panLanes[4]) << "muted lane";
    EXPECT_FALSE(snap->muteLanes[5]) << "filtered lane";
    EXPECT_FALSE(snap->widthLanes[6]) << "excluded lane";

    // Unmuting a lane and republishing brings it back; no lanes at all publish an empty snapshot.
    f.view->automationLanes[1].muted = false;
    f.view->syncFromModel();
    // The snapshot is fetched again after each publication instead of reading through the old
    // pointer.
    EXPECT_TRUE(engine::publishedAutomation()->panLanes[4]);
    f.view->automationLanes.clear();
    f.view->syncFromModel();
    EXPECT_TRUE(engine::publishedAutomation()->lanes.empty());
}

TEST(TimelineSync, UndoOfAPointEditRepublishesTheLane)
{
    Fixture f;
    // Writing the lanes directly publishes nothing, so what the engine shows below comes from
    // `pushAutomationEdit`.
    f.view->automationLanes = { lane(1, Automation::TrackVolume, 2, { clipOf(0.0, 4.0, { { 0.0, 0.5 } }) }) };
    const QList<Automation::Point> after { { 0.0, 0.5 }, { 2.0, 0.9 } };
    f.view->pushAutomationEdit(1, 0, { { 0.0, 0.5 } }, after, QStringLiteral("Draw Automation"));
    ASSERT_EQ(engine::publishedAutomation()->lanes.size(), 1u);
    EXPECT_EQ(engine::publishedAutomation()->lanes[0].points.size(), 2u);
    f.host.stack.undo();
    EXPECT_EQ(engine::publishedAutomation()->lanes[0].points.size(), 1u);
    // One mark for the edit and one for its undo, since both leave the project different from
    // before.
    EXPECT_GE(f.host.changedMarks, 2);
    // Lane 1 has a single clip, so index 3 is out of range, and there is no lane 9. Both calls
    // must return without touching the points.
    f.view->setAutomationPoints(1, 3, after);
    f.view->setAutomationPoints(9, 0, after);
    EXPECT_EQ(f.view->laneForId(1)->clips[0].points.size(), 1) << "unknown lanes and clips change nothing";
}

TEST(TimelineSync, FolderRoutesDepthsAndVcaSetsReachTheEngine)
{
    Fixture f;
    // Sets up eight tracks first, so that the lists written into the tree below match the view's
    // track count.
    f.view->setTrackCount(8);
    TrackTree& t = f.view->tree;
    // 0 folder { 1, 2 folder { 3 } }, 4 VCA of {1, 3}, 5 VCA of {3} inside folder 0, 6 plain, 7 under VCA 4.
    t.kinds = { 1, 0, 1, 0, 2, 2, 0, 0 };
    t.parents = { -1, 0, 0, 2, -1, 0, -1, 4 };
    t.vcaMembers = { {}, {}, {}, {}, { 1, 3 }, { 3 }, {}, {} };
    f.view->publishTrackGroups();
    const Routes r;
    // Only folders route audio. Track 3 goes to folder 2 at depth 2. VCA 5 keeps its depth inside
    // folder 0 but has no route. Track 7, whose parent is a VCA, has neither, and it belongs to no
    // VCA set because membership comes from `vcaMembers`, not from `parents`.
    const struct { int parent, depth; QList<int> vcas; } expected[] = {
        { -1, 0, {} }, { 0, 1, { 4 } }, { 0, 1, {} }, { 2, 2, { 4, 5 } },
        { -1, 0, {} }, { -1, 1, {} },  { -1, 0, {} }, { -1, 0, {} },
    };
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(r.records[j].routeTarget, expected[j].parent) << j;
        EXPECT_EQ(r.records[j].groupDepth, expected[j].depth) << j;
        const engine::ChannelMask mask = engine::groupMaskOf(j);
        // Bit k of a channel's mask stands for the VCA on track k. Testing 16 bits for 8 tracks
        // also catches stray bits beyond the last track.
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(mask.test(k), expected[j].vcas.contains(k)) << j << " vca " << k;
    }
    // A hierarchy change publishes again: track 1 leaves its folder.
    ASSERT_TRUE(f.view->moveTrackToTopLevel(1));
    EXPECT_EQ(Routes().records[1].routeTarget, -1);
    EXPECT_EQ(Routes().records[1].groupDepth, 0);
    EXPECT_EQ(Routes().records[3].routeTarget, 2) << "the others keep theirs";

    // Leaving a VCA clears the member's set on the next publication.
    t.vcaMembers[4] = { 1 };
    // The member list was edited directly, so it takes effect with this call. Track 3 loses VCA 4
    // and keeps VCA 5, which shows that the mask is rebuilt and not just added to.
    f.view->publishTrackGroups();
    EXPECT_FALSE(engine::groupMaskOf(3).test(4));
    EXPECT_TRUE(engine::groupMaskOf(3).test(5));
}

TEST(TimelineSync, MutedMaskSelectionHookAndSmallSetters)
{
    Fixture f;
    // Tracks 0 to 63 are in the first word and 64 to 127 in the second. The chosen bits are tracks
    // 3, 63 and 127, which covers the last bit of both words.
    std::array<quint64, 2> mask { (quint64(1) << 3) | (quint64(1) << 63), quint64(1) << (127 - 64) };
    f.view->setMutedTrackMask(mask);
    for (int j : { 3, 63, 127 })
        EXPECT_TRUE(f.view->trackMuted(j)) << j;
    EXPECT_FALSE(f.view->trackMuted(4));
    EXPECT_EQ(f.view->mutedTrackMask(), mask);

    // The selection hook runs only with a listener, and counts the selected items.
    QList<QVariantMap> payloads;
    bool listening = false;
    // The hooks are global and capture this test's locals by reference, so they are emptied
    // further down, before those locals go out of scope.
    timelinehooks::listens() = [&](int kind) { return listening && kind == timelinehooks::SelectionChanged; };
    timelinehooks::run() = [&](const QString& name, int kind, const QVariantMap& p) {
        if (kind == timelinehooks::SelectionChanged && name == QLatin1String("selectionChanged"))
            payloads.append(p);
    };
    f.add(0.0, 1.0, 0, 11);
    f.add(2.0, 1.0, 1, 12);
    morvellan::ClipData* c = f.add(4.0, 1.0, 2, 13);
    c->filePath = QStringLiteral("/tmp/a.wav");
    f.view->selectClipsById({ 11 }, false);
    EXPECT_TRUE(payloads.isEmpty());
    listening = true;
    // With true the ids are added to the selection: 11 from before plus 12 make two. The unknown
    // id 99 is skipped and not counted.
    f.view->selectClipsById({ 12, 99 }, true);
    ASSERT_FALSE(payloads.isEmpty());
    EXPECT_EQ(payloads.last().value(QStringLiteral("view")).toString(), QStringLiteral("timeline"));
    EXPECT_EQ(payloads.last().value(QStringLiteral("count")).toInt(), 2);
    // With false the selection is replaced, so an unknown id leaves it empty.
    f.view->selectClipsById({ 99 }, false);
    EXPECT_TRUE(f.view->scene()->selectedItems().isEmpty()) << "unknown ids select nothing but still clear";
    f.view->selectClipsUsingFile(QStringLiteral("/tmp/a.wav"));
    ASSERT_EQ(f.view->scene()->selectedItems().size(), 1);
    EXPECT_EQ(payloads.last().value(QStringLiteral("count")).toInt(), 1);
    timelinehooks::listens() = {};
    timelinehooks::run() = {};

    // A requested tempo of zero or less falls back to the view's own; anything else is held
    // between 20 and 999, so 5000 becomes 999 and 3 becomes 20.
    const struct { double view, asked, expected; } tempos[] = {
        { 120.0, 90.0, 90.0 }, { 100.0, 0.0, 100.0 }, { 100.0, -5.0, 100.0 }, { 120.0, 5000.0, 999.0 }, { 120.0, 3.0, 20.0 },
    };
    for (const auto& k : tempos) {
        f.view->setTempo(k.view);
        EXPECT_DOUBLE_EQ(f.view->effectiveTempo(k.asked), k.expected) << k.asked;
    }

    ASSERT_TRUE(f.view->hasPlayheadLine());
    f.view->setPlayheadHidden(true);
    EXPECT_TRUE(f.view->playheadHidden());
    f.view->setPlayheadX(250.0);
    EXPECT_NEAR(f.view->playheadSeconds(), 250.0 * f.view->secondsPerPixel(), 1e-12);
    // The playhead cannot go before the start of the song, so a negative x is held to 0.
    f.view->setPlayheadX(-40.0);
    EXPECT_DOUBLE_EQ(f.view->playheadSeconds(), 0.0);
}

TEST(TimelineSync, ANewAutomationClipCoversThirtyBarsOrTheScene)
{
    // Thirty bars take 30 * num * (4 / den) * 60 / tempo seconds. For 6/8 at 240 a bar is three
    // quarter notes of 0.25 s, or 0.75 s, which makes 22.5 s.
    const struct { double tempo; int num, den; double seconds; } cases[] = {
        { 120.0, 4, 4, 60.0 }, { 120.0, 3, 4, 45.0 }, { 60.0, 4, 4, 120.0 }, { 240.0, 6, 8, 22.5 },
    };
    for (const auto& c : cases) {
        Fixture f;
        // Keeps the view small and the scene short, so that the thirty bars can be the longer of
        // the two lengths.
        f.view->resize(200, 200);
        f.view->setTempo(c.tempo);
        f.view->setTimeSignature(c.num, c.den);
        f.view->setSceneSeconds(1.0);
        const double expected = std::max(c.seconds, f.view->sceneEndSeconds());
        EXPECT_NEAR(newAutomationClipSeconds(*f.view), expected, 1e-9) << c.tempo << " " << c.num << "/" << c.den;
        if (f.view->sceneEndSeconds() < c.seconds) {
            EXPECT_NEAR(newAutomationClipSeconds(*f.view), c.seconds, 1e-9);
        }
        f.view->setTimeSignature(4, 4);
    }
    Fixture f;
    f.add(0.0, 500.0, 0);
    f.view->setSceneSeconds(500.0);
    EXPECT_GE(newAutomationClipSeconds(*f.view), 500.0) << "a longer scene wins";
}

TEST(TimelineSync, TakeLanesAreReusedWhileEmptyAndNumberedInTurn)
{
    Fixture f;
    f.view->setTrackCount(4);
    f.view->setTrackKind(1, TrackTree::Folder);
    int hierarchy = 0;
    QList<int> takes;
    // Connected after the set-up above, so the counts cover just what `takeLaneFor` causes.
    QObject::connect(f.view.get(), &TimelineView::trackHierarchyChanged, [&] { ++hierarchy; });
    QObject::connect(f.view.get(), &TimelineView::takesChanged, [&](int owner) { takes.append(owner); });

    struct Refused { const char* name; int owner; };
    for (const Refused& r : { Refused { "below 0", -1 }, Refused { "past the tracks", 4 }, Refused { "a folder", 1 } }) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(f.view->takeLaneFor(r.owner), -1);
    }
    // A refused request must not leave a new track behind.
    EXPECT_EQ(f.view->trackCount(), 4);

    // The new lane is appended after the four existing tracks, so its index is 4.
    const int first = f.view->takeLaneFor(0);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(f.view->tree.kind(first), TrackTree::TakeLane);
    EXPECT_EQ(f.view->trackParent(first), 0);
    EXPECT_EQ(f.view->laneTakeNumber(first), 0);
    EXPECT_EQ(f.view->takeLaneFor(0), first); // still empty: the same lane
    EXPECT_EQ(f.view->takeLaneFor(first), -1); // a take lane owns none
    // Lane 4 is still empty, but the caller rules it out, so lane 5 is made and takes the next
    // number.
    EXPECT_EQ(f.view->takeLaneFor(0, { first }), 5); // excluded: a new one
    EXPECT_EQ(f.view->laneTakeNumber(5), 1);
    // The clip fills lane 4, so the next request moves on to lane 5, which is still empty, instead
    // of adding a sixth.
    f.add(0.0, 1.0, first, 9);
    EXPECT_EQ(f.view->takeLaneFor(0), 5);
    f.add(0.0, 1.0, 5, 10);
    EXPECT_EQ(f.view->takeLaneFor(0), 6);
    EXPECT_EQ(f.view->laneTakeNumber(6), 2);
    EXPECT_EQ(f.view->laneTakeNumber(0), -1);
    // Lanes 4, 5 and 6 were created, one signal of each kind apiece. Reused lanes and refused
    // requests emit nothing.
    EXPECT_EQ(hierarchy, 3);
    EXPECT_EQ(takes, (QList<int> { 0, 0, 0 }));

    f.view->setTrackCount(128);
    // All 128 tracks are in use, so no lane can be added: the call returns -1 and the track count
    // stays as it was.
    EXPECT_EQ(f.view->takeLaneFor(2), -1);
    EXPECT_EQ(f.view->trackCount(), 128);
}
